#pragma once
// For tests of the synchronisation through the backend stand-in (targets that link veltra_dev_backend_testing): a
// device of the user with its own encrypted offline and online files and its own sync controller, and two such
// devices of one user on one running stand-in, their loops driven together.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/initial_sync/online_sync_initializer.h"
#include "veltra/persistence/sync_controller/sync_controller.h"
#include "veltra/persistence/sync_controller/sync_services.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/persistence/testing/fake_modes.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::persistence::testing {

// The controller is made after the connections, which ask for their intake at each commit.
struct ForwardingIntake final : ChangeLogsIntake {
  std::weak_ptr<SyncController> controller;
  void addChangeLogs(Tsid id) override;
};

// The event stream's connections, counted.
struct CountingEvents final : SyncEventSource {
  explicit CountingEvents(std::shared_ptr<SyncEventSource> inner) : inner(std::move(inner)) {}
  Future<void> connect(std::string pathAndQuery, platform::http::SseClient::Handlers handlers) override;
  Future<void> disconnect() override;
  std::shared_ptr<SyncEventSource> inner;
  int connects = 0;
};

// `userTables`: server changes keep the user-defined tables in step with their design rows, as the application's
// registration makes them do.
// `commitClock`: the milliseconds the device's transaction identifiers are made on, as a separate process makes
// them; the two devices of a test share one, so that they commit in the same milliseconds.
// `restartBackoff`: the controller's wait before a restart of its run (the shipped one when empty).
// `loopClock`: the clock of the device's loop; a fake one that the test moves when empty (a soak run passes the
// real clock, so that its timers keep real time).
using RestartBackoff = std::function<platform::async::Duration(int restartAttempts, int sameCauseRepeats)>;
struct SyncedDevice {
  SyncedDevice(const fs::path& base, const dev_backend::testing::DevBackendProcess& backend,
               dev_backend::testing::DeviceSession s, std::int64_t fileOwner, bool userTables = false,
               platform::tsid::TsidGenerator::Clock commitClock = {}, RestartBackoff restartBackoff = {},
               std::shared_ptr<async::Clock> loopClock = {});
  ~SyncedDevice();

  // Online with the initial sync ended: its unlock was the last notice.
  bool live() const;
  // The user can write: the offline database is open and the views are not locked by a run. The controller's
  // own state decides: its lock notice reaches the views a moment after the run began.
  bool writable() const;
  bool preparedOffline() const;

  int connectsSeen() const { return events->connects; }
  // Table updates and sync notices heard so far: a wait for a change reads again when this moves.
  std::size_t heard() const { return notices->size() + static_cast<std::size_t>(*tagNotices); }
  // What the failure message shows of the device.
  std::string describe() const;

  dev_backend::testing::DeviceSession session;
  std::shared_ptr<CountingEvents> events;
  std::shared_ptr<async::FakeClock> clock;
  async::Loop loop;
  std::shared_ptr<core::EventBroker> broker;
  std::shared_ptr<FakeStorage> storage;
  std::shared_ptr<Credentials> credentials;
  std::shared_ptr<ForwardingIntake> intake = std::make_shared<ForwardingIntake>();
  std::shared_ptr<DatabaseConnections> connections;
  std::shared_ptr<DatabaseExecutor> logged;
  std::shared_ptr<DatabaseExecutor> unlogged;
  std::shared_ptr<FakeModes> modes;
  std::shared_ptr<platform::http::HttpClient> authenticated;
  std::shared_ptr<core::HttpClients> clients;
  std::shared_ptr<BackendHttpRequests> requests;
  std::shared_ptr<DataSyncProcessor> processor;
  std::shared_ptr<DataSyncProcessor> hashes;
  std::shared_ptr<SyncController> controller;
  std::shared_ptr<std::vector<core::SyncEvent>> notices = std::make_shared<std::vector<core::SyncEvent>>();
  std::shared_ptr<int> tagNotices = std::make_shared<int>(0);
  async::StreamSubscription subscription;
};

// The log of a test, kept from its start: a failing test prints its end, which tells a change that was lost
// (never applied, or overwritten) from one that was late.
class LogTrail {
 public:
  LogTrail();
  ~LogTrail();
  LogTrail(const LogTrail&) = delete;
  LogTrail& operator=(const LogTrail&) = delete;
  void print(std::size_t lastLines = 300) const;

 private:
  struct Lines;
  std::shared_ptr<Lines> lines_;
  platform::logging::ListenerId listener_;
};

class TwoSyncedDevicesTest : public ::testing::Test {
 protected:
  // `backendFlags`: the stand-in's further options. `secondUser`: who signs in on device B (the same user as on A
  // by default, another member of his club else).
  explicit TwoSyncedDevicesTest(bool userTables = false, RestartBackoff restartBackoff = {},
                                std::vector<std::string> backendFlags = {}, std::string secondUser = "dev@veltra.test");
  ~TwoSyncedDevicesTest() override;

  // Every commit of either device is made in one and the same millisecond.
  static platform::tsid::TsidGenerator::Clock sameMillisecond();

  // How long a change made on one device may take to reach the other: the stand-in, two sanitized databases and
  // both loops on a loaded 2-core machine.
  static constexpr std::chrono::milliseconds kSyncBound = std::chrono::seconds(120);

  // Both loops run until done() holds; while both are idle their fake clocks move on clockStep_ (250 ms) every
  // 20 ms, so retries and reconnections come round while the stand-in answers in real time.
  bool until(async::FunctionRef<bool()> done, std::chrono::milliseconds limit = kSyncBound);
  // read() now, and again each time the device hears of a changed table or a sync notice, until ready(value)
  // holds or `limit` has passed; gives the last value read.
  template <class Read, class Ready>
  auto readUntil(SyncedDevice& d, Read read, Ready ready, std::chrono::milliseconds limit = kSyncBound) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto heard = d.heard();
    auto value = read();
    while (!ready(value)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds::zero()) break;
      until([&] { return d.heard() != heard; }, left);
      heard = d.heard();
      value = read();
    }
    return value;
  }
  // start() on the device's loop, then until() its future completes: its value, or its failure thrown.
  template <class T>
  T await(SyncedDevice& d, async::FunctionRef<Future<T>()> start) {
    auto started = [&start] { return futureState(start()); };
    auto done = awaitStarted(d, started);
    if constexpr (!std::is_void_v<T>) return takeValue<T>(std::move(done));
  }
  FutureState awaitStarted(SyncedDevice& d, async::FunctionRef<FutureState()> start);

  void logInOnline(SyncedDevice& d);
  void setOnline(SyncedDevice& d, bool online);

  httplib::Client control() const;
  void goLive();

  LogTrail trail;
  // How far until() moves both fake clocks after 20 ms of both loops idle. A test whose stand-in is busy for
  // seconds with one request (and sends no ping meanwhile) takes 20 ms: the clocks then keep real time.
  std::chrono::milliseconds clockStep_{250};
  RestartBackoff restartBackoff_;
  std::string backendDir_;
  dev_backend::testing::DevBackendProcess backend;
  TempDir dir;
  std::unique_ptr<SyncedDevice> a;
  std::unique_ptr<SyncedDevice> b;
};


}  // namespace veltra::persistence::testing
