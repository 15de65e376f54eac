// The guard between the backend's answers and the local database: the statement check against the described
// schema, and questions that travel to the backend stand-in with the device's session and come back as rows.

#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>

#include "data_source_fixture.h"
#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"
#include "veltra/dynamic_database_manager/data_source/text_query_guard.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/dynamic_database_manager/data_source/data_source_registration.h"
#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"
#include "veltra/dynamic_database_manager/dynamic_tables_private_service.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/data_sources/data_source_types.h"

namespace veltra::dynamic_database_manager {
namespace text_query_guard_test {

namespace http = platform::http;
using persistence::data_sources::DataSourceColumnPtr;
using persistence::data_sources::DataSourceTablePtr;
using persistence::data_sources::PlainDataSourceTable;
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



// Players (1) with a system id, a name, an option column with entries, one without, a coordinate column and an
// inactive column; Teams (2) related to Players without foreign keys.
struct SchemaCase {
  std::vector<DataSourceTablePtr> tables{
      tableOf(1, "Players",
              {columnOf(kBig, 1, T::tsid, "id", true), columnOf(11, 1, T::text, "Name"),
               columnOf(12, 1, T::singleSelect, "Foot", false, {{Tsid(kBig + 2), "left"}, {Tsid(51), "right"}}),
               columnOf(13, 1, T::multiSelect, "Tags"), columnOf(14, 1, T::artifactCoordinateId, "Clip")}),
      tableOf(2, "Teams", {columnOf(21, 2, T::text, "Team")})};
};

// The statement check alone, over the Players/Teams schema (tables 1 and 2).
TEST(TextQueryCheck, AcceptsReadsOfTheDescribedColumnsAndRefusesEverythingElse) {
  SchemaCase s;
  // Table 3 exists in the database but was not described.
  for (const std::string& sql : std::vector<std::string>{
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

// Questions through the stand-in's plain-language endpoint, on a real encrypted file.
class TextQueryStandInTest : public test_support::DataSourceTest {
 protected:
  TextQueryStandInTest() {
    backend.start();
    session = dev_backend::testing::openDeviceSession(backend, "device-text");
    {
      platform::async::Loop::Scope scope(host.loop);
      http::ClientOptions options;
      options.baseUrl = backend.baseUrl();
      for (const auto& [header, value] : session.headers()) options.headers.set(header, value);
      client = http::HttpClient::create(options);
    }
    auto c = client;
    services.postToBackend = backendPostThrough([c] { return c; });
    {
      platform::async::Loop::Scope scope(host.loop);
      source = std::make_shared<DynamicTablesDataSource>(services);
    }
    clubs = newTable("Clubs");
    name = column(clubs, "name");
    secret = column(clubs, "secret");
    persistence::DynamicColumnValues values;
    values[name] = persistence::DynamicValue(std::string("Benfica"));
    values[secret] = persistence::DynamicValue(std::string("hidden"));
    run([&] { return service->repository()->manager()->insertRowIntoOneTable(clubs, std::nullopt, values, false); });
    // A removed column keeps its values on disk; the questions no longer describe it.
    run([&] { return service->softDeleteColumn(secret); });
  }
  ~TextQueryStandInTest() override {
    backend.stop();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
  }
  void answerSql(const std::string& sql) {
    nlohmann::ordered_json setting;
    setting["queries"] = {{"status", 200},
                          {"body", {{"sqlQuery", sql}, {"resultColumns", nlohmann::ordered_json::array()}}}};
    httplib::Client control(backend.baseUrl());
    auto set = control.Put("/control/text-answers", setting.dump(), "application/json");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->status, 204);
  }
  nlohmann::json lastQuery() {
    httplib::Client control(backend.baseUrl());
    auto last = control.Get("/control/text-answers");
    EXPECT_TRUE(last);
    return last ? nlohmann::json::parse(last->body)["queries"] : nlohmann::json();
  }
  std::string table() const { return "dynamic_database__dynamic_" + clubs.toDecimal(); }
  std::string col(Tsid c) const { return "column_" + c.toDecimal(); }

  std::string data = dev_backend::testing::freshDataDir("text-queries");
  dev_backend::testing::DevBackendProcess backend{data, {"--quiet"}};
  std::shared_ptr<http::HttpClient> client;
  dev_backend::testing::DeviceSession session;
  Tsid clubs, name, secret;
};

TEST_F(TextQueryStandInTest, AnswersRunOverTheDescribedColumnsOnly) {
  // The stand-in's own answer reads nothing.
  EXPECT_FALSE(run([&] { return source->queryDataFromText("anything"); }).has_value());

  answerSql("SELECT " + col(name) + " FROM " + table());
  auto result = run([&] { return source->queryDataFromText("every club"); });
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->rows.size(), 1u);
  EXPECT_EQ(result->rows[0].at(name), persistence::DynamicValue(std::string("Benfica")));
  EXPECT_EQ(result->columnNames.at(name), "name");
  auto seen = lastQuery();
  EXPECT_EQ(seen["queryText"], "every club");
  bool described = false;
  for (const auto& t : seen["tables"])
    if (t["id"] == clubs.toLong()) {
      described = true;
      for (const auto& c : t["columns"]) EXPECT_NE(c["id"], secret.toLong());
    }
  EXPECT_TRUE(described);

  // The removed column's values, smuggled out under a described column's name.
  for (const std::string& sql : std::vector<std::string>{
           "SELECT " + col(secret) + " AS " + col(name) + " FROM " + table(),
           "SELECT (SELECT " + col(secret) + " FROM " + table() + ") AS " + col(name),
           "SELECT " + col(name) + " FROM " + table() + " WHERE " + col(secret) + " = 'hidden'",
       }) {
    answerSql(sql);
    EXPECT_FALSE(run([&] { return source->queryDataFromText("smuggle"); }).has_value()) << sql;
  }
}

// The device's sign-in headers on every request, as the authentication's interceptors add them.
class SessionHeaders : public http::Interceptor {
 public:
  explicit SessionHeaders(std::vector<std::pair<std::string, std::string>> headers) : headers_(std::move(headers)) {}
  void onRequest(http::RequestOptions options, http::RequestHandler handler) override {
    for (const auto& [header, value] : headers_) options.headers.set(header, value);
    handler.next(std::move(options));
  }

 private:
  std::vector<std::pair<std::string, std::string>> headers_;
};

TEST_F(TextQueryStandInTest, TheRegisteredDataSourceAsksThroughTheSignedInClient) {
  namespace ds = persistence::data_sources;
  auto& module = ddmLocator(locator);
  {
    platform::async::Loop::Scope scope(host.loop);
    core::HttpClientSources sources;
    sources.baseApiUrl = [url = backend.baseUrl()] { return url; };
    sources.appVersion = [] { return std::string("0.1.0"); };
    sources.sessionHeaders = [] { return core::SessionHeaders{}; };
    auto manager = core::AuthenticatedHttpClientManager::create(std::make_shared<core::HttpClients>(sources), host.broker);
    manager->addInterceptor(std::make_shared<SessionHeaders>(session.headers()));
    locator.registerSingleton<core::AuthenticatedHttpClientManager>(manager, core::kAuthenticatedHttpClientName);
    locator.registerSingleton<core::EventBroker>(host.broker);
    locator.registerSingleton<artifacts_references::ReferencesService>(references);
    locator.registerSingleton<ds::DataSourceService>(std::make_shared<ds::DataSourceServiceImp>(locator));
    module.registerSingleton<DynamicTablesPrivateService>(
        std::make_shared<DynamicTablesPrivateService>(service->repository(), host.broker));
    module.registerSingleton<MultipleOptionsQueryService>(options);
    module.registerSingleton<DynamicTableRowOperations>(rowOperations);
    module.registerSingleton<DataViewsRepository>(std::make_shared<DataViewsRepository>(host.logged, host.broker, &locator));
  }
  registerDataSource(locator);

  ds::DataSourcePtr found;
  {
    platform::async::Loop::Scope scope(host.loop);
    found = locator.get<ds::DataSourceService>()->getDataSource(kDynamicTablesDataSourceName);
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found, locator.get<DynamicTablesDataSource>()) << "one instance under both names";
  answerSql("SELECT " + col(name) + " FROM " + table());
  auto result = run([&] { return found->queryDataFromText("registered clubs"); });
  ASSERT_TRUE(result.has_value()) << "the question reached the stand-in and its answer ran";
  ASSERT_EQ(result->rows.size(), 1u);
  EXPECT_EQ(result->rows[0].at(name), persistence::DynamicValue(std::string("Benfica")));
  EXPECT_EQ(lastQuery()["queryText"], "registered clubs");

  platform::async::Loop::Scope scope(host.loop);
  found.reset();
  locator.unregister<ds::DataSourceService>();
  locator.unregister<ds::DataSource>(kDynamicTablesDataSourceName);
  locator.unregister<DynamicTablesDataSource>();
}

}  // namespace text_query_guard_test
}  // namespace veltra::dynamic_database_manager
