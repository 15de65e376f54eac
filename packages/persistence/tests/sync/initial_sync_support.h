#pragma once
// For the tests of the first step of the online sync: one window with real encrypted files, a running backend
// stand-in with this device and another one signed in, the backend's requests over real clients, and ways to
// drive the window's loop (moving its fake clock along when asked), to write on the backend as the other device
// and to read what it holds.

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/dev_backend/test_transactions.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/initial_sync/offline_changes_sender.h"
#include "veltra/persistence/sync_controller/initial_sync/online_sync_initializer.h"
#include "veltra/persistence/tables/persistence__change_logs.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::persistence::testing {
namespace initial_sync_support {

using namespace std::chrono_literals;
namespace http = platform::http;
using nlohmann::json;
using dev_backend::testing::DeviceSession;

struct Logged {
  std::string logger;
  platform::logging::Level level;
  std::string message;
};

class StandInTest : public ::testing::Test {
 protected:
  static std::vector<std::string> withQuiet(std::vector<std::string> flags) {
    flags.insert(flags.begin(), "--quiet");
    return flags;
  }
  // `backendFlags`: the stand-in's further options.
  explicit StandInTest(std::vector<std::string> backendFlags = {})
      : backendDir_(dev_backend::testing::freshDataDir("initial-sync")), backend(backendDir_, withQuiet(backendFlags)) {
    async::testing::failOnUnhandledErrors();
    backend.start();
    device = dev_backend::testing::openDeviceSession(backend, "device-A");
    other = dev_backend::testing::openDeviceSession(backend, "device-B");
    hub.addListener([this](const platform::logging::LogRecord& r) {
      std::lock_guard lock(logMutex_);
      logs_.push_back({r.loggerName, r.level, r.message + (r.error ? " | " + *r.error : std::string())});
    });
    async::Loop::Scope scope(host.loop);
    host.broker->publish<core::LoggedInEvent>(Tsid(kUser));
    host.loop.runUntilIdle();

    http::ClientOptions options;
    options.baseUrl = backend.baseUrl();
    options.validateStatus = core::authenticatedStatusCheck;
    for (const auto& [name, value] : device.headers()) options.headers.set(name, value);
    authenticated = http::HttpClient::create(options);
    core::HttpClientSources sources;
    auto base = backend.baseUrl();
    sources.baseApiUrl = [base] { return base; };
    sources.appVersion = [] { return std::string("1.0.0"); };
    auto session = device;
    sources.sessionHeaders = [session] {
      return core::SessionHeaders{{"Authorization", "Bearer " + session.accessToken},
                                  {"X-Device-Id", session.deviceId}};
    };
    clients = std::make_shared<core::HttpClients>(sources);
    BackendHttpRequests::Options requestOptions;
    auto snapshotFile = (snapshotDir() / "snapshot.sqlite").string();
    requestOptions.defaultSnapshotPath = [snapshotFile] { return snapshotFile; };
    auto source = authenticated;
    requests = std::make_shared<BackendHttpRequests>([source] { return source; },
                                                     clients->unauthenticatedClient(), requestOptions, hub);
    auto conns = host.connections;
    onlineExecutor = std::make_shared<DatabaseExecutor>(false, [conns] { return conns; });
    onlineExecutor->databaseMode = DatabaseMode::online;
  }
  ~StandInTest() override {
    backend.stop();
    std::error_code ec;
    fs::remove_all(backendDir_, ec);
    async::Zone::setRootErrorHandler({});
  }

  fs::path snapshotDir() const { return dir.path() / "tmp" / std::to_string(kUser) / std::to_string(kTenant); }
  fs::path localFile(DatabaseMode mode) const {
    return host.storage->userDir() /
           (std::to_string(kUser) + (mode == DatabaseMode::online ? "-online-database" : "-offline-database") +
            ".sqlite");
  }

  // Runs fn on the window's loop until its future completes. With a step, an idle loop moves its fake clock
  // that far every 20 ms, so timers (retries, polling) come round while the stand-in answers in real time.
  template <class F>
  auto drive(F fn, async::Duration step = async::Duration::zero(), std::chrono::seconds limit = 60s) {
    std::optional<decltype(fn())> f;
    {
      async::Loop::Scope scope(host.loop);
      f.emplace(fn());
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto idleSince = std::chrono::steady_clock::now();
    while (!f->isCompleted()) {
      if (host.loop.runOnce()) {
        idleSince = std::chrono::steady_clock::now();
        continue;
      }
      auto now = std::chrono::steady_clock::now();
      if (now > deadline) throw async::TimeoutError("the future did not complete");
      if (step > async::Duration::zero() && now - idleSince > 20ms) {
        host.loop.advance(step);
        idleSince = now;
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    host.loop.runUntilIdle();
    return f->result();
  }
  template <class E, class F>
  std::string failureOf(F fn, async::Duration step = async::Duration::zero()) {
    try {
      drive(fn, step);
    } catch (const std::exception& e) {
      if constexpr (!std::is_same_v<E, std::exception>) {
        if (!dynamic_cast<const E*>(&e)) ADD_FAILURE() << "another failure: " << e.what();
      }
      return e.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
  }

  std::shared_ptr<OnlineSyncInitializer> initializer(std::int64_t pageSize = 100, std::int64_t schemaVersion = 19) {
    OnlineSyncInitializer::Dependencies deps;
    deps.connections = host.connections;
    deps.executor = host.unlogged;
    deps.requests = requests;
    deps.databaseConfig = [pageSize, schemaVersion] {
      core::BackendDatabaseConfig config;
      config.schemaVersion = schemaVersion;
      config.offlineTransactionsMaxBatchSize = pageSize;
      return Future<core::BackendDatabaseConfig>::value(config);
    };
    auto credentials = host.credentials;
    deps.sessionCredentials = [credentials] { return credentials->getSessionCredentials(); };
    auto storage = host.storage;
    deps.userBaseDir = [storage] { return storage->getUserBaseDir(); };
    deps.logHub = &hub;
    return OnlineSyncInitializer::create(std::move(deps));
  }
  std::shared_ptr<OfflineChangesSender> sender() {
    return std::make_shared<OfflineChangesSender>(host.unlogged, requests, hub);
  }

  // ---- the local side ----
  void openOffline() {
    drive([&] { return host.connections->createDatabaseConnection(DatabaseMode::offline); });
  }
  SqlRows rows(DatabaseMode mode, std::string statement) {
    std::function<Future<SqlRows>(std::shared_ptr<DatabaseHandle>)> read = [statement](std::shared_ptr<DatabaseHandle> db) {
      return db->select(statement);
    };
    return drive([&] { return host.unlogged->selectByDatabaseMode<SqlRows>(read, mode); });
  }
  std::vector<std::string> tagNames(DatabaseMode mode) {
    std::vector<std::string> out;
    for (const auto& r : rows(mode, "SELECT display_name FROM tags__tags ORDER BY display_name").rows) {
      out.push_back(*r.text("display_name"));
    }
    return out;
  }
  std::int64_t bookmark(DatabaseMode mode) {
    return *rows(mode, "SELECT user_event_id FROM last_user_sync_events WHERE id = 1").rows.at(0).integer("user_event_id");
  }
  // Committed on the offline database as the user would: one change-logged transaction.
  void commitOffline(const std::string& statement) {
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write = [statement](std::shared_ptr<DatabaseHandle> db) {
      return db->update(statement);
    };
    drive([&] { return host.logged->transaction<std::int64_t>(write); });
  }
  void addTagOffline(std::int64_t id, const std::string& name) {
    commitOffline("INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) VALUES (" +
                  std::to_string(id) + ", '" + name + "', '" + name + "', 1, 1767323045000, 7)");
  }
  std::vector<std::int64_t> pendingTransactions() {
    std::vector<std::int64_t> out;
    for (const auto& r : rows(DatabaseMode::offline,
                              "SELECT DISTINCT transaction_id AS t FROM persistence__change_logs ORDER BY t").rows) {
      out.push_back(*r.integer("t"));
    }
    return out;
  }

  // ---- the backend's side ----
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", backend.port());
    c.set_read_timeout(15, 0);
    return c;
  }
  static httplib::Headers headersOf(const DeviceSession& d) {
    httplib::Headers h;
    for (const auto& [name, value] : d.headers()) h.emplace(name, value);
    return h;
  }
  // One tag inserted by the other device, as one online transaction.
  void postTag(std::int64_t id, const std::string& name) {
    postTransaction(dev_backend::testing::transaction(id, {dev_backend::testing::tagInsert(id, name)}));
  }
  // A transaction of the other device.
  void postTransaction(const json& transaction) {
    auto r = client().Post("/r/v1/database/transactions/online", headersOf(other), transaction.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  }
  // Every user event of the tenant, oldest first.
  std::vector<json> backendEvents() {
    auto r = client().Get("/r/v1/database/events?startId=1&endId=1000000000", headersOf(device));
    EXPECT_TRUE(r);
    if (!r || r->status != 200) return {};
    return json::parse(r->body).get<std::vector<json>>();
  }
  // The transactions of this device that the backend turned into events, in event order.
  std::vector<std::int64_t> ownTransactionsAtBackend() {
    std::vector<std::int64_t> out;
    for (const auto& e : backendEvents()) {
      const auto& h = e["header"];
      if (h.value("originDeviceId", "") == device.deviceId) out.push_back(h["originTransactionId"].get<std::int64_t>());
    }
    return out;
  }
  void setFaults(const json& faults) {
    auto r = client().Put("/control/faults", faults.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  }

  std::vector<Logged> logs() {
    std::lock_guard lock(logMutex_);
    return logs_;
  }
  // Every captured line, for the message of a failed wait.
  std::string logText() {
    std::string out;
    for (const auto& l : logs()) out += "\n[" + l.logger + "] " + l.message;
    return out;
  }
  std::vector<std::string> messagesOf(const std::string& logger, const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const auto& l : logs()) {
      if (l.logger == logger && l.message.rfind(prefix, 0) == 0) out.push_back(l.message);
    }
    return out;
  }

 private:
  std::string backendDir_;
  std::mutex logMutex_;
  std::vector<Logged> logs_;

 protected:
  dev_backend::testing::DevBackendProcess backend;
  DeviceSession device;
  DeviceSession other;
  platform::logging::LogHub hub;
  TempDir dir;
  Window host{dir.path(), false, appDatabaseOpenSetup().run};
  std::shared_ptr<platform::http::HttpClient> authenticated;
  std::shared_ptr<core::HttpClients> clients;
  std::shared_ptr<BackendHttpRequests> requests;
  std::shared_ptr<DatabaseExecutor> onlineExecutor;
};

}  // namespace initial_sync_support
}  // namespace veltra::persistence::testing
