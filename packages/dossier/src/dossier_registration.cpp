#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/authentication_controller/authentication_service.h"
#include "veltra/dossier/dossier_location.h"
#include "veltra/dossier/dossier_pending.h"
#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/dossier_view.h"
#include "veltra/platform/router/router.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/id_generator/local_id_generator.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::dossier {

namespace {

std::shared_ptr<DossierServicePrivate> makeService(platform::locator::Locator* locator) {
  auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*locator));
  std::shared_ptr<persistence::IdGenerator> ids;
  if (locator->isRegistered<persistence::IdGenerator>()) {
    ids = locator->get<persistence::IdGenerator>();
  } else {
    ids = std::make_shared<persistence::LocalIdGenerator>();
  }
  std::function<Tsid()> currentUser = [locator] { return core::currentUserIdFrom(*locator); };
  DossierServicePrivate::Dependencies deps;
  std::shared_ptr<core::EventBroker> broker;
  if (locator->isRegistered<core::EventBroker>()) broker = locator->get<core::EventBroker>();
  deps.broker = broker;
  std::function<Future<bool>()> isAdmin = [locator]() -> Future<bool> {
    if (!locator->isRegistered<authentication_controller::AuthenticationService>()) return Future<bool>::value(false);
    return Future<bool>::value(locator->get<authentication_controller::AuthenticationService>()->isAdministrator());
  };
  deps.repository = std::make_shared<DossierRepository>(executor, ids, locator, currentUser, broker, isAdmin);
  deps.references = locator->get<artifacts_references::ReferencesService>();
  deps.settings = locator->get<settings_manager::SettingsManagerService>();
  deps.tags = [locator]() -> std::shared_ptr<tags::TagsService> {
    if (!locator->isRegistered<tags::TagsService>(tags::TagsService::serviceName)) return nullptr;
    return locator->get<tags::TagsService>(tags::TagsService::serviceName);
  };
  deps.exportedArtifacts =
      [locator](const std::string& module) -> std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules> {
    auto name = core::ServiceWithArtifactsAvailableForExternalModules::getInstanceNameForModuleName(module);
    if (!locator->isRegistered<core::ServiceWithArtifactsAvailableForExternalModules>(name)) return nullptr;
    return locator->get<core::ServiceWithArtifactsAvailableForExternalModules>(name);
  };
  deps.allExportedArtifacts = [locator] {
    std::vector<std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules>> all;
    try {
      all = locator->getAll<core::ServiceWithArtifactsAvailableForExternalModules>();
    } catch (const platform::locator::LocatorStateError&) {
      // No module offers artifacts.
    }
    return all;
  };
  deps.effectivePermissions = [locator](std::vector<Tsid> coordinates) {
    using Granted = std::map<Tsid, std::set<persistence::ArtifactPermissionType>>;
    using Access = authentication_controller::AuthenticationManagementService;
    if (!locator->isRegistered<Access>(Access::serviceName)) return Future<Granted>::value(Granted{});
    return locator->get<Access>(Access::serviceName)->getEffectivePermissionsForArtifacts(std::move(coordinates));
  };
  auto roles = std::make_shared<DossierUserRoleCache>(
      currentUser, [repository = deps.repository] { return repository->isCurrentUserAdmin(); });
  deps.userRoles = roles;
  deps.currentUserIsAdmin = [roles] { return roles->cachedIsAdmin(); };
  deps.configuredLocale = [locator]() -> std::optional<core::Locale> {
    if (!locator->isRegistered<core::AppConfigurations>()) return std::nullopt;
    return locator->get<core::AppConfigurations>()->locale();
  };
  return std::make_shared<DossierServicePrivate>(std::move(deps));
}

core::Locale shownLocale(platform::locator::Locator& locator) {
  if (!locator.isRegistered<core::AppConfigurations>()) return core::Locale("en", "GB");
  return core::LocaleProvider::instance().resolve(locator.get<core::AppConfigurations>()->localeOrDefault());
}

class DossierLocalizationsDelegate final : public core::LocalizationsDelegate<DossierLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override {
    std::string language = core::canonicalLanguageCode(locale.languageCode);
    return language == "en" || language == "pt";
  }
  Future<std::shared_ptr<const DossierLocalizations>> load(const core::Locale& locale) const override {
    using Result = Future<std::shared_ptr<const DossierLocalizations>>;
    try {
      return Result::value(lookupDossierLocalizations(locale));
    } catch (...) {
      return Result::error(std::current_exception());
    }
  }
};

}  // namespace

core::NavigationRailEntry dossierRailEntry(const core::Locale& locale) {
  auto texts = lookupDossierLocalizations(locale);
  core::NavigationRailEntry entry;
  entry.routeName = kDossierRouteName;
  entry.id = kDossierRailEntryId;
  entry.order = 2;
  entry.type = core::NavigationRailEntryType::application;
  entry.label = texts->dossier();
  // The grid's tile shows the title above the description.
  entry.title = texts->dossier();
  entry.description = texts->description();
  entry.image = core::AssetImage{"assets/images/dossier.png", std::string("dossier")};
  return entry;
}

// The divider's artifacts, outside its folders and in them, as the permissions page lists them under the divider.
static authentication_controller::AssociatedArtifactsLoader dividerArtifactsLoader(const DividerDto& divider) {
  std::vector<core::ArtifactMetadata> artifacts;
  std::set<Tsid> seen;
  auto keep = [&](const DividerArtifactDto& a) {
    if (seen.insert(a.artifactCoordinateId).second) {
      artifacts.emplace_back(a.artifactCoordinateId, a.name, a.moduleName, a.icon, a.ownerId);
    }
  };
  for (const auto& a : divider.notAssociatedArtifacts) keep(a);
  for (const auto& folder : divider.allFolders) {
    for (const auto& a : folder.artifacts) keep(a);
  }
  Tsid dividerCoordinate = divider.artifactCoordinateId;
  return [artifacts, dividerCoordinate](Tsid asked) {
    using Found = std::vector<core::ArtifactMetadata>;
    return Future<Found>::value(asked == dividerCoordinate ? artifacts : Found{});
  };
}

void registerPackage(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  const char* privateName = "dossier-private-service";
  // The route; the page is made when the route is shown, the window's services being registered by then.
  platform::router::Route page;
  page.path = kDossierRoutePath;
  page.name = kDossierRouteName;
  page.builder = [locator, privateName](const platform::router::RouteState&) -> Gtk::Widget* {
    auto* page = buildDossierView(locator->get<DossierServicePrivate>(privateName), shownLocale(*locator));
    auto* view = dynamic_cast<DossierView*>(page);
    if (view && locator->isRegistered<platform::router::Router>()) {
      view->onShare = [locator](const DividerDto& divider) {
        locator->get<platform::router::Router>()
            ->push("/manageArtifactPermissions/" + divider.artifactCoordinateId.toString(),
                   std::any(dividerArtifactsLoader(divider)))
            .ignore();
      };
    }
    return page;
  };
  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(platform::router::RouteList{std::move(page)}));
  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(
                       core::Localization{std::make_shared<DossierLocalizationsDelegate>(), "DossierLocalizations"}));
  // The applications grid's tile, its description in the window's current language.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [locator](core::LocatorViewContext) {
        return std::make_shared<core::NavigationRailEntry>(dossierRailEntry(shownLocale(*locator)));
      },
      kDossierRailEntryId);

  mainLocator.registerLazySingleton<DossierServicePrivate>([locator] { return makeService(locator); }, privateName);
  auto makePublic = [locator, privateName] {
    return std::make_shared<DossierServicePublic>(locator->get<DossierServicePrivate>(privateName));
  };
  mainLocator.registerLazySingleton<DossierServicePublic>(makePublic, DossierServicePublic::serviceName);
  mainLocator.registerLazySingleton<core::BaseService>(makePublic, DossierServicePublic::serviceName);
  mainLocator.registerLazySingleton<core::BaseServiceWithArtifacts>(makePublic, DossierServicePublic::serviceName);

  // The place documents and forms file what they make from a divider's action into; one per window, over the
  // window's one private service, made on first use.
  auto location = std::make_shared<std::shared_ptr<DossierLocationThatSupportsActionsForRelatedArtifacts>>();
  auto makeLocation = [location, locator, privateName] {
    if (!*location) {
      *location = std::make_shared<DossierLocationThatSupportsActionsForRelatedArtifacts>(
          locator->get<DossierServicePrivate>(privateName));
    }
    return *location;
  };
  mainLocator.registerLazySingleton<core::LocationThatSupportsActionsForRelatedArtifacts>(
      [makeLocation] { return makeLocation(); }, core::kDossierRelatedArtifactsLocation);
  mainLocator.registerLazySingleton<DossierLocationThatSupportsActionsForRelatedArtifacts>(
      [makeLocation] { return makeLocation(); }, core::kDossierRelatedArtifactsLocation);
}

}  // namespace veltra::dossier
