// The rail of a signed-in window driven with the pointer: its controls keep its expansion, only the toggle and
// its own blank surface change it, and the language chooser switches the whole window to Portuguese and back.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "signed_in_shell.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/connectivity.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/dossier/dossier_view.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::app {
namespace {

namespace ui = platform::ui::testing;
using screens::findWidget;
using screens::shows;

const std::string kRailUserData = screens::freshUserData("app-rail");

class RailAndLanguageTest : public SignedInShellTest {
 protected:
  // Tall enough that the rail keeps blank space below every module's entry.
  void SetUp() override {
    SignedInShellTest::SetUp();
    window_->resize(1280, 900);
  }
};

// Counts the toolkit's critical warnings while it lives (a wrong size request, a widget used wrongly).
struct ToolkitCriticals {
  int count = 0;
  guint handler;
  ToolkitCriticals() {
    handler = g_log_set_handler("Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                                [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
                                  ++static_cast<ToolkitCriticals*>(self)->count;
                                  std::fprintf(stderr, "Gtk-CRITICAL: %s\n", message);
                                }, this);
  }
  ~ToolkitCriticals() { g_log_remove_handler("Gtk", handler); }
};

TEST_F(RailAndLanguageTest, OnlyTheToggleAndTheBlankRailChangeItsExpansion) {
  ToolkitCriticals criticals;
  auto shell = start();
  signInToRoot(*shell);
  ASSERT_FALSE(HasFatalFailure());
  // Entering the shell builds the rail before its entries are known: that asks for no impossible size.
  EXPECT_EQ(criticals.count, 0);
  auto& app = *shell->app();
  auto& rail = app.rootWidget()->rail();
  ASSERT_TRUE(rail.expanded());

  // Every control of the rail, expanded and collapsed: a click does what it does and leaves the rail as it was.
  auto clickControls = [&](bool expanded) {
    for (std::size_t i = 0; i < rail.entries().size(); ++i) {
      ui::click(*rail.destination(i));
      ui::iterateUntil([] { return false; }, 50);
      EXPECT_EQ(rail.expanded(), expanded) << "destination " << rail.entries()[i].id;
      EXPECT_EQ(rail.selectedIndex(), i) << rail.entries()[i].id;
    }
    auto* tile = findWidget<core::ConnectivityTile>(rail);
    ASSERT_NE(tile, nullptr);
    ui::click(*tile);
    ui::iterateUntil([] { return false; }, 50);
    EXPECT_EQ(rail.expanded(), expanded) << "connectivity tile";
    // The tile's dialog is answered by Escape, which leaves the rail alone too.
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (w != window_.get() && w->get_visible() && w->get_modal()) ui::pressKey(*w, GDK_KEY_Escape);
    }
    ui::iterateUntil([] { return false; }, 50);
    EXPECT_EQ(rail.expanded(), expanded);
  };
  clickControls(true);
  if (HasFatalFailure()) return;

  // The toggle changes it once per click.
  ui::click(rail.expandToggle());
  EXPECT_FALSE(rail.expanded());
  EXPECT_EQ(rail.railWidth(), kRailCollapsedWidth);
  shot("rail-collapsed");
  clickControls(false);
  if (HasFatalFailure()) return;
  ui::click(rail.expandToggle());
  EXPECT_TRUE(rail.expanded());

  // A click on the rail where no control is (between the last destination and the footer) toggles it.
  auto* last = rail.destination(rail.entries().size() - 1);
  int x = 0, y = 0;
  last->translate_coordinates(rail, 0, last->get_allocated_height() + 20, x, y);
  ASSERT_LT(y + 20, rail.endSessionTile().get_allocation().get_y());
  ui::click(rail, 40, y);
  EXPECT_FALSE(rail.expanded());
  ui::click(rail, 40, y);
  EXPECT_TRUE(rail.expanded());
  shot("rail-expanded-after-clicks");
}

// A window shorter than the rail's entries keeps its height: the destinations scroll, the footer stays in sight.
TEST_F(RailAndLanguageTest, AShortWindowScrollsTheDestinationsRatherThanGrowing) {
  auto shell = start();
  signInToRoot(*shell);
  ASSERT_FALSE(HasFatalFailure());
  auto& rail = shell->app()->rootWidget()->rail();
  window_->resize(1280, 480);
  ASSERT_TRUE(until([&] { return window_->get_allocated_height() <= 480; }, 3000))
      << "the window stayed " << window_->get_allocated_height() << " px high";
  int minimum = 0, natural = 0;
  rail.get_preferred_height(minimum, natural);
  EXPECT_LT(minimum, 480);
  // The footer is inside the window, and the last destination is reached by scrolling to it.
  int x = 0, y = 0;
  rail.endSessionTile().translate_coordinates(*window_, 0, 0, x, y);
  EXPECT_LE(y + rail.endSessionTile().get_allocated_height(), window_->get_allocated_height());
  auto* last = rail.destination(rail.entries().size() - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->get_mapped());
  shot("rail-short-window");
  window_->resize(1280, 900);
}

// In a 1280x720 window every destination is whole above the footer, with no scrolling.
TEST_F(RailAndLanguageTest, EveryDestinationIsWholeInTheRailOfA720PxWindow) {
  auto shell = start();
  signInToRoot(*shell);
  ASSERT_FALSE(HasFatalFailure());
  auto& rail = shell->app()->rootWidget()->rail();
  ASSERT_GE(rail.entries().size(), 7u);
  auto* tile = findWidget<core::ConnectivityTile>(rail);
  ASSERT_NE(tile, nullptr);
  auto lastBottom = [&] {
    auto* last = rail.destination(rail.entries().size() - 1);
    int x = 0, y = 0;
    last->translate_coordinates(rail, 0, last->get_allocated_height(), x, y);
    return y;
  };
  auto footerTop = [&] {
    int x = 0, y = 0;
    tile->translate_coordinates(rail, 0, 0, x, y);
    return y;
  };
  for (int height : {720, 900}) {
    SCOPED_TRACE(height);
    window_->resize(1280, height);
    ASSERT_TRUE(until([&] { return window_->get_allocated_height() == height; }, 3000));
    ui::iterateUntil([] { return false; }, 200);
    EXPECT_LE(lastBottom(), footerTop());
  }
  shot("rail-tall-window");
  window_->resize(1280, 720);
  ASSERT_TRUE(until([&] { return window_->get_allocated_height() == 720; }, 3000));
  ui::iterateUntil([] { return false; }, 200);
  shot("rail-720-window");
  window_->resize(1280, 900);
}

TEST_F(RailAndLanguageTest, TheLanguageChooserSwitchesTheWindowToPortugueseAndBack) {
  auto shell = start();
  signInToRoot(*shell);
  ASSERT_FALSE(HasFatalFailure());
  auto& app = *shell->app();
  ASSERT_TRUE(shows(app, "Applications"));
  ASSERT_TRUE(shows(app, "End session"));

  struct Switch {
    const char* tag;
    std::vector<std::string> shown;
    std::vector<std::string> gone;
    const char* shot;
    const char* windowMenu;  // the menu bar's menu and its option
    const char* openInNewWindow;
  };
  const Switch switches[] = {
      {"pt-PT", {"Aplicações", "Terminar sessão", "Etiquetas"}, {"Applications", "End session"}, "language-portuguese",
       "Janela", "Abrir em nova janela"},
      {"en-GB", {"Applications", "End session", "Tags"}, {"Aplicações", "Terminar sessão"}, "language-english", "Window",
       "Open in new window"},
  };
  for (const auto& s : switches) {
    SCOPED_TRACE(s.tag);
    auto& rail = app.rootWidget()->rail();
    auto* selector = findWidget<core::LocaleSelector>(rail);
    ASSERT_NE(selector, nullptr);
    ui::click(*selector);
    ASSERT_TRUE(until([&] { return selector->menuOpen() && selector->menuEntry(s.tag) != nullptr; }, 2000));
    // The rail stays as it was, and its menu is there to be used.
    EXPECT_TRUE(rail.expanded());
    auto* entry = selector->menuEntry(s.tag);
    ASSERT_TRUE(until([&] { return entry->get_mapped(); }, 2000));
    shot(std::string(s.shot) + "-menu");
    ui::click(*entry);
    ASSERT_TRUE(until([&] {
      for (const auto& text : s.shown) {
        if (!shows(app, text)) return false;
      }
      return true;
    }, 5000));
    for (const auto& text : s.gone) EXPECT_FALSE(shows(app, text)) << text;
    // Nothing holds the pointer afterwards: the window still answers clicks.
    EXPECT_EQ(gtk_grab_get_current(), nullptr);
    EXPECT_EQ(app.location(), kApplicationsPath);
    shot(s.shot);

    // The menu bar speaks the new language too, its open menu included.
    auto& bar = app.menuBar();
    EXPECT_EQ(std::string(bar.windowMenuButton().get_label()), s.windowMenu);
    ui::click(bar.windowMenuButton());
    ASSERT_TRUE(until([&] { return bar.windowMenu() && bar.openInNewWindowEntry()->get_mapped(); }));
    EXPECT_TRUE(shows(*bar.openInNewWindowEntry(), s.openInNewWindow));
    shot(std::string(s.shot) + "-window-menu");
    bar.windowMenu()->popdown();
    ASSERT_TRUE(until([&] { return bar.windowMenu() == nullptr; }));
  }
  // The window goes on working: a destination still navigates.
  auto& rail = app.rootWidget()->rail();
  std::size_t tags = 0;
  while (tags < rail.entries().size() && rail.entries()[tags].id != "tagsManager") ++tags;
  ASSERT_LT(tags, rail.entries().size());
  ui::click(*rail.destination(tags));
  EXPECT_TRUE(until([&] { return app.location() == app.router().namedLocation("tags-tags"); }, 5000));
  EXPECT_EQ(rail.selectedIndex(), tags);
  // Beside the expanded rail the page's title has the room its header leaves: it is not cut.
  ASSERT_TRUE(rail.expanded());
  core::SharedTopBar* header = nullptr;
  ASSERT_TRUE(until([&] {
    header = findWidget<core::SharedTopBar>(app);
    return header && header->title().get_mapped() && header->title().get_allocated_width() > 1;
  }));
  EXPECT_EQ(std::string(header->title().get_text()), "Manage tags");
  EXPECT_FALSE(header->title().get_layout()->is_ellipsized());
  shot("tags-beside-the-expanded-rail");
}

// The registry's bindings work across the window: the help from the rail, a page's Ctrl+N while the focus is
// outside the page.
TEST_F(RailAndLanguageTest, ShortcutsWorkFromAnywhereInTheWindow) {
  auto shell = start();
  signInToRoot(*shell);
  ASSERT_FALSE(HasFatalFailure());
  auto& app = *shell->app();
  ASSERT_NE(app.shortcuts(), nullptr);
  auto& rail = app.rootWidget()->rail();
  ui::activate(*window_);
  struct Help {
    guint key;
    GdkModifierType modifiers;
  } helps[] = {{GDK_KEY_i, GDK_CONTROL_MASK}, {GDK_KEY_question, GDK_SHIFT_MASK}};
  // A synchronisation may lock the window again soon after sign-in (the backend's status is confirmed a moment
  // later); its modal dialog takes the keys meanwhile, so each key goes in once the window is free.
  auto unlocked = [&] { return !app.synchronizationEvents().locked(); };
  for (const auto& h : helps) {
    SCOPED_TRACE(h.key);
    ASSERT_TRUE(until(unlocked));
    rail.destination(0)->grab_focus();
    ui::pressKey(*window_, h.key, h.modifiers);
    ASSERT_TRUE(until([&] { return app.shortcuts()->helpDialog() && app.shortcuts()->helpDialog()->get_visible(); }));
    ASSERT_TRUE(until(unlocked));
    ui::pressKey(*app.shortcuts()->helpDialog(), GDK_KEY_Escape);
    ASSERT_TRUE(until([&] { return !app.shortcuts()->helpDialog() || !app.shortcuts()->helpDialog()->get_visible(); }));
  }
  // The dossier's Ctrl+N (create a divider) with the focus on the rail, outside the page. The header and its
  // button show before the dividers are read, and the page takes the key only once it has loaded.
  app.router().go("/dossier").ignore();
  ASSERT_TRUE(until([&] {
    auto* page = findWidget<dossier::DossierView>(app);
    return app.location() == "/dossier" && shows(app, "Create divider") && page && page->loaded() && unlocked();
  }));
  rail.destination(0)->grab_focus();
  ui::pressKey(*window_, GDK_KEY_n, GDK_CONTROL_MASK);
  EXPECT_TRUE(until([&] { return app.openSideSheets() == 1; }));
  shot("shortcut-create-divider-from-rail");
}

// The popover of a control whose panel collapses under it closes with it and leaves no grab behind.
TEST_F(RailAndLanguageTest, CollapsingTheRailUnderAnOpenLanguageMenuClosesIt) {
  auto shell = start();
  signInToRoot(*shell);
  ASSERT_FALSE(HasFatalFailure());
  auto& app = *shell->app();
  auto& rail = app.rootWidget()->rail();
  auto* selector = findWidget<core::LocaleSelector>(rail);
  ASSERT_NE(selector, nullptr);
  ui::click(*selector);
  ASSERT_TRUE(until([&] { return selector->menuOpen(); }, 2000));
  rail.changeExpandedState(false);
  EXPECT_TRUE(until([&] { return !selector->menuOpen(); }, 2000));
  EXPECT_EQ(gtk_grab_get_current(), nullptr);
  rail.changeExpandedState(true);
  ui::click(rail.expandToggle());
  EXPECT_FALSE(rail.expanded());
}


core::NavigationRailEntry railEntry(std::string id, std::string route, std::uint32_t glyph) {
  core::NavigationRailEntry e;
  e.id = std::move(id);
  e.routeName = std::move(route);
  e.label = e.id;
  e.icon = core::outlinedIcon(glyph);
  e.selectedIcon = core::IconData{glyph, core::kFilledSymbolsFont, std::nullopt};
  return e;
}

// Three destinations, the second one's page shown.
std::vector<core::NavigationRailEntry> threeDestinations() {
  return {railEntry("applications", "Veltra-applications", 0xE5C3),
          railEntry("assetsManager", "assets_manager-assets-manager", 0xE3B6),
          railEntry("tagsManager", "tags-tags", 0xE9EF)};
}
RailContext onTheSecondDestination() {
  RailContext context;
  context.where = [] {
    RailSelectionInput in;
    in.currentPath = "/assets-manager";
    in.pathOf = [](const std::string& name) -> std::optional<std::string> {
      if (name == "Veltra-applications") return "/applications";
      return name == "tags-tags" ? "/tags" : "/assets-manager";
    };
    return in;
  };
  return context;
}

// A rail of its own, with no window around it: the colours are the alternative theme's whatever the window's, the
// selected destination shows its selected icon, and collapsed its highlight is the 48 px indicator behind the icon.
TEST(RailLookTest, ItDrawsInTheAlternativeThemeAndTheSelectionOnItsIndicator) {
  screens::initShellToolkit();
  std::vector<core::NavigationRailEntry> menu = threeDestinations();
  RailContext context = onTheSecondDestination();
  Gtk::Window window;
  window.set_default_size(400, 600);
  auto* rail = Gtk::make_managed<CustomNavigationRail>(context);
  rail->set_halign(Gtk::ALIGN_START);
  window.add(*rail);
  rail->setEntries(menu);
  window.show();  // the rail shows what its state shows, no more
  ui::iterateFrames(window, 3);
  ASSERT_EQ(rail->selectedIndex(), std::optional<std::size_t>(1));
  ASSERT_NE(rail->destinationIcon(0), nullptr);
  EXPECT_EQ(rail->destinationIcon(0)->icon(), *menu[0].icon);
  EXPECT_EQ(rail->destinationIcon(1)->icon(), *menu[1].selectedIcon);

  const core::ColorScheme& alt = core::altTheme().colorScheme;
  auto rgb = [](core::Color c) { return c.value & 0xFFFFFFu; };
  std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/app-screens";
  std::filesystem::create_directories(dir);
  auto pixelsOf = [&](const std::string& name) {
    std::string path = dir + "/" + name + ".png";
    EXPECT_TRUE(ui::snapshot(*rail, path));
    return std::make_unique<ui::PngPixels>(path);
  };
  auto placeOf = [&](Gtk::Widget& w) {
    int x = 0, y = 0;
    w.translate_coordinates(*rail, 0, 0, x, y);
    return std::pair{x, y};
  };
  {
    auto pixels = pixelsOf("rail-lone-expanded");
    ASSERT_TRUE(pixels->ok());
    auto& selected = *rail->destination(1);
    auto [x, y] = placeOf(selected);
    // Expanded, the whole row is lit; blank rail is the scrim.
    EXPECT_EQ(pixels->at(x + selected.get_allocated_width() - 12, y + 8), rgb(alt.secondaryContainer));
    EXPECT_EQ(pixels->at(x + selected.get_allocated_width() - 12, y + selected.get_allocated_height() + 100),
              rgb(alt.scrim));
  }
  {
    // The pointer on one destination tints that one alone.
    ui::hover(*rail->destination(0));
    ui::iterateUntil([] { return false; }, 400);
    auto pixels = pixelsOf("rail-lone-hovered");
    auto& hovered = *rail->destination(0);
    auto& other = *rail->destination(2);
    auto [hx, hy] = placeOf(hovered);
    auto [ox, oy] = placeOf(other);
    EXPECT_NE(pixels->at(hx + hovered.get_allocated_width() - 12, hy + 8), rgb(alt.scrim));
    EXPECT_EQ(pixels->at(ox + other.get_allocated_width() - 12, oy + 8), rgb(alt.scrim));
    ui::leave(*rail->destination(0));
  }
  rail->changeExpandedState(false);
  ASSERT_TRUE(ui::iterateUntil([&] { return rail->get_allocated_width() == kRailCollapsedWidth; }, 3000))
      << rail->get_allocated_width();
  ui::iterateFrames(window, 3);
  {
    auto pixels = pixelsOf("rail-lone-collapsed");
    ASSERT_TRUE(pixels->ok());
    auto& selected = *rail->destination(1);
    EXPECT_EQ(selected.get_allocated_width(), kRailCollapsedIndicator);
    EXPECT_EQ(selected.get_allocated_height(), kRailCollapsedIndicator);
    auto [x, y] = placeOf(selected);
    EXPECT_EQ(x + kRailCollapsedIndicator / 2, kRailCollapsedWidth / 2);
    const int middle = y + kRailCollapsedIndicator / 2;
    EXPECT_EQ(pixels->at(x + 6, middle), rgb(alt.secondaryContainer));
    EXPECT_EQ(pixels->at(x - 2, middle), rgb(alt.scrim));  // beside the indicator, no highlight
    EXPECT_EQ(pixels->at(kRailCollapsedWidth - 1, middle), rgb(alt.surfaceContainerHighest));  // the border
  }
  window.hide();
  ui::drain();
}


// Tapped, the rail widens (and narrows) over 200 ms on the eased value; the labels are fully shown by the time it
// is halfway, and only partly in the first frames.
TEST(RailLookTest, TheRailChangesWidthOver200MillisecondsAndItsLabelsFadeInFirst) {
  screens::initShellToolkit();
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  RailContext context = onTheSecondDestination();
  context.clock = clock;
  Gtk::Window window;
  window.set_default_size(400, 600);
  auto* rail = Gtk::make_managed<CustomNavigationRail>(context);
  rail->set_halign(Gtk::ALIGN_START);
  window.add(*rail);
  rail->setEntries(threeDestinations());
  window.show();
  ui::drain();
  auto requested = [&] {
    int w = 0, h = 0;
    rail->get_size_request(w, h);
    return w;
  };
  Gtk::Widget& label = *rail->destination(0)->get_child();  // the row; its label is the last child
  auto labelOpacity = [&] {
    auto children = dynamic_cast<Gtk::Container&>(label).get_children();
    return children.back()->get_visible() ? children.back()->get_opacity() : 0.0;
  };
  ASSERT_EQ(requested(), kRailExpandedWidth);

  rail->changeExpandedState();
  EXPECT_EQ(rail->railWidth(), kRailCollapsedWidth);  // the target at once
  EXPECT_EQ(requested(), kRailExpandedWidth);         // the width on its way
  clock->advance(100);
  EXPECT_GT(requested(), kRailCollapsedWidth);
  EXPECT_LT(requested(), kRailExpandedWidth);
  clock->advance(120);
  EXPECT_EQ(requested(), kRailCollapsedWidth);
  EXPECT_EQ(labelOpacity(), 0.0);

  rail->changeExpandedState();
  clock->pump();  // the animation starts on the next frame
  std::vector<int> widths;
  std::vector<double> opacities;
  for (int frame = 0; frame < 14; ++frame) {
    clock->pump();
    widths.push_back(requested());
    opacities.push_back(labelOpacity());
  }
  EXPECT_EQ(widths.back(), kRailExpandedWidth);
  EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end())) << ::testing::PrintToString(widths);
  EXPECT_GT(widths.front(), kRailCollapsedWidth);
  EXPECT_GT(opacities.front(), 0.0);
  EXPECT_LT(opacities.front(), 1.0);
  // Almost halfway through the time (96 ms) the eased value is near one half: the labels are whole by then.
  EXPECT_EQ(opacities[5], 1.0);
  EXPECT_LT(widths[5], kRailExpandedWidth);
  window.hide();
  ui::drain();
}

}  // namespace
}  // namespace veltra::app
