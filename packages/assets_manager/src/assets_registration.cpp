#include "veltra/assets_manager/assets_service.h"
#include "veltra/assets_manager/ffmpeg_tools.h"
#include "veltra/assets_manager/folder_picker.h"
#include "veltra/assets_manager/views/asset_column_types.h"
#include "veltra/assets_manager/views/assets_views.h"
#include "veltra/platform/router/router.h"
#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/platform/http/http.h"
#include "veltra/core/shared/configs/device_id.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/core/shared/plugins/native_plugins.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/models/icon_data.h"
#include "veltra/persistence/database/database_connection/database_connector.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::assets_manager {

namespace {

core::Locale shownLocale(platform::locator::Locator& locator) {
  if (!locator.isRegistered<core::AppConfigurations>()) return core::Locale("en", "GB");
  return core::LocaleProvider::instance().resolve(locator.get<core::AppConfigurations>()->localeOrDefault());
}

class AssetsManagerLocalizationsDelegate final : public core::LocalizationsDelegate<AssetsManagerLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override {
    auto language = core::canonicalLanguageCode(locale.languageCode);
    return language == "en" || language == "pt";
  }
  Future<std::shared_ptr<const AssetsManagerLocalizations>> load(const core::Locale& locale) const override {
    return Future<std::shared_ptr<const AssetsManagerLocalizations>>::value(lookupAssetsManagerLocalizations(locale));
  }
};

Future<std::optional<Owner>> ownerOf(platform::locator::Locator* locator, Tsid id) {
  using authentication_controller::AuthenticationManagementService;
  const char* auth = AuthenticationManagementService::serviceName;
  if (!locator->isRegistered<AuthenticationManagementService>(auth)) co_return std::nullopt;
  auto user = co_await locator->get<AuthenticationManagementService>(auth)->getUser(id);
  if (!user) co_return std::nullopt;
  co_return Owner{user->id, user->firstName, user->lastName};
}

// The ids the identifier source has issued ("the backend's" while online) come from the persistence's generator.
std::shared_ptr<persistence::IdGenerator> idsOf(platform::locator::Locator& locator) {
  if (locator.isRegistered<persistence::IdGenerator>()) return locator.get<persistence::IdGenerator>();
  return nullptr;
}

}  // namespace

std::shared_ptr<AssetsManagerServicePrivate> AssetsManagerServicePrivate::instance(platform::locator::Locator& mainLocator) {
  const char* name = "assets_manager-private-service";
  if (mainLocator.isRegistered<AssetsManagerServicePrivate>(name)) return mainLocator.get<AssetsManagerServicePrivate>(name);
  auto* locator = &mainLocator;
  auto storage = std::make_shared<AssetsStorage>([locator] {
    return locator->get<persistence::DatabaseFileStorage>()->getUserBaseDir();
  });
  std::shared_ptr<ThumbnailGeneratorInterface> thumbnails;
  if (mainLocator.isRegistered<ThumbnailGeneratorInterface>()) thumbnails = mainLocator.get<ThumbnailGeneratorInterface>();
  std::shared_ptr<VideoProbe> probe;
  if (mainLocator.isRegistered<VideoProbe>()) probe = mainLocator.get<VideoProbe>();
  auto files = std::make_shared<PlatformAssetsHandler>(storage, thumbnails, probe);
  auto digest = std::make_shared<core::ContentDigest>();
  files->digest = [digest](std::string path) { return digest->computeSha256(std::move(path)); };

  AssetsManagerRepository::Dependencies deps;
  deps.executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(mainLocator));
  deps.mainLocator = locator;
  deps.broker = mainLocator.get<core::EventBroker>();
  deps.ids = idsOf(mainLocator);
  deps.files = files;
  if (mainLocator.isRegistered<artifacts_references::ReferencesService>()) {
    deps.references = mainLocator.get<artifacts_references::ReferencesService>();
  }
  deps.currentUserId = [locator] { return *locator->get<Tsid>("currentUserId"); };
  deps.deviceId = [locator] {
    return locator->isRegistered<core::DeviceId>() && locator->get<core::DeviceId>()->isLoaded()
               ? locator->get<core::DeviceId>()->id()
               : std::string();
  };
  deps.userById = [locator](Tsid id) { return ownerOf(locator, id); };
  deps.texts = [locator] { return lookupAssetsManagerLocalizations(shownLocale(*locator)); };
  deps.requests = std::make_shared<ServerRequests>(
      [locator]() -> std::shared_ptr<platform::http::HttpClient> {
        if (!locator->isRegistered<core::AuthenticatedHttpClientManager>(core::kAuthenticatedHttpClientName)) return nullptr;
        return locator->get<core::AuthenticatedHttpClientManager>(core::kAuthenticatedHttpClientName)->httpClient();
      },
      [locator]() -> std::shared_ptr<platform::http::HttpClient> {
        if (!locator->isRegistered<platform::http::HttpClient>(core::kUnauthenticatedHttpClientName)) return nullptr;
        return locator->get<platform::http::HttpClient>(core::kUnauthenticatedHttpClientName);
      });
  deps.isOnline = [locator] {
    return locator->isRegistered<core::ApplicationModes>() && locator->get<core::ApplicationModes>()->isOnline();
  };
  auto owner = [locator] {
    core::PreferenceOwner o;
    o.userId = *locator->get<Tsid>(core::kCurrentUserIdName);
    if (locator->isRegistered<Tsid>(core::tenantIdKeyForLocator)) o.tenantId = *locator->get<Tsid>(core::tenantIdKeyForLocator);
    return o;
  };
  deps.autoSyncEnabled = [locator, owner]() -> Future<bool> {
    if (!locator->isRegistered<core::UserPreferences>()) return Future<bool>::value(false);
    return locator->get<core::UserPreferences>()->getBool(kModuleName, "autoUpdate", owner()).then(
        [](std::optional<bool> v) { return v.value_or(false); });
  };
  deps.changeSyncMode = [locator, owner](bool on) -> Future<void> {
    if (!locator->isRegistered<core::UserPreferences>()) return Future<void>::value();
    return locator->get<core::UserPreferences>()->setBool(kModuleName, "autoUpdate", on, owner());
  };
  auto references = deps.references;
  auto repository = std::make_shared<AssetsManagerRepository>(std::move(deps));
  auto service = std::make_shared<AssetsManagerServicePrivate>(repository, references, mainLocator.get<core::EventBroker>());
  mainLocator.registerSingleton<AssetsManagerServicePrivate>(service, name);
  return service;
}

core::NavigationRailEntry assetsRailEntry(const core::Locale& locale) {
  core::NavigationRailEntry entry;
  entry.routeName = kAssetsRouteName;
  entry.id = kAssetsRailEntryId;
  entry.order = kAssetsRailEntryOrder;
  entry.type = core::NavigationRailEntryType::menu;
  entry.label = lookupAssetsManagerLocalizations(locale)->gallery();
  // Material "photo", outlined.
  entry.icon = core::IconData{0xE410, core::kOutlinedSymbolsFont, std::nullopt};
  entry.selectedIcon = entry.icon;
  return entry;
}

void registerPackage(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  // The gallery's route; the page is made when it is shown, the window's services being registered by then.
  auto storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  platform::router::Route page;
  page.path = kAssetsRoutePath;
  page.name = kAssetsRouteName;
  page.builder = [locator, storage](const platform::router::RouteState&) -> Gtk::Widget* {
    std::shared_ptr<platform::bloc::HydratedStorage> windowStorage = storage;
    if (locator->isRegistered<platform::bloc::HydratedStorage>()) {
      windowStorage = locator->get<platform::bloc::HydratedStorage>();
    }
    return buildAssetsGalleryView(AssetsManagerServicePrivate::instance(*locator), windowStorage, shownLocale(*locator));
  };
  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(platform::router::RouteList{std::move(page)}));
  mainLocator.registerLazySingleton<FolderPickerService>(
      []() -> std::shared_ptr<FolderPickerService> { return std::make_shared<FolderPickerServiceImpl>(); });
  // Videos are probed and their frames grabbed by the FFmpeg programs, each looked up once for the window.
  if (!mainLocator.isRegistered<platform::process::Programs>()) {
    mainLocator.registerSingleton<platform::process::Programs>(std::make_shared<platform::process::Programs>());
  }
  if (!mainLocator.isRegistered<ThumbnailGeneratorInterface>() || !mainLocator.isRegistered<VideoProbe>()) {
    auto programs = mainLocator.get<platform::process::Programs>();
    auto tools = std::make_shared<FfmpegTools>(programs->get("ffmpeg"), programs->get("ffprobe"));
    if (!mainLocator.isRegistered<ThumbnailGeneratorInterface>()) {
      mainLocator.registerSingleton<ThumbnailGeneratorInterface>(tools);
    }
    if (!mainLocator.isRegistered<VideoProbe>()) mainLocator.registerSingleton<VideoProbe>(tools);
  }
  auto shared = std::make_shared<std::shared_ptr<AssetsManagerService>>();
  auto make = [shared, locator] {
    if (!*shared) *shared = std::make_shared<AssetsManagerService>(AssetsManagerServicePrivate::instance(*locator));
    return *shared;
  };
  mainLocator.registerLazySingleton<core::BaseServiceWithArtifacts>([make] { return make(); },
                                                                   AssetsManagerServiceInterface::serviceName);
  mainLocator.registerLazySingleton<core::BaseService>([make] { return make(); },
                                                      AssetsManagerServiceInterface::serviceName);
  mainLocator.registerLazySingleton<AssetsManagerServiceInterface>([make] { return make(); });
  mainLocator.registerLazySingleton<core::ArtifactSubtypeResolver>(
      [make] { return make(); }, core::ArtifactSubtypeResolver::getInstanceName(kModuleName));

  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(core::Localization{
                       std::make_shared<AssetsManagerLocalizationsDelegate>(), kAssetsLocalizationsName}));

  // The rail entry, its label in the window's current language.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      mainLocator,
      [locator](core::LocatorViewContext) {
        return std::make_shared<core::NavigationRailEntry>(assetsRailEntry(shownLocale(*locator)));
      },
      kAssetsRailEntryId);
  // The chooser that other modules open.
  mainLocator.registerFactoryParam<AssetsChoiceResult, AssetsChoiceOptions, std::vector<Tsid>>(
      [locator](AssetsChoiceOptions options, std::vector<Tsid> preselected) {
        return std::make_shared<AssetsChoiceResult>(showAssetsChoiceView(
            std::move(options), std::move(preselected), AssetsManagerServicePrivate::instance(*locator),
            shownLocale(*locator)));
      },
      kAssetsChoiceViewName);
  // Then the column kinds of users' tables that hold images and videos, which open it.
  for (AssetType type : {AssetType::image, AssetType::video}) {
    auto column = std::make_shared<AssetsColumnType>(
        type, [locator] { return AssetsManagerServicePrivate::instance(*locator); },
        [locator] { return shownLocale(*locator); });
    mainLocator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(column, column->getLocatorInstanceName());
  }
}

}  // namespace veltra::assets_manager
