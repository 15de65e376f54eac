#include "storage_meter_plugin.h"

#include <sys/statvfs.h>

#include "veltra/platform/embedding/plugin_registry.h"
#include "veltra/platform/messaging/method_channel.h"

namespace {

using veltra::platform::messaging::Map;
using veltra::platform::messaging::MethodCall;
using veltra::platform::messaging::MethodChannel;
using veltra::platform::messaging::MethodResult;

void getDiskSpace(const MethodCall& call, MethodResult& result) {
  if (!call.arguments.is<Map>()) return result.error("INVALID_ARGUMENTS", "Arguments must be a map");
  const std::string* type = call.arguments.findString("type");
  if (!type) return result.error("INVALID_ARGUMENTS", "Missing type argument");
  const std::string* path = call.arguments.findString("path");
  struct statvfs stats {};
  if (statvfs(path ? path->c_str() : "/", &stats) != 0) return result.error("SYSTEM_ERROR", "Failed to get disk space");
  auto fragment = static_cast<std::int64_t>(stats.f_frsize);
  if (*type == "total") return result.success(fragment * static_cast<std::int64_t>(stats.f_blocks));
  if (*type == "free") return result.success(fragment * static_cast<std::int64_t>(stats.f_bavail));
  result.error("INVALID_TYPE", "Invalid disk space type: " + *type);
}

}  // namespace

extern "C" void storage_meter_plugin_register_with_registrar(veltra::platform::embedding::PluginRegistrar* registrar) {
  if (!registrar) return;
  MethodChannel channel(registrar->messenger(), "storage_meter");
  channel.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    if (call.method == "getDiskSpace") return getDiskSpace(call, result);
    result.notImplemented();
  });
}
