#pragma once
// Every read and write of the local databases goes through an executor: it picks the connection of the mode
// (change-logged or not), serialises transactions per mode with the window's re-entrant lock, runs each
// outermost transaction in an event scope of its own, and in a secondary window holds offline work back while
// the host swaps the offline file.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/persistence/database/database_connection/database_connections.h"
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

namespace detail {
// A free coroutine rather than a capturing lambda coroutine, whose captures the compiler does not keep reliably.
template <class R>
Future<void> storeResult(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action,
                         std::shared_ptr<std::optional<R>> result, std::shared_ptr<DatabaseHandle> db) {
  R value = co_await action(std::move(db));
  result->emplace(std::move(value));
}
}  // namespace detail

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
    return run<R>(std::move(action), [](auto self, DatabaseAction a) { return self->execute(std::move(a), false, {}); });
  }
  template <class R>
  Future<R> selectByDatabaseMode(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action, DatabaseMode mode) {
    return run<R>(std::move(action),
                  [mode](auto self, DatabaseAction a) { return self->execute(std::move(a), false, mode); });
  }
  template <class R>
  Future<R> transaction(std::function<Future<R>()> body);
  template <class R>
  Future<R> transaction(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return run<R>(std::move(action), [](auto self, DatabaseAction a) { return self->transactionIn(std::move(a), {}); });
  }
  // Always on the offline database, whatever the executor's mode.
  template <class R>
  Future<R> transactionByDatabaseMode(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return run<R>(std::move(action),
                  [](auto self, DatabaseAction a) { return self->transactionIn(std::move(a), DatabaseMode::offline); });
  }
  template <class R>
  Future<R> transactionWithoutForeignKeys(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return run<R>(std::move(action),
                  [](auto self, DatabaseAction a) { return self->withoutForeignKeys(std::move(a)); });
  }
  template <class T>
  platform::async::Stream<T> watch(std::function<platform::async::Stream<T>(std::shared_ptr<DatabaseHandle>)> action);

  // Type-erased forms of the operations above.
  Future<void> execute(DatabaseAction computation, bool useLock, std::optional<DatabaseMode> mode);
  Future<void> transactionIn(DatabaseAction action, std::optional<DatabaseMode> mode);
  Future<void> withoutForeignKeys(DatabaseAction action);

  std::shared_ptr<DatabaseHandle> getDatabase(DatabaseMode mode);
  std::shared_ptr<DatabaseConnections> connections();

 private:
  template <class R, class Runner>
  Future<R> run(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action, Runner runner);
  // Waits for the host's file swap when this is a secondary window's offline call.
  std::optional<Future<void>> hostSwapWait(DatabaseMode mode);

  ConnectionsLookup lookup_;
  std::shared_ptr<DatabaseConnections> connections_;
};

template <class R, class Runner>
Future<R> DatabaseExecutor::run(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action, Runner runner) {
  auto self = shared_from_this();
  if constexpr (std::is_void_v<R>) {
    co_await runner(self, std::move(action));
  } else {
    auto result = std::make_shared<std::optional<R>>();
    DatabaseAction erased = [action = std::move(action), result](std::shared_ptr<DatabaseHandle> db) {
      return detail::storeResult<R>(action, result, std::move(db));
    };
    co_await runner(self, std::move(erased));
    co_return std::move(**result);
  }
}

template <class R>
Future<R> DatabaseExecutor::transaction(std::function<Future<R>()> body) {
  return transaction<R>(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)>(
      [body = std::move(body)](std::shared_ptr<DatabaseHandle>) { return body(); }));
}

template <class T>
platform::async::Stream<T> DatabaseExecutor::watch(
    std::function<platform::async::Stream<T>(std::shared_ptr<DatabaseHandle>)> action) {
  DatabaseMode mode = databaseMode;
  if (auto wait = hostSwapWait(mode)) {
    auto self = shared_from_this();
    // The pending swap is looked at once, now; the stream starts after the reopen.
    platform::async::StreamController<int> gate;
    wait->onComplete([gate](const Future<void>& done) {
      done.ignore();
      gate.add(0);
      gate.close().ignore();
    });
    return gate.stream().template asyncExpand<T>(
        [self, mode, action](int) { return action(self->getDatabase(mode)); });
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
