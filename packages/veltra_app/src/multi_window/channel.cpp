#include "multi_window/channel.h"

#include "veltra/platform/async/loop.h"
#include "veltra/platform/embedding/multi_window.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/messaging/method_channel.h"

namespace veltra::app {

using platform::async::Future;
using platform::messaging::List;
using platform::messaging::Map;
using platform::messaging::MethodCall;
using platform::messaging::MethodChannel;
using platform::messaging::MethodResult;

namespace {

const platform::logging::Logger& channelLogger() {
  static const platform::logging::Logger logger("WindowControlChannel");
  return logger;
}

WindowDefinition definitionOf(const Value& v) {
  const std::string* id = v.findString("windowId");
  const std::string* argument = v.findString("arguments");
  return {id ? *id : std::string(), argument ? *argument : std::string()};
}

Future<WindowDefinition> currentOf(std::shared_ptr<MethodChannel> channel) {
  Value v = co_await channel->invoke("currentWindow");
  co_return definitionOf(v);
}

Future<std::vector<WindowDefinition>> allOf(std::shared_ptr<MethodChannel> channel) {
  Value v = co_await channel->invoke("getAllWindows");
  std::vector<WindowDefinition> out;
  if (const auto* list = v.getIf<List>()) {
    for (const auto& w : *list) out.push_back(definitionOf(w));
  }
  co_return out;
}

Future<std::string> createdOf(std::shared_ptr<MethodChannel> channel, std::string argument) {
  Value arguments = Map{{"arguments", std::move(argument)}};
  auto call = channel->invoke("createWindow", std::move(arguments));
  Value v = co_await call;
  const auto* id = v.getIf<std::string>();
  if (!id) throw std::runtime_error("the platform gave no window id");
  co_return *id;
}

class PluginMultiWindowPlatform final : public MultiWindowPlatform {
 public:
  explicit PluginMultiWindowPlatform(std::shared_ptr<platform::messaging::BinaryMessenger> messenger)
      : channel_(std::make_shared<MethodChannel>(std::move(messenger), platform::embedding::kMultiWindowChannel)) {}
  ~PluginMultiWindowPlatform() override { channel_->setMethodCallHandler(nullptr); }

  Future<WindowDefinition> currentWindow() override { return currentOf(channel_); }
  Future<std::vector<WindowDefinition>> allWindows() override { return allOf(channel_); }
  Future<Value> invokeMethod(std::string windowId, std::string method, Value arguments) override {
    return channel_->invoke("invokeMethod", Map{{"windowId", std::move(windowId)}, {"method", std::move(method)},
                                                {"arguments", std::move(arguments)}});
  }
  Future<std::string> createWindow(std::string argument) override { return createdOf(channel_, std::move(argument)); }

  void setMethodHandler(Handler handler) override {
    if (!handler) {
      channel_->setMethodCallHandler(nullptr);
      return;
    }
    // Calls arrive on the toolkit's main context; they are handled on this window's loop.
    auto loop = platform::async::Loop::current().ref();
    channel_->setMethodCallHandler([handler, loop](const MethodCall& call, MethodResult result) {
      const std::string* from = call.arguments.findString("fromWindowId");
      const Value* arguments = call.arguments.find("arguments");
      std::string method = call.method;
      std::string fromId = from ? *from : std::string();
      Value args = arguments ? *arguments : Value();
      bool posted = loop.post([handler, result, method, fromId, args]() mutable {
        Future<Value> answer;
        try {
          answer = handler(method, fromId, args);
        } catch (...) {
          result.error("HANDLER_FAILED", describeError(std::current_exception()));
          return;
        }
        answer.onComplete([result](const Future<Value>& done) mutable {
          if (done.hasError()) result.error("HANDLER_FAILED", describeError(done.errorPtr()));
          else result.success(done.result());
        });
      });
      if (!posted) result.error("WINDOW_GONE", "The window's loop is gone");
    });
  }

 private:
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace

std::string describeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::messaging::PlatformException& e) {
    return e.code() + (e.message() ? ": " + *e.message() : std::string());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::shared_ptr<MultiWindowPlatform> pluginMultiWindowPlatform(std::shared_ptr<platform::messaging::BinaryMessenger> messenger) {
  return std::make_shared<PluginMultiWindowPlatform>(std::move(messenger));
}

Future<Value> WindowTarget::invokeMethod(std::string method, Value arguments) const {
  return platform_->invokeMethod(definition_.id, std::move(method), std::move(arguments));
}

namespace {
Future<WindowTarget> currentTarget(std::shared_ptr<MultiWindowPlatform> platform) {
  WindowDefinition d = co_await platform->currentWindow();
  co_return WindowTarget(platform, std::move(d));
}
Future<std::vector<WindowTarget>> allTargets(std::shared_ptr<MultiWindowPlatform> platform) {
  std::vector<WindowDefinition> all = co_await platform->allWindows();
  std::vector<WindowTarget> out;
  for (auto& d : all) out.emplace_back(platform, std::move(d));
  co_return out;
}
}  // namespace

Future<WindowTarget> PluginWindowRegistry::current() const { return currentTarget(platform_); }
Future<std::vector<WindowTarget>> PluginWindowRegistry::all() const { return allTargets(platform_); }

Value SenderEnvelope::toValue() const {
  Map map{{"_sender", sender.value_or(std::string())}};
  if (!payload.is<std::monostate>()) map.push_back({"_payload", payload});
  return map;
}

SenderEnvelope SenderEnvelope::read(const Value& arguments) {
  if (const std::string* sender = arguments.findString("_sender")) {
    const Value* payload = arguments.find("_payload");
    return {*sender, payload ? *payload : Value()};
  }
  return {std::nullopt, arguments};
}

std::shared_ptr<WindowControlChannel> WindowControlChannel::create(std::shared_ptr<MultiWindowPlatform> platform) {
  return std::shared_ptr<WindowControlChannel>(new WindowControlChannel(std::move(platform)));
}

void WindowControlChannel::adoptAsHost(std::string windowId) {
  ownId_ = windowId;
  hostId_ = std::move(windowId);
}

namespace {
Future<std::string> resolveOwnId(std::shared_ptr<WindowControlChannel> self) {
  if (!self->cachedOwnId().empty()) co_return self->cachedOwnId();
  WindowTarget current = co_await self->registry().current();
  self->setOwnId(current.id());
  co_return current.id();
}
}  // namespace

Future<std::string> WindowControlChannel::ownId() { return resolveOwnId(shared_from_this()); }

namespace {
Future<std::optional<std::string>> resolveMainWindowId(std::shared_ptr<WindowControlChannel> self, std::string* hostId) {
  if (!hostId->empty()) co_return *hostId;
  std::exception_ptr failure;
  std::vector<WindowTarget> all;
  try {
    all = co_await self->registry().all();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    channelLogger().warning("failed to resolve main window id", describeError(failure));
    co_return std::nullopt;
  }
  for (const auto& t : all) {
    if (t.definition().isHost()) {
      *hostId = t.id();
      co_return t.id();
    }
  }
  co_return std::nullopt;
}
}  // namespace

Future<std::optional<std::string>> WindowControlChannel::mainWindowId() {
  return resolveMainWindowId(shared_from_this(), &hostId_);
}

namespace {
Future<std::vector<WindowTarget>> secondariesOf(std::shared_ptr<WindowControlChannel> self) {
  std::vector<WindowTarget> all = co_await self->registry().all();
  std::vector<WindowTarget> out;
  for (auto& t : all) {
    if (!t.definition().isHost()) out.push_back(std::move(t));
  }
  co_return out;
}

Future<bool> anySecondary(std::shared_ptr<WindowControlChannel> self) {
  std::exception_ptr failure;
  bool any = false;
  try {
    auto secondaries = co_await self->secondaryControllers();
    any = !secondaries.empty();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) channelLogger().severe("Failed to check for open secondary windows", describeError(failure));
  co_return any;
}
}  // namespace

Future<std::vector<WindowTarget>> WindowControlChannel::secondaryControllers() { return secondariesOf(shared_from_this()); }
Future<bool> WindowControlChannel::hasOpenSecondaryWindows() { return anySecondary(shared_from_this()); }

Future<Value> WindowControlChannel::send(std::shared_ptr<WindowControlChannel> self, WindowTarget target, std::string method,
                                         std::optional<std::string> payload, std::chrono::milliseconds timeout) {
  std::string own = co_await self->ownId();
  SenderEnvelope envelope{own, payload ? Value(*payload) : Value()};
  auto call = platform::async::withTimeout(target.invokeMethod(method, envelope.toValue()), timeout,
                                           "\"" + method + "\" to window " + target.id() + " not answered in time");
  co_return co_await call;
}

namespace {
Future<Value> toHost(std::shared_ptr<WindowControlChannel> self, std::string method,
                     std::function<Future<Value>(WindowTarget)> sendTo) {
  auto host = co_await self->mainWindowId();
  if (!host) co_return Value();
  std::string own = co_await self->ownId();
  channelLogger().fine("window " + own + " sending \"" + method + "\" to host " + *host);
  co_return co_await sendTo(self->registry().byId(*host));
}
}  // namespace

Future<Value> WindowControlChannel::invokeOnHost(std::string method, std::optional<std::string> payload,
                                                 std::optional<std::chrono::milliseconds> timeout) {
  auto self = shared_from_this();
  auto limit = timeout.value_or(kDefaultTimeout);
  return toHost(self, method, [self, method, payload, limit](WindowTarget target) {
    return send(self, std::move(target), method, payload, limit);
  });
}

Future<Value> WindowControlChannel::invokeOnWindow(WindowTarget target) {
  channelLogger().fine("window " + (ownId_.empty() ? std::string("?") : ownId_) + " sending \"" + kChromeClose +
                       "\" to window " + target.id());
  return send(shared_from_this(), std::move(target), kChromeClose, std::nullopt, kDefaultTimeout);
}

namespace {
Future<void> guardedSend(Future<Value> sending, std::string method, std::string targetId) {
  std::exception_ptr failure;
  try {
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) channelLogger().warning("Failed to deliver \"" + method + "\" to window " + targetId, describeError(failure));
}
}  // namespace

Future<void> WindowControlChannel::deliver(std::shared_ptr<WindowControlChannel> self, std::vector<WindowTarget> targets,
                                           std::string method, std::optional<std::string> payload,
                                           std::chrono::milliseconds timeout) {
  std::string ids;
  for (const auto& t : targets) ids += (ids.empty() ? "" : ", ") + t.id();
  channelLogger().fine("window " + (self->ownId_.empty() ? std::string("?") : self->ownId_) + " sending \"" + method +
                       "\" to " + std::to_string(targets.size()) + " window(s): [" + ids + "]");
  std::vector<Future<void>> sends;
  sends.reserve(targets.size());
  for (auto& t : targets) {
    std::string id = t.id();
    sends.push_back(guardedSend(send(self, std::move(t), method, payload, timeout), method, std::move(id)));
  }
  co_await platform::async::whenAll(std::move(sends));
}

namespace {
Future<void> toSecondaries(std::shared_ptr<WindowControlChannel> self, std::optional<std::string> except,
                           std::function<Future<void>(std::vector<WindowTarget>)> deliverTo) {
  std::vector<WindowTarget> targets = co_await self->secondaryControllers();
  if (except) std::erase_if(targets, [&](const WindowTarget& t) { return t.id() == *except; });
  co_await deliverTo(std::move(targets));
}

Future<void> toPeers(std::shared_ptr<WindowControlChannel> self,
                     std::function<Future<void>(std::vector<WindowTarget>)> deliverTo) {
  std::string own = co_await self->ownId();
  std::vector<WindowTarget> targets = co_await self->registry().all();
  std::erase_if(targets, [&](const WindowTarget& t) { return t.id() == own; });
  co_await deliverTo(std::move(targets));
}
}  // namespace

Future<void> WindowControlChannel::broadcastToSecondaries(std::string method, std::optional<std::string> except,
                                                          std::optional<std::string> payload) {
  auto self = shared_from_this();
  return toSecondaries(self, std::move(except), [self, method, payload](std::vector<WindowTarget> targets) {
    return deliver(self, std::move(targets), method, payload, kDefaultTimeout);
  });
}

Future<void> WindowControlChannel::broadcastToPeers(std::string method, std::optional<std::string> payload,
                                                    std::optional<std::chrono::milliseconds> timeout) {
  auto self = shared_from_this();
  auto limit = timeout.value_or(kDefaultTimeout);
  return toPeers(self, [self, method, payload, limit](std::vector<WindowTarget> targets) {
    return deliver(self, std::move(targets), method, payload, limit);
  });
}

Future<void> WindowControlChannel::sendGuarded(std::string description, std::function<Future<void>()> action) {
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) channelLogger().warning("Failed to " + description, describeError(failure));
}

}  // namespace veltra::app
