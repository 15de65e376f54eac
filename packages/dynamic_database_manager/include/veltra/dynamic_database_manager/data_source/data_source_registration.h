#pragma once
// The module's data source in a window: one instance, made on first use, that the data-source registry finds by
// its name, with the stored views, their virtual columns and the backend's plain-language answers wired in.

#include <veltra/platform/locator/locator.h>

#include "veltra/dynamic_database_manager/data_source/dynamic_tables_data_source.h"

namespace veltra::dynamic_database_manager {

// What the data source reads and tells, from the window's locator and the module's own; looked up when called.
DynamicDataSourceServices dataSourceServicesFrom(platform::locator::Locator& mainLocator);

// The data views repository and the virtual-column service in the module's locator, and the data source in the
// window's locator (as a data source and as itself), each made on first use.
void registerDataSource(platform::locator::Locator& mainLocator);

}  // namespace veltra::dynamic_database_manager
