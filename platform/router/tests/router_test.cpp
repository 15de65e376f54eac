// Matching locations and names to routes, redirects, exit guards and the errors of unknown locations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/router/router.h"

namespace veltra::platform::router {
namespace {

using async::Completer;
using async::Future;

Route page(std::string path, std::string name, std::vector<Route> children = {}) {
  Route route;
  route.path = std::move(path);
  route.name = std::move(name);
  route.routes = std::move(children);
  return route;
}

Route group(std::vector<Route> children) {
  Route route;
  route.routes = std::move(children);
  return route;
}

// A table shaped like the application's: fixed pages, a grouping node holding the modules' pages, nesting and
// parameters.
RouteList table() {
  return {
      page("/loading", "app-loading"),
      group({
          page("/applications", "app-applications"),
          page("/data-importer", "data_importer-data-importer"),
          page("/projects", "match-projects",
               {page("new", "match-new-project"),
                page(":projectId", "match-project", {page("cuts/:cutId", "match-cut")})}),
      }),
      page("/", "app-root", {page("settings", "app-settings")}),
  };
}

std::string nameOf(const RouteMatch& match) { return match.state.name.value_or("(none)"); }

TEST(RouterMatchTest, LocationsFindTheirRouteChainAndParameters) {
  auto router = Router::create(table());
  struct Case {
    std::string location;
    std::string name;
    std::string fullPath;
    std::string matchedLocation;
    Parameters parameters;
    std::size_t depth;
  };
  const std::vector<Case> cases{
      {"/loading", "app-loading", "/loading", "/loading", {}, 1},
      {"/data-importer", "data_importer-data-importer", "/data-importer", "/data-importer", {}, 2},
      {"/data-importer/", "data_importer-data-importer", "/data-importer", "/data-importer", {}, 2},
      {"/projects", "match-projects", "/projects", "/projects", {}, 2},
      // Siblings are tried in the table's order: the literal "new" comes before the parameter.
      {"/projects/new", "match-new-project", "/projects/new", "/projects/new", {}, 3},
      {"/projects/newer", "match-project", "/projects/:projectId", "/projects/newer", {{"projectId", "newer"}}, 3},
      {"/projects/42/cuts/7", "match-cut", "/projects/:projectId/cuts/:cutId", "/projects/42/cuts/7",
       {{"projectId", "42"}, {"cutId", "7"}}, 4},
      {"/projects/a%2Fb%20c/cuts/x", "match-cut", "/projects/:projectId/cuts/:cutId", "/projects/a%2Fb%20c/cuts/x",
       {{"projectId", "a/b c"}, {"cutId", "x"}}, 4},
      {"/", "app-root", "/", "/", {}, 1},
      {"/settings", "app-settings", "/settings", "/settings", {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    RouteMatch found = router->match(c.location);
    EXPECT_EQ(nameOf(found), c.name);
    EXPECT_EQ(found.state.fullPath, c.fullPath);
    EXPECT_EQ(found.state.matchedLocation, c.matchedLocation);
    EXPECT_EQ(found.state.pathParameters, c.parameters);
    EXPECT_EQ(found.chain.size(), c.depth);
    EXPECT_EQ(&found.route(), found.chain.back().route);
  }
}

TEST(RouterMatchTest, NestedMatchesRecordEveryLevelAndTheQuery) {
  auto router = Router::create(table());
  RouteMatch found = router->match("/projects/42/cuts/7?tab=tags&q=a+b%26c#top", std::string("extra"));
  ASSERT_EQ(found.chain.size(), 4u);
  EXPECT_TRUE(found.chain[0].route->path.empty());  // the grouping node
  EXPECT_EQ(found.chain[1].matchedLocation, "/projects");
  EXPECT_EQ(found.chain[2].matchedLocation, "/projects/42");
  EXPECT_EQ(found.chain[3].matchedLocation, "/projects/42/cuts/7");
  EXPECT_EQ(found.state.uri, "/projects/42/cuts/7?tab=tags&q=a+b%26c");
  EXPECT_EQ(found.state.queryParameters, (Parameters{{"tab", "tags"}, {"q", "a b&c"}}));
  EXPECT_EQ(std::any_cast<std::string>(found.state.extra), "extra");
}

TEST(RouterMatchTest, UnknownAndMalformedLocationsFailClearly) {
  auto router = Router::create(table());
  for (std::string location : {"/nowhere", "/projects/42/cuts", "/data-importer/more", "/Data-Importer"}) {
    SCOPED_TRACE(location);
    try {
      router->match(location);
      ADD_FAILURE() << "matched";
    } catch (const RouteNotFoundError& e) {
      EXPECT_EQ(e.target, location);
      EXPECT_NE(std::string(e.what()).find("No route for the location \"" + location + "\""), std::string::npos);
    }
  }
  for (std::string location : {"", "data-importer", "/a%zz", "/a%2"}) {
    SCOPED_TRACE(location);
    EXPECT_THROW(router->match(location), LocationFormatError);
  }
}

TEST(RouterNamesTest, NamedLocationsFillAndEncodeParameters) {
  auto router = Router::create(table());
  EXPECT_EQ(router->namedLocation("data_importer-data-importer"), "/data-importer");
  EXPECT_EQ(router->namedLocation("app-settings"), "/settings");
  EXPECT_EQ(router->namedLocation("app-root"), "/");
  EXPECT_EQ(router->namedLocation("match-cut", {{"projectId", "a/b c"}, {"cutId", "7"}}, {{"title", "Oops!"}}),
            "/projects/a%2Fb%20c/cuts/7?title=Oops%21");
  // What a name gives, a match takes back.
  RouteMatch back = router->match(router->namedLocation("match-cut", {{"projectId", "a/b c"}, {"cutId", "ü"}}));
  EXPECT_EQ(nameOf(back), "match-cut");
  EXPECT_EQ(back.state.pathParameters, (Parameters{{"projectId", "a/b c"}, {"cutId", "ü"}}));

  EXPECT_THROW(router->namedLocation("match-cut", {{"projectId", "1"}}), RouteParameterError);
  EXPECT_THROW(router->namedLocation("match-cut", {{"projectId", "1"}, {"cutId", ""}}), RouteParameterError);
  try {
    router->namedLocation("nobody");
    ADD_FAILURE() << "found";
  } catch (const RouteNotFoundError& e) {
    EXPECT_EQ(e.target, "nobody");
    EXPECT_STREQ(e.what(), "No route is named \"nobody\"");
  }
}

TEST(RouterConfigurationTest, BadTablesAreRefused) {
  std::vector<std::pair<std::string, RouteList>> bad;
  bad.push_back({"relative top-level path", {page("x", "a")}});
  bad.push_back({"absolute child path", {page("/x", "a", {page("/y", "b")})}});
  bad.push_back({"trailing slash", {page("/x/", "a")}});
  bad.push_back({"empty segment", {page("/x//y", "a")}});
  bad.push_back({"bad parameter", {page("/x/:", "a")}});
  bad.push_back({"query in path", {page("/x?y", "a")}});
  bad.push_back({"name twice", {page("/x", "a"), group({page("/y", "a")})}});
  bad.push_back({"parameter twice in a chain", {page("/x/:id", "a", {page("y/:id", "b")})}});
  bad.push_back({"relative child of a top-level group", {group({page("y", "b")})}});
  Route namedGroup = group({page("/y", "b")});
  namedGroup.name = "shell";
  bad.push_back({"named grouping node", {namedGroup}});
  for (auto& [why, routes] : bad) {
    SCOPED_TRACE(why);
    EXPECT_THROW(Router::create(routes), RouteConfigurationError);
  }
  // The same parameter name in separate chains is fine.
  EXPECT_NO_THROW(Router::create({page("/x/:id", "a"), page("/y/:id", "b")}));
}

TEST(RouterRedirectTest, RedirectsRunTopLevelFirstThenAlongTheChain) {
  bool signedIn = false;
  std::vector<std::string> asked;
  RouteList routes = table();
  routes.push_back(page("/login", "app-login"));
  // Old project links go to the new ones, keeping the parameter.
  routes.push_back(page("/old/:projectId", "old-project"));
  routes.back().redirect = [&](const RouteState& s) -> std::optional<std::string> {
    asked.push_back("old " + s.matchedLocation);
    return "/projects/" + s.pathParameters.at("projectId");
  };
  RouterOptions options;
  options.redirect = [&](const RouteState& s) -> std::optional<std::string> {
    asked.push_back("top " + s.uri);
    if (!signedIn) return "/login";  // already there: no redirect
    if (s.matchedLocation == "/login") return "/applications";
    return std::nullopt;
  };
  auto router = Router::create(std::move(routes), options);

  EXPECT_EQ(nameOf(router->resolve("/projects/1")), "app-login");
  EXPECT_EQ(router->resolve("/data-importer?x=1").state.uri, "/login");
  signedIn = true;
  asked.clear();
  RouteMatch found = router->resolve("/old/9?keep=1");
  EXPECT_EQ(nameOf(found), "match-project");
  EXPECT_EQ(found.state.pathParameters.at("projectId"), "9");
  EXPECT_EQ(asked, (std::vector<std::string>{"top /old/9?keep=1", "old /old/9", "top /projects/9"}));
  EXPECT_EQ(nameOf(router->resolve("/login")), "app-applications");
  // Unknown locations are not redirected: they fail as they are.
  EXPECT_THROW(router->resolve("/nowhere"), RouteNotFoundError);
}

TEST(RouterRedirectTest, LoopsAndLongChainsAreRefused) {
  RouteList routes;
  for (int i = 0; i <= 7; ++i) routes.push_back(page("/step" + std::to_string(i), "step" + std::to_string(i)));
  int last = 0;
  RouterOptions options;
  options.redirect = [&](const RouteState& s) -> std::optional<std::string> {
    int at = std::stoi(s.matchedLocation.substr(5));
    if (at < last) return "/step" + std::to_string(at + 1);
    return std::nullopt;
  };
  auto router = Router::create(routes, options);
  last = 5;  // five redirects in a row are allowed
  EXPECT_EQ(nameOf(router->resolve("/step0")), "step5");
  last = 6;
  try {
    router->resolve("/step0");
    ADD_FAILURE() << "resolved";
  } catch (const RedirectLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("/step0 -> /step1"), std::string::npos) << e.what();
  }

  RouterOptions looping;
  looping.redirect = [](const RouteState& s) -> std::optional<std::string> {
    return s.matchedLocation == "/step1" ? "/step2" : "/step1";
  };
  auto loop = Router::create(routes, looping);
  try {
    loop->resolve("/step1");
    ADD_FAILURE() << "resolved";
  } catch (const RedirectLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("loop: /step1 -> /step2 -> /step1"), std::string::npos) << e.what();
  }
}

// Sends every location to "/loading" while `locked` holds.
RouterOptions loadingWhile(const bool& locked) {
  RouterOptions options;
  options.redirect = [&locked](const RouteState&) -> std::optional<std::string> {
    if (locked) return "/loading";
    return std::nullopt;
  };
  return options;
}

struct RouterNavigationTest : async::testing::LoopFixture {
  std::vector<std::string> exits;
  Completer<bool> editorAnswer;
  bool askEditor = false;

  std::shared_ptr<Router> makeRouter(RouterOptions options = {}) {
    RouteList routes = table();
    routes.push_back(page("/editor/:screenId", "builder-editor", {page("element/:elementId", "builder-element")}));
    // The editor asks before it is left; the element panel lets go at once.
    routes.back().onExit = [this](const RouteState& s) -> Future<bool> {
      exits.push_back("editor " + s.uri);
      if (askEditor) return editorAnswer.future();
      return Future<bool>::value(true);
    };
    routes.back().routes[0].onExit = [this](const RouteState& s) -> Future<bool> {
      exits.push_back("element " + s.uri);
      return Future<bool>::value(true);
    };
    return Router::create(std::move(routes), std::move(options));
  }
};

TEST_F(RouterNavigationTest, NavigationMovesAndTellsListeners) {
  auto router = makeRouter();
  int changes = 0;
  auto id = router->addListener([&] { ++changes; });
  EXPECT_FALSE(router->current());
  EXPECT_TRUE(await(router->goNamed("data_importer-data-importer")));
  ASSERT_TRUE(router->current());
  EXPECT_EQ(nameOf(*router->current()), "data_importer-data-importer");
  EXPECT_TRUE(await(router->go("/projects/3")));
  EXPECT_EQ(router->current()->state.pathParameters.at("projectId"), "3");
  EXPECT_EQ(changes, 2);
  router->removeListener(id);
  EXPECT_TRUE(await(router->go("/loading")));
  EXPECT_EQ(changes, 2);

  auto failed = router->goNamed("builder-element", {{"screenId", "1"}});
  EXPECT_THROW(await(failed), RouteParameterError);
  EXPECT_THROW(await(router->goNamed("nobody")), RouteNotFoundError);
  EXPECT_EQ(nameOf(*router->current()), "app-loading");
}

TEST_F(RouterNavigationTest, UnknownLocationsBecomeAnErrorMatch) {
  auto router = makeRouter();
  EXPECT_TRUE(await(router->go("/nowhere?x=1")));
  const RouteMatch& current = *router->current();
  EXPECT_FALSE(current.matched());
  EXPECT_EQ(current.state.uri, "/nowhere?x=1");
  EXPECT_EQ(current.buildPage(), nullptr);
  EXPECT_THROW(current.route(), RouterError);
  EXPECT_THROW(std::rethrow_exception(current.error), RouteNotFoundError);
  EXPECT_TRUE(await(router->go("no-slash")));
  EXPECT_THROW(std::rethrow_exception(router->current()->error), LocationFormatError);
}

TEST_F(RouterNavigationTest, ExitGuardsOfTheRoutesLeftAreAskedDeepestFirst) {
  auto router = makeRouter();
  EXPECT_TRUE(await(router->go("/editor/1/element/5")));
  // Staying inside the editor leaves only the element panel.
  EXPECT_TRUE(await(router->go("/editor/1/element/6")));
  EXPECT_EQ(exits, (std::vector<std::string>{"element /editor/1/element/5"}));
  exits.clear();
  // Another screen leaves the editor of screen 1 too.
  EXPECT_TRUE(await(router->go("/editor/2")));
  EXPECT_EQ(exits, (std::vector<std::string>{"element /editor/1/element/6", "editor /editor/1/element/6"}));
  exits.clear();
  EXPECT_TRUE(await(router->go("/editor/2?tab=a")));  // the same route with another query is not left
  EXPECT_TRUE(exits.empty());
}

TEST_F(RouterNavigationTest, AGuardThatRefusesKeepsTheRouteAndALaterNavigationOvertakesAWaitingOne) {
  auto router = makeRouter();
  EXPECT_TRUE(await(router->go("/editor/1")));
  askEditor = true;
  auto leaving = router->go("/applications");
  loop.runUntilIdle();
  EXPECT_FALSE(leaving.isCompleted());
  EXPECT_EQ(router->current()->state.uri, "/editor/1");
  editorAnswer.complete(false);
  EXPECT_FALSE(await(leaving));
  EXPECT_EQ(router->current()->state.uri, "/editor/1");

  editorAnswer = Completer<bool>();
  auto first = router->go("/applications");
  askEditor = false;
  auto second = router->go("/loading");
  EXPECT_TRUE(await(second));
  EXPECT_EQ(router->current()->state.uri, "/loading");
  editorAnswer.complete(true);
  EXPECT_FALSE(await(first));
  EXPECT_EQ(router->current()->state.uri, "/loading");
}

TEST_F(RouterNavigationTest, AGuardThatFailsFailsTheNavigationAndKeepsTheRoute) {
  RouteList routes{page("/a", "a"), page("/b", "b")};
  routes[0].onExit = [](const RouteState&) -> Future<bool> {
    return Future<bool>::failWith(std::runtime_error("cannot save"));
  };
  auto router = Router::create(std::move(routes));
  EXPECT_TRUE(await(router->go("/a")));
  auto leaving = router->go("/b");
  EXPECT_THROW(await(leaving), std::runtime_error);
  EXPECT_EQ(router->current()->state.uri, "/a");
}

TEST_F(RouterNavigationTest, RefreshRunsTheRedirectsAgainWithoutAskingTheGuards) {
  bool locked = false;
  RouterOptions options = loadingWhile(locked);
  auto router = makeRouter(options);
  int changes = 0;
  router->addListener([&] { ++changes; });
  EXPECT_TRUE(await(router->go("/editor/1")));
  router->refresh();
  EXPECT_EQ(changes, 1);  // nothing changed, nobody told

  // A refresh that changes nothing leaves a navigation waiting for its guard alone.
  askEditor = true;
  auto waiting = router->go("/applications");
  loop.runUntilIdle();
  router->refresh();
  editorAnswer.complete(true);
  EXPECT_TRUE(await(waiting));
  EXPECT_EQ(router->current()->state.uri, "/applications");
  EXPECT_EQ(changes, 2);

  // One that moves overtakes the waiting navigation and asks no guard.
  EXPECT_TRUE(await(router->go("/editor/1")));
  editorAnswer = Completer<bool>();
  exits.clear();
  auto overtaken = router->go("/applications");
  loop.runUntilIdle();
  locked = true;
  router->refresh();
  EXPECT_EQ(router->current()->state.uri, "/loading");
  EXPECT_EQ(exits, std::vector<std::string>{"editor /editor/1"});  // only the overtaken navigation asked
  editorAnswer.complete(true);
  EXPECT_FALSE(await(overtaken));
  EXPECT_EQ(router->current()->state.uri, "/loading");
  EXPECT_EQ(changes, 4);
}

std::vector<std::string> stackOf(const Router& router) {
  std::vector<std::string> out;
  if (!router.configuration()) return out;
  out.push_back(router.configuration()->base.state.uri);
  for (const auto& m : router.configuration()->pushed) out.push_back(m.state.uri);
  return out;
}

TEST_F(RouterNavigationTest, PushStacksLocationsThatPopAndGoLeave) {
  bool locked = false;
  RouterOptions options = loadingWhile(locked);
  auto router = makeRouter(options);
  int changes = 0;
  router->addListener([&] { ++changes; });
  EXPECT_FALSE(await(router->pop()));  // nothing shown, nothing to pop
  EXPECT_TRUE(await(router->go("/applications")));
  EXPECT_TRUE(await(router->push("/editor/1", std::string("first"))));
  EXPECT_TRUE(await(router->pushNamed("match-project", {{"projectId", "4"}}, {{"tab", "b"}})));
  EXPECT_EQ(stackOf(*router), (std::vector<std::string>{"/applications", "/editor/1", "/projects/4?tab=b"}));
  EXPECT_EQ(router->current()->state.uri, "/projects/4?tab=b");
  EXPECT_EQ(std::any_cast<std::string>(router->configuration()->pushed[0].state.extra), "first");
  EXPECT_TRUE(exits.empty());  // pushing leaves nothing
  EXPECT_EQ(changes, 3);

  // A refresh that redirects nowhere keeps the stack.
  router->refresh();
  EXPECT_EQ(stackOf(*router).size(), 3u);

  // Popping asks only the guards of the routes the top leaves; a refusal keeps it.
  EXPECT_TRUE(await(router->pop()));
  EXPECT_EQ(router->current()->state.uri, "/editor/1");
  askEditor = true;
  auto refused = router->pop();
  editorAnswer.complete(false);
  EXPECT_FALSE(await(refused));
  EXPECT_EQ(stackOf(*router), (std::vector<std::string>{"/applications", "/editor/1"}));
  EXPECT_EQ(exits, std::vector<std::string>{"editor /editor/1"});
  askEditor = false;
  exits.clear();

  // A push that the redirects send elsewhere replaces the whole stack, as does go.
  EXPECT_TRUE(await(router->push("/projects/5")));
  locked = true;
  EXPECT_TRUE(await(router->push("/projects/6")));
  EXPECT_EQ(stackOf(*router), std::vector<std::string>{"/loading"});
  locked = false;
  EXPECT_TRUE(await(router->push("/editor/2")));
  EXPECT_TRUE(await(router->go("/applications")));
  EXPECT_EQ(stackOf(*router), std::vector<std::string>{"/applications"});
  EXPECT_EQ(exits, std::vector<std::string>{"editor /editor/2"});
  // An unknown location pushed becomes the shown error match alone.
  EXPECT_TRUE(await(router->push("/nowhere")));
  EXPECT_EQ(stackOf(*router), std::vector<std::string>{"/nowhere"});
  EXPECT_FALSE(router->current()->matched());
}

// A page that made something names its entry after what it made: the page stays as shown, and a pop back to the
// entry shows the new location instead of repeating the request.
TEST_F(RouterNavigationTest, AReplacedEntryIsShownByItsNewLocationWhenThePageAboveIsPopped) {
  bool locked = false;
  auto router = makeRouter(loadingWhile(locked));
  EXPECT_FALSE(router->replaceCurrentLocation("/projects/1"));  // nothing shown yet
  int changes = 0;
  router->addListener([&] { ++changes; });
  EXPECT_TRUE(await(router->go("/applications")));
  auto made = router->pushForResult("/projects/new");
  loop.runUntilIdle();
  changes = 0;

  EXPECT_TRUE(router->replaceCurrentLocation("/projects/7"));
  EXPECT_EQ(changes, 0);  // nothing is built again now
  EXPECT_EQ(stackOf(*router), (std::vector<std::string>{"/applications", "/projects/7"}));
  EXPECT_EQ(nameOf(*router->current()), "match-project");
  EXPECT_EQ(router->current()->state.pathParameters.at("projectId"), "7");

  // Unknown, malformed or redirected locations change nothing.
  EXPECT_FALSE(router->replaceCurrentLocation("/nowhere"));
  EXPECT_FALSE(router->replaceCurrentLocation("no-slash"));
  locked = true;
  EXPECT_FALSE(router->replaceCurrentLocation("/projects/8"));
  locked = false;
  EXPECT_EQ(stackOf(*router), (std::vector<std::string>{"/applications", "/projects/7"}));

  EXPECT_TRUE(await(router->push("/editor/3")));
  EXPECT_TRUE(await(router->pop()));
  EXPECT_EQ(router->current()->state.uri, "/projects/7");
  EXPECT_EQ(nameOf(*router->current()), "match-project");
  // The replaced entry keeps its pusher's wait for a result.
  EXPECT_TRUE(await(router->pop(std::string("kept"))));
  EXPECT_EQ(std::any_cast<std::string>(await(made)), "kept");
  // The base entry can be renamed too.
  EXPECT_TRUE(router->replaceCurrentLocation("/data-importer"));
  EXPECT_EQ(stackOf(*router), std::vector<std::string>{"/data-importer"});
}

TEST_F(RouterNavigationTest, APushForResultHearsHowItsLocationLeft) {
  bool locked = false;
  auto router = makeRouter(loadingWhile(locked));
  EXPECT_TRUE(await(router->go("/applications")));
  auto resultOf = [&](const Future<std::any>& f) -> std::string {
    loop.runUntilIdle();
    if (!f.isCompleted()) return "waiting";
    const std::any& r = f.result();
    if (!r.has_value()) return "none";
    if (const bool* b = std::any_cast<bool>(&r)) return *b ? "true" : "false";
    return "other";
  };
  struct Case {
    const char* name;
    std::function<void(Router&)> leave;
    std::string result;
    std::vector<std::string> stack;
  };
  const std::vector<Case> cases{
      {"popped with true", [](Router& r) { r.pop(true).ignore(); }, "true", {"/applications"}},
      {"popped with false", [](Router& r) { r.pop(false).ignore(); }, "false", {"/applications"}},
      {"popped without a result", [](Router& r) { r.pop().ignore(); }, "none", {"/applications"}},
      {"replaced by a navigation", [](Router& r) { r.go("/projects/3").ignore(); }, "none", {"/projects/3"}},
      {"covered by a plain push, then both popped",
       [](Router& r) {
         r.push("/projects/9").ignore();
         r.pop(true).ignore();  // the plain push's pop: not the waiting one's
       },
       "waiting", {"/applications", "/editor/1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(await(router->go("/applications")));
    auto waiting = router->pushForResult("/editor/1");
    EXPECT_EQ(resultOf(waiting), "waiting");
    c.leave(*router);
    EXPECT_EQ(resultOf(waiting), c.result);
    EXPECT_EQ(stackOf(*router), c.stack);
  }
  // The editor popped over the covering page: its own pop with a result reaches the waiting push.
  EXPECT_TRUE(await(router->pop(true)));
  EXPECT_EQ(stackOf(*router), std::vector<std::string>{"/applications"});

  // A guard that refuses keeps the location and the wait; the next pop carries its result.
  auto guarded = router->pushNamedForResult("builder-editor", {{"screenId", "2"}});
  askEditor = true;
  editorAnswer = Completer<bool>();
  auto refused = router->pop(true);
  editorAnswer.complete(false);
  EXPECT_FALSE(await(refused));
  EXPECT_EQ(resultOf(guarded), "waiting");
  askEditor = false;
  EXPECT_TRUE(await(router->pop(false)));
  EXPECT_EQ(resultOf(guarded), "false");

  // A push the redirects send elsewhere never stands on the stack: it completes at once without a result.
  locked = true;
  auto redirected = router->pushForResult("/editor/3");
  EXPECT_EQ(resultOf(redirected), "none");
  EXPECT_EQ(stackOf(*router), std::vector<std::string>{"/loading"});
  locked = false;
  EXPECT_THROW(await(router->pushNamedForResult("no-such-route")), RouteNotFoundError);

  // A router that goes away leaves nobody waiting for ever.
  EXPECT_TRUE(await(router->go("/applications")));
  auto orphan = router->pushForResult("/editor/4");
  router.reset();
  EXPECT_EQ(resultOf(orphan), "none");
}

TEST(RouterPageTest, TheMatchedRouteBuildsItsPageFromItsState) {
  RouteList routes{page("/x/:id", "x")};
  std::string builtFor;
  routes[0].builder = [&](const RouteState& s) -> Gtk::Widget* {
    builtFor = s.pathParameters.at("id");
    return nullptr;
  };
  routes.push_back(page("/empty", "empty"));
  auto router = Router::create(routes);
  router->match("/x/12").buildPage();
  EXPECT_EQ(builtFor, "12");
  EXPECT_EQ(router->match("/empty").buildPage(), nullptr);
}

}  // namespace
}  // namespace veltra::platform::router
