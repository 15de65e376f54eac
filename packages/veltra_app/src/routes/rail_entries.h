#pragma once
// The shell's own rail entry (the applications grid) and the selections of rail entries that the rail, the grid
// and the landing redirect use.

#include <vector>

#include "veltra/core/shared/models/navigation_entries.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::app {

inline constexpr const char* kApplicationsRouteName = "Veltra-applications";
inline constexpr const char* kApplicationsPath = "/applications";
// The widgets glyph of the icon font.
inline constexpr std::uint32_t kNowWidgetsCodePoint = 0xE1BD;

// Registers the grid's entry under "applications"; after the modules' registrations.
void registerVeltraRailRoutes(platform::locator::Locator& locator);

// Every registered entry, in registration order, made anew.
std::vector<core::NavigationRailEntry> getAllRailEntries(platform::locator::Locator& locator);
std::vector<core::NavigationRailEntry> getRailRoutes(platform::locator::Locator& locator);
std::vector<core::NavigationRailEntry> getApplicationRoutes(platform::locator::Locator& locator);
std::vector<core::NavigationRailEntry> getMenuRoutes(platform::locator::Locator& locator);

// The same selections over a list in registration order.
bool isApplicationEntry(const core::NavigationRailEntry& entry);
// Whether the applications are reached through the grid: several of them, or a lone one that the rail does not show
// (kind application), which would otherwise be lost once the user leaves it. A lone one of kind both sits on the rail.
bool applicationsNeedTheGrid(const std::vector<core::NavigationRailEntry>& applications);
std::vector<core::NavigationRailEntry> railRoutesOf(std::vector<core::NavigationRailEntry> all);
std::vector<core::NavigationRailEntry> applicationRoutesOf(const std::vector<core::NavigationRailEntry>& all);
std::vector<core::NavigationRailEntry> menuRoutesOf(const std::vector<core::NavigationRailEntry>& all);

}  // namespace veltra::app
