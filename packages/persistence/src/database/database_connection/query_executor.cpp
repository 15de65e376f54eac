#include "veltra/persistence/database/database_connection/query_executor.h"

#include <atomic>
#include <charconv>

#include "veltra/persistence/database/database_connection/joined_transaction.h"
#include "veltra/platform/async/zone.h"

namespace veltra::persistence {

using platform::async::runZoned;
using platform::async::Zone;

std::string sqlValueText(const SqlValue& v) {
  switch (v.index()) {
    case 0:
      return "null";
    case 1:
      return std::to_string(std::get<std::int64_t>(v));
    case 2: {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v));
      return std::string(buf, r.ptr);
    }
    case 3:
      return std::get<std::string>(v);
    default:
      return "<blob of " + std::to_string(std::get<SqlBlob>(v).size()) + " bytes>";
  }
}

const SqlValue* SqlRow::find(const std::string& column) const {
  if (!columns) return nullptr;
  for (std::size_t i = 0; i < columns->size() && i < values.size(); ++i) {
    if ((*columns)[i] == column) return &values[i];
  }
  return nullptr;
}

std::optional<std::int64_t> SqlRow::integer(const std::string& column) const {
  const SqlValue* v = find(column);
  if (!v) return std::nullopt;
  if (auto i = std::get_if<std::int64_t>(v)) return *i;
  if (auto d = std::get_if<double>(v)) return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

std::optional<std::string> SqlRow::text(const std::string& column) const {
  const SqlValue* v = find(column);
  if (!v || std::holds_alternative<std::nullptr_t>(*v)) return std::nullopt;
  return sqlValueText(*v);
}

platform::async::Stream<std::vector<std::string>> QueryExecutor::tableUpdates() const {
  // A single-subscription controller that nobody feeds: listening to it waits for ever.
  return platform::async::StreamController<std::vector<std::string>>().stream();
}

Future<void> QueryExecutor::runJob(ConnectionJob, JobAccess) {
  return Future<void>::failWith(SqlError("This database connection does not run jobs on a worker"));
}

void QueryExecutor::runReplyingJob(std::shared_ptr<ReplyingJob> job, JobAccess access) {
  ConnectionJob erased = [job](const std::shared_ptr<platform::sql::QueryExecutor>& q) { job->run(q); };
  runJob(std::move(erased), access).forward([job](std::exception_ptr error) { job->finish(std::move(error)); });
}

Future<void> TransactionExecutor::sendAfter(ConnectionJob job) {
  auto self = std::static_pointer_cast<TransactionExecutor>(shared_from_this());
  if (job) co_await self->runJob(std::move(job), JobAccess::write);
  co_await self->send();
}

// ---- interceptor defaults ------------------------------------------------------------------------------------

Future<SqlRows> QueryInterceptor::runSelect(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) {
  return executor->runSelect(std::move(sql), std::move(args));
}
Future<std::int64_t> QueryInterceptor::runInsert(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                 SqlArgs args) {
  return executor->runInsert(std::move(sql), std::move(args));
}
Future<std::int64_t> QueryInterceptor::runUpdate(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                 SqlArgs args) {
  return executor->runUpdate(std::move(sql), std::move(args));
}
Future<std::int64_t> QueryInterceptor::runDelete(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                 SqlArgs args) {
  return executor->runDelete(std::move(sql), std::move(args));
}
Future<void> QueryInterceptor::runCustom(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) {
  return executor->runCustom(std::move(sql), std::move(args));
}
Future<void> QueryInterceptor::runBatch(std::shared_ptr<QueryExecutor> executor, SqlBatch batch) {
  return executor->runBatch(std::move(batch));
}
Future<void> QueryInterceptor::runJob(std::shared_ptr<QueryExecutor> executor, ConnectionJob job, JobAccess access) {
  return executor->runJob(std::move(job), access);
}
std::shared_ptr<TransactionExecutor> QueryInterceptor::beginTransaction(std::shared_ptr<QueryExecutor> parent) {
  return parent->beginTransaction();
}
Future<void> QueryInterceptor::commitTransaction(std::shared_ptr<TransactionExecutor> inner) { return inner->send(); }
Future<void> QueryInterceptor::rollbackTransaction(std::shared_ptr<TransactionExecutor> inner) {
  return inner->rollback();
}
bool QueryInterceptor::supportsNestedTransactions(const QueryExecutor& executor) const {
  return executor.supportsNestedTransactions();
}

// ---- wrapping ------------------------------------------------------------------------------------------------

namespace {

template <class Base, class Inner>
class Intercepted : public Base {
 public:
  Intercepted(std::shared_ptr<Inner> inner, std::shared_ptr<QueryInterceptor> interceptor)
      : inner_(std::move(inner)), interceptor_(std::move(interceptor)) {}

  Future<void> ensureOpen() override { return inner_->ensureOpen(); }
  Future<SqlRows> runSelect(std::string sql, SqlArgs args) override {
    return interceptor_->runSelect(inner_, std::move(sql), std::move(args));
  }
  Future<std::int64_t> runInsert(std::string sql, SqlArgs args) override {
    return interceptor_->runInsert(inner_, std::move(sql), std::move(args));
  }
  Future<std::int64_t> runUpdate(std::string sql, SqlArgs args) override {
    return interceptor_->runUpdate(inner_, std::move(sql), std::move(args));
  }
  Future<std::int64_t> runDelete(std::string sql, SqlArgs args) override {
    return interceptor_->runDelete(inner_, std::move(sql), std::move(args));
  }
  Future<void> runCustom(std::string sql, SqlArgs args) override {
    return interceptor_->runCustom(inner_, std::move(sql), std::move(args));
  }
  Future<void> runBatch(SqlBatch batch) override { return interceptor_->runBatch(inner_, std::move(batch)); }
  Future<void> runJob(ConnectionJob job, JobAccess access) override {
    return interceptor_->runJob(inner_, std::move(job), access);
  }
  std::shared_ptr<TransactionExecutor> beginTransaction() override;
  bool supportsNestedTransactions() const override { return interceptor_->supportsNestedTransactions(*inner_); }
  Future<void> acquireExclusive() override { return inner_->acquireExclusive(); }
  Future<void> releaseExclusive() override { return inner_->releaseExclusive(); }
  platform::async::Stream<std::vector<std::string>> tableUpdates() const override { return inner_->tableUpdates(); }

 protected:
  std::shared_ptr<Inner> inner_;
  std::shared_ptr<QueryInterceptor> interceptor_;
};

class InterceptedTransaction final : public Intercepted<TransactionExecutor, TransactionExecutor> {
 public:
  using Intercepted::Intercepted;
  Future<void> send() override { return interceptor_->commitTransaction(inner_); }
  Future<void> rollback() override { return interceptor_->rollbackTransaction(inner_); }
};

class InterceptedExecutor final : public Intercepted<QueryExecutor, QueryExecutor> {
 public:
  using Intercepted::Intercepted;
  Future<void> close() override { return inner_->close(); }
};

template <class Base, class Inner>
std::shared_ptr<TransactionExecutor> Intercepted<Base, Inner>::beginTransaction() {
  return std::make_shared<InterceptedTransaction>(interceptor_->beginTransaction(inner_), interceptor_);
}

struct ActiveTransaction {
  std::shared_ptr<QueryExecutor> executor;
  bool done = false;
  // The failure of work that joined this transaction: it cannot be undone alone, so the transaction cannot commit.
  std::exception_ptr joinedFailure{};
};

Future<void> runBodyIn(const std::string& key, std::shared_ptr<ActiveTransaction> active,
                       const std::function<Future<void>()>& body) {
  Zone::Values values;
  values.emplace(key, std::move(active));
  return runZoned(std::move(values), [&] { return body(); });
}

std::string nextHandleKey() {
  static std::atomic<unsigned long long> counter{0};
  return "veltra.database.transaction." + std::to_string(++counter);
}

}  // namespace

std::shared_ptr<QueryExecutor> interceptExecutor(std::shared_ptr<QueryExecutor> inner,
                                                 std::shared_ptr<QueryInterceptor> interceptor) {
  if (inner->isTransaction()) {
    return std::make_shared<InterceptedTransaction>(std::static_pointer_cast<TransactionExecutor>(inner),
                                                    std::move(interceptor));
  }
  return std::make_shared<InterceptedExecutor>(std::move(inner), std::move(interceptor));
}

// ---- database object -----------------------------------------------------------------------------------------

DatabaseHandle::DatabaseHandle(std::shared_ptr<QueryExecutor> executor)
    : zoneKey_(nextHandleKey()), executor_(std::move(executor)) {}

std::shared_ptr<DatabaseHandle> DatabaseHandle::intercepts(const DatabaseHandle& database,
                                                           std::vector<std::shared_ptr<QueryInterceptor>> interceptors) {
  auto executor = database.executor_;
  for (auto& i : interceptors) executor = interceptExecutor(std::move(executor), std::move(i));
  return std::make_shared<DatabaseHandle>(std::move(executor));
}

std::shared_ptr<DatabaseHandle> DatabaseHandle::intercept(const DatabaseHandle& database,
                                                          std::shared_ptr<QueryInterceptor> interceptor) {
  return intercepts(database, {std::move(interceptor)});
}

std::shared_ptr<QueryExecutor> DatabaseHandle::resolvedExecutor() const {
  if (auto active = Zone::current()->get<std::shared_ptr<ActiveTransaction>>(zoneKey_)) {
    if (*active && !(*active)->done) return (*active)->executor;
  }
  return executor_;
}

bool DatabaseHandle::inTransaction() const { return resolvedExecutor() != executor_; }

Future<void> DatabaseHandle::ensureOpen() { return executor_->ensureOpen(); }
Future<void> DatabaseHandle::close() { return executor_->close(); }

Future<SqlRows> DatabaseHandle::select(std::string sql, SqlArgs args) {
  return resolvedExecutor()->runSelect(std::move(sql), std::move(args));
}
Future<std::int64_t> DatabaseHandle::insert(std::string sql, SqlArgs args) {
  return resolvedExecutor()->runInsert(std::move(sql), std::move(args));
}
Future<std::int64_t> DatabaseHandle::update(std::string sql, SqlArgs args) {
  return resolvedExecutor()->runUpdate(std::move(sql), std::move(args));
}
Future<std::int64_t> DatabaseHandle::remove(std::string sql, SqlArgs args) {
  return resolvedExecutor()->runDelete(std::move(sql), std::move(args));
}
Future<void> DatabaseHandle::customStatement(std::string sql, SqlArgs args) {
  return resolvedExecutor()->runCustom(std::move(sql), std::move(args));
}
Future<void> DatabaseHandle::batch(SqlBatch statements) { return resolvedExecutor()->runBatch(std::move(statements)); }
Future<void> DatabaseHandle::runJob(ConnectionJob job, JobAccess access) {
  return resolvedExecutor()->runJob(std::move(job), access);
}
void DatabaseHandle::runReplyingJob(std::shared_ptr<ReplyingJob> job, JobAccess access) {
  resolvedExecutor()->runReplyingJob(std::move(job), access);
}

namespace detail {
ResultSlot::~ResultSlot() = default;

namespace {
// Awaits a future of any value type: rethrows its error; the state, holding the value, stays with the awaiter.
struct StateAwaiter : platform::async::detail::AwaiterBase {
  void await_resume() const {
    if (state->failed()) std::rethrow_exception(state->error());
  }
};
}  // namespace

// A free coroutine rather than a capturing lambda coroutine, whose captures the compiler does not keep reliably;
// the awaiter is named because the compiler mishandles a temporary awaiter whose result initialises a variable.
Future<void> storeResult(std::shared_ptr<ResultSlot> slot, std::shared_ptr<DatabaseHandle> db) {
  StateAwaiter done{{slot->start(std::move(db))}};
  co_await done;
  slot->keep(std::move(done.state));
}

void ResultSlot::keep(std::shared_ptr<platform::async::detail::FutureStateBase> done) { done_ = std::move(done); }

void ResultSlot::deliver(platform::async::detail::FutureStateBase& out) {
  if (!done_) throw std::logic_error("The database action completed without a value");
  auto done = std::move(done_);
  relay_(*done, done.use_count() == 1, out);
}
}  // namespace detail

detail::ReplyBase::ReplyBase(std::size_t size, std::size_t align)
    : state_(platform::async::detail::newState(size, align)) {
  state_->addProducer();
}

detail::ReplyBase::~ReplyBase() {
  // Dropped unanswered, the job lets the future's waiters go.
  if (auto state = std::move(state_)) state->releaseProducer();
}

std::shared_ptr<platform::async::detail::FutureStateBase> detail::ReplyBase::state() const { return state_; }

void detail::ReplyBase::answerVoid() {
  ::new (state_->clearStorage()) std::monostate();
  state_->noteStored<void>();
}

void detail::ReplyBase::finish(std::exception_ptr error) {
  if (!error && state_->hasStored()) return state_->succeedStored();
  if (!error) error = std::make_exception_ptr(std::logic_error("The job was answered without running"));
  state_->fail(std::move(error));
}

void detail::runOwnedJob(DatabaseHandle& handle, ReplyingJob* job, JobAccess access) {
  handle.runReplyingJob(std::shared_ptr<ReplyingJob>(job), access);
}

Future<void> DatabaseHandle::runInTransaction(std::function<Future<void>()> body) {
  auto self = shared_from_this();
  if (joinsOpenTransaction()) {
    auto open = Zone::current()->get<std::shared_ptr<ActiveTransaction>>(zoneKey_);
    if (open && *open && !(*open)->done) {
      auto joined = *open;
      try {
        co_await body();
      } catch (...) {
        if (!joined->joinedFailure) joined->joinedFailure = std::current_exception();
        throw;
      }
      co_return;
    }
  }
  auto parent = resolvedExecutor();
  std::shared_ptr<TransactionExecutor> txn = parent->beginTransaction();
  auto active = std::make_shared<ActiveTransaction>(ActiveTransaction{txn});
  std::exception_ptr error;
  try {
    co_await txn->ensureOpen();
    co_await runBodyIn(zoneKey_, active, body);
  } catch (...) {
    error = std::current_exception();
  }
  active->done = true;
  // Work that joined it failed, and a caller in between carried on: what that work left cannot be committed.
  if (!error && active->joinedFailure) error = active->joinedFailure;
  if (!error) {
    try {
      co_await txn->send();
      co_return;
    } catch (...) {
      error = std::current_exception();
    }
  }
  // A failed commit leaves the transaction open below: roll it back so the connection is usable again.
  try {
    co_await txn->rollback();
  } catch (...) {
  }
  std::rethrow_exception(error);
}

template <>
Future<void> DatabaseHandle::transaction<void>(std::function<Future<void>()> body) {
  auto self = shared_from_this();
  co_await self->runInTransaction(std::move(body));
}

std::shared_ptr<platform::async::detail::FutureStateBase> DatabaseHandle::transactionStoring(detail::ResultSlot* slot,
                                                                                            std::size_t size,
                                                                                            std::size_t align) {
  std::unique_ptr<detail::ResultSlot> owned(slot);
  auto out = platform::async::detail::newState(size, align);
  platform::async::unawaited(runStoringInTransaction(std::move(owned), out));
  return out;
}

Future<void> DatabaseHandle::runStoringInTransaction(std::unique_ptr<detail::ResultSlot> typed,
                                                     std::shared_ptr<platform::async::detail::FutureStateBase> out) {
  // This frame produces the caller's future, as a coroutine of the value type would: dropped without being
  // resumed, it lets the caller's waiters go.
  platform::async::detail::ProducerToken producer(out);
  std::shared_ptr<detail::ResultSlot> slot(std::move(typed));
  try {
    auto self = shared_from_this();
    // Named, not temporaries of the awaited call: inside a try block the compiler released those too early.
    std::function<Future<void>()> storing = [slot]() { return detail::storeResult(slot, nullptr); };
    Future<void> done = self->runInTransaction(std::move(storing));
    co_await done;
    slot->deliver(*out);
  } catch (...) {
    out->fail(std::current_exception());
  }
}

}  // namespace veltra::persistence
