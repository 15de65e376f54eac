#include "veltra/core/shared/http_client/http_clients.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shared/support/core_fixture.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/http_client/auth_interceptors.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::core {
namespace {

namespace http = platform::http;
using platform::async::Future;
using platform::logging::Level;

struct HttpClientsTest : testing::CoreFixture {
  HttpClientsTest() {
    for (auto* s : {&server, &other}) {
      s->server().Get(R"(/r/v1/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"RUNNING"})", "application/json");
      });
      s->server().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
      });
    }
    for (const char* route : {"/auth", "/open/auth"}) {
      server.server().Get(route, [this](const httplib::Request& req, httplib::Response& res) {
        res.status = req.get_header_value("Authorization") == "Bearer " + renewedToken ? 200 : 401;
      });
    }
    server.start();
    other.start();
    HttpClientSources sources;
    sources.baseApiUrl = [this] {
      if (!backendConfigured) throw MissingConfigurationKey("backend");
      return server.base();
    };
    sources.appVersion = [this] { return appVersion; };
    sources.sessionHeaders = [this]() -> SessionHeaders {
      if (!signedIn) return {};
      return {{"Authorization", "Bearer token-1"}, {"X-Device-Id", "device-1"}};
    };
    clients = std::make_shared<HttpClients>(sources);
  }

  std::shared_ptr<const ApplicationModeStatus> mode(ApplicationMode m) {
    return std::make_shared<const ApplicationModeStatus>(ApplicationModeStatus{m, m == ApplicationMode::online, false});
  }

  http::HttpException awaitError(const Future<http::Response>& f) {
    loop.runUntil([&] { return f.isCompleted(); });
    try {
      f.result();
    } catch (const http::HttpException& e) {
      return e;
    }
    ADD_FAILURE() << "the request did not fail";
    return http::HttpException(http::HttpErrorKind::unknown, "", nullptr);
  }

  // Handlers read the fields below: the server stops before they go.
  ~HttpClientsTest() override {
    server.stop();
  }

  platform::http::testing::TestServer server{loop};
  platform::http::testing::TestServer other{loop};
  bool backendConfigured = true;
  bool signedIn = false;
  std::string appVersion;
  std::string renewedToken = "renewed";
  std::shared_ptr<HttpClients> clients;
  std::shared_ptr<EventBroker> broker = makeEventBroker();
};

TEST_F(HttpClientsTest, PlatformHeadersOnEveryRequest) {
  struct Case {
    std::string version;
    bool sendsVersion;
  };
  for (const auto& c : std::vector<Case>{{"", false}, {"2.4.1", true}}) {
    appVersion = c.version;
    auto client = clients->unauthenticatedClient();
    await(client->get(server.url("/r/v1/config"), [](http::RequestOptions& o) { o.headers.set("x-device-platform", "MAC"); }));
    auto seen = server.requests().back();
    EXPECT_EQ(seen.header("X-Device-Platform"), "LINUX");
    EXPECT_EQ(seen.hasHeader("X-App-Version"), c.sendsVersion);
    if (c.sendsVersion) {
      EXPECT_EQ(seen.header("X-App-Version"), c.version);
    }
  }
}

TEST_F(HttpClientsTest, SessionHeadersGoOnlyToTheBackendsStatusPath) {
  auto client = clients->unauthenticatedClient();
  struct Case {
    platform::http::testing::TestServer* target;
    std::string path;
    bool signedIn;
    bool expectSession;
  };
  const std::vector<Case> cases = {
      {&server, "/r/v1/status", true, true},
      {&server, "/r/v1/status", false, false},
      {&server, "/r/v1/config", true, false},
      // Same host, another port: a storage address, not the backend.
      {&other, "/r/v1/status", true, false},
  };
  for (const auto& c : cases) {
    signedIn = c.signedIn;
    await(client->get(c.target->url(c.path)));
    auto seen = c.target->requests().back();
    EXPECT_EQ(seen.hasHeader("Authorization"), c.expectSession) << c.path;
    EXPECT_EQ(seen.hasHeader("X-Device-Id"), c.expectSession) << c.path;
    if (c.expectSession) {
      EXPECT_EQ(seen.header("Authorization"), "Bearer token-1");
    }
  }

  // Without a configured backend nobody gets them.
  backendConfigured = false;
  signedIn = true;
  await(client->get(server.url("/r/v1/status")));
  EXPECT_FALSE(server.requests().back().hasHeader("Authorization"));
}

TEST_F(HttpClientsTest, StatusRangesOfTheTwoClients) {
  auto unauthenticated = clients->unauthenticatedClient();
  auto authenticated = clients->authenticatedClient();
  struct Case {
    int status;
    bool unauthenticatedAnswers;
    bool authenticatedAnswers;
  };
  const std::vector<Case> cases = {{200, true, true}, {204, true, true}, {304, false, true},
                                   {400, false, true}, {401, false, false}, {500, false, false}};
  for (const auto& c : cases) {
    std::string path = "/status/" + std::to_string(c.status);
    auto a = unauthenticated->get(server.url(path));
    auto b = authenticated->get(path);  // relative to the base URL
    for (auto [f, answers] : {std::pair{a, c.unauthenticatedAnswers}, std::pair{b, c.authenticatedAnswers}}) {
      if (answers) {
        EXPECT_EQ(await(f).statusCode, c.status);
      } else {
        auto e = awaitError(f);
        EXPECT_EQ(e.kind(), http::HttpErrorKind::badResponse) << c.status;
        EXPECT_EQ(e.response()->statusCode, c.status);
      }
    }
  }
}

TEST_F(HttpClientsTest, TheAuthenticatedClientNeedsTheBackendConfiguration) {
  backendConfigured = false;
  try {
    AuthenticatedHttpClientManager::create(clients, broker);
    FAIL() << "made a client without a backend";
  } catch (const MissingConfigurationKey& e) {
    EXPECT_STREQ(e.what(), "Missing Configuration Key backend");
  }
}

TEST_F(HttpClientsTest, ARepeatedOnlineModeKeepsTheRequestsInFlight) {
  auto manager = AuthenticatedHttpClientManager::create(clients, broker);
  auto client = manager->httpClient();
  server.server().Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
    server.waitAtGate();
    res.set_content("kept", "text/plain");
  });
  auto held = client->get("/hold");
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  broker->publish<ApplicationModeEvent>(mode(ApplicationMode::online));
  loop.runUntilIdle();
  EXPECT_FALSE(client->isClosed());
  EXPECT_EQ(manager->httpClient(), client);
  EXPECT_EQ(manager->clientsMade(), 1);
  server.open();
  EXPECT_EQ(await(held).statusCode, 200);
}

TEST_F(HttpClientsTest, ManagerFollowsModesAndSignOut) {
  auto manager = AuthenticatedHttpClientManager::create(clients, broker);
  auto first = manager->httpClient();
  EXPECT_EQ(manager->clientsMade(), 1);

  // A request in flight when the client closes fails; two offline events close twice without harm.
  server.server().Get("/hold", [this](const httplib::Request&, httplib::Response&) { server.waitAtGate(); });
  auto held = first->get("/hold");
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  broker->publish<ApplicationModeEvent>(mode(ApplicationMode::offline));
  broker->publish<ApplicationModeEvent>(mode(ApplicationMode::offline));
  EXPECT_EQ(awaitError(held).message(), http::kClientClosedMessage);
  EXPECT_TRUE(manager->isClosed());
  EXPECT_EQ(manager->clientsMade(), 1);

  broker->publish<ApplicationModeEvent>(mode(ApplicationMode::online));
  loop.runUntilIdle();
  EXPECT_FALSE(manager->isClosed());
  EXPECT_EQ(manager->clientsMade(), 2);
  auto second = manager->httpClient();
  EXPECT_NE(second, first);
  EXPECT_EQ(manager->clientsMade(), 2);

  // Sign-out closes; the next read makes a new client at once.
  broker->publish<LoggedOutEvent>();
  loop.runUntilIdle();
  EXPECT_TRUE(manager->isClosed());
  EXPECT_TRUE(second->isClosed());
  auto third = manager->httpClient();
  EXPECT_FALSE(third->isClosed());
  EXPECT_EQ(manager->clientsMade(), 3);

  auto messages = logged("AuthenticatedHttpClientManager", Level::INFO);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Creating Authenticated Http Client"), 3);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Closing authenticated http client"), 4);
}

TEST_F(HttpClientsTest, AddedInterceptorsFollowEveryNewClientOnce) {
  auto manager = AuthenticatedHttpClientManager::create(clients, broker);
  auto a = std::make_shared<http::Interceptor>();
  auto b = std::make_shared<http::Interceptor>();
  manager->addInterceptor(a);
  broker->publish<LoggedOutEvent>();
  loop.runUntilIdle();
  manager->addInterceptor(b);  // while closed: carried by the new client
  auto client = manager->httpClient();
  EXPECT_EQ(manager->clientsMade(), 2);
  const auto& chain = client->interceptors();
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain[2], a);
  EXPECT_EQ(chain[3], b);
  EXPECT_EQ(std::count(chain.begin(), chain.end(), b), 1);
  // The default interceptors are shared between the clients.
  EXPECT_EQ(chain[0], clients->unauthenticatedClient()->interceptors()[0]);
}

TEST_F(HttpClientsTest, LargeResponseTextsAreDecodedOnAWorker) {
  auto text = [](std::size_t length) {
    std::string body = "{\"k\":\"";
    body += std::string(length - body.size() - 2, 'v');
    body += "\"}";
    return body;
  };
  CustomJsonTransformer transformer;
  auto small = text(CustomJsonTransformer::kBackgroundThreshold - 1);
  auto large = text(CustomJsonTransformer::kBackgroundThreshold);
  auto inline_ = transformer.decodeJson(small);
  auto background = transformer.decodeJson(large);
  EXPECT_TRUE(inline_.isCompleted());
  EXPECT_FALSE(background.isCompleted());
  EXPECT_EQ(await(inline_)["k"].get<std::string>().size(), small.size() - 8);
  EXPECT_EQ(await(background)["k"].get<std::string>().size(), large.size() - 8);

  auto broken = transformer.decodeJson("[" + large);
  loop.runUntil([&] { return broken.isCompleted(); });
  EXPECT_THROW(broken.result(), nlohmann::json::parse_error);
}

TEST_F(HttpClientsTest, RemoteConfigurationTransport) {
  HttpConfigTransport transport(clients->unauthenticatedClient());
  auto ok = await(transport.get(server.url("/r/v1/config")));
  EXPECT_EQ(ok.statusCode, 200);
  EXPECT_EQ(ok.body, nlohmann::json::parse(R"({"status":"RUNNING"})"));
  auto failed = transport.get(server.url("/status/503"));
  loop.runUntil([&] { return failed.isCompleted(); });
  try {
    failed.result();
    FAIL() << "a 503 answer passed";
  } catch (const ConfigHttpError& e) {
    ASSERT_TRUE(e.responseHeaders);
    EXPECT_TRUE(e.responseHeaders->count("Content-Length"));
  }
}

struct FakeSession : SessionTokenSource {
  std::optional<std::string> token = "expired";
  std::string renewed;
  bool signedIn = true;
  bool refreshFails = false;
  int refreshes = 0;
  int sessionsEnded = 0;
  std::optional<std::string> accessToken() const override { return token; }
  std::optional<std::string> sessionToken() const override { return "session-1"; }
  std::string deviceId() const override { return "device-1"; }
  bool isSignedIn() const override { return signedIn; }
  bool needsSessionToken(std::string_view path) const override {
    return path != "/r/v1/public" && path != "/open/auth";
  }
  Future<void> refreshTokens(std::string_view) override {
    ++refreshes;
    if (refreshFails) return Future<void>::failWith(std::runtime_error("refresh refused"));
    token = renewed;
    return Future<void>::value();
  }
  void endSession() override { ++sessionsEnded; }
};

TEST_F(HttpClientsTest, AuthorisationIsRenewedOnceAfterA401) {
  auto manager = AuthenticatedHttpClientManager::create(clients, broker);
  auto session = std::make_shared<FakeSession>();
  session->renewed = renewedToken;
  manager->addInterceptor(std::make_shared<AuthInterceptor>(session, manager, [this] {
    return std::optional<std::string>(server.base());
  }));

  EXPECT_EQ(await(manager->httpClient()->get("/auth")).statusCode, 200);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer expired");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer renewed");
  EXPECT_EQ(seen[1].header("X-Device-Id"), "device-1");
  EXPECT_EQ(seen[1].header("X-Session-Token"), "session-1");
  EXPECT_EQ(session->refreshes, 1);

  // Refused again after the renewal: one repeat only.
  session->renewed = "still-wrong";
  session->token = "expired";
  auto e = awaitError(manager->httpClient()->get("/auth"));
  EXPECT_EQ(e.response()->statusCode, 401);
  EXPECT_EQ(server.count(), 4u);
  EXPECT_EQ(session->sessionsEnded, 0);
  // A route that takes no session refused again with fresh tokens signs the user out.
  session->token = "expired";
  EXPECT_EQ(awaitError(manager->httpClient()->get("/open/auth")).response()->statusCode, 401);
  EXPECT_EQ(server.count(), 6u);
  EXPECT_EQ(session->sessionsEnded, 1);
  EXPECT_EQ(session->refreshes, 3);

  // A renewal that fails leaves the 401; nobody signed in: no renewal.
  session->refreshFails = true;
  EXPECT_EQ(awaitError(manager->httpClient()->get("/auth")).response()->statusCode, 401);
  EXPECT_EQ(server.count(), 7u);
  session->signedIn = false;
  EXPECT_EQ(awaitError(manager->httpClient()->get("/auth")).response()->statusCode, 401);
  EXPECT_EQ(session->refreshes, 4);
  EXPECT_EQ(session->sessionsEnded, 1);

  // The session stays with the backend: no headers to another host, no session token on public routes.
  await(manager->httpClient()->get(other.url("/r/v1/status")));
  EXPECT_FALSE(other.requests().back().hasHeader("Authorization"));
  await(manager->httpClient()->get("/r/v1/public"));
  EXPECT_TRUE(server.requests().back().hasHeader("Authorization"));
  EXPECT_FALSE(server.requests().back().hasHeader("X-Session-Token"));
}

TEST_F(HttpClientsTest, RequestsAreRefusedWhileOffline) {
  auto manager = AuthenticatedHttpClientManager::create(clients, broker);
  bool connected = false;
  manager->addInterceptor(std::make_shared<ConnectivityInterceptor>([&] { return Future<bool>::value(connected); }));
  auto e = awaitError(manager->httpClient()->get("/r/v1/database/identifier"));
  EXPECT_EQ(e.kind(), http::HttpErrorKind::connectionError);
  EXPECT_EQ(e.message(), "No connectivity - application is in offline mode");
  EXPECT_EQ(server.count(), 0u);
  EXPECT_EQ(logged("Connectivity Interceptor", Level::WARNING),
            (std::vector<std::string>{"Request to /r/v1/database/identifier cancelled - application is offline"}));
  // The traffic log, first in the chain, saw the refusal.
  auto warnings = logged("AppHttpClient", Level::WARNING);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("ERR connectionError GET " + server.url("/r/v1/database/identifier"), 0), 0u);

  connected = true;
  EXPECT_EQ(await(manager->httpClient()->get("/r/v1/database/identifier")).statusCode, 200);
}

TEST_F(HttpClientsTest, RegistrationUnderTheLocatorNames) {
  locator.registerSingleton<EventBroker>(broker);
  auto unauthenticated = await(HttpClients::registerUnauthenticatedClient(locator));
  EXPECT_EQ(locator.get<http::HttpClient>("UnauthenticatedHttpClient"), unauthenticated);
  // No configuration service yet: the backend is unknown, and the manager cannot be made.
  EXPECT_FALSE(HttpClients::of(locator)->backendBaseUrl());
  auto manager = HttpClients::registerAuthenticatedHttpClient(locator);
  loop.runUntil([&] { return manager.isCompleted(); });
  EXPECT_TRUE(manager.hasError());
  manager.ignore();
  EXPECT_EQ(HttpClients::of(locator), HttpClients::of(locator));
}

}  // namespace
}  // namespace veltra::core
