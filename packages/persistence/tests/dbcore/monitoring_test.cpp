// Update-frequency monitoring: statement parsing, key extraction and the counting window.

#include <gtest/gtest.h>

#include "veltra/persistence/database/monitoring/monitoring.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {
namespace {

namespace async = platform::async;
using platform::logging::Level;
using platform::logging::LogHub;
using platform::logging::LogRecord;

// Answers the table-information question with the configured key columns and records every statement.
class FakeExecutor final : public QueryExecutor {
 public:
  std::map<std::string, std::vector<std::pair<std::string, int>>> tables;  // table -> (column, pk)
  std::vector<std::string> statements;
  bool failPragma = false;

  Future<void> ensureOpen() override { return Future<void>::value(); }
  Future<SqlRows> runSelect(std::string sql, SqlArgs) override {
    statements.push_back(sql);
    SqlRows rows;
    auto at = sql.find("pragma_table_info('");
    if (at == std::string::npos) return Future<SqlRows>::value(rows);
    if (failPragma) return Future<SqlRows>::failWith(SqlError("disk I/O error"));
    std::string table = sql.substr(at + 19, sql.find('\'', at + 19) - at - 19);
    auto names = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"name", "pk"});
    rows.columns = names;
    for (auto& [column, pk] : tables[table]) rows.rows.push_back(SqlRow{names, {column, std::int64_t(pk)}});
    return Future<SqlRows>::value(rows);
  }
  Future<std::int64_t> runInsert(std::string sql, SqlArgs) override { return record(sql); }
  Future<std::int64_t> runUpdate(std::string sql, SqlArgs) override { return record(sql); }
  Future<std::int64_t> runDelete(std::string sql, SqlArgs) override { return record(sql); }
  Future<void> runCustom(std::string sql, SqlArgs) override {
    statements.push_back(sql);
    return Future<void>::value();
  }
  Future<void> runBatch(SqlBatch) override { return Future<void>::value(); }
  std::shared_ptr<TransactionExecutor> beginTransaction() override { return nullptr; }
  Future<void> close() override { return Future<void>::value(); }

 private:
  Future<std::int64_t> record(const std::string& sql) {
    statements.push_back(sql);
    return Future<std::int64_t>::value(1);
  }
};

struct Logs {
  Logs() {
    previous = LogHub::instance().level();
    LogHub::instance().setLevel(Level::ALL);
    id = LogHub::instance().addListener([this](const LogRecord& r) { records.push_back(r); });
  }
  ~Logs() {
    LogHub::instance().removeListener(id);
    LogHub::instance().setLevel(previous);
  }
  bool has(Level level, const std::string& start) const {
    return std::any_of(records.begin(), records.end(),
                       [&](const LogRecord& r) { return r.level == level && r.message.rfind(start, 0) == 0; });
  }
  Level previous = Level::INFO;
  platform::logging::ListenerId id = 0;
  std::vector<LogRecord> records;
};

TEST(SqlStatementParserTest, TableNamesSetArgumentsAndWherePositions) {
  SqlStatementParser parser;
  struct Case {
    std::string sql;
    std::optional<std::string> table;
    int setArgs;
    std::map<std::string, int> positions;
  };
  std::vector<Case> cases = {
      {"UPDATE t SET a = ?, b = ? WHERE id = ?", "t", 2, {{"id", 0}}},
      {"  update \"quoted_table\" set a = ? where \"x\" = ? AND y=?;", "quoted_table", 1, {{"x", 0}, {"y", 1}}},
      {"INSERT INTO `items` (id, name) VALUES (?, ?)", "items", 0, {}},
      {"INSERT INTO items(id) VALUES (?)", "items(id)", 0, {}},
      {"UPDATE t SET a = ?", "t", 1, {}},
      {"UPDATE t", std::nullopt, 0, {}},
      {"DELETE FROM t WHERE id = ?", std::nullopt, 0, {{"id", 0}}},
      {"UPDATE t SET a = ? WHERE id = ? OR id = ?", "t", 1, {{"id", 1}}},
      {"UPDATE t SET a = ? WHERE id = 5", "t", 1, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(parser.extractTableName(c.sql), c.table);
    EXPECT_EQ(parser.countSetClauseArgs(c.sql), c.setArgs);
    EXPECT_EQ(parser.parseWhereClauseColumnPositions(c.sql), c.positions);
  }
}

TEST(UpdateFrequencyMonitorTest, WarnsOnTheFourthWriteOfOneRecordWithinTheWindow) {
  Logs logs;
  std::int64_t now = 1'000'000;
  UpdateFrequencyMonitor monitor([&] { return now; });
  KeyValues key{{"id", std::int64_t(7)}};
  EXPECT_FALSE(monitor.recordUpdate("t", key));
  now += 100;
  EXPECT_FALSE(monitor.recordUpdate("t", key));
  now += 100;
  EXPECT_FALSE(monitor.recordUpdate("t", key));
  // Another record does not count for this one.
  EXPECT_FALSE(monitor.recordUpdate("t", {{"id", std::int64_t(8)}}));
  now += 100;
  EXPECT_TRUE(monitor.recordUpdate("t", key));
  EXPECT_TRUE(std::any_of(logs.records.begin(), logs.records.end(), [](const LogRecord& r) {
    return r.level == Level::WARNING && r.message.find(": 4 updates in the last 500 ms.") != std::string::npos;
  }));

  // A fourth write 600 ms after the first of a new burst is not a burst.
  now += 10'000;
  KeyValues other{{"id", std::int64_t(9)}};
  EXPECT_FALSE(monitor.recordUpdate("t", other));
  now += 200;
  EXPECT_FALSE(monitor.recordUpdate("t", other));
  now += 200;
  EXPECT_FALSE(monitor.recordUpdate("t", other));
  now += 200;
  EXPECT_FALSE(monitor.recordUpdate("t", other));
}

class MonitorInterceptorTest : public async::testing::LoopFixture {
 protected:
  MonitorInterceptorTest() {
    executor->tables["t"] = {{"id", 1}, {"a", 0}, {"b", 0}};
    executor->tables["pairs"] = {{"right_id", 2}, {"left_id", 1}, {"v", 0}};
  }
  std::shared_ptr<FakeExecutor> executor = std::make_shared<FakeExecutor>();
  std::int64_t now = 5'000'000;
  std::shared_ptr<UpdateFrequencyMonitor> monitor =
      std::make_shared<UpdateFrequencyMonitor>([this] { return now; });
  std::shared_ptr<SqlStatementParser> parser = std::make_shared<SqlStatementParser>();
  std::shared_ptr<PrimaryKeyTableMetadataService> metadata = std::make_shared<PrimaryKeyTableMetadataService>();
  std::shared_ptr<PrimaryKeyExtractor> extractor = std::make_shared<PrimaryKeyExtractor>(metadata, parser);
  std::shared_ptr<QueryUpdateMonitorInterceptor> interceptor =
      std::make_shared<QueryUpdateMonitorInterceptor>(parser, extractor, monitor);
};

TEST_F(MonitorInterceptorTest, KeysComeFromTheWhereClauseAfterTheSetArgumentsOrFromTheUpsertColumns) {
  auto keys = await(extractor->extractPrimaryKeyValues(executor, "t", "UPDATE t SET a = ?, b = ? WHERE id = ?",
                                                      sqlArgs(std::int64_t(1), std::int64_t(2), std::int64_t(7))));
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (KeyValues{{"id", std::int64_t(7)}}));

  auto upsert = await(extractor->extractPrimaryKeyValues(
      executor, "pairs",
      "INSERT INTO pairs (\"left_id\", right_id, v) VALUES (?, ?, ?) ON CONFLICT (left_id, right_id) DO UPDATE SET v "
      "= excluded.v",
      sqlArgs(std::int64_t(3), std::int64_t(4), std::string("x"))));
  ASSERT_TRUE(upsert);
  EXPECT_EQ(*upsert, (KeyValues{{"left_id", std::int64_t(3)}, {"right_id", std::int64_t(4)}}));

  // Key columns are read once per table.
  auto pragmas = std::count_if(executor->statements.begin(), executor->statements.end(),
                               [](const std::string& s) { return s.find("pragma_table_info('t')") != std::string::npos; });
  await(extractor->extractPrimaryKeyValues(executor, "t", "UPDATE t SET a = ? WHERE id = ?",
                                           sqlArgs(std::int64_t(1), std::int64_t(8))));
  EXPECT_EQ(std::count_if(executor->statements.begin(), executor->statements.end(),
                          [](const std::string& s) { return s.find("pragma_table_info('t')") != std::string::npos; }),
            pragmas);

  // Out of range and null key values give nothing.
  EXPECT_FALSE(await(extractor->extractPrimaryKeyValues(executor, "t", "UPDATE t SET a = ?, b = ? WHERE id = ?",
                                                        sqlArgs(std::int64_t(1), std::int64_t(2)))));
  EXPECT_FALSE(await(extractor->extractPrimaryKeyValues(executor, "t", "UPDATE t SET a = ? WHERE id = ?",
                                                        sqlArgs(std::int64_t(1), nullptr))));
}

TEST_F(MonitorInterceptorTest, StatementsAlwaysRunAndOnlyUpdatesAreCounted) {
  Logs logs;
  auto run = [&](std::string sql, SqlArgs args) {
    await(interceptor->runUpdate(executor, sql, std::move(args)));
    EXPECT_EQ(executor->statements.back(), sql);
  };
  for (int i = 0; i < 4; ++i) {
    now += 50;
    run("UPDATE t SET a = ? WHERE id = ?", sqlArgs(std::int64_t(i), std::int64_t(7)));
  }
  EXPECT_TRUE(logs.has(Level::WARNING, "UpdateFrequencyMonitor: High-frequency updates detected for record"));

  // A key compared with a literal cannot be counted; the statement still runs.
  run("UPDATE t SET a = ? WHERE id = 7", sqlArgs(std::int64_t(1)));
  EXPECT_TRUE(logs.has(Level::FINE, "UpdateFrequencyMonitor No primary key values extracted for "));

  // Schema statements and plain inserts are not looked at.
  auto before = executor->statements.size();
  await(interceptor->runCustom(executor, "CREATE TABLE x (id INTEGER)", {}));
  await(interceptor->runCustom(executor, "ALTER TABLE t ADD COLUMN c TEXT", {}));
  await(interceptor->runInsert(executor, "INSERT INTO t (id) VALUES (?)", sqlArgs(std::int64_t(1))));
  EXPECT_EQ(executor->statements.size(), before + 3);

  // A failing key lookup is logged at severe level and the statement runs all the same.
  executor->failPragma = true;
  run("UPDATE other SET a = ? WHERE id = ?", sqlArgs(std::int64_t(1), std::int64_t(2)));
  EXPECT_TRUE(logs.has(Level::SEVERE, "UpdateFrequencyMonitor - Error monitoring update: "));
}

}  // namespace
}  // namespace veltra::persistence
