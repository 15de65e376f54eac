#include "veltra/core/shared/application_mode/application_modes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shared/support/core_fixture.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/multi_window/application_mode_host.h"

namespace veltra::core {
namespace {

using nlohmann::json;
using platform::async::StreamController;
using platform::logging::Level;
using std::chrono::milliseconds;

struct FakeChecker : ConnectionStatusSource {
  StreamController<ConnectionStatus> statuses = StreamController<ConnectionStatus>::broadcast();
  platform::async::Stream<ConnectionStatus> connectivityStream() override { return statuses.stream(); }
  // What a check asked for finds, published when it differs from the last one, as the real checker does.
  std::optional<ConnectionStatus> found;
  std::optional<ConnectionStatus> published;
  int checks = 0;
  platform::async::Future<std::optional<ConnectionStatus>> checkNow() override {
    ++checks;
    if (found && found != published) {
      published = found;
      statuses.add(*found);
    }
    return platform::async::Future<std::optional<ConnectionStatus>>::value(found);
  }
};

// What one window's broker delivers of the mode events.
struct ModeEvents {
  std::vector<ApplicationModeStatus> seen;
  platform::async::StreamSubscription sub;
  ModeEvents(EventBroker& broker, const std::string& name) {
    sub = broker.subscribe("Test", name, eventTypes<ApplicationModeEvent>(), false).listen([this](EventPtr e) {
      seen.push_back(*static_cast<const ApplicationModeEvent&>(*e).payload);
    });
  }
};

constexpr ApplicationModeStatus kOnline{ApplicationMode::online, true, false};

struct HostModesTest : testing::CoreFixture {
  std::shared_ptr<EventBroker> broker = makeEventBroker();
  std::shared_ptr<FakeChecker> checker = std::make_shared<FakeChecker>();
  ModeEvents events{*broker, "host"};
  PreferenceOwner owner{Tsid(9), Tsid(7)};
  std::shared_ptr<HostApplicationModes> modes;

  HostModesTest() { locator.registerSingleton<int>(std::make_shared<int>(19), kLocalDatabaseSchemaVersionName); }

  void start(std::optional<ConnectionStatus> startup = ConnectionStatus::offline) {
    modes = HostApplicationModes::create(locator, broker, checker, startup, preferences);
  }
  void signInAndSettle() {
    signIn(7, 9);
    broker->publish<LoggedInEvent>(Tsid(7));
    loop.runUntilIdle();
    events.seen.clear();
    records.clear();
  }
  void status(ConnectionStatus s) {
    checker->statuses.add(s);
    loop.runUntilIdle();
  }
  std::optional<bool> forcedChoice() { return await(preferences->getBool("Core", "forced-offline-mode", owner)); }
  std::vector<std::string> infos() { return logged("HostApplicationModes", Level::INFO); }
};

TEST_F(HostModesTest, AnAvailableBackendTakesTheUserOnlineAfterOneQuietSecond) {
  start();
  signInAndSettle();  // offline at sign-in: stored choice false
  ASSERT_EQ(forcedChoice(), std::optional<bool>(false));

  status(ConnectionStatus::available);
  loop.advance(milliseconds(999));
  EXPECT_TRUE(events.seen.empty());
  EXPECT_TRUE(modes->isOffline());
  loop.advance(milliseconds(1));
  loop.runUntilIdle();
  EXPECT_TRUE(modes->isOnline());
  EXPECT_EQ(events.seen, std::vector<ApplicationModeStatus>{kOnline});
  EXPECT_EQ(forcedChoice(), std::nullopt);  // the choice is removed
  EXPECT_EQ(infos(), std::vector<std::string>{"Backend is now available"});
}

TEST_F(HostModesTest, AUserWhoChoseToStayOfflineStaysOfflineAndNothingIsWritten) {
  start(ConnectionStatus::available);
  await(preferences->setBool("Core", "forced-offline-mode", true, owner));
  signInAndSettle();
  auto keysBefore = await(store->keys());
  status(ConnectionStatus::available);
  loop.advance(HostApplicationModes::kDebounce);
  loop.runUntilIdle();
  EXPECT_TRUE(modes->isOffline());
  EXPECT_EQ(events.seen, (std::vector<ApplicationModeStatus>{{ApplicationMode::offline, true, false}}));
  EXPECT_EQ(await(store->keys()), keysBefore);
  EXPECT_EQ(forcedChoice(), std::optional<bool>(true));
}

TEST_F(HostModesTest, OnlyTheLastOfStatusesWithinASecondIsHandled) {
  start(ConnectionStatus::available);
  signInAndSettle();
  status(ConnectionStatus::available);
  loop.advance(milliseconds(500));
  status(ConnectionStatus::offline);
  loop.advance(milliseconds(999));
  EXPECT_TRUE(events.seen.empty());
  loop.advance(milliseconds(1));
  loop.runUntilIdle();
  EXPECT_EQ(infos(), std::vector<std::string>{"Backend is now offline"});
  EXPECT_EQ(events.seen, (std::vector<ApplicationModeStatus>{{ApplicationMode::offline, false, false}}));
}

// A failed connection asks for a check at once: a backend gone away takes the user offline a quiet second later,
// not at the next poll; one that answers keeps him online.
TEST_F(HostModesTest, ARecheckAfterAFailedConnectionDecidesTheModeWithoutWaitingForAPoll) {
  struct Case {
    ConnectionStatus found;
    bool reachable;
    std::vector<ApplicationModeStatus> events;
  };
  start(ConnectionStatus::available);
  checker->published = ConnectionStatus::available;
  signInAndSettle();
  ASSERT_TRUE(modes->isOnline());
  int checks = 0;
  for (const auto& c : std::vector<Case>{{ConnectionStatus::available, true, {}},
                                         {ConnectionStatus::offline, false, {{ApplicationMode::offline, false, false}}}}) {
    events.seen.clear();
    checker->found = c.found;
    EXPECT_EQ(await(modes->recheckBackend()), c.reachable);
    EXPECT_EQ(checker->checks, ++checks);
    loop.advance(HostApplicationModes::kDebounce);
    loop.runUntilIdle();
    EXPECT_EQ(modes->isOnline(), c.reachable);
    EXPECT_EQ(events.seen, c.events);
  }
}

TEST_F(HostModesTest, MaintenanceGoesOfflineButCountsAsReachable) {
  start(ConnectionStatus::available);
  signInAndSettle();
  status(ConnectionStatus::maintenance);
  loop.advance(HostApplicationModes::kDebounce);
  loop.runUntilIdle();
  EXPECT_TRUE(modes->isOffline());
  EXPECT_TRUE(modes->inMaintenance());
  EXPECT_TRUE(await(modes->hasBackendConnectivity()));
  EXPECT_EQ(events.seen, (std::vector<ApplicationModeStatus>{{ApplicationMode::offline, false, true}}));
  EXPECT_EQ(modes->snapshot(),
            (ApplicationModeSnapshot{ApplicationMode::offline, ConnectionStatus::maintenance, true}));
  // Going offline stores the choice and the local schema version for this user and tenant.
  EXPECT_EQ(forcedChoice(), std::optional<bool>(false));
  EXPECT_EQ(await(preferences->getInt("Core", "offline-schema-version", owner)), std::optional<std::int64_t>(19));

  events.seen.clear();
  await(modes->enableOnlineMode());
  loop.runUntilIdle();
  EXPECT_TRUE(events.seen.empty());
  EXPECT_EQ(infos().back(), "Not going online - backend is ConnectionStatus.maintenance, not available");

  await(modes->activateMaintenanceMode());
  loop.runUntilIdle();
  EXPECT_EQ(events.seen, (std::vector<ApplicationModeStatus>{{ApplicationMode::offline, false, true}}));
}

TEST_F(HostModesTest, StatusesCountOnlyWhileSomebodyIsSignedIn) {
  start(ConnectionStatus::offline);
  status(ConnectionStatus::available);
  loop.advance(HostApplicationModes::kDebounce);
  loop.runUntilIdle();
  EXPECT_EQ(infos(), std::vector<std::string>{"Skipping status change handling - no user logged in"});
  EXPECT_TRUE(events.seen.empty());
  EXPECT_EQ(modes->latestConnectionStatus(), ConnectionStatus::available);

  // Sign-in handles the latest status at once, without the debounce.
  signIn(7, 9);
  broker->publish<LoggedInEvent>(Tsid(7));
  loop.runUntilIdle();
  EXPECT_EQ(events.seen, std::vector<ApplicationModeStatus>{kOnline});

  broker->publish<LoggedOutEvent>();
  loop.runUntilIdle();
  status(ConnectionStatus::offline);
  loop.advance(HostApplicationModes::kDebounce);
  loop.runUntilIdle();
  EXPECT_TRUE(modes->isOnline());  // the mode stays as it was
  EXPECT_EQ(events.seen.size(), 1u);
}

// A status that came just before the sign-in is handled once, by the sign-in, not again when its delay ends.
TEST_F(HostModesTest, ASignInWithinTheDelayOfAStatusHandlesItOnce) {
  start(ConnectionStatus::offline);
  status(ConnectionStatus::available);
  loop.advance(milliseconds(300));
  signIn(7, 9);
  broker->publish<LoggedInEvent>(Tsid(7));
  loop.runUntilIdle();
  EXPECT_EQ(events.seen, std::vector<ApplicationModeStatus>{kOnline});
  loop.advance(HostApplicationModes::kDebounce * 2);
  loop.runUntilIdle();
  EXPECT_EQ(events.seen, std::vector<ApplicationModeStatus>{kOnline});
  EXPECT_EQ(infos(), std::vector<std::string>{"Backend is now available"});

  // A status after the sign-in still takes its delay.
  status(ConnectionStatus::offline);
  loop.advance(HostApplicationModes::kDebounce);
  loop.runUntilIdle();
  EXPECT_TRUE(modes->isOffline());
  EXPECT_EQ(events.seen.size(), 2u);
}

TEST_F(HostModesTest, WithoutTheSchemaVersionGoingOfflineFailsBeforeTheEvent) {
  locator.unregister<int>(kLocalDatabaseSchemaVersionName);
  start(ConnectionStatus::available);
  signIn(7, 9);
  EXPECT_THROW(await(modes->enableOfflineMode(true)), platform::locator::LocatorStateError);
  loop.runUntilIdle();
  EXPECT_TRUE(modes->isOffline());
  EXPECT_EQ(forcedChoice(), std::optional<bool>(true));
  EXPECT_TRUE(events.seen.empty());
}

TEST_F(HostModesTest, TheHostIgnoresPeerSnapshots) {
  start(ConnectionStatus::offline);
  modes->applyFromPeer({ApplicationMode::online, ConnectionStatus::available, false});
  loop.runUntilIdle();
  EXPECT_TRUE(modes->isOffline());
  EXPECT_EQ(logged("HostApplicationModes", Level::WARNING),
            std::vector<std::string>{"Ignoring peer application mode on the host window"});
}

TEST(ApplicationModeJson, SnapshotsAndRequestsReadStrictly) {
  ApplicationModeSnapshot snapshot{ApplicationMode::online, ConnectionStatus::maintenance, true};
  EXPECT_EQ(snapshot.toJson(),
            (json{{"app_status", "online"}, {"connection_status", "maintenance"}, {"in_maintenance", true}}));
  EXPECT_EQ(ApplicationModeSnapshot::fromJson(snapshot.toJson()), snapshot);
  EXPECT_EQ(snapshot.toStatus(), (ApplicationModeStatus{ApplicationMode::online, false, true}));

  const std::vector<json> badSnapshots = {
      {{"app_status", "online"}, {"connection_status", "available"}},
      {{"app_status", "ONLINE"}, {"connection_status", "available"}, {"in_maintenance", false}},
      {{"app_status", "online"}, {"connection_status", "down"}, {"in_maintenance", false}},
      {{"app_status", "online"}, {"connection_status", "available"}, {"in_maintenance", "no"}},
      json::array(),
  };
  for (const auto& bad : badSnapshots) {
    EXPECT_THROW(ApplicationModeSnapshot::fromJson(bad), ApplicationModeFormatError) << bad.dump();
  }

  ApplicationModeRequest request{ApplicationModeRequestKind::enableOffline, true};
  EXPECT_EQ(request.toJson(), (json{{"kind", "enableOffline"}, {"forced_offline_mode", true}}));
  EXPECT_EQ(ApplicationModeRequest::fromJson(request.toJson()), request);
  EXPECT_EQ(ApplicationModeRequest{ApplicationModeRequestKind::enableOnline}.toJson()["forced_offline_mode"], false);
  for (const json& j : {json{{"kind", "activateMaintenance"}},
                        json{{"kind", "activateMaintenance"}, {"forced_offline_mode", nullptr}}}) {
    EXPECT_EQ(ApplicationModeRequest::fromJson(j),
              (ApplicationModeRequest{ApplicationModeRequestKind::activateMaintenance, false}));
  }
  EXPECT_THROW(ApplicationModeRequest::fromJson(json{{"forced_offline_mode", true}}), ApplicationModeFormatError);
  EXPECT_THROW(ApplicationModeRequest::fromJson(json{{"kind", "goOnline"}}), ApplicationModeFormatError);
}

// A secondary window as the main window sees it: its own locator, broker and modes, reached only through
// copied JSON texts.
struct SecondaryWindowDouble {
  platform::locator::Locator locator;
  std::shared_ptr<EventBroker> broker = makeEventBroker();
  ModeEvents events{*broker, "secondary"};
  std::shared_ptr<SecondaryApplicationModes> modes;
  std::vector<std::string> sentToHost;

  SecondaryWindowDouble(std::shared_ptr<UserPreferences> prefs, std::shared_ptr<ApplicationModeHost> host) {
    modes = SecondaryApplicationModes::create(locator, broker, std::move(prefs));
    if (host) {
      modes->setHostForwarder([this, host](ApplicationModeRequest r) {
        sentToHost.push_back(r.toJson().dump());
        return host->applyRequest(sentToHost.back());
      });
    }
  }
  void receive(const std::string& wireName, const std::string& payload) {
    if (wireName == ApplicationModeHost::kWireName) modes->applyFromPeer(ApplicationModeSnapshot::fromJson(json::parse(payload)));
  }
};

TEST_F(HostModesTest, SecondaryWindowsMirrorTheHostAndForwardTheirRequests) {
  start(ConnectionStatus::available);
  signInAndSettle();  // online now
  SecondaryWindowDouble* window = nullptr;
  auto host = ApplicationModeHost::create(modes, broker, [&](const std::string& wire, const std::string& payload) {
    if (window) window->receive(wire, payload);
  });
  SecondaryWindowDouble secondary(preferences, host);
  window = &secondary;
  // A new window adopts the host's snapshot.
  secondary.modes->applyFromPeer(ApplicationModeSnapshot::fromJson(json::parse(host->snapshotReply())));
  loop.runUntilIdle();
  EXPECT_TRUE(secondary.modes->isOnline());
  EXPECT_EQ(secondary.events.seen, std::vector<ApplicationModeStatus>{kOnline});

  // The user asks to stay offline in the secondary window; the host decides and the change comes back.
  await(secondary.modes->enableOfflineMode(true));
  loop.runUntilIdle();
  EXPECT_EQ(secondary.sentToHost, std::vector<std::string>{R"({"forced_offline_mode":true,"kind":"enableOffline"})"});
  EXPECT_TRUE(modes->isOffline());
  EXPECT_EQ(forcedChoice(), std::optional<bool>(true));
  EXPECT_TRUE(secondary.modes->isOffline());
  EXPECT_TRUE(await(secondary.modes->hasBackendConnectivity()));
  EXPECT_TRUE(await(secondary.modes->forcedOfflineMode()) == false);  // the secondary has nobody signed in
  EXPECT_EQ(secondary.events.seen.back(), (ApplicationModeStatus{ApplicationMode::offline, true, false}));
  EXPECT_EQ(logged("SecondaryApplicationModes", Level::INFO).back(),
            "Applied peer application mode: offline (connection available, maintenance false)");

  // The same snapshot twice publishes once.
  auto count = secondary.events.seen.size();
  secondary.modes->applyFromPeer(secondary.modes->snapshot());
  loop.runUntilIdle();
  EXPECT_EQ(secondary.events.seen.size(), count);

  EXPECT_THROW(await(host->applyRequest("{\"kind\": \"reboot\"}")), ApplicationModeFormatError);
  EXPECT_ANY_THROW(await(host->applyRequest("not json")));
  EXPECT_TRUE(modes->isOffline());
}

TEST_F(HostModesTest, ASecondaryWindowNeverFailsARequest) {
  SecondaryWindowDouble lonely(preferences, nullptr);
  await(lonely.modes->enableOnlineMode());
  lonely.modes->setHostForwarder([](ApplicationModeRequest) {
    return platform::async::Future<void>::failWith(std::runtime_error("host window gone"));
  });
  await(lonely.modes->activateMaintenanceMode());
  auto warnings = logged("SecondaryApplicationModes", Level::WARNING);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Cannot forward enableOnline to host - no forwarder installed",
                                                "Failed to forward activateMaintenance to host"}));
  EXPECT_EQ(records.back().error, std::optional<std::string>("host window gone"));
  EXPECT_EQ(lonely.modes->snapshot(), ApplicationModeSnapshot{});
  EXPECT_FALSE(await(lonely.modes->hasBackendConnectivity()));
}

TEST_F(HostModesTest, EachWindowLoopHasItsOwnRole) {
  EXPECT_EQ(currentWindowRole(), WindowRole::host);
  EXPECT_TRUE(std::dynamic_pointer_cast<HostApplicationModes>(
      createApplicationModes(currentWindowRole(), locator, broker, checker, ConnectionStatus::available)));
  {
    platform::async::Loop other(clock);
    platform::async::Loop::Scope inOther(other);
    setCurrentWindowRole(WindowRole::secondary);
    EXPECT_EQ(currentWindowRole(), WindowRole::secondary);
    platform::locator::Locator otherLocator;
    EXPECT_TRUE(std::dynamic_pointer_cast<SecondaryApplicationModes>(
        createApplicationModes(currentWindowRole(), otherLocator, makeEventBroker(), nullptr, std::nullopt)));
  }
  EXPECT_EQ(currentWindowRole(), WindowRole::host);
}

}  // namespace
}  // namespace veltra::core
