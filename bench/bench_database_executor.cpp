// Transactions per second through the executor with change logging (the shared writer worker, the interceptor
// stack, the commit stamping), against the same statements on a bare connection in the calling thread.

#include <benchmark/benchmark.h>

#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

#include <filesystem>
#include <random>

#include "database_bench_support.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/database/database_session_credentials.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/logging/logging.h"

namespace {

namespace fs = std::filesystem;
namespace async = veltra::platform::async;
using namespace veltra::persistence;

const char* const kKey = "bench key";

const std::vector<std::string>& schema() {
  static const std::vector<std::string> statements = [] {
    std::vector<std::string> s = {
        "CREATE TABLE IF NOT EXISTS persistence__change_logs (id INTEGER NOT NULL PRIMARY KEY, creation_date INTEGER "
        "NOT NULL DEFAULT (unixepoch('now', 'subsec') * 1000000), kind TEXT NOT NULL, \"table\" TEXT NOT NULL, "
        "transaction_id INTEGER NULL, object_primary_key TEXT NOT NULL, changes TEXT NOT NULL, version_hash TEXT "
        "NULL, schema_version INTEGER NOT NULL, squashed_at INTEGER NULL)",
        "CREATE TABLE IF NOT EXISTS bench__rows (id INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL, amount REAL)"};
    for (std::string kind : {"INSERT", "UPDATE", "DELETE"}) {
      std::string row = kind == "DELETE" ? "OLD" : "NEW";
      std::string oldV = kind == "INSERT" ? "NULL" : "OLD";
      std::string newV = kind == "DELETE" ? "NULL" : "NEW";
      auto change = [&](const std::string& col) {
        return "'" + col + "', json_object('oldValue', " + (oldV == "NULL" ? oldV : oldV + "." + col) +
               ", 'newValue', " + (newV == "NULL" ? newV : newV + "." + col) + ")";
      };
      s.push_back("CREATE TRIGGER IF NOT EXISTS bench__rows_track_" + kind + " AFTER " + kind +
                  " ON bench__rows BEGIN INSERT INTO persistence__change_logs (schema_version, kind, \"table\", "
                  "changes, object_primary_key) VALUES (19, '" + kind + "', 'bench__rows', json_object(" +
                  change("id") + ", " + change("name") + ", " + change("amount") + "), json_object('id', " + row +
                  ".id)); END");
    }
    return s;
  }();
  return statements;
}

Future<void> createSchema(std::shared_ptr<QueryExecutor> db) {
  for (const auto& sql : schema()) {
    std::string statement = sql;
    co_await db->runCustom(std::move(statement), {});
  }
}

using veltra::bench::Storage;

struct Intake final : ChangeLogsIntake {
  std::size_t count = 0;
  void addChangeLogs(Tsid) override { ++count; }
};

fs::path tempDir(const char* what) {
  std::random_device rd;
  auto p = fs::temp_directory_path() / (std::string("veltra-bench-") + what + "-" + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

template <class T>
T wait(async::Loop& loop, Future<T> f) {
  loop.runUntil([&] { return f.isCompleted(); }, std::chrono::minutes(5));
  return f.result();
}
void wait(async::Loop& loop, Future<void> f) {
  loop.runUntil([&] { return f.isCompleted(); }, std::chrono::minutes(5));
  f.result();
}

Future<void> insertRows(std::shared_ptr<DatabaseHandle> db, std::int64_t first, int rows) {
  for (int i = 0; i < rows; ++i) {
    std::int64_t id = first + i;
    co_await db->insert("INSERT INTO bench__rows (id, name, amount) VALUES (?, ?, ?)",
                        sqlArgs(id, std::string("row"), 1.5 * static_cast<double>(i)));
  }
}

// The same rows written by one job on the writer: one round trip for the whole body.
Future<void> insertRowsInJob(std::shared_ptr<DatabaseHandle> db, std::int64_t first, int rows) {
  std::function<void(const std::shared_ptr<veltra::platform::sql::QueryExecutor>&)> job =
      [first, rows](const std::shared_ptr<veltra::platform::sql::QueryExecutor>& q) {
        for (int i = 0; i < rows; ++i) {
          q->runInsert("INSERT INTO bench__rows (id, name, amount) VALUES (?, ?, ?)",
                       {first + i, std::string("row"), 1.5 * static_cast<double>(i)});
        }
      };
  co_await db->write<void>(std::move(job));
}

void runExecutorTransactions(benchmark::State& state, bool inJob) {
  veltra::platform::logging::LogHub::instance().setLevel(veltra::platform::logging::Level::WARNING);
  const int rows = static_cast<int>(state.range(0));
  auto dir = tempDir("executor");
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto intake = std::make_shared<Intake>();
  DatabaseConnections::Dependencies deps;
  deps.eventBroker = veltra::core::makeEventBroker();
  deps.fileStorage = std::make_shared<Storage>(dir);
  deps.isSecondary = [] { return false; };
  deps.openSetup = createSchema;
  deps.changeLogsIntake = [intake] { return intake; };
  auto connections = DatabaseConnections::create(deps);
  connections->setSessionCredentials({Tsid(1), kKey});
  wait(loop, connections->createDatabaseConnection(DatabaseMode::offline));
  auto executor = std::make_shared<DatabaseExecutor>(true, [connections] { return connections; });

  std::int64_t next = 1;
  for (auto _ : state) {
    std::int64_t first = next;
    next += rows;
    std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [first, rows, inJob](auto db) {
      return inJob ? insertRowsInJob(db, first, rows) : insertRows(db, first, rows);
    };
    wait(loop, executor->transaction<void>(std::move(body)));
  }
  state.counters["transactions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * rows, benchmark::Counter::kIsRate);
  if (static_cast<benchmark::IterationCount>(intake->count) != state.iterations()) state.SkipWithError("not every transaction was stamped");
  wait(loop, connections->closeDatabases());
  fs::remove_all(dir);
}

void BM_ExecutorTransaction(benchmark::State& state) { runExecutorTransactions(state, false); }
void BM_ExecutorJobTransaction(benchmark::State& state) { runExecutorTransactions(state, true); }

void BM_BareConnectionTransaction(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto dir = tempDir("bare");
  {
    auto c = openDatabaseFile((dir / "bare.sqlite").string(), kKey);
    for (const auto& sql : schema()) c->executeScript(sql);
    std::int64_t next = 1;
    for (auto _ : state) {
      c->run("BEGIN IMMEDIATE");
      for (int i = 0; i < rows; ++i) {
        c->run("INSERT INTO bench__rows (id, name, amount) VALUES (?, ?, ?)",
               {next++, std::string("row"), 1.5 * static_cast<double>(i)});
      }
      c->run("COMMIT");
    }
  }
  state.counters["transactions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * rows, benchmark::Counter::kIsRate);
  fs::remove_all(dir);
}

BENCHMARK(BM_ExecutorTransaction)->Arg(1)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecutorJobTransaction)->Arg(1)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareConnectionTransaction)->Arg(1)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
