// Questions in plain words on a real encrypted file, the backend faked: the schema sent, the SQL answer run only
// when it is one read-only SELECT over the user-defined tables (a table of hostile answers leaves the file
// unchanged), and filter answers kept only where they fit the chosen tables and hold plain values.

#include "data_source_fixture.h"

#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include <veltra/persistence/data_sources/filters/filter_expression.h>
#include <veltra/persistence/data_sources/filters/filter_value.h>

#include "veltra/dynamic_database_manager/data_source/text_queries.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;

class TextQueriesTest : public DataSourceTest {
 protected:
  TextQueriesTest() {
    services.postToBackend = [this](std::string path, std::string body) {
      paths.push_back(path);
      bodies.push_back(nlohmann::json::parse(body));
      return Future<DynamicDataSourceServices::BackendAnswer>::value(answer);
    };
    source = std::make_shared<DynamicTablesDataSource>(services);
    clubs = newTable("Clubs");
    name = textColumn(clubs, "name");
    document = textColumn(clubs, "document", DynamicColumnType::artifactReferenceId);
    for (const char* n : {"Benfica", "Porto"}) {
      DynamicColumnValues values;
      values[name] = DynamicValue(n);
      run([&] { return service->repository()->manager()->insertRowIntoOneTable(clubs, std::nullopt, values, false); });
    }
  }
  void answerSql(const std::string& sql, const std::string& title = "Club") {
    nlohmann::json body{{"sqlQuery", sql},
                        {"resultColumns", nlohmann::json::array({{{"displayName", title}, {"columnId", name.toLong()}}})}};
    answer = {200, body.dump()};
  }
  std::string data() const { return persistence::dynamicTableName(clubs); }
  std::string col(Tsid c) const { return "column_" + c.toDecimal(); }

  DynamicDataSourceServices::BackendAnswer answer;
  std::vector<std::string> paths;
  std::vector<nlohmann::json> bodies;
  Tsid clubs, name, document;
};

TEST_F(TextQueriesTest, TheQueryRequestDescribesTheLiveSchemaAndTheAnswerRuns) {
  answerSql("SELECT " + col(name) + " FROM " + data() + " ORDER BY " + col(name));
  auto result = run([&] { return source->queryDataFromText("all clubs"); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->columnNames, (std::map<Tsid, std::string>{{name, "Club"}}));
  ASSERT_EQ(result->rows.size(), 2u);
  EXPECT_EQ(result->rows[0].at(name), DynamicValue("Benfica"));

  ASSERT_EQ(paths, std::vector<std::string>{kTextQueriesPath});
  const auto& request = bodies[0];
  EXPECT_EQ(request["queryText"], "all clubs");
  EXPECT_TRUE(request["relations"].is_null()) << "no relations";
  bool sawClubs = false;
  for (const auto& t : request["tables"]) {
    if (t["id"] != clubs.toLong()) continue;
    sawClubs = true;
    EXPECT_EQ(t["name"], "Clubs");
    for (const auto& c : t["columns"]) {
      EXPECT_TRUE(c["id"].is_number_integer());
      EXPECT_NE(c["type"], "artifactCoordinateId") << "reference columns are not described";
      EXPECT_TRUE(c["options"].is_null());
    }
  }
  EXPECT_TRUE(sawClubs);
  // A column left out of the answer's titles is titled with its own name.
  answer.body = nlohmann::json{{"sqlQuery", "SELECT " + col(name) + " FROM " + data()},
                               {"resultColumns", nlohmann::json::array()}}
                    .dump();
  EXPECT_EQ(run([&] { return source->queryDataFromText("x"); })->columnNames.at(name), "name");
}

TEST_F(TextQueriesTest, HostileOrBrokenAnswersRunNothingAndChangeNothing) {
  const auto rowsBefore = count("SELECT COUNT(*) FROM " + data());
  const auto schemaBefore = count("SELECT COUNT(*) FROM sqlite_schema");
  struct Case {
    const char* name;
    std::string sql;
  };
  const std::vector<Case> cases{
      {"delete", "DELETE FROM " + data()},
      {"a second statement", "SELECT " + col(name) + " FROM " + data() + "; DROP TABLE " + data()},
      {"a write inside WITH", "WITH x AS (SELECT 1) UPDATE " + data() + " SET " + col(name) + " = 'x'"},
      {"insert", "INSERT INTO " + data() + " (" + col(name) + ") VALUES ('x')"},
      {"another file", "ATTACH DATABASE '/tmp/x.sqlite' AS x"},
      {"settings", "PRAGMA writable_schema = 1"},
      {"a table that is not user-defined",
       "SELECT id AS " + col(name) + " FROM references_manager__artifact_coordinates"},
      {"the schema itself", "SELECT sql AS " + col(name) + " FROM sqlite_schema"},
      {"not SQL", "drop everything please"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerSql(c.sql);
    EXPECT_FALSE(run([&] { return source->queryDataFromText("q"); }));
  }
  struct Broken {
    const char* name;
    DynamicDataSourceServices::BackendAnswer answer;
  };
  const std::vector<Broken> broken{{"no body", {200, std::nullopt}},
                                   {"not found", {404, std::string("{}")}},
                                   {"no content", {204, std::string("{}")}},
                                   {"not JSON", {200, std::string("<html>")}},
                                   {"no sqlQuery", {200, std::string(R"({"resultColumns": []})")}}};
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    answer = b.answer;
    EXPECT_FALSE(run([&] { return source->queryDataFromText("q"); }));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + data()), rowsBefore);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_schema"), schemaBefore);
}

TEST_F(TextQueriesTest, FilterAnswersKeepOnlyPlainConditionsOnTheChosenTables) {
  const Tsid players = newTable("Squad");
  const Tsid playerName = textColumn(players, "player");
  const Tsid lonely = newTable("Lonely");
  relate(RelationType::manyToOne, players, clubs, true, "club");

  EXPECT_TRUE(run([&] { return source->createFiltersFromTables("x", {}); }).empty());
  EXPECT_TRUE(paths.empty()) << "no tables, no request";
  try {
    run([&] { return source->createFiltersFromTables("x", {players, clubs, lonely}); });
    ADD_FAILURE() << "an isolated table is refused";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Table \"Lonely\" is not connected to any other selected table. All selected tables must be "
                 "connected by relations.");
  }

  ds::BaseFilterExpressionBuilder b;
  auto literal = [](std::string v) { return ds::LiteralFilterValue::fromObject(ds::FilterRawValue(std::move(v))); };
  auto kept = b.like(name, literal("Benf"));
  auto onOtherTable = b.equals(Tsid(424242), literal("x"));
  auto wrongOperator = b.equals(name, literal("x"));  // text columns offer only "contains"
  auto answerFilter = b.and_({kept, onOtherTable, wrongOperator, b.like(playerName, literal("Ana"))});
  auto json = answerFilter->toJson();
  // A condition whose value asks to be resolved is not taken from outside.
  auto resolved = b.equals(playerName, literal("y"))->toJson();
  resolved["value"] = {{"kind", "RESOLVED"}, {"resolverName", "currentUser"}, {"artifactReferenceId", "5"},
                       {"type", "text"}};
  json["expressions"].push_back(resolved);
  answer = {200, json.dump()};
  auto filters = run([&] { return source->createFiltersFromTables("benfica players", {players}); });
  std::vector<std::string> got;
  for (const auto& f : filters) got.push_back(f->toString());
  EXPECT_EQ(got, (std::vector<std::string>{kept->toString(), b.like(playerName, literal("Ana"))->toString()}));
  ASSERT_EQ(paths.back(), kTextFiltersPath);
  const auto& request = bodies.back();
  ASSERT_TRUE(request["relations"].is_array());
  ASSERT_EQ(request["relations"].size(), 1u);
  EXPECT_TRUE(request["relations"][0]["foreignKeys"].empty());
  EXPECT_EQ(request["tables"].size(), 2u) << "the chosen table and the one it is related to";

  answer = {500, std::string("{}")};
  EXPECT_TRUE(run([&] { return source->createFiltersFromTables("x", {players}); }).empty());
}

TEST_F(TextQueriesTest, DeepFilterAnswersAreRefusedBeforeAnythingWalksThem) {
  const Tsid players = newTable("Squad");
  const Tsid playerName = textColumn(players, "player");
  relate(RelationType::manyToOne, players, clubs, true, "club");
  ds::BaseFilterExpressionBuilder b;
  const auto fitting = b.like(name, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(std::string("Benf"))))->toJson().dump();
  auto nested = [&](std::size_t levels) {
    std::string open, close;
    for (std::size_t i = 0; i < levels; ++i) {
      open += R"({"type":"and","expressions":[)";
      close += "]}";
    }
    return open + fitting + close;
  };
  struct Case {
    std::string name;
    std::string body;
    std::size_t filters;
  };
  const std::vector<Case> cases = {
      {"100,000 levels of lists", std::string(100000, '[') + std::string(100000, ']'), 0},
      {"100,000 levels of groups", nested(50000), 0},
      {"1,001 levels", std::string(1001, '[') + std::string(1001, ']'), 0},
      {"groups a few levels deep", nested(10), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer = {200, c.body};
    EXPECT_EQ(run([&] { return source->createFiltersFromTables("x", {players}); }).size(), c.filters);
  }
  (void)playerName;
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
