#pragma once
// The library's side of the native plug-ins: the logging and disk-space channels, and the file-digest library.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/platform/async/future.h"

namespace veltra::platform::messaging {
class BinaryMessenger;
}
namespace veltra::platform::async {
class Worker;
}

namespace veltra::core {

struct PackageInfo {
  std::string packageName;
  std::string version;
};

// The logging channel "vesk". Every call sends and forgets: nothing waits for the native side or looks at its answer,
// and a missing plug-in only loses the records.
class Vesk {
 public:
  using PackageInfoReader = std::function<PackageInfo()>;
  using DebugPrint = std::function<void(const std::string&)>;

  explicit Vesk(std::shared_ptr<platform::messaging::BinaryMessenger> messenger, DebugPrint debugPrint = {});

  void d(const std::string& tag, const std::string& message);
  void i(const std::string& tag, const std::string& message);
  void w(const std::string& tag, const std::string& message);
  void e(const std::string& tag, const std::string& message);
  void setApplicationInfo(const std::string& applicationId, const std::string& applicationVersion);
  void setCustomData(const std::map<std::string, std::string>& data);
  void setUserId(const std::string& userId);
  void resetUserId();

  // Sends the application's identity, read from the package information, once at a window's start-up.
  void initialize(const PackageInfoReader& readPackageInfo = defaultPackageInfo);
  // The identity compiled into this build.
  static PackageInfo defaultPackageInfo();

 private:
  void useLogger(const char* level, const std::string& tag, const std::string& message);
  std::shared_ptr<platform::messaging::BinaryMessenger> messenger_;
  DebugPrint debugPrint_;
};

// The disk-space channel "storage_meter".
class StorageMeter {
 public:
  explicit StorageMeter(std::shared_ptr<platform::messaging::BinaryMessenger> messenger);
  // Free bytes of the root file system; nothing when the plug-in is missing or answers with an error.
  platform::async::Future<std::optional<std::int64_t>> space();

 private:
  std::shared_ptr<platform::messaging::BinaryMessenger> messenger_;
};

class ContentDigestLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The two entry points of the file-digest library.
struct NativeDigestFunctions {
  char* (*sha256)(const char* path) = nullptr;
  void (*release)(char* text) = nullptr;
};

// SHA-256 of files through the native file-digest library, on a background worker of its own (made at the first
// digest, kept for the next ones: a thread per file cost more than hashing a picture).
class ContentDigest {
 public:
  static constexpr const char* kLibraryName = "libcontent_digest.so";
  // Runs on the worker; throws ContentDigestLoadError when the library or its functions cannot be found.
  using Loader = std::function<NativeDigestFunctions()>;

  // Loads the library by its file name (the executable's library folder is on the search path).
  ContentDigest();
  explicit ContentDigest(Loader loader);
  static Loader libraryLoader(std::string fileName);

  // Lower-case hexadecimal digest; nothing when no file exists at the path or the native side cannot hash it.
  platform::async::Future<std::optional<std::string>> computeSha256(std::string path);

 private:
  struct Native;
  std::shared_ptr<Native> native_;
  std::shared_ptr<platform::async::Worker> worker_;
};

}  // namespace veltra::core
