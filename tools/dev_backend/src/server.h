#pragma once
// The stand-in of the backend and its identity provider on 127.0.0.1: the REST API under /r/v1, the event
// stream under /sse/v1, the identity provider under /idp, presigned snapshot downloads under /storage, and the
// fault switches under /control.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/persistence/http_requests/transaction_bounds.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace veltra::dev_backend {

class Store;
class RsaKey;

// One injected failure, for requests whose path starts with `path`.
struct FaultRule {
  enum class Kind { status, drop, delay, hold };
  Kind kind = Kind::status;
  std::string path;
  int status = 503;
  int delayMs = 0;  // a hold: the longest it waits for the faults to be set again (0: a minute)
  int remaining = -1;  // -1: until cleared
  int after = 0;       // matching requests let through before the rule applies

  static FaultRule fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

struct Faults {
  std::vector<FaultRule> rules;
  int alreadyAccepted = 0;  // transactions to refuse as already accepted; -1: all
  int versionHashMismatch = 0;  // transactions to answer with a version-hash mismatch; -1: all
  bool mismatchIgnorable = false;
  std::optional<std::string> mismatchVersionHash;
  int snapshotDelayMs = 0;  // how long a new snapshot is "not ready yet"

  static Faults fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

struct ServerOptions {
  std::string dataDir;
  int port = 0;
  std::string clientId = "veltra-desktop-dev";
  // The client's registered redirect: compared exactly, but for the port of a loopback address.
  std::string redirectUri = "http://127.0.0.1:43823/callback";
  int accessTokenSeconds = 300;
  int idTokenSeconds = 300;
  int refreshTokenSeconds = 30 * 24 * 3600;
  int sessionTokenSeconds = 3600;
  int pingIntervalMs = 5000;
  // The most bytes of one transaction, and of the event made of it (tests take a small one, so that refusals are
  // shown with small payloads).
  std::size_t maxTransactionBytes = persistence::kMaxTransactionBytes;
  bool autoApprove = false;
  bool maintenance = false;
  bool quiet = false;
  bool exitWithParent = false;
  // A stop ends idle kept-alive connections at once (each held the exit for its keep-alive time); what is being
  // answered still goes out. Tests that stop a stand-in often take it.
  bool closeIdleAtStop = false;
  // A PEM file with the identity provider's signing key, taken when the data folder holds none yet (tests start
  // many stand-ins and make that key once); empty: a new key is made.
  std::string signingKeyFile;
  Faults faults;
};

// Error codes of the "X-Error-Response" header besides the ones the clients act on.
namespace codes {
inline constexpr int accessTokenInvalid = 10100;
inline constexpr int accessTokenExpired = 10101;
inline constexpr int sessionTokenInvalid = 10200;
inline constexpr int sessionTokenExpired = 10201;
inline constexpr int deviceIdMissing = 10300;
inline constexpr int noEventsInRange = 20150;
inline constexpr int transactionAlreadyAccepted = 20180;
inline constexpr int malformedRequest = 20400;
inline constexpr int unknownIdentity = 30200;
inline constexpr int tenantNotAvailable = 30300;
inline constexpr int notAllowed = 30400;
inline constexpr int notFound = 40400;
inline constexpr int injectedFailure = 50000;
inline constexpr int maintenance = 50300;
}  // namespace codes

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1 on the configured port (0: any free one) and returns the port; throws when it cannot.
  int bind();
  // Serves until stop(); call after bind().
  void listen();
  // Ends open event streams and stops serving; callable from any thread or a signal-handling thread.
  void stop();

  std::string baseUrl() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veltra::dev_backend
