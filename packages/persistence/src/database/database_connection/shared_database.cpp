#include "veltra/persistence/database/database_connection/shared_database.h"

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <sqlcipher/sqlite3.h>
#include <set>

#include "veltra/persistence/database/database_connection/joined_transaction.h"
#include "veltra/platform/async/worker.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace veltra::persistence {

using platform::async::Completer;
using platform::async::Loop;
using platform::async::LoopRef;
using platform::async::Zone;

// ---- registry ------------------------------------------------------------------------------------------------

PortRegistry& PortRegistry::instance() {
  static PortRegistry registry;
  return registry;
}

bool PortRegistry::registerPort(const std::string& name, std::shared_ptr<DatabasePort> port) {
  std::lock_guard lock(mutex_);
  return ports_.emplace(name, std::move(port)).second;
}

void PortRegistry::removePort(const std::string& name) {
  std::shared_ptr<DatabasePort> gone;
  {
    std::lock_guard lock(mutex_);
    auto it = ports_.find(name);
    if (it == ports_.end()) return;
    gone = std::move(it->second);
    ports_.erase(it);
  }
}

std::shared_ptr<DatabasePort> PortRegistry::lookup(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = ports_.find(name);
  return it == ports_.end() ? nullptr : it->second;
}

std::vector<std::string> PortRegistry::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& [name, port] : ports_) out.push_back(name);
  return out;
}

// ---- files and values ---------------------------------------------------------------------------------------

std::shared_ptr<platform::sql::Connection> openDatabaseFile(const std::string& path, const std::string& key, bool wal) {
  platform::sql::OpenOptions options;
  options.key = key;
  options.wal = wal;
  auto connection = platform::sql::Connection::open(path, options);
  if (connection->cipherVersion().empty()) throw UnsupportedOperationError(kNoCipherMessage);
  return connection;
}

platform::sql::Args toSqlArgs(const SqlArgs& args) {
  platform::sql::Args out;
  out.reserve(args.size());
  for (const auto& v : args) {
    switch (v.index()) {
      case 0: out.emplace_back(std::monostate{}); break;
      case 1: out.emplace_back(std::get<std::int64_t>(v)); break;
      case 2: out.emplace_back(std::get<double>(v)); break;
      case 3: out.emplace_back(std::get<std::string>(v)); break;
      default: out.emplace_back(std::get<SqlBlob>(v)); break;
    }
  }
  return out;
}

SqlValue toExecutorValue(platform::sql::SqlValue v) {
  switch (v.index()) {
    case 0: return nullptr;
    case 1: return std::get<std::int64_t>(v);
    case 2: return std::get<double>(v);
    case 3: return std::move(std::get<std::string>(v));
    default: return std::move(std::get<platform::sql::Blob>(v));
  }
}

void readCell(const platform::sql::Connection::Cells& cells, std::size_t i, SqlValue& v) {
  using Type = platform::sql::Connection::Cells::Type;
  switch (cells.type(i)) {
    case Type::integer: v = cells.integer(i); break;
    case Type::real: v = cells.real(i); break;
    case Type::text:
      if (auto* s = std::get_if<std::string>(&v)) {
        s->assign(cells.text(i));
      } else {
        v.emplace<std::string>(cells.text(i));
      }
      break;
    case Type::blob: {
      auto b = cells.blob(i);
      if (auto* bytes = std::get_if<SqlBlob>(&v)) {
        bytes->assign(b.begin(), b.end());
      } else {
        v.emplace<SqlBlob>(b.begin(), b.end());
      }
      break;
    }
    default: v = nullptr; break;
  }
}

void readCells(const platform::sql::Connection::Cells& cells, SqlRow& row) {
  if (row.columns != cells.columns()) row.columns = cells.columns();
  row.values.resize(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) readCell(cells, i, row.values[i]);
}

SqlRows toSqlRows(std::shared_ptr<const std::vector<std::string>> columns, std::vector<platform::sql::Row> rows) {
  SqlRows out;
  out.columns = std::move(columns);
  out.rows.reserve(rows.size());
  for (auto& row : rows) {
    SqlRow r;
    r.columns = out.columns;
    r.values.reserve(row.size());
    for (const auto& v : row.values()) r.values.push_back(toExecutorValue(v));
    out.rows.push_back(std::move(r));
  }
  return out;
}

// ---- port ----------------------------------------------------------------------------------------------------

enum class DatabasePort::RequestKind : int {
  open, query, batch, job, acquire, release, begin, finish, connect, disconnect, shutdown, restore
};

// A request travels from the caller to the worker and back to the caller's loop with its outcome as one object
// with one owner at a time (no reference count changes hands between the threads), then waits in the pool for
// the next one: a statement allocates no request and hands nothing allocated back.
struct alignas(64) DatabasePort::Request final : platform::async::Delivery {
  using Kind = RequestKind;
  explicit Request(std::shared_ptr<Pool> from) : pool(std::move(from)) {}

  // What a job's trip reads and writes on both threads, on the object's first line: each hand-off then moves as
  // few lines as it can.
  Kind kind = Kind::query;
  bool held = false;
  bool release = false;
  bool rowid = false;
  bool joins = false;
  std::uint64_t client = 0;
  // A job answered through itself (then no completer below is set).
  std::shared_ptr<ReplyingJob> replying;
  std::exception_ptr error;
  LoopRef loop;

  std::string sql;
  SqlArgs args;
  SqlBatch batch;
  ConnectionJob job;
  std::string key;
  TablesListener listener;
  // The caller's future: rows for a statement, nothing for the rest.
  std::optional<platform::async::UniqueCompleter<PortResult>> done;
  std::optional<platform::async::UniqueCompleter<void>> doneVoid;
  // A write's number alone: the inserted row's id, or the rows changed.
  std::optional<platform::async::UniqueCompleter<std::int64_t>> doneCount;
  PortResult result;
  std::shared_ptr<Pool> pool;

  bool answered() const { return replying || done || doneVoid || doneCount; }

  // On the caller's loop: the outcome is taken out and the request goes back to the pool before the future
  // completes, so that what the completion sends next may reuse it.
  void run() override {
    auto failure = std::exchange(error, nullptr);
    if (replying) {
      auto answer = std::move(replying);
      recycle();
      answer->finish(std::move(failure));
    } else if (doneVoid) {
      auto completer = std::move(*doneVoid);
      recycle();
      if (failure) completer.completeError(failure); else completer.complete();
    } else if (doneCount) {
      auto completer = std::move(*doneCount);
      std::int64_t count = rowid ? result.lastInsertRowid : result.changes;
      recycle();
      if (failure) completer.completeError(failure); else completer.complete(count);
    } else if (done) {
      auto completer = std::move(*done);
      auto rows = std::move(result);
      recycle();
      if (failure) completer.completeError(failure); else completer.complete(std::move(rows));
    } else {
      recycle();
    }
  }
  // The caller's loop is gone: its future's waiters go with the request's completer.
  void drop() noexcept override { recycle(); }

  void recycle() noexcept;
};

// Requests waiting for their next use, shared by every thread that sends to one port.
struct DatabasePort::Pool {
  static constexpr std::size_t kKept = 32;
  std::mutex mutex;
  std::vector<Request*> free;
  bool closed = false;

  // Every kept request is freed; those still on their way are freed when they come back.
  void close() {
    std::vector<Request*> gone;
    {
      std::lock_guard lock(mutex);
      closed = true;
      gone.swap(free);
    }
    for (auto* r : gone) delete r;
  }
};

void DatabasePort::Request::recycle() noexcept {
  // Only what was used is reset: the lines a job never touched stay as they are.
  kind = Kind::query;
  client = 0;
  release = held = rowid = joins = false;
  replying.reset();
  error = nullptr;
  // The loop is kept: the next request of the same loop then takes no hold of it.
  if (!sql.empty()) sql.clear();
  if (!args.empty()) args.clear();
  if (!batch.empty()) batch.clear();
  if (job) job = nullptr;
  if (!key.empty()) key.clear();
  if (listener) listener = nullptr;
  if (done) done.reset();
  if (doneVoid) doneVoid.reset();
  if (doneCount) doneCount.reset();
  if (result.rows.columns || !result.rows.rows.empty() || result.changes || result.lastInsertRowid) result = {};
  Pool& home = *pool;
  {
    std::lock_guard lock(home.mutex);
    if (!home.closed && home.free.size() < Pool::kKept) {
      home.free.push_back(this);
      return;
    }
  }
  delete this;
}

void DatabasePort::Recycle::operator()(Request* request) const { request->recycle(); }

struct DatabasePort::State {
  Role role;
  std::string name;
  std::shared_ptr<platform::sql::Connection> connection;
  std::shared_ptr<platform::sql::QueryExecutor> executor;
  std::optional<std::uint64_t> owner;
  int depth = 0;
  std::deque<Request*> pending;
  // Requests posted and not yet handled: the least busy reader takes the next read. On a line of its own: the
  // callers count it up while the worker writes the rest of this state.
  alignas(64) std::atomic<int> queued{0};
  char queuedLine[64 - sizeof(std::atomic<int>)] = {};
  // Why a client's last beginning failed: its requests queued behind it fail with the same error.
  std::map<std::uint64_t, std::exception_ptr> failedBegins;
  // Why the owner's transaction cannot go on: work in it failed and could not be undone alone (a job that joined
  // it, or the engine rolled the transaction back). Its requests fail with this until it is rolled back.
  std::exception_ptr doomed;
  std::map<std::uint64_t, std::pair<LoopRef, TablesListener>> listeners;

  // The answer goes to the caller's loop; a request nobody waits for goes straight back to the pool.
  static void reply(Request* r) {
    if (!r->answered()) {
      r->recycle();
      return;
    }
    r->loop.postExpected(*r);
  }

  platform::sql::Connection& open() {
    if (!connection) throw SqlError("The database " + name + " is closed");
    return *connection;
  }

  // Called by the connection right after a commit that changed tables.
  void notify(const platform::sql::TableSet& changed) {
    std::vector<std::string> tables(changed.begin(), changed.end());
    for (auto& [client, entry] : listeners) {
      if (!entry.second) continue;
      entry.first.post([listener = entry.second, tables] { listener(tables); });
    }
  }

  void release(std::uint64_t client) {
    if (owner == client && --depth <= 0) letGo();
  }

  void letGo() {
    if (connection && connection->inTransaction()) {
      try {
        connection->executeScript("ROLLBACK");
      } catch (...) {
      }
    }
    owner.reset();
    depth = 0;
    doomed = nullptr;
  }

  void doom(std::exception_ptr why) {
    if (!doomed) doomed = std::move(why);
  }

  static bool startsWith(const std::string& sql, const char* word) { return sql.rfind(word, 0) == 0; }

  // A request of the owner while its transaction is doomed: true when settled here, false to run it as usual;
  // refused (with the failure that doomed it) otherwise. Only its rollback and the hold's bookkeeping run.
  bool settleWhileDoomed(Request& r) {
    using Kind = Request::Kind;
    if (r.kind == Kind::acquire || r.kind == Kind::release || r.kind == Kind::connect ||
        r.kind == Kind::disconnect || r.kind == Kind::shutdown) {
      return false;
    }
    if (r.kind == Kind::query || r.kind == Kind::finish) {
      auto& c = open();
      if (startsWith(r.sql, "ROLLBACK")) {
        // Back to a savepoint opened before the failure (none opens after it), or whole: what the failed work
        // left is gone. With the transaction gone already, only the outermost rollback ends the doom.
        bool whole = !startsWith(r.sql, "ROLLBACK TO");
        if (c.inTransaction()) {
          c.execute(r.sql);
          doomed = nullptr;
        } else if (whole) {
          doomed = nullptr;
        }
        if (r.kind == Kind::finish && r.release) release(r.client);
        return true;
      }
      // The release of a savepoint the engine already rolled back with everything else.
      if (r.kind == Kind::query && startsWith(r.sql, "RELEASE") && !c.inTransaction()) return true;
    }
    std::rethrow_exception(doomed);
  }

  // The rows are made here, from the engine's values, in the form the caller keeps: nothing is copied again.
  PortResult run(const std::string& sql, const SqlArgs& args) {
    PortResult result;
    auto& rows = result.rows.rows;
    auto r = open().each(sql, toSqlArgs(args),
                         [&rows](const platform::sql::Connection::Cells& cells) { readCells(cells, rows.emplace_back()); });
    result.rows.columns = std::move(r.columns);
    result.changes = r.changes;
    result.lastInsertRowid = r.lastInsertRowId;
    return result;
  }

  // A job's statements nest in whatever is open: its transactions become savepoints. Alone it is a plain
  // transaction, not a savepoint: while one is open the engine keeps every page the job writes in its statement
  // journal, and each later triggered write walks that list. For the same reason a job that `joins` the open
  // transaction opens none; its failure then dooms that transaction. The fixed statements go through the connection's
  // prepared statements, not parsed anew for every job.
  template <class Job>
  void runJob(const Job& job, bool joins, std::uint64_t client) {
    auto& c = open();
    if (role == Role::reader) {
      job(executor);
      return;
    }
    bool outer = !c.inTransaction();
    bool savepoint = !outer && !joins;
    if (outer) {
      c.execute("BEGIN");
    } else if (savepoint) {
      c.execute("SAVEPOINT veltra_job");
    }
    c.setTransactionDepth(1);
    try {
      job(executor);
    } catch (...) {
      c.setTransactionDepth(0);
      try {
        // The engine may have rolled the whole transaction back already (a trigger's RAISE(ROLLBACK), a full disk).
        if (outer) {
          if (c.inTransaction()) c.executeScript("ROLLBACK");
        } else if (savepoint && c.inTransaction()) {
          c.executeScript("ROLLBACK TO veltra_job; RELEASE veltra_job");
        }
      } catch (...) {
      }
      // Inside the caller's transaction and not undone alone (joined, or the whole transaction gone): nothing
      // more of that transaction may run, least of all on its own once the transaction is gone.
      if (!outer && (!savepoint || !c.inTransaction()) && owner == client) doom(std::current_exception());
      throw;
    }
    c.setTransactionDepth(0);
    if (!outer) {
      if (savepoint) c.execute("RELEASE veltra_job");
      return;
    }
    try {
      c.execute("COMMIT");
    } catch (...) {
      // A commit refused (a deferred constraint, a busy file) leaves the transaction open; the job leaves nothing.
      try {
        if (c.inTransaction()) c.executeScript("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
  }

  // A statement of a transaction never runs outside it (as its own autocommit change).
  void requireHold(const Request& r) {
    if (!r.held || owner == r.client) return;
    if (auto it = failedBegins.find(r.client); it != failedBegins.end()) std::rethrow_exception(it->second);
    throw SqlError("The transaction of the database " + name + " is not open");
  }

  void process(Request* request) {
    Request& r = *request;
    std::exception_ptr error;
    try {
      requireHold(r);
      bool settled = doomed && owner == r.client && settleWhileDoomed(r);
      if (!settled) switch (r.kind) {
        case Request::Kind::open: {
          auto c = openDatabaseFile(r.sql, r.key);
          if (role == Role::reader) {
            // Readers serve selects only; a write that reached one would bypass the writer's order.
            c->executeScript("PRAGMA query_only = ON;");
          }
          if (role == Role::writer) {
            c->addTableUpdateListener([this](const platform::sql::TableSet& tables) { notify(tables); });
          }
          executor = platform::sql::connectionExecutor(c);
          connection = std::move(c);
          break;
        }
        case Request::Kind::query:
          r.result = run(r.sql, r.args);
          break;
        case Request::Kind::batch: {
          auto& c = open();
          bool outer = !c.inTransaction();
          c.execute(outer ? "BEGIN" : "SAVEPOINT veltra_batch");
          try {
            for (auto& s : r.batch) c.run(s.sql, toSqlArgs(s.args));
          } catch (...) {
            c.executeScript(outer ? "ROLLBACK" : "ROLLBACK TO veltra_batch; RELEASE veltra_batch");
            throw;
          }
          c.execute(outer ? "COMMIT" : "RELEASE veltra_batch");
          break;
        }
        case Request::Kind::job:
          if (r.replying) {
            runJob([&r](const std::shared_ptr<platform::sql::QueryExecutor>& e) { r.replying->run(e); }, r.joins,
                   r.client);
          } else {
            runJob(r.job, r.joins, r.client);
          }
          break;
        case Request::Kind::acquire:
          failedBegins.erase(r.client);
          owner = r.client;
          ++depth;
          break;
        case Request::Kind::release:
          failedBegins.erase(r.client);
          release(r.client);
          break;
        case Request::Kind::begin:
          failedBegins.erase(r.client);
          owner = r.client;
          ++depth;
          try {
            open().execute(r.sql);
          } catch (...) {
            failedBegins[r.client] = std::current_exception();
            release(r.client);
            throw;
          }
          break;
        case Request::Kind::finish: {
          auto& c = open();
          if (r.job) {
            // Transactions the job begins nest in the open one.
            c.setTransactionDepth(1);
            try {
              r.job(executor);
            } catch (...) {
              c.setTransactionDepth(0);
              throw;
            }
            c.setTransactionDepth(0);
          }
          c.execute(r.sql);
          if (r.release) release(r.client);
          break;
        }
        case Request::Kind::connect:
          listeners[r.client] = {r.loop, std::move(r.listener)};
          break;
        case Request::Kind::disconnect:
          listeners.erase(r.client);
          failedBegins.erase(r.client);
          if (owner == r.client) letGo();
          break;
        case Request::Kind::shutdown:
          if (owner) letGo();
          close();
          break;
        case Request::Kind::restore:
          restore(r.sql, r.key);
          break;
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error) r.error = std::move(error);
    // Counted off before the answer goes: the caller's next request sees this worker idle.
    queued.fetch_sub(1, std::memory_order_relaxed);
    reply(request);
  }

  // Replaces the whole content of this (writer's) database with the committed state of another file, page by
  // page through the engine's backup, in one write transaction: the readers and every window that holds the
  // database see the old or the new content, never a mix, and nobody has to reconnect.
  void restore(const std::string& sourcePath, const std::string& key) {
    if (role != Role::writer) throw SqlError("Only the writer of " + name + " can take a copy");
    auto& target = open();
    if (target.inTransaction()) throw SqlError("The database " + name + " is in a transaction");
    auto source = openDatabaseFile(sourcePath, key, false);
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source->handle(), "main");
    if (!backup) throw SqlError(std::string("Cannot copy into ") + name + ": " + sqlite3_errmsg(target.handle()));
    int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
      throw SqlError(std::string("Copying into ") + name + " failed: " + sqlite3_errstr(rc));
    }
    source->close();
    // Every table may have changed: the watched queries of every client run again.
    platform::sql::TableSet tables;
    for (auto& row : target.select("SELECT name FROM sqlite_master WHERE type = 'table'")) {
      tables.insert(row.readString("name"));
    }
    notify(tables);
  }

  void close() {
    executor.reset();
    if (connection) connection->close();
    connection.reset();
  }

  bool waits(const Request& r) const {
    if (!owner || *owner == r.client) return false;
    // Bookkeeping of other clients never waits.
    return r.kind != Request::Kind::connect && r.kind != Request::Kind::disconnect;
  }

  void handle(Request* r) {
    if (waits(*r)) {
      pending.push_back(r);
      return;
    }
    process(r);
    drain();
  }

  void drain() {
    bool progressed = true;
    while (progressed && !pending.empty()) {
      progressed = false;
      for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (waits(**it)) continue;
        Request* r = *it;
        pending.erase(it);
        process(r);
        progressed = true;
        break;
      }
    }
  }
};

DatabasePort::DatabasePort(std::string name, Role role)
    : name_(std::move(name)),
      role_(role),
      pool_(std::make_shared<Pool>()),
      state_(std::make_shared<State>()),
      worker_(std::make_unique<platform::async::Worker>("db " + name_)) {
  state_->role = role;
  state_->name = name_;
}

DatabasePort::~DatabasePort() {
  // Pending requests of a client that never let go fail rather than hang.
  // A port released by one of its own jobs leaves its thread to finish the queue: the jobs share the state.
  worker_->post([state = state_] {
    for (auto* r : state->pending) {
      r->error = std::make_exception_ptr(SqlError("The database " + state->name + " was shut down"));
      State::reply(r);
    }
    state->pending.clear();
    state->close();
  });
  worker_.reset();
  pool_->close();
}

DatabasePort::RequestPtr DatabasePort::take(RequestKind kind) {
  Request* r = nullptr;
  {
    std::lock_guard lock(pool_->mutex);
    if (!pool_->free.empty()) {
      r = pool_->free.back();
      pool_->free.pop_back();
    }
  }
  if (!r) r = new Request(pool_);
  r->kind = kind;
  return RequestPtr(r);
}

namespace {
// The request is answered on the current loop, which then watches for the answer; a request that last served the
// same loop keeps its handle on it.
template <class R>
void answerHere(R& request) {
  Loop& current = Loop::current();
  if (!current.isReferredBy(request.loop)) request.loop = current.ref();
  current.expectPost();
}
}  // namespace

Future<PortResult> DatabasePort::ask(RequestPtr request) {
  auto f = request->done.emplace().future();
  answerHere(*request);
  submit(std::move(request));
  return f;
}

Future<void> DatabasePort::askVoid(RequestPtr request) {
  auto f = request->doneVoid.emplace().future();
  answerHere(*request);
  submit(std::move(request));
  return f;
}

void DatabasePort::submit(RequestPtr request) {
  state_->queued.fetch_add(1, std::memory_order_relaxed);
  // Two plain pointers: the job is kept in place, with nothing allocated. The state outlives every queued job
  // (the port's last job holds it), and the request is the worker's until it answers.
  worker_->post([state = state_.get(), request = request.release()] { state->handle(request); });
}

int DatabasePort::queuedRequests() const { return state_->queued.load(std::memory_order_relaxed); }

Future<void> DatabasePort::open(std::string path, std::string key) {
  auto r = take(RequestKind::open);
  r->sql = std::move(path);
  r->key = std::move(key);
  return askVoid(std::move(r));
}

Future<void> DatabasePort::shutdown() {
  auto r = take(RequestKind::shutdown);
  return askVoid(std::move(r));
}

std::uint64_t DatabasePort::connect(TablesListener listener) {
  std::uint64_t id = nextClient_++;
  auto r = take(RequestKind::connect);
  r->client = id;
  r->listener = std::move(listener);
  // The listener hears on this loop, if any (not on one a reused request served before).
  Loop* loop = Loop::currentOrNull();
  r->loop = loop ? loop->ref() : LoopRef{};
  submit(std::move(r));
  return id;
}

void DatabasePort::disconnect(std::uint64_t client) {
  auto r = take(RequestKind::disconnect);
  r->client = client;
  submit(std::move(r));
}

Future<std::int64_t> DatabasePort::write(std::uint64_t client, std::string sql, SqlArgs args, bool rowid, bool held) {
  auto r = take(RequestKind::query);
  r->client = client;
  r->held = held;
  r->sql = std::move(sql);
  r->args = std::move(args);
  r->rowid = rowid;
  auto f = r->doneCount.emplace().future();
  answerHere(*r);
  submit(std::move(r));
  return f;
}

Future<PortResult> DatabasePort::query(std::uint64_t client, std::string sql, SqlArgs args, bool held) {
  auto r = take(RequestKind::query);
  r->client = client;
  r->held = held;
  r->sql = std::move(sql);
  r->args = std::move(args);
  return ask(std::move(r));
}

Future<void> DatabasePort::batch(std::uint64_t client, SqlBatch statements, bool held) {
  auto r = take(RequestKind::batch);
  r->client = client;
  r->held = held;
  r->batch = std::move(statements);
  return askVoid(std::move(r));
}

Future<void> DatabasePort::restoreFrom(std::string sourcePath, std::string key) {
  auto r = take(RequestKind::restore);
  r->sql = std::move(sourcePath);
  r->key = std::move(key);
  return askVoid(std::move(r));
}

Future<void> DatabasePort::job(std::uint64_t client, ConnectionJob job, bool held, bool joins) {
  auto r = take(RequestKind::job);
  r->client = client;
  r->held = held;
  r->joins = joins;
  r->job = std::move(job);
  return askVoid(std::move(r));
}

void DatabasePort::job(std::uint64_t client, std::shared_ptr<ReplyingJob> job, bool held) {
  auto r = take(RequestKind::job);
  r->client = client;
  r->held = held;
  r->replying = std::move(job);
  answerHere(*r);
  submit(std::move(r));
}

Future<void> DatabasePort::acquire(std::uint64_t client) {
  auto r = take(RequestKind::acquire);
  r->client = client;
  return askVoid(std::move(r));
}

Future<void> DatabasePort::release(std::uint64_t client) {
  auto r = take(RequestKind::release);
  r->client = client;
  return askVoid(std::move(r));
}

Future<void> DatabasePort::begin(std::uint64_t client, std::string sql) {
  auto r = take(RequestKind::begin);
  r->client = client;
  r->sql = std::move(sql);
  return askVoid(std::move(r));
}

Future<void> DatabasePort::finish(std::uint64_t client, ConnectionJob job, std::string sql, bool release) {
  auto r = take(RequestKind::finish);
  r->client = client;
  r->held = true;
  r->job = std::move(job);
  r->sql = std::move(sql);
  r->release = release;
  return askVoid(std::move(r));
}

// ---- client connection ---------------------------------------------------------------------------------------

namespace {

const char* const kOpenHookKey = "veltra.database.openHook";

Future<void> runHook(const SharedDatabaseConnection::OpenHook& hook, std::shared_ptr<QueryExecutor> executor) {
  Zone::Values values;
  values.emplace(kOpenHookKey, true);
  return platform::async::runZoned(std::move(values), [&] { return hook(std::move(executor)); });
}

class SharedTransaction final : public TransactionExecutor {
 public:
  std::shared_ptr<SharedTransaction> shared_from_this() {
    return std::static_pointer_cast<SharedTransaction>(QueryExecutor::shared_from_this());
  }

  SharedTransaction(std::shared_ptr<SharedDatabaseConnection> connection, std::shared_ptr<SharedTransaction> parent)
      : connection_(std::move(connection)), parent_(std::move(parent)) {}

  Future<void> ensureOpen() override {
    if (!begun_) begun_ = beginOnce();
    return *begun_;
  }

  Future<SqlRows> runSelect(std::string sql, SqlArgs args) override {
    auto r = co_await run(std::move(sql), std::move(args));
    co_return std::move(r.rows);
  }
  Future<std::int64_t> runInsert(std::string sql, SqlArgs args) override {
    return count(std::move(sql), std::move(args), true);
  }
  Future<std::int64_t> runUpdate(std::string sql, SqlArgs args) override {
    return count(std::move(sql), std::move(args), false);
  }
  Future<std::int64_t> runDelete(std::string sql, SqlArgs args) override {
    return count(std::move(sql), std::move(args), false);
  }
  Future<void> runCustom(std::string sql, SqlArgs args) override {
    co_await run(std::move(sql), std::move(args));
  }
  Future<void> runBatch(SqlBatch batch) override {
    auto self = shared_from_this();
    co_await self->ensureOpen();
    self->requireActive();
    co_await self->connection_->writerBatch(std::move(batch), true);
  }
  Future<void> runJob(ConnectionJob job, JobAccess access) override {
    // Read where the job is sent, in the caller's zone. A read's failure never dooms the transaction.
    bool joins = access == JobAccess::write && joinsOpenTransaction();
    auto self = shared_from_this();
    co_await self->ensureOpen();
    self->requireActive();
    co_await self->connection_->writerJob(std::move(job), true, joins);
  }
  std::shared_ptr<TransactionExecutor> beginTransaction() override {
    return std::make_shared<SharedTransaction>(connection_, shared_from_this());
  }

  Future<void> send() override { return sendAfter({}); }

  // The job, the commit (or release of the savepoint) and the outermost transaction's hold on the writer: one
  // request.
  Future<void> sendAfter(ConnectionJob job) override {
    auto self = shared_from_this();
    co_await self->ensureOpen();
    self->requireActive();
    std::string sql = self->savepoint_ ? "RELEASE " + self->name_ : std::string("COMMIT");
    co_await self->connection_->writerFinish(std::move(job), std::move(sql), !self->parent_);
    self->finish();
  }

  Future<void> rollback() override {
    auto self = shared_from_this();
    if (self->finished_) co_return;
    if (!self->began_) {
      self->finished_ = true;
      co_return;
    }
    self->finish();
    std::exception_ptr error;
    try {
      if (self->savepoint_) {
        co_await self->connection_->writerQuery("ROLLBACK TO " + self->name_, {}, true);
        co_await self->connection_->writerQuery("RELEASE " + self->name_, {}, true);
      } else {
        co_await self->connection_->writerQuery("ROLLBACK", {}, true);
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (!self->parent_) co_await self->connection_->releaseExclusive();
    if (error) std::rethrow_exception(error);
  }

 private:
  void finish() {
    finished_ = true;
    --connection_->openTransactions;
  }

  void requireActive() const {
    if (finished_) throw SqlError("The transaction has already completed");
  }

  Future<void> beginOnce() {
    auto self = shared_from_this();
    if (self->parent_) {
      co_await self->parent_->ensureOpen();
      self->savepoint_ = true;
    } else {
      co_await self->connection_->ensureOpen();
      // Another database object over this connection may already be inside a transaction: nest in it.
      self->savepoint_ = self->connection_->openTransactions > 0;
    }
    self->name_ = "s" + std::to_string(++self->connection_->savepointCounter);
    // Named, not a temporary of the awaited call: the compiler mishandles conditional temporaries there.
    std::string sql = self->savepoint_ ? "SAVEPOINT " + self->name_ : std::string("BEGIN IMMEDIATE");
    if (self->parent_) {
      co_await self->connection_->writerQuery(std::move(sql), {}, true);
    } else if (self->savepoint_) {
      // The hold on the writer and the statement in one request; a failed statement lets go of the writer.
      co_await self->connection_->writerBegin(std::move(sql));
    } else {
      // Not waited for: the statements queue behind it on the writer, and a failed beginning fails each of them
      // (and the commit) with its own error, so nothing runs outside the transaction.
      auto begun = self->connection_->writerBegin(std::move(sql));
      begun.ignore();
    }
    ++self->connection_->openTransactions;
    self->began_ = true;
  }

  // Straight to the writer once the transaction has begun: no wait on the beginning's finished future.
  Future<PortResult> run(std::string sql, SqlArgs args) {
    if (began_ && !finished_) return connection_->writerQuery(std::move(sql), std::move(args), true);
    return runOnceOpen(std::move(sql), std::move(args));
  }

  // A write whose number (row id or rows changed) is all the caller gets: answered as that number, with no
  // frame of its own once the transaction has begun.
  Future<std::int64_t> count(std::string sql, SqlArgs args, bool rowid) {
    if (began_ && !finished_) return connection_->writerCount(std::move(sql), std::move(args), rowid, true);
    return countOnceOpen(std::move(sql), std::move(args), rowid);
  }

  Future<std::int64_t> countOnceOpen(std::string sql, SqlArgs args, bool rowid) {
    auto self = shared_from_this();
    co_await self->ensureOpen();
    self->requireActive();
    co_return co_await self->connection_->writerCount(std::move(sql), std::move(args), rowid, true);
  }

  Future<PortResult> runOnceOpen(std::string sql, SqlArgs args) {
    auto self = shared_from_this();
    co_await self->ensureOpen();
    self->requireActive();
    co_return co_await self->connection_->writerQuery(std::move(sql), std::move(args), true);
  }

  std::shared_ptr<SharedDatabaseConnection> connection_;
  std::shared_ptr<SharedTransaction> parent_;
  bool savepoint_ = false;
  std::string name_;
  std::optional<Future<void>> begun_;
  bool began_ = false;
  bool finished_ = false;
};

}  // namespace

SharedDatabaseConnection::SharedDatabaseConnection(Connect connect) : connect_(std::move(connect)) {}

SharedDatabaseConnection::~SharedDatabaseConnection() { dropEndpoints(); }

void SharedDatabaseConnection::dropEndpoints() {
  if (endpoints_.writer) endpoints_.writer->disconnect(writerClient_);
  for (std::size_t i = 0; i < endpoints_.readers.size() && i < readerClients_.size(); ++i) {
    endpoints_.readers[i]->disconnect(readerClients_[i]);
  }
  endpoints_ = {};
  readerClients_.clear();
  writerClient_ = 0;
}

Future<void> SharedDatabaseConnection::ensureOpen() {
  if (Zone::current()->find(kOpenHookKey)) return Future<void>::value();
  if (open_ && !opening_) return Future<void>::value();
  if (!opening_) opening_ = openOnce();
  return *opening_;
}

Future<void> SharedDatabaseConnection::openOnce() {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  std::exception_ptr error;
  try {
    Endpoints endpoints = co_await self->connect_();
    self->endpoints_ = endpoints;
    std::weak_ptr<SharedDatabaseConnection> weak = self;
    self->writerClient_ = endpoints.writer->connect([weak](std::vector<std::string> tables) {
      if (auto s = weak.lock()) s->updates_.add(std::move(tables));
    });
    for (auto& reader : endpoints.readers) self->readerClients_.push_back(reader->connect());
    self->open_ = true;
    if (self->openHook_) {
      co_await runHook(self->openHook_, self);
    }
    // The open setup may have changed the schema: each reader reads it now, not in its first query.
    ConnectionJob readSchema = [](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
      q->runSelect("SELECT count(*) FROM sqlite_master");
    };
    std::vector<Future<void>> warm;
    for (std::size_t i = 0; i < endpoints.readers.size(); ++i) {
      warm.push_back(endpoints.readers[i]->job(self->readerClients_[i], readSchema));
    }
    for (auto& f : warm) {
      try {
        co_await f;
      } catch (...) {
        // A reader that cannot read fails its queries with their own errors.
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  self->opening_.reset();
  if (error) {
    // Nothing stays half open: the next statement tries again.
    self->dropEndpoints();
    self->open_ = false;
    std::rethrow_exception(error);
  }
}

Future<void> SharedDatabaseConnection::close() {
  dropEndpoints();
  open_ = false;
  return Future<void>::value();
}

Future<void> SharedDatabaseConnection::acquireExclusive() {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  co_await self->ensureOpen();
  if (!self->endpoints_.writer) throw SqlError("The database connection is closed");
  co_await self->endpoints_.writer->acquire(self->writerClient_);
}

Future<void> SharedDatabaseConnection::releaseExclusive() {
  if (!endpoints_.writer) return Future<void>::value();
  return endpoints_.writer->release(writerClient_);
}

Future<PortResult> SharedDatabaseConnection::writerQuery(std::string sql, SqlArgs args, bool held) {
  if (!endpoints_.writer) return Future<PortResult>::failWith(SqlError("The database connection is closed"));
  return endpoints_.writer->query(writerClient_, std::move(sql), std::move(args), held);
}

Future<std::int64_t> SharedDatabaseConnection::writerCount(std::string sql, SqlArgs args, bool rowid, bool held) {
  if (!endpoints_.writer) return Future<std::int64_t>::failWith(SqlError("The database connection is closed"));
  return endpoints_.writer->write(writerClient_, std::move(sql), std::move(args), rowid, held);
}

Future<void> SharedDatabaseConnection::writerBatch(SqlBatch batch, bool held) {
  if (!endpoints_.writer) return Future<void>::failWith(SqlError("The database connection is closed"));
  return endpoints_.writer->batch(writerClient_, std::move(batch), held);
}

Future<void> SharedDatabaseConnection::writerJob(ConnectionJob job, bool held, bool joins) {
  if (!endpoints_.writer) return Future<void>::failWith(SqlError("The database connection is closed"));
  return endpoints_.writer->job(writerClient_, std::move(job), held, joins);
}

Future<void> SharedDatabaseConnection::writerBegin(std::string sql) {
  if (!endpoints_.writer) return Future<void>::failWith(SqlError("The database connection is closed"));
  return endpoints_.writer->begin(writerClient_, std::move(sql));
}

Future<void> SharedDatabaseConnection::writerFinish(ConnectionJob job, std::string sql, bool release) {
  if (!endpoints_.writer) return Future<void>::failWith(SqlError("The database connection is closed"));
  return endpoints_.writer->finish(writerClient_, std::move(job), std::move(sql), release);
}

Future<void> SharedDatabaseConnection::runJob(ConnectionJob job, JobAccess access) {
  // Open: straight to the worker, with no wait on the opening's finished future.
  if (open_ && !opening_) return dispatchJob(std::move(job), access);
  return runJobOnceOpen(std::move(job), access);
}

void SharedDatabaseConnection::runReplyingJob(std::shared_ptr<ReplyingJob> job, JobAccess access) {
  // Open: the job itself goes to the worker and answers through itself. Otherwise as any job, once open.
  if (!open_ || opening_ || !endpoints_.writer) return QueryExecutor::runReplyingJob(std::move(job), access);
  if (access == JobAccess::write || endpoints_.readers.empty()) {
    endpoints_.writer->job(writerClient_, std::move(job));
    return;
  }
  std::size_t i = nextReader();
  endpoints_.readers[i]->job(readerClients_[i], std::move(job));
}

Future<void> SharedDatabaseConnection::runJobOnceOpen(ConnectionJob job, JobAccess access) {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  co_await self->ensureOpen();
  co_await self->dispatchJob(std::move(job), access);
}

Future<void> SharedDatabaseConnection::dispatchJob(ConnectionJob job, JobAccess access) {
  if (access == JobAccess::write || endpoints_.readers.empty()) return writerJob(std::move(job));
  std::size_t i = nextReader();
  return endpoints_.readers[i]->job(readerClients_[i], std::move(job));
}

std::size_t SharedDatabaseConnection::nextReader() const {
  // The first idle reader: reads one after another stay on one worker, which is awake and has the pages in its
  // cache; reads at the same time spread over the others.
  std::size_t best = 0;
  int least = endpoints_.readers[0]->queuedRequests();
  for (std::size_t i = 1; i < endpoints_.readers.size() && least > 0; ++i) {
    int queued = endpoints_.readers[i]->queuedRequests();
    if (queued < least) {
      least = queued;
      best = i;
    }
  }
  return best;
}

Future<PortResult> SharedDatabaseConnection::readerQuery(std::string sql, SqlArgs args) {
  if (endpoints_.readers.empty()) return writerQuery(std::move(sql), std::move(args));
  std::size_t i = nextReader();
  return endpoints_.readers[i]->query(readerClients_[i], std::move(sql), std::move(args));
}

Future<SqlRows> SharedDatabaseConnection::runSelect(std::string sql, SqlArgs args) {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  co_await self->ensureOpen();
  auto r = co_await self->readerQuery(std::move(sql), std::move(args));
  co_return std::move(r.rows);
}

Future<std::int64_t> SharedDatabaseConnection::runInsert(std::string sql, SqlArgs args) {
  if (open_ && !opening_) return writerCount(std::move(sql), std::move(args), true);
  return countOnceOpen(std::move(sql), std::move(args), true);
}

Future<std::int64_t> SharedDatabaseConnection::runUpdate(std::string sql, SqlArgs args) {
  if (open_ && !opening_) return writerCount(std::move(sql), std::move(args), false);
  return countOnceOpen(std::move(sql), std::move(args), false);
}

Future<std::int64_t> SharedDatabaseConnection::countOnceOpen(std::string sql, SqlArgs args, bool rowid) {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  co_await self->ensureOpen();
  co_return co_await self->writerCount(std::move(sql), std::move(args), rowid);
}

Future<std::int64_t> SharedDatabaseConnection::runDelete(std::string sql, SqlArgs args) {
  return runUpdate(std::move(sql), std::move(args));
}

Future<void> SharedDatabaseConnection::runCustom(std::string sql, SqlArgs args) {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  co_await self->ensureOpen();
  co_await self->writerQuery(std::move(sql), std::move(args));
}

Future<void> SharedDatabaseConnection::runBatch(SqlBatch batch) {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  co_await self->ensureOpen();
  co_await self->writerBatch(std::move(batch));
}

std::shared_ptr<TransactionExecutor> SharedDatabaseConnection::beginTransaction() {
  return std::make_shared<SharedTransaction>(
      std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this()), nullptr);
}

}  // namespace veltra::persistence
