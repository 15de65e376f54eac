#pragma once
// Sends the transactions committed while offline to the backend in pages of whole transactions, oldest first,
// and deletes each page from the offline database once the backend has taken it. A page that fails stays,
// with every later one, for the next online sync. Only one page is held in memory at a time.

#include <cstdint>
#include <memory>
#include <optional>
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

  // Two attempts per page, the second about 400 ms after the first; tests may replace the random source.
  RetryOptions pageRetry;
  // Where the sent transactions are kept until the backend's word on them; none keeps nothing.
  std::shared_ptr<SentTransactions> sent;

 private:
  platform::async::Future<std::int64_t> getTotalTransactionCount();
  platform::async::Future<PageResult> fetchChangeLogsPage(std::int64_t pageSize);
  platform::async::Future<std::vector<platform::tsid::Tsid>> sendPage(std::vector<ChangeLog> changeLogs,
                                                                      std::int64_t currentPart,
                                                                      std::int64_t totalParts);
  platform::async::Future<void> deleteByTransactionIds(std::vector<platform::tsid::Tsid> ids);

  std::shared_ptr<DatabaseExecutor> executor_;
  std::shared_ptr<BackendHttpRequests> requests_;
  platform::logging::Logger logger_;
};

}  // namespace veltra::persistence
