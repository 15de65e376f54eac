// The first step of the online sync against the backend stand-in, on real encrypted files: a new device starts
// from the tenant's snapshot, offline changes go out first, and a snapshot that is refused, cut off, tampered
// with, slow or never ready leaves the online database as it was.

#include "initial_sync_support.h"

#include "veltra/persistence/sync_controller/exceptions/sync_run_exceptions.h"
#include "veltra/persistence/sync_controller/initial_sync/snapshot_check.h"
#include "veltra/platform/regex/regex.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::persistence::testing {
namespace initial_sync_tests {

using namespace initial_sync_support;

using InitialSyncTest = StandInTest;

bool isEmptyFolder(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

TEST_F(InitialSyncTest, ANewDeviceStartsFromTheTenantsSnapshot) {
  postTag(9001, "Pressing");
  postTag(9002, "Counter");
  postTag(9003, "Build-up");
  const auto lastEvent = backendEvents().back()["userEventId"].get<std::int64_t>();

  auto sync = initializer();
  auto sent = drive([&] { return sync->initializeSync(); });
  EXPECT_FALSE(sent.has_value()) << "nothing was made offline";

  EXPECT_EQ(tagNames(DatabaseMode::online), (std::vector<std::string>{"Build-up", "Counter", "Pressing"}));
  EXPECT_EQ(bookmark(DatabaseMode::online), lastEvent);
  EXPECT_EQ(*rows(DatabaseMode::online, "SELECT COUNT(*) AS n FROM persistence__change_logs").rows.at(0).integer("n"), 0);
  EXPECT_FALSE(drive([&] { return host.connections->databaseExists(DatabaseMode::offline); }));
  EXPECT_TRUE(isEmptyFolder(snapshotDir())) << "no plaintext copy stays on disk";
  EXPECT_FALSE(fs::exists(localFile(DatabaseMode::online).string() + ".restoring"));
  // The restored file is encrypted: without the key it is no database.
  platform::sql::OpenOptions plain;
  plain.readOnly = true;
  EXPECT_THROW(platform::sql::Connection::open(localFile(DatabaseMode::online).string(), plain), platform::sql::SqlError);
  auto messages = messagesOf("sync_controller");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "Online Initial sync is starting");
  EXPECT_EQ(messages.back(), "Online Initial Sync is running");
}

// A tenant with a user-defined table, made by another device's design rows and one row of it: the new device's
// online database has the table, made from the design, with the row.
TEST_F(InitialSyncTest, ANewDeviceOfATenantWithAUserDefinedTableStartsFromItsSnapshot) {
  auto insert = [](const std::string& table, json key, json values) {
    json changes = json::object();
    for (auto& [column, value] : values.items()) changes[column] = {{"oldValue", nullptr}, {"newValue", value}};
    return json{{"id", "1"}, {"creationDate", "2026-01-02T03:04:05.000Z"}, {"kind", "INSERT"}, {"table", table},
                {"transactionId", 1}, {"primaryKey", std::move(key)}, {"changes", std::move(changes)},
                {"versionHash", nullptr}, {"schemaVersion", 19}, {"squashedAt", nullptr}};
  };
  auto column = [&](std::int64_t id, const std::string& name, const std::string& type, int system) {
    return std::vector<json>{
        insert("dynamic_database__dynamic_table_properties", {{"id", id}}, {{"name", name}, {"table_id", 5001}}),
        insert("dynamic_database__dynamic_columns", {{"id", id}},
               {{"table_property_id", id}, {"column_type", type}, {"system", system}, {"is_unique", 0},
                {"is_nullable", system ? 0 : 1}, {"multiple_values", nullptr}, {"creation_date", 1700000000000000},
                {"transient", 0}, {"column_status", "ACTIVE"}})};
  };
  std::vector<json> design{insert("dynamic_database__dynamic_tables", {{"id", 5001}},
                                  {{"name", "Players"}, {"owner_id", 9}, {"max_entries", 0}, {"version", 1}, {"system", 0}})};
  for (auto& op : column(6001, "id", "TSID", 1)) design.push_back(op);
  for (auto& op : column(6002, "name", "TEXT", 0)) design.push_back(op);
  postTransaction(dev_backend::testing::transaction(9101, design));
  postTransaction(dev_backend::testing::transaction(
      9102, {insert("dynamic_database__dynamic_5001", {{"column_6001", 42}}, {{"column_6002", "Ada"}})}));
  postTag(9103, "Pressing");
  for (const auto& e : backendEvents()) ASSERT_EQ(e["eventType"], "DATABASE_CHANGES") << e.dump();

  auto sync = initializer();
  drive([&] { return sync->initializeSync(); });
  auto players = rows(DatabaseMode::online, "SELECT column_6001 AS id, column_6002 AS name FROM dynamic_database__dynamic_5001");
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(*players.rows.at(0).integer("id"), 42);
  EXPECT_EQ(*players.rows.at(0).text("name"), "Ada");
  EXPECT_EQ(tagNames(DatabaseMode::online), (std::vector<std::string>{"Pressing"}));
  EXPECT_EQ(bookmark(DatabaseMode::online), backendEvents().back()["userEventId"].get<std::int64_t>());
}

// A tenant without events still holds its members, which the devices' rows point to: a new device starts from
// that file, with nothing else in it and no event applied.
TEST_F(InitialSyncTest, ATenantWithoutEventsGivesANewDeviceItsMembersOnly) {
  auto sync = initializer();
  EXPECT_FALSE(drive([&] { return sync->initializeSync(); }).has_value());
  EXPECT_TRUE(drive([&] { return host.connections->databaseExists(DatabaseMode::online); }));
  EXPECT_TRUE(tagNames(DatabaseMode::online).empty());
  EXPECT_EQ(bookmark(DatabaseMode::online), 0);
  EXPECT_TRUE(sync->restoredSnapshot());
  // The stand-in's club has the device's user and one plain member.
  auto users = rows(DatabaseMode::online, "SELECT id, email FROM authentication_controller__users ORDER BY email");
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(*users.rows.at(0).integer("id"), device.userId);
  EXPECT_EQ(*users.rows.at(0).text("email"), "dev@veltra.test");
  EXPECT_EQ(*users.rows.at(1).text("email"), "sam@veltra.test");
}

TEST_F(InitialSyncTest, AnOnlineDatabaseCloseToTheBackendIsOnlyOpenedAgain) {
  postTag(9001, "First");
  auto sync = initializer();
  drive([&] { return sync->initializeSync(); });
  const auto applied = bookmark(DatabaseMode::online);
  postTag(9002, "Second");
  // An offline database with nothing pending sends nothing; the event stream brings "Second" later.
  openOffline();
  setFaults({{"rules", {{{"kind", "status"}, {"status", 500}, {"path", "/storage/"}}}}});
  EXPECT_FALSE(drive([&] { return sync->initializeSync(); }).has_value());
  EXPECT_EQ(tagNames(DatabaseMode::online), std::vector<std::string>{"First"});
  EXPECT_EQ(bookmark(DatabaseMode::online), applied);
  EXPECT_TRUE(messagesOf("OfflineChangesSender").empty());
}

TEST_F(InitialSyncTest, ABackendOnAnotherSchemaVersionStopsItBeforeAnythingIsSent) {
  openOffline();
  addTagOffline(501, "Local");
  ASSERT_EQ(pendingTransactions().size(), 1u);
  auto sync = initializer(100, 18);
  failureOf<BESchemaVersionMismatchAppSchemaVersion>([&] { return sync->initializeSync(); });
  EXPECT_TRUE(backendEvents().empty());
  EXPECT_EQ(pendingTransactions().size(), 1u);
  EXPECT_FALSE(drive([&] { return host.connections->databaseExists(DatabaseMode::online); }));
  EXPECT_EQ(messagesOf("sync_controller", "Schema version mismatch"),
            std::vector<std::string>{"Schema version mismatch. Backend: 18, Local: 19"});
}

TEST_F(InitialSyncTest, OfflineChangesGoOutBeforeTheSnapshotIsAskedFor) {
  postTag(9001, "Remote");
  openOffline();
  addTagOffline(501, "Alpha");
  addTagOffline(502, "Beta");
  addTagOffline(503, "Gamma");
  auto pending = pendingTransactions();
  ASSERT_EQ(pending.size(), 3u);

  auto sync = initializer(2);
  auto sent = drive([&] { return sync->initializeSync(); });
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent, pending.back());
  EXPECT_EQ(ownTransactionsAtBackend(), pending) << "oldest first, each once";
  EXPECT_TRUE(pendingTransactions().empty());
  // The snapshot was taken after the pages: it holds them.
  EXPECT_TRUE(sync->restoredSnapshot());
  EXPECT_EQ(tagNames(DatabaseMode::online), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Remote"}));
  EXPECT_EQ(bookmark(DatabaseMode::online), backendEvents().back()["userEventId"].get<std::int64_t>());
  EXPECT_EQ(messagesOf("OfflineChangesSender", "Sending page ").size(), 2u);
}

TEST_F(InitialSyncTest, ASnapshotThatCannotBeHadOrDoesNotPassLeavesTheOnlineDatabaseAsItWas) {
  postTag(9001, "First");
  auto sync = initializer();
  drive([&] { return sync->initializeSync(); });
  ASSERT_EQ(tagNames(DatabaseMode::online), std::vector<std::string>{"First"});
  postTag(9002, "Second");
  // A bookmark ahead of the backend makes it recommend a snapshot.
  constexpr std::int64_t kAhead = 1'000'000;
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> ahead = [](std::shared_ptr<DatabaseHandle> db) {
    return db->update("UPDATE last_user_sync_events SET user_event_id = 1000000 WHERE id = 1");
  };
  drive([&] { return onlineExecutor->transaction<std::int64_t>(ahead); });

  // The backend's file, made afresh for the device and then changed by `statement` before it is served.
  auto tamper = [&](std::string statement) {
    return [&, statement] {
      setFaults(json::object());
      fs::remove_all(localFile(DatabaseMode::online).string() + ".restoring");
      fs::remove_all(fs::path(backend.dataDir()) / "snapshots");
      fs::create_directories(fs::path(backend.dataDir()) / "snapshots");
      auto r = client().Get("/r/v1/database/snapshots?lastUserEventId=1000000", headersOf(device));
      ASSERT_TRUE(r && r->status == 200 && !json::parse(r->body)["presignedUrl"].is_null());
      for (const auto& entry : fs::directory_iterator(fs::path(backend.dataDir()) / "snapshots")) {
        platform::sql::OpenOptions plain;
        plain.wal = false;
        auto c = platform::sql::Connection::open(entry.path().string(), plain);
        c->execute(statement);
        c->close();
      }
    };
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"refused", [&] { setFaults({{"rules", {{{"kind", "status"}, {"status", 403}, {"path", "/storage/snapshots"}}}}}); },
       "403"},
      {"cut off mid-body", [&] { setFaults({{"rules", {{{"kind", "drop"}, {"path", "/storage/snapshots"}}}}}); }, ""},
      {"not encrypted (its place is taken)",
       [&] {
         setFaults(json::object());
         fs::create_directories(localFile(DatabaseMode::online).string() + ".restoring/stuck");
       },
       "Cannot create the file"},
      {"tampered with", tamper("CREATE TABLE exfiltrate (x TEXT)"), "a table the application does not know: exfiltrate"},
      // Taken, it would skip every event the backend sends from now on.
      {"a bookmark the backend never issued",
       tamper("UPDATE last_user_sync_events SET user_event_id = 9000000000000000000 WHERE id = 1"),
       "its last event 9000000000000000000 is not one the backend holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto message = failureOf<std::exception>([&] { return sync->initializeSync(); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_EQ(tagNames(DatabaseMode::online), std::vector<std::string>{"First"});
    EXPECT_EQ(bookmark(DatabaseMode::online), kAhead);
    EXPECT_TRUE(isEmptyFolder(snapshotDir()));
  }
  EXPECT_EQ(messagesOf("sync_controller", "Sync main process couldn't get snapshot").size(), 2u);

  // Once the backend serves a sound file again, the same device catches up.
  setFaults(json::object());
  fs::remove_all(localFile(DatabaseMode::online).string() + ".restoring");
  fs::remove_all(fs::path(backend.dataDir()) / "snapshots");
  fs::create_directories(fs::path(backend.dataDir()) / "snapshots");
  drive([&] { return sync->initializeSync(); });
  EXPECT_EQ(tagNames(DatabaseMode::online), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(bookmark(DatabaseMode::online), backendEvents().back()["userEventId"].get<std::int64_t>());
}

TEST_F(InitialSyncTest, ASnapshotStillBeingMadeIsWaitedForOnTheLoopsClock) {
  postTag(9001, "Pressing");
  setFaults({{"snapshotDelayMs", 1500}});
  auto sync = initializer();
  drive([&] { return sync->initializeSync(); }, 1s);
  EXPECT_EQ(tagNames(DatabaseMode::online), std::vector<std::string>{"Pressing"});
  EXPECT_EQ(messagesOf("sync_controller", "Snapshot is not ready").size(), 1u);
  // One line per check that found no address yet, with the seconds waited so far on the loop's clock.
  auto waits = messagesOf("sync_controller", "Waiting for snapshot to be ready... (elapsed: ");
  ASSERT_GE(waits.size(), 2u);
  std::int64_t previous = -1;
  const platform::regex::Regex waitLine(R"(Waiting for snapshot to be ready\.\.\. \(elapsed: (\d+)s\))");
  for (const auto& line : waits) {
    auto m = waitLine.match(line);
    ASSERT_TRUE(m) << line;
    auto seconds = std::stoll(m->str(1));
    EXPECT_GT(seconds, previous) << line;
    previous = seconds;
  }
  EXPECT_EQ(messagesOf("PollingService", "Condition not met yet, waiting 3s before next check...").size(), waits.size());
}

TEST_F(InitialSyncTest, ASnapshotThatNeverComesEndsInATimeOutOrAtStop) {
  postTag(9001, "Pressing");
  setFaults({{"snapshotDelayMs", 1 << 30}});
  auto sync = initializer();
  auto message = failureOf<PollingTimeoutException>([&] { return sync->initializeSync(); }, 30s);
  EXPECT_EQ(message, "PollingTimeoutException: Polling timeout after 10 minutes");
  EXPECT_FALSE(drive([&] { return host.connections->databaseExists(DatabaseMode::online); }));

  // Stopped while it waits: the run that holds the controller's locks ends instead of hanging.
  std::optional<Future<std::optional<std::int64_t>>> run;
  {
    async::Loop::Scope scope(host.loop);
    run.emplace(sync->initializeSync());
  }
  auto waiting = [&] { return messagesOf("sync_controller", "Snapshot is not ready").size() == 2; };
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!waiting() && std::chrono::steady_clock::now() < deadline) {
    if (!host.loop.runOnce()) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(waiting());
  {
    async::Loop::Scope scope(host.loop);
    sync->stopPolling();
  }
  host.loop.runUntil([&] { return run->isCompleted(); }, 10s);
  ASSERT_TRUE(run->isCompleted());
  EXPECT_THROW(run->result(), PollingStoppedException);
}

}  // namespace initial_sync_tests
}  // namespace veltra::persistence::testing
