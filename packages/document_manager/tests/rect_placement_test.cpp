// Where a dropped element lands: the page that holds it, the pages the drop needs (never more than one new page),
// its rectangle on that page, and the drops that are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/utils/rect_placement.h"
#include "logged_lines.h"

namespace veltra::document_manager {
namespace {

constexpr PageExtent kPlSize{600, 800};
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(RectPlacement, TheTargetPageHoldsMoreThanHalfTheRectOrLiesUnderItsTop) {
  struct Case {
    const char* what;
    int current;
    Rect rect;
    std::optional<double> spacing;
    TargetPageResult expected;
  };
  // Two portrait pages: 0..800 and 832..1632.
  const Case cases[] = {
      {"wholly on the first page", 1, Rect::fromLTWH(10, 100, 50, 100), std::nullopt, {0, 1, false}},
      {"mostly on the second page", 0, Rect::fromLTWH(10, 820, 50, 100), std::nullopt, {1, 0.88, false}},
      {"exactly half on the first page: the current page stays", 1, Rect::fromLTWH(10, 750, 50, 100), std::nullopt,
       {1, 0.5, false}},
      {"mostly in the gap: the page above its top", 1, Rect::fromLTWH(10, 790, 50, 60), std::nullopt,
       {0, 18.0 / 60, true}},
      {"below the last page: a page yet to be made", 0, Rect::fromLTWH(10, 1700, 50, 30), std::nullopt, {2, 0, true}},
      {"far below: still an index past the pages", 0, Rect::fromLTWH(10, 1e7, 50, 30), std::nullopt,
       {2 + static_cast<int>(std::floor((1e7 - 1664) / 832)), 0, true}},
      {"above the canvas: the page nearest to it", 1, Rect::fromLTWH(10, -50, 50, 20), std::nullopt, {0, 0, true}},
      {"wholly in the gap below the first page: the page above", 1, Rect::fromLTWH(10, 805, 50, 20), std::nullopt,
       {0, 0, true}},
      {"not a number: the current page stays", 1, Rect{kNan, kNan, kNan, kNan}, std::nullopt, {1, 0, true}},
      {"a point has no share of any page: the page under it", 0, Rect::fromLTWH(10, 900, 0, 0), std::nullopt,
       {1, 0, true}},
      // With a spacing of 50 the second page starts at 850, so the same rect is mostly in the gap.
      {"on the grid, the second page starts lower", 0, Rect::fromLTWH(10, 832, 50, 30), 50.0, {1, 12.0 / 30, true}},
      // Past the two pages (ending at 1682, the grid's 1700) every page to be made starts on the grid, 850 apart.
      {"on the grid, the slack after a gap belongs to the page below", 0, Rect::fromLTWH(10, 1690, 50, 5), 50.0,
       {2, 0, true}},
      {"on the grid, far below: pages counted on the grid", 0, Rect::fromLTWH(10, 1700 + 850 * 10 + 820, 50, 5), 50.0,
       {12, 0, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = PageCoordinateUtils::determineTargetPage(c.current, c.rect, c.spacing, kPlSize,
                                                              {kPlSize, kPlSize});
    EXPECT_EQ(got.pageIndex, c.expected.pageIndex);
    EXPECT_NEAR(got.maxOverlapRatio, c.expected.maxOverlapRatio, 1e-9);
    EXPECT_EQ(got.isInSpacingArea, c.expected.isInSpacingArea);
  }
}

TEST(RectPlacement, ADropLandsOnItsPageInPageCoordinatesAndAddsAtMostOnePage) {
  struct Case {
    const char* what;
    int current;
    Rect rect;
    std::vector<bool> portrait;
    std::size_t pagesAfter;
    int page;
    Rect pageRect;
  };
  // Spacing 16: every page top of this stack is already on the grid, the grid itself not shown.
  const Case cases[] = {
      {"moved on its page", 0, Rect::fromLTWH(50, 60, 100, 30), {true, true}, 2, 0, Rect::fromLTWH(50, 60, 100, 30)},
      {"moved onto the next page", 0, Rect::fromLTWH(50, 900, 100, 30), {true, true}, 2, 1,
       Rect::fromLTWH(50, 68, 100, 30)},
      {"just below the last page: one page more, the rect at its top", 1, Rect::fromLTWH(50, 1650, 100, 30),
       {true, true}, 3, 2, Rect::fromLTWH(50, 0, 100, 30)},
      {"1e7 below the last page: still one page, the rect at its end", 1, Rect::fromLTWH(50, 1e7, 100, 30),
       {true, true}, 3, 2, Rect::fromLTWH(50, 770, 100, 30)},
      {"left of the page: moved in", 0, Rect::fromLTWH(-40, 100, 100, 30), {true, true}, 2, 0,
       Rect::fromLTWH(0, 100, 100, 30)},
      {"above the canvas: onto the top of the first page", 1, Rect::fromLTWH(50, -500, 100, 30), {true, true}, 2, 0,
       Rect::fromLTWH(50, 0, 100, 30)},
      // A landscape first page is 600 tall and 800 wide; the portrait second page, narrower, is centred under it.
      {"under a landscape page", 0, Rect::fromLTWH(150, 700, 100, 30), {false, true}, 2, 1,
       Rect::fromLTWH(50, 68, 100, 30)},
      {"no pages yet: the first one is made", 0, Rect::fromLTWH(50, 60, 100, 30), {}, 1, 0,
       Rect::fromLTWH(50, 60, 100, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto needed = pagesNeededFor(c.rect, c.current, 16, kPlSize, c.portrait);
    const auto after = pageCountAfter(needed.maxPageIndexNeeded, c.portrait.size());
    EXPECT_EQ(after, c.pagesAfter);
    auto grown = c.portrait;
    grown.resize(after, true);
    const auto placed = placeOnPages(c.rect, c.current, 16, false, kPlSize, grown);
    EXPECT_EQ(placed.target.pageIndex, c.page);
    EXPECT_EQ(placed.pageRect, c.pageRect);
  }
}

TEST(RectPlacement, APagesVisibilityIsItsShareOrANearnessBelowHalf) {
  const double a4 = 1122.5196850527;
  struct Case {
    const char* what;
    Rect relative;
    double pageHeight;
    double expected;
  };
  const Case cases[] = {
      {"wholly on the page", Rect::fromLTWH(0, 10, 50, 100), a4, 1},
      {"a quarter hanging below", Rect::fromLTWH(0, a4 - 75, 50, 100), a4, 0.75},
      {"100 below the bottom edge", Rect::fromLTWH(0, a4 + 100, 50, 100), a4, 0.5 / (100 / a4 + 1)},
      {"ending 50 above the top", Rect::fromLTWH(0, -150, 50, 100), a4, 0.5 / (50 / a4 + 1)},
      {"touching the top edge only", Rect::fromLTWH(0, -100, 50, 100), a4, 0},
      {"no height", Rect::fromLTWH(0, 10, 50, 0), a4, 0},
      {"a page of no height", Rect::fromLTWH(0, 10, 50, 100), 0, 0},
  };
  for (const auto& c : cases) {
    // The page's own placement of the rect is what counts; the canvas rect gives only its height.
    const Rect global = translated(c.relative, {0, 5000});
    EXPECT_NEAR(PageCoordinateUtils::calculateVisibilityRatio(global, c.relative, c.pageHeight), c.expected, 1e-12)
        << c.what;
  }
  EXPECT_NEAR(PageCoordinateUtils::calculateVisibilityRatio(Rect::fromLTWH(0, 0, 50, 100),
                                                            Rect::fromLTWH(0, a4 + 100, 50, 100), a4),
              0.4591, 1e-4);
}

TEST(RectPlacement, EachWayToATargetPageIsLoggedWithWhatDecidedIt) {
  struct Case {
    const char* what;
    int current;
    Rect rect;
    std::vector<std::string> starts;  // each logged line, by its start
  };
  // Two portrait pages: 0..800 and 832..1632.
  const Case cases[] = {
      {"onto another page", 0, Rect::fromLTWH(10, 820, 50, 100),
       {"determineTargetPage: elementRect=Rect.fromLTRB(10, 820, 60, 920), currentPageIndex=0, maxOverlapRatio=0.88, "
        "maxOverlapPageIndex=1, isInSpacingArea=false",
        "determineTargetPage: Moving to page 1 (overlap > threshold)"}},
      {"kept on its page", 1, Rect::fromLTWH(10, 900, 50, 100),
       {"determineTargetPage: elementRect=", "determineTargetPage: Keeping on current page 1"}},
      {"in the gap", 1, Rect::fromLTWH(10, 805, 50, 20),
       {"determineTargetPage: elementRect=", "determineTargetPage: Element in spacing area, checking 2 pages",
        "determineTargetPage: Page 0 - pageRelativeRect=Rect.fromLTRB(10, 805, 60, 825), visibleRatio=0.49",
        "determineTargetPage: Page 1 - pageRelativeRect=Rect.fromLTRB(10, -27, 60, -7), visibleRatio=0.49",
        "determineTargetPage: Element extends beyond existing pages, calculated page index: 0",
        "determineTargetPage: Most visible page: 0 (ratio: 0.49"}},
      {"above the canvas", 1, Rect::fromLTWH(10, -50, 50, 20),
       {"determineTargetPage: elementRect=", "determineTargetPage: Element in spacing area, checking 2 pages",
        "determineTargetPage: Page 0 - ", "determineTargetPage: Page 1 - ",
        "determineTargetPage: Most visible page: 0 (ratio: 0.48"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto logged = testing::LoggedLines::of("PageCoordinateUtils");
    PageCoordinateUtils::determineTargetPage(c.current, c.rect, std::nullopt, kPlSize, {kPlSize, kPlSize});
    logged.stop();
    const auto lines = logged.lines();
    ASSERT_EQ(lines.size(), c.starts.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.starts[i], 0), 0u) << lines[i];
  }
  auto logged = testing::LoggedLines::of("PageCoordinateUtils");
  EXPECT_EQ(PageCoordinateUtils::determineTargetPage(0, Rect::fromLTWH(10, 20, 50, 10), std::nullopt, kPlSize, {})
                .pageIndex,
            0);
  logged.stop();
  ASSERT_EQ(logged.lines().size(), 4u);
  EXPECT_EQ(logged.lines()[1], "determineTargetPage: Element in spacing area, checking 0 pages");
}

TEST(RectPlacement, RectsThatNoDragMakesAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Rect rect;
    bool refused;
  };
  const Case cases[] = {
      {Rect::fromLTWH(10, 20, 100, 30), false},
      {Rect::fromLTWH(10, 20, 0, 0), false},
      {Rect::fromLTWH(10, 1e7, 100, 30), false},
      {Rect{kNan, 20, 110, 50}, true},
      {Rect{10, 20, inf, 50}, true},
      {Rect{10, 20, 5, 50}, true},  // negative width
      {Rect{10, 20, 110, 10}, true},  // negative height
      {Rect::fromLTWH(10, 20, 1e12, 30), true},
      {Rect::fromLTWH(10, 20, 100, 1e12), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rectText(c.rect));
    EXPECT_EQ(rectRefusal(c.rect).has_value(), c.refused);
  }
  EXPECT_EQ(*rectRefusal(Rect{10, 20, 5, 50}), "a rect with negative dimensions");
}

// A new element goes where there is room: on the place asked for when it covers nothing, else beside or under what
// is already on the page, never over it and never off the page.
TEST(RectPlacement, ANewElementGoesBesideWhatIsThereNotOverIt) {
  const double pageW = 600, pageH = 800, gap = 16;
  const Rect box = Rect::fromLTWH(100, 300, 200, 100);
  struct Case {
    const char* what;
    Rect wanted;
    std::vector<Rect> taken;
    Rect expected;
  };
  const std::vector<Case> cases{
      {"an empty page: where asked", box, {}, box},
      {"room where asked: there", box, {Rect::fromLTWH(0, 0, 100, 100)}, box},
      {"over the first box: beside it", box, {box}, Rect::fromLTWH(316, 300, 200, 100)},
      {"a box at the right edge: under it", Rect::fromLTWH(380, 300, 200, 100), {Rect::fromLTWH(380, 300, 200, 100)},
       Rect::fromLTWH(380, 416, 200, 100)},
      {"no room beside either of two: under the nearest", box, {box, Rect::fromLTWH(316, 300, 150, 100)},
       Rect::fromLTWH(100, 416, 200, 100)},
      {"partly over a box: beside it", Rect::fromLTWH(150, 320, 200, 100), {box}, Rect::fromLTWH(316, 300, 200, 100)},
      {"a full page: where asked", box, {Rect::fromLTWH(0, 0, pageW, pageH)}, box},
      {"beside the box it would cover, not beside a nearer small one", box,
       {box, Rect::fromLTWH(10, 20, 60, 30)}, Rect::fromLTWH(316, 300, 200, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rect placed = freePlaceNear(c.wanted, c.taken, pageW, pageH, gap);
    EXPECT_EQ(placed, c.expected) << rectText(placed);
  }
  // Whatever is on the page, a place that is found is free and on the page, and has the size asked for.
  const std::vector<Rect> crowded{Rect::fromLTWH(0, 0, 300, 200), Rect::fromLTWH(316, 0, 250, 200),
                                  Rect::fromLTWH(0, 216, 580, 300), Rect::fromLTWH(100, 600, 100, 100)};
  for (double x : {0.0, 150.0, 320.0}) {
    for (double y : {0.0, 250.0, 610.0}) {
      const Rect wanted = Rect::fromLTWH(x, y, 180, 60);
      const Rect placed = freePlaceNear(wanted, crowded, pageW, pageH, gap);
      EXPECT_DOUBLE_EQ(placed.width(), 180);
      EXPECT_DOUBLE_EQ(placed.height(), 60);
      EXPECT_GE(placed.left, 0);
      EXPECT_GE(placed.top, 0);
      EXPECT_LE(placed.right, pageW);
      EXPECT_LE(placed.bottom, pageH);
      for (const Rect& t : crowded)
        EXPECT_FALSE(placed.left < t.right && t.left < placed.right && placed.top < t.bottom && t.top < placed.bottom)
            << rectText(wanted) << " placed at " << rectText(placed) << " over " << rectText(t);
    }
  }
}

}  // namespace
}  // namespace veltra::document_manager
