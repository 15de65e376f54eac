// Sending the changes made offline in pages against the backend stand-in, on a real encrypted offline database:
// page order and size, a refused page and the ones after it, a retried page, a transaction the backend already
// holds, transactions with nothing left to send, and one too large for the backend to take.

#include "initial_sync_support.h"

namespace veltra::persistence::testing {
namespace offline_pages_tests {

using namespace initial_sync_support;

class OfflinePagesTest : public StandInTest {
 protected:
  explicit OfflinePagesTest(std::vector<std::string> backendFlags = {}) : StandInTest(std::move(backendFlags)) {
    openOffline();
  }

  std::vector<std::int64_t> commitTags(int n, std::int64_t firstId = 601) {
    for (int i = 0; i < n; ++i) addTagOffline(firstId + i, "Tag " + std::to_string(firstId + i));
    auto pending = pendingTransactions();
    EXPECT_EQ(pending.size(), static_cast<std::size_t>(n));
    return pending;
  }
  std::optional<std::int64_t> sendAll(std::int64_t pageSize) {
    auto s = sender();
    auto sent = drive([&] { return s->sendAllChanges(pageSize); }, 1s);
    return sent ? std::optional<std::int64_t>(sent->toLong()) : std::nullopt;
  }
};

TEST_F(OfflinePagesTest, FivePendingTransactionsGoOutInThreePagesOldestFirst) {
  auto pending = commitTags(5);
  EXPECT_EQ(sendAll(2), pending.back());
  EXPECT_EQ(ownTransactionsAtBackend(), pending);
  EXPECT_TRUE(pendingTransactions().empty());
  EXPECT_EQ(messagesOf("OfflineChangesSender", "Sending page "),
            (std::vector<std::string>{"Sending page 1/3 with 2 change logs", "Sending page 2/3 with 2 change logs",
                                      "Sending page 3/3 with 1 change logs"}));
  EXPECT_EQ(messagesOf("OfflineChangesSender", "Successfully sent ").back(),
            "Successfully sent 1 and deleted 1 transactions (1 change logs)");
}

TEST_F(OfflinePagesTest, NothingPendingSendsNothing) {
  EXPECT_EQ(sendAll(2), std::nullopt);
  EXPECT_TRUE(messagesOf("OfflineChangesSender", "Sending page ").empty());
  EXPECT_TRUE(backendEvents().empty());
}

TEST_F(OfflinePagesTest, ARefusedPageStaysWithEveryLaterOneUntilTheNextRun) {
  auto pending = commitTags(5);
  // The first page passes; both attempts at the second are refused.
  setFaults({{"rules",
              {{{"kind", "status"}, {"status", 503}, {"path", "/r/v1/database/transactions/offline"}, {"after", 1},
                {"count", 2}}}}});
  auto s = sender();
  auto message = failureOf<std::exception>([&] { return s->sendAllChanges(2); }, 1s);
  EXPECT_NE(message.find("503"), std::string::npos) << message;
  EXPECT_EQ(ownTransactionsAtBackend(), (std::vector<std::int64_t>{pending[0], pending[1]}));
  EXPECT_EQ(pendingTransactions(), (std::vector<std::int64_t>{pending[2], pending[3], pending[4]}));
  auto failures = messagesOf("OfflineChangesSender", "Failed to send page ");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind("Failed to send page 2/3 with 2 transactions: " + message, 0), 0u) << failures[0];

  EXPECT_EQ(sendAll(2), pending.back());
  EXPECT_EQ(ownTransactionsAtBackend(), pending) << "every transaction once, in order";
  EXPECT_TRUE(pendingTransactions().empty());
}

TEST_F(OfflinePagesTest, AFailedFirstAttemptIsSentOnceMoreAndCountsOnce) {
  struct Case {
    const char* name;
    const char* kind;
  };
  std::int64_t nextId = 601;
  std::vector<std::int64_t> all;
  for (const Case& c : {Case{"refused", "status"}, Case{"answer lost", "drop"}}) {
    SCOPED_TRACE(c.name);
    auto pending = commitTags(2, nextId);
    nextId += 2;
    setFaults({{"rules", {{{"kind", c.kind}, {"status", 503}, {"path", "/r/v1/database/transactions/offline"}, {"count", 1}}}}});
    EXPECT_EQ(sendAll(10), pending.back());
    all.insert(all.end(), pending.begin(), pending.end());
    EXPECT_EQ(ownTransactionsAtBackend(), all);
    EXPECT_TRUE(pendingTransactions().empty());
  }
}

TEST_F(OfflinePagesTest, ATransactionTheBackendAlreadyAcceptedGoesOutAgainAndCountsOnce) {
  auto pending = commitTags(1);
  // As after an online send whose answer was lost: the backend holds the transaction, its change logs are kept.
  std::function<Future<std::vector<ChangeLog>>(std::shared_ptr<DatabaseHandle>)> read = [](std::shared_ptr<DatabaseHandle> db) {
    return db->accessObject<PersistenceDao>()->fetchChangeLogsByTransactionPage(1);
  };
  auto logs = drive([&] { return host.unlogged->selectByDatabaseMode<std::vector<ChangeLog>>(read, DatabaseMode::offline); });
  drive([&] { return requests->sendOnlineChanges(logs); });
  EXPECT_THROW(drive([&] { return requests->sendOnlineChanges(logs); }), TransactionAlreadyAcceptedException)
      << "the backend answers 20180 for it now";

  EXPECT_EQ(sendAll(10), pending.back());
  EXPECT_TRUE(pendingTransactions().empty());
  EXPECT_EQ(ownTransactionsAtBackend(), pending);
}

TEST_F(OfflinePagesTest, TransactionsGoOutInCommitOrderWhenTheClockWasSetBackBetweenThem) {
  std::int64_t tag = 701;
  for (std::int64_t pageSize : {1, 2, 10}) {
    SCOPED_TRACE("page size " + std::to_string(pageSize));
    const std::vector<std::string> renames{"first " + std::to_string(tag), "second " + std::to_string(tag),
                                           "third " + std::to_string(tag)};
    addTagOffline(tag, renames[0]);
    for (std::size_t i = 1; i < renames.size(); ++i) {
      commitOffline("UPDATE tags__tags SET display_name = '" + renames[i] + "' WHERE id = " + std::to_string(tag));
    }
    auto committed = pendingTransactions();
    ASSERT_EQ(committed.size(), 3u);
    // As if each commit came after a restart with the clock set back: the identifiers fall in commit order.
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> swap = [committed](std::shared_ptr<DatabaseHandle> db) {
      return db->update("UPDATE persistence__change_logs SET transaction_id = CASE transaction_id WHEN " +
                        std::to_string(committed[0]) + " THEN " + std::to_string(committed[2]) + " WHEN " +
                        std::to_string(committed[2]) + " THEN " + std::to_string(committed[0]) +
                        " ELSE transaction_id END");
    };
    drive([&] { return host.unlogged->transactionByDatabaseMode<std::int64_t>(swap); });
    const std::vector<std::int64_t> commitOrder{committed[2], committed[1], committed[0]};

    // The last one sent is the one whose echo ends the initial sync.
    EXPECT_EQ(sendAll(pageSize), commitOrder.back());
    EXPECT_TRUE(pendingTransactions().empty());
    std::vector<std::int64_t> sent;
    std::vector<std::string> names;
    for (const auto& e : backendEvents()) {
      // A refused transaction comes back as an error event, without changes.
      if (e["header"].value("originDeviceId", "") != device.deviceId || !e.contains("payload")) continue;
      for (const auto& change : e["payload"]) {
        const auto& record = change["payload"];
        const auto& key = record["primaryKey"]["id"];
        if (key.is_string() ? key.get<std::string>() != std::to_string(tag) : key != tag) continue;
        sent.push_back(e["header"]["originTransactionId"].get<std::int64_t>());
        names.push_back(record["fields"]["display_name"].get<std::string>());
      }
    }
    EXPECT_EQ(sent, commitOrder);
    EXPECT_EQ(names, renames) << "the backend ends with the last name";
    ++tag;
  }
}

TEST_F(OfflinePagesTest, ATransactionWithNothingLeftToSendIsDeletedAndNeverReportedAsSent) {
  addTagOffline(601, "Kept");
  // Writes every column with the value it has: its change log holds no change.
  commitOffline("UPDATE tags__tags SET display_name = display_name WHERE id = 601");
  auto pending = pendingTransactions();
  ASSERT_EQ(pending.size(), 2u);
  // The greater identifier never reaches the backend, so it is not the one whose echo the controller awaits.
  EXPECT_EQ(sendAll(2), pending.front());
  EXPECT_TRUE(pendingTransactions().empty());
  EXPECT_EQ(ownTransactionsAtBackend(), std::vector<std::int64_t>{pending.front()});

  commitOffline("UPDATE tags__tags SET display_name = display_name WHERE id = 601");
  ASSERT_EQ(pendingTransactions().size(), 1u);
  EXPECT_EQ(sendAll(2), std::nullopt);
  EXPECT_TRUE(pendingTransactions().empty());
}

// The stand-in takes transactions of at most 64 KiB here, so that one too large stays small.
class TooLargeOfflinePagesTest : public OfflinePagesTest {
 protected:
  TooLargeOfflinePagesTest() : OfflinePagesTest({"--max-transaction-bytes", "65536"}) {}
};

// The backend refuses the page for one transaction without saying which: the device finds it, keeps it unsent,
// and the other transactions of its page and the pages after it go on. The next online sync sends it no more.
TEST_F(TooLargeOfflinePagesTest, ATransactionTooLargeToTakeIsPassedOverKeptAndNotSentAgain) {
  struct Case {
    const char* name;
    int large;  // which of the five transactions is too large
  };
  for (const Case& c : {Case{"in the middle of the first page", 1}, Case{"alone in the last page", 4}}) {
    SCOPED_TRACE(c.name);
    const std::int64_t first = 601 + 10 * c.large;
    for (int i = 0; i < 5; ++i) {
      addTagOffline(first + i, i == c.large ? std::string(80 * 1024, static_cast<char>('a' + c.large)) : "Tag " + std::to_string(first + i));
    }
    auto pending = pendingTransactions();
    ASSERT_EQ(pending.size(), 5u);
    auto large = pending[static_cast<std::size_t>(c.large)];
    std::vector<std::int64_t> others;
    for (auto id : pending) {
      if (id != large) others.push_back(id);
    }

    auto atBackend = ownTransactionsAtBackend();
    atBackend.insert(atBackend.end(), others.begin(), others.end());
    auto s = sender();
    auto sent = drive([&] { return s->sendAllChanges(2); }, 1s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->toLong(), others.back());
    EXPECT_EQ(ownTransactionsAtBackend(), atBackend);
    EXPECT_EQ(pendingTransactions(), std::vector<std::int64_t>{large}) << "the large one is kept, the rest deleted";
    EXPECT_EQ(s->tooLargeToSend(), std::set<Tsid>{Tsid(large)});

    // The next online sync of this session: nothing goes out, the large one stays.
    const auto pagesBefore = messagesOf("OfflineChangesSender", "Sending page ").size();
    EXPECT_EQ(drive([&] { return s->sendAllChanges(2); }, 1s), std::nullopt);
    EXPECT_EQ(messagesOf("OfflineChangesSender", "Sending page ").size(), pagesBefore);
    EXPECT_EQ(pendingTransactions(), std::vector<std::int64_t>{large});
    // Cleared for the next case.
    commitOffline("DELETE FROM persistence__change_logs");
  }
}

}  // namespace offline_pages_tests
}  // namespace veltra::persistence::testing
