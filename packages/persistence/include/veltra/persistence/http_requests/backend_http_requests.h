#pragma once
// The client side of the backend's database API under "/r/v1/database": local change logs sent as one online
// transaction or as offline pages, missing user events, snapshot information and the snapshot download, and
// identifiers for rows whose identity the backend decides. Bodies are written in member order with every
// integer exact. An instance keeps no state beyond its collaborators; any number of requests may run at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/persistence/database/exceptions/exceptions.h"
#include "veltra/persistence/id_generator/identity_values.h"
#include "veltra/persistence/snapshot.h"
#include "veltra/persistence/sync_controller/events/database_user_event.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence {

struct ChangeLog;

// The backend already holds the transaction (error code 20180).
class TransactionAlreadyAcceptedException : public PersistenceException {
 public:
  TransactionAlreadyAcceptedException() : PersistenceException("The transaction was already accepted") {}
};

// A transaction past the size the backend takes (kMaxTransactionBytes; the backend's code 20190): sending it again
// can never succeed.
class TransactionTooLargeException : public PersistenceException {
 public:
  explicit TransactionTooLargeException(std::string message, std::optional<platform::tsid::Tsid> transaction = {})
      : PersistenceException(std::move(message)), transaction_(transaction) {}
  // The transaction, when the device found it too large itself; a page the backend refused does not say which.
  const std::optional<platform::tsid::Tsid>& transaction() const { return transaction_; }

 private:
  std::optional<platform::tsid::Tsid> transaction_;
};

// A snapshot that would take more than its cap or the free space on disk.
class SnapshotTooLargeException : public PersistenceException {
 public:
  explicit SnapshotTooLargeException(std::string message) : PersistenceException(std::move(message)) {}
};

// A reply whose status the request does not accept: "Unexpected status code <status>", then ": " and the
// "X-Error-Response" values joined with ", " when the reply has that header. source() holds "status code:<status>",
// a line break, "headers: " and every reply header.
class UnexpectedStatusCodeException : public PersistenceException {
 public:
  UnexpectedStatusCodeException(std::optional<int> status, std::string message, std::string source)
      : PersistenceException(std::move(message)), status_(status), source_(std::move(source)) {}
  std::optional<int> status() const { return status_; }
  const std::string& source() const { return source_; }

 private:
  std::optional<int> status_;
  std::string source_;
};

// A change log that cannot be sent as asked (several transactions in one online transaction, no transaction
// identifier). name() is the argument's name.
class ChangeLogsArgumentError : public std::invalid_argument {
 public:
  ChangeLogsArgumentError(std::string name, const std::string& message, std::string invalidValue)
      : std::invalid_argument(message), name_(std::move(name)), invalidValue_(std::move(invalidValue)) {}
  const std::string& name() const { return name_; }
  const std::string& invalidValue() const { return invalidValue_; }

 private:
  std::string name_;
  std::string invalidValue_;
};

inline constexpr const char* kDatabaseApiPrefix = "/r/v1/database";
inline constexpr const char* kErrorResponseHeader = "X-Error-Response";
inline constexpr std::int64_t kNoEventsInRangeCode = 20150;
inline constexpr std::int64_t kTransactionAlreadyAcceptedCode = 20180;

// The integer codes of the reply's "X-Error-Response" header: its first value read as a JSON list of
// {"code", "data"}; codes given as numbers or decimal texts, in order. No header, text that is not JSON, or
// JSON that is not a list gives none.
std::vector<std::int64_t> errorResponseCodes(const platform::http::Response& reply);
// The unexpected-status error of a reply.
UnexpectedStatusCodeException unexpectedStatusError(const platform::http::Response& reply);

// The operation object of one change log after its clean-up, or nothing when no change is left to send.
std::optional<Json> operationOf(const ChangeLog& log);

class BackendHttpRequests {
 public:
  // The authenticated client of the moment (asked at every request: the manager replaces it after mode changes).
  using ClientSource = std::function<std::shared_ptr<platform::http::HttpClient>()>;

  struct Options {
    // Where getSnapshot writes when the caller names no path: beside it, under its name with a part of the
    // download's own ("snapshot-Ab3xYz.sqlite"), so that downloads of two processes never meet.
    std::function<std::string()> defaultSnapshotPath;
    // The most a snapshot may take on disk once unpacked (4 GiB when not given); a download that grows past it,
    // or past the free space of its folder less `snapshotSpareBytes` (256 MiB when not given), is refused and its
    // file removed.
    std::optional<std::uint64_t> maxSnapshotBytes;
    std::optional<std::uint64_t> snapshotSpareBytes;
  };

  BackendHttpRequests(ClientSource authenticated, std::shared_ptr<platform::http::HttpClient> unauthenticated,
                      Options options = {}, platform::logging::LogHub& logHub = platform::logging::LogHub::instance());

  // From the window's locator: the manager registered as "AuthenticatedHttpClient", the client registered as
  // "UnauthenticatedHttpClient", and "snapshot.sqlite" in the signed-in user's temporary folder
  // (<tmp>/<userId>/<tenantId>).
  static std::shared_ptr<BackendHttpRequests> fromLocator(platform::locator::Locator& locator);

  // One local transaction. Nothing is sent for an empty list or when no change is left after the clean-up.
  // Fails with ChangeLogsArgumentError ("changeLogs", "Expecting only one transaction.") for logs of several
  // transactions, with TransactionAlreadyAcceptedException for code 20180, with UnexpectedStatusCodeException for
  // any other reply but 200; transport failures and cancellation are passed on.
  platform::async::Future<void> sendOnlineChanges(std::vector<ChangeLog> changeLogs,
                                                  std::optional<platform::http::CancelToken> cancelToken = {});

  // One page of offline transactions (logs ordered by transaction). Returns the identifiers of the transactions
  // sent, in body order; transactions left with nothing to send are dropped (logged) and not returned.
  platform::async::Future<std::vector<Tsid>> sendOfflineChanges(std::vector<ChangeLog> changeLogs,
                                                                std::int64_t currentPart, std::int64_t totalParts);

  // The events from startId to endId, both included, in body order; none when the backend answers 20150.
  platform::async::Future<std::vector<DatabaseUserEventPtr>> getMissingEvents(std::int64_t startId,
                                                                              std::int64_t endId);

  platform::async::Future<SnapshotDownloadDto> getSnapshotDownloadData(std::int64_t lastUserEventId);

  // Streams the presigned address's body into a file readable by its owner only (parent folders made private).
  // The request carries none of the session's headers. Any failure deletes the file.
  platform::async::Future<Snapshot> getSnapshot(PresignUrlDto presignUrl, std::optional<std::string> path = {});

  // The backend's identifier for a row with these identity values.
  platform::async::Future<Tsid> getTsid(IdentityValues identityValues);

  bool isAlreadyAccepted(const platform::http::Response& reply) const;

 private:
  std::shared_ptr<platform::http::HttpClient> authenticated() const;

  ClientSource authenticated_;
  std::shared_ptr<platform::http::HttpClient> unauthenticated_;
  Options options_;
  platform::logging::Logger logger_;
};

}  // namespace veltra::persistence
