// The menu bar and the synchronisation indicators in real windows, driven through pointer and key events.

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <unistd.h>

#include <filesystem>

#include "display_support.h"
#include "multi_window/bridges.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/platform/prefs/preferences_store.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/authentication_controller/idle_detector.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "widgets/in_window_menu.h"
#include "widgets/root_view.h"
#include "widgets/synchronization_indicator.h"

namespace veltra::app {
namespace {

namespace ui = platform::ui::testing;
using core::SyncEvent;
using screens::shows;

std::string overlayShot(Gtk::Widget& widget, const std::string& name) {
  std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/app-screens";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/" + name + ".png";
  EXPECT_TRUE(ui::snapshot(widget, path)) << path;
  EXPECT_GT(ui::imageStats(path).distinctColours, 8) << path;
  return path;
}

int topOf(Gtk::Widget& widget, Gtk::Widget& in) {
  int x = 0, y = 0;
  widget.translate_coordinates(in, 0, 0, x, y);
  return y;
}

struct ShellOverlaysTest : ::testing::Test {
  static void SetUpTestSuite() {
    ui::initToolkit();
    core::installTheme(gdk_screen_get_default());
    core::setAssetsRoot(VELTRA_STAGE_DATA_DIR);
  }
  ShellOverlaysTest() {
    loop.attach();
    broker = core::makeEventBroker();
    notifier = std::make_shared<SynchronizationEventsNotifier>(broker);
  }
  ~ShellOverlaysTest() override {
    notifier.reset();
    broker.reset();
    loop.detach();
  }
  platform::async::Loop loop;
  // Synchronisation notices as the window's broker hands them to the indicators.
  std::shared_ptr<core::EventBroker> broker;
  std::shared_ptr<SynchronizationEventsNotifier> notifier;
  void send(SyncEvent e) {
    broker->publish<core::SyncAppEvent>(e);
    ui::iterateUntil([] { return false; }, 50);
  }
};

struct MenuWindow {
  Gtk::Window window;
  Gtk::Entry* entry = Gtk::make_managed<Gtk::Entry>();
  Gtk::Label* hidden = Gtk::make_managed<Gtk::Label>("Hidden by its screen");
  InWindowMenuBar* bar = nullptr;
  MenuWindow(InWindowMenuOptions options) {
    window.set_default_size(1280, 400);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    content->pack_start(*entry, false, false);
    content->pack_start(*Gtk::make_managed<Gtk::Label>("Routed content"), true, true);
    content->pack_start(*hidden, false, false);
    bar = Gtk::make_managed<InWindowMenuBar>(content, std::move(options));
    window.add(*bar);
    window.show_all();
    hidden->hide();
  }
};

TEST_F(ShellOverlaysTest, MenuBarPinsForEveryWindowAndPopsOutOnlyWhileAvailable) {
  bool available = false;
  int popOuts = 0;
  InWindowMenuOptions options;
  options.preference = inMemoryMenuBarPreference();  // one preference, as every window's mirror keeps it
  options.popOutAvailable = [&] { return available; };
  options.popOut = [&] { ++popOuts; };
  MenuWindow first(options), second(options);
  ui::iterateUntil([] { return false; }, 200);

  // First start: always visible, the content 28 below the top.
  EXPECT_TRUE(first.bar->alwaysVisible());
  EXPECT_TRUE(first.bar->barShown());
  EXPECT_EQ(topOf(first.bar->content(), *first.bar), kMenuBarHeight);
  EXPECT_EQ(first.bar->pinButton().get_tooltip_text(), "Show on hover");
  EXPECT_TRUE(shows(*first.bar, "Window"));
  overlayShot(first.window, "menu-bar-always-visible");

  // The pin switches both windows to hover mode at once: full height, the bar out of view until hovered.
  ui::click(first.bar->pinButton());
  ui::iterateUntil([] { return false; }, 100);
  for (auto* w : {&first, &second}) {
    EXPECT_FALSE(w->bar->alwaysVisible());
    EXPECT_FALSE(w->bar->barShown());
    EXPECT_EQ(topOf(w->bar->content(), *w->bar), 0);
    EXPECT_EQ(w->bar->pinButton().get_tooltip_text(), "Always visible");
    EXPECT_FALSE(w->hidden->get_visible());  // rebuilding the bar leaves the content's own choices alone
  }
  ui::hover(first.bar->strip());
  EXPECT_TRUE(first.bar->hovering());
  EXPECT_TRUE(first.bar->barShown());
  EXPECT_FALSE(second.bar->barShown());
  ui::iterateUntil([] { return false; }, 100);
  overlayShot(first.window, "menu-bar-hovered");
  ui::leave(first.bar->strip());
  EXPECT_FALSE(first.bar->barShown());

  // Not available (signed out, locked, synchronising): shown disabled, and the shortcut does nothing.
  // Back to always visible, from the other window's bar once it slid in.
  ui::hover(second.bar->strip());
  ASSERT_TRUE(second.bar->barShown());
  ui::click(second.bar->pinButton());
  EXPECT_TRUE(first.bar->alwaysVisible());
  ui::click(first.bar->windowMenuButton());
  ASSERT_NE(first.bar->windowMenu(), nullptr);
  EXPECT_TRUE(first.bar->windowMenu()->get_visible());
  EXPECT_FALSE(first.bar->openInNewWindowEntry()->get_sensitive());
  ui::click(first.bar->windowMenuButton());  // a second press closes it
  ui::iterateUntil([&] { return first.bar->windowMenu() == nullptr; }, 20000);
  EXPECT_EQ(first.bar->windowMenu(), nullptr);
  ui::activate(first.window);
  first.entry->grab_focus();
  ui::pressKey(first.window, GDK_KEY_N, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  EXPECT_EQ(popOuts, 0);

  // Available: the entry and the shortcut pop out.
  available = true;
  ui::click(first.bar->windowMenuButton());
  ASSERT_NE(first.bar->windowMenu(), nullptr);
  EXPECT_TRUE(first.bar->openInNewWindowEntry()->get_sensitive());
  EXPECT_TRUE(shows(*first.bar->openInNewWindowEntry(), "Open in new window"));
  EXPECT_TRUE(shows(*first.bar->openInNewWindowEntry(), "Ctrl+Shift+N"));
  ui::iterateUntil([&] { return first.bar->openInNewWindowEntry()->get_mapped(); }, 20000);
  ui::iterateUntil([] { return false; }, 100);
  overlayShot(first.window, "menu-bar-window-menu");
  {
    // The menu stands on the theme's menu fill, 16 above and below its entry and nothing at the sides.
    Gtk::Popover& menu = *first.bar->windowMenu();
    overlayShot(menu, "menu-bar-window-menu-popup");
    core::testing::expectMenuStyle(menu, *first.bar->openInNewWindowEntry(), core::menuStyle(core::ThemeContext()),
                                   "menu-bar-window");
  }
  {
    // Opened with the pointer, its focused entry shows no keyboard focus ring; a key pressed brings the ring back.
    Gtk::Widget& entry = *first.bar->openInNewWindowEntry();
    ASSERT_TRUE(entry.has_focus());
    EXPECT_FALSE(gtk_widget_has_visible_focus(entry.gobj()));
    ui::pressKey(first.window, GDK_KEY_Shift_L);
    EXPECT_TRUE(gtk_widget_has_visible_focus(entry.gobj()));
  }
  ui::click(*first.bar->openInNewWindowEntry());
  EXPECT_EQ(popOuts, 1);
  ui::iterateUntil([&] { return first.bar->windowMenu() == nullptr; }, 20000);
  EXPECT_EQ(first.bar->windowMenu(), nullptr);  // the menu closes with its choice
  first.entry->grab_focus();
  ui::pressKey(first.window, GDK_KEY_N, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  EXPECT_EQ(popOuts, 2);
  ui::pressKey(first.window, GDK_KEY_n, GDK_CONTROL_MASK);  // Ctrl+N alone is not the shortcut
  EXPECT_EQ(popOuts, 2);
  first.window.hide();
  second.window.hide();
  ui::drain();
}

TEST_F(ShellOverlaysTest, MenuBarChoiceIsStoredAndReadByTheNextWindow) {
  auto dir = std::filesystem::temp_directory_path() / ("veltra-menu-bar-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto store = std::make_shared<core::UserPreferences>(platform::prefs::PreferencesStore::forFile(dir / "p.json"));
  InWindowMenuOptions options;
  auto preferences = WindowPreferences::create(store);
  options.preference = menuBarPreferenceOf(preferences);
  {
    MenuWindow first(options);
    ui::iterateUntil([] { return false; }, 100);
    // The click goes in once the window has read the store: a read that ends after it would put back what it read.
    ASSERT_TRUE(ui::iterateUntil([&] { return preferences->loaded(); }, 20000));
    EXPECT_TRUE(first.bar->alwaysVisible());  // nothing stored: always visible
    ui::click(first.bar->pinButton());
    ui::iterateUntil([&] { return !first.bar->alwaysVisible(); }, 20000);
    EXPECT_EQ(topOf(first.bar->content(), *first.bar), 0);
  }
  platform::async::Future<std::optional<bool>> stored = store->getBool("Veltra", "menu_bar_always_visible");
  ASSERT_TRUE(ui::iterateUntil([&] { return stored.isCompleted(); }, 20000));
  EXPECT_EQ(stored.result(), std::optional<bool>(false));
  // A window made later (with its own preferences object over the same store) starts in hover mode.
  options.preference = menuBarPreferenceOf(WindowPreferences::create(store));
  MenuWindow later(options);
  ASSERT_TRUE(ui::iterateUntil([&] { return !later.bar->alwaysVisible(); }, 20000));
  EXPECT_FALSE(later.bar->barShown());
  later.window.hide();
  ui::drain();
  std::filesystem::remove_all(dir);
}

TEST(PopOutEntries, TheHistoryElseTheCurrentLocation) {
  RouteStack history{{"/applications", {}}, {"/data-importer?tab=2", 3}};
  auto all = popOutEntries(history, "/data-importer?tab=2");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].uri, "/data-importer?tab=2");
  EXPECT_EQ(std::any_cast<int>(all[1].extra), 3);
  auto alone = popOutEntries({}, "/data-importer");
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].uri, "/data-importer");
  EXPECT_FALSE(alone[0].extra.has_value());
  EXPECT_TRUE(popOutEntries({}, std::nullopt).empty());
  EXPECT_TRUE(popOutEntries({}, std::string()).empty());
}

// The idle time-out follows the configuration: a value changed while the root view lives (a reloaded remote
// configuration) is what the next page and the next refresh put on the idle timer.
TEST_F(ShellOverlaysTest, TheRootViewTakesAChangedIdleTimeOutForItsNextPage) {
  auto texts = std::make_shared<core::LoadedLocalizations>();
  texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
  std::chrono::minutes configured{3};
  Gtk::Window window;
  window.set_default_size(1280, 720);
  auto* root = Gtk::make_managed<RootWidget>(RailContext{}, [&]() -> std::chrono::milliseconds { return configured; },
                                             [] {}, texts);
  window.add(*root);
  window.show_all();
  auto& timer = root->idleDetector().timer();
  EXPECT_EQ(timer.timeout(), std::chrono::minutes(3));
  configured = std::chrono::minutes(7);
  root->setPage(Gtk::make_managed<Gtk::Label>("First page"));
  EXPECT_EQ(timer.timeout(), std::chrono::minutes(7));
  configured = std::chrono::minutes(1);
  root->refreshIdleTimeout();
  EXPECT_EQ(timer.timeout(), std::chrono::minutes(1));
  window.hide();
  ui::drain();
}

// Records the switches to offline mode the views ask for.
class RecordingModes final : public core::ApplicationModes {
 public:
  std::vector<bool> offlineRequests;
  bool isOnline() const override { return true; }
  platform::async::Future<bool> hasBackendConnectivity() const override { return platform::async::Future<bool>::value(true); }
  bool inMaintenance() const override { return false; }
  core::ApplicationModeSnapshot snapshot() const override { return {}; }
  platform::async::Future<void> enableOnlineMode() override { return platform::async::Future<void>::value(); }
  platform::async::Future<void> enableOfflineMode(bool forced) override {
    offlineRequests.push_back(forced);
    return platform::async::Future<void>::value();
  }
  platform::async::Future<void> activateMaintenanceMode() override { return platform::async::Future<void>::value(); }
  void applyFromPeer(const core::ApplicationModeSnapshot&) override {}
  platform::async::Future<bool> forcedOfflineMode() const override { return platform::async::Future<bool>::value(false); }
};

struct IndicatorWindow {
  Gtk::Window window;
  platform::ui::OverlayHost* host = Gtk::make_managed<platform::ui::OverlayHost>();
  SynchronizationIndicatorProvider* provider = nullptr;
  IndicatorWindow() {
    window.set_default_size(1280, 720);
    window.add(*host);
    window.show_all();
  }
  std::shared_ptr<RecordingModes> modes = std::make_shared<RecordingModes>();
  void showProvider(std::shared_ptr<SynchronizationEventsNotifier> notifier, core::Locale locale = core::Locale("en", "GB"),
                    bool settle = true) {
    if (provider) {
      host->remove();
      delete provider;  // a removed managed widget is not destroyed by the toolkit
    }
    SynchronizationIndicatorOptions o;
    o.notifier = std::move(notifier);
    o.locale = locale;
    o.modes = modes;
    provider = Gtk::make_managed<SynchronizationIndicatorProvider>(Gtk::make_managed<Gtk::Label>("Module screen"), o);
    host->add(*provider);
    host->show_all();
    if (settle) ui::iterateUntil([] { return false; }, 50);
  }
};

// Sync that stops for a long wait after the same failure came back lets the user go on and says why.
TEST_F(ShellOverlaysTest, ASyncStoppedUntilLaterEndsTheLockWithASentence) {
  auto w = std::make_unique<IndicatorWindow>();
  w->showProvider(notifier);
  send(SyncEvent::lock);
  ASSERT_NE(w->provider->lockDialog(), nullptr);
  send(SyncEvent::retryLater);
  EXPECT_EQ(w->provider->lockDialog(), nullptr);
  EXPECT_TRUE(w->provider->messageDialogs().empty());
  ASSERT_NE(w->host->currentSnackBar(), nullptr);
  EXPECT_TRUE(shows(*w->host->currentSnackBar(),
                    "Synchronization stopped: the same error came back at each restart. Restart the application to "
                    "retry; if it stops again, contact your administrator."));
  overlayShot(w->window, "sync-retry-later-snack-bar");
  // The restart after the wait locks again.
  send(SyncEvent::lock);
  EXPECT_NE(w->provider->lockDialog(), nullptr);
  send(SyncEvent::unlock);
  w.reset();
  ui::drain();
}

TEST_F(ShellOverlaysTest, SynchronisationEventsBecomeDialogsAndSnackBars) {
  auto w = std::make_unique<IndicatorWindow>();
  w->showProvider(notifier);
  EXPECT_EQ(w->provider->lockDialog(), nullptr);  // nothing received yet: nothing shown
  send(SyncEvent::unlock);                       // unlock without a lock closes nothing
  EXPECT_EQ(w->provider->lockDialog(), nullptr);

  send(SyncEvent::lock);
  Gtk::Dialog* lock = w->provider->lockDialog();
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->get_visible());
  EXPECT_TRUE(lock->get_modal());
  EXPECT_TRUE(shows(*lock, "Synchronizing data"));
  // Square corners inside the dialog's opaque window, which would otherwise show white behind rounded ones.
  auto* alert = findWidget<SynchronizationDialogIndicatorWidget>(*lock);
  ASSERT_NE(alert, nullptr);
  gint radius = -1;
  gtk_style_context_get(alert->get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, GTK_STYLE_PROPERTY_BORDER_RADIUS,
                        &radius, nullptr);
  EXPECT_EQ(radius, 0);
  ui::iterateUntil([] { return false; }, 100);
  overlayShot(*lock, "sync-lock-dialog");
  // Escape does not close it; a second lock opens no second dialog.
  ui::pressKey(*lock, GDK_KEY_Escape);
  send(SyncEvent::lock);
  EXPECT_EQ(w->provider->lockDialog(), lock);
  EXPECT_TRUE(lock->get_visible());

  // An error during the lock: the lock dialog goes (no unlock would come), the message and the snack bar show.
  send(SyncEvent::error);
  EXPECT_EQ(w->provider->lockDialog(), nullptr);
  ASSERT_EQ(w->provider->messageDialogs().size(), 1u);
  Gtk::Dialog* oops = w->provider->messageDialogs()[0];
  EXPECT_TRUE(shows(*oops, "Oops!"));
  EXPECT_TRUE(shows(*oops, "There was a problem with synchronization, please restart the application or contact the "
                           "system administrator."));
  ASSERT_NE(w->host->currentSnackBar(), nullptr);
  EXPECT_TRUE(shows(*w->host->currentSnackBar(),
                    "Unable to synchronize the last operation. The application switched to offline mode"));
  overlayShot(*oops, "sync-error-message");
  overlayShot(w->window, "sync-error-snack-bar");
  // The message closes from its window's close request (a dismissible dialog).
  ui::pressKey(*oops, GDK_KEY_Escape);
  ui::iterateUntil([&] { return w->provider->messageDialogs().empty(); }, 20000);
  EXPECT_TRUE(w->provider->messageDialogs().empty());

  // A new root view while the last event is an error replays the snack bar only.
  w->host->clearSnackBars();
  w->showProvider(notifier);
  EXPECT_TRUE(w->provider->messageDialogs().empty());
  EXPECT_NE(w->host->currentSnackBar(), nullptr);

  // Two maintenance events: two dialogs, one over the other; "Continue in offline mode" closes one.
  send(SyncEvent::maintenanceMode);
  send(SyncEvent::maintenanceMode);
  ASSERT_EQ(w->provider->messageDialogs().size(), 2u);
  auto* top = screens::findWidget<MaintenanceModeDialogWidget>(*w->provider->messageDialogs()[1]);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(shows(*top, "Maintenance in progress!"));
  overlayShot(*w->provider->messageDialogs()[1], "sync-maintenance-dialog");
  ui::click(top->continueButton());
  ui::iterateUntil([&] { return w->provider->messageDialogs().size() == 1; }, 20000);
  EXPECT_EQ(w->provider->messageDialogs().size(), 1u);

  // The update message's action switches to forced offline mode and closes it; the snack bar shows under it.
  w->host->clearSnackBars();
  send(SyncEvent::needsUpdate);
  EXPECT_NE(w->host->currentSnackBar(), nullptr);
  ASSERT_EQ(w->provider->messageDialogs().size(), 2u);
  auto* update = screens::findWidget<core::GenericMessageScreen>(*w->provider->messageDialogs()[1]);
  ASSERT_NE(update, nullptr);
  EXPECT_TRUE(shows(*update, "Update available"));
  ASSERT_NE(update->actionButton(), nullptr);
  ui::click(*update->actionButton());
  ui::iterateUntil([&] { return w->provider->messageDialogs().size() == 1; }, 20000);
  EXPECT_EQ(w->provider->messageDialogs().size(), 1u);
  EXPECT_EQ(w->modes->offlineRequests, std::vector<bool>{true});

  // A root view made while a lock is in force shows the lock dialog as it goes on screen, before the loop takes
  // another click, in the user's language; also when a notice without an unlock came after the lock.
  send(SyncEvent::lock);
  send(SyncEvent::needsInternet);
  w->showProvider(notifier, core::Locale("pt", "PT"), false);
  ASSERT_NE(w->provider->lockDialog(), nullptr);
  EXPECT_TRUE(w->provider->lockDialog()->get_visible());
  EXPECT_TRUE(shows(*w->provider->lockDialog(), "A sincronizar dados"));
  send(SyncEvent::unlock);
  EXPECT_EQ(w->provider->lockDialog(), nullptr);
  // The window goes with its dialogs: nothing of them keeps the pointer or the keyboard.
  w.reset();
  ui::drain();
  EXPECT_EQ(gtk_grab_get_current(), nullptr)
      << G_OBJECT_TYPE_NAME(gtk_grab_get_current()) << " " << gtk_widget_get_name(gtk_grab_get_current());
}

}  // namespace
}  // namespace veltra::app
