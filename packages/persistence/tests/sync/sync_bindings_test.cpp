// The controller's change store and event processor over real encrypted files: the host window's offline and
// online databases with the whole schema.

#include <gtest/gtest.h>

#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/sync_services.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/persistence/utils/exact_json.h"

namespace veltra::persistence::testing {
namespace {

class SyncBindingsTest : public DaoTest {
 protected:
  SyncBindingsTest() {
    inWindow(host, all(), [&] { return host.connections->createDatabaseConnection(DatabaseMode::online); });
    async::Loop::Scope scope(host.loop);
    store = syncChangeStore(host.unlogged);
    DataSyncProcessor::Dependencies deps;
    deps.eventBroker = host.broker;
    deps.databaseExecutor = host.unlogged;
    deps.userId = [] { return std::optional<Tsid>(Tsid(kUser)); };
    deps.deviceId = "device-A";
    processor = syncEventProcessor(std::make_shared<DataSyncProcessor>(deps));
  }

  // A change log written straight into the offline file (the table has no triggers).
  void addLog(std::int64_t id, std::optional<std::int64_t> transaction, std::int64_t createdAt) {
    plainSql(
        "INSERT INTO persistence__change_logs (id, kind, \"table\", transaction_id, object_primary_key, changes, "
        "version_hash, schema_version, creation_date) VALUES (?, 'INSERT', 'tags__tags', ?, ?, '{}', 'h', 19, ?)",
        sqlArgs(id, transaction ? SqlValue(*transaction) : SqlValue(nullptr), Json{{"id", id}}.dump(), createdAt));
  }
  std::optional<PendingTransaction> oldest(std::set<Tsid> excluded = {}) {
    return inWindow(host, all(), [&] { return store->oldestPendingTransaction(excluded); });
  }
  static std::vector<std::int64_t> idsOf(const PendingTransaction& t) {
    std::vector<std::int64_t> out;
    for (const auto& log : t.changeLogs) out.push_back(log.id);
    return out;
  }
  // The rows of a table in one database, read on the plain connection of that file.
  SqlRows rowsIn(DatabaseMode mode, const std::string& statement) {
    auto db = mode == DatabaseMode::online ? host.connections->onlineDatabase : host.connections->offlineDatabase;
    return inWindow(host, all(), [&] { return db->select(statement, {}); });
  }
  std::int64_t lastEventIn(DatabaseMode mode) {
    return *rowsIn(mode, "SELECT user_event_id FROM last_user_sync_events WHERE id = 1").rows.at(0).integer("user_event_id");
  }

  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> out;
    for (const auto& r : rowsIn(DatabaseMode::offline, "SELECT id FROM persistence__change_logs ORDER BY id").rows) {
      out.push_back(*r.integer("id"));
    }
    return out;
  }

  std::shared_ptr<SyncChangeStore> store;
  std::shared_ptr<SyncEventProcessor> processor;
};

TEST_F(SyncBindingsTest, PendingTransactionsComeOldestFirstInCreationOrderAndGoOneAtATime) {
  // Transaction 30 was committed first though its identifier is the larger, as after a clock set back between two
  // sessions: it goes first, or its older change would undo 20's at the backend. 20's logs were created out of id
  // order.
  addLog(1, 30, 100);
  addLog(2, 20, 300);
  addLog(3, 20, 200);
  addLog(4, std::nullopt, 50);  // not stamped: never pending (an unlogged commit discards it)
  addLog(5, 20, 300);
  // The processor may have left the shared executor on the online database: the store names its database.
  host.unlogged->databaseMode = DatabaseMode::online;

  auto first = oldest();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->transactionId, Tsid(30));
  EXPECT_EQ(idsOf(*first), std::vector<std::int64_t>{1});

  // Left out while its echo is awaited: the next one comes instead.
  auto other = oldest({Tsid(30)});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->transactionId, Tsid(20));
  EXPECT_EQ(idsOf(*other), (std::vector<std::int64_t>{3, 2, 5}));
  for (const auto& log : other->changeLogs) EXPECT_EQ(log.transactionId, Tsid(20));
  EXPECT_FALSE(oldest({Tsid(20), Tsid(30)}));

  inWindow(host, all(), [&] { return store->deleteTransaction(Tsid(30)); });
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{2, 3, 5}));
  auto next = oldest();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->transactionId, Tsid(20));
  EXPECT_EQ(idsOf(*next), (std::vector<std::int64_t>{3, 2, 5}));
  inWindow(host, all(), [&] { return store->deleteTransaction(Tsid(20)); });
  EXPECT_FALSE(oldest());
  EXPECT_TRUE(ids().empty());
  EXPECT_EQ(*rowsIn(DatabaseMode::online, "SELECT COUNT(*) AS n FROM persistence__change_logs").rows.at(0).integer("n"), 0);
}

// What the backend received stays on the device, out of the pending ones, until its word on it: in the order
// it was written whatever row numbers the pending table hands out again, with the refusals behind it, and only
// for the latest transactions.
TEST_F(SyncBindingsTest, ASentTransactionIsKeptUntilItsVerdictAndOnlyTheLatestAre) {
  auto kept = [&](std::int64_t transaction) {
    return inWindow(host, all(), [&] { return store->sentChangeLogs(Tsid(transaction)); });
  };
  auto keptIds = [&](std::int64_t transaction) {
    std::vector<std::int64_t> out;
    if (auto copy = kept(transaction)) {
      for (const auto& log : copy->changeLogs) out.push_back(log.id);
    }
    return out;
  };
  EXPECT_FALSE(kept(30)) << "nothing kept before the first send";
  addLog(1, 30, 100);
  addLog(2, 30, 200);
  addLog(3, 20, 50);
  inWindow(host, all(), [&] { return store->markSent(Tsid(30), 2); });
  EXPECT_EQ(ids(), std::vector<std::int64_t>{3}) << "no longer pending";
  EXPECT_EQ(keptIds(30), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(kept(30)->resends, 2);
  EXPECT_EQ(kept(30)->changeLogs.at(0).transactionId, Tsid(30));
  EXPECT_FALSE(kept(20));
  // The pending table gives row 1 again: both copies stay whole.
  addLog(1, 40, 300);
  inWindow(host, all(), [&] { return store->markSent(Tsid(40), 0); });
  EXPECT_EQ(keptIds(30), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(keptIds(40), std::vector<std::int64_t>{1});
  // A refusal's re-send replaces the copy; an acceptance drops it, as does a verdict on change logs still pending.
  inWindow(host, all(), [&] { return store->replaceTransaction(Tsid(30), {}, 1); });
  EXPECT_FALSE(kept(30));
  inWindow(host, all(), [&] { return store->forgetSent({Tsid(40)}); });
  EXPECT_FALSE(kept(40));
  inWindow(host, all(), [&] { return store->markSent(Tsid(20), 0); });
  inWindow(host, all(), [&] { return store->deleteTransaction(Tsid(20)); });
  EXPECT_FALSE(kept(20));
  // A device whose verdicts never came keeps only the latest transactions' copies.
  const std::int64_t bound = PersistenceDao::kSentKept;
  addLog(1001, 5001, 1);
  inWindow(host, all(), [&] { return store->markSent(Tsid(5001), 0); });
  // The ones sent after it, as a long offline stretch leaves them.
  plainSql("WITH RECURSIVE n(t) AS (SELECT 2 UNION ALL SELECT t + 1 FROM n WHERE t < ?) INSERT INTO "
           "persistence__sent_change_logs (id, creation_date, kind, \"table\", transaction_id, object_primary_key, "
           "changes, version_hash, schema_version) SELECT 1000 + t, t, 'INSERT', 'tags__tags', 5000 + t, "
           "json_object('id', t), '{}', 'h', 19 FROM n",
           sqlArgs(bound));
  addLog(1000 + bound + 1, 5000 + bound + 1, bound + 1);
  inWindow(host, all(), [&] { return store->markSent(Tsid(5000 + bound + 1), 0); });
  EXPECT_FALSE(kept(5001)) << "the oldest went";
  EXPECT_EQ(keptIds(5002), std::vector<std::int64_t>{1002});
  EXPECT_EQ(keptIds(5000 + bound + 1), std::vector<std::int64_t>{1000 + bound + 1});
  EXPECT_EQ(*rowsIn(DatabaseMode::offline, "SELECT COUNT(*) AS n FROM persistence__sent_change_logs").rows.at(0).integer("n"),
            bound);
  // Its writes are the device's own bookkeeping, never change logged.
  EXPECT_TRUE(ids().empty());
}

// A re-send holds the refusals behind it from the moment it is written: a device stopped before it went out, whose
// sending after the restart knows nothing of them, goes on counting from there. The device's copies of what it
// sent, and those counts, stay through the online file copied over the offline one, which knows of neither.
TEST_F(SyncBindingsTest, ARefusalCountAndTheSentCopiesOutliveARestartAndANewOfflineFile) {
  auto resendOf = [](std::int64_t transaction, std::int64_t row) {
    ChangeLog log;
    log.kind = core::UpdateKind::insert;
    log.table = "tags__tags";
    log.transactionId = Tsid(transaction);
    log.objectPrimaryKey = Json{{"id", row}};
    log.changes = Json::object();
    log.versionHash = "h";
    log.schemaVersion = 19;
    return log;
  };
  auto behind = [&](std::int64_t transaction) {
    return inWindow(host, all(), [&] { return store->resendsBehind(Tsid(transaction)); });
  };
  auto kept = [&](std::int64_t transaction) {
    return inWindow(host, all(), [&] { return store->sentChangeLogs(Tsid(transaction)); });
  };
  addLog(1, 30, 100);
  inWindow(host, all(), [&] { return store->markSent(Tsid(30), 1); });
  EXPECT_EQ(behind(30), 1) << "kept as sent";
  // Refused: what survives goes as 31, pending, behind two refusals.
  inWindow(host, all(), [&] { return store->replaceTransaction(Tsid(30), {resendOf(31, 1), resendOf(31, 2)}, 2); });
  EXPECT_EQ(behind(31), 2);
  EXPECT_EQ(behind(30), 0) << "the refused transaction is gone";
  // Sent after a restart by the offline sending, which passes no count.
  inWindow(host, all(), [&] { return store->markSent(Tsid(31), 0); });
  ASSERT_TRUE(kept(31));
  EXPECT_EQ(kept(31)->resends, 2);
  EXPECT_EQ(kept(31)->changeLogs.size(), 2u);
  EXPECT_EQ(behind(31), 2);
  // Another re-send, left pending as too large to send, and one whose verdict came while it was pending.
  inWindow(host, all(), [&] { return store->replaceTransaction(Tsid(40), {resendOf(41, 3)}, 3); });
  inWindow(host, all(), [&] { return store->replaceTransaction(Tsid(50), {resendOf(51, 4)}, 1); });
  inWindow(host, all(), [&] { return store->deleteTransaction(Tsid(51)); });
  EXPECT_EQ(behind(51), 0) << "a verdict drops the count";

  // The online file over the offline one, as the initial sync ends.
  auto carried = inWindow(host, all(), [&] { return store->readKept({Tsid(41)}); });
  ASSERT_TRUE(carried);
  inWindow(host, all(), [&] { return host.connections->deleteDatabase(DatabaseMode::offline); });
  inWindow(host, all(), [&] { return host.connections->duplicateDatabase(DuplicateOperation::onlineToOffline); });
  inWindow(host, all(), [&] { return host.connections->createDatabaseConnection(DatabaseMode::offline); });
  EXPECT_FALSE(kept(31)) << "the new file knows nothing of it yet";
  inWindow(host, all(), [&] { return store->writeKept(carried); });
  ASSERT_TRUE(kept(31));
  EXPECT_EQ(kept(31)->resends, 2);
  ASSERT_EQ(kept(31)->changeLogs.size(), 2u);
  EXPECT_EQ(kept(31)->changeLogs.at(1).objectPrimaryKey, (Json{{"id", 2}}));
  EXPECT_EQ(behind(41), 3);
  auto pending = oldest();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->transactionId, Tsid(41));
  // Nothing of it is change logged, and a later send still keeps its copy in the new file.
  EXPECT_EQ(ids().size(), 1u) << "only the pending re-send's change log";
  inWindow(host, all(), [&] { return store->markSent(Tsid(41), 0); });
  ASSERT_TRUE(kept(41));
  EXPECT_EQ(kept(41)->resends, 3);
  EXPECT_TRUE(ids().empty());
}

TEST_F(SyncBindingsTest, EachDatabaseKeepsItsOwnLastAppliedEvent) {
  auto event = [](std::int64_t id, const std::string& name) {
    return DatabaseUserEvent::fromJson(parseExactJson(
        R"({"header":{"originUserId":1,"originDeviceId":"other"},"userEventId":)" + std::to_string(id) +
        R"(,"eventType":"DATABASE_CHANGES","payload":[{"header":{"generationSource":"USER"},"payload":)"
        R"({"table":"tags__tags","action":"UPSERT","primaryKey":{"id":7},"fields":{"display_name":")" + name +
        R"(","normalized_name":"n","color_r_g_b":1,"creation_date":5,"owner_id":9}}}]})"));
  };
  const std::int64_t start = lastEventIn(DatabaseMode::online);
  ASSERT_EQ(start, lastEventIn(DatabaseMode::offline));
  // Two events on the online database, one on the offline one: each pass writes only the database it names.
  inWindow(host, all(), [&] { return processor->processDatabaseUserChangesEvent(DatabaseMode::online, event(start + 1, "a")); });
  inWindow(host, all(), [&] { return processor->processDatabaseUserChangesEvent(DatabaseMode::online, event(start + 2, "b")); });
  inWindow(host, all(), [&] { return processor->processDatabaseUserChangesEvent(DatabaseMode::offline, event(start + 1, "c")); });
  EXPECT_EQ(*rowsIn(DatabaseMode::online, "SELECT display_name FROM tags__tags WHERE id = 7").rows.at(0).text("display_name"), "b");
  EXPECT_EQ(*rowsIn(DatabaseMode::offline, "SELECT display_name FROM tags__tags WHERE id = 7").rows.at(0).text("display_name"), "c");

  for (auto [mode, expected] : {std::pair{DatabaseMode::online, start + 2}, std::pair{DatabaseMode::offline, start + 1}}) {
    // Asked in the other mode than the executor's last one.
    host.unlogged->databaseMode = mode == DatabaseMode::online ? DatabaseMode::offline : DatabaseMode::online;
    EXPECT_EQ(inWindow(host, all(), [&] { return store->lastUserSyncEventId(mode); }), expected) << modeName(mode);
  }

  // The version hash of a row that exists, and none for one that does not.
  auto hash = inWindow(host, all(), [&] {
    return processor->getCurrentRecordVersionHash(DatabaseMode::online, "tags__tags", Json{{"id", 7}});
  });
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->size(), 40u);
  auto offlineHash = inWindow(host, all(), [&] {
    return processor->getCurrentRecordVersionHash(DatabaseMode::offline, "tags__tags", Json{{"id", 7}});
  });
  EXPECT_NE(offlineHash, hash);  // the rows differ
  EXPECT_FALSE(inWindow(host, all(), [&] {
    return processor->getCurrentRecordVersionHash(DatabaseMode::online, "tags__tags", Json{{"id", 8}});
  }));

  // An error event only takes its place in the sequence; an event of the wrong kind is refused.
  auto error = DatabaseUserEvent::fromJson(parseExactJson(
      R"({"header":{},"userEventId":)" + std::to_string(start + 3) + R"(,"eventType":"GENERAL_ERROR"})"));
  inWindow(host, all(), [&] { return processor->saveDatabaseErrorUserEventId(DatabaseMode::online, error); });
  EXPECT_EQ(lastEventIn(DatabaseMode::online), start + 3);
  EXPECT_EQ(lastEventIn(DatabaseMode::offline), start + 1);
  EXPECT_THROW(inWindow(host, all(), [&] { return processor->processDatabaseUserChangesEvent(DatabaseMode::online, error); }),
               std::invalid_argument);

  processor->setInitialSyncCompleted(true);
  EXPECT_TRUE(processor->initialSyncCompleted());
  processor->setInitialSyncCompleted(false);
  EXPECT_FALSE(processor->initialSyncCompleted());
}

TEST(SyncChangeStoreTest, RefusesAChangeLoggingExecutor) {
  auto logged = std::make_shared<DatabaseExecutor>(true, DatabaseExecutor::ConnectionsLookup{});
  EXPECT_THROW(syncChangeStore(logged), std::invalid_argument);
  EXPECT_THROW(syncChangeStore(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace veltra::persistence::testing
