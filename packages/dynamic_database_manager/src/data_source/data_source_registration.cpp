#include "veltra/dynamic_database_manager/data_source/data_source_registration.h"

#include <veltra/core/shared/http_client/http_clients.h>
#include <veltra/core/shared/services/locator_names.h>
#include <veltra/persistence/data_sources/virtual_columns.h>
#include <veltra/persistence/id_generator/id_generator.h>
#include <veltra/persistence/persistence_registration.h>

#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/dynamic_database_manager/data_source/text_query_guard.h"
#include "veltra/dynamic_database_manager/data_source/virtual_column_service.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"
#include "veltra/dynamic_database_manager/dynamic_tables_private_service.h"

namespace veltra::dynamic_database_manager {

using platform::locator::Locator;

namespace {

std::function<Future<Tsid>()> newIdFrom(Locator* main) {
  return [main] { return main->get<persistence::IdGenerator>()->getTsid(std::nullopt, false); };
}

}  // namespace

DynamicDataSourceServices dataSourceServicesFrom(Locator& mainLocator) {
  Locator* main = &mainLocator;
  Locator* module = &ddmLocator(mainLocator);
  DynamicDataSourceServices s;
  s.tables = module->get<DynamicTablesPrivateService>();
  s.options = module->get<MultipleOptionsQueryService>();
  s.broker = main->get<core::EventBroker>();
  if (!module->isRegistered<DynamicTableRowOperations>()) {
    auto broker = s.broker;
    module->registerLazySingleton<DynamicTableRowOperations>([module, broker] {
      return std::make_shared<DynamicTableRowOperations>(module->get<DynamicTablesRepository>(),
                                                         module->get<MultipleOptionsQueryService>(),
                                                         module->get<ArtifactCoordinateReferencesQueryService>(), broker);
    });
  }
  s.rows = module->get<DynamicTableRowOperations>();
  if (main->isRegistered<artifacts_references::ReferencesService>()) {
    std::weak_ptr<artifacts_references::ReferencesService> references =
        main->get<artifacts_references::ReferencesService>();
    s.coordinateById = [references](Tsid id) -> Future<std::optional<persistence::ArtifactCoordinateDto>> {
      auto r = references.lock();
      if (!r) co_return std::nullopt;
      co_return co_await r->getArtifactCoordinateById(id);
    };
  }
  s.newId = newIdFrom(main);
  s.currentUserId = [main] { return core::currentUserIdFrom(*main); };
  // The questions in plain words go through the signed-in client; a window without one asks nothing.
  if (main->isRegistered<core::AuthenticatedHttpClientManager>(core::kAuthenticatedHttpClientName))
    s.postToBackend = backendPostThrough(authenticatedClientFrom(*main));
  if (module->isRegistered<DynamicTableVirtualColumnService>())
    s.virtualColumns = module->get<DynamicTableVirtualColumnService>();
  s.virtualColumnResolver = [main](const std::string& name) -> std::shared_ptr<ds::VirtualColumnResolver> {
    if (!main->isRegistered<ds::VirtualColumnResolver>(name)) return nullptr;
    return main->get<ds::VirtualColumnResolver>(name);
  };
  return s;
}

void registerDataSource(Locator& mainLocator) {
  Locator* main = &mainLocator;
  Locator* module = &ddmLocator(mainLocator);
  // A window's own stand-ins, registered before, are kept.
  if (!module->isRegistered<DataViewsRepository>())
    module->registerLazySingleton<DataViewsRepository>([main] {
      auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*main));
      return std::make_shared<DataViewsRepository>(executor, main->get<core::EventBroker>(), main);
    });
  if (!module->isRegistered<DynamicTableVirtualColumnRepository>())
    module->registerLazySingleton<DynamicTableVirtualColumnRepository>(
        [module] { return std::make_shared<DynamicTableVirtualColumnRepository>(module->get<DataViewsRepository>()); });
  if (!module->isRegistered<DynamicTableVirtualColumnService>())
    module->registerLazySingleton<DynamicTableVirtualColumnService>([main, module] {
      return std::make_shared<DynamicTableVirtualColumnService>(newIdFrom(main),
                                                                module->get<DynamicTableVirtualColumnRepository>(),
                                                                main->get<artifacts_references::ReferencesService>());
    });

  // One instance under both types, made on first use and kept for the window's life.
  auto shared = std::make_shared<std::shared_ptr<DynamicTablesDataSource>>();
  auto make = [shared, main, module] {
    if (!*shared) {
      auto source = std::make_shared<DynamicTablesDataSource>(dataSourceServicesFrom(*main));
      useDataViewsRepository(source, module->get<DataViewsRepository>());
      source->start();
      *shared = source;
    }
    return *shared;
  };
  main->registerLazySingleton<DynamicTablesDataSource>(make);
  main->registerLazySingleton<ds::DataSource>([make]() -> std::shared_ptr<ds::DataSource> { return make(); },
                                              kDynamicTablesDataSourceName);
}

}  // namespace veltra::dynamic_database_manager
