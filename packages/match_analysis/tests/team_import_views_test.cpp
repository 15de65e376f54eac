// Teams read through real views of user-defined tables on an encrypted file: transient views over the mapped
// columns, each value keyed by its row, the team-name filter of the view's own builder, and the team rules on top.

#include <gtest/gtest.h>

#include <set>

#include "data_view_fixture.h"
#include "veltra/dynamic_database_manager/option_sets.h"
#include "veltra/match_analysis/data_source_integration.h"
#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis {
namespace {

namespace support = dynamic_database_manager::test_support;
using nlohmann::json;

class TeamImportFromViews : public support::DataViewTest {
 protected:
  // A column of the players' view as the data source describes it.
  DataViewColumnData mapped(Tsid columnId) {
    for (auto& c : run([&] { return source->getFlatColumns(players); })) {
      if (c.column->id == columnId) return DataViewColumnData{c, players};
    }
    ADD_FAILURE() << "no column " << columnId.toDecimal();
    return DataViewColumnData{};
  }
  std::vector<TeamImportData> teams(const std::vector<DataViewColumnData>& columns, const TeamMappingColumns& mapping) {
    auto reader = run([&] { return TeamsDataViewReader::open(source, columns, mapping.teamNameColumn->id); });
    std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> none = [](Tsid) {
      return Future<std::optional<ArtifactCoordinateDto>>::value(std::nullopt);
    };
    return run([&] { return readTeamsData(mapping, reader, none, lookupMatchAnalysisLocalizations(core::Locale("en"))); });
  }
};

TEST_F(TeamImportFromViews, OneViewGivesATeamPerClubWithThatClubsPlayers) {
  const Tsid lions = club("Lions"), eagles = club("Eagles");
  player("Ana", lions, 7);
  player("Rui", lions, 9);
  player("Zé", eagles, 4);
  const auto team = mapped(clubName), name = mapped(playerName), number = mapped(goalsColumn);
  TeamMappingColumns mapping;
  mapping.teamNameColumn = team.mapped();
  mapping.playerNameColumn = name.mapped();
  mapping.playerJerseyNumberColumn = number.mapped();

  auto found = teams({team, name, number}, mapping);
  ASSERT_EQ(found.size(), 2u);
  std::map<std::string, std::vector<PlayerImportData>> byTeam;
  for (const auto& t : found) byTeam[t.name] = t.players;
  auto sorted = [](std::vector<PlayerImportData> p) {
    std::sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return p;
  };
  ASSERT_TRUE(byTeam.count("Lions") && byTeam.count("Eagles"));
  auto lionsPlayers = sorted(byTeam["Lions"]);
  ASSERT_EQ(lionsPlayers.size(), 2u) << "the filter keeps the club's own rows";
  EXPECT_EQ(lionsPlayers[0].name, "Ana");
  EXPECT_EQ(lionsPlayers[0].jerseyNumber, 7);
  EXPECT_EQ(lionsPlayers[1].name, "Rui");
  ASSERT_EQ(byTeam["Eagles"].size(), 1u);
  EXPECT_EQ(byTeam["Eagles"][0].name, "Zé");
  EXPECT_EQ(byTeam["Eagles"][0].jerseyNumber, 4);
  EXPECT_FALSE(byTeam["Eagles"][0].fieldPosition);
  EXPECT_NE(found[0].id, found[1].id);

  // A player without a number stops the whole read, naming the number's column.
  run([&] {
    return service->repository()->manager()->insertRowIntoOneTable(
        players, std::nullopt,
        {{idColumnOf(players), persistence::DynamicValue(Tsid(nextRowId++))},
         {playerName, persistence::DynamicValue(std::string("Nil"))},
         {clubKey, persistence::DynamicValue(eagles)}},
        false);
  });
  try {
    teams({team, name, number}, mapping);
    ADD_FAILURE() << "a missing number must fail";
  } catch (const RequiredValueInColumnNotSetted& e) {
    EXPECT_NE(e.message.find("goals"), std::string::npos) << e.message;
  }
}

TEST_F(TeamImportFromViews, ATeamsRowsFromTheGroupedReadAreThoseItsEqualityFilterSelects) {
  // Names the filter takes as one (case, in any script) and as two (an accent), a club without players and a player
  // without a club; each player with a position, an option of a set (its label shows only once it is enriched).
  const Tsid position = textColumn(players, "position", persistence::DynamicColumnType::singleSelect);
  run([&] {
    return references->createArtifactCoordinate(players, dynamic_database_manager::kDynamicDatabaseModule,
                                                dynamic_database_manager::kDynamicTableArtifactType, "/", false);
  });
  save(persistence::DynamicMultipleOption(Tsid(700), "Positions", Tsid(77),
                                          std::vector<persistence::ManualListingOption>{{Tsid(1), 0, "CB"},
                                                                                        {Tsid(2), 1, "LB"}}));
  link(position, Tsid(700));
  auto at = [](std::int64_t option) { return persistence::DynamicValue(persistence::DynamicList{persistence::DynamicValue(Tsid(option))}); };
  auto playerAt = [&](const char* name, Tsid clubId, std::int64_t goals, std::int64_t option) {
    return addRow(players, {{playerName, persistence::DynamicValue(std::string(name))},
                            {goalsColumn, persistence::DynamicValue(goals)}, {clubKey, persistence::DynamicValue(clubId)},
                            {position, at(option)}});
  };
  const Tsid lions = club("Lions"), lowerLions = club("lions");
  const Tsid elan = club("\u00c9lan"), lowerElan = club("\u00e9lan"), plainElan = club("Elan");
  club("Empty");
  playerAt("Ana", lions, 7, 1);
  playerAt("Rui", lowerLions, 9, 2);
  playerAt("Z\u00e9", elan, 4, 1);
  playerAt("Eva", lowerElan, 5, 2);
  playerAt("Leo", plainElan, 2, 2);
  addRow(players, {{playerName, persistence::DynamicValue(std::string("Nil"))},
                   {goalsColumn, persistence::DynamicValue(std::int64_t(3))}, {position, at(1)}});
  const auto team = mapped(clubName), name = mapped(playerName), number = mapped(goalsColumn),
             place = mapped(position);
  // What a read per team under the view's own equality filter gives.
  auto byFilter = view({clubName, playerName, goalsColumn, position});
  auto filtered = [&](const DataViewColumnData& column, const std::string& teamName) {
    auto filter = byFilter->getFilterExpressionBuilder()->equals(clubName, literal(teamName));
    ColumnValues out;
    for (const auto& v : run([&] { return byFilter->getValuesByColumnPath(column.column.path, filter); }))
      out[static_cast<const dynamic_database_manager::DynamicColumnValue&>(*v).rowId] =
          TeamsDataViewReader::valueOf(v->value(), *column.column.column);
    return out;
  };
  struct Case {
    const char* team;
    std::set<std::string> players;
    std::set<std::string> positions;
  } cases[] = {
      {"Lions", {"Ana", "Rui"}, {"CB", "LB"}},
      {"LIONS", {"Ana", "Rui"}, {"CB", "LB"}},
      {"\u00c9lan", {"Z\u00e9", "Eva"}, {"CB", "LB"}},
      {"\u00c9LAN", {"Z\u00e9", "Eva"}, {"CB", "LB"}},
      {"Elan", {"Leo"}, {"LB"}},
      {"Empty", {}, {}},
      {"Nobody", {}, {}},
  };
  std::vector<std::string> asked;
  for (const auto& c : cases) asked.push_back(c.team);
  auto shown = [](const ColumnValues& values) {
    std::set<std::string> out;
    for (const auto& [row, value] : values) out.insert(value.get<std::string>());
    return out;
  };
  // The players' texts and numbers read alone come straight from the read; read with the position, the rows are
  // enriched first. Either way each team's rows are those its filter selects.
  const std::vector<std::vector<const DataViewColumnData*>> reads{{&team, &name, &number},
                                                                  {&team, &name, &number, &place}};
  for (const auto& read : reads) {
    std::vector<DataViewColumnData> columns;
    for (const auto* c : read) columns.push_back(*c);
    const std::string label = read.size() == 3 ? "without enrichment" : "with enrichment";
    auto reader = run([&] { return TeamsDataViewReader::open(source, columns, clubName); });
    for (const auto& c : cases) {
      for (const auto* column : read) {
        if (column == &team) continue;
        auto values = run([&] { return reader->read(column->mapped(), std::string(c.team)); });
        ASSERT_TRUE(values) << label << " " << c.team;
        EXPECT_EQ(*values, filtered(*column, c.team)) << label << " " << c.team << " " << column->column.column->name;
        if (column == &name) {
          EXPECT_EQ(shown(*values), c.players) << label << " " << c.team;
        }
        if (column == &place) {
          EXPECT_EQ(shown(*values), c.positions) << label << " " << c.team;
        }
      }
    }
    // All teams at once, from a reader that has read nothing yet: each team's rows, in the order asked.
    auto fresh = run([&] { return TeamsDataViewReader::open(source, columns, clubName); });
    for (const auto* column : read) {
      if (column == &team) continue;
      auto all = run([&] { return fresh->readTeams(column->mapped(), asked); });
      ASSERT_EQ(all.size(), asked.size()) << label;
      for (std::size_t i = 0; i < asked.size(); ++i) {
        ASSERT_TRUE(all[i]) << label << " " << asked[i];
        EXPECT_EQ(*all[i], filtered(*column, asked[i])) << label << " " << asked[i];
      }
    }
  }
  byFilter->close();
}

// The same reader, read only column by column (as a reader that cannot read columns together is).
struct ColumnByColumn final : TeamColumnsReader {
  std::shared_ptr<TeamColumnsReader> inner;
  explicit ColumnByColumn(std::shared_ptr<TeamColumnsReader> reader) : inner(std::move(reader)) {}
  Future<SharedColumnValues> read(MappedColumn column, std::optional<std::string> teamName) override {
    return inner->read(std::move(column), std::move(teamName));
  }
  Future<TeamsColumnValues> readTeams(MappedColumn column, std::vector<std::string> teamNames) override {
    return inner->readTeams(std::move(column), std::move(teamNames));
  }
};

TEST_F(TeamImportFromViews, PlayerColumnsReadTogetherGiveWhatEachColumnReadAloneGives) {
  // Row identifiers on both sides of a power of ten, so that their text order is not the order they are read in;
  // names the filter takes as one, an empty number, an empty position, a club without players and a player
  // without a club.
  nextRowId = 9996;
  const Tsid position = textColumn(players, "position", persistence::DynamicColumnType::singleSelect);
  run([&] {
    return references->createArtifactCoordinate(players, dynamic_database_manager::kDynamicDatabaseModule,
                                                dynamic_database_manager::kDynamicTableArtifactType, "/", false);
  });
  save(persistence::DynamicMultipleOption(Tsid(701), "Positions", Tsid(78),
                                          std::vector<persistence::ManualListingOption>{{Tsid(1), 0, "CB"},
                                                                                        {Tsid(2), 1, "LB"}}));
  link(position, Tsid(701));
  using persistence::DynamicValue;
  auto at = [](std::int64_t option) { return DynamicValue(persistence::DynamicList{DynamicValue(Tsid(option))}); };
  const Tsid lions = club("Lions"), lowerLions = club("lions"), elan = club("\u00c9lan");
  club("Empty");
  addRow(players, {{playerName, DynamicValue(std::string("Ana"))}, {goalsColumn, DynamicValue(std::int64_t(7))},
                   {clubKey, DynamicValue(lions)}, {position, at(1)}});
  addRow(players, {{playerName, DynamicValue(std::string("Rui"))}, {goalsColumn, DynamicValue(std::int64_t(9))},
                   {clubKey, DynamicValue(lowerLions)}, {position, at(2)}});
  addRow(players, {{playerName, DynamicValue(std::string("Eva"))}, {goalsColumn, DynamicValue(std::int64_t(5))},
                   {clubKey, DynamicValue(lions)}});
  addRow(players, {{playerName, DynamicValue(std::string("Z\u00e9"))}, {goalsColumn, DynamicValue(std::int64_t(4))},
                   {clubKey, DynamicValue(elan)}, {position, at(1)}});
  addRow(players, {{playerName, DynamicValue(std::string("Nil"))}, {goalsColumn, DynamicValue(std::int64_t(3))}});
  const auto team = mapped(clubName), name = mapped(playerName), number = mapped(goalsColumn),
             place = mapped(position);
  const std::vector<std::string> asked{"Lions", "LIONS", "\u00c9lan", "Empty", "Nobody"};

  struct Case {
    const char* what;
    std::vector<const DataViewColumnData*> read;  // after the team
    bool together;
  } cases[] = {
      {"texts and numbers", {&name, &number}, true},
      {"with an enriched position", {&name, &number, &place}, true},
      {"a column asked twice", {&name, &number, &name}, true},
      {"the team's own column, of another table", {&name, &team}, false},
  };
  for (const auto& c : cases) {
    std::vector<DataViewColumnData> columns{team};
    std::vector<MappedColumn> asking;
    for (const auto* column : c.read) {
      columns.push_back(*column);
      asking.push_back(column->mapped());
    }
    auto reader = run([&] { return TeamsDataViewReader::open(source, columns, clubName); });
    auto rows = run([&] { return reader->readTeamRows(asking, asked); });
    ASSERT_EQ(rows.has_value(), c.together) << c.what;
    if (!rows) continue;
    ASSERT_EQ(rows->size(), asked.size()) << c.what;
    // Each column read alone by a reader that has read nothing yet, joined on the row.
    auto alone = run([&] { return TeamsDataViewReader::open(source, columns, clubName); });
    std::vector<TeamsColumnValues> each;
    for (const auto& column : asking) each.push_back(run([&] { return alone->readTeams(column, asked); }));
    for (std::size_t t = 0; t < asked.size(); ++t) {
      auto& got = (*rows)[t];
      ASSERT_EQ(got.width, asking.size()) << c.what;
      const auto& keys = *each.front()[t];
      ASSERT_EQ(got.rows(), keys.size()) << c.what << " " << asked[t];
      std::size_t r = 0;
      for (const auto& [row, first] : keys) {
        for (std::size_t k = 0; k < asking.size(); ++k) {
          auto value = each[k][t]->find(row);
          ASSERT_NE(value, each[k][t]->end()) << c.what << " " << row;
          EXPECT_EQ(got.value(r, k), value->second) << c.what << " " << asked[t] << " row " << row << " column " << k;
        }
        ++r;
      }
    }
  }

  // The teams made from the rows read together are those made column by column, players in the same order; an
  // empty number stops both the same way.
  TeamMappingColumns mapping;
  mapping.teamNameColumn = team.mapped();
  mapping.playerNameColumn = name.mapped();
  mapping.playerJerseyNumberColumn = number.mapped();
  mapping.playerFieldPositionColumn = place.mapped();
  const std::vector<DataViewColumnData> columns{team, name, number, place};
  std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> none = [](Tsid) {
    return Future<std::optional<ArtifactCoordinateDto>>::value(std::nullopt);
  };
  const auto texts = lookupMatchAnalysisLocalizations(core::Locale("en"));
  auto both = [&]() {
    auto together = run([&] { return TeamsDataViewReader::open(source, columns, clubName); });
    std::shared_ptr<TeamColumnsReader> apart =
        std::make_shared<ColumnByColumn>(run([&] { return TeamsDataViewReader::open(source, columns, clubName); }));
    return std::make_pair(together, apart);
  };
  {
    auto [together, apart] = both();
    auto fromRows = run([&] { return readTeamsData(mapping, together, none, texts); });
    auto fromColumns = run([&] { return readTeamsData(mapping, apart, none, texts); });
    ASSERT_EQ(fromRows.size(), fromColumns.size());
    ASSERT_FALSE(fromRows.empty());
    std::size_t players = 0;
    for (std::size_t i = 0; i < fromRows.size(); ++i) {
      EXPECT_EQ(fromRows[i].name, fromColumns[i].name);
      EXPECT_EQ(fromRows[i].players, fromColumns[i].players) << fromRows[i].name;
      players += fromRows[i].players.size();
    }
    // Lions and lions each with the three players the filter gives either name, \u00c9lan with one; the player
    // without a club in no team.
    EXPECT_EQ(players, 7u);
  }
  // A cell of the wrong kind stops both with the same message, whether the rows keep it as a text or not.
  struct Wrong {
    const char* what;
    TeamMappingColumns mapping;
  } wrong[] = {{"a text as the number", mapping}, {"a number as the position", mapping}};
  wrong[0].mapping.playerJerseyNumberColumn = name.mapped();
  wrong[1].mapping.playerFieldPositionColumn = number.mapped();
  for (const auto& w : wrong) {
    auto failure = [&](const std::shared_ptr<TeamColumnsReader>& reader) {
      try {
        run([&] { return readTeamsData(w.mapping, reader, none, texts); });
      } catch (const MatchAnalysisStateError& e) {
        return std::string(e.what());
      }
      return std::string("no failure");
    };
    auto [together, apart] = both();
    const auto refused = failure(together);
    EXPECT_EQ(refused, failure(apart)) << w.what;
    EXPECT_NE(refused, "no failure") << w.what;
  }
  addRow(players, {{playerName, DynamicValue(std::string("Ivo"))}, {clubKey, DynamicValue(elan)}});
  auto [together, apart] = both();
  EXPECT_THROW(run([&] { return readTeamsData(mapping, together, none, texts); }), RequiredValueInColumnNotSetted);
  EXPECT_THROW(run([&] { return readTeamsData(mapping, apart, none, texts); }), RequiredValueInColumnNotSetted);
}

// Where the rows' identifiers start: on both sides of a power of ten (their text order is not the order they are
// read in), or all of one length (read in their text order, the names then found with the teams).
struct FirstRowId {
  std::int64_t id;
  bool readInTextOrder;
};

class DistinctTeamNames : public TeamImportFromViews, public ::testing::WithParamInterface<FirstRowId> {};

INSTANTIATE_TEST_SUITE_P(TeamImportFromViews, DistinctTeamNames,
                         ::testing::Values(FirstRowId{9998, false}, FirstRowId{5000, true}),
                         [](const auto& info) { return info.param.readInTextOrder ? "InTextOrder" : "OutOfTextOrder"; });

// The team names read from the grouped rows are those the keyed read of every row gives: each at its first row in
// the identifiers' text order (10000 before 9998), and an empty one fails the same way.
TEST_P(DistinctTeamNames, FromTheGroupedRowsAreThoseOfTheKeyedRead) {
  using persistence::DynamicValue;
  nextRowId = GetParam().id;
  // Names the team filter takes as one stay two names.
  const std::vector<std::string> written{"B", "A", "b", "B", "C"};
  for (const auto& name : written) club(name);
  const auto team = mapped(clubName), name = mapped(playerName);
  auto open = [&] { return run([&] { return TeamsDataViewReader::open(source, {team, name}, clubName); }); };
  auto read = [&](const std::shared_ptr<TeamColumnsReader>& reader) {
    return run([&] { return reader->readDistinctTexts(team.mapped(), "Team"); });
  };
  auto fromRows = read(open());
  EXPECT_EQ(fromRows, read(std::make_shared<ColumnByColumn>(open())));
  // The text order of the rows' identifiers decides: the order they were written in only where the two agree.
  std::vector<std::string> inWritingOrder;
  for (const auto& n : written) {
    if (std::find(inWritingOrder.begin(), inWritingOrder.end(), n) == inWritingOrder.end()) inWritingOrder.push_back(n);
  }
  EXPECT_EQ(fromRows.size(), inWritingOrder.size());
  EXPECT_EQ(fromRows == inWritingOrder, GetParam().readInTextOrder);

  // A club without a name: both readers refuse it with the same message.
  addRow(clubs, {});
  auto failure = [&](const std::shared_ptr<TeamColumnsReader>& reader) {
    try {
      read(reader);
    } catch (const MatchAnalysisStateError& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  const auto refused = failure(open());
  EXPECT_EQ(refused, failure(std::make_shared<ColumnByColumn>(open())));
  EXPECT_NE(refused, "no failure");
}

// The team names of columns whose cells are no stored texts in every row (dates, read as their text; numbers,
// refused) are those of the keyed read too, each once, in the same order.
TEST_F(TeamImportFromViews, DistinctTeamNamesOfCellsOfOtherKindsAreThoseOfTheKeyedRead) {
  using persistence::DynamicValue;
  nextRowId = 9997;
  const Tsid founded = textColumn(clubs, "founded", persistence::DynamicColumnType::date);
  const Tsid rank = textColumn(clubs, "rank", persistence::DynamicColumnType::number);
  const core::Date days[] = {{2020, 5, 1}, {1999, 1, 2}, {2020, 5, 1}, {2001, 12, 31}, {1999, 1, 2}};
  std::int64_t n = 0;
  for (const auto& day : days)
    addRow(clubs, {{clubName, DynamicValue(std::string("C"))}, {founded, DynamicValue(day)},
                   {rank, DynamicValue(++n % 3)}});
  struct Case {
    const char* what;
    Tsid column;
    bool texts;
  } cases[] = {{"dates", founded, true}, {"numbers", rank, false}, {"texts all alike", clubName, true}};
  for (const auto& c : cases) {
    const auto team = mapped(c.column), name = mapped(playerName);
    auto open = [&] { return run([&] { return TeamsDataViewReader::open(source, {team, name}, c.column); }); };
    auto read = [&](const std::shared_ptr<TeamColumnsReader>& reader) {
      try {
        return run([&] { return reader->readDistinctTexts(team.mapped(), "Team"); });
      } catch (const MatchAnalysisStateError& e) {
        return std::vector<std::string>{std::string("refused: ") + e.what()};
      }
    };
    const auto fromRows = read(open());
    EXPECT_EQ(fromRows, read(std::make_shared<ColumnByColumn>(open()))) << c.what;
    const std::set<std::string> once(fromRows.begin(), fromRows.end());
    EXPECT_EQ(once.size(), fromRows.size()) << c.what;
    EXPECT_EQ(fromRows.front().rfind("refused", 0) != 0, c.texts) << c.what;
  }
}

TEST_F(TeamImportFromViews, TheIntegrationTakesTheFirstDerivedSourceAmongTheRegisteredOnes) {
  auto derived = std::make_shared<ds::DerivedDataViewDataSource>(ds::DerivedDataViewServices{});
  auto later = std::make_shared<ds::DerivedDataViewDataSource>(ds::DerivedDataViewServices{});
  std::vector<std::shared_ptr<ds::DataSource>> registered{source, derived, later};
  DocumentManagerDataSourceIntegration integration([&] { return registered; });
  EXPECT_EQ(integration.dataSource(), derived);
  registered = {source};
  EXPECT_THROW(integration.dataSource(), MatchAnalysisStateError) << "the user-defined tables' own source is not it";
}

}  // namespace
}  // namespace veltra::match_analysis
