#pragma once
// The stack of locations one window's router shows: the location gone to at the bottom and every location pushed
// over it. The lock cycle and the pop-out command hand it on to re-create the user's place; the PIN entry and the
// loading page never enter it.

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/platform/router/router.h"

namespace veltra::app {

struct RouteHistoryEntry {
  std::string uri;  // path with query
  std::any extra;
};

using RouteStack = std::vector<RouteHistoryEntry>;

// A location that may enter the stack: not empty, not "/enter-pin", not "/loading".
bool isMeaningfulLocation(std::string_view uri);
// The stack a router's configuration shows; empty while only the PIN entry or the loading page is shown.
RouteStack extractStack(const platform::router::RouteConfiguration& configuration);
// Same length and the same URI texts in order; extras are not compared.
bool sameLocations(const RouteStack& a, const RouteStack& b);
// The URI texts joined by " -> ".
std::string describeStack(const RouteStack& stack);

class RouteHistory : public std::enable_shared_from_this<RouteHistory> {
 public:
  static std::shared_ptr<RouteHistory> create();
  ~RouteHistory();
  RouteHistory(const RouteHistory&) = delete;
  RouteHistory& operator=(const RouteHistory&) = delete;

  // Follows every change of the router's configuration; the first update is scheduled at once. Each update runs
  // once the synchronous work that caused it is over.
  void attachToRouter(std::shared_ptr<platform::router::Router> router);
  std::optional<std::string> currentUri() const;
  // A copy; the stored stack is only ever replaced as a whole.
  RouteStack stack() const { return stack_; }
  void resetStack();
  // Puts the URI (without an extra) in place of the top entry; nothing on an empty stack.
  void overrideCurrentEntry(const std::string& uri);

 private:
  RouteHistory() = default;
  void scheduleUpdate();
  void update();

  std::weak_ptr<platform::router::Router> router_;
  platform::router::Router::ListenerId listener_ = 0;
  RouteStack stack_;
};

}  // namespace veltra::app
