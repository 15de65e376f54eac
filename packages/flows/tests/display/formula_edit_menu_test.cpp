// Where the edit menu opens against its anchor (below or above, left or right edge, 530 wide), and the text
// keys inside it: they edit the formula even when the screen around the anchor binds the same keys.

#include "veltra/flows/formulas/formula_result_display.h"

#include <gtkmm/fixed.h>

#include "formula_window.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"

namespace veltra::flows {
namespace {

using testing::FormulaWindow;
namespace ui = platform::ui::testing;

TEST(FormulaEditMenuPlacementTest, BelowUnlessItFitsOnlyAboveOrTheAnchorIsLowLeftEdgeUnlessItLeaves) {
  struct Case {
    const char* name;
    int x, y, w, h, menu, areaW, areaH;
    FormulaEditMenuPlacement expected;
  };
  const std::vector<Case> cases{
      {"room below", 100, 100, 200, 30, 300, 1000, 800, {false, false, 100, 130, 530, 300}},
      {"no room below, room above", 100, 600, 200, 30, 300, 1000, 800, {true, false, 100, 300, 530, 300}},
      // Room on neither side: the menu takes its side's room whole and never passes the area's edge.
      {"room nowhere, anchor high", 100, 150, 200, 30, 400, 1000, 500, {false, false, 100, 180, 530, 320}},
      {"room nowhere, anchor low", 100, 300, 200, 30, 400, 1000, 500, {true, false, 100, 0, 530, 300}},
      {"exactly fits below", 100, 470, 200, 30, 300, 1000, 800, {false, false, 100, 500, 530, 300}},
      {"would leave on the right", 800, 100, 150, 30, 300, 1000, 800, {false, true, 420, 130, 530, 300}},
      {"exactly reaches the right edge", 470, 100, 150, 30, 300, 1000, 800, {false, false, 470, 130, 530, 300}},
      {"a narrow area caps the width", 0, 100, 150, 30, 300, 400, 800, {false, false, 0, 130, 400, 300}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placeFormulaEditMenu(c.x, c.y, c.w, c.h, c.menu, c.areaW, c.areaH), c.expected) << c.name;
  }
}

class FormulaEditMenuTest : public FormulaWindow {
 protected:
  FormulaEditMenuTest() {
    auto loaded = std::make_shared<core::LoadedLocalizations>();
    loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
    shortcuts = std::make_unique<core::KeyboardShortcutsProvider>(
        std::make_shared<core::KeyboardShortcutsService>(host.broker), loaded);
    window.set_default_size(900, 700);
    window.add(*shortcuts);
    shortcuts->add(area);
  }
  ~FormulaEditMenuTest() override {
    platform::async::Loop::Scope scope(host.loop);
    if (anchor) {
      anchor->close();
      area.remove(*anchor);
    }
    anchor.reset();
    window.remove();
    shortcuts.reset();
    closeBlocs();
  }
  FormulaEditMenuAnchor& place(int x, int y) {
    platform::async::Loop::Scope scope(host.loop);
    anchor = std::make_unique<FormulaEditMenuAnchor>(makeBloc(), orchestrator, [](std::string) {});
    anchor->add(*Gtk::make_managed<Gtk::Label>("Sales total"));
    anchor->set_size_request(160, 32);
    area.put(*anchor, x, y);
    window.show_all();
    ui::iterateUntil([&] { return anchor->get_allocated_width() >= 160 && window.get_allocated_height() >= 700; });
    return *anchor;
  }
  // The pop-over's box in the window's coordinates.
  Gdk::Rectangle menuBox() {
    auto* popover = anchor->popover();
    int x = 0, y = 0;
    popover->translate_coordinates(window, 0, 0, x, y);
    return Gdk::Rectangle(x, y, popover->get_allocated_width(), popover->get_allocated_height());
  }

  std::unique_ptr<core::KeyboardShortcutsProvider> shortcuts;
  Gtk::Fixed area;
  std::unique_ptr<FormulaEditMenuAnchor> anchor;
};

TEST_F(FormulaEditMenuTest, TheMenuOpensBelowAtTheLeftEdgeOrAboveAtTheRightEdgeWhenThereIsNoRoom) {
  struct Case {
    const char* name;
    int x, y;
    bool above, alignedRight;
  };
  for (const auto& c : std::vector<Case>{{"top-left", 40, 30, false, false}, {"bottom-right", 700, 620, true, true}}) {
    SCOPED_TRACE(c.name);
    auto& a = place(c.x, c.y);
    {
      platform::async::Loop::Scope scope(host.loop);
      a.open();
    }
    ASSERT_TRUE(settle([&] { return a.popover()->get_visible() && a.popover()->get_allocated_width() > 1; }));
    ASSERT_TRUE(settle([&] { return a.editMenu()->idle(); }));
    EXPECT_EQ(a.placement().above, c.above);
    EXPECT_EQ(a.placement().alignedRight, c.alignedRight);
    EXPECT_EQ(a.popover()->get_position(), c.above ? Gtk::POS_TOP : Gtk::POS_BOTTOM);
    const auto box = menuBox();
    EXPECT_EQ(box.get_width(), kFormulaEditMenuWidth);
    if (c.above) {
      EXPECT_LE(box.get_y() + box.get_height(), c.y);
    } else {
      EXPECT_GE(box.get_y(), c.y + 32);
    }
    if (c.alignedRight) {
      EXPECT_EQ(box.get_x() + box.get_width(), c.x + 160);
    } else {
      EXPECT_EQ(box.get_x(), c.x);
    }
    ASSERT_TRUE(shoot(window, std::string("edit-menu-") + c.name));
    platform::async::Loop::Scope scope(host.loop);
    a.close();
    area.remove(a);
    anchor.reset();
  }
}

TEST_F(FormulaEditMenuTest, TextKeysInsideTheMenuEditTheFormulaNotTheScreen) {
  std::vector<std::string> screenActions;
  core::setIntentActions(area, {{typeid(core::CopyIntent), [&] { screenActions.push_back("copy"); }},
                          {typeid(core::PasteIntent), [&] { screenActions.push_back("paste"); }},
                          {typeid(core::SelectAllIntent), [&] { screenActions.push_back("select all"); }},
                          {typeid(core::UndoIntent), [&] { screenActions.push_back("undo"); }}});
  auto& a = place(40, 30);
  {
    platform::async::Loop::Scope scope(host.loop);
    a.open();
  }
  ASSERT_TRUE(settle([&] { return a.popover()->get_visible() && a.editMenu(); }));
  auto* menu = a.editMenu();
  {
    platform::async::Loop::Scope scope(host.loop);
    menu->setText("Document.Sales + 1");
    menu->field().grab_focus();
  }
  // The field is the window's focus; whether the window itself is active depends on the display.
  ASSERT_TRUE(settle([&] {
    // The pop-over may still move the focus while it opens: ask again until the field keeps it.
    if (!menu->field().is_focus()) menu->field().grab_focus();
    return menu->field().is_focus() && menu->idle();
  }));
  auto press = [&](guint key, GdkModifierType modifiers) {
    platform::async::Loop::Scope scope(host.loop);
    ui::pressKey(window, key, modifiers);
  };
  // Select all, then typing replaces the selection.
  press(GDK_KEY_a, GDK_CONTROL_MASK);
  press(GDK_KEY_7, GdkModifierType(0));
  ASSERT_TRUE(settle([&] { return menu->text() == "7"; })) << menu->text();
  {
    platform::async::Loop::Scope scope(host.loop);
    menu->setText("Document.Sales + 1");
  }
  ASSERT_TRUE(settle([&] { return menu->idle(); }));
  // Select all and cut: the field is emptied (the clipboard is the display's, shared with other programs).
  press(GDK_KEY_a, GDK_CONTROL_MASK);
  press(GDK_KEY_c, GDK_CONTROL_MASK);
  EXPECT_EQ(menu->text(), "Document.Sales + 1");
  press(GDK_KEY_x, GDK_CONTROL_MASK);
  ASSERT_TRUE(settle([&] { return menu->text().empty(); })) << menu->text();
  EXPECT_TRUE(screenActions.empty()) << ::testing::PrintToString(screenActions);
}

}  // namespace
}  // namespace veltra::flows
