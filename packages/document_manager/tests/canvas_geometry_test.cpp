// The page canvas's geometry: sheets stacked with and without the grid, the content around them, the selection
// frame and its handles, single-element resize edges in both modes, hits on elements and handles, and the local
// pages a drag below the last page adds.

#include <gtest/gtest.h>

#include <cmath>

#include "veltra/document_manager/free_document/working_area/canvas_geometry.h"

namespace veltra::document_manager::working_area {
namespace {

constexpr double kA4Width = 793.700787411;
constexpr double kA4Height = 1122.5196850527;
const PageExtent kPortrait{kA4Width, kA4Height};
const PageExtent kLandscape{kA4Height, kA4Width};

void expectRect(const Rect& actual, const Rect& expected, const std::string& label) {
  EXPECT_NEAR(actual.left, expected.left, 1e-6) << label;
  EXPECT_NEAR(actual.top, expected.top, 1e-6) << label;
  EXPECT_NEAR(actual.right, expected.right, 1e-6) << label;
  EXPECT_NEAR(actual.bottom, expected.bottom, 1e-6) << label;
}

TEST(CanvasGeometry, SheetsAreStackedWithTheGapAndCentredOnTheWidestPage) {
  struct Case {
    const char* label;
    PageExtents pages;
    CanvasGrid grid;
    int page;
    double left, top;
  };
  const Case cases[] = {
      {"second portrait page, free", {kPortrait, kPortrait}, {false, 1}, 1, 0, kA4Height + 32},
      {"second portrait page on grid 8", {kPortrait, kPortrait}, {true, 8}, 1, 0, 1160},
      {"portrait beside landscape, free", {kLandscape, kPortrait}, {false, 1}, 1, (kA4Height - kA4Width) / 2,
       kA4Width + 32},
      {"portrait beside landscape, grid 8", {kLandscape, kPortrait}, {true, 8}, 1, 168, 832},
      {"landscape page is the widest", {kLandscape, kPortrait}, {false, 1}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto sheets = sheetRects(c.pages, c.grid);
    ASSERT_EQ(sheets.size(), c.pages.size()) << c.label;
    const auto& extent = c.pages[static_cast<std::size_t>(c.page)];
    expectRect(sheets[static_cast<std::size_t>(c.page)], Rect::fromLTWH(c.left, c.top, extent.width, extent.height),
               c.label);
  }
}

TEST(CanvasGeometry, ContentHoldsTheStackWithItsMarginAndPagesAreFoundByPoint) {
  const PageExtents pages{kPortrait, kPortrait};
  const PageExtent extent = contentExtent(pages, {false, 1});
  EXPECT_NEAR(extent.width, kA4Width + 64, 1e-6);
  EXPECT_NEAR(extent.height, 2 * kA4Height + 32 + 32 + 32, 1e-6);
  EXPECT_EQ(contentExtent({}, {false, 1}).width, 64);

  struct Case {
    Point surface;
    std::optional<int> page;
  };
  const Case cases[] = {{{10, 10}, 0},
                        {{10, kA4Height + 10}, std::nullopt},  // in the gap
                        {{10, kA4Height + 40}, 1},
                        {{kA4Width + 1, 10}, std::nullopt},
                        {{-1, 10}, std::nullopt},
                        {{10, 3 * kA4Height}, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(pageAt(c.surface, pages, {false, 1}), c.page) << c.surface.y;
  // Surface and content differ by the margin on both axes.
  EXPECT_EQ(contentOf(Point{1, 2}), (Point{33, 34}));
  EXPECT_EQ(surfaceOf(contentOf(Point{-5, 7})), (Point{-5, 7}));
}

TEST(CanvasGeometry, PageAndSurfaceRectanglesConvertBothWays) {
  const PageExtents pages{kLandscape, kPortrait, kPortrait};
  const Rect onPage = Rect::fromLTWH(10, 20, 100, 30);
  for (CanvasGrid grid : {CanvasGrid{false, 1}, CanvasGrid{true, 8}, CanvasGrid{true, 10}}) {
    for (int page = 0; page < 3; ++page) {
      const Rect surface = surfaceRectOf(page, onPage, pages, grid);
      EXPECT_NEAR(surface.width(), 100, 1e-9);
      expectRect(pageRectOf(page, surface, pages, grid), onPage, "page " + std::to_string(page));
    }
  }
}

TEST(CanvasGeometry, ViewsAndFramesAreSizedAroundTheElement) {
  EXPECT_EQ(bodyExtent(Rect::fromLTWH(0, 0, 10, 5)).width, 20);
  EXPECT_EQ(bodyExtent(Rect::fromLTWH(0, 0, 10, 5)).height, 20);
  struct Case {
    const char* label;
    Rect rect;
    FrameExtras extras;
    double width, height;
  };
  const Case cases[] = {
      {"tiny element", Rect::fromLTWH(0, 0, 10, 5), {}, 44, 44},
      {"plain box", Rect::fromLTWH(3, 4, 100, 30), {}, 124, 54},
      {"lone table", Rect::fromLTWH(0, 0, 200, 100), {.wide100 = true}, 324, 124},
      {"wide 100 wins over 50", Rect::fromLTWH(0, 0, 200, 100), {.wide100 = true, .wide50 = true}, 324, 124},
      {"presented read-only table", Rect::fromLTWH(0, 0, 200, 100), {.wide50 = true}, 274, 124},
      {"scrolling table with relation bar", Rect::fromLTWH(0, 0, 200, 100),
       {.extraWidth = true, .extraHeight = 28}, 236, 152},
  };
  for (const auto& c : cases) {
    const PageExtent frame = selectionFrameExtent(c.rect, c.extras);
    EXPECT_EQ(frame.width, c.width) << c.label;
    EXPECT_EQ(frame.height, c.height) << c.label;
  }
  // The handles sit in the frame's corners, centred on the outline's corners 12 px in.
  const PageExtent frame{124, 54};
  expectRect(frameHandleRect(frame, Position::topLeft), Rect::fromLTWH(0, 0, 24, 24), "topLeft");
  expectRect(frameHandleRect(frame, Position::bottomRight), Rect::fromLTWH(100, 30, 24, 24), "bottomRight");
  // A table's view starts 12 px out for its frame, a lone selected one a further 50 px left.
  EXPECT_EQ(viewOriginOnPage(Rect::fromLTWH(100, 100, 50, 50), true, true), (Point{38, 88}));
  EXPECT_EQ(viewOriginOnPage(Rect::fromLTWH(100, 100, 50, 50), true, false), (Point{88, 88}));
  EXPECT_EQ(viewOriginOnPage(Rect::fromLTWH(100, 100, 50, 50), false, true), (Point{100, 100}));
}

TEST(CanvasGeometry, HandleUpdatesNeverTakeASideToTheMinimum) {
  const Rect start = Rect::fromLTWH(100, 100, 100, 60);
  struct Case {
    const char* label;
    Position corner;
    Point delta;
    Rect expected;
  };
  const Case cases[] = {
      {"top-left grows", Position::topLeft, {-10, -5}, Rect::fromLTWH(90, 95, 110, 65)},
      {"top-left right past the minimum keeps the left edge, the vertical part applies", Position::topLeft,
       {80, 10}, Rect::fromLTWH(100, 110, 100, 50)},
      {"exactly the minimum is refused", Position::topRight, {-80, 40}, Rect::fromLTWH(100, 100, 100, 60)},
      {"bottom-right shrinks", Position::bottomRight, {-30, -20}, Rect::fromLTWH(100, 100, 70, 40)},
      {"bottom-left moves only the left edge", Position::bottomLeft, {20, 5}, Rect::fromLTWH(120, 100, 80, 65)},
  };
  for (const auto& c : cases) expectRect(handleResizedRect(start, c.corner, c.delta), c.expected, c.label);
}

TEST(CanvasGeometry, ResizeEdgesKeepTheMinimumAndTheGridKeepsThePageOrigin) {
  const Rect edges{10, 10, 110, 50};
  struct Case {
    const char* label;
    bool grid;
    Position corner;
    Point delta;
    Rect expected;
  };
  const Case cases[] = {
      {"left handle dragged right stops 20 px wide", false, Position::topLeft, {200, 0}, Rect{90, 10, 110, 50}},
      {"right handle dragged left stops 20 px wide", false, Position::bottomRight, {-200, -100},
       Rect{10, 10, 30, 30}},
      {"free mode may leave the page", false, Position::topLeft, {-50, -50}, Rect{-40, -40, 110, 50}},
      {"grid mode keeps the top-left on the page", true, Position::topLeft, {-50, -50}, Rect{0, 0, 110, 50}},
      {"grid mode still keeps the minimum", true, Position::topRight, {-500, 500}, Rect{10, 30, 30, 50}},
  };
  for (const auto& c : cases) {
    const Rect actual = c.grid ? gridResizedEdges(edges, c.corner, c.delta) : resizedEdges(edges, c.corner, c.delta);
    expectRect(actual, c.expected, c.label);
  }
}

TEST(CanvasGeometry, HitsFindHandlesAndTheTopmostElement) {
  const Rect box{100, 100, 300, 200};
  expectRect(multiHandleRect(box, Position::topLeft), Rect::fromLTWH(86, 86, 32, 32), "topLeft");
  expectRect(multiHandleRect(box, Position::bottomRight), Rect::fromLTWH(286, 186, 32, 32), "bottomRight");
  EXPECT_EQ(multiHandleAt({87, 87}, box), Position::topLeft);
  EXPECT_EQ(multiHandleAt({317, 190}, box), Position::bottomRight);
  EXPECT_EQ(multiHandleAt({200, 150}, box), std::nullopt);

  const ElementBoxes boxes{{Tsid(1), Rect::fromLTWH(0, 0, 100, 100)},
                           {Tsid(2), Rect::fromLTWH(50, 50, 100, 100)},
                           {Tsid(3), Rect::fromLTWH(300, 300, 5, 5)}};
  struct Case {
    Point surface;
    std::optional<Tsid> hit;
  };
  const Case cases[] = {{{10, 10}, Tsid(1)},
                        {{60, 60}, Tsid(2)},   // the later one is drawn on top
                        {{315, 315}, Tsid(3)},  // a tiny element is hit on its 20 px body
                        {{150, 150}, std::nullopt},  // right and bottom edges are outside
                        {{200, 10}, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(elementAt(contentOf(c.surface), boxes), c.hit) << c.surface.x;
}

TEST(CanvasGeometry, LocalPagesGrowInTheDefaultOrientation) {
  std::vector<bool> portrait{true};
  std::vector<DocumentPage> pages{{0, {}, kA4Width, kA4Height, true}};
  addPagesLocally(portrait, pages, 2, {kA4Width, kA4Height}, false);
  ASSERT_EQ(portrait, (std::vector<bool>{true, false, false}));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2].pageIndex, 2);
  EXPECT_EQ(pages[2].width, kA4Height);
  EXPECT_EQ(pages[2].height, kA4Width);
  EXPECT_FALSE(pages[2].isPortrait);
  // Asking for a page that exists changes nothing.
  addPagesLocally(portrait, pages, 1, {kA4Width, kA4Height}, true);
  EXPECT_EQ(pages.size(), 3u);
}

TEST(CanvasGeometry, ANewPageIsScrolledIntoViewOnlyWhenItEndsBelowTheViewport) {
  struct Case {
    double top, height, offset, viewport, maxOffset;
    std::optional<double> target;
  };
  const Case cases[] = {
      {1200, 1100, 0, 800, 2000, 1200 - 160},
      {100, 500, 0, 800, 2000, std::nullopt},  // already ends inside
      {2300, 1100, 0, 800, 2000, 2000},        // limited to the scroll range
      {50, 1100, 0, 800, 2000, 0},             // never above the top
  };
  for (const auto& c : cases) {
    const auto target = scrollToShowPage(c.top, c.height, c.offset, c.viewport, c.maxOffset);
    ASSERT_EQ(target.has_value(), c.target.has_value()) << c.top;
    if (target) {
      EXPECT_NEAR(*target, *c.target, 1e-9) << c.top;
    }
  }
}

}  // namespace
}  // namespace veltra::document_manager::working_area
