#include "veltra/core/shared/plugins/native_plugins.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "veltra/core/shared/configs/app_version.h"
#include "veltra/platform/async/worker.h"
#include "veltra/platform/messaging/method_channel.h"

namespace veltra::core {

using platform::messaging::Map;
using platform::messaging::MethodChannel;
using platform::messaging::Value;

namespace {
constexpr const char* kLoggingChannel = "vesk";
constexpr const char* kStorageChannel = "storage_meter";
}  // namespace

Vesk::Vesk(std::shared_ptr<platform::messaging::BinaryMessenger> messenger, DebugPrint debugPrint)
    : messenger_(std::move(messenger)), debugPrint_(std::move(debugPrint)) {
  if (!debugPrint_) debugPrint_ = [](const std::string& text) { std::cerr << text << std::endl; };
}

void Vesk::useLogger(const char* level, const std::string& tag, const std::string& message) {
  MethodChannel(messenger_, kLoggingChannel)
      .invokeMethodNoReply("useLogger", Map{{"level", level}, {"tag", tag}, {"message", message}});
}

void Vesk::d(const std::string& tag, const std::string& message) { useLogger("DEBUG", tag, message); }
void Vesk::i(const std::string& tag, const std::string& message) { useLogger("INFO", tag, message); }
void Vesk::w(const std::string& tag, const std::string& message) { useLogger("WARNING", tag, message); }
void Vesk::e(const std::string& tag, const std::string& message) { useLogger("ERROR", tag, message); }

void Vesk::setApplicationInfo(const std::string& applicationId, const std::string& applicationVersion) {
  MethodChannel(messenger_, kLoggingChannel)
      .invokeMethodNoReply("config", Map{{"configParam", "setApplicationInfo"},
                                         {"content", Map{{"applicationId", applicationId},
                                                         {"applicationVersion", applicationVersion}}}});
}

void Vesk::setCustomData(const std::map<std::string, std::string>& data) {
  Map content;
  for (const auto& [k, v] : data) content.push_back({k, v});
  MethodChannel(messenger_, kLoggingChannel)
      .invokeMethodNoReply("config", Map{{"configParam", "setCustomData"}, {"content", std::move(content)}});
}

void Vesk::setUserId(const std::string& userId) {
  MethodChannel(messenger_, kLoggingChannel)
      .invokeMethodNoReply("config", Map{{"configParam", "setUserId"}, {"content", userId}});
}

void Vesk::resetUserId() {
  MethodChannel(messenger_, kLoggingChannel)
      .invokeMethodNoReply("config", Map{{"configParam", "resetUserId"}, {"content", nullptr}});
}

PackageInfo Vesk::defaultPackageInfo() { return {"app.veltra.veltra", AppVersion::packageVersion()}; }

void Vesk::initialize(const PackageInfoReader& readPackageInfo) {
  PackageInfo info;
  try {
    info = readPackageInfo();
  } catch (const std::exception& e) {
    debugPrint_(std::string("Vesk: could not read package info: ") + e.what());
    info = {};
  }
  if (info.packageName.empty() || info.version.empty()) {
    debugPrint_("Vesk: application info is incomplete (id: \"" + info.packageName + "\", version: \"" + info.version +
                "\"). Pass it to Vesk.initialize() or set vesk.applicationId / vesk.applicationVersion in "
                "merovan.properties, otherwise the server rejects the logs.");
    // Half an identity would only overwrite what the native side knows; nothing is sent.
    return;
  }
  setApplicationInfo(info.packageName, info.version);
}

StorageMeter::StorageMeter(std::shared_ptr<platform::messaging::BinaryMessenger> messenger)
    : messenger_(std::move(messenger)) {}

platform::async::Future<std::optional<std::int64_t>> StorageMeter::space() {
  auto messenger = messenger_;
  Value arguments = Map{{"type", std::string("free")}, {"path", nullptr}};
  try {
    auto call = MethodChannel(messenger, kStorageChannel).invoke(std::string("getDiskSpace"), std::move(arguments));
    Value answer = co_await call;
    if (auto bytes = answer.getIf<std::int64_t>()) co_return *bytes;
  } catch (const std::exception&) {
    // No plug-in or an error answer: the caller plans without the figure.
  }
  co_return std::nullopt;
}

namespace {

// The library ships in lib/ beside the executable. Looked up by its bare name the search follows the calling
// object's run path, which a sanitizer build's interception of dlopen takes away; the full path holds either way.
std::string shippedLibrary(const char* fileName) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto beside = exe.parent_path() / "lib" / fileName;
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return fileName;
}

}  // namespace

ContentDigest::ContentDigest() : ContentDigest(libraryLoader(shippedLibrary(kLibraryName))) {}

// The loader and, once it succeeded, what it found; touched only on the digest worker's thread.
struct ContentDigest::Native {
  Loader loader;
  std::optional<NativeDigestFunctions> functions;
};

ContentDigest::ContentDigest(Loader loader) : native_(std::make_shared<Native>(Native{std::move(loader), std::nullopt})) {}

ContentDigest::Loader ContentDigest::libraryLoader(std::string fileName) {
  return [fileName] {
    // Kept loaded: the functions are used again by later digests.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw ContentDigestLoadError(std::string("Failed to load ") + fileName + ": " + dlerror());
    NativeDigestFunctions functions;
    functions.sha256 = reinterpret_cast<char* (*)(const char*)>(dlsym(handle, "sha256_file_native"));
    functions.release = reinterpret_cast<void (*)(char*)>(dlsym(handle, "free_sha256_string"));
    if (!functions.sha256 || !functions.release) {
      throw ContentDigestLoadError("Failed to find the digest functions in " + fileName);
    }
    return functions;
  };
}

namespace {

NativeDigestFunctions loaded(const ContentDigest::Loader& loader, std::optional<NativeDigestFunctions>& functions) {
  // A failed load is not kept: the next digest tries again.
  if (!functions) functions = loader();
  return *functions;
}

std::optional<std::string> digestOnWorker(const ContentDigest::Loader& loader,
                                          std::optional<NativeDigestFunctions>& cached, const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  NativeDigestFunctions functions = loaded(loader, cached);
  char* nativePath = strdup(path.c_str());
  if (!nativePath) throw std::bad_alloc();
  std::optional<std::string> digest;
  try {
    if (char* text = functions.sha256(nativePath)) {
      digest = std::string(text);
      functions.release(text);
    }
  } catch (...) {
    std::free(nativePath);
    throw;
  }
  std::free(nativePath);
  return digest;
}

}  // namespace

platform::async::Future<std::optional<std::string>> ContentDigest::computeSha256(std::string path) {
  if (!worker_) worker_ = std::make_shared<platform::async::Worker>("content_digest");
  // The frame keeps the worker while the digest runs, even when this object goes first.
  auto worker = worker_;
  std::function<std::optional<std::string>()> job = [native = native_, path] {
    return digestOnWorker(native->loader, native->functions, path);
  };
  auto result = worker->run(std::move(job));
  std::optional<std::string> digest = co_await result;
  co_return digest;
}

}  // namespace veltra::core
