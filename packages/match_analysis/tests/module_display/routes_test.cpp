// The module's way into the application: the route tree with its project id, what registration leaves in the
// locator, and the project scope shared by the pages of one project.

#include <gtest/gtest.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <any>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/match_analysis/match_analysis_router.h"
#include "veltra/match_analysis/routes.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis {
namespace {

namespace router = platform::router;
namespace ut = platform::ui::testing;
using platform::async::Completer;

struct Built {
  std::string page;
  std::optional<Tsid> project;
};

TEST(MatchAnalysisRoutes, LocationsResolveToTheirPagesWithTheProjectOfThePath) {
  std::vector<Built> built;
  RoutesDependencies deps;
  deps.home = [&] {
    built.push_back({"home", std::nullopt});
    return nullptr;
  };
  deps.project = [&](Tsid id) {
    built.push_back({"project", id});
    return nullptr;
  };
  deps.dashboardSettings = [&](Tsid id) {
    built.push_back({"settings", id});
    return nullptr;
  };
  Routes table(deps);
  ASSERT_EQ(table.routes.size(), 1u);
  auto r = router::Router::create(table.routes);
  struct Case {
    const char* location;
    const char* routeName;
    const char* page;
    std::optional<std::int64_t> project;
    std::size_t depth;  // routes in the matched chain, the scope's grouping node included
  };
  const Case cases[] = {
      {"/match-analysis", kHomeRouteName, "home", std::nullopt, 1},
      {"/match-analysis/project/123", kProjectRouteName, "project", 123, 3},
      {"/match-analysis/project/123/dashboard-settings", kDashboardSettingsRouteName, "settings", 123, 4},
      {"/match-analysis/project/abc", kProjectRouteName, "project", -1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    built.clear();
    auto match = r->match(c.location);
    ASSERT_TRUE(match.matched());
    EXPECT_EQ(match.state.name, std::optional<std::string>(c.routeName));
    EXPECT_EQ(match.chain.size(), c.depth);
    match.buildPage();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].page, c.page);
    EXPECT_EQ(built[0].project, c.project ? std::optional<Tsid>(Tsid(*c.project)) : std::nullopt);
  }
  EXPECT_EQ(r->namedLocation(kDashboardSettingsRouteName, {{kProjectIdParameter, "5"}}),
            "/match-analysis/project/5/dashboard-settings");
  EXPECT_EQ(r->namedLocation(kProjectRouteName, {{kProjectIdParameter, "5"}}), "/match-analysis/project/5");
  // A route state without a pid names no project.
  EXPECT_EQ(projectIdFromRoute(router::RouteState{}), Tsid(-1));
}

TEST(MatchAnalysisRoutes, RegistrationLeavesTheRoutesTheRailEntryAndTheHomeElement) {
  platform::locator::Locator locator;
  registerRoutesAndEntries(locator);
  auto lists = locator.getAll<router::RouteList>();
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0]->size(), 1u);
  EXPECT_EQ(lists[0]->front().path, "/match-analysis");
  EXPECT_EQ(lists[0]->front().name, std::optional<std::string>(kHomeRouteName));

  auto names = core::LocatorRegistry::getAllByType<core::NavigationRailEntry>(locator);
  ASSERT_TRUE(names);
  ASSERT_EQ(*names, std::vector<std::string>{kRailEntryId});
  auto entry = locator.getWithParams<core::NavigationRailEntry>(core::LocatorViewContext(nullptr), std::any(std::string()),
                                                                kRailEntryId);
  EXPECT_EQ(entry->routeName, kHomeRouteName);
  EXPECT_EQ(entry->order, 3);
  EXPECT_EQ(entry->type, core::NavigationRailEntryType::both);
  EXPECT_EQ(entry->label, std::optional<std::string>("Match Analysis")) << "no configured locale: English";
  ASSERT_TRUE(entry->icon && entry->selectedIcon);
  EXPECT_EQ(entry->icon->codePoint, entry->selectedIcon->codePoint);
  EXPECT_NE(entry->icon->fontFamily, entry->selectedIcon->fontFamily) << "outlined, then filled when selected";

  auto groups = locator.getAll<core::ScreenElementGroup>();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->name, "Modules");
  ASSERT_EQ(groups[0]->elements.size(), 1u);
  EXPECT_EQ(groups[0]->elements[0].name, "Match Analysis");
  EXPECT_EQ(groups[0]->elements[0].locatorInstanceName, "matchAnalysisModuleElement");
  EXPECT_TRUE(groups[0]->elements[0].builder);
}

TEST(MatchAnalysisRoutes, TheRailEntryAndTheElementInEachLanguage) {
  struct Case {
    bool portuguese;
    const char* name;
    const char* description;
    const char* group;
  };
  const Case cases[] = {
      {false, "Match Analysis",
       "Use a game model breakdown, video editor and performance analysis deep dive into the last match.", "Modules"},
      {true, "Análise de vídeo",
       "Utilize a análise do modelo de jogo, o editor de vídeo e o estudo de desempenho para uma análise detalhada da "
       "última partida.",
       "Módulos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto entry = matchAnalysisRailEntry(c.portuguese);
    EXPECT_EQ(entry.title, std::optional<std::string>(c.name));
    EXPECT_EQ(entry.label, std::optional<std::string>(c.name));
    EXPECT_EQ(entry.description, std::optional<std::string>(c.description));
    auto group = matchAnalysisScreenElementGroup(c.portuguese, [] { return nullptr; });
    EXPECT_EQ(group.name, c.group);
    EXPECT_EQ(group.elements.at(0).name, c.name);
  }
  // The entry's picture is one the module ships, drawn at the size of the rail's tiles.
  platform::ui::testing::initToolkit();
  const auto image = matchAnalysisRailEntry(false).image;
  ASSERT_TRUE(image && image->package);
  auto picture = Gdk::Pixbuf::create_from_file(std::string(VELTRA_SOURCE_DIR) + "/assets/packages/" + *image->package +
                                               "/" + image->assetName);
  EXPECT_EQ(picture->get_width(), 320);
  EXPECT_EQ(picture->get_height(), 200);
}

// ---- the project scope ------------------------------------------------------------------------------------------

class ProjectScope : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  ProjectScope() {
    hooks.load = [this](Tsid id) {
      loads.push_back(id);
      pending.emplace_back();
      return pending.back().future();
    };
    hooks.createBloc = [this](MAProjectData) {
      ++created;
      return std::shared_ptr<MAProjectManagementBloc>();
    };
    hooks.hideNavigationBar = [this](bool hidden) { navigationBar.push_back(hidden ? "hide" : "show"); };
    window.set_default_size(400, 300);
    window.add(box);
    window.show_all();
  }
  ~ProjectScope() override {
    for (auto* child : box.get_children()) discardChild(*child);
    settle();
  }
  MAProjectScope::Options options() {
    MAProjectScope::Options o;
    o.child = [this](std::shared_ptr<MAProjectManagementBloc>, const MAProjectData& data) {
      ++pages;
      return Gtk::make_managed<Gtk::Label>(data.project.name);
    };
    o.leaveMissingProject = [this](Gtk::Widget&) { ++left; };
    o.leaveRefusedProject = [this](Gtk::Widget&, const std::string& message) { refusals.push_back(message); };
    o.offerTutorials = [this](Gtk::Widget&) { ++tutorials; };
    return o;
  }
  MAProjectScope* page(std::shared_ptr<ProjectScopeState> scope) {
    auto* p = Gtk::make_managed<MAProjectScope>(std::move(scope), options());
    box.pack_start(*p, true, true);
    box.show_all();
    settle();
    return p;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      ut::drain();
      loop.runUntilIdle();
    }
  }
  static MAProjectData data(Tsid id, const std::string& name) {
    MAProjectData d;
    d.project.id = id;
    d.project.name = name;
    d.coordinateId = Tsid(id.toLong() + 1000);
    return d;
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope loopScope{loop};
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
  ProjectScopeState::Hooks hooks;
  ProjectScopes scopes;
  std::vector<Tsid> loads;
  std::vector<Completer<std::optional<MAProjectData>>> pending;
  std::vector<std::string> navigationBar;
  int created = 0, pages = 0, left = 0, tutorials = 0;
  std::vector<std::string> refusals;
};

TEST_F(ProjectScope, ThePagesOfOneProjectShareOneLoadOneContainerAndOneTutorialsOffer) {
  auto scope = scopes.scopeFor(Tsid(123), hooks);
  EXPECT_EQ(navigationBar, std::vector<std::string>{"hide"});
  auto* workspace = page(scope);
  ASSERT_TRUE(workspace->page());
  EXPECT_EQ(workspace->page()->get_name(), MAProjectScope::kLoadingKey) << "the loading page while the project is read";
  pending.at(0).complete(data(Tsid(123), "Derby"));
  settle();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(tutorials, 1);

  // The dashboard settings page is built before the workspace page goes, as the router does.
  auto again = scopes.scopeFor(Tsid(123), hooks);
  EXPECT_EQ(again, scope);
  scope.reset();
  auto* settings = page(again);
  discardChild(*workspace);
  settle();
  EXPECT_EQ(loads, std::vector<Tsid>{Tsid(123)}) << "no second load";
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(created, 1) << "the same container";
  EXPECT_EQ(tutorials, 1) << "offered once per scope";
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(settings->page())->get_text(), "Derby");

  // Another project gets a scope of its own.
  auto other = scopes.scopeFor(Tsid(6), hooks);
  EXPECT_NE(other, again);
  EXPECT_EQ(loads, (std::vector<Tsid>{Tsid(123), Tsid(6)}));
  other.reset();
  again.reset();
  discardChild(*settings);
  settle();
  EXPECT_EQ(navigationBar, (std::vector<std::string>{"hide", "hide", "show", "show"}))
      << "shown again once each scope has gone";
  // Leaving and coming back makes a new scope, which reads the project again.
  auto back = scopes.scopeFor(Tsid(123), hooks);
  EXPECT_EQ(loads.size(), 3u);
}

TEST_F(ProjectScope, AProjectThatIsMissingUnreadableOrRefusedIsLeftWithoutAContainer) {
  struct Case {
    const char* what;
    std::function<void(Completer<std::optional<MAProjectData>>&)> finish;
    int missing;
    std::vector<std::string> refused;
  };
  std::int64_t id = 7;
  for (const Case& c : std::vector<Case>{
           {"no such project", [](auto& done) { done.complete(std::nullopt); }, 1, {}},
           {"the read fails",
            [](auto& done) { done.completeError(std::make_exception_ptr(std::runtime_error("disk gone"))); }, 1, {}},
           {"the user may not view it",
            [](auto& done) { done.completeError(std::make_exception_ptr(ProjectAccessDeniedException(false))); }, 0,
            {"You have no access to this project."}},
       }) {
    SCOPED_TRACE(c.what);
    left = 0;
    refusals.clear();
    auto scope = scopes.scopeFor(Tsid(id++), hooks);
    auto* p = page(scope);
    c.finish(pending.back());
    settle();
    EXPECT_EQ(left, c.missing);
    EXPECT_EQ(refusals, c.refused);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(tutorials, 0);
    EXPECT_NE(p->page()->get_name(), MAProjectScope::kLoadingKey);
    discardChild(*p);
    settle();
  }
}

}  // namespace
}  // namespace veltra::match_analysis
