#pragma once
// A diagnostic aid on the change-logging connection outside production: counts the writes per record and warns
// when one record is written more than three times within 500 ms. It never refuses or changes a statement.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/persistence/database/database_connection/query_executor.h"

namespace veltra::platform::logging {
class Logger;
}

namespace veltra::persistence {

class SqlStatementParser {
 public:
  std::optional<std::string> extractTableName(const std::string& sql) const;
  int countSetClauseArgs(const std::string& sql) const;
  std::map<std::string, int> parseWhereClauseColumnPositions(const std::string& sql) const;
};

class PrimaryKeyTableMetadataService {
 public:
  // The table's primary-key columns in ascending text order; cached once found.
  Future<std::vector<std::string>> getTablePrimaryKeyMetadata(std::shared_ptr<QueryExecutor> executor,
                                                              std::string table);

 private:
  std::map<std::string, std::vector<std::string>> cache_;
};

using KeyValues = std::map<std::string, SqlValue>;

class PrimaryKeyExtractor : public std::enable_shared_from_this<PrimaryKeyExtractor> {
 public:
  PrimaryKeyExtractor(std::shared_ptr<PrimaryKeyTableMetadataService> metadata,
                      std::shared_ptr<SqlStatementParser> parser);
  ~PrimaryKeyExtractor();

  Future<std::optional<KeyValues>> extractPrimaryKeyValues(std::shared_ptr<QueryExecutor> executor, std::string table,
                                                           std::string sql, SqlArgs arguments);
  std::optional<KeyValues> extractPrimaryKeyValuesFromUpsert(const std::string& table, const std::string& sql,
                                                             const SqlArgs& arguments,
                                                             const std::vector<std::string>& keyColumns) const;

 private:
  std::unique_ptr<platform::logging::Logger> logger_;
  std::shared_ptr<PrimaryKeyTableMetadataService> metadata_;
  std::shared_ptr<SqlStatementParser> parser_;
};

struct UpdateRecordKey {
  std::string table;
  KeyValues keyValues;
  bool operator<(const UpdateRecordKey& o) const;
  bool operator==(const UpdateRecordKey& o) const = default;
  std::string toString() const;
};

class UpdateFrequencyMonitor {
 public:
  using Clock = std::function<std::int64_t()>;  // UTC milliseconds since the epoch
  explicit UpdateFrequencyMonitor(Clock clock = {});
  ~UpdateFrequencyMonitor();

  static constexpr std::int64_t kTimeWindowMs = 500;
  static constexpr std::size_t kMaxUpdatesPerWindow = 3;

  // Whether the warning was logged.
  bool recordUpdate(const std::string& table, const KeyValues& keyValues);

 private:
  Clock clock_;
  std::unique_ptr<platform::logging::Logger> logger_;
  std::map<UpdateRecordKey, std::vector<std::int64_t>> updates_;
  std::int64_t lastUpdate_ = 0;
};

class QueryUpdateMonitorInterceptor final : public QueryInterceptor,
                                            public std::enable_shared_from_this<QueryUpdateMonitorInterceptor> {
 public:
  QueryUpdateMonitorInterceptor(std::shared_ptr<SqlStatementParser> parser,
                                std::shared_ptr<PrimaryKeyExtractor> extractor,
                                std::shared_ptr<UpdateFrequencyMonitor> monitor);
  ~QueryUpdateMonitorInterceptor() override;

  Future<SqlRows> runSelect(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) override;
  Future<std::int64_t> runInsert(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) override;
  Future<std::int64_t> runUpdate(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) override;
  Future<void> runCustom(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args) override;

  // Never fails: every problem is logged.
  Future<void> monitorUpdate(std::shared_ptr<QueryExecutor> executor, std::string sql, SqlArgs args);
  static bool shouldSkipMonitoring(const std::string& lowerTrimmed);

 private:
  std::unique_ptr<platform::logging::Logger> logger_;
  std::shared_ptr<SqlStatementParser> parser_;
  std::shared_ptr<PrimaryKeyExtractor> extractor_;
  std::shared_ptr<UpdateFrequencyMonitor> monitor_;
};

}  // namespace veltra::persistence
