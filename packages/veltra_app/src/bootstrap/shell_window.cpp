#include "bootstrap/shell_window.h"

#include <glibmm/main.h>
#include <gtkmm/container.h>
#include <gtkmm/window.h>

#include "app/veltra_app.h"
#include "bootstrap/logging_setup.h"
#include "bootstrap/window_management.h"
#include "l10n/veltra_localizations.h"
#include "multi_window/export_windows.h"
#include "multi_window/service.h"
#include "veltra/match_analysis/video_export_window.h"
#include "routes/rail_entries.h"
#include "veltra/authentication_controller/auth_controller.h"
#include "veltra/core/shared/configs/app_flavor.h"
#include "veltra/core/shared/configs/app_version.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/configs/device_id.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/http_requests/internet_connection_checker.h"
#include "veltra/core/shared/interfaces/window_access.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/plugins/native_plugins.h"
#include "veltra/core/shared/services/session_end_keepers.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/embedding/first_screen.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widgets/shell_css.h"
#include "widgets/splash.h"
#include "app_update/app_update.h"
#include "veltra/platform/secrets/secret_store.h"

namespace veltra::app {

using platform::ui::onIdleOnce;

using platform::async::Future;
namespace logging = platform::logging;

std::shared_ptr<ShellWindow> ShellWindow::create(ShellEnvironment environment) {
  auto self = std::shared_ptr<ShellWindow>(new ShellWindow(std::move(environment)));
  // The window the shell's views are in, for the services that open dialogs over it; none once detached.
  std::weak_ptr<ShellWindow> weak = self;
  self->locator_->registerSingleton<core::WindowAccess>(std::make_shared<core::WindowAccess>([weak]() -> Gtk::Window* {
    auto shell = weak.lock();
    if (!shell || !shell->env_.root) return nullptr;
    return dynamic_cast<Gtk::Window*>(shell->env_.root->get_toplevel());
  }));
  return self;
}

ShellWindow::ShellWindow(ShellEnvironment environment)
    : env_(std::move(environment)),
      locator_(std::make_shared<platform::locator::Locator>()),
      windows_(std::make_unique<WindowManagement>(env_.messenger)) {}

ShellWindow::~ShellWindow() { detach(); }

namespace {
// The container may destroy the view first (when the window goes); the shell forgets it then.
void* forgetView(void* data) {
  auto* self = static_cast<ShellWindow*>(data);
  self->viewDestroyed();
  return nullptr;
}

// This installation's device id, loaded, in the window's locator.
Future<void> loadDeviceId(platform::locator::Locator& l) {
  auto deviceId = core::DeviceId::create();
  auto loading = deviceId->loadDeviceId();
  co_await loading;
  l.registerSingleton<core::DeviceId>(deviceId);
}

// The menu's pop-out: the window service opens the entries in a new window (through the main window from a
// secondary one).
std::function<void(std::vector<RouteHistoryEntry>)> popOutThrough(std::shared_ptr<WindowService> service) {
  std::weak_ptr<WindowService> weak = service;
  return [weak](std::vector<RouteHistoryEntry> entries) {
    if (auto s = weak.lock()) platform::async::unawaited(s->popOutCurrent(std::move(entries)));
  };
}
}  // namespace

void ShellWindow::viewDestroyed() {
  view_ = nullptr;
  app_ = nullptr;
}

void ShellWindow::detach() {
  if (view_) {
    view_->remove_destroy_notify_callback(this);
    if (env_.root && view_->get_parent() == env_.root) env_.root->remove(*view_);
  }
  view_ = nullptr;
  app_ = nullptr;
  env_.root = nullptr;
}

void ShellWindow::show(Gtk::Widget* view) {
  if (!env_.root) return;
  if (view_) {
    view_->remove_destroy_notify_callback(this);
    discardWidget(view_);  // a removed view would live on (the splash's pulse with it)
  }
  view_ = view;
  app_ = dynamic_cast<VeltraApp*>(view);
  view_->add_destroy_notify_callback(this, forgetView);
  env_.root->add(*view_);
  view_->show_all();
  // The root view shows the window with its first page (app_router.cpp).
  if (!dynamic_cast<SplashScreen*>(view_) && !app_) showWindow();
}

void ShellWindow::showWindow() {
  if (env_.root) platform::embedding::showWindowAwaitingItsScreen(GTK_WIDGET(env_.root->gobj()));
}

void ShellWindow::showStartupFailure() {
  core::Locale locale("en", "GB");
  auto texts = lookupVeltraLocalizations(locale);
  core::LoadedLocalizations loaded;
  loaded.add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
  core::GenericMessageScreenOptions o;
  o.title = texts->texts().oops;
  o.message = texts->texts().checkInternetConnection;
  auto* screen = Gtk::make_managed<core::GenericMessageScreen>(o, loaded);
  screen->set_name("veltra-startup-failure");
  show(screen);
}

Future<void> ShellWindow::runMainWindow(std::shared_ptr<ShellWindow> self) {
  logging::Logger logger("Veltra");
  auto& l = *self->locator_;
  std::shared_ptr<core::Vesk> vesk;
  if (self->env_.nativeLogging) {
    vesk = std::make_shared<core::Vesk>(self->env_.messenger);
    l.registerSingleton<core::Vesk>(vesk);
  }
  setupLogging(vesk);
  try {
    // 1. The native logger learns the application.
    if (vesk) vesk->initialize();
    // 2. The executable let this process start only as the first instance.
    logging::Logger("SingleInstanceService").fine("First instance initialized successfully");
    // 3, 4. Title and close interception.
    std::string flavour(core::app_flavor::buildFlavourName());
    auto title = self->windows_->setTitle(core::appTitle(flavour));
    co_await title;
    std::weak_ptr<ShellWindow> weak = self;
    self->windows_->setCloseListener([weak] {
      if (auto s = weak.lock()) platform::async::unawaited(s->onWindowClose());
    });
    auto prevent = self->windows_->setPreventClose(true);
    co_await prevent;
    // 5. The splash screen.
    self->show(Gtk::make_managed<SplashScreen>());
    // The keyring's answer (step 12) takes a few round trips to its daemon: asked now, beside the steps between.
    auto keyringAsked = askKeyringState(self);
    // 6-8. The unauthenticated client, the version and the configuration.
    auto loading = loadConfiguration(self);
    auto configurations = co_await loading;
    auto client = l.get<platform::http::HttpClient>("UnauthenticatedHttpClient");
    // 9. The update gate; while its view shows, the window's close request is the gate's.
    AppUpdateGateHost gate;
    gate.show = [weak](Gtk::Widget* view) {
      if (auto s = weak.lock()) s->show(view);
    };
    gate.showSplash = [weak] {
      if (auto s = weak.lock()) s->show(Gtk::make_managed<SplashScreen>());
    };
    gate.preferences = std::make_shared<core::UserPreferences>();
    gate.opener = self->env_.urlOpener;
    gate.interceptClose = [weak](std::function<void()> handler) {
      if (auto s = weak.lock()) s->closeOverride_ = std::move(handler);
    };
    gate.closeWindow = [weak] {
      if (auto s = weak.lock()) platform::async::unawaited(closeAndExit(s));
    };
    std::optional<nlohmann::json> versionEntry;
    if (configurations->hasConfig("appVersion")) versionEntry = configurations->getConfigs("appVersion");
    auto gating = runAppUpdateGate(versionEntry, core::AppVersion::instance().version(), std::move(gate));
    bool proceed = co_await gating;
    if (!proceed) co_return;
    // 10. The first status check.
    std::weak_ptr<core::ConfigurationsService> weakConfig = configurations;
    core::InternetConnectionCheckerImp::BackendConfig backend = [weakConfig]() -> nlohmann::json {
      auto c = weakConfig.lock();
      return c && c->hasConfig("backend") ? c->getConfigs("backend") : nlohmann::json::object();
    };
    auto checking = core::InternetConnectionCheckerImp::init(client, backend);
    core::ConnectionStatus status = co_await checking;
    // 11. This installation's device id.
    auto loadingId = loadDeviceId(l);
    co_await loadingId;
    // 13, 14. Every package, in its order; several registrations of one type are told apart by name.
    l.setAllowMultipleUnnamed(true);
    RegistrationOptions options;
    options.role = core::WindowRole::host;
    options.startupStatus = status;
    // Filter values read from stored JSON find their resolvers in this window's locator, on its loop.
    persistence::data_sources::FilterValueServices::install(self->locator_);
    options.authentication = self->env_.authentication;
    if (!options.authentication.bringWindowToFront) {
      options.authentication.bringWindowToFront = [weak] {
        if (auto s = weak.lock()) platform::async::unawaited(s->windows_->focus());
      };
    }
    auto configuring = configureDependencies(l, options, self->env_.packages);
    self->registered_ = co_await configuring;
    // 12. The identity provider, once its package has made the window's client. Its first read of the keyring
    // may make the desktop ask for the keyring's password, so the splash says why first.
    auto noticing = noticeKeyring(self, std::move(keyringAsked));
    co_await noticing;
    auto identity = setUpIdentityProvider(self);
    co_await identity;
    // 15. The grid's rail entry.
    registerVeltraRailRoutes(l);
    // 16.
    std::string version = core::AppVersion::instance().version();
    logger.info("App Information: App version: " + (version.empty() ? std::string("unavailable") : version) +
                "; Current App Flavour: AppFlavor." + std::string(core::app_flavor::name(core::app_flavor::from())));
    // 17, 18. The host side of the window service, then the screens' way to it.
    self->makeWindowService(core::WindowRole::host);
    auto bootstrapping = self->service_->bootstrapHost();
    co_await bootstrapping;
    {
      auto windows = std::make_shared<HostMultiWindowService>(self->service_, self->locator_);
      l.registerSingleton<MultiWindowService>(windows);
      l.registerSingleton<core::CurrentRouteEntryOverride>(windows);
    }
    // 19. The root view.
    VeltraAppOptions app;
    app.locator = self->locator_;
    app.windowService = self->service_;
    app.popOut = popOutThrough(self->service_);
    app.messenger = self->env_.messenger;
    app.endProcess = [exitProcess = self->env_.exitProcess] {
      if (exitProcess) exitProcess(0);
    };
    self->show(Gtk::make_managed<VeltraApp>(app));
  } catch (const std::exception& e) {
    logger.severe("Start-up failed", e.what());
    self->showStartupFailure();
  }
}

Future<std::shared_ptr<core::ConfigurationsService>> ShellWindow::loadConfiguration(std::shared_ptr<ShellWindow> self) {
  auto& l = *self->locator_;
  auto registering = core::HttpClients::registerUnauthenticatedClient(l);
  co_await registering;
  core::AppVersion::instance().setVersion(core::AppVersion::packageVersion());
  auto configurations = core::ConfigurationsService::create(l, self->env_.assets);
  l.registerSingleton<core::ConfigurationsService>(configurations);
  configurations->initialize();
  auto loading = configurations->load(std::string(core::app_flavor::buildFlavourName()));
  co_await loading;
  co_return configurations;
}

// A provider that cannot be reached leaves the client uninitialised: the router then shows the connection page.
Future<platform::secrets::KeyringState> ShellWindow::askKeyringState(std::shared_ptr<ShellWindow> self) {
  // Kept for the packages' registration: the start's reads of the keyring then find its worker already running.
  auto& store = self->env_.authentication.secretStore;
  if (!store) store = platform::secrets::makeLibsecretStore();
  auto asking = store->keyringState();
  // The session's entries, read while the configuration loads rather than one by one on the way to the first page.
  store->readAhead();
  co_return co_await asking;
}

Future<void> ShellWindow::noticeKeyring(std::shared_ptr<ShellWindow> self,
                                        Future<platform::secrets::KeyringState> asking) {
  platform::secrets::KeyringState state = platform::secrets::KeyringState::open;
  try {
    state = co_await asking;
  } catch (const std::exception& e) {
    platform::logging::Logger("ShellWindow").warning("Could not look at the keyring", e.what());
    co_return;
  }
  if (state == platform::secrets::KeyringState::open) co_return;
  auto reading = readAppLocale(std::make_shared<core::UserPreferences>());
  core::Locale locale = co_await reading;
  const auto& t = lookupVeltraLocalizations(locale)->texts();
  self->keyringNotice_ = state == platform::secrets::KeyringState::locked ? t.keyringLocked : t.keyringAbsent;
  platform::logging::Logger("ShellWindow").info(state == platform::secrets::KeyringState::locked
                                                    ? "The keyring is locked: the desktop asks for its password"
                                                    : "No keyring answers: the session is not kept");
  if (auto* splash = dynamic_cast<SplashScreen*>(self->view_)) splash->setNotice(self->keyringNotice_);
  // The desktop asks for the password now: the window says why beside it.
  if (state == platform::secrets::KeyringState::locked) self->showWindow();
}

Future<void> ShellWindow::setUpIdentityProvider(std::shared_ptr<ShellWindow> self) {
  auto& l = *self->locator_;
  auto configurations = l.get<core::ConfigurationsService>();
  if (!configurations->hasConfig("idp") || !l.isRegistered<authentication_controller::AuthController>()) co_return;
  auto controller = l.get<authentication_controller::AuthController>();
  auto idpOptions = authentication_controller::AuthControllerOptions::fromMap(configurations->getConfigs("idp"));
  auto initialising = controller->initializeWithOptions(idpOptions);
  std::optional<std::string> failure;
  try {
    co_await initialising;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) logging::Logger("Veltra").severe("Could not set up the identity provider", failure);
}

void ShellWindow::makeWindowService(core::WindowRole role) {
  if (!env_.multiWindow) env_.multiWindow = pluginMultiWindowPlatform(env_.messenger);
  // The video export's "exportMessage" joins the window service's methods on the same incoming calls.
  auto routed = RoutedMultiWindowPlatform::over(env_.multiWindow);
  env_.multiWindow = routed;
  if (!locator_->isRegistered<match_analysis::ExportWindowsPort>()) {
    locator_->registerSingleton<match_analysis::ExportWindowsPort>(PlatformExportWindows::create(routed));
  }
  WindowService::Dependencies deps;
  deps.platform = env_.multiWindow;
  deps.locator = locator_;
  deps.role = role;
  std::weak_ptr<ShellWindow> weak = weak_from_this();
  // "chromeClose": the main window closes this one, once the answer is on its way (the call's channel goes with
  // the window).
  deps.closeWindow = [weak]() -> Future<void> {
    onIdleOnce([weak] {
      auto self = weak.lock();
      if (!self) return;
      platform::async::unawaited(closeSecondaryWindow(self));
    });
    return Future<void>::value();
  };
  deps.synchronising = [weak] {
    auto self = weak.lock();
    return self && self->app_ && self->app_->synchronising();
  };
  // Without its database the window cannot work; it closes rather than seem to work.
  deps.databaseLost = [weak](std::string) {
    auto self = weak.lock();
    if (self) platform::async::unawaited(self->windows_->destroy());
  };
  service_ = WindowService::create(std::move(deps));
}

namespace {

// The export window's chrome is this window's window management.
class ShellExportChrome final : public match_analysis::ExportWindowChrome {
 public:
  explicit ShellExportChrome(std::weak_ptr<ShellWindow> shell) : shell_(std::move(shell)) {}
  Future<void> setTitle(std::string title) override {
    auto s = shell_.lock();
    return s ? s->windowManagement().setTitle(std::move(title)) : Future<void>::value();
  }
  Future<void> setPreventClose(bool prevent) override {
    auto s = shell_.lock();
    return s ? s->windowManagement().setPreventClose(prevent) : Future<void>::value();
  }
  Future<void> showWhenReady(int width, int height, bool center, std::string title) override {
    auto s = shell_.lock();
    return s ? s->windowManagement().showWhenReady(width, height, center, std::move(title)) : Future<void>::value();
  }
  Future<void> close() override {
    auto s = shell_.lock();
    return s ? s->windowManagement().destroy() : Future<void>::value();
  }
  void setCloseListener(std::function<void()> listener) override {
    if (auto s = shell_.lock()) s->windowManagement().setCloseListener(std::move(listener));
  }

 private:
  std::weak_ptr<ShellWindow> shell_;
};

}  // namespace

// None of the main window's start-up: the windows, the chrome, and the export's one screen.
Future<void> ShellWindow::runVideoExportWindow(std::shared_ptr<ShellWindow> self) {
  if (!self->env_.multiWindow) self->env_.multiWindow = pluginMultiWindowPlatform(self->env_.messenger);
  auto routed = RoutedMultiWindowPlatform::over(self->env_.multiWindow);
  self->env_.multiWindow = routed;
  match_analysis::VideoExportWindowEnvironment env;
  env.argument = self->env_.arguments.front();
  env.windows = PlatformExportWindows::create(routed);
  env.chrome = std::make_shared<ShellExportChrome>(self);
  std::weak_ptr<ShellWindow> weak = self;
  env.show = [weak](Gtk::Widget* view) {
    if (auto s = weak.lock()) s->show(view);
  };
  auto running = match_analysis::VideoExportWindowApp::run(std::move(env));
  co_await running;
}

Future<void> ShellWindow::runSecondaryWindow(std::shared_ptr<ShellWindow> self) {
  logging::Logger logger("Veltra");
  auto& l = *self->locator_;
  // The records of every window reach the process's one listener, which the main window made; this window's native
  // logger still learns the application first, as every window's does.
  std::shared_ptr<core::Vesk> vesk;
  if (self->env_.nativeLogging) {
    vesk = std::make_shared<core::Vesk>(self->env_.messenger);
    l.registerSingleton<core::Vesk>(vesk);
  }
  setupLogging(nullptr);
  try {
    if (vesk) vesk->initialize();
    if (!self->env_.arguments.empty() && match_analysis::isVideoExportArgument(self->env_.arguments.front())) {
      auto running = runVideoExportWindow(self);
      co_await running;
      co_return;
    }
    WindowPayload payload = WindowPayload::fromJson(self->env_.arguments.empty() ? std::string() : self->env_.arguments.front());
    if (payload.type != core::SecondaryWindowKind::multiWindow) throw std::invalid_argument("not a pop-out window");
    if (payload.entries.empty()) throw std::invalid_argument("a pop-out window without entries");
    // 1, 2. Shown when ready, with the plain title whatever the flavour.
    platform::async::unawaited(self->windows_->showWhenReady(1280, 800, true, core::appTitle("prod")));
    // 3. The screens' way to the window service.
    self->makeWindowService(core::WindowRole::secondary);
    // Its own close button stores what its screens hold unstored first, as the main window's does.
    {
      std::weak_ptr<ShellWindow> weak = self;
      self->windows_->setCloseListener([weak] {
        if (auto s = weak.lock()) platform::async::unawaited(closeSecondaryWindow(s));
      });
      platform::async::unawaited(self->windows_->setPreventClose(true));
    }
    {
      auto windows = std::make_shared<SecondaryMultiWindowService>(self->service_, self->locator_);
      l.registerSingleton<MultiWindowService>(windows);
      l.registerSingleton<core::CurrentRouteEntryOverride>(windows);
    }
    // 4. The states the main window handed over.
    if (!payload.blocSnapshots.empty()) self->service_->hydratedStorage()->load(payload.blocSnapshots);
    // 5. The role, before the registrations.
    core::setCurrentWindowRole(core::WindowRole::secondary);
    // 7. The splash screen.
    self->show(Gtk::make_managed<SplashScreen>());
    // 8-10. The unauthenticated client, the version and the configuration.
    auto loading = loadConfiguration(self);
    co_await loading;
    // 11. This installation's device id.
    auto loadingId = loadDeviceId(l);
    co_await loadingId;
    // 13, 14. Every package; persistence with the database only.
    l.setAllowMultipleUnnamed(true);
    RegistrationOptions options;
    options.role = core::WindowRole::secondary;
    options.authentication = self->env_.authentication;
    persistence::data_sources::FilterValueServices::install(self->locator_);
    auto configuring = configureDependencies(l, options, self->env_.packages);
    self->registered_ = co_await configuring;
    // 12. The identity provider.
    auto identity = setUpIdentityProvider(self);
    co_await identity;
    // 15. The grid's rail entry.
    registerVeltraRailRoutes(l);
    // 16. The secondary side of the window service, with the host's application mode.
    auto bootstrapping = self->service_->bootstrapSecondary();
    co_await bootstrapping;
    // The session stays locked unless the main window says it is unlocked.
    bool hostUnlocked = false;
    try {
      auto asking = self->service_->channel()->invokeOnHost(WindowService::kRequestLockState);
      Value answer = co_await asking;
      hostUnlocked = answer == Value(std::string("unlocked"));
    } catch (const std::exception& e) {
      logger.warning("Could not ask the main window whether the session is unlocked", e.what());
    }
    // 17. The root view, which opens the handed-over routes once the database is open.
    VeltraAppOptions app;
    app.locator = self->locator_;
    app.initialRoute = payload.initialRoute();
    app.initialEntries = payload.entries;
    app.isSecondary = true;
    app.windowId = self->service_->channel()->cachedOwnId();
    app.hostUnlocked = hostUnlocked;
    app.windowService = self->service_;
    app.popOut = popOutThrough(self->service_);
    app.messenger = self->env_.messenger;
    app.tryForwardLogout = [locator = self->locator_] { return locator->get<MultiWindowService>()->tryForwardLogout(); };
    self->show(Gtk::make_managed<VeltraApp>(app));
  } catch (const std::exception& e) {
    logger.severe("Start-up failed", e.what());
    self->showStartupFailure();
  }
}

Future<void> ShellWindow::onWindowClose() {
  if (closeOverride_) {
    auto handler = closeOverride_;
    handler();
    return Future<void>::value();
  }
  return closeMainWindow(shared_from_this());
}

Future<void> ShellWindow::closeMainWindow(std::shared_ptr<ShellWindow> self) {
  if (self->closing_ || !self->windows_->preventsClose()) co_return;
  self->closing_ = true;
  logging::Logger logger("VeltraApp");
  // With other windows open the user confirms, and they close first.
  if (self->service_) {
    auto asking = self->service_->hasOpenSecondaryWindows();
    if (co_await asking) {
      auto confirming = confirmClose(self);
      bool confirmed = co_await confirming;
      if (!confirmed) {
        self->closing_ = false;
        co_return;
      }
      auto closingOthers = self->service_->closeAllSecondaryWindows();
      co_await closingOthers;
    }
  }
  auto keeping = keepOpenWork(self);
  co_await keeping;
  // The databases, at most 3 seconds; the window closes in any case.
  try {
    auto persistenceLocator = persistence::locatorPersistence(*self->locator_);
    if (persistenceLocator->isRegistered<persistence::DatabaseConnections>()) {
      auto closing = platform::async::withTimeout(
          persistenceLocator->get<persistence::DatabaseConnections>()->closeDatabases(), std::chrono::seconds(3));
      co_await closing;
    }
  } catch (const std::exception& e) {
    logger.warning("Databases not closed before exit", e.what());
  }
  auto exiting = closeAndExit(self);
  co_await exiting;
}

Future<void> ShellWindow::keepOpenWork(std::shared_ptr<ShellWindow> self) {
  // What the screens hold unstored (a box still being typed into) is stored before the window and its databases go;
  // at most 3 seconds, and the window closes in any case.
  try {
    if (self->locator_->isRegistered<core::SessionEndKeepers>()) {
      auto keeping = platform::async::withTimeout(self->locator_->get<core::SessionEndKeepers>()->keepAll(),
                                                  std::chrono::seconds(3));
      co_await keeping;
    }
  } catch (const std::exception& e) {
    logging::Logger("VeltraApp").warning("Open work not stored before the window closed", e.what());
  }
}

Future<void> ShellWindow::closeSecondaryWindow(std::shared_ptr<ShellWindow> self) {
  if (self->closing_) co_return;
  self->closing_ = true;
  auto keeping = keepOpenWork(self);
  co_await keeping;
  auto lift = self->windows_->setPreventClose(false);
  co_await lift;
  auto destroy = self->windows_->destroy();
  co_await destroy;
}

Future<void> ShellWindow::closeAndExit(std::shared_ptr<ShellWindow> self) {
  self->closing_ = true;
  auto lift = self->windows_->setPreventClose(false);
  co_await lift;
  auto close = self->windows_->destroy();
  co_await close;
  if (self->env_.exitProcess) self->env_.exitProcess(0);
}

Future<bool> ShellWindow::confirmClose(std::shared_ptr<ShellWindow> self) {
  // Without a view to show it over, the answer is yes.
  if (!self->view_) co_return true;
  auto locale = self->app_ ? self->app_->locale() : core::Locale("en", "GB");
  const auto& t = lookupVeltraLocalizations(locale)->texts();
  core::ConfirmDialogOptions o;
  o.title = t.closeVeltraTitle;
  o.message = std::string(t.closeVeltraMessage);
  o.cancelLabel = t.cancel;
  o.confirmLabel = t.closeAll;
  o.cancelButtonKey = "veltra_close_cancel";
  o.confirmButtonKey = "veltra_close_all";
  auto showing = core::showConfirmDialog(*self->view_, std::move(o));
  auto answer = co_await showing;
  co_return answer.value_or(false);
}

}  // namespace veltra::app
