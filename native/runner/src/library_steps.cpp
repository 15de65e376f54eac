#include "library_steps.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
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

// A read-only map of a whole file; only the pages read are ever loaded.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info{};
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
      void* data = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        data_ = static_cast<const unsigned char*>(data);
        size_ = static_cast<std::size_t>(info.st_size);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (data_) munmap(const_cast<unsigned char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // The `count` objects of type T at `offset`, or null when they are not all inside the file.
  template <class T>
  const T* at(std::uint64_t offset, std::uint64_t count = 1) const {
    if (!data_ || offset > size_ || count > (size_ - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(data_ + offset);
  }
  std::string_view textAt(std::uint64_t offset) const {
    if (!data_ || offset >= size_) return {};
    const void* end = std::memchr(data_ + offset, 0, size_ - offset);
    if (!end) return {};
    return {reinterpret_cast<const char*>(data_ + offset), static_cast<std::size_t>(static_cast<const unsigned char*>(end) - (data_ + offset))};
  }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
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
  MappedFile file(path);
  const auto* header = file.at<Elf64_Ehdr>(0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
      header->e_phentsize != sizeof(Elf64_Phdr)) {
    return needs;
  }
  const auto* programs = file.at<Elf64_Phdr>(header->e_phoff, header->e_phnum);
  if (!programs) return needs;
  const Elf64_Phdr* dynamic = nullptr;
  for (int i = 0; i < header->e_phnum; ++i) {
    if (programs[i].p_type == PT_DYNAMIC) dynamic = &programs[i];
  }
  if (!dynamic) return needs;
  // The string table is named by its address once loaded: the segment that holds it gives its place in the file.
  auto fileOffset = [&](std::uint64_t address) -> std::uint64_t {
    for (int i = 0; i < header->e_phnum; ++i) {
      const Elf64_Phdr& p = programs[i];
      if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz) {
        return address - p.p_vaddr + p.p_offset;
      }
    }
    return UINT64_MAX;
  };
  const auto* entries = file.at<Elf64_Dyn>(dynamic->p_offset, dynamic->p_filesz / sizeof(Elf64_Dyn));
  if (!entries) return needs;
  std::uint64_t strings = UINT64_MAX;
  std::vector<std::uint64_t> names;
  std::optional<std::uint64_t> runPath, oldRunPath;
  for (std::uint64_t i = 0; i < dynamic->p_filesz / sizeof(Elf64_Dyn) && entries[i].d_tag != DT_NULL; ++i) {
    switch (entries[i].d_tag) {
      case DT_STRTAB: strings = fileOffset(entries[i].d_un.d_ptr); break;
      case DT_NEEDED: names.push_back(entries[i].d_un.d_val); break;
      case DT_RUNPATH: runPath = entries[i].d_un.d_val; break;
      case DT_RPATH: oldRunPath = entries[i].d_un.d_val; break;
      default: break;
    }
  }
  if (strings == UINT64_MAX) return needs;
  for (auto name : names) {
    auto text = file.textAt(strings + name);
    if (!text.empty()) needs.names.emplace_back(text);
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

bool isFile(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folders the loader searches for a name without a run path: the library path of the environment, then the
// folder the C library was loaded from and its twin under /usr.
const std::vector<std::string>& systemFolders() {
  static const std::vector<std::string> folders = [] {
    std::vector<std::string> list;
    if (const char* given = std::getenv("LD_LIBRARY_PATH")) list = expandRunPaths(given, ".");
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&std::free), &info) && info.dli_fname && std::strchr(info.dli_fname, '/')) {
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
    if (isFile(candidate)) return candidate;
  }
  return {};
}

bool alreadyLoaded(const std::string& name) {
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

void collect(const std::string& path, std::set<std::string>& seen, std::vector<std::string>& steps) {
  Needs needs = readNeeds(path);
  for (const auto& name : needs.names) {
    if (!seen.insert(name).second) continue;
    std::string found = name.find('/') != std::string::npos ? name : findIn(needs.runPaths, name);
    std::string step = found.empty() ? name : found;
    if (alreadyLoaded(step)) continue;
    std::string file = found.empty() ? findIn(systemFolders(), name) : found;
    if (!file.empty()) collect(file, seen, steps);
    steps.push_back(step);
  }
}

}  // namespace

std::vector<std::string> librarySteps(const std::string& path) {
  std::set<std::string> seen;
  std::vector<std::string> steps;
  collect(path, seen, steps);
  return steps;
}

void loadLibrarySteps(const std::string& path, int flags) {
  // The handles stay open: the library holds the same libraries for the life of the process.
  for (const auto& step : librarySteps(path)) dlopen(step.c_str(), flags);
}

void* loadLibraryInSteps(const std::string& path, int flags) {
  loadLibrarySteps(path, flags);
  return dlopen(path.c_str(), flags);
}
