#include "veltra/exercises_editor/exercises_editor_registration.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "repository/ex_editor_repository.h"
#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/exercises_editor/ex_editor_dossier.h"
#include "veltra/exercises_editor/ex_editor_home.h"
#include "veltra/exercises_editor/exercise_previews.h"
#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/exercises_editor/exercise_actions.h"
#include "veltra/platform/router/router.h"

namespace veltra::exercises_editor {

namespace {

using platform::locator::Locator;
using authentication_controller::AuthenticationManagementService;

core::Locale shownLocale(Locator& locator) {
  if (!locator.isRegistered<core::AppConfigurations>()) return core::Locale("en", "GB");
  return core::LocaleProvider::instance().resolve(locator.get<core::AppConfigurations>()->localeOrDefault());
}

std::shared_ptr<ExEditorServicePrivate> privateService(Locator& locator) {
  const char* name = "exercises_editor-private-service";
  if (locator.isRegistered<ExEditorServicePrivate>(name)) return locator.get<ExEditorServicePrivate>(name);
  auto* l = &locator;
  ExEditorServicePrivate::Dependencies deps;
  deps.repository = ExEditorRepository::instance(locator);
  deps.references = locator.get<artifacts_references::ReferencesService>();
  if (locator.isRegistered<persistence::IdGenerator>()) deps.ids = locator.get<persistence::IdGenerator>();
  // The signed-in user's rights on the artifact, asked of the authentication module when it is used.
  deps.permissions = [l](Tsid coordinate, std::optional<Tsid> owner) -> Future<PermissionSet> {
    const char* auth = AuthenticationManagementService::serviceName;
    if (!l->isRegistered<AuthenticationManagementService>(auth)) return Future<PermissionSet>::value({});
    return l->get<AuthenticationManagementService>(auth)->getEffectivePermissions(coordinate, owner);
  };
  deps.isPortuguese = [](const core::Locale& locale) {
    return core::canonicalLanguageCode(locale.languageCode) == "pt";
  };
  auto service = std::make_shared<ExEditorServicePrivate>(std::move(deps));
  locator.registerSingleton<ExEditorServicePrivate>(service, name);
  return service;
}

Future<std::optional<Tsid>> currentUser(Locator* locator) {
  const char* auth = AuthenticationManagementService::serviceName;
  if (!locator->isRegistered<AuthenticationManagementService>(auth)) co_return std::nullopt;
  auto user = co_await locator->get<AuthenticationManagementService>(auth)->getCurrentUser();
  if (!user) co_return std::nullopt;
  co_return user->id;
}

ExEditorBloc::Dependencies blocDependencies(Locator* locator) {
  ExEditorBloc::Dependencies deps;
  deps.service = privateService(*locator);
  deps.currentOwnerId = [locator] { return currentUser(locator); };
  deps.portuguese = [locator] { return core::canonicalLanguageCode(shownLocale(*locator).languageCode) == "pt"; };
  if (locator->isRegistered<core::EventBroker>()) deps.broker = locator->get<core::EventBroker>();
  return deps;
}

std::shared_ptr<const ExercisesEditorLocalizations> shownTexts(Locator& locator) {
  try {
    return lookupExercisesEditorLocalizations(shownLocale(locator));
  } catch (const core::UnsupportedLocaleError&) {
    return lookupExercisesEditorLocalizations(core::Locale("en", "GB"));
  }
}

void goToProject(Locator* locator, Tsid projectId) {
  if (!locator->isRegistered<platform::router::Router>()) return;
  locator->get<platform::router::Router>()
      ->pushNamed("exercises_editor-project", {{"pid", projectId.toDecimal()}}, {})
      .ignore();
}

std::shared_ptr<const ExerciseActionsDependencies> actionsDependencies(Locator* locator) {
  auto actions = std::make_shared<ExerciseActionsDependencies>();
  actions->service = privateService(*locator);
  actions->isPortuguese = [](const core::Locale& locale) {
    return core::canonicalLanguageCode(locale.languageCode) == "pt";
  };
  actions->portuguese = [locator] { return core::canonicalLanguageCode(shownLocale(*locator).languageCode) == "pt"; };
  actions->confirm = [](Gtk::Widget& context, core::GenericInputDialogOptions options) {
    return core::GenericInputDialog::show(context, std::move(options)).then([](std::optional<bool> answer) {
      return answer.value_or(false);
    });
  };
  actions->navigate = [locator](std::string name, platform::router::Parameters path,
                                platform::router::Parameters query) -> Future<bool> {
    if (!locator->isRegistered<platform::router::Router>()) return Future<bool>::value(false);
    return locator->get<platform::router::Router>()->goNamed(std::move(name), std::move(path), std::move(query));
  };
  return actions;
}

// The list of projects as the dossier keeps them; none while the window has no dossier.
std::optional<ProjectListDependencies> projectListDependencies(Locator* locator) {
  const char* dossierName = "dossier-private-service";
  if (!locator->isRegistered<dossier::DossierServicePrivate>(dossierName)) return std::nullopt;
  ProjectListDependencies deps;
  deps.dossier = locator->get<dossier::DossierServicePrivate>(dossierName);
  const core::Locale locale = shownLocale(*locator);
  auto texts = std::make_shared<core::LoadedLocalizations>();
  texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
  texts->add<dossier::DossierLocalizations>(dossier::lookupDossierLocalizations(locale));
  deps.texts = texts;
  deps.editorTexts = shownTexts(*locator);
  deps.actions = actionsDependencies(locator);
  deps.createProject = [locator] {
    if (!locator->isRegistered<platform::router::Router>()) return;
    locator->get<platform::router::Router>()->pushNamed("exercises_editor-exercises-editor-new", {}, {}).ignore();
  };
  return deps;
}

// The editor of one project over the space the router gives it; its container lives as long as the screen.
Gtk::Widget* editorScreen(Locator* locator, Tsid projectId) {
  return Gtk::make_managed<ExEditorBlocProvider>(
      blocDependencies(locator), ExEditorBlocProvider::Options{projectId, false, false},
      [locator](std::shared_ptr<ExEditorBloc> bloc) -> Gtk::Widget* {
        auto list = projectListDependencies(locator);
        if (!list) {
          list = ProjectListDependencies{};
          list->editorTexts = shownTexts(*locator);
        }
        return Gtk::make_managed<ExEditorWidget>(bloc, std::move(*list));
      });
}

Gtk::Widget* homeScreen(Locator* locator, bool newProject) {
  ExEditorHomeWidget::Dependencies deps;
  deps.bloc = blocDependencies(locator);
  deps.texts = shownTexts(*locator);
  deps.openProject = [locator](Tsid id) { goToProject(locator, id); };
  auto texts = deps.texts;
  deps.confirmCancel = [texts](Gtk::Widget& context) {
    core::GenericInputDialogOptions options;
    options.title = texts->cancelProjectCreation();
    options.message = texts->cancelProjectCreationQuestion();
    options.confirmLabel = texts->confirm();
    options.cancelLabel = texts->cancel();
    return core::GenericInputDialog::show(context, std::move(options)).then([](std::optional<bool> answer) {
      return answer.value_or(false);
    });
  };
  if (auto list = projectListDependencies(locator)) {
    deps.projectList = [list = *list](std::shared_ptr<ExEditorBloc> bloc, Gtk::Widget& content) -> Gtk::Widget* {
      return Gtk::make_managed<DossierWidget>(std::move(bloc), list, &content);
    };
  }
  return Gtk::make_managed<ExEditorHomeWidget>(std::move(deps), newProject);
}

Future<Gtk::Widget*> conesWidget(Locator* locator, std::optional<std::vector<Tsid>> ids, std::optional<Size> size) {
  if (!ids || !size) co_return static_cast<Gtk::Widget*>(Gtk::make_managed<Gtk::Box>());
  auto counts = co_await privateService(*locator)->getExercisesConesByColor(*ids);
  co_return static_cast<Gtk::Widget*>(Gtk::make_managed<ConesByColorWidget>(std::move(counts), static_cast<int>(size->width),
                                                  static_cast<int>(size->height), shownTexts(*locator)));
}

core::NavigationRailEntry railEntry(const ExercisesEditorLocalizations& texts) {
  core::NavigationRailEntry entry;
  entry.routeName = "exercises_editor-exercises-editor";
  entry.id = "exercisesEditor";
  entry.order = 12;
  entry.type = core::NavigationRailEntryType::application;
  entry.label = texts.exerciseEditor();
  entry.title = texts.exerciseEditor();
  entry.description = texts.moduleDescription();
  entry.image = core::AssetImage{"assets/images/exercise_editor.png", std::string("exercises_editor")};
  return entry;
}

}  // namespace

core::AssetImage exercisesEditorImage() {
  return core::AssetImage{"assets/images/cropped_exercise_editor.png", std::string("exercises_editor")};
}

core::ScreenElementGroup exercisesEditorScreenElementGroup(const ExercisesEditorLocalizations& texts,
                                                           std::string groupName, core::ScreenElementBuilder home) {
  core::ScreenElement element;
  element.name = texts.exerciseEditor();
  element.builder = std::move(home);
  element.locatorInstanceName = "exercisesEditorModuleElement";
  core::ScreenElementGroup group;
  group.name = std::move(groupName);
  group.elements.push_back(std::move(element));
  group.locatorInstanceName = "exercisesEditorModuleElementGroup";
  return group;
}

std::optional<Tsid> projectIdOfRoute(const platform::router::RouteState& state) {
  static platform::logging::Logger logger("Exercises Editor Routes");
  auto it = state.pathParameters.find("pid");
  if (it == state.pathParameters.end()) {
    logger.severe("No project id found in the URL parameters.");
    return std::nullopt;
  }
  try {
    return Tsid::fromDecimal(it->second);
  } catch (const std::exception& e) {
    logger.severe("The project id in the URL is not a number: " + it->second, e.what());
    return std::nullopt;
  }
}

void registerPackage(Locator& mainLocator) {
  auto* locator = &mainLocator;

  // 1. Routes: the home, the home creating a project, and the editor of one project.
  platform::router::Route project;
  project.path = "project/:pid";
  project.name = "exercises_editor-project";
  project.builder = [locator](const platform::router::RouteState& state) -> Gtk::Widget* {
    const auto id = projectIdOfRoute(state);
    if (!id) return Gtk::make_managed<Gtk::Box>();
    return editorScreen(locator, *id);
  };
  platform::router::Route creating;
  creating.path = "exercises-editor-new";
  creating.name = "exercises_editor-exercises-editor-new";
  creating.builder = [locator](const platform::router::RouteState&) -> Gtk::Widget* {
    return homeScreen(locator, true);
  };
  platform::router::Route editor;
  editor.path = "/exercises-editor";
  editor.name = "exercises_editor-exercises-editor";
  editor.builder = [locator](const platform::router::RouteState&) -> Gtk::Widget* {
    return homeScreen(locator, false);
  };
  editor.routes.push_back(std::move(project));
  editor.routes.push_back(std::move(creating));
  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(platform::router::RouteList{std::move(editor)}));

  // 2. Cone counts of an exercise for other modules.
  mainLocator.registerFactoryParam<Future<std::vector<std::pair<std::uint32_t, int>>>, Tsid, int>(
      [locator](Tsid exerciseId, int) {
        return std::make_shared<Future<std::vector<std::pair<std::uint32_t, int>>>>(
            privateService(*locator)->getExerciseCones(exerciseId));
      },
      "getExerciseConeInfo");

  // 3. The cones some exercises need, as a view; an empty one without exercises or size.
  mainLocator.registerFactoryParam<Future<Gtk::Widget*>, std::optional<std::vector<Tsid>>, std::optional<Size>>(
      [locator](std::optional<std::vector<Tsid>> ids, std::optional<Size> size) {
        return std::make_shared<Future<Gtk::Widget*>>(conesWidget(locator, std::move(ids), size));
      },
      "getExerciseConesWidget");

  // 4. The rail entry, its label in the window's current language.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [locator](core::LocatorViewContext) { return std::make_shared<core::NavigationRailEntry>(railEntry(*shownTexts(*locator))); },
      "exercisesEditor");

  // The column type whose cells show referenced exercises.
  mainLocator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(
      std::make_shared<ExercisesEditorDynamicColumn>(
          [locator] {
            ExportedExerciseDependencies d;
            d.bloc = blocDependencies(locator);
            d.references = locator->get<artifacts_references::ReferencesService>();
            return d;
          },
          [locator] { return shownTexts(*locator); }),
      core::exerciseColumnTypeName());

  // 5 to 8. The project's navigation entry, the picture, the tag identifier and the texts.
  core::NavigationEntry entry;
  entry.routeName = "exercises_editor-project";
  entry.id = "exercisesEditorProject";
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationEntry>(
      mainLocator, [entry](core::LocatorViewContext) { return std::make_shared<core::NavigationEntry>(entry); },
      entry.id);
  mainLocator.registerSingleton<core::AssetImage>(std::make_shared<core::AssetImage>(exercisesEditorImage()),
                                                  "exercisesEditorImage");
  mainLocator.registerSingleton<std::string>(std::make_shared<std::string>("exercises-editor"), "exercisesEditorTagId");
  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(core::Localization{
                       std::make_shared<ExercisesEditorLocalizationsDelegate>(), "ExercisesEditorLocalizations"}));

  // 9. The module as an element of the apps builder's screens, labelled in the language of start-up.
  const core::Locale startLocale = shownLocale(mainLocator);
  core::LocatorRegistry::registerSingletonWithType<core::ScreenElementGroup>(
      mainLocator, std::make_shared<core::ScreenElementGroup>(exercisesEditorScreenElementGroup(
                       *shownTexts(mainLocator), core::lookupCoreLocalizations(startLocale)->modules(),
                       [locator] { return homeScreen(locator, false); })));

  // 10 to 13. The public service under its names; every registration forwards to the one private service.
  auto shared = std::make_shared<std::shared_ptr<ExercisesEditorServicePublic>>();
  auto make = [shared, locator] {
    if (!*shared) {
      auto actions = actionsDependencies(locator);
      *shared = std::make_shared<ExercisesEditorServicePublic>(privateService(*locator), actions);
    }
    return *shared;
  };
  const std::string serviceName = ExEditorServicePrivate::serviceName;
  mainLocator.registerLazySingleton<ExercisesEditorServicePublic>([make] { return make(); });
  mainLocator.registerLazySingleton<core::BaseService>([make] { return make(); }, serviceName);
  mainLocator.registerLazySingleton<core::BaseServiceWithArtifacts>([make] { return make(); }, serviceName);
  mainLocator.registerLazySingleton<core::ArtifactSubtypeResolver>([make] { return make(); },
                                                                   ExEditorServicePrivate::subtypeResolverName);
  core::LocatorRegistry::registerLazyNamedAndTyped<core::ServiceWithArtifactsAvailableForExternalModules>(
      mainLocator, [make] { return make(); }, ExEditorServicePrivate::artifactsServiceName);
  core::LocatorRegistry::registerLazyNamedAndTyped<core::ServiceWithActionsAvailableForExternalModules>(
      mainLocator, [make] { return make(); }, ExEditorServicePrivate::actionsServiceName);
}

}  // namespace veltra::exercises_editor
