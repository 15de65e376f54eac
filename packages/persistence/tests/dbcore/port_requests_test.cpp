// A port reuses its request objects: each answer must reach its own caller, in the order sent, whatever the
// request before it in the same object did (failed, answered a different kind, or lost its caller's loop).

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/sql/executor.h"

namespace veltra::persistence::testing {
namespace {

template <class T>
void settle(async::Loop& loop, const std::vector<Future<T>>& futures) {
  loop.runUntil([&] {
    for (const auto& f : futures) {
      if (!f.isCompleted()) return false;
    }
    return true;
  });
}

std::string failureOf(const Future<void>& f) {
  try {
    f.result();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

class PortRequestsTest : public ::testing::Test {
 protected:
  PortRequestsTest() {
    async::testing::failOnUnhandledErrors();
    std::vector<Future<void>> opened{writer->open(file(), "port key")};
    settle(loop, opened);
    opened[0].result();
    std::vector<Future<PortResult>> made{
        writer->query(writerClient, "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL)", {})};
    settle(loop, made);
    made[0].result();
    opened = {reader->open(file(), "port key")};
    settle(loop, opened);
    opened[0].result();
  }
  ~PortRequestsTest() override {
    std::vector<Future<void>> closed{writer->shutdown(), reader->shutdown()};
    settle(loop, closed);
    async::Zone::setRootErrorHandler({});
  }
  std::string file() const { return (dir.path() / "requests.sqlite").string(); }

  TempDir dir;
  async::Loop loop;
  async::Loop::Scope scope{loop};
  std::shared_ptr<DatabasePort> writer = std::make_shared<DatabasePort>("requests writer", DatabasePort::Role::writer);
  std::shared_ptr<DatabasePort> reader = std::make_shared<DatabasePort>("requests reader", DatabasePort::Role::reader);
  std::uint64_t writerClient = writer->connect();
  std::uint64_t readerClient = reader->connect();
};

// Every kind of request, all sent before the first answer comes back and each failing or not in turn, so the
// same few objects carry answers of every kind and outcome one after the other.
TEST_F(PortRequestsTest, EveryAnswerReachesItsOwnCallerInTheOrderSent) {
  constexpr int kRounds = 60;
  auto fails = [](int i) { return i % 3 == 1; };
  std::vector<int> order;
  std::vector<Future<void>> all;
  std::vector<Future<std::int64_t>> ids;
  std::vector<Future<void>> jobs;
  std::vector<std::optional<std::int64_t>> jobSeen(kRounds);
  for (int i = 0; i < kRounds; ++i) {
    // An insert answered by its row id; a failing one repeats the first row's key.
    std::int64_t key = fails(i) ? 1 : i + 1;
    ids.push_back(writer->write(writerClient, "INSERT INTO t (k, v) VALUES (?, ?)",
                                sqlArgs(key, "row " + std::to_string(i)), true));
    ConnectionJob job = [i, refused = fails(i), seen = &jobSeen[static_cast<std::size_t>(i)]](
                            const std::shared_ptr<platform::sql::QueryExecutor>& q) {
      if (refused) throw SqlError("job " + std::to_string(i) + " refused");
      *seen = q->runSelect("SELECT COUNT(*) AS n FROM t").at(0).readInt("n");
    };
    jobs.push_back(writer->job(writerClient, job));
    all.push_back(jobs.back().then([&order, i] { order.push_back(i); }));
    all.back().ignore();
  }
  settle(loop, ids);
  settle(loop, all);
  std::int64_t inserted = 0;
  for (int i = 0; i < kRounds; ++i) {
    SCOPED_TRACE(i);
    auto at = static_cast<std::size_t>(i);
    if (fails(i)) {
      EXPECT_TRUE(ids[at].hasError());
      ids[at].ignore();
      EXPECT_EQ(failureOf(jobs[at]), "job " + std::to_string(i) + " refused");
      EXPECT_FALSE(jobSeen[at].has_value());
    } else {
      ++inserted;
      ASSERT_FALSE(ids[at].hasError());
      EXPECT_EQ(ids[at].result(), i + 1);
      EXPECT_EQ(failureOf(jobs[at]), "");
      // The writer runs in order: the job sees the inserts sent before it, no more.
      EXPECT_EQ(jobSeen[at], inserted);
    }
  }
  std::vector<int> succeeded;
  for (int i = 0; i < kRounds; ++i) {
    if (!fails(i)) succeeded.push_back(i);
  }
  EXPECT_EQ(order, succeeded);

  // Reads answered with rows: each its own row, text and all, after the failures above reused the objects.
  std::vector<Future<PortResult>> reads;
  for (int i = 0; i < kRounds; i += 5) {
    reads.push_back(reader->query(readerClient, "SELECT k, v FROM t WHERE k = ?", sqlArgs(std::int64_t(i + 1))));
  }
  settle(loop, reads);
  for (std::size_t n = 0; n < reads.size(); ++n) {
    int i = static_cast<int>(n) * 5;
    SCOPED_TRACE(i);
    auto rows = reads[n].result().rows;
    if (fails(i)) {
      EXPECT_TRUE(rows.empty());
    } else {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows.rows[0].text("v"), "row " + std::to_string(i));
    }
  }
}

// A caller's loop that goes while its answers are on their way (some queued on it, some sent after it went): its
// waiters are let go (no frame is kept, which the leak checker sees), and the objects those answers travelled in
// serve the next caller correctly.
TEST_F(PortRequestsTest, AnswersForALoopThatWentAreDroppedAndTheirObjectsServeTheNext) {
  auto released = std::make_shared<std::atomic<int>>(0);
  struct Guard {
    std::shared_ptr<std::atomic<int>> n;
    ~Guard() { ++*n; }
  };
  auto waiter = [](auto f, std::shared_ptr<std::atomic<int>> n) -> Future<void> {
    Guard g{n};
    co_await f;
  };
  auto noop = [](const std::shared_ptr<platform::sql::QueryExecutor>&) {};
  constexpr int kLost = 20;
  std::optional<async::Loop> gone;
  gone.emplace();
  {
    async::Loop::Scope goneScope{*gone};
    for (int i = 0; i < kLost; ++i) {
      async::unawaited(waiter(reader->query(readerClient, "SELECT ? AS n", sqlArgs(std::int64_t(i))), released));
    }
  }
  // Once this is answered, every answer above waits in the queue of the loop that will go.
  settle(loop, std::vector<Future<void>>{reader->job(readerClient, noop)});
  std::promise<void> go;
  {
    async::Loop::Scope goneScope{*gone};
    async::unawaited(waiter(reader->job(readerClient, [held = go.get_future().share()](const auto&) { held.wait(); }),
                            released));
    for (int i = 0; i < kLost; ++i) {
      async::unawaited(waiter(reader->query(readerClient, "SELECT ? AS n", sqlArgs(std::int64_t(i))), released));
    }
  }
  gone.reset();
  EXPECT_EQ(released->load(), kLost);
  go.set_value();
  std::vector<Future<PortResult>> next;
  for (int i = 0; i < 2 * kLost; ++i) {
    next.push_back(reader->query(readerClient, "SELECT ? AS n", sqlArgs(std::int64_t(100 + i))));
  }
  settle(loop, next);
  EXPECT_EQ(released->load(), 2 * kLost + 1);
  for (int i = 0; i < 2 * kLost; ++i) {
    EXPECT_EQ(next[static_cast<std::size_t>(i)].result().rows.rows.at(0).integer("n"), 100 + i);
  }
}

// A typed job answers through itself where the database object reaches a worker directly, and through the job
// path where interceptors or a transaction stand between: the same values and errors on every route.
TEST(TypedJobRoutesTest, ValuesAndErrorsAreTheSameOnEveryRoute) {
  async::testing::failOnUnhandledErrors();
  TempDir dir;
  Window w(dir.path(), false, [](std::shared_ptr<QueryExecutor> db) -> Future<void> {
    co_await createChangeLogTable(db);
    co_await db->runCustom("CREATE TABLE t (k INTEGER PRIMARY KEY)", {});
  });
  std::vector<Window*> all{&w};
  w.connections->setSessionCredentials(w.credentials->value);
  inWindow(w, all, [&] { return w.connections->createDatabaseConnection(DatabaseMode::offline); });
  using Job = std::function<std::int64_t(const std::shared_ptr<platform::sql::QueryExecutor>&)>;
  auto value = [](std::int64_t n) -> Job {
    return [n](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
      return q->runSelect("SELECT ? + COUNT(*) AS n FROM t", {n}).at(0).readInt("n");
    };
  };
  Job refused = [](const std::shared_ptr<platform::sql::QueryExecutor>&) -> std::int64_t {
    throw SqlError("typed job refused");
  };
  struct Route {
    const char* name;
    std::function<std::shared_ptr<DatabaseHandle>()> handle;
    bool inTransaction;
  };
  std::vector<Route> routes{{"straight to the worker", [&] { return w.connections->offlineDatabase; }, false},
                            {"through interceptors", [&] { return w.connections->offlineLoggingDatabase; }, false},
                            {"inside a transaction", [&] { return w.connections->offlineDatabase; }, true}};
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    auto db = route.handle();
    ASSERT_TRUE(db);
    auto run = [&](Job job, JobAccess access) -> Future<std::int64_t> {
      if (!route.inTransaction) {
        return access == JobAccess::read ? db->read<std::int64_t>(job) : db->write<std::int64_t>(job);
      }
      std::function<Future<std::int64_t>()> body = [db, job, access] {
        return access == JobAccess::read ? db->read<std::int64_t>(job) : db->write<std::int64_t>(job);
      };
      return db->transaction<std::int64_t>(body);
    };
    for (JobAccess access : {JobAccess::read, JobAccess::write}) {
      EXPECT_EQ(inWindow(w, all, [&] { return run(value(41), access); }), 41);
      std::string why;
      try {
        inWindow(w, all, [&] { return run(refused, access); });
      } catch (const std::exception& e) {
        why = e.what();
      }
      EXPECT_EQ(why, "typed job refused");
      EXPECT_EQ(inWindow(w, all, [&] { return run(value(7), access); }), 7);
    }
  }
  async::Zone::setRootErrorHandler({});
}

// The answer half of a typed job on its own: a job answered without having run fails instead of leaving its
// caller waiting, and an error handed to finish wins over a kept value.
TEST(TypedJobAnswerTest, AJobAnswersWithItsValueItsErrorOrThatItNeverRan) {
  async::Loop loop;
  async::Loop::Scope scope(loop);
  using Job = std::function<std::int64_t(const std::shared_ptr<platform::sql::QueryExecutor>&)>;
  struct Case {
    const char* name;
    bool run;
    const char* error;
    std::string expected;
  };
  std::vector<Case> cases{{"ran", true, nullptr, "42"},
                          {"ran and failed on the way back", true, "lost on the way", "lost on the way"},
                          {"never ran", false, nullptr, "The job was answered without running"},
                          {"never ran and failed", false, "no worker", "no worker"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<ReplyingJob> job(
        new detail::TypedJob<std::int64_t, Job>([](const std::shared_ptr<platform::sql::QueryExecutor>&) {
          return std::int64_t(42);
        }));
    auto future = static_cast<detail::ReplyBase&>(*job).future<std::int64_t>();
    if (c.run) job->run(nullptr);
    job->finish(c.error ? std::make_exception_ptr(SqlError(c.error)) : nullptr);
    ASSERT_TRUE(future.isCompleted());
    future.ignore();
    std::string outcome;
    try {
      outcome = std::to_string(future.result());
    } catch (const std::exception& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.expected);
  }
}

}  // namespace
}  // namespace veltra::persistence::testing
