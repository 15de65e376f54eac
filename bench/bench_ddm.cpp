// Reading 100,000 rows of a user-defined table joined to a second one through the SQL engine (executor, reader
// worker, metadata lookups, conversion into rows of runtime values), against the same SELECT text on a bare
// connection to the same file.

#include <benchmark/benchmark.h>

#include <veltra/persistence/tables/dynamic_column_properties.h>
#include <veltra/persistence/tables/dynamic_columns_with_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_columns.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_references_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_relations.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_properties.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>
#include <veltra/persistence/tables/dynamic_relation_properties.h>

#include <filesystem>
#include <memory>
#include <random>

#include "database_bench_support.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/database/database_session_credentials.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/sql/connection.h"

namespace {

namespace fs = std::filesystem;
namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
using namespace veltra::persistence;

const char* const kKey = "bench key";
constexpr std::int64_t kPlayers = 100000;
constexpr std::int64_t kClubs = 1000;
const Tsid kClubsTable(501);
const Tsid kPlayersTable(502);

Future<void> createSchema(std::shared_ptr<QueryExecutor> db) {
  std::vector<std::string> statements{
      "CREATE TABLE IF NOT EXISTS persistence__change_logs (id INTEGER NOT NULL PRIMARY KEY, creation_date INTEGER "
      "NOT NULL DEFAULT (unixepoch('now', 'subsec') * 1000000), kind TEXT NOT NULL, \"table\" TEXT NOT NULL, "
      "transaction_id INTEGER NULL, object_primary_key TEXT NOT NULL, changes TEXT NOT NULL, version_hash TEXT "
      "NULL, schema_version INTEGER NOT NULL, squashed_at INTEGER NULL)",
      DynamicTablesTable().createStatement(), DynamicTablePropertiesTable().createStatement(),
      DynamicColumnsTable().createStatement(), DynamicRelationsTable().createStatement(),
      DynamicColumnPropertiesView().createStatement(), DynamicTableForeignKeysTable().createStatement(),
      DynamicReferencesMappingTable().createStatement(), DynamicColumnsWithForeignKeysView().createStatement(),
      DynamicRelationPropertiesView().createStatement()};
  for (auto& s : statements) co_await db->runCustom(s, {});
}

using veltra::bench::Storage;

struct Intake final : ChangeLogsIntake {
  void addChangeLogs(Tsid) override {}
};

template <class T>
T wait(async::Loop& loop, Future<T> f) {
  loop.runUntil([&] { return f.isCompleted(); }, std::chrono::minutes(10));
  return f.result();
}

// One database file with two user-defined tables made by the engine: clubs, and players that reference them.
struct Environment {
  fs::path dir;
  async::Loop loop;
  std::shared_ptr<DatabaseConnections> connections;
  std::shared_ptr<DynamicDatabaseManager> manager;
  JoinNode toClub;
  std::string selectText;
  fs::path file;

  Environment() {
    veltra::platform::logging::LogHub::instance().setLevel(veltra::platform::logging::Level::WARNING);
    std::random_device rd;
    dir = fs::temp_directory_path() / ("veltra-bench-ddm-" + std::to_string(rd()));
    fs::create_directories(dir);
    async::Loop::Scope scope(loop);
    DatabaseConnections::Dependencies deps;
    deps.eventBroker = veltra::core::makeEventBroker();
    deps.fileStorage = std::make_shared<Storage>(dir);
    deps.isSecondary = [] { return false; };
    deps.openSetup = createSchema;
    auto intake = std::make_shared<Intake>();
    deps.changeLogsIntake = [intake] { return intake; };
    connections = DatabaseConnections::create(deps);
    connections->setSessionCredentials({Tsid(1), kKey});
    wait(loop, connections->createDatabaseConnection(DatabaseMode::offline).then([] { return true; }));
    auto conns = connections;
    auto executor = std::make_shared<DatabaseExecutor>(true, [conns] { return conns; });
    auto next = std::make_shared<std::int64_t>(10000);
    manager = std::make_shared<DynamicDatabaseManager>(
        [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid((*next)++)); }, executor);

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
    AddColumnOptions reference;
    reference.name = "club";
    reference.foreignKeyMeta = DynamicForeignKeyMeta{Tsid(7), kClubsTable, idOf(clubColumns, "id")};
    auto [club, foreignKey] = wait(loop, manager->addColumn(kPlayersTable, DynamicColumnType::tsid, true, reference));
    toClub = JoinNode{foreignKey->id, Tsid(7), kPlayersTable, kClubsTable, club.id, idOf(clubColumns, "id"), {}};

    file = dir / "1" / "1" / "1-offline-database.sqlite";
    // The rows go in on a connection of their own, in one transaction: the benchmark is about reading them.
    auto c = sql::Connection::open(file.string(), sql::OpenOptions{kKey});
    auto col = [](Tsid id) { return "column_" + id.toDecimal(); };
    c->execute("BEGIN");
    std::string clubInsert = "INSERT INTO dynamic_database__dynamic_" + kClubsTable.toDecimal() + " (" +
                             col(idOf(clubColumns, "id")) + ", " + col(idOf(clubColumns, "created_at")) + ", " +
                             col(idOf(clubColumns, "updated_at")) + ", " + col(name.id) + ") VALUES (?, ?, ?, ?)";
    const std::int64_t now = 1700000000000000;
    for (std::int64_t i = 1; i <= kClubs; ++i)
      c->execute(clubInsert, {i, now, now, std::string("Club ") + std::to_string(i)});
    std::string playerInsert = "INSERT INTO dynamic_database__dynamic_" + kPlayersTable.toDecimal() + " (" +
                               col(idOf(playerColumns, "id")) + ", " + col(idOf(playerColumns, "created_at")) + ", " +
                               col(idOf(playerColumns, "updated_at")) + ", " + col(nick.id) + ", " + col(goals.id) +
                               ", " + col(club.id) + ") VALUES (?, ?, ?, ?, ?, ?)";
    for (std::int64_t i = 1; i <= kPlayers; ++i)
      c->execute(playerInsert,
                 {1000000 + i, now, now, std::string("Player ") + std::to_string(i), i % 40, 1 + i % kClubs});
    c->execute("COMMIT");
    c->close();

    std::vector<Tsid> keys{idOf(playerColumns, "id")};
    selectText = DynamicDatabaseQueriesBuilder()
                     .selectRowsQuery(kPlayersTable, {toClub}, std::nullopt, std::nullopt, SortBy::fromColumnsAsc(keys))
                     .second;
  }
  ~Environment() {
    {
      async::Loop::Scope scope(loop);
      wait(loop, connections->closeDatabases().then([] { return true; }));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Environment& environment() {
  static Environment env;
  return env;
}

void BM_EngineSelectRowsWithJoin(benchmark::State& state) {
  auto& env = environment();
  async::Loop::Scope scope(env.loop);
  std::size_t rows = 0;
  for (auto _ : state) {
    std::vector<JoinNode> joins{env.toClub};
    auto result = wait(env.loop, env.manager->selectRows(kPlayersTable, std::nullopt, joins));
    rows = result.size();
    benchmark::DoNotOptimize(result);
  }
  if (rows != static_cast<std::size_t>(kPlayers)) state.SkipWithError("not every row was read");
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_BareConnectionSelectWithJoin(benchmark::State& state) {
  auto& env = environment();
  auto c = sql::Connection::open(env.file.string(), sql::OpenOptions{kKey});
  std::size_t rows = 0;
  for (auto _ : state) {
    auto result = c->select(env.selectText);
    rows = result.size();
    benchmark::DoNotOptimize(result);
  }
  c->close();
  if (rows != static_cast<std::size_t>(kPlayers)) state.SkipWithError("not every row was read");
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(rows), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EngineSelectRowsWithJoin)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareConnectionSelectWithJoin)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
