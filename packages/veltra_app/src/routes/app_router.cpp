#include "routes/app_router.h"

#include <array>

#include "routes/rail_entries.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::app {

namespace router = platform::router;
using authentication_controller::AuthStateKind;

bool isEntryScreen(std::string_view location) {
  static constexpr std::array<std::string_view, 9> kEntryScreens{
      "/login", "/enter-pin", "/set-pin", "/no-tenants", "/unknown-identity", "/select-tenant", "/error", "/loading",
      "/sync-loading"};
  for (auto screen : kEntryScreens) {
    if (location == screen) return true;
  }
  return false;
}

namespace {

std::optional<GuardTarget> landingRedirect(const GuardFacts& facts) {
  if (facts.applications.empty() || applicationsNeedTheGrid(facts.applications)) {
    return GuardTarget{kApplicationsRouteName, {}};
  }
  if (!facts.databaseReady) return GuardTarget{kSyncLoadingRouteName, {}};
  return GuardTarget{facts.applications.front().routeName, {}};
}

}  // namespace

std::optional<GuardTarget> guardTarget(const GuardFacts& facts) {
  if (!facts.identityProviderReady) {
    return GuardTarget{kErrorRouteName, {{kErrorKindParameter, kErrorKindNoConnection}}};
  }
  switch (facts.state.kind) {
    case AuthStateKind::initial: return GuardTarget{kLoadingRouteName, {}};
    case AuthStateKind::unauthenticated:
    case AuthStateKind::authenticating:
    case AuthStateKind::awaitingBrowser:
    case AuthStateKind::authenticatingError: return GuardTarget{kLoginRouteName, {}};
    case AuthStateKind::unknownIdentity: return GuardTarget{kUnknownIdentityRouteName, {}};
    case AuthStateKind::noTenantsAvailable: return GuardTarget{kNoTenantsRouteName, {}};
    case AuthStateKind::tenantsAvailable: return GuardTarget{kSelectTenantRouteName, {}};
    case AuthStateKind::locked: return GuardTarget{kEnterPinRouteName, {}};
    case AuthStateKind::authenticated:
      if (!facts.state.session.hasPinCode) return GuardTarget{kSetPinRouteName, {}};
      if (isEntryScreen(facts.matchedLocation)) return landingRedirect(facts);
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

router::Route page(std::string path, std::string name, router::PageBuilder builder) {
  router::Route r;
  r.path = std::move(path);
  r.name = std::move(name);
  r.builder = std::move(builder);
  return r;
}

}  // namespace

router::RouteList buildShellRoutes(const ShellPages& pages, platform::locator::Locator& locator) {
  router::Route shell;
  shell.builder = pages.root;
  shell.routes.push_back(page(kApplicationsPath, kApplicationsRouteName, pages.applications));
  for (const auto& list : locator.getAll<router::RouteList>()) {
    for (const auto& route : *list) shell.routes.push_back(route);
  }
  router::RouteList routes;
  routes.push_back(std::move(shell));
  routes.push_back(page("/error", kErrorRouteName, pages.error));
  routes.push_back(page("/loading", kLoadingRouteName, pages.loading));
  routes.push_back(page("/sync-loading", kSyncLoadingRouteName, pages.syncLoading));
  routes.push_back(page("/login", kLoginRouteName, pages.login));
  routes.push_back(page("/enter-pin", kEnterPinRouteName, pages.enterPin));
  routes.push_back(page("/set-pin", kSetPinRouteName, pages.setPin));
  routes.push_back(page("/no-tenants", kNoTenantsRouteName, pages.noTenants));
  routes.push_back(page("/unknown-identity", kUnknownIdentityRouteName, pages.unknownIdentity));
  routes.push_back(page("/select-tenant", kSelectTenantRouteName, pages.selectTenant));
  return routes;
}

std::shared_ptr<router::Router> buildAppRouter(const ShellPages& pages, platform::locator::Locator& locator,
                                               std::function<GuardFacts(const router::RouteState&)> facts) {
  auto routes = buildShellRoutes(pages, locator);
  router::RouterOptions options;
  options.redirectLimit = 5;
  // The router is made below; the guard reaches it through this slot to name its locations.
  auto self = std::make_shared<std::weak_ptr<router::Router>>();
  options.redirect = [self, facts = std::move(facts)](const router::RouteState& state) -> std::optional<std::string> {
    auto target = guardTarget(facts(state));
    auto r = self->lock();
    if (!target || !r) return std::nullopt;
    return r->namedLocation(target->routeName, {}, target->queryParameters);
  };
  auto made = router::Router::create(std::move(routes), std::move(options));
  *self = made;
  return made;
}

bool insideShell(const router::RouteMatch& match) {
  return match.matched() && match.chain.front().route && match.chain.front().route->path.empty();
}

}  // namespace veltra::app
