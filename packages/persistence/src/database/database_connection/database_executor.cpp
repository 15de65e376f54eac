#include "veltra/persistence/database/database_connection/database_executor.h"

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {

namespace {

const platform::logging::Logger& executorLogger() {
  static platform::logging::Logger logger("DatabaseExecutor");
  return logger;
}

Future<void> inTransaction(std::shared_ptr<DatabaseHandle> db, DatabaseAction action) {
  std::function<Future<void>()> body = [db, action]() { return action(db); };
  co_await db->transaction<void>(std::move(body));
}

std::string rowText(const SqlRow& row) {
  std::string out = "{";
  if (row.columns) {
    for (std::size_t i = 0; i < row.columns->size() && i < row.values.size(); ++i) {
      if (i) out += ", ";
      out += (*row.columns)[i] + ": " + sqlValueText(row.values[i]);
    }
  }
  return out + "}";
}

Future<void> checkedBody(std::shared_ptr<DatabaseHandle> db, DatabaseAction action, DatabaseMode mode) {
  co_await action(db);
  auto violations = co_await db->select("SELECT * FROM pragma_foreign_key_check");
  if (!violations.empty()) {
    std::string rows;
    for (std::size_t i = 0; i < violations.rows.size(); ++i) rows += (i ? "," : "") + rowText(violations.rows[i]);
    executorLogger().severe("Foreign key check failed: " + rows);
    throw InconsistentForeignKeysException("This database " + toString(mode) + " is in an inconsistent state.");
  }
}

Future<void> withoutForeignKeysOn(std::shared_ptr<DatabaseHandle> db, DatabaseAction action, DatabaseMode mode) {
  // Inside an open transaction the enforcement cannot be switched off; deferring the checks to the end of the
  // outer transaction is what the body then gets.
  bool nested = db->inTransaction();
  if (!nested) co_await db->executor()->acquireExclusive();
  std::exception_ptr error;
  try {
    // Named, not a temporary of the awaited call: the compiler mishandles conditional temporaries there.
    std::string off = nested ? "PRAGMA defer_foreign_keys = ON;" : "PRAGMA foreign_keys=OFF;";
    co_await db->customStatement(std::move(off));
    std::function<Future<void>()> body = [db, action, mode]() { return checkedBody(db, action, mode); };
    co_await db->transaction<void>(std::move(body));
  } catch (...) {
    error = std::current_exception();
  }
  if (!nested) {
    try {
      co_await db->customStatement("PRAGMA foreign_keys=ON;");
    } catch (...) {
      auto e = std::current_exception();
      executorLogger().severe("Failed to restore foreign key enforcement: " + platform::logging::errorText(e),
                              platform::logging::errorText(e));
    }
    co_await db->executor()->releaseExclusive();
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace

DatabaseExecutor::DatabaseExecutor(bool withLog, std::shared_ptr<platform::locator::Locator> persistenceLocator)
    : withLog(withLog) {
  std::weak_ptr<platform::locator::Locator> weak = persistenceLocator;
  lookup_ = [weak]() -> std::shared_ptr<DatabaseConnections> {
    auto locator = weak.lock();
    if (!locator) throw platform::locator::LocatorStateError("The persistence locator is gone");
    return locator->get<DatabaseConnections>();
  };
}

DatabaseExecutor::DatabaseExecutor(bool withLog, ConnectionsLookup connections)
    : withLog(withLog), lookup_(std::move(connections)) {}

std::shared_ptr<DatabaseConnections> DatabaseExecutor::connections() {
  if (!connections_) connections_ = lookup_();
  return connections_;
}

std::optional<Future<void>> DatabaseExecutor::hostSwapWait(DatabaseMode mode) {
  auto conns = connections();
  if (mode != DatabaseMode::offline || !conns->hostSwapCompleter) return std::nullopt;
  if (conns->hostSwapCompleter->isCompleted()) return std::nullopt;
  return conns->hostSwapCompleter->future();
}

std::optional<platform::async::Stream<int>> DatabaseExecutor::hostSwapGate(DatabaseMode mode) {
  auto wait = hostSwapWait(mode);
  if (!wait) return std::nullopt;
  platform::async::StreamController<int> gate;
  wait->onComplete([gate](const Future<void>& done) {
    done.ignore();
    gate.add(0);
    gate.close().ignore();
  });
  return gate.stream();
}

std::shared_ptr<DatabaseHandle> DatabaseExecutor::getDatabase(DatabaseMode mode) {
  auto conns = connections();
  switch (mode) {
    case DatabaseMode::online:
      if (!conns->onlineUnloggedDatabase) {
        throw DatabaseAssertionError("Cannot execute operation in online database because is null");
      }
      if (withLog) throw DatabaseAssertionError("Cannot execute operation in online database with log");
      return conns->onlineUnloggedDatabase;
    case DatabaseMode::offline:
      if (withLog && !conns->offlineLoggingDatabase) {
        throw DatabaseAssertionError("Cannot execute operation in offline database with logging because is null");
      }
      if (!withLog && !conns->offlineUnloggedDatabase) {
        throw DatabaseAssertionError(
            "Cannot execute operation in offline database without logging because is null");
      }
      return withLog ? conns->offlineLoggingDatabase : conns->offlineUnloggedDatabase;
    default:
      // This platform never opens the future web offline connections.
      if (!withLog) {
        throw DatabaseAssertionError(
            "Cannot execute operation in future offline database without logging  because is null");
      }
      throw DatabaseAssertionError("Cannot execute operation in future offline database with logging because is null");
  }
}

namespace {
Future<void> step(std::shared_ptr<DatabaseExecutor> self, DatabaseMode mode, DatabaseAction computation,
                  std::optional<Future<void>> wait) {
  if (wait) co_await *wait;
  auto db = self->getDatabase(mode);
  co_await computation(std::move(db));
}
}  // namespace

Future<void> DatabaseExecutor::execute(DatabaseAction computation, bool useLock, std::optional<DatabaseMode> mode) {
  auto self = shared_from_this();
  DatabaseMode m = mode.value_or(self->databaseMode);
  auto conns = self->connections();
  if (!useLock) {
    co_await step(self, m, std::move(computation), self->hostSwapWait(m));
    co_return;
  }
  // The wait for the host's swap happens inside the lock, so work queued behind the closing runs after the reopen.
  auto locked = [self, m, computation]() { return step(self, m, computation, self->hostSwapWait(m)); };
  co_await conns->lockFor(m).synchronized(std::move(locked));
}

namespace {
Future<void> scoped(bool reuse, std::function<Future<void>()> body) {
  if (reuse) return body();
  // One event scope per outermost transaction: updates of another transaction never ride on this one's commit.
  platform::async::Zone::Values values;
  values.emplace(core::kEventBrokerScopeKey, core::newEventScopeId());
  return platform::async::runZoned(std::move(values), [&] { return body(); });
}
}  // namespace

Future<void> DatabaseExecutor::transactionIn(DatabaseAction action, std::optional<DatabaseMode> mode) {
  auto self = shared_from_this();
  DatabaseMode m = mode.value_or(self->databaseMode);
  bool nested = self->connections()->lockFor(m).inLock() && core::currentEventScopeId().has_value();
  std::function<Future<void>()> body = [self, action, m]() {
    return self->execute([action](std::shared_ptr<DatabaseHandle> db) { return inTransaction(db, action); }, true, m);
  };
  co_await scoped(nested, std::move(body));
}

bool DatabaseExecutor::insideTransaction() {
  return connections()->lockFor(databaseMode).inLock() && core::currentEventScopeId().has_value();
}

Future<void> DatabaseExecutor::withoutForeignKeys(DatabaseAction action) {
  auto self = shared_from_this();
  DatabaseMode m = self->databaseMode;
  bool nested = self->connections()->lockFor(m).inLock() && core::currentEventScopeId().has_value();
  std::function<Future<void>()> body = [self, action, m]() {
    return self->execute(
        [action, m](std::shared_ptr<DatabaseHandle> db) { return withoutForeignKeysOn(db, action, m); }, true, m);
  };
  co_await scoped(nested, std::move(body));
}

Future<void> DatabaseExecutor::start(Operation operation, DatabaseAction action) {
  if (operation.kind == Operation::select) return execute(std::move(action), false, operation.mode);
  if (operation.kind == Operation::transaction) return transactionIn(std::move(action), operation.mode);
  return withoutForeignKeys(std::move(action));
}

Future<void> DatabaseExecutor::run(Operation operation, DatabaseAction action) {
  auto self = shared_from_this();
  Future<void> done = self->start(operation, std::move(action));
  co_await done;
}

Future<void> DatabaseExecutor::runStoring(Operation operation, std::unique_ptr<detail::ResultSlot> typed,
                                          std::shared_ptr<platform::async::detail::FutureStateBase> out) {
  // This frame produces the caller's future, as a coroutine of the value type would: dropped without being
  // resumed, it lets the caller's waiters go.
  platform::async::detail::ProducerToken producer(out);
  std::shared_ptr<detail::ResultSlot> slot(std::move(typed));
  try {
    auto self = shared_from_this();
    // Named, not temporaries of the awaited call: inside a try block the compiler released those (and with them
    // the slot) too early.
    DatabaseAction storing = [slot](std::shared_ptr<DatabaseHandle> db) { return detail::storeResult(slot, std::move(db)); };
    Future<void> done = self->start(operation, std::move(storing));
    co_await done;
    slot->deliver(*out);
  } catch (...) {
    out->fail(std::current_exception());
  }
}

std::shared_ptr<platform::async::detail::FutureStateBase> DatabaseExecutor::runTyped(Operation operation,
                                                                                     detail::ResultSlot* slot,
                                                                                     std::size_t size,
                                                                                     std::size_t align) {
  std::unique_ptr<detail::ResultSlot> owned(slot);
  auto out = platform::async::detail::newState(size, align);
  platform::async::unawaited(runStoring(operation, std::move(owned), out));
  return out;
}

bool DatabaseReadinessServiceImp::isDatabaseReady() const {
  if (!locator_ || !locator_->isRegistered<DatabaseConnections>()) return false;
  auto conns = locator_->get<DatabaseConnections>();
  return conns->onlineDatabase != nullptr || conns->offlineDatabase != nullptr;
}

}  // namespace veltra::persistence
