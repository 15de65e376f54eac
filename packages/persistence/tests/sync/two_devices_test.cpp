// Two devices of one user, each with its own encrypted offline and online files and its own sync controller,
// against the backend stand-in: changes travel through the event stream both ways, offline work goes out when
// the device is back online, each of the stand-in's faults is recovered from, also when they come at random
// points of a stream of writes on both devices, and every record ends with the version hash the stand-in holds
// for it. The fault rounds repeat VELTRA_SYNC_FAULT_ROUNDS times (default 1, the stream 2); VELTRA_SYNC_FAULT_SEED
// replays a random stream (its seed is printed) and VELTRA_SYNC_LOG writes its log to a file.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "sync_fakes.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/initial_sync/online_sync_initializer.h"
#include "veltra/persistence/sync_controller/sync_services.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
using core::SyncEvent;
using dev_backend::testing::DeviceSession;
namespace http = platform::http;
using nlohmann::json;

using Device = SyncedDevice;

// The lines logged for events set aside, while it lives.
struct SetAsideLines {
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  platform::logging::ListenerId id =
      platform::logging::LogHub::instance().addListener([lines = lines](const platform::logging::LogRecord& r) {
        if (r.message.find(" set aside in database ") != std::string::npos) lines->push_back(r.message);
      });
  SetAsideLines() = default;
  SetAsideLines(const SetAsideLines&) = delete;
  SetAsideLines& operator=(const SetAsideLines&) = delete;
  ~SetAsideLines() { platform::logging::LogHub::instance().removeListener(id); }
};

// A session's headers, for requests sent as that device.
httplib::Headers headersOf(const DeviceSession& session) {
  httplib::Headers headers;
  for (const auto& [name, value] : session.headers()) headers.emplace(name, value);
  return headers;
}

class TwoDevicesTest : public TwoSyncedDevicesTest {
 protected:
  // userTables: the devices make the tables a user designed as their design comes.
  explicit TwoDevicesTest(bool userTables = false) : TwoSyncedDevicesTest(userTables) {}

  // One tag committed on the device's offline database as the user makes it: one change-logged transaction.
  void addTag(Device& d, std::int64_t id, const std::string& name) {
    std::string statement =
        "INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) VALUES (" +
        std::to_string(id) + ", '" + name + "', '" + name + "', 1, 1767323045000, 7)";
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write =
        [statement](std::shared_ptr<DatabaseHandle> db) { return db->update(statement); };
    await<std::int64_t>(d, [&] { return d.logged->transaction<std::int64_t>(write); });
  }
  void renameTag(Device& d, std::int64_t id, const std::string& name) {
    std::string statement = "UPDATE tags__tags SET display_name = '" + name + "', normalized_name = '" + name +
                            "' WHERE id = " + std::to_string(id);
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write =
        [statement](std::shared_ptr<DatabaseHandle> db) { return db->update(statement); };
    EXPECT_EQ(await<std::int64_t>(d, [&] { return d.logged->transaction<std::int64_t>(write); }), 1);
  }
  std::vector<std::int64_t> tagIds(Device& d, DatabaseMode mode) {
    auto db = mode == DatabaseMode::online ? d.connections->onlineDatabase : d.connections->offlineDatabase;
    if (!db) return {};
    auto rows = await<SqlRows>(d, [&] { return db->select("SELECT id FROM tags__tags ORDER BY id", {}); });
    std::vector<std::int64_t> out;
    for (const auto& r : rows.rows) out.push_back(*r.integer("id"));
    return out;
  }
  std::vector<std::string> tags(Device& d, DatabaseMode mode) {
    auto db = mode == DatabaseMode::online ? d.connections->onlineDatabase : d.connections->offlineDatabase;
    if (!db) return {"<closed>"};
    auto rows = await<SqlRows>(d, [&] { return db->select("SELECT display_name FROM tags__tags ORDER BY id", {}); });
    std::vector<std::string> out;
    for (const auto& r : rows.rows) out.push_back(*r.text("display_name"));
    return out;
  }
  std::int64_t pendingLogs(Device& d) {
    auto db = d.connections->offlineDatabase;
    auto rows = await<SqlRows>(d, [&] { return db->select("SELECT COUNT(*) AS n FROM persistence__change_logs", {}); });
    return *rows.rows.at(0).integer("n");
  }
  // Every device's database holds exactly these tags, and no change log waits anywhere.
  void expectConverged(const std::vector<std::string>& expected, const std::string& when) {
    // The online copies follow the echoes, which can land a moment after the offline copies agree.
    ASSERT_TRUE(until([&] {
      return tags(*a, DatabaseMode::offline) == expected && tags(*b, DatabaseMode::offline) == expected &&
             tags(*a, DatabaseMode::online) == expected && tags(*b, DatabaseMode::online) == expected &&
             pendingLogs(*a) == 0 && pendingLogs(*b) == 0;
    }, 90s)) << when << ": A " << ::testing::PrintToString(tags(*a, DatabaseMode::offline)) << ", B "
             << ::testing::PrintToString(tags(*b, DatabaseMode::offline)) << ", online A "
             << ::testing::PrintToString(tags(*a, DatabaseMode::online)) << ", online B "
             << ::testing::PrintToString(tags(*b, DatabaseMode::online)) << ", pending " << pendingLogs(*a) << "/"
             << pendingLogs(*b);
    EXPECT_EQ(tags(*a, DatabaseMode::online), expected) << when;
    EXPECT_EQ(tags(*b, DatabaseMode::online), expected) << when;
  }

  void post(const std::string& path, const json& body) {
    auto r = control().Post(path, body.dump(), "application/json");
    ASSERT_TRUE(r && r->status < 300) << path << ": " << (r ? r->body : "no answer");
  }
  void setFaults(const json& faults) {
    auto r = control().Put("/control/faults", faults.dump(), "application/json");
    ASSERT_TRUE(r && r->status < 300) << (r ? r->body : "no answer");
  }
  void clearFaults() { control().Delete("/control/faults"); }
  // The uses the fault rules still have: 0 once each one has struck.
  int faultUsesLeft() {
    auto r = control().Get("/control/state");
    if (!r || r->status != 200) return -1;
    int left = 0;
    for (const auto& rule : json::parse(r->body)["faults"].value("rules", json::array())) left += rule.value("count", 0);
    return left;
  }
  int openStreams() {
    auto r = control().Get("/control/state");
    return r && r->status == 200 ? json::parse(r->body).value("openStreams", -1) : -1;
  }
  // Each of this device's transactions the backend holds, counted by origin transaction.
  std::map<std::int64_t, int> acceptedFrom(const Device& d) {
    httplib::Headers h;
    for (const auto& [name, value] : d.session.headers()) h.emplace(name, value);
    auto r = control().Get("/r/v1/database/events?startId=1&endId=1000000000", h);
    std::map<std::int64_t, int> out;
    if (!r || r->status != 200) return out;
    for (const auto& e : json::parse(r->body)) {
      const auto& header = e["header"];
      if (header.value("originDeviceId", "") == d.session.deviceId && header.contains("originTransactionId")) {
        ++out[header["originTransactionId"].get<std::int64_t>()];
      }
    }
    return out;
  }

  // Every tag on both devices' two databases has the version hash the stand-in holds for its row, and no update
  // or delete reached the stand-in made against another version of its row than the stored one.
  void expectVersionHashesAgree(const std::string& when) {
    auto r = control().Get("/control/version-hashes?tenant=" + std::to_string(a->session.tenantId));
    ASSERT_TRUE(r && r->status == 200) << when;
    auto body = json::parse(r->body);
    EXPECT_EQ(body["mismatches"], json::array()) << when;
    std::map<std::int64_t, std::string> held;
    for (const auto& record : body["records"]) {
      if (record["table"] == "tags__tags") held[record["primaryKey"]["id"].get<std::int64_t>()] = record["versionHash"];
    }
    for (auto* d : {a.get(), b.get()}) {
      for (auto mode : {DatabaseMode::offline, DatabaseMode::online}) {
        SCOPED_TRACE(when + ", " + d->session.deviceId + (mode == DatabaseMode::online ? " online" : " offline"));
        auto ids = tagIds(*d, mode);
        EXPECT_EQ(ids.size(), held.size());
        for (auto id : ids) {
          auto hash = await<std::optional<std::string>>(
              *d, [&] { return d->hashes->getCurrentRecordVersionHash(mode, "tags__tags", Json{{"id", id}}); });
          ASSERT_TRUE(held.count(id)) << id << " is not held by the stand-in";
          EXPECT_EQ(hash.value_or("<none>"), held[id]) << id;
        }
      }
    }
  }
};

TEST_F(TwoDevicesTest, ChangesTravelBothWaysAndOfflineWorkGoesOutWhenBackOnline) {
  goLive();
  EXPECT_EQ(std::count(a->notices->begin(), a->notices->end(), SyncEvent::unlock), 1);

  // A's commit reaches B's two databases through the event stream and is announced there.
  const int bNotices = *b->tagNotices;
  addTag(*a, 101, "from-a");
  expectConverged({"from-a"}, "A to B");
  EXPECT_GT(*b->tagNotices, bNotices);
  // And back.
  addTag(*b, 102, "from-b");
  expectConverged({"from-a", "from-b"}, "B to A");

  // Offline, A's work stays local; back online it goes out and reaches B.
  setOnline(*a, false);
  ASSERT_TRUE(until([&] { return a->preparedOffline(); }));
  addTag(*a, 103, "offline-a");
  until([] { return false; }, 1s);
  EXPECT_EQ(tags(*b, DatabaseMode::offline), (std::vector<std::string>{"from-a", "from-b"}));
  EXPECT_GT(pendingLogs(*a), 0);
  setOnline(*a, true);
  ASSERT_TRUE(until([&] { return a->live(); }));
  expectConverged({"from-a", "from-b", "offline-a"}, "offline work of A");
  for (const auto& [transaction, times] : acceptedFrom(*a)) EXPECT_EQ(times, 1) << transaction;
  // An update made on the device that did not create the row carries the version the stand-in holds.
  renameTag(*b, 101, "renamed-by-b");
  expectConverged({"renamed-by-b", "from-b", "offline-a"}, "B renames A's tag");
  expectVersionHashesAgree("after the changes");
}

// Both devices commit in the same milliseconds, online one after the other and offline side by side (their
// work then goes out in pages when they are back): no commit may take the place of another's.
TEST_F(TwoDevicesTest, CommitsOfBothDevicesInTheSameMillisecondAllArrive) {
  goLive();
  std::map<std::int64_t, std::string> expected;
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& [id, name] : expected) out.push_back(name);
    return out;
  };
  auto add = [&](Device& d, std::int64_t id, const std::string& name) {
    addTag(d, id, name);
    expected[id] = name;
  };
  add(*a, 1000050, "a-online");
  add(*b, 2000060, "b-online");
  expectConverged(names(), "online commits");
  renameTag(*a, 1000050, "a-renamed");
  expected[1000050] = "a-renamed";
  add(*b, 2000061, "b-online-2");
  expectConverged(names(), "a rename and an insert");

  setOnline(*a, false);
  setOnline(*b, false);
  ASSERT_TRUE(until([&] { return a->preparedOffline() && b->preparedOffline(); }));
  for (int i = 0; i < 4; ++i) {
    add(*a, 1000100 + i, "a-offline-" + std::to_string(i));
    add(*b, 2000100 + i, "b-offline-" + std::to_string(i));
  }
  setOnline(*a, true);
  setOnline(*b, true);
  ASSERT_TRUE(until([&] { return a->live() && b->live(); }, 90s)) << a->describe() << "; " << b->describe();
  expectConverged(names(), "offline work of both");
  // Each transaction once, and one per commit made: 2 + 2 online, 4 offline on each.
  for (auto* d : {a.get(), b.get()}) {
    auto accepted = acceptedFrom(*d);
    EXPECT_EQ(accepted.size(), 6u) << d->session.deviceId;
    for (const auto& [transaction, times] : accepted) EXPECT_EQ(times, 1) << d->session.deviceId << " " << transaction;
  }
  expectVersionHashesAgree("after commits in one millisecond");
}

// A device ends (a crash, a power cut) with a commit not yet sent and starts again with its clock set back: the
// commit made after the restart has the smaller identifier, yet it is the later change and the one that stays.
TEST_F(TwoDevicesTest, ACommitMadeAfterARestartWithTheClockSetBackOutlivesTheOneLeftPendingBeforeIt) {
  goLive();
  addTag(*b, 3000001, "b-first");
  expectConverged({"b-first"}, "the tag");
  setOnline(*b, false);
  ASSERT_TRUE(until([&] { return b->preparedOffline(); })) << b->describe();
  renameTag(*b, 3000001, "b-before-restart");
  ASSERT_GT(pendingLogs(*b), 0);

  auto session = b->session;
  b.reset();
  // A second before every commit so far.
  b = std::make_unique<SyncedDevice>(dir.path() / "b", backend, session, 1002, false,
                                     [] { return std::int64_t{1797551999000}; });
  {
    async::Loop::Scope scope(b->loop);
    b->modes->online = false;
    b->broker->publish<core::LoggedInEvent>(Tsid(b->session.userId));
    b->modes->announce();
  }
  ASSERT_TRUE(until([&] { return b->preparedOffline(); })) << b->describe();
  EXPECT_EQ(tags(*b, DatabaseMode::offline), std::vector<std::string>{"b-before-restart"});
  renameTag(*b, 3000001, "b-after-restart");

  setOnline(*b, true);
  ASSERT_TRUE(until([&] { return b->live(); }, 90s)) << b->describe();
  expectConverged({"b-after-restart"}, "both renames sent");
  EXPECT_EQ(acceptedFrom(*b).size(), 3u) << "the insert and both renames, each once";
  expectVersionHashesAgree("after the restart");
}

TEST_F(TwoDevicesTest, EveryFaultOfTheStandInIsRecoveredFrom) {
  const char* env = std::getenv("VELTRA_SYNC_FAULT_ROUNDS");
  const int rounds = env ? std::max(1, std::atoi(env)) : 1;
  goLive();
  std::vector<std::string> expected;
  std::int64_t next = 1000;
  auto change = [&](Device& d, const std::string& what) {
    ++next;
    std::string name = what + "-" + std::to_string(next);
    addTag(d, next, name);
    expected.push_back(name);
  };
  const std::string online = "/r/v1/database/transactions/online";
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // 5xx once: the send is tried again.
    setFaults({{"rules", json::array({{{"kind", "status"}, {"path", online}, {"status", 503}, {"count", 1}}})}});
    change(*a, "status");
    expectConverged(expected, "a 503");
    EXPECT_EQ(faultUsesLeft(), 0) << "the 503 did not strike";
    // The connection dropped after the backend took the transaction: the retry is told it was accepted, and
    // the change logs go once its own event confirms it.
    setFaults({{"rules", json::array({{{"kind", "drop"}, {"path", online}, {"count", 1}}})}});
    change(*b, "drop");
    expectConverged(expected, "a dropped connection");
    EXPECT_EQ(faultUsesLeft(), 0) << "the drop did not strike";
    // A slow answer.
    setFaults({{"rules", json::array({{{"kind", "delay"}, {"path", online}, {"delayMs", 300}, {"count", 1}}})}});
    change(*a, "delay");
    expectConverged(expected, "a delayed answer");
    EXPECT_EQ(faultUsesLeft(), 0) << "the delay did not strike";
    clearFaults();
    // Every stream closed: both reconnect and the next change still travels.
    ASSERT_EQ(openStreams(), 2);
    const auto connectsA = a->connectsSeen(), connectsB = b->connectsSeen();
    post("/control/close-streams", json::object());
    change(*b, "closed");
    expectConverged(expected, "closed streams");
    ASSERT_TRUE(until([&] { return a->connectsSeen() > connectsA && b->connectsSeen() > connectsB && openStreams() == 2; }))
        << "the streams were not opened again";
    // Maintenance: both go offline; afterwards online again, and the work done meanwhile goes out.
    post("/control/maintenance", {{"enabled", true}});
    ASSERT_TRUE(until([&] { return !a->modes->online && !b->modes->online; })) << "maintenance not noticed";
    for (auto* d : {a.get(), b.get()}) {
      EXPECT_NE(std::find(d->notices->begin(), d->notices->end(), SyncEvent::maintenanceMode), d->notices->end());
    }
    ASSERT_TRUE(until([&] { return a->preparedOffline() && b->preparedOffline(); }));
    change(*a, "maintenance");
    post("/control/maintenance", {{"enabled", false}});
    a->modes->maintenance = false;
    b->modes->maintenance = false;
    setOnline(*a, true);
    setOnline(*b, true);
    ASSERT_TRUE(until([&] { return a->live() && b->live(); }, 90s));
    expectConverged(expected, "after maintenance");
  }
  // Every local change was taken exactly once.
  for (auto* d : {a.get(), b.get()}) {
    for (const auto& [transaction, times] : acceptedFrom(*d)) EXPECT_EQ(times, 1) << d->session.deviceId << " " << transaction;
  }
  std::set<std::string> unique(expected.begin(), expected.end());
  EXPECT_EQ(unique.size(), expected.size());
  expectVersionHashesAgree("after the faults");
}

// A transaction the stand-in took whose answer never arrived stays pending on the device, which goes offline;
// meanwhile its echo reached the online database. Back online, it goes out again with the offline changes and the
// stand-in counts it once, so no new echo of it comes: the initial sync must still end, and changes still travel.
TEST_F(TwoDevicesTest, AnOfflineTransactionWhoseEchoTheOnlineDatabaseHoldsAlreadyLetsTheInitialSyncEnd) {
  goLive();
  addTag(*a, 601, "first");
  expectConverged({"first"}, "the first tag");
  const std::string online = "/r/v1/database/transactions/online";
  setFaults({{"rules", json::array({{{"kind", "drop"}, {"path", online}, {"count", -1}}})}});
  addTag(*b, 602, "answer-lost");
  // Every attempt is taken and its answer cut: B gives up and goes offline.
  ASSERT_TRUE(until([&] { return !b->modes->online && b->preparedOffline(); })) << b->describe();
  EXPECT_EQ(tags(*b, DatabaseMode::online), (std::vector<std::string>{"first", "answer-lost"})) << "the echo came";
  clearFaults();
  setOnline(*b, true);
  ASSERT_TRUE(until([&] { return b->live(); }, 60s)) << b->describe();
  expectConverged({"first", "answer-lost"}, "back online");
  addTag(*a, 603, "later");
  expectConverged({"first", "answer-lost", "later"}, "a later change");
  for (const auto& [transaction, times] : acceptedFrom(*b)) EXPECT_EQ(times, 1) << transaction;
}

// A stream of inserts and renames on both devices, with faults at random points: answers refused, connections
// dropped, answers late, the event streams closed, and the stand-in killed (writes go on while it is away) and
// started again on its port with what it had committed, as a backend that crashed comes back. Each row is
// renamed by one device only (by the parity of its id) once it has reached that device, so no two renames of
// one row race and every rename must be made against the version the stand-in holds.
TEST_F(TwoDevicesTest, AStreamOfWritesOnBothDevicesSurvivesFaultsAtRandomPoints) {
  const char* roundsEnv = std::getenv("VELTRA_SYNC_FAULT_ROUNDS");
  const int rounds = roundsEnv ? std::max(1, std::atoi(roundsEnv)) : 2;
  // The first fault of a run kills the stand-in, so that even the short default run has one.
  bool killedYet = false;
  const char* seedEnv = std::getenv("VELTRA_SYNC_FAULT_SEED");
  const auto seed = seedEnv ? static_cast<std::uint32_t>(std::strtoul(seedEnv, nullptr, 10)) : std::random_device{}();
  std::cout << "fault stream seed " << seed << " (VELTRA_SYNC_FAULT_SEED replays it)" << std::endl;
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);
  // The warnings of the run, for the message of a failure.
  auto warnings = std::make_shared<std::deque<std::string>>();
  auto& hub = platform::logging::LogHub::instance();
  auto listener = hub.addListener([warnings](const platform::logging::LogRecord& r) {
    if (r.level < platform::logging::Level::WARNING) return;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    warnings->push_back(r.loggerName + ": " + r.message + (r.error ? " (" + *r.error + ")" : ""));
    if (warnings->size() > 12) warnings->pop_front();
  });
  struct Unlisten {
    platform::logging::LogHub& hub;
    platform::logging::ListenerId id;
    ~Unlisten() { hub.removeListener(id); }
  } unlisten{hub, listener};
  auto lastWarnings = [warnings] {
    std::string out;
    for (const auto& w : *warnings) out += "\n  " + w;
    return out;
  };
  // VELTRA_SYNC_LOG names a file for every log record of the run, tagged by the device whose loop made it, and
  // the test's own steps.
  std::shared_ptr<std::ofstream> runLog;
  if (const char* path = std::getenv("VELTRA_SYNC_LOG")) runLog = std::make_shared<std::ofstream>(path);
  auto logMutex = std::make_shared<std::mutex>();
  auto note = [runLog, logMutex](const std::string& line) {
    if (!runLog) return;
    std::lock_guard lock(*logMutex);
    *runLog << line << '\n';
  };
  auto logListener = hub.addListener([runLog, note, this](const platform::logging::LogRecord& r) {
    if (!runLog) return;
    auto* loop = async::Loop::currentOrNull();
    const char* who = loop == (a ? &a->loop : nullptr) ? "A" : loop == (b ? &b->loop : nullptr) ? "B" : "?";
    note(std::string(who) + " " + r.loggerName + ": " + r.message + (r.error ? " (" + *r.error + ")" : ""));
  });
  Unlisten unlistenLog{hub, logListener};
  auto pick = [&](int below) { return static_cast<int>(random() % static_cast<std::uint32_t>(below)); };
  const auto started = std::chrono::steady_clock::now();
  goLive();

  const int port = backend.port();
  const std::string transactions = "/r/v1/database/transactions";
  std::map<std::int64_t, std::string> expected;
  std::int64_t next = 5000;
  int writes = 0;
  std::map<std::string, int> struck;
  int forcedOffline = 0;
  // A run restarted while the stand-in was away ends with the error notice and no further run: its user leaves
  // the error by working offline and going online again. True when that was done.
  int errorsLeft = 0;
  auto leaveError = [&](Device& d) {
    if (d.controller->onlineSyncRunning() || d.notices->empty() || d.notices->back() != SyncEvent::error) return false;
    ++errorsLeft;
    setOnline(d, false);
    EXPECT_TRUE(until([&] { return d.preparedOffline(); })) << d.describe();
    setOnline(d, true);
    return true;
  };
  auto expectEqualEverywhere = [&](const std::string& when) {
    std::vector<std::string> names;
    for (const auto& [id, name] : expected) names.push_back(name);
    expectConverged(names, when);
  };

  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    const int steps = 14;
    std::set<int> faultSteps{pick(steps), pick(steps), pick(steps)};
    int restartAt = -1;
    bool ruleSet = false;
    std::string ruleKind;
    for (int step = 0; step < steps; ++step) {
      if (step == restartAt) {
        backend.start(port);
        note("step started");
        restartAt = -1;
      }
      if (faultSteps.count(step) && backend.running()) {
        if (ruleSet && faultUsesLeft() == 0) ++struck[ruleKind];
        ruleSet = false;
        // One rule on the transaction requests, striking one of the next three.
        auto strike = [&](const std::string& kind, json rule) {
          rule["path"] = transactions;
          rule["count"] = 1;
          rule["after"] = pick(3);
          setFaults({{"rules", json::array({rule})}});
          ruleKind = kind;
          ruleSet = true;
        };
        const int fault = killedYet ? pick(5) : 4;
        switch (fault) {
          case 0:
            strike("503", {{"kind", "status"}, {"status", 503}});
            break;
          case 1:
            strike("drop", {{"kind", "drop"}});
            break;
          case 2:
            strike("delay", {{"kind", "delay"}, {"delayMs", 300}});
            break;
          case 3:
            post("/control/close-streams", json::object());
            ++struck["closed streams"];
            break;
          default:
            killedYet = true;
            backend.kill();
            note("step killed");
            ++struck["killed"];
            restartAt = std::min(steps, step + 1 + pick(3));
            break;
        }
      }
      Device& d = pick(2) == 0 ? *a : *b;
      // Only where the user can write: a run locks the views while it swaps the databases. A device that
      // cannot get there while the stand-in is away waits for it to come back.
      if (!until([&] { return d.writable(); }, 5s) && !backend.running()) {
        backend.start(port);
        note("step started");
        restartAt = -1;
      }
      ASSERT_TRUE(until([&] { return d.writable() || leaveError(d); }, 90s)) << d.describe() << lastWarnings();
      ASSERT_TRUE(until([&] { return d.writable(); }, 90s)) << d.describe() << lastWarnings();
      const std::int64_t renamer = &d == a.get() ? 0 : 1;
      std::vector<std::int64_t> mine;
      for (auto id : tagIds(d, DatabaseMode::offline)) {
        if (id % 2 == renamer) mine.push_back(id);
      }
      ++writes;
      if (!mine.empty() && pick(2) == 0) {
        auto id = mine[static_cast<std::size_t>(pick(static_cast<int>(mine.size())))];
        auto name = "renamed-" + std::to_string(writes);
        renameTag(d, id, name);
        note("step " + d.session.deviceId + " renamed " + std::to_string(id) + " to " + name);
        expected[id] = name;
      } else {
        ++next;
        auto name = d.session.deviceId + "-" + std::to_string(next);
        addTag(d, next, name);
        note("step " + d.session.deviceId + " added " + std::to_string(next));
        expected[next] = name;
      }
      // The devices go on sending and receiving for a while before the next write.
      until([] { return false; }, std::chrono::milliseconds(pick(400)));
    }
    if (!backend.running()) backend.start(port);
    if (ruleSet && faultUsesLeft() == 0) ++struck[ruleKind];
    clearFaults();
    // A device whose transaction could not be sent went to forced offline mode; its user goes online again. A
    // device still retrying a send looks live until its last attempt fails, so live counts once nothing waits.
    for (auto* d : {a.get(), b.get()}) {
      ASSERT_TRUE(until([&] { return (d->live() && pendingLogs(*d) == 0) || d->preparedOffline() || leaveError(*d); },
                        90s))
          << d->describe() << lastWarnings();
      if (d->modes->online) continue;
      ++forcedOffline;
      ASSERT_TRUE(until([&] { return d->preparedOffline(); })) << d->describe();
      setOnline(*d, true);
    }
    ASSERT_TRUE(until([&] { return a->live() && b->live(); }, 90s))
        << "the devices did not come back online: " << a->describe() << "; " << b->describe() << lastWarnings();
    expectEqualEverywhere("after round " + std::to_string(round));
  }
  for (auto* d : {a.get(), b.get()}) {
    for (const auto& [transaction, times] : acceptedFrom(*d)) EXPECT_EQ(times, 1) << d->session.deviceId << " " << transaction;
  }
  expectVersionHashesAgree("after the fault stream");
  int faults = 0;
  std::string kinds;
  for (const auto& [kind, times] : struck) {
    faults += times;
    kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(times);
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "fault stream: " << rounds << " rounds, " << writes << " writes, " << faults << " faults struck (" << kinds
            << "), " << forcedOffline << " times a device forced offline, " << errorsLeft
            << " runs ended in error and left by the user, " << seconds << " s" << std::endl;
}


// An event that a device cannot store (here a row of a user table whose design no device has, sent with a change of
// a tag by a third device of the user) is set aside on each device, logged with its row, and the events after it
// still apply: a later change of the same tag reaches both devices, and the stream is never restarted for it.
TEST_F(TwoDevicesTest, AnEventADeviceCannotStoreIsSetAsideAndALaterChangeOfTheSameRowApplies) {
  SetAsideLines setAside;
  goLive();
  if (HasFatalFailure()) return;
  addTag(*a, 401, "kept");
  expectConverged({"kept"}, "the tag");
  const int restartsA = a->controller->restartsMade();
  const int restartsB = b->controller->restartsMade();

  auto c = dev_backend::testing::openDeviceSession(backend, "device-C");
  const httplib::Headers headers = headersOf(c);
  auto heldHash = [&] {
    auto r = control().Get("/control/version-hashes?tenant=" + std::to_string(c.tenantId));
    const auto body = json::parse(r->body);
    for (const auto& record : body["records"]) {
      if (record["table"] == "tags__tags" && record["primaryKey"]["id"] == 401) return record["versionHash"].get<std::string>();
    }
    return std::string();
  };
  auto rename = [&](const std::string& from, const std::string& to) {
    return json{{"table", "tags__tags"},
                {"kind", "UPDATE"},
                {"primaryKey", {{"id", 401}}},
                {"changes", {{"display_name", {{"oldValue", from}, {"newValue", to}}}}},
                {"versionHash", heldHash()}};
  };
  auto send = [&](std::int64_t transaction, json operations) {
    json body{{"id", std::to_string(transaction)}, {"operations", std::move(operations)}};
    auto r = control().Post("/r/v1/database/transactions/online", headers, body.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  };
  send(990000000000001, json::array({rename("kept", "lost"),
                                     json{{"table", "dynamic_database__dynamic_424242"},
                                          {"kind", "INSERT"},
                                          {"primaryKey", {{"id", 1}}},
                                          {"changes", {{"column_7", {{"newValue", "x"}}}}}}}));
  if (HasFatalFailure()) return;
  // Each device's two databases set it aside whole: the tag's change in it is not kept either.
  ASSERT_TRUE(until([&] { return setAside.lines->size() >= 4; })) << ::testing::PrintToString(*setAside.lines);
  for (const auto& line : *setAside.lines) {
    EXPECT_NE(line.find("of table dynamic_database__dynamic_424242, primaryKey {\"id\":1}"), std::string::npos) << line;
  }
  for (auto* d : {a.get(), b.get()}) {
    EXPECT_EQ(tags(*d, DatabaseMode::offline), std::vector<std::string>{"kept"});
    EXPECT_EQ(tags(*d, DatabaseMode::online), std::vector<std::string>{"kept"});
  }

  send(990000000000002, json::array({rename("lost", "after")}));
  if (HasFatalFailure()) return;
  expectConverged({"after"}, "the change after the one set aside");
  expectVersionHashesAgree("after the change set aside");
  EXPECT_EQ(a->controller->restartsMade(), restartsA);
  EXPECT_EQ(b->controller->restartsMade(), restartsB);
  EXPECT_EQ(setAside.lines->size(), 4u);
}


class TwoDevicesWithUserTablesTest : public TwoDevicesTest {
 protected:
  TwoDevicesWithUserTablesTest() : TwoDevicesTest(true) {}
};

// Another device of the user sends a row of a user-defined table with a value its column cannot hold. Stored, it would
// fail every read of the table on both devices; each device's two databases set the event aside instead, and a
// later, readable change of the same row reaches both, with the version the stand-in holds for it.
TEST_F(TwoDevicesWithUserTablesTest, AValueAUserTableColumnCannotHoldIsSetAsideAndALaterOneOfTheRowApplies) {
  SetAsideLines setAside;
  goLive();
  if (HasFatalFailure()) return;
  const int restartsA = a->controller->restartsMade();
  const int restartsB = b->controller->restartsMade();
  auto c = dev_backend::testing::openDeviceSession(backend, "device-C");
  const httplib::Headers headers = headersOf(c);
  auto send = [&](std::int64_t transaction, json operations) {
    json body{{"id", std::to_string(transaction)}, {"operations", std::move(operations)}};
    auto r = control().Post("/r/v1/database/transactions/online", headers, body.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  };
  auto insert = [](const std::string& table, json key, json values) {
    json changes = json::object();
    for (auto& [column, value] : values.items()) changes[column] = {{"oldValue", nullptr}, {"newValue", value}};
    return json{{"table", table}, {"kind", "INSERT"}, {"primaryKey", std::move(key)}, {"changes", std::move(changes)}};
  };
  auto column = [&](std::int64_t id, const std::string& name, const std::string& type, int system) {
    return std::vector<json>{
        insert("dynamic_database__dynamic_table_properties", {{"id", id}}, {{"name", name}, {"table_id", 5001}}),
        insert("dynamic_database__dynamic_columns", {{"id", id}},
               {{"table_property_id", id}, {"column_type", type}, {"system", system}, {"is_unique", 0},
                {"is_nullable", system ? 0 : 1}, {"multiple_values", nullptr}, {"creation_date", 1700000000000000},
                {"transient", 0}, {"column_status", "ACTIVE"}})};
  };
  json design = json::array({insert("dynamic_database__dynamic_tables", {{"id", 5001}},
                                    {{"name", "Players"}, {"owner_id", 7}, {"max_entries", 0}, {"version", 1},
                                     {"system", 0}})});
  for (auto& op : column(6001, "id", "TSID", 1)) design.push_back(op);
  for (auto& op : column(6002, "score", "DECIMAL_NUMBER", 0)) design.push_back(op);
  send(990000000000021, design);
  if (HasFatalFailure()) return;
  const std::string players = "dynamic_database__dynamic_5001";
  auto scores = [&](Device& d, DatabaseMode mode) {
    auto db = mode == DatabaseMode::online ? d.connections->onlineDatabase : d.connections->offlineDatabase;
    std::vector<std::string> out;
    if (!db) return std::vector<std::string>{"<closed>"};
    auto tables = await<SqlRows>(d, [&] {
      return db->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {players});
    });
    if (tables.empty()) return std::vector<std::string>{"<no table>"};
    auto rows = await<SqlRows>(d, [&] {
      return db->select("SELECT CAST(column_6001 AS TEXT) || ':' || typeof(column_6002) || ':' || "
                        "CAST(column_6002 AS TEXT) AS r FROM " + players + " ORDER BY column_6001", {});
    });
    for (const auto& r : rows.rows) out.push_back(*r.text("r"));
    return out;
  };
  auto everywhere = [&](const std::vector<std::string>& expected) {
    return until([&] {
      for (auto* d : {a.get(), b.get()}) {
        for (auto mode : {DatabaseMode::offline, DatabaseMode::online}) {
          if (scores(*d, mode) != expected) return false;
        }
      }
      return true;
    }, 90s);
  };
  ASSERT_TRUE(everywhere({})) << ::testing::PrintToString(scores(*a, DatabaseMode::offline));

  send(990000000000022, json::array({insert(players, {{"column_6001", 42}}, {{"column_6002", "abc"}})}));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(until([&] { return setAside.lines->size() >= 4; })) << ::testing::PrintToString(*setAside.lines);
  for (const auto& line : *setAside.lines) {
    EXPECT_NE(line.find("of table " + players + ", primaryKey {\"column_6001\":42}"), std::string::npos) << line;
  }
  for (auto* d : {a.get(), b.get()}) {
    for (auto mode : {DatabaseMode::offline, DatabaseMode::online}) EXPECT_EQ(scores(*d, mode), std::vector<std::string>{});
  }

  // The stand-in holds the row it took: the readable value comes as a change of it, against its version.
  auto heldHash = [&]() -> std::string {
    auto r = control().Get("/control/version-hashes?tenant=" + std::to_string(c.tenantId));
    if (!r || r->status != 200) return {};
    const auto body = json::parse(r->body);
    for (const auto& record : body["records"]) {
      if (record["table"] == players) return record["versionHash"].get<std::string>();
    }
    return {};
  };
  const std::string before = heldHash();
  ASSERT_FALSE(before.empty());
  send(990000000000023, json::array({json{{"table", players},
                                          {"kind", "UPDATE"},
                                          {"primaryKey", {{"column_6001", 42}}},
                                          {"changes", {{"column_6002", {{"oldValue", "abc"}, {"newValue", 7.5}}}}},
                                          {"versionHash", before}}}));
  if (HasFatalFailure()) return;
  EXPECT_TRUE(everywhere({"42:real:7.5"})) << ::testing::PrintToString(scores(*a, DatabaseMode::offline)) << " "
                                           << ::testing::PrintToString(scores(*b, DatabaseMode::offline));
  expectVersionHashesAgree("after the value set aside");
  const std::string held = heldHash();
  EXPECT_NE(held, before);
  for (auto* d : {a.get(), b.get()}) {
    for (auto mode : {DatabaseMode::offline, DatabaseMode::online}) {
      auto hash = await<std::optional<std::string>>(
          *d, [&] { return d->hashes->getCurrentRecordVersionHash(mode, players, Json{{"column_6001", 42}}); });
      EXPECT_EQ(hash.value_or("<none>"), held) << d->session.deviceId;
    }
  }
  EXPECT_EQ(a->controller->restartsMade(), restartsA);
  EXPECT_EQ(b->controller->restartsMade(), restartsB);
  EXPECT_EQ(setAside.lines->size(), 4u);
}


// An event that neither device can place by its own identifier (the stand-in spoils it in its lists and in its
// answers for missing events): each device's two databases set it aside in the place the gap it leaves gives it,
// the change after it applies, both devices end with the same rows, and the gap is asked for once per database,
// not again and again.
TEST_F(TwoDevicesTest, AnEventWithAnUnreadableIdentifierIsSetAsideInItsPlaceOnBothDevices) {
  SetAsideLines setAside;
  goLive();
  if (HasFatalFailure()) return;
  addTag(*a, 501, "kept");
  expectConverged({"kept"}, "the tag");
  const int restartsA = a->controller->restartsMade();
  const int restartsB = b->controller->restartsMade();

  // A third device writes, so that neither of the two holds the spoiled change as its own.
  auto c = dev_backend::testing::openDeviceSession(backend, "device-C");
  const httplib::Headers headers = headersOf(c);
  std::int64_t last = 0;
  auto held = control().Get("/r/v1/database/events?startId=1&endId=1000000000", headers);
  ASSERT_TRUE(held && held->status == 200);
  for (const auto& e : json::parse(held->body)) last = std::max(last, e["userEventId"].get<std::int64_t>());
  const std::int64_t spoiled = last + 1;
  auto put = control().Put("/control/spoiled-events", json{{"userEventIds", {spoiled}}}.dump(), "application/json");
  ASSERT_TRUE(put && put->status == 200) << (put ? put->body : "no answer");
  // Each request for missing events uses up one of these (they delay nothing).
  constexpr int kCounted = 1000;
  setFaults({{"rules", {{{"kind", "delay"}, {"path", "/r/v1/database/events"}, {"delayMs", 0}, {"count", kCounted}}}}});
  if (HasFatalFailure()) return;
  auto insert = [&](std::int64_t transaction, std::int64_t id, const std::string& name) {
    json changes{{"display_name", {{"newValue", name}}},
                 {"normalized_name", {{"newValue", name}}},
                 {"color_r_g_b", {{"newValue", 1}}},
                 {"creation_date", {{"newValue", 1767323045000}}},
                 {"owner_id", {{"newValue", 7}}}};
    json op{{"table", "tags__tags"}, {"kind", "INSERT"}, {"primaryKey", {{"id", id}}}, {"changes", changes}};
    json body{{"id", std::to_string(transaction)}, {"operations", json::array({op})}};
    auto r = control().Post("/r/v1/database/transactions/online", headers, body.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  };
  insert(990000000000011, 502, "unplaced");
  if (HasFatalFailure()) return;
  insert(990000000000012, 503, "after");
  if (HasFatalFailure()) return;
  expectConverged({"kept", "after"}, "the change after the unplaced one");
  ASSERT_TRUE(until([&] { return setAside.lines->size() >= 4; })) << ::testing::PrintToString(*setAside.lines);
  for (const auto& line : *setAside.lines) {
    EXPECT_NE(line.find("{userEventId: " + std::to_string(spoiled) + "}"), std::string::npos) << line;
  }
  const int asked = kCounted - faultUsesLeft();
  EXPECT_GE(asked, 1);
  EXPECT_LE(asked, 4) << "at most once for each database of each device";
  // Some more seconds of both loops: nobody asks again.
  until([] { return false; }, 3s);
  EXPECT_EQ(kCounted - faultUsesLeft(), asked);
  EXPECT_EQ(setAside.lines->size(), 4u);
  EXPECT_EQ(a->controller->restartsMade(), restartsA);
  EXPECT_EQ(b->controller->restartsMade(), restartsB);
  clearFaults();
}

// A device stopped while it applies a burst of the other device's changes ends every run it started, whichever
// step of the event it was in, and gets the changes it had not applied at its next start.
TEST_F(TwoDevicesTest, ADeviceStoppedWhileItAppliesTheOtherDevicesChangesLeavesNoRunAndMissesNoChange) {
  goLive();
  // The step of an event the stopped device is in: the lines it logs on entering them.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"Writing in database DatabaseMode.online", ""},
      {"Event {", " in database DatabaseMode.online"},
      {"Writing in database DatabaseMode.offline", ""},
      {"Event {", " in database DatabaseMode.offline"},
  };
  const async::Loop* watched = nullptr;
  const std::pair<std::string, std::string>* step = nullptr;
  bool entered = false;
  struct Listening {
    platform::logging::ListenerId id;
    ~Listening() { platform::logging::LogHub::instance().removeListener(id); }
  } listening{platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (!step || entered || r.loggerName != "sync_controller" || async::Loop::currentOrNull() != watched) return;
    const auto& [starts, ends] = *step;
    entered = r.message.rfind(starts, 0) == 0 && r.message.size() >= ends.size() &&
              r.message.compare(r.message.size() - ends.size(), ends.size(), ends) == 0;
  })};
  std::map<std::int64_t, std::string> expected;
  std::int64_t nextId = 5000001;
  for (const auto& each : steps) {
    SCOPED_TRACE(each.first + "..." + each.second);
    std::vector<Future<std::int64_t>> commits;
    {
      async::Loop::Scope scope(b->loop);
      for (int i = 0; i < 8; ++i) {
        const auto id = nextId++;
        expected[id] = "burst-" + std::to_string(id);
        std::string statement =
            "INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) VALUES (" +
            std::to_string(id) + ", '" + expected[id] + "', '" + expected[id] + "', 1, 1767323045000, 7)";
        std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write =
            [statement](std::shared_ptr<DatabaseHandle> db) { return db->update(statement); };
        commits.push_back(b->logged->transaction<std::int64_t>(write));
      }
    }
    watched = &a->loop;
    entered = false;
    step = &each;
    ASSERT_TRUE(until([&] { return entered; }, 30s)) << "A never reached the step: " << a->describe();
    step = nullptr;

    // Stopped at once, in the middle of the event.
    std::weak_ptr<SyncController> stopped = a->controller;
    auto session = a->session;
    a.reset();
    EXPECT_TRUE(stopped.expired()) << "a run of the stopped device is left suspended, holding its controller";

    a = std::make_unique<SyncedDevice>(dir.path() / "a", backend, session, 1001, false, sameMillisecond());
    logInOnline(*a);
    ASSERT_TRUE(until([&] { return a->live(); }, 90s)) << a->describe();
    ASSERT_TRUE(until([&] {
      return std::all_of(commits.begin(), commits.end(), [](const Future<std::int64_t>& f) { return f.isCompleted(); });
    }));
    for (auto& commit : commits) EXPECT_EQ(commit.result(), 1);
  }
  std::vector<std::string> names;
  for (const auto& [id, name] : expected) names.push_back(name);
  expectConverged(names, "after every stop");
}

}  // namespace
}  // namespace veltra::persistence::testing
