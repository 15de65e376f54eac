#pragma once
// A secondary window's offline database around the main window's synchronisation: closed on "lock", reopened on
// "unlock", one action after another in the order of the events. A reopen that fails is tried again a few
// times with growing pauses; when it still fails the window is told, so it is never left working without a
// database while it seems fine.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/events_broker/event.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::core {
class EventBroker;
}
namespace veltra::persistence {
class DatabaseConnections;
}

namespace veltra::app {

enum class DatabaseLifecycleAction { close, open, none };

DatabaseLifecycleAction databaseLifecycleActionFor(std::optional<core::SyncEvent> state);
// "DatabaseLifecycleAction.close"
std::string toString(DatabaseLifecycleAction action);

struct DatabaseLifecycleOperations {
  std::function<platform::async::Future<void>()> close;
  std::function<platform::async::Future<void>()> reopen;
  // Opens the offline database again after a failed reopen (the swap is over by then).
  std::function<platform::async::Future<void>()> retryOpen;
  // Every attempt failed: the window has no offline database.
  std::function<void(std::string error)> reopenFailed;
};

// The operations on a window's database connections.
DatabaseLifecycleOperations databaseLifecycleOperations(std::shared_ptr<persistence::DatabaseConnections> connections);

class SecondaryDatabaseLifecycle : public std::enable_shared_from_this<SecondaryDatabaseLifecycle> {
 public:
  static constexpr const char* kModule = "Veltra";
  static constexpr const char* kSubscriber = "SecondaryDatabaseLifecycle";
  // Pauses before the retries of a failed reopen.
  static constexpr std::chrono::milliseconds kRetryPauses[] = {std::chrono::seconds(1), std::chrono::seconds(2),
                                                               std::chrono::seconds(4)};

  static std::shared_ptr<SecondaryDatabaseLifecycle> create(std::shared_ptr<core::EventBroker> broker,
                                                            DatabaseLifecycleOperations operations);
  ~SecondaryDatabaseLifecycle();

  void install();
  // Completes when every action queued so far has run.
  platform::async::Future<void> idle() const { return tail_; }

 private:
  SecondaryDatabaseLifecycle(std::shared_ptr<core::EventBroker> broker, DatabaseLifecycleOperations operations)
      : broker_(std::move(broker)), operations_(std::move(operations)) {}
  void onEvent(const core::SyncAppEvent& event);

  std::shared_ptr<core::EventBroker> broker_;
  DatabaseLifecycleOperations operations_;
  platform::async::Future<void> tail_ = platform::async::Future<void>::value();
  std::optional<platform::async::StreamSubscription> subscription_;
};

}  // namespace veltra::app
