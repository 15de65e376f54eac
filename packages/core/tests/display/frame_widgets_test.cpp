// The step ring, the drawer stack, the connectivity views and the screen frame in a real window.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <string>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/connectivity.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/progress_and_drawer.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/prefs/preferences_store.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "window_fixture.h"

namespace veltra::core {
namespace {

namespace ut = platform::ui::testing;
using platform::async::Future;

// The mode service as the dialog relies on it: online only while the backend is available.
struct ScriptedModes : ApplicationModes {
  std::shared_ptr<EventBroker> broker;
  bool online = true, reachable = true, maintenance = false, forced = false;
  int onlineRequests = 0;

  bool isOnline() const override { return online; }
  Future<bool> hasBackendConnectivity() const override { return Future<bool>::value(reachable); }
  bool inMaintenance() const override { return maintenance; }
  ApplicationModeSnapshot snapshot() const override { return {}; }
  Future<void> enableOnlineMode() override {
    ++onlineRequests;
    if (reachable && !maintenance) {
      online = true;
      forced = false;
      publish();
    }
    return Future<void>::value();
  }
  Future<void> enableOfflineMode(bool f) override {
    online = false;
    forced = forced || f;
    publish();
    return Future<void>::value();
  }
  Future<void> activateMaintenanceMode() override { return Future<void>::value(); }
  void applyFromPeer(const ApplicationModeSnapshot&) override {}
  Future<bool> forcedOfflineMode() const override { return Future<bool>::value(forced); }
  void publish() {
    auto status = std::make_shared<ApplicationModeStatus>();
    status->appStatus = online ? ApplicationMode::online : ApplicationMode::offline;
    status->hasConnectivity = reachable;
    status->inMaintenance = maintenance;
    broker->publish<ApplicationModeEvent>(status);
  }
};

struct FrameWidgetsTest : testing::WindowFixture {
  static void SetUpTestSuite() {
    WindowFixture::SetUpTestSuite();
    setAssetsRoot(VELTRA_SOURCE_ASSETS_DIR);
  }
  FrameWidgetsTest() { modes->broker = broker; }
  bool resizeTo(int width) {
    window.resize(width, 600);
    return ut::iterateUntil([&] { return window.get_allocated_width() == width; }) &&
           ut::iterateUntil([] { return false; }, 80) == false;
  }

  std::shared_ptr<EventBroker> broker = makeEventBroker();
  std::shared_ptr<ScriptedModes> modes = std::make_shared<ScriptedModes>();
};

TEST_F(FrameWidgetsTest, TheStepRingFillsToTheDoneFractionInOneSecond) {
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  CircularProgressIndicatorWidget ring(1, 2, clock);
  EXPECT_EQ(ring.text(), "1/2");
  EXPECT_DOUBLE_EQ(ring.value(), 0);
  clock->advance(500);
  EXPECT_NEAR(ring.value(), 0.25, 0.02);
  clock->advance(600);
  EXPECT_DOUBLE_EQ(ring.value(), 0.5);
  ring.setSteps(2, 2);
  clock->advance(500);
  EXPECT_NEAR(ring.value(), 0.75, 0.02);
  clock->advance(600);
  EXPECT_DOUBLE_EQ(ring.value(), 1);
  // A new total alone shows in the text and leaves the ring where it is.
  ring.setSteps(2, 3);
  EXPECT_EQ(ring.text(), "2/3");
  clock->advance(1100);
  EXPECT_DOUBLE_EQ(ring.value(), 1);
}

TEST_F(FrameWidgetsTest, TheDrawersScrimClosesItOnlyWhileDismissible) {
  bool dismissible = false;
  std::vector<bool> reports;
  int built = 0;
  int contentClicks = 0;
  auto* content = Gtk::manage(new Gtk::Button("Content"));
  content->signal_clicked().connect([&] { ++contentClicks; });
  StackWithDrawer stack(
      content,
      [&] {
        ++built;
        return Gtk::manage(new Gtk::Label("Drawer"));
      },
      true, {Color(0xFFF0F0F0), [&](Gtk::Widget&) { return dismissible; }, [&](bool v) { reports.push_back(v); }, 388});
  show(stack);
  ASSERT_NE(stack.drawer(), nullptr);
  EXPECT_EQ(stack.drawer()->get_allocated_width(), 388);
  EXPECT_EQ(built, 1);

  // The scrim keeps the press from the content and, while not dismissible, changes nothing.
  ut::click(stack.scrim(), 700, 300);
  EXPECT_TRUE(stack.isShown());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(contentClicks, 0);

  dismissible = true;
  ut::click(stack.scrim(), 700, 300);
  EXPECT_FALSE(stack.isShown());
  EXPECT_EQ(reports, std::vector<bool>{false});
  // The screen passing the same `show` again leaves it closed; a change opens it.
  stack.setShow(true);
  EXPECT_FALSE(stack.isShown());
  stack.setShow(false);
  stack.setShow(true);
  EXPECT_TRUE(stack.isShown());
  EXPECT_EQ(built, 2);
}

TEST_F(FrameWidgetsTest, TilesFollowTheApplicationModeAndTheDialogTheBackend) {
  modes->online = false;
  modes->forced = true;  // reachable, but offline by the user's choice
  int taps = 0;
  ConnectivityTile labelled(true, [&] { ++taps; }, broker, modes, texts);
  ConnectivityTile bare(false, {}, broker, modes, texts);
  EXPECT_NE(labelled.brokerSubscribeName(), bare.brokerSubscribeName());
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  column.pack_start(labelled, false, false);
  column.pack_start(bare, false, false);
  show(column);
  EXPECT_FALSE(labelled.hasConnectivity());
  EXPECT_EQ(labelled.labelText(), "Disconnected access");
  EXPECT_EQ(bare.labelText(), "");
  ut::click(labelled);
  EXPECT_EQ(taps, 1);

  ConnectivityDialog* dialog = showConnectivityDialog(labelled, broker, modes, texts);
  // The dialog frees itself once closed.
  bool closed = false;
  dialog->signal_hide().connect([&] { closed = true; });
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return dialog->serverReachable().has_value() && dialog->subscribed();
  }));
  EXPECT_EQ(*dialog->serverReachable(), true);
  EXPECT_TRUE(dialog->offlineSwitch().get_active());

  // Turning the switch off goes online; both tiles follow through the broker.
  dialog->offlineSwitch().set_active(false);
  EXPECT_TRUE(dialog->offlineSwitch().get_active());  // until the stored choice is read again
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return labelled.hasConnectivity() && bare.hasConnectivity() && !dialog->offlineSwitch().get_active();
  }));
  EXPECT_EQ(labelled.labelText(), "Connected access");

  // Offline again, then the backend goes away: turning the switch off cannot go online and it stays on.
  dialog->offlineSwitch().set_active(true);
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return dialog->offlineSwitch().get_active() && !labelled.hasConnectivity();
  }));
  modes->reachable = false;
  dialog->offlineSwitch().set_active(false);
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return modes->onlineRequests == 2 && dialog->serverReachable() == false;
  }));
  EXPECT_TRUE(dialog->offlineSwitch().get_active());
  EXPECT_FALSE(labelled.hasConnectivity());

  // The synchronisation side failing to send offline changes closes the dialog.
  broker->publish<SyncAppEvent>(SyncEvent::unableToSendOfflineChanges);
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return closed;
  }));
}

TEST_F(FrameWidgetsTest, TheConnectivityDialogClosesOnAPressOutsideButNotOnItself) {
  ConnectivityTile tile(true, {}, broker, modes, texts);
  show(tile);
  ConnectivityDialog* dialog = showConnectivityDialog(tile, broker, modes, texts);
  bool closed = false;
  dialog->signal_hide().connect([&] { closed = true; });
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return dialog->get_mapped() && dialog->subscribed();
  }));
  // A press as the toolkit hands it on while the dialog holds the input: on the dialog, then on the window beneath.
  ut::pressToplevel(*dialog);
  run();
  EXPECT_FALSE(closed) << "a press on the dialog itself";
  ut::pressToplevel(tile);
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return closed;
  }));
}

TEST_F(FrameWidgetsTest, InMaintenanceTheServerCountsAsReachableAndTheSwitchIsLocked) {
  modes->online = false;
  modes->maintenance = true;
  ConnectivityDialog dialog(broker, modes, texts);
  dialog.show();
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return dialog.serverReachable().has_value();
  }));
  ASSERT_NE(dialog.serverIcon(), nullptr);
  EXPECT_EQ(dialog.serverIcon()->get_name(), "connectivity_server_reachable");
  EXPECT_FALSE(dialog.offlineSwitch().get_sensitive());
  EXPECT_TRUE(dialog.maintenanceRow()->get_visible());
  // Its icon and text are on screen, not only the row around them.
  auto* row = dynamic_cast<Gtk::Container*>(dialog.maintenanceRow());
  ASSERT_NE(row, nullptr);
  auto children = row->get_children();
  ASSERT_EQ(children.size(), 2u);
  for (auto* child : children) EXPECT_TRUE(child->get_mapped());
  auto* message = dynamic_cast<Gtk::Label*>(children.back());
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->get_text(), "Online mode is currently unavailable because the application is under maintenance.");
  dialog.hide();
}

TEST_F(FrameWidgetsTest, MessageScreensShowTheFirstLineAndTheHintAndGuardTheirWidth) {
  GenericMessageScreenOptions options;
  options.title = "Page not found";
  options.message = "A\nB\nC";
  options.actionLabel = "Back";
  options.actionKey = "message_action";
  int actions = 0, closes = 0;
  options.onAction = [&] { ++actions; };
  options.closeRoute = [&] { ++closes; };
  GenericMessageScreen screen(options, *texts);
  show(screen);
  EXPECT_EQ(screen.firstLine().get_text(), "A");
  ASSERT_NE(screen.hintLine(), nullptr);
  EXPECT_EQ(screen.hintLine()->get_text(), "C");
  ASSERT_NE(screen.actionButton(), nullptr);
  EXPECT_EQ(screen.actionButton()->get_name(), "message_action");
  ASSERT_TRUE(resizeTo(1000));
  ASSERT_TRUE(ut::iterateUntil([&] { return screen.guard().showsChild() && screen.actionButton()->get_mapped(); }));
  ut::click(*screen.actionButton());
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(closes, 1);

  // 799 is too narrow for a screen that needs 800.
  ASSERT_TRUE(resizeTo(799));
  EXPECT_TRUE(ut::iterateUntil([&] { return !screen.guard().showsChild(); }));
  ASSERT_TRUE(resizeTo(800));
  EXPECT_TRUE(ut::iterateUntil([&] { return screen.guard().showsChild(); }));

  // Busy: no button even with a label and a callback; a label without a callback: no button either.
  options.isLoading = true;
  GenericMessageScreen busy(options, *texts);
  EXPECT_NE(busy.busyIndicator(), nullptr);
  EXPECT_EQ(busy.actionButton(), nullptr);
  options.isLoading = false;
  options.onAction = {};
  GenericMessageScreen plain(options, *texts);
  EXPECT_EQ(plain.actionButton(), nullptr);
}

// In the narrowest panel (a 1280 wide window beside the rail) a module's name beside its "+" reads whole, on a
// second line when one is too short; a name longer than two lines is cut at the second.
TEST_F(FrameWidgetsTest, TheLandingPageTitleReadsWholeBesideItsCreateButton) {
  struct Case {
    const char* title;
    bool whole;
  } cases[] = {{"Dossier", true},
               {"Exercise editor", true},
               {"Editor de exercícios", true},
               {"Análise de jogo e preparação das sessões de treino da equipa principal do clube", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ModuleInitialPageOptions options;
    options.title = c.title;
    // The module's folder glyph before the title, as the modules' pages show it.
    options.leading = Gtk::manage(new IconLabel(0xE2C8, 24));
    options.onCreate = [] { return Future<void>::value(); };
    options.sidePanelContent = Gtk::manage(new Gtk::Label("Projects"));
    options.content = Gtk::manage(new Gtk::Label("Create or select a project"));
    auto page = std::make_unique<ModuleInitialPage>(options, *texts);
    show(*page);
    ASSERT_TRUE(resizeTo(1000));
    ASSERT_TRUE(ut::iterateUntil([&] { return page->sidePanel().get_allocated_width() == 252; }));
    run();
    Gtk::Label& title = page->title();
    PangoLayout* layout = title.get_layout()->gobj();
    EXPECT_EQ(!pango_layout_is_ellipsized(layout), c.whole);
    EXPECT_LE(pango_layout_get_line_count(layout), 2);
    // Beside the button, not under it.
    int x = 0, y = 0;
    ASSERT_TRUE(title.translate_coordinates(*page->createButton(), title.get_allocated_width(), 0, x, y));
    EXPECT_LE(x, 0);
    EXPECT_GT(title.get_allocated_width(), 0);
    host.remove();
  }
}

TEST_F(FrameWidgetsTest, TheLandingPageSizesItsSidePanelFromItsWidth) {
  int created = 0;
  ModuleInitialPageOptions options;
  options.title = "Dossier";
  options.onCreate = [&]() -> Future<void> {
    ++created;
    return Future<void>::value();
  };
  options.createButtonKey = "dossier_create";
  options.sidePanelContent = Gtk::manage(new Gtk::Label("Folders"));
  options.content = Gtk::manage(new Gtk::Label("Main"));
  ModuleInitialPage page(options, *texts);
  show(page);
  for (auto [width, panel] : std::vector<std::pair<int, int>>{{1000, 252}, {1400, 388}, {1100, 300}}) {
    ASSERT_TRUE(resizeTo(width));
    ASSERT_TRUE(ut::iterateUntil([&] { return page.get_allocated_width() == width; }));
    EXPECT_EQ(page.sidePanel().get_allocated_width(), panel) << width;
    EXPECT_EQ(page.mainArea().get_allocated_width(), width - panel) << width;
  }
  // Collapsed after it was made, the panel takes no width and its content is not drawn; brought back, it has its
  // width again, with its content.
  page.setSidePanelHidden(true);
  ASSERT_TRUE(ut::iterateUntil([&] { return page.mainArea().get_allocated_width() == 1100; }));
  EXPECT_FALSE(page.sidePanel().get_mapped());
  page.setSidePanelHidden(false);
  ASSERT_TRUE(ut::iterateUntil([&] { return page.mainArea().get_allocated_width() == 800; }));
  EXPECT_EQ(page.sidePanel().get_allocated_width(), 300);
  EXPECT_TRUE(page.createButton()->get_mapped());
  ASSERT_NE(page.createButton(), nullptr);
  ut::click(*page.createButton());
  run();
  EXPECT_EQ(created, 1);
}

// The panel's list starts 32 under its header, or right under the search field when the page has one.
TEST_F(FrameWidgetsTest, TheLandingPageListFollowsItsHeaderOrItsSearchField) {
  struct Case {
    const char* name;
    bool search;
    int gap;  // from the bottom of the widget above the list
  } cases[] = {{"without a search field", false, 32}, {"with a search field", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* list = Gtk::manage(new Gtk::Label("Folders"));
    ModuleInitialPageOptions options;
    options.title = "Dossier";
    options.onCreate = [] { return Future<void>::value(); };
    if (c.search) {
      options.searchController = std::make_shared<TextController>();
      options.searchFieldKey = "dossier_search";
    }
    options.sidePanelContent = list;
    options.content = Gtk::manage(new Gtk::Label("Main"));
    auto page = std::make_unique<ModuleInitialPage>(options, *texts);
    show(*page);
    ASSERT_TRUE(resizeTo(1100));
    ASSERT_TRUE(ut::iterateUntil([&] { return page->sidePanel().get_allocated_width() == 300; }));
    run();
    auto* column = list->get_parent();
    ASSERT_NE(column, nullptr);
    auto children = dynamic_cast<Gtk::Container*>(column)->get_children();
    ASSERT_EQ(children.size(), c.search ? 3u : 2u);
    Gtk::Widget* above = children[children.size() - 2];
    if (c.search) EXPECT_EQ(above->get_name(), "dossier_search");
    int x = 0, y = 0;
    ASSERT_TRUE(list->translate_coordinates(*above, 0, 0, x, y));
    EXPECT_EQ(y - above->get_allocated_height(), c.gap);
    // As wide as the panel's column.
    if (c.search) EXPECT_EQ(above->get_allocated_width(), column->get_allocated_width());
    host.remove();
  }
}

// Every pass over the landing page lays the panel's and the main area's content out once, at their final widths:
// a module's whole content laid out a second time is what made the home's first frame slow. The page still paints
// its own fill and the panel's, with both contents over them.
TEST_F(FrameWidgetsTest, TheLandingPageLaysItsChildrenOutOncePerPassAndPaintsItsFills) {
  auto* side = Gtk::manage(new Gtk::Label("Folders"));
  auto* content = Gtk::manage(new Gtk::Label("Main"));
  ModuleInitialPageOptions options;
  options.title = "Dossier";
  options.onCreate = [] { return Future<void>::value(); };
  options.sidePanelContent = side;
  options.content = content;
  ModuleInitialPage page(options, *texts);
  int pagePasses = 0, sidePasses = 0, contentPasses = 0;
  page.signal_size_allocate().connect([&](Gtk::Allocation&) { ++pagePasses; });
  side->signal_size_allocate().connect([&](Gtk::Allocation&) { ++sidePasses; });
  content->signal_size_allocate().connect([&](Gtk::Allocation&) { ++contentPasses; });
  show(page);
  const auto rgb = [](Color c) {
    return (static_cast<std::uint32_t>(c.red()) << 16) | (static_cast<std::uint32_t>(c.green()) << 8) | c.blue();
  };
  const ColorScheme& scheme = mainTheme().colorScheme;
  ASSERT_NE(rgb(scheme.surface), rgb(scheme.surfaceContainerLowOrSurface()));
  for (auto [width, panel] : std::vector<std::pair<int, int>>{{1400, 388}, {1000, 252}, {1100, 300}, {1400, 388}}) {
    SCOPED_TRACE(width);
    pagePasses = sidePasses = contentPasses = 0;
    ASSERT_TRUE(resizeTo(width));
    ASSERT_TRUE(ut::iterateUntil([&] { return page.get_allocated_width() == width; }));
    run();
    EXPECT_GE(pagePasses, 1);
    // Each width moves both children, and a child is laid out again only when its own place or size changed, so
    // at least once and never more often than the page.
    EXPECT_GE(contentPasses, 1);
    EXPECT_LE(contentPasses, pagePasses);
    EXPECT_GE(sidePasses, 1);
    EXPECT_LE(sidePasses, pagePasses);
    EXPECT_EQ(page.sidePanel().get_allocated_width(), panel);
    EXPECT_EQ(page.mainArea().get_allocated_width(), width - panel);
    int x = 0, y = 0;
    ASSERT_TRUE(content->translate_coordinates(page, 0, 0, x, y));
    EXPECT_GE(x, panel) << "the main content lies right of the panel";

    const std::string shot = "/tmp/veltra-landing-page-" + std::to_string(width) + ".png";
    ASSERT_TRUE(ut::snapshot(page, shot));
    ut::PngPixels pixels(shot);
    ASSERT_TRUE(pixels.ok());
    const int bottom = page.get_allocated_height() - 4;
    EXPECT_EQ(pixels.at(4, bottom), rgb(scheme.surfaceContainerLowOrSurface())) << "the panel's fill";
    EXPECT_EQ(pixels.at(panel + 4, bottom), rgb(scheme.surface)) << "the page's fill";
    EXPECT_EQ(pixels.at(width - 4, bottom), rgb(scheme.surface)) << "the page's fill at its right edge";
    const ut::ImageStats stats = ut::imageStats(shot);
    EXPECT_GT(stats.distinctColours, 4) << "the texts and the + are drawn over the fills";
  }
}

TEST_F(FrameWidgetsTest, TheLocaleSelectorChangesTheWindowsLocaleOnce) {
  std::string pattern = (std::filesystem::temp_directory_path() / "veltra-locale-XXXXXX").string();
  std::filesystem::path dir(::mkdtemp(pattern.data()));
  auto preferences = std::make_shared<UserPreferences>(platform::prefs::PreferencesStore::forFile(dir / "prefs.json"));
  auto configurations = AppConfigurationsImp::create(preferences);
  int notified = 0;
  configurations->addListener([&] { ++notified; });
  platform::locator::Locator locator;
  locator.registerSingleton<AppConfigurations>(configurations);
  {
    LocaleSelector selector(locator);
    auto openMenu = [&] {
      ut::click(selector);
      bool open = ut::iterateUntil([&] { return selector.menuEntry("pt-PT") && selector.menuEntry("pt-PT")->get_mapped(); });
      ut::iterateUntil([] { return false; }, 50);
      return open;
    };
    show(selector);
    EXPECT_EQ(convertToString(selector.currentLocale()), "en-GB");
    ASSERT_TRUE(openMenu());
    // The current language first: nothing changes.
    ut::click(*selector.menuEntry("en-GB"));
    run();
    ASSERT_TRUE(ut::iterateUntil([&] { return !selector.menuOpen(); }));
    EXPECT_EQ(notified, 1);  // English was not configured: now it is
    ASSERT_TRUE(openMenu());
    ut::click(*selector.menuEntry("pt-PT"));
    run();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(convertToString(selector.currentLocale()), "pt-PT");
    ASSERT_TRUE(ut::iterateUntil([&] { return !selector.menuOpen(); }));
    ASSERT_TRUE(openMenu());
    ut::click(*selector.menuEntry("pt-PT"));
    run();
    EXPECT_EQ(notified, 2);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veltra::core
