// Two windows of one process against the backend stand-in, each with its own loop, locator and broker, through
// the embedding's multi-window component as the program runs them: a route popped out into a signed-in secondary
// window,
// table updates relayed both ways, a lock in one window locking the other and the main window's unlock
// unlocking it, and closing the main window with the secondary open (confirmed, everything closes).

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>

#include "app/veltra_app.h"
#include "bootstrap/shell_app.h"
#include "bootstrap/shell_window.h"
#include "display_support.h"
#include "multi_window/service.h"
#include "stand_in_shell_setup.h"
#include "veltra/authentication_controller/auth_screens.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/services/session_end_keepers.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/embedding/multi_window.h"
#include "veltra/platform/embedding/view.h"
#include "veltra/platform/embedding/window_manager.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/messaging/method_channel.h"
#include "veltra/platform/oidc/testing/following_browser.h"
#include "veltra/platform/secrets/secret_store.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::app {
namespace {

namespace ui = platform::ui::testing;
namespace auth = authentication_controller;
namespace embedding = platform::embedding;
using screens::findWidget;
using screens::shows;

const std::string kTwoWindowsUserData = screens::freshUserData("two-windows");

// One window of the process as the test sees it.
struct Seen {
  embedding::View* view = nullptr;
  std::shared_ptr<ShellWindow> shell;
  platform::async::Loop* loop = nullptr;
  std::vector<core::EventPtr> tableUpdates;
  std::optional<platform::async::StreamSubscription> recorder;
};

class TwoWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screens::initShellToolkit(); }

  void SetUp() override {
    backend_ = std::make_unique<screens::RunningStandIn>("two-windows");
    std::string base = backend_->baseUrl();
    auto store = store_;
    auto opener = browser_.opener();
    setShellEnvironmentHook([this, base, store, opener](ShellEnvironment& env) {
      env.assets = screens::stagedAssets(VELTRA_STAGE_DATA_DIR, base);
      // The native logger of the pop-outs only: the main window's would send every record of the process.
      env.nativeLogging = !env.arguments.empty();
      env.authentication.secretStore = store;
      env.authentication.opener = opener;
      env.authentication.assets = env.assets;
      env.exitProcess = [this](int code) { exitCode_ = code; };
      env.urlOpener = [](const std::string&) { return true; };
    });
    auto& component = embedding::MultiWindow::instance();
    component.setAppEntry(&startShellApp);
    component.addWindowCreatedCallback([calls = veskCalls_](embedding::PluginRegistry& registry) {
      embedding::registerWindowManager(registry.registrarForPlugin("WindowManagerPlugin"));
      multi_window_plugin_register_with_registrar(registry.registrarForPlugin("MultiWindowPlugin").get());
      // What the window's native logger is told, in place of the logging plug-in.
      platform::messaging::MethodChannel(registry.registrarForPlugin("VeskPlugin")->messenger(), "vesk")
          .setMethodCallHandler([calls](const platform::messaging::MethodCall& call, platform::messaging::MethodResult result) {
            const std::string* param = call.arguments.findString("configParam");
            calls->push_back(call.method + (param ? ":" + *param : std::string()));
            result.success();
          });
    });
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(1280, 800);
    main_.view = Gtk::make_managed<embedding::View>(embedding::Project{{}, {}, &startShellApp});
    window_->add(*main_.view);
    multi_window_plugin_register_with_registrar(main_.view->registry().registrarForPlugin("MultiWindowPlugin").get());
    embedding::registerWindowManager(main_.view->registry().registrarForPlugin("WindowManagerPlugin"));
    window_->show_all();
  }

  void stopRecording(Seen& seen) {
    if (!seen.recorder) return;
    platform::async::Loop::Scope scope(*seen.loop);
    seen.shell->locator().get<core::EventBroker>()->unsubscribe("Test", "tableUpdates");
    seen.recorder->cancel().ignore();
    seen.recorder.reset();
  }

  void TearDown() override {
    popping_.reset();
    nativeMenu_.reset();
    // Recorders left by a test that stopped early; their windows are still open then.
    for (auto* s : {&main_, &second_}) {
      stopRecording(*s);
      s->shell.reset();
    }
    for (const auto& w : embedding::MultiWindow::instance().windows()) embedding::MultiWindow::instance().closeWindow(w.id);
    ui::iterateUntil([] { return false; }, 100);
    window_.reset();
    ui::iterateUntil([] { return false; }, 100);
    setShellEnvironmentHook({});
    platform::logging::LogHub::instance().removeListener(logListener_);
    browser_.join();
    backend_.reset();
  }

  bool until(platform::async::FunctionRef<bool()> done, int ms = 30000) { return ui::iterateUntil(done, ms); }

  bool take(Seen& seen, embedding::View* view) {
    if (!view || !view->started()) return false;
    seen.view = view;
    seen.shell = shellOf(view->instance());
    seen.loop = loopOf(view->instance());
    return seen.shell != nullptr;
  }

  template <class F>
  decltype(auto) in(Seen& seen, F&& f) {
    platform::async::Loop::Scope scope(*seen.loop);
    return std::forward<F>(f)();
  }

  void recordTableUpdates(Seen& seen) {
    in(seen, [&] {
      auto* s = &seen;
      seen.recorder = seen.shell->locator()
                          .get<core::EventBroker>()
                          ->subscribe("Test", "tableUpdates", core::eventTypes<persistence::TableUpdateEvent>())
                          .listen([s](core::EventPtr e) { s->tableUpdates.push_back(e); });
    });
  }

  void typePin(Gtk::Window& window, Gtk::Entry& entry, const std::string& digits) {
    entry.grab_focus();
    ui::drain();
    entry.set_position(-1);
    for (char c : digits) ui::pressKey(window, GDK_KEY_0 + (c - '0'));
    ui::drain();
  }

  void shot(Gtk::Window& window, const std::string& name) {
    ui::iterateUntil([] { return false; }, 200);
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/app-screens";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    ASSERT_TRUE(ui::snapshot(window, path)) << path;
    auto stats = ui::imageStats(path);
    EXPECT_GE(stats.width, 1280) << path;
    EXPECT_GT(stats.distinctColours, 8) << path;
    EXPECT_GT(stats.nonBackgroundShare, 0.001) << path;
  }

  // The main window signed in with its PIN, on the data importer, and that route popped out from the native menu
  // into a second window, signed in and shown. Called through ASSERT_NO_FATAL_FAILURE.
  void signInAndPopOut() {
    // The main window signs in and sets its PIN.
    ASSERT_TRUE(until([&] { return take(main_, main_.view) && main_.shell->app(); }));
    auto& app = *main_.shell->app();
    ASSERT_TRUE(until([&] { return findWidget<auth::LoginScreen>(app) && findWidget<auth::LoginScreen>(app)->welcomeShown(); }));
    ui::click(findWidget<auth::LoginScreen>(app)->loginButton());
    ASSERT_TRUE(until([&] {
      if (auto* tenants = findWidget<auth::TenantSelectionScreen>(app)) {
        if (auto* row = tenants->list().get_row_at_index(0)) ui::click(*row);
      }
      return findWidget<auth::PinCodeSetScreen>(app) != nullptr;
    }));
    auto* set = findWidget<auth::PinCodeSetScreen>(app);
    typePin(*window_, set->pinField().entry(), "24680");
    typePin(*window_, set->repeatField().entry(), "24680");
    ui::click(set->continueButton());
    ASSERT_TRUE(until([&] { return set->dialog() && set->dialog()->result().has_value(); }));
    ui::click(set->dialog()->actionButton());
    ASSERT_TRUE(until([&] { return app.rootWidget() != nullptr; }));
    // The main window's synchronisation opens the offline database after the sign-in.
    auto connections = persistence::locatorPersistence(main_.shell->locator())->get<persistence::DatabaseConnections>();
    ASSERT_TRUE(until([&] { return connections->offlineDatabase != nullptr && !app.synchronizationEvents().locked(); }, 60000));
    ASSERT_TRUE(screens::synchronisationsAfterSignInEnded([&] {
      return app.synchronizationEvents().lastEvent().has_value() && !app.synchronizationEvents().locked();
    })) << "the synchronisations after sign-in did not end";
    platform::async::unawaited(in(main_, [&] { return app.router().go("/data-importer"); }));
    ASSERT_TRUE(until([&] { return app.location() == "/data-importer" && main_.shell->windowService()->popOutAvailability(); }));

    // Popped out from the executable's native menu: a second window, signed in without a PIN (the main window is
    // unlocked), on the same route.
    nativeMenu_.emplace(main_.view->messenger(), kNativeMenuChannel);
    popping_ = in(main_, [&] { return nativeMenu_->invoke("popOutCurrent"); });
    ASSERT_TRUE(until([&] { return embedding::MultiWindow::instance().windows().size() == 2; }));
    secondId_ = embedding::MultiWindow::instance().windows().back().id;
    ASSERT_TRUE(until([&] { return take(second_, embedding::MultiWindow::instance().viewOf(secondId_)) && second_.shell->app(); }));
    auto& other = *second_.shell->app();
    // Signed in at once: the main window said its session is unlocked. The handed-over route opens once this
    // window's offline database is open.
    ASSERT_TRUE(until([&] { return other.bloc().current().kind == auth::AuthStateKind::authenticated; }));
    ASSERT_TRUE(until([&] { return other.location() == "/data-importer" && other.rootWidget() != nullptr; }));
    secondWindow_ = toplevelOf(second_.view);
    ASSERT_NE(secondWindow_, nullptr);
    ASSERT_TRUE(until([&] { return secondWindow_->get_visible(); }));
  }

  static Gtk::Window* toplevelOf(embedding::View* view) { return dynamic_cast<Gtk::Window*>(view->get_toplevel()); }

  std::unique_ptr<screens::RunningStandIn> backend_;
  std::shared_ptr<platform::secrets::MemorySecretStore> store_ = std::make_shared<platform::secrets::MemorySecretStore>();
  platform::oidc::testing::FollowingBrowser browser_;
  std::unique_ptr<Gtk::Window> window_;
  Seen main_, second_;
  Gtk::Window* secondWindow_ = nullptr;
  std::string secondId_;
  std::optional<platform::messaging::MethodChannel> nativeMenu_;
  std::optional<platform::async::Future<platform::messaging::Value>> popping_;
  std::optional<int> exitCode_;
  std::vector<std::string> closeWarnings_;
  std::shared_ptr<std::vector<std::string>> veskCalls_ = std::make_shared<std::vector<std::string>>();
  platform::logging::ListenerId logListener_ = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
    if (r.loggerName == "WindowService" && r.message.rfind("Failed to close", 0) == 0) closeWarnings_.push_back(r.message);
  });
};

TEST_F(TwoWindowsTest, APopOutSharesUpdatesAndTheLockAndClosesWithTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(signInAndPopOut());
  auto& app = *main_.shell->app();
  auto& other = *second_.shell->app();
  auto* secondWindow = secondWindow_;
  const std::string secondId = secondId_;
  EXPECT_STREQ(gtk_window_get_title(secondWindow->gobj()), "Veltra - Plan to Achieve");
  // The pop-out's native logger learned the application when the window started.
  EXPECT_EQ(std::count(veskCalls_->begin(), veskCalls_->end(), "config:setApplicationInfo"), 1)
      << ::testing::PrintToString(*veskCalls_);
  shot(*window_, "two-windows-1-main");
  shot(*secondWindow, "two-windows-2-pop-out");

  // Any other method of the native menu is answered without a result and opens nothing.
  auto otherMethod = in(main_, [&] { return nativeMenu_->invoke("popOutAll"); });
  ASSERT_TRUE(until([&] { return otherMethod.isCompleted(); }));
  EXPECT_FALSE(otherMethod.hasError());
  until([] { return false; }, 300);
  EXPECT_EQ(embedding::MultiWindow::instance().windows().size(), 2u);

  // A table update committed in either window reaches the other within one batch.
  recordTableUpdates(main_);
  recordTableUpdates(second_);
  auto data = persistence::TableUpdateEventData::forTable("tags__tags", persistence::TableUpdateAction::insert,
                                                          {{"id", platform::tsid::Tsid(77)}});
  auto sent = std::chrono::steady_clock::now();
  in(main_, [&] { main_.shell->locator().get<core::EventBroker>()->notify(std::make_shared<persistence::TableUpdateEvent>(data)); });
  ASSERT_TRUE(until([&] { return !second_.tableUpdates.empty(); }, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
  EXPECT_EQ(static_cast<const persistence::TableUpdateEvent&>(*second_.tableUpdates[0]).payload, data);
  in(second_, [&] {
    second_.shell->locator().get<core::EventBroker>()->notify(std::make_shared<persistence::TableUpdateEvent>(data));
  });
  ASSERT_TRUE(until([&] { return main_.tableUpdates.size() == 2; }, 5000));
  // Nothing came back to where it started.
  until([] { return false; }, 300);
  EXPECT_EQ(second_.tableUpdates.size(), 2u);
  EXPECT_EQ(main_.tableUpdates.size(), 2u);

  // A lock in the secondary window locks the main window; the PIN entered in the main window unlocks both.
  in(second_, [&] { other.bloc().add<auth::AuthControllerLock>(); });
  ASSERT_TRUE(until([&] {
    return app.bloc().current().kind == auth::AuthStateKind::locked && findWidget<auth::PinCodeEnterScreen>(app) &&
           findWidget<auth::PinCodeEnterScreen>(other);
  }));
  EXPECT_FALSE(main_.shell->windowService()->popOutAvailability());
  shot(*secondWindow, "two-windows-3-locked");
  auto* enter = findWidget<auth::PinCodeEnterScreen>(app);
  typePin(*window_, enter->field().entry(), "24680");
  ui::click(enter->enterButton());
  ASSERT_TRUE(until([&] {
    return app.bloc().current().kind == auth::AuthStateKind::authenticated &&
           other.bloc().current().kind == auth::AuthStateKind::authenticated;
  }));
  // Both windows are back in the shell, each with its rail, and no PIN screen is left behind.
  for (auto* shown : {&app, &other}) {
    ASSERT_TRUE(until([&] { return shown->rootWidget() != nullptr && !findWidget<auth::PinCodeEnterScreen>(*shown); }));
  }
  // Once the synchronisation has opened the offline database again, each window is back on the route it showed
  // when the session locked; until then the main window shows the applications (a quick synchronisation, as after
  // other tests of this program, has it back already).
  EXPECT_TRUE(app.location() == "/applications" || app.location() == "/data-importer") << app.location();
  // The unlock signs the session in again, and the main window synchronises once more before it is used.
  ASSERT_TRUE(until([&] { return !app.synchronizationEvents().locked(); }, 60000));
  EXPECT_TRUE(until([&] { return app.location() == "/data-importer" && other.location() == "/data-importer"; }, 10000))
      << app.location() << " " << other.location();
  shot(*window_, "two-windows-4-unlocked");

  for (auto* seen : {&main_, &second_}) stopRecording(*seen);

  // Closing the main window asks first; "Close all" closes the secondary window, then the main window.
  auto closing = in(main_, [&] { return main_.shell->onWindowClose(); });
  Gtk::Dialog* dialog = nullptr;
  ASSERT_TRUE(until([&] {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible() && shows(*d, "Close Veltra?")) dialog = d;
    }
    return dialog != nullptr;
  }));
  EXPECT_TRUE(shows(*dialog, "Closing this window will close all other open Veltra windows. Do you want to continue?"));
  shot(*window_, "two-windows-5-close-confirmation");
  Gtk::Button* closeAll = nullptr;
  std::function<void(Gtk::Widget&)> findButton = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && shows(*b, "Close all")) closeAll = b;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) findButton(*child);
    }
  };
  findButton(*dialog);
  ASSERT_NE(closeAll, nullptr);
  ui::click(*closeAll);
  ASSERT_TRUE(until([&] { return exitCode_.has_value(); }, 15000));
  EXPECT_EQ(exitCode_, 0);
  // The secondary window answered before it went.
  EXPECT_TRUE(closeWarnings_.empty());
  EXPECT_EQ(embedding::MultiWindow::instance().viewOf(secondId), nullptr);
}

// A pop-out closed by its own close button stores what its screens hold unstored before it goes, as the main
// window's close does: the window stays until that store has ended, then goes alone, the main window left open.
TEST_F(TwoWindowsTest, APopOutClosedByItsOwnButtonStoresItsOpenWorkBeforeItGoes) {
  ASSERT_NO_FATAL_FAILURE(signInAndPopOut());
  bool asked = false;
  platform::async::Completer<void> storing;
  in(second_, [&] {
    second_.shell->locator().get<core::SessionEndKeepers>()->add([&] {
      asked = true;
      return storing.future();
    });
  });
  // What the title bar's close button sends.
  gtk_window_close(secondWindow_->gobj());
  ASSERT_TRUE(until([&] { return asked; }, 10000)) << "the close did not ask the window's screens for their work";
  until([] { return false; }, 500);
  EXPECT_NE(embedding::MultiWindow::instance().viewOf(secondId_), nullptr) << "the window went before its work was stored";
  in(second_, [&] { storing.complete(); });
  ASSERT_TRUE(until([&] { return embedding::MultiWindow::instance().viewOf(secondId_) == nullptr; }, 10000));
  until([] { return false; }, 300);
  EXPECT_FALSE(exitCode_.has_value());
  EXPECT_TRUE(window_->get_visible());
  EXPECT_EQ(embedding::MultiWindow::instance().windows().size(), 1u);
  EXPECT_TRUE(closeWarnings_.empty());
}

}  // namespace
}  // namespace veltra::app
