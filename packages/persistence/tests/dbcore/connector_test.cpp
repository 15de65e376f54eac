// File work of the connections: copies of a live file, the plaintext export, the migration version, snapshot
// restore, deletion and the reset.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "db_test_support.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::persistence::testing {
namespace {

// Sets or clears the file system's immutable flag, which not even the superuser's unlink passes; false when the
// file system or the process cannot.
bool setImmutable(const fs::path& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

Future<void> insertItem(std::shared_ptr<DatabaseHandle> db, std::int64_t id) {
  co_await db->insert("INSERT INTO test__items (id, name) VALUES (?, ?)", sqlArgs(id, std::string("x")));
}

// Plain files for tests, opened without the workers.
void withFile(const fs::path& file, const std::string& key,
              const std::function<void(platform::sql::Connection&)>& body) {
  auto c = openDatabaseFile(file.string(), key, false);
  body(*c);
}
std::int64_t firstInt(platform::sql::Connection& c, const std::string& sql) {
  return platform::sql::asInt(c.select(sql).at(0)[0], sql);
}

class ConnectorTest : public ::testing::Test {
 protected:
  ConnectorTest() {
    async::testing::failOnUnhandledErrors();
    host.connections->setSessionCredentials(host.credentials->value);
  }
  ~ConnectorTest() override { async::Zone::setRootErrorHandler({}); }
  std::vector<Window*> all() { return {&host}; }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }
  fs::path file(const std::string& name) { return host.storage->userDir() / (name + ".sqlite"); }
  std::string offline() { return std::to_string(kUser) + "-offline-database"; }
  std::string online() { return std::to_string(kUser) + "-online-database"; }
  void openOffline() {
    run([&] { return host.connections->createDatabaseConnection(DatabaseMode::offline); });
  }
  void write(std::int64_t id) {
    run([&] { return host.logged->transaction<void>([id](auto db) { return insertItem(db, id); }); });
  }
  std::int64_t itemsIn(const fs::path& f) {
    std::int64_t n = -1;
    withFile(f, host.credentials->value.databaseKey,
             [&](platform::sql::Connection& c) { n = firstInt(c, "SELECT COUNT(*) FROM test__items"); });
    return n;
  }

  TempDir dir;
  TestWindow host{dir.path(), false};
};

// A close that comes while a file is still being opened waits for the opening and shuts its workers down: none
// may be left running (or registered for other windows) past the close, into the program's exit.
TEST_F(ConnectorTest, ClosingWhileAFileOpensLeavesNoWorkerBehind) {
  const std::string port = writePortName(offline());
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::optional<Future<void>> opening;
    run([&] {
      opening.emplace(host.connections->createDatabaseConnection(DatabaseMode::offline));
      return host.connections->closeDatabases();
    });
    // It ends either way (opened in time, or told the close came first); its workers go with the close.
    try {
      pump(all(), *opening);
    } catch (const std::exception&) {
    }
    ASSERT_TRUE(opening->isCompleted());
    EXPECT_EQ(PortRegistry::instance().lookup(port), nullptr);
    for (int i = 0; i < kReaderWorkers; ++i) EXPECT_EQ(PortRegistry::instance().lookup(readerPortName(offline(), i)), nullptr);
  }
  // The file still opens and works afterwards.
  openOffline();
  write(1);
  EXPECT_NE(PortRegistry::instance().lookup(port), nullptr);
}

TEST_F(ConnectorTest, CopiesOfALiveFileHoldEveryCommittedRowAndNoStaleCompanions) {
  openOffline();
  write(1);
  write(2);
  // The rows may still sit in the live file's WAL; a stale companion at the target must not survive.
  std::ofstream(file("backup-v3").string() + "-wal") << "stale";
  run([&] { return host.connections->backupOfflineDatabase(3); });
  EXPECT_FALSE(fs::exists(file("backup-v3").string() + "-wal"));
  EXPECT_EQ(itemsIn(file("backup-v3")), 2);
  run([&] { return host.connections->duplicateDatabase(DuplicateOperation::offlineToBackup); });
  EXPECT_EQ(itemsIn(file("backup")), 2);

  // Restoring over the open file is refused rather than tearing it.
  EXPECT_THROW(run([&] { return host.connections->restoreOfflineDatabase(3); }), DatabaseFileException);
  write(3);
  run([&] { return host.connections->closeDatabases(); });
  run([&] { return host.connections->restoreOfflineDatabase(3); });
  openOffline();
  EXPECT_EQ(run([&] { return host.logged->select<std::int64_t>(countItems); }), 2);

  // A missing source copies nothing; deleting removes the files of a name.
  run([&] { return host.connections->duplicateDatabase(DuplicateOperation::onlineToOffline); });
  EXPECT_EQ(run([&] { return host.logged->select<std::int64_t>(countItems); }), 2);
  run([&] { return host.connections->deleteOfflineBackup(3); });
  EXPECT_FALSE(fs::exists(file("backup-v3")));
}

TEST_F(ConnectorTest, TheOnlineCopyGoesIntoTheOpenOfflineDatabaseThatEveryWindowHolds) {
  TestWindow second{dir.path(), true};
  second.connections->setSessionCredentials(second.credentials->value);
  std::vector<Window*> both{&host, &second};
  openOffline();
  write(1);
  inWindow(second, both, [&] { return second.connections->createDatabaseConnection(DatabaseMode::offline); });
  auto online = std::make_shared<DatabaseExecutor>(false, [c = host.connections] { return c; });
  online->databaseMode = DatabaseMode::online;
  run([&] { return host.connections->createDatabaseConnection(DatabaseMode::online); });
  for (std::int64_t id : {10, 11, 12}) {
    run([&] { return online->transaction<void>([id](auto db) { return insertItem(db, id); }); });
  }
  run([&] { return host.connections->duplicateDatabase(DuplicateOperation::onlineToOffline); });
  EXPECT_EQ(run([&] { return host.logged->select<std::int64_t>(countItems); }), 3);
  EXPECT_EQ(inWindow(second, both, [&] { return second.logged->select<std::int64_t>(countItems); }), 3);
  // The other copies still refuse an open target.
  run([&] { return host.connections->backupOfflineDatabase(3); });
  EXPECT_THROW(run([&] { return host.connections->restoreOfflineDatabase(3); }), DatabaseFileException);
  inWindow(second, both, [&] { return second.connections->closeDatabases(); });
}

TEST_F(ConnectorTest, TheExportIsOwnerOnlyReportsItsLastTransactionAndGoesAwayAfterUse) {
  EXPECT_THROW(run([&] { return host.connections->exportDatabase(); }), DatabaseFileException);
  openOffline();
  auto empty = run([&] { return host.connections->exportDatabase(); });
  EXPECT_EQ(empty.lastTransactionId, "0");
  empty = {};
  write(1);
  auto exported = run([&] { return host.connections->exportDatabase(); });
  ASSERT_EQ(host.intake->received.size(), 1u);
  EXPECT_EQ(exported.lastTransactionId, std::to_string(host.intake->received[0].toLong()));
  EXPECT_EQ(exported.contentLength, static_cast<std::int64_t>(fs::file_size(exported.path)));
  struct stat st {};
  ASSERT_EQ(::stat(exported.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Plaintext: readable without a key.
  withFile(exported.path, "", [](platform::sql::Connection& c) {
    EXPECT_EQ(firstInt(c, "SELECT COUNT(*) FROM test__items"), 1);
  });
  std::string path = exported.path;
  exported = {};
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ConnectorTest, AFileOfAnotherSchemaVersionIsRefusedAndANewOneGetsTheCurrentVersion) {
  fs::create_directories(host.storage->userDir());
  withFile(file(offline()), host.credentials->value.databaseKey, [](platform::sql::Connection& c) { c.executeScript("PRAGMA user_version = 18"); });
  EXPECT_THROW(openOffline(), UnsupportedSchemaVersionError);
  EXPECT_FALSE(host.connections->offlineDatabase);
  withFile(file(offline()), host.credentials->value.databaseKey, [](platform::sql::Connection& c) { c.executeScript("PRAGMA user_version = 0"); });
  openOffline();
  run([&] { return host.connections->closeDatabases(); });
  std::int64_t version = 0;
  withFile(file(offline()), host.credentials->value.databaseKey,
           [&](platform::sql::Connection& c) { version = firstInt(c, "PRAGMA user_version"); });
  EXPECT_EQ(version, 19);
  openOffline();
}

TEST_F(ConnectorTest, TheMigrationVersionIsTheHighestTag) {
  EXPECT_THROW(run([&] { return host.connections->readSchemaVersion(); }), DatabaseFileException);
  fs::create_directories(host.storage->userDir());
  withFile(file(offline()), host.credentials->value.databaseKey, [](platform::sql::Connection& c) {
    c.executeScript("CREATE TABLE DATABASECHANGELOG (ID TEXT, TAG TEXT)");
    c.executeScript("INSERT INTO DATABASECHANGELOG VALUES ('a', NULL)");
  });
  EXPECT_EQ(run([&] { return host.connections->readSchemaVersion(); }), std::nullopt);
  withFile(file(offline()), host.credentials->value.databaseKey, [](platform::sql::Connection& c) {
    c.executeScript("INSERT INTO DATABASECHANGELOG VALUES ('b', '17'), ('c', '19'), ('d', '18')");
  });
  EXPECT_EQ(run([&] { return host.connections->readSchemaVersion(); }), 19);
}

TEST_F(ConnectorTest, ASnapshotBecomesTheEncryptedFileAndNeverStaysOnDisk) {
  fs::path snapshot = dir.path() / "snapshot.sqlite";
  withFile(snapshot, "", [](platform::sql::Connection& c) {
    c.executeScript("CREATE TABLE test__items (id INTEGER PRIMARY KEY, name TEXT NOT NULL, payload JSONB, parent_id INTEGER)");
    c.executeScript("INSERT INTO test__items (id, name) VALUES (5, 'from backend')");
  });
  run([&] { return host.connections->createDatabaseConnection(DatabaseMode::online, snapshot.string()); });
  EXPECT_FALSE(fs::exists(snapshot));
  EXPECT_EQ(itemsIn(file(online())), 1);
  EXPECT_ANY_THROW(withFile(file(online()), "", [](platform::sql::Connection& c) { c.select("SELECT COUNT(*) FROM test__items"); }));

  // A snapshot that cannot be restored is deleted as well, and the set can be opened later.
  run([&] { return host.connections->closeDatabases(); });
  run([&] { return host.connections->deleteDatabase(DatabaseMode::online); });
  EXPECT_FALSE(fs::exists(file(online())));
  std::ofstream(snapshot.string()) << "not a database";
  EXPECT_ANY_THROW(
      run([&] { return host.connections->createDatabaseConnection(DatabaseMode::online, snapshot.string()); }));
  EXPECT_FALSE(fs::exists(snapshot));
  EXPECT_FALSE(host.connections->onlineDatabase);
}

TEST_F(ConnectorTest, TheResetDeletesUserFoldersOnlyAndReportsWhatItCouldNotDelete) {
  openOffline();
  fs::create_directories(dir.path() / "1234" / "9");
  std::ofstream((dir.path() / "1234" / "9" / "f").string()) << "x";
  fs::create_directories(dir.path() / "logs");
  fs::create_directories(dir.path() / "0");
  std::ofstream((dir.path() / "5").string()) << "a file";
  run([&] { return host.connections->deleteAllDatabasesForReset(); });
  EXPECT_FALSE(host.connections->offlineDatabase);
  EXPECT_FALSE(fs::exists(dir.path() / "1234"));
  EXPECT_FALSE(fs::exists(dir.path() / std::to_string(kUser)));
  EXPECT_TRUE(fs::exists(dir.path() / "logs"));
  EXPECT_TRUE(fs::exists(dir.path() / "0"));
  EXPECT_TRUE(fs::exists(dir.path() / "5"));

  // A file the reset cannot delete: read-only permissions stop a user, an immutable file stops the superuser too.
  fs::create_directories(dir.path() / "77" / "locked");
  const fs::path blocked = dir.path() / "77" / "locked" / "f";
  std::ofstream(blocked.string()) << "x";
  const bool superuser = ::geteuid() == 0;
  if (superuser) {
    if (!setImmutable(blocked, true)) GTEST_SKIP() << "this file system keeps no immutable flag";
  } else {
    fs::permissions(dir.path() / "77" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_THROW(run([&] { return host.connections->deleteAllDatabasesForReset(); }), DatabaseFileException);
  EXPECT_TRUE(fs::exists(blocked));
  if (superuser) {
    setImmutable(blocked, false);
  } else {
    fs::permissions(dir.path() / "77" / "locked", fs::perms::owner_all);
  }
  run([&] { return host.connections->deleteAllDatabasesForReset(); });
  EXPECT_FALSE(fs::exists(dir.path() / "77"));
}

}  // namespace
}  // namespace veltra::persistence::testing
