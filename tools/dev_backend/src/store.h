#pragma once
// The stand-in's state in its data folder: "backend.sqlite" holds users, tenants, devices, sessions, refresh
// tokens, signing secrets, accepted transactions, user events and issued identifiers; "tenants/<id>.sqlite" is one
// file per tenant with the application's own schema, which the accepted transactions are applied to and which
// snapshots are copied from. Every method takes the store's lock, so the server's threads may call any of them.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/persistence/http_requests/transaction_bounds.h"

namespace veltra::platform::sql {
class Connection;
}

namespace veltra::dev_backend {

struct User {
  std::int64_t id = 0;
  std::string subject;  // the identity provider's "sub"
  std::string email;
  std::string firstName;
  std::string lastName;
  std::optional<std::string> pinCodeHash;
  bool knownToBackend = true;
};

struct Tenant {
  std::int64_t id = 0;
  std::string name;
  std::string status;  // ACTIVE, INACTIVE
  bool canOpen = true;
  std::vector<std::string> authorizationRoles;
  std::vector<std::string> functionalRoles;
};

struct RefreshGrant {
  std::string subject;
  std::string clientId;
  std::string scope;
  std::int64_t authTime = 0;  // when the user signed in; a refresh keeps it
};

struct SessionRecord {
  std::string id;
  std::int64_t userId = 0;
  std::int64_t tenantId = 0;
  std::string deviceId;
  std::int64_t expiresAt = 0;
};

// A transaction the store refuses as a whole, with the code and text of the error header.
class RequestError : public std::runtime_error {
 public:
  RequestError(int status, int code, const std::string& message)
      : std::runtime_error(message), status(status), code(code) {}
  int status;
  int code;
};

// How the next accepted transaction is to be answered, when a fault asks for it.
struct TransactionVerdict {
  bool alreadyAccepted = false;
  bool versionHashMismatch = false;
  bool ignorable = false;
  std::optional<std::string> versionHash;
};

struct TransactionOrigin {
  std::int64_t tenantId = 0;
  std::int64_t userId = 0;
  std::string deviceId;
};

class Store {
 public:
  // Opens (or creates and seeds) the data folder. `maxTransactionBytes`: the most bytes of one transaction and of
  // the event made of it.
  explicit Store(std::string dataDir, std::size_t maxTransactionBytes = persistence::kMaxTransactionBytes);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& dataDir() const { return dataDir_; }
  std::size_t maxTransactionBytes() const { return maxTransactionBytes_; }

  // A named secret, made by `make` on first use and kept.
  std::string secret(const std::string& name, const std::function<std::string()>& make);

  std::optional<User> userBySubject(const std::string& subject);
  // By e-mail address or subject, for the sign-in page's login hint.
  std::optional<User> userByLogin(const std::string& login);
  std::optional<User> userById(std::int64_t id);
  std::vector<User> identityUsers();
  std::vector<Tenant> tenantsOf(std::int64_t userId);
  bool isMember(std::int64_t userId, std::int64_t tenantId);
  bool isTenantAdmin(std::int64_t userId, std::int64_t tenantId);

  // This device's node number for identifiers: one per user and device, never 0, kept for good.
  std::int64_t nodeFor(std::int64_t userId, const std::string& deviceId);
  // The key of the user's local databases of a tenant: made once, then always the same.
  std::string databaseKeyFor(std::int64_t userId, std::int64_t tenantId);

  void setPinCodeHash(std::int64_t userId, std::optional<std::string> hash);

  // Refresh tokens are kept as digests only. take() removes the token (each is used once).
  void saveRefreshToken(const std::string& token, const RefreshGrant& grant, std::int64_t expiresAt);
  std::optional<RefreshGrant> takeRefreshToken(const std::string& token, std::int64_t now);
  void revokeRefreshTokens(const std::string& subject, const std::string& clientId);

  void saveSession(const SessionRecord& session);
  std::optional<SessionRecord> session(const std::string& id);

  // Applies one transaction to the tenant's file and appends its user event; returns the event. A transaction
  // already accepted throws RequestError 409/20180; a malformed one RequestError 400. A transaction the data
  // refuses (unknown table or column, a missing row, a broken constraint) is accepted as a GENERAL_ERROR event; one
  // holding a write made against another version of its row than the stored one (or an insert of a stored key) as
  // a VERSION_HASH_MISMATCH_ERROR event. Either applies nothing of it.
  nlohmann::ordered_json acceptTransaction(const TransactionOrigin& origin, const nlohmann::json& transaction,
                                           const TransactionVerdict& verdict);
  bool isAccepted(std::int64_t tenantId, std::int64_t transactionId);
  // The device whose transaction took this identifier; none when no transaction has it yet.
  std::optional<std::string> acceptedFromDevice(std::int64_t tenantId, std::int64_t transactionId);

  // Events with start <= id <= end, ascending.
  std::vector<nlohmann::json> eventsBetween(std::int64_t tenantId, std::int64_t start, std::int64_t end);
  // (id, JSON text) of events after `after`, ascending, at most `limit`.
  std::vector<std::pair<std::int64_t, std::string>> eventsAfter(std::int64_t tenantId, std::int64_t after,
                                                                std::size_t limit);
  std::int64_t lastEventId(std::int64_t tenantId);

  // The tenant's identifier for the identity columns of a row: the same values always give the same one.
  std::int64_t identifierFor(std::int64_t tenantId, const std::string& table, const nlohmann::json& identityColumns);

  // The version hash the tenant's file holds for each stored record ({"records": [{"table", "primaryKey",
  // "versionHash"}]}), and every write refused as made against another version than the stored row's
  // ({"mismatches": [{"transactionId", "table", "primaryKey", "received", "held"}]}).
  nlohmann::json versionHashes(std::int64_t tenantId);

  // Whether the tenant's file holds everything its events did (rows of user-defined tables are only relayed).
  bool snapshotsComplete(std::int64_t tenantId);
  // A plaintext copy of the tenant's file as of its last event, whose bookmark is that event; made once per event.
  std::string snapshotFile(std::int64_t tenantId, std::int64_t eventId);

 private:
  struct TenantFile;
  TenantFile& tenantFile(std::int64_t tenantId);
  void keepMemberRows(TenantFile& file, std::int64_t tenantId);
  void keepSystemCalendar(TenantFile& file, std::int64_t tenantId);
  void createSchema();
  void seed();
  void seedMember();
  std::int64_t nextId();

  std::string dataDir_;
  std::size_t maxTransactionBytes_;
  std::mutex mutex_;
  std::shared_ptr<platform::sql::Connection> control_;
  std::map<std::int64_t, std::unique_ptr<TenantFile>> tenants_;
  struct IdSource;
  std::unique_ptr<IdSource> ids_;
};

// Node numbers 1 .. kMaxDeviceNode go to devices; the stand-in makes its own identifiers on kServerNode.
inline constexpr int kNodeBits = 10;
inline constexpr std::int64_t kServerNode = (1 << kNodeBits) - 1;
inline constexpr std::int64_t kMaxDeviceNode = kServerNode - 1;

}  // namespace veltra::dev_backend
