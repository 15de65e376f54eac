// The rail entries' selections, the rail's selection of the current route, and the guard's decisions.

#include <gtest/gtest.h>

#include "routes/app_router.h"
#include "routes/rail_entries.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/platform/locator/locator.h"
#include "widgets/custom_navigation_rail.h"

namespace veltra::app {
namespace {

using core::NavigationRailEntry;
using core::NavigationRailEntryType;
using Type = NavigationRailEntryType;
using authentication_controller::AuthControllerState;
using authentication_controller::AuthStateKind;

NavigationRailEntry entry(std::string id, std::string route, Type type, std::int64_t order) {
  NavigationRailEntry e;
  e.id = std::move(id);
  e.routeName = std::move(route);
  e.type = type;
  e.order = order;
  e.label = e.id;
  return e;
}

// Every module's entry, in registration order, then the shell's own.
std::vector<NavigationRailEntry> allModules() {
  return {entry("assetsManager", "assets_manager-assets-manager", Type::menu, 2),
          entry("authenticationController", "authentication_controller-auth-manager", Type::menu, 5),
          entry("matchAnalysis", "match_analysis-match-analysis", Type::both, 3),
          entry("tagsManager", "tags-tags", Type::menu, 3),
          entry("calendar", "calendar-calendar", Type::application, 13),
          entry("dynamicDatabaseManager", "dynamic_database-dynamic-database-manager", Type::menu, 7),
          entry("exercisesEditor", "exercises_editor-exercises-editor", Type::application, 12),
          entry("documentManager", "document_manager-setup", Type::application, 4),
          entry("dossierManager", "dossier-dossier", Type::application, 2),
          entry("dataImporter", "data_importer-data-importer", Type::menu, 99),
          entry("appsBuilder", "apps_builder-apps-builder", Type::menu, 99),
          entry("applications", kApplicationsRouteName, Type::menu, 0)};
}

std::vector<std::string> ids(const std::vector<NavigationRailEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

TEST(RailEntries, WithEveryModuleTheSelectionsFollowOrderThenRegistration) {
  auto all = allModules();
  EXPECT_EQ(ids(railRoutesOf(all)),
            (std::vector<std::string>{"applications", "assetsManager", "dossierManager", "matchAnalysis", "tagsManager",
                                      "documentManager", "authenticationController", "dynamicDatabaseManager",
                                      "exercisesEditor", "calendar", "dataImporter", "appsBuilder"}));
  EXPECT_EQ(ids(menuRoutesOf(all)), (std::vector<std::string>{"applications", "assetsManager", "tagsManager",
                                                               "authenticationController", "dynamicDatabaseManager",
                                                               "dataImporter", "appsBuilder"}));
  EXPECT_EQ(ids(applicationRoutesOf(all)), (std::vector<std::string>{"dossierManager", "matchAnalysis", "documentManager",
                                                                      "exercisesEditor", "calendar"}));
}

TEST(RailEntries, TheGridEntryStaysWhileSomeApplicationIsReachedOnlyThroughIt) {
  struct Case {
    const char* name;
    std::vector<NavigationRailEntry> all;
    std::vector<std::string> rail, menu, applications;
  };
  auto gallery = entry("assetsManager", "assets_manager-assets-manager", Type::menu, 2);
  auto grid = entry("applications", kApplicationsRouteName, Type::menu, 0);
  auto match = entry("matchAnalysis", "match_analysis-match-analysis", Type::both, 3);
  auto calendar = entry("calendar", "calendar-calendar", Type::application, 13);
  std::vector<Case> cases{
      {"one of kind both joins the rail", {gallery, match, grid}, {"assetsManager", "matchAnalysis"},
       {"assetsManager", "matchAnalysis"}, {"matchAnalysis"}},
      {"a lone application off the rail keeps the grid", {gallery, calendar, grid},
       {"applications", "assetsManager", "calendar"}, {"applications", "assetsManager"}, {"calendar"}},
      {"no application at all", {gallery, grid}, {"assetsManager"}, {"assetsManager"}, {}},
      {"two applications keep the grid, both off the rail", {match, calendar, gallery, grid},
       {"applications", "assetsManager", "matchAnalysis", "calendar"}, {"applications", "assetsManager"},
       {"matchAnalysis", "calendar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(railRoutesOf(c.all)), c.rail);
    EXPECT_EQ(ids(menuRoutesOf(c.all)), c.menu);
    EXPECT_EQ(ids(applicationRoutesOf(c.all)), c.applications);
  }
}

TEST(RailEntries, TheLocatorMakesEveryEntryAnewInRegistrationOrder) {
  platform::locator::Locator locator;
  locator.setAllowMultipleUnnamed(true);
  EXPECT_TRUE(getAllRailEntries(locator).empty());
  int made = 0;
  core::LocatorRegistry::registerFactoryParamWithType<NavigationRailEntry>(
      locator,
      [&made](core::LocatorViewContext) {
        ++made;
        return std::make_shared<NavigationRailEntry>(entry("dossierManager", "dossier-dossier", Type::application, 2));
      },
      "dossierManager");
  // An entry offered to some users only: none while its factory makes none.
  bool offered = false;
  core::LocatorRegistry::registerFactoryParamWithType<NavigationRailEntry>(
      locator,
      [&offered](core::LocatorViewContext) -> std::shared_ptr<NavigationRailEntry> {
        if (!offered) return nullptr;
        return std::make_shared<NavigationRailEntry>(
            entry("authenticationController", "authentication_controller-auth-manager", Type::menu, 5));
      },
      "authenticationController");
  registerVeltraRailRoutes(locator);
  auto all = getAllRailEntries(locator);
  ASSERT_EQ(ids(all), (std::vector<std::string>{"dossierManager", "applications"}));
  EXPECT_EQ(all[1].routeName, kApplicationsRouteName);
  EXPECT_EQ(all[1].label, "Applications");
  EXPECT_EQ(all[1].icon, all[1].selectedIcon);
  getAllRailEntries(locator);
  EXPECT_EQ(made, 2);
  // The only application is not on the rail: the grid's entry stays, so that the rail still leads to it.
  EXPECT_EQ(ids(getRailRoutes(locator)), (std::vector<std::string>{"applications", "dossierManager"}));
  EXPECT_EQ(ids(getMenuRoutes(locator)), std::vector<std::string>{"applications"});
  EXPECT_EQ(ids(getApplicationRoutes(locator)), std::vector<std::string>{"dossierManager"});
  offered = true;
  EXPECT_EQ(ids(getMenuRoutes(locator)), (std::vector<std::string>{"applications", "authenticationController"}));
}

TEST(RailSelection, ActiveNamesFirstThenTheLongestPathPrefix) {
  std::map<std::string, std::string> paths{{kApplicationsRouteName, "/applications"},
                                           {"tags-tags", "/tags"},
                                           {"tags-deep", "/tags/deep"},
                                           {"data_importer-data-importer", "/data-importer"}};
  auto pathOf = [&paths](const std::string& name) -> std::optional<std::string> {
    auto found = paths.find(name);
    if (found == paths.end()) return std::nullopt;
    return found->second;
  };
  auto grid = entry("applications", kApplicationsRouteName, Type::menu, 0);
  auto tags = entry("tagsManager", "tags-tags", Type::menu, 3);
  auto deep = entry("deep", "tags-deep", Type::menu, 4);
  auto importer = entry("dataImporter", "data_importer-data-importer", Type::menu, 99);
  auto unknown = entry("unknown", "nobody-knows", Type::menu, 5);
  auto users = entry("authenticationController", "authentication_controller-auth-manager", Type::menu, 5);
  const std::vector<std::string> permissionsPage{"authentication_controller-manageArtifactPermissions"};
  struct Case {
    const char* name;
    std::vector<NavigationRailEntry> menu;
    std::vector<std::string> active;
    std::string path;
    std::optional<std::size_t> selected;
    // The routes under a pushed page.
    std::vector<std::string> base{};
  };
  std::vector<Case> cases{
      {"the active route's entry", {grid, tags, importer}, {kApplicationsRouteName}, "/applications", 0},
      {"below an entry's path", {grid, tags, importer}, {"tags-item"}, "/tags/12", 1},
      {"the longer of two prefixes", {grid, tags, deep, importer}, {"x"}, "/tags/deep/3", 2},
      {"a path that only shares letters", {unknown, tags, importer}, {"x"}, "/tagsmore", std::nullopt},
      {"nothing matches: the grid's entry first", {grid, tags}, {"x"}, "/elsewhere", 0},
      {"nothing matches, no grid entry", {tags, importer}, {"x"}, "/elsewhere", std::nullopt},
      {"an unknown route is skipped", {unknown, importer}, {"x"}, "/data-importer", 1},
      {"another route of an entry's module", {grid, tags, importer}, {"data_importer-wizard"}, "/wizard", 2},
      {"a name that only begins like a module's", {grid, importer}, {"data-wizard"}, "/wizard", 0},
      {"a module's page pushed over another's: the one below", {grid, users, importer}, permissionsPage,
       "/manageArtifactPermissions/7", 2, {"data_importer-wizard"}},
      {"pushed over a page of no entry's module: the grid's entry", {grid, users, importer}, permissionsPage,
       "/manageArtifactPermissions/7", 0, {"dossier-dossier"}},
      {"pushed over its own module's page: that module", {grid, users, importer}, permissionsPage,
       "/manageArtifactPermissions/7", 1, {"authentication_controller-auth-manager"}},
      {"gone to rather than pushed: its own module", {grid, users, importer}, permissionsPage,
       "/manageArtifactPermissions/7", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RailSelectionInput in{c.menu, c.active, c.path, pathOf, c.base};
    EXPECT_EQ(selectedIndexForCurrentRoute(in), c.selected);
  }
}

TEST(Guard, EachSignInStateHasItsPage) {
  // `refreshes`: the state itself runs the guard again; every other one is followed by a session event that does.
  struct Case {
    AuthStateKind kind;
    std::optional<std::string> route;
    bool refreshes;
  };
  std::vector<Case> cases{{AuthStateKind::initial, kLoadingRouteName, false},
                          {AuthStateKind::unauthenticated, kLoginRouteName, false},
                          {AuthStateKind::authenticating, kLoginRouteName, false},
                          {AuthStateKind::awaitingBrowser, kLoginRouteName, false},
                          {AuthStateKind::authenticatingError, kLoginRouteName, false},
                          {AuthStateKind::unknownIdentity, kUnknownIdentityRouteName, true},
                          {AuthStateKind::noTenantsAvailable, kNoTenantsRouteName, true},
                          {AuthStateKind::tenantsAvailable, kSelectTenantRouteName, true},
                          {AuthStateKind::locked, kEnterPinRouteName, false}};
  EXPECT_FALSE(refreshesForAuthState(AuthStateKind::authenticated));
  for (const auto& c : cases) {
    EXPECT_EQ(refreshesForAuthState(c.kind), c.refreshes) << static_cast<int>(c.kind);
    GuardFacts facts;
    facts.identityProviderReady = true;
    facts.state = AuthControllerState::of(c.kind);
    facts.matchedLocation = "/applications";
    auto target = guardTarget(facts);
    ASSERT_TRUE(target.has_value()) << static_cast<int>(c.kind);
    EXPECT_EQ(target->routeName, c.route) << static_cast<int>(c.kind);
  }
  // Whatever the state: without an identity provider the connection page, its text chosen by key.
  GuardFacts offline;
  offline.state = AuthControllerState::authenticated(true);
  EXPECT_EQ(guardTarget(offline), (GuardTarget{kErrorRouteName, {{kErrorKindParameter, kErrorKindNoConnection}}}));
}

TEST(Guard, SignedInUsersLandOnTheGridOrTheirOnlyApplication) {
  auto calendar = entry("calendar", "calendar-calendar", Type::application, 13);
  auto dossier = entry("dossierManager", "dossier-dossier", Type::application, 2);
  auto match = entry("matchAnalysis", "match_analysis-match-analysis", Type::both, 3);
  struct Case {
    const char* name;
    bool pin;
    std::string location;
    std::vector<NavigationRailEntry> applications;
    bool databaseReady;
    std::optional<std::string> route;
  };
  std::vector<Case> cases{
      {"no PIN yet, wherever", false, "/data-importer", {}, true, kSetPinRouteName},
      {"from the login, several applications", true, "/login", {calendar, dossier}, true, kApplicationsRouteName},
      {"from the login, none", true, "/login", {}, true, kApplicationsRouteName},
      {"from the loading page, the one application on the rail", true, "/loading", {match}, true,
       "match_analysis-match-analysis"},
      {"the one application on the rail, before the database opens", true, "/enter-pin", {match}, false,
       kSyncLoadingRouteName},
      {"a lone application off the rail is reached through the grid", true, "/loading", {calendar}, true,
       kApplicationsRouteName},
      {"so is it before the database opens", true, "/enter-pin", {dossier}, false, kApplicationsRouteName},
      {"a module's route stays", true, "/data-importer", {calendar}, true, std::nullopt},
      {"a path that only starts like an entry screen", true, "/login-help", {}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuardFacts facts;
    facts.identityProviderReady = true;
    facts.state = AuthControllerState::authenticated(c.pin);
    facts.matchedLocation = c.location;
    facts.applications = c.applications;
    facts.databaseReady = c.databaseReady;
    auto target = guardTarget(facts);
    EXPECT_EQ(target ? std::optional<std::string>(target->routeName) : std::nullopt, c.route);
  }
}

TEST(AppRouter, TheGuardRedirectsEveryNavigationAndModuleRoutesLieInsideTheShell) {
  platform::locator::Locator locator;
  locator.setAllowMultipleUnnamed(true);
  platform::router::Route module;
  module.path = "/data-importer";
  module.name = "data_importer-data-importer";
  locator.registerSingleton<platform::router::RouteList>(std::make_shared<platform::router::RouteList>(platform::router::RouteList{module}));
  ShellPages pages;
  GuardFacts facts;
  facts.identityProviderReady = true;
  auto router = buildAppRouter(pages, locator, [&facts](const platform::router::RouteState& s) {
    GuardFacts f = facts;
    f.matchedLocation = s.matchedLocation;
    return f;
  });
  EXPECT_EQ(router->resolve("/applications").state.uri, "/loading");
  facts.state = AuthControllerState::of(AuthStateKind::unauthenticated);
  EXPECT_EQ(router->resolve("/data-importer").state.uri, "/login");
  facts.state = AuthControllerState::authenticated(true);
  auto landed = router->resolve("/login");
  EXPECT_EQ(landed.state.uri, "/applications");
  EXPECT_TRUE(insideShell(landed));
  auto moduleMatch = router->resolve("/data-importer");
  EXPECT_EQ(moduleMatch.state.uri, "/data-importer");
  EXPECT_TRUE(insideShell(moduleMatch));
  EXPECT_FALSE(insideShell(router->match("/error")));
  facts.identityProviderReady = false;
  auto error = router->resolve("/data-importer");
  EXPECT_EQ(error.state.matchedLocation, "/error");
  EXPECT_EQ(error.state.queryParameters.at(kErrorKindParameter), kErrorKindNoConnection);
}

// A collapsed destination's tooltip lies right of the rail and ends above the entry's middle, so the tooltip
// below that strip is centred on the entry; it never reaches the next entry, whatever the text's size.
TEST(RailTooltips, BesideTheEntryNeverOverTheNextOne) {
  struct Case {
    int width, height, textWidth, textHeight;
  } cases[] = {{56, 56, 40, 17}, {56, 56, 220, 17}, {56, 60, 10, 30}, {56, 20, 40, 17}};
  for (const auto& c : cases) {
    RailTooltipArea a = railTooltipArea(c.width, c.height, c.textWidth, c.textHeight);
    EXPECT_GT(a.x, c.width);
    EXPECT_GE(a.width, c.textWidth);
    EXPECT_GE(a.height, 1);
    // The tooltip (its text with padding) hangs from the strip's bottom: it ends inside this entry's height,
    // or at worst a pixel below when the entry is smaller than the tooltip.
    const int tooltipBottom = a.y + a.height + c.textHeight + 16;
    EXPECT_LE(tooltipBottom, std::max(c.height, c.textHeight + 16 + 1)) << c.height << " " << c.textHeight;
  }
}

}  // namespace
}  // namespace veltra::app
