// The window's registration makes the online sync's first step available to the sync controller, built over the
// window's own services.

#include <gtest/gtest.h>

#include "sync_fakes.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/initial_sync/online_sync_initializer.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::persistence::testing {
namespace online_sync_registration_tests {

class OnlineSyncRegistrationTest : public ::testing::Test {
 protected:
  OnlineSyncRegistrationTest() {
    async::testing::failOnUnhandledErrors();
    async::Loop::Scope scope(loop);
    broker = registerWindowServices(main, dir.path());
  }
  ~OnlineSyncRegistrationTest() override {
    {
      async::Loop::Scope scope(loop);
      main.reset();
    }
    loop.runUntilIdle();
    async::Zone::setRootErrorHandler({});
  }

  TempDir dir;
  std::shared_ptr<async::FakeClock> clock = std::make_shared<async::FakeClock>();
  async::Loop loop{clock};
  platform::locator::Locator main;
  std::shared_ptr<core::EventBroker> broker;
};

TEST_F(OnlineSyncRegistrationTest, TheSyncServicesBringTheInitializerOverTheWindowsServices) {
  async::Loop::Scope scope(loop);
  registerPackage(main, {Services::sync});
  auto persistence = locatorPersistence(main);
  ASSERT_TRUE(persistence->isRegistered<SyncInitializer>());
  auto first = persistence->get<SyncInitializer>();
  EXPECT_NE(std::dynamic_pointer_cast<OnlineSyncInitializer>(first), nullptr);
  EXPECT_EQ(persistence->get<SyncInitializer>(), first) << "one per window";

  // Without the configuration service the backend's schema version cannot be known: the run fails, it does not hang.
  broker->publish<core::LoggedInEvent>(Tsid(kUser));
  loop.runUntilIdle();
  auto run = first->initializeSync();
  loop.runUntil([&] { return run.isCompleted(); }, std::chrono::seconds(20));
  ASSERT_TRUE(run.isCompleted());
  try {
    run.result();
    FAIL() << "the run should have failed";
  } catch (const core::BackendConfigurationError& e) {
    EXPECT_NE(std::string(e.what()).find("Couldn't load database configuration from backend"), std::string::npos);
  }
}

TEST_F(OnlineSyncRegistrationTest, ADatabaseOnlyWindowHasNoInitializer) {
  async::Loop::Scope scope(loop);
  registerPackage(main, {Services::database});
  EXPECT_FALSE(locatorPersistence(main)->isRegistered<SyncInitializer>());
}

}  // namespace online_sync_registration_tests
}  // namespace veltra::persistence::testing
