#include "veltra/core/shared/services/locator_names.h"

#include "veltra/platform/locator/locator.h"

namespace veltra::core {

platform::tsid::Tsid currentUserIdFrom(platform::locator::Locator& locator) {
  return *locator.get<platform::tsid::Tsid>(kCurrentUserIdName);
}

platform::tsid::Tsid currentTenantIdFrom(platform::locator::Locator& locator) {
  return *locator.get<platform::tsid::Tsid>(tenantIdKeyForLocator);
}

}  // namespace veltra::core
