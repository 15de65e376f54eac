// The synchronisation's bookkeeping on a real encrypted file: the sync-state row and the change-log reads,
// pages and deletes the sender and the squash rely on.

#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::persistence::testing {
namespace {

class PersistenceDaoTest : public DaoTest {
 protected:
  // A change log; a null transaction stays unstamped.
  void addLog(std::int64_t id, std::optional<std::int64_t> tx, std::string kind, std::string table = "tags__tags",
              std::string key = R"({"id":1})", std::optional<std::int64_t> squashedAt = std::nullopt) {
    plainSql("INSERT INTO persistence__change_logs (id, kind, \"table\", transaction_id, object_primary_key, changes, "
             "schema_version, squashed_at) VALUES (?, ?, ?, ?, ?, '{}', 19, ?)",
             sqlArgs(id, kind, table, tx ? SqlValue(*tx) : SqlValue(nullptr), key,
                     squashedAt ? SqlValue(*squashedAt) : SqlValue(nullptr)));
  }
  std::vector<std::int64_t> ids(const std::vector<ChangeLog>& logs) {
    std::vector<std::int64_t> out;
    for (const auto& l : logs) out.push_back(l.id);
    return out;
  }
};

TEST_F(PersistenceDaoTest, TheSyncStateRowIsCreatedOnceAndUpdatedInPlace) {
  // The opening step made the row already.
  EXPECT_EQ(read<PersistenceDao>([](auto dao) { return dao->getLastUserSyncEventId(); }), 0);
  transaction<PersistenceDao>([](auto dao) { return dao->updateLastUserEventId(41); });
  transaction<PersistenceDao>([](auto dao) { return dao->insertDefaultIfNotExists(); });
  EXPECT_EQ(read<PersistenceDao>([](auto dao) { return dao->getLastUserSyncEventId(); }), 41);

  sql("DELETE FROM last_user_sync_events");
  transaction<PersistenceDao>([](auto dao) { return dao->updateLastUserEventId(5); });
  EXPECT_EQ(count("last_user_sync_events"), 0) << "no row, no change and no failure";
  EXPECT_THROW(read<PersistenceDao>([](auto dao) { return dao->getLastUserSyncEventId(); }), SqlError);
  transaction<PersistenceDao>([](auto dao) { return dao->insertDefaultIfNotExists(); });
  EXPECT_EQ(read<PersistenceDao>([](auto dao) { return dao->getLastUserSyncEventId(); }), 0);
  EXPECT_EQ(count("persistence__change_logs", "\"table\" = 'last_user_sync_events'"), 0);
}

TEST_F(PersistenceDaoTest, ReadsSeeOnlyCommittedUpdatesAndPagesTakeWholeTransactions) {
  addLog(1, 5, "INSERT");
  addLog(2, 5, "UPDATE");
  addLog(3, 7, "UPDATE", "tags__tags", R"({"id":2})", 100);
  addLog(4, std::nullopt, "UPDATE");
  addLog(5, 9, "UPDATE", "tags__tags", R"({"id":1})", 200);
  addLog(6, 9, "DELETE");

  struct Case {
    const char* name;
    std::function<Future<std::vector<ChangeLog>>(std::shared_ptr<PersistenceDao>)> run;
    std::vector<std::int64_t> expected;
  };
  std::vector<Case> cases{
      {"updates after 0", [](auto dao) { return dao->getUpdatesAfterId(0); }, {2, 3, 5}},
      {"updates after 2", [](auto dao) { return dao->getUpdatesAfterId(2); }, {3, 5}},
      {"page of 2", [](auto dao) { return dao->fetchChangeLogsByTransactionPage(2); }, {1, 2, 3}},
      {"the same page again", [](auto dao) { return dao->fetchChangeLogsByTransactionPage(2); }, {1, 2, 3}},
      {"page of 10", [](auto dao) { return dao->fetchChangeLogsByTransactionPage(10); }, {1, 2, 3, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(read<PersistenceDao>(c.run)), c.expected);
  }
  EXPECT_EQ(read<PersistenceDao>([](auto dao) { return dao->countDistinctTransactions(); }), 3);
  auto squashed = read<PersistenceDao>([](auto dao) { return dao->getLastUpdateChangeLogSquashed(); });
  ASSERT_TRUE(squashed);
  EXPECT_EQ(squashed->id, 5);

  struct Before {
    const char* name;
    Json key;
    std::int64_t schema, before;
    std::optional<std::int64_t> expected;
  };
  for (const auto& c : std::vector<Before>{{"latest before 6", Json{{"id", 1}}, 19, 6, 5},
                                           {"unstamped skipped", Json{{"id", 1}}, 19, 5, 2},
                                           {"other key", Json{{"id", 2}}, 19, 6, 3},
                                           {"other schema", Json{{"id", 1}}, 18, 6, std::nullopt},
                                           {"nothing before", Json{{"id", 1}}, 19, 2, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto got = read<PersistenceDao>(
        [c](auto dao) { return dao->getLastRecordUpdateBeforeId("tags__tags", c.key, c.schema, c.before); });
    EXPECT_EQ(got ? std::optional<std::int64_t>(got->id) : std::nullopt, c.expected);
  }
}

TEST_F(PersistenceDaoTest, PagesTakeTheEarliestCommittedTransactionsWhateverTheirIdentifiers) {
  // Committed as 9, then 5, then 7: the clock was set back between two sessions, so later identifiers are smaller.
  addLog(1, 9, "INSERT");
  addLog(2, 9, "UPDATE");
  addLog(3, 5, "UPDATE");
  addLog(4, 7, "UPDATE");
  addLog(5, 7, "DELETE");
  addLog(6, std::nullopt, "UPDATE");

  struct Case {
    std::int64_t pageSize;
    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> transactions;
  };
  for (const auto& c : std::vector<Case>{{1, {1, 2}, {9, 9}},
                                         {2, {1, 2, 3}, {9, 9, 5}},
                                         {10, {1, 2, 3, 4, 5}, {9, 9, 5, 7, 7}}}) {
    SCOPED_TRACE("page of " + std::to_string(c.pageSize));
    auto page = read<PersistenceDao>([&c](auto dao) { return dao->fetchChangeLogsByTransactionPage(c.pageSize); });
    EXPECT_EQ(ids(page), c.ids);
    std::vector<std::int64_t> transactions;
    for (const auto& l : page) transactions.push_back(l.transactionId ? l.transactionId->toLong() : -1);
    EXPECT_EQ(transactions, c.transactions);
  }
}

TEST_F(PersistenceDaoTest, TheStoredKeyTextIsComparedAndWritesTouchOnlyTheirRows) {
  addLog(1, 5, "UPDATE", "tags__tags", R"({"a":1,"b":2})");
  auto inOrder = read<PersistenceDao>(
      [](auto dao) { return dao->getLastRecordUpdateBeforeId("tags__tags", Json{{"a", 1}, {"b", 2}}, 19, 9); });
  auto otherOrder = read<PersistenceDao>(
      [](auto dao) { return dao->getLastRecordUpdateBeforeId("tags__tags", Json{{"b", 2}, {"a", 1}}, 19, 9); });
  EXPECT_TRUE(inOrder.has_value());
  EXPECT_FALSE(otherOrder.has_value());

  auto changed = transaction<PersistenceDao>([](auto dao) {
    return dao->updateChangeLogChangesAndVersionHash(1, Json{{"name", {{"oldValue", "x"}, {"newValue", "y"}}}},
                                                     std::string("abc"), core::DateTime(std::chrono::microseconds(7)));
  });
  EXPECT_EQ(changed, 1);
  auto rows = sql("SELECT changes, version_hash, squashed_at, kind, object_primary_key FROM persistence__change_logs");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Json::parse(*rows.rows[0].text("changes"))["name"]["newValue"], "y");
  EXPECT_EQ(*rows.rows[0].text("version_hash"), "abc");
  EXPECT_EQ(*rows.rows[0].integer("squashed_at"), 7);
  EXPECT_EQ(*rows.rows[0].text("object_primary_key"), R"({"a":1,"b":2})");

  addLog(2, 6, "UPDATE");
  addLog(3, 6, "UPDATE");
  addLog(4, 8, "UPDATE");
  transaction<PersistenceDao>([](auto dao) -> Future<void> {
    co_await dao->deleteChangeLogsByIds(std::vector<std::int64_t>());
    co_await dao->deleteChangeLogsByTransactionIds(std::vector<Tsid>());
    co_await dao->deleteChangeLogsByIds(std::vector<std::int64_t>(1, 1));
    co_await dao->deleteChangeLogsByTransactionIds(std::vector<Tsid>(1, Tsid(6)));
  });
  EXPECT_EQ(count("persistence__change_logs"), 1);
  EXPECT_EQ(count("persistence__change_logs", "id = 4"), 1);
}

}  // namespace
}  // namespace veltra::persistence::testing
