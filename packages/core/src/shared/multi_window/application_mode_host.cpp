#include "veltra/core/shared/multi_window/application_mode_host.h"

#include <nlohmann/json.hpp>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"

namespace veltra::core {

using platform::async::Future;

ApplicationModeHost::ApplicationModeHost(std::shared_ptr<ApplicationModes> modes, Relay relay)
    : modes_(std::move(modes)), relay_(std::move(relay)) {}

ApplicationModeHost::~ApplicationModeHost() { subscription_.cancel().ignore(); }

std::shared_ptr<ApplicationModeHost> ApplicationModeHost::create(std::shared_ptr<ApplicationModes> modes,
                                                                 std::shared_ptr<EventBroker> broker, Relay relay) {
  std::shared_ptr<ApplicationModeHost> host(new ApplicationModeHost(std::move(modes), std::move(relay)));
  std::weak_ptr<ApplicationModeHost> weak = host;
  host->subscription_ = broker->subscribe("Core", "application_mode_relay", eventTypes<ApplicationModeEvent>(), false)
                            .listen([weak](EventPtr) {
                              auto self = weak.lock();
                              if (self && self->relay_) self->relay_(kWireName, self->snapshotReply());
                            });
  return host;
}

Future<void> ApplicationModeHost::applyRequest(std::string requestJson) {
  ApplicationModeRequest request;
  try {
    request = ApplicationModeRequest::fromJson(nlohmann::json::parse(requestJson));
  } catch (...) {
    return Future<void>::error(std::current_exception());
  }
  switch (request.kind) {
    case ApplicationModeRequestKind::activateMaintenance: return modes_->activateMaintenanceMode();
    case ApplicationModeRequestKind::enableOffline: return modes_->enableOfflineMode(request.forcedOfflineMode);
    case ApplicationModeRequestKind::enableOnline: return modes_->enableOnlineMode();
  }
  return Future<void>::value();
}

std::string ApplicationModeHost::snapshotReply() const { return modes_->snapshot().toJson().dump(); }

}  // namespace veltra::core
