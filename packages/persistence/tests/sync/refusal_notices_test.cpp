// Two devices of one user rename the same rows of several modules while both are offline, then come back one
// after the other: each of the second one's renames is refused, its user is told once per refused edit, and the
// log names each refused row after the line that says the offline page was sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
using core::SyncEvent;

struct RenamedRow {
  std::string table;
  std::int64_t id;
  std::string insert;  // the row, named "Start"
};

const std::vector<RenamedRow>& renamedRows() {
  static const std::vector<RenamedRow> rows = {
      {"dossier__divider", 120,
       "INSERT INTO dossier__divider (id, name, module_name, creation_date, owner_id) VALUES (120, 'Start', 'dossier', "
       "1767323045000, 7)"},
      {"dossier__folder", 121,
       "INSERT INTO dossier__folder (id, divider_id, name, position_in_level, creation_date) VALUES (121, 120, "
       "'Start', 0, 1767323045000)"},
      {"match_analysis__ma_projects", 122,
       "INSERT INTO match_analysis__ma_projects (id, name, creation_date, observations, owner_id, teams_placement) "
       "VALUES (122, 'Start', 1767323045000, '', 7, 'LEFT')"},
      {"calendar__calendar_events", 123,
       "INSERT INTO calendar__calendar_events (id, name, color_rgb, start_time, end_time, status, creation_date, "
       "owner_id) VALUES (123, 'Start', 1, 1767323045000, 1767326645000, 'ACTIVE', 1767323045000, 7)"},
  };
  return rows;
}

class RefusalNoticesTest : public TwoSyncedDevicesTest {
 protected:
  RefusalNoticesTest() {
    listener_ = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      std::lock_guard lock(linesMutex_);
      lines_.push_back(r.message);
    });
  }
  ~RefusalNoticesTest() override { platform::logging::LogHub::instance().removeListener(listener_); }

  void commit(SyncedDevice& d, const std::string& statement) {
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write =
        [statement](std::shared_ptr<DatabaseHandle> db) { return db->update(statement); };
    EXPECT_EQ(await<std::int64_t>(d, [&] { return d.logged->transaction<std::int64_t>(write); }), 1) << statement;
  }
  std::string nameOf(SyncedDevice& d, const RenamedRow& row) {
    auto rows = await<SqlRows>(d, [&] {
      return d.connections->offlineDatabase->select("SELECT name FROM " + row.table + " WHERE id = " +
                                                    std::to_string(row.id));
    });
    return rows.rows.empty() ? "<none>" : *rows.rows.front().text("name");
  }
  bool allNamed(SyncedDevice& d, const std::string& name) {
    return std::all_of(renamedRows().begin(), renamedRows().end(),
                       [&](const RenamedRow& row) { return nameOf(d, row) == name; });
  }
  static int told(const SyncedDevice& d) {
    return static_cast<int>(std::count(d.notices->begin(), d.notices->end(), SyncEvent::otherDeviceChangeKept));
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(linesMutex_);
    return lines_;
  }

 private:
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
  platform::logging::ListenerId listener_ = 0;
};

TEST_F(RefusalNoticesTest, EachRowRenamedOnBothWhileOfflineTellsTheDeviceWhoseRenameLost) {
  goLive();
  for (const auto& row : renamedRows()) commit(*a, row.insert);
  ASSERT_TRUE(until([&] { return allNamed(*b, "Start"); }));
  setOnline(*a, false);
  setOnline(*b, false);
  ASSERT_TRUE(until([&] { return a->preparedOffline() && b->preparedOffline(); }));
  for (const auto& row : renamedRows()) {
    const auto where = " WHERE id = " + std::to_string(row.id);
    commit(*a, "UPDATE " + row.table + " SET name = 'From A'" + where);
    commit(*b, "UPDATE " + row.table + " SET name = 'From B'" + where);
  }
  setOnline(*a, true);
  ASSERT_TRUE(until([&] { return a->live() && allNamed(*a, "From A"); })) << a->describe();
  const int toldA = told(*a), toldB = told(*b);
  const auto before = lines().size();
  setOnline(*b, true);
  ASSERT_TRUE(until([&] { return b->live() && allNamed(*b, "From A"); })) << b->describe();

  EXPECT_EQ(told(*b), toldB + static_cast<int>(renamedRows().size())) << "once per refused rename";
  EXPECT_EQ(told(*a), toldA) << "A's renames were kept";
  // The page went out as received; each refused row is named after that.
  auto log = lines();
  log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(before));
  const auto sent = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Successfully sent", 0) == 0; });
  ASSERT_NE(sent, log.end());
  for (const auto& row : renamedRows()) {
    const auto key = "its write of " + row.table + " {\"id\":" + std::to_string(row.id) + "}";
    EXPECT_TRUE(std::any_of(sent, log.end(), [&](const std::string& l) {
      return l.rfind("The backend refused transaction", 0) == 0 && l.find(key) != std::string::npos;
    })) << row.table;
  }
}

}  // namespace
}  // namespace veltra::persistence::testing
