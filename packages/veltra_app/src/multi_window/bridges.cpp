#include "multi_window/bridges.h"

#include <nlohmann/json.hpp>

#include "veltra/authentication_controller/idle_and_connectivity.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::app {

using platform::async::Future;
namespace logging = platform::logging;

namespace {
const logging::Logger& preferencesLogger() {
  static const logging::Logger logger("WindowPreferences");
  return logger;
}
const logging::Logger& mirrorLogger() {
  static const logging::Logger logger("CrossWindowPreferences");
  return logger;
}
const logging::Logger& pingLogger() {
  static const logging::Logger logger("IdleActivityPing");
  return logger;
}
const logging::Logger& modeLogger() {
  static const logging::Logger logger("ApplicationModeNegotiation");
  return logger;
}

// Runs a send in the background; its failure becomes one warning.
Future<void> logFailure(Future<void> sending, const logging::Logger* logger, std::string message) {
  std::exception_ptr failure;
  try {
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logger->warning(message, describeError(failure));
}

Future<void> ignoreAnswer(Future<Value> call) { co_await call; }
}  // namespace

// Window preferences.

std::shared_ptr<WindowPreferences> WindowPreferences::create(std::shared_ptr<core::UserPreferences> preferences) {
  return std::shared_ptr<WindowPreferences>(new WindowPreferences(std::move(preferences)));
}

void WindowPreferences::take(bool value) {
  menuBarAlwaysVisible_ = value;
  loaded_ = true;
  for (const auto& [id, listener] : decltype(listeners_)(listeners_)) (*listener)();
}

namespace {
Future<bool> loadVisibility(std::shared_ptr<WindowPreferences> self, std::shared_ptr<core::UserPreferences> preferences,
                            std::function<void(bool)> take) {
  std::exception_ptr failure;
  std::optional<bool> stored;
  try {
    stored = co_await preferences->getBool(WindowPreferences::kModule, WindowPreferences::kMenuBarAlwaysVisibleKey);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    preferencesLogger().warning("Failed to read menu-bar visibility preference", describeError(failure));
    co_return self->menuBarAlwaysVisible();
  }
  bool value = stored.value_or(true);
  if (!(self->loaded() && self->menuBarAlwaysVisible() == value)) take(value);
  co_return value;
}

Future<void> saveVisibility(std::shared_ptr<core::UserPreferences> preferences, bool value) {
  std::exception_ptr failure;
  try {
    co_await preferences->setBool(WindowPreferences::kModule, WindowPreferences::kMenuBarAlwaysVisibleKey, value);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) preferencesLogger().warning("Failed to save menu-bar visibility preference", describeError(failure));
}
}  // namespace

Future<bool> WindowPreferences::loadMenuBarAlwaysVisible() {
  auto self = shared_from_this();
  return loadVisibility(self, preferences_, [self](bool v) { self->take(v); });
}

Future<void> WindowPreferences::setMenuBarAlwaysVisible(bool value) {
  if (loaded_ && menuBarAlwaysVisible_ == value) return Future<void>::value();
  take(value);
  if (preferenceChangeHook) preferenceChangeHook({kMenuBarAlwaysVisibleKey, value, std::nullopt});
  return saveVisibility(preferences_, value);
}

void WindowPreferences::applyFromPeer(const core::CrossWindowChange& change) {
  if (change.key != kMenuBarAlwaysVisibleKey || !change.boolValue) return;
  if (loaded_ && menuBarAlwaysVisible_ == *change.boolValue) return;
  take(*change.boolValue);
}

WindowPreferences::ListenerId WindowPreferences::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::make_shared<std::function<void()>>(std::move(listener)));
  return nextListener_++;
}

void WindowPreferences::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// Preference mirror.

void CrossWindowPreferences::install() {
  std::weak_ptr<CrossWindowPreferences> weak = weak_from_this();
  auto hook = [weak](const core::CrossWindowChange& change) {
    if (auto self = weak.lock()) self->propagate(change);
  };
  if (auto prefs = consumers_.windowPreferences ? consumers_.windowPreferences() : nullptr) prefs->preferenceChangeHook = hook;
  auto settings = consumers_.appConfigurations ? consumers_.appConfigurations() : nullptr;
  if (auto* imp = dynamic_cast<core::AppConfigurationsImp*>(settings.get())) imp->setCrossWindowChannel(hook);
}

void CrossWindowPreferences::propagate(const core::CrossWindowChange& change) {
  std::string json = change.toJson().dump();
  Future<void> sending = role_ == core::WindowRole::secondary
                             ? ignoreAnswer(channel_->invokeOnHost(kRequestMethod, json))
                             : channel_->broadcastToSecondaries(kPushMethod, std::nullopt, json);
  platform::async::unawaited(logFailure(std::move(sending), &mirrorLogger(), "Failed to propagate a preference change"));
}

std::optional<core::CrossWindowChange> CrossWindowPreferences::decode(const Value& payload) {
  const auto* text = payload.getIf<std::string>();
  if (!text) return std::nullopt;
  try {
    return core::CrossWindowChange::fromJson(nlohmann::json::parse(*text));
  } catch (const std::exception& e) {
    mirrorLogger().warning("Failed to decode preference change payload", e.what());
    return std::nullopt;
  }
}

void CrossWindowPreferences::applyToConsumers(const core::CrossWindowChange& change) {
  if (auto prefs = consumers_.windowPreferences ? consumers_.windowPreferences() : nullptr) prefs->applyFromPeer(change);
  if (auto settings = consumers_.appConfigurations ? consumers_.appConfigurations() : nullptr) settings->applyFromPeer(change);
}

Future<void> CrossWindowPreferences::mirrorAndRelay(Value payload, std::string senderId) {
  auto change = decode(payload);
  if (!change) return Future<void>::value();
  applyToConsumers(*change);
  return channel_->broadcastToSecondaries(kPushMethod, std::move(senderId), change->toJson().dump());
}

void CrossWindowPreferences::applyFromHost(const Value& payload) {
  if (auto change = decode(payload)) applyToConsumers(*change);
}

// Activity ping.

void IdleActivityPing::install() {
  std::weak_ptr<IdleActivityPing> weak = weak_from_this();
  authentication_controller::IdleTimer::setActivityPing([weak] {
    if (auto self = weak.lock()) self->localActivity();
  });
}

void IdleActivityPing::localActivity() {
  auto now = platform::async::Loop::current().now();
  if (lastPing_ && now - *lastPing_ < kThrottle) return;
  lastPing_ = now;
  Future<void> sending = role_ == core::WindowRole::secondary ? ignoreAnswer(channel_->invokeOnHost(kRequestMethod))
                                                              : channel_->broadcastToSecondaries(kPingMethod);
  platform::async::unawaited(logFailure(std::move(sending), &pingLogger(), "Failed to deliver activity ping to peer windows"));
}

Future<void> IdleActivityPing::mirrorAndRelay(std::string senderId) {
  resetIdleTimers();
  return channel_->broadcastToSecondaries(kPingMethod, std::move(senderId));
}

// Application mode.

std::string ApplicationModeNegotiation::snapshotReply() const {
  auto modes = modes_ ? modes_() : nullptr;
  return (modes ? modes->snapshot() : fallbackSnapshot()).toJson().dump();
}

Future<void> ApplicationModeNegotiation::applyRequest(Value payload) {
  const auto* text = payload.getIf<std::string>();
  auto modes = modes_ ? modes_() : nullptr;
  if (!text || !modes) co_return;
  core::ApplicationModeRequest request;
  try {
    request = core::ApplicationModeRequest::fromJson(nlohmann::json::parse(*text));
  } catch (const std::exception& e) {
    modeLogger().warning("Failed to decode application mode request", e.what());
    co_return;
  }
  switch (request.kind) {
    case core::ApplicationModeRequestKind::enableOnline: co_await modes->enableOnlineMode(); break;
    case core::ApplicationModeRequestKind::enableOffline: co_await modes->enableOfflineMode(request.forcedOfflineMode); break;
    case core::ApplicationModeRequestKind::activateMaintenance: co_await modes->activateMaintenanceMode(); break;
  }
}

void ApplicationModeNegotiation::installSecondaryForwarder() {
  auto* secondary = dynamic_cast<core::SecondaryApplicationModes*>(modes_ ? modes_().get() : nullptr);
  if (!secondary) return;
  auto channel = channel_;
  secondary->setHostForwarder([channel](core::ApplicationModeRequest request) {
    std::string description = "forward " + std::string(core::requestKindName(request.kind)) + " to host";
    std::string json = request.toJson().dump();
    return WindowControlChannel::sendGuarded(description, [channel, json]() {
      return ignoreAnswer(channel->invokeOnHost(kRequestMethod, json));
    });
  });
}

namespace {
// One pull: the snapshot, or none.
Future<std::optional<core::ApplicationModeSnapshot>> pullSnapshot(std::shared_ptr<WindowControlChannel> channel, int attempt) {
  std::exception_ptr failure;
  Value answer;
  try {
    answer = co_await channel->invokeOnHost(ApplicationModeNegotiation::kSnapshotMethod, std::nullopt,
                                            ApplicationModeNegotiation::kAttemptTimeout);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    modeLogger().warning("Failed to pull application mode from host (attempt " + std::to_string(attempt) + ")",
                         describeError(failure));
    co_return std::nullopt;
  }
  const auto* text = answer.getIf<std::string>();
  if (!text) co_return std::nullopt;
  try {
    co_return core::ApplicationModeSnapshot::fromJson(nlohmann::json::parse(*text));
  } catch (const std::exception& e) {
    modeLogger().warning("Failed to decode application mode snapshot", e.what());
  }
  co_return std::nullopt;
}

}  // namespace

Future<void> ApplicationModeNegotiation::adoptHostMode() {
  auto self = shared_from_this();
  std::optional<core::ApplicationModeSnapshot> snapshot;
  for (int attempt = 1; attempt <= 2 && !snapshot; ++attempt) {
    if (attempt == 2) co_await platform::async::delay(kRetryDelay);
    snapshot = co_await pullSnapshot(self->channel_, attempt);
  }
  auto service = self->modes_ ? self->modes_() : nullptr;
  if (snapshot) {
    if (service) service->applyFromPeer(*snapshot);
    co_return;
  }
  modeLogger().warning("Falling back to offline application mode - host snapshot unavailable");
  if (service) service->applyFromPeer(fallbackSnapshot());
  self->scheduleRepull();
}

// The host sends "appMode" only when its mode changes, so a window that fell back asks again until it has the
// host's snapshot, rather than staying offline while the host is online.
void ApplicationModeNegotiation::scheduleRepull() {
  std::weak_ptr<ApplicationModeNegotiation> weak = weak_from_this();
  repull_ = platform::async::Timer::run(kRepullInterval, [weak] {
    if (auto self = weak.lock()) platform::async::unawaited(repullOnce(self));
  });
}

Future<void> ApplicationModeNegotiation::repullOnce(std::shared_ptr<ApplicationModeNegotiation> self) {
  auto snapshot = co_await pullSnapshot(self->channel_, 1);
  if (!snapshot) {
    self->scheduleRepull();
    co_return;
  }
  if (auto service = self->modes_ ? self->modes_() : nullptr) service->applyFromPeer(*snapshot);
  modeLogger().info("Adopted the host's application mode after the fallback");
}

}  // namespace veltra::app
