#pragma once
// Whether a folder can take a new file, asked before a long export writes into it, so that a bad destination
// fails at once rather than at the final move after the whole work.

#include <cstdint>
#include <optional>
#include <string>

namespace veltra::core {

struct FolderWriteProblem {
  // The folder is missing or is not a folder; otherwise it refused a new file with `error` (an errno value).
  bool notAFolder = false;
  int error = 0;
};

// Why a new file could not be written into `folder`, or nothing. Found by creating and removing a file there,
// which is what writing a temporary file and renaming it will need.
std::optional<FolderWriteProblem> folderWriteProblem(const std::string& folder);

// The bytes free to an unprivileged writer on the file system holding `folder`, or nothing when that cannot be told.
std::optional<std::int64_t> freeBytesOnVolumeOf(const std::string& folder);

}  // namespace veltra::core
