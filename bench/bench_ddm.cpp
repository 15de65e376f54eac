// Reading 100,000 rows of a user-defined table joined to a second one through the SQL engine (executor, reader
// worker, metadata lookups, conversion into rows of runtime values, the rows moved out to the caller), beside the
// same SELECT text on a bare connection to the same file in the same run; a text query through the guarded path,
// and its floor: what any engine pays to run it guarded off the caller's thread and hand back the caller's rows.

#include <benchmark/benchmark.h>

#include <veltra/persistence/tables/dynamic_column_properties.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include <sqlcipher/sqlite3.h>

#include "ddm_bench_support.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"

namespace {

using namespace veltra::bench::ddm;

// One file made by the application's schema code with two user-defined tables made by the engine: clubs, and
// players that reference them.
struct Environment {
  BenchDatabase db;
  std::shared_ptr<DynamicDatabaseManager> manager;
  JoinNode toClub;
  std::string selectText;

  explicit Environment(Medium medium) : db(medium, "ddm") {
    auto& loop = db.loop;
    async::Loop::Scope scope(loop);
    auto next = std::make_shared<std::int64_t>(10000);
    manager = std::make_shared<DynamicDatabaseManager>(
        [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid((*next)++)); }, db.executor);

    wait(loop, manager->createTable("Clubs", kClubsTable, Tsid(3)));
    wait(loop, manager->createTable("Players", kPlayersTable, Tsid(3)));
    AddColumnOptions clubName;
    clubName.name = "name";
    auto name = wait(loop, manager->addColumn(kClubsTable, DynamicColumnType::text, true, clubName)).first;
    AddColumnOptions nickName;
    nickName.name = "nick";
    auto nick = wait(loop, manager->addColumn(kPlayersTable, DynamicColumnType::text, true, nickName)).first;
    AddColumnOptions goalsName;
    goalsName.name = "goals";
    auto goals = wait(loop, manager->addColumn(kPlayersTable, DynamicColumnType::number, true, goalsName)).first;
    auto clubColumns = wait(loop, manager->getColumnsByTableIds({kClubsTable}));
    auto playerColumns = wait(loop, manager->getColumnsByTableIds({kPlayersTable}));
    auto idOf = [](const std::vector<DynamicColumnProperty>& columns, const std::string& n) {
      for (const auto& c : columns)
        if (c.name == n) return c.id;
      throw std::logic_error("no column " + n);
    };
    // The relation the reference belongs to (foreign keys are enforced in the application's schema).
    auto propertyOf = [](const std::vector<DynamicColumnProperty>& columns, const std::string& n) {
      for (const auto& c : columns)
        if (c.name == n) return c.tablePropertyId;
      throw std::logic_error("no column " + n);
    };
    std::string relation =
        "INSERT INTO dynamic_database__dynamic_relations (id, source_property_id, target_property_id, relation_type, "
        "creation_date) VALUES (7, " + propertyOf(playerColumns, "id").toDecimal() + ", " +
        propertyOf(clubColumns, "id").toDecimal() + ", 'ONE_TO_MANY', 1)";
    std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> addRelation = [relation](auto h) {
      return h->customStatement(relation);
    };
    wait(loop, db.executor->transaction<void>(std::move(addRelation)));
    AddColumnOptions reference;
    reference.name = "club";
    reference.foreignKeyMeta = DynamicForeignKeyMeta{Tsid(7), kClubsTable, idOf(clubColumns, "id")};
    auto [club, foreignKey] = wait(loop, manager->addColumn(kPlayersTable, DynamicColumnType::tsid, true, reference));
    toClub = JoinNode{foreignKey->id, Tsid(7), kPlayersTable, kClubsTable, club.id, idOf(clubColumns, "id"), {}};

    fillSquad(db.file, {idOf(clubColumns, "id"), idOf(clubColumns, "created_at"), idOf(clubColumns, "updated_at"),
                        name.id, idOf(playerColumns, "id"), idOf(playerColumns, "created_at"),
                        idOf(playerColumns, "updated_at"), nick.id, goals.id, club.id});

    std::vector<Tsid> keys{idOf(playerColumns, "id")};
    selectText = DynamicDatabaseQueriesBuilder()
                     .selectRowsQuery(kPlayersTable, {toClub}, std::nullopt, std::nullopt, SortBy::fromColumnsAsc(keys))
                     .second;
  }
};

// Argument: medium (0 tmpfs, 1 disk). Each read through the engine alternates with the same SELECT text on a bare
// connection to the same file.
void BM_SelectRowsWithJoin(benchmark::State& state) {
  auto medium = static_cast<Medium>(state.range(0));
  Environment env(medium);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::size_t rows = 0;
  std::size_t bareRows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      std::vector<JoinNode> joins{env.toClub};
      auto result = wait(env.db.loop, env.manager->selectRows(kPlayersTable, std::nullopt, joins));
      rows = result.size();
      benchmark::DoNotOptimize(result);
    });
    timing.bare([&] {
      auto result = bare->select(env.selectText);
      bareRows = result.size();
      benchmark::DoNotOptimize(result);
    });
  }
  bare->close();
  if (rows != static_cast<std::size_t>(kPlayers) || bareRows != rows) state.SkipWithError("not every row was read");
  timing.report(state, static_cast<double>(rows), "rows/s");
  state.SetLabel(veltra::bench::mediumName(medium));
}

BENCHMARK(BM_SelectRowsWithJoin)->ArgName("disk")->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRowsWithJoin)->ArgName("disk")->Arg(0)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRowsWithJoin)->ArgName("disk")->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRowsWithJoin)->ArgName("disk")->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// A text query (the user's own SELECT) read through the guarded path (authorizer, value length limit, row and
// answer caps, time budget to the end of the call, column names from the statement) beside the same text on a bare
// connection. Argument: medium.
void BM_CustomSelect(benchmark::State& state) {
  auto medium = static_cast<Medium>(state.range(0));
  Environment env(medium);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  const std::string text = "SELECT * FROM dynamic_database__dynamic_" + kPlayersTable.toDecimal() + " WHERE 1 = 1";
  veltra::bench::SideBySide timing;
  std::size_t rows = 0;
  std::size_t bareRows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto result = wait(env.db.loop, env.manager->customSelectRows(text, {kPlayersTable}));
      rows = result.size();
      benchmark::DoNotOptimize(result);
    });
    timing.bare([&] {
      auto result = bare->select(text);
      bareRows = result.size();
      benchmark::DoNotOptimize(result);
    });
  }
  bare->close();
  if (rows != static_cast<std::size_t>(kPlayers) || bareRows != rows) state.SkipWithError("not every row was read");
  timing.report(state, static_cast<double>(rows), "rows/s");
  state.SetLabel(veltra::bench::mediumName(medium));
}
BENCHMARK(BM_CustomSelect)->ArgName("disk")->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a guarded text query costs whatever engine runs it, beside the same bare SELECT on the caller's thread: the
// statement on a plain worker thread the caller waits on, under an authorizer and a progress handler that looks at
// the clock every 1,000 steps (as the guard's), each row mapped straight from the cells into the caller's rows by
// the tables' columns (the rows the call returns, which the bare SELECT never makes) and moved back. ratio: the most
// the CustomSelect row could reach were the executor, its reader and the guard's own checks free.
void BM_CustomSelectFloor(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  auto guarded = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  const std::string text = "SELECT * FROM dynamic_database__dynamic_" + kPlayersTable.toDecimal() + " WHERE 1 = 1";
  DynamicColumnsById byId;
  for (auto& c : wait(env.db.loop, env.manager->getColumnsByTableIds({kPlayersTable}))) byId.emplace(c.id, std::move(c));
  struct Deadline {
    std::chrono::steady_clock::time_point at;
  } deadline{std::chrono::steady_clock::now() + std::chrono::hours(1)};
  sqlite3_set_authorizer(
      guarded->handle(), [](void*, int, const char*, const char*, const char*, const char*) { return SQLITE_OK; },
      nullptr);
  sqlite3_progress_handler(
      guarded->handle(), 1000,
      [](void* d) { return std::chrono::steady_clock::now() < static_cast<Deadline*>(d)->at ? 0 : 1; }, &deadline);
  veltra::bench::BareWorker worker;
  veltra::bench::SideBySide timing;
  std::size_t rows = 0, bareRows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      std::vector<DynamicTableRow> out;
      worker.run([&] {
        DynamicRowMapper mapper(byId);
        guarded->each(text, {}, [&](const sql::Connection::Cells& cells) { out.push_back(mapper.map(cells)); });
      });
      rows = out.size();
      benchmark::DoNotOptimize(out);
    });
    timing.bare([&] {
      auto result = bare->select(text);
      bareRows = result.size();
      benchmark::DoNotOptimize(result);
    });
  }
  guarded->close();
  bare->close();
  if (rows != static_cast<std::size_t>(kPlayers) || bareRows != rows) state.SkipWithError("not every row was read");
  timing.report(state, static_cast<double>(rows), "rows/s");
}
BENCHMARK(BM_CustomSelectFloor)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Text queries past the caps, refused: a recursive CTE of 3,000,000 rows stopped at the row cap, beside the bare
// engine making the 100,000 rows the cap lets through; and a 400 MB zeroblob stopped by the length limit, beside the
// bare engine refusing the same statement under the same limit. (A 4 MB blob made and copied as the reference timed
// the process's memory instead: its fresh pages made it ten times slower alone than after other benchmarks had grown
// the heap.) Each side runs once untimed first, so neither pays for the first use of its connection. The bare
// statement runs on a plain worker thread and its error comes back to the caller, as ours must run off the window's
// thread; the same statement run inline on the caller's thread is reported beside it (inline_us).
void BM_CustomSelectRefused(benchmark::State& state) {
  const bool rowsCase = state.range(0) == 0;
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  const std::string cte = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT ";
  const std::string text = rowsCase ? cte + "3000000) SELECT x FROM c" : "SELECT zeroblob(400000000) AS b";
  const std::string bareText = rowsCase ? cte + "100000) SELECT x FROM c" : text;
  if (!rowsCase) sqlite3_limit(bare->handle(), SQLITE_LIMIT_LENGTH, 4 * 1024 * 1024);
  std::string refusal;
  auto ours = [&] {
    auto running = env.manager->customSelectRows(text, {kPlayersTable});
    env.db.loop.runUntil([&] { return running.isCompleted(); }, std::chrono::seconds(60));
    refusal.clear();
    if (running.hasError()) {
      try {
        running.result();
      } catch (const std::exception& e) {
        refusal = e.what();
      }
    }
  };
  bool bareRefused = rowsCase;
  bool inlineRefused = rowsCase;
  veltra::bench::BareWorker worker;
  auto reference = [&] {
    try {
      worker.run([&] { benchmark::DoNotOptimize(bare->select(bareText)); });
    } catch (const sql::SqlError& e) {
      bareRefused = (e.code() & 0xff) == SQLITE_TOOBIG;
    }
  };
  auto inlined = [&] {
    try {
      benchmark::DoNotOptimize(bare->select(bareText));
    } catch (const sql::SqlError& e) {
      inlineRefused = (e.code() & 0xff) == SQLITE_TOOBIG;
    }
  };
  ours();
  reference();
  inlined();
  veltra::bench::SideBySide timing;
  double inlineSeconds = 0;
  for (auto _ : state) {
    timing.engine(state, ours);
    timing.bare(reference);
    const auto t0 = std::chrono::steady_clock::now();
    inlined();
    inlineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  if (!bareRefused || !inlineRefused) state.SkipWithError("the bare engine did not refuse");
  state.counters["inline_us"] = benchmark::Counter(inlineSeconds / static_cast<double>(state.iterations()) * 1e6);
  bare->close();
  if (refusal.empty()) state.SkipWithError("the query was not refused");
  timing.report(state, 1, "refusals/s");
  state.SetLabel(rowsCase ? "3M-row CTE" : "400 MB zeroblob");
}
BENCHMARK(BM_CustomSelectRefused)->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
// A refusal takes microseconds: enough of them that one slow wake-up does not make the figure.
BENCHMARK(BM_CustomSelectRefused)->Arg(1)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
