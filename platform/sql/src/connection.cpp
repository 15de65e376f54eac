#include "veltra/platform/sql/connection.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <algorithm>

#include "case_folding_function.h"
#include "veltra/platform/sql/cell_value.h"

namespace veltra::platform::sql {

namespace {
constexpr std::size_t kCacheLimit = 200;

std::string engineMessage(sqlite3* db, int rc) {
  if (db) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

// A plain path (no URI, no in-memory name).
bool isFilePath(const std::string& path) {
  return !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0;
}
}  // namespace

void createPrivateDatabaseFile(const std::string& path) {
  if (!isFilePath(path)) return;
  // The engine would create it world-readable; its journal, WAL and shared-memory files take the mode of the
  // database file, so owner-only here keeps them all owner-only.
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

std::shared_ptr<Connection> Connection::open(const std::string& path, const OpenOptions& options) {
  std::shared_ptr<Connection> c(new Connection());
  c->path_ = path;
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  flags |= options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (options.create && !options.readOnly) {
    flags |= SQLITE_OPEN_CREATE;
    createPrivateDatabaseFile(path);
  }
  int rc = sqlite3_open_v2(path.c_str(), &c->db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = engineMessage(c->db_, rc);
    sqlite3_close_v2(c->db_);
    c->db_ = nullptr;
    throw SqlError("Cannot open the database file: " + message, rc);
  }
  sqlite3_extended_result_codes(c->db_, 1);
  // Every connection, the windows' and the workers' alike, so a statement that folds runs on any of them.
  rc = registerCaseFolding(c->db_);
  if (rc != SQLITE_OK) {
    c->close();
    throw SqlError("Cannot register the case-folding function", rc);
  }
  if (!options.key.empty()) {
    rc = sqlite3_key(c->db_, options.key.data(), static_cast<int>(options.key.size()));
    if (rc != SQLITE_OK) {
      c->close();
      throw SqlError("Cannot set the database key", rc);
    }
  }
  // The first read tells whether the key fits the file.
  char* err = nullptr;
  rc = sqlite3_exec(c->db_, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) {
    int code = rc;
    c->close();
    if ((code & 0xff) == SQLITE_NOTADB) {
      throw DatabaseKeyError("The database file cannot be read with the given key (wrong key or not a database)",
                             code);
    }
    throw SqlError("Cannot read the database file", code);
  }
  sqlite3_busy_timeout(c->db_, options.busyTimeoutMs);
  sqlite3_update_hook(c->db_, &Connection::onUpdate, c.get());
  sqlite3_rollback_hook(c->db_, &Connection::onRollback, c.get());
  if (options.wal && !options.readOnly && path != ":memory:") c->select("PRAGMA journal_mode=WAL;");
  return c;
}

std::shared_ptr<Connection> Connection::openInMemory(const OpenOptions& options) {
  OpenOptions o = options;
  o.wal = false;
  return open(":memory:", o);
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (!db_) return;
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  pending_.clear();
}

void Connection::fail(int rc, const std::string& sql) {
  throw SqlError(engineMessage(db_, rc), sqlite3_extended_errcode(db_), sql);
}

sqlite3_stmt* Connection::prepared(const std::string& sql) {
  if (!db_) throw SqlError("The database connection is closed", 0, sql);
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first == sql) {
      sqlite3_stmt* stmt = it->second;
      // Most recently used first keeps the hot statements cheap to find.
      if (it != cache_.begin()) std::rotate(cache_.begin(), it, it + 1);
      return stmt;
    }
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) fail(rc, sql);
  if (!stmt) throw SqlError("The statement is empty", 0, sql);
  if (cache_.size() >= kCacheLimit) {
    sqlite3_finalize(cache_.back().second);
    cache_.pop_back();
  }
  cache_.insert(cache_.begin(), {sql, stmt});
  return stmt;
}

void Connection::bindAll(sqlite3_stmt* stmt, const Args& args, const std::string& sql) {
  int expected = sqlite3_bind_parameter_count(stmt);
  if (expected != static_cast<int>(args.size())) {
    throw SqlError("The statement takes " + std::to_string(expected) + " arguments, " + std::to_string(args.size()) +
                       " were given",
                   0, sql);
  }
  for (int i = 0; i < expected; ++i) {
    const SqlValue& v = args[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    switch (v.index()) {
      case 0: rc = sqlite3_bind_null(stmt, i + 1); break;
      case 1: rc = sqlite3_bind_int64(stmt, i + 1, std::get<std::int64_t>(v)); break;
      case 2: rc = sqlite3_bind_double(stmt, i + 1, std::get<double>(v)); break;
      case 3: {
        const auto& s = std::get<std::string>(v);
        rc = sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      default: {
        const auto& b = std::get<Blob>(v);
        rc = sqlite3_bind_blob64(stmt, i + 1, b.empty() ? "" : static_cast<const void*>(b.data()), b.size(),
                                 SQLITE_TRANSIENT);
        break;
      }
    }
    if (rc != SQLITE_OK) fail(rc, sql);
  }
}

namespace {
struct Reset {
  sqlite3_stmt* stmt;
  ~Reset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

// cellValue into a value of an earlier row, keeping its text or blob buffer where the type is the same.
void assignColumnValue(SqlValue& v, const Connection::Cells& cells, std::size_t i) {
  switch (cells.type(i)) {
    case Connection::Cells::Type::integer: v = cells.integer(i); return;
    case Connection::Cells::Type::real: v = cells.real(i); return;
    case Connection::Cells::Type::text: {
      auto t = cells.text(i);
      if (auto* s = std::get_if<std::string>(&v)) s->assign(t);
      else v.emplace<std::string>(t);
      return;
    }
    case Connection::Cells::Type::blob: {
      auto b = cells.blob(i);
      if (auto* bytes = std::get_if<Blob>(&v)) bytes->assign(b.begin(), b.end());
      else v.emplace<Blob>(b.begin(), b.end());
      return;
    }
    default: v = std::monostate{};
  }
}
}  // namespace

SqlValue cellValue(const Connection::Cells& cells, std::size_t i) {
  switch (cells.type(i)) {
    case Connection::Cells::Type::integer: return cells.integer(i);
    case Connection::Cells::Type::real: return cells.real(i);
    case Connection::Cells::Type::text: return std::string(cells.text(i));
    case Connection::Cells::Type::blob: {
      auto b = cells.blob(i);
      return Blob(b.begin(), b.end());
    }
    default: return std::monostate{};
  }
}

std::vector<Row> Connection::select(const std::string& sql, const Args& args) { return std::move(run(sql, args).rows); }

namespace {
Connection::Cells::Type typeOf(sqlite3_stmt* stmt, std::size_t i) {
  switch (sqlite3_column_type(stmt, static_cast<int>(i))) {
    case SQLITE_INTEGER: return Connection::Cells::Type::integer;
    case SQLITE_FLOAT: return Connection::Cells::Type::real;
    case SQLITE_TEXT: return Connection::Cells::Type::text;
    case SQLITE_BLOB: return Connection::Cells::Type::blob;
    default: return Connection::Cells::Type::null;
  }
}
}  // namespace

Connection::Cells::Type Connection::Cells::type(std::size_t i) const {
  if (i >= types_.size()) return typeOf(stmt_, i);
  // The type the row was stepped with: the engine's answer is undefined once a read converted the cell.
  if (types_[i] == kUnread) types_[i] = static_cast<signed char>(typeOf(stmt_, i));
  return static_cast<Type>(types_[i]);
}

std::size_t Connection::Cells::bytes(std::size_t i) const {
  const Type t = type(i);
  if (t != Type::text && t != Type::blob) return 0;
  return static_cast<std::size_t>(sqlite3_column_bytes(stmt_, static_cast<int>(i)));
}

std::int64_t Connection::Cells::integer(std::size_t i) const { return sqlite3_column_int64(stmt_, static_cast<int>(i)); }
double Connection::Cells::real(std::size_t i) const { return sqlite3_column_double(stmt_, static_cast<int>(i)); }

std::string_view Connection::Cells::text(std::size_t i) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, static_cast<int>(i)));
  return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, static_cast<int>(i)))};
}

const char* Connection::Cells::originName(std::size_t i) const {
  return sqlite3_column_origin_name(stmt_, static_cast<int>(i));
}

const char* Connection::Cells::declaredName(std::size_t i) const {
  return sqlite3_column_name(stmt_, static_cast<int>(i));
}

std::basic_string_view<std::uint8_t> Connection::Cells::blob(std::size_t i) const {
  auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, static_cast<int>(i)));
  return {p, p ? static_cast<std::size_t>(sqlite3_column_bytes(stmt_, static_cast<int>(i))) : 0};
}

Connection::Result Connection::run(const std::string& sql, const Args& args) {
  std::vector<Row> rows;
  auto result = each(sql, args, [&rows](const Cells& cells) {
    std::vector<SqlValue> values;
    values.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) values.push_back(cellValue(cells, i));
    rows.emplace_back(cells.columns(), std::move(values));
  });
  result.rows = std::move(rows);
  return result;
}

Connection::Result Connection::eachRow(const std::string& sql, const Args& args,
                                       const std::function<void(const Row&)>& onRow) {
  Row row;
  return each(sql, args, [&row, &onRow](const Cells& cells) {
    if (row.names_ != cells.columns()) row.names_ = cells.columns();
    row.values_.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) assignColumnValue(row.values_[i], cells, i);
    onRow(row);
  });
}

Connection::Result Connection::each(const std::string& sql, const Args& args,
                                    const std::function<void(const Cells&)>& onRow) {
  if (logger_) logger_(sql);
  sqlite3_stmt* stmt = prepared(sql);
  Result result;
  {
    Reset reset{stmt};
    bindAll(stmt, args, sql);
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(rc, sql);
    // Named after the first step: a kept statement that the engine prepared again for a changed schema (another
    // connection added, dropped or renamed a column) has its new columns only from then on.
    int n = sqlite3_column_count(stmt);
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) names->emplace_back(sqlite3_column_name(stmt, i));
    result.columns = names;
    Cells cells(stmt, result.columns);
    while (rc == SQLITE_ROW) {
      onRow(cells);
      rc = sqlite3_step(stmt);
      cells.nextRow();
    }
    if (rc != SQLITE_DONE) fail(rc, sql);
    // The engine's count belongs to the last writing statement, which may be an earlier one.
    if (!sqlite3_stmt_readonly(stmt)) result.changes = sqlite3_changes64(db_);
    result.lastInsertRowId = sqlite3_last_insert_rowid(db_);
  }
  afterStatement();
  return result;
}

int Connection::execute(const std::string& sql, const Args& args) {
  if (logger_) logger_(sql);
  sqlite3_stmt* stmt = prepared(sql);
  {
    Reset reset{stmt};
    bindAll(stmt, args, sql);
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc, sql);
    }
  }
  int changes = sqlite3_changes(db_);
  afterStatement();
  return changes;
}

std::int64_t Connection::insert(const std::string& sql, const Args& args) {
  execute(sql, args);
  return lastInsertRowId();
}

void Connection::executeScript(const std::string& sql) {
  if (!db_) throw SqlError("The database connection is closed", 0, sql);
  if (logger_) logger_(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string message = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw SqlError(message, sqlite3_extended_errcode(db_), sql);
  }
  afterStatement();
}

bool Connection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }
std::int64_t Connection::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Connection::userVersion() {
  auto rows = select("PRAGMA user_version;");
  return rows.empty() ? 0 : static_cast<int>(rows[0].readInt("user_version"));
}

void Connection::setUserVersion(int version) {
  // A number we format ourselves; pragmas take no bound arguments.
  executeScript("PRAGMA user_version = " + std::to_string(version) + ";");
}

std::string Connection::cipherVersion() {
  auto rows = select("PRAGMA cipher_version;");
  if (rows.empty() || rows[0].size() == 0 || isNull(rows[0][0])) return {};
  return asString(rows[0][0], "cipher_version");
}

int Connection::addTableUpdateListener(TableUpdateListener listener) {
  int id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void Connection::removeTableUpdateListener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void Connection::markTablesUpdated(const TableSet& tables) {
  pending_.insert(tables.begin(), tables.end());
  afterStatement();
}

void Connection::afterStatement() {
  if (pending_.empty() || notifying_ || !db_ || !sqlite3_get_autocommit(db_)) return;
  TableSet changed;
  changed.swap(pending_);
  notifying_ = true;
  // A listener may add or remove listeners; work on a copy.
  auto listeners = listeners_;
  try {
    for (auto& [id, l] : listeners) l(changed);
  } catch (...) {
    notifying_ = false;
    throw;
  }
  notifying_ = false;
}

void Connection::onUpdate(void* self, int, const char*, const char* table, long long) {
  static_cast<Connection*>(self)->pending_.insert(table);
}

void Connection::onRollback(void* self) { static_cast<Connection*>(self)->pending_.clear(); }

}  // namespace veltra::platform::sql
