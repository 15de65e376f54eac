// The persistence registration: what each window gets in its two locators.

#include <gtest/gtest.h>

#include <algorithm>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/monitoring/monitoring.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {
namespace {

using platform::locator::Locator;

class RegistrationTest : public platform::async::testing::LoopFixture {
 protected:
  RegistrationTest() { main.registerSingleton<core::EventBroker>(core::makeEventBroker()); }
  ~RegistrationTest() override { main.reset(); }
  Locator main;
};

TEST_F(RegistrationTest, ASecondaryWindowGetsTheConnectionsAndTheSchemaVersionIsMadeAnewEachTime) {
  registerPackage(main, {Services::database});
  auto persistence = locatorPersistence(main);
  EXPECT_EQ(persistence, locatorPersistence(main));
  ASSERT_TRUE(persistence->isRegistered<DatabaseConnections>());
  auto first = main.get<int>("localDatabaseSchemaVersion");
  auto second = main.get<int>("localDatabaseSchemaVersion");
  EXPECT_EQ(*first, 19);
  EXPECT_EQ(*second, 19);
  EXPECT_NE(first, second);
  // Nobody is logged in: nothing is open, and executors made now refuse until something is.
  EXPECT_FALSE(main.get<DatabaseReadinessService>()->isDatabaseReady());
  auto executor = std::make_shared<DatabaseExecutor>(true, persistence);
  EXPECT_THROW(executor->getDatabase(DatabaseMode::offline), DatabaseAssertionError);
  EXPECT_TRUE(main.get<PrimaryKeyExtractor>());
  EXPECT_EQ(main.get<SqlStatementParser>(), main.get<SqlStatementParser>());
  // The filters' texts are among the window's localisations, for both languages.
  auto localizations = core::LocatorRegistry::getAllByType<core::Localization>(main);
  ASSERT_TRUE(localizations.has_value());
  EXPECT_NE(std::find(localizations->begin(), localizations->end(), "PersistenceModuleLocalizations"),
            localizations->end());
  auto texts = main.get<core::Localization>("PersistenceModuleLocalizations");
  EXPECT_TRUE(texts->delegate->isSupported(core::Locale("pt", "PT")));
  EXPECT_TRUE(texts->delegate->isSupported(core::Locale("en", "GB")));
}

}  // namespace
}  // namespace veltra::persistence
