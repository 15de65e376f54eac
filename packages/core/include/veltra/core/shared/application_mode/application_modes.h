#pragma once
// The application mode: online (changes go to the backend as they happen) or offline, with what is known of the
// backend's reachability and whether it is in maintenance. The main window decides it; secondary windows mirror
// the main window's snapshot and forward the user's requests to it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/application_mode/connection_status.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::core {

class EventBroker;
class UserPreferences;

enum class ApplicationMode { online, offline };
enum class ApplicationModeRequestKind { enableOnline, enableOffline, activateMaintenance };
enum class WindowRole { host, secondary };
enum class SecondaryWindowKind { videoExport, multiWindow };

std::string_view applicationModeName(ApplicationMode mode);
std::string_view requestKindName(ApplicationModeRequestKind kind);

// The role of the window whose loop is running: host unless its start-up made it secondary.
WindowRole currentWindowRole();
void setCurrentWindowRole(WindowRole role);

// The payload of ApplicationModeEvent.
struct ApplicationModeStatus {
  ApplicationMode appStatus = ApplicationMode::offline;
  bool hasConnectivity = false;
  bool inMaintenance = false;
  friend bool operator==(const ApplicationModeStatus&, const ApplicationModeStatus&) = default;
};

// What windows exchange: {"app_status", "connection_status", "in_maintenance"}, all required when read.
struct ApplicationModeSnapshot {
  ApplicationMode appStatus = ApplicationMode::offline;
  ConnectionStatus connectionStatus = ConnectionStatus::offline;
  bool inMaintenance = false;

  friend bool operator==(const ApplicationModeSnapshot&, const ApplicationModeSnapshot&) = default;
  ApplicationModeStatus toStatus() const;
  nlohmann::json toJson() const;
  // Throws ApplicationModeFormatError for a missing key or an unlisted text.
  static ApplicationModeSnapshot fromJson(const nlohmann::json& json);
};

// A secondary window's request to the main window: {"kind", "forced_offline_mode"}.
struct ApplicationModeRequest {
  ApplicationModeRequestKind kind = ApplicationModeRequestKind::enableOnline;
  bool forcedOfflineMode = false;

  friend bool operator==(const ApplicationModeRequest&, const ApplicationModeRequest&) = default;
  nlohmann::json toJson() const;
  static ApplicationModeRequest fromJson(const nlohmann::json& json);
};

class ApplicationModeFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the main window's modes learn the backend's status: a stream that first repeats the last known status.
class ConnectionStatusSource {
 public:
  virtual ~ConnectionStatusSource() = default;
  virtual platform::async::Stream<ConnectionStatus> connectivityStream() = 0;
  // Checks at once instead of at the next poll, publishing a change as a poll does; completes with what it found
  // (nothing from a source that cannot check).
  virtual platform::async::Future<std::optional<ConnectionStatus>> checkNow() {
    return platform::async::Future<std::optional<ConnectionStatus>>::value(std::nullopt);
  }
};

// The user's choice to stay offline, per signed-in user and tenant.
class ApplicationModePreferences {
 public:
  static constexpr const char* kForcedOfflineModeKey = "forced-offline-mode";

  ApplicationModePreferences(platform::locator::Locator& locator, std::shared_ptr<UserPreferences> preferences);

  platform::async::Future<bool> readForcedOfflineMode() const;
  std::optional<platform::tsid::Tsid> currentUser() const;
  std::optional<platform::tsid::Tsid> currentTenant() const;
  const std::shared_ptr<UserPreferences>& preferences() const { return preferences_; }

 private:
  platform::locator::Locator* locator_;
  std::shared_ptr<UserPreferences> preferences_;
};

class ApplicationModes {
 public:
  virtual ~ApplicationModes() = default;

  virtual bool isOnline() const = 0;
  bool isOffline() const { return !isOnline(); }
  virtual platform::async::Future<bool> hasBackendConnectivity() const = 0;
  virtual bool inMaintenance() const = 0;
  virtual ApplicationModeSnapshot snapshot() const = 0;

  virtual platform::async::Future<void> enableOnlineMode() = 0;
  virtual platform::async::Future<void> enableOfflineMode(bool forced) = 0;
  virtual platform::async::Future<void> activateMaintenanceMode() = 0;
  virtual void applyFromPeer(const ApplicationModeSnapshot& snapshot) = 0;
  virtual platform::async::Future<bool> forcedOfflineMode() const = 0;
  // A connection to the backend has just failed: the backend's status is checked now rather than at the next poll,
  // and the mode follows what the check finds. Completes with whether the backend answered.
  virtual platform::async::Future<bool> recheckBackend() { return hasBackendConnectivity(); }
};

// The main window's mode machine.
class HostApplicationModes : public ApplicationModes, public std::enable_shared_from_this<HostApplicationModes> {
 public:
  static constexpr auto kDebounce = std::chrono::seconds(1);

  // Subscribes to the status source and to the broker at once.
  static std::shared_ptr<HostApplicationModes> create(platform::locator::Locator& locator,
                                                      std::shared_ptr<EventBroker> broker,
                                                      std::shared_ptr<ConnectionStatusSource> checker,
                                                      std::optional<ConnectionStatus> startupStatus,
                                                      std::shared_ptr<UserPreferences> preferences = nullptr);
  ~HostApplicationModes() override;

  bool isOnline() const override { return mode_ == ApplicationMode::online; }
  platform::async::Future<bool> hasBackendConnectivity() const override;
  bool inMaintenance() const override { return inMaintenance_; }
  ApplicationModeSnapshot snapshot() const override;

  platform::async::Future<void> enableOnlineMode() override;
  platform::async::Future<void> enableOfflineMode(bool forced) override;
  platform::async::Future<void> activateMaintenanceMode() override;
  void applyFromPeer(const ApplicationModeSnapshot& snapshot) override;
  platform::async::Future<bool> forcedOfflineMode() const override;
  platform::async::Future<bool> recheckBackend() override;

  ConnectionStatus latestConnectionStatus() const { return latest_; }
  bool isSignedIn() const { return signedIn_; }

 private:
  struct Subscriptions;
  HostApplicationModes(platform::locator::Locator& locator, std::shared_ptr<EventBroker> broker,
                       std::optional<ConnectionStatus> startupStatus, std::shared_ptr<UserPreferences> preferences);
  void start(const std::shared_ptr<ConnectionStatusSource>& checker);
  void onStatus(ConnectionStatus status);
  platform::async::Future<void> handleStatus(ConnectionStatus status);
  void publish();

  platform::locator::Locator* locator_;
  std::shared_ptr<EventBroker> broker_;
  ApplicationModePreferences modePreferences_;
  ApplicationMode mode_ = ApplicationMode::offline;
  ConnectionStatus latest_;
  bool inMaintenance_ = false;
  bool signedIn_ = false;
  std::unique_ptr<Subscriptions> subscriptions_;
  std::weak_ptr<ConnectionStatusSource> checker_;
};

// A secondary window's mirror of the main window's mode.
class SecondaryApplicationModes : public ApplicationModes,
                                  public std::enable_shared_from_this<SecondaryApplicationModes> {
 public:
  using HostForwarder = std::function<platform::async::Future<void>(ApplicationModeRequest)>;

  static std::shared_ptr<SecondaryApplicationModes> create(platform::locator::Locator& locator,
                                                           std::shared_ptr<EventBroker> broker,
                                                           std::shared_ptr<UserPreferences> preferences = nullptr);

  bool isOnline() const override { return snapshot_.appStatus == ApplicationMode::online; }
  platform::async::Future<bool> hasBackendConnectivity() const override;
  bool inMaintenance() const override { return snapshot_.inMaintenance; }
  ApplicationModeSnapshot snapshot() const override { return snapshot_; }

  platform::async::Future<void> enableOnlineMode() override;
  platform::async::Future<void> enableOfflineMode(bool forced) override;
  platform::async::Future<void> activateMaintenanceMode() override;
  void applyFromPeer(const ApplicationModeSnapshot& snapshot) override;
  platform::async::Future<bool> forcedOfflineMode() const override;

  // Installed by the window's start-up: sends a request to the main window.
  void setHostForwarder(HostForwarder forwarder) { hostForwarder_ = std::move(forwarder); }

 private:
  SecondaryApplicationModes(platform::locator::Locator& locator, std::shared_ptr<EventBroker> broker,
                            std::shared_ptr<UserPreferences> preferences);
  platform::async::Future<void> forward(ApplicationModeRequest request);

  std::shared_ptr<EventBroker> broker_;
  ApplicationModePreferences modePreferences_;
  ApplicationModeSnapshot snapshot_;
  HostForwarder hostForwarder_;
};

// The window's modes for its role; the host's take the locator's status source and the start-up status.
std::shared_ptr<ApplicationModes> createApplicationModes(WindowRole role, platform::locator::Locator& locator,
                                                         std::shared_ptr<EventBroker> broker,
                                                         std::shared_ptr<ConnectionStatusSource> checker,
                                                         std::optional<ConnectionStatus> startupStatus);

}  // namespace veltra::core
