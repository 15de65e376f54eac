// Squashing 10,000 change logs (1,000 rows of the folder table, 10 committed name updates each, interleaved as
// a user's edits are) beside the same merge done by plain SQL on a bare connection to the same file, in the same
// run: one UPDATE that writes every row's merged change into its newest update and one DELETE of the others,
// in one transaction. The fill is outside both timings and is the same for both. Like the squash, the bare merge
// leaves a record alone where an insert or a delete of it lies among its updates (the squash cuts its updates
// there): without that look the reference would do less than the squash must. It still knows the one column the
// fill changes, where the squash merges whatever columns each change log holds. The fill goes through a third
// connection, so neither merge finds the change logs in its own cache: the squash never does, since the
// application's writer wrote them.
//
// Argument: medium (0 tmpfs, 1 disk).

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "database_bench_support.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/persistence/sync_controller/squash/change_log_squash.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
using namespace veltra::persistence;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;

constexpr int kRows = 1000;
constexpr int kUpdatesPerRow = 10;
constexpr int kLogs = kRows * kUpdatesPerRow;

void fill(sql::Connection& c) {
  c.run("BEGIN IMMEDIATE");
  c.run("DELETE FROM persistence__change_logs");
  std::int64_t id = 0;
  for (int round = 1; round <= kUpdatesPerRow; ++round) {
    for (int row = 1; row <= kRows; ++row) {
      ++id;
      std::string changes = R"({"name":{"oldValue":"v)" + std::to_string(round - 1) + R"(","newValue":"v)" +
                            std::to_string(round) + R"("}})";
      std::string key = R"({"id":)";
      key += std::to_string(row);
      key += '}';
      std::string hash = "h";
      hash += std::to_string(id);
      c.run("INSERT INTO persistence__change_logs (id, kind, \"table\", transaction_id, object_primary_key, changes, "
            "version_hash, schema_version) VALUES (?, 'UPDATE', 'dossier__folder', ?, ?, ?, ?, 19)",
            {id, id, key, changes, hash});
    }
  }
  c.run("COMMIT");
}

std::int64_t count(sql::Connection& c) {
  auto r = c.run("SELECT COUNT(*) AS n FROM persistence__change_logs");
  return r.rows.at(0).readInt("n");
}

// The merge of every row's updates in plain SQL: the newest update of a record takes the oldest old value and
// version hash and its own new value; the others go.
void bareSquash(sql::Connection& c) {
  c.run("BEGIN IMMEDIATE");
  c.run(
      "WITH runs AS (SELECT \"table\" AS t, object_primary_key AS k, schema_version AS s, MIN(id) AS first_id, "
      "MAX(id) AS last_id FROM persistence__change_logs WHERE kind = 'UPDATE' AND transaction_id IS NOT NULL "
      "GROUP BY \"table\", object_primary_key, schema_version HAVING COUNT(*) > 1) "
      "UPDATE persistence__change_logs AS l SET changes = json_object('name', json_object('oldValue', "
      "json_extract(f.changes, '$.name.oldValue'), 'newValue', json_extract(l.changes, '$.name.newValue'))), "
      "version_hash = f.version_hash, squashed_at = unixepoch('now', 'subsec') * 1000000 FROM runs JOIN "
      "persistence__change_logs AS f ON f.id = runs.first_id WHERE l.id = runs.last_id AND NOT EXISTS (SELECT 1 "
      "FROM persistence__change_logs AS b WHERE b.\"table\" = runs.t AND b.object_primary_key = runs.k AND "
      "b.schema_version = runs.s AND b.id > runs.first_id AND b.id < runs.last_id AND b.kind IN ('INSERT', "
      "'DELETE'))");
  c.run(
      "DELETE FROM persistence__change_logs WHERE kind = 'UPDATE' AND transaction_id IS NOT NULL AND squashed_at IS "
      "NULL AND id IN (SELECT l.id FROM persistence__change_logs AS m JOIN persistence__change_logs AS l ON "
      "l.\"table\" = m.\"table\" AND l.object_primary_key = m.object_primary_key AND l.schema_version = "
      "m.schema_version AND l.id < m.id WHERE m.squashed_at IS NOT NULL AND m.kind = 'UPDATE')");
  c.run("COMMIT");
}

void BM_Squash10000ChangeLogs(benchmark::State& state) {
  auto medium = static_cast<Medium>(state.range(0));
  BenchDatabase db(medium, "squash");
  async::Loop::Scope scope(db.loop);
  auto locator = std::make_shared<veltra::platform::locator::Locator>();
  locator->registerSingleton<DatabaseConnections>(db.connections);
  registerChangeLogSquash(locator);
  auto service = locator->get<ChangeLogSquashService>();
  auto bare = openDatabaseFile(db.file.string(), veltra::bench::kBenchKey);
  // The change logs are written by a connection of their own, as the application's writer writes them: each merge
  // then reads them as the squash's connections must, from pages another connection changed, not from the cache
  // of the fill.
  auto filler = openDatabaseFile(db.file.string(), veltra::bench::kBenchKey);
  veltra::bench::SideBySide timing;
  std::int64_t squashed = 0;
  bool same = true;
  for (auto _ : state) {
    fill(*filler);
    timing.engine(state, [&] { squashed = wait(db.loop, service->squash()).squashed; });
    auto engineLeft = count(*filler);
    fill(*filler);
    timing.bare([&] { bareSquash(*bare); });
    same = same && engineLeft == kRows && count(*filler) == kRows && squashed == kLogs - kRows;
  }
  filler->close();
  bare->close();
  if (!same) state.SkipWithError("the two merges left different change logs");
  timing.report(state, kLogs, "logs/s");
  state.SetLabel(veltra::bench::mediumName(medium));
}

BENCHMARK(BM_Squash10000ChangeLogs)->ArgName("disk")->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(0)->Iterations(5);
BENCHMARK(BM_Squash10000ChangeLogs)->ArgName("disk")->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(1)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
