#include "veltra/document_manager/form_document/form_registration.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/document_manager/form_document/repository/form_repository.h"
#include "veltra/document_manager/form_document/service/form_service.h"
#include "veltra/document_manager/import_data/import_json_data_service.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::document_manager {

namespace {

using authentication_controller::AuthenticationManagementService;
using platform::locator::Locator;
namespace rds = persistence::data_sources;

std::shared_ptr<AuthenticationManagementService> formAuthenticationOf(Locator* main) {
  const char* name = AuthenticationManagementService::serviceName;
  if (!main->isRegistered<AuthenticationManagementService>(name)) return nullptr;
  return main->get<AuthenticationManagementService>(name);
}

// Without authentication in the window nothing is held, so nothing can be deleted.
Future<FormPermissionsByCoordinate> formPermissionsOf(Locator* main, std::vector<Tsid> coordinates) {
  auto auth = formAuthenticationOf(main);
  if (!auth || coordinates.empty()) return Future<FormPermissionsByCoordinate>::value({});
  if (coordinates.size() == 1) {
    const Tsid one = coordinates.front();
    return auth->getEffectivePermissions(one).then([one](authentication_controller::PermissionSet held) {
      return FormPermissionsByCoordinate{{one, std::move(held)}};
    });
  }
  return auth->getEffectivePermissionsForArtifacts(std::move(coordinates));
}

std::shared_ptr<FormRepositoryImp> makeFormRepository(Locator* main) {
  FormRepositoryImp::Dependencies d;
  d.executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*main));
  d.mainLocator = main;
  d.references = main->get<artifacts_references::ReferencesService>();
  if (main->isRegistered<rds::DataSourceService>()) d.dataSources = main->get<rds::DataSourceService>();
  return std::make_shared<FormRepositoryImp>(std::move(d));
}

std::shared_ptr<FormServiceImp> makeFormService(Locator* main, Locator* module) {
  FormServiceImp::Dependencies d;
  d.repository = std::dynamic_pointer_cast<FormRepositoryImp>(module->get<FormRepository>());
  d.references = main->get<artifacts_references::ReferencesService>();
  if (main->isRegistered<rds::DataSourceService>()) d.dataSources = main->get<rds::DataSourceService>();
  d.permissions = [main](std::vector<Tsid> coordinates) { return formPermissionsOf(main, std::move(coordinates)); };
  d.resolvers = [main](const std::string& name) -> std::shared_ptr<rds::VirtualColumnResolver> {
    if (!main->isRegistered<rds::VirtualColumnResolver>(name)) return nullptr;
    return main->get<rds::VirtualColumnResolver>(name);
  };
  return FormServiceImp::create(std::move(d));
}

}  // namespace

void registerFormServices(Locator& mainLocator, Locator& moduleLocator) {
  Locator* main = &mainLocator;
  Locator* module = &moduleLocator;
  module->registerLazySingleton<FormRepository>([main]() -> std::shared_ptr<FormRepository> {
    return makeFormRepository(main);
  });
  module->registerLazySingleton<FormServicePrivate>([main, module]() -> std::shared_ptr<FormServicePrivate> {
    return makeFormService(main, module);
  });
  module->registerLazySingleton<ImportJsonDataService>(
      []() -> std::shared_ptr<ImportJsonDataService> { return std::make_shared<ImportJsonDataServiceImpl>(); });
}

}  // namespace veltra::document_manager
