#include "veltra/core/shared/services/locator_registry.h"

namespace veltra::core {

LocatorRegistry& LocatorRegistry::of(platform::locator::Locator& locator) {
  if (!locator.isRegistered<LocatorRegistry>()) locator.registerSingleton<LocatorRegistry>(std::make_shared<LocatorRegistry>());
  return *locator.get<LocatorRegistry>();
}

}  // namespace veltra::core
