#include <gtest/gtest.h>

#include <cairo.h>

#include "presentation/widgets/timeline_geometry.h"
#include "presentation/widgets/timeline_progress_indicator.h"
#include "presentation_fixture.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

TEST(PresentationTimelineGeometryTest, TheRulerAndTilesAreFiftyUnitsASecond) {
  PresentationTimelineGeometry g;
  struct Case {
    Microseconds total;
    std::int64_t seconds;
    double width;
  };
  for (auto c : std::vector<Case>{{61200ms, 62, 3100}, {60s, 60, 3000}, {60001ms, 61, 3050}, {60000999us, 60, 3000},
                                  {0s, 0, 0}}) {
    EXPECT_EQ(g.secondsCount(c.total), c.seconds) << c.total.count();
    EXPECT_EQ(g.timelineWidth(c.total), c.width) << c.total.count();
    EXPECT_EQ(g.contentWidth(c.total), c.width + 16) << c.total.count();
  }
  auto labels = g.rulerLabels(61200ms);
  ASSERT_EQ(labels.size(), 62u);
  EXPECT_EQ(labels.front(), "0:00");
  EXPECT_EQ(labels[9], "0:09");
  EXPECT_EQ(labels.back(), "1:01");

  EXPECT_EQ(g.tileWidth(3900ms), 195);
  EXPECT_TRUE(g.isOverflowed(g.tileWidth(3900ms)));
  EXPECT_FALSE(g.isOverflowed(g.tileWidth(4s)));
  EXPECT_EQ(g.tileWidth(4000999us), 200);  // millisecond precision
}

TEST(PresentationTimelineGeometryTest, PressesOnTheRulerSeekInsideTheTimelineOnly) {
  PresentationTimelineGeometry g;
  struct Case {
    double x;
    std::optional<Microseconds> target;
  };
  for (auto c : std::vector<Case>{{75, 1500ms}, {0, 0s}, {3100, 62s}, {3105, std::nullopt}, {-0.5, std::nullopt},
                                  {0.01, 200us}}) {
    EXPECT_EQ(g.targetAt(c.x, 61200ms), c.target) << c.x;
  }
  // The playhead's line centre stands on the position; a drag moves by dx / 50 seconds.
  EXPECT_EQ(g.progressIndicatorLeft(1500ms), 75 - 16);
  EXPECT_EQ(g.progressIndicatorLeft(0s), -16);
  EXPECT_EQ(g.playheadDragTarget(2s, 25), 2500ms);
  EXPECT_EQ(g.playheadDragTarget(2s, -150), -1s);
  EXPECT_EQ(PresentationTimelineGeometry::triangleOffset(100, 195, 40), 100 + 97.5 - 40 - 3);
}

TEST(PresentationTimelineGeometryTest, TilesAreColouredByAvailabilityAndTheCurrentVideoCut) {
  auto local = makeCut({1, 0, 1, 0s, 4s});
  auto otherCut = makeCut({2, 1, 1, 0s, 4s});  // same file, another video cut
  auto away = makeCut({3, 2, 4, 0s, 4s, {}, false});
  using G = PresentationTimelineGeometry;
  EXPECT_EQ(G::stateColor(*local, local), TileStateColor::primary);
  EXPECT_EQ(G::stateColor(*otherCut, local), TileStateColor::none);
  EXPECT_EQ(G::stateColor(*away, away), TileStateColor::outline);
  EXPECT_EQ(G::stateColor(*local, nullptr), TileStateColor::none);
  // Two entries of one video cut are current together.
  auto twin = PlayablePresentationVideoCut::make({Tsid(9), 5, Tsid(7), local->videoCutId()}, local->playable(), {});
  EXPECT_TRUE(G::isCurrent(*twin, local));
  EXPECT_EQ(G::stateColor(*twin, local), TileStateColor::primary);
}

TEST(TimelineProgressIndicatorPaint, AWhiteLineWithDotsOnTheBoxMiddleAndTheGrabMarginsLeftClear) {
  const int width = static_cast<int>(TimelineProgressIndicatorShape::width());
  const int height = 80;
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  auto* cr = cairo_create(surface);
  paintTimelineProgressIndicator(cr, height);
  cairo_surface_flush(surface);
  auto* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  auto alpha = [&](int x, int y) { return data[y * stride + x * 4 + 3]; };
  auto white = [&](int x, int y) {
    auto* px = data + y * stride + x * 4;
    return px[3] == 255 && px[0] == 255 && px[1] == 255 && px[2] == 255;
  };
  EXPECT_EQ(width, 32);
  // The line: 4 units wide around x = 16, all the way down.
  for (int y : {10, 40, 70}) {
    EXPECT_EQ(alpha(13, y), 0) << y;
    EXPECT_TRUE(white(14, y)) << y;
    EXPECT_TRUE(white(17, y)) << y;
    EXPECT_EQ(alpha(12, y), 0) << y;
    EXPECT_EQ(alpha(19, y), 0) << y;
  }
  // The dots, wider than the line, at both ends.
  EXPECT_TRUE(white(13, 4));
  EXPECT_TRUE(white(18, 4));
  EXPECT_TRUE(white(13, height - 5));
  EXPECT_TRUE(white(18, height - 5));
  // The grab margins draw nothing.
  for (int y = 0; y < height; ++y) {
    for (int x : {0, 5, 10, 21, 26, 31}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
