// Module settings: one row per module and key, values read back as written with their keys in order.

#include <gtest/gtest.h>

#include "veltra/persistence/testing/database_windows.h"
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

}  // namespace
}  // namespace veltra::settings_manager
