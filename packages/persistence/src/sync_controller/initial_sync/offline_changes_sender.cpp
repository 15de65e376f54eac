#include "veltra/persistence/sync_controller/initial_sync/offline_changes_sender.h"
#include "veltra/persistence/sync_controller/refused_resend.h"

#include <algorithm>
#include <set>

#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/tables/persistence__change_logs.h"

namespace veltra::persistence {

namespace {

using platform::logging::errorText;
using platform::tsid::Tsid;

RetryOptions offlinePageAttempts() {
  RetryOptions options;
  options.maxAttempts = 2;
  return options;
}

}  // namespace

OfflineChangesSender::OfflineChangesSender(std::shared_ptr<DatabaseExecutor> executor,
                                           std::shared_ptr<BackendHttpRequests> requests,
                                           platform::logging::LogHub& logHub)
    : pageRetry(offlinePageAttempts()),
      executor_(std::move(executor)),
      requests_(std::move(requests)),
      logger_("OfflineChangesSender", logHub) {}

Future<std::optional<Tsid>> OfflineChangesSender::sendAllChanges(std::int64_t pageSize) {
  auto self = shared_from_this();
  if (pageSize < 1) throw std::invalid_argument("The page size must be at least 1, not " + std::to_string(pageSize));
  // The transactions passed over before are still pending, unsent.
  const auto held = static_cast<std::int64_t>(tooLarge_.size());
  const std::int64_t total = std::max<std::int64_t>(0, co_await getTotalTransactionCount() - held);
  const std::int64_t pages = (total + pageSize - 1) / pageSize;
  std::optional<Tsid> result;
  lastReceivedCount_ = 0;
  for (std::int64_t i = 1; i <= pages; ++i) {
    // Sent pages are deleted, so this is always the oldest transactions still waiting.
    PageResult page = co_await fetchChangeLogsPage(pageSize);
    if (page.changeLogs.empty()) break;
    const std::size_t transactions = page.transactionIds.size();
    const std::size_t logs = page.changeLogs.size();
    std::exception_ptr failure;
    try {
      auto ids = page.transactionIds;
      // Those passed over are not sent: their change logs stay, and nothing waits for the backend's word on them.
      auto logsSent = page.changeLogs;
      auto sending = sendPassingOverTooLarge(std::move(page), i, pages);
      auto received = co_await sending;
      // Only what the backend took can be echoed back; a transaction dropped before sending never will be. The
      // last one sent is the last to be echoed, whatever its identifier.
      if (!received.empty()) result = received.back();
      lastReceivedCount_ += static_cast<std::int64_t>(received.size());
      std::erase_if(ids, [this](const Tsid& id) { return tooLarge_.count(id) > 0; });
      std::erase_if(logsSent, [this](const ChangeLog& log) {
        return log.transactionId && tooLarge_.count(*log.transactionId) > 0;
      });
      if (sent) sent->keep(logsSent);
      auto deleting = deleteByTransactionIds(ids, received);
      co_await deleting;
      logger_.info("Successfully sent " + std::to_string(received.size()) + " and deleted " +
                   std::to_string(ids.size()) + " transactions (" + std::to_string(logs) + " change logs)");
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      logger_.severe("Failed to send page " + std::to_string(i) + "/" + std::to_string(pages) + " with " +
                     std::to_string(transactions) + " transactions: " + errorText(failure));
      std::rethrow_exception(failure);
    }
  }
  co_return result;
}

void OfflineChangesSender::passOver(Tsid transaction) {
  tooLarge_.insert(transaction);
  logger_.severe("Transaction " + transaction.toDecimal() +
                 " is too large to send; it stays on this device and the changes after it are sent");
}

Future<std::vector<Tsid>> OfflineChangesSender::sendPassingOverTooLarge(PageResult page, std::int64_t currentPart,
                                                                         std::int64_t totalParts) {
  auto self = shared_from_this();
  auto logs = std::move(page.changeLogs);
  auto without = [](std::vector<ChangeLog>& from, const Tsid& id) {
    std::erase_if(from, [&id](const ChangeLog& log) { return log.transactionId && *log.transactionId == id; });
  };
  // The device's own measure names the transaction: it is left out and the rest sent again.
  std::set<Tsid> left(page.transactionIds.begin(), page.transactionIds.end());
  for (;;) {
    std::optional<Tsid> named;
    try {
      co_return co_await sendPage(logs, currentPart, totalParts);
    } catch (const TransactionTooLargeException& e) {
      named = e.transaction();
    }
    // Refused by the backend with one transaction in the page: that one.
    if (!named && left.size() == 1) named = *left.begin();
    if (!named) break;
    passOver(*named);
    without(logs, *named);
    left.erase(*named);
    if (logs.empty()) co_return std::vector<Tsid>{};
  }
  // The backend refused the page without saying for which transaction (the event it would make is past the
  // bound): each goes alone, and those it refuses again are passed over. A transaction it took already counts once.
  std::vector<Tsid> received;
  for (const auto& id : page.transactionIds) {
    if (tooLarge_.count(id)) continue;
    std::vector<ChangeLog> one;
    for (const auto& log : logs) {
      if (log.transactionId && *log.transactionId == id) one.push_back(log);
    }
    if (one.empty()) continue;
    bool refused = false;
    try {
      auto took = co_await sendPage(std::move(one), currentPart, totalParts);
      received.insert(received.end(), took.begin(), took.end());
    } catch (const TransactionTooLargeException&) {
      refused = true;
    }
    if (refused) passOver(id);
  }
  co_return received;
}

Future<std::int64_t> OfflineChangesSender::getTotalTransactionCount() {
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> read = [](std::shared_ptr<DatabaseHandle> db) {
    return db->accessObject<PersistenceDao>()->countDistinctTransactions();
  };
  return executor_->selectByDatabaseMode<std::int64_t>(std::move(read), DatabaseMode::offline);
}

Future<OfflineChangesSender::PageResult> OfflineChangesSender::fetchChangeLogsPage(std::int64_t pageSize) {
  auto self = shared_from_this();
  std::function<Future<std::vector<ChangeLog>>(std::shared_ptr<DatabaseHandle>)> read =
      [size = pageSize + static_cast<std::int64_t>(tooLarge_.size())](std::shared_ptr<DatabaseHandle> db) {
        return db->accessObject<PersistenceDao>()->fetchChangeLogsByTransactionPage(size);
      };
  PageResult page;
  auto reading = executor_->selectByDatabaseMode<std::vector<ChangeLog>>(std::move(read), DatabaseMode::offline);
  page.changeLogs = co_await reading;
  // Those passed over are among the oldest: a page of them and pageSize more, without them.
  std::erase_if(page.changeLogs,
                [this](const ChangeLog& log) { return log.transactionId && tooLarge_.count(*log.transactionId) > 0; });
  // Row order is commit order, and within a transaction the order its operations were made: a later change sent
  // before an earlier one of the same row would be undone by it at the backend.
  std::stable_sort(page.changeLogs.begin(), page.changeLogs.end(),
                   [](const ChangeLog& a, const ChangeLog& b) { return a.id < b.id; });
  for (const auto& log : page.changeLogs) {
    if (!log.transactionId) continue;
    if (std::find(page.transactionIds.begin(), page.transactionIds.end(), *log.transactionId) ==
        page.transactionIds.end()) {
      page.transactionIds.push_back(*log.transactionId);
    }
  }
  if (static_cast<std::int64_t>(page.transactionIds.size()) > pageSize) {
    std::set<Tsid> later(page.transactionIds.begin() + pageSize, page.transactionIds.end());
    page.transactionIds.resize(static_cast<std::size_t>(pageSize));
    std::erase_if(page.changeLogs,
                  [&later](const ChangeLog& log) { return log.transactionId && later.count(*log.transactionId) > 0; });
  }
  co_return page;
}

Future<std::vector<Tsid>> OfflineChangesSender::sendPage(std::vector<ChangeLog> changeLogs, std::int64_t currentPart,
                                                         std::int64_t totalParts) {
  auto self = shared_from_this();
  logger_.info("Sending page " + std::to_string(currentPart) + "/" + std::to_string(totalParts) + " with " +
               std::to_string(changeLogs.size()) + " change logs");
  auto logs = std::make_shared<const std::vector<ChangeLog>>(std::move(changeLogs));
  auto requests = requests_;
  auto attempt = [requests, logs, currentPart, totalParts]() {
    return requests->sendOfflineChanges(*logs, currentPart, totalParts);
  };
  // The same page is as large the next time.
  RetryIf notTooLarge = [](const std::exception_ptr& e) {
    try {
      std::rethrow_exception(e);
    } catch (const TransactionTooLargeException&) {
      return false;
    } catch (...) {
      return true;
    }
  };
  auto sending = retry(attempt, pageRetry, notTooLarge);
  co_return co_await sending;
}

namespace {

// What the backend received is kept until its word on it; what it never got (nothing left to send) just goes.
Future<void> keepReceived(std::shared_ptr<DatabaseHandle> db, std::vector<Tsid> ids, std::vector<Tsid> received) {
  auto dao = db->accessObject<PersistenceDao>();
  co_await dao->moveChangeLogsToSent(received, 0);
  co_await dao->deleteChangeLogsByTransactionIds(ids);
}

}  // namespace

Future<void> OfflineChangesSender::deleteByTransactionIds(std::vector<Tsid> ids, std::vector<Tsid> received) {
  auto self = shared_from_this();
  const std::size_t count = ids.size();
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> remove =
      [ids, received](std::shared_ptr<DatabaseHandle> db) { return keepReceived(std::move(db), ids, received); };
  auto removing = executor_->transactionByDatabaseMode<void>(std::move(remove));
  co_await removing;
  logger_.info("Deleted change logs for " + std::to_string(count) + " transactions");
}

}  // namespace veltra::persistence
