// Module settings: one row per module and key, values read back as written with their keys in order.

#include <gtest/gtest.h>

#include "veltra/persistence/testing/database_windows.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/settings_manager/settings_manager_service.h"

namespace veltra::settings_manager {
namespace {

using namespace persistence::testing;
using persistence::QueryExecutor;

Future<void> settingsSchema(std::shared_ptr<QueryExecutor> db) {
  co_await createChangeLogTable(db);
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS settings_manager__module_settings (id INTEGER NOT NULL PRIMARY KEY, module_name "
      "TEXT NOT NULL, \"key\" TEXT NOT NULL, value JSONB NULL, creation_date INTEGER NOT NULL, update_date INTEGER "
      "NOT NULL, CONSTRAINT unique_module_name_and_key UNIQUE (module_name, \"key\"))",
      {});
}

class SettingsManagerTest : public ::testing::Test {
 protected:
  SettingsManagerTest() {
    platform::async::testing::failOnUnhandledErrors();
    host.connections->setSessionCredentials(host.credentials->value);
    inWindow(host, all(), [&] { return host.connections->createDatabaseConnection(persistence::DatabaseMode::offline); });
  }
  ~SettingsManagerTest() override { platform::async::Zone::setRootErrorHandler({}); }
  std::vector<Window*> all() { return {&host}; }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TempDir dir;
  Window host{dir.path(), false, settingsSchema};
  std::shared_ptr<SettingsManagerService> service = std::make_shared<SettingsManagerServicePublic>(
      std::make_shared<SettingsManagerServicePrivate>(std::make_shared<SettingsManagerRepository>(host.logged, nullptr)));
};

TEST_F(SettingsManagerTest, AbsentPairsGiveNothingAndUpdatesNeverCreate) {
  EXPECT_FALSE(run([&] { return service->getModuleSetting("dossier", "divider-1"); }));
  EXPECT_FALSE(run([&] { return service->updateModuleSetting("dossier", "divider-1", nlohmann::json{{"a", 1}}); }));
  EXPECT_FALSE(run([&] { return service->getModuleSetting("dossier", "divider-1"); }));
}

TEST_F(SettingsManagerTest, ValuesComeBackWithSortedKeysAndUpdatesKeepIdentityAndCreation) {
  auto value = nlohmann::json::parse(R"({"b": 2, "a": {"z": true, "y": null}})");
  auto created = run([&] { return service->createModuleSetting("dossier", "divider-1", value); });
  auto read = run([&] { return service->getModuleSetting("dossier", "divider-1"); });
  ASSERT_TRUE(read && read->value);
  EXPECT_EQ(*read, created);
  EXPECT_EQ(read->value->dump(), R"({"a":{"y":null,"z":true},"b":2})");
  EXPECT_EQ(read->creationDate, read->updateDate);

  // The stored form is the digested one: the value beside the digest of its sorted compact text.
  auto stored = run([&] {
    return host.logged->select<persistence::SqlRows>([](auto db) {
      return db->select("SELECT json_extract(value, '$.digest') AS digest FROM settings_manager__module_settings");
    });
  });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.rows[0].text("digest")->size(), 40u);

  // A second creation of the pair fails; an update changes the value and the update date only.
  EXPECT_ANY_THROW(run([&] { return service->createModuleSetting("dossier", "divider-1", nlohmann::json::object()); }));
  auto updated = run([&] { return service->updateModuleSetting("dossier", "divider-1", nlohmann::json{{"c", 3}}); });
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->id, created.id);
  EXPECT_EQ(updated->creationDate, created.creationDate);
  EXPECT_GE(updated->updateDate, created.updateDate);
  EXPECT_EQ(updated->value->dump(), R"({"c":3})");
}

// The window's generator, whose node bits the backend assigned; it registers after this package does.
struct IssuedIds final : persistence::IdGenerator {
  std::int64_t next = 7'000'000'000'001;
  Future<Tsid> getTsid(std::optional<persistence::IdentityValues>, bool) override {
    return Future<Tsid>::value(Tsid(next++));
  }
};

TEST_F(SettingsManagerTest, TheRegisteredServiceTakesTheWindowsIdentifiersOnceItHasAGenerator) {
  platform::locator::Locator main;
  persistence::locatorPersistence(main)->registerSingleton<persistence::DatabaseConnections>(host.connections);
  registerPackage(main);
  auto registered = main.get<SettingsManagerService>();
  // Before the database side registers its generator, a local identifier still makes the row.
  auto early = run([&] { return registered->createModuleSetting("dossier", "divider-1", nlohmann::json::object()); });
  EXPECT_NE(early.id.toLong(), 0);

  auto issued = std::make_shared<IssuedIds>();
  main.registerSingleton<persistence::IdGenerator>(issued);
  auto later = run([&] { return registered->createModuleSetting("dossier", "divider-2", nlohmann::json::object()); });
  EXPECT_EQ(later.id.toLong(), 7'000'000'000'001);
  EXPECT_EQ(issued->next, 7'000'000'000'002) << "one identifier per new row";
  auto read = run([&] { return registered->getModuleSetting("dossier", "divider-2"); });
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, later.id);
}

}  // namespace
}  // namespace veltra::settings_manager
