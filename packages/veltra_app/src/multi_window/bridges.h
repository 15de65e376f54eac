#pragma once
// What stays equal in every window, with the main window as the authority: the application mode (a new window
// pulls it, changes are asked of the host), the window preferences and the language (a change is applied in
// every other window), and the user's activity (input anywhere restarts the idle timers everywhere).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "multi_window/channel.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/multi_window/cross_window_change.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/timer.h"

namespace veltra::core {
class AppConfigurations;
class UserPreferences;
}  // namespace veltra::core

namespace veltra::app {

// One window's preferences of its frame: whether the menu bar stays visible.
class WindowPreferences : public std::enable_shared_from_this<WindowPreferences> {
 public:
  static constexpr const char* kModule = "Veltra";
  static constexpr const char* kMenuBarAlwaysVisibleKey = "menu_bar_always_visible";
  using ListenerId = std::uint64_t;

  static std::shared_ptr<WindowPreferences> create(std::shared_ptr<core::UserPreferences> preferences);

  bool menuBarAlwaysVisible() const { return menuBarAlwaysVisible_; }
  bool loaded() const { return loaded_; }
  // The stored value (missing means true); the value in memory when it cannot be read.
  platform::async::Future<bool> loadMenuBarAlwaysVisible();
  platform::async::Future<void> setMenuBarAlwaysVisible(bool value);
  // Another window's change: applied here, neither stored nor sent on.
  void applyFromPeer(const core::CrossWindowChange& change);

  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);
  // Called with a change the user made here; installed by the preference mirror.
  std::function<void(const core::CrossWindowChange&)> preferenceChangeHook;

 private:
  explicit WindowPreferences(std::shared_ptr<core::UserPreferences> preferences) : preferences_(std::move(preferences)) {}
  void take(bool value);

  std::shared_ptr<core::UserPreferences> preferences_;
  bool menuBarAlwaysVisible_ = true;
  bool loaded_ = false;
  std::vector<std::pair<ListenerId, std::shared_ptr<std::function<void()>>>> listeners_;
  ListenerId nextListener_ = 1;
};

class CrossWindowPreferences : public std::enable_shared_from_this<CrossWindowPreferences> {
 public:
  static constexpr const char* kRequestMethod = "requestPushPreference";
  static constexpr const char* kPushMethod = "pushPreference";

  struct Consumers {
    std::function<std::shared_ptr<WindowPreferences>()> windowPreferences;
    std::function<std::shared_ptr<core::AppConfigurations>()> appConfigurations;
  };
  CrossWindowPreferences(std::shared_ptr<WindowControlChannel> channel, core::WindowRole role, Consumers consumers)
      : channel_(std::move(channel)), role_(role), consumers_(std::move(consumers)) {}

  // Puts the propagation into the hooks of the window preferences and of the application settings.
  void install();
  // A change made here: to the host from a secondary, to every secondary from the host.
  void propagate(const core::CrossWindowChange& change);
  // Host, on "requestPushPreference": apply here, then pass on to the other secondaries.
  platform::async::Future<void> mirrorAndRelay(Value payload, std::string senderId);
  // Secondary, on "pushPreference".
  void applyFromHost(const Value& payload);

  static std::optional<core::CrossWindowChange> decode(const Value& payload);

 private:
  void applyToConsumers(const core::CrossWindowChange& change);

  std::shared_ptr<WindowControlChannel> channel_;
  core::WindowRole role_;
  Consumers consumers_;
};

class IdleActivityPing : public std::enable_shared_from_this<IdleActivityPing> {
 public:
  static constexpr const char* kRequestMethod = "requestActivityPing";
  static constexpr const char* kPingMethod = "activityPing";
  static constexpr std::chrono::seconds kThrottle{5};

  // `resetIdleTimers` restarts the idle timers of this window.
  IdleActivityPing(std::shared_ptr<WindowControlChannel> channel, core::WindowRole role, std::function<void()> resetIdleTimers)
      : channel_(std::move(channel)), role_(role), resetIdleTimers_(std::move(resetIdleTimers)) {}

  // Becomes the window's activity hook of its idle timers.
  void install();
  // Local input: at most one ping every 5 seconds.
  void localActivity();
  // Host, on "requestActivityPing": restart here and pass on to the other secondaries.
  platform::async::Future<void> mirrorAndRelay(std::string senderId);
  void resetIdleTimers() const {
    if (resetIdleTimers_) resetIdleTimers_();
  }

 private:
  std::shared_ptr<WindowControlChannel> channel_;
  core::WindowRole role_;
  std::function<void()> resetIdleTimers_;
  std::optional<platform::async::TimePoint> lastPing_;
};

class ApplicationModeNegotiation : public std::enable_shared_from_this<ApplicationModeNegotiation> {
 public:
  static constexpr const char* kRequestMethod = "requestApplicationMode";
  static constexpr const char* kSnapshotMethod = "requestApplicationModeSnapshot";
  static constexpr std::chrono::seconds kAttemptTimeout{10};
  static constexpr std::chrono::milliseconds kRetryDelay{250};
  // How often a window that fell back to offline asks the host again.
  static constexpr std::chrono::seconds kRepullInterval{10};

  ApplicationModeNegotiation(std::shared_ptr<WindowControlChannel> channel,
                             std::function<std::shared_ptr<core::ApplicationModes>()> modes)
      : channel_(std::move(channel)), modes_(std::move(modes)) {}
  ~ApplicationModeNegotiation() { repull_.cancel(); }

  // Host: the JSON text of the current snapshot.
  std::string snapshotReply() const;
  // Host, on "requestApplicationMode": carries the request out.
  platform::async::Future<void> applyRequest(Value payload);
  // Secondary: the mode service forwards its requests to the host.
  void installSecondaryForwarder();
  // Secondary: the host's snapshot in at most two attempts, else offline.
  platform::async::Future<void> adoptHostMode();

  static core::ApplicationModeSnapshot fallbackSnapshot() { return {}; }

 private:
  void scheduleRepull();
  static platform::async::Future<void> repullOnce(std::shared_ptr<ApplicationModeNegotiation> self);

  std::shared_ptr<WindowControlChannel> channel_;
  std::function<std::shared_ptr<core::ApplicationModes>()> modes_;
  platform::async::Timer repull_;
};

}  // namespace veltra::app
