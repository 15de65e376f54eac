#include "library_steps.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>

namespace {

struct Needs {
  std::vector<std::string> names;
  std::vector<std::string> runPaths;
};

// A file read in small pieces: only the headers and the names are ever read, never the whole library.
class ElfFile {
 public:
  explicit ElfFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ElfFile() {
    if (fd_ >= 0) close(fd_);
  }
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;

  // `count` objects of type T at `offset`; empty unless all of them were read.
  template <class T>
  std::vector<T> read(std::uint64_t offset, std::uint64_t count = 1) const {
    if (fd_ < 0 || count == 0 || count > (1u << 20) / sizeof(T)) return {};
    std::vector<T> items(count);
    std::size_t bytes = count * sizeof(T);
    if (pread(fd_, items.data(), bytes, static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes)) return {};
    return items;
  }
  // The text that starts at `offset`, up to its terminating zero (names are short: at most 4 KiB are read).
  std::string textAt(std::uint64_t offset) const {
    char buffer[4096];
    if (fd_ < 0) return {};
    ssize_t n = pread(fd_, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (n <= 0) return {};
    const void* end = std::memchr(buffer, 0, static_cast<std::size_t>(n));
    return end ? std::string(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer)) : std::string();
  }

 private:
  int fd_;
};

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// $ORIGIN is the folder of the file that names the run path.
std::vector<std::string> expandRunPaths(std::string_view list, const std::string& origin) {
  std::vector<std::string> folders;
  while (!list.empty()) {
    auto colon = list.find(':');
    std::string folder(list.substr(0, colon));
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    for (std::string_view token : {std::string_view("${ORIGIN}"), std::string_view("$ORIGIN")}) {
      for (auto at = folder.find(token); at != std::string::npos; at = folder.find(token)) {
        folder.replace(at, token.size(), origin);
      }
    }
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

// What the dynamic section of a 64-bit ELF file of this machine's byte order names; nothing for any other file.
Needs readNeeds(const std::string& path) {
  Needs needs;
  ElfFile file(path);
  auto header = file.read<Elf64_Ehdr>(0);
  if (header.empty() || std::memcmp(header[0].e_ident, ELFMAG, SELFMAG) != 0 ||
      header[0].e_ident[EI_CLASS] != ELFCLASS64 || header[0].e_phentsize != sizeof(Elf64_Phdr)) {
    return needs;
  }
  auto programs = file.read<Elf64_Phdr>(header[0].e_phoff, header[0].e_phnum);
  const Elf64_Phdr* dynamic = nullptr;
  for (const auto& p : programs) {
    if (p.p_type == PT_DYNAMIC) dynamic = &p;
  }
  if (!dynamic) return needs;
  // The string table is named by its address once loaded: the segment that holds it gives its place in the file.
  auto fileOffset = [&](std::uint64_t address) -> std::uint64_t {
    for (const auto& p : programs) {
      if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz) {
        return address - p.p_vaddr + p.p_offset;
      }
    }
    return UINT64_MAX;
  };
  auto entries = file.read<Elf64_Dyn>(dynamic->p_offset, dynamic->p_filesz / sizeof(Elf64_Dyn));
  std::uint64_t strings = UINT64_MAX;
  std::vector<std::uint64_t> names;
  std::optional<std::uint64_t> runPath, oldRunPath;
  for (const auto& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    switch (entry.d_tag) {
      case DT_STRTAB: strings = fileOffset(entry.d_un.d_ptr); break;
      case DT_NEEDED: names.push_back(entry.d_un.d_val); break;
      case DT_RUNPATH: runPath = entry.d_un.d_val; break;
      case DT_RPATH: oldRunPath = entry.d_un.d_val; break;
      default: break;
    }
  }
  if (strings == UINT64_MAX) return needs;
  for (auto name : names) {
    std::string text = file.textAt(strings + name);
    if (!text.empty()) needs.names.push_back(std::move(text));
  }
  // A run path outranks the older form, as it does for the loader.
  if (auto list = runPath ? runPath : oldRunPath) {
    char* real = realpath(path.c_str(), nullptr);
    std::string origin = folderOf(real ? real : path);
    std::free(real);
    needs.runPaths = expandRunPaths(file.textAt(strings + *list), origin);
  }
  return needs;
}

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> fileId(const std::string& path) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// The files of the libraries the process holds, told apart by identity whatever the path they were loaded by.
std::set<FileId> loadedFiles() {
  std::set<FileId> files;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (info->dlpi_name && *info->dlpi_name) {
          if (auto id = fileId(info->dlpi_name)) static_cast<std::set<FileId>*>(data)->insert(*id);
        }
        return 0;
      },
      &files);
  return files;
}

// The folders the environment puts before every run path.
const std::vector<std::string>& environmentFolders() {
  static const std::vector<std::string> folders = [] {
    const char* given = std::getenv("LD_LIBRARY_PATH");
    return given ? expandRunPaths(given, ".") : std::vector<std::string>();
  }();
  return folders;
}

// The folders the loader searches after the run paths: the one the C library was loaded from, its twin under /usr.
const std::vector<std::string>& systemFolders() {
  static const std::vector<std::string> folders = [] {
    std::vector<std::string> list;
    Dl_info info{};
    // A function only the C library defines: a sanitizer's runtime defines free() in the executable itself.
    if (dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info) && info.dli_fname &&
        std::strchr(info.dli_fname, '/')) {
      std::string folder = folderOf(info.dli_fname);
      list.push_back(folder);
      if (folder.rfind("/lib", 0) == 0) list.push_back("/usr" + folder);
    }
    for (const char* folder : {"/usr/lib", "/lib"}) list.emplace_back(folder);
    return list;
  }();
  return folders;
}

std::string findIn(const std::vector<std::string>& folders, const std::string& name) {
  for (const auto& folder : folders) {
    std::string candidate = folder + "/" + name;
    if (fileId(candidate)) return candidate;
  }
  return {};
}

// A name found in no folder: only the loader can tell whether it names a library the process holds.
bool loadedByName(const std::string& name) {
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

struct Walk {
  std::set<std::string> seen;
  std::set<FileId> loaded = loadedFiles();
  std::vector<std::string> steps;

  void collect(const std::string& path) {
    Needs needs = readNeeds(path);
    for (const auto& name : needs.names) {
      if (!seen.insert(name).second) continue;
      // The loader's order: a path as it is; else the environment's folders, the run paths, its own folders.
      bool named = name.find('/') != std::string::npos;
      std::string file = named ? name : findIn(environmentFolders(), name);
      std::string inRunPath = named ? name : file.empty() ? findIn(needs.runPaths, name) : std::string();
      if (file.empty()) file = inRunPath.empty() ? findIn(systemFolders(), name) : inRunPath;
      if (file.empty()) {
        if (!loadedByName(name)) steps.push_back(name);
        continue;
      }
      auto id = fileId(file);
      if (!id || !loaded.insert(*id).second) continue;
      collect(file);
      // A name found outside the run paths is left to the loader's search, which the last step makes too.
      steps.push_back(inRunPath.empty() ? name : inRunPath);
    }
  }
};

}  // namespace

std::string systemLibraryFile(const std::string& name) {
  if (name.find('/') != std::string::npos) return fileId(name) ? name : std::string();
  std::string file = findIn(environmentFolders(), name);
  return file.empty() ? findIn(systemFolders(), name) : file;
}

std::vector<std::string> librarySteps(const std::string& path) {
  Walk walk;
  walk.collect(path);
  return walk.steps;
}

void loadLibrarySteps(const std::string& path, int flags, BetweenSteps between) {
  // The handles stay open: the library holds the same libraries for the life of the process.
  for (const auto& step : librarySteps(path)) {
    if (between) between();
    dlopen(step.c_str(), flags);
  }
}

void* loadLibraryInSteps(const std::string& path, int flags, BetweenSteps between) {
  loadLibrarySteps(path, flags, between);
  if (between) between();
  return dlopen(path.c_str(), flags);
}
