#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/document_manager/import_data/import_json_data_service.h"

#include <gtkmm/window.h>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/services/session_end_keepers.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/interfaces/current_route_entry.h"
#include "veltra/core/shared/interfaces/window_access.h"
#include "veltra/core/shared/interfaces/dynamic_table_readers.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document/dm_format_view.h"
#include "veltra/document_manager/document_setup/doc_manager_view.h"
#include "veltra/document_manager/document_setup/document_setup_service.h"
#include "veltra/document_manager/form_document/service/form_service.h"
#include "veltra/document_manager/form_document/widgets/form_layout_settings.h"
#include "veltra/document_manager/form_document/widgets/form_transient.h"
#include "veltra/document_manager/free_document/widgets/content_type/element_inputs.h"
#include "veltra/document_manager/free_document/widgets/dependent_formulas_warning.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"
#include "veltra/document_manager/free_document/working_area/reference_lookups.h"
#include "veltra/document_manager/routes/document_manager_routes.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/document_manager/document_manager.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/document_service/document_service.h"
#include "veltra/document_manager/form_document/form_registration.h"
#include "veltra/document_manager/free_document/service/document_data_reference_resolver.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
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

// Follows the club's rights on this device: a permission given or taken, a member's roles or groups changed, by
// whoever made the change on whichever device. Each follower has a name of its own at the window's broker.
std::function<std::function<void()>(std::function<void()>)> rightsWatcher(Locator* main) {
  return [main](std::function<void()> changed) -> std::function<void()> {
    if (!main->isRegistered<core::EventBroker>()) return {};
    auto broker = main->get<core::EventBroker>();
    static std::uint64_t followers = 0;
    const std::string name = "document-rights-" + std::to_string(++followers);
    auto subscription = std::make_shared<platform::async::StreamSubscription>(
        broker->subscribe(kModuleName, name, core::eventTypes<persistence::TableUpdateEvent>())
            .listen([changed](core::EventPtr e) {
              const auto* update = dynamic_cast<const persistence::TableUpdateEvent*>(e.get());
              if (!update || !update->payload) return;
              static const std::set<std::string> rightsTables{
                  "authentication_controller__artifact_permissions",
                  "authentication_controller__user_to_functional_roles",
                  "authentication_controller__user_to_functional_role_to_functional_groups",
                  "authentication_controller__functional_group_to_functional_roles"};
              if (rightsTables.count(update->payload->tableName)) changed();
            }));
    std::weak_ptr<core::EventBroker> weak = broker;
    return [weak, name, subscription] {
      subscription->cancel().ignore();
      if (auto b = weak.lock()) b->unsubscribe(kModuleName, name);
    };
  };
}

// The documents' answer to the designer: which templates and documents read a table.
class DocumentTableReaders final : public core::DynamicTableReaders {
 public:
  explicit DocumentTableReaders(std::shared_ptr<FreeDocumentServicePrivate> service) : service_(std::move(service)) {}
  platform::async::Future<Readers> readersOfTable(Tsid tableId) override { return service_->readersOfTable(tableId); }

 private:
  std::shared_ptr<FreeDocumentServicePrivate> service_;
};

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

}  // namespace

std::shared_ptr<ExportPdfWindowService> makeExportPdfWindowService(Locator& mainLocator) {
  Locator* main = &mainLocator;
  ExportPdfWindowService::Options options;
  // This window's, asked at each use: the focused one may be another window of the program.
  options.window = [main] { return core::windowFrom(*main); };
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

namespace {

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
  s.moduleService = [main](const std::string& module) -> std::shared_ptr<core::BaseServiceWithArtifacts> {
    const std::string name = core::BaseService::getInstanceNameForModuleName(module);
    if (!main->isRegistered<core::BaseServiceWithArtifacts>(name)) return nullptr;
    return main->get<core::BaseServiceWithArtifacts>(name);
  };
  return std::make_shared<ds::DerivedDataViewDataSource>(std::move(s));
}


core::Locale shownLocale(Locator* main) {
  if (!main->isRegistered<core::AppConfigurations>()) return core::Locale("en", "GB");
  return core::LocaleProvider::instance().resolve(main->get<core::AppConfigurations>()->localeOrDefault());
}

bool shownInPortuguese(Locator* main) { return core::canonicalLanguageCode(shownLocale(main).languageCode) == "pt"; }

std::shared_ptr<platform::router::Router> routerOf(Locator* main) {
  if (!main->isRegistered<platform::router::Router>()) return nullptr;
  return main->get<platform::router::Router>();
}

std::shared_ptr<FormServiceImp> formsOf(Locator* module) {
  if (!module->isRegistered<FormServicePrivate>()) return nullptr;
  return std::dynamic_pointer_cast<FormServiceImp>(module->get<FormServicePrivate>());
}

// Whether the signed-in user holds `needed` on the document: a free document through its coordinate's rights, a
// form through its template's or instance's coordinate.
Future<bool> documentPermitted(Locator* main, Locator* module, Tsid id, DocumentType type,
                               persistence::ArtifactPermissionType needed) {
  if (type == DocumentType::free) {
    try {
      co_await module->get<FreeDocumentAccess>()->require(id, needed);
      co_return true;
    } catch (const DocumentAccessDeniedException&) {
      co_return false;
    }
  }
  auto forms = formsOf(module);
  auto auth = authenticationOf(main);
  if (!forms || !auth) co_return false;
  std::optional<Tsid> coordinate = co_await forms->getCoordinateIdByArtifactId(id, kFormTemplateArtifactType);
  if (!coordinate) coordinate = co_await forms->getCoordinateIdByArtifactId(id, kFormInstanceArtifactType);
  if (!coordinate) co_return false;
  auto held = co_await auth->getEffectivePermissions(*coordinate);
  co_return allows(held, needed);
}

Future<LoadedDocument> loadForFrame(Locator* module, DocumentLoadRequest request) {
  LoadedDocument loaded;
  if (request.type == DocumentType::free) {
    auto document = co_await module->get<FreeDocumentServicePrivate>()->getActiveFreeDocumentForSetupById(request.id);
    if (document) loaded.document = OpenDocument(*document);
    co_return loaded;
  }
  auto forms = formsOf(module);
  if (!forms) co_return loaded;
  auto answer = co_await forms->getActiveFormForSetupById(request.id, request.metadata, request.shouldInstantiate,
                                                          request.sourceTriggerInstantiationArtifactCoordinateId);
  if (answer.document) loaded.document = OpenDocument(*answer.document);
  loaded.errorMessage = answer.errorMessage;
  co_return loaded;
}

DocumentBlocDependencies frameDependencies(Locator* main, Locator* module) {
  DocumentBlocDependencies d;
  d.documents = module->get<DocumentService>();
  d.load = [module](DocumentLoadRequest r) { return loadForFrame(module, std::move(r)); };
  d.permitted = [main, module](Tsid id, DocumentType type, persistence::ArtifactPermissionType needed) {
    return documentPermitted(main, module, id, type, needed);
  };
  d.watchRights = rightsWatcher(main);
  d.coordinateOf = [module](Tsid id, std::string artifactType) -> Future<std::optional<Tsid>> {
    if (artifactType.rfind("form_", 0) == 0) {
      if (auto forms = formsOf(module)) return forms->getCoordinateIdByArtifactId(id, std::move(artifactType));
      return Future<std::optional<Tsid>>::value(std::nullopt);
    }
    return module->get<FreeDocumentServicePrivate>()->getCoordinateIdByArtifactId(id, std::move(artifactType));
  };
  d.overrideCurrentEntry = [main](std::string location) {
    if (main->isRegistered<core::CurrentRouteEntryOverride>())
      main->get<core::CurrentRouteEntryOverride>()->overrideCurrentEntry(std::move(location));
  };
  d.followTemplates = [module] {
    auto service = module->get<FreeDocumentServicePrivate>();
    service->initSynchronizationEventListenersForFeature(DocManagerFeatures::templates);
    return service->templateUIStream();
  };
  d.stopFollowingTemplates = [module] {
    module->get<FreeDocumentServicePrivate>()->closeSynchronizationEventListenersForFeature(DocManagerFeatures::templates);
  };
  d.locale = configuredLocaleOf(main);
  return d;
}

// One per window: the data-view updates of all its editors take it in turn.
constexpr const char* kEditorsDataViewLock = "free_document_editors_data_view_lock";

TemplateFormatContext editorContext(Locator* main, Locator* module) {
  TemplateFormatContext c;
  c.documentService = module->get<DocumentService>();
  c.moduleLock = module->get<platform::async::FifoLock>(kEditorsDataViewLock);
  c.service = module->get<FreeDocumentServicePrivate>();
  if (main->isRegistered<flows::FormulaService>()) c.formulaService = main->get<flows::FormulaService>();
  c.locale = configuredLocaleOf(main);
  c.locator = main;
  c.permitted = [main, module](Tsid document, persistence::ArtifactPermissionType needed) {
    return documentPermitted(main, module, document, DocumentType::free, needed);
  };
  c.watchRights = rightsWatcher(main);
  if (main->isRegistered<core::SessionEndKeepers>()) {
    std::weak_ptr<core::SessionEndKeepers> keepers = main->get<core::SessionEndKeepers>();
    c.keepOnClose = [keepers](std::function<Future<void>()> keep) -> std::function<void()> {
      auto held = keepers.lock();
      if (!held) return [] {};
      const auto id = held->add(std::move(keep));
      return [keepers, id] {
        if (auto still = keepers.lock()) still->remove(id);
      };
    };
  }
  return c;
}

std::shared_ptr<TemplateFormatBloc> makeEditor(Locator* main, Locator* module, Tsid id, Gtk::Widget& context) {
  TemplateFormatContext c = editorContext(main, module);
  Gtk::Widget* view = &context;
  auto warn = [main, view](const std::vector<DependentFormula>& dependents, const FormatBlocModel& model) {
    DependentFormulasWarningServices services;
    services.references = main->get<artifacts_references::ReferencesService>();
    services.permissions = permissionsOf(main);
    services.texts = *lookupDocumentManagerLocalizations(shownLocale(main));
    return showDependentFormulasWarning(*view, dependents, model, std::move(services));
  };
  auto confirmClear = [main, view](CellType type) {
    return showContentTypeClearConfirmation(*view, type, shownInPortuguese(main));
  };
  return std::make_shared<TemplateFormatBloc>(std::move(confirmClear), std::move(warn), id, std::move(c));
}

std::shared_ptr<core::EventBroker> brokerOf(Locator* main) {
  if (!main->isRegistered<core::EventBroker>()) return nullptr;
  return main->get<core::EventBroker>();
}

// The reference inputs of a form: the window's references, the modules' column types and subtypes, the chooser.
std::shared_ptr<const CellReferenceServices> formReferencesOf(Locator* main) {
  std::shared_ptr<artifacts_references::ReferencesService> references;
  if (main->isRegistered<artifacts_references::ReferencesService>())
    references = main->get<artifacts_references::ReferencesService>();
  return std::make_shared<const CellReferenceServices>(
      working_area::referenceServicesOf(std::move(references), main, shownInPortuguese(main)));
}

// The permissions page of a document, pushed over it.
Future<void> openDocumentPermissions(Locator* main, Locator* module, Tsid id, std::string artifactType) {
  const DocumentBlocDependencies frame = frameDependencies(main, module);
  auto asking = frame.coordinateOf(id, std::move(artifactType));
  const std::optional<Tsid> coordinate = co_await std::move(asking);
  auto router = routerOf(main);
  if (!coordinate || !router) co_return;
  const std::string location = "/manageArtifactPermissions/" + coordinate->toString();
  router->push(location).ignore();
}

// A form record's "Import GPS": the module's import of player sessions, found when a file is imported.
GpsSessionsImport gpsImportOf(Locator* module) {
  return [module](PlayerSessionsCollection sessions, std::shared_ptr<const FormPathGraph> graph,
                  std::vector<DataSourceRelation> relations, ds::DataViewGraphRowPtr row) -> Future<GpsImportOutcome> {
    if (!module->isRegistered<ImportJsonDataService>())
      return Future<GpsImportOutcome>::error(std::make_exception_ptr(std::logic_error("GPS import is not available")));
    return gpsSessionsImportOf(module->get<ImportJsonDataService>())(std::move(sessions), std::move(graph),
                                                                      std::move(relations), std::move(row));
  };
}

DMFormatViewDependencies documentDependencies(Locator* main, Locator* module) {
  DMFormatViewDependencies deps;
  deps.documentBloc = [main, module] { return frameDependencies(main, module); };
  deps.editor = [main, module](Tsid id, Gtk::Widget& context) { return makeEditor(main, module, id, context); };
  deps.forms = formsOf(module);
  deps.formInitData = [module](Tsid formId) -> Future<FormBlocInitData> {
    auto repository = std::dynamic_pointer_cast<FormRepositoryImp>(module->get<FormRepository>());
    if (!repository) return Future<FormBlocInitData>::error(std::make_exception_ptr(std::runtime_error("No form storage")));
    return repository->getFormBlocInitData(formId);
  };
  if (module->isRegistered<core::UserPreferences>()) {
    deps.formToolbar.preferences = module->get<core::UserPreferences>();
    // Per user and tenant once signed in.
    if (main->isRegistered<Tsid>(core::tenantIdKeyForLocator) && main->isRegistered<Tsid>(core::kCurrentUserIdName)) {
      deps.formToolbar.owner = core::PreferenceOwner{core::currentTenantIdFrom(*main), core::currentUserIdFrom(*main)};
    }
    deps.dataViewHint.preferences = deps.formToolbar.preferences;
    deps.dataViewHint.owner = deps.formToolbar.owner;
  }
  {
    FormDataViewEditorServices edit;
    if (main->isRegistered<ds::DataSourceService>()) edit.dialog.dataSources = main->get<ds::DataSourceService>();
    if (main->isRegistered<artifacts_references::ReferencesService>())
      edit.dialog.references = main->get<artifacts_references::ReferencesService>();
    if (main->isRegistered<flows::FormulaService>()) edit.dialog.formulas = main->get<flows::FormulaService>();
    edit.portuguese = shownInPortuguese(main);
    edit.dialog.portuguese = edit.portuguese;
    deps.formDataViewEdit = formDataViewEditor(std::move(edit));
  }
  deps.exit = [main] {
    if (auto router = routerOf(main)) router->pop(true).ignore();
  };
  deps.goBack = [main] {
    if (auto router = routerOf(main)) router->pop().ignore();
  };
  deps.share = [main, module](const OpenDocument& document) {
    openDocumentPermissions(main, module, idOf(document), coordinateTypeOf(document)).ignore();
  };
  deps.locale = configuredLocaleOf(main);
  auto texts = std::make_shared<core::LoadedLocalizations>();
  texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(shownLocale(main)));
  deps.localizations = texts;
  deps.toolbarServices = [main, module] { return toolbarServicesFrom(*main, *module); };
  deps.formReferences = formReferencesOf(main);
  deps.formBroker = brokerOf(main);
  deps.formImport = gpsImportOf(module);
  return deps;
}

Gtk::Widget* documentView(Locator* main, Locator* module, DocumentOpening opening) {
  return Gtk::make_managed<DMFormatView>(std::move(opening), documentDependencies(main, module));
}

FormTransientDeps transientDependencies(Locator* main) {
  FormTransientDeps deps;
  deps.importSessions = gpsImportOf(&dmLocator(*main));
  deps.locale = configuredLocaleOf(main);
  deps.back = [main] {
    if (auto router = routerOf(main)) router->pop().ignore();
  };
  deps.broker = brokerOf(main);
  deps.references = formReferencesOf(main);
  return deps;
}

Gtk::Widget* genericDocumentView(Locator* main, Locator* module, GenericDocumentRequest request) {
  GenericDocumentViewDependencies deps;
  deps.coordinateById = [main](Tsid id) {
    return main->get<artifacts_references::ReferencesService>()->getArtifactCoordinateById(id);
  };
  deps.documentView = [main, module](DocumentOpening opening) { return documentView(main, module, std::move(opening)); };
  deps.broker = [main]() -> std::shared_ptr<core::EventBroker> {
    if (!main->isRegistered<core::EventBroker>()) return nullptr;
    return main->get<core::EventBroker>();
  };
  deps.mayViewCoordinate = [main](Tsid coordinate) -> Future<bool> {
    auto auth = authenticationOf(main);
    if (!auth) return Future<bool>::value(false);
    return auth->getEffectivePermissions(coordinate).then([](authentication_controller::PermissionSet held) {
      return allows(held, persistence::ArtifactPermissionType::view);
    });
  };
  deps.portuguese = shownInPortuguese(main);
  deps.back = [main] {
    if (auto router = routerOf(main)) router->pop().ignore();
  };
  return Gtk::make_managed<GenericDocumentView>(std::move(request), std::move(deps));
}

// Documents of this module shown inside other modules' screens: instances only.
class DocumentEmbeddableArtifactsProvider final : public core::EmbeddableArtifactsProvider {
 public:
  DocumentEmbeddableArtifactsProvider(Locator* main, Locator* module) : main_(main), module_(module) {}
  Gtk::Widget* buildEmbeddedArtifact(Tsid coordinateId) override {
    GenericDocumentRequest request;
    request.artifactCoordinateId = coordinateId;
    request.isEmbedded = true;
    return genericDocumentView(main_, module_, std::move(request));
  }

 private:
  Locator* main_;
  Locator* module_;
};

}  // namespace

DMFormatViewDependencies documentViewDependencies(Locator& mainLocator) {
  return documentDependencies(&mainLocator, &dmLocator(mainLocator));
}

FormTransientDeps formTransientDependencies(Locator& mainLocator) { return transientDependencies(&mainLocator); }

TemplateFormatContext templateFormatContext(Locator& mainLocator) {
  return editorContext(&mainLocator, &dmLocator(mainLocator));
}

core::NavigationRailEntry documentManagerRailEntry(bool portuguese) {
  core::NavigationRailEntry entry;
  entry.routeName = kSetupRouteName;
  entry.id = kDocumentManagerRailEntryId;
  entry.order = 4;
  entry.type = core::NavigationRailEntryType::application;
  entry.label = portuguese ? "Criador de Modelo de Documentos" : "Dirareda Rariroz";
  entry.title = entry.label;
  entry.description = portuguese ? "Crie modelos, gere documentos a partir dos mesmos e edite-os em tempo real."
                                 : "Create templates, generate documents from them, and edit templates in real time.";
  entry.image = core::AssetImage{"assets/images/document_manager.png", std::string("document_manager")};
  return entry;
}

void registerPackage(Locator& mainLocator) {
  Locator* main = &mainLocator;
  Locator* module = &dmLocator(mainLocator);

  // The form repository and services (and the import of player sessions) first: the document service reads them.
  registerFormServices(mainLocator, *module);

  // The module's own services, one each per window; all but the repository made on first use.
  auto repository = makeRepository(main);
  module->registerSingleton<FreeDocumentRepository>(repository);
  module->registerLazySingleton<FreeDocumentServicePrivate>([main, module] { return makePrivateService(main, module); });
  module->registerLazySingleton<platform::async::FifoLock>([] { return std::make_shared<platform::async::FifoLock>(); },
                                                           kEditorsDataViewLock);
  module->registerLazySingleton<ExportPdfWindowService>([main] { return makeExportPdfWindowService(*main); });
  // The export flag and the builds the page views read, of the window's one export.
  module->registerLazySingleton<ExportPdfService>([module] {
    auto window = module->get<ExportPdfWindowService>();
    return std::shared_ptr<ExportPdfService>(window, &window->service());
  });
  // The window's history of document edits, the headers' requests and the renames of either kind of document.
  module->registerLazySingleton<DocumentService>([module] {
    return std::make_shared<DocumentService>([module](Tsid id, DocumentType type, std::string name) -> Future<bool> {
      if (type == DocumentType::free) return module->get<FreeDocumentServicePrivate>()->updateTemplateInfo(id, std::move(name));
      return module->get<FormServicePrivate>()->updateFormName(id, std::move(name));
    });
  });
  // Whole templates of both kinds, for the home and the open documents.
  module->registerLazySingleton<DocumentSetupService>([module]() -> std::shared_ptr<DocumentSetupService> {
    return DocumentSetupServiceImpl::fromServices(
        module->get<FreeDocumentServicePrivate>(),
        std::dynamic_pointer_cast<FormServiceImp>(module->get<FormServicePrivate>()));
  });
  module->registerLazySingleton<core::UserPreferences>([main] {
    return main->isRegistered<core::UserPreferences>() ? main->get<core::UserPreferences>()
                                                        : std::make_shared<core::UserPreferences>();
  });
  module->registerLazySingleton<FreeDocumentAccess>([main] {
    return std::make_shared<FreeDocumentAccess>(main->get<artifacts_references::ReferencesService>(),
                                                permissionsOf(main));
  });

  // The route table: the home and the documents opened from it.
  DocumentManagerRouteViews views;
  views.home = [main] { return buildDocManagerView(*main); };
  views.documents.documentView = [main, module](Tsid id, DocumentType type) {
    DocumentOpening opening;
    opening.documentId = id;
    opening.type = type;
    return documentView(main, module, std::move(opening));
  };
  views.documents.formTransient = [main](ds::DataViewPtr dataView, Tsid rootTableId) -> Gtk::Widget* {
    return Gtk::make_managed<FormTransient>(std::move(dataView), rootTableId, transientDependencies(main));
  };
  views.genericDocument = [main, module](GenericDocumentRequest r) { return genericDocumentView(main, module, std::move(r)); };
  auto broker = [main]() -> std::shared_ptr<core::EventBroker> {
    if (!main->isRegistered<core::EventBroker>()) return nullptr;
    return main->get<core::EventBroker>();
  };
  DocumentManagerRoutes routes(broker, std::move(views));
  mainLocator.registerSingleton<platform::router::RouteList>(std::make_shared<platform::router::RouteList>(routes.routes()));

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

  // The designer names the documents that read a table before it deletes the table.
  mainLocator.registerLazySingleton<core::DynamicTableReaders>(
      [module]() -> std::shared_ptr<core::DynamicTableReaders> {
        return std::make_shared<DocumentTableReaders>(module->get<FreeDocumentServicePrivate>());
      },
      core::DynamicTableReaders::getInstanceName("document_manager"));

  // Other modules' screens embed this module's instances.
  mainLocator.registerLazySingleton<core::EmbeddableArtifactsProvider>(
      [main, module] { return std::make_shared<DocumentEmbeddableArtifactsProvider>(main, module); },
      core::EmbeddableArtifactsProvider::getInstanceNameForModuleName("document_manager"));

  // The rail entry, its texts in the window's current language.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [main](core::LocatorViewContext) {
        return std::make_shared<core::NavigationRailEntry>(documentManagerRailEntry(shownInPortuguese(main)));
      },
      kDocumentManagerRailEntryId);

  // The derived data views' source, found by the data-source registry among every window's sources.
  mainLocator.registerLazySingleton<ds::DataSource>(
      [main]() -> std::shared_ptr<ds::DataSource> { return makeDerivedDataSource(main); }, ds::kDerivedDataSourceName);

  // The formulas' resolvers of document and text-box paths, over the module's repository.
  registerDocumentPathResolvers(mainLocator, repository);
}

}  // namespace veltra::document_manager
