#pragma once
// The window service: one per window, the owner of its channel, its cross-window broker and its bridges. The host
// answers the secondary windows' calls (open a window, take a transaction's change logs, log out, spread a
// preference or activity, change or report the application mode, relay broker events), opens pop-outs and closes
// every secondary window; a secondary window answers the host's calls and forwards its commits and sign-out.
//
// Calls are acted on only from the windows that may send them: the caller's id comes from the transport (not
// from the envelope, which any caller writes itself), a host acts on a secondary's request only while that
// window is open, and a secondary takes "chromeClose" only from the host.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "multi_window/bridges.h"
#include "multi_window/channel.h"
#include "multi_window/database.h"
#include "multi_window/event_broker.h"
#include "routes/route_history.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/interfaces/current_route_entry.h"
#include "veltra/platform/async/future.h"

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::core {
class MultiWindowHydratedStorage;
}

namespace veltra::app {

struct WindowPayloadEntry {
  std::string uri;
  // A JSON object, or none.
  std::optional<nlohmann::json> extra;
  friend bool operator==(const WindowPayloadEntry&, const WindowPayloadEntry&) = default;
};

// A secondary window's launch argument: {"type", "entries" [{"uri", "extra"?}], "blocSnapshots"}.
struct WindowPayload {
  core::SecondaryWindowKind type = core::SecondaryWindowKind::multiWindow;
  std::vector<WindowPayloadEntry> entries;
  nlohmann::json blocSnapshots = nlohmann::json::object();

  std::optional<std::string> initialRoute() const {
    return entries.empty() ? std::nullopt : std::optional<std::string>(entries.front().uri);
  }
  std::string toJson() const;
  // Throws std::invalid_argument (or the JSON reader's error) for an unreadable payload.
  static WindowPayload fromJson(const std::string& text);
};

// A route of the history as the router keeps it: a location and its extra value of any type.
using RouteEntry = RouteHistoryEntry;

class WindowService : public std::enable_shared_from_this<WindowService> {
 public:
  struct Dependencies {
    std::shared_ptr<MultiWindowPlatform> platform;
    // The window's locator (broker, modes, settings, persistence).
    std::shared_ptr<platform::locator::Locator> locator;
    core::WindowRole role = core::WindowRole::host;
    // Secondary, on "chromeClose": lifts the close prevention and closes the window.
    std::function<platform::async::Future<void>()> closeWindow;
    // Restarts this window's idle timers (the idle timers' own restart unless given).
    std::function<void()> resetIdleTimers;
    // Whether a synchronisation lock is in force (none: never).
    std::function<bool()> synchronising;
    // A secondary whose database could not be reopened.
    std::function<void(std::string error)> databaseLost;
  };

  // Host: whether its session is unlocked now; set by its root view.
  std::function<bool()> sessionUnlocked;

  static constexpr const char* kPopOut = "popOut";
  static constexpr const char* kFlushChangeLog = "flushChangeLog";
  static constexpr const char* kLogout = "logout";
  // Whether the host's session is unlocked: "unlocked" or "locked". A new secondary window starts locked unless
  // the host answers "unlocked".
  static constexpr const char* kRequestLockState = "requestLockState";

  static std::shared_ptr<WindowService> create(Dependencies dependencies);
  ~WindowService();

  platform::async::Future<void> bootstrapHost();
  platform::async::Future<void> bootstrapSecondary();

  bool popOutAvailability() const { return popOutAvailability_; }
  void refreshPopOutAvailability(bool authenticated);
  bool canPopOut(bool authenticated) const;
  // Opens the route history in a new window (through the host from a secondary).
  platform::async::Future<void> popOutCurrent(std::vector<RouteEntry> entries);
  platform::async::Future<void> createWindow(WindowPayload payload);
  platform::async::Future<void> closeAllSecondaryWindows();
  platform::async::Future<bool> hasOpenSecondaryWindows() { return channel_->hasOpenSecondaryWindows(); }
  platform::async::Future<void> requestGlobalLogout();

  const std::shared_ptr<WindowControlChannel>& channel() const { return channel_; }
  const std::shared_ptr<MultiWindowEventBroker>& broker() const { return broker_; }
  core::WindowRole role() const { return deps_.role; }
  std::shared_ptr<WindowPreferences> windowPreferences();
  std::shared_ptr<core::MultiWindowHydratedStorage> hydratedStorage();
  std::shared_ptr<CrossWindowPreferences> preferences();
  std::shared_ptr<IdleActivityPing> activityPing();
  std::shared_ptr<ApplicationModeNegotiation> modeNegotiation();
  const std::shared_ptr<SecondaryDatabaseLifecycle>& databaseLifecycle() const { return lifecycle_; }

  // The handlers of calls addressed to this window.
  platform::async::Future<Value> handleHostCall(std::string method, std::string fromWindowId, Value arguments);
  platform::async::Future<Value> handleSecondaryCall(std::string method, std::string fromWindowId, Value arguments);

 private:
  explicit WindowService(Dependencies dependencies);
  void installEventPipe();
  std::shared_ptr<core::ApplicationModes> modes() const;
  static platform::async::Future<Value> hostCall(std::shared_ptr<WindowService> self, std::string method,
                                                 std::string fromWindowId, Value arguments);
  static platform::async::Future<Value> secondaryCall(std::shared_ptr<WindowService> self, std::string method,
                                                      std::string fromWindowId, Value arguments);

  Dependencies deps_;
  std::shared_ptr<WindowControlChannel> channel_;
  std::shared_ptr<MultiWindowEventBroker> broker_;
  std::shared_ptr<CrossWindowPreferences> preferences_;
  std::shared_ptr<IdleActivityPing> activityPing_;
  std::shared_ptr<ApplicationModeNegotiation> modeNegotiation_;
  std::shared_ptr<SecondaryDatabaseLifecycle> lifecycle_;
  bool popOutAvailability_ = false;
  // Every secondary window this host opened: its last transactions may reach the host after it closed.
  std::set<std::string> openedSecondaries_;
};

// What screens use to pop routes out, hand a sign-out to the main window and replace the current history entry.
class MultiWindowService : public core::CurrentRouteEntryOverride {
 public:
  ~MultiWindowService() override = default;
  virtual platform::async::Future<void> popOut(std::vector<RouteEntry> entries) = 0;
  // True when the sign-out went to the main window; false: the caller signs out in its own window.
  virtual bool tryForwardLogout() = 0;
  // Replaces the last entry of the window's current route history, when there is one.
  void overrideCurrentEntry(std::string location) override;

 protected:
  explicit MultiWindowService(std::weak_ptr<platform::locator::Locator> locator) : locator_(std::move(locator)) {}

 private:
  std::weak_ptr<platform::locator::Locator> locator_;
};

class HostMultiWindowService final : public MultiWindowService {
 public:
  HostMultiWindowService(std::weak_ptr<WindowService> service, std::weak_ptr<platform::locator::Locator> locator)
      : MultiWindowService(std::move(locator)), service_(std::move(service)) {}
  platform::async::Future<void> popOut(std::vector<RouteEntry> entries) override;
  bool tryForwardLogout() override { return false; }

 private:
  std::weak_ptr<WindowService> service_;
};

class SecondaryMultiWindowService final : public MultiWindowService {
 public:
  SecondaryMultiWindowService(std::weak_ptr<WindowService> service, std::weak_ptr<platform::locator::Locator> locator)
      : MultiWindowService(std::move(locator)), service_(std::move(service)) {}
  platform::async::Future<void> popOut(std::vector<RouteEntry> entries) override;
  bool tryForwardLogout() override;

 private:
  std::weak_ptr<WindowService> service_;
};

}  // namespace veltra::app
