#pragma once
// One window's shell: its locator, its window-management client and its start-up, which ends with the root view
// in the window's root container.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_update/app_update.h"
#include "bootstrap/packages.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/secrets/secret_store.h"

namespace Gtk {
class Container;
class Widget;
}
namespace veltra::platform::locator {
class Locator;
}
namespace veltra::platform::messaging {
class BinaryMessenger;
}

namespace veltra::app {

class VeltraApp;
class WindowManagement;
class WindowService;
class MultiWindowPlatform;

struct ShellEnvironment {
  std::shared_ptr<platform::messaging::BinaryMessenger> messenger;
  Gtk::Container* root = nullptr;
  // The window's arguments: nothing for the main window, one JSON text for a secondary window.
  std::vector<std::string> arguments;
  core::AssetReader assets = core::installedAssetReader();
  authentication_controller::AuthenticationPackageOptions authentication;
  // Forwards the log to the native logger (the main window of the program; not in tests).
  bool nativeLogging = true;
  // Ends the process (after the main window closed).
  std::function<void(int)> exitProcess;
  // Opens the update address in the desktop's browser (tests record it instead).
  UrlOpener urlOpener = desktopUrlOpener();
  // The registrations (the package table unless given).
  std::vector<PackageRegistration> packages = packageRegistrations();
  // The other windows (the multi-window plug-in on the messenger unless given).
  std::shared_ptr<MultiWindowPlatform> multiWindow;
};

class ShellWindow : public std::enable_shared_from_this<ShellWindow> {
 public:
  static std::shared_ptr<ShellWindow> create(ShellEnvironment environment);
  ~ShellWindow();

  // The main window's start-up; completes once the root view is shown (or the failure page).
  static platform::async::Future<void> runMainWindow(std::shared_ptr<ShellWindow> self);
  // A secondary window's start-up from its JSON argument.
  static platform::async::Future<void> runSecondaryWindow(std::shared_ptr<ShellWindow> self);

  platform::locator::Locator& locator() { return *locator_; }
  std::shared_ptr<platform::locator::Locator> sharedLocator() { return locator_; }
  WindowManagement& windowManagement() { return *windows_; }
  // The root view once shown, else null.
  VeltraApp* app() const { return app_; }
  // What the window shows now.
  Gtk::Widget* view() const { return view_; }
  const std::vector<std::string>& registeredPackages() const { return registered_; }
  // The window service once the start-up made it, else null.
  const std::shared_ptr<WindowService>& windowService() const { return service_; }
  // Closes the window as its close button does while closing is intercepted.
  platform::async::Future<void> onWindowClose();
  // Forgets the window's views (the container is going away).
  void detach();
  // What the splash said of the keyring at start-up, empty when it asked nothing.
  const std::string& keyringNotice() const { return keyringNotice_; }
  // The view was destroyed by its container.
  void viewDestroyed();

 private:
  explicit ShellWindow(ShellEnvironment environment);
  void show(Gtk::Widget* view);
  // A window that waits for its first screen (first_screen.h) is shown with a view of the start-up's own, or with
  // the splash once it has something to say.
  void showWindow();
  void showStartupFailure();
  void makeWindowService(core::WindowRole role);
  static platform::async::Future<void> closeMainWindow(std::shared_ptr<ShellWindow> self);
  static platform::async::Future<bool> confirmClose(std::shared_ptr<ShellWindow> self);
  // Steps shared by both start-ups: the unauthenticated client, the version, the configuration.
  static platform::async::Future<std::shared_ptr<core::ConfigurationsService>> loadConfiguration(std::shared_ptr<ShellWindow> self);
  static platform::async::Future<void> setUpIdentityProvider(std::shared_ptr<ShellWindow> self);
  // Asks the keyring that holds the session whether it is open; only looks, so it may run beside the steps before.
  static platform::async::Future<platform::secrets::KeyringState> askKeyringState(std::shared_ptr<ShellWindow> self);
  // Tells on the splash when that keyring will ask for its password, or is missing.
  static platform::async::Future<void> noticeKeyring(std::shared_ptr<ShellWindow> self,
                                                     platform::async::Future<platform::secrets::KeyringState> asking);
  static platform::async::Future<void> closeAndExit(std::shared_ptr<ShellWindow> self);
  // A pop-out window's close: its screens' unstored work first, then the window alone.
  static platform::async::Future<void> closeSecondaryWindow(std::shared_ptr<ShellWindow> self);
  // Every screen's unstored work (SessionEndKeepers) stored, before the window closes.
  static platform::async::Future<void> keepOpenWork(std::shared_ptr<ShellWindow> self);
  static platform::async::Future<void> runVideoExportWindow(std::shared_ptr<ShellWindow> self);

  ShellEnvironment env_;
  std::shared_ptr<platform::locator::Locator> locator_;
  std::unique_ptr<WindowManagement> windows_;
  std::vector<std::string> registered_;
  std::string keyringNotice_;
  Gtk::Widget* view_ = nullptr;
  VeltraApp* app_ = nullptr;
  bool closing_ = false;
  std::shared_ptr<WindowService> service_;
  // The close request's handler while a view of the start-up (the update gate) owns it.
  std::function<void()> closeOverride_;
};

}  // namespace veltra::app
