#include "veltra/persistence/persistence_registration.h"

#include <algorithm>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/app_flavor.h"
#include "veltra/core/shared/database/database_session_credentials.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/persistence/data_sources/filters/persistence_module_localizations.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/persistence/database/monitoring/monitoring.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/sync_controller/file_storage_app.h"
#include "veltra/persistence/sync_controller/initial_sync/online_sync_initializer.h"
#include "veltra/persistence/sync_controller/squash/change_log_squash.h"
#include "veltra/persistence/sync_controller/sync_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {

using platform::locator::Locator;

std::shared_ptr<Locator> locatorPersistence(Locator& main) {
  if (main.isRegistered<Locator>(kLocatorPersistenceName)) return main.get<Locator>(kLocatorPersistenceName);
  auto locator = std::make_shared<Locator>();
  main.registerSingleton<Locator>(locator, kLocatorPersistenceName);
  return locator;
}

namespace {

template <class T>
std::shared_ptr<T> optionalFrom(Locator& locator, std::string_view name = {}) {
  return locator.isRegistered<T>(name) ? locator.get<T>(name) : nullptr;
}

// The file storage is looked up at each use: a window may register its own after this package.
class LocatorFileStorage final : public DatabaseFileStorage {
 public:
  explicit LocatorFileStorage(Locator* main) : main_(main) {}
  Future<std::string> getBaseDir() override { return storage()->getBaseDir(); }
  Future<std::string> getUserBaseDir() override { return storage()->getUserBaseDir(); }

 private:
  std::shared_ptr<DatabaseFileStorage> storage() {
    if (!main_->isRegistered<DatabaseFileStorage>()) throw DatabaseFileException("No file storage is registered");
    return main_->get<DatabaseFileStorage>();
  }
  Locator* main_;
};

std::shared_ptr<DatabaseConnections> makeConnections(Locator* main, std::weak_ptr<Locator> persistence) {
  DatabaseConnections::Dependencies deps;
  deps.eventBroker = main->get<core::EventBroker>();
  deps.fileStorage = std::make_shared<LocatorFileStorage>(main);
  deps.isSecondary = [] { return core::currentWindowRole() == core::WindowRole::secondary; };
  deps.credentialsProvider = [main] { return main->get<core::DatabaseSessionCredentialsProvider>(); };
  auto setup = optionalFrom<DatabaseOpenSetup>(*main);
  deps.openSetup = setup ? setup->run : appDatabaseOpenSetup().run;
  deps.changeLogsIntake = [persistence]() -> std::shared_ptr<ChangeLogsIntake> {
    auto locator = persistence.lock();
    return locator ? optionalFrom<ChangeLogsIntake>(*locator) : nullptr;
  };
  if (core::app_flavor::from() != core::AppFlavor::prod) {
    deps.updateMonitor = [main]() -> std::shared_ptr<QueryInterceptor> {
      auto parser = main->get<SqlStatementParser>();
      return std::make_shared<QueryUpdateMonitorInterceptor>(parser, main->get<PrimaryKeyExtractor>(),
                                                             main->get<UpdateFrequencyMonitor>());
    };
  }
  return DatabaseConnections::create(std::move(deps));
}

bool has(const std::vector<Services>& list, Services s) { return std::find(list.begin(), list.end(), s) != list.end(); }

}  // namespace

void registerPackage(Locator& main, std::vector<Services> services) {
  if (services.empty()) services = {Services::all};
  auto persistence = locatorPersistence(main);
  Locator* mainPtr = &main;
  std::weak_ptr<Locator> weakPersistence = persistence;

  // The filters' texts, listed with every module's localisations.
  if (!main.isRegistered<core::Localization>(data_sources::PersistenceModuleLocalizations::kName)) {
    core::LocatorRegistry::registerSingletonWithType<core::Localization>(
        main, std::make_shared<core::Localization>(data_sources::persistenceModuleLocalization()));
  }
  main.registerFactory<int>([] { return std::make_shared<int>(kLocalDatabaseSchemaVersion); },
                            "localDatabaseSchemaVersion");
  // Modules find data sources through this registry; each source registers itself under DataSource.
  main.registerLazySingleton<data_sources::DataSourceService>(
      [mainPtr] { return std::make_shared<data_sources::DataSourceServiceImp>(*mainPtr); });
  persistence->registerLazySingleton<data_sources::DataSourcesRepository>([weakPersistence] {
    return std::make_shared<data_sources::DataSourcesRepository>(
        std::make_shared<DatabaseExecutor>(false, weakPersistence.lock()));
  });
  // Every window makes its own identifiers; made now, so that it hears the first log-in.
  if (main.isRegistered<core::EventBroker>() && !main.isRegistered<IdGenerator>()) {
    main.registerSingleton<IdGenerator>(IdGeneratorImp::fromLocator(main));
  }
  main.registerLazySingleton<DatabaseReadinessService>([weakPersistence]() -> std::shared_ptr<DatabaseReadinessService> {
    return std::make_shared<DatabaseReadinessServiceImp>(weakPersistence.lock());
  });

  if (has(services, Services::all) || has(services, Services::sync) || has(services, Services::database)) {
    persistence->registerSingleton<DatabaseConnections>(makeConnections(mainPtr, weakPersistence));
    // The user's folders, unless the window brought its own.
    if (!main.isRegistered<DatabaseFileStorage>()) {
      main.registerSingleton<DatabaseFileStorage>(std::make_shared<FileStorageApp>(main, weakPersistence));
    }
  }
  if (has(services, Services::all) || has(services, Services::sync)) {
    registerChangeLogSquash(persistence);
    // Last of the sync services: it subscribes at once to mode changes and to the databases' openings.
    registerSyncController(main, persistence);
  }

  main.registerLazySingleton<SqlStatementParser>([] { return std::make_shared<SqlStatementParser>(); });
  main.registerLazySingleton<PrimaryKeyTableMetadataService>(
      [] { return std::make_shared<PrimaryKeyTableMetadataService>(); });
  main.registerLazySingleton<UpdateFrequencyMonitor>([] { return std::make_shared<UpdateFrequencyMonitor>(); });
  main.registerLazySingleton<PrimaryKeyExtractor>([mainPtr] {
    return std::make_shared<PrimaryKeyExtractor>(mainPtr->get<PrimaryKeyTableMetadataService>(),
                                                 mainPtr->get<SqlStatementParser>());
  });

  // The first step of each online sync, taken by the sync controller from this locator.
  if (has(services, Services::all) || has(services, Services::sync)) registerOnlineSyncInitializer(main, persistence);
}

}  // namespace veltra::persistence
