#include "veltra/core/shared/configs/configurations_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "shared/support/core_fixture.h"
#include "veltra/core/shared/configs/backend_http_requests.h"
#include "veltra/platform/json/generated_inputs.h"

namespace veltra::core {
namespace {

using nlohmann::json;
using platform::async::Future;
using platform::logging::Level;

// Answers GETs from a table; an absent URL is a connection failure.
struct FakeTransport : ConfigTransport {
  std::map<std::string, std::function<ConfigResponse()>> answers;
  std::vector<std::string> requested;
  Future<ConfigResponse> get(std::string url) override {
    requested.push_back(url);
    auto it = answers.find(url);
    if (it == answers.end()) return Future<ConfigResponse>::failWith(ConfigHttpError("connection refused"));
    try {
      return Future<ConfigResponse>::value(it->second());
    } catch (...) {
      return Future<ConfigResponse>::error(std::current_exception());
    }
  }
};

const json kFile = json::parse(R"({
  "backend": {"baseAPIUrl": "https://api.test", "connectivityCheckInterval": 30},
  "idp": {"clientId": "file-client", "redirectUrl": "http://127.0.0.1:1/cb", "scopes": ["openid"]},
  "appVersion": {"minimum": "1.0.0", "current": "1.2.0", "updateUrl": "https://get.test"},
  "pinCode": {"lockTimeoutMinutes": 15},
  "label": "plain"
})");
constexpr const char* kConfigUrl = "https://api.test/r/v1/config";

struct ConfigurationsServiceTest : testing::CoreFixture {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::map<std::string, std::string> assets{{"assets/configs/configs_test.json", kFile.dump()}};

  std::shared_ptr<ConfigurationsService> makeService() {
    auto service = ConfigurationsService::create(locator, [this](const std::string& path) {
      auto it = assets.find(path);
      if (it == assets.end()) throw std::runtime_error("no asset " + path);
      return it->second;
    });
    service->initialize(std::make_shared<BackendHttpRequests>(transport), preferences);
    return service;
  }
  void answer(const json& body, int status = 200) {
    transport->answers[kConfigUrl] = [body, status] { return ConfigResponse{status, body}; };
  }
};

TEST_F(ConfigurationsServiceTest, RemoteValuesAreMergedIntoTheFileKeyByKey) {
  struct Case {
    const char* name;
    json remote;
    json expected;  // the whole configuration after loading
  };
  json withBaseUrl = kFile;
  withBaseUrl["backend"]["baseAPIUrl"] = "https://moved.test";
  json withNewKey = kFile;
  withNewKey["database"] = {{"schemaVersion", 19}};
  json replacedPlain = kFile;
  replacedPlain["label"] = json{{"now", "a map"}};
  const std::vector<Case> cases = {
      {"one entry of a map", {{"backend", {{"baseAPIUrl", "https://moved.test"}}}}, withBaseUrl},
      {"a key the file lacks", {{"database", {{"schemaVersion", 19}}}}, withNewKey},
      {"a key whose file value is no map", {{"label", {{"now", "a map"}}}}, replacedPlain},
      {"an empty answer", json::object(), kFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.remote);
    auto service = makeService();
    await(service->load("test"));
    EXPECT_EQ(service->values(), c.expected);
  }
  EXPECT_EQ(transport->requested.back(), kConfigUrl);
}

TEST_F(ConfigurationsServiceTest, ANonMapOverAMapFailsTheLoadAndSaysWhere) {
  answer({{"backend", "https://moved.test"}});
  auto service = makeService();
  EXPECT_THROW(await(service->load("test")), json::type_error);
  auto severe = logged("ConfigsService", Level::SEVERE);
  ASSERT_EQ(severe.size(), 2u);
  EXPECT_EQ(severe[0].rfind("Couldn't load configurations from backend: ", 0), 0u) << severe[0];
  EXPECT_EQ(severe[1].rfind("Couldn't load configurations file at assets/configs/: ", 0), 0u) << severe[1];
}

TEST_F(ConfigurationsServiceTest, TheIdpOfTheLastAnswerStandsInWhileTheBackendIsUnreachable) {
  // Unreachable and nothing cached: the file's values stand, and the failure is logged, not thrown.
  {
    auto service = makeService();
    await(service->load("test"));
    EXPECT_EQ(service->values(), kFile);
    EXPECT_EQ(logged("Core Veltra API Requests", Level::SEVERE).size(), 2u);  // the error, then the headers
  }
  // Reachable: the remote idp is cached as JSON text.
  answer({{"idp", {{"clientId", "remote-client"}, {"wellKnownConfigurationEndpointUrl", "https://id.test"}}}});
  {
    auto service = makeService();
    await(service->load("test"));
    EXPECT_EQ(service->values()["idp"]["clientId"], "remote-client");
  }
  EXPECT_EQ(json::parse(*await(preferences->getString("Core", "idp-configs"))),
            (json{{"clientId", "remote-client"}, {"wellKnownConfigurationEndpointUrl", "https://id.test"}}));
  // Unreachable again, or answering with a status other than 200: the cached entries update the file's idp.
  for (int status : {0, 204}) {
    SCOPED_TRACE(status);
    transport->answers.clear();
    if (status) answer({{"idp", {{"clientId", "ignored"}}}}, status);
    auto service = makeService();
    await(service->load("test"));
    json expected = kFile;
    expected["idp"]["clientId"] = "remote-client";
    expected["idp"]["wellKnownConfigurationEndpointUrl"] = "https://id.test";
    EXPECT_EQ(service->values(), expected);
  }
}

TEST_F(ConfigurationsServiceTest, AFailureThatIsNoHttpErrorStopsTheLoad) {
  transport->answers[kConfigUrl] = []() -> ConfigResponse { throw std::runtime_error("decoder broke"); };
  auto service = makeService();
  EXPECT_THROW(await(service->load("test")), std::runtime_error);
}

TEST_F(ConfigurationsServiceTest, APlainHttpBackendElsewhereIsNotAskedForSettings) {
  const std::vector<std::pair<std::string, bool>> urls = {
      {"https://api.test", true},       {"HTTPS://API.TEST/base", true}, {"http://127.0.0.1:8080", true},
      {"http://localhost", true},       {"http://[::1]:9/x", true},      {"http://api.test", false},
      {"http://127.0.0.1.evil.test", false}, {"http://localhost@evil.test", false}, {"ftp://api.test", false},
      {"api.test", false},
  };
  for (const auto& [url, trusted] : urls) {
    EXPECT_EQ(ConfigurationsService::isTrustedBackend(url), trusted) << url;
  }
  assets["assets/configs/configs_test.json"] = json{{"backend", {{"baseAPIUrl", "http://api.test"}}}}.dump();
  transport->answers["http://api.test/r/v1/config"] = [] {
    return ConfigResponse{200, json{{"idp", {{"clientId", "spoofed"}}}}};
  };
  auto service = makeService();
  await(service->load("test"));
  EXPECT_TRUE(transport->requested.empty());
  EXPECT_FALSE(service->hasConfig("idp"));
}

TEST_F(ConfigurationsServiceTest, ReadingValuesAndMisuse) {
  answer(json::object());
  auto service = makeService();
  await(service->load("test"));
  EXPECT_TRUE(service->hasConfig("pinCode"));
  EXPECT_EQ(service->getConfigs("pinCode")["lockTimeoutMinutes"], 15);
  try {
    service->getConfigs("offlineMigration");
    FAIL() << "expected a missing key";
  } catch (const MissingConfigurationKey& e) {
    EXPECT_STREQ(e.what(), "Missing Configuration Key offlineMigration");
  }
  EXPECT_THROW(await(service->load("test")), AlreadySetError);
  EXPECT_THROW(service->initialize(std::make_shared<BackendHttpRequests>(transport), preferences), AlreadySetError);

  // A missing or malformed file stops the load.
  assets["assets/configs/configs_array.json"] = "[1]";
  assets["assets/configs/configs_broken.json"] = "{\"backend\": ";
  for (const char* flavour : {"absent", "array", "broken"}) {
    SCOPED_TRACE(flavour);
    EXPECT_ANY_THROW(await(makeService()->load(flavour)));
  }
}

TEST_F(ConfigurationsServiceTest, BackendRecordsAreReadStrictly) {
  auto service = makeService();
  answer(json::object());
  await(service->load("test"));

  answer({{"database", {{"schemaVersion", 19.0}, {"offlineTransactionsMaxBatchSize", 50}, {"tsidNodeBits", 10}}},
          {"offlineMigration", {{"pollingTimeoutSec", 300}, {"maxRetries", 3.0}}}});
  BackendDatabaseConfig db = await(service->fetchBackendDatabaseConfig());
  EXPECT_EQ(db.schemaVersion, 19);
  EXPECT_EQ(db.offlineTransactionsMaxBatchSize, 50);
  EXPECT_EQ(db.tsidNodeBits, 10);
  BackendOfflineMigrationConfig migration = await(service->fetchBackendOfflineMigrationConfig());
  EXPECT_EQ(migration.pollingTimeoutSec, 300);
  EXPECT_EQ(migration.maxRetries, 3);

  struct Bad {
    json answer;
    std::vector<std::string> mentions;
  };
  const std::vector<Bad> bad = {
      {{{"database", {{"schemaVersion", 19}, {"offlineTransactionsMaxBatchSize", 50}}}},
       {"BackendDatabaseConfig", "tsidNodeBits"}},
      {{{"database", {{"schemaVersion", "19"}, {"offlineTransactionsMaxBatchSize", 50}, {"tsidNodeBits", 1}}}},
       {"BackendDatabaseConfig", "schemaVersion"}},
      {json::object(), {"database"}},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.answer.dump());
    answer(b.answer);
    try {
      await(service->fetchBackendDatabaseConfig());
      ADD_FAILURE() << "expected a failure";
    } catch (const BackendConfigurationError& e) {
      std::string what = e.what();
      EXPECT_EQ(what.rfind("Couldn't load database configuration from backend: ", 0), 0u) << what;
      for (const auto& m : b.mentions) EXPECT_NE(what.find(m), std::string::npos) << what;
      EXPECT_EQ(logged("ConfigsService", Level::SEVERE).back(), what);
    }
  }
  answer({{"offlineMigration", {{"pollingTimeoutSec", 300}}}});
  try {
    await(service->fetchBackendOfflineMigrationConfig());
    ADD_FAILURE() << "expected a failure";
  } catch (const BackendConfigurationError& e) {
    std::string what = e.what();
    EXPECT_EQ(what.rfind("Couldn't load offline migration configuration from backend: ", 0), 0u) << what;
    EXPECT_NE(what.find("BackendOfflineMigrationConfig"), std::string::npos) << what;
    EXPECT_NE(what.find("maxRetries"), std::string::npos) << what;
  }
}

TEST_F(ConfigurationsServiceTest, TheSchemaVersionIsTheSignedInUsersAndTenants) {
  auto service = makeService();
  await(preferences->setInt("Core", "offline-schema-version", 17));
  // Nobody signed in: the key has no user or tenant part, and both lookups are reported.
  EXPECT_EQ(await(service->getSchemaVersion()), std::optional<std::int64_t>(17));
  auto warnings = logged("ConfigsService", Level::WARNING);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].rfind("Failed to get current user ID: ", 0), 0u);
  EXPECT_EQ(warnings[1].rfind("Failed to get current tenant ID: ", 0), 0u);

  signIn(7, 9);
  EXPECT_EQ(await(service->getSchemaVersion()), std::nullopt);
  await(preferences->setInt("Core", "offline-schema-version", 19, {Tsid(9), Tsid(7)}));
  EXPECT_EQ(await(service->getSchemaVersion()), std::optional<std::int64_t>(19));
}

// The files shipped for every flavour hold the settings the application reads, of the kinds it reads them as.
TEST_F(ConfigurationsServiceTest, TheShippedFlavourFilesAreComplete) {
  // As staged beside the executables (tests/ and stage/data/ share the build folder).
  std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../stage/data/configs";
  for (const char* flavour : {"dev", "qa", "prod"}) {
    SCOPED_TRACE(flavour);
    std::ifstream in(folder / (std::string("configs_") + flavour + ".json"));
    ASSERT_TRUE(in) << folder;
    std::stringstream text;
    text << in.rdbuf();
    assets[std::string("assets/configs/configs_") + flavour + ".json"] = text.str();
    auto service = makeService();
    await(service->load(flavour));
    const json& backend = service->getConfigs("backend");
    EXPECT_TRUE(backend["baseAPIUrl"].is_string());
    EXPECT_TRUE(ConfigurationsService::isTrustedBackend(backend["baseAPIUrl"].get<std::string>()));
    EXPECT_GT(backend["connectivityCheckInterval"].get<int>(), 0);
    const json& idp = service->getConfigs("idp");
    for (const char* key : {"wellKnownConfigurationEndpointUrl", "clientId", "redirectUrl"}) {
      EXPECT_TRUE(idp[key].is_string()) << key;
    }
    EXPECT_TRUE(idp["scopes"].is_array());
    const json& version = service->getConfigs("appVersion");
    EXPECT_TRUE(version["minimum"].is_string());
    EXPECT_TRUE(version["current"].is_string());
    EXPECT_EQ(version["updateUrl"].get<std::string>().rfind("http", 0), 0u);
    EXPECT_GT(service->getConfigs("pinCode")["lockTimeoutMinutes"].get<int>(), 0);
    EXPECT_NO_THROW(BackendDatabaseConfig::fromJson(service->getConfigs("database")));
    EXPECT_NO_THROW(BackendOfflineMigrationConfig::fromJson(service->getConfigs("offlineMigration")));
  }
}

TEST_F(ConfigurationsServiceTest, IntegersPastSixtyFourBitsAreRefused) {
  for (const char* big : {"18446744073709551615", "9223372036854775808"}) {
    SCOPED_TRACE(big);
    auto record = json::parse(std::string(R"({"schemaVersion":)") + big +
                              R"(,"offlineTransactionsMaxBatchSize":1,"tsidNodeBits":1})");
    EXPECT_THROW(BackendDatabaseConfig::fromJson(record), ConfigurationFormatError);
    EXPECT_THROW(BackendOfflineMigrationConfig::fromJson(json::parse(std::string(R"({"pollingTimeoutSec":)") + big +
                                                                     R"(,"maxRetries":1})")),
                 ConfigurationFormatError);
  }
  auto edge = BackendDatabaseConfig::fromJson(
      json::parse(R"({"schemaVersion":9223372036854775807,"offlineTransactionsMaxBatchSize":-9223372036854775808,
                      "tsidNodeBits":1})"));
  EXPECT_EQ(edge.schemaVersion, INT64_MAX);
  EXPECT_EQ(edge.offlineTransactionsMaxBatchSize, INT64_MIN);
  // A file nested too deeply, or that is no JSON at all, is a configuration error like any other.
  assets["assets/configs/configs_deep.json"] = std::string(5000, '[') + std::string(5000, ']');
  assets["assets/configs/configs_cut.json"] = R"({"backend": )";
  for (const char* flavour : {"deep", "cut"}) EXPECT_THROW(await(makeService()->load(flavour)), ConfigurationFormatError);
}

// Generated configuration files and answers: each load either works or fails with a configuration error (or the
// type error that names a remote value which cannot replace a map), and the backend records read or refuse.
TEST_F(ConfigurationsServiceTest, GeneratedFilesAndAnswersLoadOrFailWithTheirError) {
  // The cached answers are written to a store on a memory file system when there is one.
  std::filesystem::path scratch = std::filesystem::exists("/dev/shm") ? "/dev/shm" : dir.string();
  std::string pattern = (scratch / "veltra-config-gen-XXXXXX").string();
  std::filesystem::path folder(::mkdtemp(pattern.data()));
  auto store = platform::prefs::PreferencesStore::forFile(folder / "prefs.json");
  preferences = std::make_shared<UserPreferences>(store);
  platform::json::testing::GeneratedJson inputs(1405, {"backend", "baseAPIUrl", "idp", "clientId", "database",
                                                       "schemaVersion", "offlineTransactionsMaxBatchSize",
                                                       "tsidNodeBits", "offlineMigration", "pollingTimeoutSec",
                                                       "maxRetries", "label"});
  int loaded = 0, refused = 0;
  for (int i = 0; i < 10000; ++i) {
    std::string file = inputs.text();
    if (i % 2) file = R"({"backend":{"baseAPIUrl":"https://api.test"},"idp":{"clientId":"f"},"x":)" + file + "}";
    assets["assets/configs/configs_gen.json"] = file;
    // Answers come decoded by the HTTP layer, which refuses deeper ones.
    auto remote = json::parse(inputs.validText(0), nullptr, false);
    transport->answers[kConfigUrl] = [remote] { return ConfigResponse{200, remote}; };
    records.clear();
    try {
      auto service = makeService();
      await(service->load("gen"));
      ++loaded;
      for (const char* record : {"database", "offlineMigration"}) {
        if (remote.is_object() && remote.contains(record)) {
          try {
            if (std::string(record) == "database") {
              (void)BackendDatabaseConfig::fromJson(remote[record]);
            } else {
              (void)BackendOfflineMigrationConfig::fromJson(remote[record]);
            }
          } catch (const ConfigurationFormatError&) {
          }
        }
      }
    } catch (const ConfigurationError&) {
      ++refused;
    } catch (const json::type_error& e) {
      ASSERT_EQ(e.id, 302) << e.what();
      ++refused;
    }
  }
  std::filesystem::remove_all(folder);
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace veltra::core
