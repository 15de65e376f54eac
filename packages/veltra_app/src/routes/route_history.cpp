#include "routes/route_history.h"

#include "veltra/platform/async/loop.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::app {

namespace router = platform::router;

bool isMeaningfulLocation(std::string_view uri) { return !uri.empty() && uri != "/enter-pin" && uri != "/loading"; }

RouteStack extractStack(const router::RouteConfiguration& configuration) {
  RouteStack stack;
  if (isMeaningfulLocation(configuration.base.state.uri)) {
    stack.push_back({configuration.base.state.uri, configuration.base.state.extra});
  }
  for (const auto& pushed : configuration.pushed) {
    if (isMeaningfulLocation(pushed.state.uri)) stack.push_back({pushed.state.uri, pushed.state.extra});
  }
  return stack;
}

bool sameLocations(const RouteStack& a, const RouteStack& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].uri != b[i].uri) return false;
  }
  return true;
}

std::string describeStack(const RouteStack& stack) {
  std::string text;
  for (const auto& entry : stack) {
    if (!text.empty()) text += " -> ";
    text += entry.uri;
  }
  return text;
}

std::shared_ptr<RouteHistory> RouteHistory::create() { return std::shared_ptr<RouteHistory>(new RouteHistory()); }

RouteHistory::~RouteHistory() {
  if (auto r = router_.lock()) r->removeListener(listener_);
}

void RouteHistory::attachToRouter(std::shared_ptr<router::Router> attached) {
  if (auto previous = router_.lock()) previous->removeListener(listener_);
  router_ = attached;
  std::weak_ptr<RouteHistory> weak = weak_from_this();
  listener_ = attached->addListener([weak] {
    if (auto self = weak.lock()) self->scheduleUpdate();
  });
  scheduleUpdate();
}

std::optional<std::string> RouteHistory::currentUri() const {
  auto r = router_.lock();
  if (!r) return std::nullopt;
  const auto& current = r->current();
  if (!current) return std::string();
  return current->state.uri;
}

void RouteHistory::resetStack() { stack_ = {}; }

void RouteHistory::overrideCurrentEntry(const std::string& uri) {
  // The router's entry as well: a page shown again for it (a pop back from a page above) is built from the new
  // location, so a request that made something is not made a second time.
  if (auto r = router_.lock()) r->replaceCurrentLocation(uri);
  if (stack_.empty()) return;
  RouteStack next = stack_;
  next.back() = RouteHistoryEntry{uri, {}};
  platform::logging::Logger("Router").info("override: " + describeStack(next) + " (old_route: " +
                                           describeStack(stack_) + ")");
  stack_ = std::move(next);
}

void RouteHistory::scheduleUpdate() {
  std::weak_ptr<RouteHistory> weak = weak_from_this();
  platform::async::Loop::current().scheduleMicrotask([weak] {
    if (auto self = weak.lock()) self->update();
  });
}

void RouteHistory::update() {
  auto r = router_.lock();
  if (!r || !r->configuration()) return;
  RouteStack extracted = extractStack(*r->configuration());
  if (extracted.empty() || sameLocations(extracted, stack_)) return;
  stack_ = std::move(extracted);
  platform::logging::Logger("Router").info("stack: " + describeStack(stack_));
}

}  // namespace veltra::app
