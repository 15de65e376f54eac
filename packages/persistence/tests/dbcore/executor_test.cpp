// The executor: connection choice and its refusals, nesting, the transaction without foreign keys, the host swap.

#include "db_test_support.h"

namespace veltra::persistence::testing {
namespace {

Future<void> insertParent(std::shared_ptr<DatabaseHandle> db, std::int64_t id) {
  co_await db->insert("INSERT INTO test__parents (id, name) VALUES (?, ?)", sqlArgs(id, std::string("p")));
}
// A parent of 0 leaves the item without one.
Future<void> insertChild(std::shared_ptr<DatabaseHandle> db, std::int64_t id, std::int64_t parent) {
  SqlValue parentId = parent ? SqlValue(parent) : SqlValue(nullptr);
  co_await db->insert("INSERT INTO test__items (id, name, parent_id) VALUES (?, ?, ?)",
                      sqlArgs(id, std::string("c"), parentId));
}
class ExecutorTest : public ::testing::Test {
 protected:
  ExecutorTest() { async::testing::failOnUnhandledErrors(); }
  ~ExecutorTest() override { async::Zone::setRootErrorHandler({}); }

  void open(Window& w, DatabaseMode mode, std::vector<Window*> pumped = {}) {
    if (pumped.empty()) pumped = all();
    w.connections->setSessionCredentials(w.credentials->value);
    inWindow(w, pumped, [&] { return w.connections->createDatabaseConnection(mode); });
  }
  std::vector<Window*> all() { return {&host}; }

  template <class F>
  std::string assertionOf(F f) {
    try {
      inWindow(host, all(), f);
    } catch (const DatabaseAssertionError& e) {
      return e.what();
    }
    return "no assertion";
  }

  TempDir dir;
  TestWindow host{dir.path(), false};
};

TEST_F(ExecutorTest, RefusesConnectionsThatAreAbsentOrNotAllowed) {
  auto selectOn = [&](std::shared_ptr<DatabaseExecutor> e, DatabaseMode mode) {
    return [e, mode] {
      e->databaseMode = mode;
      return e->select<std::int64_t>([](auto) { return Future<std::int64_t>::value(1); });
    };
  };
  // Before log-in nothing is open.
  EXPECT_EQ(assertionOf(selectOn(host.logged, DatabaseMode::offline)),
            "Cannot execute operation in offline database with logging because is null");
  EXPECT_EQ(assertionOf(selectOn(host.unlogged, DatabaseMode::offline)),
            "Cannot execute operation in offline database without logging because is null");
  EXPECT_EQ(assertionOf(selectOn(host.unlogged, DatabaseMode::online)),
            "Cannot execute operation in online database because is null");
  EXPECT_EQ(assertionOf(selectOn(host.unlogged, DatabaseMode::futureWebOffline)),
            "Cannot execute operation in future offline database without logging  because is null");
  EXPECT_EQ(assertionOf(selectOn(host.logged, DatabaseMode::futureWebOffline)),
            "Cannot execute operation in future offline database with logging because is null");

  DatabaseReadinessServiceImp notRegistered(std::make_shared<platform::locator::Locator>());
  EXPECT_FALSE(notRegistered.isDatabaseReady());
  auto locator = std::make_shared<platform::locator::Locator>();
  locator->registerSingleton(host.connections);
  DatabaseReadinessServiceImp readiness(locator);
  EXPECT_FALSE(readiness.isDatabaseReady());

  open(host, DatabaseMode::online);
  EXPECT_TRUE(readiness.isDatabaseReady());
  // The online database is never change-logged, even when it is open.
  host.logged->databaseMode = DatabaseMode::online;
  EXPECT_EQ(assertionOf([&] {
              return host.logged->transaction<void>([](auto) { return Future<void>::value(); });
            }),
            "Cannot execute operation in online database with log");

  open(host, DatabaseMode::offline);
  // This mode goes to the offline database whatever the executor's mode says.
  host.unlogged->databaseMode = DatabaseMode::online;
  inWindow(host, all(), [&] {
    return host.unlogged->transactionByDatabaseMode<void>([](auto db) { return insertParent(db, 1); });
  });
  host.unlogged->databaseMode = DatabaseMode::offline;
  EXPECT_EQ(inWindow(host, all(), [&] {
              return host.unlogged->select<std::int64_t>([](auto db) { return countOf(db, "test__parents"); });
            }),
            1);
}

TEST_F(ExecutorTest, ANestedTransactionRunsAtOnceAndCommitsWithTheOuterOne) {
  open(host, DatabaseMode::offline);
  auto executor = host.logged;
  auto other = std::make_shared<DatabaseExecutor>(true, [c = host.connections] { return c; });
  inWindow(host, all(), [&] {
    return executor->transaction<void>([other](auto db) -> Future<void> {
      co_await insertChild(db, 1, 0);
      // Another executor of the window re-enters the same lock instead of waiting for it.
      std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> inner = [](auto d) { return insertChild(d, 2, 0); };
      co_await other->transaction<void>(std::move(inner));
    });
  });
  ASSERT_EQ(host.intake->received.size(), 1u);
  auto ids = inWindow(host, all(), [&] {
    return host.unlogged->select<SqlRows>([](auto db) {
      return db->select("SELECT DISTINCT transaction_id FROM persistence__change_logs");
    });
  });
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(asInt(ids.rows[0].values[0]), host.intake->received[0].toLong());
}

TEST_F(ExecutorTest, WithoutForeignKeysRefusesAnInconsistentResultAndEnforcementComesBack) {
  open(host, DatabaseMode::offline);
  inWindow(host, all(), [&] {
    return host.logged->transaction<void>([](auto db) -> Future<void> {
      co_await insertParent(db, 1);
      co_await insertChild(db, 10, 1);
    });
  });
  // Deleting a referenced parent is allowed during the body but refused at its end.
  try {
    inWindow(host, all(), [&] {
      return host.logged->transactionWithoutForeignKeys<void>([](auto db) -> Future<void> {
        co_await db->remove("DELETE FROM test__parents WHERE id = ?", sqlArgs(std::int64_t(1)));
      });
    });
    FAIL() << "the inconsistent state was accepted";
  } catch (const InconsistentForeignKeysException& e) {
    EXPECT_STREQ(e.what(), "This database DatabaseMode.offline is in an inconsistent state.");
  }
  EXPECT_EQ(inWindow(host, all(), [&] {
              return host.logged->select<std::int64_t>([](auto db) { return countOf(db, "test__parents"); });
            }),
            1);
  // A consistent body commits with enforcement off: the parent moves before its child follows.
  inWindow(host, all(), [&] {
    return host.logged->transactionWithoutForeignKeys<void>([](auto db) -> Future<void> {
      co_await db->update("UPDATE test__parents SET id = 2 WHERE id = 1");
      co_await db->update("UPDATE test__items SET parent_id = 2 WHERE id = 10");
    });
  });
  // Later transactions enforce foreign keys again.
  EXPECT_THROW(inWindow(host, all(), [&] {
                 return host.logged->transaction<void>([](auto db) { return insertChild(db, 11, 99); });
               }),
               SqlError);
}

TEST_F(ExecutorTest, InASecondaryWindowOfflineWorkWaitsForTheHostsFileSwap) {
  TestWindow secondary{dir.path(), true};
  std::vector<Window*> both{&host, &secondary};
  open(host, DatabaseMode::offline);
  open(secondary, DatabaseMode::offline, both);
  auto oldDatabase = secondary.connections->offlineLoggingDatabase;

  async::Completer<void> gate;
  std::optional<Future<void>> running;
  std::optional<Future<void>> closing;
  std::optional<Future<std::int64_t>> queued;
  {
    async::Loop::Scope s(secondary.loop);
    // A transaction holds the offline lock; the close for the swap queues behind it, and so does the next one.
    running.emplace(secondary.logged->transaction<void>([&](auto db) -> Future<void> {
      co_await insertParent(db, 1);
      co_await gate.future();
    }));
    closing.emplace(secondary.connections->closeSecondaryOfflineDatabase());
    queued.emplace(secondary.logged->transaction<std::int64_t>([oldDatabase](auto db) -> Future<std::int64_t> {
      // It runs on the reopened connection, not on the one that was closed.
      if (db == oldDatabase) throw std::logic_error("ran on the closed connection");
      co_await insertParent(db, 2);
      co_return co_await countOf(db, "test__parents");
    }));
  }
  {
    async::Loop::Scope s(secondary.loop);
    gate.complete();
  }
  pump(both, *running);
  pump(both, *closing);
  EXPECT_FALSE(secondary.connections->offlineDatabase);
  for (int i = 0; i < 50; ++i) secondary.loop.runOnce();
  EXPECT_FALSE(queued->isCompleted());
  inWindow(secondary, both, [&] { return secondary.connections->openSecondaryOfflineDatabase(); });
  EXPECT_EQ(pump(both, *queued), 2);
  EXPECT_FALSE(secondary.connections->hostSwapCompleter);
}

}  // namespace
}  // namespace veltra::persistence::testing
