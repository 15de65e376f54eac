#include <gtest/gtest.h>

#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace sql = veltra::platform::sql;

namespace {

std::int64_t count(sql::QueryExecutor& e) { return e.runSelect("SELECT count(*) AS n FROM t;")[0].readInt("n"); }

struct Fixture : ::testing::Test {
  std::shared_ptr<sql::Connection> c = sql::Connection::openInMemory();
  std::shared_ptr<sql::QueryExecutor> e = sql::connectionExecutor(c);
  Fixture() { c->execute("CREATE TABLE t (v INTEGER UNIQUE);"); }
};

// Records the calls it sees, under its own name.
struct Recorder : sql::QueryInterceptor {
  Recorder(std::string n, std::vector<std::string>& log) : name(std::move(n)), log(log) {}
  std::string name;
  std::vector<std::string>& log;
  std::vector<sql::Row> runSelect(sql::QueryExecutor& e, const std::string& s, const sql::Args& a) override {
    log.push_back(name + ":select");
    return e.runSelect(s, a);
  }
  std::int64_t runInsert(sql::QueryExecutor& e, const std::string& s, const sql::Args& a) override {
    log.push_back(name + ":insert");
    return e.runInsert(s, a);
  }
  std::shared_ptr<sql::TransactionExecutor> beginTransaction(sql::QueryExecutor& p) override {
    log.push_back(name + ":begin");
    return p.beginTransaction();
  }
  void commitTransaction(sql::TransactionExecutor& inner) override {
    log.push_back(name + ":commit" + std::to_string(inner.depth()));
    inner.commit();
  }
};

}  // namespace

using SqlExecutor = Fixture;

TEST_F(SqlExecutor, NestedTransactionsAreSavepoints) {
  auto outer = e->beginTransaction();
  outer->runInsert("INSERT INTO t VALUES (1);", {});
  auto inner = outer->beginTransaction();
  EXPECT_EQ(inner->depth(), 2);
  inner->runInsert("INSERT INTO t VALUES (2);", {});
  EXPECT_THROW(outer->runInsert("INSERT INTO t VALUES (9);", {}), sql::SqlError) << "outer used while inner open";
  inner->rollback();
  auto kept = outer->beginTransaction();
  kept->runInsert("INSERT INTO t VALUES (3);", {});
  kept->commit();
  outer->commit();
  EXPECT_EQ(count(*e), 2);
  EXPECT_FALSE(c->inTransaction());
  EXPECT_THROW(outer->commit(), sql::SqlError);
  EXPECT_THROW(outer->runSelect("SELECT 1;"), sql::SqlError);
}

TEST_F(SqlExecutor, InTransactionRollsBackWhenTheBodyThrows) {
  EXPECT_THROW(sql::inTransaction(*e,
                                  [](sql::QueryExecutor& tx) {
                                    tx.runInsert("INSERT INTO t VALUES (1);", {});
                                    throw std::runtime_error("body failed");
                                  }),
               std::runtime_error);
  EXPECT_EQ(count(*e), 0);
  EXPECT_FALSE(c->inTransaction());
  auto n = sql::inTransaction(*e, [](sql::QueryExecutor& tx) {
    tx.runInsert("INSERT INTO t VALUES (1);", {});
    return count(tx);
  });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(count(*e), 1);
}

TEST_F(SqlExecutor, BatchIsAllOrNothing) {
  sql::Batch bad = {{"INSERT INTO t VALUES (?);", {{std::int64_t{1}}, {std::int64_t{2}}}},
                    {"INSERT INTO t VALUES (?);", {{std::int64_t{1}}}}};
  EXPECT_THROW(e->runBatched(bad), sql::SqlError);
  EXPECT_EQ(count(*e), 0);
  e->runBatched({{"INSERT INTO t VALUES (?);", {{std::int64_t{1}}, {std::int64_t{2}}}}});
  EXPECT_EQ(count(*e), 2);
  // Inside a transaction a failing batch undoes only itself.
  auto tx = e->beginTransaction();
  tx->runInsert("INSERT INTO t VALUES (5);", {});
  EXPECT_THROW(tx->runBatched(bad), sql::SqlError);
  tx->commit();
  EXPECT_EQ(count(*e), 3);
}

TEST_F(SqlExecutor, FirstInterceptorIsInnermost) {
  std::vector<std::string> log;
  auto a = std::make_shared<Recorder>("A", log);
  auto b = std::make_shared<Recorder>("B", log);
  auto wrapped = sql::interceptAll(e, {a, b});
  wrapped->runSelect("SELECT 1;");
  EXPECT_EQ(log, (std::vector<std::string>{"B:select", "A:select"}));

  log.clear();
  auto tx = wrapped->beginTransaction();
  EXPECT_TRUE(tx->isTransaction());
  tx->runInsert("INSERT INTO t VALUES (1);", {});
  auto nested = tx->beginTransaction();
  nested->commit();
  tx->commit();
  EXPECT_EQ(log, (std::vector<std::string>{"B:begin", "A:begin", "B:insert", "A:insert", "B:begin", "A:begin",
                                           "B:commit2", "A:commit2", "B:commit1", "A:commit1"}));
  EXPECT_EQ(count(*e), 1);

  // Wrapping a transaction's executor gives a transaction executor.
  auto plainTx = e->beginTransaction();
  auto wrappedTx = sql::intercept(plainTx, a);
  EXPECT_TRUE(wrappedTx->isTransaction());
  std::static_pointer_cast<sql::TransactionExecutor>(wrappedTx)->rollback();
  EXPECT_FALSE(c->inTransaction());

  log.clear();
  sql::interceptAll(e, {})->runSelect("SELECT 1;");
  EXPECT_TRUE(log.empty());
}
