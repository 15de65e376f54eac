// Statement throughput of the SQL layer: opening a new encrypted file (creating every described table, view and
// trigger) and rows per second inserted into one table with and without the change-log triggers.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "veltra/persistence/database/app_database.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace sql = veltra::platform::sql;
namespace fs = std::filesystem;
using veltra::persistence::AppDatabase;

namespace {

fs::path scratch() {
  auto dir = fs::temp_directory_path() / ("veltra-bench-sql-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

const char* kChangeLogs =
    "CREATE TABLE IF NOT EXISTS persistence__change_logs (id INTEGER NOT NULL PRIMARY KEY, creation_date INTEGER NOT "
    "NULL DEFAULT (unixepoch('now', 'subsec') * 1000000), kind TEXT NOT NULL, \"table\" TEXT NOT NULL, "
    "transaction_id INTEGER NULL, object_primary_key TEXT NOT NULL, changes TEXT NOT NULL, version_hash TEXT NULL, "
    "schema_version INTEGER NOT NULL, squashed_at INTEGER NULL);";

void BM_OpenNewFile(benchmark::State& state) {
  auto dir = scratch();
  int n = 0;
  for (auto _ : state) {
    auto path = (dir / ("open-" + std::to_string(n++) + ".sqlite")).string();
    auto c = sql::Connection::open(path, {.key = "bench-key"});
    AppDatabase db(sql::connectionExecutor(c));
    db.open();
    c->close();
    state.PauseTiming();
    fs::remove(path);
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenNewFile)->Unit(benchmark::kMillisecond);

// Rows inserted one statement each, in transactions of 1000 rows; range(0) = 1 with triggers.
void BM_InsertRows(benchmark::State& state) {
  auto dir = scratch();
  auto path = (dir / ("insert-" + std::to_string(state.range(0)) + ".sqlite")).string();
  auto c = sql::Connection::open(path, {.key = "bench-key"});
  AppDatabase db(sql::connectionExecutor(c));
  auto e = db.executor();
  e->runCustom(std::string(kChangeLogs) +
               "CREATE TABLE bench__rows (id INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL, amount INTEGER, "
               "data BLOB);");
  if (state.range(0)) db.registerLoggingTriggers("bench__rows");
  const sql::Blob data = {0x4C, 0x17, 'k', 0x13, '1'};
  std::int64_t id = 0;
  for (auto _ : state) {
    auto tx = e->beginTransaction();
    for (int i = 0; i < 1000; ++i) {
      ++id;
      tx->runInsert("INSERT INTO bench__rows (id, name, amount, data) VALUES (?, ?, ?, ?);",
                    {id, std::string("row name"), id * 3, data});
    }
    tx->commit();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  c->close();
  fs::remove_all(dir);
}
BENCHMARK(BM_InsertRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
