#pragma once
// Constants of the persistence layer that other packages compare against.

#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

// The administrator functional role of the backend's role data, as its decimal text.
inline constexpr const char* kAdminRoleTsidText = "1";

// The administrator role's identifier.
platform::tsid::Tsid adminRoleTsid();

}  // namespace veltra::persistence
