#define SQLITE_HAS_CODEC 1
#include "veltra/persistence/database/database_connection/shared_database.h"

#include <sqlcipher/sqlite3.h>

#include <deque>
#include <set>

#include "veltra/platform/async/worker.h"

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

// ---- raw connection ------------------------------------------------------------------------------------------

namespace {

sqlite3* db(void* h) { return static_cast<sqlite3*>(h); }

[[noreturn]] void fail(sqlite3* connection, const std::string& what) {
  int code = connection ? sqlite3_extended_errcode(connection) : SQLITE_ERROR;
  std::string message = connection ? sqlite3_errmsg(connection) : "out of memory";
  throw SqlError(message + " (while running " + what + ")", code);
}

}  // namespace

RawConnection::RawConnection(const std::string& path) {
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string message = handle ? sqlite3_errmsg(handle) : "cannot open the database";
    sqlite3_close_v2(handle);
    throw SqlError(message + " (opening " + path + ")", rc);
  }
  db_ = handle;
}

RawConnection::~RawConnection() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(static_cast<sqlite3_stmt*>(stmt));
  sqlite3_close_v2(db(db_));
}

PortResult RawConnection::run(const std::string& sql, const SqlArgs& args) {
  sqlite3_stmt* stmt = nullptr;
  auto cached = statements_.find(sql);
  if (cached != statements_.end()) {
    stmt = static_cast<sqlite3_stmt*>(cached->second);
  } else {
    if (sqlite3_prepare_v2(db(db_), sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
      fail(db(db_), sql);
    }
    if (!stmt) return {};  // only white space or a comment
    if (statements_.size() >= 256) {
      for (auto& [text, old] : statements_) sqlite3_finalize(static_cast<sqlite3_stmt*>(old));
      statements_.clear();
    }
    statements_.emplace(sql, stmt);
  }
  struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  } reset{stmt};

  int expected = sqlite3_bind_parameter_count(stmt);
  if (static_cast<int>(args.size()) != expected) {
    throw SqlError("The statement takes " + std::to_string(expected) + " values but " + std::to_string(args.size()) +
                   " were given (while running " + sql + ")");
  }
  for (int i = 0; i < expected; ++i) {
    const SqlValue& v = args[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    switch (v.index()) {
      case 0:
        rc = sqlite3_bind_null(stmt, i + 1);
        break;
      case 1:
        rc = sqlite3_bind_int64(stmt, i + 1, std::get<std::int64_t>(v));
        break;
      case 2:
        rc = sqlite3_bind_double(stmt, i + 1, std::get<double>(v));
        break;
      case 3: {
        const auto& s = std::get<std::string>(v);
        rc = sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      default: {
        const auto& b = std::get<SqlBlob>(v);
        rc = sqlite3_bind_blob64(stmt, i + 1, b.data(), b.size(), SQLITE_TRANSIENT);
        break;
      }
    }
    if (rc != SQLITE_OK) fail(db(db_), sql);
  }

  PortResult result;
  int count = sqlite3_column_count(stmt);
  if (count > 0) {
    auto names = std::make_shared<std::vector<std::string>>();
    for (int c = 0; c < count; ++c) {
      const char* n = sqlite3_column_name(stmt, c);
      names->push_back(n ? n : "");
    }
    result.rows.columns = names;
  }
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail(db(db_), sql);
    SqlRow row;
    row.columns = result.rows.columns;
    row.values.reserve(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          row.values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c)));
          break;
        case SQLITE_FLOAT:
          row.values.emplace_back(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_TEXT: {
          auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          row.values.emplace_back(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
          break;
        }
        case SQLITE_BLOB: {
          auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, c));
          row.values.emplace_back(SqlBlob(p, p + sqlite3_column_bytes(stmt, c)));
          break;
        }
        default:
          row.values.emplace_back(nullptr);
      }
    }
    result.rows.rows.push_back(std::move(row));
  }
  result.changes = sqlite3_changes64(db(db_));
  result.lastInsertRowid = sqlite3_last_insert_rowid(db(db_));
  return result;
}

void RawConnection::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db(db_), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "error";
    sqlite3_free(error);
    throw SqlError(message + " (while running " + sql + ")", sqlite3_extended_errcode(db(db_)));
  }
}

void RawConnection::applyKey(const std::string& key) {
  if (run("pragma cipher_version").rows.empty()) throw UnsupportedOperationError(kNoCipherMessage);
  if (sqlite3_key(db(db_), key.data(), static_cast<int>(key.size())) != SQLITE_OK) fail(db(db_), "the key");
}

bool RawConnection::autocommit() const { return sqlite3_get_autocommit(db(db_)) != 0; }

void setupEncryptedDatabase(RawConnection& connection, const std::string& key) {
  connection.applyKey(key);
  connection.run("pragma busy_timeout = 5000");
  connection.run("pragma journal_mode = WAL");
  connection.run("select count(*) from sqlite_master");
}

// ---- port ----------------------------------------------------------------------------------------------------

struct DatabasePort::Request {
  enum class Kind { open, query, batch, acquire, release, connect, disconnect, shutdown };
  Kind kind = Kind::query;
  static Request of(Kind k) {
    Request r;
    r.kind = k;
    return r;
  }
  std::uint64_t client = 0;
  std::string sql;
  SqlArgs args;
  SqlBatch batch;
  PortSetup setup;
  TablesListener listener;
  LoopRef loop;
  std::shared_ptr<Completer<PortResult>> done;
};

struct DatabasePort::State {
  Role role;
  std::string name;
  std::unique_ptr<RawConnection> connection;
  std::optional<std::uint64_t> owner;
  int depth = 0;
  std::deque<Request> pending;
  std::map<std::uint64_t, std::pair<LoopRef, TablesListener>> listeners;
  std::set<std::string> changed;

  static void onUpdate(void* self, int, const char*, const char* table, sqlite3_int64) {
    static_cast<State*>(self)->changed.insert(table);
  }
  static void onRollback(void* self) { static_cast<State*>(self)->changed.clear(); }

  static void reply(Request& r, PortResult result, std::exception_ptr error) {
    if (!r.done) return;
    r.loop.post([done = std::move(r.done), result = std::move(result), error]() mutable {
      if (error) done->completeError(error); else done->complete(std::move(result));
    });
  }

  RawConnection& open() {
    if (!connection) throw SqlError("The database " + name + " is closed");
    return *connection;
  }

  void notifyIfCommitted() {
    if (changed.empty() || !connection || !connection->autocommit()) return;
    std::vector<std::string> tables(changed.begin(), changed.end());
    changed.clear();
    for (auto& [client, entry] : listeners) {
      if (!entry.second) continue;
      entry.first.post([listener = entry.second, tables] { listener(tables); });
    }
  }

  void letGo() {
    if (connection && !connection->autocommit()) {
      try {
        connection->exec("ROLLBACK");
      } catch (...) {
      }
    }
    owner.reset();
    depth = 0;
  }

  void process(Request& r) {
    PortResult result;
    std::exception_ptr error;
    try {
      switch (r.kind) {
        case Request::Kind::open: {
          connection = std::make_unique<RawConnection>(r.sql);
          try {
            if (r.setup) r.setup(*connection);
          } catch (...) {
            connection.reset();
            throw;
          }
          if (role == Role::writer) {
            sqlite3_update_hook(db(connection->handle()), &State::onUpdate, this);
            sqlite3_rollback_hook(db(connection->handle()), &State::onRollback, this);
          }
          break;
        }
        case Request::Kind::query:
          result = open().run(r.sql, r.args);
          break;
        case Request::Kind::batch: {
          RawConnection& c = open();
          bool outer = c.autocommit();
          c.exec(outer ? "BEGIN" : "SAVEPOINT veltra_batch");
          try {
            for (auto& s : r.batch) c.run(s.sql, s.args);
          } catch (...) {
            c.exec(outer ? "ROLLBACK" : "ROLLBACK TO veltra_batch; RELEASE veltra_batch");
            throw;
          }
          c.exec(outer ? "COMMIT" : "RELEASE veltra_batch");
          break;
        }
        case Request::Kind::acquire:
          owner = r.client;
          ++depth;
          break;
        case Request::Kind::release:
          if (owner == r.client && --depth <= 0) letGo();
          break;
        case Request::Kind::connect:
          listeners[r.client] = {r.loop, std::move(r.listener)};
          break;
        case Request::Kind::disconnect:
          listeners.erase(r.client);
          if (owner == r.client) letGo();
          break;
        case Request::Kind::shutdown:
          if (owner) letGo();
          connection.reset();
          break;
      }
    } catch (...) {
      error = std::current_exception();
    }
    notifyIfCommitted();
    reply(r, std::move(result), error);
  }

  bool waits(const Request& r) const {
    if (!owner || *owner == r.client) return false;
    // Bookkeeping of other clients never waits.
    return r.kind != Request::Kind::connect && r.kind != Request::Kind::disconnect;
  }

  void handle(Request r) {
    if (waits(r)) {
      pending.push_back(std::move(r));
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
        if (waits(*it)) continue;
        Request r = std::move(*it);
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
      state_(std::make_unique<State>()),
      worker_(std::make_unique<platform::async::Worker>("db " + name_)) {
  state_->role = role;
  state_->name = name_;
}

DatabasePort::~DatabasePort() {
  // Pending requests of a client that never let go fail rather than hang.
  worker_->post([state = state_.get()] {
    for (auto& r : state->pending) {
      State::reply(r, {}, std::make_exception_ptr(SqlError("The database " + state->name + " was shut down")));
    }
    state->pending.clear();
    state->connection.reset();
  });
  worker_.reset();
}

void DatabasePort::submit(Request request) {
  if (!request.loop.alive() && request.done) request.loop = Loop::current().ref();
  worker_->post([state = state_.get(), request = std::move(request)]() mutable { state->handle(std::move(request)); });
}

namespace {
Future<void> discardResult(Future<PortResult> f) { co_await f; }
}  // namespace

Future<void> DatabasePort::open(std::string path, PortSetup setup) {
  Request r = Request::of(Request::Kind::open);
  r.sql = std::move(path);
  r.setup = std::move(setup);
  r.done = std::make_shared<Completer<PortResult>>();
  auto f = r.done->future();
  submit(std::move(r));
  return discardResult(std::move(f));
}

Future<void> DatabasePort::shutdown() {
  Request r = Request::of(Request::Kind::shutdown);
  r.done = std::make_shared<Completer<PortResult>>();
  auto f = r.done->future();
  submit(std::move(r));
  return discardResult(std::move(f));
}

std::uint64_t DatabasePort::connect(TablesListener listener) {
  std::uint64_t id = nextClient_++;
  Request r = Request::of(Request::Kind::connect);
  r.client = id;
  r.listener = std::move(listener);
  if (Loop* loop = Loop::currentOrNull()) r.loop = loop->ref();
  submit(std::move(r));
  return id;
}

void DatabasePort::disconnect(std::uint64_t client) {
  Request r = Request::of(Request::Kind::disconnect);
  r.client = client;
  submit(std::move(r));
}

Future<PortResult> DatabasePort::query(std::uint64_t client, std::string sql, SqlArgs args) {
  Request r = Request::of(Request::Kind::query);
  r.client = client;
  r.sql = std::move(sql);
  r.args = std::move(args);
  r.done = std::make_shared<Completer<PortResult>>();
  auto f = r.done->future();
  submit(std::move(r));
  return f;
}

Future<void> DatabasePort::batch(std::uint64_t client, SqlBatch statements) {
  Request r = Request::of(Request::Kind::batch);
  r.client = client;
  r.batch = std::move(statements);
  r.done = std::make_shared<Completer<PortResult>>();
  auto f = r.done->future();
  submit(std::move(r));
  return discardResult(std::move(f));
}

Future<void> DatabasePort::acquire(std::uint64_t client) {
  Request r = Request::of(Request::Kind::acquire);
  r.client = client;
  r.done = std::make_shared<Completer<PortResult>>();
  auto f = r.done->future();
  submit(std::move(r));
  return discardResult(std::move(f));
}

Future<void> DatabasePort::release(std::uint64_t client) {
  Request r = Request::of(Request::Kind::release);
  r.client = client;
  r.done = std::make_shared<Completer<PortResult>>();
  auto f = r.done->future();
  submit(std::move(r));
  return discardResult(std::move(f));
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
    auto r = co_await run(std::move(sql), std::move(args));
    co_return r.lastInsertRowid;
  }
  Future<std::int64_t> runUpdate(std::string sql, SqlArgs args) override {
    auto r = co_await run(std::move(sql), std::move(args));
    co_return r.changes;
  }
  Future<std::int64_t> runDelete(std::string sql, SqlArgs args) override {
    auto r = co_await run(std::move(sql), std::move(args));
    co_return r.changes;
  }
  Future<void> runCustom(std::string sql, SqlArgs args) override {
    co_await run(std::move(sql), std::move(args));
  }
  Future<void> runBatch(SqlBatch batch) override {
    auto self = shared_from_this();
    co_await self->ensureOpen();
    self->requireActive();
    co_await self->connection_->writerBatch(std::move(batch));
  }
  std::shared_ptr<TransactionExecutor> beginTransaction() override {
    return std::make_shared<SharedTransaction>(connection_, shared_from_this());
  }

  Future<void> send() override {
    auto self = shared_from_this();
    co_await self->ensureOpen();
    self->requireActive();
    std::string sql = self->savepoint_ ? "RELEASE " + self->name_ : std::string("COMMIT");
    co_await self->connection_->writerQuery(std::move(sql), {});
    self->finish();
    if (!self->parent_) co_await self->connection_->releaseExclusive();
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
        co_await self->connection_->writerQuery("ROLLBACK TO " + self->name_, {});
        co_await self->connection_->writerQuery("RELEASE " + self->name_, {});
      } else {
        co_await self->connection_->writerQuery("ROLLBACK", {});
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
      co_await self->connection_->acquireExclusive();
      // Another database object over this connection may already be inside a transaction: nest in it.
      self->savepoint_ = self->connection_->openTransactions > 0;
    }
    self->name_ = "s" + std::to_string(++self->connection_->savepointCounter);
    try {
      // Named, not a temporary of the awaited call: the compiler mishandles conditional temporaries there.
      std::string sql = self->savepoint_ ? "SAVEPOINT " + self->name_ : std::string("BEGIN IMMEDIATE");
      co_await self->connection_->writerQuery(std::move(sql), {});
    } catch (...) {
      if (!self->parent_) self->connection_->releaseExclusive().ignore();
      throw;
    }
    ++self->connection_->openTransactions;
    self->began_ = true;
  }

  Future<PortResult> run(std::string sql, SqlArgs args) {
    auto self = shared_from_this();
    co_await self->ensureOpen();
    self->requireActive();
    co_return co_await self->connection_->writerQuery(std::move(sql), std::move(args));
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

Future<PortResult> SharedDatabaseConnection::writerQuery(std::string sql, SqlArgs args) {
  if (!endpoints_.writer) return Future<PortResult>::failWith(SqlError("The database connection is closed"));
  return endpoints_.writer->query(writerClient_, std::move(sql), std::move(args));
}

Future<void> SharedDatabaseConnection::writerBatch(SqlBatch batch) {
  if (!endpoints_.writer) return Future<void>::failWith(SqlError("The database connection is closed"));
  return endpoints_.writer->batch(writerClient_, std::move(batch));
}

Future<PortResult> SharedDatabaseConnection::readerQuery(std::string sql, SqlArgs args) {
  if (endpoints_.readers.empty()) return writerQuery(std::move(sql), std::move(args));
  std::size_t i = nextReader_++ % endpoints_.readers.size();
  return endpoints_.readers[i]->query(readerClients_[i], std::move(sql), std::move(args));
}

Future<SqlRows> SharedDatabaseConnection::runSelect(std::string sql, SqlArgs args) {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  co_await self->ensureOpen();
  auto r = co_await self->readerQuery(std::move(sql), std::move(args));
  co_return std::move(r.rows);
}

Future<std::int64_t> SharedDatabaseConnection::runInsert(std::string sql, SqlArgs args) {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  co_await self->ensureOpen();
  auto r = co_await self->writerQuery(std::move(sql), std::move(args));
  co_return r.lastInsertRowid;
}

Future<std::int64_t> SharedDatabaseConnection::runUpdate(std::string sql, SqlArgs args) {
  auto self = std::static_pointer_cast<SharedDatabaseConnection>(shared_from_this());
  co_await self->ensureOpen();
  auto r = co_await self->writerQuery(std::move(sql), std::move(args));
  co_return r.changes;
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
