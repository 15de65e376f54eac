#include "veltra/match_analysis/match_analysis_router.h"

namespace veltra::match_analysis {

using platform::async::Completer;
using platform::async::Future;
using platform::router::Router;

namespace {

// Whether the page pushed as the `depth`-th one, at `uri`, is still on the stack.
bool stillShown(const Router& router, std::size_t depth, const std::string& uri) {
  const auto& configuration = router.configuration();
  if (!configuration || configuration->pushed.size() < depth) return false;
  return configuration->pushed[depth - 1].state.uri == uri;
}

// Holds the router weakly while it waits: a window closed with the page still open lets the router go.
Future<void> untilClosed(std::weak_ptr<Router> weak) {
  auto id = std::make_shared<Router::ListenerId>(0);
  std::optional<Future<void>> closedFuture;
  {
    auto router = weak.lock();
    if (!router) co_return;
    const auto& configuration = router->configuration();
    if (!configuration || configuration->pushed.empty()) co_return;
    const std::size_t depth = configuration->pushed.size();
    const std::string uri = configuration->pushed.back().state.uri;
    // Only the listener keeps the completer: when the router goes, so does the wait.
    Completer<void> closed;
    closedFuture = closed.future();
    *id = router->addListener([weak, closed = std::move(closed), depth, uri]() mutable {
      auto r = weak.lock();
      if (!r || closed.isCompleted() || stillShown(*r, depth, uri)) return;
      closed.complete();
    });
  }
  co_await *closedFuture;
  if (auto router = weak.lock()) router->removeListener(*id);
}

Future<void> pushAndWait(std::shared_ptr<Router> router, std::string routeName, platform::tsid::Tsid projectId) {
  platform::router::Parameters path;
  path[kProjectIdParameter] = projectId.toDecimal();
  bool moved = co_await router->pushNamed(std::move(routeName), std::move(path));
  if (!moved) co_return;
  std::weak_ptr<Router> weak = router;
  router.reset();
  co_await untilClosed(std::move(weak));
}

}  // namespace

Future<void> RouterMatchAnalysisRouting::push(std::shared_ptr<Router> router, const char* routeName,
                                              platform::tsid::Tsid projectId) const {
  return pushAndWait(std::move(router), routeName, projectId);
}

MatchAnalysisRouter& MatchAnalysisRouter::instance() {
  static MatchAnalysisRouter router;
  return router;
}

Future<void> MatchAnalysisRouter::goToProject(std::shared_ptr<Router> router, platform::tsid::Tsid projectId) const {
  return routing_.push(std::move(router), kProjectRouteName, projectId);
}

Future<void> MatchAnalysisRouter::goToDashboardSettings(std::shared_ptr<Router> router,
                                                        platform::tsid::Tsid projectId) const {
  return routing_.push(std::move(router), kDashboardSettingsRouteName, projectId);
}

}  // namespace veltra::match_analysis
