#include "veltra/persistence/sync_controller/initial_sync/offline_changes_sender.h"
#include "veltra/persistence/sync_controller/refused_resend.h"

#include <algorithm>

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
  const std::int64_t total = co_await getTotalTransactionCount();
  const std::int64_t pages = (total + pageSize - 1) / pageSize;
  std::optional<Tsid> result;
  for (std::int64_t i = 1; i <= pages; ++i) {
    // Sent pages are deleted, so this is always the oldest transactions still waiting.
    PageResult page = co_await fetchChangeLogsPage(pageSize);
    if (page.changeLogs.empty()) break;
    const std::size_t transactions = page.transactionIds.size();
    const std::size_t logs = page.changeLogs.size();
    std::exception_ptr failure;
    try {
      auto sending = sendPage(page.changeLogs, i, pages);
      auto received = co_await sending;
      // Only what the backend took can be echoed back; a transaction dropped before sending never will be. The
      // last one sent is the last to be echoed, whatever its identifier.
      if (!received.empty()) result = received.back();
      if (sent) sent->keep(page.changeLogs);
      auto deleting = deleteByTransactionIds(page.transactionIds);
      co_await deleting;
      logger_.info("Successfully sent " + std::to_string(received.size()) + " and deleted " +
                   std::to_string(transactions) + " transactions (" + std::to_string(logs) + " change logs)");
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

Future<std::int64_t> OfflineChangesSender::getTotalTransactionCount() {
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> read = [](std::shared_ptr<DatabaseHandle> db) {
    return db->accessObject<PersistenceDao>()->countDistinctTransactions();
  };
  return executor_->selectByDatabaseMode<std::int64_t>(std::move(read), DatabaseMode::offline);
}

Future<OfflineChangesSender::PageResult> OfflineChangesSender::fetchChangeLogsPage(std::int64_t pageSize) {
  auto self = shared_from_this();
  std::function<Future<std::vector<ChangeLog>>(std::shared_ptr<DatabaseHandle>)> read =
      [pageSize](std::shared_ptr<DatabaseHandle> db) {
        return db->accessObject<PersistenceDao>()->fetchChangeLogsByTransactionPage(pageSize);
      };
  PageResult page;
  auto reading = executor_->selectByDatabaseMode<std::vector<ChangeLog>>(std::move(read), DatabaseMode::offline);
  page.changeLogs = co_await reading;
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
  auto sending = retry(attempt, pageRetry);
  co_return co_await sending;
}

Future<void> OfflineChangesSender::deleteByTransactionIds(std::vector<Tsid> ids) {
  auto self = shared_from_this();
  const std::size_t count = ids.size();
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> remove = [ids](std::shared_ptr<DatabaseHandle> db) {
    return db->accessObject<PersistenceDao>()->deleteChangeLogsByTransactionIds(ids);
  };
  auto removing = executor_->transactionByDatabaseMode<void>(std::move(remove));
  co_await removing;
  logger_.info("Deleted change logs for " + std::to_string(count) + " transactions");
}

}  // namespace veltra::persistence
