// Teams read from mapped data-view columns and imported into a project: which rows make which team, the mapping
// checks, and cells that must name assets of the library.

#include <gtest/gtest.h>

#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/match_analysis/data_source_integration.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

using testing::MatchAnalysisTestWindow;
namespace p = persistence;
using nlohmann::json;

// Rows of data views by column: row id -> value; a team-name filter keeps that team's rows (by the team column).
struct TableReader final : TeamColumnsReader {
  std::map<Tsid, ColumnValues> columns;
  Tsid teamColumn;
  Future<SharedColumnValues> read(MappedColumn column, std::optional<std::string> team) override {
    auto values = columns[column.id];
    if (team) {
      const auto& teams = columns[teamColumn];
      for (auto it = values.begin(); it != values.end();) {
        auto t = teams.find(it->first);
        if (t == teams.end() || t->second != *team) it = values.erase(it);
        else ++it;
      }
    }
    return Future<SharedColumnValues>::value(std::make_shared<const ColumnValues>(std::move(values)));
  }
};

class TeamImport : public MatchAnalysisTestWindow {
 protected:
  TeamImport() {
    project = newProject();
    configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
    reader = std::make_shared<TableReader>();
    reader->teamColumn = Tsid(1);
    mapping.teamNameColumn = MappedColumn{Tsid(1), view, "Team"};
    mapping.teamLogoColumn = MappedColumn{Tsid(2), view, "Logo"};
    mapping.playerNameColumn = MappedColumn{Tsid(3), view, "Player"};
    mapping.playerJerseyNumberColumn = MappedColumn{Tsid(4), view, "Number"};
    mapping.playerPhotoColumn = MappedColumn{Tsid(6), view, "Photo"};
    reader->columns[Tsid(1)] = {{"10", "Lions"}, {"11", "Lions"}, {"12", "Lions"}, {"13", "Eagles"}};
    reader->columns[Tsid(2)] = {{"10", nullptr}, {"11", nullptr}};
    reader->columns[Tsid(3)] = {{"10", "Ana"}, {"11", "Rui"}, {"12", "Eva"}, {"13", "Zé"}};
    reader->columns[Tsid(4)] = {{"10", 1}, {"11", 2}, {"12", 3}, {"13", 4}};
  }
  std::vector<TeamImportData> teams() {
    std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> byId = [this](Tsid id) {
      return references->getArtifactCoordinateById(id);
    };
    return run([&] { return readTeamsData(mapping, reader, byId, ma->texts()); });
  }
  MAProjectDto project;
  DefaultTeamConfigurations configurations;
  std::shared_ptr<TableReader> reader;
  TeamMappingColumns mapping;
  Tsid view{100};
};

TEST_F(TeamImport, RowsOfOneTeamMakeOneTeamAndTheMappingIsChecked) {
  auto logo = importedAsset("png", "lions.png");
  reader->columns[Tsid(2)]["12"] = logo.toLong();
  auto read = teams();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "Lions");
  EXPECT_EQ(read[0].players.size(), 3u);
  ASSERT_TRUE(read[0].logo) << "the logo of the first row that has one";
  EXPECT_EQ(read[0].logo->id, logo);
  EXPECT_FALSE(read[1].logo);

  struct Case {
    const char* what;
    std::function<void()> change;
    std::string error;
  };
  std::vector<Case> cases{
      {"no jersey-number column", [&] { mapping.playerJerseyNumberColumn.reset(); }, "Missing required columns"},
      {"an empty jersey number", [&] { reader->columns[Tsid(4)].erase("11"); },
       "The required value in the column \u201cNumber\u201d has not been defined in the data source."},
      {"a logo in a third view",
       [&] {
         mapping.playerNameColumn->dataViewId = Tsid(101);
         mapping.playerJerseyNumberColumn->dataViewId = Tsid(101);
         mapping.playerPhotoColumn->dataViewId = Tsid(101);
         mapping.teamLogoColumn->dataViewId = Tsid(102);
       },
       "It was not possible to establish a relationship between the team columns."},
  };
  for (const auto& c : cases) {
    auto savedMapping = mapping;
    auto savedColumns = reader->columns;
    c.change();
    try {
      teams();
      ADD_FAILURE() << c.what;
    } catch (const MatchAnalysisException& e) {
      EXPECT_EQ(e.message.rfind(c.error, 0), 0u) << c.what << ": " << e.message;
    }
    mapping = savedMapping;
    reader->columns = savedColumns;
  }
}

TEST_F(TeamImport, ATeamIsImportedWithItsPlayersAndACellNamingATagIsRefused) {
  auto photo = importedAsset("png", "ana.png");
  reader->columns[Tsid(6)] = {{"10", photo.toDecimal()}};
  auto bundle = run([&] { return ma->createInstantiationTeam(reader, project.id, configurations.homeTeam.id, mapping, "Lions"); });
  EXPECT_EQ(bundle.team.sourceType, p::TeamSourceType::templateInstantiation);
  ASSERT_EQ(bundle.players.size(), 3u);
  for (const auto& player : bundle.players) {
    EXPECT_EQ(player.fieldPosition, std::optional<std::string>("")) << "no position column: empty";
    if (player.name == "Ana") {
      ASSERT_TRUE(player.photo);
      EXPECT_EQ(player.photo->destinationArtifactCoordinateId, photo);
    }
  }

  auto tag = newTag("Captain");
  reader->columns[Tsid(6)] = {{"13", tag.artifactCoordinateId.toDecimal()}};
  auto teamsBefore = count("match_analysis__ma_teams");
  auto playersBefore = count("match_analysis__ma_players");
  try {
    run([&] { return ma->createInstantiationTeam(reader, project.id, configurations.awayTeam.id, mapping, "Eagles"); });
    ADD_FAILURE() << "a tag became a photo";
  } catch (const InvalidMatchAnalysisInput& e) {
    EXPECT_EQ(e.message, "The column \"Photo\" must hold images of the asset library.");
  }
  EXPECT_THROW(run([&] { return ma->createInstantiationTeam(reader, project.id, configurations.awayTeam.id, mapping, "Gone"); }),
               MatchAnalysisStateError);
  EXPECT_EQ(count("match_analysis__ma_teams"), teamsBefore);
  EXPECT_EQ(count("match_analysis__ma_players"), playersBefore);
}

// The mapping's own reads: which views and columns it names, in the fields' order, and a copy that sets or clears
// one field.
TEST(TeamImportCells, AMappingNamesItsViewsAndColumnsInFieldOrder) {
  const Tsid teams(50), players(60);
  TeamMappingColumns m;
  EXPECT_TRUE(m.dataViewsCoordinateIds().empty());
  EXPECT_FALSE(m.playerNameColumnId());
  m = m.copyWith(core::Wrapped<MappedColumn>(MappedColumn{Tsid(1), teams, "Team"}), std::nullopt,
                 core::Wrapped<MappedColumn>(MappedColumn{Tsid(3), players, "Player"}),
                 core::Wrapped<MappedColumn>(MappedColumn{Tsid(4), players, "Number"}),
                 core::Wrapped<MappedColumn>(MappedColumn{Tsid(5), teams, "Position"}));
  EXPECT_EQ(m.dataViewsCoordinateIds(), (std::vector<Tsid>{teams, players}));
  EXPECT_EQ(m.columnsByDataViewId(teams), (std::vector<Tsid>{Tsid(1), Tsid(5)}));
  EXPECT_EQ(m.columnsByDataViewId(players), (std::vector<Tsid>{Tsid(3), Tsid(4)}));
  EXPECT_TRUE(m.columnsByDataViewId(Tsid(70)).empty());
  EXPECT_EQ(m.playerNameColumnId(), std::optional<Tsid>(Tsid(3)));
  EXPECT_EQ(m.playerJerseyNumberColumnId(), std::optional<Tsid>(Tsid(4)));
  EXPECT_EQ(m.playerFieldPositionColumnId(), std::optional<Tsid>(Tsid(5)));
  EXPECT_FALSE(m.playerPhotoColumnId());

  // Clearing the position frees its view of the team names' columns; a field not given stays.
  auto cleared = m.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, core::Wrapped<MappedColumn>());
  EXPECT_FALSE(cleared.playerFieldPositionColumn);
  EXPECT_EQ(cleared.teamNameColumn, m.teamNameColumn);
  EXPECT_EQ(cleared.columnsByDataViewId(teams), (std::vector<Tsid>{Tsid(1)}));
  EXPECT_NE(cleared, m);
  EXPECT_EQ(cleared.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             core::Wrapped<MappedColumn>(m.playerFieldPositionColumn)),
            m);
}

TEST(TeamImportCells, CellsReadAsTheTeamRulesSeeThem) {
  using persistence::DynamicValue;
  using persistence::DynamicList;
  namespace ddm = dynamic_database_manager;
  auto columnOf = [](persistence::ColumnType type) {
    ds::DataSourceColumnType t;
    t.columnType = type;
    return ds::DataSourceColumn(Tsid(1), Tsid(2), t, "Position");
  };
  const auto cb = ddm::optionEntryValue({Tsid(10), "CB"});
  const auto lb = ddm::optionEntryValue({Tsid(11), "LB"});
  struct Case {
    const char* what;
    persistence::ColumnType type;
    DynamicValue cell;
    json expected;
  };
  using T = persistence::ColumnType;
  const std::vector<Case> cases{
      {"an option's label", T::singleSelect, cb, "CB"},
      {"no option", T::singleSelect, DynamicValue(), nullptr},
      {"a text where an option belongs", T::singleSelect, DynamicValue(std::string("CB")), nullptr},
      {"labels joined in the cell's order", T::multiSelect, DynamicValue(DynamicList{cb, lb}), "CB, LB"},
      {"one entry that is no option", T::multiSelect, DynamicValue(DynamicList{cb, DynamicValue(std::int64_t(3))}), nullptr},
      {"a single entry where a list belongs", T::multiSelect, cb, nullptr},
      {"an empty list", T::multiSelect, DynamicValue(DynamicList{}), nullptr},
      {"a text", T::text, DynamicValue(std::string("Ana")), "Ana"},
      {"a whole number", T::number, DynamicValue(std::int64_t(10)), 10},
      {"an identifier as its number", T::artifactCoordinateId, DynamicValue(Tsid(1234567)), 1234567},
      {"an empty cell", T::number, DynamicValue(), nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TeamsDataViewReader::valueOf(c.cell, columnOf(c.type)), c.expected) << c.what;
  }
}

TEST(TeamImportCells, WithoutTheDocumentsDataSourceTheIntegrationSaysSo) {
  DocumentManagerDataSourceIntegration none([] { return std::vector<std::shared_ptr<ds::DataSource>>{}; });
  try {
    none.dataSource();
    ADD_FAILURE() << "no source must fail";
  } catch (const MatchAnalysisStateError& e) {
    EXPECT_EQ(std::string(e.what()), "Dirareda Rariroz Data Source not found");
  }
}

}  // namespace
}  // namespace veltra::match_analysis
