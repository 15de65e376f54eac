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

Future<void> untilClosed(std::shared_ptr<Router> router) {
  const auto& configuration = router->configuration();
  if (!configuration || configuration->pushed.empty()) co_return;
  const std::size_t depth = configuration->pushed.size();
  const std::string uri = configuration->pushed.back().state.uri;
  Completer<void> closed;
  auto id = std::make_shared<Router::ListenerId>(0);
  std::weak_ptr<Router> weak = router;
  *id = router->addListener([weak, closed, id, depth, uri]() mutable {
    auto r = weak.lock();
    if (!r || closed.isCompleted() || stillShown(*r, depth, uri)) return;
    closed.complete();
  });
  co_await closed.future();
  router->removeListener(*id);
}

Future<void> pushAndWait(std::shared_ptr<Router> router, std::string routeName, platform::tsid::Tsid projectId) {
  platform::router::Parameters path;
  path[kProjectIdParameter] = projectId.toDecimal();
  bool moved = co_await router->pushNamed(std::move(routeName), std::move(path));
  if (!moved) co_return;
  co_await untilClosed(router);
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
