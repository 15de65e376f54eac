#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::dossier {

namespace {

// Local identifiers, for a window without the shared identifier generator.
class LocalIds final : public persistence::IdGenerator {
 public:
  Future<Tsid> getTsid(std::optional<persistence::IdentityValues>, bool) override {
    return Future<Tsid>::value(generator_.next());
  }

 private:
  platform::tsid::TsidGenerator generator_;
};

std::shared_ptr<DossierServicePrivate> makeService(platform::locator::Locator* locator) {
  auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*locator));
  std::shared_ptr<persistence::IdGenerator> ids;
  if (locator->isRegistered<persistence::IdGenerator>()) {
    ids = locator->get<persistence::IdGenerator>();
  } else {
    ids = std::make_shared<LocalIds>();
  }
  std::function<Tsid()> currentUser = [locator] { return core::currentUserIdFrom(*locator); };
  DossierServicePrivate::Dependencies deps;
  deps.repository = std::make_shared<DossierRepository>(executor, ids, locator, currentUser);
  deps.references = locator->get<artifacts_references::ReferencesService>();
  deps.settings = locator->get<settings_manager::SettingsManagerService>();
  deps.tags = [locator]() -> std::shared_ptr<tags::TagsService> {
    if (!locator->isRegistered<tags::TagsService>(tags::TagsService::serviceName)) return nullptr;
    return locator->get<tags::TagsService>(tags::TagsService::serviceName);
  };
  deps.exportedArtifacts =
      [locator](const std::string& module) -> std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules> {
    auto name = core::ServiceWithArtifactsAvailableForExternalModules::getInstanceNameForModuleName(module);
    if (!locator->isRegistered<core::ServiceWithArtifactsAvailableForExternalModules>(name)) return nullptr;
    return locator->get<core::ServiceWithArtifactsAvailableForExternalModules>(name);
  };
  deps.configuredLocale = [locator]() -> std::optional<core::Locale> {
    if (!locator->isRegistered<core::AppConfigurations>()) return std::nullopt;
    return locator->get<core::AppConfigurations>()->locale();
  };
  return std::make_shared<DossierServicePrivate>(std::move(deps));
}

}  // namespace

void registerPackage(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  const char* privateName = "dossier-private-service";
  mainLocator.registerLazySingleton<DossierServicePrivate>([locator] { return makeService(locator); }, privateName);
  auto makePublic = [locator, privateName] {
    return std::make_shared<DossierServicePublic>(locator->get<DossierServicePrivate>(privateName));
  };
  mainLocator.registerLazySingleton<DossierServicePublic>(makePublic, DossierServicePublic::serviceName);
  mainLocator.registerLazySingleton<core::BaseService>(makePublic, DossierServicePublic::serviceName);
  mainLocator.registerLazySingleton<core::BaseServiceWithArtifacts>(makePublic, DossierServicePublic::serviceName);
}

}  // namespace veltra::dossier
