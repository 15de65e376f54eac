#include "veltra/document_manager/utils/snapping_utils.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {
namespace {

const Tsid kMoved{1};
const Tsid kOther{2};
const Tsid kThird{3};

TEST(PageCoordinates, PagesStackWithTheGapCentredOrOnTheGrid) {
  const PageExtents pages{{600, 800}, {400, 800}};
  const Rect box{0, 0, 10, 10};
  EXPECT_EQ(pageToGlobalCoordinatesWithCentering(1, box, pages, 32), (Rect{100, 832, 110, 842}));
  EXPECT_EQ(pageToGlobalCoordinatesWithCentering(0, box, {}, 32), box) << "no pages: unchanged";
  // Grid 19: the second page's top 800 + 32 rounded up to 836; the offset in whole cells, 16 - 10 of them.
  const Rect onGrid = pageToGlobalCoordinatesWithGridAlignment(1, box, pages, 19, 32);
  EXPECT_EQ(onGrid, (Rect{114, 836, 124, 846}));
  EXPECT_EQ(globalToPageCoordinatesWithPages(onGrid, 19.0, 1, pages, 32), box);
  EXPECT_EQ(globalToPageCoordinatesWithPages(Rect{100, 832, 110, 842}, std::nullopt, 1, pages, 32), box);
  // An index outside the list takes the nearest page's width; past the list the top is the slot after the last
  // page, where a page about to be added stands, and before it the first page's top.
  EXPECT_EQ(pageToGlobalCoordinatesWithCentering(7, box, pages, 32), (Rect{100, 1664, 110, 1674}));
  EXPECT_EQ(pageToGlobalCoordinatesWithCentering(-1, box, pages, 32), box);
  EXPECT_EQ(pageToGlobalCoordinatesWithGridAlignment(2, box, pages, 19, 32), (Rect{114, 1672, 124, 1682}));
  EXPECT_EQ(globalToPageCoordinatesWithPages(Rect{100, 1664, 110, 1674}, std::nullopt, 2, pages, 32), box);
}

// A box of the multi-selection, 100 wide, against other elements' edges.
TEST(SnappingUtils, ASelectionBoxSnapsWithinFourAndItsGuidelineIsWhereItSnapped) {
  GuidelinesUtils guidelines;
  SnappingUtils snapping(guidelines);
  const std::vector<Tsid> selected{kMoved};
  struct Case {
    double boxLeft;
    double expectedLeft;
  };
  // The other element's left edge is at 200.
  for (const Case& c : std::vector<Case>{{203.9, 200}, {196.1, 200}, {204.0, 204.0}, {196.0, 196.0}}) {
    const RectsById others{{kOther, Rect{200, 500, 260, 560}}};
    const Point at = snapping.snapBoundingBoxToGuidelines(Rect::fromLTWH(c.boxLeft, 0, 100, 30), others, selected, 0, 0);
    EXPECT_DOUBLE_EQ(at.x, c.expectedLeft) << c.boxLeft;
    EXPECT_EQ(guidelines.vLine.has_value(), c.expectedLeft == 200) << c.boxLeft;
  }

  // Both edges match different elements: the box follows its right edge onto 199, and the line is drawn there,
  // not at the left edge's match (100), beside which the box no longer lies.
  const RectsById both{{kOther, Rect{199, 500, 260, 560}}, {kThird, Rect{0, 800, 100, 900}}};
  const Point at = snapping.snapBoundingBoxToGuidelines(Rect::fromLTWH(97, 0, 100, 30), both, selected, 5, 0);
  EXPECT_DOUBLE_EQ(at.x, 99);
  ASSERT_TRUE(guidelines.vLine);
  EXPECT_DOUBLE_EQ(*guidelines.vLine, 199 - 5);
  EXPECT_FALSE(guidelines.hLine);

  // Selected elements are never candidates.
  const RectsById self{{kMoved, Rect{199, 0, 299, 30}}};
  EXPECT_EQ(snapping.snapBoundingBoxToGuidelines(Rect::fromLTWH(197, 0, 100, 30), self, selected, 0, 0), (Point{197, 0}));
}

TEST(SnappingUtils, SnappedDeltaRoundsTheBoxToTheGridFirst) {
  GuidelinesUtils guidelines;
  SnappingUtils snapping(guidelines);
  const RectsById initial{{kMoved, Rect{15, 0, 65, 40}}, {kOther, Rect{30, 50, 80, 90}}};
  const std::vector<Tsid> selected{kMoved, kOther};
  EXPECT_EQ(snapping.calculateSnappedDelta({}, Point{0, 3}, true, false, 0, 10, initial, selected, 0), (Point{5, 0}));
  EXPECT_EQ(snapping.snapToGrid(Point{-15, 14.9}, 10), (Point{-20, 10})) << "halves away from zero";
  EXPECT_EQ(snapping.snapToGrid(Point{3, 4}, 0), (Point{3, 4}));

  guidelines.vLine = 7;
  EXPECT_EQ(snapping.calculateSnappedDelta({}, Point{3, 4}, true, true, 0, 10, {}, selected, 0), (Point{3, 4}));
  EXPECT_EQ(guidelines.vLine, 7.0) << "nothing to snap leaves the guidelines as they were";
  EXPECT_EQ(snapping.calculateSnappedDelta({}, Point{3, 4}, true, true, 0, 10, initial, {Tsid(9)}, 0), (Point{3, 4}));
}

struct SingleSnap {
  std::vector<std::pair<Tsid, Rect>> handed;
  int redraws = 0;
  RectCallback onRect() {
    return [this](Tsid id, const Rect& r) { handed.emplace_back(id, r); };
  }
  std::function<void()> onUpdate() {
    return [this] { ++redraws; };
  }
};

TEST(SnappingUtils, AnEdgeOnAGridLineMovesOnlyAWholeStepAfterTheRawEdge) {
  GuidelinesUtils guidelines;
  SnappingUtils snapping(guidelines);
  const PageExtents pages{{600, 800}};
  struct Case {
    double rawLeft;
    double left;
  };
  for (const Case& c : std::vector<Case>{{90.0, 90}, {90.1, 100}, {105, 100}, {109.9, 100}, {110, 110}}) {
    ElementBoxes elements{{kMoved, Rect{100, 100, 150, 150}, 0}};
    SingleSnap seen;
    SnappingUtils::SingleElement moved{kMoved, Rect{100, 100, 150, 150}, c.rawLeft, 100, c.rawLeft + 50, 150, std::nullopt, false};
    snapping.snapElement(elements, true, false, 0, moved, 10, 32, pages, seen.onRect(), seen.onUpdate(), 0);
    ASSERT_EQ(seen.handed.size(), 1u) << c.rawLeft;
    EXPECT_EQ(seen.handed[0].second, (Rect{c.left, 100, c.left + 50, 150})) << c.rawLeft;
    EXPECT_EQ(seen.redraws, 1);
  }

  // A resize by the bottom-right handle moves only the right and bottom edges; an edge between lines first falls
  // back to the line nearer zero.
  ElementBoxes elements{{kMoved, Rect{100, 100, 155, 150}, 0}};
  SingleSnap seen;
  SnappingUtils::SingleElement resized{kMoved, Rect{100, 100, 155, 150}, 100, 100, 159, 171, Position::bottomRight, true};
  snapping.snapElement(elements, true, false, 0, resized, 10, 32, pages, seen.onRect(), seen.onUpdate(), 0);
  ASSERT_EQ(seen.handed.size(), 1u);
  EXPECT_EQ(seen.handed[0].second, (Rect{100, 100, 150, 170}));
}

TEST(SnappingUtils, OneElementMatchesGuidelinesWithinAQuarterOfTheSpacing) {
  const Rect other{200, 400, 260, 460};
  struct Case {
    double rawLeft;
    double gridSpacing;
    std::optional<double> spacing;
    bool snaps;
  };
  const std::vector<Case> cases = {
      {200.25, 2, 2.0, true}, {200.5, 2, 2.0, false},  // the working area's spacing of 2 with the grid off
      {204.75, 20, std::nullopt, true}, {205.0, 20, std::nullopt, false},  // a quarter of a grid step of 20
  };
  for (const Case& c : cases) {
    GuidelinesUtils guidelines;
    SingleSnap seen;
    const Rect rect = Rect::fromLTWH(c.rawLeft, 0, 40, 40);
    guidelines.snapToGuidelines(0, kMoved, std::nullopt, {{kOther, other}}, rect, rect.bottom, rect.left, rect.right,
                                rect.top, c.gridSpacing, false, c.spacing, seen.onRect(), 0);
    ASSERT_EQ(seen.handed.size(), c.snaps ? 1u : 0u) << c.rawLeft;
    if (c.snaps) {
      EXPECT_EQ(seen.handed[0].second, (Rect{200, 0, 240, 40}));
    }
    EXPECT_EQ(guidelines.vLine.has_value(), c.snaps);
  }

  // A resize whose match would make the width 19 hands over nothing in either axis; the guidelines stay drawn.
  GuidelinesUtils guidelines;
  SingleSnap seen;
  const RectsById others{{kOther, Rect{19, 40, 80, 100}}};
  guidelines.snapToGuidelines(0, kMoved, Position::bottomRight, others, Rect{0, 0, 19.2, 40.2}, 40.2, 0, 19.2, 0, 2,
                              true, 2.0, seen.onRect(), 0);
  EXPECT_TRUE(seen.handed.empty());
  EXPECT_EQ(guidelines.vLine, 19.0);
  EXPECT_EQ(guidelines.hLine, 40.0);
}

TEST(SnappingUtils, SingleElementSnapsInCanvasCoordinatesAndElementsOffThePagesKeepTheirRects) {
  const PageExtents pages{{600, 800}, {400, 800}};
  ElementBoxes elements{{kMoved, Rect{0, 0, 40, 40}, 1}, {kOther, Rect{100, 0, 150, 50}, 0}, {kThird, Rect{300, 300, 350, 350}, 9}};
  const RectsById others = GuidelinesUtils::getPositionedMaps(elements, false, kMoved, pages, 2, 32);
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0].second, (Rect{100, 0, 150, 50}));
  EXPECT_EQ(others[1].second, (Rect{300, 300, 350, 350})) << "page 9 is not in the list";

  // On page 1 (centred 100 to the right) the element's left at 0.25 lies at 100.25 on the canvas, within 0.5 of the
  // other element's left edge at 100: it snaps to page x 0 and the guideline is drawn at canvas x 100.
  GuidelinesUtils guidelines;
  SnappingUtils snapping(guidelines);
  SingleSnap seen;
  SnappingUtils::SingleElement moved{kMoved, Rect{0.25, 10, 40.25, 50}, 0.25, 10, 40.25, 50, std::nullopt, false};
  snapping.snapElement(elements, false, true, 0, moved, 2, 32, pages, seen.onRect(), seen.onUpdate(), 0, 2.0);
  ASSERT_EQ(seen.handed.size(), 1u);
  EXPECT_EQ(seen.handed[0].second, (Rect{0, 10, 40, 50}));
  EXPECT_EQ(guidelines.vLine, 100.0);
  EXPECT_EQ(seen.redraws, 1);
}

}  // namespace
}  // namespace veltra::document_manager
