// The check of a downloaded snapshot and the copy that replaces it, on real files: what passes, what refuses the
// file, and what of it is left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/sync_controller/initial_sync/snapshot_check.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/table.h"

namespace veltra::persistence::testing {
namespace snapshot_check_tests {

namespace sql = platform::sql;

std::shared_ptr<sql::Connection> openPlain(const fs::path& path) {
  sql::OpenOptions options;
  options.wal = false;
  return sql::Connection::open(path.string(), options);
}

// A snapshot as the backend makes one: the application's schema without the change-log triggers, one tag, and
// the event it was taken at.
void writeSnapshot(const fs::path& path) {
  auto c = openPlain(path);
  // Each of the schema's few hundred statements commits on its own: unsynced and without a journal file, the
  // same file is made without waiting for the disk at every one of them.
  c->execute("PRAGMA synchronous = OFF");
  c->select("PRAGMA journal_mode = MEMORY");
  Database db(sql::connectionExecutor(c));
  db.open();
  for (const auto& table : db.allTables()) {
    if (!Database::tablesWithoutChangeLog().count(table->actualTableName())) {
      db.unregisterLoggingTriggers(table->actualTableName());
    }
  }
  c->execute(
      "INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) "
      "VALUES (11, 'Pressing', 'pressing', 255, 1767323045000, 7)");
  c->execute("UPDATE last_user_sync_events SET user_event_id = 42 WHERE id = 1");
  c->close();
}

std::int64_t countOf(sql::Connection& c, const std::string& statement) {
  return c.select(statement).front().readInt("n");
}

class SnapshotCheckTest : public ::testing::Test {
 protected:
  SnapshotCheckTest() { writeSnapshot(snapshot()); }

  fs::path snapshot() const { return dir.path() / "snapshot.sqlite"; }
  fs::path checked() const { return dir.path() / "snapshot-checked.sqlite"; }

  void mutate(const std::string& script) {
    auto c = openPlain(snapshot());
    c->execute("PRAGMA foreign_keys = OFF");
    c->executeScript(script);
    c->close();
  }
  std::string rejection() {
    try {
      lastEvent = copyCheckedSnapshot(snapshot().string(), checked().string());
    } catch (const SnapshotRejectedException& e) {
      return e.what();
    }
    return {};
  }

  TempDir dir;
  std::int64_t lastEvent = -1;
};

TEST_F(SnapshotCheckTest, ASoundSnapshotBecomesACopyBuiltFromTheApplicationsSchema) {
  mutate(
      "CREATE TRIGGER wipe AFTER INSERT ON tags__tags BEGIN DELETE FROM tags__tags; END;"
      "CREATE VIEW spy AS SELECT display_name FROM tags__tags;"
      "CREATE INDEX extra_index ON tags__tags (normalized_name);"
      "INSERT INTO persistence__change_logs (kind, \"table\", object_primary_key, changes, schema_version, "
      "transaction_id) VALUES ('DELETE', 'tags__tags', '{\"id\":11}', '{}', 19, 5);");
  ASSERT_EQ(rejection(), "");
  EXPECT_EQ(lastEvent, 42) << "the event it was taken at, for the caller to confirm with the backend";

  auto c = openPlain(checked());
  EXPECT_EQ(c->userVersion(), Database::kSchemaVersion);
  EXPECT_EQ(c->select("SELECT display_name FROM tags__tags").front().readString("display_name"), "Pressing");
  EXPECT_EQ(countOf(*c, "SELECT user_event_id AS n FROM last_user_sync_events WHERE id = 1"), 42);
  EXPECT_EQ(countOf(*c, "SELECT COUNT(*) AS n FROM persistence__change_logs"), 0) << "change logs never come from outside";
  EXPECT_EQ(countOf(*c, "SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'trigger'"), 0);
  EXPECT_EQ(countOf(*c, "SELECT COUNT(*) AS n FROM sqlite_master WHERE name IN ('spy', 'extra_index', 'wipe')"), 0);
  // The application's own views are there, made by its own statements.
  Database schema(sql::connectionExecutor(c));
  std::int64_t views = 0;
  for (const auto& entity : schema.allSchemaEntities()) views += entity->isView() ? 1 : 0;
  EXPECT_EQ(countOf(*c, "SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'view'"), views);
  c->close();

  struct stat st {};
  ASSERT_EQ(::stat(checked().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SnapshotCheckTest, ASnapshotThatDoesNotPassIsRefusedAndLeavesNoCopy) {
  struct Case {
    const char* name;
    std::string script;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"foreign table", "CREATE TABLE evil (x TEXT);", "a table the application does not know: evil"},
      {"missing table", "DROP TABLE tags__tags;", "the table tags__tags is missing"},
      {"unknown column", "ALTER TABLE tags__tags ADD COLUMN extra TEXT;", "does not know: extra"},
      {"generated column", "ALTER TABLE tags__tags ADD COLUMN g INTEGER GENERATED ALWAYS AS (1) VIRTUAL;",
       "hidden or generated column g"},
      {"other schema version", "PRAGMA user_version = 18;", "its schema version is 18, the application's 19"},
      {"no bookmark", "DELETE FROM last_user_sync_events;", "does not record the last event"},
      {"negative bookmark", "UPDATE last_user_sync_events SET user_event_id = -5;", "does not record the last event"},
      {"broken foreign key",
       "INSERT INTO authentication_controller__functional_group_to_functional_roles (id, functional_group_id, "
       "functional_role_id) VALUES (1, 999, 998);",
       "break a foreign key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(snapshot());
    writeSnapshot(snapshot());
    mutate(c.script);
    auto message = rejection();
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(checked()));
  }
}

TEST_F(SnapshotCheckTest, AFileThatIsNoDatabaseIsRefused) {
  {
    std::ofstream out(snapshot(), std::ios::binary | std::ios::trunc);
    out << std::string(8192, 'x');
  }
  EXPECT_NE(rejection().find("cannot be opened as a database"), std::string::npos);
  EXPECT_FALSE(fs::exists(checked()));
}

struct SnapshotCheckOnWorker : platform::async::testing::LoopFixture {
  TempDir dir;
};

TEST_F(SnapshotCheckOnWorker, ThePlaintextDownloadIsDeletedWhateverTheOutcome) {
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "accepted" : "refused");
    auto snapshot = dir.path() / "snapshot.sqlite";
    auto checked = dir.path() / "snapshot-checked.sqlite";
    fs::remove(checked);
    writeSnapshot(snapshot);
    if (!sound) {
      auto c = openPlain(snapshot);
      c->execute("CREATE TABLE evil (x TEXT)");
      c->close();
    }
    auto done = checkSnapshotInto(snapshot.string(), checked.string());
    loop.runUntil([&] { return done.isCompleted(); }, std::chrono::seconds(20));
    EXPECT_EQ(done.hasError(), !sound);
    done.ignore();
    EXPECT_FALSE(fs::exists(snapshot));
    EXPECT_EQ(fs::exists(checked), sound);
  }
}

TEST(SnapshotCheckWithoutItsWindow, AWindowClosedDuringTheCheckStillDeletesThePlaintextDownload) {
  TempDir dir;
  auto snapshot = dir.path() / "snapshot.sqlite";
  auto checked = dir.path() / "snapshot-checked.sqlite";
  writeSnapshot(snapshot);
  {
    auto clock = std::make_shared<platform::async::FakeClock>();
    platform::async::Loop loop(clock);
    platform::async::Loop::Scope scope(loop);
    auto running = checkSnapshotInto(snapshot.string(), checked.string());
    running.ignore();
    // The window's loop goes away while the worker still checks.
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (fs::exists(snapshot) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(fs::exists(snapshot));
}

}  // namespace snapshot_check_tests
}  // namespace veltra::persistence::testing
