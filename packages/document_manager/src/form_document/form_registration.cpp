#include "veltra/document_manager/form_document/form_registration.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/form_document/repository/form_repository.h"
#include "veltra/document_manager/form_document/service/form_service.h"
#include "veltra/document_manager/import_data/import_json_data_service.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/id_generator/id_generator.h"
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

std::optional<core::Locale> formConfiguredLocaleOf(Locator* main) {
  if (!main->isRegistered<core::AppConfigurations>()) return std::nullopt;
  return main->get<core::AppConfigurations>()->locale();
}

// The actions run in this window: its router, its question dialog and the one form service.
FormActionsDeps formActionsOf(Locator* main, Locator* module) {
  auto d = std::make_shared<FormActionsDependencies>();
  d->coordinateById = [main](Tsid id) {
    return main->get<artifacts_references::ReferencesService>()->getArtifactCoordinateById(id);
  };
  d->mayEdit = [module](Tsid id) {
    return std::dynamic_pointer_cast<FormServiceImp>(module->get<FormServicePrivate>())->mayEdit(id);
  };
  d->deleteForm = [module](Tsid id) {
    return std::dynamic_pointer_cast<FormServiceImp>(module->get<FormServicePrivate>())->deleteForm(id);
  };
  d->router = [main]() -> std::shared_ptr<platform::router::Router> {
    if (!main->isRegistered<platform::router::Router>()) return nullptr;
    return main->get<platform::router::Router>();
  };
  d->configuredLocale = [main] { return formConfiguredLocaleOf(main); };
  d->viewIsPortuguese = [main](Gtk::Widget&) {
    auto locale = formConfiguredLocaleOf(main);
    return locale && lookupDocumentManagerLocalizations(*locale)->localeName == "pt";
  };
  d->confirm = [](Gtk::Widget& context, core::ConfirmDialogOptions options) {
    return core::showConfirmDialog(context, std::move(options)).then([](std::optional<bool> answer) {
      return answer.value_or(false);
    });
  };
  return d;
}

Future<void> formOwnerOf(Locator* main, Tsid coordinateId) {
  if (!main->isRegistered<Tsid>("currentUserId")) return Future<void>::value();
  auto userId = main->get<Tsid>("currentUserId");
  auto made = persistence::whileCreatingArtifact(coordinateId, [&] {
    return main->getWithParams<Future<void>, Tsid, Tsid>(coordinateId, *userId, persistence::kCreatePermissionsName);
  });
  return *made;
}

// The place registered in the window under `location` is told of the document made from its artifact, only when
// the user may change that artifact; otherwise, or without such a place, the user reads why nothing was linked.
Future<void> formPlaceToldOf(Locator* main, std::string location, std::optional<core::MetadataMap> metadata,
                             std::string action, Tsid created, Tsid trigger) {
  const std::string refused = formRelatedArtifactError(formConfiguredLocaleOf(main));
  std::vector<Tsid> asked{trigger};
  const FormPermissionsByCoordinate held = co_await formPermissionsOf(main, std::move(asked));
  const auto found = held.find(trigger);
  if (found == held.end() || !found->second.contains(persistence::ArtifactPermissionType::edit))
    throw core::ActionException(refused);
  using Place = core::LocationThatSupportsActionsForRelatedArtifacts;
  if (!main->isRegistered<Place>(location)) throw core::ActionException(refused);
  auto place = main->get<Place>(location);
  co_await place->onCreateRelatedArtifact(std::move(metadata), std::move(action), created, trigger);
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
  d.newId = [main]() -> Future<Tsid> { return main->get<persistence::IdGenerator>()->getTsid(std::nullopt, false); };
  d.grantOwner = [main](Tsid coordinateId) { return formOwnerOf(main, coordinateId); };
  d.createVirtualColumn = [main](std::string name, std::string source, Tsid view, std::string formula,
                                 Tsid table) -> Future<void> {
    if (!main->isRegistered<flows::FormulaService>()) {
      return Future<void>::failWith(std::logic_error("No formula service to make formula columns with"));
    }
    return main->get<flows::FormulaService>()
        ->createVirtualColumn(std::move(name), std::move(source), view, std::move(formula), table)
        .then([](flows::VirtualColumnWithFormula) {});
  };
  d.relatedArtifactCreated = [main](std::string location, std::optional<core::MetadataMap> metadata,
                                    std::string action, Tsid created, Tsid trigger) {
    return formPlaceToldOf(main, std::move(location), std::move(metadata), std::move(action), created, trigger);
  };
  d.configuredLocale = [main] { return formConfiguredLocaleOf(main); };
  d.actions = formActionsOf(main, module);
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

namespace {

// Under the name, and without one beside the other modules' services where the window keeps several unnamed;
// one object for both.
template <class T, class F>
void registerFormNamedAndTyped(Locator& locator, F make, const char* name) {
  auto made = std::make_shared<std::shared_ptr<T>>();
  auto once = [made, make]() -> std::shared_ptr<T> {
    if (!*made) *made = make();
    return *made;
  };
  locator.registerLazySingleton<T>(once, name);
  if (locator.allowsMultipleUnnamed() || !locator.isRegistered<T>()) locator.registerLazySingleton<T>(once);
}

}  // namespace

void registerPublicFormServices(Locator& mainLocator, Locator& moduleLocator) {
  Locator* module = &moduleLocator;
  // Each name makes its own public service on first use, all around the one form service.
  auto make = [module] {
    return std::make_shared<FormServicePublic>(std::dynamic_pointer_cast<FormServiceImp>(module->get<FormServicePrivate>()));
  };
  mainLocator.registerLazySingleton<FormServicePublic>(make, kFormServiceName);
  mainLocator.registerLazySingleton<core::BaseService>(make, kFormServiceName);
  mainLocator.registerLazySingleton<core::BaseServiceWithArtifacts>(make, kFormServiceName);
  registerFormNamedAndTyped<core::ServiceWithArtifactsAvailableForExternalModules>(mainLocator, make,
                                                                                   kFormArtifactsServiceName);
  registerFormNamedAndTyped<core::ServiceWithActionsAvailableForExternalModules>(mainLocator, make,
                                                                                 kFormActionsServiceName);
}

}  // namespace veltra::document_manager
