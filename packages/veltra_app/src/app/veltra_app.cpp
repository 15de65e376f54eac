#include "app/veltra_app.h"

#include <glibmm/main.h>

#include "l10n/veltra_localizations.h"
#include "multi_window/bridges.h"
#include "routes/app_router.h"
#include "routes/rail_entries.h"
#include "routes/route_history.h"
#include "veltra/authentication_controller/auth_controller.h"
#include "veltra/authentication_controller/auth_screens.h"
#include "veltra/authentication_controller/authentication_service.h"
#include "veltra/authentication_controller/localizations.h"
#include "veltra/authentication_controller/module_permissions.h"
#include "veltra/authentication_controller/registration.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/app_flavor.h"
#include "veltra/core/shared/configs/app_version.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/http_requests/internet_connection_checker.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/registered_localizations.h"
#include "veltra/core/shared/services/keyboard_shortcuts_service.h"
#include "veltra/core/shared/services/session_end_keepers.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/events/transaction_refused_event.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/messaging/method_channel.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widgets/applications.h"
#include "widgets/root_view.h"
#include "widgets/shell_css.h"
#include "widgets/splash.h"
#include "widgets/synchronization_indicator.h"

namespace veltra::app {

using platform::ui::onIdleOnce;

namespace auth = authentication_controller;
namespace router = platform::router;
using auth::AuthStateKind;

namespace {

core::Locale shownLocale(platform::locator::Locator& l) {
  core::Locale locale("en", "GB");
  if (l.isRegistered<core::AppConfigurations>()) locale = l.get<core::AppConfigurations>()->localeOrDefault();
  return core::canonicalLanguageCode(locale.languageCode) == "pt" ? core::Locale("pt", "PT") : core::Locale("en", "GB");
}

bool databaseReady(platform::locator::Locator& l) {
  if (!l.isRegistered<persistence::DatabaseReadinessService>()) return true;
  return l.get<persistence::DatabaseReadinessService>()->isDatabaseReady();
}

// The login screen's hidden wipe: the session is already ending; everything this application keeps goes, then the
// process ends so that the next start begins from nothing. A failure leaves the screen as it is.
platform::async::Future<void> clearAllDataAndRestart(std::shared_ptr<auth::AuthenticationService> service,
                                                     std::shared_ptr<persistence::DatabaseConnections> connections,
                                                     std::function<void()> endProcess) {
  try {
    auth::ApplicationDataEraser eraser;
    eraser.clearPreferences = [] { return core::UserPreferences().clearAll(); };
    if (connections) eraser.deleteDatabases = [connections] { return connections->deleteAllDatabasesForReset(); };
    auto clearing = auth::AuthenticationService::clearApplicationData(service->secretStore(), std::move(eraser));
    co_await clearing;
    core::app_flavor::setUserLogLevel(std::nullopt);
    if (endProcess) endProcess();
  } catch (const std::exception& e) {
    platform::logging::Logger("LoginScreen").warning(std::string("Failed to restart application: ") + e.what());
  }
}

}  // namespace

VeltraApp::VeltraApp(VeltraAppOptions options) : options_(std::move(options)), locator_(options_.locator) {
  set_name("veltra-app");
  auto& l = *locator_;
  core::Locale locale = shownLocale(l);
  locale_ = locale;
  texts_ = lookupVeltraLocalizations(locale);
  loaded_ = std::make_shared<core::LoadedLocalizations>();
  loaded_->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
  // The modules' texts, which their keys' titles in the shortcuts help read.
  core::addRegisteredLocalizations(l, locale, loaded_);
  holder_.set_hexpand(true);
  holder_.set_vexpand(true);

  auto service = l.get<auth::AuthenticationService>();
  auto broker = l.get<core::EventBroker>();
  // The window's synchronisation state, from this view's creation to its end; others read it from the locator.
  syncEvents_ = std::make_shared<SynchronizationEventsNotifier>(broker);
  if (l.isRegistered<SynchronizationEventsNotifier>()) l.unregister<SynchronizationEventsNotifier>();
  l.registerSingleton<SynchronizationEventsNotifier>(syncEvents_);
  bloc_ = std::make_shared<auth::AuthControllerBloc>(auth::currentUserSourceOf(service), service, broker);
  if (l.isRegistered<core::SessionEndKeepers>()) bloc_->keepWorkWith(l.get<core::SessionEndKeepers>());
  if (l.isRegistered<core::InternetConnectionChecker>()) {
    connectivity_ = std::make_shared<auth::ConnectivityBloc>(l.get<core::InternetConnectionChecker>());
  }

  // The screens read their texts when they are built, so a change of language reaches the next page built.
  screens_ = std::make_shared<auth::AuthScreensContext>();
  auth::AuthScreensContext& screens = *screens_;
  screens.bloc = bloc_;
  screens.l10n = auth::lookupAuthenticationControllerLocalizations(locale);
  screens.connectivity = connectivity_;
  screens.assetPath = [](const std::string& asset) {
    return core::assetFile("packages/authentication_controller/assets/" + asset);
  };
  screens.tryForwardLogout = options_.tryForwardLogout;
  std::shared_ptr<core::ApplicationModes> modes =
      l.isRegistered<core::ApplicationModes>() ? l.get<core::ApplicationModes>() : nullptr;
  screens.backendReachable = [modes] { return modes && modes->isOnline(); };
  {
    std::shared_ptr<persistence::DatabaseConnections> connections;
    if (l.isRegistered<platform::locator::Locator>(persistence::kLocatorPersistenceName)) {
      auto p = persistence::locatorPersistence(l);
      if (p->isRegistered<persistence::DatabaseConnections>()) connections = p->get<persistence::DatabaseConnections>();
    }
    screens.clearAllData = [service, connections, endProcess = options_.endProcess] {
      platform::async::unawaited(clearAllDataAndRestart(service, connections, endProcess));
    };
  }
  auto context = screens_;

  ShellPages pages;
  pages.error = [this](const router::RouteState& s) { return errorPage(s); };
  pages.loading = [](const router::RouteState&) -> Gtk::Widget* { return Gtk::make_managed<SplashScreen>(); };
  pages.syncLoading = [this](const router::RouteState&) -> Gtk::Widget* {
    return withSyncIndicators(Gtk::make_managed<SplashScreen>());
  };
  pages.login = [context](const router::RouteState&) -> Gtk::Widget* { return Gtk::make_managed<auth::LoginScreen>(*context); };
  pages.enterPin = [context](const router::RouteState&) -> Gtk::Widget* {
    return Gtk::make_managed<auth::PinCodeEnterScreen>(*context);
  };
  pages.setPin = [context](const router::RouteState&) -> Gtk::Widget* { return Gtk::make_managed<auth::PinCodeSetScreen>(*context); };
  pages.noTenants = [context](const router::RouteState&) -> Gtk::Widget* {
    const auto& at = context->l10n->texts();
    return Gtk::make_managed<auth::MessageScreen>(*context, at.noAccessTitle, at.noAccessMessage, "no_tenants_back_to_login");
  };
  pages.unknownIdentity = [context](const router::RouteState&) -> Gtk::Widget* {
    const auto& at = context->l10n->texts();
    return Gtk::make_managed<auth::MessageScreen>(*context, at.accountNotSetUpTitle, at.accountNotSetUpMessage,
                                                  "unknown_identity_back_to_login");
  };
  pages.selectTenant = [context](const router::RouteState&) -> Gtk::Widget* {
    return Gtk::make_managed<auth::TenantSelectionScreen>(*context);
  };
  pages.applications = [this](const router::RouteState&) -> Gtk::Widget* {
    std::weak_ptr<bool> alive = alive_;
    auto* main = locator_.get();
    const bool portuguese = shownLocale(*main).languageCode == "pt";
    auto management = [main, alive]() -> std::shared_ptr<auth::AuthenticationManagementServicePrivate> {
      if (alive.expired() || !main->isRegistered<auth::AuthenticationManagementServicePrivate>(auth::kManagementPrivateName)) {
        return nullptr;
      }
      return main->get<auth::AuthenticationManagementServicePrivate>(auth::kManagementPrivateName);
    };
    return Gtk::make_managed<ApplicationsWidget>(
        getRailRoutes(*locator_), texts_->texts().applications,
        [this, alive](const std::string& name) {
          if (alive.expired()) return;
          platform::async::unawaited(router_->goNamed(name));
        },
        [management, portuguese](const std::string& key) -> Gtk::Widget* {
          return Gtk::make_managed<auth::ModulePermissionsButton>(management, portuguese, key);
        });
  };

  auto controller = l.isRegistered<auth::AuthController>() ? l.get<auth::AuthController>() : nullptr;
  auto* locator = locator_.get();
  auto bloc = bloc_;
  router_ = buildAppRouter(pages, l, [controller, locator, bloc](const router::RouteState& s) {
    GuardFacts facts;
    facts.identityProviderReady = controller && controller->didInit();
    facts.state = bloc->current();
    facts.matchedLocation = s.matchedLocation;
    facts.applications = getApplicationRoutes(*locator);
    facts.databaseReady = databaseReady(*locator);
    return facts;
  });
  routerListener_ = router_->addListener([this] { showCurrent(); });
  // The menu bar around the routed content.
  {
    std::weak_ptr<bool> alive = alive_;
    InWindowMenuOptions menu;
    menu.locale = locale;
    if (options_.menuBarPreference) menu.preference = *options_.menuBarPreference;
    else if (options_.windowService) menu.preference = menuBarPreferenceOf(options_.windowService->windowPreferences());
    else menu.preference = inMemoryMenuBarPreference();
    menu.popOutAvailable = [this, alive] { return !alive.expired() && popOutAvailable(); };
    menu.popOut = [this, alive] {
      if (alive.expired()) return;
      auto entries = popOutEntries(history_->stack(), history_->currentUri());
      if (!entries.empty()) options_.popOut(std::move(entries));
    };
    menuBar_ = Gtk::make_managed<InWindowMenuBar>(&holder_, std::move(menu));
    // The shortcut registry's bindings (help and the scopes' own) work across the whole window.
    if (l.isRegistered<core::KeyboardShortcutsService>()) {
      shortcuts_ = Gtk::make_managed<core::KeyboardShortcutsProvider>(l.get<core::KeyboardShortcutsService>(), loaded_);
      shortcuts_->add(*menuBar_);
      add(*shortcuts_);
    } else {
      add(*menuBar_);
    }
    syncListener_ = syncEvents_->addListener([this, alive](std::optional<core::SyncEvent>) {
      if (!alive.expired()) menuBar_->refreshAvailability();
    });
  }
  // The native menu's pop-out, sent by the executable on this window's messenger; handled on this window's loop.
  if (options_.messenger) {
    nativeMenu_ = std::make_shared<platform::messaging::MethodChannel>(options_.messenger, kNativeMenuChannel);
    auto loop = platform::async::Loop::current().ref();
    std::weak_ptr<bool> alive = alive_;
    nativeMenu_->setMethodCallHandler([this, alive, loop](const platform::messaging::MethodCall& call,
                                                          platform::messaging::MethodResult result) {
      // Every call is answered without a result; only "popOutCurrent" does something.
      result.success();
      if (call.method != "popOutCurrent") return;
      loop.post([this, alive] {
        if (!alive.expired()) menuBar_->popOutCurrentRoute();
      });
    });
  }
  history_ = RouteHistory::create();
  history_->attachToRouter(router_);
  if (l.isRegistered<RouteHistory>()) l.unregister<RouteHistory>();
  l.registerSingleton<RouteHistory>(history_);
  // Modules move between their own routes through the window's router.
  if (l.isRegistered<router::Router>()) l.unregister<router::Router>();
  l.registerSingleton<router::Router>(router_);

  // The guard runs again on the sign-in states that no broker event follows, and on the session's broker events.
  std::weak_ptr<bool> alive = alive_;
  installMultiWindowWiring();
  stateSubscription_ = bloc_->stream().listen([this, alive](auth::AuthStateRef state) {
    if (alive.expired()) return;
    onSignInState(state->kind);
    showEndSessionWait(*state);
    if (refreshesForAuthState(state->kind)) refresh();
    else refreshShell();
    menuBar_->refreshAvailability();
  });
  refreshSubscription_ =
      broker
          ->subscribe("Core", "SessionRefreshListenable",
                      core::eventTypes<core::LoggedInEvent, core::PinCodeUpdatedEvent, core::LoggedOutEvent, core::SyncAppEvent>())
          .listen([this, alive](core::EventPtr e) {
            if (alive.expired()) return;
            if (auto* sync = dynamic_cast<const core::SyncAppEvent*>(e.get()); sync && sync->payload != core::SyncEvent::unlock) return;
            refresh();
          });

  // A landing held on the synchronisation's loading page until the database is ready moves on when it opens: an
  // offline unlock by PIN opens it without any of the events above.
  if (l.isRegistered<platform::locator::Locator>(persistence::kLocatorPersistenceName)) {
    auto p = persistence::locatorPersistence(l);
    if (p->isRegistered<persistence::DatabaseConnections>()) {
      databaseOpenSubscription_ = p->get<persistence::DatabaseConnections>()->stream().listen(
          [this, alive](persistence::DatabaseStatus status) {
            if (!alive.expired() && status == persistence::DatabaseStatus::open) refresh();
          });
    }
  }

  // Back online: the backend's configuration again, the identity provider set up with it (a first start offline
  // could not reach it) and the guard run again, so sign-in becomes possible without a restart.
  modeSubscription_ =
      broker->subscribe("Veltra", "VeltraAppState", core::eventTypes<core::ApplicationModeEvent, core::SyncAppEvent>())
          .listen([this, alive](core::EventPtr e) {
            if (alive.expired()) return;
            const auto* mode = dynamic_cast<const core::ApplicationModeEvent*>(e.get());
            if (!mode || !mode->payload || mode->payload->appStatus != core::ApplicationMode::online) return;
            reloadWhenOnline();
          });

  // Before anyone signs in the application mode never turns online, so a first start without a network would keep
  // sign-in unavailable: the backend answering again does the same while the identity provider is not set up.
  if (controller && l.isRegistered<core::InternetConnectionChecker>()) {
    connectionSubscription_ = l.get<core::InternetConnectionChecker>()->connectivityStream().listen(
        [this, alive, controller](core::ConnectionStatus status) {
          if (alive.expired() || status != core::ConnectionStatus::available || controller->didInit()) return;
          reloadWhenOnline();
        });
  }

  // The language chosen in this window (or another) rebuilds what shows, after the chooser's own click is over.
  if (l.isRegistered<core::AppConfigurations>()) {
    configurations_ = l.get<core::AppConfigurations>();
    localeListener_ = configurations_->addListener([this, alive] {
      if (alive.expired() || shownLocale(*locator_) == locale_) return;
      onIdleOnce([this, alive] {
        if (!alive.expired()) applyLocale();
      });
    });
  }
  if (options_.isSecondary) bloc_->add<auth::AuthControllerRestoreSession>(options_.hostUnlocked);
  else bloc_->add<auth::AuthControllerValidateSession>();
  platform::async::unawaited(router_->go(options_.initialRoute.value_or(kApplicationsPath)));
  show_all();
}

VeltraApp::~VeltraApp() {
  alive_.reset();
  if (endSessionDialog_) endSessionDialog_->hide();
  if (configurations_) configurations_->removeListener(localeListener_);
  if (nativeMenu_) nativeMenu_->setMethodCallHandler(nullptr);
  if (options_.windowService) options_.windowService->sessionUnlocked = nullptr;
  for (auto& [name, subscription] : windowSubscriptions_) {
    locator_->get<core::EventBroker>()->unsubscribe("Veltra", name);
    subscription.cancel().ignore();
  }
  if (databaseSubscription_) databaseSubscription_->cancel().ignore();
  if (databaseOpenSubscription_) databaseOpenSubscription_->cancel().ignore();
  if (router_) router_->removeListener(routerListener_);
  if (locator_->isRegistered<RouteHistory>() && locator_->get<RouteHistory>() == history_) {
    locator_->unregister<RouteHistory>();
  }
  if (locator_->isRegistered<router::Router>() && locator_->get<router::Router>() == router_) {
    locator_->unregister<router::Router>();
  }
  if (syncEvents_) {
    syncEvents_->dispose();
    if (locator_->isRegistered<SynchronizationEventsNotifier>() &&
        locator_->get<SynchronizationEventsNotifier>() == syncEvents_) {
      locator_->unregister<SynchronizationEventsNotifier>();
    }
  }
  if (stateSubscription_) stateSubscription_->cancel().ignore();
  if (refreshSubscription_) {
    locator_->get<core::EventBroker>()->unsubscribe("Core", "SessionRefreshListenable");
    refreshSubscription_->cancel().ignore();
  }
  if (connectionSubscription_) connectionSubscription_->cancel().ignore();
  if (modeSubscription_) {
    locator_->get<core::EventBroker>()->unsubscribe("Veltra", "VeltraAppState");
    modeSubscription_->cancel().ignore();
  }
  if (bloc_) bloc_->close().ignore();
  if (connectivity_) connectivity_->close().ignore();
}

namespace {
// The first entry is gone to, every further one pushed over it.
platform::async::Future<void> goInOrder(std::shared_ptr<router::Router> router, std::vector<RouteEntry> entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto going = i == 0 ? router->go(entries[i].uri, entries[i].extra) : router->push(entries[i].uri, entries[i].extra);
    co_await going;
  }
}

std::shared_ptr<persistence::DatabaseConnections> connectionsOf(platform::locator::Locator& l) {
  if (!l.isRegistered<platform::locator::Locator>(persistence::kLocatorPersistenceName)) return nullptr;
  auto p = persistence::locatorPersistence(l);
  return p->isRegistered<persistence::DatabaseConnections>() ? p->get<persistence::DatabaseConnections>() : nullptr;
}

// After a 0 ms timer rather than the next frame (nothing shown waits for that frame) and once the database is open;
// nothing when the view went in between.
platform::async::Future<void> reopenAfterUnlock(std::weak_ptr<bool> alive, std::shared_ptr<router::Router> router,
                                                std::shared_ptr<persistence::DatabaseConnections> connections,
                                                std::vector<RouteEntry> entries) {
  auto frame = platform::async::delay(std::chrono::milliseconds(0));
  co_await frame;
  if (alive.expired()) co_return;
  if (connections) {
    auto open = connections->whenOpen();
    co_await open;
  }
  if (alive.expired()) co_return;
  auto going = goInOrder(router, std::move(entries));
  co_await going;
}
}  // namespace

core::Locale VeltraApp::locale() const { return shownLocale(*locator_); }

void VeltraApp::showEndSessionWait(const auth::AuthControllerState& state) {
  bool waiting = state.kind == AuthStateKind::authenticated && state.endingInBrowser;
  if (waiting && !endSessionDialog_) {
    endSessionDialog_ = std::make_unique<auth::EndSessionWaitDialog>(*this, *screens_, state);
  } else if (!waiting && endSessionDialog_) {
    endSessionDialog_->hide();
    endSessionDialog_.reset();
  }
}

void VeltraApp::applyLocale() {
  core::Locale locale = shownLocale(*locator_);
  if (locale == locale_) return;
  locale_ = locale;
  texts_ = lookupVeltraLocalizations(locale);
  loaded_->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
  core::addRegisteredLocalizations(*locator_, locale, loaded_);
  screens_->l10n = auth::lookupAuthenticationControllerLocalizations(locale);
  menuBar_->setLocale(locale);
  // The shell (rail, indicators) and the page are built again in the new language, on the same route.
  if (root_) {
    root_->rail().stopListening();
    root_ = nullptr;
    replacePage(nullptr);
  }
  showCurrent();
}

std::vector<RouteEntry> VeltraApp::routeStack() const { return history_ ? history_->stack() : std::vector<RouteEntry>{}; }

void VeltraApp::openEntries(std::vector<RouteEntry> entries) {
  platform::async::unawaited(goInOrder(router_, std::move(entries)));
}

void VeltraApp::onSignInState(auth::AuthStateKind kind) {
  lockCycle_->onState(kind);
  if (options_.windowService) options_.windowService->refreshPopOutAvailability(kind == AuthStateKind::authenticated);
}

void VeltraApp::installMultiWindowWiring() {
  auto broker = locator_->get<core::EventBroker>();
  std::weak_ptr<bool> alive = alive_;
  LockCycle::Hooks hooks;
  hooks.currentStack = [this] { return routeStack(); };
  hooks.resetStack = [this] {
    if (history_) history_->resetStack();
  };
  auto service = options_.windowService;
  hooks.storage = [service]() -> core::MultiWindowHydratedStorage* { return service ? service->hydratedStorage().get() : nullptr; };
  hooks.restore = [this, alive](std::vector<RouteEntry> entries) {
    if (alive.expired()) return;
    platform::async::unawaited(reopenAfterUnlock(alive, router_, connectionsOf(*locator_), std::move(entries)));
  };
  lockCycle_ = std::make_unique<LockCycle>(std::move(hooks));
  if (!service) return;

  auto subscribe = [&](const char* name, std::vector<std::type_index> types, std::function<void(const core::EventPtr&)> handle) {
    auto stream = broker->subscribe("Veltra", name, std::move(types));
    windowSubscriptions_.emplace_back(name, stream.listen([alive, handle](core::EventPtr e) {
      if (!alive.expired()) handle(e);
    }));
  };
  bool secondary = options_.isSecondary;
  // Another window locked or unlocked the session. A secondary window takes an unlock only from the main window;
  // the main window takes a secondary's and passes it on to the others.
  subscribe("multi-window-peer-lock",
            core::eventTypes<core::PeerLockedEvent, core::PeerUnlockedEvent, PeerUnlockedByHostEvent>(),
            [this, secondary, broker](const core::EventPtr& e) {
              if (core::isA<core::PeerLockedEvent>(*e)) {
                bloc_->add<auth::AuthControllerLockFromPeer>();
                return;
              }
              bool fromHost = !secondary || core::isA<PeerUnlockedByHostEvent>(*e);
              bloc_->add<auth::AuthControllerUnlockFromPeer>(fromHost);
              if (!secondary) broker->publish<core::UserUnlockedEvent>();
            });
  // The main window's synchronisation holds pop-outs back between its "lock" and "unlock".
  subscribe("multi-window-sync-lock", core::eventTypes<core::SyncAppEvent>(), [this, service](const core::EventPtr& e) {
    const auto* sync = dynamic_cast<const core::SyncAppEvent*>(e.get());
    if (!sync || !sync->payload) return;
    if (*sync->payload == core::SyncEvent::lock) synchronising_ = true;
    else if (*sync->payload == core::SyncEvent::unlock) synchronising_ = false;
    else return;
    service->refreshPopOutAvailability(bloc_->current().kind == AuthStateKind::authenticated);
  });
  if (!secondary) {
    subscribe("multi-window-peer-logout-request", core::eventTypes<core::PeerLogoutRequestedEvent>(),
              [this](const core::EventPtr&) { bloc_->add<auth::AuthControllerLogout>(); });
    subscribe("multi-window-logout", core::eventTypes<core::UserLoggedOutEvent>(), [service](const core::EventPtr&) {
      platform::async::unawaited(service->closeAllSecondaryWindows());
    });
    // A change the backend refused is not kept: the user is told, in one line, instead of finding it gone.
    subscribe("transaction-refused", core::eventTypes<persistence::TransactionRefusedEvent>(),
              [this](const core::EventPtr&) {
                try {
                  core::FloatingSnackBar::showWithType(*this, texts_->texts().changeRefused, core::SnackBarType::error);
                } catch (const std::logic_error&) {
                  core::FloatingSnackBar::showWithTypeGlobal(texts_->texts().changeRefused);
                }
              });
    auto bloc = bloc_;
    service->sessionUnlocked = [bloc] { return bloc->current().kind == AuthStateKind::authenticated; };
    return;
  }
  // The handed-over routes, the first time the database is open.
  if (!options_.initialRoute || options_.initialEntries.empty()) return;
  auto connections = connectionsOf(*locator_);
  if (!connections) return;
  databaseSubscription_ = connections->stream().listen([this, alive](persistence::DatabaseStatus status) {
    if (alive.expired() || status != persistence::DatabaseStatus::open || initialRoutesOpened_) return;
    initialRoutesOpened_ = true;
    std::vector<RouteEntry> entries;
    for (const auto& e : options_.initialEntries) {
      entries.push_back({e.uri, e.extra ? std::any(*e.extra) : std::any()});
    }
    openEntries(std::move(entries));
  });
}

bool VeltraApp::popOutAvailable() const {
  return options_.popOut && bloc_->current().kind == AuthStateKind::authenticated && !syncEvents_->locked();
}

std::string VeltraApp::location() const {
  const auto& current = router_->current();
  return current ? current->state.uri : std::string();
}

namespace {

platform::async::Future<void> reloadConfigurationAndProvider(std::shared_ptr<core::ConfigurationsService> configurations,
                                                             std::shared_ptr<auth::AuthController> controller) {
  const platform::logging::Logger logger("Veltra");
  if (configurations) {
    std::optional<std::string> failure;
    try {
      co_await configurations->loadRemote();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (failure) logger.warning("Could not reload the remote configuration", failure);
  }
  if (!configurations || !controller || !configurations->hasConfig("idp")) co_return;
  std::optional<std::string> failure;
  try {
    auto options = auth::AuthControllerOptions::fromMap(configurations->getConfigs("idp"));
    co_await controller->initializeWithOptions(std::move(options));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) logger.severe("Could not set up the identity provider", failure);
}

}  // namespace

void VeltraApp::reloadWhenOnline() {
  // One reload at a time; an online event during one asks for one more after it.
  if (reloading_) {
    reloadAgain_ = true;
    return;
  }
  reloading_ = true;
  auto& l = *locator_;
  auto configurations = l.isRegistered<core::ConfigurationsService>() ? l.get<core::ConfigurationsService>() : nullptr;
  auto controller = l.isRegistered<auth::AuthController>() ? l.get<auth::AuthController>() : nullptr;
  std::weak_ptr<bool> alive = alive_;
  platform::async::unawaited([](VeltraApp* self, std::weak_ptr<bool> alive, std::shared_ptr<core::ConfigurationsService> c,
                                std::shared_ptr<auth::AuthController> a) -> platform::async::Future<void> {
    co_await reloadConfigurationAndProvider(std::move(c), std::move(a));
    if (alive.expired()) co_return;
    self->reloading_ = false;
    self->refresh();
    if (self->reloadAgain_) {
      self->reloadAgain_ = false;
      self->reloadWhenOnline();
    }
  }(this, alive, std::move(configurations), std::move(controller)));
}

void VeltraApp::refresh() {
  if (router_->current()) router_->refresh();
  refreshShell();
}

void VeltraApp::refreshShell() {
  if (root_) {
    root_->rail().setEntries(getMenuRoutes(*locator_));
    // A reloaded configuration may bring another idle time-out.
    root_->refreshIdleTimeout();
  }
}

void VeltraApp::replacePage(Gtk::Widget* page) {
  if (page_) discardWidget(page_);
  page_ = page;
  if (page_) {
    page_->set_hexpand(true);
    page_->set_vexpand(true);
    holder_.pack_start(*page_, true, true);
    page_->show_all();
  }
}

void VeltraApp::showCurrent() {
  const auto& current = router_->current();
  if (!current) return;
  const router::RouteMatch& match = *current;
  if (!match.matched()) {
    root_ = nullptr;
    replacePage(notFoundPage());
    return;
  }
  if (!insideShell(match)) {
    root_ = nullptr;
    Gtk::Widget* page = match.buildPage();
    replacePage(page ? page : Gtk::make_managed<Gtk::Box>());
    return;
  }
  if (!root_) {
    RailContext rail;
    rail.locator = locator_.get();
    rail.texts = texts_;
    rail.endSessionLabel = auth::lookupAuthenticationControllerLocalizations(shownLocale(*locator_))->texts().endSession;
    rail.version = core::AppVersion::instance().version();
    std::weak_ptr<bool> alive = alive_;
    rail.onDestinationSelected = [this, alive](std::size_t index) {
      if (alive.expired()) return;
      auto menu = root_ ? root_->rail().entries() : std::vector<core::NavigationRailEntry>{};
      std::string name = index < menu.size() ? menu[index].routeName : std::string(kErrorRouteName);
      platform::async::unawaited(router_->goNamed(name));
    };
    rail.onEndSession = [this, alive] {
      if (alive.expired()) return;
      if (options_.tryForwardLogout && options_.tryForwardLogout()) return;
      bloc_->add<auth::AuthControllerLogout>();
    };
    rail.where = [this] {
      RailSelectionInput in;
      const auto& now = router_->current();
      if (!now) return in;
      for (const auto& m : now->chain) {
        if (m.route && m.route->name) in.activeRouteNames.push_back(*m.route->name);
      }
      if (const auto& shown = router_->configuration(); shown && !shown->pushed.empty()) {
        for (const auto& m : shown->base.chain) {
          if (m.route && m.route->name) in.baseRouteNames.push_back(*m.route->name);
        }
      }
      in.currentPath = now->state.matchedLocation;
      auto r = router_;
      in.pathOf = [r](const std::string& name) -> std::optional<std::string> {
        try {
          return r->namedLocation(name);
        } catch (const std::exception&) {
          return std::nullopt;
        }
      };
      return in;
    };
    std::shared_ptr<const core::ConfigurationsService> configurations =
        locator_->isRegistered<core::ConfigurationsService>() ? locator_->get<core::ConfigurationsService>() : nullptr;
    auto idleTimeout = [configurations]() -> std::chrono::milliseconds { return lockTimeout(configurations.get()); };
    auto bloc = bloc_;
    root_ = Gtk::make_managed<RootWidget>(std::move(rail), idleTimeout, [bloc, alive] {
      if (!alive.expired()) bloc->add<auth::AuthControllerLock>();
    }, loaded_);
    replacePage(withSyncIndicators(root_));
    root_->rail().setEntries(getMenuRoutes(*locator_));
  }
  root_->setPage(match.buildPage());
  root_->rail().updateSelection();
}

Gtk::Widget* VeltraApp::withSyncIndicators(Gtk::Widget* page) {
  SynchronizationIndicatorOptions o;
  o.notifier = syncEvents_;
  o.locale = locale_;
  if (locator_->isRegistered<core::ApplicationModes>()) o.modes = locator_->get<core::ApplicationModes>();
  return Gtk::make_managed<SynchronizationIndicatorProvider>(page, std::move(o));
}

Gtk::Widget* VeltraApp::errorPage(const router::RouteState& state) {
  core::GenericMessageScreenOptions o;
  auto kind = state.queryParameters.find(kErrorKindParameter);
  const auto& t = texts_->texts();
  if (kind != state.queryParameters.end() && kind->second == kErrorKindNoConnection) {
    o.title = t.oops;
    o.message = t.checkInternetConnection;
  } else if (kind != state.queryParameters.end() && kind->second == kErrorKindNotFound) {
    o.title = t.oops;
    o.message = t.pageNotFound;
  }
  auto* screen = Gtk::make_managed<core::GenericMessageScreen>(o, *loaded_);
  screen->set_name("veltra-error-page");
  return screen;
}

Gtk::Widget* VeltraApp::notFoundPage() {
  core::GenericMessageScreenOptions o;
  const auto& t = texts_->texts();
  o.title = t.oops;
  o.message = t.pageNotFound;
  o.actionLabel = t.homepage;
  o.actionKey = "veltra_not_found_homepage";
  std::weak_ptr<bool> alive = alive_;
  o.onAction = [this, alive] {
    if (!alive.expired()) platform::async::unawaited(router_->goNamed(kApplicationsRouteName));
  };
  auto* screen = Gtk::make_managed<core::GenericMessageScreen>(o, *loaded_);
  screen->set_name("veltra-not-found-page");
  return screen;
}

}  // namespace veltra::app
