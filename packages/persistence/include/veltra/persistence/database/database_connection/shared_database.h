#pragma once
// Database workers shared between the windows of the process. Each worker owns one SQLite connection on its
// own thread and is reached through its port: a thread-safe request queue. A writer serialises every write and
// transaction of every window (a client that holds the writer keeps the others waiting until it lets go) and
// tells every client which tables a committed change touched; readers serve selects. Windows find the ports
// in the process-wide registry by name and exchange only copied values with them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "veltra/persistence/database/database_connection/query_executor.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::platform::async {
class Worker;
class LoopRef;
}  // namespace veltra::platform::async

namespace veltra::persistence {

class DatabasePort;

// The process-wide registry of named ports. Thread-safe.
class PortRegistry {
 public:
  static PortRegistry& instance();
  // False when the name is taken (remove it first).
  bool registerPort(const std::string& name, std::shared_ptr<DatabasePort> port);
  void removePort(const std::string& name);
  std::shared_ptr<DatabasePort> lookup(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<DatabasePort>> ports_;
};

struct PortResult {
  SqlRows rows;
  std::int64_t changes = 0;
  std::int64_t lastInsertRowid = 0;
};


// One worker with its connection. Requests are answered on the loop that sent them.
class DatabasePort : public std::enable_shared_from_this<DatabasePort> {
 public:
  enum class Role { writer, reader };
  using TablesListener = std::function<void(std::vector<std::string>)>;

  DatabasePort(std::string name, Role role);
  ~DatabasePort();
  DatabasePort(const DatabasePort&) = delete;
  DatabasePort& operator=(const DatabasePort&) = delete;

  const std::string& name() const { return name_; }
  Role role() const { return role_; }

  // Opens the file with its key on the worker thread (created when absent).
  Future<void> open(std::string path, std::string key);
  // Closes the connection; later requests fail. The thread stops when the port is released.
  Future<void> shutdown();

  // A new client; `listener` (writer only) hears, on the client's loop, the tables of every committed change.
  std::uint64_t connect(TablesListener listener = {});
  // Rolls back and lets go of a transaction the client still holds.
  void disconnect(std::uint64_t client);

  // `held`: the request belongs to a transaction the client began; it fails, with the beginning's own error when
  // that failed, unless the client holds the writer when it comes up.
  Future<PortResult> query(std::uint64_t client, std::string sql, SqlArgs args, bool held = false);
  // A write answered by the inserted row's id (`rowid`) or the number of rows it changed.
  Future<std::int64_t> write(std::uint64_t client, std::string sql, SqlArgs args, bool rowid, bool held = false);
  Future<void> batch(std::uint64_t client, SqlBatch statements, bool held = false);
  // Writer only: replaces the database's content with the committed state of the file at sourcePath (same key),
  // through the engine's backup, once no client holds a transaction.
  Future<void> restoreFrom(std::string sourcePath, std::string key);
  // Runs the job against the worker's connection; on the writer as one transaction (a savepoint in an open one).
  // `joins`: in an open transaction, with no savepoint of its own; when it fails, what it wrote cannot be undone
  // alone, so the transaction runs nothing more and cannot commit until it is rolled back.
  Future<void> job(std::uint64_t client, ConnectionJob job, bool held = false, bool joins = false);
  // The same, answered through the job itself on the calling loop.
  void job(std::uint64_t client, std::shared_ptr<ReplyingJob> job, bool held = false);
  // Makes the client the writer's only user until the matching release (re-entrant per client).
  Future<void> acquire(std::uint64_t client);
  Future<void> release(std::uint64_t client);
  // acquire and `sql` (BEGIN or SAVEPOINT) in one request; when the statement fails the client lets go again.
  // Requests queue in order behind it, so the caller may send its statements without waiting for the answer.
  Future<void> begin(std::uint64_t client, std::string sql);
  // `job` (when given) and `sql` (COMMIT or RELEASE) in one request, then, with `release`, what release does.
  // Nothing is let go when either fails: the caller rolls back. Always `held`.
  Future<void> finish(std::uint64_t client, ConnectionJob job, std::string sql, bool release);

  // Requests posted to the worker and not yet handled (a hint, read from any thread).
  int queuedRequests() const;

  struct State;

 private:
  enum class RequestKind : int;
  struct Request;
  struct Pool;
  // A request taken from the pool goes back to it when this lets go of it unsent.
  struct Recycle {
    void operator()(Request* request) const;
  };
  using RequestPtr = std::unique_ptr<Request, Recycle>;
  RequestPtr take(RequestKind kind);
  void submit(RequestPtr request);
  // Submits a request whose answer the caller awaits.
  Future<PortResult> ask(RequestPtr request);
  Future<void> askVoid(RequestPtr request);

  std::string name_;
  Role role_;
  std::atomic<std::uint64_t> nextClient_{1};
  std::shared_ptr<Pool> pool_;
  std::shared_ptr<State> state_;  // touched on the worker thread only; shared with its queued jobs
  std::unique_ptr<platform::async::Worker> worker_;  // last: stops (and drains) before the state goes
};

// A client connection: selects outside a transaction go to the readers (round robin), everything else to the
// writer. It opens on its first statement through `connect`, which finds or starts the workers.
class SharedDatabaseConnection final : public QueryExecutor {
 public:
  struct Endpoints {
    std::shared_ptr<DatabasePort> writer;
    std::vector<std::shared_ptr<DatabasePort>> readers;
  };
  using Connect = std::function<Future<Endpoints>()>;
  using OpenHook = std::function<Future<void>(std::shared_ptr<QueryExecutor>)>;

  explicit SharedDatabaseConnection(Connect connect);
  ~SharedDatabaseConnection() override;

  // Runs once after every successful opening, before any other statement is let through.
  void setOpenHook(OpenHook hook) { openHook_ = std::move(hook); }
  bool isOpen() const { return open_; }

  Future<void> ensureOpen() override;
  Future<SqlRows> runSelect(std::string sql, SqlArgs args) override;
  Future<std::int64_t> runInsert(std::string sql, SqlArgs args) override;
  Future<std::int64_t> runUpdate(std::string sql, SqlArgs args) override;
  Future<std::int64_t> runDelete(std::string sql, SqlArgs args) override;
  Future<void> runCustom(std::string sql, SqlArgs args) override;
  Future<void> runBatch(SqlBatch batch) override;
  Future<void> runJob(ConnectionJob job, JobAccess access) override;
  void runReplyingJob(std::shared_ptr<ReplyingJob> job, JobAccess access) override;
  std::shared_ptr<TransactionExecutor> beginTransaction() override;
  Future<void> close() override;

  // Exclusive use of the writer for this client (nests with its transactions).
  Future<void> acquireExclusive() override;
  Future<void> releaseExclusive() override;

  // Tables written by committed changes of any client, as the writer reports them.
  platform::async::Stream<std::vector<std::string>> tableUpdates() const override { return updates_.stream(); }

  // Internal: transactions of this client.
  int openTransactions = 0;
  std::uint64_t savepointCounter = 0;
  Future<PortResult> writerQuery(std::string sql, SqlArgs args, bool held = false);
  Future<std::int64_t> writerCount(std::string sql, SqlArgs args, bool rowid, bool held = false);
  Future<void> writerBatch(SqlBatch batch, bool held = false);
  Future<void> writerJob(ConnectionJob job, bool held = false, bool joins = false);
  Future<void> writerBegin(std::string sql);
  Future<void> writerFinish(ConnectionJob job, std::string sql, bool release);

 private:
  Future<void> openOnce();
  Future<PortResult> readerQuery(std::string sql, SqlArgs args);
  Future<void> runJobOnceOpen(ConnectionJob job, JobAccess access);
  Future<std::int64_t> countOnceOpen(std::string sql, SqlArgs args, bool rowid);
  Future<void> dispatchJob(ConnectionJob job, JobAccess access);
  std::size_t nextReader() const;
  void dropEndpoints();

  Connect connect_;
  OpenHook openHook_;
  bool open_ = false;
  std::optional<Future<void>> opening_;
  Endpoints endpoints_;
  std::uint64_t writerClient_ = 0;
  std::vector<std::uint64_t> readerClients_;
  platform::async::StreamController<std::vector<std::string>> updates_ =
      platform::async::StreamController<std::vector<std::string>>::broadcast();
};

// An encrypted file opened for a worker or a one-off job: the key through the key API, busy time-out, WAL unless
// turned off, and a first read (a wrong key fails here with DatabaseKeyError). An empty key opens a plaintext file.
// Fails with UnsupportedOperationError when the library has no cipher.
std::shared_ptr<platform::sql::Connection> openDatabaseFile(const std::string& path, const std::string& key,
                                                            bool wal = true);

// Between the two value forms: the executors' (null as nullptr) and the typed SQL layer's.
platform::sql::Args toSqlArgs(const SqlArgs& args);
SqlValue toExecutorValue(platform::sql::SqlValue value);
// One result row as the engine holds it into `row` (the result's names, then its values), reusing what `row`
// holds already: a reader that maps each row as it comes keeps one row for the whole result.
void readCells(const platform::sql::Connection::Cells& cells, SqlRow& row);
// One cell of it into `value`, reusing a text's or bytes' buffer `value` holds already.
void readCell(const platform::sql::Connection::Cells& cells, std::size_t index, SqlValue& value);
SqlRows toSqlRows(std::shared_ptr<const std::vector<std::string>> columns, std::vector<platform::sql::Row> rows);

inline constexpr const char* kNoCipherMessage =
    "This database needs to run with SQLCipher, but that library is not available!";

class UnsupportedOperationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace veltra::persistence
