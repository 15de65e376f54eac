#pragma once
// The root view of every window: the window's sign-in state machine, its router and the page the router shows
// (the sign-in screens, the splash, the error pages, or the root view with the rail around a module's screen).

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/lock_cycle.h"
#include "multi_window/service.h"
#include "veltra/authentication_controller/auth_controller_bloc.h"
#include "veltra/authentication_controller/idle_and_connectivity.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/platform/router/router.h"
#include "veltra/platform/ui/overlay_host.h"
#include "widgets/in_window_menu.h"
#include "widgets/synchronization_indicator.h"

namespace veltra::platform::messaging {
class BinaryMessenger;
class MethodChannel;
}  // namespace veltra::platform::messaging

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::core {
class AppConfigurations;
class KeyboardShortcutsProvider;
class LoadedLocalizations;
}

namespace veltra::authentication_controller {
struct AuthScreensContext;
class EndSessionWaitDialog;
}

namespace veltra::app {

class RootWidget;
class RouteHistory;
class VeltraLocalizations;

struct VeltraAppOptions {
  std::shared_ptr<platform::locator::Locator> locator;
  std::optional<std::string> initialRoute;
  bool isSecondary = false;
  std::string windowId;
  // A secondary window hands the sign-out to the main window and answers true.
  std::function<bool()> tryForwardLogout;
  // A secondary window's handed-over routes, opened once its database is open.
  std::vector<WindowPayloadEntry> initialEntries;
  // A secondary window: the main window said its session is unlocked (else this one starts locked).
  bool hostUnlocked = false;
  // The window's service; none in a window that has no other windows to meet.
  std::shared_ptr<WindowService> windowService;
  // The window preference of the menu bar, shared with the other windows (in memory only when none).
  std::optional<MenuBarPreference> menuBarPreference;
  // Opens the entries in a new window (none: no pop-out in this window).
  std::function<void(std::vector<RouteHistoryEntry>)> popOut;
  // The window's messenger, on which the executable's native menu asks for the pop-out (none: no native menu).
  std::shared_ptr<platform::messaging::BinaryMessenger> messenger;
  // How the login screen's wipe ends the process once the data is gone (none: it keeps running).
  std::function<void()> endProcess;
};

inline constexpr const char* kNativeMenuChannel = "Veltra/native_menu_actions";

class VeltraApp : public platform::ui::OverlayHost {
 public:
  explicit VeltraApp(VeltraAppOptions options);
  ~VeltraApp() override;

  platform::router::Router& router() { return *router_; }
  // The router's history; also the window's current history in the locator while this view lives.
  RouteHistory& history() { return *history_; }
  authentication_controller::AuthControllerBloc& bloc() { return *bloc_; }
  // The page shown: the root view inside the shell, else the route's own page.
  Gtk::Widget* page() const { return page_; }
  RootWidget* rootWidget() const { return root_; }
  SynchronizationEventsNotifier& synchronizationEvents() { return *syncEvents_; }
  InWindowMenuBar& menuBar() { return *menuBar_; }
  // Open while the browser ends the session, else null.
  authentication_controller::EndSessionWaitDialog* endSessionWait() const { return endSessionDialog_.get(); }
  // The window's shortcut layer; null when the window has no shortcut registry.
  core::KeyboardShortcutsProvider* shortcuts() const { return shortcuts_; }
  // Signed in, unlocked, no synchronisation lock, and a window service to open the window.
  bool popOutAvailable() const;
  // The location the router shows, empty before the first navigation.
  std::string location() const;
  // Runs the guard again.
  void refresh();
  // The rail's entries and the idle time-out again, without running the guard.
  void refreshShell();
  // Whether the main window's synchronisation holds the session (between its "lock" and "unlock").
  bool synchronising() const { return synchronising_; }
  core::Locale locale() const;
  const LockCycle& lockCycle() const { return *lockCycle_; }
  // The route stack of the window, oldest first.
  std::vector<RouteEntry> routeStack() const;

 private:
  void showCurrent();
  void replacePage(Gtk::Widget* page);
  // The page under the synchronisation indicators.
  Gtk::Widget* withSyncIndicators(Gtk::Widget* page);
  Gtk::Widget* errorPage(const platform::router::RouteState& state);
  Gtk::Widget* notFoundPage();
  void installMultiWindowWiring();
  // The remote configuration reloaded, the identity provider set up again and the guard run again.
  void reloadWhenOnline();
  void onSignInState(authentication_controller::AuthStateKind kind);
  void openEntries(std::vector<RouteEntry> entries);
  // Follows the configured language: texts, the shell and the current page.
  void applyLocale();
  // The end-session wait, shown while the browser ends the session.
  void showEndSessionWait(const authentication_controller::AuthControllerState& state);

  VeltraAppOptions options_;
  std::shared_ptr<platform::locator::Locator> locator_;
  std::shared_ptr<const VeltraLocalizations> texts_;
  std::shared_ptr<core::LoadedLocalizations> loaded_;
  std::shared_ptr<authentication_controller::AuthControllerBloc> bloc_;
  std::shared_ptr<authentication_controller::ConnectivityBloc> connectivity_;
  std::shared_ptr<platform::router::Router> router_;
  std::shared_ptr<RouteHistory> history_;
  std::shared_ptr<SynchronizationEventsNotifier> syncEvents_;
  core::Locale locale_{"en", "GB"};
  std::shared_ptr<authentication_controller::AuthScreensContext> screens_;
  std::shared_ptr<core::AppConfigurations> configurations_;
  std::uint64_t localeListener_ = 0;
  platform::router::Router::ListenerId routerListener_ = 0;
  std::optional<platform::async::StreamSubscription> stateSubscription_;
  std::optional<platform::async::StreamSubscription> refreshSubscription_;
  std::optional<platform::async::StreamSubscription> modeSubscription_;
  std::optional<platform::async::StreamSubscription> connectionSubscription_;
  bool reloading_ = false;
  bool reloadAgain_ = false;
  std::vector<std::pair<std::string, platform::async::StreamSubscription>> windowSubscriptions_;
  std::optional<platform::async::StreamSubscription> databaseSubscription_;
  std::optional<platform::async::StreamSubscription> databaseOpenSubscription_;
  std::unique_ptr<LockCycle> lockCycle_;
  std::shared_ptr<platform::messaging::MethodChannel> nativeMenu_;
  bool initialRoutesOpened_ = false;
  bool synchronising_ = false;
  Gtk::Box holder_{Gtk::ORIENTATION_VERTICAL};
  InWindowMenuBar* menuBar_ = nullptr;
  core::KeyboardShortcutsProvider* shortcuts_ = nullptr;
  std::unique_ptr<authentication_controller::EndSessionWaitDialog> endSessionDialog_;
  std::optional<SynchronizationEventsNotifier::ListenerId> syncListener_;
  Gtk::Widget* page_ = nullptr;
  RootWidget* root_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::app
