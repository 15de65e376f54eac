#include "routes/rail_entries.h"

#include <algorithm>
#include <any>
#include <iterator>

#include "l10n/veltra_localizations.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::app {

using core::NavigationRailEntry;
using core::NavigationRailEntryType;

void registerVeltraRailRoutes(platform::locator::Locator& locator) {
  auto* l = &locator;
  core::LocatorRegistry::registerFactoryParamWithType<NavigationRailEntry>(
      locator,
      [l](core::LocatorViewContext) {
        core::Locale locale("en", "GB");
        if (l->isRegistered<core::AppConfigurations>()) locale = l->get<core::AppConfigurations>()->localeOrDefault();
        auto entry = std::make_shared<NavigationRailEntry>();
        entry->routeName = kApplicationsRouteName;
        entry->id = core::kApplicationsEntryId;
        entry->type = NavigationRailEntryType::menu;
        entry->order = 0;
        entry->label = lookupVeltraLocalizations(locale)->texts().applications;
        entry->icon = core::IconData{kNowWidgetsCodePoint, core::kOutlinedSymbolsFont, std::nullopt};
        entry->selectedIcon = entry->icon;
        return entry;
      },
      core::kApplicationsEntryId);
}

std::vector<NavigationRailEntry> getAllRailEntries(platform::locator::Locator& locator) {
  std::vector<NavigationRailEntry> out;
  auto names = core::LocatorRegistry::getAllByType<NavigationRailEntry>(locator);
  if (!names) return out;
  for (const auto& name : *names) {
    std::shared_ptr<NavigationRailEntry> entry;
    try {
      entry = locator.getWithParams<NavigationRailEntry>(core::LocatorViewContext(nullptr), std::any(std::string()), name);
    } catch (const platform::locator::LocatorStateError&) {
      // A module offers its entry to some users only (the management to administrators).
    }
    if (entry) out.push_back(*entry);
  }
  return out;
}

bool isApplicationEntry(const NavigationRailEntry& entry) {
  return (entry.type == NavigationRailEntryType::application || entry.type == NavigationRailEntryType::both) &&
         entry.id != core::kApplicationsEntryId;
}

// A lone application that the rail does not show (kind application) keeps the grid on the rail and the landing
// there: without it, the application could not be reached again once the user left it.
bool applicationsNeedTheGrid(const std::vector<NavigationRailEntry>& applications) {
  if (applications.size() != 1) return applications.size() > 1;
  return applications.front().type == NavigationRailEntryType::application;
}

std::vector<NavigationRailEntry> railRoutesOf(std::vector<NavigationRailEntry> all) {
  std::vector<NavigationRailEntry> applications;
  std::copy_if(all.begin(), all.end(), std::back_inserter(applications), isApplicationEntry);
  if (!applicationsNeedTheGrid(applications)) {
    std::erase_if(all, [](const NavigationRailEntry& e) { return e.id == core::kApplicationsEntryId; });
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const NavigationRailEntry& a, const NavigationRailEntry& b) { return a.order < b.order; });
  return all;
}

std::vector<NavigationRailEntry> applicationRoutesOf(const std::vector<NavigationRailEntry>& all) {
  std::vector<NavigationRailEntry> out;
  for (auto& e : railRoutesOf(all)) {
    if (isApplicationEntry(e)) out.push_back(e);
  }
  return out;
}

std::vector<NavigationRailEntry> menuRoutesOf(const std::vector<NavigationRailEntry>& all) {
  auto applications = std::count_if(all.begin(), all.end(), isApplicationEntry);
  std::vector<NavigationRailEntry> out;
  for (auto& e : railRoutesOf(all)) {
    if (e.type == NavigationRailEntryType::menu || (e.type == NavigationRailEntryType::both && applications == 1)) {
      out.push_back(e);
    }
  }
  return out;
}

std::vector<NavigationRailEntry> getRailRoutes(platform::locator::Locator& locator) {
  return railRoutesOf(getAllRailEntries(locator));
}
std::vector<NavigationRailEntry> getApplicationRoutes(platform::locator::Locator& locator) {
  return applicationRoutesOf(getAllRailEntries(locator));
}
std::vector<NavigationRailEntry> getMenuRoutes(platform::locator::Locator& locator) {
  return menuRoutesOf(getAllRailEntries(locator));
}

}  // namespace veltra::app
