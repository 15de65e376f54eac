// Two devices of one user rename the same rows of several modules while both are offline, then come back one
// after the other: each of the second one's renames is refused, its user is told once per refused edit, and the
// log names each refused row after the line that says the offline page was sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
using core::SyncEvent;

constexpr const char* kNoticeCreated = "1767323045000";
constexpr std::int64_t kNoticeUserTable = 140;

std::string noticeJson(const Json& value) {
  return "jsonb('" + DigestedValue::fromValue(value).toJson().dump() + "')";
}

// One row of a synced module: made named "Start" by `setup` (which may first make what it hangs on), and renamed
// through `column`, its key `key`.
struct RenamedRow {
  std::string table;
  std::int64_t id;
  std::vector<std::string> setup;
  std::string column = "name";
  std::string key = "id";
};

// The modules' rows. A designer table's rows come with the table, made on the first device (userTableRow).
std::vector<RenamedRow> moduleRows() {
  const std::string created = kNoticeCreated;
  return {
      {"dossier__divider", 120,
       {"INSERT INTO dossier__divider (id, name, module_name, creation_date, owner_id) VALUES (120, 'Start', "
        "'dossier', " + created + ", 7)"}},
      {"dossier__folder", 121,
       {"INSERT INTO dossier__folder (id, divider_id, name, position_in_level, creation_date) VALUES (121, 120, "
        "'Start', 0, " + created + ")"}},
      {"match_analysis__ma_projects", 122,
       {"INSERT INTO match_analysis__ma_projects (id, name, creation_date, observations, owner_id, teams_placement) "
        "VALUES (122, 'Start', " + created + ", '', 7, 'LEFT')"}},
      {"calendar__calendar_events", 123,
       {"INSERT INTO calendar__calendar_events (id, name, color_rgb, start_time, end_time, status, creation_date, "
        "owner_id) VALUES (123, 'Start', 1, " + created + ", 1767326645000, 'ACTIVE', " + created + ", 7)"}},
      // A cut of the project's video, the video reached through its reference to the asset.
      {"match_analysis__video_cuts", 124,
       {"INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
        "module_artifact_type, type, artifact_id) VALUES (131, 0, '', 'match_analysis', 'project', 'MODULE', 122)",
        "INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
        "module_artifact_type, type, artifact_id) VALUES (132, 0, '', 'assets_manager', 'asset', 'MODULE', 127)",
        "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
        "destination_artifact_coordinate_id, type) VALUES (133, 0, 131, 132, 'ASSOCIATION')",
        "INSERT INTO match_analysis__video_files (id, overrided_file_name, asset_artifact_reference_id, "
        "ma_project_id) VALUES (134, 'match.mp4', 133, 122)",
        "INSERT INTO match_analysis__video_cuts (id, name, start_duration, end_duration, video_file_id, "
        "creation_date, ma_project_id, team_metadata, description) VALUES (124, 'Start', 0, 4000, 134, " + created +
            ", 122, " + noticeJson(Json::object()) + ", '')"}},
      {"tags__tags", 125,
       {"INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) VALUES "
        "(125, 'Start', 'start', 1, " + created + ", 7)"},
       "display_name"},
      {"exercises_editor__projects", 126,
       {"INSERT INTO exercises_editor__projects (id, name, owner_id) VALUES (126, 'Start', 7)"}},
      {"assets_manager__assets", 127,
       {"INSERT INTO assets_manager__assets (id, name, owner_id, content_hash, importation_date, file_size, type, "
        "encoding, path, uploaded_to_cloud, thumbnail_path, device_ids, last_importation_date) VALUES (127, 'Start', "
        "7, 'c0ffee', " + created + ", 10, 'video', 'h264', 'match.mp4', 0, '', " + noticeJson(Json::array()) +
            ", " + created + ")"}},
      {"authentication_controller__users", 128,
       {"INSERT INTO authentication_controller__users (id, first_name, last_name) VALUES (128, 'Start', 'Keeper')"},
       "first_name"},
      {"authentication_controller__functional_roles", 129,
       {"INSERT INTO authentication_controller__functional_roles (id, name) VALUES (129, 'Start')"}},
  };
}

class RefusalNoticesTest : public TwoSyncedDevicesTest {
 protected:
  // The devices make the designer's tables as their design rows come, as the application does.
  RefusalNoticesTest() : TwoSyncedDevicesTest(true) {
    listener_ = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      std::lock_guard lock(linesMutex_);
      lines_.push_back(r.message);
    });
  }
  ~RefusalNoticesTest() override { platform::logging::LogHub::instance().removeListener(listener_); }

  void commit(SyncedDevice& d, const std::string& statement) { commitAll(d, {statement}); }
  // The statements in one transaction, each changing one row.
  void commitAll(SyncedDevice& d, std::vector<std::string> statements) {
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write =
        [statements](std::shared_ptr<DatabaseHandle> db) -> Future<std::int64_t> {
      std::int64_t changed = 0;
      for (const auto& statement : statements) changed += co_await db->update(statement);
      co_return changed;
    };
    EXPECT_EQ(await<std::int64_t>(d, [&] { return d.logged->transaction<std::int64_t>(write); }),
              static_cast<std::int64_t>(statements.size()))
        << statements.front();
  }
  std::int64_t tagsNamed(SyncedDevice& d, const std::string& name) {
    auto db = d.connections->offlineDatabase;
    if (!db) return -1;
    auto rows = await<SqlRows>(d, [&] {
      return db->select("SELECT COUNT(*) AS n FROM tags__tags WHERE display_name = ?", {SqlValue(name)});
    });
    return rows.rows.empty() ? -1 : rows.rows.front().integer("n").value_or(-1);
  }
  // A table designed on A named "Start", with its system columns and a text column "Name", as the designer makes
  // it; its design row and one of its rows join the renamed rows.
  void designTable() {
    auto next = std::make_shared<std::int64_t>(kNoticeUserTable);
    auto manager = std::make_shared<DynamicDatabaseManager>(
        [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid(++*next)); }, a->logged);
    await<DynamicTable>(*a, [&] { return manager->createTable("Start", Tsid(kNoticeUserTable), Tsid(7)); });
    AddColumnOptions options;
    options.name = "Name";
    await<std::pair<DynamicColumnProperty, std::optional<AddedForeignKey>>>(
        *a, [&] { return manager->addColumn(Tsid(kNoticeUserTable), DynamicColumnType::text, true, options); });
    auto db = a->connections->offlineDatabase;
    auto found = await<SqlRows>(*a, [&] {
      return db->select("SELECT p.name AS name, c.id AS id FROM dynamic_database__dynamic_columns c JOIN "
                        "dynamic_database__dynamic_table_properties p ON p.id = c.table_property_id WHERE p.table_id = " +
                        std::to_string(kNoticeUserTable));
    });
    std::map<std::string, std::string> column;
    for (const auto& row : found.rows) column[*row.text("name")] = dynamicColumnName(Tsid(*row.integer("id")));
    ASSERT_EQ(column.size(), 5u) << "four system columns and Name";
    const auto table = dynamicTableName(Tsid(kNoticeUserTable));
    rows_.push_back({"dynamic_database__dynamic_tables", kNoticeUserTable, {}});
    rows_.push_back({table, 300,
                     {"INSERT INTO " + table + " (" + column.at("id") + ", " + column.at("created_at") + ", " +
                      column.at("updated_at") + ", " + column.at("Name") + ") VALUES (300, " + kNoticeCreated + ", " +
                      kNoticeCreated + ", 'Start')"},
                     column.at("Name"),
                     column.at("id")});
  }
  std::string nameOf(SyncedDevice& d, const RenamedRow& row) {
    auto found = await<SqlRows>(d, [&] {
      return d.connections->offlineDatabase->select("SELECT " + row.column + " AS name FROM " + row.table + " WHERE " +
                                                    row.key + " = " + std::to_string(row.id));
    });
    return found.rows.empty() ? "<none>" : found.rows.front().text("name").value_or("<null>");
  }
  bool allNamed(SyncedDevice& d, const std::string& name) {
    return std::all_of(rows_.begin(), rows_.end(), [&](const RenamedRow& row) { return nameOf(d, row) == name; });
  }
  std::string namesOf(SyncedDevice& d) {
    std::string out;
    for (const auto& row : rows_) out += row.table + "=" + nameOf(d, row) + " ";
    return out;
  }
  static int told(const SyncedDevice& d) {
    return static_cast<int>(std::count(d.notices->begin(), d.notices->end(), SyncEvent::otherDeviceChangeKept));
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(linesMutex_);
    return lines_;
  }
  static std::string renamed(const RenamedRow& row, const std::string& name) {
    return "UPDATE " + row.table + " SET " + row.column + " = '" + name + "' WHERE " + row.key + " = " +
           std::to_string(row.id);
  }

  std::vector<RenamedRow> rows_ = moduleRows();

 private:
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
  platform::logging::ListenerId listener_ = 0;
};

TEST_F(RefusalNoticesTest, EachRowRenamedOnBothWhileOfflineTellsTheDeviceWhoseRenameLost) {
  goLive();
  designTable();
  if (HasFatalFailure()) return;
  for (const auto& row : rows_) {
    for (const auto& statement : row.setup) commit(*a, statement);
  }
  ASSERT_TRUE(until([&] { return allNamed(*b, "Start"); })) << namesOf(*b);
  setOnline(*a, false);
  setOnline(*b, false);
  ASSERT_TRUE(until([&] { return a->preparedOffline() && b->preparedOffline(); }));
  for (const auto& row : rows_) {
    commit(*a, renamed(row, "From A"));
    commit(*b, renamed(row, "From B"));
  }
  setOnline(*a, true);
  ASSERT_TRUE(until([&] { return a->live() && allNamed(*a, "From A"); })) << a->describe() << " " << namesOf(*a);
  const int toldA = told(*a), toldB = told(*b);
  const auto before = lines().size();
  setOnline(*b, true);
  ASSERT_TRUE(until([&] { return b->live() && allNamed(*b, "From A"); })) << b->describe() << " " << namesOf(*b);

  EXPECT_EQ(told(*b), toldB + static_cast<int>(rows_.size())) << "once per refused rename";
  EXPECT_EQ(told(*a), toldA) << "A's renames were kept";
  // The page went out as received; each refused row is named after that.
  auto log = lines();
  log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(before));
  const auto sent = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Successfully sent", 0) == 0; });
  ASSERT_NE(sent, log.end());
  for (const auto& row : rows_) {
    const auto key = "its write of " + row.table + " {\"" + row.key + "\":" + std::to_string(row.id) + "}";
    EXPECT_TRUE(std::any_of(sent, log.end(), [&](const std::string& l) {
      return l.rfind("The backend refused transaction", 0) == 0 && l.find(key) != std::string::npos;
    })) << row.table;
  }
}

// A device far behind the club catches up from a snapshot taken after its offline changes went out: the event
// that refused its rename lies inside the snapshot and never comes down the stream, and still it is told.
TEST_F(RefusalNoticesTest, ARenameRefusedInsideTheSnapshotIsToldAndWhatNothingRacedIsSentAgain) {
  goLive();
  rows_.resize(1);
  const auto& divider = rows_.front();
  for (const auto& statement : divider.setup) commit(*a, statement);
  ASSERT_TRUE(until([&] { return allNamed(*b, "Start"); })) << namesOf(*b);
  setOnline(*a, false);
  setOnline(*b, false);
  ASSERT_TRUE(until([&] { return a->preparedOffline() && b->preparedOffline(); }));
  commit(*a, renamed(divider, "From A"));
  // B's rename goes with a tag of its own, which no other change touches: the tag outlives the refusal.
  commitAll(*b, {renamed(divider, "From B"),
                 "INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) "
                 "VALUES (990001, 'kept from B', 'kept from b', 1, 1767323045000, 7)"});
  setOnline(*a, true);
  ASSERT_TRUE(until([&] { return a->live() && allNamed(*a, "From A"); })) << a->describe();
  // Its online copy gone, B starts from the club's snapshot, as a device too far behind does.
  await<void>(*b, [&] { return b->connections->deleteDatabase(DatabaseMode::online); });
  const int toldB = told(*b);
  setOnline(*b, true);
  ASSERT_TRUE(until([&] { return b->live() && allNamed(*b, "From A"); })) << b->describe() << " " << namesOf(*b);
  const auto log = lines();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("The restored snapshot holds the offline transactions", 0) == 0;
  })) << "B caught up from a snapshot";
  EXPECT_EQ(told(*b), toldB + 1);
  EXPECT_EQ(told(*a), 0);
  EXPECT_TRUE(until([&] { return tagsNamed(*a, "kept from B") == 1 && tagsNamed(*b, "kept from B") == 1; }))
      << "B's tag, which nothing raced, was lost with the refused rename";
}

}  // namespace
}  // namespace veltra::persistence::testing
