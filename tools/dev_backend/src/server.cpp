#include "server.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <string_view>
#include <sstream>
#include <thread>

#include "crypto.h"
#include "store.h"
#include "veltra/persistence/http_requests/transaction_bounds.h"
#include "veltra/platform/json/nesting.h"
#include "asset_storage.h"
#include "text_answers.h"

namespace veltra::dev_backend {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kAccessAudience = "veltra-backend";
constexpr int kSchemaVersion = 19;
constexpr int kCodeSeconds = 60;
constexpr int kPresignSeconds = 15 * 60;
// Beyond this many events behind, a device gets a snapshot instead of the replay of every event.
constexpr std::int64_t kReplayLimit = 500;
constexpr std::size_t kBacklogPage = 200;
// How deep a request body may nest: a stored value's own bound, inside a page's transaction, its operation, its
// changes and the column's old and new value. The body is measured before it is parsed, so nothing that recurses
// once per level (writing, copying) ever sees a deeper value.
constexpr std::size_t kBodyNesting = platform::json::kMaxNesting + 8;
// What a planted asset may take (the control path of tests); uploads through the presigned address go to disk.
constexpr std::size_t kPlantedAssetBytes = 512u * 1024 * 1024;
// Each connection's own thread: enough for a value at the nesting bound to be written or copied, in the
// sanitised test build too.
constexpr std::size_t kConnectionStackBytes = 8u * 1024 * 1024;

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void shutReading(int localPort, int remotePort);

std::string escapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Native clients get their redirect on this machine's loopback interface, on any port.
bool isLoopbackRedirect(const std::string& uri) {
  static const std::regex pattern(R"(^http://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?([/?#].*)?$)");
  return std::regex_match(uri, pattern);
}

// The registered redirect, exactly, where only the port of a loopback address may differ (a native client's
// listener takes the port it can get).
bool isRegisteredRedirect(const std::string& uri, const std::string& registered) {
  static const std::regex port(R"(^(http://(127\.0\.0\.1|localhost|\[::1\]))(:[0-9]{1,5})?)");
  if (!isLoopbackRedirect(uri) || !isLoopbackRedirect(registered)) return uri == registered;
  return std::regex_replace(uri, port, "$1", std::regex_constants::format_first_only) ==
         std::regex_replace(registered, port, "$1", std::regex_constants::format_first_only);
}

bool hasWord(const std::string& list, const std::string& word) {
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(' ', start);
    if (list.substr(start, end == std::string::npos ? std::string::npos : end - start) == word) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// The scope without one of its words.
std::string withoutWord(const std::string& list, const std::string& word) {
  std::string out;
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(' ', start);
    auto part = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty() && part != word) out += (out.empty() ? "" : " ") + part;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string withQuery(const std::string& uri, const std::vector<std::pair<std::string, std::string>>& params) {
  std::string out = uri;
  auto hash = out.find('#');
  if (hash != std::string::npos) out.resize(hash);
  char sep = out.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [k, v] : params) {
    out += sep;
    out += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
    sep = '&';
  }
  return out;
}

std::optional<std::int64_t> parseInteger(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  }
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string gzip(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: init");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate");
  out.resize(z.total_out);
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* kindName(FaultRule::Kind k) {
  switch (k) {
    case FaultRule::Kind::status: return "status";
    case FaultRule::Kind::drop: return "drop";
    case FaultRule::Kind::delay: return "delay";
    case FaultRule::Kind::hold: return "hold";
  }
  return "status";
}

// The answer of a refused request: the status, the error header the clients read, and a small JSON body.
void sendError(httplib::Response& res, int status, int code, const std::string& message) {
  res.status = status;
  // Every refusal of credentials names the scheme it wants.
  if (status == 401 && !res.has_header("WWW-Authenticate")) res.set_header("WWW-Authenticate", "Bearer");
  ordered_json entry;
  entry["code"] = code;
  entry["data"] = {{"message", message}};
  res.set_header("X-Error-Response", ordered_json::array({entry}).dump());
  ordered_json body;
  body["code"] = code;
  body["message"] = message;
  res.set_content(body.dump(), "application/json");
}

void sendJson(httplib::Response& res, int status, const ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void sendOAuthError(httplib::Response& res, int status, const std::string& error, const std::string& description) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // A refused client is told how to authenticate.
  if (status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"idp\", error=\"" + error + "\"");
  res.set_content(ordered_json{{"error", error}, {"error_description", description}}.dump(), "application/json");
}

std::string header(const httplib::Request& req, const char* name) {
  return req.has_header(name) ? req.get_header_value(name) : std::string();
}

std::optional<json> jsonBody(const httplib::Request& req, httplib::Response& res) {
  if (platform::json::textTooDeep(req.body, kBodyNesting)) {
    sendError(res, 400, codes::malformedRequest,
              "the body nests deeper than " + std::to_string(kBodyNesting) + " levels");
    return std::nullopt;
  }
  try {
    return json::parse(req.body);
  } catch (const std::exception&) {
    sendError(res, 400, codes::malformedRequest, "the body is not JSON");
    return std::nullopt;
  }
}

std::string sseFrame(const std::string& event, const std::string& data, std::optional<std::int64_t> id = std::nullopt) {
  std::string frame = "event: " + event + "\n";
  if (id) frame += "id: " + std::to_string(*id) + "\n";
  frame += "data: " + data + "\n\n";
  return frame;
}

struct AuthCode {
  std::string subject;
  std::string clientId;
  std::string redirectUri;
  std::string challenge;
  std::string scope;
  std::string nonce;
  std::int64_t expiresAt = 0;
};

struct Caller {
  User user;
  std::string deviceId;
  std::optional<SessionRecord> session;
};

struct StreamState {
  std::int64_t tenantId = 0;
  std::int64_t lastSent = 0;
  bool started = false;
  std::uint64_t eventGeneration = 0;
  std::uint64_t closeGeneration = 0;
  std::uint64_t maintenanceGeneration = 0;
  Clock::time_point nextPing;
};

// The most a request's line and headers may take: the library reads them whole before it looks at them.
constexpr std::size_t kRequestHeadBytes = 64 * 1024;

// One connection's socket as the library reads and writes it, which refuses a request whose line and headers pass
// their bound (the library would keep them in memory however long they grew) and waits for the next request
// without waking every few milliseconds.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(socket_t sock, int readTimeoutMs, int writeTimeoutMs)
      : sock_(sock), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

  // A new request's head begins with the next byte read.
  void beginRequest() {
    inHead_ = true;
    headBytes_ = 0;
    last_ = {0, 0};
  }

  // Until a request comes (true), the peer closes, or `seconds` pass or the server stops (false).
  bool awaitRequest(time_t seconds, const std::atomic<socket_t>& server) {
    if (start_ < end_) return true;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (server != INVALID_SOCKET) {
      if (waitFor(POLLIN, 100)) return true;
      if (Clock::now() >= deadline) return false;
    }
    return false;
  }

  bool is_readable() const override { return start_ < end_ || waitFor(POLLIN, readTimeoutMs_); }
  bool is_writable() const override { return waitFor(POLLOUT, writeTimeoutMs_) && alive(); }

  ssize_t read(char* ptr, size_t size) override {
    if (start_ == end_) {
      if (!waitFor(POLLIN, readTimeoutMs_)) return -1;
      ssize_t n;
      do {
        n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      start_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, end_ - start_);
    for (std::size_t i = 0; inHead_ && i < n; ++i) {
      const char c = buffer_[start_ + i];
      if (++headBytes_ > kRequestHeadBytes) return -1;
      // The head ends at an empty line (CRLF or a bare LF).
      if (c == '\n' && (last_[1] == '\n' || (last_[1] == '\r' && last_[0] == '\n'))) inHead_ = false;
      last_ = {last_[1], c};
    }
    std::memcpy(ptr, buffer_ + start_, n);
    start_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  bool waitFor(short events, int timeoutMs) const {
    pollfd polled{sock_, events, 0};
    int n;
    do {
      n = ::poll(&polled, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
  }
  // A peer that closed its side has nothing more to read: an event stream to it ends.
  bool alive() const {
    if (start_ < end_ || !waitFor(POLLIN, 0)) return true;
    char byte;
    return ::recv(sock_, &byte, 1, MSG_PEEK) > 0;
  }
  void address(bool local, std::string& ip, int& port) const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    auto* any = reinterpret_cast<sockaddr*>(&storage);
    if ((local ? ::getsockname(sock_, any, &length) : ::getpeername(sock_, any, &length)) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (storage.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }

  socket_t sock_;
  int readTimeoutMs_, writeTimeoutMs_;
  char buffer_[16 * 1024];
  std::size_t start_ = 0, end_ = 0;
  bool inHead_ = true;
  std::size_t headBytes_ = 0;
  std::array<char, 2> last_{0, 0};
};

class HttpServer : public httplib::Server {
 public:
  // The library listens with a queue of five connections: a club's devices connecting at once (after a restart
  // of this program) would wait a second for each retry of theirs. The socket is asked for the system's longest.
  void lengthenListenQueue() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
  }

 private:
  // The library's keep-alive loop over our stream.
  bool process_and_close_socket(socket_t sock) override {
    auto milliseconds = [](time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); };
    ConnectionStream stream(sock, milliseconds(read_timeout_sec_, read_timeout_usec_),
                            milliseconds(write_timeout_sec_, write_timeout_usec_));
    bool ret = false;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
      if (!stream.awaitRequest(keep_alive_timeout_sec_, svr_sock_)) break;
      stream.beginRequest();
      bool closed = false;
      ret = process_request(stream, left == 1, closed, nullptr);
      if (!ret || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
  }
};

// Every connection on a thread of its own, made when it is accepted and ended with it: an open event stream
// waits on its own thread, so however many devices keep one open, a request never waits for a free worker. The
// limit is memory (a thread's stack is reserved, and only what it uses is taken), not a count. The handlers block
// (the store's lock, a held fault), which a fixed pool would let a few slow ones turn into a stop for all.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  ConnectionThreads() : state_(std::make_shared<State>()) {}

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(state_->mutex);
      ++state_->running;
    }
    auto start = std::make_unique<Start>(Start{state_, std::move(fn)});
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kConnectionStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int made = pthread_create(&thread, &attributes, &run, start.get());
    pthread_attr_destroy(&attributes);
    if (made == 0) {
      start.release();
      return;
    }
    // No thread to be had just now: the connection waits for the next one that ends, or, with none running,
    // is served here.
    {
      std::lock_guard lock(state_->mutex);
      --state_->running;
      if (state_->running > 0) {
        state_->waiting.push_back(std::move(start->fn));
        return;
      }
    }
    start->fn();
  }

  // Waits for every connection to end (the server has stopped accepting).
  void shutdown() override {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->running == 0 && state_->waiting.empty(); });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
    std::vector<std::function<void()>> waiting;
  };
  struct Start {
    std::shared_ptr<State> state;
    std::function<void()> fn;
  };

  static void* run(void* argument) {
    std::unique_ptr<Start> start(static_cast<Start*>(argument));
    auto state = start->state;
    auto fn = std::move(start->fn);
    start.reset();
    for (;;) {
      fn();
      std::lock_guard lock(state->mutex);
      if (state->waiting.empty()) {
        --state->running;
        state->idle.notify_all();
        return nullptr;
      }
      fn = std::move(state->waiting.back());
      state->waiting.pop_back();
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace

FaultRule FaultRule::fromJson(const json& j) {
  FaultRule r;
  auto kind = j.value("kind", std::string("status"));
  if (kind == "status") r.kind = Kind::status;
  else if (kind == "drop") r.kind = Kind::drop;
  else if (kind == "delay") r.kind = Kind::delay;
  else if (kind == "hold") r.kind = Kind::hold;
  else throw std::invalid_argument("unknown fault kind " + kind);
  r.path = j.value("path", std::string());
  r.status = j.value("status", 503);
  r.delayMs = j.value("delayMs", 0);
  r.remaining = j.value("count", -1);
  r.after = j.value("after", 0);
  if (r.after < 0) throw std::invalid_argument("\"after\" must not be negative");
  if (r.status < 400 || r.status > 599) throw std::invalid_argument("a fault status must be 4xx or 5xx");
  return r;
}

json FaultRule::toJson() const {
  return {{"kind", kindName(kind)}, {"path", path}, {"status", status}, {"delayMs", delayMs}, {"count", remaining},
          {"after", after}};
}

Faults Faults::fromJson(const json& j) {
  if (!j.is_object()) throw std::invalid_argument("faults must be an object");
  Faults f;
  for (const auto& r : j.value("rules", json::array())) f.rules.push_back(FaultRule::fromJson(r));
  f.alreadyAccepted = j.value("alreadyAccepted", 0);
  if (auto it = j.find("versionHashMismatch"); it != j.end() && it->is_object()) {
    f.versionHashMismatch = it->value("count", 1);
    f.mismatchIgnorable = it->value("ignorable", false);
    if (it->contains("versionHash") && (*it)["versionHash"].is_string()) {
      f.mismatchVersionHash = (*it)["versionHash"].get<std::string>();
    }
  }
  f.snapshotDelayMs = j.value("snapshotDelayMs", 0);
  return f;
}

json Faults::toJson() const {
  json rulesJson = json::array();
  for (const auto& r : rules) rulesJson.push_back(r.toJson());
  json mismatch = {{"count", versionHashMismatch}, {"ignorable", mismatchIgnorable}};
  if (mismatchVersionHash) mismatch["versionHash"] = *mismatchVersionHash;
  return {{"rules", rulesJson},
          {"alreadyAccepted", alreadyAccepted},
          {"versionHashMismatch", mismatch},
          {"snapshotDelayMs", snapshotDelayMs}};
}

struct Server::Impl {
  ServerOptions options;
  Store store;
  RsaKey idpKey;
  std::string keyId;
  std::string sessionSecret;
  std::string storageSecret;
  HttpServer http;
  int port = 0;

  std::mutex faultMutex;
  Faults faults;
  // Counts every setting of the faults (and the stop): a held request waits until it moves.
  std::uint64_t faultsGeneration = 0;
  std::condition_variable faultsChanged;
  // How the next ID tokens are to be spoiled, for tests of the clients' checks (PUT /control/id-token).
  nlohmann::json idTokenForgery;
  int idTokenForgeries = 0;
  // Events served with an unreadable "userEventId" (a text), for tests of the devices' handling of an event they
  // cannot place (PUT /control/spoiled-events); none unless a test asks.
  std::set<std::int64_t> spoiledEvents;
  TextAnswers textAnswers;
  AssetStorage assets{options.dataDir, storageSecret};
  bool maintenance = false;
  std::map<std::pair<std::int64_t, std::int64_t>, Clock::time_point> snapshotAsked;

  std::mutex hubMutex;
  std::condition_variable hub;
  std::uint64_t eventGeneration = 0;
  std::uint64_t closeGeneration = 0;
  std::uint64_t maintenanceGeneration = 0;
  bool stopping = false;
  int openStreams = 0;

  std::mutex codeMutex;
  std::map<std::string, AuthCode> authCodes;

  std::string firstSigningKey() const {
    if (options.signingKeyFile.empty()) return RsaKey::generate().privatePem();
    std::ifstream in(options.signingKeyFile, std::ios::binary);
    std::stringstream pem;
    pem << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read the signing key " + options.signingKeyFile);
    // Read back before it is stored, so that a file that is no key stops the start instead of every sign-in.
    return RsaKey::fromPem(pem.str()).privatePem();
  }

  explicit Impl(ServerOptions o)
      : options(std::move(o)),
        store(options.dataDir, options.maxTransactionBytes),
        idpKey(RsaKey::fromPem(store.secret("idp-signing-key", [this] { return firstSigningKey(); }))),
        keyId(toHex(sha256(idpKey.publicJwk().dump())).substr(0, 16)),
        sessionSecret(store.secret("session-signing-key", [] { return randomHex(32); })),
        storageSecret(store.secret("storage-signing-key", [] { return randomHex(32); })),
        faults(options.faults),
        maintenance(options.maintenance) {
    http.new_task_queue = [] { return new ConnectionThreads(); };
    http.set_keep_alive_timeout(2);
    // Not the library's shared port (SO_REUSEPORT): a second stand-in on a taken port must fail, not split the
    // requests with the first.
    http.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (!options.quiet) {
      // Paths only: queries carry codes and states, headers carry tokens.
      http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::cerr << "dev_backend: " << req.method << " " << req.path << " " << res.status << std::endl;
      });
    }
    routes();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::string issuer() const { return base() + "/idp"; }

  // ---- fault switches ----

  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  Handler guarded(Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
      bool drop = false;
      if (req.path.rfind("/control/", 0) != 0 && applyFaults(req, res, &drop)) return;
      try {
        handler(req, res);
      } catch (const RequestError& e) {
        sendError(res, e.status, e.code, e.what());
      } catch (const std::exception& e) {
        std::cerr << "dev_backend: " << req.method << " " << req.path << " failed: " << e.what() << std::endl;
        sendError(res, 500, 50000, "internal error");
      }
      if (drop && !res.content_provider_) {
        // The answer was made (a transaction stays accepted); the peer gets its headers and half of its body (of
        // an empty body, a promised byte that never comes) and then a closed connection.
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        auto type = res.get_header_value("Content-Type");
        res.set_content_provider(std::max<std::size_t>(body->size(), 1),
                                 type.empty() ? "application/octet-stream" : type.c_str(),
                                 [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   if (body->size() > 1) sink.write(body->data(), body->size() / 2);
                                   return false;
                                 });
      }
    };
  }

  // True when a fault answered the request. A drop rule sets *drop (the caller cuts the answer it then makes); a
  // flag per request rather than per thread, so no thread-local storage is linked into the programs that embed us.
  bool applyFaults(const httplib::Request& req, httplib::Response& res, bool* drop = nullptr) {
    int delayMs = 0;
    int holdMs = 0;
    std::uint64_t heldAt = 0;
    std::optional<int> status;
    {
      std::lock_guard lock(faultMutex);
      heldAt = faultsGeneration;
      for (auto& rule : faults.rules) {
        if (rule.remaining == 0 || req.path.rfind(rule.path, 0) != 0) continue;
        if (rule.kind == FaultRule::Kind::status && status) continue;
        if (rule.after > 0) {
          --rule.after;
          continue;
        }
        if (rule.remaining > 0) --rule.remaining;
        switch (rule.kind) {
          case FaultRule::Kind::status: status = rule.status; break;
          case FaultRule::Kind::drop:
            if (drop) *drop = true;
            break;
          case FaultRule::Kind::delay: delayMs += rule.delayMs; break;
          case FaultRule::Kind::hold: holdMs = std::max(holdMs, rule.delayMs > 0 ? rule.delayMs : 60000); break;
        }
      }
    }
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    if (holdMs > 0) {
      // Until a test sets the faults again: what it lets happen meanwhile comes first, however slow the machine.
      std::unique_lock lock(faultMutex);
      faultsChanged.wait_for(lock, std::chrono::milliseconds(holdMs), [&] { return faultsGeneration != heldAt; });
    }
    if (status) {
      sendError(res, *status, codes::injectedFailure, "injected failure");
      return true;
    }
    bool inMaintenance;
    {
      std::lock_guard lock(faultMutex);
      inMaintenance = maintenance;
    }
    bool refusedInMaintenance = (req.path.rfind("/r/v1/", 0) == 0 && req.path != "/r/v1/status" &&
                                 req.path != "/r/v1/config") ||
                                req.path.rfind("/sse/", 0) == 0;
    if (inMaintenance && refusedInMaintenance) {
      sendError(res, 503, codes::maintenance, "the backend is in maintenance");
      return true;
    }
    return false;
  }

  TransactionVerdict nextVerdict() {
    std::lock_guard lock(faultMutex);
    TransactionVerdict v;
    if (faults.alreadyAccepted != 0) {
      v.alreadyAccepted = true;
      if (faults.alreadyAccepted > 0) --faults.alreadyAccepted;
    } else if (faults.versionHashMismatch != 0) {
      v.versionHashMismatch = true;
      v.ignorable = faults.mismatchIgnorable;
      v.versionHash = faults.mismatchVersionHash;
      if (faults.versionHashMismatch > 0) --faults.versionHashMismatch;
    }
    return v;
  }

  void wakeStreams(std::uint64_t Impl::*generation) {
    {
      std::lock_guard lock(hubMutex);
      ++(this->*generation);
    }
    hub.notify_all();
  }

  // ---- tokens ----

  // authTime: when the user signed in (none: now, a sign-in); a refresh keeps the original.
  ordered_json issueTokens(const User& user, const std::string& clientId, const std::string& scope,
                           const std::string& nonce, std::optional<std::int64_t> authTime = std::nullopt) {
    auto now = nowSeconds();
    const std::int64_t signedInAt = authTime && *authTime > 0 ? *authTime : now;
    ordered_json access;
    access["iss"] = issuer();
    access["sub"] = user.subject;
    access["aud"] = kAccessAudience;
    access["azp"] = clientId;
    access["iat"] = now;
    access["exp"] = now + options.accessTokenSeconds;
    access["scope"] = scope;
    access["token_use"] = "access";
    access["jti"] = randomToken(12);
    ordered_json id;
    id["iss"] = issuer();
    id["sub"] = user.subject;
    id["aud"] = clientId;
    id["azp"] = clientId;
    id["iat"] = now;
    id["exp"] = now + options.idTokenSeconds;
    id["auth_time"] = signedInAt;
    if (!nonce.empty()) id["nonce"] = nonce;
    id["email"] = user.email;
    id["email_verified"] = true;
    id["name"] = user.firstName + " " + user.lastName;
    id["given_name"] = user.firstName;
    id["family_name"] = user.lastName;
    id["preferred_username"] = user.email;
    std::string refresh;
    if (hasWord(scope, "offline_access")) {
      refresh = randomToken(32);
      store.saveRefreshToken(refresh, RefreshGrant{user.subject, clientId, scope, signedInAt}, now + options.refreshTokenSeconds);
    }
    ordered_json out;
    std::string idToken = signJwtRs256(id, idpKey, keyId);
    {
      std::lock_guard lock(faultMutex);
      if (idTokenForgeries > 0) {
        --idTokenForgeries;
        const auto& f = idTokenForgery;
        const auto set = f.value("set", nlohmann::json::object());
        for (auto it = set.begin(); it != set.end(); ++it) {
          id[it.key()] = it.value().is_number_integer() && f.value("relative", false)
                             ? ordered_json(now + it.value().get<std::int64_t>())
                             : ordered_json::parse(it.value().dump());
        }
        for (const auto& name : f.value("remove", nlohmann::json::array())) id.erase(name.get<std::string>());
        const auto alg = f.value("alg", std::string("RS256"));
        if (alg == "none") {
          idToken = base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + base64UrlEncode(id.dump()) + ".";
        } else if (alg == "HS256") {
          // Keyed with the public modulus, as someone who read the key set would sign.
          auto jwk = idpKey.publicJwk();
          idToken = signJwtHs256(id, base64UrlDecode(jwk.value("n", "")));
        } else if (alg == "wrong-signature") {
          auto good = signJwtRs256(id, idpKey, keyId);
          auto other = RsaKey::generate();
          idToken = good.substr(0, good.rfind('.')) + signJwtRs256(id, other, keyId).substr(good.rfind('.'));
        } else {
          idToken = signJwtRs256(id, idpKey, keyId);
        }
        if (f.value("omit", false)) idToken.clear();
      }
    }
    out["access_token"] = signJwtRs256(access, idpKey, keyId);
    out["token_type"] = "Bearer";
    out["expires_in"] = options.accessTokenSeconds;
    if (!refresh.empty()) out["refresh_token"] = refresh;
    if (!idToken.empty()) out["id_token"] = idToken;
    out["scope"] = scope;
    return out;
  }

  // The user of a valid access token, or an answer of 401.
  std::optional<User> bearerUser(const httplib::Request& req, httplib::Response& res) {
    auto auth = header(req, "Authorization");
    if (auth.rfind("Bearer ", 0) != 0) {
      res.set_header("WWW-Authenticate", "Bearer");
      sendError(res, 401, codes::accessTokenInvalid, "missing access token");
      return std::nullopt;
    }
    json claims;
    try {
      claims = verifyJwtRs256(auth.substr(7), idpKey);
    } catch (const std::exception&) {
      res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
      sendError(res, 401, codes::accessTokenInvalid, "invalid access token");
      return std::nullopt;
    }
    if (claims.value("iss", "") != issuer() || claims.value("aud", "") != kAccessAudience ||
        claims.value("token_use", "") != "access" || !claims.contains("exp") || !claims["exp"].is_number()) {
      res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
      sendError(res, 401, codes::accessTokenInvalid, "invalid access token");
      return std::nullopt;
    }
    if (claims["exp"].get<std::int64_t>() <= nowSeconds()) {
      res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"expired\"");
      sendError(res, 401, codes::accessTokenExpired, "the access token has expired");
      return std::nullopt;
    }
    auto user = store.userBySubject(claims.value("sub", ""));
    if (!user) {
      sendError(res, 401, codes::accessTokenInvalid, "invalid access token");
      return std::nullopt;
    }
    return user;
  }

  // Bearer token, device and (when asked) session token of a backend request; nothing after an error answer.
  std::optional<Caller> authenticate(const httplib::Request& req, httplib::Response& res, bool needSession) {
    auto user = bearerUser(req, res);
    if (!user) return std::nullopt;
    auto device = header(req, "X-Device-Id");
    if (device.empty() || device.size() > 200) {
      sendError(res, 400, codes::deviceIdMissing, "missing device id");
      return std::nullopt;
    }
    if (!user->knownToBackend) {
      res.status = 403;
      ordered_json entry;
      entry["code"] = codes::unknownIdentity;
      entry["data"] = {{"message", "unknown identity"}};
      res.set_header("X-Error-Response", ordered_json::array({entry}).dump());
      res.set_content(R"({"code":30200,"message":"unknown identity"})", "application/json");
      return std::nullopt;
    }
    Caller caller{*user, device, std::nullopt};
    if (!needSession) return caller;
    auto token = header(req, "X-Session-Token");
    json claims;
    try {
      if (token.empty()) throw JwtError("missing");
      claims = verifyJwtHs256(token, sessionSecret);
    } catch (const std::exception&) {
      sendError(res, 401, codes::sessionTokenInvalid, token.empty() ? "missing session token" : "invalid session token");
      return std::nullopt;
    }
    auto session = store.session(claims.value("sid", ""));
    if (!session || session->userId != user->id || session->deviceId != device) {
      sendError(res, 401, codes::sessionTokenInvalid, "invalid session token");
      return std::nullopt;
    }
    if (session->expiresAt <= nowSeconds()) {
      sendError(res, 401, codes::sessionTokenExpired, "the session token has expired");
      return std::nullopt;
    }
    caller.session = session;
    return caller;
  }

  // ---- identity provider ----

  void discovery(const httplib::Request&, httplib::Response& res) {
    ordered_json d;
    d["issuer"] = issuer();
    d["authorization_endpoint"] = issuer() + "/authorize";
    d["token_endpoint"] = issuer() + "/token";
    d["userinfo_endpoint"] = issuer() + "/userinfo";
    d["end_session_endpoint"] = issuer() + "/logout";
    d["jwks_uri"] = issuer() + "/jwks";
    d["response_types_supported"] = {"code"};
    d["response_modes_supported"] = {"query"};
    d["grant_types_supported"] = {"authorization_code", "refresh_token"};
    d["subject_types_supported"] = {"public"};
    d["id_token_signing_alg_values_supported"] = {"RS256"};
    d["token_endpoint_auth_methods_supported"] = {"none"};
    d["code_challenge_methods_supported"] = {"S256"};
    d["scopes_supported"] = {"openid", "profile", "email", "offline_access"};
    d["claims_supported"] = {"sub", "iss", "aud", "exp", "iat", "nonce", "email", "name", "given_name", "family_name"};
    d["frontchannel_logout_supported"] = false;
    sendJson(res, 200, d);
  }

  void jwks(const httplib::Request&, httplib::Response& res) {
    auto key = idpKey.publicJwk();
    key["kid"] = keyId;
    key["use"] = "sig";
    key["alg"] = "RS256";
    sendJson(res, 200, ordered_json{{"keys", ordered_json::array({key})}});
  }

  void htmlPage(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Options", "DENY");
    res.set_content("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) +
                        "</title><style>body{font-family:sans-serif;max-width:28em;margin:4em auto;color:#1b2430}"
                        "button{font-size:1.1em;padding:.5em 2em;background:#1f5fbf;color:#fff;border:0;"
                        "border-radius:4px;cursor:pointer}</style></head><body><h1>" +
                        escapeHtml(title) + "</h1>" + body + "</body></html>",
                    "text/html; charset=utf-8");
  }

  void authorize(const httplib::Request& req, httplib::Response& res) {
    auto param = [&](const char* name) { return req.has_param(name) ? req.get_param_value(name) : std::string(); };
    auto clientId = param("client_id");
    auto redirectUri = param("redirect_uri");
    auto state = param("state");
    if (clientId != options.clientId || !isRegisteredRedirect(redirectUri, options.redirectUri)) {
      // Never redirect to an address that is not the registered client's.
      htmlPage(res, 400, "Sign-in request refused", "<p>Unknown client or redirect address.</p>");
      return;
    }
    auto refuse = [&](const std::string& error, const std::string& description) {
      std::vector<std::pair<std::string, std::string>> q = {{"error", error}, {"error_description", description}};
      if (!state.empty()) q.emplace_back("state", state);
      res.set_redirect(withQuery(redirectUri, q), 302);
    };
    if (param("response_type") != "code") return refuse("unsupported_response_type", "only the code flow is offered");
    auto challenge = param("code_challenge");
    if (challenge.size() < 43 || challenge.size() > 128) return refuse("invalid_request", "a PKCE code challenge is required");
    if (param("code_challenge_method") != "S256") return refuse("invalid_request", "the code challenge method must be S256");
    auto scope = param("scope");
    if (!hasWord(scope, "openid")) return refuse("invalid_scope", "the openid scope is required");
    auto prompt = param("prompt");
    // No page may be shown: there is no sign-in session in this stand-in's browser to answer from.
    if (hasWord(prompt, "none")) return refuse("login_required", "the user must sign in");
    // A refresh token is granted only on a sign-in that asked the user's consent for it.
    if (hasWord(scope, "offline_access") && !hasWord(prompt, "consent")) scope = withoutWord(scope, "offline_access");

    std::optional<User> user;
    if (req.method == "POST") {
      user = store.userByLogin(param("login"));
      if (!user) return refuse("access_denied", "unknown user");
    } else if (!param("login_hint").empty()) {
      user = store.userByLogin(param("login_hint"));
    }
    if (!user && options.autoApprove) user = store.userBySubject("dev-user");
    if (!user) {
      std::string hidden;
      for (const char* name : {"response_type", "client_id", "redirect_uri", "scope", "state", "nonce",
                               "code_challenge", "code_challenge_method", "ui_locales", "prompt"}) {
        hidden += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + escapeHtml(param(name)) + "\">";
      }
      std::string choices;
      bool first = true;
      for (const auto& u : store.identityUsers()) {
        choices += "<p><label><input type=\"radio\" name=\"login\" value=\"" + escapeHtml(u.email) + "\"" +
                   (first ? " checked" : "") + "> " + escapeHtml(u.firstName + " " + u.lastName) + " &lt;" +
                   escapeHtml(u.email) + "&gt;</label></p>";
        first = false;
      }
      htmlPage(res, 200, "Veltra development sign-in",
               "<form method=\"post\" action=\"" + issuer() + "/authorize\">" + hidden + choices +
                   "<p><button type=\"submit\">Sign in</button></p></form>");
      return;
    }
    auto code = randomToken(32);
    {
      std::lock_guard lock(codeMutex);
      auto now = nowSeconds();
      std::erase_if(authCodes, [&](const auto& e) { return e.second.expiresAt <= now; });
      authCodes[code] = AuthCode{user->subject, clientId, redirectUri, challenge, scope, param("nonce"), now + kCodeSeconds};
    }
    std::vector<std::pair<std::string, std::string>> q = {{"code", code}};
    if (!state.empty()) q.emplace_back("state", state);
    res.set_redirect(withQuery(redirectUri, q), 302);
  }

  void token(const httplib::Request& req, httplib::Response& res) {
    auto param = [&](const char* name) { return req.has_param(name) ? req.get_param_value(name) : std::string(); };
    auto grant = param("grant_type");
    auto clientId = param("client_id");
    if (clientId != options.clientId) return sendOAuthError(res, 401, "invalid_client", "unknown client");
    if (grant == "authorization_code") {
      AuthCode code;
      {
        std::lock_guard lock(codeMutex);
        auto it = authCodes.find(param("code"));
        if (it == authCodes.end()) return sendOAuthError(res, 400, "invalid_grant", "unknown or used code");
        code = it->second;
        authCodes.erase(it);  // a code is good for one exchange only
      }
      if (code.expiresAt <= nowSeconds()) return sendOAuthError(res, 400, "invalid_grant", "the code has expired");
      if (code.clientId != clientId || code.redirectUri != param("redirect_uri")) {
        return sendOAuthError(res, 400, "invalid_grant", "the code was issued for another client or redirect");
      }
      auto verifier = param("code_verifier");
      static const std::regex verifierPattern("^[A-Za-z0-9._~-]{43,128}$");
      if (!std::regex_match(verifier, verifierPattern) ||
          !constantTimeEquals(base64UrlEncode(sha256(verifier)), code.challenge)) {
        return sendOAuthError(res, 400, "invalid_grant", "the code verifier does not match");
      }
      auto user = store.userBySubject(code.subject);
      if (!user) return sendOAuthError(res, 400, "invalid_grant", "unknown user");
      res.set_header("Cache-Control", "no-store");
      return sendJson(res, 200, issueTokens(*user, clientId, code.scope, code.nonce));
    }
    if (grant == "refresh_token") {
      auto stored = store.takeRefreshToken(param("refresh_token"), nowSeconds());
      if (!stored || stored->clientId != clientId) {
        return sendOAuthError(res, 400, "invalid_grant", "unknown, used or expired refresh token");
      }
      auto user = store.userBySubject(stored->subject);
      if (!user) return sendOAuthError(res, 400, "invalid_grant", "unknown user");
      res.set_header("Cache-Control", "no-store");
      return sendJson(res, 200, issueTokens(*user, clientId, stored->scope, "", stored->authTime));
    }
    sendOAuthError(res, 400, "unsupported_grant_type", "only authorization_code and refresh_token are offered");
  }

  void userinfo(const httplib::Request& req, httplib::Response& res) {
    auto user = bearerUser(req, res);
    if (!user) return;
    ordered_json info;
    info["sub"] = user->subject;
    info["email"] = user->email;
    info["email_verified"] = true;
    info["name"] = user->firstName + " " + user->lastName;
    info["given_name"] = user->firstName;
    info["family_name"] = user->lastName;
    info["preferred_username"] = user->email;
    sendJson(res, 200, info);
  }

  void endSession(const httplib::Request& req, httplib::Response& res) {
    auto param = [&](const char* name) { return req.has_param(name) ? req.get_param_value(name) : std::string(); };
    auto redirect = param("post_logout_redirect_uri");
    if (!redirect.empty() && !isLoopbackRedirect(redirect)) {
      htmlPage(res, 400, "Sign-out request refused", "<p>Unknown redirect address.</p>");
      return;
    }
    if (auto hint = param("id_token_hint"); !hint.empty()) {
      try {
        auto claims = verifyJwtRs256(hint, idpKey);
        if (claims.value("iss", "") == issuer()) store.revokeRefreshTokens(claims.value("sub", ""), claims.value("aud", ""));
      } catch (const std::exception&) {
        // A hint that is not ours ends nothing.
      }
    }
    if (redirect.empty()) {
      htmlPage(res, 200, "You are signed out", "<p>You can close this page.</p>");
      return;
    }
    std::vector<std::pair<std::string, std::string>> q;
    if (auto state = param("state"); !state.empty()) q.emplace_back("state", state);
    res.set_redirect(withQuery(redirect, q), 302);
  }

  // ---- backend ----

  void status(const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(faultMutex);
    sendJson(res, 200, ordered_json{{"status", maintenance ? "IN_MAINTENANCE" : "RUNNING"}});
  }

  void config(const httplib::Request&, httplib::Response& res) {
    ordered_json c;
    c["idp"] = {{"wellKnownConfigurationEndpointUrl", issuer() + "/.well-known/openid-configuration"},
                {"clientId", options.clientId},
                {"redirectUrl", options.redirectUri},
                {"scopes", {"openid", "profile", "email", "offline_access"}}};
    c["database"] = {{"schemaVersion", kSchemaVersion}, {"offlineTransactionsMaxBatchSize", 100}, {"tsidNodeBits", kNodeBits}};
    c["offlineMigration"] = {{"pollingTimeoutSec", 300}, {"maxRetries", 3}};
    c["clientSettings"] = {{"logLevel", "INFO"}};
    sendJson(res, 200, c);
  }

  void login(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, false);
    if (!caller) return;
    const auto& u = caller->user;
    ordered_json user;
    user["id"] = u.id;
    user["firstName"] = u.firstName;
    user["lastName"] = u.lastName;
    user["email"] = u.email;
    user["pinCodeHash"] = u.pinCodeHash ? ordered_json(*u.pinCodeHash) : ordered_json(nullptr);
    // One node per user and device, so that two devices of one user never make the same identifier.
    user["tsidsGeneratorNodeId"] = store.nodeFor(u.id, caller->deviceId);
    ordered_json tenants = ordered_json::array();
    for (const auto& t : store.tenantsOf(u.id)) {
      ordered_json tenant;
      tenant["id"] = t.id;
      tenant["name"] = t.name;
      tenant["authorizationRoles"] = t.authorizationRoles;
      tenant["status"] = t.status;
      tenant["canOpen"] = t.canOpen;
      tenants.push_back(tenant);
    }
    ordered_json body;
    body["user"] = user;
    body["tenants"] = tenants;
    body["clientSettings"] = {{"logLevel", "INFO"}};
    sendJson(res, 200, body);
  }

  void createSession(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, false);
    if (!caller) return;
    auto body = jsonBody(req, res);
    if (!body) return;
    std::optional<std::int64_t> tenantId;
    if (body->is_object() && body->contains("tenantId")) {
      const auto& t = (*body)["tenantId"];
      if (t.is_string()) tenantId = parseInteger(t.get<std::string>());
      else if (t.is_number_integer()) tenantId = t.get<std::int64_t>();
    }
    if (!tenantId) return sendError(res, 400, codes::malformedRequest, "\"tenantId\" must be a decimal text");
    if (!store.isMember(caller->user.id, *tenantId)) {
      return sendError(res, 403, codes::tenantNotAvailable, "the tenant is not open to this user");
    }
    SessionRecord session{randomToken(16), caller->user.id, *tenantId, caller->deviceId,
                          nowSeconds() + options.sessionTokenSeconds};
    store.saveSession(session);
    ordered_json claims;
    claims["iss"] = base();
    claims["sub"] = std::to_string(caller->user.id);
    claims["sid"] = session.id;
    claims["tenantId"] = std::to_string(*tenantId);
    claims["iat"] = nowSeconds();
    claims["exp"] = session.expiresAt;
    std::vector<std::string> functionalRoles;
    for (const auto& t : store.tenantsOf(caller->user.id)) {
      if (t.id == *tenantId) functionalRoles = t.functionalRoles;
    }
    ordered_json out;
    out["sessionToken"] = signJwtHs256(claims, sessionSecret);
    out["dbEncryptionKey"] = store.databaseKeyFor(caller->user.id, *tenantId);
    out["functionalRoles"] = functionalRoles;
    out["contacts"] = ordered_json::array({ordered_json{{"type", "EMAIL"}, {"value", "support@veltra.test"}}});
    res.set_header("Cache-Control", "no-store");
    sendJson(res, 201, out);
  }

  void putPinHash(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    auto body = jsonBody(req, res);
    if (!body) return;
    static const std::regex bcrypt(R"(^\$2[aby]\$[0-9]{2}\$[./A-Za-z0-9]{53}$)");
    if (!body->is_object() || !body->contains("pinCodeHash") || !(*body)["pinCodeHash"].is_string() ||
        !std::regex_match((*body)["pinCodeHash"].get<std::string>(), bcrypt)) {
      return sendError(res, 400, codes::malformedRequest, "\"pinCodeHash\" must be a bcrypt hash");
    }
    store.setPinCodeHash(caller->user.id, (*body)["pinCodeHash"].get<std::string>());
    // The answer never carries the hash back.
    sendJson(res, 200, ordered_json::object());
  }

  void deletePinHash(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    auto target = parseInteger(req.matches[1]);
    if (!target || !store.userById(*target)) return sendError(res, 404, codes::notFound, "unknown user");
    bool self = *target == caller->user.id;
    if (!self && !(store.isTenantAdmin(caller->user.id, caller->session->tenantId) &&
                   store.isMember(*target, caller->session->tenantId))) {
      return sendError(res, 403, codes::notAllowed, "only an administrator of the tenant may do that");
    }
    store.setPinCodeHash(*target, std::nullopt);
    sendJson(res, 200, ordered_json::object());
  }

  void onlineTransaction(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    auto body = jsonBody(req, res);
    if (!body) return;
    TransactionOrigin origin{caller->session->tenantId, caller->user.id, caller->deviceId};
    store.acceptTransaction(origin, *body, nextVerdict());
    wakeStreams(&Impl::eventGeneration);
    res.status = 200;
  }

  void offlineTransactions(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    auto body = jsonBody(req, res);
    if (!body) return;
    if (!body->is_object() || !(*body)["currentPart"].is_number_integer() || !(*body)["totalParts"].is_number_integer() ||
        !(*body)["transactionOperations"].is_array()) {
      return sendError(res, 400, codes::malformedRequest,
                       "a page needs \"currentPart\", \"totalParts\" and \"transactionOperations\"");
    }
    auto current = (*body)["currentPart"].get<std::int64_t>();
    auto total = (*body)["totalParts"].get<std::int64_t>();
    if (current < 1 || current > total) return sendError(res, 400, codes::malformedRequest, "bad part numbers");
    TransactionOrigin origin{caller->session->tenantId, caller->user.id, caller->deviceId};
    // A transaction too large to take refuses the page before any of it is taken.
    for (const auto& transaction : (*body)["transactionOperations"]) {
      if (transaction.dump().size() > store.maxTransactionBytes()) store.acceptTransaction(origin, transaction, {});
    }
    ordered_json ids = ordered_json::array();
    for (const auto& transaction : (*body)["transactionOperations"]) {
      if (!transaction.is_object() || !transaction.contains("id") || !transaction["id"].is_string()) {
        return sendError(res, 400, codes::malformedRequest, "each transaction needs a text \"id\"");
      }
      auto id = parseInteger(transaction["id"].get<std::string>());
      if (!id) return sendError(res, 400, codes::malformedRequest, "a transaction id must be a decimal text");
      // A page sent again after a lost answer: its transactions count once. The same identifier from another
      // device is another transaction: refused, never taken for the one already held.
      auto holder = store.acceptedFromDevice(origin.tenantId, *id);
      if (holder && *holder != origin.deviceId) {
        return sendError(res, 409, codes::transactionAlreadyAccepted,
                         "transaction " + std::to_string(*id) + " was already accepted from another device");
      }
      if (!holder) store.acceptTransaction(origin, transaction, TransactionVerdict{});
      ids.push_back(*id);
    }
    wakeStreams(&Impl::eventGeneration);
    sendJson(res, 200, ids);
  }

  bool spoiled(std::int64_t eventId) {
    std::lock_guard lock(faultMutex);
    return spoiledEvents.count(eventId) > 0;
  }
  template <class Json>
  static void spoil(Json& event) {
    event["userEventId"] = "unreadable " + event["userEventId"].dump();
  }

  void missingEvents(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    auto start = parseInteger(req.has_param("startId") ? req.get_param_value("startId") : "");
    auto end = parseInteger(req.has_param("endId") ? req.get_param_value("endId") : "");
    if (!start || !end) return sendError(res, 400, codes::malformedRequest, "\"startId\" and \"endId\" are required");
    // Both ends are included.
    auto events = *start <= *end ? store.eventsBetween(caller->session->tenantId, *start, *end) : std::vector<json>{};
    if (events.empty()) {
      res.status = 400;
      ordered_json error;
      error["code"] = std::to_string(codes::noEventsInRange);
      error["data"] = {{"startId", *start}, {"endId", *end}};
      res.set_header("X-Error-Response", error.dump());
      res.set_content(ordered_json{{"code", codes::noEventsInRange}, {"message", "no events in the range"}}.dump(),
                      "application/json");
      return;
    }
    for (auto& e : events) {
      if (e["userEventId"].is_number_integer() && spoiled(e["userEventId"].get<std::int64_t>())) spoil(e);
    }
    sendJson(res, 200, ordered_json(events));
  }

  std::string presign(std::int64_t tenantId, std::int64_t eventId, std::int64_t expiresAt) const {
    auto path = "/storage/snapshots/" + std::to_string(tenantId) + "/" + std::to_string(eventId);
    auto signature = toHex(hmacSha256(storageSecret, path + "?" + std::to_string(expiresAt)));
    return base() + path + "?expires=" + std::to_string(expiresAt) + "&signature=" + signature;
  }

  void snapshots(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    auto since = parseInteger(req.has_param("lastUserEventId") ? req.get_param_value("lastUserEventId") : "");
    if (!since || *since < 0) return sendError(res, 400, codes::malformedRequest, "\"lastUserEventId\" is required");
    auto tenant = caller->session->tenantId;
    auto last = store.lastEventId(tenant);
    // A new device starts from the tenant's file even before the first event: it already holds the members.
    bool required = store.snapshotsComplete(tenant) &&
                    (*since == 0 || *since > last || (*since < last && last - *since > kReplayLimit));
    ordered_json out;
    out["isDownloadRequired"] = required;
    out["presignedUrl"] = nullptr;
    if (required) {
      bool ready;
      {
        std::lock_guard lock(faultMutex);
        auto asked = snapshotAsked.try_emplace({tenant, last}, Clock::now()).first->second;
        ready = Clock::now() - asked >= std::chrono::milliseconds(faults.snapshotDelayMs);
      }
      if (ready) {
        try {
          store.snapshotFile(tenant, last);
          auto expiresAt = nowMillis() + kPresignSeconds * 1000LL;
          out["presignedUrl"] = {{"url", presign(tenant, last, expiresAt)}, {"expiresAt", expiresAt}};
        } catch (const RequestError& e) {
          // An event landed since `last` was read: no file for it any more. Not ready yet; the device asks again.
          if (e.status != 404) throw;
        }
      }
    }
    sendJson(res, 200, out);
  }

  void identifier(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    auto body = jsonBody(req, res);
    if (!body) return;
    if (!body->is_object() || !(*body)["table"].is_string()) {
      return sendError(res, 400, codes::malformedRequest, "an identifier request needs \"table\" and \"identityColumns\"");
    }
    auto id = store.identifierFor(caller->session->tenantId, (*body)["table"].get<std::string>(),
                                  (*body)["identityColumns"]);
    res.status = 200;
    res.set_content(std::to_string(id), "text/plain");
  }

  void download(const httplib::Request& req, httplib::Response& res) {
    auto tenant = parseInteger(req.matches[1]);
    auto event = parseInteger(req.matches[2]);
    auto expires = parseInteger(req.has_param("expires") ? req.get_param_value("expires") : "");
    auto signature = req.has_param("signature") ? req.get_param_value("signature") : std::string();
    if (!tenant || !event || !expires ||
        !constantTimeEquals(toHex(hmacSha256(storageSecret, req.path + "?" + std::to_string(*expires))), signature)) {
      return sendError(res, 403, codes::notAllowed, "bad signature");
    }
    if (*expires < nowMillis()) return sendError(res, 403, codes::notAllowed, "the address has expired");
    std::string path;
    try {
      path = store.snapshotFile(*tenant, *event);
    } catch (const RequestError&) {
      return sendError(res, 404, codes::notFound, "the snapshot is gone; ask for a new one");
    }
    auto data = readFile(path);
    if (header(req, "Accept-Encoding").find("gzip") != std::string::npos) {
      res.set_header("Content-Encoding", "gzip");
      data = gzip(data);
    }
    res.status = 200;
    res.set_content(data, "application/vnd.sqlite3");
  }

  // One step of an event stream: the backlog and the end of the initial sync first, then whatever comes.
  bool pump(StreamState& s, httplib::DataSink& sink) {
    auto write = [&](const std::string& frame) { return sink.write(frame.data(), frame.size()); };
    auto sendNewEvents = [&] {
      for (;;) {
        auto events = store.eventsAfter(s.tenantId, s.lastSent, kBacklogPage);
        if (events.empty()) return true;
        for (const auto& [id, body] : events) {
          std::string served = body;
          if (spoiled(id)) {
            auto event = ordered_json::parse(body);
            spoil(event);
            served = event.dump();
          }
          if (!write(sseFrame("databaseUserEventList", "[" + served + "]", id))) return false;
          s.lastSent = id;
        }
      }
    };
    bool inMaintenance;
    {
      std::lock_guard lock(faultMutex);
      inMaintenance = maintenance;
    }
    if (!s.started) {
      s.started = true;
      {
        std::lock_guard lock(hubMutex);
        s.eventGeneration = eventGeneration;
        s.closeGeneration = closeGeneration;
        s.maintenanceGeneration = maintenanceGeneration;
      }
      if (!sendNewEvents()) return false;
      if (!write(sseFrame("syncFinishedEvent", ordered_json{{"lastUserEventId", s.lastSent}}.dump()))) return false;
      if (inMaintenance && !write(sseFrame("maintenanceEvent", R"({"maintenance":true})"))) return false;
      s.nextPing = Clock::now() + std::chrono::milliseconds(options.pingIntervalMs);
      return true;
    }
    std::unique_lock lock(hubMutex);
    hub.wait_until(lock, s.nextPing, [&] {
      return stopping || closeGeneration != s.closeGeneration || maintenanceGeneration != s.maintenanceGeneration ||
             eventGeneration != s.eventGeneration;
    });
    if (stopping) return false;
    if (closeGeneration != s.closeGeneration) {
      lock.unlock();
      sink.done();
      return true;
    }
    bool maintenanceChanged = maintenanceGeneration != s.maintenanceGeneration;
    s.maintenanceGeneration = maintenanceGeneration;
    s.eventGeneration = eventGeneration;
    lock.unlock();
    if (!sendNewEvents()) return false;
    {
      std::lock_guard faultLock(faultMutex);
      inMaintenance = maintenance;
    }
    if (maintenanceChanged && inMaintenance && !write(sseFrame("maintenanceEvent", R"({"maintenance":true})"))) {
      return false;
    }
    if (Clock::now() >= s.nextPing) {
      if (!write(sseFrame("pingEvent", ordered_json{{"timestamp", nowMillis()}}.dump()))) return false;
      s.nextPing = Clock::now() + std::chrono::milliseconds(options.pingIntervalMs);
    }
    return true;
  }

  void eventStream(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    // A reconnecting event-stream client names the last event it has in "Last-Event-ID": that wins over the
    // "sinceId" of the address it first opened, which it sends again unchanged.
    auto since = parseInteger(req.has_header("Last-Event-ID") ? req.get_header_value("Last-Event-ID")
                              : req.has_param("sinceId")       ? req.get_param_value("sinceId")
                                                               : "0");
    if (!since || *since < 0) return sendError(res, 400, codes::malformedRequest, "\"sinceId\" must be an integer");
    auto state = std::make_shared<StreamState>();
    state->tenantId = caller->session->tenantId;
    state->lastSent = *since;
    {
      std::lock_guard lock(hubMutex);
      ++openStreams;
    }
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    // For the HTTP/1.0 caches between that know no Cache-Control.
    res.set_header("Pragma", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream", [this, state](std::size_t, httplib::DataSink& sink) { return pump(*state, sink); },
        [this](bool) {
          std::lock_guard lock(hubMutex);
          --openStreams;
        });
  }

  // ---- control ----

  bool fromLoopback(const httplib::Request& req, httplib::Response& res) {
    if (req.remote_addr.rfind("127.", 0) == 0 || req.remote_addr == "::1") return true;
    sendError(res, 403, codes::notAllowed, "the control endpoint answers this machine only");
    return false;
  }

  void controlState(const httplib::Request& req, httplib::Response& res) {
    if (!fromLoopback(req, res)) return;
    ordered_json out;
    {
      std::lock_guard lock(faultMutex);
      out["maintenance"] = maintenance;
      out["faults"] = faults.toJson();
    }
    {
      std::lock_guard lock(hubMutex);
      out["openStreams"] = openStreams;
    }
    sendJson(res, 200, out);
  }

  void controlFaults(const httplib::Request& req, httplib::Response& res) {
    if (!fromLoopback(req, res)) return;
    Faults next;
    if (req.method != "DELETE") {
      auto body = jsonBody(req, res);
      if (!body) return;
      try {
        next = Faults::fromJson(*body);
      } catch (const std::exception& e) {
        return sendError(res, 400, codes::malformedRequest, e.what());
      }
    }
    {
      std::lock_guard lock(faultMutex);
      faults = next;
      ++faultsGeneration;
      sendJson(res, 200, faults.toJson());
    }
    faultsChanged.notify_all();
  }

  // {"set": {claim: value}, "relative": bool (integers as seconds from now), "remove": [claims],
  //  "alg": "none" | "HS256" | "wrong-signature", "omit": bool, "count": n}: the next n ID tokens issued so.
  void controlIdToken(const httplib::Request& req, httplib::Response& res) {
    if (!fromLoopback(req, res)) return;
    auto body = jsonBody(req, res);
    if (!body) return;
    if (!body->is_object()) return sendError(res, 400, codes::malformedRequest, "an object is required");
    std::lock_guard lock(faultMutex);
    idTokenForgery = nlohmann::json(*body);
    idTokenForgeries = body->value("count", 1);
    sendJson(res, 200, ordered_json::object());
  }

  void controlMaintenance(const httplib::Request& req, httplib::Response& res) {
    if (!fromLoopback(req, res)) return;
    auto body = jsonBody(req, res);
    if (!body) return;
    if (!body->is_object() || !(*body)["enabled"].is_boolean()) {
      return sendError(res, 400, codes::malformedRequest, "\"enabled\" must be true or false");
    }
    {
      std::lock_guard lock(faultMutex);
      maintenance = (*body)["enabled"].get<bool>();
    }
    wakeStreams(&Impl::maintenanceGeneration);
    sendJson(res, 200, ordered_json{{"maintenance", (*body)["enabled"]}});
  }

  void controlCloseStreams(const httplib::Request& req, httplib::Response& res) {
    if (!fromLoopback(req, res)) return;
    int open;
    {
      std::lock_guard lock(hubMutex);
      open = openStreams;
    }
    wakeStreams(&Impl::closeGeneration);
    sendJson(res, 200, ordered_json{{"closed", open}});
  }

  void controlVersionHashes(const httplib::Request& req, httplib::Response& res) {
    if (!fromLoopback(req, res)) return;
    std::int64_t tenant = 0;
    try {
      tenant = std::stoll(req.get_param_value("tenant"));
    } catch (const std::exception&) {
      return sendError(res, 400, codes::malformedRequest, "\"tenant\" must be a tenant id");
    }
    sendJson(res, 200, ordered_json(store.versionHashes(tenant)));
  }

  // {"userEventIds": [ids]}: those events are served from now on with a "userEventId" no device can read, in the
  // stream's lists and in the answers for missing events; DELETE serves them as stored again.
  void controlSpoiledEvents(const httplib::Request& req, httplib::Response& res) {
    if (!fromLoopback(req, res)) return;
    std::set<std::int64_t> next;
    if (req.method != "DELETE") {
      auto body = jsonBody(req, res);
      if (!body) return;
      const auto* ids = body->is_object() && body->contains("userEventIds") ? &(*body)["userEventIds"] : nullptr;
      if (!ids || !ids->is_array()) return sendError(res, 400, codes::malformedRequest, "\"userEventIds\" must be a list");
      for (const auto& id : *ids) {
        if (!id.is_number_integer()) return sendError(res, 400, codes::malformedRequest, "an event id is an integer");
        next.insert(id.get<std::int64_t>());
      }
    }
    std::lock_guard lock(faultMutex);
    spoiledEvents = std::move(next);
    sendJson(res, 200, ordered_json{{"userEventIds", spoiledEvents}});
  }

  void textQuery(const httplib::Request& req, httplib::Response& res) {
    if (authenticate(req, res, true)) textAnswers.answer(req.path, req, res);
  }

  void controlTextAnswers(const httplib::Request& req, httplib::Response& res) {
    if (fromLoopback(req, res)) textAnswers.control(req, res);
  }

  // ---- asset storage ----

  std::optional<std::string> assetDigest(const httplib::Request& req, httplib::Response& res) {
    std::string digest = req.matches[1];
    if (!AssetStorage::isDigest(digest)) {
      sendError(res, 400, codes::malformedRequest, "an asset is named by its SHA-256 in lower-case hexadecimal");
      return std::nullopt;
    }
    return digest;
  }

  void assetAddress(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    auto digest = assetDigest(req, res);
    if (!digest) return;
    auto tenant = caller->session->tenantId;
    bool upload = req.method == "POST";
    if (!upload && !assets.has(tenant, *digest)) return sendError(res, 404, codes::notFound, "no such asset");
    auto address = base() + assets.presign(tenant, *digest, upload ? "PUT" : "GET");
    sendJson(res, 200, ordered_json{{"presignedUrl", address}, {"expiresAt", assets.lastExpiry()}});
  }

  void assetStatus(const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(req, res, true);
    if (!caller) return;
    auto digest = assetDigest(req, res);
    if (!digest) return;
    auto body = jsonBody(req, res);
    if (!body) return;
    if (!body->is_object() || (*body)["status"] != "ACTIVE") {
      return sendError(res, 400, codes::malformedRequest, "the status of an asset is {\"status\": \"ACTIVE\"}");
    }
    if (!assets.has(caller->session->tenantId, *digest)) return sendError(res, 404, codes::notFound, "no such asset");
    assets.confirm(caller->session->tenantId, *digest);
    sendJson(res, 200, ordered_json{{"status", "ACTIVE"}});
  }

  void assetDownload(const httplib::Request& req, httplib::Response& res) {
    auto tenant = parseInteger(req.matches[1]);
    if (!tenant) return sendError(res, 404, codes::notFound, "no such asset");
    assets.get(req, res, *tenant, req.matches[2]);
  }

  // PUT /control/assets/<tenant>/<digest> plants the body; PUT /control/assets {"expiredAddresses"}; DELETE clears.
  void controlAssets(const httplib::Request& req, httplib::Response& res) {
    if (!fromLoopback(req, res)) return;
    if (req.method == "DELETE") {
      assets.clear();
      return sendJson(res, 200, ordered_json{{"cleared", true}});
    }
    if (req.matches.size() >= 3 && req.matches[1].length() > 0) {
      auto tenant = parseInteger(req.matches[1]);
      std::string digest = req.matches[2];
      if (!tenant || !AssetStorage::isDigest(digest)) return sendError(res, 400, codes::malformedRequest, "bad name");
      assets.plant(*tenant, digest, req.body);
      return sendJson(res, 200, ordered_json{{"planted", digest}});
    }
    auto body = jsonBody(req, res);
    if (!body) return;
    if (!body->is_object() || !(*body)["expiredAddresses"].is_boolean()) {
      return sendError(res, 400, codes::malformedRequest, "\"expiredAddresses\" must be a boolean");
    }
    assets.setExpiredAddresses((*body)["expiredAddresses"].get<bool>());
    sendJson(res, 200, ordered_json{{"expiredAddresses", (*body)["expiredAddresses"]}});
  }

  void routes() {
    auto bindTo = [this](void (Impl::*method)(const httplib::Request&, httplib::Response&)) {
      return guarded([this, method](const httplib::Request& req, httplib::Response& res) { (this->*method)(req, res); });
    };
    auto on = [this](const std::string& method, const std::string& pattern, Handler handler) {
      remember(method, pattern, handler);
      if (method == "GET") return void(http.Get(pattern, handler));
      auto bounded = [this, handler](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& content) {
        httplib::Request withBody = req;
        if (readBoundedBody(withBody, res, content)) handler(withBody, res);
      };
      if (method == "POST") http.Post(pattern, bounded);
      else if (method == "PUT") http.Put(pattern, bounded);
      else if (method == "DELETE") http.Delete(pattern, bounded);
    };
    on("GET", "/idp/.well-known/openid-configuration", bindTo(&Impl::discovery));
    on("GET", "/idp/jwks", bindTo(&Impl::jwks));
    on("GET", "/idp/authorize", bindTo(&Impl::authorize));
    on("POST", "/idp/authorize", bindTo(&Impl::authorize));
    on("POST", "/idp/token", bindTo(&Impl::token));
    on("GET", "/idp/userinfo", bindTo(&Impl::userinfo));
    on("POST", "/idp/userinfo", bindTo(&Impl::userinfo));
    on("GET", "/idp/logout", bindTo(&Impl::endSession));

    on("GET", "/r/v1/status", bindTo(&Impl::status));
    on("GET", "/r/v1/config", bindTo(&Impl::config));
    on("GET", "/r/v1/auth/login", bindTo(&Impl::login));
    on("POST", "/r/v1/me/sessions", bindTo(&Impl::createSession));
    on("PUT", "/r/v1/users/pin-code-hash", bindTo(&Impl::putPinHash));
    on("DELETE", R"(/r/v1/users/(-?[0-9]+)/pin-code-hash)", bindTo(&Impl::deletePinHash));
    on("POST", "/r/v1/database/transactions/online", bindTo(&Impl::onlineTransaction));
    on("POST", "/r/v1/database/transactions/offline", bindTo(&Impl::offlineTransactions));
    on("GET", "/r/v1/database/events", bindTo(&Impl::missingEvents));
    on("GET", "/r/v1/database/snapshots", bindTo(&Impl::snapshots));
    on("POST", "/r/v1/database/identifier", bindTo(&Impl::identifier));
    on("GET", "/sse/v1/database/events", bindTo(&Impl::eventStream));
    on("GET", R"(/storage/snapshots/([0-9]+)/([0-9]+))", bindTo(&Impl::download));
    on("POST", R"(/r/v1/assets/([^/]+))", bindTo(&Impl::assetAddress));
    on("GET", R"(/r/v1/assets/([^/]+))", bindTo(&Impl::assetAddress));
    on("POST", R"(/r/v1/assets/([^/]+)/status)", bindTo(&Impl::assetStatus));
    on("GET", R"(/storage/assets/(-?[0-9]+)/([0-9a-f]{64}))", bindTo(&Impl::assetDownload));
    remember("PUT", R"(/storage/assets/(-?[0-9]+)/([0-9a-f]{64}))", {});
    http.Put(R"(/storage/assets/(-?[0-9]+)/([0-9a-f]{64}))",
             [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body) {
               if (applyFaults(req, res)) return;
               auto tenant = parseInteger(req.matches[1]);
               if (!tenant) return sendError(res, 404, codes::notFound, "no such asset");
               assets.put(req, res, body, *tenant, req.matches[2]);
             });
    on("PUT", R"(/control/assets/(-?[0-9]+)/([0-9a-f]{64}))", bindTo(&Impl::controlAssets));
    on("PUT", "/control/assets", bindTo(&Impl::controlAssets));
    on("DELETE", "/control/assets", bindTo(&Impl::controlAssets));
    on("POST", "/r/v1/queries", bindTo(&Impl::textQuery));
    on("POST", "/r/v1/filters", bindTo(&Impl::textQuery));

    on("GET", "/control/state", bindTo(&Impl::controlState));
    on("PUT", "/control/faults", bindTo(&Impl::controlFaults));
    on("PUT", "/control/id-token", bindTo(&Impl::controlIdToken));
    on("DELETE", "/control/faults", bindTo(&Impl::controlFaults));
    on("POST", "/control/maintenance", bindTo(&Impl::controlMaintenance));
    on("POST", "/control/close-streams", bindTo(&Impl::controlCloseStreams));
    on("GET", "/control/version-hashes", bindTo(&Impl::controlVersionHashes));
    on("PUT", "/control/spoiled-events", bindTo(&Impl::controlSpoiledEvents));
    on("DELETE", "/control/spoiled-events", bindTo(&Impl::controlSpoiledEvents));
    on("GET", "/control/text-answers", bindTo(&Impl::controlTextAnswers));
    on("PUT", "/control/text-answers", bindTo(&Impl::controlTextAnswers));
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return preRoute(req, res); });
    // The library refuses a request line whose method it does not know (400) before any handler runs; its error
    // handler still sees the method, so such a request gets 501 as a method no server here implements.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
      // The library's own refusals (a body or header it would not read) get an error body like ours.
      if (res.body.empty() && (res.status == 413 || res.status == 431)) {
        sendError(res, res.status, codes::malformedRequest, "the request is larger than this server takes");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (res.status != 400 || !isUnknownMethod(req)) return httplib::Server::HandlerResponse::Unhandled;
      sendError(res, 501, codes::malformedRequest, "no resource here takes the method " + req.method);
      return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.status == 401 && !res.has_header("WWW-Authenticate")) res.set_header("WWW-Authenticate", "Bearer");
    });
  }

  // ---- routing ----

  // The most a route's body may hold: a transaction (or a page of them) and what frames it; a planted asset more.
  std::size_t bodyBound(const httplib::Request& req) const {
    if (req.path.rfind("/control/assets/", 0) == 0) return kPlantedAssetBytes;
    return options.maxTransactionBytes + persistence::kEventFrameBytes;
  }

  static bool isTransactionPath(const std::string& path) {
    return path == "/r/v1/database/transactions/online" || path == "/r/v1/database/transactions/offline";
  }

  // A body past the bound is refused by its announced length before any of it is read; one sent in chunks is
  // kept up to the bound. What comes past the bound is read and dropped, so the connection stays in step with
  // its client and the answer reaches it; memory never grows with it. False when the answer is made.
  bool readBoundedBody(httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
    const std::size_t bound = bodyBound(req);
    bool over = false;
    if (req.has_header("Content-Length")) {
      const auto length = parseInteger(req.get_header_value("Content-Length"));
      over = !length || *length < 0 || static_cast<std::uint64_t>(*length) > bound;
    }
    const bool read = content([&](const char* data, std::size_t size) {
      if (over || req.body.size() + size > bound) {
        over = true;
        req.body.clear();
        req.body.shrink_to_fit();
        return true;
      }
      req.body.append(data, size);
      return true;
    });
    if (over) {
      res.status = 413;
      sendError(res, 413, isTransactionPath(req.path) ? persistence::kTransactionTooLargeCode : codes::malformedRequest,
                "the body takes more than the " + std::to_string(bound) + " bytes this path takes");
      return false;
    }
    if (!read) {
      sendError(res, 400, codes::malformedRequest, "the body could not be read");
      return false;
    }
    // A form's fields join the query's, as the library does for the bodies it reads itself.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
      httplib::detail::parse_query_text(req.body, req.params);
    }
    return true;
  }

  static bool isLoopbackHost(const std::string& host) {
    std::string name = host;
    if (!name.empty() && name.front() == '[') {
      name = name.substr(0, name.find(']') + 1);
    } else if (auto colon = name.find(':'); colon != std::string::npos) {
      name = name.substr(0, colon);
    }
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
  }

  // A well-formed request line (an HTTP/1 version, a method that is a token) whose method the library does not take.
  static bool isUnknownMethod(const httplib::Request& req) {
    static const std::set<std::string> known{"GET",     "HEAD",  "POST",  "PUT", "DELETE",
                                             "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
    if (req.method.empty() || known.count(req.method) || (req.version != "HTTP/1.1" && req.version != "HTTP/1.0")) {
      return false;
    }
    return std::all_of(req.method.begin(), req.method.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
  }

  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;  // none: the route reads its body itself
  };
  std::vector<Route> table;

  void remember(const std::string& method, const std::string& pattern, Handler handler) {
    table.push_back(Route{method, std::regex(pattern), std::move(handler)});
  }

  // Answers what the routes cannot: a path no route knows, a method the path does not take (405 with the methods it
  // does), and a request that announces no body, which has none: it is not left waiting for one until it times out.
  httplib::Server::HandlerResponse preRoute(const httplib::Request& req, httplib::Response& res) {
    // Only this machine's own names: a page elsewhere whose name was pointed at the loopback address never reaches
    // the routes (421, as for a name this server does not serve).
    if (req.has_header("Host") && !isLoopbackHost(req.get_header_value("Host"))) {
      sendError(res, 421, codes::notAllowed, "this server answers only for 127.0.0.1 and localhost");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    const Route* route = nullptr;
    std::vector<std::string> allowed;
    for (const auto& r : table) {
      if (!std::regex_match(req.path, r.pattern)) continue;
      if (r.method == method && !route) route = &r;
      if (std::find(allowed.begin(), allowed.end(), r.method) == allowed.end()) allowed.push_back(r.method);
    }
    if (!route && allowed.empty()) {
      sendError(res, 404, codes::notFound, "no such resource");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!route) {
      std::string allow;
      for (const auto& m : allowed) allow += (allow.empty() ? "" : ", ") + m + (m == "GET" ? ", HEAD" : "");
      res.set_header("Allow", allow);
      sendError(res, 405, codes::malformedRequest, "the resource does not take " + req.method);
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool framed = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    const bool takesBody = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
    if (!takesBody && framed && req.get_header_value("Content-Length") != "0") {
      // The library would not read it, and its bytes would be taken for the next request: refused, and the
      // connection ends once the answer is out.
      const auto length = parseInteger(req.get_header_value("Content-Length"));
      const bool tooLarge = length && static_cast<std::uint64_t>(std::max<std::int64_t>(*length, 0)) > bodyBound(req);
      sendError(res, tooLarge ? 413 : 400, codes::malformedRequest, "the resource takes no body");
      shutReading(req.local_port, req.remote_port);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (framed || !takesBody) return httplib::Server::HandlerResponse::Unhandled;
    if (!route->handler) {
      sendError(res, 411, codes::malformedRequest, "the body needs a length");
      return httplib::Server::HandlerResponse::Handled;
    }
    httplib::Request empty = req;
    empty.body.clear();
    std::regex_match(empty.path, empty.matches, route->pattern);
    route->handler(empty, res);
    return httplib::Server::HandlerResponse::Handled;
  }

};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Server::~Server() = default;

int Server::bind() {
  if (impl_->options.port == 0) {
    impl_->port = impl_->http.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  } else {
    if (!impl_->http.bind_to_port("127.0.0.1", impl_->options.port)) {
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(impl_->options.port));
    }
    impl_->port = impl_->options.port;
  }
  impl_->http.lengthenListenQueue();
  return impl_->port;
}

void Server::listen() { impl_->http.listen_after_bind(); }

namespace {

// The port a socket is bound to, or 0 when it is no TCP socket.
int localPortOf(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

// Shuts the reading side of the connection between `localPort` and `remotePort`: what the peer sent and nobody
// read is never taken for a request, and the connection ends after its answer.
void shutReading(int localPort, int remotePort) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (localPortOf(fd) != localPort) continue;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
    int port = 0;
    if (peer.ss_family == AF_INET) port = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    if (peer.ss_family == AF_INET6) port = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
    if (port == remotePort) ::shutdown(fd, SHUT_RD);
  }
}

// A connection that its client keeps open between requests holds the HTTP library's worker until its keep-alive
// time runs out, and a stop waits for every worker: the reading side of each connection to `port` is shut, so an
// idle one ends at once. An answer being written still goes out.
void shutConnectionReads(int port) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (localPortOf(fd) != port) continue;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // The listening socket has no peer.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) ::shutdown(fd, SHUT_RD);
  }
}

}  // namespace

void Server::stop() {
  {
    std::lock_guard lock(impl_->hubMutex);
    impl_->stopping = true;
  }
  impl_->hub.notify_all();
  {
    std::lock_guard lock(impl_->faultMutex);
    ++impl_->faultsGeneration;
  }
  impl_->faultsChanged.notify_all();
  impl_->http.stop();
  if (impl_->options.closeIdleAtStop && impl_->port > 0) shutConnectionReads(impl_->port);
}

std::string Server::baseUrl() const { return impl_->base(); }

}  // namespace veltra::dev_backend
