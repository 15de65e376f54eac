#pragma once
// Sends the transactions committed while offline to the backend in pages of whole transactions, oldest first,
// and deletes each page from the offline database once the backend has taken it. A page that fails stays,
// with every later one, for the next online sync. Only one page is held in memory at a time. A transaction too
// large for the backend to take is passed over: it stays in the offline database, unsent, and the pages after it
// go on.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "veltra/persistence/utils/retry.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

struct ChangeLog;
class SentTransactions;
class DatabaseExecutor;
class BackendHttpRequests;

class OfflineChangesSender : public std::enable_shared_from_this<OfflineChangesSender> {
 public:
  struct PageResult {
    std::vector<ChangeLog> changeLogs;
    // Distinct, in order of first occurrence.
    std::vector<platform::tsid::Tsid> transactionIds;
  };

  // `executor`: change logging off; every read and the deletions run on the offline database.
  OfflineChangesSender(std::shared_ptr<DatabaseExecutor> executor, std::shared_ptr<BackendHttpRequests> requests,
                       platform::logging::LogHub& logHub = platform::logging::LogHub::instance());

  // The identifier of the last transaction the backend received (the last committed of those sent), or none
  // when it received nothing. `pageSize` is the number of transactions per page.
  platform::async::Future<std::optional<platform::tsid::Tsid>> sendAllChanges(std::int64_t pageSize);
  // How many transactions the backend received over the last sendAllChanges.
  std::int64_t lastReceivedCount() const { return lastReceivedCount_; }

  // Two attempts per page, the second about 400 ms after the first; tests may replace the random source.
  RetryOptions pageRetry;
  // Where the sent transactions are kept until the backend's word on them; none keeps nothing.
  std::shared_ptr<SentTransactions> sent;

  // The transactions passed over as too large to send, from the first that was found: kept for as long as the
  // sender lives, so that no later online sync sends them again.
  const std::set<platform::tsid::Tsid>& tooLargeToSend() const { return tooLarge_; }
  // Transactions found too large elsewhere (by the online sending): passed over as well.
  void leaveUnsent(const std::set<platform::tsid::Tsid>& transactions) {
    tooLarge_.insert(transactions.begin(), transactions.end());
  }

 private:
  platform::async::Future<std::int64_t> getTotalTransactionCount();
  platform::async::Future<PageResult> fetchChangeLogsPage(std::int64_t pageSize);
  platform::async::Future<std::vector<platform::tsid::Tsid>> sendPage(std::vector<ChangeLog> changeLogs,
                                                                      std::int64_t currentPart,
                                                                      std::int64_t totalParts);
  // In one transaction: the page's change logs leave the pending ones; those of `received` are kept as sent.
  platform::async::Future<void> deleteByTransactionIds(std::vector<platform::tsid::Tsid> ids,
                                                       std::vector<platform::tsid::Tsid> received);
  // Sends the page, passing over each transaction too large to send; the transactions the backend received.
  platform::async::Future<std::vector<platform::tsid::Tsid>> sendPassingOverTooLarge(PageResult page,
                                                                                      std::int64_t currentPart,
                                                                                      std::int64_t totalParts);
  void passOver(platform::tsid::Tsid transaction);

  std::shared_ptr<DatabaseExecutor> executor_;
  std::shared_ptr<BackendHttpRequests> requests_;
  platform::logging::Logger logger_;
  std::set<platform::tsid::Tsid> tooLarge_;
  std::int64_t lastReceivedCount_ = 0;
};

}  // namespace veltra::persistence
