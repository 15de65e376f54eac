#pragma once
// What the stand-in's tests share: a running program with a fresh data folder, a plain HTTP client, the
// identity provider's code flow with PKCE, and a reader of the event stream on its own thread.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/dev_backend/test_transactions.h"

namespace veltra::dev_backend::test {

using nlohmann::json;

inline std::string urlEncode(const std::string& s) { return httplib::detail::encode_query_param(s); }

inline std::string queryValue(const std::string& url, const std::string& name) {
  auto q = url.find('?');
  if (q == std::string::npos) return {};
  std::string rest = url.substr(q + 1);
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    auto amp = rest.find('&', pos);
    auto part = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = part.find('=');
    if (part.substr(0, eq) == name) return httplib::detail::decode_url(part.substr(eq + 1), true);
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return {};
}

struct Tokens {
  std::string accessToken;
  std::string refreshToken;
  std::string idToken;
};

struct Device {
  std::string deviceId;
  Tokens tokens;
  std::string sessionToken;
  std::int64_t tenantId = 0;
  std::int64_t userId = 0;
  std::int64_t node = 0;

  httplib::Headers headers(bool withSession = true) const {
    httplib::Headers h = {{"Authorization", "Bearer " + tokens.accessToken}, {"X-Device-Id", deviceId}};
    if (withSession && !sessionToken.empty()) h.emplace("X-Session-Token", sessionToken);
    return h;
  }
};

inline const std::string kRedirect = "http://127.0.0.1:49152/callback";

// The codes of an "X-Error-Response" header whose first value is a list of {"code", "data"}.
inline std::vector<int> errorCodes(const httplib::Result& r) {
  std::vector<int> out;
  if (!r || !r->has_header("X-Error-Response")) return out;
  auto value = json::parse(r->get_header_value("X-Error-Response"), nullptr, false);
  if (!value.is_array()) return out;
  for (const auto& e : value) {
    if (e.is_object() && e.contains("code")) {
      out.push_back(e["code"].is_string() ? std::stoi(e["code"].get<std::string>()) : e["code"].get<int>());
    }
  }
  return out;
}

class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::freshDataDir("test");
    process_ = std::make_unique<testing::DevBackendProcess>(dir_, arguments());
    process_->start();
  }
  void TearDown() override {
    process_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  virtual std::vector<std::string> arguments() const { return {"--ping-interval-ms", "200", "--quiet"}; }

  void restart() {
    int port = process_->port();
    ASSERT_EQ(process_->stop(), 0);
    process_->start(port);
  }
  // Killed at once, as a crash would, and started again on its port.
  void crash() {
    int port = process_->port();
    process_->kill();
    process_->start(port);
  }
  const std::string& dataDir() const { return process_->dataDir(); }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", process_->port());
    c.set_read_timeout(15, 0);
    c.set_connection_timeout(5, 0);
    return c;
  }
  std::string base() const { return process_->baseUrl(); }

  // The authorization request of a public client with PKCE; returns the redirect's address.
  std::string authorize(const std::string& challenge, const std::string& loginHint, const std::string& state = "st-1",
                        const std::string& method = "S256") {
    auto c = client();
    std::string path = "/idp/authorize?response_type=code&client_id=veltra-desktop-dev&redirect_uri=" +
                       urlEncode(kRedirect) + "&scope=" + urlEncode("openid profile email offline_access") +
                       "&prompt=consent&state=" + state + "&nonce=n-1&code_challenge=" + challenge +
                       "&code_challenge_method=" + method + "&login_hint=" + urlEncode(loginHint);
    auto r = c.Get(path);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 302) << r->body;
    return r->get_header_value("Location");
  }

  httplib::Result exchange(const std::string& code, const std::string& verifier) {
    auto c = client();
    httplib::Params form = {{"grant_type", "authorization_code"}, {"code", code},         {"redirect_uri", kRedirect},
                            {"client_id", "veltra-desktop-dev"},   {"code_verifier", verifier}};
    return c.Post("/idp/token", form);
  }

  Tokens signIn(const std::string& login = "dev@veltra.test") {
    auto verifier = randomToken(32);
    auto location = authorize(base64UrlEncode(sha256(verifier)), login);
    auto r = exchange(queryValue(location, "code"), verifier);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    auto body = json::parse(r->body);
    return {body.value("access_token", ""), body.value("refresh_token", ""), body.value("id_token", "")};
  }

  // Sign-in, login and a session for the first tenant, as one device.
  Device openDevice(const std::string& deviceId, const std::string& as = "dev@veltra.test") {
    Device d;
    d.deviceId = deviceId;
    d.tokens = signIn(as);
    auto c = client();
    auto login = c.Get("/r/v1/auth/login", d.headers(false));
    EXPECT_TRUE(login && login->status == 200);
    if (!login) return d;
    auto body = json::parse(login->body);
    d.userId = body["user"]["id"].get<std::int64_t>();
    d.node = body["user"]["tsidsGeneratorNodeId"].get<std::int64_t>();
    d.tenantId = body["tenants"][0]["id"].get<std::int64_t>();
    auto session = c.Post("/r/v1/me/sessions", d.headers(false),
                          json{{"tenantId", std::to_string(d.tenantId)}}.dump(), "application/json");
    EXPECT_TRUE(session && session->status == 201);
    if (session) d.sessionToken = json::parse(session->body).value("sessionToken", "");
    return d;
  }

  httplib::Result postTransaction(const Device& d, const json& transaction) {
    return client().Post("/r/v1/database/transactions/online", d.headers(), transaction.dump(), "application/json");
  }

  httplib::Result control(const std::string& method, const std::string& path, const json& body = json::object()) {
    auto c = client();
    if (method == "PUT") return c.Put(path, body.dump(), "application/json");
    if (method == "DELETE") return c.Delete(path);
    if (method == "GET") return c.Get(path);
    return c.Post(path, body.dump(), "application/json");
  }

  std::unique_ptr<testing::DevBackendProcess> process_;
  std::string dir_;
};

using testing::tagInsert;
using testing::transaction;

// The version hash of one stored row as a device computes it from its own copy: every column by its value.
inline std::string rowHash(platform::sql::Connection& file, const std::string& table, std::int64_t id) {
  auto rows = file.select("SELECT * FROM " + table + " WHERE id = ?", {id});
  EXPECT_EQ(rows.size(), 1u) << table << " " << id;
  if (rows.empty()) return "<no row>";
  std::map<std::string, nlohmann::json> values;
  for (std::size_t i = 0; i < rows.front().size(); ++i) {
    const auto& v = rows.front()[i];
    if (const auto* n = std::get_if<std::int64_t>(&v)) values[rows.front().names()[i]] = *n;
    else if (const auto* t = std::get_if<std::string>(&v)) values[rows.front().names()[i]] = *t;
    else values[rows.front().names()[i]] = nullptr;
  }
  return persistence::ChangesHash::calculateChangesHash(values);
}

// The version hash the stand-in holds for one row of a table, or "<none>".
inline std::string heldHash(const json& versionHashes, const std::string& table, std::int64_t id) {
  for (const auto& record : versionHashes["records"]) {
    if (record["table"] == table && record["primaryKey"] == json{{"id", id}}) return record["versionHash"];
  }
  return "<none>";
}

struct SseEvent {
  std::string event;
  std::string data;
  std::string id;
};

// Reads an event stream on its own thread until stopped, the stream ends or it fails.
class SseReader {
 public:
  SseReader(int port, httplib::Headers headers, std::string path) {
    thread_ = std::thread([this, port, headers = std::move(headers), path = std::move(path)]() mutable {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(20, 0);
      headers.emplace("Accept", "text/event-stream");
      auto r = c.Get(path, headers, [this](const httplib::Response& res) {
                       std::lock_guard lock(mutex_);
                       status_ = res.status;
                       return res.status == 200;
                     },
                     [this](const char* data, std::size_t n) {
                       std::lock_guard lock(mutex_);
                       buffer_.append(data, n);
                       parse();
                       cv_.notify_all();
                       return !stop_;
                     });
      std::lock_guard lock(mutex_);
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~SseReader() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    thread_.join();
  }

  // Waits until an event satisfies `match` (true) or the time runs out or the stream ends (false).
  bool waitFor(const std::function<bool(const SseEvent&)>& match, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      for (const auto& e : events_) {
        if (match(e)) return true;
      }
      return ended_;
    }) && std::any_of(events_.begin(), events_.end(), match);
  }
  bool waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return ended_; });
  }
  std::vector<SseEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int status() {
    std::lock_guard lock(mutex_);
    return status_;
  }

 private:
  void parse() {
    std::size_t end;
    while ((end = buffer_.find("\n\n")) != std::string::npos) {
      std::string block = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      SseEvent e;
      std::size_t pos = 0;
      while (pos < block.size()) {
        auto nl = block.find('\n', pos);
        auto line = block.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (line.rfind("event: ", 0) == 0) e.event = line.substr(7);
        else if (line.rfind("data: ", 0) == 0) e.data += line.substr(6);
        else if (line.rfind("id: ", 0) == 0) e.id = line.substr(4);
        if (nl == std::string::npos) break;
        pos = nl + 1;
      }
      events_.push_back(std::move(e));
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string buffer_;
  std::vector<SseEvent> events_;
  bool stop_ = false;
  bool ended_ = false;
  int status_ = 0;
};

inline bool isUserEventOf(const SseEvent& e, std::int64_t transactionId, const std::string& type = "DATABASE_CHANGES") {
  if (e.event != "databaseUserEventList") return false;
  auto list = json::parse(e.data, nullptr, false);
  if (!list.is_array()) return false;
  for (const auto& ev : list) {
    if (ev["header"]["originTransactionId"] == transactionId && ev["eventType"] == type) return true;
  }
  return false;
}

inline json userEventOf(const std::vector<SseEvent>& events, std::int64_t transactionId) {
  for (const auto& e : events) {
    if (e.event != "databaseUserEventList") continue;
    for (const auto& ev : json::parse(e.data)) {
      if (ev["header"]["originTransactionId"] == transactionId) return ev;
    }
  }
  return nullptr;
}

}  // namespace veltra::dev_backend::test
