#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"

#include <gtest/gtest.h>

namespace veltra::document_manager {
namespace {

TEST(PageCoordinateUtils, RectanglesAreKeptOnTheirPageWithTheirSize) {
  const double page = 1000;
  struct Case {
    const char* what;
    Rect in;
    Rect clamped;
    bool keptAsIs;  // by adjustRectForPageVisibility
  };
  const Case cases[] = {
      {"on the page", Rect::fromLTWH(10, 20, 100, 30), Rect::fromLTWH(10, 20, 100, 30), true},
      {"sticking out below still starts on the page", Rect::fromLTWH(10, 990, 100, 30),
       Rect::fromLTWH(10, 990, 100, 30), true},
      {"left of the page", Rect::fromLTWH(-15, 20, 100, 30), Rect::fromLTWH(0, 20, 100, 30), false},
      {"above the page", Rect::fromLTWH(10, -40, 100, 30), Rect::fromLTWH(10, 0, 100, 30), false},
      {"below the page: ends at its bottom", Rect::fromLTWH(10, 1000, 100, 30), Rect::fromLTWH(10, 970, 100, 30),
       false},
      {"taller than the page: top at zero", Rect::fromLTWH(10, 1500, 100, 1200), Rect::fromLTWH(10, 0, 100, 1200),
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageCoordinateUtils::clampRectToPage(c.in, page), c.clamped) << c.what;
    EXPECT_EQ(PageCoordinateUtils::adjustRectForPageVisibility(c.in, page), c.keptAsIs ? c.in : c.clamped) << c.what;
  }
}

TEST(PageCoordinateUtils, PageAndCanvasCoordinatesAreInverseOverTheStack) {
  const PageExtents pages{{600, 800}, {800, 600}, {600, 800}};
  const Rect r = Rect::fromLTWH(10, 20, 100, 30);
  struct Case {
    int page;
    double top;
  };
  for (const Case c : {Case{0, 20}, {1, 20 + 832}, {2, 20 + 832 + 632}, {7, 20 + 832 + 632 + 832}}) {
    EXPECT_EQ(PageCoordinateUtils::pageToGlobalCoordinatesWithPages(c.page, r, pages).top, c.top) << c.page;
  }
  EXPECT_EQ(PageCoordinateUtils::pageToGlobalCoordinatesWithPages(2, r, {}), r);
  EXPECT_EQ(PageCoordinateUtils::pageToGlobalCoordinatesWithPages(-1, r, pages), r);
  for (int page : {0, 1, 3}) {
    const Rect global = translated(r, {0, page * (800.0 + kPageGap)});
    EXPECT_EQ(PageCoordinateUtils::globalToPageCoordinates(global, page, {600, 800}), r) << page;
  }
}

}  // namespace
}  // namespace veltra::document_manager
