#include "veltra/platform/router/router.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace veltra::platform::router {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text, bool plusIsSpace, std::string_view location) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) {
        throw LocationFormatError("The location \"" + std::string(location) + "\" has an incomplete escape");
      }
      int h = hexValue(text[i + 1]);
      int l = hexValue(text[i + 2]);
      if (h < 0 || l < 0) {
        throw LocationFormatError("The location \"" + std::string(location) + "\" has an invalid escape");
      }
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string_view> splitSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t from = 0;
  while (from <= path.size()) {
    auto slash = path.find('/', from);
    auto end = slash == std::string_view::npos ? path.size() : slash;
    segments.push_back(path.substr(from, end - from));
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return segments;
}

struct Location {
  std::vector<std::string> rawSegments;
  std::vector<std::string> segments;  // decoded
  std::string path;                   // "/" and the raw segments
  std::string query;                  // without "?"
  Parameters queryParameters;

  std::string uri() const { return query.empty() ? path : path + "?" + query; }
};

// Empty segments are dropped ("/a//b/" is "/a/b"); the fragment is ignored.
Location parseLocation(std::string_view text) {
  if (text.empty() || text.front() != '/') {
    throw LocationFormatError("The location \"" + std::string(text) + "\" is not a path beginning with \"/\"");
  }
  std::string_view rest = text.substr(0, std::min(text.find('#'), text.size()));
  std::string_view pathPart = rest.substr(0, std::min(rest.find('?'), rest.size()));
  std::string_view queryPart = pathPart.size() < rest.size() ? rest.substr(pathPart.size() + 1) : std::string_view();
  Location location;
  for (auto segment : splitSegments(pathPart.substr(1))) {
    if (segment.empty()) continue;
    location.segments.push_back(percentDecode(segment, false, text));
    location.rawSegments.emplace_back(segment);
  }
  location.path = "/";
  for (std::size_t i = 0; i < location.rawSegments.size(); ++i) {
    if (i > 0) location.path += '/';
    location.path += location.rawSegments[i];
  }
  location.query = std::string(queryPart);
  std::size_t from = 0;
  while (from < queryPart.size()) {
    auto amp = queryPart.find('&', from);
    auto end = amp == std::string_view::npos ? queryPart.size() : amp;
    auto pair = queryPart.substr(from, end - from);
    if (!pair.empty()) {
      auto eq = pair.find('=');
      std::string key = percentDecode(pair.substr(0, std::min(eq, pair.size())), true, text);
      std::string value = eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true, text);
      location.queryParameters[key] = value;
    }
    if (amp == std::string_view::npos) break;
    from = amp + 1;
  }
  return location;
}

bool isParameterName(std::string_view name) {
  if (name.empty()) return false;
  auto first = static_cast<unsigned char>(name.front());
  if (!(std::isalpha(first) || first == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u == '_';
  });
}

// The segments of a route's own path; "/" has none.
std::vector<std::string> patternSegments(const Route& route, bool absolute) {
  std::string_view path = route.path;
  if (absolute) path.remove_prefix(1);
  std::vector<std::string> segments;
  if (path.empty()) return segments;
  for (auto segment : splitSegments(path)) segments.emplace_back(segment);
  return segments;
}

std::string joinPattern(const std::string& parent, const std::string& child) {
  if (parent.empty()) return child;
  if (parent == "/") return "/" + child;
  return parent + "/" + child;
}

void checkRoutes(const RouteList& routes, bool absolute, const std::string& parentPattern,
                 std::set<std::string> parameters, std::map<std::string, std::string, std::less<>>& names) {
  for (const Route& route : routes) {
    std::string pattern = parentPattern;
    std::set<std::string> chainParameters = parameters;
    if (!route.path.empty()) {
      const std::string where = "The route path \"" + route.path + "\"";
      if (absolute && route.path.front() != '/') {
        throw RouteConfigurationError(where + " must begin with \"/\" at the top level");
      }
      if (!absolute && route.path.front() == '/') {
        throw RouteConfigurationError(where + " of a child route must be relative to its parent's");
      }
      if (route.path.size() > 1 && route.path.back() == '/') {
        throw RouteConfigurationError(where + " must not end with \"/\"");
      }
      for (const auto& segment : patternSegments(route, absolute)) {
        if (segment.empty()) throw RouteConfigurationError(where + " has an empty segment");
        if (segment.find_first_of("?#%") != std::string::npos) {
          throw RouteConfigurationError(where + " has a segment with \"?\", \"#\" or \"%\"");
        }
        if (segment.front() == ':') {
          std::string name = segment.substr(1);
          if (!isParameterName(name)) {
            throw RouteConfigurationError(where + " has the bad parameter \"" + segment + "\"");
          }
          if (!chainParameters.insert(name).second) {
            throw RouteConfigurationError(where + " repeats the parameter \"" + name + "\" of its chain");
          }
        }
      }
      pattern = absolute ? route.path : joinPattern(parentPattern, route.path);
    }
    if (route.name) {
      if (route.path.empty()) throw RouteConfigurationError("A grouping route has no location to be named by");
      if (route.name->empty()) throw RouteConfigurationError("A route name must not be empty");
      if (!names.emplace(*route.name, pattern).second) {
        throw RouteConfigurationError("The route name \"" + *route.name + "\" is used twice");
      }
    }
    // Below a grouping node the level stays as it was; below a path everything is relative.
    checkRoutes(route.routes, route.path.empty() ? absolute : false, pattern, chainParameters, names);
  }
}

struct Matcher {
  const Location& location;
  std::vector<MatchedRoute> chain;
  Parameters parameters;
  std::string fullPath;

  bool matchLevel(const RouteList& routes, bool absolute, std::size_t position, const std::string& parentPattern) {
    for (const Route& route : routes) {
      if (route.path.empty()) {
        std::string reached = chain.empty() ? std::string("/") : chain.back().matchedLocation;
        chain.push_back({&route, reached});
        if (matchLevel(route.routes, absolute, position, parentPattern)) return true;
        chain.pop_back();
        continue;
      }
      auto pattern = patternSegments(route, absolute);
      if (position + pattern.size() > location.segments.size()) continue;
      Parameters bound;
      bool fits = true;
      for (std::size_t i = 0; i < pattern.size() && fits; ++i) {
        const std::string& segment = location.segments[position + i];
        if (pattern[i].front() == ':') {
          bound[pattern[i].substr(1)] = segment;
        } else {
          fits = pattern[i] == segment;
        }
      }
      if (!fits) continue;
      std::size_t reached = position + pattern.size();
      std::string matched = "/";
      for (std::size_t i = 0; i < reached; ++i) {
        if (i > 0) matched += '/';
        matched += location.rawSegments[i];
      }
      std::string routePattern = absolute ? route.path : joinPattern(parentPattern, route.path);
      chain.push_back({&route, matched});
      auto saved = parameters;
      parameters.insert(bound.begin(), bound.end());
      if (reached == location.segments.size()) {
        fullPath = routePattern;
        return true;
      }
      if (matchLevel(route.routes, false, reached, routePattern)) return true;
      parameters = std::move(saved);
      chain.pop_back();
    }
    return false;
  }
};

std::string describe(const std::vector<std::string>& visited) {
  std::string text;
  for (const auto& location : visited) text += (text.empty() ? "" : " -> ") + location;
  return text;
}

}  // namespace

const Route& RouteMatch::route() const {
  if (chain.empty()) throw RouterError("The location \"" + state.uri + "\" matched no route");
  return *chain.back().route;
}

Gtk::Widget* RouteMatch::buildPage() const {
  if (chain.empty() || !chain.back().route->builder) return nullptr;
  return chain.back().route->builder(state);
}

std::string fillPath(std::string_view pattern, const Parameters& pathParameters, const Parameters& queryParameters) {
  std::string path;
  std::string_view rest = pattern;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (!rest.empty()) {
    for (auto segment : splitSegments(rest)) {
      path += '/';
      if (!segment.empty() && segment.front() == ':') {
        auto found = pathParameters.find(std::string(segment.substr(1)));
        if (found == pathParameters.end()) {
          throw RouteParameterError("The path \"" + std::string(pattern) + "\" needs the parameter \"" +
                                    std::string(segment.substr(1)) + "\"");
        }
        if (found->second.empty()) {
          throw RouteParameterError("The parameter \"" + found->first + "\" of \"" + std::string(pattern) +
                                    "\" is empty");
        }
        path += percentEncode(found->second);
      } else {
        path += segment;
      }
    }
  }
  if (path.empty()) path = "/";
  std::string query;
  for (const auto& [key, value] : queryParameters) {
    query += (query.empty() ? "?" : "&") + percentEncode(key) + "=" + percentEncode(value);
  }
  return path + query;
}

Router::Router(RouteList routes, RouterOptions options) : routes_(std::move(routes)), options_(std::move(options)) {
  checkRoutes(routes_, true, "", {}, patternsByName_);
}

std::shared_ptr<Router> Router::create(RouteList routes, RouterOptions options) {
  return std::shared_ptr<Router>(new Router(std::move(routes), std::move(options)));
}

RouteMatch Router::match(std::string_view text, std::any extra) const {
  Location location = parseLocation(text);
  Matcher matcher{location, {}, {}, {}};
  if (!matcher.matchLevel(routes_, true, 0, "")) {
    throw RouteNotFoundError("No route for the location \"" + location.path + "\"", location.path);
  }
  RouteMatch result;
  result.chain = std::move(matcher.chain);
  result.state.uri = location.uri();
  result.state.matchedLocation = result.chain.back().matchedLocation;
  result.state.fullPath = std::move(matcher.fullPath);
  result.state.name = result.chain.back().route->name;
  result.state.pathParameters = std::move(matcher.parameters);
  result.state.queryParameters = std::move(location.queryParameters);
  result.state.extra = std::move(extra);
  return result;
}

RouteMatch Router::resolve(std::string_view text, std::any extra) const {
  std::string location(text);
  std::vector<std::string> visited;
  for (int redirects = 0;; ) {
    RouteMatch found = match(location, extra);
    visited.push_back(found.state.uri);
    std::optional<std::string> next;
    auto ask = [&](const Redirect& redirect) {
      if (!redirect || next) return;
      auto to = redirect(found.state);
      // Sending the navigation where it already goes is no redirect.
      if (to && parseLocation(*to).uri() != found.state.uri) next = std::move(to);
    };
    ask(options_.redirect);
    for (const auto& step : found.chain) ask(step.route->redirect);
    if (!next) return found;
    std::string target = parseLocation(*next).uri();
    if (std::find(visited.begin(), visited.end(), target) != visited.end()) {
      visited.push_back(target);
      throw RedirectLimitError("Redirect loop: " + describe(visited));
    }
    if (++redirects > options_.redirectLimit) {
      visited.push_back(target);
      throw RedirectLimitError("More than " + std::to_string(options_.redirectLimit) +
                               " redirects in a row: " + describe(visited));
    }
    location = std::move(*next);
  }
}

std::string Router::namedLocation(std::string_view name, const Parameters& pathParameters,
                                  const Parameters& queryParameters) const {
  auto found = patternsByName_.find(name);
  if (found == patternsByName_.end()) {
    throw RouteNotFoundError("No route is named \"" + std::string(name) + "\"", std::string(name));
  }
  return fillPath(found->second, pathParameters, queryParameters);
}

RouteMatch Router::resolveOrError(std::string_view location, const std::any& extra) const {
  try {
    return resolve(location, extra);
  } catch (...) {
    RouteMatch failed;
    failed.state.uri = std::string(location);
    failed.state.extra = extra;
    failed.error = std::current_exception();
    return failed;
  }
}

async::Future<bool> Router::go(std::string location, std::any extra) {
  RouteMatch target = resolveOrError(location, extra);
  std::uint64_t serial = ++navigationSerial_;
  return navigate(shared_from_this(), std::move(target), serial);
}

async::Future<bool> Router::goNamed(std::string name, Parameters pathParameters, Parameters queryParameters,
                                    std::any extra) {
  return toNamed(name, pathParameters, queryParameters, std::move(extra), false);
}

async::Future<bool> Router::toNamed(const std::string& name, const Parameters& pathParameters,
                                    const Parameters& queryParameters, std::any extra, bool pushing) {
  std::string location;
  try {
    location = namedLocation(name, pathParameters, queryParameters);
  } catch (...) {
    return async::Future<bool>::error(std::current_exception());
  }
  return pushing ? push(std::move(location), std::move(extra)) : go(std::move(location), std::move(extra));
}

async::Future<bool> Router::push(std::string location, std::any extra) {
  RouteMatch target = resolveOrError(location, extra);
  std::uint64_t serial = ++navigationSerial_;
  bool redirected = !target.error && target.state.uri != parseLocation(location).uri();
  if (!configuration_ || target.error || redirected) return navigate(shared_from_this(), std::move(target), serial);
  RouteConfiguration next = *configuration_;
  next.pushed.push_back(std::move(target));
  setConfiguration(std::move(next));
  return async::Future<bool>::value(true);
}

async::Future<bool> Router::pushNamed(std::string name, Parameters pathParameters, Parameters queryParameters,
                                      std::any extra) {
  return toNamed(name, pathParameters, queryParameters, std::move(extra), true);
}

async::Future<bool> Router::pop(std::any result) {
  std::uint64_t serial = ++navigationSerial_;
  return popTop(shared_from_this(), serial, std::move(result));
}

async::Future<std::any> Router::pushForResult(std::string location, std::any extra) {
  RouteMatch target = resolveOrError(location, extra);
  std::uint64_t serial = ++navigationSerial_;
  bool redirected = !target.error && target.state.uri != parseLocation(location).uri();
  if (!configuration_ || target.error || redirected) {
    // Never on the stack: nothing can pop it with a result.
    return navigate(shared_from_this(), std::move(target), serial).then([](bool) { return std::any(); });
  }
  const std::uint64_t id = nextResultId_++;
  target.resultId = id;
  async::Completer<std::any> waiting;
  awaitingResults_.emplace(id, waiting);
  RouteConfiguration next = *configuration_;
  next.pushed.push_back(std::move(target));
  setConfiguration(std::move(next));
  return waiting.future();
}

async::Future<std::any> Router::pushNamedForResult(std::string name, Parameters pathParameters,
                                                   Parameters queryParameters, std::any extra) {
  std::string location;
  try {
    location = namedLocation(name, pathParameters, queryParameters);
  } catch (...) {
    return async::Future<std::any>::error(std::current_exception());
  }
  return pushForResult(std::move(location), std::move(extra));
}

void Router::settleResults() {
  if (awaitingResults_.empty()) return;
  std::set<std::uint64_t> onStack;
  if (configuration_) {
    for (const auto& m : configuration_->pushed) {
      if (m.resultId) onStack.insert(m.resultId);
    }
  }
  std::vector<std::pair<async::Completer<std::any>, std::any>> done;
  for (auto it = awaitingResults_.begin(); it != awaitingResults_.end();) {
    if (onStack.contains(it->first)) {
      ++it;
      continue;
    }
    std::any result;
    if (auto r = popResults_.find(it->first); r != popResults_.end()) {
      result = std::move(r->second);
      popResults_.erase(r);
    }
    done.emplace_back(it->second, std::move(result));
    it = awaitingResults_.erase(it);
  }
  for (auto& [waiting, result] : done) waiting.complete(std::move(result));
}

Router::~Router() {
  for (auto& [id, waiting] : awaitingResults_) waiting.complete(std::any());
}

namespace {

// How many routes, from the top, two matches share (the routes that stay when one is left for the other).
std::size_t sharedRoutes(const RouteMatch& leaving, const RouteMatch& target) {
  std::size_t kept = 0;
  while (kept < leaving.chain.size() && kept < target.chain.size() &&
         leaving.chain[kept].route == target.chain[kept].route &&
         leaving.chain[kept].matchedLocation == target.chain[kept].matchedLocation) {
    ++kept;
  }
  return kept;
}

}  // namespace

async::Future<bool> Router::popTop(std::shared_ptr<Router> self, std::uint64_t serial, std::any result) {
  if (!self->configuration_ || self->configuration_->pushed.empty()) co_return false;
  RouteConfiguration before = *self->configuration_;
  RouteMatch leaving = before.pushed.back();
  const RouteMatch& below = before.pushed.size() > 1 ? before.pushed[before.pushed.size() - 2] : before.base;
  std::size_t kept = leaving.matched() ? sharedRoutes(leaving, below) : leaving.chain.size();
  for (std::size_t i = leaving.chain.size(); i-- > kept;) {
    const Route* route = leaving.chain[i].route;
    if (!route->onExit) continue;
    async::Future<bool> asked = route->onExit(leaving.state);
    bool allowed = co_await asked;
    if (serial != self->navigationSerial_ || !allowed) co_return false;
  }
  if (serial != self->navigationSerial_) co_return false;
  if (leaving.resultId && result.has_value()) self->popResults_[leaving.resultId] = std::move(result);
  before.pushed.pop_back();
  self->setConfiguration(std::move(before));
  co_return true;
}

async::Future<bool> Router::navigate(std::shared_ptr<Router> self, RouteMatch target, std::uint64_t serial) {
  if (self->current_ && self->current_->matched()) {
    // A copy: the current match may change while a guard waits.
    RouteMatch leaving = *self->current_;
    std::size_t kept = sharedRoutes(leaving, target);
    // The deepest route is asked first; the first refusal ends the navigation.
    for (std::size_t i = leaving.chain.size(); i-- > kept;) {
      const Route* route = leaving.chain[i].route;
      if (!route->onExit) continue;
      async::Future<bool> asked = route->onExit(leaving.state);
      bool allowed = co_await asked;
      if (serial != self->navigationSerial_ || !allowed) co_return false;
    }
  }
  if (serial != self->navigationSerial_) co_return false;
  self->setCurrent(std::move(target));
  co_return true;
}

void Router::refresh() {
  if (!current_) return;
  RouteMatch target = resolveOrError(current_->state.uri, current_->state.extra);
  bool same = target.state.uri == current_->state.uri &&
              static_cast<bool>(target.error) == static_cast<bool>(current_->error) &&
              target.chain.size() == current_->chain.size() &&
              std::equal(target.chain.begin(), target.chain.end(), current_->chain.begin(),
                         [](const MatchedRoute& a, const MatchedRoute& b) { return a.route == b.route; });
  // Nothing changed: a navigation waiting for a guard goes on.
  if (same) return;
  ++navigationSerial_;
  setCurrent(std::move(target));
}

bool Router::replaceCurrentLocation(std::string location) {
  if (!configuration_) return false;
  RouteMatch target = resolveOrError(location, {});
  if (target.error || !target.matched() || target.state.uri != parseLocation(location).uri()) return false;
  RouteMatch& top = configuration_->pushed.empty() ? configuration_->base : configuration_->pushed.back();
  // Whoever pushed the entry for a result still hears how it leaves.
  target.resultId = top.resultId;
  top = std::move(target);
  current_ = top;
  return true;
}

void Router::setCurrent(RouteMatch match) { setConfiguration(RouteConfiguration{std::move(match), {}}); }

void Router::setConfiguration(RouteConfiguration configuration) {
  configuration_ = std::move(configuration);
  current_ = configuration_->pushed.empty() ? configuration_->base : configuration_->pushed.back();
  auto listeners = listeners_;  // a listener may remove itself
  for (auto& [id, listener] : listeners) (*listener)();
  settleResults();
}

Router::ListenerId Router::addListener(std::function<void()> listener) {
  ListenerId id = nextListener_++;
  listeners_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(listener)));
  return id;
}

void Router::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace veltra::platform::router
