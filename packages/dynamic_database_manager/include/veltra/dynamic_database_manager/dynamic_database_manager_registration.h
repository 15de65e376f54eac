#pragma once
// The module's registration at window start-up: its own locator (the repository, the query services and the
// designer's collaborators) and what the application reaches of it (its public service, its texts, the designer's
// page).

#include <veltra/core/shared/l10n/locale.h>
#include <veltra/core/shared/models/navigation_entries.h>
#include <veltra/platform/locator/locator.h>
#include <veltra/platform/router/router.h>

namespace veltra::dynamic_database_manager {

inline constexpr const char* kDDMLocatorName = "DDMLocator";
// The designer's page inside the window's shell.
inline constexpr const char* kDynamicDatabaseManagerRoutePath = "/dynamic-database-manager";
inline constexpr const char* kDynamicDatabaseManagerRouteName = "dynamic_database-dynamic-database-manager";
// The selected table's details, a child of the designer's route.
inline constexpr const char* kDetailsRoutePath = "details";
inline constexpr const char* kDetailsRouteName = "dynamic_database-details";
// The details of a new table.
inline constexpr const char* kCreateTableRoutePath = "/create-table";
inline constexpr const char* kCreateTableRouteName = "dynamic_database-create-table";
// The designer's entry in the navigation rail, registered under this name.
inline constexpr const char* kDynamicDatabaseManagerRailEntryId = "dynamicDatabaseManager";
// The "dataset" glyph of the icon font: outlined in the rail, filled while selected.
inline constexpr std::uint32_t kDatasetCodePoint = 0xF8EE;

// The module's locator, registered in the application locator under kDDMLocatorName.
platform::locator::Locator& ddmLocator(platform::locator::Locator& mainLocator);

// The rail entry with its label in the given language.
core::NavigationRailEntry dynamicDatabaseManagerRailEntry(const core::Locale& locale);

// The designer with its "details" child, and the details of a new table; their pages are made when shown.
platform::router::RouteList dynamicDatabaseManagerRoutes(platform::locator::Locator& mainLocator);

void registerPackage(platform::locator::Locator& mainLocator);

}  // namespace veltra::dynamic_database_manager
