// The executor: connection choice and its refusals, nesting, each call form's value and error, the transaction without
// foreign keys, the host swap.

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
// A transaction's action writes a parent; a read only reads before it answers.
Future<void> stepOf(std::shared_ptr<DatabaseHandle> db, bool write, std::int64_t id) {
  if (write) {
    co_await insertParent(db, id);
  } else {
    co_await countOf(db, "test__parents");
  }
}
Future<std::vector<std::string>> answerAfterStep(std::shared_ptr<DatabaseHandle> db, bool write, std::int64_t id,
                                                 std::vector<std::string> names) {
  co_await stepOf(db, write, id);
  co_return names;
}
Future<std::vector<std::string>> failAfterStep(std::shared_ptr<DatabaseHandle> db, bool write, std::int64_t id) {
  co_await stepOf(db, write, id);
  throw std::out_of_range("after a step");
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

TEST_F(ExecutorTest, EveryCallFormHandsTheActionsValueOrErrorToTheCaller) {
  open(host, DatabaseMode::offline);
  using Names = std::vector<std::string>;
  using Action = std::function<Future<Names>(std::shared_ptr<DatabaseHandle>)>;
  struct Form {
    std::string name;
    bool transactional;
    std::function<Future<Names>(Action)> call;
  };
  auto e = host.logged;
  auto db = host.connections->offlineLoggingDatabase;
  std::vector<Form> forms{
      {"select", false, [e](Action a) { return e->select<Names>(std::move(a)); }},
      {"selectByDatabaseMode", false,
       [e](Action a) { return e->selectByDatabaseMode<Names>(std::move(a), DatabaseMode::offline); }},
      {"transaction", true, [e](Action a) { return e->transaction<Names>(std::move(a)); }},
      {"transaction of a body", true,
       [e, db](Action a) { return e->transaction<Names>(std::function<Future<Names>()>([a, db] { return a(db); })); }},
      {"transactionByDatabaseMode", true, [e](Action a) { return e->transactionByDatabaseMode<Names>(std::move(a)); }},
      {"transactionWithoutForeignKeys", true,
       [e](Action a) { return e->transactionWithoutForeignKeys<Names>(std::move(a)); }},
  };
  auto parents = [&] {
    return inWindow(host, all(), [&] {
      return e->select<std::int64_t>([](auto d) { return countOf(d, "test__parents"); });
    });
  };
  const Names names{"a first name long enough to live on the heap", "second"};
  std::int64_t nextId = 1;
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    bool write = form.transactional;
    std::int64_t id = nextId++;
    auto before = parents();
    EXPECT_EQ(inWindow(host, all(), [&] {
                return form.call([write, id, names](auto d) { return answerAfterStep(d, write, id, names); });
              }),
              names);
    EXPECT_EQ(parents(), before + (write ? 1 : 0));

    // A future that the action also keeps elsewhere still holds its value afterwards.
    auto kept = Future<Names>::value(names);
    EXPECT_EQ(inWindow(host, all(), [&] { return form.call([kept](auto) { return kept; }); }), names);
    EXPECT_EQ(kept.result(), names);

    // An error, thrown at once or after the action's first step, reaches the caller; a transaction's write goes.
    before = parents();
    EXPECT_THROW(inWindow(host, all(), [&] {
                   return form.call([](auto) -> Future<Names> { throw std::invalid_argument("at once"); });
                 }),
                 std::invalid_argument);
    std::int64_t failing = 1000 + id;
    try {
      inWindow(host, all(), [&] {
        return form.call([write, failing](auto d) { return failAfterStep(d, write, failing); });
      });
      ADD_FAILURE() << "the error was lost";
    } catch (const std::out_of_range& error) {
      EXPECT_STREQ(error.what(), "after a step");
    }
    EXPECT_EQ(parents(), before);
  }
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
