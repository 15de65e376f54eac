#pragma once
// The window's routes (the shell's fixed pages, the shell route around the applications grid and every module's
// routes) and the guard that turns the sign-in state into a location.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/authentication_controller/auth_controller_bloc.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/platform/router/router.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::app {

inline constexpr const char* kErrorRouteName = "Veltra-error";
inline constexpr const char* kLoadingRouteName = "Veltra-loading";
inline constexpr const char* kSyncLoadingRouteName = "Veltra-sync-loading";
inline constexpr const char* kLoginRouteName = "authentication_controller-login";
inline constexpr const char* kEnterPinRouteName = "authentication_controller-enter-pin";
inline constexpr const char* kSetPinRouteName = "authentication_controller-set-pin";
inline constexpr const char* kNoTenantsRouteName = "authentication_controller-no-tenants";
inline constexpr const char* kUnknownIdentityRouteName = "authentication_controller-unknown-identity";
inline constexpr const char* kSelectTenantRouteName = "authentication_controller-select-tenant";

// The error page's texts go by key, never as free text in the location.
inline constexpr const char* kErrorKindParameter = "kind";
inline constexpr const char* kErrorKindNoConnection = "noConnection";
inline constexpr const char* kErrorKindNotFound = "notFound";

// What the guard decides from.
struct GuardFacts {
  bool identityProviderReady = false;
  authentication_controller::AuthControllerState state;
  // The path of the target, without its query.
  std::string matchedLocation;
  // The applications of the session (the grid's tiles), in display order.
  std::vector<core::NavigationRailEntry> applications;
  bool databaseReady = true;
};

struct GuardTarget {
  std::string routeName;
  platform::router::Parameters queryParameters;
  friend bool operator==(const GuardTarget&, const GuardTarget&) = default;
};

bool isEntryScreen(std::string_view matchedLocation);
// The named route to go to, or none to stay.
std::optional<GuardTarget> guardTarget(const GuardFacts& facts);
// Whether a new sign-in state runs the guard at once: only the three that come with no event of the session's
// broker (the others are followed by one, which runs it).
bool refreshesForAuthState(authentication_controller::AuthStateKind kind);

// The pages the window shows; each makes a widget for the router to place.
struct ShellPages {
  platform::router::PageBuilder root;  // the frame around the shell's routes, given the routed page later
  platform::router::PageBuilder error;
  platform::router::PageBuilder loading;
  platform::router::PageBuilder syncLoading;
  platform::router::PageBuilder login;
  platform::router::PageBuilder enterPin;
  platform::router::PageBuilder setPin;
  platform::router::PageBuilder noTenants;
  platform::router::PageBuilder unknownIdentity;
  platform::router::PageBuilder selectTenant;
  platform::router::PageBuilder applications;
};

// The routes in their order: the shell route (the grid's route, then every route list the modules registered in
// the locator, in registration order), then the fixed pages.
platform::router::RouteList buildShellRoutes(const ShellPages& pages, platform::locator::Locator& locator);

// The router of a window, with `facts` read at every navigation and refresh.
std::shared_ptr<platform::router::Router> buildAppRouter(const ShellPages& pages, platform::locator::Locator& locator,
                                                         std::function<GuardFacts(const platform::router::RouteState&)> facts);

// Whether the location's route lies inside the shell route (the rail's frame).
bool insideShell(const platform::router::RouteMatch& match);

}  // namespace veltra::app
