#pragma once
// The way to the module's two pages: a project's workspace and its dashboard settings, both pushed over the
// current page and both keyed by the project id in decimal.

#include <memory>

#include "veltra/platform/async/future.h"
#include "veltra/platform/router/router.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::match_analysis {

inline constexpr const char* kProjectRouteName = "match_analysis-project";
inline constexpr const char* kDashboardSettingsRouteName = "match_analysis-dashboard-settings";
inline constexpr const char* kProjectIdParameter = "pid";

// The names and parameters of the module's routes; no state.
class RouterMatchAnalysisRouting {
 public:
  // Pushes the named route with the project id; completes once that page has been closed again (at once when the
  // router did not move). Fails as the router fails for an unknown route.
  platform::async::Future<void> push(std::shared_ptr<platform::router::Router> router, const char* routeName,
                                     platform::tsid::Tsid projectId) const;
};

class MatchAnalysisRouter {
 public:
  static MatchAnalysisRouter& instance();
  const RouterMatchAnalysisRouting& routing() const { return routing_; }

  platform::async::Future<void> goToProject(std::shared_ptr<platform::router::Router> router,
                                            platform::tsid::Tsid projectId) const;
  platform::async::Future<void> goToDashboardSettings(std::shared_ptr<platform::router::Router> router,
                                                      platform::tsid::Tsid projectId) const;

 private:
  MatchAnalysisRouter() = default;
  RouterMatchAnalysisRouting routing_;
};

}  // namespace veltra::match_analysis
