#include "veltra/core/shared/application_mode/application_modes.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {

using nlohmann::json;
using platform::async::Future;
using platform::logging::Logger;
using platform::tsid::Tsid;

namespace {

constexpr const char* kCoreModule = "Core";

const Logger& hostLog() {
  static const Logger logger("HostApplicationModes");
  return logger;
}
const Logger& secondaryLog() {
  static const Logger logger("SecondaryApplicationModes");
  return logger;
}
const Logger& preferencesLog() {
  static const Logger logger("ApplicationModePreferences");
  return logger;
}

// Roles by window loop; a loop that is gone drops out on the next change.
struct RoleEntry {
  platform::async::LoopRef loop;
  WindowRole role;
};
std::vector<RoleEntry>& roles() {
  static std::vector<RoleEntry> entries;
  return entries;
}

template <class E, std::size_t N>
std::optional<E> fromText(const std::array<std::pair<E, const char*>, N>& table, std::string_view text) {
  for (const auto& [value, name] : table) {
    if (text == name) return value;
  }
  return std::nullopt;
}
template <class E, std::size_t N>
const char* toText(const std::array<std::pair<E, const char*>, N>& table, E value) {
  for (const auto& [v, name] : table) {
    if (v == value) return name;
  }
  return "";
}

constexpr std::array<std::pair<ApplicationMode, const char*>, 2> kModes{
    {{ApplicationMode::online, "online"}, {ApplicationMode::offline, "offline"}}};
constexpr std::array<std::pair<ConnectionStatus, const char*>, 3> kStatuses{
    {{ConnectionStatus::available, "available"},
     {ConnectionStatus::maintenance, "maintenance"},
     {ConnectionStatus::offline, "offline"}}};
constexpr std::array<std::pair<ApplicationModeRequestKind, const char*>, 3> kKinds{
    {{ApplicationModeRequestKind::enableOnline, "enableOnline"},
     {ApplicationModeRequestKind::enableOffline, "enableOffline"},
     {ApplicationModeRequestKind::activateMaintenance, "activateMaintenance"}}};

const json& required(const json& object, const char* record, const char* key) {
  if (!object.is_object()) throw ApplicationModeFormatError(std::string(record) + ": not an object");
  auto it = object.find(key);
  if (it == object.end()) throw ApplicationModeFormatError(std::string(record) + ": missing \"" + key + "\"");
  return *it;
}

template <class E, std::size_t N>
E requiredEnum(const json& object, const char* record, const char* key,
               const std::array<std::pair<E, const char*>, N>& table) {
  const json& v = required(object, record, key);
  if (v.is_string()) {
    if (auto e = fromText(table, v.get_ref<const std::string&>())) return *e;
  }
  throw ApplicationModeFormatError(std::string(record) + ": \"" + key + "\" has no known value: " + v.dump());
}

std::string statusText(ConnectionStatus s) { return std::string("ConnectionStatus.") + toText(kStatuses, s); }

std::string errorText() { return platform::logging::errorText(std::current_exception()); }

}  // namespace

std::string_view connectionStatusName(ConnectionStatus status) { return toText(kStatuses, status); }
std::optional<ConnectionStatus> connectionStatusFromName(std::string_view name) { return fromText(kStatuses, name); }
std::string_view applicationModeName(ApplicationMode mode) { return toText(kModes, mode); }
std::string_view requestKindName(ApplicationModeRequestKind kind) { return toText(kKinds, kind); }

WindowRole currentWindowRole() {
  auto* loop = platform::async::Loop::currentOrNull();
  if (!loop) return WindowRole::host;
  auto ref = loop->ref();
  for (const auto& e : roles()) {
    if (e.loop == ref) return e.role;
  }
  return WindowRole::host;
}

void setCurrentWindowRole(WindowRole role) {
  auto ref = platform::async::Loop::current().ref();
  auto& entries = roles();
  std::erase_if(entries, [&](const RoleEntry& e) { return !e.loop.alive() || e.loop == ref; });
  entries.push_back({ref, role});
}

ApplicationModeStatus ApplicationModeSnapshot::toStatus() const {
  return {appStatus, connectionStatus == ConnectionStatus::available, inMaintenance};
}

json ApplicationModeSnapshot::toJson() const {
  return {{"app_status", toText(kModes, appStatus)},
          {"connection_status", toText(kStatuses, connectionStatus)},
          {"in_maintenance", inMaintenance}};
}

ApplicationModeSnapshot ApplicationModeSnapshot::fromJson(const json& j) {
  const char* record = "ApplicationModeSnapshot";
  ApplicationModeSnapshot s;
  s.appStatus = requiredEnum(j, record, "app_status", kModes);
  s.connectionStatus = requiredEnum(j, record, "connection_status", kStatuses);
  const json& m = required(j, record, "in_maintenance");
  if (!m.is_boolean()) throw ApplicationModeFormatError("ApplicationModeSnapshot: \"in_maintenance\" is no flag");
  s.inMaintenance = m.get<bool>();
  return s;
}

json ApplicationModeRequest::toJson() const {
  return {{"kind", toText(kKinds, kind)}, {"forced_offline_mode", forcedOfflineMode}};
}

ApplicationModeRequest ApplicationModeRequest::fromJson(const json& j) {
  const char* record = "ApplicationModeRequest";
  ApplicationModeRequest r;
  r.kind = requiredEnum(j, record, "kind", kKinds);
  auto it = j.find("forced_offline_mode");
  if (it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) throw ApplicationModeFormatError("ApplicationModeRequest: \"forced_offline_mode\" is no flag");
    r.forcedOfflineMode = it->get<bool>();
  }
  return r;
}

// --- preferences ---

ApplicationModePreferences::ApplicationModePreferences(platform::locator::Locator& locator,
                                                       std::shared_ptr<UserPreferences> preferences)
    : locator_(&locator), preferences_(preferences ? std::move(preferences) : std::make_shared<UserPreferences>()) {}

std::optional<Tsid> ApplicationModePreferences::currentUser() const {
  try {
    return currentUserIdFrom(*locator_);
  } catch (const std::exception& e) {
    preferencesLog().warning(std::string("Failed to get ") + kCurrentUserIdName + ": " + e.what());
    return std::nullopt;
  }
}

std::optional<Tsid> ApplicationModePreferences::currentTenant() const {
  try {
    return currentTenantIdFrom(*locator_);
  } catch (const std::exception& e) {
    preferencesLog().warning(std::string("Failed to get ") + tenantIdKeyForLocator + ": " + e.what());
    return std::nullopt;
  }
}

Future<bool> ApplicationModePreferences::readForcedOfflineMode() const {
  PreferenceOwner owner{currentTenant(), currentUser()};
  auto prefs = preferences_;
  auto read = [](std::shared_ptr<UserPreferences> p, PreferenceOwner o) -> Future<bool> {
    auto v = co_await p->getBool(kCoreModule, kForcedOfflineModeKey, o);
    co_return v.value_or(false);
  };
  return read(prefs, owner);
}

// --- main window ---

struct HostApplicationModes::Subscriptions {
  platform::async::StreamSubscription status;
  platform::async::StreamSubscription broker;
  platform::async::Timer debounce;
};

HostApplicationModes::HostApplicationModes(platform::locator::Locator& locator, std::shared_ptr<EventBroker> broker,
                                           std::optional<ConnectionStatus> startupStatus,
                                           std::shared_ptr<UserPreferences> preferences)
    : locator_(&locator),
      broker_(std::move(broker)),
      modePreferences_(locator, std::move(preferences)),
      latest_(startupStatus.value_or(ConnectionStatus::offline)),
      subscriptions_(std::make_unique<Subscriptions>()) {}

HostApplicationModes::~HostApplicationModes() {
  subscriptions_->debounce.cancel();
  subscriptions_->status.cancel().ignore();
  subscriptions_->broker.cancel().ignore();
}

std::shared_ptr<HostApplicationModes> HostApplicationModes::create(platform::locator::Locator& locator,
                                                                   std::shared_ptr<EventBroker> broker,
                                                                   std::shared_ptr<ConnectionStatusSource> checker,
                                                                   std::optional<ConnectionStatus> startupStatus,
                                                                   std::shared_ptr<UserPreferences> preferences) {
  std::shared_ptr<HostApplicationModes> modes(
      new HostApplicationModes(locator, std::move(broker), startupStatus, std::move(preferences)));
  modes->start(checker);
  return modes;
}

void HostApplicationModes::start(const std::shared_ptr<ConnectionStatusSource>& checker) {
  std::weak_ptr<HostApplicationModes> weak = weak_from_this();
  checker_ = checker;
  if (checker) {
    subscriptions_->status = checker->connectivityStream().listen([weak](ConnectionStatus status) {
      if (auto self = weak.lock()) self->onStatus(status);
    });
  }
  auto events = broker_->subscribe(kCoreModule, "application_modes_auth_listener",
                                   eventTypes<LoggedInEvent, LoggedOutEvent>(), /*weak=*/false);
  subscriptions_->broker = events.listen([weak](EventPtr event) {
    auto self = weak.lock();
    if (!self) return;
    if (isA<LoggedInEvent>(*event)) {
      self->signedIn_ = true;
      // A status still waiting out its delay is the latest one, handled now: handling it again when the delay ends
      // would publish the same mode twice, and each mode event starts a whole synchronisation.
      self->subscriptions_->debounce.cancel();
      platform::async::unawaited(self->handleStatus(self->latest_));
    } else if (isA<LoggedOutEvent>(*event)) {
      self->signedIn_ = false;
    }
  });
}

void HostApplicationModes::onStatus(ConnectionStatus status) {
  latest_ = status;
  subscriptions_->debounce.cancel();
  std::weak_ptr<HostApplicationModes> weak = weak_from_this();
  // Of several statuses within the delay only the last is handled.
  subscriptions_->debounce = platform::async::Timer::run(kDebounce, [weak, status] {
    if (auto self = weak.lock()) platform::async::unawaited(self->handleStatus(status));
  });
}

Future<void> HostApplicationModes::handleStatus(ConnectionStatus status) {
  auto self = shared_from_this();
  if (!signedIn_) {
    hostLog().info("Skipping status change handling - no user logged in");
    co_return;
  }
  switch (status) {
    case ConnectionStatus::offline: {
      hostLog().info("Backend is now offline");
      inMaintenance_ = false;
      bool forced = co_await modePreferences_.readForcedOfflineMode();
      co_await enableOfflineMode(forced);
      break;
    }
    case ConnectionStatus::maintenance: {
      hostLog().info("Backend is in maintenance mode");
      inMaintenance_ = true;
      bool forced = co_await modePreferences_.readForcedOfflineMode();
      co_await enableOfflineMode(forced);
      break;
    }
    case ConnectionStatus::available: {
      hostLog().info("Backend is now available");
      inMaintenance_ = false;
      bool forced = co_await modePreferences_.readForcedOfflineMode();
      if (forced) {
        mode_ = ApplicationMode::offline;
        publish();
      } else {
        co_await enableOnlineMode();
      }
      break;
    }
  }
}

Future<bool> HostApplicationModes::hasBackendConnectivity() const {
  return Future<bool>::value(latest_ != ConnectionStatus::offline);
}

Future<bool> HostApplicationModes::recheckBackend() {
  auto self = shared_from_this();
  auto checker = checker_.lock();
  if (!checker) co_return latest_ != ConnectionStatus::offline;
  hostLog().info("A connection to the backend failed: checking its status now");
  // A changed status reaches onStatus through the stream, as a poll's does.
  auto found = co_await checker->checkNow();
  co_return found ? *found != ConnectionStatus::offline : latest_ != ConnectionStatus::offline;
}

ApplicationModeSnapshot HostApplicationModes::snapshot() const { return {mode_, latest_, inMaintenance_}; }

void HostApplicationModes::publish() {
  auto status = std::make_shared<const ApplicationModeStatus>(
      ApplicationModeStatus{mode_, latest_ == ConnectionStatus::available, inMaintenance_});
  broker_->publish<ApplicationModeEvent>(status);
}

Future<void> HostApplicationModes::enableOnlineMode() {
  auto self = shared_from_this();
  if (latest_ != ConnectionStatus::available) {
    hostLog().info("Not going online - backend is " + statusText(latest_) + ", not available");
    co_return;
  }
  mode_ = ApplicationMode::online;
  PreferenceOwner owner{modePreferences_.currentTenant(), modePreferences_.currentUser()};
  co_await modePreferences_.preferences()->remove(kCoreModule, ApplicationModePreferences::kForcedOfflineModeKey,
                                                  owner);
  publish();
}

Future<void> HostApplicationModes::enableOfflineMode(bool forced) {
  auto self = shared_from_this();
  PreferenceOwner owner{modePreferences_.currentTenant(), modePreferences_.currentUser()};
  mode_ = ApplicationMode::offline;
  auto prefs = modePreferences_.preferences();
  co_await prefs->setBool(kCoreModule, ApplicationModePreferences::kForcedOfflineModeKey, forced, owner);
  int schemaVersion = *locator_->get<int>(kLocalDatabaseSchemaVersionName);
  co_await prefs->setInt(kCoreModule, "offline-schema-version", schemaVersion, owner);
  publish();
}

Future<void> HostApplicationModes::activateMaintenanceMode() {
  inMaintenance_ = true;
  publish();
  return Future<void>::value();
}

void HostApplicationModes::applyFromPeer(const ApplicationModeSnapshot&) {
  hostLog().warning("Ignoring peer application mode on the host window");
}

Future<bool> HostApplicationModes::forcedOfflineMode() const { return modePreferences_.readForcedOfflineMode(); }

// --- secondary window ---

SecondaryApplicationModes::SecondaryApplicationModes(platform::locator::Locator& locator,
                                                     std::shared_ptr<EventBroker> broker,
                                                     std::shared_ptr<UserPreferences> preferences)
    : broker_(std::move(broker)), modePreferences_(locator, std::move(preferences)) {}

std::shared_ptr<SecondaryApplicationModes> SecondaryApplicationModes::create(
    platform::locator::Locator& locator, std::shared_ptr<EventBroker> broker,
    std::shared_ptr<UserPreferences> preferences) {
  return std::shared_ptr<SecondaryApplicationModes>(
      new SecondaryApplicationModes(locator, std::move(broker), std::move(preferences)));
}

Future<bool> SecondaryApplicationModes::hasBackendConnectivity() const {
  return Future<bool>::value(snapshot_.connectionStatus != ConnectionStatus::offline);
}

void SecondaryApplicationModes::applyFromPeer(const ApplicationModeSnapshot& snapshot) {
  if (snapshot == snapshot_) return;
  snapshot_ = snapshot;
  secondaryLog().info(std::string("Applied peer application mode: ") + toText(kModes, snapshot.appStatus) +
                      " (connection " + toText(kStatuses, snapshot.connectionStatus) + ", maintenance " +
                      (snapshot.inMaintenance ? "true" : "false") + ")");
  broker_->publish<ApplicationModeEvent>(std::make_shared<const ApplicationModeStatus>(snapshot.toStatus()));
}

Future<void> SecondaryApplicationModes::forward(ApplicationModeRequest request) {
  auto self = shared_from_this();
  std::string kind(requestKindName(request.kind));
  if (!hostForwarder_) {
    secondaryLog().warning("Cannot forward " + kind + " to host - no forwarder installed");
    co_return;
  }
  std::optional<std::string> failure;
  try {
    co_await hostForwarder_(request);
  } catch (...) {
    failure = errorText();
  }
  if (failure) secondaryLog().warning("Failed to forward " + kind + " to host", failure);
}

Future<void> SecondaryApplicationModes::enableOnlineMode() {
  return forward({ApplicationModeRequestKind::enableOnline, false});
}
Future<void> SecondaryApplicationModes::enableOfflineMode(bool forced) {
  return forward({ApplicationModeRequestKind::enableOffline, forced});
}
Future<void> SecondaryApplicationModes::activateMaintenanceMode() {
  return forward({ApplicationModeRequestKind::activateMaintenance, false});
}

Future<bool> SecondaryApplicationModes::forcedOfflineMode() const { return modePreferences_.readForcedOfflineMode(); }

std::shared_ptr<ApplicationModes> createApplicationModes(WindowRole role, platform::locator::Locator& locator,
                                                         std::shared_ptr<EventBroker> broker,
                                                         std::shared_ptr<ConnectionStatusSource> checker,
                                                         std::optional<ConnectionStatus> startupStatus) {
  if (role == WindowRole::secondary) return SecondaryApplicationModes::create(locator, std::move(broker));
  return HostApplicationModes::create(locator, std::move(broker), std::move(checker), startupStatus);
}

}  // namespace veltra::core
