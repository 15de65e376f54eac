#include "multi_window/service.h"

#include "veltra/authentication_controller/idle_and_connectivity.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/embedding/multi_window.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::app {

using platform::async::Future;

namespace {
const platform::logging::Logger& serviceLogger() {
  static const platform::logging::Logger logger("WindowService");
  return logger;
}

const char* kindName(core::SecondaryWindowKind kind) {
  return kind == core::SecondaryWindowKind::videoExport ? "videoExport" : "multiWindow";
}
}  // namespace

std::string WindowPayload::toJson() const {
  nlohmann::ordered_json json;
  json["type"] = kindName(type);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& e : entries) {
    nlohmann::ordered_json entry;
    entry["uri"] = e.uri;
    if (e.extra) entry["extra"] = *e.extra;
    list.push_back(std::move(entry));
  }
  json["entries"] = std::move(list);
  json["blocSnapshots"] = blocSnapshots;
  return json.dump();
}

WindowPayload WindowPayload::fromJson(const std::string& text) {
  auto json = nlohmann::json::parse(text);
  if (!json.is_object()) throw std::invalid_argument("a window payload is a JSON object");
  WindowPayload payload;
  if (auto type = json.find("type"); type != json.end() && !type->is_null()) {
    if (!type->is_string()) throw std::invalid_argument("\"type\" is not a text");
    if (*type == "videoExport") payload.type = core::SecondaryWindowKind::videoExport;
    else if (*type != "multiWindow") throw std::invalid_argument("unknown window type " + type->dump());
  }
  auto entries = json.find("entries");
  if (entries == json.end() || !entries->is_array()) throw std::invalid_argument("no \"entries\" list");
  for (const auto& e : *entries) {
    auto uri = e.is_object() ? e.find("uri") : e.end();
    if (!e.is_object() || uri == e.end() || !uri->is_string()) throw std::invalid_argument("an entry without \"uri\"");
    WindowPayloadEntry entry{uri->get<std::string>(), std::nullopt};
    if (auto extra = e.find("extra"); extra != e.end() && !extra->is_null()) entry.extra = *extra;
    payload.entries.push_back(std::move(entry));
  }
  if (auto snapshots = json.find("blocSnapshots"); snapshots != json.end() && !snapshots->is_null()) {
    if (!snapshots->is_object()) throw std::invalid_argument("\"blocSnapshots\" is not an object");
    payload.blocSnapshots = *snapshots;
  }
  return payload;
}

namespace {
// Hands a secondary window's committed transactions to the main window's synchronisation.
class HostChangeLogForwarder final : public persistence::ChangeLogsIntake {
 public:
  explicit HostChangeLogForwarder(std::weak_ptr<WindowControlChannel> channel) : channel_(std::move(channel)) {}
  void addChangeLogs(platform::tsid::Tsid transactionId) override {
    auto channel = channel_.lock();
    if (!channel) return;
    platform::async::unawaited(forward(channel, transactionId.toDecimal()));
  }

 private:
  static Future<void> forward(std::shared_ptr<WindowControlChannel> channel, std::string id) {
    std::exception_ptr failure;
    try {
      co_await channel->invokeOnHost(WindowService::kFlushChangeLog, id);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) serviceLogger().warning("failed to flush change log to host", describeError(failure));
  }
  std::weak_ptr<WindowControlChannel> channel_;
};

Future<void> logFailure(Future<void> sending) {
  std::exception_ptr failure;
  try {
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) serviceLogger().warning("Failed to forward the sign-out to the main window", describeError(failure));
}

// Whether the caller is a window that may ask the host: an open secondary window.
Future<bool> isOpenSecondary(std::shared_ptr<WindowControlChannel> channel, std::string id) {
  if (id.empty()) co_return false;
  auto secondaries = co_await channel->secondaryControllers();
  co_return std::any_of(secondaries.begin(), secondaries.end(), [&](const WindowTarget& t) { return t.id() == id; });
}
}  // namespace

std::shared_ptr<WindowService> WindowService::create(Dependencies dependencies) {
  return std::shared_ptr<WindowService>(new WindowService(std::move(dependencies)));
}

WindowService::WindowService(Dependencies dependencies)
    : deps_(std::move(dependencies)), channel_(WindowControlChannel::create(deps_.platform)) {
  if (!deps_.resetIdleTimers) deps_.resetIdleTimers = [] { authentication_controller::IdleTimer::resetActiveTimers(); };
}

WindowService::~WindowService() { deps_.platform->setMethodHandler(nullptr); }

std::shared_ptr<core::ApplicationModes> WindowService::modes() const {
  return deps_.locator->isRegistered<core::ApplicationModes>() ? deps_.locator->get<core::ApplicationModes>() : nullptr;
}

std::shared_ptr<WindowPreferences> WindowService::windowPreferences() {
  auto& l = *deps_.locator;
  if (!l.isRegistered<WindowPreferences>()) {
    l.registerSingleton<WindowPreferences>(WindowPreferences::create(std::make_shared<core::UserPreferences>()));
  }
  return l.get<WindowPreferences>();
}

std::shared_ptr<core::MultiWindowHydratedStorage> WindowService::hydratedStorage() {
  auto& l = *deps_.locator;
  if (!l.isRegistered<core::MultiWindowHydratedStorage>()) {
    l.registerSingleton<core::MultiWindowHydratedStorage>(std::make_shared<core::MultiWindowHydratedStorage>());
  }
  return l.get<core::MultiWindowHydratedStorage>();
}

std::shared_ptr<CrossWindowPreferences> WindowService::preferences() {
  if (!preferences_) {
    std::weak_ptr<WindowService> weak = weak_from_this();
    CrossWindowPreferences::Consumers consumers;
    consumers.windowPreferences = [weak]() -> std::shared_ptr<WindowPreferences> {
      auto self = weak.lock();
      return self ? self->windowPreferences() : nullptr;
    };
    auto locator = deps_.locator;
    consumers.appConfigurations = [locator]() -> std::shared_ptr<core::AppConfigurations> {
      return locator->isRegistered<core::AppConfigurations>() ? locator->get<core::AppConfigurations>() : nullptr;
    };
    preferences_ = std::make_shared<CrossWindowPreferences>(channel_, deps_.role, std::move(consumers));
  }
  return preferences_;
}

std::shared_ptr<IdleActivityPing> WindowService::activityPing() {
  if (!activityPing_) activityPing_ = std::make_shared<IdleActivityPing>(channel_, deps_.role, deps_.resetIdleTimers);
  return activityPing_;
}

std::shared_ptr<ApplicationModeNegotiation> WindowService::modeNegotiation() {
  if (!modeNegotiation_) {
    auto locator = deps_.locator;
    modeNegotiation_ = std::make_shared<ApplicationModeNegotiation>(channel_, [locator]() -> std::shared_ptr<core::ApplicationModes> {
      return locator->isRegistered<core::ApplicationModes>() ? locator->get<core::ApplicationModes>() : nullptr;
    });
  }
  return modeNegotiation_;
}

void WindowService::installEventPipe() {
  RelayContext context;
  auto locator = deps_.locator;
  context.modes = [locator]() -> std::shared_ptr<core::ApplicationModes> {
    return locator->isRegistered<core::ApplicationModes>() ? locator->get<core::ApplicationModes>() : nullptr;
  };
  broker_ = MultiWindowEventBroker::create(deps_.locator->get<core::EventBroker>(), channel_, deps_.role, std::move(context));
  broker_->install();
}

Future<void> WindowService::bootstrapHost() {
  auto self = shared_from_this();
  self->installEventPipe();
  // The host handler: the host's own id is the host id. Without the multi-window plug-in the window is the only
  // one and keeps the main window's id.
  std::string id = platform::embedding::kMainWindowId;
  std::optional<std::string> failure;
  try {
    WindowDefinition current = co_await self->deps_.platform->currentWindow();
    id = current.id;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) serviceLogger().warning("No multi-window platform; this window works alone", failure);
  self->channel_->adoptAsHost(id);
  std::weak_ptr<WindowService> weak = self;
  self->deps_.platform->setMethodHandler([weak](std::string method, std::string from, Value arguments) -> Future<Value> {
    auto s = weak.lock();
    if (!s) return Future<Value>::value(Value());
    return s->handleHostCall(std::move(method), std::move(from), std::move(arguments));
  });
  self->preferences()->install();
  self->activityPing()->install();
}

Future<void> WindowService::bootstrapSecondary() {
  auto self = shared_from_this();
  self->installEventPipe();
  WindowDefinition current = co_await self->deps_.platform->currentWindow();
  self->channel_->setOwnId(current.id);
  std::weak_ptr<WindowService> weak = self;
  self->deps_.platform->setMethodHandler([weak](std::string method, std::string from, Value arguments) -> Future<Value> {
    auto s = weak.lock();
    if (!s) return Future<Value>::value(Value());
    return s->handleSecondaryCall(std::move(method), std::move(from), std::move(arguments));
  });
  // Committed transactions go to the host's synchronisation: this window has none of its own.
  auto& l = *self->deps_.locator;
  if (l.isRegistered<platform::locator::Locator>(persistence::kLocatorPersistenceName)) {
    auto persistenceLocator = persistence::locatorPersistence(l);
    if (!persistenceLocator->isRegistered<persistence::ChangeLogsIntake>()) {
      persistenceLocator->registerSingleton<persistence::ChangeLogsIntake>(std::make_shared<HostChangeLogForwarder>(self->channel_));
    }
  }
  self->preferences()->install();
  self->activityPing()->install();
  // The offline database around the host's synchronisation.
  DatabaseLifecycleOperations operations;
  if (l.isRegistered<platform::locator::Locator>(persistence::kLocatorPersistenceName)) {
    auto persistenceLocator = persistence::locatorPersistence(l);
    if (persistenceLocator->isRegistered<persistence::DatabaseConnections>()) {
      operations = databaseLifecycleOperations(persistenceLocator->get<persistence::DatabaseConnections>());
    }
  }
  auto lost = self->deps_.databaseLost;
  operations.reopenFailed = [lost](std::string error) {
    serviceLogger().severe("The offline database could not be reopened; this window has no database", error);
    if (lost) lost(error);
  };
  self->lifecycle_ = SecondaryDatabaseLifecycle::create(l.get<core::EventBroker>(), std::move(operations));
  self->lifecycle_->install();
  self->modeNegotiation()->installSecondaryForwarder();
  co_await self->modeNegotiation()->adoptHostMode();
}

bool WindowService::canPopOut(bool authenticated) const {
  return authenticated && !(deps_.synchronising && deps_.synchronising());
}

void WindowService::refreshPopOutAvailability(bool authenticated) { popOutAvailability_ = canPopOut(authenticated); }

namespace {
std::optional<nlohmann::json> jsonObjectOf(const std::any& extra, bool* ok) {
  *ok = true;
  if (!extra.has_value()) return std::nullopt;
  if (const auto* json = std::any_cast<nlohmann::json>(&extra); json && json->is_object()) return *json;
  if (const auto* json = std::any_cast<nlohmann::json>(&extra); json && json->is_null()) return std::nullopt;
  *ok = false;
  return std::nullopt;
}

std::string typeNameOf(const std::any& extra) {
  if (const auto* json = std::any_cast<nlohmann::json>(&extra)) return std::string("json ") + json->type_name();
  return extra.type().name();
}
}  // namespace

Future<void> WindowService::popOutCurrent(std::vector<RouteEntry> entries) {
  auto self = shared_from_this();
  if (!self->popOutAvailability_) {
    serviceLogger().warning("popOutCurrent refused: pop-out is not available");
    co_return;
  }
  std::vector<WindowPayloadEntry> kept;
  for (const auto& e : entries) {
    bool ok = false;
    auto extra = jsonObjectOf(e.extra, &ok);
    if (!ok) {
      serviceLogger().info("popOutCurrent: truncating at \"" + e.uri + "\" \xe2\x80\x94 non-Map extra " + typeNameOf(e.extra));
      break;
    }
    kept.push_back({e.uri, std::move(extra)});
  }
  if (kept.empty()) co_return;
  std::string locations;
  for (const auto& e : kept) locations += (locations.empty() ? "" : ", ") + e.uri;
  serviceLogger().fine("popOutCurrent([" + locations + "]) requested from " +
                       (self->deps_.role == core::WindowRole::secondary ? "secondary" : "host"));
  WindowPayload payload;
  payload.entries = std::move(kept);
  payload.blocSnapshots = self->hydratedStorage()->dump();
  if (self->deps_.role == core::WindowRole::secondary) {
    co_await self->channel_->invokeOnHost(kPopOut, payload.toJson());
  } else {
    co_await self->createWindow(std::move(payload));
  }
}

Future<void> WindowService::createWindow(WindowPayload payload) {
  auto self = shared_from_this();
  // A request from a secondary meets the host's own state here.
  if (!self->popOutAvailability_) {
    serviceLogger().warning("window creation refused: pop-out is not available");
    co_return;
  }
  std::string id = co_await self->deps_.platform->createWindow(payload.toJson());
  self->openedSecondaries_.insert(id);
  std::string locations;
  for (const auto& e : payload.entries) locations += (locations.empty() ? "" : ", ") + e.uri;
  serviceLogger().fine("Popped out window " + id + " at [" + locations + "] (" + std::to_string(payload.blocSnapshots.size()) +
                       " bloc snapshots)");
}

Future<void> WindowService::closeAllSecondaryWindows() {
  auto self = shared_from_this();
  auto secondaries = co_await self->channel_->secondaryControllers();
  for (auto& target : secondaries) {
    std::string id = target.id();
    std::exception_ptr failure;
    try {
      co_await self->channel_->invokeOnWindow(std::move(target));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) serviceLogger().warning("Failed to close secondary window " + id, describeError(failure));
  }
}

Future<void> WindowService::requestGlobalLogout() {
  co_await channel_->invokeOnHost(kLogout);
}

Future<Value> WindowService::handleHostCall(std::string method, std::string fromWindowId, Value arguments) {
  return hostCall(shared_from_this(), std::move(method), std::move(fromWindowId), std::move(arguments));
}

Future<Value> WindowService::handleSecondaryCall(std::string method, std::string fromWindowId, Value arguments) {
  return secondaryCall(shared_from_this(), std::move(method), std::move(fromWindowId), std::move(arguments));
}

namespace {
// The caller as the transport knows it; a different self-declared sender is noted.
std::string callerOf(const SenderEnvelope& envelope, const std::string& fromWindowId, const std::string& method) {
  if (fromWindowId.empty()) return envelope.senderForLog();
  if (envelope.sender && *envelope.sender != fromWindowId) {
    serviceLogger().warning("\"" + method + "\" names window " + *envelope.sender + " as its sender but came from window " +
                            fromWindowId);
  }
  return fromWindowId;
}

const std::string& requireText(const SenderEnvelope& envelope, const std::string& method) {
  const auto* text = envelope.payloadText();
  if (!text) throw std::invalid_argument("\"" + method + "\" needs a text payload");
  return *text;
}
}  // namespace

Future<Value> WindowService::hostCall(std::shared_ptr<WindowService> self, std::string method, std::string fromWindowId,
                                      Value arguments) {
  auto envelope = SenderEnvelope::read(arguments);
  std::string caller = callerOf(envelope, fromWindowId, method);
  serviceLogger().fine("host received \"" + method + "\" from window " + caller);
  bool asks = method == kPopOut || method == kFlushChangeLog || method == kLogout ||
              method == ApplicationModeNegotiation::kRequestMethod;
  bool allowed = !asks;
  if (asks) allowed = co_await isOpenSecondary(self->channel_, fromWindowId);
  // A window closed from its own close button stores its typing on the way out; that transaction's notice comes
  // once the window has gone, and its change logs are sent all the same.
  if (!allowed && method == kFlushChangeLog && self->openedSecondaries_.count(fromWindowId)) allowed = true;
  if (!allowed) {
    serviceLogger().warning("Refused \"" + method + "\" from window " + caller + ": not an open secondary window");
    co_return Value();
  }
  if (method == kPopOut) {
    co_await self->createWindow(WindowPayload::fromJson(requireText(envelope, method)));
  } else if (method == kFlushChangeLog) {
    auto id = platform::tsid::Tsid::fromDecimal(requireText(envelope, method));
    auto persistenceLocator = persistence::locatorPersistence(*self->deps_.locator);
    if (persistenceLocator->isRegistered<persistence::ChangeLogsIntake>()) {
      persistenceLocator->get<persistence::ChangeLogsIntake>()->addChangeLogs(id);
    }
  } else if (method == kLogout) {
    self->deps_.locator->get<core::EventBroker>()->notify(std::make_shared<const core::PeerLogoutRequestedEvent>());
  } else if (method == CrossWindowPreferences::kRequestMethod) {
    co_await self->preferences()->mirrorAndRelay(envelope.payload, caller);
  } else if (method == IdleActivityPing::kRequestMethod) {
    co_await self->activityPing()->mirrorAndRelay(caller);
  } else if (method == ApplicationModeNegotiation::kRequestMethod) {
    co_await self->modeNegotiation()->applyRequest(envelope.payload);
  } else if (method == ApplicationModeNegotiation::kSnapshotMethod) {
    co_return Value(self->modeNegotiation()->snapshotReply());
  } else if (method == kRequestLockState) {
    bool unlocked = self->sessionUnlocked && self->sessionUnlocked();
    co_return Value(std::string(unlocked ? "unlocked" : "locked"));
  } else if (method == MultiWindowEventBroker::kMethod) {
    if (self->broker_) self->broker_->handleIncoming(envelope.payload);
  }
  co_return Value();
}

Future<Value> WindowService::secondaryCall(std::shared_ptr<WindowService> self, std::string method, std::string fromWindowId,
                                           Value arguments) {
  auto envelope = SenderEnvelope::read(arguments);
  std::string caller = callerOf(envelope, fromWindowId, method);
  serviceLogger().fine("secondary (windowId: " + self->channel_->cachedOwnId() + ") received \"" + method + "\" from window " + caller);
  if (method == MultiWindowEventBroker::kMethod) {
    auto host = co_await self->channel_->mainWindowId();
    if (self->broker_) self->broker_->handleIncoming(envelope.payload, host && !fromWindowId.empty() && fromWindowId == *host);
  } else if (method == CrossWindowPreferences::kPushMethod) {
    self->preferences()->applyFromHost(envelope.payload);
  } else if (method == IdleActivityPing::kPingMethod) {
    self->activityPing()->resetIdleTimers();
  } else if (method == WindowControlChannel::kChromeClose) {
    auto host = co_await self->channel_->mainWindowId();
    if (!host || fromWindowId != *host) {
      serviceLogger().warning("Refused \"chromeClose\" from window " + caller + ": not the main window");
      co_return Value();
    }
    if (self->deps_.closeWindow) co_await self->deps_.closeWindow();
  }
  co_return Value();
}

void MultiWindowService::overrideCurrentEntry(std::string location) {
  auto locator = locator_.lock();
  if (locator && locator->isRegistered<RouteHistory>()) locator->get<RouteHistory>()->overrideCurrentEntry(location);
}

Future<void> HostMultiWindowService::popOut(std::vector<RouteEntry> entries) {
  auto service = service_.lock();
  if (!service) return Future<void>::value();
  return service->popOutCurrent(std::move(entries));
}

Future<void> SecondaryMultiWindowService::popOut(std::vector<RouteEntry> entries) {
  auto service = service_.lock();
  if (!service) return Future<void>::value();
  return service->popOutCurrent(std::move(entries));
}

bool SecondaryMultiWindowService::tryForwardLogout() {
  auto service = service_.lock();
  if (!service) return false;
  // Not awaited: the host signs out and then closes every secondary window, this one too.
  platform::async::unawaited(logFailure(service->requestGlobalLogout()));
  return true;
}

}  // namespace veltra::app
