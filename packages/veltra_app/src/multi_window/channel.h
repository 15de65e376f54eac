#pragma once
// How one window's logic calls the others: addressed method calls whose arguments are the envelope
// {"_sender", "_payload"}, each bounded by a time-out, broadcasts in which one failing window never disturbs the
// others. The windows themselves come from the multi-window platform; a window list is asked for anew at every
// broadcast, so a closed window is no longer addressed and a new one is reached at once.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/messaging/value.h"

namespace veltra::platform::messaging {
class BinaryMessenger;
}

namespace veltra::app {

using platform::messaging::Value;

struct WindowDefinition {
  std::string id;
  // Empty for the main window (the host), the JSON launch payload for a secondary window.
  std::string argument;
  bool isHost() const { return argument.empty(); }
  friend bool operator==(const WindowDefinition&, const WindowDefinition&) = default;
};

// The multi-window platform as one window sees it.
class MultiWindowPlatform {
 public:
  // A call for this window: the method, the caller's id as the transport knows it (empty when it does not), the
  // arguments. The answer is copied back to the caller.
  using Handler = std::function<platform::async::Future<Value>(std::string method, std::string fromWindowId, Value arguments)>;

  virtual ~MultiWindowPlatform() = default;
  virtual platform::async::Future<WindowDefinition> currentWindow() = 0;
  // Every open window, in the platform's order.
  virtual platform::async::Future<std::vector<WindowDefinition>> allWindows() = 0;
  virtual platform::async::Future<Value> invokeMethod(std::string windowId, std::string method, Value arguments) = 0;
  // A hidden window whose logic starts with the argument; answers its id.
  virtual platform::async::Future<std::string> createWindow(std::string argument) = 0;
  // Replaces the handler of calls addressed to this window; an empty one drops them.
  virtual void setMethodHandler(Handler handler) = 0;
};

// The platform over the embedding's multi-window plug-in on the window's messenger. Calls for this window are
// handled on the loop that is current when the handler is set.
std::shared_ptr<MultiWindowPlatform> pluginMultiWindowPlatform(std::shared_ptr<platform::messaging::BinaryMessenger> messenger);

// The text of a failure for the log (a platform error's code and message).
std::string describeError(std::exception_ptr error);

// One addressable window.
class WindowTarget {
 public:
  WindowTarget(std::shared_ptr<MultiWindowPlatform> platform, WindowDefinition definition)
      : platform_(std::move(platform)), definition_(std::move(definition)) {}
  const std::string& id() const { return definition_.id; }
  const WindowDefinition& definition() const { return definition_; }
  platform::async::Future<Value> invokeMethod(std::string method, Value arguments) const;

 private:
  std::shared_ptr<MultiWindowPlatform> platform_;
  WindowDefinition definition_;
};

// Targets from the platform; holds no state of its own.
class PluginWindowRegistry {
 public:
  explicit PluginWindowRegistry(std::shared_ptr<MultiWindowPlatform> platform) : platform_(std::move(platform)) {}
  platform::async::Future<WindowTarget> current() const;
  WindowTarget byId(std::string id) const { return WindowTarget(platform_, {std::move(id), {}}); }
  platform::async::Future<std::vector<WindowTarget>> all() const;
  const std::shared_ptr<MultiWindowPlatform>& platform() const { return platform_; }

 private:
  std::shared_ptr<MultiWindowPlatform> platform_;
};

// The argument map of every call.
struct SenderEnvelope {
  std::optional<std::string> sender;
  // Null when the call has none.
  Value payload;

  Value toValue() const;
  // A map with a text "_sender" gives sender and "_payload"; any other value is a payload without a sender.
  static SenderEnvelope read(const Value& arguments);
  // The payload when it is a text.
  const std::string* payloadText() const { return payload.getIf<std::string>(); }
  // The sender for the log: "?" when there is none.
  std::string senderForLog() const { return sender.value_or("?"); }
};

class WindowControlChannel : public std::enable_shared_from_this<WindowControlChannel> {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{2000};
  static constexpr const char* kChromeClose = "chromeClose";

  static std::shared_ptr<WindowControlChannel> create(std::shared_ptr<MultiWindowPlatform> platform);

  // The host's own id is the host id; it never asks the platform for either again.
  void adoptAsHost(std::string windowId);
  // A secondary's service knows its id from the platform when it installs its handler.
  void setOwnId(std::string windowId) { ownId_ = std::move(windowId); }
  const std::string& cachedOwnId() const { return ownId_; }

  platform::async::Future<std::string> ownId();
  // The host's id, or none while no window with an empty argument is open (not cached then).
  platform::async::Future<std::optional<std::string>> mainWindowId();
  platform::async::Future<std::vector<WindowTarget>> secondaryControllers();
  // False, after a log line, when the windows cannot be listed.
  platform::async::Future<bool> hasOpenSecondaryWindows();
  // Null at once without a host; errors and time-outs reach the caller.
  platform::async::Future<Value> invokeOnHost(std::string method, std::optional<std::string> payload = std::nullopt,
                                              std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // "chromeClose" to one secondary window.
  platform::async::Future<Value> invokeOnWindow(WindowTarget target);
  // Every secondary but `except`, concurrently; fails only when the windows cannot be listed.
  platform::async::Future<void> broadcastToSecondaries(std::string method, std::optional<std::string> except = std::nullopt,
                                                       std::optional<std::string> payload = std::nullopt);
  // Every open window but this one, concurrently.
  platform::async::Future<void> broadcastToPeers(std::string method, std::optional<std::string> payload,
                                                 std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // Runs the action; an error is logged as "Failed to " + description and not passed on.
  static platform::async::Future<void> sendGuarded(std::string description, std::function<platform::async::Future<void>()> action);

  const PluginWindowRegistry& registry() const { return registry_; }

 private:
  explicit WindowControlChannel(std::shared_ptr<MultiWindowPlatform> platform) : registry_(std::move(platform)) {}
  static platform::async::Future<Value> send(std::shared_ptr<WindowControlChannel> self, WindowTarget target,
                                             std::string method, std::optional<std::string> payload,
                                             std::chrono::milliseconds timeout);
  static platform::async::Future<void> deliver(std::shared_ptr<WindowControlChannel> self, std::vector<WindowTarget> targets,
                                               std::string method, std::optional<std::string> payload,
                                               std::chrono::milliseconds timeout);

  PluginWindowRegistry registry_;
  std::string ownId_;
  std::string hostId_;
};

}  // namespace veltra::app
