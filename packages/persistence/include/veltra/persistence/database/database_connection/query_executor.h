#pragma once
// The statement-level interface of a database connection: statements with bound values, transactions (nested
// ones become savepoints), and interceptors that wrap an executor. Database objects share one connection and
// differ in their interceptor stacks.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/sql/value.h"

namespace veltra::platform::sql {
class QueryExecutor;
}

namespace veltra::persistence {

using platform::async::Future;

using SqlBlob = std::vector<std::uint8_t>;
// NULL, INTEGER, REAL, TEXT, BLOB.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, SqlBlob>;
using SqlArgs = std::vector<SqlValue>;

// Values for a statement; a function rather than a braced list, which coroutines do not always accept.
template <class... A>
SqlArgs sqlArgs(A&&... values) {
  SqlArgs args;
  args.reserve(sizeof...(A));
  (args.emplace_back(std::forward<A>(values)), ...);
  return args;
}

// The text form of a value as the logs show it (text unquoted, blobs by size).
std::string sqlValueText(const SqlValue& v);

struct SqlRow {
  std::shared_ptr<const std::vector<std::string>> columns;
  std::vector<SqlValue> values;

  // The value of the named column, or null when the row has no such column.
  const SqlValue* find(const std::string& column) const;
  std::optional<std::int64_t> integer(const std::string& column) const;
  std::optional<std::string> text(const std::string& column) const;
};

struct SqlRows {
  std::shared_ptr<const std::vector<std::string>> columns;
  std::vector<SqlRow> rows;
  bool empty() const { return rows.empty(); }
  std::size_t size() const { return rows.size(); }
};

struct BatchStatement {
  std::string sql;
  SqlArgs args;
};
using SqlBatch = std::vector<BatchStatement>;

// One error type for both executors, so a failure reads the same whichever path a statement took.
using SqlError = platform::sql::SqlError;

// Work that runs on a database worker's thread against its connection, through the typed SQL layer's
// synchronous executor: many statements for one round trip. It sees only what it captured, so it captures
// copies, never objects of a window.
using ConnectionJob = std::function<void(const std::shared_ptr<platform::sql::QueryExecutor>&)>;
// A read job may run on a reader (outside a transaction); a write job always runs on the writer, as one unit
// (a savepoint of its own) inside the caller's transaction when there is one.
enum class JobAccess { read, write };

// A job that carries its own answer: run() on the worker against its connection, then finish() on the caller's
// loop with null or the error (the job's, or that of getting it to a worker). An executor that reaches a worker
// hands the job itself over, with no future or callback of its own per job; any other runs it as a ConnectionJob.
class ReplyingJob {
 public:
  virtual ~ReplyingJob() = default;
  virtual void run(const std::shared_ptr<platform::sql::QueryExecutor>& executor) = 0;
  virtual void finish(std::exception_ptr error) = 0;
};

class TransactionExecutor;
class DatabaseHandle;

namespace detail {
class ResultSlot;
}

class QueryExecutor : public std::enable_shared_from_this<QueryExecutor> {
 public:
  virtual ~QueryExecutor() = default;

  virtual Future<void> ensureOpen() = 0;
  virtual Future<SqlRows> runSelect(std::string sql, SqlArgs args) = 0;
  // The row id of the inserted row.
  virtual Future<std::int64_t> runInsert(std::string sql, SqlArgs args) = 0;
  // The number of changed rows.
  virtual Future<std::int64_t> runUpdate(std::string sql, SqlArgs args) = 0;
  virtual Future<std::int64_t> runDelete(std::string sql, SqlArgs args) = 0;
  virtual Future<void> runCustom(std::string sql, SqlArgs args) = 0;
  virtual Future<void> runBatch(SqlBatch batch) = 0;
  virtual Future<void> runJob(ConnectionJob job, JobAccess access);
  // The job as runJob runs it (the default goes through runJob, so interceptors see it), answered through itself.
  virtual void runReplyingJob(std::shared_ptr<ReplyingJob> job, JobAccess access);
  // A new transaction of this executor; begun on its first use or ensureOpen. On a transaction's executor it
  // is a nested transaction (a savepoint).
  virtual std::shared_ptr<TransactionExecutor> beginTransaction() = 0;
  virtual bool supportsNestedTransactions() const { return true; }
  virtual bool isTransaction() const { return false; }
  virtual Future<void> close() = 0;
  // Exclusive use of the connection: no statement of another user runs on it until the matching release.
  virtual Future<void> acquireExclusive() { return Future<void>::value(); }
  virtual Future<void> releaseExclusive() { return Future<void>::value(); }
  // The tables that committed changes of any user of the file touched (watched queries re-run on them); an
  // executor that hears of none gives a stream that never emits.
  virtual platform::async::Stream<std::vector<std::string>> tableUpdates() const;
};

class TransactionExecutor : public QueryExecutor {
 public:
  bool isTransaction() const override { return true; }
  // Commits (releases the savepoint of a nested transaction).
  virtual Future<void> send() = 0;
  // Runs `job` on the writer inside this transaction right before it commits, then commits; a failure of either
  // leaves the transaction open for the caller to roll back. Executors on a worker do both in one request.
  virtual Future<void> sendAfter(ConnectionJob job);
  virtual Future<void> rollback() = 0;
  Future<void> close() override { return Future<void>::value(); }
};

// Sees every operation of the executor it wraps; the defaults pass them on unchanged.
class QueryInterceptor {
 public:
  virtual ~QueryInterceptor() = default;

  virtual Future<SqlRows> runSelect(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args);
  virtual Future<std::int64_t> runInsert(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args);
  virtual Future<std::int64_t> runUpdate(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args);
  virtual Future<std::int64_t> runDelete(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args);
  virtual Future<void> runCustom(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args);
  virtual Future<void> runBatch(std::shared_ptr<QueryExecutor> executor, SqlBatch batch);
  virtual Future<void> runJob(std::shared_ptr<QueryExecutor> executor, ConnectionJob job, JobAccess access);
  virtual std::shared_ptr<TransactionExecutor> beginTransaction(std::shared_ptr<QueryExecutor> parent);
  virtual Future<void> commitTransaction(std::shared_ptr<TransactionExecutor> inner);
  virtual Future<void> rollbackTransaction(std::shared_ptr<TransactionExecutor> inner);
  virtual bool supportsNestedTransactions(const QueryExecutor& executor) const;
};

// `inner` wrapped by `interceptor`; the wrapper of a transaction's executor is a transaction executor too.
std::shared_ptr<QueryExecutor> interceptExecutor(std::shared_ptr<QueryExecutor> inner,
                                                 std::shared_ptr<QueryInterceptor> interceptor);

// A database object: statements and transactions over an executor. Inside a transaction's body every statement
// of this object goes to that transaction, and a transaction begun there nests in it.
class DatabaseHandle : public std::enable_shared_from_this<DatabaseHandle> {
 public:
  explicit DatabaseHandle(std::shared_ptr<QueryExecutor> executor);
  virtual ~DatabaseHandle() = default;

  // A new object over `database`'s executor wrapped by each interceptor in turn (the first innermost).
  static std::shared_ptr<DatabaseHandle> intercepts(const DatabaseHandle& database,
                                                    std::vector<std::shared_ptr<QueryInterceptor>> interceptors);
  static std::shared_ptr<DatabaseHandle> intercept(const DatabaseHandle& database,
                                                   std::shared_ptr<QueryInterceptor> interceptor);

  // The executor of the current transaction of this object, or its own one outside any.
  std::shared_ptr<QueryExecutor> resolvedExecutor() const;
  const std::shared_ptr<QueryExecutor>& executor() const { return executor_; }
  bool inTransaction() const;

  Future<void> ensureOpen();
  Future<void> close();

  Future<SqlRows> select(std::string sql, SqlArgs args = {});
  Future<std::int64_t> insert(std::string sql, SqlArgs args = {});
  Future<std::int64_t> update(std::string sql, SqlArgs args = {});
  Future<std::int64_t> remove(std::string sql, SqlArgs args = {});
  Future<void> customStatement(std::string sql, SqlArgs args = {});
  Future<void> batch(SqlBatch statements);
  // A job on the worker (see ConnectionJob), in this object's current transaction when there is one; its
  // result is handed back to the calling loop.
  template <class R>
  Future<R> read(std::function<R(const std::shared_ptr<platform::sql::QueryExecutor>&)> job);
  template <class R>
  Future<R> write(std::function<R(const std::shared_ptr<platform::sql::QueryExecutor>&)> job);
  Future<void> runJob(ConnectionJob job, JobAccess access);
  void runReplyingJob(std::shared_ptr<ReplyingJob> job, JobAccess access);

  // Runs body inside a transaction (nested when one of this object is open in the current zone): commits when
  // the body completes, rolls back and rethrows when it throws.
  template <class R>
  Future<R> transaction(std::function<Future<R>()> body);

  // The access object of type D bound to this object: made on first use and kept as long as this object, so
  // every database object has its own.
  template <class D>
  std::shared_ptr<D> accessObject() {
    auto& slot = accessObjects_[std::type_index(typeid(D))];
    if (!slot) slot = std::make_shared<D>(shared_from_this());
    return std::static_pointer_cast<D>(slot);
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> accessObjects_;
  Future<void> runInTransaction(std::function<Future<void>()> body);
  // The transaction of a typed body; completes `out` with its value.
  Future<void> runStoringInTransaction(std::unique_ptr<detail::ResultSlot> slot,
                                       std::shared_ptr<platform::async::detail::FutureStateBase> out);
  // Starts the transaction of a typed body (`slot`, made with new, is owned from here on); the state of the
  // caller's future, with room for a value of `size` bytes aligned to `align`.
  std::shared_ptr<platform::async::detail::FutureStateBase> transactionStoring(detail::ResultSlot* slot,
                                                                             std::size_t size, std::size_t align);
  std::string zoneKey_;
  std::shared_ptr<QueryExecutor> executor_;
};

namespace detail {
// The typed half of a call that runs an action of any value type: starting the action. The coroutines that await
// it, keep its completed future and hand the value on to the caller's future are compiled once, in the library,
// over this interface; the value is handed on by the value type's relay, which other continuations share.
class ResultSlot {
 public:
  explicit ResultSlot(platform::async::detail::Relay relay) : relay_(relay) {}
  ResultSlot(const ResultSlot&) = delete;
  ResultSlot& operator=(const ResultSlot&) = delete;
  virtual ~ResultSlot();

  // Starts the action: the state of the future it returned (awaiting an empty future fails, as co_await does).
  virtual std::shared_ptr<platform::async::detail::FutureStateBase> start(std::shared_ptr<DatabaseHandle> db) = 0;
  // Keeps the action's completed future until the operation is over.
  void keep(std::shared_ptr<platform::async::detail::FutureStateBase> done);
  // Completes the caller's future with the kept value: taken when nothing else holds it, copied otherwise.
  void deliver(platform::async::detail::FutureStateBase& out);

 private:
  platform::async::detail::Relay relay_;
  std::shared_ptr<platform::async::detail::FutureStateBase> done_;
};

// Action is std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> or std::function<Future<R>()>.
template <class R, class Action>
class TypedResult final : public ResultSlot {
 public:
  explicit TypedResult(Action action)
      : ResultSlot(platform::async::detail::relayOf<R>()), action_(std::move(action)) {}

  std::shared_ptr<platform::async::detail::FutureStateBase> start(std::shared_ptr<DatabaseHandle> db) override {
    if constexpr (std::is_invocable_v<Action&, std::shared_ptr<DatabaseHandle>>) {
      return std::move(action_(std::move(db)).operator co_await().state);
    } else {
      return std::move(action_().operator co_await().state);
    }
  }

 private:
  Action action_;
};

// Runs the slot's action (with `db` when it takes one) and keeps its completed future in the slot.
Future<void> storeResult(std::shared_ptr<ResultSlot> slot, std::shared_ptr<DatabaseHandle> db);

// The answer half of a job, whatever its result type: the state of the future it completes (kept producing while
// the job lives), which the job's run builds its result in, and the completion, compiled once. The result is
// built on the worker thread and completed on the loop once the job's completion came back.
class ReplyBase : public ReplyingJob {
 public:
  ReplyBase(const ReplyBase&) = delete;
  ReplyBase& operator=(const ReplyBase&) = delete;
  void finish(std::exception_ptr error) final;

 protected:
  // A state with room for a result of `size` bytes aligned to `align`.
  ReplyBase(std::size_t size, std::size_t align);
  ~ReplyBase() override;
  // Where a job's run builds its result (then recorded with answer().noteStored<R>()).
  void* clearAnswer() const { return state_->clearStorage(); }
  platform::async::detail::FutureStateBase& answer() const { return *state_; }
  // The answer of a job with no result: that it ran.
  void answerVoid();

 public:
  // The future of the answer; one function per result type, whatever jobs produce it.
  template <class R>
  Future<R> future() const {
    return Future<R>(state());
  }

 private:
  std::shared_ptr<platform::async::detail::FutureStateBase> state() const;

 private:
  std::shared_ptr<platform::async::detail::FutureStateBase> state_;
};

// A job with a result of type R: the job and its answer in one allocation; only running the job depends on F,
// and the result is built where the future keeps it, with nothing typed in between.
// F takes the executor itself or, as a ConnectionJob does, the shared pointer to it.
template <class R, class F>
class TypedJob final : public ReplyBase {
 public:
  explicit TypedJob(F&& job)
      : ReplyBase(sizeof(platform::async::detail::Stored<R>), alignof(platform::async::detail::Stored<R>)),
        job_(std::move(job)) {}

  // The result is built by the job's own return, with no step of its own between (each would be a function per
  // job in the test build).
  void run(const std::shared_ptr<platform::sql::QueryExecutor>& executor) override {
    constexpr bool byReference = std::is_invocable_v<F&, platform::sql::QueryExecutor&>;
    if constexpr (std::is_void_v<R>) {
      if constexpr (byReference) {
        job_(*executor);
      } else {
        job_(executor);
      }
      answerVoid();
    } else {
      void* at = clearAnswer();
      if constexpr (byReference) {
        ::new (at) R(job_(*executor));
      } else {
        ::new (at) R(job_(executor));
      }
      answer().template noteStored<R>();
    }
  }

 private:
  F job_;
};

// Hands `job`, made with new, to the handle, which owns it from here on. One owner type serves every job, so a
// job type adds no shared-pointer control block of its own.
void runOwnedJob(DatabaseHandle& handle, ReplyingJob* job, JobAccess access);

// The typed future completes with the job's answer itself: no coroutine and no turn of the loop between.
template <class R, class F>
Future<R> runTypedJob(DatabaseHandle& handle, F job, JobAccess access) {
  auto* typed = new TypedJob<R, F>(std::move(job));
  Future<R> out = typed->template future<R>();
  runOwnedJob(handle, typed, access);
  return out;
}
}  // namespace detail

template <class R>
Future<R> DatabaseHandle::read(std::function<R(const std::shared_ptr<platform::sql::QueryExecutor>&)> job) {
  return detail::runTypedJob<R>(*this, std::move(job), JobAccess::read);
}
template <class R>
Future<R> DatabaseHandle::write(std::function<R(const std::shared_ptr<platform::sql::QueryExecutor>&)> job) {
  return detail::runTypedJob<R>(*this, std::move(job), JobAccess::write);
}

template <>
Future<void> DatabaseHandle::transaction<void>(std::function<Future<void>()> body);

template <class R>
Future<R> DatabaseHandle::transaction(std::function<Future<R>()> body) {
  using Stored = platform::async::detail::Stored<R>;
  return Future<R>(transactionStoring(new detail::TypedResult<R, std::function<Future<R>()>>(std::move(body)),
                                      sizeof(Stored), alignof(Stored)));
}

}  // namespace veltra::persistence
