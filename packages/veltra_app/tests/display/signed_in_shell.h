#pragma once
// The shell's main window against a running backend stand-in, in a real window under the display: started as the
// application starts it, signed in as the development user, and drawn into PNGs that must show something.

#include <gtest/gtest.h>
#include <httplib.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/veltra_app.h"
#include "app_update/app_update.h"
#include "display_support.h"
#include "stand_in_shell_setup.h"
#include "bootstrap/shell_window.h"
#include "bootstrap/window_management.h"
#include "routes/app_router.h"
#include "routes/rail_entries.h"
#include "veltra/authentication_controller/auth_screens.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/app_flavor.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/embedding/dispatcher.h"
#include "veltra/platform/embedding/window_manager.h"
#include "veltra/platform/messaging/messenger.h"
#include "veltra/platform/oidc/testing/following_browser.h"
#include "veltra/platform/secrets/secret_store.h"
#include "veltra/platform/ui/testing.h"
#include "widgets/root_view.h"
#include "widgets/splash.h"

namespace veltra::app {

namespace ui = platform::ui::testing;

class SignedInShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screens::initShellToolkit(); }

  void SetUp() override {
    backend_ = std::make_unique<screens::RunningStandIn>("app-startup");
    loop_.attach();
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(1280, 720);
    window_->add(root_);
    window_->show_all();
    auto pair = platform::messaging::connectMessengers(platform::embedding::mainContextDispatcher());
    host_ = pair.first;
    app_ = pair.second;
    Gtk::Window* window = window_.get();
    platform::embedding::installWindowManager(host_, [window] { return window->gobj(); });
  }

  void TearDown() override {
    if (shell_) shell_->detach();
    shell_.reset();
    if (window_) window_->hide();
    // A test stopped by a failure can leave a modal dialog of its window up (the synchronisation's lock); its grab
    // would take every click and key of the tests after it.
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_visible()) w->hide();
    }
    ui::iterateUntil([] { return false; }, 100);
    window_.reset();
    host_->disconnect();
    app_->disconnect();
    loop_.detach();
    browser_.join();
    backend_.reset();
  }

  // The shipped assets, the configuration pointed at the stand-in.
  core::AssetReader assets() {
    std::string base = backend_->baseUrl();
    auto appVersion = appVersion_;
    return screens::stagedAssets(VELTRA_STAGE_DATA_DIR, base, appVersion);
  }

  std::shared_ptr<ShellWindow> start() {
    ShellEnvironment env;
    env.messenger = app_;
    env.root = &root_;
    env.assets = assets();
    env.nativeLogging = false;
    env.authentication.secretStore = store_;
    env.authentication.opener = browser_.opener();
    env.authentication.assets = env.assets;
    if (packages_) env.packages = *packages_;
    env.exitProcess = [this](int code) { exitCode_ = code; };
    env.urlOpener = [this](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
    shell_ = ShellWindow::create(std::move(env));
    platform::async::unawaited(ShellWindow::runMainWindow(shell_));
    return shell_;
  }

  // A PNG of the window after a few frames; it must be drawn (many colours, not one flat fill).
  void shot(const std::string& name, bool settle = true) {
    if (settle) ui::iterateFrames(*window_);
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/app-screens";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    ASSERT_TRUE(ui::snapshot(*window_, path)) << path;
    auto stats = ui::imageStats(path);
    EXPECT_GE(stats.width, 1280) << path;
    EXPECT_GT(stats.distinctColours, 8) << path;
    EXPECT_GT(stats.nonBackgroundShare, 0.001) << path;
  }

  void type(Gtk::Entry& entry, const std::string& digits) {
    entry.grab_focus();
    ui::drain();
    entry.set_position(-1);
    for (char c : digits) ui::pressKey(*window_, GDK_KEY_0 + (c - '0'));
    ui::drain();
  }

  bool until(platform::async::FunctionRef<bool()> done, int ms = 30000) { return ui::iterateUntil(done, ms); }

  // A plain client of the stand-in, and the headers of another device's API requests.
  httplib::Client backendClient() const {
    httplib::Client c("127.0.0.1", backend_->port());
    c.set_read_timeout(15, 0);
    return c;
  }
  static httplib::Headers headersOf(const dev_backend::testing::DeviceSession& d) {
    httplib::Headers h;
    for (const auto& [name, value] : d.headers()) h.emplace(name, value);
    return h;
  }

  std::string title() const {
    if (const char* t = gtk_window_get_title(window_->gobj())) return t;
    return {};
  }

  // Signs the development user in through the browser, enters the only club, sets a PIN and waits for the root
  // view with the first synchronisation done.
  void signInToRoot(ShellWindow& shell) {
    namespace auth = authentication_controller;
    ASSERT_TRUE(until([&] { return shell.app() && screens::findWidget<auth::LoginScreen>(*shell.app()) != nullptr; }));
    auto& app = *shell.app();
    auto* login = screens::findWidget<auth::LoginScreen>(app);
    ASSERT_TRUE(until([&] { return login->welcomeShown(); }));
    ui::click(login->loginButton());
    ASSERT_TRUE(until([&] {
      if (auto* tenants = screens::findWidget<auth::TenantSelectionScreen>(app)) {
        if (auto* row = tenants->list().get_row_at_index(0)) ui::click(*row);
      }
      return screens::findWidget<auth::PinCodeSetScreen>(app) != nullptr;
    }));
    auto* set = screens::findWidget<auth::PinCodeSetScreen>(app);
    type(set->pinField().entry(), "13579");
    type(set->repeatField().entry(), "13579");
    ui::click(set->continueButton());
    ASSERT_TRUE(until([&] { return set->dialog() && set->dialog()->result().has_value(); }));
    ui::click(set->dialog()->actionButton());
    ASSERT_TRUE(until([&] { return app.rootWidget() != nullptr; }));
    // The first synchronisation has ended (not merely not begun yet): until then the offline database is not open
    // and a change made at once failed.
    auto unlocked = [&] {
      return app.synchronizationEvents().lastEvent().has_value() && !app.synchronizationEvents().locked();
    };
    ASSERT_TRUE(screens::synchronisationsAfterSignInEnded(unlocked)) << "the synchronisations after sign-in did not end";
  }

  // Starts the window, signs in and opens a route's page, waiting until the page says it has loaded; none when
  // any of that failed.
  template <class Page>
  Page* signInAndOpen(const std::string& route) {
    auto shell = start();
    signInToRoot(*shell);
    if (HasFatalFailure()) return nullptr;
    auto& app = *shell->app();
    app.router().go(route).ignore();
    Page* page = nullptr;
    const bool loaded = until([&] {
      page = screens::findWidget<Page>(app);
      return page && page->loaded();
    });
    EXPECT_TRUE(loaded) << route;
    return loaded ? page : nullptr;
  }

  std::unique_ptr<screens::RunningStandIn> backend_;
  platform::async::Loop loop_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::EventBox root_;
  std::shared_ptr<platform::messaging::ConnectedMessenger> host_, app_;
  std::shared_ptr<platform::secrets::MemorySecretStore> store_ = std::make_shared<platform::secrets::MemorySecretStore>();
  platform::oidc::testing::FollowingBrowser browser_;
  std::shared_ptr<ShellWindow> shell_;
  std::optional<int> exitCode_;
  // The configuration's "appVersion" in place of the shipped one, when set.
  std::optional<nlohmann::json> appVersion_;
  std::vector<std::string> opened_;
  // The packages the window registers in place of the shipped table, when set.
  std::optional<std::vector<PackageRegistration>> packages_;
};

}  // namespace veltra::app
