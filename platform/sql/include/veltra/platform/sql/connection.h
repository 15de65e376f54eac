#pragma once
// One connection to an encrypted database file. The key goes through the engine's key API (a passphrase, or the
// raw-key form x'<64 hex digits>'), never into SQL text, so no statement that a logger sees carries it.
// A connection belongs to one thread at a time.

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "veltra/platform/sql/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace veltra::platform::sql {

struct OpenOptions {
  std::string key;             // empty: a plaintext file
  int busyTimeoutMs = 5000;
  bool wal = true;             // journal_mode=WAL (ignored for in-memory databases)
  bool create = true;          // create the file when it is missing
  bool readOnly = false;
};

// Creates the file empty and readable by its owner only, unless it exists (a database, an attached one or the
// target of VACUUM INTO may start as an empty file). Connection::open does it for every file it creates.
void createPrivateDatabaseFile(const std::string& path);

using TableSet = std::set<std::string>;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Opens and keys the file, checks that the key reads it, and applies the busy time-out and WAL.
  // A wrong key fails with DatabaseKeyError; any other failure with SqlError.
  static std::shared_ptr<Connection> open(const std::string& path, const OpenOptions& options = {});
  static std::shared_ptr<Connection> openInMemory(const OpenOptions& options = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void close();
  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // Statements. Every argument is bound; nothing is spliced into the text.
  std::vector<Row> select(const std::string& sql, const Args& args = {});
  // Any one statement, with what it returned and what it changed (0 for a statement that writes nothing).
  struct Result {
    std::shared_ptr<const std::vector<std::string>> columns;
    std::vector<Row> rows;
    std::int64_t changes = 0;
    std::int64_t lastInsertRowId = 0;
  };
  Result run(const std::string& sql, const Args& args = {});
  // The values of one result row as the engine holds them, valid during the call that receives them only.
  class Cells {
   public:
    enum class Type { null, integer, real, text, blob };
    explicit Cells(sqlite3_stmt* stmt, const std::shared_ptr<const std::vector<std::string>>& columns)
        : stmt_(stmt), columns_(columns), types_(columns->size(), kUnread) {}
    std::size_t size() const { return columns_->size(); }
    const std::shared_ptr<const std::vector<std::string>>& columns() const { return columns_; }
    // A cell's type as stepped, asked of the engine once a row: readers that check a cell's type before reading
    // it (a row's size, then its values) ask again for every cell.
    Type type(std::size_t i) const;
    std::int64_t integer(std::size_t i) const;
    double real(std::size_t i) const;
    std::string_view text(std::size_t i) const;
    std::basic_string_view<std::uint8_t> blob(std::size_t i) const;
    // The length of a text or blob cell, without reading it; 0 for any other.
    std::size_t bytes(std::size_t i) const;
    // The table column a result column reads, or null for an expression; its declared name otherwise.
    const char* originName(std::size_t i) const;
    const char* declaredName(std::size_t i) const;

   private:
    friend class Connection;
    static constexpr signed char kUnread = -1;
    // The next row is stepped: its types are unread.
    void nextRow() { std::fill(types_.begin(), types_.end(), kUnread); }

    sqlite3_stmt* stmt_;
    const std::shared_ptr<const std::vector<std::string>>& columns_;
    mutable std::vector<signed char> types_;
  };
  // run, handing each row to `onRow` as it is stepped instead of collecting it: a caller with its own row type
  // converts the engine's values once. The result's rows stay empty.
  Result each(const std::string& sql, const Args& args, const std::function<void(const Cells&)>& onRow);
  // each, with every row handed over as the Row that select gives, in one object refilled in place: once its
  // buffers have grown, a row costs no allocation. The row is valid during the call that receives it only.
  Result eachRow(const std::string& sql, const Args& args, const std::function<void(const Row&)>& onRow);
  // Runs a statement and returns the number of rows it changed.
  int execute(const std::string& sql, const Args& args = {});
  // Runs an insert and returns the row id of the last inserted row.
  std::int64_t insert(const std::string& sql, const Args& args = {});
  // Runs one or more statements without arguments.
  void executeScript(const std::string& sql);

  bool inTransaction() const;  // the engine is not in autocommit mode
  std::int64_t lastInsertRowId() const;
  int userVersion();
  void setUserVersion(int version);
  // "pragma cipher_version": empty when the engine has no encryption.
  std::string cipherVersion();

  // Called with the tables that a committed write changed (rows written by triggers included), after the
  // commit; on the connection's thread.
  using TableUpdateListener = std::function<void(const TableSet&)>;
  int addTableUpdateListener(TableUpdateListener listener);
  void removeTableUpdateListener(int id);
  // For writes the engine does not report (tables without row ids): noted like any other change.
  void markTablesUpdated(const TableSet& tables);

  // Sees the text of every statement run (never its arguments, never the key).
  void setStatementLogger(std::function<void(const std::string&)> logger) { logger_ = std::move(logger); }

  sqlite3* handle() const { return db_; }

  // Bookkeeping of the transaction executors: the depth of the open transaction (0: none).
  int transactionDepth() const { return depth_; }
  void setTransactionDepth(int depth) { depth_ = depth; }

 private:
  Connection() = default;
  sqlite3_stmt* prepared(const std::string& sql);
  void bindAll(sqlite3_stmt* stmt, const Args& args, const std::string& sql);
  void afterStatement();
  [[noreturn]] void fail(int rc, const std::string& sql);

  static void onUpdate(void* self, int op, const char* dbName, const char* table, long long rowid);
  static void onRollback(void* self);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::vector<std::pair<std::string, sqlite3_stmt*>> cache_;
  TableSet pending_;
  std::vector<std::pair<int, TableUpdateListener>> listeners_;
  int nextListener_ = 1;
  int depth_ = 0;
  bool notifying_ = false;
  std::function<void(const std::string&)> logger_;
};

}  // namespace veltra::platform::sql
