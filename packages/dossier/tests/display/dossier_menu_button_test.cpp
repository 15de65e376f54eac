// The dossier's "more" menu in a real window, driven by clicks: which entries it lists and lets be chosen, the dots
// closing an open menu, an action run once the menu has gone, and a refusal told after the button itself has gone.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <array>
#include <string>
#include <vector>

#include <glib.h>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/dossier/dossier_widgets.h"
#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::dossier {
namespace {

namespace ut = platform::ui::testing;
using tags::testing::keyed;

class DossierMenuScreen : public tags::testing::ScreenTestWindow<testing::DossierTestWindow> {
 protected:
  DossierMenuScreen() { core::snackbarKey().attach(&overlay); }
  ~DossierMenuScreen() override { core::snackbarKey().detach(&overlay); }

  DossierMenuButton* place(std::function<std::vector<DossierMenuOption>()> options) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    button = Gtk::manage(new DossierMenuButton("dossier_test_menu", std::move(options)));
    button->set_halign(Gtk::ALIGN_START);
    box->pack_start(*button, false, false);
    show(box);
    settled(*button);
    return button;
  }
  Gtk::Menu* press() {
    settled(*button);
    ut::click(*button);
    until([&] { return button->openMenu() && button->openMenu()->get_mapped(); });
    return button->openMenu();
  }
  std::string snackText() {
    auto* bar = overlay.currentSnackBar();
    auto* message = bar ? dynamic_cast<Gtk::Label*>(keyed(*bar, "snack_bar_message")) : nullptr;
    return message ? std::string(message->get_text()) : "<none>";
  }

  DossierMenuButton* button = nullptr;
};

TEST_F(DossierMenuScreen, OnlyShownEntriesAreListedDisabledOnesStayAndTheDotsCloseAnOpenMenu) {
  std::vector<std::string> ran;
  auto entry = [&](std::string key, bool shown, bool enabled) {
    DossierMenuOption option;
    option.key = key;
    option.label = "Entry " + key;
    option.icon = icons::kEdit;
    option.shown = shown;
    option.enabled = enabled;
    option.action = menuStep([&ran, key] { ran.push_back(key); });
    return option;
  };
  int built = 0;
  place([&] {
    ++built;
    return std::vector<DossierMenuOption>{entry("listed", true, true), entry("hidden", false, true),
                                          entry("greyed", true, false)};
  });
  auto* menu = press();
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(keyed(*menu, "listed"), nullptr);
  EXPECT_EQ(keyed(*menu, "hidden"), nullptr);
  ASSERT_NE(keyed(*menu, "greyed"), nullptr);
  EXPECT_FALSE(keyed(*menu, "greyed")->get_sensitive());
  EXPECT_TRUE(ut::showsText(*menu, "Entry listed"));

  // The dots again (the open menu may lie over them, so the button is pressed as a keyboard would): the menu
  // closes, nothing runs.
  button->clicked();
  ASSERT_TRUE(until([&] { return button->openMenu() == nullptr; }));
  EXPECT_TRUE(ran.empty());

  // Each opening asks for the options again; a chosen entry runs once the menu has closed.
  menu = press();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(built, 2);
  menu->activate_item(*dynamic_cast<Gtk::MenuItem*>(keyed(*menu, "listed")), true);
  ASSERT_TRUE(until([&] { return !ran.empty(); }));
  EXPECT_EQ(ran, std::vector<std::string>{"listed"});
  EXPECT_EQ(button->openMenu(), nullptr);
  // A disabled entry is not run even when asked.
  button->choose(entry("greyed", true, false));
  ut::drain();
  EXPECT_EQ(ran, std::vector<std::string>{"listed"});
}

TEST_F(DossierMenuScreen, TheDotsAreInTheOutlineColourAndAtHalfWhileDisabled) {
  place([] { return std::vector<DossierMenuOption>{}; });
  auto* dots = dynamic_cast<Gtk::Label*>(button->get_child());
  ASSERT_NE(dots, nullptr);
  // The glyph's colour and strength, as drawn.
  auto painted = [&] {
    std::array<int, 4> out{-1, -1, -1, -1};
    PangoAttrList* attrs = gtk_label_get_attributes(dots->gobj());
    if (!attrs) return out;
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    if (auto* fg = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND))) {
      out[0] = fg->color.red / 257;
      out[1] = fg->color.green / 257;
      out[2] = fg->color.blue / 257;
    }
    if (auto* alpha = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND_ALPHA))) {
      out[3] = alpha->value / 257;
    }
    pango_attr_iterator_destroy(it);
    return out;
  };
  const core::Color outline = core::mainTheme().colorScheme.outline;
  const core::Color half = core::withOpacityExt(outline, 0.5);
  struct Case {
    bool sensitive;
    core::Color expected;
  };
  for (Case c : {Case{true, outline}, Case{false, half}, Case{true, outline}}) {
    button->set_sensitive(c.sensitive);
    ut::drain();
    EXPECT_EQ(painted(), (std::array<int, 4>{c.expected.red(), c.expected.green(), c.expected.blue(), c.expected.alpha()}))
        << c.sensitive;
  }
}

TEST_F(DossierMenuScreen, ARefusalIsToldEvenWhenTheMenuHasGoneMeanwhile) {
  auto pending = std::make_shared<platform::async::Completer<void>>();
  place([pending] {
    DossierMenuOption option;
    option.key = "slow";
    option.label = "Open";
    option.action = [pending](Gtk::Widget*) { return pending->future(); };
    return std::vector<DossierMenuOption>{option};
  });
  auto* menu = press();
  ASSERT_NE(menu, nullptr);
  menu->activate_item(*dynamic_cast<Gtk::MenuItem*>(keyed(*menu, "slow")), true);
  ASSERT_TRUE(until([&] { return button->openMenu() == nullptr; }));
  // The page draws again while the action runs: the button is gone.
  overlay.remove();
  page = nullptr;
  ut::drain();
  pending->completeException(core::ActionException("The file is no longer there"));
  ASSERT_TRUE(until([&] { return snackText() == "The file is no longer there"; }));
}

// The menu and an entry's sub-menu are menus in the theme's menu style: its fill, 16 above and below, none at the
// sides (the sub-menu is a pop-over, which keeps the toolkit's fill and padding unless marked as a menu).
TEST_F(DossierMenuScreen, TheMenuAndASubMenuTakeTheThemesMenuStyle) {
  DossierMenuOption option;
  option.key = "move";
  option.label = "Move";
  option.icon = icons::kEdit;
  option.subMenu = [] {
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    column->pack_start(*Gtk::manage(new Gtk::Label("Folders")), false, false);
    return column;
  };
  place([option] { return std::vector<DossierMenuOption>{option}; });
  const core::MenuStyle expected = core::menuStyle(core::ThemeContext());
  Gtk::Menu* menu = press();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(until([&] { return menu->get_allocated_height() > 20; }));
  core::testing::expectMenuStyle(*menu, *menu->get_children().front(), expected, "dossier-menu");
  button->clicked();
  ASSERT_TRUE(until([&] { return button->openMenu() == nullptr; }));

  button->choose(option);
  ASSERT_TRUE(until([&] { return button->openSubMenu() && button->openSubMenu()->get_mapped(); }));
  auto* column = dynamic_cast<Gtk::Container*>(button->openSubMenu()->get_child());
  ASSERT_NE(column, nullptr);
  core::testing::expectMenuStyle(*button->openSubMenu(), *column->get_children().front(), expected, "dossier-sub-menu");
  button->openSubMenu()->popdown();
  ASSERT_TRUE(until([&] { return button->openSubMenu() == nullptr; }));
}

// An entry with a sub-menu opens it beside the button. The sub-menu goes once, whether it was closed before the
// button left the page or was still open when the page went; the toolkit reports nothing either way.
TEST_F(DossierMenuScreen, ASubMenuGoesOnceWhetherClosedOrOpenWhenTheButtonGoes) {
  std::vector<std::string> heard;
  std::vector<guint> handlers;
  const char* domains[] = {"Gtk", "GLib-GObject"};
  for (const char* domain : domains) {
    handlers.push_back(g_log_set_handler(
        domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        [](const gchar* from, GLogLevelFlags, const gchar* message, gpointer into) {
          static_cast<std::vector<std::string>*>(into)->push_back(std::string(from) + ": " + message);
        },
        &heard));
  }
  for (bool closedFirst : {true, false}) {
    SCOPED_TRACE(closedFirst ? "closed before the button went" : "open when the button went");
    DossierMenuOption option;
    option.key = "move";
    option.label = "Move";
    option.subMenu = [] { return Gtk::manage(new Gtk::Label("Folders")); };
    place([option] { return std::vector<DossierMenuOption>{option}; });
    button->choose(option);
    ASSERT_TRUE(until([&] { return button->openSubMenu() && button->openSubMenu()->get_mapped(); }));
    EXPECT_EQ(button->openSubMenu()->get_relative_to(), button);
    if (closedFirst) {
      button->openSubMenu()->popdown();
      ASSERT_TRUE(until([&] { return button->openSubMenu() == nullptr; }));
    }
    overlay.remove();
    page = nullptr;
    button = nullptr;
    ut::drain();
  }
  for (std::size_t i = 0; i < handlers.size(); ++i) g_log_remove_handler(domains[i], handlers[i]);
  std::string all;
  for (const auto& line : heard) all += line + "\n";
  EXPECT_TRUE(heard.empty()) << all;
}

}  // namespace
}  // namespace veltra::dossier
