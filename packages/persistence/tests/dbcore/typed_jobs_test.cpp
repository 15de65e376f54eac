// The typed tables run on the database workers as jobs, inside the executor's transactions, over
// files that get the whole schema when they are opened.

#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/database_connection/joined_transaction.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/tables/authentication_controller__functional_groups.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/sql/executor.h"

namespace veltra::persistence::testing {
namespace {

using SqlExecutor = std::shared_ptr<platform::sql::QueryExecutor>;

Future<void> addGroup(std::shared_ptr<DatabaseHandle> db, std::int64_t id, std::string name) {
  std::function<void(const SqlExecutor&)> job = [id, name](const SqlExecutor& q) {
    AppDatabase(q).tables().functionalGroups()->insertRow(*q, FunctionalGroup{.id = Tsid(id), .name = name});
  };
  co_await db->write<void>(std::move(job));
}

Future<std::vector<std::string>> groupNames(std::shared_ptr<DatabaseHandle> db) {
  std::function<std::vector<std::string>(const SqlExecutor&)> job = [](const SqlExecutor& q) {
    std::vector<std::string> names;
    for (const auto& g : AppDatabase(q).tables().functionalGroups()->selectAll(*q)) names.push_back(g.name);
    std::sort(names.begin(), names.end());
    return names;
  };
  co_return co_await db->read<std::vector<std::string>>(std::move(job));
}

struct Stamp {
  std::optional<std::int64_t> transactionId;
  std::optional<std::string> versionHash;
};

class TypedJobsTest : public ::testing::Test {
 protected:
  TypedJobsTest() {
    async::testing::failOnUnhandledErrors();
    onChangeLogsCommitted() = [this](Tsid id) { handedToHost.push_back(id); };
    logIn(host, all());
    logIn(secondary, all());
  }
  ~TypedJobsTest() override {
    onChangeLogsCommitted() = nullptr;
    async::Zone::setRootErrorHandler({});
  }

  std::vector<Window*> all() { return {&host, &secondary}; }

  std::vector<std::string> names(Window& w) {
    return inWindow(w, all(), [&] { return w.logged->select<std::vector<std::string>>(groupNames); });
  }

  std::vector<Stamp> stamps() {
    auto rows = inWindow(host, all(), [&] {
      return host.unlogged->select<SqlRows>([](auto db) {
        return db->select(
            "SELECT transaction_id, version_hash FROM persistence__change_logs "
            "WHERE \"table\" = 'authentication_controller__functional_groups' ORDER BY id");
      });
    });
    std::vector<Stamp> out;
    for (const auto& r : rows.rows) out.push_back({r.integer("transaction_id"), r.text("version_hash")});
    return out;
  }

  TempDir dir;
  Window host{dir.path(), false, appDatabaseOpenSetup().run};
  Window secondary{dir.path(), true, appDatabaseOpenSetup().run};
  std::vector<Tsid> handedToHost;
};

TEST_F(TypedJobsTest, ANewFileGetsTheWholeSchemaWithForeignKeysOnTheWriter) {
  auto rows = inWindow(host, all(), [&] {
    return host.unlogged->select<SqlRows>([](auto db) -> Future<SqlRows> {
      std::function<SqlRows(const SqlExecutor&)> job = [](const SqlExecutor& q) {
        SqlRows out;
        auto fk = q->runSelect("PRAGMA foreign_keys");
        auto tables = q->runSelect("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        auto version = q->runSelect("PRAGMA user_version");
        SqlRow r;
        r.values = {platform::sql::asInt(fk.at(0)[0], "fk"), platform::sql::asInt(tables.at(0)[0], "tables"),
                    platform::sql::asInt(version.at(0)[0], "version")};
        out.rows.push_back(r);
        return out;
      };
      co_return co_await db->template write<SqlRows>(std::move(job));
    });
  });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(asInt(rows.rows[0].values[0]), 1) << "foreign keys on the writer";
  EXPECT_EQ(asInt(rows.rows[0].values[1]), 88);
  EXPECT_EQ(asInt(rows.rows[0].values[2]), 19);
}

TEST_F(TypedJobsTest, JobsOfBothWindowsAreStampedAtTheOutermostCommitOfTheirTransaction) {
  inWindow(host, all(), [&] {
    return host.logged->transaction<void>([](auto db) -> Future<void> {
      co_await addGroup(db, 1, "host a");
      co_await db->insert("INSERT INTO authentication_controller__functional_groups (id, name) VALUES (?, ?)",
                          sqlArgs(std::int64_t(2), std::string("host b")));
      co_await addGroup(db, 3, "host c");
    });
  });
  inWindow(secondary, all(), [&] {
    return secondary.logged->transaction<void>([](auto db) { return addGroup(db, 4, "secondary"); });
  });

  std::vector<std::string> expected{"host a", "host b", "host c", "secondary"};
  EXPECT_EQ(names(host), expected);
  EXPECT_EQ(names(secondary), expected);
  auto logs = stamps();
  ASSERT_EQ(logs.size(), 4u);
  ASSERT_EQ(host.intake->received.size(), 1u);
  ASSERT_EQ(handedToHost.size(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(logs[static_cast<std::size_t>(i)].transactionId, host.intake->received[0].toLong());
  EXPECT_EQ(logs[3].transactionId, handedToHost[0].toLong());
  for (const auto& s : logs) EXPECT_TRUE(s.versionHash && !s.versionHash->empty());
}

TEST_F(TypedJobsTest, AFailedJobUndoesOnlyItselfAndARolledBackTransactionUndoesItsJobs) {
  inWindow(host, all(), [&] {
    return host.logged->transaction<void>([](auto db) -> Future<void> {
      co_await addGroup(db, 1, "kept");
      bool failed = false;
      try {
        // The second insert breaks the unique name: the first one of the same job goes too.
        std::function<void(const SqlExecutor&)> job = [](const SqlExecutor& q) {
          auto table = AppDatabase(q).tables().functionalGroups();
          table->insertRow(*q, FunctionalGroup{.id = Tsid(2), .name = "undone"});
          table->insertRow(*q, FunctionalGroup{.id = Tsid(3), .name = "kept"});
        };
        co_await db->template write<void>(std::move(job));
      } catch (const SqlError&) {
        failed = true;
      }
      EXPECT_TRUE(failed);
    });
  });
  EXPECT_EQ(names(host), std::vector<std::string>{"kept"});

  EXPECT_THROW(inWindow(host, all(),
                        [&] {
                          return host.logged->transaction<void>([](auto db) -> Future<void> {
                            co_await addGroup(db, 5, "rolled back");
                            throw std::runtime_error("body failed");
                          });
                        }),
               std::runtime_error);
  EXPECT_EQ(names(secondary), std::vector<std::string>{"kept"});
  EXPECT_EQ(stamps().size(), 1u) << "no change log survives a rollback";
}

// Joined work for the test below: a job that fails after its first row, and a nested transaction whose body fails
// after its job succeeded.
Future<void> joinedJobFails(std::shared_ptr<DatabaseHandle> db) {
  std::function<void(const SqlExecutor&)> job = [](const SqlExecutor& q) {
    auto table = AppDatabase(q).tables().functionalGroups();
    table->insertRow(*q, FunctionalGroup{.id = Tsid(2), .name = "joined"});
    table->insertRow(*q, FunctionalGroup{.id = Tsid(3), .name = "before"});
  };
  co_await db->write<void>(std::move(job));
}

Future<void> joinedBodyFails(std::shared_ptr<DatabaseHandle> db) {
  std::function<Future<void>()> body = [db]() -> Future<void> {
    co_await addGroup(db, 2, "joined");
    throw std::runtime_error("body failed");
  };
  co_await db->transaction<void>(std::move(body));
}

Future<void> carryOnAfterJoined(std::shared_ptr<DatabaseHandle> db, Future<void> (*joined)(std::shared_ptr<DatabaseHandle>)) {
  co_await addGroup(db, 1, "before");
  try {
    co_await joiningOpenTransaction([&] { return joined(db); });
  } catch (const std::exception&) {
  }
  try {
    co_await addGroup(db, 9, "after");
  } catch (const std::exception&) {
  }
}

// Work that joined the transaction has no savepoint to undo it alone: when it fails, the transaction commits
// nothing, even where its caller carries on, and the next transaction runs as usual.
TEST_F(TypedJobsTest, AFailureOfWorkThatJoinedTheTransactionLeavesItUncommitted) {
  const std::vector<std::pair<const char*, Future<void> (*)(std::shared_ptr<DatabaseHandle>)>> cases = {
      {"a job", joinedJobFails}, {"a nested transaction", joinedBodyFails}};
  for (const auto& [name, joined] : cases) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(inWindow(host, all(), [&] {
      return host.logged->transaction<void>([joined = joined](auto db) { return carryOnAfterJoined(db, joined); });
    }));
    EXPECT_EQ(names(secondary), std::vector<std::string>{});
    EXPECT_EQ(stamps().size(), 0u);
  }
  inWindow(host, all(), [&] { return host.logged->transaction<void>([](auto db) { return addGroup(db, 4, "next"); }); });
  EXPECT_EQ(names(secondary), std::vector<std::string>{"next"});
}

TEST_F(TypedJobsTest, ReadJobsOutsideATransactionCannotWriteAndInsideOneSeeItsWrites) {
  EXPECT_THROW(inWindow(host, all(),
                        [&] {
                          return host.logged->select<void>([](auto db) -> Future<void> {
                            std::function<void(const SqlExecutor&)> job = [](const SqlExecutor& q) {
                              q->runInsert(
                                  "INSERT INTO authentication_controller__functional_groups (id, name) VALUES (9, 'x')",
                                  {});
                            };
                            co_await db->template read<void>(std::move(job));
                          });
                        }),
               SqlError);
  auto seen = inWindow(host, all(), [&] {
    return host.logged->transaction<std::vector<std::string>>([](auto db) -> Future<std::vector<std::string>> {
      co_await addGroup(db, 1, "uncommitted");
      co_return co_await groupNames(db);
    });
  });
  EXPECT_EQ(seen, std::vector<std::string>{"uncommitted"});
}

TEST_F(TypedJobsTest, TheOtherWindowHearsOfAJobsTablesOnlyAfterCommit) {
  std::vector<std::vector<std::string>> notices;
  async::StreamSubscription sub;
  {
    async::Loop::Scope s(host.loop);
    auto connection = std::dynamic_pointer_cast<SharedDatabaseConnection>(host.connections->offlineDatabase->executor());
    ASSERT_TRUE(connection);
    sub = connection->tableUpdates().listen([&](std::vector<std::string> t) { notices.push_back(t); });
  }
  EXPECT_THROW(inWindow(secondary, all(),
                        [&] {
                          return secondary.logged->transaction<void>([](auto db) -> Future<void> {
                            co_await addGroup(db, 1, "never");
                            throw std::runtime_error("rolled back");
                          });
                        }),
               std::runtime_error);
  EXPECT_TRUE(notices.empty());
  inWindow(secondary, all(), [&] {
    return secondary.logged->transaction<void>([](auto db) { return addGroup(db, 2, "committed"); });
  });
  ASSERT_FALSE(notices.empty());
  bool sawTable = false;
  for (const auto& n : notices) {
    sawTable |= std::find(n.begin(), n.end(), "authentication_controller__functional_groups") != n.end();
  }
  EXPECT_TRUE(sawTable);
  {
    async::Loop::Scope s(host.loop);
    sub.cancel().ignore();
  }
}

}  // namespace
}  // namespace veltra::persistence::testing
