#include "routes/app_router.h"

#include <gtkmm.h>
#include <sigc++/adaptors/track_obj.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "routes/rail_entries.h"
#include "veltra/platform/embedding/first_screen.h"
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

bool refreshesForAuthState(AuthStateKind kind) {
  return kind == AuthStateKind::unknownIdentity || kind == AuthStateKind::noTenantsAvailable ||
         kind == AuthStateKind::tenantsAvailable;
}

namespace {

// For the start's benchmark only: with VELTRA_FIRST_SCREEN_FD set, one line on that descriptor once the first page a
// user can act on has drawn and the main loop is free again to take his keys.
int firstScreenFd() {
  static int fd = [] {
    const char* given = std::getenv("VELTRA_FIRST_SCREEN_FD");
    return given && *given ? std::atoi(given) : -1;
  }();
  return fd;
}

// A window that waits for its first screen (first_screen.h) is shown with the first page a user can act on, once
// that page is in it; a page replaced before then leaves it to the next.
void showWindowWith(Gtk::Widget* page) {
  Glib::signal_idle().connect(sigc::track_obj(
                                  [page] {
                                    platform::embedding::showWindowAwaitingItsScreen(GTK_WIDGET(page->gobj()));
                                    return false;
                                  },
                                  *page),
                              Glib::PRIORITY_HIGH);
}

router::PageBuilder noticedOnFirstDraw(router::PageBuilder builder) {
  if (!builder) return builder;
  return [builder = std::move(builder)](const router::RouteState& state) -> Gtk::Widget* {
    Gtk::Widget* widget = builder(state);
    if (widget) showWindowWith(widget);
    static bool noticed = false;
    if (!widget || noticed || firstScreenFd() < 0) return widget;
    auto drawn = std::make_shared<sigc::connection>();
    *drawn = widget->signal_draw().connect(
        [drawn](const Cairo::RefPtr<Cairo::Context>&) {
          drawn->disconnect();
          if (noticed) return false;
          noticed = true;
          Glib::signal_idle().connect_once([] {
            static const char line[] = "screen\n";
            [[maybe_unused]] auto written = write(firstScreenFd(), line, sizeof line - 1);
          });
          return false;
        },
        true);
    return widget;
  };
}

router::Route page(std::string path, std::string name, router::PageBuilder builder) {
  router::Route r;
  r.path = std::move(path);
  r.name = std::move(name);
  r.builder = noticedOnFirstDraw(std::move(builder));
  return r;
}

// The splash is not a screen a user acts on.
router::Route splashPage(std::string path, std::string name, router::PageBuilder builder) {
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
    for (auto route : *list) {
      route.builder = noticedOnFirstDraw(std::move(route.builder));
      shell.routes.push_back(std::move(route));
    }
  }
  router::RouteList routes;
  routes.push_back(std::move(shell));
  routes.push_back(page("/error", kErrorRouteName, pages.error));
  routes.push_back(splashPage("/loading", kLoadingRouteName, pages.loading));
  routes.push_back(splashPage("/sync-loading", kSyncLoadingRouteName, pages.syncLoading));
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
