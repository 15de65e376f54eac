// Forms over user-defined tables of one encrypted file, each beside a reference on the same file in the same run:
// a form over 5,000 players with their clubs and contracts opened to its first record, beside the view's own graph
// rows and related-row reads; a new record with 50 contracts typed, then saved, the save alone timed (the record's
// creation and its 51 cell edits are a figure of their own, edits_ms), beside bare inserts of the same rows in one
// transaction; 500 players' GPS sessions of a new day imported into a team's record and saved, beside parsing the
// same text with nlohmann, the two reads the import must make (the team's players by number, their loads of that
// day) and bare inserts of the same rows, the change logs stamped as a commit stamps them, in one transaction; a file
// of 100,000 players read and laid out for the import beside nlohmann's parse of it.
// ratio = reference time / form time (1: as fast).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ddm_view_bench_support.h"
#include "veltra/document_manager/form_document/main/records.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"
#include "veltra/document_manager/import_data/import_json_data_service.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"

namespace {

using namespace veltra::bench::ddm;
namespace ddm = veltra::dynamic_database_manager;
namespace ds = veltra::persistence::data_sources;
namespace dm = veltra::document_manager;

constexpr std::int64_t kFormPlayers = 5000;
constexpr std::int64_t kFormClubs = 50;
constexpr std::int64_t kNewContracts = 50;
constexpr std::int64_t kGpsPlayers = 500;
// Rounds of the import, each a file of its own day.
constexpr std::int64_t kGpsRounds = 3;
constexpr std::int64_t kDay = 86400000000;
const Tsid kContractsTable(503);
const std::int64_t kNow = 1700000000000000;
// Day 45000 of the files' calendar, as a date column stores it.
const std::int64_t kSessionDay = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::sys_days{std::chrono::year{2023} / 3 / 15}.time_since_epoch())
                                     .count();
// Above the ids the engine's rows take.
constexpr std::int64_t kBareRows = 500000000;

std::string sqlName(Tsid column) { return "column_" + column.toDecimal(); }

// The foreign-key column a many-to-one relation puts into `source`.
Tsid relateManyToOne(async::Loop& loop, ddm::DynamicTablesService& service, Tsid source, Tsid target,
                     const std::string& name) {
  auto relation = wait(loop, service.addRelation(true, RelationType::manyToOne, name, source, name + "s", target)).id;
  return wait(loop, service.getTableJoins(source, {relation})).nodes.at(0).sourceProperty;
}

// The squad (players over clubs) with two contracts per player; views over players with both related tables.
struct SquadForms {
  BenchDatabase db{Medium::tmpfs, "forms"};
  Squad squad;
  Tsid term, contractId, contractCreated, contractUpdated, contractPlayer, contractCreator, playerCreator;
  std::shared_ptr<ddm::DynamicTablesDataSource> source;
  std::int64_t nextView = 70000000;
  std::int64_t nextRow = kBareRows;

  SquadForms() {
    auto& loop = db.loop;
    async::Loop::Scope scope(loop);
    squad = makeSquad(db, kFormPlayers, kFormClubs);
    auto& service = *squad.service;
    wait(loop, squad.repository->manager()->createTable("Contracts", kContractsTable, Tsid(3)));
    term = addColumn(loop, service, kContractsTable, "term", DynamicColumnType::text);
    contractPlayer = relateManyToOne(loop, service, kContractsTable, kPlayersTable, "player");
    contractId = columnNamed(loop, service, kContractsTable, "id");
    contractCreated = columnNamed(loop, service, kContractsTable, "created_at");
    contractUpdated = columnNamed(loop, service, kContractsTable, "updated_at");
    contractCreator = columnNamed(loop, service, kContractsTable, "created_by_artifact_coordinate_id");
    playerCreator = columnNamed(loop, service, kPlayersTable, "created_by_artifact_coordinate_id");
    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    c->execute("BEGIN");
    const std::string insert = contractInsert();
    for (std::int64_t i = 1; i <= kFormPlayers; ++i)
      for (std::int64_t k = 0; k < 2; ++k)
        c->execute(insert, {2000000 + 2 * i + k, kNow, kNow, "T" + std::to_string(k), 1000000 + i});
    c->execute("DELETE FROM persistence__change_logs");
    c->execute("COMMIT");
    c->close();
    source = std::make_shared<ddm::DynamicTablesDataSource>(squadSourceServices(squad, db.broker));
  }
  // With the creator, as a row written through a view carries it (the engine's rows do).
  std::string contractInsert(bool withCreator = false) const {
    return "INSERT INTO " + dynamicTableName(kContractsTable) + " (" + sqlName(contractId) + ", " +
           sqlName(contractCreated) + ", " + sqlName(contractUpdated) + ", " + sqlName(term) + ", " +
           sqlName(contractPlayer) + (withCreator ? ", " + sqlName(contractCreator) + ") VALUES (?, ?, ?, ?, ?, ?)"
                                                  : std::string(") VALUES (?, ?, ?, ?, ?)"));
  }
  std::string playerInsertWithCreator() const {
    const auto& s = squad.columns;
    return "INSERT INTO " + dynamicTableName(kPlayersTable) + " (" + sqlName(s.playerId) + ", " +
           sqlName(s.playerCreatedAt) + ", " + sqlName(s.playerUpdatedAt) + ", " + sqlName(s.nick) + ", " +
           sqlName(s.goals) + ", " + sqlName(playerCreator) + ") VALUES (?, ?, ?, ?, ?, ?)";
  }
  ddm::DynamicTableDataViewPtr view(bool watching) {
    ddm::DynamicDataViewDefinition d;
    d.id = Tsid(nextView++);
    d.columnIds = {squad.columns.nick, squad.columns.goals, squad.columns.clubName, term};
    d.transient = true;
    return wait(db.loop, ddm::DynamicTableDataView::build(source, d, watching));
  }
};

void BM_OpenFormToItsFirstRecord(benchmark::State& state) {
  SquadForms env;
  auto& loop = env.db.loop;
  async::Loop::Scope scope(loop);
  veltra::bench::SideBySide timing;
  std::size_t shown = 0, bareShown = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto view = env.view(false);
      auto records = dm::Records::create();
      wait(loop, records->init(view, kPlayersTable));
      auto record = records->currentRecord();
      shown = 0;
      for (const auto& path : records->cache()->graph().vertices()) {
        if (path.isRoot()) continue;
        shown += wait(loop, record->getTableRelatedRows(path.id())).size();
      }
      benchmark::DoNotOptimize(records);
      wait(loop, records->dispose());
      view->close();
    });
    timing.bare([&] {
      auto view = env.view(false);
      auto rows = wait(loop, view->getGraphRows(kPlayersTable));
      auto relations = wait(loop, view->relationsSchema());
      auto first = std::static_pointer_cast<ddm::DynamicDataViewGraphRow>(rows.front());
      bareShown = 0;
      for (Tsid table : {kClubsTable, kContractsTable}) {
        std::vector<ds::DataSourceRelation> toTable;
        for (const auto& r : relations)
          if (r.sourceTableId == table || r.targetTableId == table) toTable.push_back(r);
        std::vector<ds::DataViewTableRowPtr> parents{first->rootTableRow()};
        bareShown += wait(loop, first->getTableRelatedRows(parents, table, toTable)).size();
      }
      benchmark::DoNotOptimize(rows);
      view->close();
    });
  }
  // The first player's club and two contracts.
  if (shown != 3 || bareShown != shown) state.SkipWithError("the first record's related rows differ");
  timing.report(state, 1.0, "forms/s");
}

void BM_SaveANewRecordWithFiftyRelatedRows(benchmark::State& state) {
  SquadForms env;
  auto& loop = env.db.loop;
  async::Loop::Scope scope(loop);
  env.source->watch();
  auto view = env.view(true);
  auto records = dm::Records::create();
  wait(loop, records->init(view, kPlayersTable));
  std::string contractsPath;
  for (const auto& path : records->cache()->graph().vertices())
    if (path.tableId() == kContractsTable) contractsPath = path.id();
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  // The same rows as the engine writes, its creator column included.
  const std::string playerInsert = env.playerInsertWithCreator(), contractInsert = env.contractInsert(true);
  const std::int64_t creator = view->createdByArtifactCoordinateId.toLong();
  veltra::bench::SideBySide timing;
  std::int64_t round = 0;
  double editing = 0;
  for (auto _ : state) {
    ++round;
    timing.engine(state, [&] {
      // What the user typed before pressing save: not the save's work, timed apart.
      timing.aside([&] {
        const auto t0 = std::chrono::steady_clock::now();
        wait(loop, records->createNewRecord(view, kPlayersTable));
        auto record = records->newRecord();
        const std::string name = "New " + std::to_string(round);
        wait(loop, record->updateOrCreateRowCell(env.squad.columns.nick, record->rootEntryId(), record->recordKey(),
                                                 DynamicValue(name)));
        for (std::int64_t k = 0; k < kNewContracts; ++k) {
          wait(loop, record->updateOrCreateRowCell(env.term, contractsPath, "placeholder",
                                                   DynamicValue("C" + std::to_string(k))));
        }
        editing += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      });
      wait(loop, records->saveCurrentRecord());
    });
    loop.runUntilIdle();
    timing.bare([&] {
      bare->execute("BEGIN");
      const std::int64_t player = env.nextRow++;
      bare->execute(playerInsert, {player, kNow, kNow, "Bare " + std::to_string(round), std::int64_t{0}, creator});
      for (std::int64_t k = 0; k < kNewContracts; ++k)
        bare->execute(contractInsert, {env.nextRow++, kNow, kNow, "C" + std::to_string(k), player, creator});
      bare->execute("COMMIT");
    });
    // The bare rows' change logs are left unstamped, and the engine's next commit stamps every unstamped log: it
    // would hash the reference's rows beside its own. Dropped between the rounds, timed on neither side.
    bare->execute("DELETE FROM persistence__change_logs WHERE transaction_id IS NULL");
  }
  auto stored = bare->select("SELECT COUNT(*) AS n FROM " + dynamicTableName(kContractsTable) + " WHERE " +
                             sqlName(env.contractPlayer) + " IN (SELECT " + sqlName(env.squad.columns.playerId) +
                             " FROM " + dynamicTableName(kPlayersTable) + " WHERE " + sqlName(env.squad.columns.nick) +
                             " LIKE 'New %')");
  const auto saved = stored.at(0).readInt("n");
  if (saved != round * kNewContracts) state.SkipWithError("not every typed contract was saved");
  // The reference writes the creator the engine writes: the same rows.
  auto stamped = bare->select("SELECT COUNT(*) AS n FROM " + dynamicTableName(kContractsTable) + " WHERE " +
                              sqlName(env.contractCreator) + " = ? AND " + sqlName(env.term) + " LIKE 'C%'",
                              {creator});
  if (stamped.at(0).readInt("n") != 2 * round * kNewContracts)
    state.SkipWithError("the engine's rows and the reference's carry different creators");
  bare->close();
  wait(loop, records->dispose());
  view->close();
  timing.report(state, static_cast<double>(kNewContracts + 1), "rows/s");
  state.counters["edits_ms"] = editing / static_cast<double>(state.iterations()) * 1e3;
}

// A team (the form's root) with 500 numbered players, their training loads and the loads' GPS figures, named as the
// import expects them; one file of sessions a day, each round taking in a day the team has no loads of yet.
struct TeamImport {
  BenchDatabase db{Medium::tmpfs, "forms-gps"};
  std::shared_ptr<ddm::DynamicTablesRepository> repository;
  std::shared_ptr<ddm::DynamicTablesService> service;
  std::shared_ptr<ddm::DynamicTablesDataSource> source;
  Tsid team{601}, squad{602}, loads{603}, figures{604};
  Tsid teamName, number, day, distance, plays, squadTeam, loadTeam, loadPlayer, figuresLoad;
  Tsid loadId, loadCreated, loadUpdated, loadCreator, figureId, figureCreated, figureUpdated, figureCreator;
  Tsid playerId;
  std::vector<std::string> texts;

  TeamImport() {
    auto& loop = db.loop;
    async::Loop::Scope scope(loop);
    auto next = std::make_shared<std::int64_t>(10000);
    repository = std::make_shared<ddm::DynamicTablesRepository>(
        db.executor, [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid((*next)++)); });
    service = std::make_shared<ddm::DynamicTablesService>(repository);
    wait(loop, repository->manager()->createTable("Equipa", team, Tsid(3)));
    wait(loop, repository->manager()->createTable(dm::kPlayersTable, squad, Tsid(3)));
    wait(loop, repository->manager()->createTable(dm::kTrainingLoadTable, loads, Tsid(3)));
    wait(loop, repository->manager()->createTable(dm::kGpsDataTable, figures, Tsid(3)));
    teamName = addColumn(loop, *service, team, "Nome", DynamicColumnType::text);
    number = addColumn(loop, *service, squad, "Nº", DynamicColumnType::number);
    day = addColumn(loop, *service, loads, "Data", DynamicColumnType::date);
    distance = addColumn(loop, *service, figures, "Distância (km)", DynamicColumnType::decimalNumber);
    plays = addColumn(loop, *service, figures, "Arranques Explosivos", DynamicColumnType::number);
    squadTeam = relateManyToOne(loop, *service, squad, team, "team");
    loadTeam = relateManyToOne(loop, *service, loads, team, "team");
    loadPlayer = relateManyToOne(loop, *service, loads, squad, "player");
    figuresLoad = relateManyToOne(loop, *service, figures, loads, "load");
    loadId = columnNamed(loop, *service, loads, "id");
    loadCreated = columnNamed(loop, *service, loads, "created_at");
    loadUpdated = columnNamed(loop, *service, loads, "updated_at");
    figureId = columnNamed(loop, *service, figures, "id");
    figureCreated = columnNamed(loop, *service, figures, "created_at");
    figureUpdated = columnNamed(loop, *service, figures, "updated_at");
    loadCreator = columnNamed(loop, *service, loads, "created_by_artifact_coordinate_id");
    figureCreator = columnNamed(loop, *service, figures, "created_by_artifact_coordinate_id");
    playerId = columnNamed(loop, *service, squad, "id");
    const Tsid teamId = columnNamed(loop, *service, team, "id");
    const Tsid teamCreated = columnNamed(loop, *service, team, "created_at"),
               teamUpdated = columnNamed(loop, *service, team, "updated_at"),
               playerCreated = columnNamed(loop, *service, squad, "created_at"),
               playerUpdated = columnNamed(loop, *service, squad, "updated_at");
    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    c->execute("BEGIN");
    c->execute("INSERT INTO " + dynamicTableName(team) + " (" + sqlName(teamId) + ", " + sqlName(teamCreated) + ", " +
                   sqlName(teamUpdated) + ", " + sqlName(teamName) + ") VALUES (?, ?, ?, ?)",
               {std::int64_t{1}, kNow, kNow, std::string("Sub-19")});
    const std::string playerInsert = "INSERT INTO " + dynamicTableName(squad) + " (" + sqlName(playerId) + ", " +
                                     sqlName(playerCreated) + ", " + sqlName(playerUpdated) + ", " + sqlName(number) +
                                     ", " + sqlName(squadTeam) + ") VALUES (?, ?, ?, ?, ?)";
    for (std::int64_t n = 1; n <= kGpsPlayers; ++n) c->execute(playerInsert, {100 + n, kNow, kNow, n, std::int64_t{1}});
    c->execute("DELETE FROM persistence__change_logs");
    c->execute("COMMIT");
    c->close();
    auto services = squadSourceServices(Squad{repository, service, {}, {}, {}, {}}, db.broker);
    source = std::make_shared<ddm::DynamicTablesDataSource>(services);
    // One whole-session split per player and day.
    for (std::int64_t round = 0; round < kGpsRounds; ++round) {
      nlohmann::json all = nlohmann::json::array();
      for (std::int64_t n = 1; n <= kGpsPlayers; ++n) {
        all.push_back({{"Date", 45000 + round},
                       {"Session Title", "Manhã"},
                       {"Player Name", "Jogador " + std::to_string(n)},
                       {"Split Name", "all"},
                       {"Duration", 5400.9},
                       {"Distance (km)", n * 0.01},
                       {"Power Plays", n}});
      }
      texts.push_back(all.dump());
    }
  }
  // With the creator, as a row written through a view carries it (the engine's rows do).
  std::string loadInsert() const {
    return "INSERT INTO " + dynamicTableName(loads) + " (" + sqlName(loadId) + ", " + sqlName(loadCreated) + ", " +
           sqlName(loadUpdated) + ", " + sqlName(day) + ", " + sqlName(loadTeam) + ", " + sqlName(loadPlayer) + ", " +
           sqlName(loadCreator) + ") VALUES (?, ?, ?, ?, ?, ?, ?)";
  }
  std::string figureInsert() const {
    return "INSERT INTO " + dynamicTableName(figures) + " (" + sqlName(figureId) + ", " + sqlName(figureCreated) +
           ", " + sqlName(figureUpdated) + ", " + sqlName(distance) + ", " + sqlName(plays) + ", " +
           sqlName(figuresLoad) + ", " + sqlName(figureCreator) + ") VALUES (?, ?, ?, ?, ?, ?, ?)";
  }
  std::string playersByNumber() const {
    return "SELECT " + sqlName(playerId) + " AS id, " + sqlName(number) + " AS number FROM " +
           dynamicTableName(squad) + " WHERE " + sqlName(squadTeam) + " = ?";
  }
  std::string playersLoadedOn() const {
    return "SELECT " + sqlName(loadPlayer) + " AS player FROM " + dynamicTableName(loads) + " WHERE " +
           sqlName(loadTeam) + " = ? AND " + sqlName(day) + " = ?";
  }
};

// The reference's stamp: each unstamped change log's SHA-1, as a commit hashes the changes it logs.
void bareVersionHash(sqlite3_context* call, int, sqlite3_value** args) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  const std::string hex = veltra::persistence::HashUtils::sha1Hex(
      text ? std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(args[0]))) : std::string());
  sqlite3_result_text(call, hex.data(), static_cast<int>(hex.size()), SQLITE_TRANSIENT);
}

void BM_ImportFiveHundredPlayersSessions(benchmark::State& state) {
  TeamImport env;
  auto& loop = env.db.loop;
  async::Loop::Scope scope(loop);
  // The text folder that matches column names is built once for a thread, by the first accented name any screen
  // folds; building it is not the import's work.
  benchmark::DoNotOptimize(veltra::core::normalize("Nº"));
  env.source->watch();
  ddm::DynamicDataViewDefinition d;
  d.id = Tsid(71000000);
  d.columnIds = {env.teamName, env.number, env.day, env.distance, env.plays};
  d.transient = true;
  auto view = wait(loop, ddm::DynamicTableDataView::build(env.source, d, true));
  auto records = dm::Records::create();
  wait(loop, records->init(view, env.team));
  dm::ImportJsonDataServiceImpl importer;
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  sqlite3_create_function(bare->handle(), "bare_version_hash", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                          bareVersionHash, nullptr, nullptr);
  const std::string loadInsert = env.loadInsert(), figureInsert = env.figureInsert();
  const std::string playersByNumber = env.playersByNumber(), playersLoadedOn = env.playersLoadedOn();
  const std::int64_t creator = view->createdByArtifactCoordinateId.toLong();
  veltra::bench::SideBySide timing;
  std::int64_t nextRow = kBareRows;
  std::int64_t rounds = 0;
  for (auto _ : state) {
    const std::string& text = env.texts.at(static_cast<std::size_t>(rounds % kGpsRounds));
    ++rounds;
    wait(loop, records->startEditRecord());
    timing.engine(state, [&] {
      auto sessions = dm::readGpsSessions(text);
      if (!sessions) return;
      std::vector<ds::DataSourceTablePtr> tables;
      for (const auto& p : records->cache()->graph().vertices()) tables.push_back(p.table);
      auto relations = wait(loop, view->relationsSchema());
      wait(loop, importer.importDataToGraphRow(tables, relations, records->currentRecord()->row(),
                                               dm::PlayerSessionsCollection::fromSessions(std::move(*sessions))));
      wait(loop, records->saveCurrentRecord());
    });
    loop.runUntilIdle();
    timing.bare([&] {
      auto parsed = nlohmann::json::parse(text);
      // The reference's rows fall a thousand days after the file's, so its look for loads of the day finds none,
      // as the engine's does.
      const std::int64_t bareDay = kSessionDay + (parsed.at(0).at("Date").get<std::int64_t>() - 45000 + 1000) * kDay;
      std::map<std::int64_t, std::int64_t> byNumber;
      for (const auto& r : bare->select(playersByNumber, {std::int64_t{1}}))
        byNumber.emplace(r.readInt("number"), r.readInt("id"));
      std::set<std::int64_t> loaded;
      for (const auto& r : bare->select(playersLoadedOn, {std::int64_t{1}, bareDay})) loaded.insert(r.readInt("player"));
      bare->execute("BEGIN");
      for (const auto& session : parsed) {
        const auto& name = session.at("Player Name").get_ref<const std::string&>();
        const auto player = byNumber.find(std::stoll(name.substr(name.rfind(' ') + 1)));
        if (player == byNumber.end() || loaded.count(player->second)) continue;
        const std::int64_t load = nextRow++;
        bare->execute(loadInsert, {load, kNow, kNow, bareDay, std::int64_t{1}, player->second, creator});
        bare->execute(figureInsert, {nextRow++, kNow, kNow, session.at("Distance (km)").get<double>(),
                                     session.at("Power Plays").get<std::int64_t>(), load, creator});
      }
      bare->execute("UPDATE persistence__change_logs SET version_hash = bare_version_hash(changes), transaction_id = ? "
                    "WHERE transaction_id IS NULL",
                    {rounds});
      bare->execute("COMMIT");
    });
    // Stamped by the reference with its round as the transaction: dropped between the rounds, timed on neither
    // side, so both find the same change logs.
    bare->execute("DELETE FROM persistence__change_logs WHERE transaction_id = ?", {rounds});
  }
  // Each round's day has a load and its figures for every player, on both sides.
  for (std::int64_t r = 0; r < std::min(rounds, kGpsRounds); ++r) {
    const std::int64_t sessionDay = kSessionDay + r * kDay;
    auto engineLoads = bare->select("SELECT COUNT(*) AS n FROM " + dynamicTableName(env.loads) + " WHERE " +
                                        sqlName(env.day) + " = ? AND " + sqlName(env.loadTeam) + " = 1 AND " +
                                        sqlName(env.loadCreator) + " = ?",
                                    {sessionDay, creator});
    if (engineLoads.at(0).readInt("n") != kGpsPlayers) state.SkipWithError("a day's loads were not all saved");
  }
  auto engineFigures = bare->select("SELECT COUNT(*) AS n FROM " + dynamicTableName(env.figures) + " WHERE " +
                                    sqlName(env.figureId) + " < " + std::to_string(kBareRows) + " AND " +
                                    sqlName(env.figureCreator) + " = ?",
                                    {creator});
  auto bareFigures = bare->select("SELECT COUNT(*) AS n FROM " + dynamicTableName(env.figures) + " WHERE " +
                                  sqlName(env.figureId) + " >= " + std::to_string(kBareRows));
  if (engineFigures.at(0).readInt("n") != rounds * kGpsPlayers || bareFigures.at(0).readInt("n") != rounds * kGpsPlayers)
    state.SkipWithError("not every player's figures were saved");
  bare->close();
  wait(loop, records->dispose());
  view->close();
  timing.report(state, static_cast<double>(kGpsPlayers), "players/s");
}

// A tracker's file of 100,000 players (a whole-session split and one other each) read, grouped by player and laid
// out as the import's columns, beside parsing the same text with nlohmann and walking each session's fields.
void BM_ReadGpsFileOfManyPlayers(benchmark::State& state) {
  constexpr std::int64_t kPlayers = 100000;
  static const std::string text = [] {
    nlohmann::json all = nlohmann::json::array();
    // Every player's whole session, and every fourth player's first half beside it: the file stays within the
    // import's size bound.
    for (std::int64_t n = 1; n <= kPlayers; ++n) {
      for (const char* split : {"all", "1st half"}) {
        if (split != std::string_view("all") && n % 4 != 0) continue;
        all.push_back({{"Date", 45000},
                       {"Session Title", "Manhã"},
                       {"Player Name", "Jogador " + std::to_string(n)},
                       {"Split Name", split},
                       {"Duration", 5400.9},
                       {"Distance (km)", n * 0.01},
                       {"Sprint Distance (m)", n * 0.5},
                       {"Accelerations", n % 90},
                       {"Top Speed (km/h)", 31.5},
                       {"Power Plays", n % 40}});
      }
    }
    return all.dump();
  }();
  veltra::bench::SideBySide timing;
  std::size_t laidOut = 0, walked = 0;
  std::string refused;
  for (auto _ : state) {
    timing.engine(state, [&] {
      std::optional<std::vector<dm::PlayerSession>> sessions;
      try {
        sessions = dm::readGpsSessions(text);
      } catch (const dm::GpsImportError& e) {
        refused = e.what();
      }
      if (!sessions) return;
      const auto players = dm::PlayerSessionsCollection::fromSessions(std::move(*sessions));
      laidOut = players.getPlayersAllSplitToTableToColumns().size();
    });
    timing.bare([&] {
      const auto parsed = nlohmann::json::parse(text);
      walked = 0;
      for (const auto& session : parsed) {
        for (const auto& field : session.items()) benchmark::DoNotOptimize(field.value());
        walked += session.at("Split Name") == "all" ? 1 : 0;
      }
    });
  }
  if (!refused.empty()) state.SkipWithError(("the file was refused: " + refused).c_str());
  else if (laidOut != static_cast<std::size_t>(kPlayers) || walked != laidOut) state.SkipWithError("not every player laid out");
  state.counters["file_mb"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  timing.report(state, static_cast<double>(kPlayers), "players/s");
}

BENCHMARK(BM_OpenFormToItsFirstRecord)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveANewRecordWithFiftyRelatedRows)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFiveHundredPlayersSessions)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGpsFileOfManyPlayers)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
