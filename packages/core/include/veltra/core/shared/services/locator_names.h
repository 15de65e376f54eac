#pragma once
// Names under which services and values are registered in a window's locator and looked up across packages.

#include <optional>
#include <string>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::core {

inline constexpr const char* kUnauthenticatedHttpClientName = "UnauthenticatedHttpClient";
inline constexpr const char* kAuthenticatedHttpClientName = "AuthenticatedHttpClient";
// A factory of Tsid: the signed-in backend user.
inline constexpr const char* kCurrentUserIdName = "currentUserId";
// A Tsid: the chosen tenant.
inline constexpr const char* tenantIdKeyForLocator = "tenantId";
// An int: the local database's schema version.
inline constexpr const char* kLocalDatabaseSchemaVersionName = "localDatabaseSchemaVersion";

// The signed-in user's and the chosen tenant's identifiers; each throws the locator's error when absent.
platform::tsid::Tsid currentUserIdFrom(platform::locator::Locator& locator);
platform::tsid::Tsid currentTenantIdFrom(platform::locator::Locator& locator);

}  // namespace veltra::core
