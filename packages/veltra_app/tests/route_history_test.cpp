// The route history: the stack it keeps of a router's locations, when it changes, and what it logs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multi_window/service.h"
#include "routes/route_history.h"
#include "veltra/core/shared/interfaces/current_route_entry.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::app {
namespace {

namespace router = platform::router;

router::Route historyPage(std::string path, std::string name) {
  router::Route r;
  r.path = std::move(path);
  r.name = std::move(name);
  return r;
}

struct RouteHistoryTest : platform::async::testing::LoopFixture {
  std::vector<std::string> logged;
  platform::logging::ListenerId logListener = platform::logging::LogHub::instance().addListener(
      [this](const platform::logging::LogRecord& r) {
        if (r.loggerName == "Router") logged.push_back(r.message);
      });
  std::shared_ptr<router::Router> router;
  std::shared_ptr<RouteHistory> history = RouteHistory::create();

  RouteHistoryTest() {
    router::Route shell;  // the modules' pages sit in a grouping node, as in the window's table
    shell.routes = {historyPage("/applications", "Veltra-applications"), historyPage("/first", "m-first"),
                    historyPage("/second/:id", "m-second")};
    router = router::Router::create({shell, historyPage("/enter-pin", "pin"), historyPage("/loading", "loading")});
  }
  ~RouteHistoryTest() override { platform::logging::LogHub::instance().removeListener(logListener); }

  std::vector<std::string> uris() const {
    std::vector<std::string> out;
    for (const auto& e : history->stack()) out.push_back(e.uri);
    return out;
  }
};

TEST_F(RouteHistoryTest, PushedLocationsStackOverTheBaseAndEachChangeLogsTheStack) {
  EXPECT_EQ(history->currentUri(), std::nullopt);
  history->attachToRouter(router);
  EXPECT_TRUE(await(router->go("/applications")));
  loop.runUntilIdle();
  EXPECT_TRUE(await(router->push("/first", 7)));
  loop.runUntilIdle();
  auto pushing = router->push("/second/3?tab=notes");
  // The update waits until the synchronous work that caused it is over.
  EXPECT_EQ(uris(), (std::vector<std::string>{"/applications", "/first"}));
  EXPECT_TRUE(await(pushing));
  loop.runUntilIdle();
  EXPECT_EQ(uris(), (std::vector<std::string>{"/applications", "/first", "/second/3?tab=notes"}));
  EXPECT_EQ(std::any_cast<int>(history->stack()[1].extra), 7);
  EXPECT_EQ(history->currentUri(), "/second/3?tab=notes");
  EXPECT_EQ(logged, (std::vector<std::string>{"stack: /applications", "stack: /applications -> /first",
                                              "stack: /applications -> /first -> /second/3?tab=notes"}));
}

TEST_F(RouteHistoryTest, ExtrasPinAndLoadingLeaveTheStackAlone) {
  history->attachToRouter(router);
  EXPECT_TRUE(await(router->go("/first", 1)));
  loop.runUntilIdle();
  ASSERT_EQ(logged.size(), 1u);
  // Only the extra changes: the stored entry stays, with its own extra.
  EXPECT_TRUE(await(router->go("/first", 2)));
  loop.runUntilIdle();
  EXPECT_EQ(logged.size(), 1u);
  EXPECT_EQ(std::any_cast<int>(history->stack()[0].extra), 1);
  // The guard shows the PIN entry or the loading page: the stack from before stays.
  for (const char* shown : {"/enter-pin", "/loading"}) {
    EXPECT_TRUE(await(router->go(shown)));
    loop.runUntilIdle();
    EXPECT_EQ(uris(), std::vector<std::string>{"/first"}) << shown;
  }
  // Pushed over a location, they do not enter it either.
  EXPECT_TRUE(await(router->go("/applications")));
  EXPECT_TRUE(await(router->push("/loading")));
  loop.runUntilIdle();
  EXPECT_EQ(uris(), std::vector<std::string>{"/applications"});
  EXPECT_EQ(logged, (std::vector<std::string>{"stack: /first", "stack: /applications"}));
}

TEST_F(RouteHistoryTest, AttachingReadsTheRouterAtOnceAndOverrideReplacesTheTop) {
  history->overrideCurrentEntry("/first");  // empty stack: nothing, no log
  EXPECT_TRUE(history->stack().empty());
  EXPECT_TRUE(logged.empty());

  EXPECT_TRUE(await(router->go("/applications")));
  EXPECT_TRUE(await(router->push("/second/1", 5)));
  history->attachToRouter(router);
  loop.runUntilIdle();
  EXPECT_EQ(uris(), (std::vector<std::string>{"/applications", "/second/1"}));

  history->overrideCurrentEntry("/second/2");
  EXPECT_EQ(uris(), (std::vector<std::string>{"/applications", "/second/2"}));
  EXPECT_FALSE(history->stack()[1].extra.has_value());
  EXPECT_EQ(logged.back(), "override: /applications -> /second/2 (old_route: /applications -> /second/1)");

  history->resetStack();
  EXPECT_TRUE(history->stack().empty());
  // A history that is gone stops following the router.
  history.reset();
  EXPECT_TRUE(await(router->go("/first")));
  loop.runUntilIdle();
  EXPECT_EQ(logged.back(), "override: /applications -> /second/2 (old_route: /applications -> /second/1)");
}

// A page that made what its location asked for names the entry after it: popping a page pushed over it shows the
// new location, and the stack the history logs keeps it.
TEST_F(RouteHistoryTest, AnOverriddenEntryIsWhatAPopBackShows) {
  history->attachToRouter(router);
  EXPECT_TRUE(await(router->go("/applications")));
  EXPECT_TRUE(await(router->push("/second/1")));
  loop.runUntilIdle();
  int changes = 0;
  router->addListener([&] { ++changes; });
  history->overrideCurrentEntry("/second/2");
  EXPECT_EQ(changes, 0);  // the shown page stays
  EXPECT_TRUE(await(router->push("/first")));
  loop.runUntilIdle();
  EXPECT_EQ(uris(), (std::vector<std::string>{"/applications", "/second/2", "/first"}));
  EXPECT_TRUE(await(router->pop()));
  loop.runUntilIdle();
  EXPECT_EQ(router->current()->state.uri, "/second/2");
  EXPECT_EQ(router->current()->state.pathParameters.at("id"), "2");
  EXPECT_EQ(uris(), (std::vector<std::string>{"/applications", "/second/2"}));
}

// What other modules reach: the window service behind core's interface replaces the window's top entry.
TEST_F(RouteHistoryTest, TheWindowServiceOverridesTheTopEntryThroughCoresInterface) {
  auto locator = std::make_shared<platform::locator::Locator>();
  locator->registerSingleton<RouteHistory>(history);
  auto windows = std::make_shared<HostMultiWindowService>(std::weak_ptr<WindowService>{}, locator);
  core::CurrentRouteEntryOverride& override = *windows;
  history->attachToRouter(router);
  EXPECT_TRUE(await(router->go("/applications")));
  EXPECT_TRUE(await(router->push("/second/1")));
  loop.runUntilIdle();
  override.overrideCurrentEntry("/second/9");
  EXPECT_EQ(uris(), (std::vector<std::string>{"/applications", "/second/9"}));
  locator->reset();
}

}  // namespace
}  // namespace veltra::app
