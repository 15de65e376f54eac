#include "veltra/core/shared/services/core_registration.h"

#include <gtest/gtest.h>

#include "shared/support/core_fixture.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/backend_http_requests.h"
#include "veltra/core/shared/configs/configurations_service.h"

#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/http_requests/internet_connection_checker.h"
#include "veltra/core/shared/services/keyboard_shortcuts_service.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::core {
namespace {

using nlohmann::json;
using platform::locator::LocatorStateError;

// A service of a package registered after the core, which takes the broker in its constructor.
struct LaterService {
  explicit LaterService(std::shared_ptr<EventBroker> broker) : broker(std::move(broker)) {}
  std::shared_ptr<EventBroker> broker;
};

// A window's start-up up to the package registrations: the unauthenticated client, the configuration against a
// local backend, and (in the main window) the start-up status check.
struct CoreRegistrationTest : testing::CoreFixture {
  platform::http::testing::TestServer server{loop};
  std::shared_ptr<ConfigurationsService> configurations;
  std::optional<ConnectionStatus> startupStatus;

  CoreRegistrationTest() {
    server.server().Get("/r/v1/status", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Connection", "close");
      res.set_content(R"({"status": "RUNNING"})", "application/json");
    });
    server.server().Get("/r/v1/config", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Connection", "close");  // so that stopping the server does not wait on an idle connection
      res.set_content(R"({"pinCode": {"lockTimeoutMinutes": 5}})", "application/json");
    });
    server.start();
    locator.setAllowMultipleUnnamed(true);
  }
  ~CoreRegistrationTest() override {
    if (locator.isRegistered<platform::http::HttpClient>(kUnauthenticatedHttpClientName)) {
      locator.get<platform::http::HttpClient>(kUnauthenticatedHttpClientName)->close();
    }
    server.stop();
    loop.runUntilIdle();
    locator.reset();
  }

  void startWindow(bool checkStatus) {
    std::string base = server.base();
    configurations = ConfigurationsService::create(locator, [base](const std::string&) {
      return json{{"backend", {{"baseAPIUrl", base}, {"connectivityCheckInterval", 30}}}}.dump();
    });
    locator.registerSingleton<ConfigurationsService>(configurations);
    auto client = await(HttpClients::registerUnauthenticatedClient(locator));
    configurations->initialize(preferences);
    await(configurations->load("dev"));
    if (checkStatus) {
      auto config = configurations;
      startupStatus = await(InternetConnectionCheckerImp::init(client, [config] { return config->getConfigs("backend"); }));
    }
  }
};

TEST_F(CoreRegistrationTest, TheCoreServicesAreCreatedInOrderInAFreshLocator) {
  startWindow(true);
  ASSERT_EQ(startupStatus, std::optional<ConnectionStatus>(ConnectionStatus::available));
  EXPECT_THROW(locator.get<EventBroker>(), LocatorStateError);
  await(preferences->setString("Core", "app_configurations-locale", "pt-PT"));

  await(registerPackage(locator, {startupStatus, preferences}));

  auto broker = locator.get<EventBroker>();
  auto checker = std::dynamic_pointer_cast<InternetConnectionCheckerImp>(locator.get<InternetConnectionChecker>());
  auto modes = std::dynamic_pointer_cast<HostApplicationModes>(locator.get<ApplicationModes>());
  ASSERT_TRUE(checker);
  ASSERT_TRUE(modes);
  EXPECT_TRUE(locator.isRegistered<AuthenticatedHttpClientManager>(kAuthenticatedHttpClientName));
  EXPECT_EQ(locator.get<KeyboardShortcutsService>(), locator.get<KeyboardShortcutsService>());
  // The main window's modes listen to the checker from the start, so it polls.
  EXPECT_TRUE(checker->isPolling());
  EXPECT_EQ(modes->latestConnectionStatus(), ConnectionStatus::available);

  // The locale is not there yet; it comes, with a notification, once the stored value has been read.
  auto appConfigurations = locator.get<AppConfigurations>();
  EXPECT_EQ(appConfigurations->locale(), std::nullopt);
  int notified = 0;
  appConfigurations->addListener([&] { ++notified; });
  loop.runUntil([&] { return notified > 0; });
  EXPECT_EQ(appConfigurations->locale(), Locale("pt", "PT"));

  // A later package's service finds the broker of the core, and the modes hear its sign-in.
  locator.registerSingleton<LaterService>(std::make_shared<LaterService>(locator.get<EventBroker>()));
  EXPECT_EQ(locator.get<LaterService>()->broker, broker);
  signIn(7, 9);
  locator.registerSingleton<int>(std::make_shared<int>(19), kLocalDatabaseSchemaVersionName);
  broker->publish<LoggedInEvent>(Tsid(7));
  loop.runUntil([&] { return modes->isOnline(); });
  EXPECT_TRUE(locator.get<ApplicationModes>()->isOnline());
}

TEST_F(CoreRegistrationTest, ASecondaryWindowMirrorsAndNeverPolls) {
  setCurrentWindowRole(WindowRole::secondary);
  startWindow(false);
  await(registerPackage(locator, {std::nullopt, preferences}));
  EXPECT_TRUE(std::dynamic_pointer_cast<SecondaryApplicationModes>(locator.get<ApplicationModes>()));
  auto checker = std::dynamic_pointer_cast<InternetConnectionCheckerImp>(locator.get<InternetConnectionChecker>());
  ASSERT_TRUE(checker);
  bool received = false;
  auto sub = checker->connectivityStream().listen([&](ConnectionStatus) { received = true; });
  loop.runUntilIdle();
  EXPECT_FALSE(checker->isPolling());
  EXPECT_FALSE(received);
  EXPECT_EQ(server.count(), 1u);  // the configuration only
  sub.cancel().ignore();
}

TEST_F(CoreRegistrationTest, WithoutTheUnauthenticatedClientNothingAfterTheBrokerIsRegistered) {
  EXPECT_THROW(await(registerPackage(locator, {std::nullopt, preferences})), LocatorStateError);
  EXPECT_TRUE(locator.isRegistered<EventBroker>());
  EXPECT_FALSE(locator.isRegistered<ApplicationModes>());
}

}  // namespace
}  // namespace veltra::core
