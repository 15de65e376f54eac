#include "veltra/document_manager/utils/page_bounds_utils.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace veltra::document_manager {
namespace {

TEST(PageBoundsUtils, BoundsFollowEachPagesOrientation) {
  const std::vector<bool> portrait{true, false, true};
  EXPECT_EQ(PageBoundsUtils::getPageBounds(600, 900, portrait, 0), (Rect{0, 0, 600, 900}));
  EXPECT_EQ(PageBoundsUtils::getPageBounds(600, 900, portrait, 1), (Rect{0, 0, 900, 600}));
  for (int bad : {3, -1}) {
    try {
      PageBoundsUtils::getPageBounds(600, 900, portrait, bad);
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid page index: " + std::to_string(bad));
    }
  }
}

TEST(PageBoundsUtils, ElementsThatStickOutAreCentredAndShrunk) {
  const Rect page{0, 0, 600, 900};  // a landscape page turned portrait
  const Point centre{300, 450};
  const ElementBoxes nested{{Tsid(1), Rect{0, 0, 600, 40}, 0},       // left 0 and right at the width: fits
                            {Tsid(2), Rect{500, 10, 700, 60}, 0},    // sticks out
                            {Tsid(3), Rect{500, 10, 700, 60}, 1}};   // another page
  const ElementBoxes topLevel{{Tsid(4), Rect{100, 100, 1000, 300}, 0},  // 900 wide
                              {Tsid(5), Rect{-5, 880, 15, 910}, 0}};
  const RectsById corrected = PageBoundsUtils::correctedRects(nested, topLevel, page, 0, centre);
  ASSERT_EQ(corrected.size(), 3u);
  EXPECT_EQ(corrected[0], (std::pair{Tsid(2), Rect{200, 425, 400, 475}}));
  EXPECT_EQ(corrected[1], (std::pair{Tsid(4), Rect{60, 350, 540, 550}})) << "0.8 of the page's 600";
  EXPECT_EQ(corrected[2], (std::pair{Tsid(5), Rect{290, 435, 310, 465}})) << "on the same point as the others";

  // Near an edge the centred box is pushed in to 10 from it.
  struct Case {
    Point at;
    Rect expected;
  };
  for (const Case& c : std::vector<Case>{{{20, 450}, Rect{10, 425, 210, 475}},
                                         {{590, 890}, Rect{390, 840, 590, 890}},
                                         {{300, 450}, Rect{200, 425, 400, 475}}}) {
    EXPECT_EQ(PageBoundsUtils::calculateCenteredBoundedRect(Rect{0, 0, 200, 50}, page, c.at), c.expected);
  }
  // Larger than the page both ways: 0.8 of each side, centred.
  EXPECT_EQ(PageBoundsUtils::calculateCenteredBoundedRect(Rect{0, 0, 700, 1000}, page, centre),
            (Rect{60, 90, 540, 810}));
}

}  // namespace
}  // namespace veltra::document_manager
