// GPS session files taken into a form record over real user-defined tables of an encrypted file: a team (the form's
// root) with its players, their training loads and the GPS figures of each load. A generated file of 30 players is
// imported into the team's record and saved; importing it again finds each day's load and adds the figures once more.

#include <gtest/gtest.h>

#include <fstream>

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
