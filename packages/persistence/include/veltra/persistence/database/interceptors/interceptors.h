#pragma once
// What happens to the change logs that the triggers write: stamped with a version hash and the transaction's
// identifier at the outermost commit (logging connection) or deleted there (unlogged connections), and the
// binding of the outermost transaction to the event scope it runs in.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/persistence/database/database_connection/query_executor.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {
class EventBroker;
}
namespace veltra::platform::logging {
class Logger;
}
namespace veltra::platform::locator {
class Locator;
}
namespace veltra::platform::sql {
class QueryExecutor;
}

namespace veltra::persistence {

using platform::tsid::Tsid;

// The synchronisation's intake of committed local transactions (registered in the persistence locator by the
// synchronisation side).
class ChangeLogsIntake {
 public:
  virtual ~ChangeLogsIntake() = default;
  virtual void addChangeLogs(Tsid transactionId) = 0;
};

// Set by a secondary window to hand committed transactions to the main window. Process-wide.
std::function<void(Tsid)>& onChangeLogsCommitted();

namespace ChangesHash {
// The digest of a change log's old values that the backend compares (the synchronisation's changes hash):
// SHA-1 (lowercase hex) over the values in ascending key order, "transient" left out, each by its text form.
std::string calculateChangesHash(const std::map<std::string, nlohmann::json>& values);
// The text form of one value in that digest.
std::string changeValueText(const nlohmann::json& value);
}  // namespace ChangesHash

class ColumnTypeMetadataService {
 public:
  Future<bool> isJsonbColumn(std::shared_ptr<QueryExecutor> executor, std::string table, std::string column);
  // Column name to declared type; kept for the schema's own tables, read anew for user-defined ones.
  Future<std::map<std::string, std::string>> tableColumnTypes(std::shared_ptr<QueryExecutor> executor,
                                                              std::string table);
  // The same on a worker's connection, for jobs there (thread-safe).
  std::map<std::string, std::string> tableColumnTypes(platform::sql::QueryExecutor& executor, const std::string& table);

 private:
  std::optional<std::map<std::string, std::string>> cached(const std::string& table);
  void remember(const std::string& table, const std::map<std::string, std::string>& types);

  std::mutex mutex_;
  std::map<std::string, std::map<std::string, std::string>> cache_;
};

// The version hash of one change log's changes (a JSON object of {oldValue, newValue} per column): the columns'
// old values, JSON columns by their digest. `isJsonb` tells which columns hold JSON. A change that cannot be logged
// (text that is not UTF-8, a JSON column whose value is not JSON) is an SqlError naming `table` and the column.
std::string versionHashOfChanges(const std::string& table, const std::string& changes,
                                 const std::function<bool(const std::string&)>& isJsonb);
// The same, always through a full JSON parse of the changes: what the fast reading above must agree with.
std::string versionHashOfParsedChanges(const std::string& table, const std::string& changes,
                                       const std::function<bool(const std::string&)>& isJsonb);
// Stamps every change log without a transaction with its version hash and `transactionId`, on a worker's
// connection inside the open transaction; the number stamped.
std::size_t stampChangeLogs(platform::sql::QueryExecutor& executor, ColumnTypeMetadataService& columnTypes,
                            Tsid transactionId);

// Where the identifiers of committed transactions go; null when nothing is listening.
using ChangeLogsIntakeLookup = std::function<std::shared_ptr<ChangeLogsIntake>()>;
using TransactionIdSource = std::function<Tsid()>;

class QueryLogInterceptor final : public QueryInterceptor, public std::enable_shared_from_this<QueryLogInterceptor> {
 public:
  QueryLogInterceptor(std::shared_ptr<ColumnTypeMetadataService> columnTypes, ChangeLogsIntakeLookup intake,
                      TransactionIdSource nextId = {});

  std::shared_ptr<TransactionExecutor> beginTransaction(std::shared_ptr<QueryExecutor> parent) override;
  Future<void> commitTransaction(std::shared_ptr<TransactionExecutor> inner) override;

  static Future<std::vector<SqlRow>> getChangesWithoutTransactionId(std::shared_ptr<QueryExecutor> executor);
  // The version hash of one change-log row: its columns' old values, JSON columns by their digest.
  Future<std::string> calculateVersionHash(std::shared_ptr<QueryExecutor> executor, std::string table,
                                           std::string changes);

 private:
  std::shared_ptr<ColumnTypeMetadataService> columnTypes_;
  ChangeLogsIntakeLookup intake_;
  TransactionIdSource nextId_;
  std::weak_ptr<TransactionExecutor> rootTransaction_;
};

class QueryUnlogInterceptor final : public QueryInterceptor,
                                    public std::enable_shared_from_this<QueryUnlogInterceptor> {
 public:
  explicit QueryUnlogInterceptor(std::string loggerName = "DBUnlogInterceptor");
  ~QueryUnlogInterceptor() override;

  Future<SqlRows> runSelect(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) override;
  Future<std::int64_t> runInsert(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) override;
  Future<std::int64_t> runUpdate(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) override;
  Future<std::int64_t> runDelete(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) override;
  Future<void> runCustom(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) override;
  Future<void> runBatch(std::shared_ptr<QueryExecutor> executor, SqlBatch batch) override;
  Future<void> runJob(std::shared_ptr<QueryExecutor> executor, ConnectionJob job, JobAccess access) override;
  std::shared_ptr<TransactionExecutor> beginTransaction(std::shared_ptr<QueryExecutor> parent) override;
  Future<void> commitTransaction(std::shared_ptr<TransactionExecutor> inner) override;
  Future<void> rollbackTransaction(std::shared_ptr<TransactionExecutor> inner) override;

  // The description of a statement in the log: its text and the shape of its values, never the values.
  static std::string describe(const std::string& sql, const SqlArgs& args);

 private:
  template <class T>
  Future<T> run(std::string description, std::function<Future<T>()> operation);

  std::unique_ptr<platform::logging::Logger> logger_;
  std::weak_ptr<TransactionExecutor> rootTransaction_;
};

class TransactionEventScopeInterceptor final : public QueryInterceptor {
 public:
  explicit TransactionEventScopeInterceptor(std::shared_ptr<core::EventBroker> eventBroker);

  std::shared_ptr<TransactionExecutor> beginTransaction(std::shared_ptr<QueryExecutor> parent) override;
  Future<void> commitTransaction(std::shared_ptr<TransactionExecutor> inner) override;
  Future<void> rollbackTransaction(std::shared_ptr<TransactionExecutor> inner) override;

  std::size_t openScopes() const { return scopes_.size(); }

 private:
  std::shared_ptr<core::EventBroker> eventBroker_;
  std::map<const TransactionExecutor*, Tsid> scopes_;
};

}  // namespace veltra::persistence
