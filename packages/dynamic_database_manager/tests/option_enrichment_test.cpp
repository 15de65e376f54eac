// Rows over a real encrypted file with option cells of manual sets and of sets fed by another table, and
// reference cells: what the enrichment writes in their place, and the option names a column offers.

#include "service_fixture.h"

#include <veltra/persistence/data_sources/filters/filter_expression.h>

#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
namespace ds = persistence::data_sources;
using persistence::DynamicList;
using persistence::DynamicMultipleOption;
using persistence::ManualListingOption;

DynamicValue idList(std::vector<std::int64_t> v) {
  DynamicList list;
  for (auto i : v) list.push_back(DynamicValue(Tsid(i)));
  return DynamicValue(std::move(list));
}
DynamicValue entries(std::vector<std::pair<std::int64_t, std::string>> v) {
  DynamicList list;
  for (auto& [id, label] : v) list.push_back(optionEntryValue({Tsid(id), label}));
  return DynamicValue(std::move(list));
}
DynamicValue entry(std::int64_t id, std::string label) { return optionEntryValue({Tsid(id), std::move(label)}); }

class OptionEnrichmentTest : public OptionSetsServiceTest {
 protected:
  OptionEnrichmentTest() {
    // Positions differ from the id order, and one text has an accented capital.
    save(DynamicMultipleOption(Tsid(700), "Colours", Tsid(77),
                               std::vector<ManualListingOption>{{Tsid(2), 1, "Blue"}, {Tsid(1), 2, "Red"},
                                                                {Tsid(3), 0, "Água marinha"}}));
    link(many, Tsid(700));
    link(one, Tsid(700));
  }
  std::vector<persistence::DynamicTableRow> rowsOf(Tsid tableId) {
    return run([&] { return service->repository()->manager()->getRows(tableId, {}); });
  }
  std::vector<persistence::DynamicTableRow> enriched(Tsid tableId) {
    return run([&] { return options->enrichRows(rowsOf(tableId)); });
  }
  std::vector<std::string> labels(Tsid column, std::optional<std::string> filter = std::nullopt) {
    std::vector<std::string> out;
    for (const auto& e : run([&] { return options->listOptionsForColumn(column, filter); })) out.push_back(e.value);
    return out;
  }

  void add(persistence::DynamicColumnValues values) {
    run([&] { return service->repository()->manager()->insertRowIntoOneTable(players, std::nullopt, values, false); });
  }

  // A table with its artifact coordinate, which linking a column to a set needs.
  Tsid players = table();
  Tsid many = textColumn(players, "colours", DynamicColumnType::multiSelect);
  Tsid one = textColumn(players, "colour", DynamicColumnType::singleSelect);
  Tsid label = textColumn(players, "label");
  std::shared_ptr<MultipleOptionsQueryService> options =
      std::make_shared<MultipleOptionsQueryService>(service->repository());
};

TEST_F(OptionEnrichmentTest, ManualOptionCellsBecomeTheirEntries) {
  struct Case {
    const char* label;
    DynamicValue stored;
    DynamicValue manyShows;  // in a multiSelect column
    DynamicValue oneShows;   // in a singleSelect column
  };
  const std::vector<Case> cases{
      {"two ids, later id first", idList({2, 1}), entries({{1, "Red"}, {2, "Blue"}}), entry(2, "Blue")},
      {"an id no longer offered is dropped", idList({9, 3}), entries({{3, "Água marinha"}}), entry(3, "Água marinha")},
      {"only ids no longer offered", idList({9}), entries({}), DynamicValue()},
      {"an empty cell", DynamicValue(), DynamicValue(), DynamicValue()},
  };
  for (const auto& c : cases)
    add({{label, DynamicValue(std::string(c.label))}, {many, c.stored}, {one, c.stored}});
  std::size_t seen = 0;
  for (const auto& row : enriched(players)) {
    const auto name = row.read(players, label).get<std::string>();
    for (const auto& c : cases) {
      if (name != c.label) continue;
      ++seen;
      EXPECT_EQ(row.read(players, many), c.manyShows) << c.label;
      EXPECT_EQ(row.read(players, one), c.oneShows) << c.label;
    }
  }
  EXPECT_EQ(seen, cases.size());
}

TEST_F(OptionEnrichmentTest, ManualOptionsAreListedByPositionAndFoundInAnyCase) {
  EXPECT_EQ(labels(many), (std::vector<std::string>{"Água marinha", "Blue", "Red"}));
  EXPECT_EQ(labels(many, "ÁGUA"), std::vector<std::string>{"Água marinha"});
  EXPECT_EQ(labels(many, "R"), (std::vector<std::string>{"Água marinha", "Red"}));
  EXPECT_EQ(labels(many, "bLU"), std::vector<std::string>{"Blue"});
  EXPECT_EQ(labels(label), std::vector<std::string>{});
}

TEST_F(OptionEnrichmentTest, ManualOptionsAreFoundInAnyCaseBeyondLatinOne) {
  // Polish, Greek and Cyrillic capitals have lower cases outside the accented Latin letters.
  save(DynamicMultipleOption(Tsid(701), "Towns", Tsid(77),
                             std::vector<ManualListingOption>{
                                 {Tsid(11), 0, "Łódź"}, {Tsid(12), 1, "ΑΘΗΝΑ"}, {Tsid(13), 2, "Москва"}}));
  const Tsid towns = textColumn(players, "towns", DynamicColumnType::multiSelect);
  link(towns, Tsid(701));
  struct Case {
    const char* filter;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases{
      {"łó", {"Łódź"}},       {"ŁÓDŹ", {"Łódź"}}, {"αθη", {"ΑΘΗΝΑ"}},
      {"МОСК", {"Москва"}},   {"", {"Łódź", "ΑΘΗΝΑ", "Москва"}},
      {"lodz", {}},  // no accent folding
  };
  for (const auto& c : cases) EXPECT_EQ(labels(towns, std::string(c.filter)), c.found) << c.filter;
}

TEST_F(OptionEnrichmentTest, OptionsFedByATableComeFromItsRows) {
  const Tsid towns = table();
  const Tsid townName = textColumn(towns, "name");
  const auto idColumn = [&] {
    for (const auto& c : run([&] { return service->repository()->getColumnsByTableIds({towns}); }))
      if (c.system && c.name == "id") return c.id;
    return Tsid(0);
  }();
  auto town = [&](std::int64_t id, DynamicValue name) {
    run([&] {
      return service->repository()->manager()->insertRowIntoOneTable(towns, std::nullopt,
                                                                     {{idColumn, DynamicValue(Tsid(id))}, {townName, name}},
                                                                     false);
    });
  };
  town(31, DynamicValue(std::string("Porto")));
  town(32, DynamicValue(std::string("Évora")));
  town(33, DynamicValue(std::string("100% Lisboa")));
  town(34, DynamicValue());
  save(DynamicMultipleOption(Tsid(701), "Towns", Tsid(77), std::nullopt, std::nullopt, townName));
  const Tsid home = textColumn(players, "home", DynamicColumnType::multiSelect);
  link(home, Tsid(701));

  EXPECT_EQ(labels(home), (std::vector<std::string>{"Porto", "Évora", "100% Lisboa"}));
  EXPECT_EQ(labels(home, "POR"), std::vector<std::string>{"Porto"});
  EXPECT_EQ(labels(home, "0%"), std::vector<std::string>{"100% Lisboa"});
  EXPECT_EQ(labels(home, "%"), std::vector<std::string>{"100% Lisboa"});
  EXPECT_EQ(labels(home, "x' OR '1'='1"), std::vector<std::string>{});
  // Typed in any case, accented capitals too: the feeding table is searched by the connection's folding.
  struct Typed {
    const char* filter;
    std::vector<std::string> found;
  };
  const std::vector<Typed> typed{
      {"ÉVORA", {"Évora"}}, {"éVORA", {"Évora"}}, {"évora", {"Évora"}},
      {"evora", {}},  // an accent is a letter of its own
      {"0% LISBOA", {"100% Lisboa"}}, {"_", {}},
  };
  for (const auto& t : typed) EXPECT_EQ(labels(home, std::string(t.filter)), t.found) << t.filter;

  add({{label, DynamicValue(std::string("fan"))}, {home, idList({32, 31, 34, 99})}});
  for (const auto& row : enriched(players)) {
    if (row.read(players, label) == DynamicValue(std::string("fan"))) {
      EXPECT_EQ(row.read(players, home), entries({{31, "Porto"}, {32, "Évora"}}));
    }
  }

  // A like filter on the option column reaches the rows through the names the feeding table offers.
  std::vector<DataSourceColumnPtr> known{
      std::make_shared<DynamicDataSourceColumn>(home, players, DynamicColumnType::multiSelect, "home")};
  auto condition = run([&] {
    return filterSql(ds::ConditionalFilterExpression::create(home, persistence::ConditionalFilterExpressionOperator::like,
                                                             ds::LiteralFilterValue::fromObject("vor")),
                     known, options);
  });
  auto rows = run([&] {
    return service->repository()->manager()->selectRows(players, "WHERE " + condition.sql, {}, std::nullopt,
                                                        condition.args);
  });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().read(players, label), DynamicValue(std::string("fan")));
}

TEST_F(OptionEnrichmentTest, ReferenceCellsShowWhereTheirReferencesPoint) {
  const Tsid single = textColumn(players, "document", DynamicColumnType::artifactReferenceId);
  std::vector<std::size_t> batches;
  ArtifactCoordinateReferencesQueryService references(
      service->repository(), [&batches](std::vector<Tsid> wanted) {
        batches.push_back(wanted.size());
        std::vector<ArtifactReferenceDto> out;
        // Every reference below 2000 exists and points at the coordinate 100000 above it.
        for (const auto& id : wanted)
          if (id.toLong() < 2000) out.push_back({id, Tsid(1), Tsid(id.toLong() + 100000)});
        return Future<std::vector<ArtifactReferenceDto>>::value(out);
      });
  for (std::int64_t i = 0; i < 118; ++i)
    add({{label, DynamicValue("r" + std::to_string(i))}, {single, DynamicValue(Tsid(1000 + i))}});
  add({{label, DynamicValue(std::string("missing"))}, {single, DynamicValue(Tsid(5000))}});
  add({{label, DynamicValue(std::string("none"))}});
  auto rows = rowsOf(players);
  // A list cell as reads of list-valued reference columns give it.
  persistence::DynamicTableRow listRow(
      persistence::DynamicTableValues{{players, {{single, DynamicValue(DynamicList{DynamicValue(Tsid(1001)),
                                                                                 DynamicValue(),
                                                                                 DynamicValue(Tsid(6000))})}}}});
  rows.push_back(listRow);
  rows = run([&] { return references.enrichRows(rows); });

  EXPECT_EQ(batches, (std::vector<std::size_t>{50, 50, 20}));
  for (const auto& row : rows) {
    auto name = row.read(players, label);
    auto cell = row.read(players, single);
    if (name.isNull()) {
      EXPECT_EQ(cell, DynamicValue(DynamicList{DynamicValue(Tsid(101001)), DynamicValue(), DynamicValue()}));
    } else if (name == DynamicValue(std::string("missing")) || name == DynamicValue(std::string("none"))) {
      EXPECT_TRUE(cell.isNull()) << name.get<std::string>();
    } else {
      const auto i = std::stoll(name.get<std::string>().substr(1));
      EXPECT_EQ(cell, DynamicValue(Tsid(101000 + i)));
    }
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
