#pragma once
// Every package's registration, in the fixed order that later registrations rely on. A package that is not built
// yet has its line without a function: it is skipped and named once in the log, so adding it is one line.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/registration.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/application_mode/connection_status.h"
#include "veltra/platform/async/future.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::app {

using core::WindowRole;

struct RegistrationOptions {
  WindowRole role = WindowRole::host;
  // The host's first status check; nothing in a secondary window.
  std::optional<core::ConnectionStatus> startupStatus;
  authentication_controller::AuthenticationPackageOptions authentication;
};

struct PackageRegistration {
  const char* package;
  // Null: the package is not built yet.
  std::function<platform::async::Future<void>(platform::locator::Locator&, const RegistrationOptions&)> registerPackage;
};

// The seventeen packages in their order.
const std::vector<PackageRegistration>& packageRegistrations();
// The packages of the table without a registration.
std::vector<std::string> packagesNotBuilt();

// Runs every registration of `table` in its order (the default table unless given); answers the names of the
// packages that ran. A failing registration fails the whole and the later ones do not run.
platform::async::Future<std::vector<std::string>> configureDependencies(
    platform::locator::Locator& locator, RegistrationOptions options,
    std::vector<PackageRegistration> table = packageRegistrations());

}  // namespace veltra::app
