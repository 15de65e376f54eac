#include "veltra/core/shared/utils/destination_folder.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace veltra::core {

std::optional<FolderWriteProblem> folderWriteProblem(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return FolderWriteProblem{true, 0};
  std::string probe = (fs::path(folder) / ".veltra-export-XXXXXX").string();
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return FolderWriteProblem{false, errno};
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

std::optional<std::int64_t> freeBytesOnVolumeOf(const std::string& folder) {
  struct statvfs s {};
  if (::statvfs(folder.c_str(), &s) != 0) return std::nullopt;
  return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

}  // namespace veltra::core
