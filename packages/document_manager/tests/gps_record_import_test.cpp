// GPS session files taken into a form record over real user-defined tables of an encrypted file: a team (the form's
// root) with its players, their training loads and the GPS figures of each load. A generated file of 30 players is
// imported into the team's record and saved; importing it again finds each day's load and adds the figures once more.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "data_view_fixture.h"
#include "statement_log.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/document_manager/form_document/main/records.h"
#include "veltra/document_manager/import_data/import_json_data_service.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"

namespace veltra::document_manager {
namespace {

namespace fixture = dynamic_database_manager::test_support;
using persistence::DynamicColumnType;
using persistence::RelationType;

class GpsRecordImportTest : public fixture::DataViewTest {
 protected:
  GpsRecordImportTest() {
    teamName = textColumn(team, "Nome");
    number = textColumn(squad, "Nº", DynamicColumnType::number);
    day = textColumn(loads, "Data", DynamicColumnType::date);
    distance = textColumn(figures, "Distância (km)", DynamicColumnType::decimalNumber);
    plays = textColumn(figures, "Arranques Explosivos", DynamicColumnType::number);
    squadOfTeam = relate(RelationType::manyToOne, squad, team, true, "team").id;
    loadOfTeam = relate(RelationType::manyToOne, loads, team, true, "team").id;
    loadOfPlayer = relate(RelationType::manyToOne, loads, squad, true, "player").id;
    figuresOfLoad = relate(RelationType::manyToOne, figures, loads, true, "load").id;
    teamId = addRow(team, {{teamName, DynamicValue("Sub-19")}});
    const Tsid teamKey = keyColumn(squad, squadOfTeam);
    for (int n = 1; n <= 30; ++n) addRow(squad, {{number, DynamicValue(std::int64_t(n))}, {teamKey, DynamicValue(teamId)}});
  }
  ~GpsRecordImportTest() override {
    if (records) run([&] { return records->dispose(); });
    settle(std::chrono::milliseconds(200));
  }
  // 30 players "Jogador 01" .. "Jogador 30", two sessions each; the whole-session split of the first one counts.
  std::filesystem::path generatedFile(int players = 30) {
    Json all = Json::array();
    for (int n = 1; n <= players; ++n) {
      const std::string name = std::string("Jogador ") + (n < 10 ? "0" : "") + std::to_string(n);
      for (const char* title : {"Manhã", "Tarde"})
        for (const char* split : {"all", "1"})
          all.push_back(Json{{"Date", 45000},
                             {"Session Title", title},
                             {"Player Name", name},
                             {"Split Name", split},
                             {"Duration", 5400.9},
                             {"Distance (km)", std::string(title) == "Manhã" && std::string(split) == "all" ? n * 0.5 : 99.0},
                             {"Power Plays", n}});
    }
    auto path = std::filesystem::path(dir.path()) / "sessions.json";
    std::ofstream(path) << all.dump();
    return path;
  }
  // One whole-session record per player, each on its own day (a day number of the file): distance n / 2 km, the
  // day number as power plays, so a figures row tells which file and player it came from.
  std::filesystem::path sessionsFile(const std::vector<std::pair<int, int>>& playerAndDay, const std::string& name) {
    Json all = Json::array();
    for (const auto& [n, dayNumber] : playerAndDay)
      all.push_back(Json{{"Date", dayNumber},
                         {"Session Title", "Manhã"},
                         {"Player Name", std::string("Jogador ") + (n < 10 ? "0" : "") + std::to_string(n)},
                         {"Split Name", "all"},
                         {"Distance (km)", n * 0.5},
                         {"Power Plays", dayNumber}});
    auto path = std::filesystem::path(dir.path()) / name;
    std::ofstream(path) << all.dump();
    return path;
  }
  GpsImportOutcome importAndSave(const std::filesystem::path& path) {
    if (records->mode() == RecordMode::view) run([&] { return records->startEditRecord(); });
    auto outcome = importFile(path, tables());
    run([&] { return records->saveCurrentRecord(); });
    return outcome;
  }
  void openTeam() {
    formView = view({teamName, number, day, distance, plays});
    records = Records::create();
    run([&] { return records->init(formView, team); });
    ASSERT_EQ(records->records().size(), 1u);
    run([&] { return records->startEditRecord(); });
  }
  std::vector<DataSourceTablePtr> tables() {
    std::vector<DataSourceTablePtr> out;
    for (const auto& p : records->cache()->graph().vertices()) out.push_back(p.table);
    return out;
  }
  GpsImportOutcome importFile(const std::filesystem::path& path, std::vector<DataSourceTablePtr> given) {
    auto sessions = readGpsSessionsFile(path);
    EXPECT_TRUE(sessions);
    if (!sessions) return {};
    auto relations = run([&] { return formView->relationsSchema(); });
    return run([&] {
      return service_.importDataToGraphRow(given, relations, records->currentRecord()->row(),
                                           PlayerSessionsCollection::fromSessions(*sessions));
    });
  }
  std::int64_t rowsOf(Tsid table, const std::string& where = "1 = 1") {
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(table) + " WHERE " + where);
  }

  Tsid team = newTable("Equipa"), squad = newTable("Jogadores"), loads = newTable("Carga de Treino"),
       figures = newTable("Dados GPS");
  Tsid teamName, number, day, distance, plays, squadOfTeam, loadOfTeam, loadOfPlayer, figuresOfLoad, teamId;
  dynamic_database_manager::DynamicTableDataViewPtr formView;
  std::shared_ptr<Records> records;
  ImportJsonDataServiceImpl service_;
};

TEST_F(GpsRecordImportTest, ThirtyPlayersAreImportedIntoTheRecordAndSavedOnce) {
  openTeam();
  const auto file = generatedFile();
  importFile(file, tables());
  // Nothing is stored before the record's save.
  EXPECT_EQ(rowsOf(loads), 0);
  run([&] { return records->saveCurrentRecord(); });
  EXPECT_EQ(rowsOf(loads), 30);
  EXPECT_EQ(rowsOf(figures), 30);
  EXPECT_EQ(rowsOf(loads, "column_" + keyColumn(loads, loadOfTeam).toDecimal() + " = " + teamId.toDecimal()), 30);
  // Player 12's figures come from the first whole-session split: 6 km and 12 power plays.
  const std::string player12 = "(SELECT column_" + idColumnOf(squad).toDecimal() + " FROM " +
                               persistence::dynamicTableName(squad) + " WHERE column_" + number.toDecimal() + " = 12)";
  const std::string load12 = "(SELECT column_" + idColumnOf(loads).toDecimal() + " FROM " +
                             persistence::dynamicTableName(loads) + " WHERE column_" +
                             keyColumn(loads, loadOfPlayer).toDecimal() + " = " + player12 + ")";
  EXPECT_EQ(rowsOf(figures, "column_" + keyColumn(figures, figuresOfLoad).toDecimal() + " = " + load12 +
                                " AND column_" + distance.toDecimal() + " = 6.0 AND column_" + plays.toDecimal() +
                                " = 12"),
            1);
  // Again: each day's load is found, the figures are added once more.
  run([&] { return records->startEditRecord(); });
  importFile(file, tables());
  run([&] { return records->saveCurrentRecord(); });
  EXPECT_EQ(rowsOf(loads), 30);
  EXPECT_EQ(rowsOf(figures), 60);
}

// Players of the file the team does not have are named in the outcome, in the file's order; the others import.
TEST_F(GpsRecordImportTest, PlayersTheTeamLacksAreNamedAndTheOthersImported) {
  openTeam();
  struct Case {
    int players;
    std::vector<std::string> notFound;
  };
  const std::vector<Case> cases{{30, {}}, {33, {"Jogador 31", "Jogador 32", "Jogador 33"}}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.players);
    if (round++) run([&] { return records->startEditRecord(); });
    auto outcome = importFile(generatedFile(c.players), tables());
    EXPECT_EQ(outcome.playersNotFound, c.notFound);
    run([&] { return records->saveCurrentRecord(); });
    EXPECT_EQ(rowsOf(figures), 30 * round) << "the team's players are imported all the same";
  }
  EXPECT_EQ(gpsPlayersNotFoundMessage({"Jogador 31", "Jogador 32"}, std::nullopt),
            "Players not found in the team: Jogador 31, Jogador 32");
}

// The players' loads are read together, once for the whole file: on the first import, which finds none and makes
// them, and on the second, which finds each one.
TEST_F(GpsRecordImportTest, AnImportReadsThePlayersLoadsOnceForAllPlayers) {
  openTeam();
  const auto file = generatedFile();
  fixture::StatementLog log(host.logged);
  run([&] { return log.trace(true); });
  const std::string loadsRead = "FROM '" + persistence::dynamicTableName(loads) + "'";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    if (round > 1) run([&] { return records->startEditRecord(); });
    log.clear();
    importFile(file, tables());
    EXPECT_EQ(log.countMatching(loadsRead), 1);
    run([&] { return records->saveCurrentRecord(); });
    EXPECT_EQ(rowsOf(loads), 30);
    EXPECT_EQ(rowsOf(figures), 30 * round);
  }
  run([&] { return log.trace(false); });
}

// An import over a record whose players already hold loads of other days, and of the file's own days, picks each
// player's load of the session's day whatever else is stored: other days' loads are left alone, a day's stored load
// takes the figures (also one stored at another time of that day), a player without one gets a new load.
TEST_F(GpsRecordImportTest, AnImportOverStoredDaysAddsToEachPlayersLoadOfTheSessionsDay) {
  openTeam();
  const int day0 = 44998, day1 = 44999, day2 = 45000;
  std::vector<std::pair<int, int>> first, second;
  for (int n = 1; n <= 5; ++n) {
    first.emplace_back(n, day0);
    second.emplace_back(n, day1);
  }
  importAndSave(sessionsFile(first, "day0.json"));
  importAndSave(sessionsFile(second, "day1.json"));
  importAndSave(sessionsFile({{3, day2}, {4, day2}, {6, day2}}, "day2.json"));
  const std::string loadsTable = persistence::dynamicTableName(loads);
  const std::string dayColumn = "column_" + day.toDecimal();
  const std::string playerKey = "column_" + keyColumn(loads, loadOfPlayer).toDecimal();
  const auto playerIdOf = [&](int n) {
    return "(SELECT column_" + idColumnOf(squad).toDecimal() + " FROM " + persistence::dynamicTableName(squad) +
           " WHERE column_" + number.toDecimal() + " = " + std::to_string(n) + ")";
  };
  const std::map<int, std::int64_t> startOf{
      {day0, count("SELECT MIN(" + dayColumn + ") FROM " + loadsTable)},
      {day1, count("SELECT MIN(" + dayColumn + ") FROM " + loadsTable + " WHERE " + dayColumn + " > (SELECT MIN(" +
                       dayColumn + ") FROM " + loadsTable + ")")},
      {day2, count("SELECT MAX(" + dayColumn + ") FROM " + loadsTable)}};
  ASSERT_LT(startOf.at(day0), startOf.at(day1));
  ASSERT_LT(startOf.at(day1), startOf.at(day2));
  // Player 6's load of the last day stored at noon, as another device may have written it.
  execute("UPDATE " + loadsTable + " SET " + dayColumn + " = " + dayColumn + " + 43200000000 WHERE " + playerKey +
          " = " + playerIdOf(6));
  // A fresh record, so the loads come from the file rather than from rows the last import left in memory.
  run([&] { return records->dispose(); });
  records.reset();
  openTeam();

  auto outcome = importAndSave(
      sessionsFile({{2, day2}, {3, day2}, {4, day2}, {6, day2}, {7, day2}, {31, day2}, {1, day0}}, "check.json"));
  EXPECT_EQ(outcome.playersNotFound, std::vector<std::string>{"Jogador 31"});

  struct Case {
    int player, dayNumber;
    std::int64_t loads, figures;
  };
  const std::vector<Case> cases{
      {1, day0, 1, 2}, {1, day1, 1, 1}, {1, day2, 0, 0},  // another day of the file: its stored load
      {2, day0, 1, 1}, {2, day1, 1, 1}, {2, day2, 1, 1},  // no load that day: a new one
      {3, day0, 1, 1}, {3, day1, 1, 1}, {3, day2, 1, 2},  // the day's stored load
      {4, day2, 1, 2},                                    //
      {5, day0, 1, 1}, {5, day1, 1, 1}, {5, day2, 0, 0},  // not in the file: untouched
      {6, day2, 1, 2},                                    // stored at noon: the same day
      {7, day0, 0, 0}, {7, day2, 1, 1},                   // no loads at all
      {8, day2, 0, 0},
  };
  const std::string figuresLoad = "column_" + keyColumn(figures, figuresOfLoad).toDecimal();
  for (const auto& c : cases) {
    SCOPED_TRACE("player " + std::to_string(c.player) + ", day " + std::to_string(c.dayNumber));
    const std::int64_t start = startOf.at(c.dayNumber);
    const std::string loadsOfDay = "SELECT column_" + idColumnOf(loads).toDecimal() + " FROM " + loadsTable +
                                   " WHERE " + playerKey + " = " + playerIdOf(c.player) + " AND " + dayColumn +
                                   " >= " + std::to_string(start) + " AND " + dayColumn + " < " +
                                   std::to_string(start + 86400000000LL);
    EXPECT_EQ(count("SELECT COUNT(*) FROM (" + loadsOfDay + ")"), c.loads);
    EXPECT_EQ(rowsOf(figures, figuresLoad + " IN (" + loadsOfDay + ")"), c.figures);
    // Every figures row of the load is this player's of this day.
    EXPECT_EQ(rowsOf(figures, figuresLoad + " IN (" + loadsOfDay + ") AND column_" + plays.toDecimal() + " = " +
                                  std::to_string(c.dayNumber) + " AND column_" + distance.toDecimal() + " = " +
                                  std::to_string(c.player * 0.5)),
              c.figures);
  }
  EXPECT_EQ(rowsOf(loads), 5 + 5 + 3 + 2);
  EXPECT_EQ(rowsOf(figures), 5 + 5 + 3 + 6);
}

TEST_F(GpsRecordImportTest, AFormWithoutOneOfTheTablesIsRefusedBeforeAnythingIsWritten) {
  openTeam();
  const auto file = generatedFile();
  struct Case {
    Tsid left;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{{squad, "The form must have the table Jogadores"},
                                         {loads, "The form must have the tables Carga de Treino"},
                                         {figures, "The form must have the tables Dados GPS"}}) {
    std::vector<DataSourceTablePtr> given;
    for (const auto& t : tables())
      if (t->id() != c.left) given.push_back(t);
    try {
      importFile(file, given);
      ADD_FAILURE() << "accepted without " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  run([&] { return records->saveCurrentRecord(); });
  EXPECT_EQ(rowsOf(loads), 0);
  EXPECT_EQ(rowsOf(figures), 0);
}

// A list read while the record is written holds none of the rows an import makes afterwards: the player's loads, read
// empty before the import, are read again after it, and the saved record keeps them.
TEST_F(GpsRecordImportTest, AListReadBeforeTheImportShowsTheImportedRowsOnceItIsDoneAndSaved) {
  openTeam();
  auto writing = std::dynamic_pointer_cast<NewRecord>(records->currentRecord());
  ASSERT_TRUE(writing);
  std::string playersPath, loadsPath;
  for (const auto& p : records->cache()->graph().vertices()) {
    if (p.table->id() == squad && playersPath.empty()) playersPath = p.id();
    if (p.table->id() == loads && loadsPath.empty()) loadsPath = p.id();
  }
  ASSERT_FALSE(playersPath.empty());
  ASSERT_FALSE(loadsPath.empty());
  // Player 12 chosen, as a click on the row does.
  std::optional<std::string> player12;
  for (const auto& row : run([&] { return writing->getTableRelatedRows(playersPath); }))
    for (const auto& cell : row->cells()) {
      const auto value = cell->value();
      const auto* plain = std::get_if<DynamicValue>(&value);
      if (cell->columnId() == number && plain && *plain == DynamicValue(std::int64_t(12))) player12 = row->rowId();
    }
  ASSERT_TRUE(player12);
  writing->selectionService().selectRow(writing->recordKey(), playersPath, squad,
                                        core::Wrapped<std::string>(*player12));
  const auto loadsShown = [&](const RecordPtr& record) {
    return run([&] { return record->getTableRelatedRows(loadsPath); }).size();
  };
  ASSERT_EQ(loadsShown(writing), 0u);

  importFile(generatedFile(), tables());
  writing->rereadRelatedRows();
  EXPECT_EQ(loadsShown(writing), 1u);
  run([&] { return records->saveCurrentRecord(); });
  EXPECT_EQ(loadsShown(records->currentRecord()), 1u);
}

}  // namespace
}  // namespace veltra::document_manager
