#include "vesk_plugin.h"

#include "veltra/platform/embedding/plugin_registry.h"
#include "veltra/platform/messaging/method_channel.h"
#include "vesk_channel.h"

namespace {
const char* kBuildApplicationId = VESK_BUILD_APPLICATION_ID;
const char* kBuildApplicationVersion = VESK_BUILD_APPLICATION_VERSION;
}  // namespace

extern "C" void vesk_plugin_register_with_registrar(veltra::platform::embedding::PluginRegistrar* registrar) {
  if (!registrar) return;
  using veltra::platform::messaging::MethodCall;
  using veltra::platform::messaging::MethodResult;
  veltra::platform::messaging::MethodChannel channel(registrar->messenger(), orvix::vesk::plugin::kChannelName);
  channel.setMethodCallHandler(
      [](const MethodCall& call, MethodResult result) { orvix::vesk::plugin::handleCall(call, result); });
  orvix::vesk::plugin::setUpLogger(orvix::vesk::plugin::executableFolder(), kBuildApplicationId,
                                   kBuildApplicationVersion);
}
