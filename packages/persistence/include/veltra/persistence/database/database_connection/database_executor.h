#pragma once
// Every read and write of the local databases goes through an executor: it picks the connection of the mode
// (change-logged or not), serialises transactions per mode with the window's re-entrant lock, runs each
// outermost transaction in an event scope of its own, and in a secondary window holds offline work back while
// the host swaps the offline file.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence {

class InconsistentForeignKeysException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using DatabaseAction = std::function<Future<void>(std::shared_ptr<DatabaseHandle>)>;

class DatabaseExecutor : public std::enable_shared_from_this<DatabaseExecutor> {
 public:
  using ConnectionsLookup = std::function<std::shared_ptr<DatabaseConnections>()>;

  // The connections are looked up in the persistence locator at the first call.
  DatabaseExecutor(bool withLog, std::shared_ptr<platform::locator::Locator> persistenceLocator);
  DatabaseExecutor(bool withLog, ConnectionsLookup connections);

  const bool withLog;
  DatabaseMode databaseMode = DatabaseMode::offline;

  template <class R>
  Future<R> select(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return run<R>({Operation::select, std::nullopt}, std::move(action));
  }
  template <class R>
  Future<R> selectByDatabaseMode(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action, DatabaseMode mode) {
    return run<R>({Operation::select, mode}, std::move(action));
  }
  template <class R>
  Future<R> transaction(std::function<Future<R>()> body);
  template <class R>
  Future<R> transaction(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return run<R>({Operation::transaction, std::nullopt}, std::move(action));
  }
  // Always on the offline database, whatever the executor's mode.
  template <class R>
  Future<R> transactionByDatabaseMode(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return run<R>({Operation::transaction, DatabaseMode::offline}, std::move(action));
  }
  template <class R>
  Future<R> transactionWithoutForeignKeys(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return run<R>({Operation::withoutForeignKeys, std::nullopt}, std::move(action));
  }
  template <class T>
  platform::async::Stream<T> watch(std::function<platform::async::Stream<T>(std::shared_ptr<DatabaseHandle>)> action);

  // Type-erased forms of the operations above.
  Future<void> execute(DatabaseAction computation, bool useLock, std::optional<DatabaseMode> mode);
  Future<void> transactionIn(DatabaseAction action, std::optional<DatabaseMode> mode);
  Future<void> withoutForeignKeys(DatabaseAction action);

  std::shared_ptr<DatabaseHandle> getDatabase(DatabaseMode mode);
  // True when the caller runs inside an open transaction of this executor's mode.
  bool insideTransaction();
  std::shared_ptr<DatabaseConnections> connections();

 private:
  // What a typed call does with its action, as a value, so that one runner serves every call form.
  struct Operation {
    enum Kind { select, transaction, withoutForeignKeys };
    Kind kind;
    // None: the executor's mode when the operation starts.
    std::optional<DatabaseMode> mode;
  };

  template <class R, class Action>
  Future<R> run(Operation operation, Action action);
  // The operation on an action whose value, if any, the action stores itself.
  Future<void> run(Operation operation, DatabaseAction action);
  // The operation on a typed action; completes `out` with its value.
  Future<void> runStoring(Operation operation, std::unique_ptr<detail::ResultSlot> slot,
                          std::shared_ptr<platform::async::detail::FutureStateBase> out);
  // Starts the operation on a typed action (`slot`, made with new, is owned from here on); the state of the
  // caller's future, with room for a value of `size` bytes aligned to `align`. One function for every value type.
  std::shared_ptr<platform::async::detail::FutureStateBase> runTyped(Operation operation, detail::ResultSlot* slot,
                                                                     std::size_t size, std::size_t align);
  Future<void> start(Operation operation, DatabaseAction action);
  // Waits for the host's file swap when this is a secondary window's offline call.
  std::optional<Future<void>> hostSwapWait(DatabaseMode mode);
  // The same as a stream of one event, for a watch to start from: the pending swap is looked at once, now.
  std::optional<platform::async::Stream<int>> hostSwapGate(DatabaseMode mode);

  ConnectionsLookup lookup_;
  std::shared_ptr<DatabaseConnections> connections_;
};

template <class R, class Action>
Future<R> DatabaseExecutor::run(Operation operation, Action action) {
  if constexpr (std::is_void_v<R>) {
    return run(operation, DatabaseAction(std::move(action)));
  } else {
    using Stored = platform::async::detail::Stored<R>;
    return Future<R>(
        runTyped(operation, new detail::TypedResult<R, Action>(std::move(action)), sizeof(Stored), alignof(Stored)));
  }
}

template <class R>
Future<R> DatabaseExecutor::transaction(std::function<Future<R>()> body) {
  if constexpr (std::is_void_v<R>) {
    return run<void>({Operation::transaction, std::nullopt},
                     DatabaseAction([body = std::move(body)](std::shared_ptr<DatabaseHandle>) { return body(); }));
  } else {
    return run<R>({Operation::transaction, std::nullopt}, std::move(body));
  }
}

template <class T>
platform::async::Stream<T> DatabaseExecutor::watch(
    std::function<platform::async::Stream<T>(std::shared_ptr<DatabaseHandle>)> action) {
  DatabaseMode mode = databaseMode;
  if (auto gate = hostSwapGate(mode)) {
    auto self = shared_from_this();
    return gate->template asyncExpand<T>([self, mode, action](int) { return action(self->getDatabase(mode)); });
  }
  return action(getDatabase(mode));
}

class DatabaseReadinessService {
 public:
  virtual ~DatabaseReadinessService() = default;
  virtual bool isDatabaseReady() const = 0;
};

class DatabaseReadinessServiceImp final : public DatabaseReadinessService {
 public:
  explicit DatabaseReadinessServiceImp(std::shared_ptr<platform::locator::Locator> persistenceLocator)
      : locator_(std::move(persistenceLocator)) {}
  bool isDatabaseReady() const override;

 private:
  std::shared_ptr<platform::locator::Locator> locator_;
};

}  // namespace veltra::persistence
