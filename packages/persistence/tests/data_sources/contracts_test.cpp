// The records and helpers of the data-source contract: read-only status, root table, equality of tables and
// columns, the row identity's text, the errors' texts, and the schema queries every source shares.

#include <gtest/gtest.h>

#include "schema_source.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::persistence::data_sources::testing {
namespace {

using platform::async::testing::LoopFixture;

TEST(ReadOnlyStatusTest, TheFirstCheckThatAppliesWins) {
  auto players = table(1, "Players", {column(11, 1, "name", false), column(12, 1, "nick"), column(13, 1, "id", false, true)});
  auto teams = table(2, "Teams", {column(21, 2, "title")});
  auto gone = table(3, "Gone", {column(31, 3, "x", false)}, "DELETED");
  std::vector<DataSourceTablePtr> all{players, teams, gone};
  struct Case {
    const char* name;
    std::vector<std::int64_t> columns;
    std::optional<ReadOnlyStatus> expected;
  };
  for (const auto& c : std::vector<Case>{
           {"nothing selected", {}, std::nullopt},
           {"complete selection", {11, 21}, std::nullopt},
           {"system and nullable columns may be left out", {11}, std::nullopt},
           {"mandatory column left out", {12}, ReadOnlyStatus::missingMandatoryColumns},
           {"a column of no table", {11, 99}, ReadOnlyStatus::insufficientPermissions},
           {"a soft-deleted table beats missing columns", {31, 12, 99}, ReadOnlyStatus::softDeletedTables},
       }) {
    std::vector<Tsid> ids;
    for (auto id : c.columns) ids.push_back(Tsid(id));
    EXPECT_EQ(BaseDataSource::readOnlyStatus(all, ids), c.expected) << c.name;
  }
  EXPECT_EQ(toString(ReadOnlyStatus::missingMandatoryColumns), "ReadOnlyStatus.missingMandatoryColumns");
  EXPECT_EQ(toString(DataViewOperationType::delete_), "DataViewOperationType.delete");
}

TEST(RootTableTest, FirstTableNoRelationTargets) {
  auto a = table(1, "A"), b = table(2, "B"), c = table(3, "C");
  EXPECT_EQ(BaseDataSource::findRootTable({c, b, a}, {relation(10, 1, 2), relation(11, 2, 3)}), Tsid(1));
  EXPECT_EQ(BaseDataSource::findRootTable({b, a}, {relation(10, 1, 2), relation(11, 2, 1)}), Tsid(2)) << "cycle";
  EXPECT_THROW(BaseDataSource::findRootTable({}, {}), NoSuchElementError);
  auto r = relation(10, 1, 2);
  EXPECT_TRUE(r.belongsTo(Tsid(1), Tsid(2)));
  EXPECT_TRUE(r.belongsTo(Tsid(2), Tsid(1)));
  EXPECT_FALSE(r.belongsTo(Tsid(1), Tsid(3)));
}

class OtherKindOfTable : public PlainDataSourceTable {
  using PlainDataSourceTable::PlainDataSourceTable;
};
class OtherKindOfColumn : public DataSourceColumn {
  using DataSourceColumn::DataSourceColumn;
};

TEST(EqualityTest, TablesCompareByValueColumnsByKindAndValue) {
  auto a = table(1, "A", {column(11, 1, "x")});
  OtherKindOfTable same(Tsid(1), "A", {column(11, 1, "x")});
  EXPECT_TRUE(*a == same) << "tables of different kinds with equal values are equal";
  EXPECT_FALSE(*a == *table(1, "A", {column(11, 1, "y")}));
  EXPECT_FALSE(*a == *table(1, "A", {column(11, 1, "x")}, "DELETED"));

  auto inactive = std::make_shared<DataSourceColumn>(*column(11, 1, "x"));
  inactive->isActive = false;
  EXPECT_TRUE(*column(11, 1, "x") == *inactive) << "isActive takes no part";
  auto virtualOne = std::make_shared<DataSourceColumn>(*column(11, 1, "x"));
  virtualOne->isVirtual = true;
  EXPECT_FALSE(*column(11, 1, "x") == *virtualOne);
  OtherKindOfColumn other(Tsid(11), Tsid(1), DataSourceColumnType{}, "x");
  EXPECT_FALSE(*column(11, 1, "x") == other);
  auto withCoordinate = std::make_shared<DataSourceColumn>(*column(11, 1, "x"));
  withCoordinate->type.coordinate = DataSourceColumnCoordinate{"dossier", std::nullopt, "folder"};
  EXPECT_FALSE(*column(11, 1, "x") == *withCoordinate);
}

TEST(RowIdTest, EqualIdsHaveEqualTextWhateverTheOrderOfInsertion) {
  std::map<Tsid, DynamicValue> first{{Tsid(100), DynamicValue(Tsid(7))}, {Tsid(20), DynamicValue(std::string("k"))}};
  auto id = DynamicDataViewRowId::fromValues(first);
  EXPECT_EQ(id.toJsonString(), R"({"idByColumn":{"20":"k","100":"7"}})");
  auto back = DynamicDataViewRowId::fromJsonString(id.toJsonString());
  EXPECT_EQ(back, id);
  EXPECT_EQ(back.toJsonString(), id.toJsonString());
  for (const char* bad : {"", "[]", R"({"idByColumn":3})", R"({"idByColumn":{"x":1}})", "{"}) {
    EXPECT_THROW(DynamicDataViewRowId::fromJsonString(bad), RowIdFormatError) << bad;
  }
}

TEST(ErrorTextTest, UniqueViolationNamesWhatItKnows) {
  UniqueConstraintViolationException named(Tsid(1), Tsid(2), "Players", "Shirt", ColumnType::number, "10");
  EXPECT_STREQ(named.what(),
               "UniqueConstraintViolationException: Duplicate value \"10\" in column \"Shirt\" of table \"Players\"");
  UniqueConstraintViolationException bare(Tsid(1), Tsid(2), std::nullopt, std::nullopt, ColumnType::text, std::nullopt);
  EXPECT_STREQ(bare.what(), "UniqueConstraintViolationException: Duplicate value \"unknown\" in column \"2\" of table \"1\"");
  // Nothing found at all: no table, column, type or value.
  UniqueConstraintViolationException empty(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt);
  EXPECT_STREQ(empty.what(),
               "UniqueConstraintViolationException: Duplicate value \"unknown\" in column \"null\" of table \"null\"");
  EXPECT_FALSE(empty.columnType);
  EXPECT_STREQ(InvalidUpdateCellException(Tsid(5), R"({"idByColumn":{}})").what(),
               "Failed to update cell in column '5' in row '{\"idByColumn\":{}}'");
  EXPECT_STREQ(InvalidNullableValueException::forColumn(Tsid(5), "Name").what(),
               "Column with id 5 and name Name is not nullable and contains a null value");
}

class SchemaQueriesTest : public LoopFixture {
 protected:
  std::shared_ptr<SchemaSource> source = std::make_shared<SchemaSource>();
  DataSourceTablePtr a = table(1, "A"), b = table(2, "B"), c = table(3, "C"), lone = table(4, "Lone");

  std::vector<std::vector<std::int64_t>> paths(DataSourceTablePtr from, DataSourceTablePtr to) {
    std::vector<std::vector<std::int64_t>> out;
    auto found = await(source->getPathsBetweenTables(from, to));
    for (const auto& p : found) {
      out.emplace_back();
      for (auto id : p) out.back().push_back(id.toLong());
    }
    return out;
  }
};

TEST_F(SchemaQueriesTest, PathsBetweenTablesShortestFirst) {
  source->tables = {a, b, c};
  source->relations = {relation(10, 1, 2), relation(11, 2, 3), relation(12, 1, 3)};
  EXPECT_EQ(paths(a, c), (std::vector<std::vector<std::int64_t>>{{1, 3}, {1, 2, 3}}));
  EXPECT_EQ(paths(c, a), (std::vector<std::vector<std::int64_t>>{{3, 1}, {3, 2, 1}})) << "relations walk both ways";

  source->relationReads = 0;
  EXPECT_EQ(paths(b, b), (std::vector<std::vector<std::int64_t>>{{2}}));
  EXPECT_EQ(source->relationReads, 0);

  source->relations = {relation(10, 1, 2), relation(13, 2, 1)};
  EXPECT_EQ(paths(a, b), (std::vector<std::vector<std::int64_t>>{{1, 2}, {1, 2}})) << "one path per relation";
  EXPECT_TRUE(paths(a, lone).empty());
}

TEST_F(SchemaQueriesTest, PathsWithinATableSetStayInside) {
  source->tables = {a, b, c};
  source->relations = {relation(10, 1, 3), relation(11, 3, 2)};
  auto within = await(source->getAllPossiblePathsWithTables({a, b}, a));
  ASSERT_EQ(within.size(), 2u);
  EXPECT_TRUE(within.at(Tsid(1)).empty());
  EXPECT_TRUE(within.at(Tsid(2)).empty()) << "the only path leaves the set";
  auto wide = await(source->getAllPossiblePathsWithTables({a, b, c}, a));
  EXPECT_EQ(wide.at(Tsid(2)), (std::vector<TablePath>{{Tsid(1), Tsid(3), Tsid(2)}}));

  auto outside = source->getAllPossiblePathsWithTables({b, c}, a);
  loop.runUntil([&] { return outside.isCompleted(); });
  try {
    outside.result();
    ADD_FAILURE();
  } catch (const DataSourceArgumentError& e) {
    EXPECT_STREQ(e.what(), "Starting point must be included in the provided tables");
  }
}

TEST_F(SchemaQueriesTest, NeighboursAndSubSchema) {
  source->tables = {a, b, c, lone};
  source->relations = {relation(10, 1, 2)};
  auto of = await(source->getTableNeighbours(Tsid(1)));
  EXPECT_EQ(of.tableIds, (std::vector<Tsid>{Tsid(2), Tsid(1)}));
  EXPECT_EQ(of.relationIds, std::vector<Tsid>{Tsid(10)});
  EXPECT_EQ(await(source->getTableNeighbours(Tsid(4))), TableNeighbours{});

  source->relations = {relation(10, 1, 2), relation(11, 2, 3), relation(12, 3, 1)};
  auto cycle = await(source->getTableNeighbours(Tsid(2)));
  EXPECT_EQ(cycle.tableIds, (std::vector<Tsid>{Tsid(1), Tsid(2), Tsid(3)}));
  EXPECT_EQ(cycle.relationIds, (std::vector<Tsid>{Tsid(10), Tsid(11)}));

  auto sub = source->getSubSchema({Tsid(1), Tsid(5)}, {relation(20, 1, 1), relation(21, 5, 9)});
  EXPECT_EQ(sub.at(Tsid(1)), (std::vector<SchemaLink>{{Tsid(20), Tsid(1)}, {Tsid(20), Tsid(1)}})) << "a self relation twice";
  EXPECT_EQ(sub.at(Tsid(5)), (std::vector<SchemaLink>{{Tsid(21), Tsid(9)}})) << "ends outside are kept";
}

TEST(FlatColumnPathTest, JsonKeepsOrderAndRefusesMalformedElements) {
  FlatColumnPath path{{{Tsid(9007199254740993LL), PathElementType::table, "Players"},
                       {Tsid(2), PathElementType::relation, "team"},
                       {Tsid(3), PathElementType::table, "Teams"},
                       {Tsid(4), PathElementType::column, "Name"}}};
  auto json = path.toJson();
  EXPECT_EQ(json.dump(),
            R"({"elements":[{"id":"9007199254740993","type":"table","name":"Players"},)"
            R"({"id":"2","type":"relation","name":"team"},{"id":"3","type":"table","name":"Teams"},)"
            R"({"id":"4","type":"column","name":"Name"}]})");
  EXPECT_EQ(FlatColumnPath::fromJson(nlohmann::json::parse(json.dump())), path);
  EXPECT_EQ(path.targetTable().name, "Teams");
  EXPECT_EQ(path.targetColumn().name, "Name");
  EXPECT_EQ(path.relations().size(), 1u);
  EXPECT_EQ(path.toString(),
            "PathElement(table: Players [9007199254740993]) -> PathElement(relation: team [2]) -> "
            "PathElement(table: Teams [3]) -> PathElement(column: Name [4])");

  FlatColumnPath rootOnly{{{Tsid(1), PathElementType::table, "Players"}, {Tsid(4), PathElementType::column, "Name"}}};
  EXPECT_EQ(rootOnly.targetTable(), rootOnly.rootTable());
  EXPECT_THROW(FlatColumnPath{}.rootTable(), NoSuchElementError);
  FlatColumnPath tableOnly{{{Tsid(1), PathElementType::table, "T"}}};
  EXPECT_THROW(tableOnly.targetColumn(), NoSuchElementError);

  struct Case {
    const char* json;
    const char* message;
  };
  for (const auto& c : std::vector<Case>{
           {R"({})", R"(FlatColumnPath: "elements" is missing)"},
           {R"({"elements":{}})", R"(FlatColumnPath: "elements" must be an array)"},
           {R"({"elements":[{"type":"table","name":"x"}]})", R"(FlatColumnPathElement: "id" is missing)"},
           {R"({"elements":[{"id":1,"type":"table","name":"x"}]})", R"(FlatColumnPathElement: "id" must be a text)"},
           {R"({"elements":[{"id":"1x","type":"table","name":"x"}]})", R"(FlatColumnPathElement: "id" `1x` is not a decimal id)"},
           {R"({"elements":[{"id":"1","type":"row","name":"x"}]})",
            R"(FlatColumnPathElement: "type" `row` is not one of the supported values: table, relation, column)"},
           {R"({"elements":[{"id":"1","type":"table","name":null}]})", R"(FlatColumnPathElement: "name" must be a text)"},
       }) {
    try {
      FlatColumnPath::fromJson(nlohmann::json::parse(c.json));
      ADD_FAILURE() << c.json;
    } catch (const FlatColumnPathJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  FlatDataViewColumn flat{column(4, 3, "Name"), path};
  EXPECT_EQ(flat, (FlatDataViewColumn{column(4, 3, "Name"), path}));
  EXPECT_NE(flat.toString().find(", column: Name)"), std::string::npos);
}

}  // namespace
}  // namespace veltra::persistence::data_sources::testing
