#pragma once
// Stand-ins of the sync controller's collaborators for headless tests on the fake clock: each records what it
// was asked and does what the test scripted.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/persistence/testing/fake_modes.h"
#include "veltra/persistence/sync_controller/sync_controller.h"
#include "veltra/persistence/tables/persistence__change_logs.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::persistence::testing {

using platform::async::Completer;
using platform::async::Future;
using platform::async::Stream;
using platform::async::StreamController;

class FakeFiles final : public SyncDatabaseFiles {
 public:
  bool offlineExists = true;
  bool onlineExists = true;
  bool offlineOpen = false;
  std::vector<std::string> operations;
  StreamController<DatabaseStatus> status = StreamController<DatabaseStatus>::broadcast();

  Stream<DatabaseStatus> statusStream() override { return status.stream(); }
  Future<bool> databaseExists(DatabaseMode mode) override {
    return Future<bool>::value(mode == DatabaseMode::offline ? offlineExists : onlineExists);
  }
  // While set, each copy waits until the test completes it.
  bool holdCopies = false;
  std::optional<Completer<void>> heldCopy;
  Future<void> duplicateDatabase(DuplicateOperation operation) override {
    if (operation == DuplicateOperation::onlineToOffline) {
      operations.push_back("copy online to offline");
      offlineExists = true;
    } else {
      operations.push_back("copy offline to backup");
    }
    if (holdCopies) {
      heldCopy.emplace();
      return heldCopy->future();
    }
    return Future<void>::value();
  }
  Future<void> createDatabaseConnection(DatabaseMode mode) override {
    operations.push_back(std::string("open ") + modeName(mode));
    if (mode == DatabaseMode::offline) offlineOpen = true;
    return Future<void>::value();
  }
  Future<void> deleteDatabase(DatabaseMode mode) override {
    operations.push_back(std::string("delete ") + modeName(mode));
    if (mode == DatabaseMode::offline) {
      offlineExists = false;
      offlineOpen = false;
    }
    return Future<void>::value();
  }
  bool isOfflineOpen() const override { return offlineOpen; }
};

inline ChangeLog changeLogOf(Tsid transaction, std::int64_t id) {
  ChangeLog log;
  log.id = id;
  log.kind = core::UpdateKind::insert;
  log.table = "tags__tags";
  log.transactionId = transaction;
  log.objectPrimaryKey = Json::object({{"id", id}});
  log.changes = Json::object({{"name", Json::object({{"oldValue", nullptr}, {"newValue", "tag"}})}});
  log.schemaVersion = 19;
  return log;
}

class FakeStore final : public SyncChangeStore {
 public:
  std::map<Tsid, std::vector<ChangeLog>> pending;
  std::map<DatabaseMode, std::int64_t> lastEvent{{DatabaseMode::online, 0}, {DatabaseMode::offline, 0}};
  int readFailures = 0;
  bool deletionsTakeEffect = true;
  std::vector<Tsid> deleted;

  void commit(Tsid transaction, int logs = 1) {
    for (int i = 0; i < logs; ++i) pending[transaction].push_back(changeLogOf(transaction, nextId_++));
  }
  Future<std::optional<PendingTransaction>> oldestPendingTransaction(std::set<Tsid> excluded) override {
    if (readFailures > 0) {
      --readFailures;
      return Future<std::optional<PendingTransaction>>::failWith(std::runtime_error("database is busy"));
    }
    // The earliest committed, as the real store reads it: by its change logs' row numbers.
    const std::pair<const Tsid, std::vector<ChangeLog>>* oldest = nullptr;
    for (const auto& entry : pending) {
      if (excluded.count(entry.first) || entry.second.empty()) continue;
      if (!oldest || entry.second.front().id < oldest->second.front().id) oldest = &entry;
    }
    if (!oldest) return Future<std::optional<PendingTransaction>>::value(std::nullopt);
    return Future<std::optional<PendingTransaction>>::value(PendingTransaction{oldest->first, oldest->second});
  }
  Future<void> deleteTransaction(Tsid transactionId) override {
    deleted.push_back(transactionId);
    if (deletionsTakeEffect) pending.erase(transactionId);
    return Future<void>::value();
  }
  // While set, each read of the last event waits until the test completes it (a database held by another task).
  bool holdLastEventReads = false;
  std::vector<Completer<std::int64_t>> heldLastEventReads;
  Future<std::int64_t> lastUserSyncEventId(DatabaseMode mode) override {
    if (holdLastEventReads) {
      heldLastEventReads.emplace_back();
      return heldLastEventReads.back().future();
    }
    return Future<std::int64_t>::value(lastEvent[mode]);
  }

 private:
  std::int64_t nextId_ = 1;
};

class FakeBackend final : public SyncBackend {
 public:
  // Scripted answers, one per request; accepted once the script is used up.
  enum class Answer { accept, alreadyAccepted, fail, hold };
  std::deque<Answer> answers;
  std::vector<Tsid> sent;
  std::vector<Completer<SendOutcome>> held;
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<DatabaseUserEventPtr>> missing;
  std::vector<std::pair<std::int64_t, std::int64_t>> missingAsked;

  Future<SendOutcome> sendOnlineChanges(std::vector<ChangeLog> changeLogs,
                                        platform::http::CancelToken cancelToken) override {
    sent.push_back(*changeLogs.front().transactionId);
    Answer answer = Answer::accept;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    switch (answer) {
      case Answer::accept: return Future<SendOutcome>::value(SendOutcome::accepted);
      case Answer::alreadyAccepted: return Future<SendOutcome>::value(SendOutcome::alreadyAccepted);
      case Answer::fail: return Future<SendOutcome>::failWith(std::runtime_error("Unexpected status code 503"));
      case Answer::hold: break;
    }
    held.emplace_back();
    auto completer = held.back();
    cancelToken.onCancel([completer](const std::string& reason) mutable {
      if (!completer.isCompleted())
        completer.completeException(platform::http::HttpException(platform::http::HttpErrorKind::cancel, reason, nullptr));
    });
    return completer.future();
  }
  Future<std::vector<DatabaseUserEventPtr>> getMissingEvents(std::int64_t startId, std::int64_t endId) override {
    missingAsked.emplace_back(startId, endId);
    return Future<std::vector<DatabaseUserEventPtr>>::value(missing[{startId, endId}]);
  }
};

class FakeEvents final : public SyncEventSource {
 public:
  std::vector<std::string> connects;
  int disconnects = 0;
  platform::http::SseClient::Handlers handlers;
  std::optional<StreamController<StreamEvent>> stream;

  // A transfer held back (its reader paused): what the backend sends meanwhile never arrives.
  bool paused = false;
  Future<void> connect(std::string pathAndQuery, platform::http::SseClient::Handlers h) override {
    paused = false;
    connects.push_back(pathAndQuery);
    handlers = std::move(h);
    stream.emplace();
    handlers.onSuccess(stream->stream());
    return Future<void>::value();
  }
  Future<void> disconnect() override {
    ++disconnects;
    if (stream) {
      stream->close().ignore();
      stream.reset();
    }
    handlers = {};
    return Future<void>::value();
  }
  void send(std::string name, std::string data = "", std::string id = "") {
    ASSERT_TRUE(stream) << "no open stream";
    if (paused) return;
    stream->add(StreamEvent{std::move(name), std::move(data), std::move(id)});
  }
  void fail(std::string message) {
    auto onError = handlers.onError;
    ASSERT_TRUE(onError) << "no open stream";
    onError(std::move(message));
  }
  void close() {
    auto onClose = handlers.onClose;
    ASSERT_TRUE(onClose) << "no open stream";
    onClose();
  }
};

class FakeInitializer final : public SyncInitializer {
 public:
  std::optional<std::int64_t> lastTransactionSent;
  std::exception_ptr failure;
  int runs = 0;
  int pollingStops = 0;
  // While set, each run waits until the test completes it.
  bool hold = false;
  std::optional<Completer<std::optional<std::int64_t>>> held;
  Future<std::optional<std::int64_t>> initializeSync() override {
    ++runs;
    if (failure) return Future<std::optional<std::int64_t>>::error(failure);
    if (hold) {
      held.emplace();
      return held->future();
    }
    return Future<std::optional<std::int64_t>>::value(lastTransactionSent);
  }
  void stopPolling() override { ++pollingStops; }
  bool restored = false;
  bool restoredSnapshot() const override { return restored; }
};

class FakeScheduler final : public ConsolidationScheduler {
 public:
  bool running = false;
  void start() override { running = true; }
  void stop() override { running = false; }
};

// The controller on fakes, with every notice it publishes recorded as a name ("lock", "unlock", "update", ...).
struct SyncControllerFixture : platform::async::testing::LoopFixture {
  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  std::shared_ptr<FakeModes> modes = std::make_shared<FakeModes>(broker);
  std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  std::shared_ptr<FakeEvents> events = std::make_shared<FakeEvents>();
  std::shared_ptr<FakeInitializer> initializer = std::make_shared<FakeInitializer>();
  std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
  std::shared_ptr<SyncEventProcessor> processor;
  std::optional<std::int64_t> localSchemaVersion = 19;
  std::vector<std::string> notices;
  platform::async::StreamSubscription noticeSubscription;
  std::shared_ptr<SyncController> controller;

  void SetUp() override {
    auto stream = broker->subscribe("test", "notices",
                                    core::eventTypes<core::SyncAppEvent, core::DatabaseUpdateEvent>(), false);
    noticeSubscription = stream.listen([this](core::EventPtr event) {
      if (auto sync = dynamic_cast<const core::SyncAppEvent*>(event.get())) {
        notices.push_back(core::syncEventName(*sync->payload));
      } else {
        notices.push_back("update");
      }
    });
  }

  void TearDown() override {
    if (controller) {
      auto stopping = controller->stop();
      loop.runUntilIdle();
      controller.reset();
    }
    noticeSubscription.cancel().ignore();
    loop.runUntilIdle();
  }

  void makeController(std::shared_ptr<SyncEventProcessor> p) {
    processor = std::move(p);
    SyncController::Dependencies deps;
    deps.broker = broker;
    deps.modes = modes;
    deps.databases = files;
    deps.changes = store;
    deps.backend = backend;
    deps.events = events;
    deps.initializer = initializer;
    deps.processor = processor;
    deps.scheduler = scheduler;
    deps.localSchemaVersion = [this] { return Future<std::optional<std::int64_t>>::value(localSchemaVersion); };
    deps.deviceId = "device-A";
    controller = SyncController::create(deps);
  }

  void logIn() {
    files->status.add(DatabaseStatus::open);
    loop.runUntilIdle();
  }
  void changeMode(bool online) {
    modes->online = online;
    modes->announce();
    loop.runUntilIdle();
  }
  std::vector<std::string> takeNotices() {
    auto out = notices;
    notices.clear();
    return out;
  }
};

// The host window's services that the persistence registration builds on: the broker, the user's files under
// `dir`, the session key and HTTP clients whose backend nobody listens at, so the window works offline.
inline std::shared_ptr<core::EventBroker> registerWindowServices(platform::locator::Locator& main, const fs::path& dir) {
  auto broker = core::makeEventBroker();
  main.registerSingleton<core::EventBroker>(broker);
  main.registerSingleton<DatabaseFileStorage>(std::make_shared<FakeStorage>(dir, kUser, kTenant));
  auto credentials = std::make_shared<Credentials>();
  credentials->value = {Tsid(kUser), "registration key"};
  main.registerSingleton<core::DatabaseSessionCredentialsProvider>(credentials);
  core::HttpClientSources sources;
  sources.baseApiUrl = [] { return std::string("http://127.0.0.1:9"); };
  sources.appVersion = [] { return std::string("0.1.0"); };
  sources.sessionHeaders = [] { return core::SessionHeaders{}; };
  auto clients = std::make_shared<core::HttpClients>(sources);
  main.registerSingleton<core::AuthenticatedHttpClientManager>(core::AuthenticatedHttpClientManager::create(clients, broker),
                                                               core::kAuthenticatedHttpClientName);
  main.registerSingleton<platform::http::HttpClient>(clients->unauthenticatedClient(),
                                                     core::kUnauthenticatedHttpClientName);
  return broker;
}

}  // namespace veltra::persistence::testing
