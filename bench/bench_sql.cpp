// Statement throughput of the SQL layer: opening a new encrypted file (creating every described table, view and
// trigger) and rows per second inserted into one table with and without the change-log triggers, beside the same
// rows written through the engine's own interface on a second connection to the same file, alternately; and a
// contains-filter over many names folded by the connection's Unicode folding beside the engine's ASCII lower().

#include <benchmark/benchmark.h>

#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <stdexcept>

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

// The same rows through the engine's interface: one prepared statement, bound and stepped per row.
void bareInsert(sqlite3* db, std::int64_t& id, const sql::Blob& data) {
  static const char* const text = "INSERT INTO bench__rows (id, name, amount, data) VALUES (?, ?, ?, ?);";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < 1000; ++i) {
    ++id;
    sqlite3_bind_int64(stmt, 1, id);
    sqlite3_bind_text(stmt, 2, "row name", -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 3, id * 3);
    sqlite3_bind_blob(stmt, 4, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

// Rows inserted one statement each, in transactions of 1000 rows; range(0) = 1 with triggers.
void BM_InsertRows(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto dir = scratch();
  auto path = (dir / ("insert-" + std::to_string(state.range(0)) + ".sqlite")).string();
  auto c = sql::Connection::open(path, {.key = "bench-key"});
  AppDatabase db(sql::connectionExecutor(c));
  auto e = db.executor();
  e->runCustom(std::string(kChangeLogs) +
               "CREATE TABLE bench__rows (id INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL, amount INTEGER, "
               "data BLOB);");
  if (state.range(0)) db.registerLoggingTriggers("bench__rows");
  auto bare = sql::Connection::open(path, {.key = "bench-key"});
  const sql::Blob data = {0x4C, 0x17, 'k', 0x13, '1'};
  std::int64_t id = 0;
  double layer = 0;
  double direct = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto tx = e->beginTransaction();
    for (int i = 0; i < 1000; ++i) {
      ++id;
      tx->runInsert("INSERT INTO bench__rows (id, name, amount, data) VALUES (?, ?, ?, ?);",
                    {id, std::string("row name"), id * 3, data});
    }
    tx->commit();
    auto t1 = Clock::now();
    bareInsert(bare->handle(), id, data);
    auto t2 = Clock::now();
    layer += std::chrono::duration<double>(t1 - t0).count();
    direct += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  double n = static_cast<double>(state.iterations());
  state.counters["bare_us"] = benchmark::Counter(direct / n * 1e6);
  state.counters["ratio"] = benchmark::Counter(layer > 0 ? direct / layer : 0);
  state.SetItemsProcessed(state.iterations() * 1000);
  bare->close();
  c->close();
  fs::remove_all(dir);
}
BENCHMARK(BM_InsertRows)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRows)->Arg(0)->Arg(1)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

// A data view's contains-filter over 50,000 names: arg 0 picks the folding (0 the engine's lower(), 1 ours),
// arg 1 the names (0 plain ASCII, 1 Portuguese names with accented capitals).
void BM_FilterFolding(benchmark::State& state) {
  const bool ours = state.range(0) == 1;
  const bool accented = state.range(1) == 1;
  auto c = sql::Connection::openInMemory();
  c->execute("CREATE TABLE names (name TEXT)");
  c->execute("BEGIN");
  const char* const plain[] = {"Alvaro Silva", "EVORA FC", "Joao Pereira", "Carla Sousa", "Nuno Gomes"};
  const char* const marked[] = {"Álvaro Silva", "ÉVORA FC", "João Pereira", "Cárla Sousa", "Nuno Gonçalves"};
  for (int i = 0; i < 50000; ++i)
    c->execute("INSERT INTO names VALUES (?)", {std::string(accented ? marked[i % 5] : plain[i % 5]) + " " +
                                                    std::to_string(i)});
  c->execute("COMMIT");
  const std::string fold = ours ? "veltra_casefold" : "lower";
  const std::string query =
      "SELECT count(*) FROM names WHERE " + fold + "(name) LIKE " + fold + "(?) ESCAPE '\\'";
  const sql::Args args{std::string(accented ? "%ÉVORA%" : "%EVORA%")};
  for (auto _ : state) benchmark::DoNotOptimize(c->select(query, args));
  state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_FilterFolding)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
