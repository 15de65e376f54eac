#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "sync_fakes.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/persistence/http_requests/transaction_bounds.h"
#include "veltra/persistence/sync_controller/events/database_user_event.h"
#include "veltra/persistence/sync_controller/events/transaction_refused_event.h"
#include "veltra/persistence/sync_controller/exceptions/missing_events_exception.h"

using namespace veltra::persistence;
using namespace veltra::persistence::testing;
using namespace std::chrono_literals;
using veltra::platform::async::Future;
using Strings = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

namespace {

// Applies events by identifier as the data sync processor does (skip what is applied, refuse a gap) and rolls a
// whole list back when it fails, so tests see what stayed.
class RecordingProcessor final : public SyncEventProcessor {
 public:
  explicit RecordingProcessor(std::shared_ptr<FakeStore> store) : store_(std::move(store)) {}
  bool completed = false;
  std::map<DatabaseMode, Ids> applied;
  std::set<std::int64_t> failing;
  // Events one of whose records is refused, as the processor refuses a record it cannot store.
  std::set<std::int64_t> refusing;
  int brokenForeignKeyLists = 0;
  std::map<std::string, std::string> versionHashes;
  int transactions = 0;

  bool initialSyncCompleted() const override { return completed; }
  void setInitialSyncCompleted(bool c) override { completed = c; }

  Future<void> inTransactionWithoutForeignKeys(DatabaseMode mode, std::function<Future<void>()> body) override {
    ++transactions;
    auto lastBefore = store_->lastEvent[mode];
    auto appliedBefore = applied[mode];
    std::exception_ptr failure;
    try {
      co_await body();
      if (brokenForeignKeyLists > 0) {
        --brokenForeignKeyLists;
        throw InconsistentForeignKeysException("FOREIGN KEY constraint failed");
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      store_->lastEvent[mode] = lastBefore;
      applied[mode] = appliedBefore;
      std::rethrow_exception(failure);
    }
  }
  Future<void> processDatabaseUserChangesEvent(DatabaseMode mode, DatabaseUserEventPtr event) override {
    if (!advance(mode, event->userEventId())) co_return;
    if (failing.count(event->userEventId())) throw std::runtime_error("constraint failed");
    if (refusing.count(event->userEventId())) {
      store_->lastEvent[mode] = event->userEventId() - 1;  // its transaction rolled back
      throw ServerChangeException(1, "tags__tags", "no column colour", R"({"id":5})", true);
    }
    applied[mode].push_back(event->userEventId());
  }
  Future<std::optional<std::string>> getCurrentRecordVersionHash(DatabaseMode, std::string table, Json) override {
    auto it = versionHashes.find(table);
    if (it == versionHashes.end()) return Future<std::optional<std::string>>::value(std::nullopt);
    return Future<std::optional<std::string>>::value(it->second);
  }
  Future<void> saveDatabaseErrorUserEventId(DatabaseMode mode, DatabaseUserEventPtr event) override {
    advance(mode, event->userEventId());
    return Future<void>::value();
  }

 private:
  // False for an event already applied; throws for a gap.
  bool advance(DatabaseMode mode, std::int64_t id) {
    auto& last = store_->lastEvent[mode];
    if (id <= last) return false;
    if (id > last + 1) throw MissingEventsException(last + 1, id - 1);
    last = id;
    return true;
  }
  std::shared_ptr<FakeStore> store_;
};

DatabaseUserEventHeader headerOf(std::optional<std::string> device, std::optional<std::int64_t> transaction) {
  DatabaseUserEventHeader header;
  header.originDeviceId = std::move(device);
  if (transaction) header.originTransactionId = Tsid(*transaction);
  return header;
}

DatabaseUserEventPtr changes(std::int64_t id, std::optional<std::string> device = "device-B",
                             std::optional<std::int64_t> transaction = std::nullopt) {
  return std::make_shared<DatabaseUserTransactionChangesEvent>(headerOf(std::move(device), transaction), id,
                                                               std::vector<DatabaseUserChangesEvent>{});
}

DatabaseUserEventPtr generalError(std::int64_t id, std::string device, std::int64_t transaction) {
  return std::make_shared<DatabaseUserErrorEvent>(headerOf(std::move(device), transaction), id);
}

DatabaseUserEventPtr mismatch(std::int64_t id, bool ignorable, std::string versionHash, std::string device = "device-A",
                              std::int64_t transaction = 77) {
  DatabaseUserVersionHashMismatchErrorPayloadEvent payload;
  payload.tableName = "tags__tags";
  payload.primaryKey = Json::object({{"id", 5}});
  payload.versionHash = std::move(versionHash);
  payload.ignorable = ignorable;
  return std::make_shared<DatabaseUserVersionHashMismatchErrorEvent>(headerOf(std::move(device), transaction), id, payload);
}

std::string listText(const std::vector<DatabaseUserEventPtr>& events) {
  Json list = Json::array();
  for (const auto& e : events) list.push_back(e->toJson());
  return list.dump();
}

struct UserEventsTest : SyncControllerFixture {
  std::shared_ptr<RecordingProcessor> recorder = std::make_shared<RecordingProcessor>(store);
  void SetUp() override {
    SyncControllerFixture::SetUp();
    makeController(recorder);
  }
  void goOnline() {
    modes->online = true;
    logIn();
    changeMode(true);
    ASSERT_TRUE(controller->initialSyncInProgress());
  }
  void goLive() {
    goOnline();
    events->send("syncFinishedEvent");
    loop.runUntilIdle();
    ASSERT_FALSE(controller->initialSyncInProgress());
    takeNotices();
  }
  void deliver(const std::vector<DatabaseUserEventPtr>& list) { events->send("databaseUserEventList", listText(list)); }
  // A restart shows as a new "lock" after the back-off.
  bool restarted() {
    loop.runUntilIdle();
    loop.advance(6s);
    auto seen = takeNotices();
    return std::find(seen.begin(), seen.end(), "lock") != seen.end();
  }
};

TEST_F(UserEventsTest, AListIsAppliedInOneTransactionAndGapsAreFilledFromTheQueueOrTheBackend) {
  store->lastEvent[DatabaseMode::online] = 41;
  goOnline();
  int before = recorder->transactions;
  deliver({changes(42), changes(43)});
  loop.runUntilIdle();
  EXPECT_EQ(recorder->applied[DatabaseMode::online], (Ids{42, 43}));
  EXPECT_EQ(recorder->transactions, before + 1);

  // 46 arrives before 44 and 45, which wait in the queue behind it: they are taken from there.
  deliver({changes(46)});
  deliver({changes(44)});
  deliver({changes(45)});
  loop.runUntilIdle();
  loop.advance(1s);
  loop.runUntilIdle();
  EXPECT_EQ(recorder->applied[DatabaseMode::online], (Ids{42, 43, 44, 45, 46}));
  EXPECT_TRUE(backend->missingAsked.empty());

  // Nothing behind 49: after a second of silence the backend is asked for 47 and 48, both ends included.
  backend->missing[{47, 48}] = {changes(47), changes(48)};
  deliver({changes(49)});
  loop.runUntilIdle();
  loop.advance(1s);
  loop.runUntilIdle();
  EXPECT_EQ(backend->missingAsked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{47, 48}}));
  EXPECT_EQ(recorder->applied[DatabaseMode::online], (Ids{42, 43, 44, 45, 46, 47, 48, 49}));
  EXPECT_EQ(store->lastEvent[DatabaseMode::online], 49);
}

// Other devices' changes keep coming, several a second: the stream is never silent for a second, and yet a gap
// is filled from the backend within a few seconds, the events behind it applied after it, and none skipped.
TEST_F(UserEventsTest, AGapIsFilledFromTheBackendWhileOtherDevicesChangesKeepComing) {
  store->lastEvent[DatabaseMode::online] = 41;
  store->lastEvent[DatabaseMode::offline] = 41;
  goLive();
  backend->missing[{42, 43}] = {changes(42), changes(43)};
  deliver({changes(44)});
  std::int64_t next = 45;
  for (int tick = 0; tick < 40; ++tick) {
    loop.advance(200ms);
    deliver({changes(next++)});
    loop.runUntilIdle();
  }
  // Once for each database the list goes to.
  ASSERT_EQ(backend->missingAsked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{42, 43}, {42, 43}}));
  Ids expected;
  for (std::int64_t id = 42; id < next; ++id) expected.push_back(id);
  EXPECT_EQ(recorder->applied[DatabaseMode::online], expected);
  EXPECT_EQ(recorder->applied[DatabaseMode::offline], expected);
  EXPECT_EQ(store->lastEvent[DatabaseMode::online], next - 1);
}

// An event list nested a hundred thousand levels deep, or larger than any stream delivers, fails its handling
// like any unreadable event: the run restarts, nothing is applied, and the device goes on.
TEST_F(UserEventsTest, AnEventListTooDeepOrTooLargeFailsItsHandlingWithoutHarm) {
  const std::string cases[] = {std::string(100000, '[') + std::string(100000, ']'),
                               "[" + std::string(kMaxStreamEventBytes, ' ') + "]"};
  for (const auto& data : cases) {
    SCOPED_TRACE(data.size());
    goLive();
    events->send("databaseUserEventList", data);
    EXPECT_TRUE(restarted());
    EXPECT_TRUE(recorder->applied[DatabaseMode::online].empty());
    controller->stop().ignore();
    loop.runUntilIdle();
  }
}

// A list whose events come out of order is applied in order, each once, without asking the backend for an
// event the list holds.
TEST_F(UserEventsTest, AListOutOfOrderIsAppliedOnceInOrder) {
  store->lastEvent[DatabaseMode::online] = 43;
  goLive();
  deliver({changes(46), changes(45), changes(44)});
  loop.runUntilIdle();
  EXPECT_EQ(recorder->applied[DatabaseMode::online], (Ids{44, 45, 46}));
  EXPECT_TRUE(backend->missingAsked.empty());
  EXPECT_TRUE(controller->onlineSyncRunning());
}

// An event that fails each time it comes: every restarted run ends its initial sync, yet each restart waits
// longer than the one before; from the second, sync stops with a notice instead of keeping the window locked
// through the wait. Only a stretch of healthy streaming starts the back-off from its first step.
TEST_F(UserEventsTest, APoisonEventMakesEachRestartWaitLonger) {
  store->lastEvent[DatabaseMode::online] = 41;
  goLive();
  recorder->failing = {42};
  long stopNotices = 0;  // "retryLater" between the failure and the restart's lock
  auto waitBeforeRestart = [&] {
    takeNotices();
    deliver({changes(42)});
    loop.runUntilIdle();
    auto failed = takeNotices();
    stopNotices = std::count(failed.begin(), failed.end(), "retryLater");
    int waited = 0;
    for (bool locked = false; !locked && waited < 1'000'000;) {
      loop.advance(100ms);
      waited += 100;
      auto seen = takeNotices();
      locked = std::find(seen.begin(), seen.end(), "lock") != seen.end();
    }
    events->send("syncFinishedEvent");
    loop.runUntilIdle();
    EXPECT_FALSE(controller->initialSyncInProgress());
    return waited;
  };
  EXPECT_EQ(waitBeforeRestart(), 1000);
  EXPECT_EQ(stopNotices, 0);
  for (int wait : {30'000, 60'000, 120'000, 240'000, 480'000, 900'000, 900'000}) {
    EXPECT_EQ(waitBeforeRestart(), wait);
    EXPECT_EQ(stopNotices, 1);
  }
  for (int i = 0; i < 13; ++i) {
    loop.advance(5s);
    events->send("pingEvent");
    loop.runUntilIdle();
  }
  EXPECT_EQ(waitBeforeRestart(), 1000);
  EXPECT_EQ(stopNotices, 0);
}

// A backend that hands the same poison event to every restarted run: a few lock cycles in 150 s, not one every
// few seconds.
TEST_F(UserEventsTest, APoisonEventLocksTheWindowOnlyAFewTimesIn150Seconds) {
  store->lastEvent[DatabaseMode::online] = 41;
  recorder->failing = {42};
  goOnline();
  std::size_t served = 0;
  int locks = 0;
  for (auto elapsed = 0ms; elapsed < 150s; elapsed += 100ms) {
    if (events->connects.size() > served && controller->onlineSyncRunning()) {
      served = events->connects.size();
      deliver({changes(42)});
      events->send("syncFinishedEvent");
    }
    loop.advance(100ms);
    for (const auto& n : takeNotices()) locks += n == "lock";
  }
  // The first run's lock, then restarts 1, 30 and 60 s after each failure; the fourth waits until 211 s.
  EXPECT_EQ(locks, 4);
  EXPECT_EQ(controller->sameCauseRestarts(), 3);
}

TEST_F(UserEventsTest, AFailedEventRollsBackItsWholeListAndRestartsTheRun) {
  store->lastEvent[DatabaseMode::online] = 41;
  goLive();
  recorder->failing = {43};
  deliver({changes(42), changes(43)});
  loop.runUntilIdle();
  EXPECT_TRUE(recorder->applied[DatabaseMode::online].empty());
  EXPECT_EQ(store->lastEvent[DatabaseMode::online], 41);
  EXPECT_FALSE(controller->onlineSyncRunning());
  EXPECT_TRUE(restarted());
  // The restarted stream asks again from the last event applied.
  EXPECT_EQ(events->connects.back(), "/sse/v1/database/events?sinceId=41");
}

// A record the device cannot store fails the same way however often it comes: its event is set aside in each
// database and the list goes on, without a restart.
TEST_F(UserEventsTest, AnEventWithARefusedRecordIsSetAsideAndTheListGoesOn) {
  store->lastEvent[DatabaseMode::online] = 41;
  store->lastEvent[DatabaseMode::offline] = 41;
  goLive();
  recorder->refusing = {43};
  deliver({changes(42), changes(43), changes(44)});
  loop.runUntilIdle();
  for (auto mode : {DatabaseMode::online, DatabaseMode::offline}) {
    SCOPED_TRACE(toString(mode));
    EXPECT_EQ(recorder->applied[mode], (Ids{42, 44}));
    EXPECT_EQ(store->lastEvent[mode], 44);
  }
  EXPECT_TRUE(controller->onlineSyncRunning());
  EXPECT_FALSE(restarted());
}

// An element the device cannot read would fail the same way on every restart: it is set aside once in each
// database, in its place, and the events after it apply; one without even an identifier is left out.
TEST_F(UserEventsTest, AnUnreadableEventIsSetAsideOnceAndTheEventsAfterItApply) {
  struct Case {
    const char* name;
    std::string element;
    bool hasId;
    // Its identifier unreadable, but the backend's answer for the gap it leaves gives its place.
    bool placedByTheBackend = false;
  };
  const Case cases[] = {
      {"unknown type", R"({"header":{"originDeviceId":"device-B"},"userEventId":43,"eventType":"ROW_LOCKED"})", true},
      {"malformed record",
       R"({"header":{},"userEventId":43,"eventType":"DATABASE_CHANGES","payload":[{"payload":{"table":"tags__tags"}}]})",
       true},
      {"missing id", R"({"header":{},"eventType":"DATABASE_CHANGES","payload":[]})", false},
      {"id unreadable", R"({"header":{},"userEventId":"43a","eventType":"DATABASE_CHANGES","payload":[]})", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = std::make_shared<Strings>();
    struct Listening {
      veltra::platform::logging::ListenerId id;
      ~Listening() { veltra::platform::logging::LogHub::instance().removeListener(id); }
    } listening{veltra::platform::logging::LogHub::instance().addListener(
        [lines](const veltra::platform::logging::LogRecord& r) {
          if (r.level == veltra::platform::logging::Level::SEVERE) lines->push_back(r.message);
        })};
    recorder->applied.clear();
    store->lastEvent[DatabaseMode::online] = 41;
    store->lastEvent[DatabaseMode::offline] = 41;
    goLive();
    // Without an identifier the element holds no place: the next one follows 42.
    const std::int64_t after = c.hasId || c.placedByTheBackend ? 44 : 43;
    backend->missing.clear();
    if (c.placedByTheBackend) {
      // What the request for the gap reads from the backend's answer.
      backend->missing[{43, 43}] =
          DatabaseUserEvent::listFromJsonKeepingUnreadable(Json::array({parseExactJson(c.element)}), std::make_pair(43, 43))
              .events;
    }
    const std::string list =
        Json::array({changes(42)->toJson(), parseExactJson(c.element), changes(after)->toJson()}).dump();
    for (int delivery = 0; delivery < 2; ++delivery) {
      SCOPED_TRACE(delivery);
      events->send("databaseUserEventList", list);
      loop.runUntilIdle();
      // The gap it leaves is asked for after a second of silence, for each database in turn.
      for (int second = 0; c.placedByTheBackend && second < 3; ++second) {
        loop.advance(1s);
        loop.runUntilIdle();
      }
      for (auto mode : {DatabaseMode::online, DatabaseMode::offline}) {
        SCOPED_TRACE(toString(mode));
        EXPECT_EQ(recorder->applied[mode], (Ids{42, after}));
        EXPECT_EQ(store->lastEvent[mode], after);
      }
      EXPECT_FALSE(restarted());
    }
    Strings setAside;
    int skipped = 0;
    for (const auto& line : *lines) {
      if (line.find(" set aside in database ") != std::string::npos) setAside.push_back(line);
      if (line.find("without a readable userEventId was skipped") != std::string::npos) ++skipped;
    }
    if (c.hasId || c.placedByTheBackend) {
      // Once per database, not again when the list comes back.
      ASSERT_EQ(setAside.size(), 2u) << ::testing::PrintToString(*lines);
      for (const auto& line : setAside) {
        EXPECT_NE(line.find("userEventId: 43"), std::string::npos) << line;
        EXPECT_NE(line.find("could not be read"), std::string::npos) << line;
      }
      // Left out of the stream's list, where nothing tells its place, each time it comes.
      EXPECT_EQ(skipped, c.placedByTheBackend ? 2 : 0);
    } else {
      EXPECT_TRUE(setAside.empty()) << ::testing::PrintToString(setAside);
      EXPECT_EQ(skipped, 2);
    }
    controller->stop().ignore();
    loop.runUntilIdle();
  }
}

TEST_F(UserEventsTest, AfterTheInitialSyncEveryListGoesToTheOnlineThenTheOfflineDatabase) {
  goLive();
  deliver({changes(1), changes(2)});
  loop.runUntilIdle();
  EXPECT_EQ(recorder->applied[DatabaseMode::online], (Ids{1, 2}));
  EXPECT_EQ(recorder->applied[DatabaseMode::offline], (Ids{1, 2}));
}

// A mismatch about this device's own transaction means that another device changed the row first and the
// user's edit is gone: the user is told, once per transaction, unless the row already stands as the edit left it.
TEST_F(UserEventsTest, ErrorEventsAdvanceTheLastEventUnlessTheyRejectThisDevicesOwnTransaction) {
  struct Case {
    const char* name;
    bool live;
    DatabaseUserEventPtr event;
    bool restarts;
    bool told;
  };
  std::vector<Case> cases{
      {"another device's rejection", true, generalError(1, "device-B", 9), false, false},
      {"own rejection during the initial sync", false, generalError(1, "device-A", 9), false, false},
      {"own rejection when live", true, generalError(1, "device-A", 9), true, false},
      {"ignorable mismatch the row satisfies", true, mismatch(1, true, "abc", "device-A", 71), false, false},
      {"ignorable mismatch with another hash", true, mismatch(1, true, "zzz", "device-A", 72), true, true},
      {"mismatch that may not be ignored", true, mismatch(1, false, "abc", "device-A", 73), true, true},
      {"the same mismatch again", true, mismatch(1, false, "abc", "device-A", 73), true, false},
      {"mismatch during the initial sync", false, mismatch(1, false, "abc", "device-A", 74), false, true},
      {"ignorable mismatch during the initial sync", false, mismatch(1, true, "zzz", "device-A", 75), false, false},
      {"another device's mismatch", true, mismatch(1, false, "abc", "device-B", 76), false, false},
  };
  for (const auto& c : cases) {
    store->lastEvent[DatabaseMode::online] = 0;
    store->lastEvent[DatabaseMode::offline] = 0;
    recorder->versionHashes = {{"tags__tags", "abc"}};
    if (c.live) {
      goLive();
    } else {
      goOnline();
    }
    takeNotices();
    deliver({c.event});
    loop.runUntilIdle();
    EXPECT_EQ(store->lastEvent[DatabaseMode::online], c.restarts ? 0 : 1) << c.name;
    auto notices = takeNotices();
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "otherDeviceChangeKept"), c.told ? 1 : 0)
        << c.name << ": " << ::testing::PrintToString(notices);
    EXPECT_EQ(restarted(), c.restarts) << c.name;
    auto stopping = controller->stop();
    loop.runUntilIdle();
  }
}

// The backend refusing one of this device's transactions is told to the window once, as it happens and whichever
// phase brings it: its event delivered again after the restart it causes tells nothing more. Another device's
// refusal is not this user's to hear of.
TEST_F(UserEventsTest, AnOwnTransactionTheBackendRefusedIsToldOnce) {
  std::vector<std::string> told;
  auto subscription = broker->subscribe("test", "refusals", veltra::core::eventTypes<TransactionRefusedEvent>())
                          .listen([&](veltra::core::EventPtr e) {
                            told.push_back(static_cast<const TransactionRefusedEvent&>(*e).transactionId.toDecimal());
                          });
  struct Case {
    const char* name;
    bool live;
    DatabaseUserEventPtr event;
    std::vector<std::string> told;
  };
  const std::vector<Case> cases{
      {"another device's refusal", true, generalError(1, "device-B", 9), {}},
      {"own refusal when live", true, generalError(1, "device-A", 9), {"9"}},
      {"the same refusal again, in the initial sync after the restart", false, generalError(1, "device-A", 9), {}},
      {"own refusal in the initial sync", false, generalError(2, "device-A", 10), {"10"}},
  };
  for (const auto& c : cases) {
    store->lastEvent[DatabaseMode::online] = 0;
    store->lastEvent[DatabaseMode::offline] = 0;
    if (c.live) {
      goLive();
    } else {
      goOnline();
    }
    told.clear();
    deliver({c.event});
    loop.runUntilIdle();
    EXPECT_EQ(told, c.told) << c.name;
    auto stopping = controller->stop();
    loop.runUntilIdle();
  }
  subscription.cancel().ignore();
}

TEST_F(UserEventsTest, TheInitialSyncWaitsForTheEchoOfTheLastOfflineTransaction) {
  store->lastEvent[DatabaseMode::online] = 10;
  initializer->lastTransactionSent = 500;
  goOnline();
  events->send("syncFinishedEvent");
  loop.runUntilIdle();
  EXPECT_TRUE(controller->initialSyncInProgress());
  // An old event naming the transaction is not its echo; another device's is not either.
  deliver({changes(10, "device-A", 500), changes(11, "device-B", 500)});
  loop.runUntilIdle();
  EXPECT_TRUE(controller->initialSyncInProgress());
  takeNotices();
  deliver({changes(12, "device-A", 500)});
  loop.runUntilIdle();
  EXPECT_FALSE(controller->initialSyncInProgress());
  EXPECT_EQ(takeNotices(), (Strings{"unlock", "update"}));

  // A snapshot asked for after the offline changes went out holds their echoes: the stream starts after them.
  auto stopping = controller->stop();
  loop.runUntilIdle();
  store->lastEvent[DatabaseMode::online] = 30;
  initializer->lastTransactionSent = 600;
  initializer->restored = true;
  changeMode(true);
  ASSERT_TRUE(controller->initialSyncInProgress());
  takeNotices();
  events->send("syncFinishedEvent");
  loop.runUntilIdle();
  EXPECT_FALSE(controller->initialSyncInProgress());
  EXPECT_EQ(takeNotices(), (Strings{"unlock", "update"}));
}

// A transaction of this device that goes out during the initial sync (committed after the offline changes were
// sent, or not announced) is in the offline database only; the online copy replaces the offline one only once
// its echo is in the online database, and the views stay locked until then.
TEST_F(UserEventsTest, TheOfflineCopyWaitsForTransactionsSentDuringTheInitialSync) {
  struct Case {
    const char* name;
    std::deque<FakeBackend::Answer> answers;
    // Committed while the run's first step runs (announced then) or only once the stream is open (not announced).
    bool duringFirstStep;
  };
  for (const auto& c : std::vector<Case>{
           {"committed during the first step", {}, true},
           {"answered as already accepted", {FakeBackend::Answer::alreadyAccepted}, true},
           {"committed unannounced before the finish", {}, false},
       }) {
    SCOPED_TRACE(c.name);
    store->lastEvent = {{DatabaseMode::online, 20}, {DatabaseMode::offline, 20}};
    recorder->applied.clear();
    backend->sent.clear();
    backend->answers = c.answers;
    files->offlineOpen = true;
    files->operations.clear();
    modes->online = true;
    initializer->hold = true;
    logIn();
    takeNotices();
    changeMode(true);
    ASSERT_TRUE(initializer->held);
    const Tsid transaction(900);
    if (c.duringFirstStep) {
      store->commit(transaction);
      controller->addChangeLogs(transaction);
    }
    initializer->held->complete(std::nullopt);
    loop.runUntilIdle();
    ASSERT_TRUE(controller->initialSyncInProgress());
    if (!c.duringFirstStep) store->commit(transaction);
    events->send("syncFinishedEvent");
    loop.runUntilIdle();
    EXPECT_EQ(backend->sent, std::vector<Tsid>{transaction});
    EXPECT_TRUE(controller->initialSyncInProgress());
    EXPECT_EQ(std::count(files->operations.begin(), files->operations.end(), "copy online to offline"), 0);
    EXPECT_EQ(takeNotices(), Strings{"lock"});

    // Another device's event ends nothing; the echo reaches the online database, then the copy is made.
    deliver({changes(21)});
    loop.runUntilIdle();
    EXPECT_TRUE(controller->initialSyncInProgress());
    deliver({changes(22, "device-A", 900)});
    loop.runUntilIdle();
    EXPECT_FALSE(controller->initialSyncInProgress());
    EXPECT_EQ(recorder->applied[DatabaseMode::online], (Ids{21, 22}));
    EXPECT_TRUE(recorder->applied[DatabaseMode::offline].empty());
    EXPECT_EQ(files->operations, (Strings{"delete offline", "copy online to offline", "open offline"}));
    EXPECT_EQ(takeNotices(), (Strings{"unlock", "update"}));
    EXPECT_TRUE(store->pending.empty());
    initializer->hold = false;
    auto stopping = controller->stop();
    loop.runUntilIdle();
  }
}

TEST_F(UserEventsTest, BrokenForeignKeysRestartOnceThenEndInError) {
  goLive();
  recorder->brokenForeignKeyLists = 2;
  deliver({changes(1)});
  EXPECT_TRUE(restarted());
  ASSERT_TRUE(controller->onlineSyncRunning());
  deliver({changes(1)});
  loop.runUntilIdle();
  loop.advance(10s);
  auto seen = takeNotices();
  EXPECT_EQ(seen, Strings{"error"});
  EXPECT_FALSE(controller->onlineSyncRunning());
}

TEST_F(UserEventsTest, AnAlreadyAcceptedTransactionIsDeletedOnceItsEventArrives) {
  goLive();
  backend->answers = {FakeBackend::Answer::alreadyAccepted};
  store->commit(Tsid(40));
  controller->addChangeLogs(Tsid(40));
  loop.runUntilIdle();
  ASSERT_EQ(store->pending.count(Tsid(40)), 1u);
  deliver({changes(1, "device-A", 40)});
  loop.runUntilIdle();
  EXPECT_EQ(store->pending.count(Tsid(40)), 0u);
  EXPECT_TRUE(controller->awaitingEcho().empty());
  EXPECT_TRUE(modes->calls.empty());

  // Its event seen first, the answer 20180 deletes at once.
  deliver({changes(2, "device-A", 41)});
  loop.runUntilIdle();
  backend->answers = {FakeBackend::Answer::alreadyAccepted};
  store->commit(Tsid(41));
  controller->addChangeLogs(Tsid(41));
  loop.runUntilIdle();
  EXPECT_EQ(store->pending.count(Tsid(41)), 0u);
}

}  // namespace
