// Server events applied per second: 1,000 events of 10 tag rows each, applied to the offline database by the data
// sync processor (one transaction per event, its order checks, the last applied event stored), beside a bare
// connection to the same file writing the same rows the plain way in the same run: per event one transaction of
// 10 INSERTs and the update of the last applied event. The events are read from their JSON before the timing;
// the rows are cleared between the runs, outside both timings.
//
// Argument: medium (0 tmpfs, 1 disk).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "database_bench_support.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/platform/sql/connection.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
using namespace veltra::persistence;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;

constexpr int kEvents = 1000;
constexpr int kRowsPerEvent = 10;

std::int64_t rowId(int event, int row) { return std::int64_t(event) * kRowsPerEvent + row + 1; }
std::string nameOf(int event, int row) { return "tag-" + std::to_string(rowId(event, row)); }

std::vector<std::shared_ptr<const DatabaseUserTransactionChangesEvent>> makeEvents() {
  std::vector<std::shared_ptr<const DatabaseUserTransactionChangesEvent>> events;
  events.reserve(kEvents);
  for (int e = 0; e < kEvents; ++e) {
    std::string payload;
    for (int r = 0; r < kRowsPerEvent; ++r) {
      payload += (r ? "," : "") + std::string(R"({"header":{"generationSource":"USER"},"payload":{"table":"tags__tags",)") +
                 R"("action":"UPSERT","primaryKey":{"id":)" + std::to_string(rowId(e, r)) +
                 R"(},"fields":{"display_name":")" + nameOf(e, r) + R"(","normalized_name":")" + nameOf(e, r) +
                 R"(","color_r_g_b":255,"creation_date":1700000000000000,"owner_id":9}}})";
    }
    auto json = parseExactJson(R"({"header":{"originUserId":1,"originDeviceId":"other"},"userEventId":)" +
                               std::to_string(e + 1) + R"(,"eventType":"DATABASE_CHANGES","payload":[)" + payload +
                               "]}");
    events.push_back(DatabaseUserTransactionChangesEvent::fromJson(json));
  }
  return events;
}

void reset(sql::Connection& c) {
  c.run("BEGIN IMMEDIATE");
  c.run("DELETE FROM tags__tags");
  c.run("DELETE FROM persistence__change_logs");
  c.run("UPDATE last_user_sync_events SET user_event_id = 0 WHERE id = 1");
  c.run("COMMIT");
}

std::int64_t scalar(sql::Connection& c, const std::string& statement) {
  return c.run(statement).rows.at(0).readInt("n");
}

void bareApply(sql::Connection& c) {
  for (int e = 0; e < kEvents; ++e) {
    c.run("BEGIN IMMEDIATE");
    for (int r = 0; r < kRowsPerEvent; ++r) {
      c.run("INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) VALUES "
            "(?, ?, ?, 255, 1700000000000000, 9)",
            {rowId(e, r), nameOf(e, r), nameOf(e, r)});
    }
    c.run("UPDATE last_user_sync_events SET user_event_id = ? WHERE id = 1", {std::int64_t(e + 1)});
    c.run("COMMIT");
  }
}

void BM_ApplyServerEvents(benchmark::State& state) {
  auto medium = static_cast<Medium>(state.range(0));
  BenchDatabase db(medium, "sync");
  async::Loop::Scope scope(db.loop);
  auto connections = db.connections;
  DataSyncProcessor::Dependencies deps;
  deps.databaseExecutor = std::make_shared<DatabaseExecutor>(false, [connections] { return connections; });
  deps.databaseExecutor->databaseMode = DatabaseMode::offline;
  deps.deviceId = "bench";
  auto processor = std::make_shared<DataSyncProcessor>(deps);
  const auto events = makeEvents();
  auto bare = openDatabaseFile(db.file.string(), veltra::bench::kBenchKey);
  const std::int64_t rows = std::int64_t(kEvents) * kRowsPerEvent;
  veltra::bench::SideBySide timing;
  bool same = true;
  for (auto _ : state) {
    reset(*bare);
    timing.engine(state, [&] {
      for (const auto& e : events) wait(db.loop, processor->processDatabaseUserChangesEvent(e));
    });
    same = same && scalar(*bare, "SELECT COUNT(*) AS n FROM tags__tags") == rows &&
           scalar(*bare, "SELECT user_event_id AS n FROM last_user_sync_events WHERE id = 1") == kEvents &&
           scalar(*bare, "SELECT COUNT(*) AS n FROM persistence__change_logs") == 0;
    reset(*bare);
    timing.bare([&] { bareApply(*bare); });
    same = same && scalar(*bare, "SELECT COUNT(*) AS n FROM tags__tags") == rows;
  }
  bare->close();
  if (!same) state.SkipWithError("the engine and the bare connection left different rows");
  timing.report(state, kEvents, "events/s");
  state.SetLabel(veltra::bench::mediumName(medium));
}

BENCHMARK(BM_ApplyServerEvents)->ArgName("disk")->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(0)->Iterations(5);
BENCHMARK(BM_ApplyServerEvents)->ArgName("disk")->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(1)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
