#pragma once
// The module's registration at window start-up: its own locator (the repository, the query services and the
// designer's collaborators) and what the application reaches of it (its public service, its texts, the designer's
// page).

#include <veltra/platform/locator/locator.h>

namespace veltra::dynamic_database_manager {

inline constexpr const char* kDDMLocatorName = "DDMLocator";
// The designer's page inside the window's shell.
inline constexpr const char* kDynamicDatabaseManagerRoutePath = "/dynamic-database-manager";
inline constexpr const char* kDynamicDatabaseManagerRouteName = "dynamic_database-designer";

// The module's locator, registered in the application locator under kDDMLocatorName.
platform::locator::Locator& ddmLocator(platform::locator::Locator& mainLocator);

void registerPackage(platform::locator::Locator& mainLocator);

}  // namespace veltra::dynamic_database_manager
