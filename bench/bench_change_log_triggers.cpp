// What the change-log triggers cost a write. Two tables of one shape in the same file opened with the application's
// schema, one with the application's own trigger statements (insert, update, delete) and one without; the same
// writes (500 rows inserted, each updated, then deleted, one transaction and its commit per step) run on each in
// turn. The figure is the share of a written transaction's time that the triggers take, commit included, on memory
// and on the disk (every commit synced).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "database_bench_support.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/platform/sql/connection.h"

namespace {

namespace sql = veltra::platform::sql;
using veltra::bench::Medium;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 500;
const char* const kTracked = "bench__tracked_rows";
const char* const kPlain = "bench__plain_rows";

void createTable(sql::Connection& c, const std::string& name) {
  c.executeScript("CREATE TABLE IF NOT EXISTS '" + name +
                  "' (id INTEGER PRIMARY KEY, name TEXT NOT NULL, goals INTEGER NOT NULL, notes TEXT, "
                  "config JSONB);");
}

void addTriggers(sql::Connection& c, const std::string& name) {
  std::vector<veltra::persistence::Database::TableColumn> columns;
  for (const auto& row : c.select("SELECT * FROM pragma_table_info('" + name + "')")) {
    columns.push_back({row.readString("name"), row.readNullableString("type").value_or(""), row.readInt("pk") > 0});
  }
  for (const char* kind : {"insert", "update", "delete"}) {
    c.executeScript(veltra::persistence::Database::generateTriggerQuery(name, kind, columns));
  }
}

// One round of writes on a table: seconds spent, each step its own transaction and commit.
double writeRound(sql::Connection& c, const std::string& name, std::int64_t firstId) {
  auto t0 = Clock::now();
  c.executeScript("BEGIN IMMEDIATE;");
  for (int i = 0; i < kRows; ++i) {
    c.execute("INSERT INTO '" + name + "' (id, name, goals, notes, config) VALUES (?, ?, ?, ?, jsonb(?))",
              {firstId + i, "Player " + std::to_string(i), std::int64_t(i % 30), std::string("Left foot"),
               std::string(R"({"shirt":)" + std::to_string(i % 99) + "}")});
  }
  c.executeScript("COMMIT;");
  c.executeScript("BEGIN IMMEDIATE;");
  for (int i = 0; i < kRows; ++i) {
    c.execute("UPDATE '" + name + "' SET goals = goals + 1, notes = ? WHERE id = ?",
              {std::string("Right foot"), firstId + i});
  }
  c.executeScript("COMMIT;");
  c.executeScript("BEGIN IMMEDIATE;");
  c.execute("DELETE FROM '" + name + "' WHERE id >= ? AND id < ?", {firstId, firstId + kRows});
  c.executeScript("COMMIT;");
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ChangeLogTriggerShare(benchmark::State& state) {
  const auto medium = static_cast<Medium>(state.range(0));
  veltra::bench::BenchDatabase db(medium, "change-log-triggers");
  auto bare = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  createTable(*bare, kTracked);
  createTable(*bare, kPlain);
  addTriggers(*bare, kTracked);
  std::int64_t logsBefore = bare->select("SELECT count(*) AS n FROM persistence__change_logs").front().readInt("n");
  // Once each untimed: the statements are prepared and the file has grown before the figures start.
  writeRound(*bare, kTracked, 0);
  writeRound(*bare, kPlain, 0);
  double tracked = 0, plain = 0;
  std::int64_t next = kRows;
  for (auto _ : state) {
    double t = writeRound(*bare, kTracked, next);
    double p = writeRound(*bare, kPlain, next);
    next += kRows;
    tracked += t;
    plain += p;
    state.SetIterationTime(t);
  }
  std::int64_t logs = bare->select("SELECT count(*) AS n FROM persistence__change_logs").front().readInt("n") - logsBefore;
  bare->close();
  // Three logs per row and round: its insert, its update and its delete.
  if (logs != 3 * kRows * (static_cast<std::int64_t>(state.iterations()) + 1)) {
    state.SkipWithError("the triggers did not log every write");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["with_triggers_ms"] = tracked / n * 1000;
  state.counters["without_ms"] = plain / n * 1000;
  state.counters["ratio"] = tracked > 0 ? plain / tracked : 0;
  state.counters["trigger_share"] = tracked > 0 ? (tracked - plain) / tracked : 0;
  state.SetLabel(veltra::bench::mediumName(medium));
}
BENCHMARK(BM_ChangeLogTriggerShare)->ArgName("disk")->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
