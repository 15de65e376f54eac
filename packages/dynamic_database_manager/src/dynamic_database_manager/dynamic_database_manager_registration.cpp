#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"

#include <veltra/core/events_broker/event_broker.h>
#include <veltra/core/shared/services/locator_names.h>
#include <veltra/core/shared/services/locator_registry.h>
#include <veltra/persistence/id_generator/id_generator.h>
#include <veltra/persistence/persistence_registration.h>
#include <veltra/platform/router/router.h>

#include "veltra/dynamic_database_manager/data_source/data_source_registration.h"
#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/dynamic_database_manager/designer/designer_pages.h"
#include "veltra/dynamic_database_manager/designer/graph_positions.h"
#include "veltra/dynamic_database_manager/dynamic_tables_private_service.h"
#include "veltra/dynamic_database_manager/l10n/dynamic_database_manager_localizations.h"

namespace veltra::dynamic_database_manager {

using platform::locator::Locator;

Locator& ddmLocator(Locator& mainLocator) {
  if (!mainLocator.isRegistered<Locator>(kDDMLocatorName)) {
    mainLocator.registerSingleton<Locator>(std::make_shared<Locator>(), kDDMLocatorName);
  }
  return *mainLocator.get<Locator>(kDDMLocatorName);
}

namespace {

persistence::IdSource idSourceOf(Locator* main) {
  return [main](std::optional<persistence::IdentityValues> identity) -> Future<Tsid> {
    const bool withIdentity = identity.has_value();
    return main->get<persistence::IdGenerator>()->getTsid(std::move(identity), withIdentity);
  };
}

}  // namespace

core::NavigationRailEntry dynamicDatabaseManagerRailEntry(const core::Locale& locale) {
  core::NavigationRailEntry entry;
  entry.routeName = kDynamicDatabaseManagerRouteName;
  entry.id = kDynamicDatabaseManagerRailEntryId;
  entry.order = 7;
  entry.type = core::NavigationRailEntryType::menu;
  entry.label = getModuleShortName(locale);
  entry.icon = core::IconData{kDatasetCodePoint, core::kOutlinedSymbolsFont, std::nullopt};
  entry.selectedIcon = core::IconData{kDatasetCodePoint, core::kFilledSymbolsFont, std::nullopt};
  return entry;
}

platform::router::RouteList dynamicDatabaseManagerRoutes(Locator& mainLocator) {
  Locator* main = &mainLocator;
  // The pages are made when the routes are shown, the window's services being registered by then.
  platform::router::Route details;
  details.path = kDetailsRoutePath;
  details.name = kDetailsRouteName;
  details.builder = [main](const platform::router::RouteState&) { return buildTableDetailsPage(*main, false); };
  platform::router::Route designer;
  designer.path = kDynamicDatabaseManagerRoutePath;
  designer.name = kDynamicDatabaseManagerRouteName;
  designer.builder = [main](const platform::router::RouteState&) { return buildDynamicDatabaseManagerPage(*main); };
  designer.routes.push_back(std::move(details));
  platform::router::Route createTable;
  createTable.path = kCreateTableRoutePath;
  createTable.name = kCreateTableRouteName;
  createTable.builder = [main](const platform::router::RouteState&) { return buildTableDetailsPage(*main, true); };
  return {std::move(designer), std::move(createTable)};
}

void registerPackage(Locator& mainLocator) {
  Locator* main = &mainLocator;
  Locator* module = &ddmLocator(mainLocator);

  module->registerSingleton<CircularDependencyDetector>(std::make_shared<CircularDependencyDetector>());
  module->registerSingleton<SingleForeignKeyLocationResolver>(std::make_shared<SingleForeignKeyLocationResolver>());
  module->registerLazySingleton<DynamicTablesRepository>([main] {
    auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*main));
    return std::make_shared<DynamicTablesRepository>(executor, idSourceOf(main), main);
  });
  module->registerLazySingleton<MultipleOptionsQueryService>(
      [module] { return std::make_shared<MultipleOptionsQueryService>(module->get<DynamicTablesRepository>()); });
  module->registerLazySingleton<ArtifactCoordinateReferencesQueryService>([main, module] {
    auto references = main->get<artifacts_references::ReferencesService>();
    return std::make_shared<ArtifactCoordinateReferencesQueryService>(
        module->get<DynamicTablesRepository>(),
        [references](std::vector<Tsid> ids) { return references->getReferences(std::move(ids)); }, references);
  });
  module->registerSingleton<DefaultColumnFilterSqlBuilder>(std::make_shared<DefaultColumnFilterSqlBuilder>());
  module->registerSingleton<TextColumnFilterSqlBuilder>(std::make_shared<TextColumnFilterSqlBuilder>());

  // One instance in both locators.
  auto shared = std::make_shared<std::shared_ptr<DynamicTablesPrivateService>>();
  auto makePrivate = [shared, main, module] {
    if (!*shared) {
      std::function<bool()> portuguese = [main] { return applicationLocale(main).languageCode == "pt"; };
      *shared = std::make_shared<DynamicTablesPrivateService>(
          module->get<DynamicTablesRepository>(), main->get<core::EventBroker>(), std::move(portuguese),
          main->get<artifacts_references::ReferencesService>());
    }
    return *shared;
  };
  module->registerLazySingleton<DynamicTablesPrivateService>(makePrivate);
  main->registerLazySingleton<DynamicTablesPrivateService>(makePrivate);

  auto makePublic = [makePrivate] { return std::make_shared<DynamicTablesPublicService>(makePrivate); };
  main->registerLazySingleton<DynamicTablesPublicService>(makePublic, DynamicTablesPrivateService::serviceName);
  main->registerLazySingleton<core::BaseService>(makePublic, DynamicTablesPrivateService::serviceName);
  main->registerLazySingleton<DynamicTablesService>(makePrivate, DynamicTablesPrivateService::serviceName);

  module->registerLazySingleton<GraphNodePositionsRepository>([main] {
    auto preferences = main->isRegistered<core::UserPreferences>() ? main->get<core::UserPreferences>()
                                                                   : std::make_shared<core::UserPreferences>();
    return std::make_shared<GraphNodePositionsRepository>(preferences, [main] {
      return core::PreferenceOwner{core::currentTenantIdFrom(*main), core::currentUserIdFrom(*main)};
    });
  });
  module->registerLazySingleton<GraphNodePositionsService>(
      [module] { return std::make_shared<GraphNodePositionsService>(module->get<GraphNodePositionsRepository>()); });

  registerDataSource(mainLocator);

  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(dynamicDatabaseManagerLocalization()));

  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(dynamicDatabaseManagerRoutes(mainLocator)));

  // Made anew at every lookup, so that its label follows the application's language.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [main](core::LocatorViewContext) {
        return std::make_shared<core::NavigationRailEntry>(dynamicDatabaseManagerRailEntry(applicationLocale(main)));
      },
      kDynamicDatabaseManagerRailEntryId);
}

}  // namespace veltra::dynamic_database_manager
