#pragma once
// How a window's project actions reach the user: the shared confirmation dialog over the view the action was
// started from, and the module's route to the project through the window's router.

#include <functional>
#include <string>

#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

// False without a view placed in a window (nothing is deleted then).
std::function<Future<bool>(core::ViewContext*, std::string, std::string)> dialogConfirmation(
    platform::locator::Locator& locator);
// Fails with core::ActionException without a placed view or a router; completes when the project is closed.
std::function<Future<void>(core::ViewContext*, Tsid)> routeOpener(platform::locator::Locator& locator);

}  // namespace veltra::match_analysis
