#pragma once
// Lets the document setup ask every open destination picker to store the selections its user made, once a
// document has been created from a template. One instance for the process.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

struct SubmitPendingSelectionsEvent {
  platform::tsid::Tsid artifactCoordinateId;
  std::string actionId;

  std::string toString() const;
  friend bool operator==(const SubmitPendingSelectionsEvent&, const SubmitPendingSelectionsEvent&) = default;
};

// A subscriber stores its selections and then completes the completer it was given.
using PendingSelectionsHandler =
    std::function<void(const SubmitPendingSelectionsEvent&, platform::async::Completer<void>)>;

class LocationActionsManualPersistenceBroker {
 public:
  static LocationActionsManualPersistenceBroker& instance();

  LocationActionsManualPersistenceBroker(const LocationActionsManualPersistenceBroker&) = delete;
  LocationActionsManualPersistenceBroker& operator=(const LocationActionsManualPersistenceBroker&) = delete;

  // `register` with the trailing underscore of keywords. A name already registered keeps its first handler.
  void register_(const std::string& name, PendingSelectionsHandler handler);
  void unregister(const std::string& name);

  // Calls every handler in registration order and completes once all of them have completed; fails with the
  // first failure, but only after every handler has finished.
  platform::async::Future<void> publish(SubmitPendingSelectionsEvent event);

  std::vector<std::string> subscriberNames() const;

 private:
  LocationActionsManualPersistenceBroker();

  platform::logging::Logger log_;
  std::vector<std::pair<std::string, PendingSelectionsHandler>> subscribers_;
};

}  // namespace veltra::core
