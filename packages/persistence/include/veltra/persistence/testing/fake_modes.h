#pragma once
// For tests of the synchronisation: the application modes as a test sets them, announcing each change on the
// broker as the real ones do.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/platform/async/async.h"

namespace veltra::persistence::testing {

using platform::async::Future;

class FakeModes final : public core::ApplicationModes {
 public:
  explicit FakeModes(std::shared_ptr<core::EventBroker> broker) : broker_(std::move(broker)) {}
  bool online = false;
  bool maintenance = false;
  bool backendReachable = true;
  std::vector<std::string> calls;
  // When set, a mode change fails with it as the real one does when the mode cannot be stored: the mode is taken
  // in memory, and no change is announced.
  std::exception_ptr storeFailure;

  bool isOnline() const override { return online; }
  Future<bool> hasBackendConnectivity() const override { return Future<bool>::value(backendReachable); }
  bool inMaintenance() const override { return maintenance; }
  core::ApplicationModeSnapshot snapshot() const override { return {}; }
  Future<void> enableOnlineMode() override {
    calls.push_back("enableOnlineMode");
    if (storeFailure) {
      if (backendReachable) online = true;
      return Future<void>::error(storeFailure);
    }
    if (backendReachable && !online) {
      online = true;
      announce();
    }
    return Future<void>::value();
  }
  Future<void> enableOfflineMode(bool forced) override {
    calls.push_back(forced ? "enableOfflineMode(forced)" : "enableOfflineMode");
    if (storeFailure) {
      online = false;
      return Future<void>::error(storeFailure);
    }
    if (online) {
      online = false;
      announce();
    }
    return Future<void>::value();
  }
  Future<void> activateMaintenanceMode() override {
    calls.push_back("activateMaintenanceMode");
    maintenance = true;
    return Future<void>::value();
  }
  void applyFromPeer(const core::ApplicationModeSnapshot&) override {}
  Future<bool> forcedOfflineMode() const override { return Future<bool>::value(false); }
  // As the real modes do once their check finds the backend gone: offline, announced.
  Future<bool> recheckBackend() override {
    calls.push_back("recheckBackend");
    if (!backendReachable && online) {
      online = false;
      announce();
    }
    return Future<bool>::value(backendReachable);
  }

  void announce() {
    auto status = std::make_shared<core::ApplicationModeStatus>();
    status->appStatus = online ? core::ApplicationMode::online : core::ApplicationMode::offline;
    broker_->publish<core::ApplicationModeEvent>(status);
  }

 private:
  std::shared_ptr<core::EventBroker> broker_;
};

}  // namespace veltra::persistence::testing
