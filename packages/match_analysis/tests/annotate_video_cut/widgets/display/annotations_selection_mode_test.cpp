// The selection bar in a real window under the keyboard-shortcut provider, fed by a stream of toolbar states: shown
// only in multiple selection, its buttons by the rules, Delete and Backspace removing unless the user is typing,
// and the group search typed into with real keys.

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_selection_mode_widget.h"
#include "annotate_video_cut/widgets/display/toolbar_test_support.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/platform/async/async.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;
using B = SelectionBarButton;

class SelectionModeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uit::initToolkit(); }
  SelectionModeTest() {
    loop.attach();
    auto loaded = std::make_shared<core::LoadedLocalizations>();
    loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
    provider = std::make_unique<core::KeyboardShortcutsProvider>(
        std::make_shared<core::KeyboardShortcutsService>(core::makeEventBroker()), loaded);
    EditorToolbarsEvents e;
    e.deselectAll = [&] { sent.push_back("deselect"); };
    e.startRenaming = [&] { sent.push_back("rename"); };
    e.group = [&](std::optional<std::string> name) { sent.push_back("group " + name.value_or("<auto>")); };
    e.associate = [&](std::int64_t id) { sent.push_back("associate " + std::to_string(id)); };
    e.disassociate = [&] { sent.push_back("disassociate"); };
    e.removeSelected = [&] { sent.push_back("remove"); };
    bar = std::make_unique<AnnotationsSelectionModeWidget>(
        states.stream(), EditorToolbarsState{}, core::lightColorScheme(),
        MatchAnalysisLocalizations::annotationToolbarsEnglish(), e);
    // The stage under the bar, and a name field elsewhere in the editor.
    stage.set_size_request(900, 400);
    overlay.add(stage);
    overlay.add_overlay(*bar);
    column.pack_start(overlay, true, true);
    column.pack_start(nameField, false, false);
    provider->add(column);
    window.add(*provider);
    window.set_default_size(900, 460);
    window.show_all();
    uit::iterateUntil([&] { return stage.get_allocated_width() >= 900; }, 20000);
    uit::activate(window);
  }
  ~SelectionModeTest() override {
    bar->associationMenu().popdown();
    window.hide();
    uit::drain();
    loop.detach();
  }
  void push(const EditorToolbarsState& s) {
    int applied = bar->statesApplied();
    states.add(s);
    ASSERT_TRUE(uit::iterateUntil([&] { return bar->statesApplied() > applied; }, 20000));
  }
  // A click once the button is laid out where it shows now.
  void press(Gtk::Widget& button) { testing::pressWhenLaidOut(button, window); }
  static EditorToolbarsState selected(int n, bool multiple, bool canAssociate = true, bool canGroup = false,
                                      bool showingGroup = false) {
    EditorToolbarsState s;
    s.selection = {canAssociate, showingGroup && canAssociate, canGroup, n, showingGroup, multiple};
    s.groups = {{11, "Defence"}, {12, "Attack"}};
    return s;
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  platform::async::StreamController<EditorToolbarsState> states;
  std::vector<std::string> sent;
  std::unique_ptr<core::KeyboardShortcutsProvider> provider;
  std::unique_ptr<AnnotationsSelectionModeWidget> bar;
  Gtk::Window window;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  Gtk::Overlay overlay;
  Gtk::Box stage;
  Gtk::Entry nameField;
};

TEST_F(SelectionModeTest, TheBarShowsInMultipleSelectionAndDeleteRemovesUnlessTyping) {
  // One item in single selection: no bar.
  push(selected(1, false));
  EXPECT_FALSE(bar->shown());
  uit::pressKey(window, GDK_KEY_Delete);
  EXPECT_TRUE(sent.empty());

  // The mode becomes multiple with the item still selected: shown, one element, rename enabled.
  push(selected(1, true));
  EXPECT_TRUE(bar->shown());
  ASSERT_TRUE(uit::iterateUntil([&] { return bar->button(B::close).get_mapped(); }, 20000));
  EXPECT_EQ(bar->countLabel().get_text(), "1 element selected");
  EXPECT_TRUE(bar->button(B::rename).get_sensitive());
  EXPECT_EQ(bar->button(B::rename).get_tooltip_text(), "Rename selected element");
  press(bar->button(B::rename));
  EXPECT_EQ(sent.back(), "rename");

  // One annotation and one group, no group open: group disabled, associate and remove enabled.
  push(selected(2, true));
  EXPECT_EQ(bar->countLabel().get_text(), "2 elements selected");
  EXPECT_FALSE(bar->button(B::rename).get_sensitive());
  EXPECT_FALSE(bar->button(B::group).get_sensitive());
  EXPECT_TRUE(bar->button(B::associate).get_visible());
  EXPECT_FALSE(bar->button(B::disassociate).get_visible());
  ASSERT_TRUE(uit::iterateUntil([&] { return bar->button(B::associate).get_child()->get_mapped(); }, 20000));

  // Delete and Backspace while the bar holds the focus: removed, once each.
  ASSERT_TRUE(uit::iterateUntil([&] { return bar->shortcuts().isRegistered(); }, 20000));
  uit::pressKey(window, GDK_KEY_Delete);
  uit::pressKey(window, GDK_KEY_BackSpace);
  EXPECT_EQ(sent, (std::vector<std::string>{"rename", "remove", "remove"}));
  // Typing a name elsewhere never removes.
  nameField.grab_focus();
  ASSERT_TRUE(uit::iterateUntil([&] { return nameField.has_focus(); }, 20000));
  nameField.set_text("ab");
  nameField.set_position(-1);
  uit::pressKey(window, GDK_KEY_BackSpace);
  uit::pressKey(window, GDK_KEY_Delete);
  EXPECT_EQ(nameField.get_text(), "a");
  EXPECT_EQ(sent.size(), 3u);

  // A group open: disassociate instead of associate.
  push(selected(3, true, true, false, true));
  ASSERT_TRUE(uit::iterateUntil([&] { return bar->button(B::disassociate).get_mapped(); }, 20000));
  uit::drain();
  EXPECT_TRUE(bar->button(B::disassociate).get_sensitive());
  EXPECT_FALSE(bar->button(B::associate).get_visible());
  press(bar->button(B::disassociate));
  press(bar->button(B::close));
  press(bar->button(B::remove));
  EXPECT_EQ(sent.back(), "remove");
  EXPECT_EQ(sent[sent.size() - 3], "disassociate");
  EXPECT_EQ(sent[sent.size() - 2], "deselect");

  push(selected(3, true, true, true));
  press(bar->button(B::group));
  EXPECT_EQ(sent.back(), "group <auto>");

  std::string shot = testing::shotPath("editor_selection_bar");
  uit::drain();
  ASSERT_TRUE(uit::snapshot(overlay, shot));

  // Nothing selected: hidden, and Delete does nothing.
  std::size_t before = sent.size();
  push(selected(0, true));
  EXPECT_FALSE(bar->shown());
  stage.set_can_focus(true);
  stage.grab_focus();
  uit::pressKey(window, GDK_KEY_Delete);
  EXPECT_EQ(sent.size(), before);
}

TEST_F(SelectionModeTest, TheGroupSearchFiltersTypedTextAndCreatesOrAssociates) {
  // Under the editor's dark theme the pop-up is a dark menu in the theme's menu style.
  core::testing::ScreenThemeForTest screenTheme;
  core::applyAltTheme(GTK_WIDGET(window.gobj()));
  // As the installed theme does for a pop-over anchored on a dark page.
  core::applyAltTheme(GTK_WIDGET(bar->associationMenu().gobj()));
  push(selected(2, true));
  ASSERT_TRUE(uit::iterateUntil([&] { return bar->button(B::associate).get_mapped(); }, 20000));
  press(bar->button(B::associate));
  auto& search = bar->search();
  bool ok = uit::iterateUntil([&] { return search.field().get_mapped() && search.field().has_focus(); }, 20000);
  ASSERT_TRUE(ok) << search.field().get_mapped() << search.field().is_focus() << bar->associationMenu().get_visible()
                  << (window.get_focus() ? G_OBJECT_TYPE_NAME(window.get_focus()->gobj()) : "none");
  // Below the associate button, 8 lower, starting 184 to its left (give or take the pop-over's frame).
  int bx = 0, by = 0, sx = 0, sy = 0;
  bar->button(B::associate).translate_coordinates(window, 0, 0, bx, by);
  search.translate_coordinates(window, 0, 0, sx, sy);
  EXPECT_NEAR(sx, bx - 184, 16);
  core::testing::expectMenuStyle(bar->associationMenu(), search,
                                 core::menuStyle(core::ThemeContext(core::altTheme())), "ma-association");
  EXPECT_GE(sy, by + bar->button(B::associate).get_allocated_height() + 8);
  EXPECT_LE(sy, by + bar->button(B::associate).get_allocated_height() + 40);
  EXPECT_FALSE(search.showsCreateRow());
  EXPECT_TRUE(search.showsDivider());
  ASSERT_EQ(search.groupRows().size(), 2u);
  // Without text the create part is empty: the divider and "Move to:" follow the field with only their own
  // spacing (8 below the field, the divider's 16, 8 above the label), and the rows come right under the label.
  auto gapBelow = [&](Gtk::Widget& upper, Gtk::Widget& lower) {
    int ux = 0, uy = 0, lx = 0, ly = 0;
    upper.translate_coordinates(search, 0, 0, ux, uy);
    lower.translate_coordinates(search, 0, 0, lx, ly);
    return ly - (uy + upper.get_allocated_height());
  };
  const int kFieldToMoveTo = 8 + 16 + 8;
  uit::drain();
  EXPECT_LE(gapBelow(search.fieldRow(), search.moveToLabel()), kFieldToMoveTo);
  EXPECT_LE(gapBelow(search.moveToLabel(), *search.groupRows()[0]), 8);
  std::string emptyShot = testing::shotPath("editor_group_search_empty");
  ASSERT_TRUE(core::testing::snapshotLaidOut(bar->associationMenu(), emptyShot));

  for (guint key : {GDK_KEY_D, GDK_KEY_e, GDK_KEY_f}) uit::pressKey(window, key);
  EXPECT_EQ(search.field().get_text(), "Def");
  EXPECT_TRUE(search.showsCreateRow());
  // The create row between them, once it has faded in; emptied again, the part gives its height back.
  ASSERT_TRUE(uit::iterateUntil([&] { return search.createRow().get_mapped(); }, 20000));
  uit::drain();
  EXPECT_TRUE(search.clearButton().get_child()->get_mapped()) << "the clear button shows its glyph";
  EXPECT_LE(gapBelow(search.fieldRow(), search.createRow()), 8);
  EXPECT_LE(gapBelow(search.fieldRow(), search.moveToLabel()),
            kFieldToMoveTo + search.createRow().get_allocated_height());
  for (int i = 0; i < 3; ++i) uit::pressKey(window, GDK_KEY_BackSpace);
  EXPECT_FALSE(search.showsCreateRow());
  EXPECT_TRUE(uit::iterateUntil(
      [&] { return gapBelow(search.fieldRow(), search.moveToLabel()) <= kFieldToMoveTo; }, 20000))
      << gapBelow(search.fieldRow(), search.moveToLabel());
  for (guint key : {GDK_KEY_D, GDK_KEY_e, GDK_KEY_f}) uit::pressKey(window, key);
  EXPECT_TRUE(search.showsCreateRow());
  EXPECT_EQ(search.view().createTitle, "Create \"Def\"");
  ASSERT_EQ(search.groupRows().size(), 1u);
  EXPECT_EQ(search.area(), GroupSearchView::Area::matches);
  std::string shot = testing::shotPath("editor_group_search");
  uit::drain();
  ASSERT_TRUE(core::testing::snapshotLaidOut(bar->associationMenu(), shot));
  press(*search.groupRows()[0]);
  EXPECT_EQ(sent.back(), "associate 11");
  ASSERT_TRUE(uit::iterateUntil([&] { return !bar->associationMenu().get_visible(); }, 20000));
  // The text is lost when the pop-up closes.
  EXPECT_EQ(search.field().get_text(), "");

  press(bar->button(B::associate));
  ASSERT_TRUE(uit::iterateUntil([&] { return search.field().has_focus(); }, 20000));
  for (guint key : {GDK_KEY_z, GDK_KEY_z}) uit::pressKey(window, key);
  EXPECT_EQ(search.area(), GroupSearchView::Area::noResults);
  EXPECT_TRUE(search.groupRows().empty());
  // Typing into the search never removes the selection.
  uit::pressKey(window, GDK_KEY_BackSpace);
  EXPECT_EQ(search.field().get_text(), "z");
  press(search.createRow());
  EXPECT_EQ(sent, (std::vector<std::string>{"associate 11", "group z"}));

  // Escape closes the pop-up from its field, and what was typed is gone.
  press(bar->button(B::associate));
  ASSERT_TRUE(uit::iterateUntil([&] { return search.field().has_focus(); }, 20000));
  uit::pressKey(window, GDK_KEY_a);
  EXPECT_EQ(search.field().get_text(), "a");
  uit::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(uit::iterateUntil([&] { return !bar->associationMenu().get_visible(); }, 20000));
  EXPECT_EQ(search.field().get_text(), "");
  EXPECT_EQ(sent.size(), 2u);

  // A cut without groups: no divider, the information below the field.
  auto none = selected(2, true);
  none.groups.clear();
  push(none);
  EXPECT_EQ(search.area(), GroupSearchView::Area::noGroups);
  EXPECT_FALSE(search.showsDivider());
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
