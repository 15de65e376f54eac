// The sync controller with the real first step against the backend stand-in, on real encrypted files: a new
// device's first online sync starts from the snapshot and ends with the offline database made from it, and the
// changes made offline afterwards go out in pages when the device is online again.

#include "initial_sync_support.h"

#include "sync_fakes.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/sync_services.h"
#include "veltra/platform/http/sse_client.h"

namespace veltra::persistence::testing {
namespace whole_online_sync_tests {

using namespace initial_sync_support;

class WholeOnlineSyncTest : public StandInTest {
 protected:
  WholeOnlineSyncTest() {
    async::Loop::Scope scope(host.loop);
    modes = std::make_shared<FakeModes>(host.broker);
    DataSyncProcessor::Dependencies processorDeps;
    processorDeps.eventBroker = host.broker;
    processorDeps.databaseExecutor = host.unlogged;
    processorDeps.userId = [] { return std::optional<Tsid>(Tsid(kUser)); };
    processorDeps.deviceId = device.deviceId;
    auto processor = std::make_shared<DataSyncProcessor>(processorDeps);

    SyncController::Dependencies deps;
    deps.broker = host.broker;
    deps.modes = modes;
    deps.databases = syncDatabaseFiles(host.connections);
    deps.changes = syncChangeStore(host.unlogged);
    deps.backend = syncBackend(requests);
    auto source = authenticated;
    deps.events = syncEventSource(platform::http::SseClient::create(), [source] { return source; });
    deps.initializer = initializer(2);
    deps.processor = syncEventProcessor(processor);
    deps.localSchemaVersion = [] { return Future<std::optional<std::int64_t>>::value(kDatabaseSchemaVersion); };
    deps.deviceId = device.deviceId;
    deps.logHub = &hub;
    controller = SyncController::create(std::move(deps));
    // The controller starts its runs once it hears the databases open, which the log-in announces.
    host.broker->publish<core::LoggedInEvent>(Tsid(kUser));
    host.loop.runUntilIdle();
  }
  ~WholeOnlineSyncTest() override {
    std::optional<Future<void>> stopping;
    {
      async::Loop::Scope scope(host.loop);
      stopping.emplace(controller->stop());
    }
    try {
      host.loop.runUntil([&] { return stopping->isCompleted(); }, std::chrono::seconds(20));
    } catch (...) {
    }
  }

  // Runs the window's loop (and its fake clock, for the controller's timers) until done() holds.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto idleSince = std::chrono::steady_clock::now();
    while (!done()) {
      if (host.loop.runOnce()) {
        idleSince = std::chrono::steady_clock::now();
        continue;
      }
      auto now = std::chrono::steady_clock::now();
      if (now > deadline) return false;
      if (now - idleSince > 50ms) {
        host.loop.advance(100ms);
        idleSince = now;
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    return true;
  }
  void goOnline() {
    async::Loop::Scope scope(host.loop);
    platform::async::unawaited(modes->enableOnlineMode());
  }
  void goOffline() {
    async::Loop::Scope scope(host.loop);
    platform::async::unawaited(modes->enableOfflineMode(false));
  }
  // Initial syncs ended with the offline database made anew from the online one and open again.
  std::size_t completions() {
    if (!host.connections->offlineLoggingDatabase) return 0;
    return messagesOf("sync_controller", "Online Initial Sync is complete").size();
  }

  std::shared_ptr<FakeModes> modes;
  std::shared_ptr<SyncController> controller;
};

TEST_F(WholeOnlineSyncTest, ANewDeviceStartsFromTheSnapshotAndLaterSendsItsOfflineChangesInPages) {
  postTag(9001, "Pressing");
  postTag(9002, "Counter");
  goOnline();
  ASSERT_TRUE(runUntil([&] { return completions() == 1; })) << "the first online sync did not end" << logText();
  EXPECT_EQ(tagNames(DatabaseMode::offline), (std::vector<std::string>{"Counter", "Pressing"}))
      << "the offline database is made from the restored online one";
  EXPECT_EQ(bookmark(DatabaseMode::online), backendEvents().back()["userEventId"].get<std::int64_t>());

  goOffline();
  ASSERT_TRUE(runUntil([&] { return !controller->onlineSyncRunning(); }));
  addTagOffline(701, "Alpha");
  addTagOffline(702, "Beta");
  addTagOffline(703, "Gamma");
  auto pending = pendingTransactions();
  ASSERT_EQ(pending.size(), 3u);

  goOnline();
  ASSERT_TRUE(runUntil([&] { return completions() == 2; })) << "the second online sync did not end" << logText();
  EXPECT_EQ(ownTransactionsAtBackend(), pending) << "sent in pages, oldest first, each once";
  EXPECT_EQ(messagesOf("OfflineChangesSender", "Sending page ").size(), 2u);
  EXPECT_TRUE(pendingTransactions().empty());
  EXPECT_EQ(tagNames(DatabaseMode::offline), (std::vector<std::string>{"Alpha", "Beta", "Counter", "Gamma", "Pressing"}));
}

}  // namespace whole_online_sync_tests
}  // namespace veltra::persistence::testing
