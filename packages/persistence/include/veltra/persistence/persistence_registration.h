#pragma once
// The persistence package's registration: its own locator (one per window) for the database and
// synchronisation services, and what it puts into the main locator.

#include <functional>
#include <memory>
#include <vector>

#include "veltra/persistence/database/database_connection/query_executor.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence {

enum class Services { all, sync, database };

inline constexpr int kLocalDatabaseSchemaVersion = 19;
inline constexpr const char* kLocatorPersistenceName = "LocatorPersistence";

// The open-time setup of a database file (schema, triggers, indexes, the bookmark row), registered in the main
// locator by the database definition; run once per opening of a file's connection, host window only.
struct DatabaseOpenSetup {
  std::function<Future<void>(std::shared_ptr<QueryExecutor>)> run;
};

// The window's persistence locator, made on first use and kept in the main locator.
std::shared_ptr<platform::locator::Locator> locatorPersistence(platform::locator::Locator& mainLocator);

// Main window: every service (no list); a secondary window: {Services::database}.
void registerPackage(platform::locator::Locator& mainLocator, std::vector<Services> services = {Services::all});

}  // namespace veltra::persistence
