#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/presentation_column.h"
#include "veltra/persistence/database/database_connection/database_connector.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::match_analysis {

std::shared_ptr<MatchAnalysisServicePrivate> MatchAnalysisServicePrivate::instance(platform::locator::Locator& mainLocator) {
  const char* name = "match_analysis-private-service";
  if (!mainLocator.isRegistered<MatchAnalysisServicePrivate>(name)) {
    auto* locator = &mainLocator;
    Dependencies deps;
    deps.repository = MatchAnalysisRepository::instance(mainLocator);
    deps.tagsRepository = MatchAnalysisTagsRepository::instance(mainLocator);
    deps.references = [locator] { return locator->get<artifacts_references::ReferencesService>(); };
    deps.assets = [locator] { return locator->get<assets_manager::AssetsManagerServiceInterface>(); };
    deps.thumbnails = [locator]() -> std::shared_ptr<assets_manager::ThumbnailGeneratorInterface> {
      if (!locator->isRegistered<assets_manager::ThumbnailGeneratorInterface>()) return nullptr;
      return locator->get<assets_manager::ThumbnailGeneratorInterface>();
    };
    deps.tags = mainLocator.get<tags::TagsService>();
    deps.currentUserId = [locator] { return core::currentUserIdFrom(*locator); };
    deps.configuredLocale = [locator]() -> std::optional<core::Locale> {
      if (!locator->isRegistered<core::AppConfigurations>()) return std::nullopt;
      return locator->get<core::AppConfigurations>()->locale();
    };
    deps.userBaseDir = [locator] { return locator->get<persistence::DatabaseFileStorage>()->getUserBaseDir(); };
    mainLocator.registerSingleton<MatchAnalysisServicePrivate>(
        std::make_shared<MatchAnalysisServicePrivate>(std::move(deps)), name);
  }
  return mainLocator.get<MatchAnalysisServicePrivate>(name);
}

void registerServices(platform::locator::Locator& mainLocator,
                      std::function<std::shared_ptr<MatchAnalysisServicePrivate>()> service) {
  // Each name makes its own public object, all over the one private service.
  auto publicFace = [service] { return std::make_shared<MatchAnalysisServicePublic>(service()); };
  core::LocatorRegistry::registerLazyService<MatchAnalysisService>(mainLocator, publicFace, MatchAnalysisService::serviceName);
  mainLocator.registerLazySingleton<core::BaseServiceWithArtifacts>(
      [publicFace] { return std::shared_ptr<core::BaseServiceWithArtifacts>(publicFace()); },
      MatchAnalysisService::serviceName);
  core::LocatorRegistry::registerLazyNamedAndTyped<core::ServiceWithArtifactsAvailableForExternalModules>(
      mainLocator,
      [publicFace] { return std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules>(publicFace()); },
      MatchAnalysisService::artifactsServiceName);
  core::LocatorRegistry::registerLazyNamedAndTyped<core::ServiceWithActionsAvailableForExternalModules>(
      mainLocator,
      [publicFace] { return std::shared_ptr<core::ServiceWithActionsAvailableForExternalModules>(publicFace()); },
      MatchAnalysisService::actionsServiceName);
  mainLocator.registerLazySingleton<core::ArtifactSubtypeResolver>(
      [publicFace] { return std::shared_ptr<core::ArtifactSubtypeResolver>(publicFace()); },
      MatchAnalysisService::subtypeResolverName);

  mainLocator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(
      std::make_shared<PresentationDynamicColumn>(service), core::presentationColumnTypeName());
}

void registerPackage(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  registerServices(mainLocator, [locator] { return MatchAnalysisServicePrivate::instance(*locator); });
  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(
                       core::Localization{std::make_shared<MatchAnalysisLocalizationsDelegate>(), kLocalizationsName}));
}

}  // namespace veltra::match_analysis
