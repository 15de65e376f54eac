#include "multi_window/database.h"

#include "multi_window/channel.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::app {

using platform::async::Future;

namespace {
const platform::logging::Logger& lifecycleLogger() {
  static const platform::logging::Logger logger("SecondaryDatabaseLifecycle");
  return logger;
}
}  // namespace

DatabaseLifecycleAction databaseLifecycleActionFor(std::optional<core::SyncEvent> state) {
  if (state == core::SyncEvent::lock) return DatabaseLifecycleAction::close;
  if (state == core::SyncEvent::unlock) return DatabaseLifecycleAction::open;
  return DatabaseLifecycleAction::none;
}

std::string toString(DatabaseLifecycleAction action) {
  switch (action) {
    case DatabaseLifecycleAction::close: return "DatabaseLifecycleAction.close";
    case DatabaseLifecycleAction::open: return "DatabaseLifecycleAction.open";
    case DatabaseLifecycleAction::none: break;
  }
  return "DatabaseLifecycleAction.none";
}

DatabaseLifecycleOperations databaseLifecycleOperations(std::shared_ptr<persistence::DatabaseConnections> connections) {
  DatabaseLifecycleOperations o;
  o.close = [connections] { return connections->closeSecondaryOfflineDatabase(); };
  o.reopen = [connections] { return connections->openSecondaryOfflineDatabase(); };
  o.retryOpen = [connections] { return connections->createDatabaseConnection(persistence::DatabaseMode::offline); };
  return o;
}

std::shared_ptr<SecondaryDatabaseLifecycle> SecondaryDatabaseLifecycle::create(std::shared_ptr<core::EventBroker> broker,
                                                                               DatabaseLifecycleOperations operations) {
  return std::shared_ptr<SecondaryDatabaseLifecycle>(new SecondaryDatabaseLifecycle(std::move(broker), std::move(operations)));
}

SecondaryDatabaseLifecycle::~SecondaryDatabaseLifecycle() {
  if (subscription_) {
    broker_->unsubscribe(kModule, kSubscriber);
    subscription_->cancel().ignore();
  }
}

void SecondaryDatabaseLifecycle::install() {
  std::weak_ptr<SecondaryDatabaseLifecycle> weak = weak_from_this();
  subscription_ = broker_->subscribe(kModule, kSubscriber, core::eventTypes<core::SyncAppEvent>(), false)
                      .listen([weak](core::EventPtr e) {
                        auto self = weak.lock();
                        if (auto* sync = dynamic_cast<const core::SyncAppEvent*>(e.get()); self && sync) self->onEvent(*sync);
                      });
}

namespace {
Future<void> runOne(std::function<Future<void>()> step) {
  if (!step) co_return;
  co_await step();
}

// A reopen, then the retries; fails with the last error when none succeeded.
Future<void> reopenWithRetries(DatabaseLifecycleOperations operations) {
  std::exception_ptr failure;
  try {
    co_await runOne(operations.reopen);
  } catch (...) {
    failure = std::current_exception();
  }
  for (auto pause : SecondaryDatabaseLifecycle::kRetryPauses) {
    if (!failure || !operations.retryOpen) break;
    lifecycleLogger().warning("Reopening the offline database failed; trying again", describeError(failure));
    co_await platform::async::delay(pause);
    failure = nullptr;
    try {
      co_await operations.retryOpen();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    if (operations.reopenFailed) operations.reopenFailed(describeError(failure));
    std::rethrow_exception(failure);
  }
}

Future<void> runAfter(Future<void> previous, DatabaseLifecycleAction action, DatabaseLifecycleOperations operations) {
  try {
    co_await previous;
  } catch (...) {
  }
  std::exception_ptr failure;
  try {
    if (action == DatabaseLifecycleAction::close) co_await runOne(operations.close);
    else co_await reopenWithRetries(operations);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) lifecycleLogger().severe("Failed to apply database lifecycle action " + toString(action), describeError(failure));
}
}  // namespace

void SecondaryDatabaseLifecycle::onEvent(const core::SyncAppEvent& event) {
  auto action = databaseLifecycleActionFor(event.payload);
  if (action == DatabaseLifecycleAction::none) return;
  lifecycleLogger().fine("Database lifecycle: SyncEvent." + core::syncEventName(*event.payload) + " -> " + toString(action));
  tail_ = runAfter(tail_, action, operations_);
}

}  // namespace veltra::app
