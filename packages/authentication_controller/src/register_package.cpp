#include "veltra/authentication_controller/registration.h"

#include "veltra/artifacts_references/references.h"
#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/authentication_controller/localizations.h"
#include "veltra/authentication_controller/profile_views.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/device_id.h"
#include "veltra/core/shared/http_client/auth_interceptors.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/plugins/native_plugins.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"
#include "veltra/authentication_controller/manage_artifact_permissions_screen.h"
#include "veltra/authentication_controller/management_views.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/platform/secrets/secret_store.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::authentication_controller {

using platform::async::Future;
namespace locator = platform::locator;

SessionHeadersProviderImpl::SessionHeadersProviderImpl(std::shared_ptr<AuthenticationService> service,
                                                       std::string deviceId, std::shared_ptr<core::EventBroker> broker)
    : service_(std::move(service)), deviceId_(std::move(deviceId)), broker_(std::move(broker)) {
  auto active = active_;
  subscription_ = broker_->subscribe(kModuleName, "session_headers_listener",
                                     core::eventTypes<core::LoggedInEvent, core::LoggedOutEvent>(), false)
                      .listen([active](core::EventPtr e) {
                        *active = dynamic_cast<const core::LoggedInEvent*>(e.get()) != nullptr;
                      });
}

SessionHeadersProviderImpl::~SessionHeadersProviderImpl() {
  if (subscription_) broker_->unsubscribe(kModuleName, "session_headers_listener");
}

core::SessionHeaders SessionHeadersProviderImpl::sessionHeaders() const {
  auto token = service_->accessToken();
  if (!*active_ || !token) return {};
  return {{"Authorization", "Bearer " + *token}, {"X-Device-Id", deviceId_}};
}

DatabaseSessionCredentialsProviderImpl::DatabaseSessionCredentialsProviderImpl(std::shared_ptr<AuthenticationService> service)
    : service_(std::move(service)) {}

Future<core::DatabaseSessionCredentials> DatabaseSessionCredentialsProviderImpl::getSessionCredentials() {
  using Result = Future<core::DatabaseSessionCredentials>;
  if (!service_->backendUser()) {
    logger_.severe("No user profile available");
    return Result::failWith(core::DatabaseSessionCredentialsNotAvailableException::noUserProfile());
  }
  if (!service_->dbEncryptionKey()) {
    logger_.severe("No database encryption key available");
    return Result::failWith(core::DatabaseSessionCredentialsNotAvailableException::noEncryptionKey());
  }
  return Result::value(core::DatabaseSessionCredentials{service_->backendUser()->id, *service_->dbEncryptionKey()});
}

void registerManagementServices(locator::Locator& l, std::weak_ptr<AuthenticationService> weak) {
  auto* main = &l;
  l.registerLazySingleton<AuthenticationManagementServicePrivate>(
      [main, weak] {
        AuthenticationManagementServicePrivate::Dependencies deps;
        deps.executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*main));
        auto local = std::make_shared<platform::tsid::TsidGenerator>();
        deps.newId = [main, local]() -> Future<Tsid> {
          if (main->isRegistered<persistence::IdGenerator>()) {
            return main->get<persistence::IdGenerator>()->getTsid(std::nullopt, false);
          }
          return Future<Tsid>::value(local->next());
        };
        deps.userProfile = [weak]() -> Future<std::optional<UserProfile>> {
          auto s = weak.lock();
          if (!s) return Future<std::optional<UserProfile>>::value(std::nullopt);
          return s->getUserProfile();
        };
        deps.identitySubject = [weak]() -> std::optional<std::string> {
          auto s = weak.lock();
          auto user = s ? s->currentUser() : std::nullopt;
          if (!user) return std::nullopt;
          return user->subject();
        };
        deps.isAdministrator = [weak] {
          auto s = weak.lock();
          return s && s->isAdministrator();
        };
        // The references service is asked at each use: it may be registered after this package.
        deps.artifactMetadata = [main](std::vector<Tsid> ids) -> Future<MetadataById> {
          if (!main->isRegistered<artifacts_references::ReferencesService>()) return Future<MetadataById>::value({});
          return main->get<artifacts_references::ReferencesService>()->getArtifactMetadataByArtifactCoordinateIds(std::move(ids));
        };
        deps.internalUsages = [main](std::vector<Tsid> ids) -> Future<std::map<Tsid, std::vector<Tsid>>> {
          using Result = Future<std::map<Tsid, std::vector<Tsid>>>;
          if (!main->isRegistered<artifacts_references::ReferencesService>()) return Result::value({});
          return main->get<artifacts_references::ReferencesService>()
              ->getArtifactsCoordinatesWithReferencesToArtifactCoordinateIdsAsSources(
                  std::move(ids), core::ArtifactReferenceType::moduleInternalUsage)
              .then([](std::map<Tsid, std::vector<persistence::ArtifactCoordinateDto>> found) {
                std::map<Tsid, std::vector<Tsid>> out;
                for (const auto& [source, list] : found) {
                  for (const auto& c : list) out[source].push_back(c.id);
                }
                return out;
              });
        };
        deps.locale = [main] {
          return main->isRegistered<core::AppConfigurations>() ? main->get<core::AppConfigurations>()->localeOrDefault()
                                                                : core::Locale("en", "GB");
        };
        if (main->isRegistered<core::EventBroker>()) deps.broker = main->get<core::EventBroker>();
        return std::make_shared<AuthenticationManagementServicePrivate>(std::move(deps));
      },
      kManagementPrivateName);
  l.registerLazySingleton<AuthenticationManagementService>(
      [main] {
        return std::make_shared<AuthenticationManagementServicePublic>(
            main->get<AuthenticationManagementServicePrivate>(kManagementPrivateName));
      },
      AuthenticationManagementService::serviceName);
  l.registerFactoryParam<Future<void>, Tsid, Tsid>(
      [main](Tsid coordinate, Tsid user) {
        auto service = main->get<AuthenticationManagementServicePrivate>(kManagementPrivateName);
        return std::make_shared<Future<void>>(service->createOwnerPermission(coordinate, user).then(
            [](persistence::ArtifactPermission) {}));
      },
      persistence::kCreatePermissionsName);
}

namespace {

core::Locale shownLocale(locator::Locator* main) {
  return main->isRegistered<core::AppConfigurations>() ? main->get<core::AppConfigurations>()->localeOrDefault()
                                                        : core::Locale("en", "GB");
}

// The management pages' container and their ways between each other: the one the navigation brings, or a new
// one that the page loads, which ends with the last page that holds it.
// The management page's tab last shown in a window.
struct ShownManagementTab {
  int index = 0;
};

ManagementContext managementContext(locator::Locator* main, const platform::router::RouteState& state) {
  ManagementContext context;
  if (const auto* given = std::any_cast<std::shared_ptr<AuthControllerInternalBloc>>(&state.extra)) context.bloc = *given;
  if (!context.bloc) {
    context.bloc = std::make_shared<AuthControllerInternalBloc>(
        main->get<AuthenticationManagementServicePrivate>(kManagementPrivateName));
    context.bloc->add<AuthControllerInternalInit>();
  }
  context.portuguese = core::canonicalLanguageCode(shownLocale(main).languageCode) == "pt";
  std::weak_ptr<AuthControllerInternalBloc> weak = context.bloc;
  auto open = [main, weak](const char* route) {
    return [main, weak, route](Tsid id) {
      auto bloc = weak.lock();
      if (!bloc || !main->isRegistered<platform::router::Router>()) return;
      main->get<platform::router::Router>()->pushNamed(route, {{"id", id.toString()}}, {}, bloc).ignore();
    };
  };
  context.openRole = open("authentication_controller-role");
  context.openGroup = open("authentication_controller-group");
  context.openUser = open("authentication_controller-user-profile");
  context.onBack = [main] {
    if (main->isRegistered<platform::router::Router>()) main->get<platform::router::Router>()->pop().ignore();
  };
  // One per window: the management page is built anew when a page over it goes back.
  if (!main->isRegistered<ShownManagementTab>()) main->registerSingleton<ShownManagementTab>(std::make_shared<ShownManagementTab>());
  context.shownTab = std::shared_ptr<int>(main->get<ShownManagementTab>(), &main->get<ShownManagementTab>()->index);
  return context;
}

Gtk::Widget* detailsPage(locator::Locator* main, const platform::router::RouteState& state, DetailsScreen::Kind kind) {
  auto id = state.pathParameters.find("id");
  if (id == state.pathParameters.end() || id->second.empty()) return Gtk::manage(new Gtk::Box());
  return Gtk::manage(new DetailsScreen(kind, id->second, managementContext(main, state)));
}

// The user profile of "/user-profile/:id", on the management screens' container when the navigation brings it.
Gtk::Widget* userProfilePage(locator::Locator* main, const platform::router::RouteState& state) {
  auto id = state.pathParameters.find("id");
  if (id == state.pathParameters.end() || id->second.empty()) return Gtk::manage(new Gtk::Box());
  auto parsed = ManageArtifactPermissionsScreen::parseId(id->second);
  if (!parsed) return Gtk::manage(new Gtk::Box());
  Tsid userId = *parsed;
  UserProfileContext context;
  context.management = main->get<AuthenticationManagementServicePrivate>(kManagementPrivateName);
  if (const auto* given = std::any_cast<std::shared_ptr<AuthControllerInternalBloc>>(&state.extra)) context.bloc = *given;
  if (!context.bloc) {
    context.bloc = std::make_shared<AuthControllerInternalBloc>(context.management);
    context.bloc->add<AuthControllerInternalInit>();
  }
  auto service = main->get<AuthenticationService>();
  context.changePinCode = [service](std::string current, std::string next, std::string confirmation) {
    return service->changePinCode(std::move(current), std::move(next), std::move(confirmation));
  };
  context.resetPinCode = [service](Tsid user) { return service->resetPinCode(user); };
  context.locale = main->isRegistered<core::AppConfigurations>() ? main->get<core::AppConfigurations>()->localeOrDefault()
                                                                  : core::Locale("en", "GB");
  context.l10n = lookupAuthenticationControllerLocalizations(context.locale);
  context.onBack = [main] {
    if (main->isRegistered<platform::router::Router>()) main->get<platform::router::Router>()->pop().ignore();
  };
  return Gtk::manage(new UserProfileScreen(userId, std::move(context)));
}

// The permissions of the artifact of "/manageArtifactPermissions/:artifactCoordinateId"; a module may bring the
// loader of the artifact's associated artifacts as the navigation's extra, or a container of its own to show.
Gtk::Widget* artifactPermissionsPage(locator::Locator* main, const platform::router::RouteState& state) {
  auto id = state.pathParameters.find("artifactCoordinateId");
  ManageArtifactPermissionsContext context;
  context.management = main->get<AuthenticationManagementServicePrivate>(kManagementPrivateName);
  if (const auto* bloc = std::any_cast<std::shared_ptr<AuthControllerManageArtifactPermissionsBloc>>(&state.extra)) {
    context.bloc = *bloc;
  } else if (const auto* given = std::any_cast<AssociatedArtifactsLoader>(&state.extra)) {
    context.associatedArtifactsLoader = *given;
  }
  core::Locale locale = main->isRegistered<core::AppConfigurations>()
                            ? main->get<core::AppConfigurations>()->localeOrDefault()
                            : core::Locale("en", "GB");
  context.portuguese = core::canonicalLanguageCode(locale.languageCode) == "pt";
  context.onBack = [main] {
    if (main->isRegistered<platform::router::Router>()) main->get<platform::router::Router>()->pop().ignore();
  };
  return Gtk::manage(new ManageArtifactPermissionsScreen(id == state.pathParameters.end() ? "" : id->second,
                                                         std::move(context)));
}

}  // namespace

void registerPackage(locator::Locator& l, AuthenticationPackageOptions options) {
  platform::router::Route management;
  management.path = "/auth-manager";
  management.name = "authentication_controller-auth-manager";
  management.builder = [main = &l](const platform::router::RouteState& state) -> Gtk::Widget* {
    return Gtk::manage(new AuthControllerManagementView(managementContext(main, state)));
  };
  platform::router::Route role;
  role.path = "/role/:id";
  role.name = "authentication_controller-role";
  role.builder = [main = &l](const platform::router::RouteState& state) {
    return detailsPage(main, state, DetailsScreen::Kind::role);
  };
  platform::router::Route group;
  group.path = "/group/:id";
  group.name = "authentication_controller-group";
  group.builder = [main = &l](const platform::router::RouteState& state) {
    return detailsPage(main, state, DetailsScreen::Kind::group);
  };
  platform::router::Route profile;
  profile.path = "/user-profile/:id";
  profile.name = "authentication_controller-user-profile";
  profile.builder = [main = &l](const platform::router::RouteState& state) { return userProfilePage(main, state); };
  platform::router::Route permissions;
  permissions.path = "/manageArtifactPermissions/:artifactCoordinateId";
  permissions.name = "authentication_controller-manageArtifactPermissions";
  permissions.builder = [main = &l](const platform::router::RouteState& state) {
    return artifactPermissionsPage(main, state);
  };
  l.registerSingleton<platform::router::RouteList>(std::make_shared<platform::router::RouteList>(
      platform::router::RouteList{std::move(management), std::move(profile), std::move(role), std::move(group),
                                  std::move(permissions)}));

  // The package's texts.
  l.registerSingleton<core::Localization>(
      std::make_shared<core::Localization>(core::Localization{
          std::make_shared<const AuthenticationControllerLocalizationsDelegate>(), "AuthenticationControllerLocalizations"}),
      "AuthenticationControllerLocalizations");

  auto broker = l.get<core::EventBroker>();
  auto manager = l.get<core::AuthenticatedHttpClientManager>(core::kAuthenticatedHttpClientName);
  auto modes = l.get<core::ApplicationModes>();
  std::shared_ptr<core::AppConfigurations> appConfigurations =
      l.isRegistered<core::AppConfigurations>() ? l.get<core::AppConfigurations>() : nullptr;
  auto store = options.secretStore ? options.secretStore : platform::secrets::makeLibsecretStore();
  std::string deviceId = options.deviceId ? options.deviceId()
                         : l.isRegistered<core::DeviceId>() ? l.get<core::DeviceId>()->id()
                                                            : std::string();
  std::shared_ptr<core::Vesk> vesk = l.isRegistered<core::Vesk>() ? l.get<core::Vesk>() : nullptr;

  // The identity provider's controller of this window.
  AuthControllerEnvironment env;
  env.opener = options.opener;
  env.bringWindowToFront = options.bringWindowToFront;
  env.locale = [appConfigurations] { return appConfigurations ? appConfigurations->localeOrDefault() : core::Locale("en", "GB"); };
  env.assets = options.assets;
  env.store = secretTokenStore(store);
  auto controller = AuthController::create(std::move(env));
  l.registerSingleton<AuthController>(controller);

  // The service, made on first use and started at once.
  std::weak_ptr<core::AuthenticatedHttpClientManager> weakManager = manager;
  l.registerLazySingleton<AuthenticationService>([=]() {
    AuthenticationServiceDependencies deps;
    deps.backend = std::make_shared<Backend>([weakManager]() -> std::shared_ptr<platform::http::HttpClient> {
      auto m = weakManager.lock();
      if (!m) throw AuthenticationException("The authenticated client is gone");
      return m->httpClient();
    });
    deps.authController = controller;
    deps.secretStore = store;
    deps.hasBackendConnectivity = [modes] { return modes->hasBackendConnectivity(); };
    deps.broker = broker;
    if (vesk) {
      deps.setLogUserId = [vesk](std::optional<std::string> id) {
        if (id) vesk->setUserId(*id);
        else vesk->resetUserId();
      };
      deps.setLogCustomData = [vesk](std::map<std::string, std::string> data) { vesk->setCustomData(data); };
    }
    auto service = AuthenticationService::create(std::move(deps));
    platform::async::unawaited(service->init());
    return service;
  });

  // The session's interceptors: identity and session headers with one renewal after a 401, then the refusal
  // of every request while offline.
  auto service = l.get<AuthenticationService>();
  std::weak_ptr<core::AuthenticatedHttpClientManager> managerRef = manager;
  auto clients = core::HttpClients::of(l);
  manager->addInterceptor(std::make_shared<core::AuthInterceptor>(
      service->tokenSource(deviceId), managerRef, [clients] { return clients->backendBaseUrl(); }));
  manager->addInterceptor(std::make_shared<core::ConnectivityInterceptor>([modes] { return modes->hasBackendConnectivity(); }));

  // What other modules read of the session, asked each time.
  std::weak_ptr<AuthenticationService> weak = service;
  l.registerFactory<std::int64_t>(
      [weak] {
        auto s = weak.lock();
        std::int64_t node = s && s->backendUser() ? s->backendUser()->tsidsGeneratorNodeId.value_or(0) : 0;
        return std::make_shared<std::int64_t>(node);
      },
      kTsidsGeneratorNodeIdName);
  l.registerFactory<platform::tsid::Tsid>(
      [weak] {
        auto s = weak.lock();
        return std::make_shared<platform::tsid::Tsid>(s && s->backendUser() ? s->backendUser()->id : platform::tsid::Tsid(-1));
      },
      core::kCurrentUserIdName);
  l.registerFactory<platform::tsid::Tsid>(
      [weak] {
        auto s = weak.lock();
        return std::make_shared<platform::tsid::Tsid>(s && s->selectedTenant() ? s->selectedTenant()->id : platform::tsid::Tsid(-1));
      },
      core::tenantIdKeyForLocator);
  l.registerSingleton<core::DatabaseSessionCredentialsProvider>(std::make_shared<DatabaseSessionCredentialsProviderImpl>(service));
  l.registerSingleton<core::SessionHeadersProvider>(std::make_shared<SessionHeadersProviderImpl>(service, deviceId, broker));
  registerManagementServices(l, weak);

  // The entry of the user menu, offered to administrators of the selected tenant only.
  core::LocatorRegistry::registerFactoryParamWithType<core::NavigationRailEntry>(
      l,
      [main = &l, weak](core::LocatorViewContext) -> std::shared_ptr<core::NavigationRailEntry> {
        auto s = weak.lock();
        if (!s || !s->isAdministrator()) return nullptr;
        return std::make_shared<core::NavigationRailEntry>(managementRailEntry(shownLocale(main)));
      },
      kManagementRailEntryId);
}

core::NavigationRailEntry managementRailEntry(const core::Locale& locale) {
  core::NavigationRailEntry entry;
  entry.routeName = "authentication_controller-auth-manager";
  entry.id = kManagementRailEntryId;
  entry.order = 5;
  entry.type = core::NavigationRailEntryType::menu;
  entry.label = lookupAuthenticationControllerLocalizations(locale)->texts().userManagement;
  // The "manage accounts" symbol.
  entry.icon = core::IconData{0xF02E, core::kOutlinedSymbolsFont, std::nullopt};
  entry.selectedIcon = core::IconData{0xF02E, core::kFilledSymbolsFont, std::nullopt};
  return entry;
}

}  // namespace veltra::authentication_controller
