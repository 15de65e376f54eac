// The window service of a host and two secondary windows (each its own loop, locator and broker): pop-outs and
// their payload, who may ask what, closing every secondary window, change logs to the host, and the bridges for
// preferences, activity and the application mode; and a secondary window's database around synchronisation.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "widgets/in_window_menu.h"
#include "multi_window/service.h"
#include "support/fake_windows.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/prefs/preferences_store.h"

namespace veltra::app {
namespace {

using namespace std::chrono_literals;
using platform::async::Future;
using platform::logging::Level;
using platform::messaging::Map;
using testing::FakeWindows;
using testing::HeldModes;
using testing::RecordedLogs;
using Window = FakeWindows::Window;

struct Intake final : persistence::ChangeLogsIntake {
  void addChangeLogs(platform::tsid::Tsid id) override { ids.push_back(id.toDecimal()); }
  std::vector<std::string> ids;
};

class Service : public ::testing::Test {
 protected:
  struct Side {
    Window* window = nullptr;
    std::shared_ptr<platform::locator::Locator> locator = std::make_shared<platform::locator::Locator>();
    std::shared_ptr<core::EventBroker> broker;
    std::shared_ptr<WindowService> service;
    std::vector<core::EventPtr> events;
    std::optional<platform::async::StreamSubscription> subscription;
    int closes = 0;
    int idleResets = 0;
  };

  Service() {
    platform::async::testing::failOnUnhandledErrors();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("veltra-window-service-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    add("0", {});
    add("1", R"({"type":"multiWindow","entries":[{"uri":"/a"}]})");
    add("2", R"({"type":"multiWindow","entries":[{"uri":"/b"}]})");
    hostModes = std::make_shared<HeldModes>();
    hostModes->set({core::ApplicationMode::online, core::ConnectionStatus::available, false});
    sides[0].locator->registerSingleton<core::ApplicationModes>(hostModes);
    hostIntake = std::make_shared<Intake>();
    persistence::locatorPersistence(*sides[0].locator)->registerSingleton<persistence::ChangeLogsIntake>(hostIntake);
    for (std::size_t i = 1; i < sides.size(); ++i) {
      auto& s = sides[i];
      secondaryModes.push_back(windows.in(*s.window, [&] {
        return core::SecondaryApplicationModes::create(*s.locator, s.broker, preferences("modes" + std::to_string(i)));
      }));
      s.locator->registerSingleton<core::ApplicationModes>(secondaryModes.back());
      persistence::locatorPersistence(*s.locator);
    }
    bootstrap(sides[0]);
    bootstrap(sides[1]);
    bootstrap(sides[2]);
    windows.run();
  }
  ~Service() override {
    for (auto& s : sides) {
      if (s.subscription) s.subscription->cancel().ignore();
    }
    for (auto& s : sides) s.service.reset();
    windows.run();
    platform::async::Zone::setRootErrorHandler({});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::shared_ptr<core::UserPreferences> preferences(const std::string& name) {
    return std::make_shared<core::UserPreferences>(platform::prefs::PreferencesStore::forFile(dir_ / (name + ".json")));
  }

  void add(std::string id, std::string argument) {
    Side s;
    s.window = &windows.add(id, argument);
    s.broker = windows.in(*s.window, [] { return core::makeEventBroker(); });
    s.locator->registerSingleton<core::EventBroker>(s.broker);
    s.locator->registerSingleton<WindowPreferences>(WindowPreferences::create(preferences("window" + id)));
    auto settings = core::AppConfigurationsImp::create(preferences("settings" + id));
    s.locator->registerSingleton<core::AppConfigurations>(settings);
    sides.push_back(std::move(s));
  }

  void bootstrap(Side& s) {
    auto* side = &s;
    windows.in(*s.window, [&] {
      WindowService::Dependencies deps;
      deps.platform = windows.platformFor(*s.window);
      deps.locator = s.locator;
      deps.role = s.window->argument.empty() ? core::WindowRole::host : core::WindowRole::secondary;
      deps.closeWindow = [side] {
        ++side->closes;
        return Future<void>::value();
      };
      deps.resetIdleTimers = [side] { ++side->idleResets; };
      deps.synchronising = [this] { return synchronising; };
      s.service = WindowService::create(deps);
      s.subscription = s.broker->subscribe("Test", "recorder").listen([side](core::EventPtr e) { side->events.push_back(e); });
      auto started = deps.role == core::WindowRole::host ? s.service->bootstrapHost() : s.service->bootstrapSecondary();
      platform::async::unawaited(started);
    });
  }

  template <class F>
  auto in(std::size_t side, F&& f) {
    return windows.in(*sides[side].window, std::forward<F>(f));
  }
  std::vector<std::string> methods(std::size_t side, const std::string& only = {}) const {
    std::vector<std::string> out;
    for (const auto& c : sides[side].window->calls) {
      if (only.empty() || c.method == only) out.push_back(c.method);
    }
    return out;
  }
  template <class E>
  std::size_t count(std::size_t side) const {
    std::size_t n = 0;
    for (const auto& e : sides[side].events) n += dynamic_cast<const E*>(e.get()) != nullptr;
    return n;
  }
  // A call into a window as if another window (by the transport's id) sent it.
  Value call(std::size_t side, const std::string& method, const std::string& from, Value payload = Value()) {
    auto f = in(side, [&] {
      SenderEnvelope e{from, payload};
      auto& s = sides[side];
      return s.window->argument.empty() ? s.service->handleHostCall(method, from, e.toValue())
                                        : s.service->handleSecondaryCall(method, from, e.toValue());
    });
    windows.run();
    EXPECT_TRUE(f.isCompleted()) << method;
    return f.isCompleted() ? f.result() : Value();
  }

  std::filesystem::path dir_;
  FakeWindows windows;
  std::vector<Side> sides;
  std::shared_ptr<HeldModes> hostModes;
  std::vector<std::shared_ptr<core::SecondaryApplicationModes>> secondaryModes;
  std::shared_ptr<Intake> hostIntake;
  bool synchronising = false;
  RecordedLogs logs;
};

TEST_F(Service, APopOutCarriesTheHistoryUpToTheFirstExtraThatIsNoJsonObjectAndTheSavedStates) {
  in(0, [&] {
    sides[0].service->hydratedStorage()->write("TagsBloc", nlohmann::json{{"filter", "goals"}});
    sides[0].service->refreshPopOutAvailability(true);
  });
  struct Case {
    const char* what;
    std::vector<RouteEntry> entries;
    std::vector<std::string> opened;  // the entries' locations of the new window, none: no window
  };
  std::vector<Case> cases{
      {"all kept", {{"/a", {}}, {"/b", nlohmann::json{{"id", "7"}}}}, {"/a", "/b"}},
      {"cut at a non-object extra", {{"/a", {}}, {"/b", std::string("text")}, {"/c", {}}}, {"/a"}},
      {"cut at a JSON list", {{"/a", nlohmann::json{{"k", 1}}}, {"/b", nlohmann::json::array()}}, {"/a"}},
      {"nothing left", {{"/a", 42}}, {}},
      {"no entries", {}, {}},
  };
  for (const auto& c : cases) {
    sides[0].window->created.clear();
    auto f = in(0, [&] { return sides[0].service->popOutCurrent(c.entries); });
    windows.run();
    ASSERT_TRUE(f.isCompleted()) << c.what;
    f.result();
    if (c.opened.empty()) {
      EXPECT_TRUE(sides[0].window->created.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(sides[0].window->created.size(), 1u) << c.what;
    auto payload = WindowPayload::fromJson(sides[0].window->created[0]);
    std::vector<std::string> opened;
    for (const auto& e : payload.entries) opened.push_back(e.uri);
    EXPECT_EQ(opened, c.opened) << c.what;
    EXPECT_EQ(payload.blocSnapshots, (nlohmann::json{{"TagsBloc", {{"filter", "goals"}}}})) << c.what;
  }
  EXPECT_TRUE(logs.has("WindowService", "popOutCurrent: truncating at \"/b\" \xe2\x80\x94 non-Map extra " +
                                            std::string(typeid(std::string).name())));
  // Signed out (or synchronising): refused.
  sides[0].window->created.clear();
  synchronising = true;
  in(0, [&] { sides[0].service->refreshPopOutAvailability(true); });
  EXPECT_FALSE(sides[0].service->popOutAvailability());
  auto refused = in(0, [&] { return sides[0].service->popOutCurrent({{"/a", {}}}); });
  windows.run();
  refused.result();
  EXPECT_TRUE(sides[0].window->created.empty());
  EXPECT_TRUE(logs.has("WindowService", "popOutCurrent refused: pop-out is not available"));
}

TEST_F(Service, ASecondarysPopOutIsOpenedByTheHostOnlyWhenTheHostMayToo) {
  in(1, [&] { sides[1].service->refreshPopOutAvailability(true); });
  for (bool hostAvailable : {false, true}) {
    in(0, [&] { sides[0].service->refreshPopOutAvailability(hostAvailable); });
    sides[0].window->created.clear();
    auto f = in(1, [&] { return sides[1].service->popOutCurrent({{"/data-importer", {}}}); });
    windows.run();
    f.result();
    EXPECT_EQ(sides[0].window->created.size(), hostAvailable ? 1u : 0u);
    EXPECT_TRUE(sides[1].window->created.empty());
  }
  EXPECT_TRUE(logs.has("WindowService", "window creation refused: pop-out is not available"));
}

TEST_F(Service, OnlyAnOpenSecondaryWindowMayAskTheHostAndOnlyTheHostMayCloseASecondary) {
  struct Case {
    const char* what;
    std::size_t to;
    std::string method;
    std::string from;
    Value payload;
    bool acted;
  };
  in(0, [&] { sides[0].service->refreshPopOutAvailability(true); });
  std::string payload = WindowPayload{core::SecondaryWindowKind::multiWindow, {{"/x", std::nullopt}}, nlohmann::json::object()}.toJson();
  std::vector<Case> cases{
      {"logout from a secondary", 0, "logout", "1", Value(), true},
      {"logout from no window", 0, "logout", "9", Value(), false},
      {"logout without a transport id", 0, "logout", "", Value(), false},
      {"change log from a secondary", 0, "flushChangeLog", "2", Value("123"), true},
      {"change log from no window", 0, "flushChangeLog", "7", Value("124"), false},
      {"pop-out from no window", 0, "popOut", "8", Value(payload), false},
      {"pop-out from a secondary", 0, "popOut", "1", Value(payload), true},
      {"mode request from no window", 0, "requestApplicationMode", "5", Value(R"({"kind":"enableOnline"})"), false},
      {"mode request from a secondary", 0, "requestApplicationMode", "1", Value(R"({"kind":"enableOffline"})"), true},
      {"close from another secondary", 1, "chromeClose", "2", Value(), false},
      {"close from the host", 1, "chromeClose", "0", Value(), true},
  };
  for (const auto& c : cases) {
    auto before = std::make_tuple(count<core::PeerLogoutRequestedEvent>(0), hostIntake->ids.size(), sides[0].window->created.size(),
                                  hostModes->requests.size(), sides[1].closes);
    call(c.to, c.method, c.from, c.payload);
    auto after = std::make_tuple(count<core::PeerLogoutRequestedEvent>(0), hostIntake->ids.size(), sides[0].window->created.size(),
                                 hostModes->requests.size(), sides[1].closes);
    EXPECT_EQ(before != after, c.acted) << c.what;
  }
  EXPECT_EQ(hostIntake->ids, std::vector<std::string>{"123"});
  EXPECT_EQ(hostModes->requests, std::vector<std::string>{"offline"});
  // Any other method is answered with none.
  EXPECT_TRUE(call(0, "somethingElse", "1").is<std::monostate>());
  // The snapshot is anyone's to read.
  auto snapshot = call(0, "requestApplicationModeSnapshot", "2");
  ASSERT_TRUE(snapshot.is<std::string>());
  EXPECT_EQ(core::ApplicationModeSnapshot::fromJson(nlohmann::json::parse(snapshot.as<std::string>())), hostModes->snapshot());
}

// A pop-out closed from its own close button stores its typing on the way out: that transaction's notice reaches
// the host once the window has gone, and is handed to the synchronisation all the same. A window the host never
// opened is refused, open or not.
TEST_F(Service, AChangeLogFromAPopOutThatHasJustClosedIsStillHandedToTheHostsSynchronisation) {
  in(0, [&] { sides[0].service->refreshPopOutAvailability(true); });
  auto opening = in(0, [&] { return sides[0].service->popOutCurrent({{"/setup", {}}}); });
  windows.run();
  opening.result();
  ASSERT_EQ(sides[0].window->created.size(), 1u);
  const std::string opened = std::to_string(100 + sides.size());
  auto* popped = windows.find(opened);
  ASSERT_NE(popped, nullptr);
  call(0, "flushChangeLog", opened, Value("301"));
  popped->open = false;
  call(0, "flushChangeLog", opened, Value("302"));
  call(0, "flushChangeLog", "7", Value("303"));
  EXPECT_EQ(hostIntake->ids, (std::vector<std::string>{"301", "302"}));
}

TEST_F(Service, AnUnreadablePopOutOrChangeLogFailsTheCall) {
  for (auto [method, payload] : std::vector<std::pair<std::string, Value>>{
           {"popOut", Value()}, {"popOut", Value("{")}, {"popOut", Value(R"({"type":"other","entries":[]})")},
           {"flushChangeLog", Value(std::int64_t(5))}}) {
    auto f = in(0, [&] { return sides[0].service->handleHostCall(method, "1", SenderEnvelope{"1", payload}.toValue()); });
    windows.run();
    ASSERT_TRUE(f.isCompleted()) << method;
    EXPECT_TRUE(f.hasError()) << method << " " << platform::messaging::toDebugString(payload);
    f.ignore();
  }
}

TEST_F(Service, ClosingEverySecondaryGoesOneAfterAnotherPastAWindowThatDoesNotAnswer) {
  sides[1].window->answers = false;
  auto f = in(0, [&] { return sides[0].service->closeAllSecondaryWindows(); });
  windows.run();
  EXPECT_EQ(methods(1), std::vector<std::string>{"chromeClose"});
  // One after another: the second waits for the first.
  EXPECT_TRUE(methods(2).empty());
  windows.advance(2000ms);
  ASSERT_TRUE(f.isCompleted());
  f.result();
  EXPECT_EQ(sides[2].closes, 1);
  EXPECT_TRUE(logs.has("WindowService", "Failed to close secondary window 1"));
}

TEST_F(Service, ASecondarysCommitsAreHandedToTheHostsSynchronisation) {
  in(2, [&] {
    auto intake = persistence::locatorPersistence(*sides[2].locator)->get<persistence::ChangeLogsIntake>();
    intake->addChangeLogs(platform::tsid::Tsid(9007199254740993));
  });
  windows.run();
  EXPECT_EQ(hostIntake->ids, std::vector<std::string>{"9007199254740993"});
  // The host cannot be reached: one warning, nothing retried.
  sides[0].window->open = false;
  in(2, [&] {
    persistence::locatorPersistence(*sides[2].locator)->get<persistence::ChangeLogsIntake>()->addChangeLogs(platform::tsid::Tsid(5));
  });
  windows.run();
  EXPECT_TRUE(logs.has("WindowService", "failed to flush change log to host"));
  EXPECT_EQ(hostIntake->ids.size(), 1u);
}

TEST_F(Service, APreferenceChangedInOneWindowIsAppliedInEveryOtherButNotSentBack) {
  for (auto& s : sides) {
    auto prefs = s.locator->get<WindowPreferences>();
    auto loaded = in(&s - sides.data(), [&] { return prefs->loadMenuBarAlwaysVisible(); });
    windows.run();
    EXPECT_TRUE(loaded.result());
  }
  // Changed through the menu bar of one window; every menu bar hears of it once.
  std::vector<MenuBarPreference> menuBars;
  std::vector<int> heard(sides.size(), 0);
  for (std::size_t i = 0; i < sides.size(); ++i) {
    menuBars.push_back(menuBarPreferenceOf(sides[i].locator->get<WindowPreferences>()));
    menuBars.back().addListener([&heard, i] { ++heard[i]; });
  }
  auto set = in(1, [&] { return menuBars[1].setAlwaysVisible(false); });
  windows.run();
  set.result();
  for (auto& s : sides) EXPECT_FALSE(s.locator->get<WindowPreferences>()->menuBarAlwaysVisible()) << s.window->id;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    EXPECT_FALSE(menuBars[i].alwaysVisible()) << i;
    EXPECT_EQ(heard[i], 1) << i;
  }
  EXPECT_EQ(methods(0, "requestPushPreference").size(), 1u);
  EXPECT_EQ(methods(2, "pushPreference").size(), 1u);
  EXPECT_TRUE(methods(1, "pushPreference").empty());
  // The language, from the host: every secondary follows.
  in(0, [&] { sides[0].locator->get<core::AppConfigurations>()->setLocale(core::Locale("pt", "PT")); });
  windows.run();
  for (auto& s : sides) EXPECT_EQ(s.locator->get<core::AppConfigurations>()->localeOrDefault().languageCode, "pt") << s.window->id;
  // A locale change without its text changes nothing.
  call(1, "pushPreference", "0", Value(R"({"key":"app_configurations-locale"})"));
  EXPECT_EQ(sides[1].locator->get<core::AppConfigurations>()->localeOrDefault().languageCode, "pt");
  call(1, "pushPreference", "0", Value("{not json"));
  EXPECT_TRUE(logs.has("CrossWindowPreferences", "Failed to decode preference change payload"));
}

TEST_F(Service, ActivityInASecondaryRestartsTheOtherWindowsTimersAtMostEveryFiveSeconds) {
  for (int i = 0; i < 10; ++i) {
    in(1, [&] { sides[1].service->activityPing()->localActivity(); });
    windows.advance(400ms);
  }
  EXPECT_EQ(methods(0, "requestActivityPing").size(), 1u);
  EXPECT_EQ(sides[0].idleResets, 1);
  EXPECT_EQ(sides[2].idleResets, 1);
  EXPECT_EQ(sides[1].idleResets, 0);
  windows.advance(1000ms);
  in(1, [&] { sides[1].service->activityPing()->localActivity(); });
  windows.run();
  EXPECT_EQ(methods(0, "requestActivityPing").size(), 2u);
  // From the host: to every secondary.
  in(0, [&] { sides[0].service->activityPing()->localActivity(); });
  windows.run();
  EXPECT_EQ(sides[1].idleResets, 1);
  EXPECT_EQ(sides[2].idleResets, 3);
}

TEST_F(Service, ASecondaryForwardsModeRequestsAndTakesTheHostsSnapshotAtStart) {
  // Started with the host's snapshot.
  EXPECT_EQ(secondaryModes[0]->snapshot(), hostModes->snapshot());
  in(1, [&] { platform::async::unawaited(secondaryModes[0]->enableOfflineMode(true)); });
  windows.run();
  in(2, [&] { platform::async::unawaited(secondaryModes[1]->activateMaintenanceMode()); });
  windows.run();
  EXPECT_EQ(hostModes->requests, (std::vector<std::string>{"offline forced", "maintenance"}));
  // "forced_offline_mode" missing is false.
  call(0, "requestApplicationMode", "1", Value(R"({"kind":"enableOffline"})"));
  EXPECT_EQ(hostModes->requests.back(), "offline");
}

TEST_F(Service, ASecondaryThatFellBackToOfflineLearnsTheHostsModeLater) {
  // A new window while the host does not answer.
  sides[0].window->answers = false;
  add("3", R"({"type":"multiWindow","entries":[{"uri":"/c"}]})");
  auto& s = sides.back();
  auto modes = in(3, [&] { return core::SecondaryApplicationModes::create(*s.locator, s.broker, preferences("modes3")); });
  s.locator->registerSingleton<core::ApplicationModes>(modes);
  WindowService::Dependencies deps;
  deps.platform = windows.platformFor(*s.window);
  deps.locator = s.locator;
  deps.role = core::WindowRole::secondary;
  s.service = in(3, [&] { return WindowService::create(deps); });
  auto started = in(3, [&] { return s.service->bootstrapSecondary(); });
  windows.advance(10000ms);
  EXPECT_TRUE(logs.has("ApplicationModeNegotiation", "Failed to pull application mode from host (attempt 1)"));
  windows.advance(250ms);
  EXPECT_FALSE(started.isCompleted());
  windows.advance(10000ms);
  ASSERT_TRUE(started.isCompleted());
  started.result();
  EXPECT_TRUE(logs.has("ApplicationModeNegotiation", "Falling back to offline application mode - host snapshot unavailable"));
  EXPECT_EQ(modes->snapshot(), ApplicationModeNegotiation::fallbackSnapshot());
  // The host answers again; its mode does not change (so no "appMode" comes), yet the window learns it.
  sides[0].window->answers = true;
  windows.advance(10000ms);
  EXPECT_EQ(modes->snapshot(), hostModes->snapshot());
  EXPECT_TRUE(modes->isOnline());
}

class Lifecycle : public platform::async::testing::LoopFixture {
 protected:
  Lifecycle() {
    broker = core::makeEventBroker();
    DatabaseLifecycleOperations o;
    o.close = [this] {
      actions.push_back("close");
      return Future<void>::value();
    };
    o.reopen = [this] {
      actions.push_back("reopen");
      return failReopen ? Future<void>::failWith(std::runtime_error("file locked")) : Future<void>::value();
    };
    o.retryOpen = [this] {
      actions.push_back("retry");
      return retriesFailing-- > 0 ? Future<void>::failWith(std::runtime_error("still locked")) : Future<void>::value();
    };
    o.reopenFailed = [this](std::string) { ++lost; };
    lifecycle = SecondaryDatabaseLifecycle::create(broker, o);
    lifecycle->install();
  }
  ~Lifecycle() override {
    lifecycle.reset();
  }
  void sync(core::SyncEvent e) { broker->notify(std::make_shared<core::SyncAppEvent>(e)); }

  std::shared_ptr<core::EventBroker> broker;
  std::shared_ptr<SecondaryDatabaseLifecycle> lifecycle;
  std::vector<std::string> actions;
  bool failReopen = false;
  int retriesFailing = 0;
  int lost = 0;
  RecordedLogs logs;
};

TEST_F(Lifecycle, LockClosesUnlockReopensInOrderAndOtherStatesDoNothing) {
  using core::SyncEvent;
  EXPECT_EQ(databaseLifecycleActionFor(SyncEvent::lock), DatabaseLifecycleAction::close);
  EXPECT_EQ(databaseLifecycleActionFor(SyncEvent::unlock), DatabaseLifecycleAction::open);
  for (auto e : {SyncEvent::needsUpdate, SyncEvent::needsInternet, SyncEvent::error, SyncEvent::unableToSendOnlineChanges,
                 SyncEvent::unableToSendOfflineChanges, SyncEvent::maintenanceMode, SyncEvent::retryLater}) {
    EXPECT_EQ(databaseLifecycleActionFor(e), DatabaseLifecycleAction::none);
  }
  EXPECT_EQ(databaseLifecycleActionFor(std::nullopt), DatabaseLifecycleAction::none);
  sync(SyncEvent::lock);
  sync(SyncEvent::error);
  sync(SyncEvent::unlock);
  sync(SyncEvent::needsInternet);
  loop.runUntilIdle();
  EXPECT_EQ(actions, (std::vector<std::string>{"close", "reopen"}));
  EXPECT_EQ(logs.messages("SecondaryDatabaseLifecycle", Level::FINE),
            (std::vector<std::string>{"Database lifecycle: SyncEvent.lock -> DatabaseLifecycleAction.close",
                                      "Database lifecycle: SyncEvent.unlock -> DatabaseLifecycleAction.open"}));
}

TEST_F(Lifecycle, AFailedReopenIsTriedAgainAndReportedWhenItKeepsFailing) {
  struct Case {
    int failingRetries;
    std::vector<std::string> actions;
    int lost;
  };
  for (const auto& c : std::vector<Case>{{0, {"reopen", "retry"}, 0},
                                         {2, {"reopen", "retry", "retry", "retry"}, 0},
                                         {3, {"reopen", "retry", "retry", "retry"}, 1}}) {
    actions.clear();
    lost = 0;
    logs.clear();
    failReopen = true;
    retriesFailing = c.failingRetries;
    sync(core::SyncEvent::unlock);
    loop.runUntilIdle();
    EXPECT_EQ(actions, std::vector<std::string>{"reopen"});
    loop.advance(7s);
    EXPECT_EQ(actions, c.actions) << c.failingRetries;
    EXPECT_EQ(lost, c.lost) << c.failingRetries;
    EXPECT_EQ(logs.has("SecondaryDatabaseLifecycle", "Failed to apply database lifecycle action DatabaseLifecycleAction.open"),
              c.lost == 1);
  }
  // A lock after a lost database still runs: the queue goes on.
  actions.clear();
  sync(core::SyncEvent::lock);
  loop.runUntilIdle();
  EXPECT_EQ(actions, std::vector<std::string>{"close"});
}

}  // namespace
}  // namespace veltra::app
