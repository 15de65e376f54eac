#include "veltra/document_manager/free_document/utils/page_state_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace veltra::document_manager {
namespace {

TEST(PageStateUtils, PortraitStackPositionsFallOnTheirPage) {
  const PageExtent size{700, 1000};
  struct Case {
    double y;
    int page;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case c : {Case{1031, 0}, {1032, 1}, {-5, 0}, {0, 0}, {3 * 1032 + 1, 3}, {nan, 0}, {1e300, 2147483647}}) {
    EXPECT_EQ(PageStateUtils::calculatePageIndexFromPosition(size, {10, c.y}), c.page) << c.y;
    EXPECT_EQ(PageStateUtils::calculatePageIndexForElement(size, {10, c.y}), c.page) << c.y;
  }
}

TEST(PageStateUtils, MixedOrientationsCountTurnedPagesAndTheGridAndPagesYetToCome) {
  const PageExtent size{600, 800};
  const std::vector<bool> portraitThenLandscape{true, false};
  struct Case {
    std::optional<double> grid;
    std::vector<bool> pages;
    double y;
    int page;
  };
  const Case cases[] = {
      {std::nullopt, portraitThenLandscape, 800, 0},
      {std::nullopt, portraitThenLandscape, 801, 1},   // the landscape page spans 832..1432
      {std::nullopt, portraitThenLandscape, 1432, 1},
      {std::nullopt, portraitThenLandscape, 1500, 2},  // below the last page: the next one
      {std::nullopt, portraitThenLandscape, 1464 + 800 + 1, 3},
      {50.0, portraitThenLandscape, 1432, 1},          // page 1 starts at 850, ends at 1450
      {50.0, portraitThenLandscape, 1450, 1},
      {50.0, portraitThenLandscape, 1451, 2},
      {50.0, portraitThenLandscape, 1500 + 800, 2},    // page 2 starts at 1500 (1482 raised)
      {50.0, portraitThenLandscape, 1500 + 801, 3},
      {std::nullopt, {}, 10, 0},
      {std::nullopt, {}, 801, 1},
      {std::nullopt, {true}, -300, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageStateUtils::calculatePageIndexForMixedOrientations(c.grid, size, c.pages, c.y, kPageGap), c.page)
        << "y " << c.y << " grid " << c.grid.value_or(0) << " pages " << c.pages.size();

  // A far-off or unreadable position gives an answer instead of walking page by page for ever.
  const int far = PageStateUtils::calculatePageIndexForMixedOrientations(std::nullopt, size, portraitThenLandscape,
                                                                         1e12, kPageGap);
  EXPECT_GT(far, 2);
  EXPECT_EQ(PageStateUtils::calculatePageIndexForMixedOrientations(std::nullopt, size, portraitThenLandscape,
                                                                   std::numeric_limits<double>::quiet_NaN(), kPageGap),
            0);
}

TEST(PageStateUtils, APageIsMadeOnlyWhenTheDragEndsNearOrPastTheLastPagesEnd) {
  const PageExtent size{600, 800};
  const std::vector<bool> pages{true, false};  // last page ends at 1432, or 1450 on a grid of 50
  struct Case {
    std::vector<bool> pages;
    std::optional<double> grid;
    double bottom;
    bool creates;
  };
  const Case cases[] = {
      {{}, std::nullopt, -5000, true},
      {pages, std::nullopt, 1432 - 100, false},
      {pages, std::nullopt, 1432 - 99, true},
      {pages, std::nullopt, 1432 + 99, true},
      {pages, std::nullopt, 1432 + 100, true},
      {pages, std::nullopt, 1432 + 2000, true},  // a table taller than the page hangs far below it
      {pages, 50.0, 1450 - 99, true},
      {pages, 50.0, 1432 - 99, false},  // the grid moved the end down by 18
  };
  for (const auto& c : cases) {
    const Rect dragged{0, c.bottom - 40, 100, c.bottom};
    EXPECT_EQ(PageStateUtils::shouldTriggerPageCreation(dragged, size, c.pages, c.grid, kPageGap), c.creates)
        << c.bottom << " grid " << c.grid.value_or(0);
  }
}

TEST(PageStateUtils, TheCanvasScrollsOnlyInsideTheEdgeBand) {
  const PageExtent viewport{800, 600};
  struct Case {
    Point pointer;
    bool scrolls;
    Point delta;
  };
  const Case cases[] = {
      {{49, 300}, true, {-10, 0}},  {{50, 300}, false, {0, 0}},  {{751, 300}, true, {10, 0}},
      {{750, 300}, false, {0, 0}},  {{400, 10}, true, {0, -10}}, {{400, 551}, true, {0, 10}},
      {{0, 599}, true, {-10, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageStateUtils::shouldTriggerAutoScroll(c.pointer, viewport), c.scrolls) << c.pointer.x << "," << c.pointer.y;
    EXPECT_EQ(PageStateUtils::calculateAutoScrollDelta(c.pointer, viewport), c.delta) << c.pointer.x << "," << c.pointer.y;
  }
}

}  // namespace
}  // namespace veltra::document_manager
