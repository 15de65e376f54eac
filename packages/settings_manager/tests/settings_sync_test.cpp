// Two users of one club on their own devices against the backend stand-in, and the dossier's divider settings (the
// module's shared name, which only an administrator forces and every member reads): the administrator's record
// reaches the member's device; the member's change of it is refused and undone there; once he is an administrator
// too, his change of it is accepted and reaches the first administrator's device.

#include <gtest/gtest.h>

#include "veltra/core/events_broker/event.h"
#include "veltra/persistence/sync_controller/events/transaction_refused_event.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/settings_manager/settings_manager_service.h"

namespace veltra::settings_manager {
namespace {

using namespace persistence::testing;
using persistence::DatabaseHandle;
using persistence::DatabaseMode;
using persistence::SqlRows;
using Device = SyncedDevice;

const char* const kModule = "dossier";
const char* const kKey = "module_divider__document_manager";

Future<std::int64_t> runStatements(std::shared_ptr<DatabaseHandle> db, std::vector<std::string> statements) {
  std::int64_t changed = 0;
  for (const auto& statement : statements) changed += co_await db->update(statement);
  co_return changed;
}

class SettingsSyncTest : public TwoSyncedDevicesTest {
 protected:
  SettingsSyncTest() : TwoSyncedDevicesTest(false, {}, {}, "sam@veltra.test") {}

  std::shared_ptr<SettingsManagerService> settingsOf(Device& d) {
    return std::make_shared<SettingsManagerServicePublic>(std::make_shared<SettingsManagerServicePrivate>(
        std::make_shared<SettingsManagerRepository>(d.logged, nullptr)));
  }
  // As the dossier stores a divider's settings: update, else create.
  void set(Device& d, SettingsManagerService& s, nlohmann::json value) {
    auto updated = await<std::optional<ModuleSetting>>(d, [&] { return s.updateModuleSetting(kModule, kKey, value); });
    if (!updated) await<ModuleSetting>(d, [&] { return s.createModuleSetting(kModule, kKey, value); });
  }
  void write(Device& d, std::vector<std::string> statements) {
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> body =
        [statements](std::shared_ptr<DatabaseHandle> db) { return runStatements(db, statements); };
    await<std::int64_t>(d, [&] { return d.logged->transaction<std::int64_t>(body); });
  }
  // The settings rows a database of the device holds, as text.
  std::string rows(Device& d, DatabaseMode mode) {
    auto db = mode == DatabaseMode::online ? d.connections->onlineDatabase : d.connections->offlineDatabase;
    if (!db) return "<closed>";
    auto got = await<SqlRows>(d, [&] {
      return db->select("SELECT \"key\" || '=' || json_extract(json(value), '$.value') AS v FROM "
                        "settings_manager__module_settings ORDER BY \"key\"",
                        {});
    });
    std::string out;
    for (const auto& r : got.rows) out += r.text("v").value_or("<null>") + "\n";
    return out;
  }
  std::int64_t pending(Device& d) {
    auto db = d.connections->offlineDatabase;
    if (!db) return -1;
    auto got = await<SqlRows>(d, [&] { return db->select("SELECT COUNT(*) AS n FROM persistence__change_logs", {}); });
    return *got.rows.at(0).integer("n");
  }
  // Both devices, both databases, hold `expected`, and nothing waits to be sent.
  bool settledOn(const std::string& expected) {
    return until([&] {
      for (auto* d : {a.get(), b.get()}) {
        if (!d->live() || pending(*d) != 0) return false;
        for (auto mode : {DatabaseMode::online, DatabaseMode::offline}) {
          if (rows(*d, mode) != expected) return false;
        }
      }
      return true;
    });
  }
  std::string describe() {
    std::string out;
    for (auto* d : {a.get(), b.get()}) {
      out += d->describe() + ", pending " + std::to_string(pending(*d)) + "\nonline:\n" +
             rows(*d, DatabaseMode::online) + "offline:\n" + rows(*d, DatabaseMode::offline);
    }
    return out;
  }
  static std::string held(const std::string& name, bool force) {
    return std::string(kKey) + R"(={"force_name":)" + (force ? "true" : "false") + R"(,"name":")" + name + "\"}\n";
  }
};

TEST_F(SettingsSyncTest, TheAdministratorsDividerSettingsReachTheMemberAndAreChangedOnlyByAnAdministrator) {
  goLive();
  std::vector<std::string> refused;
  platform::async::StreamSubscription refusals;
  {
    platform::async::Loop::Scope scope(b->loop);
    refusals = b->broker->subscribe("test", "refusals", core::eventTypes<persistence::TransactionRefusedEvent>())
                   .listen([&](core::EventPtr e) {
                     refused.push_back(
                         static_cast<const persistence::TransactionRefusedEvent&>(*e).transactionId.toDecimal());
                   });
  }
  auto admins = settingsOf(*a), members = settingsOf(*b);
  set(*a, *admins, {{"name", "Reports"}, {"force_name", true}});
  ASSERT_TRUE(settledOn(held("Reports", true))) << describe();
  auto read = await<std::optional<ModuleSetting>>(*b, [&] { return members->getModuleSetting(kModule, kKey); });
  ASSERT_TRUE(read && read->value) << "the forced name is the member's to read";
  EXPECT_EQ(read->value->dump(), R"({"force_name":true,"name":"Reports"})");

  // The member's change of the club's record: refused, told once, and his device holds the administrator's again.
  set(*b, *members, {{"name", "Mine"}, {"force_name", false}});
  EXPECT_TRUE(until([&] { return refused.size() == 1; })) << describe();
  EXPECT_TRUE(settledOn(held("Reports", true))) << describe();

  // Made an administrator, he changes it, and the first administrator's device follows.
  const std::string member = std::to_string(b->session.userId);
  write(*a, {"INSERT OR IGNORE INTO authentication_controller__functional_roles (id, name) VALUES (1, 'Administrator')",
             "INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) "
             "VALUES (9101, " + member + ", 1)"});
  ASSERT_TRUE(until([&] {
    auto got = await<SqlRows>(*b, [&] {
      return b->connections->offlineDatabase->select(
          "SELECT id FROM authentication_controller__user_to_functional_roles WHERE id = 9101", {});
    });
    return !got.empty();
  })) << describe();
  set(*b, *members, {{"name", "Match reports"}, {"force_name", true}});
  EXPECT_TRUE(settledOn(held("Match reports", true))) << describe();
  EXPECT_EQ(refused.size(), 1u) << "the second administrator's change is accepted";
  {
    platform::async::Loop::Scope scope(b->loop);
    refusals.cancel().ignore();
  }
}

}  // namespace
}  // namespace veltra::settings_manager
