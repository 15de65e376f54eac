// Access objects against the same statements on a bare connection in the calling thread: the time from a commit
// until the last of 100 watched queries has emitted again (against one write and the 100 selects run bare), and a
// named query of a typical access object (one row by key, 1,000 rows by filter, each mapped to rows).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "database_bench_support.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/database/database_session_credentials.h"
#include "veltra/persistence/database/daos/tags/tags_dao.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace {

namespace fs = std::filesystem;
namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
using namespace veltra::persistence;

const char* const kKey = "bench key";
constexpr int kTags = 1000;
constexpr int kWatches = 100;

using veltra::bench::Medium;
using veltra::bench::scratchDir;
using veltra::bench::wait;

Tag tagRow(std::int64_t id) {
  return Tag{Tsid(id), "tag " + std::to_string(id), "tag " + std::to_string(id), id,
             veltra::core::DateTime(std::chrono::microseconds(id)), "ACTIVE", Tsid(id % 2 ? 7 : 8)};
}

// The i-th watched query: the active tags of one owner from a threshold on, so the 100 statements differ.
std::string watchedSql() { return "SELECT * FROM tags__tags WHERE owner_id = ? AND id > ? AND status = 'ACTIVE'"; }
sql::Args watchedArgs(int i) { return {std::int64_t(7), std::int64_t(i * 5)}; }

class WatchingDao : public TagsDao {
 public:
  using TagsDao::TagsDao;
  async::Stream<std::vector<Tag>> watchFrom(int i) const {
    auto table = tags();
    return watchList(query<Tag>(watchedSql(), watchedArgs(i), {"tags__tags"}, [table](SqlRowRef r) {
      return table->map(r);
    }));
  }
};

// One window on one encrypted file with the whole schema and kTags tags.
struct Fixture {
  fs::path dir = scratchDir(Medium::tmpfs, "daos");
  async::Loop loop;
  std::optional<async::Loop::Scope> scope;
  std::shared_ptr<DatabaseConnections> connections;
  std::shared_ptr<DatabaseExecutor> executor;

  Fixture() {
    veltra::platform::logging::LogHub::instance().setLevel(veltra::platform::logging::Level::WARNING);
    scope.emplace(loop);
    DatabaseConnections::Dependencies deps;
    deps.eventBroker = veltra::core::makeEventBroker();
    deps.fileStorage = std::make_shared<veltra::bench::Storage>(dir);
    deps.isSecondary = [] { return false; };
    deps.openSetup = appDatabaseOpenSetup().run;
    connections = DatabaseConnections::create(deps);
    connections->setSessionCredentials({Tsid(1), kKey});
    wait(loop, connections->createDatabaseConnection(DatabaseMode::offline));
    executor = std::make_shared<DatabaseExecutor>(false, [c = connections] { return c; });
    std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> fill = [](std::shared_ptr<DatabaseHandle> db) {
      auto table = DatabaseAccessor::tables().tags();
      std::function<void(const std::shared_ptr<sql::QueryExecutor>&)> job = [table](const auto& q) {
        for (int i = 1; i <= kTags; ++i) table->insertRow(*q, tagRow(i));
      };
      return db->write<void>(std::move(job));
    };
    wait(loop, executor->transaction<void>(std::move(fill)));
  }
  ~Fixture() {
    wait(loop, connections->closeDatabases());
    scope.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::shared_ptr<WatchingDao> dao() { return connections->offlineUnloggedDatabase->accessObject<WatchingDao>(); }
  Future<void> touch(std::int64_t colour) {
    std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [colour](std::shared_ptr<DatabaseHandle> db) {
      return db->accessObject<WatchingDao>()->updateTag(Tsid(1), colour, std::nullopt).then([](Tag) {});
    };
    return executor->transaction<void>(std::move(body));
  }
};

// The same file on a bare connection, for the reference figures.
struct Bare {
  std::shared_ptr<sql::Connection> connection;
  std::shared_ptr<sql::QueryExecutor> executor;
  std::shared_ptr<const TagsTable> table = DatabaseAccessor::tables().tags();
  explicit Bare(const Fixture& f) {
    connection = openDatabaseFile((f.dir / "1" / "1" / "1-offline-database.sqlite").string(), kKey);
    executor = sql::connectionExecutor(connection);
  }
};

void BM_WatchedQueriesAfterACommit(benchmark::State& state) {
  Fixture f;
  auto dao = f.dao();
  auto emitted = std::make_shared<std::vector<int>>(kWatches, 0);
  std::vector<async::StreamSubscription> subs;
  for (int i = 0; i < kWatches; ++i) {
    subs.push_back(dao->watchFrom(i).listen([emitted, i](std::vector<Tag>) { ++(*emitted)[static_cast<std::size_t>(i)]; }));
  }
  auto allAt = [&](int n) {
    for (int e : *emitted) {
      if (e < n) return false;
    }
    return true;
  };
  f.loop.runUntil([&] { return allAt(1); }, std::chrono::minutes(1));
  int round = 1;
  for (auto _ : state) {
    ++round;
    auto commit = f.touch(round);
    f.loop.runUntil([&] { return commit.isCompleted() && allAt(round); }, std::chrono::minutes(1));
    commit.result();
  }
  for (auto& s : subs) s.cancel().ignore();
  f.loop.runUntilIdle();
  state.counters["watches"] = kWatches;
}

void BM_BareWriteAndTheSameSelects(benchmark::State& state) {
  Fixture f;
  Bare bare(f);
  std::int64_t colour = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    bare.connection->run("UPDATE tags__tags SET color_r_g_b = ? WHERE id = 1", {++colour});
    for (int i = 0; i < kWatches; ++i) rows += bare.table->mapAll(bare.executor->runSelect(watchedSql(), watchedArgs(i))).size();
  }
  benchmark::DoNotOptimize(rows);
  state.counters["watches"] = kWatches;
}

void BM_NamedQueryOneRowByKey(benchmark::State& state) {
  Fixture f;
  auto dao = f.dao();
  std::int64_t id = 0;
  for (auto _ : state) {
    id = id % kTags + 1;
    benchmark::DoNotOptimize(wait(f.loop, dao->getTag(Tsid(id))));
  }
}

void BM_BareOneRowByKey(benchmark::State& state) {
  Fixture f;
  Bare bare(f);
  std::int64_t id = 0;
  for (auto _ : state) {
    id = id % kTags + 1;
    benchmark::DoNotOptimize(bare.table->map(sql::singleRow(bare.executor->runSelect(
        "SELECT * FROM \"tags__tags\" WHERE id = ? AND status = ?", {id, std::string("ACTIVE")}))));
  }
}

void BM_NamedQueryRowsByFilter(benchmark::State& state) {
  Fixture f;
  auto dao = f.dao();
  for (auto _ : state) {
    auto rows = wait(f.loop, dao->getAllTags());
    if (rows.size() != kTags) state.SkipWithError("wrong row count");
  }
  state.counters["rows"] = kTags;
}

void BM_BareRowsByFilter(benchmark::State& state) {
  Fixture f;
  Bare bare(f);
  for (auto _ : state) {
    auto rows = bare.table->mapAll(bare.executor->runSelect("SELECT * FROM \"tags__tags\" WHERE status = ?",
                                                            {std::string("ACTIVE")}));
    if (rows.size() != kTags) state.SkipWithError("wrong row count");
  }
  state.counters["rows"] = kTags;
}

BENCHMARK(BM_WatchedQueriesAfterACommit)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareWriteAndTheSameSelects)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NamedQueryOneRowByKey)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareOneRowByKey)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NamedQueryRowsByFilter)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRowsByFilter)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
