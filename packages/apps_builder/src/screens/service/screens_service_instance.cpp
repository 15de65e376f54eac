#include "veltra/apps_builder/screens/screens_service.h"
#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::apps_builder {

namespace {

constexpr const char* kScreensPrivateServiceName = "screens-private-service";

std::shared_ptr<ScreensServicePrivate> makeScreensService(platform::locator::Locator* locator) {
  auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*locator));
  ScreensServicePrivate::Dependencies deps;
  deps.repository = std::make_shared<ScreensRepository>(executor, locator);
  deps.references = locator->get<artifacts_references::ReferencesService>();
  deps.currentUserId = [locator] { return core::currentUserIdFrom(*locator); };
  deps.configuredLocale = [locator]() -> std::optional<core::Locale> {
    if (!locator->isRegistered<core::AppConfigurations>()) return std::nullopt;
    return locator->get<core::AppConfigurations>()->locale();
  };
  deps.effectivePermissions = [locator](std::vector<Tsid> coordinates) {
    using Granted = ScreensServicePrivate::Granted;
    using Access = authentication_controller::AuthenticationManagementService;
    if (!locator->isRegistered<Access>(Access::serviceName)) return Future<Granted>::value(Granted{});
    return locator->get<Access>(Access::serviceName)->getEffectivePermissionsForArtifacts(std::move(coordinates));
  };
  return std::make_shared<ScreensServicePrivate>(std::move(deps));
}

}  // namespace

std::shared_ptr<ScreensServicePrivate> ScreensServicePrivate::instance(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  if (!mainLocator.isRegistered<ScreensServicePrivate>(kScreensPrivateServiceName)) {
    mainLocator.registerLazySingleton<ScreensServicePrivate>([locator] { return makeScreensService(locator); },
                                                             kScreensPrivateServiceName);
  }
  return mainLocator.get<ScreensServicePrivate>(kScreensPrivateServiceName);
}

}  // namespace veltra::apps_builder
