#pragma once
// A URL-style router for one window: a table of routes (paths with ":name" parameters, names, child routes,
// grouping nodes without a path), resolution of a location or a route name to its route and parameters,
// redirects (the router's own, then those of the matched routes, at most a set number in a row) and exit guards
// that may keep the user on a route. Navigation belongs to the window's loop and is not thread-safe.

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veltra/platform/async/future.h"

namespace Gtk {
class Widget;
}

namespace veltra::platform::router {

class RouterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The route table itself is wrong: a malformed path, a name used twice, a parameter used twice in one chain.
class RouteConfigurationError : public RouterError {
 public:
  using RouterError::RouterError;
};

// A location that is not a path ("x", "/a%zz").
class LocationFormatError : public RouterError {
 public:
  using RouterError::RouterError;
};

// No route has the location's path, or no route has the name.
class RouteNotFoundError : public RouterError {
 public:
  RouteNotFoundError(const std::string& message, std::string asked) : RouterError(message), target(std::move(asked)) {}
  std::string target;  // the path or name that was asked for
};

// A named location lacks one of its path parameters.
class RouteParameterError : public RouterError {
 public:
  using RouterError::RouterError;
};

// Redirects went on longer than the limit, or came back to a location already visited.
class RedirectLimitError : public RouterError {
 public:
  using RouterError::RouterError;
};

using Parameters = std::map<std::string, std::string>;

// What a route is shown for.
struct RouteState {
  // The location after redirects: the path, then "?" and the query when there is one.
  std::string uri;
  // The path matched by the route, parameters filled in, without the query.
  std::string matchedLocation;
  // The pattern of the route with its parents' ("/projects/:id/cuts").
  std::string fullPath;
  std::optional<std::string> name;
  Parameters pathParameters;
  Parameters queryParameters;
  // Whatever the caller passed along with the navigation.
  std::any extra;
};

// Makes the page of a route: a widget for the caller to place (a managed one is owned by its container).
using PageBuilder = std::function<Gtk::Widget*(const RouteState&)>;
// Another location to go to instead, or nothing to stay. Returning the location being resolved is no redirect.
using Redirect = std::function<std::optional<std::string>(const RouteState&)>;
// Asked before the route is left; false keeps the user where they are.
using ExitGuard = std::function<async::Future<bool>(const RouteState&)>;

struct Route {
  // Top-level paths start with "/"; a child's path is relative to its parent's ("cuts/:cutId"). An empty path
  // makes a grouping node (such as a shell around pages): its children match at its own level.
  std::string path;
  // Unique in the table: the module's name, "-" and the route's own name.
  std::optional<std::string> name;
  PageBuilder builder;
  Redirect redirect;
  ExitGuard onExit;
  std::vector<Route> routes;
};

using RouteList = std::vector<Route>;

struct MatchedRoute {
  const Route* route = nullptr;
  // The part of the path this route and its parents matched.
  std::string matchedLocation;
};

struct RouteMatch {
  RouteState state;
  // From the top-level route down to the matched one, grouping nodes included; empty when nothing matched.
  std::vector<MatchedRoute> chain;
  // Why nothing matched: a RouteNotFoundError, a RedirectLimitError, or what a redirect threw.
  std::exception_ptr error;
  // Set on a location pushed by pushForResult: whose result its pop carries.
  std::uint64_t resultId = 0;

  bool matched() const { return !chain.empty(); }
  const Route& route() const;
  // The matched route's page, or null when it has no builder or nothing matched.
  Gtk::Widget* buildPage() const;
};

struct RouterOptions {
  // Runs before the routes' own redirects, on every navigation and refresh.
  Redirect redirect;
  // Redirects allowed in a row; one more fails with RedirectLimitError.
  int redirectLimit = 5;
};

// What the router shows: the location gone to, and the locations pushed over it (the last one is shown).
struct RouteConfiguration {
  RouteMatch base;
  std::vector<RouteMatch> pushed;
};

// "/projects/:id" with the parameters filled in (percent-encoded), then the query.
std::string fillPath(std::string_view pattern, const Parameters& pathParameters,
                     const Parameters& queryParameters = {});

class Router : public std::enable_shared_from_this<Router> {
 public:
  using ListenerId = std::uint64_t;

  // Checks the table; throws RouteConfigurationError.
  static std::shared_ptr<Router> create(RouteList routes, RouterOptions options = {});

  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;
  // Whoever still waits for a result gets none.
  ~Router();

  // The route of a location and its parameters, without redirects. Throws LocationFormatError or
  // RouteNotFoundError.
  RouteMatch match(std::string_view location, std::any extra = {}) const;
  // The same after redirects; throws what match throws, RedirectLimitError, or what a redirect throws.
  RouteMatch resolve(std::string_view location, std::any extra = {}) const;
  // The location of the named route. Throws RouteNotFoundError or RouteParameterError.
  std::string namedLocation(std::string_view name, const Parameters& pathParameters = {},
                            const Parameters& queryParameters = {}) const;

  // Goes to the location after redirects, once the exit guards of the routes being left allow it. Completes
  // with true when the router moved (to the page, or to an error match for a location it cannot show: unknown,
  // malformed, or redirected in a loop), false when a guard kept the current route or a later navigation
  // overtook this one; fails with what a guard threw.
  async::Future<bool> go(std::string location, std::any extra = {});
  // Fails with RouteNotFoundError or RouteParameterError when the name or its parameters are wrong.
  async::Future<bool> goNamed(std::string name, Parameters pathParameters = {}, Parameters queryParameters = {},
                              std::any extra = {});
  // Shows the location over the current one, which stays below it; no exit guard is asked. A location that the
  // redirects send elsewhere (or that cannot be shown) replaces the whole stack instead, as go does.
  async::Future<bool> push(std::string location, std::any extra = {});
  async::Future<bool> pushNamed(std::string name, Parameters pathParameters = {}, Parameters queryParameters = {},
                                std::any extra = {});
  // Pushes as push does and completes once that location has left the stack: with the result its pop was given,
  // or empty when it left otherwise (a pop without a result, a navigation that replaced the stack, a push that
  // the redirects sent elsewhere). Fails with what the push fails with.
  async::Future<std::any> pushForResult(std::string location, std::any extra = {});
  async::Future<std::any> pushNamedForResult(std::string name, Parameters pathParameters = {},
                                             Parameters queryParameters = {}, std::any extra = {});
  // Leaves the top pushed location once its routes' exit guards allow it; false when nothing was pushed. The
  // result goes to whoever pushed that location for one.
  async::Future<bool> pop(std::any result = {});
  // Runs the redirects again on the current location (the state they read has changed); moves without asking
  // the exit guards, since what the redirects decide is not the user's to cancel.
  void refresh();
  // Names the shown entry by another location, as a history replacement does: the page on screen stays (no
  // listener is told), and the entry is built from the new location whenever it is shown again (a pop back to it,
  // a refresh). False, nothing changed, when nothing is shown or the location is unknown or redirected.
  bool replaceCurrentLocation(std::string location);

  // The shown match (the top of the configuration); nothing before the first navigation.
  const std::optional<RouteMatch>& current() const { return current_; }
  const std::optional<RouteConfiguration>& configuration() const { return configuration_; }

  // Called after every change of current().
  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);

  const RouteList& routes() const { return routes_; }

 private:
  Router(RouteList routes, RouterOptions options);
  RouteMatch resolveOrError(std::string_view location, const std::any& extra) const;
  async::Future<bool> toNamed(const std::string& name, const Parameters& pathParameters,
                              const Parameters& queryParameters, std::any extra, bool pushing);
  void setCurrent(RouteMatch match);
  void setConfiguration(RouteConfiguration configuration);
  static async::Future<bool> navigate(std::shared_ptr<Router> self, RouteMatch target, std::uint64_t serial);
  static async::Future<bool> popTop(std::shared_ptr<Router> self, std::uint64_t serial, std::any result);
  // Completes the waits of locations no longer on the stack.
  void settleResults();

  RouteList routes_;
  RouterOptions options_;
  std::map<std::string, std::string, std::less<>> patternsByName_;
  std::optional<RouteMatch> current_;
  std::optional<RouteConfiguration> configuration_;
  std::uint64_t navigationSerial_ = 0;
  std::vector<std::pair<ListenerId, std::shared_ptr<std::function<void()>>>> listeners_;
  ListenerId nextListener_ = 1;
  std::uint64_t nextResultId_ = 1;
  std::map<std::uint64_t, async::Completer<std::any>> awaitingResults_;
  std::map<std::uint64_t, std::any> popResults_;

};

}  // namespace veltra::platform::router
