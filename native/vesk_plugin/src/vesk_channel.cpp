#include "vesk_channel.h"

#include <unistd.h>

#include <iostream>
#include <vector>

#include "veltra/platform/messaging/method_channel.h"

namespace orvix::vesk::plugin {

using veltra::platform::messaging::Map;
using veltra::platform::messaging::MethodCall;
using veltra::platform::messaging::MethodResult;
using veltra::platform::messaging::Value;

namespace {

constexpr const char* kMethodUseLogger = "useLogger";
constexpr const char* kMethodConfig = "config";
constexpr const char* kParamLevel = "level";
constexpr const char* kParamTag = "tag";
constexpr const char* kParamMessage = "message";
constexpr const char* kLevelDebug = "DEBUG";
constexpr const char* kLevelInfo = "INFO";
constexpr const char* kLevelWarning = "WARNING";
constexpr const char* kLevelError = "ERROR";
constexpr const char* kParamConfigParam = "configParam";
constexpr const char* kParamContent = "content";
constexpr const char* kConfigSetUserId = "setUserId";
constexpr const char* kConfigResetUserId = "resetUserId";
constexpr const char* kConfigSetCustomData = "setCustomData";
constexpr const char* kConfigSetCustomDataForKey = "setCustomDataForKey";
constexpr const char* kConfigSetApplicationInfo = "setApplicationInfo";

// Touched only on the GTK main thread.
bool s_initialized = false;
std::shared_ptr<orvix::merovan::MerovanLogger> s_merovanLogger;
bool s_applicationInfoFromBuild = false;

std::string ConfigOr(const StringMap& properties, const std::string& key, const std::string& fallback) {
  auto it = properties.find(key);
  return it != properties.end() && !it->second.empty() ? it->second : fallback;
}

void useLogger(const Value& args, MethodResult& result) {
  auto level = args.findString(kParamLevel);
  auto tag = args.findString(kParamTag);
  auto message = args.findString(kParamMessage);
  if (!level || !tag || !message) {
    return result.error("INVALID_ARGUMENTS", "level, tag and message must be strings");
  }
  if (*level == kLevelDebug) {
    Vesk::d(*tag, *message);
  } else if (*level == kLevelInfo) {
    Vesk::i(*tag, *message);
  } else if (*level == kLevelWarning) {
    Vesk::w(*tag, *message);
  } else if (*level == kLevelError) {
    Vesk::e(*tag, *message);
  }
  result.success();
}

void config(const Value& args, MethodResult& result) {
  auto param = args.findString(kParamConfigParam);
  if (!param) return result.error("INVALID_ARGUMENTS", "configParam is required");
  const Value* content = args.find(kParamContent);
  if (*param == kConfigSetUserId) {
    if (content && content->is<std::string>()) Vesk::setUserId(content->as<std::string>());
  } else if (*param == kConfigResetUserId) {
    Vesk::reset();
  } else if (*param == kConfigSetCustomData) {
    if (content && content->is<Map>()) {
      StringMap data;
      for (const auto& e : content->as<Map>()) {
        auto k = e.key.getIf<std::string>();
        auto v = e.value.getIf<std::string>();
        if (k && v) data[*k] = *v;
      }
      Vesk::setCustomData(data);
    }
  } else if (*param == kConfigSetCustomDataForKey) {
    if (content) {
      auto key = content->findString("key");
      auto data = content->findString("data");
      if (key && data) Vesk::setCustomData(*key, *data);
    }
  } else if (*param == kConfigSetApplicationInfo) {
    if (content) {
      auto id = content->findString("applicationId");
      auto version = content->findString("applicationVersion");
      if (id && version && s_merovanLogger && !s_applicationInfoFromBuild) {
        s_merovanLogger->setApplicationInfo(*id, *version);
      }
    }
  }
  result.success();
}

}  // namespace

void handleCall(const MethodCall& call, MethodResult& result) {
  if (!call.arguments.is<Map>()) return result.error("INVALID_ARGUMENTS", "Arguments must be a map");
  if (call.method == kMethodUseLogger) return useLogger(call.arguments, result);
  if (call.method == kMethodConfig) return config(call.arguments, result);
  result.notImplemented();
}

std::string executableFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string target(buffer.data(), static_cast<std::size_t>(n));
      auto slash = target.rfind('/');
      return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool setUpLogger(const std::string& folder, const std::string& buildApplicationId,
                 const std::string& buildApplicationVersion, orvix::merovan::MerovanHooks hooks) {
  if (s_initialized) return true;
  try {
    // A properties file in the working directory could send the logs anywhere, so none is looked for there.
    if (folder.empty()) throw std::runtime_error("the executable's folder is unknown");
    StringMap properties = VeskConfig::loadFromFile(folder + "merovan.properties");
    s_merovanLogger = std::make_shared<orvix::merovan::MerovanLogger>(std::move(hooks));
    s_merovanLogger->init(properties);
    std::string id = ConfigOr(properties, "vesk.applicationId", buildApplicationId);
    std::string version = ConfigOr(properties, "vesk.applicationVersion", buildApplicationVersion);
    if (!id.empty() || !version.empty()) s_merovanLogger->setApplicationInfo(id, version);
    s_applicationInfoFromBuild = !id.empty() && !version.empty();
    Vesk::registerLogger(s_merovanLogger);
    s_initialized = true;
  } catch (const std::exception& e) {
    std::cerr << "[Vesk] initialization failed, logging is disabled: " << e.what() << std::endl;
    s_merovanLogger.reset();
    s_initialized = false;
  }
  return s_initialized;
}

std::shared_ptr<orvix::merovan::MerovanLogger> currentLogger() { return s_merovanLogger; }
bool applicationInfoFromBuild() { return s_applicationInfoFromBuild; }

}  // namespace orvix::vesk::plugin
