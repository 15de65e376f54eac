// Transactions through the executor with change logging (the window's lock, the shared writer worker, the
// interceptor stack, the stamping at commit) on a file made by the application's schema code, each one beside the
// same rows written by a bare connection to the same file, alternately, in the same run.
//
// Arguments: medium (0 tmpfs, 1 disk), rows per transaction, form (0 one statement each, 1 one job on the writer).
// The iteration counts differ tenfold per row count: a figure that grows with them would show work that grows
// with the change log.

#include <benchmark/benchmark.h>

#include "database_bench_support.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace {

namespace async = veltra::platform::async;
using namespace veltra::persistence;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;

const char* const kInsert = "INSERT INTO bench__rows (id, name, amount) VALUES (?, ?, ?)";

// The benchmark's table, with the change-log triggers the application gives every table of its own.
void createBenchTable(const std::shared_ptr<veltra::platform::sql::QueryExecutor>& q) {
  q->runCustom("CREATE TABLE IF NOT EXISTS bench__rows (id INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL, amount REAL)");
  AppDatabase(q).registerLoggingTriggers("bench__rows");
}

Future<void> insertRows(std::shared_ptr<DatabaseHandle> db, std::int64_t first, int rows) {
  for (int i = 0; i < rows; ++i) {
    co_await db->insert(kInsert, sqlArgs(first + i, std::string("row"), 1.5 * static_cast<double>(i)));
  }
}

// The same rows written by one job on the writer: one round trip for the whole body.
Future<void> insertRowsInJob(std::shared_ptr<DatabaseHandle> db, std::int64_t first, int rows) {
  std::function<void(const std::shared_ptr<veltra::platform::sql::QueryExecutor>&)> job =
      [first, rows](const std::shared_ptr<veltra::platform::sql::QueryExecutor>& q) {
        for (int i = 0; i < rows; ++i) q->runInsert(kInsert, {first + i, std::string("row"), 1.5 * static_cast<double>(i)});
      };
  co_await db->write<void>(std::move(job));
}

void BM_Transaction(benchmark::State& state) {
  auto medium = static_cast<Medium>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  const bool inJob = state.range(2) != 0;
  BenchDatabase env(medium, "executor", createBenchTable);
  async::Loop::Scope scope(env.loop);
  auto bare = openDatabaseFile(env.file.string(), veltra::bench::kBenchKey);
  veltra::bench::SideBySide timing;
  std::int64_t next = 1;
  for (auto _ : state) {
    std::int64_t first = next;
    next += rows;
    timing.engine(state, [&] {
      std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [first, rows, inJob](auto db) {
        return inJob ? insertRowsInJob(db, first, rows) : insertRows(db, first, rows);
      };
      veltra::bench::wait(env.loop, env.executor->transaction<void>(std::move(body)));
    });
    timing.bare([&] {
      bare->run("BEGIN IMMEDIATE");
      for (int i = 0; i < rows; ++i) bare->run(kInsert, {next++, std::string("row"), 1.5 * static_cast<double>(i)});
      bare->run("COMMIT");
    });
    // Outside the timing: the bare rows' change logs are marked as sent, so no engine commit stamps them.
    bare->run("UPDATE persistence__change_logs SET transaction_id = 0 WHERE transaction_id IS NULL");
  }
  bare->close();
  timing.report(state, rows, "rows/s");
  state.SetLabel(std::string(veltra::bench::mediumName(medium)) + (inJob ? " job" : " statements"));
  if (static_cast<benchmark::IterationCount>(env.intake->count) != state.iterations()) {
    state.SkipWithError("not every transaction was stamped");
  }
}

void transactionArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"disk", "rows", "job"});
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({0, 1, 0})->Iterations(300);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({0, 1, 0})->Iterations(3000);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({0, 100, 0})->Iterations(30);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({0, 100, 0})->Iterations(300);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({0, 100, 1})->Iterations(30);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({0, 100, 1})->Iterations(300);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({1, 1, 0})->Iterations(100);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({1, 1, 0})->Iterations(1000);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({1, 100, 0})->Iterations(20);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({1, 100, 0})->Iterations(200);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({1, 100, 1})->Iterations(20);
BENCHMARK(BM_Transaction)->Apply(transactionArgs)->Args({1, 100, 1})->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
