#include "veltra/document_manager/document_manager_registration.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/document_setup/document_setup_service.h"
#include "veltra/document_manager/document_service/document_service.h"
#include "veltra/document_manager/form_document/form_registration.h"
#include "veltra/document_manager/free_document/service/document_data_reference_resolver.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/async/worker.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"

namespace veltra::document_manager {

using authentication_controller::AuthenticationManagementService;
using platform::locator::Locator;
namespace ds = persistence::data_sources;

Locator& dmLocator(Locator& mainLocator) {
  if (!mainLocator.isRegistered<Locator>(kDMLocatorName)) {
    mainLocator.registerSingleton<Locator>(std::make_shared<Locator>(), kDMLocatorName);
  }
  return *mainLocator.get<Locator>(kDMLocatorName);
}

namespace {

std::shared_ptr<AuthenticationManagementService> authenticationOf(Locator* main) {
  const char* name = AuthenticationManagementService::serviceName;
  if (!main->isRegistered<AuthenticationManagementService>(name)) return nullptr;
  return main->get<AuthenticationManagementService>(name);
}

std::optional<core::Locale> configuredLocaleOf(Locator* main) {
  if (!main->isRegistered<core::AppConfigurations>()) return std::nullopt;
  return main->get<core::AppConfigurations>()->locale();
}

std::function<Future<Tsid>()> newIdOf(Locator* main) {
  return [main]() -> Future<Tsid> { return main->get<persistence::IdGenerator>()->getTsid(std::nullopt, false); };
}

std::shared_ptr<persistence::DatabaseExecutor> loggedExecutor(Locator* main) {
  return std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*main));
}

// The signed-in user's permissions by coordinate; nothing is held in a window without authentication.
FreeDocumentAccess::EffectivePermissions permissionsOf(Locator* main) {
  return [main](std::vector<Tsid> coordinates) -> Future<PermissionsByCoordinate> {
    auto auth = authenticationOf(main);
    if (!auth) return Future<PermissionsByCoordinate>::value({});
    return auth->getEffectivePermissionsForArtifacts(std::move(coordinates));
  };
}

FreeDocumentActionsDeps actionsOf(Locator* main, Locator* module) {
  auto d = std::make_shared<FreeDocumentActionsDependencies>();
  d->coordinateById = [main](Tsid id) {
    return main->get<artifacts_references::ReferencesService>()->getArtifactCoordinateById(id);
  };
  d->access = authenticationOf(main);
  d->router = [main]() -> std::shared_ptr<platform::router::Router> {
    if (!main->isRegistered<platform::router::Router>()) return nullptr;
    return main->get<platform::router::Router>();
  };
  d->configuredLocale = [main] { return configuredLocaleOf(main); };
  d->viewIsPortuguese = [main](Gtk::Widget&) {
    auto locale = configuredLocaleOf(main);
    return locale && lookupDocumentManagerLocalizations(*locale)->localeName == "pt";
  };
  d->confirm = [](Gtk::Widget& context, core::ConfirmDialogOptions options) {
    return core::showConfirmDialog(context, std::move(options)).then([](std::optional<bool> answer) {
      return answer.value_or(false);
    });
  };
  d->deleteFreeDocument = [module](Tsid documentId) -> Future<void> {
    return module->get<FreeDocumentServicePrivate>()->deleteTemplate(documentId).then([](bool) {});
  };
  return d;
}

std::shared_ptr<FreeDocumentRepository> makeRepository(Locator* main) {
  FreeDocumentRepository::Dependencies repository;
  repository.executor = loggedExecutor(main);
  repository.mainLocator = main;
  repository.references = main->get<artifacts_references::ReferencesService>();
  if (main->isRegistered<ds::DataSourceService>()) repository.dataSources = main->get<ds::DataSourceService>();
  repository.broker = main->get<core::EventBroker>();
  repository.locale = configuredLocaleOf(main);
  repository.newId = newIdOf(main);
  return std::make_shared<FreeDocumentRepository>(std::move(repository));
}

std::shared_ptr<FreeDocumentServicePrivate> makePrivateService(Locator* main, Locator* module) {
  FreeDocumentServicePrivate::Dependencies deps;
  deps.repository = module->get<FreeDocumentRepository>();
  deps.references = main->get<artifacts_references::ReferencesService>();
  if (main->isRegistered<ds::DataSourceService>()) deps.dataSources = main->get<ds::DataSourceService>();
  deps.broker = main->get<core::EventBroker>();
  deps.newId = newIdOf(main);
  deps.permissions = permissionsOf(main);
  deps.actions = actionsOf(main, module);
  deps.configuredLocale = [main] { return configuredLocaleOf(main); };
  return std::make_shared<FreeDocumentServicePrivate>(std::move(deps));
}

// The window the user works in: what the export's dialogs belong to and whose next frame the capture waits for.
Gtk::Window* activeWindow() {
  GList* windows = gtk_window_list_toplevels();
  Gtk::Window* active = nullptr;
  for (GList* w = windows; w; w = w->next) {
    if (gtk_window_is_active(GTK_WINDOW(w->data))) {
      active = Glib::wrap(GTK_WINDOW(w->data));
      break;
    }
  }
  g_list_free(windows);
  return active;
}

std::shared_ptr<ExportPdfWindowService> makeExportPdfWindowService(Locator* main) {
  ExportPdfWindowService::Options options;
  options.window = activeWindow;
  options.portuguese = [main] {
    auto locale = configuredLocaleOf(main);
    return locale && lookupDocumentManagerLocalizations(*locale)->localeName == "pt";
  };
  options.currentProfile = [main]() -> Future<std::optional<authentication_controller::UserProfile>> {
    auto auth = authenticationOf(main);
    if (!auth) return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt);
    return auth->getCurrentUserProfile();
  };
  options.worker = std::make_shared<platform::async::Worker>("pdf export");
  return ExportPdfWindowService::create(std::move(options));
}

std::shared_ptr<ds::DerivedDataViewDataSource> makeDerivedDataSource(Locator* main) {
  ds::DerivedDataViewServices s;
  s.repository = ds::makeDerivedDataViewRepository(loggedExecutor(main), main->get<core::EventBroker>(), main);
  s.virtualColumns = std::make_shared<ds::DerivedDataViewVirtualColumnService>(s.repository, newIdOf(main));
  s.names = persistence::locatorPersistence(*main)->get<ds::DataSourcesRepository>();
  s.registry = main->get<ds::DataSourceService>();
  s.broker = main->get<core::EventBroker>();
  s.newId = newIdOf(main);
  s.currentUserId = [main] { return core::currentUserIdFrom(*main); };
  s.virtualColumnResolver = [main](const std::string& name) -> std::shared_ptr<ds::VirtualColumnResolver> {
    if (!main->isRegistered<ds::VirtualColumnResolver>(name)) return nullptr;
    return main->get<ds::VirtualColumnResolver>(name);
  };
  return std::make_shared<ds::DerivedDataViewDataSource>(std::move(s));
}

}  // namespace

void registerPackage(Locator& mainLocator) {
  Locator* main = &mainLocator;
  Locator* module = &dmLocator(mainLocator);

  // The module's own services, one each per window; all but the repository made on first use.
  auto repository = makeRepository(main);
  module->registerSingleton<FreeDocumentRepository>(repository);
  module->registerLazySingleton<FreeDocumentServicePrivate>([main, module] { return makePrivateService(main, module); });
  // The window's history of document edits and the header's requests, shared by its open documents.
  module->registerLazySingleton<DocumentService>([] { return std::make_shared<DocumentService>(); });
  module->registerLazySingleton<ExportPdfWindowService>([main] { return makeExportPdfWindowService(main); });
  // The export flag and the builds the page views read, of the window's one export.
  module->registerLazySingleton<ExportPdfService>([module] {
    auto window = module->get<ExportPdfWindowService>();
    return std::shared_ptr<ExportPdfService>(window, &window->service());
  });
  module->registerLazySingleton<FreeDocumentAccess>([main] {
    return std::make_shared<FreeDocumentAccess>(main->get<artifacts_references::ReferencesService>(),
                                                permissionsOf(main));
  });

  registerFormServices(mainLocator, *module);
  // Whole templates of both kinds, for the home and the open documents.
  module->registerLazySingleton<DocumentSetupService>([module]() -> std::shared_ptr<DocumentSetupService> {
    return DocumentSetupServiceImpl::fromServices(
        module->get<FreeDocumentServicePrivate>(),
        std::dynamic_pointer_cast<FormServiceImp>(module->get<FormServicePrivate>()));
  });

  // The texts.
  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(documentManagerLocalization()));

  // One public service under the three names, around the one private service.
  auto shared = std::make_shared<std::shared_ptr<FreeDocumentServicePublic>>();
  auto make = [shared, module] {
    if (!*shared) *shared = std::make_shared<FreeDocumentServicePublic>(module->get<FreeDocumentServicePrivate>());
    return *shared;
  };
  const std::string serviceName = FreeDocumentServicePrivate::serviceName;
  mainLocator.registerLazySingleton<FreeDocumentServicePublic>([make] { return make(); });
  mainLocator.registerLazySingleton<core::BaseService>([make] { return make(); }, serviceName);
  mainLocator.registerLazySingleton<core::BaseServiceWithArtifacts>([make] { return make(); }, serviceName);
  core::LocatorRegistry::registerLazyNamedAndTyped<core::ServiceWithArtifactsAvailableForExternalModules>(
      mainLocator, [make] { return make(); }, FreeDocumentServicePrivate::artifactsServiceName);
  core::LocatorRegistry::registerLazyNamedAndTyped<core::ServiceWithActionsAvailableForExternalModules>(
      mainLocator, [make] { return make(); }, FreeDocumentServicePrivate::actionsServiceName);
  registerPublicFormServices(mainLocator, *module);

  // The derived data views' source, found by the data-source registry among every window's sources.
  mainLocator.registerLazySingleton<ds::DataSource>(
      [main]() -> std::shared_ptr<ds::DataSource> { return makeDerivedDataSource(main); }, ds::kDerivedDataSourceName);

  // The formulas' resolvers of document and text-box paths, over the module's repository.
  registerDocumentPathResolvers(mainLocator, repository);
}

}  // namespace veltra::document_manager
