// Access objects beside the same statements on a bare connection to the same file, alternately, in the same run:
// the time from a commit until the last of 100 watched queries has emitted again (beside one write and the 100
// selects run bare), and a named query of a typical access object (one row by key, 1,000 rows by filter, each
// mapped to rows).
//
// Argument: medium (0 tmpfs, 1 disk).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "database_bench_support.h"
#include "veltra/persistence/database/daos/tags/tags_dao.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
using namespace veltra::persistence;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;

constexpr int kTags = 1000;
constexpr int kWatches = 100;

Tag tagRow(std::int64_t id) {
  return Tag{Tsid(id), "tag " + std::to_string(id), "tag " + std::to_string(id), id,
             veltra::core::DateTime(std::chrono::microseconds(id)), "ACTIVE", Tsid(id % 2 ? 7 : 8)};
}

void fillTags(const std::shared_ptr<sql::QueryExecutor>& q) {
  auto table = DatabaseAccessor::tables().tags();
  for (int i = 1; i <= kTags; ++i) table->insertRow(*q, tagRow(i));
  // What the triggers logged is not what this benchmark measures.
  q->runCustom("DELETE FROM persistence__change_logs");
}

// The i-th watched query: the active tags of one owner from a threshold on, so the 100 statements differ.
const char* const kWatchedSql = "SELECT * FROM tags__tags WHERE owner_id = ? AND id > ? AND status = 'ACTIVE'";
sql::Args watchedArgs(int i) { return {std::int64_t(7), std::int64_t(i * 5)}; }

class WatchingDao : public TagsDao {
 public:
  using TagsDao::TagsDao;
  async::Stream<std::vector<Tag>> watchFrom(int i) const {
    auto table = tags();
    return watchList(query<Tag>(kWatchedSql, watchedArgs(i), {"tags__tags"}, [table](SqlRowRef r) {
      return table->map(r);
    }));
  }
};

// The file with the whole schema and kTags tags, its access object and a bare connection to it.
struct Environment {
  BenchDatabase db;
  std::shared_ptr<WatchingDao> dao;
  std::shared_ptr<sql::Connection> bare;
  std::shared_ptr<sql::QueryExecutor> bareExecutor;
  std::shared_ptr<const TagsTable> table = DatabaseAccessor::tables().tags();

  explicit Environment(Medium medium) : db(medium, "daos", fillTags) {
    dao = db.connections->offlineDatabase->accessObject<WatchingDao>();
    bare = openDatabaseFile(db.file.string(), veltra::bench::kBenchKey);
    bareExecutor = sql::connectionExecutor(bare);
  }
  ~Environment() { bare->close(); }
  // A change-logged transaction through the access object.
  Future<void> touch(std::int64_t colour) {
    std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [colour](std::shared_ptr<DatabaseHandle> h) {
      return h->accessObject<WatchingDao>()->updateTag(Tsid(1), colour, std::nullopt).then([](Tag) {});
    };
    return db.executor->transaction<void>(std::move(body));
  }
};

void BM_WatchedQueriesAfterACommit(benchmark::State& state) {
  auto medium = static_cast<Medium>(state.range(0));
  Environment env(medium);
  async::Loop::Scope scope(env.db.loop);
  auto emitted = std::make_shared<std::vector<int>>(kWatches, 0);
  std::vector<async::StreamSubscription> subs;
  for (int i = 0; i < kWatches; ++i) {
    subs.push_back(env.dao->watchFrom(i).listen(
        [emitted, i](std::vector<Tag>) { ++(*emitted)[static_cast<std::size_t>(i)]; }));
  }
  auto allAt = [&](int n) {
    for (int e : *emitted) {
      if (e < n) return false;
    }
    return true;
  };
  env.db.loop.runUntil([&] { return allAt(1); }, std::chrono::minutes(1));
  veltra::bench::SideBySide timing;
  int round = 1;
  std::int64_t colour = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    ++round;
    timing.engine(state, [&] {
      auto commit = env.touch(++colour);
      env.db.loop.runUntil([&] { return commit.isCompleted() && allAt(round); }, std::chrono::minutes(1));
      commit.result();
    });
    timing.bare([&] {
      env.bare->run("BEGIN IMMEDIATE");
      env.bare->run("UPDATE tags__tags SET color_r_g_b = ? WHERE id = 1", {++colour});
      env.bare->run("COMMIT");
      for (int i = 0; i < kWatches; ++i) {
        rows += env.table->mapAll(env.bareExecutor->runSelect(kWatchedSql, watchedArgs(i))).size();
      }
    });
    // Outside the timing: the bare write's change log is marked as sent, so no engine commit stamps it.
    env.bare->run("UPDATE persistence__change_logs SET transaction_id = 0 WHERE transaction_id IS NULL");
  }
  for (auto& s : subs) s.cancel().ignore();
  env.db.loop.runUntilIdle();
  benchmark::DoNotOptimize(rows);
  if (!allAt(round)) state.SkipWithError("a watch did not emit after every commit");
  timing.report(state, kWatches, "queries/s");
  state.SetLabel(veltra::bench::mediumName(medium));
}

void BM_NamedQueryOneRowByKey(benchmark::State& state) {
  auto medium = static_cast<Medium>(state.range(0));
  Environment env(medium);
  async::Loop::Scope scope(env.db.loop);
  veltra::bench::SideBySide timing;
  std::int64_t id = 0;
  for (auto _ : state) {
    id = id % kTags + 1;
    timing.engine(state, [&] { benchmark::DoNotOptimize(wait(env.db.loop, env.dao->getTag(Tsid(id)))); });
    timing.bare([&] {
      benchmark::DoNotOptimize(env.table->map(sql::singleRow(env.bareExecutor->runSelect(
          "SELECT * FROM \"tags__tags\" WHERE id = ? AND status = ?", {id, std::string("ACTIVE")}))));
    });
  }
  timing.report(state, 1, "queries/s");
  state.SetLabel(veltra::bench::mediumName(medium));
}

void BM_NamedQueryRowsByFilter(benchmark::State& state) {
  auto medium = static_cast<Medium>(state.range(0));
  Environment env(medium);
  async::Loop::Scope scope(env.db.loop);
  veltra::bench::SideBySide timing;
  std::size_t rows = 0;
  std::size_t bareRows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto result = wait(env.db.loop, env.dao->getAllTags());
      rows = result.size();
      benchmark::DoNotOptimize(result);
    });
    timing.bare([&] {
      auto result = env.table->mapAll(
          env.bareExecutor->runSelect("SELECT * FROM \"tags__tags\" WHERE status = ?", {std::string("ACTIVE")}));
      bareRows = result.size();
      benchmark::DoNotOptimize(result);
    });
  }
  if (rows != static_cast<std::size_t>(kTags) || bareRows != rows) state.SkipWithError("wrong row count");
  timing.report(state, kTags, "rows/s");
  state.SetLabel(veltra::bench::mediumName(medium));
}

void daoArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("disk")->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_WatchedQueriesAfterACommit)->Apply(daoArgs)->Arg(0)->Iterations(30);
BENCHMARK(BM_WatchedQueriesAfterACommit)->Apply(daoArgs)->Arg(0)->Iterations(300);
BENCHMARK(BM_WatchedQueriesAfterACommit)->Apply(daoArgs)->Arg(1)->Iterations(30);
BENCHMARK(BM_WatchedQueriesAfterACommit)->Apply(daoArgs)->Arg(1)->Iterations(300);
BENCHMARK(BM_NamedQueryOneRowByKey)->Apply(daoArgs)->Arg(0)->Iterations(1000);
BENCHMARK(BM_NamedQueryOneRowByKey)->Apply(daoArgs)->Arg(0)->Iterations(10000);
BENCHMARK(BM_NamedQueryOneRowByKey)->Apply(daoArgs)->Arg(1)->Iterations(1000);
BENCHMARK(BM_NamedQueryOneRowByKey)->Apply(daoArgs)->Arg(1)->Iterations(10000);
BENCHMARK(BM_NamedQueryRowsByFilter)->Apply(daoArgs)->Arg(0)->Iterations(30);
BENCHMARK(BM_NamedQueryRowsByFilter)->Apply(daoArgs)->Arg(0)->Iterations(300);
BENCHMARK(BM_NamedQueryRowsByFilter)->Apply(daoArgs)->Arg(1)->Iterations(30);
BENCHMARK(BM_NamedQueryRowsByFilter)->Apply(daoArgs)->Arg(1)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
