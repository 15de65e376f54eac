#include <gtkmm/widget.h>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "presentation_save_player/presentation_save_player.h"
#include "veltra/match_analysis/assets_integration.h"
#include "veltra/match_analysis/data_source_integration.h"
#include "veltra/match_analysis/match_analysis_router.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/presentation_column.h"
#include "veltra/match_analysis/project_actions_wiring.h"
#include "veltra/persistence/database/database_connection/database_connector.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::match_analysis {

namespace {

std::shared_ptr<const MatchAnalysisLocalizations> textsOf(platform::locator::Locator& locator) {
  if (locator.isRegistered<core::AppConfigurations>()) {
    if (auto locale = locator.get<core::AppConfigurations>()->locale()) return lookupMatchAnalysisLocalizations(*locale);
  }
  return lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
}

// A view still placed in a window.
bool anchored(core::ViewContext* context) {
  if (!context) return false;
  GtkWidget* top = gtk_widget_get_toplevel(context->gobj());
  return top && gtk_widget_is_toplevel(top);
}

}  // namespace

std::function<Future<bool>(core::ViewContext*, std::string, std::string)> dialogConfirmation(
    platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  return [locator](core::ViewContext* context, std::string title, std::string message) -> Future<bool> {
    if (!anchored(context)) return Future<bool>::value(false);
    auto texts = textsOf(*locator);
    core::ConfirmDialogOptions options;
    options.title = std::move(title);
    options.message = std::move(message);
    options.cancelLabel = texts->cancel();
    options.confirmLabel = texts->confirm();
    options.isDanger = true;
    options.cancelButtonKey = "ma_delete_project_cancel";
    options.confirmButtonKey = "ma_delete_project_confirm";
    return core::showConfirmDialog(*context, std::move(options)).then([](std::optional<bool> answer) {
      return answer.value_or(false);
    });
  };
}

std::function<Future<void>(core::ViewContext*, Tsid)> routeOpener(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  return [locator](core::ViewContext* context, Tsid projectId) -> Future<void> {
    if (!anchored(context) || !locator->isRegistered<platform::router::Router>()) {
      return Future<void>::failWith(core::ActionException(textsOf(*locator)->openProjectFailed()));
    }
    return MatchAnalysisRouter::instance().goToProject(locator->get<platform::router::Router>(), projectId);
  };
}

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
    deps.confirm = dialogConfirmation(mainLocator);
    deps.openProject = routeOpener(mainLocator);
    // Projects open, and saves embedded in documents play, for those who may view them.
    deps.mayView = [locator](Tsid coordinateId) -> Future<bool> {
      using Access = authentication_controller::AuthenticationManagementService;
      if (!locator->isRegistered<Access>(Access::serviceName)) return Future<bool>::value(false);
      return locator->get<Access>(Access::serviceName)
          ->getEffectivePermissions(coordinateId)
          .then([](authentication_controller::PermissionSet granted) {
            return granted.count(persistence::ArtifactPermissionType::view) > 0 ||
                   granted.count(persistence::ArtifactPermissionType::edit) > 0;
          });
    };
    // A project's workspace offers its tools to those who may edit it.
    deps.mayEdit = [locator](Tsid coordinateId) -> Future<bool> {
      using Access = authentication_controller::AuthenticationManagementService;
      if (!locator->isRegistered<Access>(Access::serviceName)) return Future<bool>::value(false);
      return locator->get<Access>(Access::serviceName)
          ->getEffectivePermissions(coordinateId)
          .then([](authentication_controller::PermissionSet granted) {
            return granted.count(persistence::ArtifactPermissionType::edit) > 0;
          });
    };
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

void registerModuleServices(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  registerServices(mainLocator, [locator] { return MatchAnalysisServicePrivate::instance(*locator); });
  // Documents and cells play the saves they embed.
  if (auto column = std::dynamic_pointer_cast<PresentationDynamicColumn>(
          mainLocator.get<core::DynamicArtifactForReferenceColumnType>(core::presentationColumnTypeName()))) {
    column->setPlayerBuilder(presentation::presentationSavePlayerBuilder(
        [locator] { return MatchAnalysisServicePrivate::instance(*locator); }));
  }
  // The module's way to the asset library's chooser, through the window's own entry point.
  mainLocator.registerLazySingleton<AssetsManagerIntegration>(
      [locator] { return std::make_shared<AssetsManagerIntegration>(locatorAssetsChooser(*locator)); });
  // The documents' data views for team import, among the sources registered at the time of each use.
  mainLocator.registerLazySingleton<DocumentManagerDataSourceIntegration>([locator] {
    return std::make_shared<DocumentManagerDataSourceIntegration>([locator] {
      try {
        return locator->getAll<persistence::data_sources::DataSource>();
      } catch (const platform::locator::LocatorStateError&) {
        return std::vector<std::shared_ptr<persistence::data_sources::DataSource>>{};
      }
    });
  });
  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(
                       core::Localization{std::make_shared<MatchAnalysisLocalizationsDelegate>(), kLocalizationsName}));
}

}  // namespace veltra::match_analysis
