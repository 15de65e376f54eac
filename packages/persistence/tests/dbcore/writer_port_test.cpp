// The writer's port: a transaction's statements are sent right behind its beginning, without waiting for it, so
// the port must keep them inside the transaction whatever the beginning's fate.

#include <gtest/gtest.h>

#include <future>

#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::persistence::testing {
namespace {

template <class T>
T done(async::Loop& loop, Future<T> f) {
  loop.runUntil([&] { return f.isCompleted(); });
  if constexpr (std::is_void_v<T>) {
    f.result();
  } else {
    return std::move(f.result());
  }
}

// The error a completed future failed with, or "" when it succeeded.
template <class T>
std::string failure(async::Loop& loop, Future<T> f) {
  loop.runUntil([&] { return f.isCompleted(); });
  try {
    f.result();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

class WriterPortTest : public ::testing::Test {
 protected:
  WriterPortTest() {
    async::testing::failOnUnhandledErrors();
    done(loop, port->open((dir.path() / "writer.sqlite").string(), "port key"));
    done(loop, port->query(setup, "CREATE TABLE t (v INTEGER NOT NULL)", {}));
  }
  ~WriterPortTest() override {
    done(loop, port->shutdown());
    async::Zone::setRootErrorHandler({});
  }

  std::int64_t rows() {
    auto r = done(loop, port->query(setup, "SELECT COUNT(*) AS n FROM t", {}));
    return *r.rows.rows.at(0).integer("n");
  }

  TempDir dir;
  async::Loop loop;
  async::Loop::Scope scope{loop};
  std::shared_ptr<DatabasePort> port = std::make_shared<DatabasePort>("writer port test", DatabasePort::Role::writer);
  std::uint64_t setup = port->connect();
};

TEST_F(WriterPortTest, WorkQueuedBehindAFailedBeginningFailsWithItsErrorAndNeverRunsOnItsOwn) {
  std::uint64_t client = port->connect();
  // All sent before any answer comes back, as a transaction does.
  auto begun = port->begin(client, "BEGIN NONSENSE");
  auto insert = port->query(client, "INSERT INTO t (v) VALUES (1)", {}, true);
  ConnectionJob write = [](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
    q->runInsert("INSERT INTO t (v) VALUES (2)", {});
  };
  auto job = port->job(client, write, true);
  SqlBatch batch;
  batch.push_back(BatchStatement{"INSERT INTO t (v) VALUES (3)", {}});
  auto batched = port->batch(client, batch, true);
  auto commit = port->finish(client, write, "COMMIT", true);

  std::string why = failure(loop, begun);
  ASSERT_NE(why, "");
  EXPECT_NE(why.find("syntax error"), std::string::npos) << why;
  EXPECT_EQ(failure(loop, insert), why);
  EXPECT_EQ(failure(loop, job), why);
  EXPECT_EQ(failure(loop, batched), why);
  EXPECT_EQ(failure(loop, commit), why);
  EXPECT_EQ(rows(), 0);

  // After letting go, the same client's next transaction runs as usual.
  done(loop, port->release(client));
  auto again = port->begin(client, "BEGIN IMMEDIATE");
  auto second = port->query(client, "INSERT INTO t (v) VALUES (4)", {}, true);
  auto finished = port->finish(client, {}, "COMMIT", true);
  done(loop, again);
  done(loop, second);
  done(loop, finished);
  EXPECT_EQ(rows(), 1);

  // A transaction's statement from a client that holds nothing is refused rather than committed on its own.
  std::uint64_t stray = port->connect();
  EXPECT_NE(failure(loop, port->query(stray, "INSERT INTO t (v) VALUES (5)", {}, true)), "");
  EXPECT_EQ(rows(), 1);
}

TEST_F(WriterPortTest, AnotherClientsTransactionQueuedBehindAHeldOneRunsWholeAfterIt) {
  std::uint64_t first = port->connect();
  std::uint64_t second = port->connect();
  done(loop, port->begin(first, "BEGIN IMMEDIATE"));
  // The second client's whole transaction is sent while the first one holds the writer.
  auto begun = port->begin(second, "BEGIN IMMEDIATE");
  auto insert = port->query(second, "INSERT INTO t (v) VALUES (2)", {}, true);
  auto count = port->query(second, "SELECT COUNT(*) AS n FROM t", {}, true);
  auto commit = port->finish(second, {}, "COMMIT", true);
  done(loop, port->query(first, "INSERT INTO t (v) VALUES (1)", {}, true));
  loop.runUntilIdle();
  EXPECT_FALSE(insert.isCompleted());
  done(loop, port->finish(first, {}, "ROLLBACK", true));
  done(loop, begun);
  done(loop, insert);
  // The first transaction's row was rolled back before the second one saw the table.
  EXPECT_EQ(*done(loop, count).rows.rows.at(0).integer("n"), 1);
  done(loop, commit);
  EXPECT_EQ(rows(), 1);
}

// A job alone is one transaction, a job inside a held one a savepoint of it: whichever way it fails, it leaves
// nothing of its own, takes nothing of its caller's with it, and leaves no transaction open for the next job to
// nest in. A job that joins the held transaction has no savepoint to undo it alone: its failure leaves the caller
// nothing but its rollback (whole, or to a savepoint of its own opened before), as when the engine rolled the
// whole transaction back. Rows are counted through a connection of their own, which sees only what was committed.
TEST_F(WriterPortTest, AFailingJobLeavesNothingOfItsOwnAndKeepsItsCallersWork) {
  done(loop, port->query(setup, "PRAGMA foreign_keys = ON", {}));
  done(loop, port->query(setup, "CREATE TABLE parent (id INTEGER PRIMARY KEY)", {}));
  done(loop, port->query(setup,
                         "CREATE TABLE child (parent INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)", {}));
  done(loop, port->query(setup,
                         "CREATE TRIGGER refuse BEFORE INSERT ON t WHEN NEW.v = 99 "
                         "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END",
                         {}));
  using Executor = std::shared_ptr<platform::sql::QueryExecutor>;
  auto insert = [](const Executor& q, int v) {
    q->runInsert("INSERT INTO t (v) VALUES (?)", {static_cast<std::int64_t>(v)});
  };
  auto committed = [&] {
    platform::sql::OpenOptions options;
    options.key = "port key";
    auto reader = platform::sql::Connection::open((dir.path() / "writer.sqlite").string(), options);
    std::vector<std::int64_t> values;
    for (const auto& row : reader->select("SELECT v FROM t ORDER BY v")) values.push_back(row.readInt("v"));
    return values;
  };
  ConnectionJob throws = [&](const Executor& q) {
    insert(q, 2);
    throw std::runtime_error("job failed");
  };
  ConnectionJob triggerRollsBack = [&](const Executor& q) {
    insert(q, 2);
    insert(q, 99);
  };
  ConnectionJob commitRefused = [&](const Executor& q) {
    insert(q, 2);
    q->runInsert("INSERT INTO child (parent) VALUES (7)", {});
  };
  ConnectionJob innerRolledBack = [&](const Executor& q) {
    insert(q, 2);
    auto tx = q->beginTransaction();
    insert(tx, 4);
    tx->rollback();
  };
  // Where the job runs: alone, between rows 1 and 3 of the caller's transaction, or also inside a savepoint the
  // caller opened after row 1 and rolls back to when the job fails, as a nested transaction does.
  enum class Held { no, transaction, savepoint };
  struct Case {
    const char* name;
    Held held;
    bool joins;
    ConnectionJob job;
    bool fails;
    bool callerGoesOn;  // the caller's row 3 and commit after the job's failure are let through
    std::vector<std::int64_t> left;
  };
  const std::vector<Case> cases = {
      {"thrown after a write", Held::no, false, throws, true, true, {}},
      {"thrown after a write, held", Held::transaction, false, throws, true, true, {1, 3}},
      {"whole transaction rolled back by a trigger", Held::no, false, triggerRollsBack, true, true, {}},
      {"whole transaction rolled back by a trigger, held", Held::transaction, false, triggerRollsBack, true, false, {}},
      {"commit refused by a deferred key", Held::no, false, commitRefused, true, true, {}},
      {"inner transaction rolled back", Held::no, false, innerRolledBack, false, true, {2}},
      {"inner transaction rolled back, held", Held::transaction, false, innerRolledBack, false, true, {1, 2, 3}},
      {"thrown after a write, joining with nothing open", Held::no, true, throws, true, true, {}},
      {"thrown after a write, joined", Held::transaction, true, throws, true, false, {}},
      {"thrown after a write, joined in a savepoint", Held::savepoint, true, throws, true, true, {1, 3}},
      {"whole transaction rolled back by a trigger, joined in a savepoint", Held::savepoint, true, triggerRollsBack,
       true, false, {}},
      {"inner transaction rolled back, joined", Held::transaction, true, innerRolledBack, false, true, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    done(loop, port->query(setup, "DELETE FROM t", {}));
    std::uint64_t client = port->connect();
    std::string why;
    if (c.held != Held::no) {
      done(loop, port->begin(client, "BEGIN IMMEDIATE"));
      done(loop, port->query(client, "INSERT INTO t (v) VALUES (1)", {}, true));
      if (c.held == Held::savepoint) done(loop, port->query(client, "SAVEPOINT caller", {}, true));
      why = failure(loop, port->job(client, c.job, true, c.joins));
      if (c.held == Held::savepoint) {
        if (!why.empty()) done(loop, port->query(client, "ROLLBACK TO caller", {}, true));
        done(loop, port->query(client, "RELEASE caller", {}, true));
      }
      std::string third = failure(loop, port->query(client, "INSERT INTO t (v) VALUES (3)", {}, true));
      std::string commit = failure(loop, port->finish(client, {}, "COMMIT", true));
      if (c.callerGoesOn) {
        EXPECT_EQ(third, "");
        EXPECT_EQ(commit, "");
      } else {
        // Refused with the job's own error, never run outside the transaction; the caller then rolls back.
        EXPECT_EQ(third, why);
        EXPECT_EQ(commit, why);
        done(loop, port->query(client, "ROLLBACK", {}, true));
        done(loop, port->release(client));
      }
    } else {
      why = failure(loop, port->job(client, c.job, false, c.joins));
    }
    EXPECT_EQ(why != "", c.fails) << why;
    EXPECT_EQ(committed(), c.left);
    done(loop, port->job(client, [&](const Executor& q) { insert(q, 5); }));
    EXPECT_EQ(committed().size(), c.left.size() + 1);
    port->disconnect(client);
  }
}

// A job may hold the last owner of its own port (a window that closes while its job runs): the port then goes
// on its worker's thread, and the job, the request queued behind it and the closing must still run on a live state.
TEST(WriterPortLifetime, PortReleasedByItsOwnJobFinishesItsQueue) {
  async::testing::failOnUnhandledErrors();
  TempDir dir;
  async::Loop loop;
  async::Loop::Scope scope{loop};
  auto holder = std::make_shared<std::shared_ptr<DatabasePort>>(
      std::make_shared<DatabasePort>("released port test", DatabasePort::Role::writer));
  auto& port = *holder;
  std::uint64_t client = port->connect();
  done(loop, port->open((dir.path() / "released.sqlite").string(), "port key"));
  done(loop, port->query(client, "CREATE TABLE t (v INTEGER NOT NULL)", {}));
  std::weak_ptr<DatabasePort> watch = port;
  auto sent = std::make_shared<std::promise<void>>();
  ConnectionJob last = [holder, queued = sent->get_future().share()](
                           const std::shared_ptr<platform::sql::QueryExecutor>& q) {
    q->runInsert("INSERT INTO t (v) VALUES (1)", {});
    queued.wait();
    holder->reset();
    q->runInsert("INSERT INTO t (v) VALUES (2)", {});
  };
  auto job = port->job(client, last);
  auto count = port->query(client, "SELECT COUNT(*) AS n FROM t", {});
  sent->set_value();  // the holder in the job is now the only owner
  done(loop, job);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(*done(loop, count).rows.rows.at(0).integer("n"), 2);
  async::Zone::setRootErrorHandler({});
}

}  // namespace
}  // namespace veltra::persistence::testing
