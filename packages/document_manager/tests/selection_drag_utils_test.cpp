#include "veltra/document_manager/utils/selection_drag_utils.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltra::document_manager {
namespace {

const Tsid kA{11};
const Tsid kB{12};
const Tsid kC{13};

struct SelectionFixture : ::testing::Test {
  std::vector<SelectionEvent> sent;
  int redraws = 0;
  RectsById handed;
  EditorSink editor = [this](SelectionEvent e) { sent.push_back(std::move(e)); };
  Redraw onChanged = [this] { ++redraws; };
  // Stores every handed rectangle, as the working area does.
  RectsById live;
  RectCallback onRect = [this](Tsid id, const Rect& r) {
    handed.emplace_back(id, r);
    for (auto& [liveId, rect] : live) {
      if (liveId == id) rect = r;
    }
  };
  SelectionDragUtils utils;
  const PageExtents pages{{600, 800}};
};

TEST_F(SelectionFixture, RubberBandSelectsWhatItOverlapsWithAPositiveArea) {
  const ElementBoxes elements{{kA, Rect{100, 100, 200, 200}, 0}, {kB, Rect{300, 100, 400, 200}, 0}};
  struct Case {
    Point from, to;  // working-area coordinates: the page starts at 32, 32
    std::vector<SelectionEvent> expected;
  };
  const std::vector<Case> cases = {
      {{32 + 150, 32}, {32 + 160, 32 + 300}, {}},                                  // 10 wide: too small
      {{32 + 200, 32 + 100}, {32 + 211, 32 + 111}, {ClearSelection{}}},          // touches A's right edge only
      {{32 + 199, 32 + 100}, {32 + 210, 32 + 111}, {ChangeSelectedElement{kA}}},  // 1 into A
      {{32 + 450, 32 + 250}, {32 + 150, 32 + 150}, {SelectMultipleElements{{kA, kB}}}},  // drawn backwards
  };
  for (const auto& c : cases) {
    sent.clear();
    utils.startSelection(c.from, onChanged);
    utils.updateSelection(c.to, onChanged, {});
    utils.endSelection(editor, elements, false, pages, onChanged, 1, 32);
    EXPECT_EQ(sent, c.expected) << c.from.x << "," << c.from.y;
    EXPECT_FALSE(utils.isSelecting);
    EXPECT_FALSE(utils.selectionStart);
  }

  // While the canvas scrolls under the band, its fixed corner stays on the same content point.
  utils.startSelection({50, 50}, onChanged);
  utils.updateSelection({60, 60}, onChanged, {0, 20});
  EXPECT_EQ(utils.selectionRect, (Rect{50, 50, 60, 80}));
  utils.updateSelection({60, 40}, onChanged, {0, 10});
  EXPECT_EQ(utils.selectionRect, (Rect{50, 50, 60, 70}));
  SelectionDragUtils idle;
  idle.updateSelection({1, 1}, onChanged, {});
  EXPECT_EQ(idle.selectionRect, Rect{}) << "no band, no update";

  EXPECT_TRUE(SelectionDragUtils::isPositionOnElement({132, 132}, elements, 32));
  EXPECT_FALSE(SelectionDragUtils::isPositionOnElement({232, 132}, elements, 32)) << "right edge is outside";
}

TEST_F(SelectionFixture, TapsOnTheSelectionAddAndRemove) {
  const RectsById elements{{kA, Rect{0, 0, 100, 100}}, {kC, Rect{120, 0, 180, 50}}, {kB, Rect{200, 0, 300, 100}}};
  std::vector<Tsid> added, removed;
  auto add = [&](Tsid id) { added.push_back(id); };
  auto deselect = [&](Tsid id) { removed.push_back(id); };
  utils.handleTapOnSelection(elements, deselect, {150, 20}, add, {kA, kB});
  utils.handleTapOnSelection(elements, deselect, {50, 50}, add, {kA, kB});
  EXPECT_EQ(added, std::vector<Tsid>{kC});
  EXPECT_EQ(removed, std::vector<Tsid>{kA});
  utils.handleTapOnSelection(elements, deselect, {0, 0}, add, {Tsid(99)});
  EXPECT_EQ(added.size() + removed.size(), 2u) << "no selected element known: nothing";

  utils.deselectElement(kA, {kA, kB}, editor, onChanged);
  utils.deselectElement(kB, {kB}, editor, onChanged);
  utils.addToSelection(kC, editor, onChanged);
  utils.clearSelection(editor, onChanged);
  EXPECT_EQ(sent, (std::vector<SelectionEvent>{ChangeSelectedElement{kB}, ClearSelection{}, AddToSelection{kC},
                                               ClearSelection{}}));
  EXPECT_EQ(redraws, 4);
}

TEST_F(SelectionFixture, ResizeScalesFromTheOppositeCornerWithinATenthAndTenTimes) {
  live = {{kA, Rect{0, 0, 100, 100}}, {kB, Rect{100, 100, 200, 200}}};
  const std::vector<Tsid> selected{kA, kB};
  struct Case {
    Point to;
    bool grid;
    Rect a, b;
  };
  const std::vector<Case> cases = {
      {{-1000, -1000}, false, Rect{0, 0, 20, 20}, Rect{10, 10, 30, 30}},          // past the anchor: 0.1, at least 20
      {{5000, 5000}, false, Rect{0, 0, 1000, 1000}, Rect{1000, 1000, 2000, 2000}},  // stops at ten times
      {{-190, -190}, true, Rect{0, 0, 20, 20}, Rect{19, 19, 39, 39}},             // grid rounding keeps 20
      {{100, 0}, false, Rect{0, 0, 150, 100}, Rect{150, 100, 300, 200}},
  };
  for (const auto& c : cases) {
    live = {{kA, Rect{0, 0, 100, 100}}, {kB, Rect{100, 100, 200, 200}}};
    utils.startMultiElementResize({0, 0}, Position::bottomRight, live, selected);
    utils.updateMultiElementResize(live, c.grid, false, 0, c.to, 19, selected, onChanged, onRect, 0);
    EXPECT_EQ(live[0].second, c.a) << c.to.x;
    EXPECT_EQ(live[1].second, c.b) << c.to.x;
  }
  // The top-left handle keeps the bottom-right corner.
  live = {{kA, Rect{0, 0, 100, 100}}, {kB, Rect{100, 100, 200, 200}}};
  utils.startMultiElementResize({0, 0}, Position::topLeft, live, selected);
  utils.updateMultiElementResize(live, false, false, 0, {100, 100}, 1, selected, onChanged, onRect, 0);
  EXPECT_EQ(live[0].second, (Rect{100, 100, 150, 150}));
  EXPECT_EQ(live[1].second, (Rect{150, 150, 200, 200}));

  const platform::ui::rich_text::RichTextController text;
  utils.endMultiElementResize(editor, text, live, selected, onChanged);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], SelectionEvent(UpdateMultipleRects{live}));
  EXPECT_FALSE(utils.isResizing);
  handed.clear();
  utils.updateMultiElementResize(live, false, false, 0, {1, 1}, 1, selected, onChanged, onRect, 0);
  EXPECT_TRUE(handed.empty()) << "no resize running";
}

TEST_F(SelectionFixture, ResizedSelectionIsShiftedOntoAGuideline) {
  // C stands outside the selection; the box of the resize's start is what is matched against it.
  live = {{kA, Rect{0, 0, 100, 100}}, {kB, Rect{100, 100, 200, 200}}, {kC, Rect{-40, 300, 42, 340}}};
  const std::vector<Tsid> selected{kA, kB};
  utils.startMultiElementResize({0, 0}, Position::bottomRight, live, selected);
  utils.updateMultiElementResize(live, false, true, 0, {0, 0}, 1, selected, onChanged, onRect, 0);
  // The starting box's left edge 0 is 1 from C's centre x, 1: every selected element shifts by 1.
  EXPECT_EQ(live[0].second, (Rect{1, 0, 101, 100}));
  EXPECT_EQ(live[1].second, (Rect{101, 100, 201, 200}));
  EXPECT_EQ(utils.vLine(), 1.0);
}

TEST_F(SelectionFixture, DragMovesEverySelectedElementByOneSnappedDelta) {
  const std::vector<Tsid> selected{kA, kB};
  live = {{kA, Rect{0, 0, 50, 50}}, {kB, Rect{60, 0, 110, 50}}, {kC, Rect{300, 200, 400, 260}}};
  utils.startMultiElementDrag({10, 10});
  utils.initialRects = {{kA, live[0].second}, {kB, live[1].second}};
  // Moved by (187, 3): the box's right edge 297 is 3 from C's left 300, so it moves by (190, 3) instead.
  utils.updateMultiElementDragFromBorder(live, false, true, 0, {197, 13}, 1, {}, selected, onChanged, onRect, 0);
  EXPECT_EQ(live[0].second, (Rect{190, 3, 240, 53}));
  EXPECT_EQ(live[1].second, (Rect{250, 3, 300, 53}));
  // An auto-scroll of 20 moves the start with it.
  utils.updateMultiElementDragFromBorder(live, false, false, 0, {197, 13}, 1, {0, 20}, selected, onChanged, onRect, 0);
  EXPECT_EQ(live[0].second, (Rect{187, 23, 237, 73}));

  platform::ui::rich_text::RichTextController text(platform::ui::rich_text::Delta().insert("Texto\n"));
  utils.endMultiElementDrag(editor, text, live, {kA}, onChanged);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], SelectionEvent(UpdateRect{kA, live[0].second, R"([{"insert":"Texto\n"}])"}));
  EXPECT_FALSE(utils.dragStart);
  EXPECT_FALSE(utils.vLine());
  utils.endMultiElementDrag(editor, text, live, {kA}, onChanged);
  EXPECT_EQ(sent.size(), 1u) << "no drag running";
}

TEST(SelectionBoundingRect, TablesWithoutRowsAndWithRelationIndicatorsReachFurther) {
  ElementBoxes elements{{kA, Rect{10, 10, 110, 60}, 0}, {kB, Rect{200, 100, 210, 105}, 0}};
  elements[0].tableWithoutRows = true;
  elements[0].tableWithRelationIndicator = true;
  EXPECT_FALSE(SelectionDragUtils::calculateBoundingRect(elements, {}));
  EXPECT_EQ(SelectionDragUtils::calculateBoundingRect(elements, {kA}), (Rect{10, 10, 110, 60 + 78}));
  // A small element counts at least 20 by 20.
  EXPECT_EQ(SelectionDragUtils::calculateBoundingRect(elements, {kB, Tsid(5)}), (Rect{200, 100, 220, 120}));
  const PageExtents pages{{600, 800}, {600, 800}};
  elements[1].pageIndex = 1;
  EXPECT_EQ(SelectionDragUtils::calculateBoundingRect(elements, {kB}, &pages, 19), (Rect{200, 936, 220, 956}));
}

}  // namespace
}  // namespace veltra::document_manager
