// Two devices of one user rename the same row while both are offline, then come back one after the other: the
// second one's rename is refused, and its user is told, whatever module the row belongs to.

#include <gtest/gtest.h>

#include <algorithm>

#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
using core::SyncEvent;

class RefusalNoticesTest : public TwoSyncedDevicesTest {
 protected:
  void commit(SyncedDevice& d, const std::string& statement) {
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write =
        [statement](std::shared_ptr<DatabaseHandle> db) { return db->update(statement); };
    EXPECT_EQ(await<std::int64_t>(d, [&] { return d.logged->transaction<std::int64_t>(write); }), 1) << statement;
  }
  std::string nameOf(SyncedDevice& d, const std::string& table, std::int64_t id) {
    auto rows = await<SqlRows>(d, [&] {
      return d.connections->offlineDatabase->select("SELECT name FROM " + table + " WHERE id = " + std::to_string(id));
    });
    return rows.rows.empty() ? "<none>" : *rows.rows.front().text("name");
  }
  static int told(const SyncedDevice& d) {
    return static_cast<int>(std::count(d.notices->begin(), d.notices->end(), SyncEvent::otherDeviceChangeKept));
  }
};

TEST_F(RefusalNoticesTest, ADividerRenamedOnBothWhileOfflineTellsTheDeviceWhoseRenameLost) {
  goLive();
  commit(*a, "INSERT INTO dossier__divider (id, name, module_name, creation_date, owner_id) VALUES (120, 'Start', "
             "'dossier', 1767323045000, 7)");
  ASSERT_TRUE(until([&] { return nameOf(*b, "dossier__divider", 120) == "Start"; }));
  setOnline(*a, false);
  setOnline(*b, false);
  ASSERT_TRUE(until([&] { return a->preparedOffline() && b->preparedOffline(); }));
  commit(*a, "UPDATE dossier__divider SET name = 'From A' WHERE id = 120");
  commit(*b, "UPDATE dossier__divider SET name = 'From B' WHERE id = 120");
  setOnline(*a, true);
  ASSERT_TRUE(until([&] { return a->live(); }));
  const int toldA = told(*a), toldB = told(*b);
  setOnline(*b, true);
  ASSERT_TRUE(until([&] { return b->live() && nameOf(*b, "dossier__divider", 120) == "From A"; })) << b->describe();
  EXPECT_EQ(told(*b), toldB + 1) << b->describe();
  EXPECT_EQ(told(*a), toldA);
}

}  // namespace
}  // namespace veltra::persistence::testing
