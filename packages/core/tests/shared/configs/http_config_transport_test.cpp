#include "veltra/core/shared/configs/http_config_transport.h"

#include <gtest/gtest.h>

#include "shared/support/core_fixture.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::core {
namespace {

using nlohmann::json;
using platform::logging::Level;

struct HttpConfigTransportTest : testing::CoreFixture {
  platform::http::testing::TestServer server{loop};
  std::shared_ptr<platform::http::HttpClient> client = platform::http::HttpClient::create();
  HttpConfigTransportTest() {
    server.server().Get("/r/v1/config", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("X-Trace", "t-1");
      if (!body.empty()) res.set_content(body, "application/json");
    });
  }
  ~HttpConfigTransportTest() override { client->close(); }
  std::shared_ptr<ConfigurationsService> loadFrom(const std::string& base) {
    auto service = ConfigurationsService::create(locator, [base](const std::string&) {
      return json{{"backend", {{"baseAPIUrl", base}, {"connectivityCheckInterval", 30}}},
                  {"idp", {{"clientId", "file"}}}}
          .dump();
    });
    service->initialize(std::make_shared<BackendHttpRequests>(std::make_shared<HttpConfigTransport>(client)),
                        preferences);
    await(service->load("dev"));
    return service;
  }
  int status = 200;
  std::string body;
};

TEST_F(HttpConfigTransportTest, TheRemoteConfigurationComesOverTheClient) {
  server.start();
  body = R"({"idp": {"clientId": "remote"}, "database": {"schemaVersion": 19}})";
  auto service = loadFrom(server.base());
  EXPECT_EQ(service->getConfigs("idp")["clientId"], "remote");
  EXPECT_EQ(service->getConfigs("database")["schemaVersion"], 19);
  ASSERT_EQ(server.count(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/r/v1/config");
}

TEST_F(HttpConfigTransportTest, AnErrorStatusIsLoggedWithItsHeadersAndLeavesTheFileValues) {
  server.start();
  status = 503;
  body = R"({"idp": {"clientId": "remote"}})";
  auto service = loadFrom(server.base());
  EXPECT_EQ(service->getConfigs("idp")["clientId"], "file");
  auto severe = logged("Core Veltra API Requests", Level::SEVERE);
  ASSERT_EQ(severe.size(), 2u);
  EXPECT_NE(severe[1].find("t-1"), std::string::npos) << severe[1];
}

TEST_F(HttpConfigTransportTest, NoServerMeansNoRemoteValues) {
  server.start();
  std::string base = server.base();
  server.stop();
  auto service = loadFrom(base);
  EXPECT_EQ(service->getConfigs("idp")["clientId"], "file");
  auto severe = logged("Core Veltra API Requests", Level::SEVERE);
  ASSERT_EQ(severe.size(), 2u);
  EXPECT_EQ(severe[1], "null");  // no response, no headers
}

}  // namespace
}  // namespace veltra::core
