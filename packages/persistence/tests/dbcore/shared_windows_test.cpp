// Two windows of one process share one database file through the port registry.

#include "db_test_support.h"

namespace veltra::persistence::testing {
namespace {


Future<void> insertItem(std::shared_ptr<DatabaseHandle> db, std::int64_t id, std::string name) {
  co_await db->insert("INSERT INTO test__items (id, name) VALUES (?, ?)", sqlArgs(id, name));
}


TableUpdateEventData itemUpdate(std::int64_t id) {
  return TableUpdateEventData::forTable("references_manager__artifact_references", TableUpdateAction::insert,
                                        {{"id", Tsid(id)}});
}

class SharedWindowsTest : public ::testing::Test {
 protected:
  SharedWindowsTest() {
    async::testing::failOnUnhandledErrors();
    onChangeLogsCommitted() = [this](Tsid id) { handedToHost.push_back(id); };
  }
  ~SharedWindowsTest() override {
    onChangeLogsCommitted() = nullptr;
    async::Zone::setRootErrorHandler({});
  }

  void logInBoth() {
    {
      async::Loop::Scope s(host.loop);
      host.broker->publish<core::LoggedInEvent>(Tsid(kUser));
    }
    host.loop.runUntilIdle();
    inWindow(host, all(), [&] { return host.connections->createDatabaseConnection(DatabaseMode::offline); });
    {
      async::Loop::Scope s(secondary.loop);
      secondary.broker->publish<core::LoggedInEvent>(Tsid(kUser));
    }
    inWindow(secondary, all(), [&] { return secondary.connections->whenOpen(); });
  }

  std::vector<Window*> all() { return {&host, &secondary}; }

  std::int64_t count(Window& w) {
    return inWindow(w, all(), [&] { return w.logged->select<std::int64_t>(countItems); });
  }

  TempDir dir;
  TestWindow host{dir.path(), false};
  TestWindow secondary{dir.path(), true};
  std::vector<Tsid> handedToHost;
};

TEST_F(SharedWindowsTest, BothWindowsReadAndWriteAndEveryChangeIsStampedAtTheOutermostCommit) {
  logInBoth();
  ASSERT_TRUE(secondary.connections->offlineLoggingDatabase);
  // The secondary window never hosts: its connection goes to the host's workers.
  EXPECT_TRUE(PortRegistry::instance().lookup(writePortName(std::to_string(kUser) + "-offline-database")));

  inWindow(host, all(), [&] {
    return host.logged->transaction<void>([](auto db) -> Future<void> {
      co_await insertItem(db, 1, "from host");
      // A nested transaction commits with the outer one.
      std::function<Future<void>()> nested = [db]() { return insertItem(db, 2, "nested"); };
      co_await db->template transaction<void>(std::move(nested));
    });
  });
  inWindow(secondary, all(), [&] {
    return secondary.logged->transaction<void>([](auto db) { return insertItem(db, 3, "from secondary"); });
  });
  inWindow(secondary, all(), [&] {
    return secondary.logged->transaction<void>(
        [](auto db) -> Future<void> { co_await db->update("UPDATE test__items SET name = ? WHERE id = ?", sqlArgs(std::string("renamed"), std::int64_t(1))); });
  });

  EXPECT_EQ(count(host), 3);
  EXPECT_EQ(count(secondary), 3);

  auto logs = inWindow(host, all(), [&] {
    return host.unlogged->select<SqlRows>([](auto db) {
      return db->select("SELECT transaction_id, version_hash, kind FROM persistence__change_logs ORDER BY id");
    });
  });
  ASSERT_EQ(logs.size(), 4u);
  ASSERT_EQ(host.intake->received.size(), 1u);
  ASSERT_EQ(handedToHost.size(), 2u);
  // Host: one transaction for both rows; secondary: one per transaction, handed to the main window.
  EXPECT_EQ(asInt(logs.rows[0].values[0]), host.intake->received[0].toLong());
  EXPECT_EQ(asInt(logs.rows[1].values[0]), host.intake->received[0].toLong());
  EXPECT_EQ(asInt(logs.rows[2].values[0]), handedToHost[0].toLong());
  EXPECT_EQ(asInt(logs.rows[3].values[0]), handedToHost[1].toLong());
  EXPECT_NE(handedToHost[0], handedToHost[1]);
  // An insert's hash covers only nulls (one per column); the update's covers the old row.
  std::string insertHash = sha1("nullnullnullnull");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*logs.rows[static_cast<std::size_t>(i)].text("version_hash"), insertHash);
  EXPECT_EQ(*logs.rows[3].text("version_hash"), sha1("1from hostnullnull"));
}

TEST_F(SharedWindowsTest, TableUpdatesReachTheBrokerOnlyAfterCommitAndNeverAfterRollback) {
  logInBoth();
  std::vector<core::EventPtr> received;
  async::StreamSubscription sub;
  {
    async::Loop::Scope s(host.loop);
    sub = host.broker->subscribe("test", "observer", core::eventTypes<TableUpdateEvent>(), false)
              .listen([&](core::EventPtr e) { received.push_back(e); });
  }
  std::vector<std::vector<std::string>> notices;
  async::StreamSubscription noticeSub;
  {
    async::Loop::Scope s(secondary.loop);
    auto connection =
        std::dynamic_pointer_cast<SharedDatabaseConnection>(secondary.connections->offlineDatabase->executor());
    ASSERT_TRUE(connection);
    noticeSub = connection->tableUpdates().listen([&](std::vector<std::string> t) { notices.push_back(t); });
  }

  async::Completer<void> gate;
  std::optional<Future<void>> committed;
  {
    async::Loop::Scope s(host.loop);
    committed.emplace(host.logged->transaction<void>([&](auto db) -> Future<void> {
      co_await insertItem(db, 10, "held");
      host.broker->notify(std::make_shared<TableUpdateEvent>(itemUpdate(10)));
      co_await gate.future();
    }));
  }
  // The transaction is open: neither the broker's subscriber nor the other window has heard of it.
  for (int i = 0; i < 50; ++i) {
    host.loop.runOnce();
    secondary.loop.runOnce();
  }
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(committed->isCompleted());
  {
    async::Loop::Scope s(host.loop);
    gate.complete();
  }
  pump(all(), *committed);
  ASSERT_EQ(received.size(), 1u);
  auto* update = dynamic_cast<const TableUpdateEvent*>(received[0].get());
  ASSERT_TRUE(update && update->payload);
  EXPECT_EQ(update->payload->primaryKey.at("id"), Tsid(10));
  // The writer tells every window which tables the commit touched.
  for (int i = 0; i < 1000 && notices.empty(); ++i) {
    secondary.loop.runOnce();
    std::this_thread::yield();
  }
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(std::find(notices[0].begin(), notices[0].end(), "test__items"), notices[0].end());

  struct Refused : std::runtime_error {
    Refused() : std::runtime_error("refused") {}
  };
  auto before = notices.size();
  std::optional<Future<void>> rolledBack;
  {
    async::Loop::Scope s(host.loop);
    rolledBack.emplace(host.logged->transaction<void>([&](auto db) -> Future<void> {
      co_await insertItem(db, 11, "dropped");
      host.broker->notify(std::make_shared<TableUpdateEvent>(itemUpdate(11)));
      throw Refused();
    }));
  }
  EXPECT_THROW(pump(all(), *rolledBack), Refused);
  // Reads in the other window confirm the rollback, and no update was delivered for it.
  EXPECT_EQ(count(secondary), 1);
  EXPECT_EQ(received.size(), 1u);
  EXPECT_EQ(notices.size(), before);
  EXPECT_TRUE(host.broker->scopes().empty());
}

TEST_F(SharedWindowsTest, TheWriterServesOneWindowsTransactionAtATimeWhileReadersServeCommittedRows) {
  logInBoth();
  async::Completer<void> gate;
  async::Completer<void> holding;
  std::optional<Future<std::int64_t>> hostTxn;
  {
    async::Loop::Scope s(host.loop);
    hostTxn.emplace(host.logged->transaction<std::int64_t>([&](auto db) -> Future<std::int64_t> {
      co_await insertItem(db, 1, "host");
      holding.complete();
      co_await gate.future();
      co_return co_await countItems(db);
    }));
  }
  // The host holds the writer inside its transaction before the other window writes.
  pump(all(), holding.future());
  std::optional<Future<void>> secondaryWrite;
  {
    async::Loop::Scope s(secondary.loop);
    secondaryWrite.emplace(
        secondary.logged->transaction<void>([](auto db) { return insertItem(db, 2, "secondary"); }));
  }
  // A select outside any transaction goes to a reader and sees only committed rows, even now.
  EXPECT_EQ(count(secondary), 0);
  EXPECT_FALSE(secondaryWrite->isCompleted());
  {
    async::Loop::Scope s(host.loop);
    gate.complete();
  }
  // The host's transaction saw its own row only: the other window's write waited for the writer.
  EXPECT_EQ(pump(all(), *hostTxn), 1);
  pump(all(), *secondaryWrite);
  EXPECT_EQ(count(host), 2);
}

TEST_F(SharedWindowsTest, AWrongKeyFailsTheOpeningAndALaterOpeningCanSucceed) {
  logInBoth();
  // Close both windows and their workers, then log in again with another key.
  inWindow(secondary, all(), [&] { return secondary.connections->closeDatabases(); });
  inWindow(host, all(), [&] { return host.connections->closeDatabases(); });
  EXPECT_FALSE(PortRegistry::instance().lookup(writePortName(std::to_string(kUser) + "-offline-database")));
  host.connections->setSessionCredentials({Tsid(kUser), "another key"});
  EXPECT_ANY_THROW(inWindow(host, all(), [&] { return host.connections->createDatabaseConnection(DatabaseMode::offline); }));
  EXPECT_FALSE(host.connections->offlineDatabase);
  host.connections->setSessionCredentials(host.credentials->value);
  inWindow(host, all(), [&] { return host.connections->createDatabaseConnection(DatabaseMode::offline); });
  EXPECT_TRUE(host.connections->offlineLoggingDatabase);
  EXPECT_EQ(count(host), 0);
}

TEST_F(SharedWindowsTest, ALogInArrivingWhileTheLogOutStillClosesKeepsTheNewSession) {
  logInBoth();
  async::Completer<void> reopened;
  async::StreamSubscription statuses;
  {
    async::Loop::Scope s(host.loop);
    statuses = host.connections->stream().listen([reopened](DatabaseStatus status) mutable {
      if (status == DatabaseStatus::open && !reopened.isCompleted()) reopened.complete();
    });
    // Unlocking a locked session logs out and straight back in: the log-in arrives while the log-out's closing
    // is still on the workers.
    host.broker->publish<core::LoggedOutEvent>();
    host.broker->publish<core::LoggedInEvent>(Tsid(kUser));
  }
  pump(all(), reopened.future());
  // The window works in the new session: the database opens and reads, and the session is still there after.
  inWindow(host, all(), [&] { return host.connections->createDatabaseConnection(DatabaseMode::offline); });
  EXPECT_EQ(count(host), 0);
  ASSERT_TRUE(host.connections->userId().has_value());
  EXPECT_EQ(*host.connections->userId(), Tsid(kUser));
  {
    async::Loop::Scope s(host.loop);
    statuses.cancel().ignore();
  }
}

TEST_F(SharedWindowsTest, ASecondaryWindowWithoutAHostGivesUpAfterThirtySeconds) {
  secondary.connections->setSessionCredentials(secondary.credentials->value);
  std::optional<Future<void>> opening;
  {
    async::Loop::Scope s(secondary.loop);
    opening.emplace(secondary.connections->createDatabaseConnection(DatabaseMode::offline));
  }
  // Waits of 50, 100, 200, 400 and 800 ms, then 1000 ms each, until 30 s have passed.
  int expectedAttempts = 0;
  for (long waited = 0, d = 50; waited < 30000; waited += d, d = std::min(2 * d, 1000L)) ++expectedAttempts;
  for (int i = 0; i < 40 && !opening->isCompleted(); ++i) {
    secondary.loop.runUntilIdle();
    secondary.loop.advance(std::chrono::seconds(1));
  }
  ASSERT_TRUE(opening->isCompleted());
  try {
    opening->result();
    FAIL() << "the opening succeeded";
  } catch (const SharedDatabasePortUnavailableException& e) {
    EXPECT_EQ(e.attempts, expectedAttempts);
    EXPECT_EQ(std::string(e.what()),
              "SharedDatabasePortUnavailableException: shared database port \"" +
                  writePortName(std::to_string(kUser) + "-offline-database") +
                  "\" was not registered by the host window after " + std::to_string(expectedAttempts) +
                  " attempts over 30s");
  }
  EXPECT_FALSE(secondary.connections->offlineDatabase);
}

}  // namespace
}  // namespace veltra::persistence::testing
