// Plain-language queries and filters: the requests as the backend reads them, the check of the statement the
// backend sends back (hostile answers leave the encrypted database unchanged), and the filter conditions kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "service_fixture.h"
#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"
#include "veltra/dynamic_database_manager/data_source/text_queries.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::dynamic_database_manager {
namespace text_queries_test {

namespace http = platform::http;
using persistence::data_sources::AndFilterExpression;
using persistence::data_sources::ConditionalFilterExpression;
using persistence::data_sources::DataSourceColumnPtr;
using persistence::data_sources::LiteralFilterValue;
using persistence::data_sources::OrFilterExpression;
using persistence::data_sources::PlainDataSourceTable;
using persistence::data_sources::ResolvedFilterValue;
using Op = persistence::ConditionalFilterExpressionOperator;
using T = persistence::DynamicColumnType;

// Above 2^53: a writer that goes through a double would change them.
constexpr std::int64_t kBig = 9007199254740993;

DataSourceColumnPtr columnOf(std::int64_t id, std::int64_t table, T type, std::string name, bool system = false,
                             std::vector<persistence::data_sources::MultipleOptionEntry> options = {},
                             bool active = true) {
  auto column = std::make_shared<DynamicDataSourceColumn>(Tsid(id), Tsid(table), type, std::move(name), std::nullopt,
                                                          !system, system);
  column->type.options = std::move(options);
  column->isActive = active;
  return column;
}

DataSourceTablePtr tableOf(std::int64_t id, std::string name, std::vector<DataSourceColumnPtr> columns) {
  std::vector<DataSourceColumnPtr> display;
  for (const auto& c : columns)
    if (!c->isSystem) display.push_back(c);
  return std::make_shared<PlainDataSourceTable>(Tsid(id), std::move(name), std::move(columns),
                                                persistence::data_sources::kActiveStatus, std::move(display));
}

DataSourceRelation relationOf(std::int64_t id, std::int64_t source, std::int64_t target, RelationType type) {
  DataSourceRelation r;
  r.id = Tsid(id);
  r.sourceTableId = Tsid(source);
  r.targetTableId = Tsid(target);
  r.relationType = type;
  return r;
}

TableGraph graphOf(const std::vector<DataSourceTablePtr>& tables, const std::vector<DataSourceRelation>& relations) {
  TableGraph graph([](const DataSourceTablePtr& t) { return t->id(); });
  for (const auto& t : tables) graph.addVertex(t);
  auto byId = [&](Tsid id) {
    return *std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t->id() == id; });
  };
  for (const auto& r : relations) graph.addEdge(byId(r.sourceTableId), byId(r.targetTableId), r);
  return graph;
}

// Players (1) with a system id, a name, an option column with entries, one without, a coordinate column and an
// inactive column; Teams (2) related to Players without foreign keys.
struct SchemaCase {
  std::vector<DataSourceTablePtr> tables{
      tableOf(1, "Players",
              {columnOf(kBig, 1, T::tsid, "id", true), columnOf(11, 1, T::text, "Name"),
               columnOf(12, 1, T::singleSelect, "Foot", false, {{Tsid(kBig + 2), "left"}, {Tsid(51), "right"}}),
               columnOf(13, 1, T::multiSelect, "Tags"), columnOf(14, 1, T::artifactCoordinateId, "Clip")}),
      tableOf(2, "Teams", {columnOf(21, 2, T::text, "Team")})};
  std::vector<DataSourceRelation> relations{relationOf(31, 1, 2, RelationType::manyToOne),
                                            relationOf(32, 2, 9, RelationType::oneToMany)};
};

TEST(TextQueryRequests, QueryRequestListsTheDescribedSchemaInKeyOrderWithExactIds) {
  SchemaCase s;
  ForeignKeysByRelation keys;
  persistence::DynamicTableForeignKey key;
  key.relationId = Tsid(31);
  key.sourcePropertyId = Tsid(kBig + 4);
  key.targetPropertyId = Tsid(kBig);
  keys[Tsid(31)] = {key};
  Json request = TextDataQueryService::buildTextDataQueryRequest(keys, "goals \"by\" team", {s.relations[0]},
                                                                 s.tables);
  EXPECT_EQ(request.dump(),
            R"({"queryText":"goals \"by\" team","tables":[{"id":1,"name":"Players","columns":[)"
            R"({"id":9007199254740993,"name":"id","type":"tsid","nullable":false,"system":true,"options":null},)"
            R"({"id":11,"name":"Name","type":"text","nullable":true,"system":false,"options":null},)"
            R"({"id":12,"name":"Foot","type":"singleSelect","nullable":true,"system":false,"options":)"
            R"([{"id":9007199254740995,"label":"left"},{"id":51,"label":"right"}]},)"
            R"({"id":13,"name":"Tags","type":"multiSelect","nullable":true,"system":false,"options":null}]},)"
            R"({"id":2,"name":"Teams","columns":[{"id":21,"name":"Team","type":"text","nullable":true,)"
            R"("system":false,"options":null}]}],"relations":[{"id":31,"sourceTableId":1,"targetTableId":2,)"
            R"("relationType":"manyToOne","foreignKeys":[{"sourceColumnId":9007199254740997,)"
            R"("targetColumnId":9007199254740993}]}]})");

  // A relation without foreign keys is sent with an empty list; no relations at all is null.
  Json bare = TextDataQueryService::buildTextDataQueryRequest({}, "x", {s.relations[0]}, s.tables);
  EXPECT_EQ(bare["relations"][0]["foreignKeys"].dump(), "[]");
  EXPECT_TRUE(TextDataQueryService::buildTextDataQueryRequest({}, "x", {}, s.tables)["relations"].is_null());
}

TEST(TextQueryRequests, FilterRequestKeepsEveryColumnAndOnlyRelationsInsideTheTables) {
  SchemaCase s;
  Json both = TextFilterService::buildTextFilterRequest("young", s.relations, s.tables);
  ASSERT_EQ(both["tables"][0]["columns"].size(), 5u);  // the coordinate column too
  EXPECT_EQ(both["tables"][0]["columns"][4]["type"], "artifactCoordinateId");
  // Relation 32 leads to a table outside the request.
  EXPECT_EQ(both["relations"].dump(),
            R"([{"id":31,"sourceTableId":1,"targetTableId":2,"relationType":"manyToOne","foreignKeys":[]}])");
  EXPECT_TRUE(TextFilterService::buildTextFilterRequest("young", s.relations, {s.tables[0]})["relations"].is_null());
  // Two entries of one table are still one table.
  EXPECT_TRUE(TextFilterService::buildTextFilterRequest("young", {relationOf(33, 1, 1, RelationType::oneToOne)},
                                                        {s.tables[0], s.tables[0]})["relations"]
                  .is_null());
}

TEST(TextQueryRequests, QueryAnswerIsReadWithAnyFormOfColumnIdAndRefusedWhenIncomplete) {
  auto read = TextDataQueryResponse::fromJson(persistence::parseExactJson(
      R"({"sqlQuery":"SELECT 1","resultColumns":[{"displayName":"A","columnId":9007199254740993},)"
      R"({"displayName":"B","columnId":"12"}]})"));
  EXPECT_EQ(read.sqlQuery, "SELECT 1");
  ASSERT_EQ(read.resultColumns.size(), 2u);
  EXPECT_EQ(read.resultColumns[0].columnId, Tsid(kBig));
  EXPECT_EQ(read.resultColumns[1].columnId, Tsid(12));
  EXPECT_EQ(TextDataQueryResponse::fromJson(read.toJson()).toJson(), read.toJson());
  for (const char* bad : {R"({"resultColumns":[]})", R"({"sqlQuery":1,"resultColumns":[]})",
                          R"({"sqlQuery":"SELECT 1"})", R"({"sqlQuery":"SELECT 1","resultColumns":[{"columnId":1}]})",
                          R"({"sqlQuery":"SELECT 1","resultColumns":[{"displayName":"A"}]})", "[]"}) {
    EXPECT_THROW(TextDataQueryResponse::fromJson(persistence::parseExactJson(bad)), std::exception) << bad;
  }
}

// The statement check alone, over the Players/Teams schema (tables 1 and 2).
TEST(TextQueryCheck, AcceptsReadsOfTheDescribedColumnsAndRefusesEverythingElse) {
  SchemaCase s;
  // Table 3 exists in the database but was not described.
  for (const std::string sql : std::vector<std::string>{
           "SELECT column_11 FROM dynamic_database__dynamic_1",
           "SELECT p.column_11, t.column_21 FROM dynamic_database__dynamic_1 p JOIN dynamic_database__dynamic_2 t "
           "ON t.column_21 = p.column_11 WHERE p.column_11 LIKE 'A%' ORDER BY 1 LIMIT 5",
           "SELECT count(*) AS column_11 FROM dynamic_database__dynamic_1",
           "SELECT json_group_array(column_11) AS column_11_list FROM dynamic_database__dynamic_1",
           "WITH q AS (SELECT column_11 FROM dynamic_database__dynamic_1) SELECT * FROM q;  -- done",
           "SELECT column_11 FROM dynamic_database__dynamic_1 WHERE column_13 IN (SELECT value FROM "
           "json_each('[1]'))",
       }) {
    EXPECT_NO_THROW(checkTextQuery(sql, s.tables)) << sql;
  }
  struct Refused {
    std::string sql;
    std::string reason;
  };
  for (const auto& c : std::vector<Refused>{
           {"SELECT 1; DELETE FROM dynamic_database__dynamic_1", "more than one statement"},
           {"SELECT 1; SELECT 2", "more than one statement"},
           {"ATTACH DATABASE '/tmp/x.db' AS x", "an operation other than reading"},
           {"PRAGMA key = 'x'", "an operation other than reading"},
           {"PRAGMA table_info(dynamic_database__dynamic_1)", "an operation other than reading"},
           {"DELETE FROM dynamic_database__dynamic_1", "an operation other than reading"},
           {"UPDATE dynamic_database__dynamic_1 SET column_11 = 'x'", "an operation other than reading"},
           {"INSERT INTO dynamic_database__dynamic_1 (column_11) VALUES ('x')", "an operation other than reading"},
           {"DROP TABLE dynamic_database__dynamic_1", "an operation other than reading"},
           {"CREATE TEMP TABLE t AS SELECT column_11 FROM dynamic_database__dynamic_1",
            "an operation other than reading"},
           {"WITH q AS (SELECT 1) DELETE FROM dynamic_database__dynamic_1", "an operation other than reading"},
           {"VACUUM INTO '/tmp/copy.db'", "it writes"},
           {"SELECT * FROM dynamic_database__dynamic_3", "no such table"},
           {"SELECT name FROM sqlite_master", "table sqlite_master"},
           {"SELECT column_14 FROM dynamic_database__dynamic_1", "column dynamic_database__dynamic_1.column_14"},
           {"SELECT * FROM dynamic_database__dynamic_1", "column dynamic_database__dynamic_1.column_14"},
           {"SELECT load_extension('/tmp/evil.so')", "function load_extension"},
           {"SELECT sqlcipher_export('x')", "function sqlcipher_export"},
           {"SELECT * FROM pragma_table_info('dynamic_database__dynamic_1')", "refused"},
           {std::string("SELECT column_11 FROM dynamic_database__dynamic_1\0; DELETE FROM dynamic_database__dynamic_1",
                        91),
            "NUL"},
           {"", "no statement"},
           {"-- nothing", "no statement"},
       }) {
    try {
      checkTextQuery(c.sql, s.tables);
      ADD_FAILURE() << "accepted: " << c.sql;
    } catch (const TextQueryRefusedError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.sql << " -> " << e.what();
    }
  }
}

TEST(TextTablesGraph, ConnectionCheckAndRelatedTables) {
  // 1 - 2 - 3, 4 - 5, 6 alone.
  std::vector<DataSourceTablePtr> tables;
  for (int i = 1; i <= 6; ++i) tables.push_back(tableOf(i, "T" + std::to_string(i), {}));
  TableGraph graph = graphOf(tables, {relationOf(41, 1, 2, RelationType::oneToMany),
                                      relationOf(42, 3, 2, RelationType::oneToMany),
                                      relationOf(43, 4, 5, RelationType::oneToOne)});
  EXPECT_NO_THROW(validateTablesConnected(graph, {Tsid(6)}));
  // Two pairs linked within each pair pass: each table is checked, not the whole choice.
  EXPECT_NO_THROW(validateTablesConnected(graph, {Tsid(1), Tsid(2), Tsid(4), Tsid(5)}));
  try {
    validateTablesConnected(graph, {Tsid(1), Tsid(2), Tsid(6), Tsid(3)});
    ADD_FAILURE() << "an isolated table passed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Table \"T6\" is not connected to any other selected table. All selected tables must be connected "
                 "by relations.");
  }
  // 1 and 3 are not related directly: the check is among the chosen tables.
  EXPECT_THROW(validateTablesConnected(graph, {Tsid(1), Tsid(3)}), std::runtime_error);

  auto idsOf = [](const TableGraph& g) {
    std::vector<std::int64_t> ids;
    for (const auto& t : g.vertices()) ids.push_back(t->id().toLong());
    return ids;
  };
  EXPECT_EQ(idsOf(findGraphWithTablesAndTablesRelated(graph, {Tsid(1)})), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(idsOf(findGraphWithTablesAndTablesRelated(graph, {Tsid(5), Tsid(6)})),
            (std::vector<std::int64_t>{4, 5, 6}));
  EXPECT_EQ(findGraphWithTablesAndTablesRelated(graph, {Tsid(3)}).getAllEdgeData().size(), 2u);
  EXPECT_THROW(findGraphWithTablesAndTablesRelated(graph, {Tsid(99)}), std::logic_error);
}

// The operations against the real encrypted database and a local stand-in of the backend.
class TextQueriesTest : public test_support::ServiceTest {
 protected:
  TextQueriesTest() {
    server.server().Post("/r/v1/queries", [this](const httplib::Request& req, httplib::Response& res) {
      reply(TextDataQueryService::kPath, req, res);
    });
    server.server().Post("/r/v1/filters", [this](const httplib::Request& req, httplib::Response& res) {
      reply(TextFilterService::kPath, req, res);
    });
    server.server().set_keep_alive_max_count(1);
    server.start();
    platform::async::Loop::Scope scope(host.loop);
    http::ClientOptions options;
    options.baseUrl = server.base();
    client = http::HttpClient::create(options);

    name = add("Name", T::text);
    goals = add("Goals", T::number);
    insert({{name.id, DynamicValue(std::string("Ana"))}, {goals.id, DynamicValue(std::int64_t(7))}});
    insert({{name.id, DynamicValue(std::string("Rui"))}, {goals.id, DynamicValue(std::int64_t(2))}});
    // A table the requests never describe.
    run([&] { return service->repository()->manager()->createTable("Secrets", Tsid(20), Tsid(77)); });
  }
  ~TextQueriesTest() override { server.stop(); }

  void reply(const std::string& path, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    bodies[path].push_back(req.body);
    res.status = status;
    res.set_content(answer, "application/json");
  }
  void answerWith(int s, std::string body) {
    std::lock_guard lock(mutex);
    status = s;
    answer = std::move(body);
  }
  std::vector<std::string> bodiesOf(const std::string& path) {
    std::lock_guard lock(mutex);
    return bodies[path];
  }

  TableGraph playersGraph() {
    auto columns = run([&] { return service->getColumnsByTableIds({test_support::kTable}); });
    std::vector<DataSourceColumnPtr> out;
    for (const auto& c : columns)
      out.push_back(std::make_shared<DynamicDataSourceColumn>(c.id, c.tableId, c.columnType, c.name, c.multipleValues,
                                                              c.isNullable, c.system));
    return graphOf({tableOf(test_support::kTable.toLong(), "Players", out)}, {});
  }
  TextQueryPorts ports() {
    auto manager = service->repository()->manager();
    TextQueryPorts p;
    auto c = client;
    p.client = [c] { return c; };
    p.foreignKeys = [manager](std::vector<Tsid> ids) { return manager->getForeignKeysByRelationIds(ids); };
    p.selectRows = [manager](std::string sql, std::vector<Tsid> ids) {
      return manager->customSelectRows(std::move(sql), std::move(ids));
    };
    return p;
  }
  std::string queryAnswer(const std::string& sql, Json columns = Json::array()) {
    Json body = Json::object();
    body["sqlQuery"] = sql;
    body["resultColumns"] = std::move(columns);
    return body.dump();
  }
  std::optional<QueryDataResult> query(const std::string& text) {
    return run([&] { return queryDataFromText(playersGraph(), text, ports()); });
  }
  std::string players() { return "dynamic_database__dynamic_" + test_support::kTable.toDecimal(); }
  std::string col(const DynamicColumnProperty& c) { return "column_" + c.id.toDecimal(); }

  http::testing::TestServer server{host.loop};
  std::shared_ptr<http::HttpClient> client;
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> bodies;
  int status = 200;
  std::string answer;
  DynamicColumnProperty name = DynamicColumnProperty(persistence::ColumnStatus::active, T::text, {}, Tsid(1), true,
                                                     false, "", false, Tsid(1), Tsid(1));
  DynamicColumnProperty goals = name;
};

TEST_F(TextQueriesTest, RowsComeBackByColumnIdWithTheAnswersNamesOrTheColumnsOwn) {
  Json columns = Json::array();
  columns.push_back(Json{{"displayName", "Player"}, {"columnId", name.id.toLong()}});
  answerWith(200, queryAnswer("SELECT " + col(name) + ", " + col(goals) + " FROM " + players() + " ORDER BY " +
                                  col(goals) + " DESC",
                              columns));
  auto result = query("who scored most");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->columnNames, (std::map<Tsid, std::string>{{name.id, "Player"}, {goals.id, "Goals"}}));
  ASSERT_EQ(result->rows.size(), 2u);
  EXPECT_EQ(result->rows[0].at(name.id), DynamicValue(std::string("Ana")));
  EXPECT_EQ(result->rows[1].at(goals.id), DynamicValue(std::int64_t(2)));

  auto sent = bodiesOf(TextDataQueryService::kPath);
  ASSERT_EQ(sent.size(), 1u);
  Json request = persistence::parseExactJson(sent[0]);
  EXPECT_EQ(request["queryText"], "who scored most");
  EXPECT_EQ(request["tables"][0]["id"], test_support::kTable.toLong());
  EXPECT_TRUE(request["relations"].is_null());

  // No rows, no answer, or another status than 200: nothing.
  answerWith(200, queryAnswer("SELECT " + col(name) + " FROM " + players() + " WHERE " + col(goals) + " > 100"));
  EXPECT_FALSE(query("nobody").has_value());
  answerWith(204, queryAnswer("SELECT " + col(name) + " FROM " + players()));
  EXPECT_FALSE(query("no content").has_value());
  answerWith(200, "not json");
  EXPECT_FALSE(query("garbage").has_value());
}

TEST_F(TextQueriesTest, HostileAnswersAreRefusedAndLeaveTheDatabaseUnchanged) {
  const std::string attached = (std::filesystem::path(dir.path()) / "stolen.db").string();
  const std::string before = std::to_string(count("SELECT count(*) FROM " + players())) + "/" +
                             std::to_string(count("SELECT count(*) FROM sqlite_master"));
  for (const std::string& sql : std::vector<std::string>{
           "SELECT " + col(name) + " FROM " + players() + "; DELETE FROM " + players(),
           "DELETE FROM " + players(),
           "UPDATE " + players() + " SET " + col(goals) + " = 0",
           "INSERT INTO " + players() + " (" + col(name) + ") VALUES ('x')",
           "ATTACH DATABASE '" + attached + "' AS stolen",
           "PRAGMA writable_schema = ON",
           "SELECT id AS " + col(name) + " FROM dynamic_database__dynamic_tables",
           "SELECT * FROM dynamic_database__dynamic_20",
           "SELECT load_extension('libc.so.6') AS " + col(name),
           "WITH gone AS (SELECT 1) DELETE FROM " + players(),
           "DROP TABLE " + players(),
           "VACUUM INTO '" + attached + "'",
       }) {
    answerWith(200, queryAnswer(sql));
    EXPECT_FALSE(query("try").has_value()) << sql;
  }
  EXPECT_EQ(std::to_string(count("SELECT count(*) FROM " + players())) + "/" +
                std::to_string(count("SELECT count(*) FROM sqlite_master")),
            before);
  EXPECT_FALSE(std::filesystem::exists(attached));
}

TEST_F(TextQueriesTest, FiltersKeepOnlyPlainConditionsOnTheChosenTablesDisplayColumns) {
  auto graph = playersGraph();
  Tsid systemId;
  for (const auto& c : graph.vertices()[0]->columns())
    if (c->isSystem) systemId = c->id;
  auto text = [](std::string t) { return LiteralFilterValue::fromObject(std::move(t)); };
  auto number = [](std::int64_t n) { return LiteralFilterValue::fromObject(n); };
  // Kept: a like on the name and a comparison on the goals. Dropped: a column of no chosen table, the system
  // column, a text for a number, an operator the text column does not offer, and a value the backend would have
  // resolved from data of its choosing.
  auto filter = AndFilterExpression::create(
      {ConditionalFilterExpression::create(name.id, Op::like, text("An")),
       OrFilterExpression::create({ConditionalFilterExpression::create(Tsid(424242), Op::like, text("x")),
                                   ConditionalFilterExpression::create(systemId, Op::equals, number(1)),
                                   ConditionalFilterExpression::create(goals.id, Op::greaterThan, number(3))}),
       ConditionalFilterExpression::create(goals.id, Op::equals, text("seven")),
       ConditionalFilterExpression::create(name.id, Op::equals, text("Ana")),
       ConditionalFilterExpression::create(
           goals.id, Op::equals, ResolvedFilterValue::create("currentUser", persistence::ValueType::number, Tsid(5)))});
  answerWith(200, filter->toJson().dump());
  auto kept = run([&] { return createFiltersFromText(graph, "named Ana", ports()); });
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]->toJson(), filter->expressions()[0]->toJson());
  EXPECT_EQ(kept[1]->columnId(), goals.id);
  EXPECT_EQ(kept[1]->operator_(), Op::greaterThan);
  auto sent = bodiesOf(TextFilterService::kPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(persistence::parseExactJson(sent[0])["relations"].is_null());

  answerWith(500, "{}");
  EXPECT_TRUE(run([&] { return createFiltersFromText(graph, "x", ports()); }).empty());
}

TEST_F(TextQueriesTest, AQueryRunsThroughTheBackendStandInWithTheDevicesSession) {
  const std::string data = dev_backend::testing::freshDataDir("text-queries");
  dev_backend::testing::DevBackendProcess backend(data, {"--quiet"});
  backend.start();
  auto session = dev_backend::testing::openDeviceSession(backend, "device-text");
  {
    platform::async::Loop::Scope scope(host.loop);
    http::ClientOptions options;
    options.baseUrl = backend.baseUrl();
    for (const auto& [header, value] : session.headers()) options.headers.set(header, value);
    client = http::HttpClient::create(options);
  }
  // The stand-in's default answer reads nothing.
  EXPECT_FALSE(query("anything").has_value());

  httplib::Client control(backend.baseUrl());
  Json answerBody = persistence::parseExactJson(queryAnswer("SELECT " + col(name) + " FROM " + players()));
  Json setting = Json::object();
  setting["queries"] = Json{{"status", 200}, {"body", answerBody}};
  auto set = control.Put("/control/text-answers", setting.dump(), "application/json");
  ASSERT_TRUE(set);
  ASSERT_EQ(set->status, 204);
  auto result = query("every name");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->rows.size(), 2u);
  EXPECT_EQ(result->columnNames, (std::map<Tsid, std::string>{{name.id, "Name"}}));

  auto last = control.Get("/control/text-answers");
  ASSERT_TRUE(last);
  Json seen = persistence::parseExactJson(last->body);
  EXPECT_EQ(seen["queries"]["queryText"], "every name");
  EXPECT_EQ(seen["queries"]["tables"][0]["id"], test_support::kTable.toLong());
  backend.stop();
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}

}  // namespace text_queries_test
}  // namespace veltra::dynamic_database_manager
