#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "sync_fakes.h"
#include "veltra/persistence/sync_controller/events/database_user_event.h"
#include "veltra/persistence/sync_controller/exceptions/sync_run_exceptions.h"

using namespace veltra::persistence;
using namespace veltra::persistence::testing;
using namespace std::chrono_literals;
using veltra::platform::async::Future;
using Strings = std::vector<std::string>;

namespace {

// A processor for runs whose events carry no user changes.
class FlagOnlyProcessor final : public SyncEventProcessor {
 public:
  bool completed = false;
  bool initialSyncCompleted() const override { return completed; }
  void setInitialSyncCompleted(bool c) override { completed = c; }
  Future<void> inTransactionWithoutForeignKeys(DatabaseMode, std::function<Future<void>()> body) override {
    return body();
  }
  Future<void> processDatabaseUserChangesEvent(DatabaseMode, DatabaseUserEventPtr) override {
    return Future<void>::value();
  }
  Future<std::optional<std::string>> getCurrentRecordVersionHash(DatabaseMode, std::string, Json) override {
    return Future<std::optional<std::string>>::value(std::nullopt);
  }
  Future<void> saveDatabaseErrorUserEventId(DatabaseMode, DatabaseUserEventPtr) override {
    return Future<void>::value();
  }
};

struct SyncRunTest : SyncControllerFixture {
  std::shared_ptr<FlagOnlyProcessor> flags = std::make_shared<FlagOnlyProcessor>();
  void SetUp() override {
    SyncControllerFixture::SetUp();
    makeController(flags);
  }
  // Online, logged in, the stream open and the initial sync ended by the backend's finish event.
  void goLive() {
    modes->online = true;
    logIn();
    changeMode(true);
    ASSERT_TRUE(controller->initialSyncInProgress());
    events->send("syncFinishedEvent");
    loop.runUntilIdle();
    ASSERT_FALSE(controller->initialSyncInProgress());
    takeNotices();
    files->operations.clear();
  }
};

TEST_F(SyncRunTest, AModeChangeBeforeLogInWaitsForTheDatabaseAndRunsOnce) {
  changeMode(false);
  EXPECT_TRUE(notices.empty());
  logIn();
  EXPECT_EQ(takeNotices(), (Strings{"lock", "unlock", "update"}));
  // A later opening of the offline database does not run the deferred sync again.
  files->status.add(DatabaseStatus::open);
  loop.runUntilIdle();
  EXPECT_TRUE(notices.empty());
}

TEST_F(SyncRunTest, OfflineRunsPrepareTheOfflineDatabaseOrReportWhyNot) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> schema;
    bool offlineFile;
    bool onlineFile;
    bool backendReachable;
    Strings notices;
    Strings operations;
    Strings modeCalls;
    std::exception_ptr modeStoreFailure = nullptr;
  };
  logIn();
  for (const auto& c : std::vector<Case>{
           {"offline file", 19, true, true, true, {"lock", "unlock", "update"}, {"open offline"}, {}},
           {"only the online file", 19, false, true, true, {"lock", "unlock", "update"},
            {"copy online to offline", "open offline"}, {}},
           {"no file at all", 19, false, false, true, {"lock", "error"}, {}, {}},
           {"older schema asks for online mode", 18, true, true, true, {"lock"}, {}, {"enableOnlineMode"}},
           {"missing schema asks for online mode", std::nullopt, true, true, true, {"lock"}, {}, {"enableOnlineMode"}},
           {"older schema without backend ends in error", 18, true, true, false, {"lock", "error"}, {},
            {"enableOnlineMode"}},
           {"older schema whose online mode cannot be stored ends in error", 18, true, true, true, {"lock", "error"}, {},
            {"enableOnlineMode"}, std::make_exception_ptr(std::runtime_error("No space left on device"))},
       }) {
    files->offlineExists = c.offlineFile;
    files->onlineExists = c.onlineFile;
    files->operations.clear();
    modes->backendReachable = c.backendReachable;
    modes->storeFailure = c.modeStoreFailure;
    modes->calls.clear();
    modes->online = false;
    localSchemaVersion = c.schema;
    takeNotices();
    auto run = controller->sync();
    // The online mode asked for starts a run of its own; only the first run is looked at here.
    loop.runUntil([&] { return run.isCompleted(); });
    modes->storeFailure = nullptr;
    EXPECT_FALSE(run.hasError()) << c.name;
    run.ignore();
    auto seen = takeNotices();
    seen.resize(std::min(seen.size(), c.notices.size()));
    EXPECT_EQ(seen, c.notices) << c.name;
    EXPECT_EQ(files->operations, c.operations) << c.name;
    EXPECT_EQ(modes->calls, c.modeCalls) << c.name;
    auto stopping = controller->stop();
    loop.runUntilIdle();
  }
}

TEST_F(SyncRunTest, ANewerOfflineSchemaFailsTheRunAndSavesTheOpenOfflineFile) {
  logIn();
  takeNotices();
  files->offlineOpen = true;
  localSchemaVersion = 20;
  auto run = controller->sync();
  loop.runUntilIdle();
  ASSERT_TRUE(run.hasError());
  run.ignore();
  EXPECT_EQ(takeNotices(), (Strings{"lock", "error"}));
  EXPECT_EQ(files->operations, Strings{"copy offline to backup"});
}

TEST_F(SyncRunTest, TwoModeChangesMakeTwoRunsOneAfterTheOther) {
  logIn();
  takeNotices();
  modes->announce();
  modes->announce();
  loop.runUntilIdle();
  EXPECT_EQ(takeNotices(), (Strings{"lock", "unlock", "update", "lock", "unlock", "update"}));
}

TEST_F(SyncRunTest, OnlineRunStreamsFromTheLastEventAndEndsTheInitialSyncOnTheFinishEvent) {
  store->lastEvent[DatabaseMode::online] = 120;
  modes->online = true;
  logIn();
  changeMode(true);
  ASSERT_EQ(events->connects, Strings{"/sse/v1/database/events?sinceId=120"});
  EXPECT_TRUE(controller->initialSyncInProgress());
  EXPECT_FALSE(flags->completed);
  EXPECT_EQ(takeNotices(), Strings{"lock"});
  // A ping is not an event of the queue and ends nothing.
  events->send("pingEvent");
  events->send("somethingElse", "[]");
  loop.runUntilIdle();
  EXPECT_TRUE(controller->initialSyncInProgress());
  events->send("syncFinishedEvent");
  loop.runUntilIdle();
  EXPECT_FALSE(controller->initialSyncInProgress());
  EXPECT_TRUE(flags->completed);
  EXPECT_EQ(files->operations, (Strings{"delete offline", "copy online to offline", "open offline"}));
  EXPECT_EQ(takeNotices(), (Strings{"unlock", "update"}));
  EXPECT_FALSE(scheduler->running);
}

TEST_F(SyncRunTest, ARunStartedWhileTheInitialSyncEndsKeepsTheWindowLockedUntilItsOwnEnd) {
  modes->online = true;
  logIn();
  changeMode(true);
  takeNotices();
  // The finish event's copy of the online database is under way when the backend's mode is announced again.
  files->holdCopies = true;
  events->send("syncFinishedEvent");
  loop.runUntilIdle();
  ASSERT_TRUE(files->heldCopy);
  changeMode(true);
  EXPECT_EQ(takeNotices(), Strings{"lock"});
  files->holdCopies = false;
  files->heldCopy->complete();
  loop.runUntilIdle();
  EXPECT_EQ(takeNotices(), Strings{}) << "the stopped run's end leaves the newer run's lock alone";
  EXPECT_TRUE(controller->initialSyncInProgress());
  EXPECT_EQ(initializer->runs, 2);
  events->send("syncFinishedEvent");
  loop.runUntilIdle();
  EXPECT_FALSE(controller->initialSyncInProgress());
  EXPECT_EQ(takeNotices(), (Strings{"unlock", "update"}));
}

TEST_F(SyncRunTest, FailuresOfTheOnlineStartEndAsTheirKindAsks) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    Strings notices;
    Strings modeCalls;
    bool runFails;
    bool backendReachable = true;
    std::exception_ptr modeStoreFailure = nullptr;
  };
  logIn();
  for (const auto& c : std::vector<Case>{
           {"offline changes not sent",
            std::make_exception_ptr(SendOfflineChangesException(nullptr, "Unexpected status code 500")),
            {"lock", "unableToSendOfflineChanges"},
            {"enableOfflineMode(forced)"},
            false},
           {"backend schema differs", std::make_exception_ptr(BESchemaVersionMismatchAppSchemaVersion()),
            {"lock", "unlock", "update", "needsUpdate"},
            {},
            false},
           {"anything else", std::make_exception_ptr(std::runtime_error("disk full")), {"lock", "error"},
            {"recheckBackend"}, true},
           // The forced offline mode cannot be stored: no mode change follows to unlock, so the run fails.
           {"offline changes not sent and the mode not stored",
            std::make_exception_ptr(SendOfflineChangesException(nullptr, "Unexpected status code 500")),
            {"lock", "error"},
            {"enableOfflineMode(forced)", "recheckBackend"},
            true,
            true,
            std::make_exception_ptr(std::runtime_error("No space left on device"))},
           // Gone away between two polls: no error, the check's offline mode runs again and unlocks offline.
           {"the backend does not answer", std::make_exception_ptr(std::runtime_error("Couldn't connect to server")),
            {"lock", "lock", "unlock", "update"}, {"recheckBackend"}, false, false},
       }) {
    initializer->failure = c.failure;
    modes->online = true;
    modes->backendReachable = c.backendReachable;
    modes->storeFailure = c.modeStoreFailure;
    modes->calls.clear();
    takeNotices();
    auto run = controller->sync();
    loop.runUntil([&] { return run.isCompleted(); });
    modes->storeFailure = nullptr;
    EXPECT_EQ(run.hasError(), c.runFails) << c.name;
    run.ignore();
    loop.runUntilIdle();
    auto seen = takeNotices();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "error"), std::count(c.notices.begin(), c.notices.end(), "error"))
        << c.name;
    seen.resize(std::min(seen.size(), c.notices.size()));
    EXPECT_EQ(seen, c.notices) << c.name;
    EXPECT_EQ(modes->calls, c.modeCalls) << c.name;
    EXPECT_FALSE(controller->onlineSyncRunning()) << c.name;
    if (!c.backendReachable) {
      EXPECT_FALSE(modes->online) << c.name;
    }
  }
  modes->backendReachable = true;
}

// A stream lost because the backend went away asks for its status at once: the mode turns offline and the window
// works on its offline database without an error, instead of reconnecting in vain until the next poll.
TEST_F(SyncRunTest, AStreamLostWithTheBackendTurnsTheModeOfflineWithoutAnError) {
  goLive();
  modes->calls.clear();
  modes->backendReachable = false;
  events->fail("Couldn't connect to server");
  loop.runUntilIdle();
  EXPECT_EQ(modes->calls, Strings{"recheckBackend"});
  loop.advance(10s);
  loop.runUntilIdle();
  EXPECT_FALSE(modes->online);
  EXPECT_FALSE(controller->onlineSyncRunning());
  auto seen = takeNotices();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "error"), 0) << ::testing::PrintToString(seen);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "lock");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "unlock"), seen.end()) << ::testing::PrintToString(seen);
  // No reconnection after the mode went offline.
  EXPECT_EQ(events->connects.size(), 1u);
  modes->backendReachable = true;
}

TEST_F(SyncRunTest, CommittedTransactionsGoOutOldestFirstEachOnceAndAreThenForgotten) {
  goLive();
  // Committed in this order, whatever their identifiers (a clock set back between sessions makes them fall).
  store->commit(Tsid(30), 2);
  store->commit(Tsid(10));
  store->commit(Tsid(20));
  for (auto id : {30, 10, 20}) controller->addChangeLogs(Tsid(id));
  loop.runUntilIdle();
  EXPECT_EQ(backend->sent, (std::vector<Tsid>{Tsid(30), Tsid(10), Tsid(20)}));
  EXPECT_EQ(store->deleted, (std::vector<Tsid>{Tsid(30), Tsid(10), Tsid(20)}));
  EXPECT_TRUE(store->pending.empty());
  EXPECT_TRUE(notices.empty());
}

TEST_F(SyncRunTest, CommitsWhileOfflineAreKeptForLater) {
  logIn();
  store->commit(Tsid(5));
  controller->addChangeLogs(Tsid(5));
  loop.runUntilIdle();
  EXPECT_TRUE(backend->sent.empty());
  EXPECT_EQ(store->pending.size(), 1u);
}

TEST_F(SyncRunTest, TransientFailuresAreRetriedAndThreeInARowForceOfflineMode) {
  goLive();
  backend->answers = {FakeBackend::Answer::fail, FakeBackend::Answer::accept};
  store->commit(Tsid(1));
  controller->addChangeLogs(Tsid(1));
  loop.runUntilIdle();
  loop.advance(2s);
  EXPECT_EQ(backend->sent.size(), 2u);
  EXPECT_TRUE(store->pending.empty());

  backend->answers = {FakeBackend::Answer::fail, FakeBackend::Answer::fail, FakeBackend::Answer::fail};
  store->commit(Tsid(2));
  controller->addChangeLogs(Tsid(2));
  loop.runUntilIdle();
  loop.advance(3s);
  EXPECT_EQ(backend->sent.size(), 5u);
  EXPECT_EQ(store->pending.count(Tsid(2)), 1u);
  EXPECT_EQ(modes->calls, Strings{"enableOfflineMode(forced)"});
  auto seen = takeNotices();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "unableToSendOnlineChanges");
}

// Forcing offline mode can fail to store it, and then no mode change follows: the user is still told that the
// changes are not going out, and they stay on the device.
TEST_F(SyncRunTest, SendingThatFailsWhileTheModeCannotBeStoredStillTellsTheUser) {
  goLive();
  modes->storeFailure = std::make_exception_ptr(std::runtime_error("No space left on device"));
  backend->answers = {FakeBackend::Answer::fail, FakeBackend::Answer::fail, FakeBackend::Answer::fail};
  store->commit(Tsid(2));
  controller->addChangeLogs(Tsid(2));
  loop.runUntilIdle();
  loop.advance(3s);
  loop.runUntilIdle();
  modes->storeFailure = nullptr;
  EXPECT_EQ(backend->sent.size(), 3u);
  EXPECT_EQ(store->pending.count(Tsid(2)), 1u);
  EXPECT_EQ(modes->calls, Strings{"enableOfflineMode(forced)"});
  EXPECT_EQ(takeNotices(), Strings{"unableToSendOnlineChanges"});
}

TEST_F(SyncRunTest, ADeletionThatDidNotTakeEffectStopsTheSenderInsteadOfSendingAgain) {
  goLive();
  store->deletionsTakeEffect = false;
  store->commit(Tsid(7));
  controller->addChangeLogs(Tsid(7));
  loop.runUntilIdle();
  EXPECT_EQ(backend->sent, std::vector<Tsid>{Tsid(7)});
  EXPECT_EQ(modes->calls, Strings{"enableOfflineMode(forced)"});
  EXPECT_EQ(takeNotices().front(), "unableToSendOnlineChanges");
}

TEST_F(SyncRunTest, StoppingWhileARequestIsInFlightKeepsTheTransactionAndPublishesNothing) {
  goLive();
  backend->answers = {FakeBackend::Answer::hold};
  store->commit(Tsid(3));
  controller->addChangeLogs(Tsid(3));
  loop.runUntilIdle();
  ASSERT_EQ(backend->held.size(), 1u);
  files->status.add(DatabaseStatus::close);
  loop.runUntilIdle();
  loop.advance(5s);
  EXPECT_EQ(backend->sent.size(), 1u);
  EXPECT_EQ(store->pending.count(Tsid(3)), 1u);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(modes->calls.empty());
  EXPECT_FALSE(controller->onlineSyncRunning());
  EXPECT_GE(events->disconnects, 1);
}

TEST_F(SyncRunTest, AnAlreadyAcceptedTransactionIsKeptUntilItsEventConfirmsIt) {
  goLive();
  backend->answers = {FakeBackend::Answer::alreadyAccepted};
  store->commit(Tsid(40));
  store->commit(Tsid(41));
  controller->addChangeLogs(Tsid(41));
  loop.runUntilIdle();
  // The next one still goes out; the one without confirmation stays.
  EXPECT_EQ(backend->sent, (std::vector<Tsid>{Tsid(40), Tsid(41)}));
  EXPECT_EQ(store->pending.count(Tsid(40)), 1u);
  EXPECT_EQ(store->pending.count(Tsid(41)), 0u);
  EXPECT_EQ(controller->awaitingEcho(), std::set<Tsid>{Tsid(40)});
  EXPECT_TRUE(modes->calls.empty());
}

// One event as large as an import arrives over more than a ping's period: its bytes keep the stream alive, and
// once they stop, the silence is noticed as before. They forgive no failures: only a ping does.
TEST_F(SyncRunTest, AStreamBusyWithOneLongEventIsNotTakenForSilent) {
  goLive();
  ASSERT_EQ(events->connects.size(), 1u);
  events->fail("broken");
  loop.runUntilIdle();
  loop.advance(2s);
  ASSERT_EQ(events->connects.size(), 2u);
  ASSERT_EQ(controller->connectionFailures(), 1);
  // Two minutes of one event's bytes, a part every 10 s.
  for (int i = 0; i < 12; ++i) {
    loop.advance(10s);
    ASSERT_TRUE(events->handlers.onBytes) << "the stream's bytes are not watched";
    events->handlers.onBytes();
  }
  EXPECT_EQ(events->connects.size(), 2u) << "a stream busy with one event was dropped";
  EXPECT_EQ(controller->connectionFailures(), 1);
  EXPECT_EQ(controller->restartAttempts(), 0);
  // Then nothing more: noticed within 31 s, reconnected 2 s later.
  loop.advance(31s);
  loop.advance(2s);
  EXPECT_EQ(events->connects.size(), 3u);
  EXPECT_EQ(controller->connectionFailures(), 2);
}

TEST_F(SyncRunTest, ASilentStreamIsReconnectedAndThreeFailuresRestartTheRunWithBackOff) {
  goLive();
  ASSERT_EQ(events->connects.size(), 1u);
  // Silence: the watchdog notices within 31 s, the stream reconnects 2 s later.
  loop.advance(31s);
  EXPECT_EQ(events->connects.size(), 1u);
  loop.advance(2s);
  EXPECT_EQ(events->connects.size(), 2u);
  EXPECT_EQ(controller->connectionFailures(), 1);
  // A ping forgives the failures.
  events->send("pingEvent");
  loop.runUntilIdle();
  EXPECT_EQ(controller->connectionFailures(), 0);

  // Three errors with no ping between them: a restart 1 s after the third, which locks again.
  events->fail("Unexpected status code 502 Bad Gateway");
  loop.runUntilIdle();
  loop.advance(2s);
  events->close();
  loop.runUntilIdle();
  loop.advance(2s);
  ASSERT_EQ(events->connects.size(), 4u);
  takeNotices();
  events->fail("broken");
  loop.runUntilIdle();
  loop.advance(999ms);
  EXPECT_TRUE(notices.empty());
  loop.advance(1ms);
  loop.runUntilIdle();
  EXPECT_EQ(takeNotices().front(), "lock");
  EXPECT_EQ(controller->restartAttempts(), 1);
  EXPECT_EQ(events->connects.size(), 5u);
}

// Every way a live stream ends: noticed within the watchdog's bound, one new connection 2 s later and no second
// one, and a transaction nobody signalled (its commit notice lost) goes out on the new stream.
TEST_F(SyncRunTest, EveryWayAStreamEndsIsNoticedAndReconnectedOnceAndWhatWaitedIsSent) {
  struct Case {
    const char* way;
    void (*end)(FakeEvents&);
    std::chrono::seconds noticedWithin;
    bool backendPings;  // the backend goes on pinging a stream it still holds open
  };
  const Case cases[] = {
      {"closed", [](FakeEvents& e) { e.close(); }, 0s, false},
      {"half-closed", [](FakeEvents& e) { e.fail("transfer closed with outstanding read data remaining"); }, 0s, false},
      {"silent", [](FakeEvents&) {}, 31s, false},
      {"paused", [](FakeEvents& e) { e.paused = true; }, 31s, true},
  };
  goLive();
  std::size_t connects = events->connects.size();
  std::int64_t transaction = 900;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    store->commit(Tsid(++transaction));
    c.end(*events);
    loop.runUntilIdle();
    // The seconds until the new connection: 2 after an end that is reported, 16 to 31 and 2 more after silence.
    auto reconnectedAfter = 0s;
    while (events->connects.size() == connects && reconnectedAfter < c.noticedWithin + 2s) {
      loop.advance(1s);
      reconnectedAfter += 1s;
      if (c.backendPings && reconnectedAfter.count() % 5 == 0 && events->stream) events->send("pingEvent");
    }
    ASSERT_EQ(events->connects.size(), connects + 1) << "the end of the stream was not noticed in time";
    EXPECT_GE(reconnectedAfter, c.noticedWithin > 0s ? 18s : 2s);
    connects = events->connects.size();
    EXPECT_EQ(controller->connectionFailures(), 1);
    EXPECT_NE(std::find(backend->sent.begin(), backend->sent.end(), Tsid(transaction)), backend->sent.end())
        << "the pending transaction was not sent after the reconnection";
    // The new stream lives on its pings: a minute of them adds no connection.
    for (int i = 0; i < 12; ++i) {
      loop.advance(5s);
      events->send("pingEvent");
      loop.runUntilIdle();
    }
    EXPECT_EQ(events->connects.size(), connects);
    EXPECT_EQ(controller->connectionFailures(), 0);
  }
}

// An attempt whose read of the last event never ends (the database held by an event) is watched like a silent
// stream: the watchdog gives it up, and when the stale read ends at last it opens nothing.
TEST_F(SyncRunTest, AnAttemptStuckBeforeItsRequestIsGivenUpAndLeavesOneLiveConnection) {
  goLive();
  store->holdLastEventReads = true;
  events->fail("broken");
  loop.runUntilIdle();
  loop.advance(2s);
  ASSERT_EQ(store->heldLastEventReads.size(), 1u);
  ASSERT_EQ(events->connects.size(), 1u);
  loop.advance(31s);
  loop.advance(2s);
  ASSERT_EQ(store->heldLastEventReads.size(), 2u) << "a connection attempt stuck in its read was never given up";
  EXPECT_EQ(controller->connectionFailures(), 2);
  store->holdLastEventReads = false;
  store->heldLastEventReads[0].complete(0);
  loop.runUntilIdle();
  EXPECT_EQ(events->connects.size(), 1u) << "a stale attempt connected";
  store->heldLastEventReads[1].complete(0);
  loop.runUntilIdle();
  EXPECT_EQ(events->connects.size(), 2u);
  EXPECT_TRUE(events->handlers.onError);
}

// Late reports of a stream already given up, and a watchdog that fires while a reconnection or a restart is
// planned, add no attempt: after each, exactly one connection is open.
TEST_F(SyncRunTest, ReportsThatRaceAPlannedReconnectionOrRestartAddNoAttempt) {
  goLive();
  auto staleError = events->handlers.onError;
  auto staleClose = events->handlers.onClose;
  events->fail("broken");
  loop.runUntilIdle();
  // The same connection reports again, and closes, while the reconnection waits.
  staleError("broken again");
  staleClose();
  loop.runUntilIdle();
  loop.advance(2s);
  EXPECT_EQ(events->connects.size(), 2u);
  EXPECT_EQ(controller->connectionFailures(), 1);
  loop.advance(10s);
  EXPECT_EQ(events->connects.size(), 2u);

  // The third failure plans a restart; the old connection's late reports change nothing meanwhile.
  staleError = events->handlers.onError;
  events->fail("broken");
  loop.runUntilIdle();
  loop.advance(2s);
  ASSERT_EQ(events->connects.size(), 3u);
  staleError("late");
  loop.runUntilIdle();
  events->fail("broken");
  loop.runUntilIdle();
  EXPECT_EQ(controller->connectionFailures(), 3);
  staleError("late");
  loop.runUntilIdle();
  loop.advance(1s);
  loop.runUntilIdle();
  // The restart's run: one new connection, and its stream stays the only one.
  EXPECT_EQ(events->connects.size(), 4u);
  events->send("syncFinishedEvent");
  loop.runUntilIdle();
  for (int i = 0; i < 12; ++i) {
    loop.advance(5s);
    events->send("pingEvent");
    loop.runUntilIdle();
  }
  EXPECT_EQ(events->connects.size(), 4u);
  EXPECT_TRUE(controller->onlineSyncRunning());
  EXPECT_FALSE(controller->initialSyncInProgress());

  // A reconnection planned when a mode change starts a new run: the run's own connection is the one left open.
  events->fail("broken");
  loop.runUntilIdle();
  changeMode(true);
  ASSERT_EQ(events->connects.size(), 5u);
  loop.advance(2s);
  EXPECT_EQ(events->connects.size(), 5u) << "the reconnection planned before the run opened a second attempt";
  events->send("syncFinishedEvent");
  loop.runUntilIdle();
  for (int i = 0; i < 12; ++i) {
    loop.advance(5s);
    events->send("pingEvent");
    loop.runUntilIdle();
  }
  EXPECT_EQ(events->connects.size(), 5u);
  EXPECT_TRUE(events->handlers.onError) << "the run's connection was dropped";
}

// Failures that differ from one restart to the next keep the short back-off.
TEST_F(SyncRunTest, RestartsWaitOneTwoFourThenFiveSeconds) {
  modes->online = true;
  logIn();
  changeMode(true);
  std::vector<long> waits;
  for (int i = 0; i < 5; ++i) {
    // Three failed connections in a row, then measure until the restart's lock.
    for (int f = 0; f < 3; ++f) {
      events->fail("Unexpected status code " + std::to_string(500 + i));
      loop.runUntilIdle();
      if (f < 2) loop.advance(2s);
    }
    takeNotices();
    long waited = 0;
    while (notices.empty() && waited < 10000) {
      loop.advance(100ms);
      waited += 100;
    }
    waits.push_back(waited);
    loop.runUntilIdle();
  }
  EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 5000, 5000}));
}

TEST_F(SyncRunTest, MaintenanceWhileOnlineForcesOfflineMode) {
  goLive();
  events->send("maintenanceEvent");
  loop.runUntilIdle();
  auto seen = takeNotices();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "maintenanceMode");
  EXPECT_EQ(modes->calls, (Strings{"enableOfflineMode(forced)", "activateMaintenanceMode"}));
  EXPECT_TRUE(modes->isOffline());
}

TEST_F(SyncRunTest, LogOutWhileOnlineDisconnectsWithoutNotices) {
  goLive();
  int before = events->disconnects;
  files->status.add(DatabaseStatus::close);
  loop.runUntilIdle();
  EXPECT_GT(events->disconnects, before);
  EXPECT_FALSE(controller->onlineSyncRunning());
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(initializer->pollingStops, 1);
  // Nothing wakes up later.
  loop.advance(60s);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(events->connects.size(), 1u);
}

TEST_F(SyncRunTest, LogOutWhileTheFirstStepRunsLeavesNothingRunningWhenItEnds) {
  modes->online = true;
  logIn();
  initializer->hold = true;
  changeMode(true);
  ASSERT_TRUE(initializer->held);
  files->status.add(DatabaseStatus::close);
  loop.runUntilIdle();
  EXPECT_FALSE(controller->onlineSyncRunning());
  // The first step ends after the stop: no stream, no sender, no initial sync left behind.
  initializer->held->complete(std::optional<std::int64_t>(5));
  loop.runUntilIdle();
  EXPECT_TRUE(events->connects.empty());
  EXPECT_FALSE(controller->initialSyncInProgress());
  EXPECT_FALSE(controller->onlineSyncRunning());
  store->commit(Tsid(30));
  controller->addChangeLogs(Tsid(30));
  loop.runUntilIdle();
  EXPECT_TRUE(backend->sent.empty());
  loop.advance(60s);
  EXPECT_TRUE(events->connects.empty());
}


// Applies each changes event only when the test lets it end.
class HeldChangesProcessor final : public SyncEventProcessor {
 public:
  bool completed = false;
  std::optional<veltra::platform::async::Completer<void>> held;
  bool initialSyncCompleted() const override { return completed; }
  void setInitialSyncCompleted(bool c) override { completed = c; }
  Future<void> inTransactionWithoutForeignKeys(DatabaseMode, std::function<Future<void>()> body) override {
    return body();
  }
  Future<void> processDatabaseUserChangesEvent(DatabaseMode, DatabaseUserEventPtr) override {
    held.emplace();
    return held->future();
  }
  Future<std::optional<std::string>> getCurrentRecordVersionHash(DatabaseMode, std::string, Json) override {
    return Future<std::optional<std::string>>::value(std::nullopt);
  }
  Future<void> saveDatabaseErrorUserEventId(DatabaseMode, DatabaseUserEventPtr) override {
    return Future<void>::value();
  }
};

struct HeldEventTest : SyncControllerFixture {
  std::shared_ptr<HeldChangesProcessor> held = std::make_shared<HeldChangesProcessor>();
  void SetUp() override {
    SyncControllerFixture::SetUp();
    makeController(held);
  }
};

// Stopped while an event is being applied, the online sync ends only once that event has: the databases close
// after it. Whether it then succeeds or fails (its database closing), nothing starts again for the stopped sync.
TEST_F(HeldEventTest, StoppingWhileAnEventIsAppliedWaitsForItAndNothingStartsAgain) {
  modes->online = true;
  logIn();
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the event fails" : "the event succeeds");
    changeMode(true);
    ASSERT_TRUE(controller->onlineSyncRunning());
    events->send("syncFinishedEvent");
    loop.runUntilIdle();
    ASSERT_FALSE(controller->initialSyncInProgress());
    held->held.reset();
    Json list = Json::array();
    DatabaseUserEventHeader header;
    header.originDeviceId = "device-B";
    list.push_back(DatabaseUserTransactionChangesEvent(header, 7, {}).toJson());
    events->send("databaseUserEventList", list.dump());
    loop.runUntilIdle();
    ASSERT_TRUE(held->held) << "the event is not being applied";

    auto stopping = controller->stop();
    loop.runUntilIdle();
    EXPECT_FALSE(stopping.isCompleted()) << "the stop did not wait for the event being applied";
    // The event is applied to both databases, each step held in turn; a failure ends it at the first.
    while (!held->held->isCompleted()) {
      if (fails) {
        held->held->completeError(std::make_exception_ptr(std::runtime_error("database closed")));
      } else {
        held->held->complete();
      }
      loop.runUntilIdle();
    }
    EXPECT_TRUE(stopping.isCompleted());
    stopping.ignore();
    EXPECT_FALSE(controller->onlineSyncRunning());
    takeNotices();
    const auto connects = events->connects.size();
    loop.advance(60s);
    EXPECT_EQ(events->connects.size(), connects);
    EXPECT_EQ(takeNotices(), Strings{});
    EXPECT_EQ(controller->restartAttempts(), 0);
  }
}

}  // namespace
