#pragma once
// The core package's registration: the first of all packages, it creates the core services in an order that
// later services rely on (they take the broker, the application modes and the clients in their constructors).

#include <memory>
#include <optional>

#include "veltra/core/shared/application_mode/connection_status.h"
#include "veltra/platform/async/future.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::core {

class UserPreferences;

struct CorePackageOptions {
  // The result of the main window's start-up status check; nothing in a secondary window.
  std::optional<ConnectionStatus> startupStatus;
  // The application's preferences unless given.
  std::shared_ptr<UserPreferences> preferences;
};

// Needs in the locator: the unauthenticated client ("UnauthenticatedHttpClient") and the loaded
// ConfigurationsService. Registers, in this order: EventBroker, InternetConnectionChecker, ApplicationModes,
// "AuthenticatedHttpClient", KeyboardShortcutsService (lazily), AppConfigurations (its stored locale still
// loading when this completes) and SessionEndKeepers. Everything is registered by the time this returns; a failure (a missing
// prerequisite) fails the future.
platform::async::Future<void> registerPackage(platform::locator::Locator& locator, CorePackageOptions options = {});

}  // namespace veltra::core
