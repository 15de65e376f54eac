#include "bootstrap/window_management.h"

#include "veltra/platform/embedding/window_manager.h"
#include "veltra/platform/messaging/method_channel.h"

namespace veltra::app {

using platform::async::Future;
using platform::messaging::Map;
using platform::messaging::MethodCall;
using platform::messaging::MethodResult;
using platform::messaging::Value;

WindowManagement::WindowManagement(std::shared_ptr<platform::messaging::BinaryMessenger> messenger)
    : channel_(std::make_shared<platform::messaging::MethodChannel>(std::move(messenger), platform::embedding::kWindowManagerChannel)) {
  auto listener = listener_;
  channel_->setMethodCallHandler([listener](const MethodCall& call, MethodResult result) {
    result.success();
    if (call.method == "onWindowClose" && *listener) (*listener)();
  });
}

WindowManagement::~WindowManagement() { channel_->setMethodCallHandler(nullptr); }

namespace {
Future<void> done(Future<Value> call) {
  co_await call;
}
}  // namespace

Future<void> WindowManagement::setTitle(std::string title) { return done(channel_->invoke("setTitle", Map{{"title", title}})); }

Future<void> WindowManagement::setPreventClose(bool prevent) {
  preventClose_ = prevent;
  return done(channel_->invoke("setPreventClose", Map{{"isPreventClose", prevent}}));
}

Future<void> WindowManagement::showWhenReady(int width, int height, bool center, std::string title) {
  return done(channel_->invoke("showWhenReady", Map{{"width", width}, {"height", height}, {"center", center}, {"title", title}}));
}

Future<void> WindowManagement::focus() { return done(channel_->invoke("focus")); }
Future<void> WindowManagement::close() { return done(channel_->invoke("close")); }
Future<void> WindowManagement::destroy() { return done(channel_->invoke("destroy")); }

void WindowManagement::setCloseListener(std::function<void()> listener) { *listener_ = std::move(listener); }

}  // namespace veltra::app
