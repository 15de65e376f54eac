#include "veltra/core/shared/services/location_actions_manual_persistence_broker.h"

#include <algorithm>
#include <exception>

namespace veltra::core {

using platform::async::Completer;
using platform::async::Future;

std::string SubmitPendingSelectionsEvent::toString() const {
  return "SubmitPendingSelectionsEvent(artifactCoordinateId: " + artifactCoordinateId.toString() +
         ", actionId: " + actionId + ")";
}

LocationActionsManualPersistenceBroker::LocationActionsManualPersistenceBroker()
    : log_("LocationActionsManualPersistenceBroker") {}

LocationActionsManualPersistenceBroker& LocationActionsManualPersistenceBroker::instance() {
  static LocationActionsManualPersistenceBroker broker;
  return broker;
}

void LocationActionsManualPersistenceBroker::register_(const std::string& name,
                                                                PendingSelectionsHandler handler) {
  auto found = std::find_if(subscribers_.begin(), subscribers_.end(), [&](const auto& s) { return s.first == name; });
  if (found != subscribers_.end()) {
    log_.severe("Subscriber " + name + " already registered");
    return;
  }
  subscribers_.emplace_back(name, std::move(handler));
  log_.info("Subscriber " + name + " registered");
}

void LocationActionsManualPersistenceBroker::unregister(const std::string& name) {
  std::erase_if(subscribers_, [&](const auto& s) { return s.first == name; });
  log_.info("Subscriber " + name + " unregistered");
}

std::vector<std::string> LocationActionsManualPersistenceBroker::subscriberNames() const {
  std::vector<std::string> names;
  for (const auto& s : subscribers_) names.push_back(s.first);
  return names;
}

Future<void> LocationActionsManualPersistenceBroker::publish(SubmitPendingSelectionsEvent event) {
  if (subscribers_.empty()) co_return;
  // A handler may unregister itself while being called: work on a copy.
  auto subscribers = subscribers_;
  std::vector<Future<void>> pending;
  pending.reserve(subscribers.size());
  for (auto& [name, handler] : subscribers) {
    Completer<void> done;
    pending.push_back(done.future());
    try {
      handler(event, done);
    } catch (...) {
      // A handler that throws before completing counts as a failed completion.
      if (!done.isCompleted()) done.completeError(std::current_exception());
    }
    log_.info("Event published to subscriber " + name + " (event: " + event.toString() + ")");
  }
  std::exception_ptr failure;
  try {
    co_await platform::async::whenAll(std::move(pending));
  } catch (...) {
    failure = std::current_exception();
  }
  log_.info("All subscribers completed");
  if (failure) std::rethrow_exception(failure);
}

}  // namespace veltra::core
