#include <cairo.h>
#include <gtest/gtest.h>

#include "scene_test_support.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::platform::scene {
namespace {

TEST(PaintTest, GradientsBlendBetweenStopsAndRepeatTheEndColours) {
  testing::Canvas canvas(100, 10);
  auto g = linearGradient({20, 0}, {80, 0}, {{0, 0xffff0000}, {1, 0xff0000ff}});
  cairo_set_source(canvas.cr(), g.get());
  cairo_paint(canvas.cr());
  EXPECT_EQ(canvas.pixel(5, 5), 0xffff0000u);
  EXPECT_EQ(canvas.pixel(95, 5), 0xff0000ffu);
  auto mid = canvas.pixel(50, 5);
  EXPECT_NEAR((mid >> 16) & 0xff, 128, 6);
  EXPECT_NEAR(mid & 0xff, 128, 6);

  testing::Canvas round(100, 100);
  auto r = radialGradient({50, 50}, 40, {{0, 0xffffffff}, {0.85, 0x00ffffff}});
  cairo_set_source(round.cr(), r.get());
  cairo_paint(round.cr());
  EXPECT_GT(round.alpha(50, 50), 240u);
  EXPECT_EQ(round.alpha(50, 50 + 36), 0u);  // beyond 0.85 of the radius
  EXPECT_GT(round.alpha(50, 60), round.alpha(50, 75));
}

TEST(PaintTest, ColoursAreReadAsAlphaRedGreenBlue) {
  testing::Canvas canvas(4, 4);
  setSourceArgb(canvas.cr(), 0x80336699);
  cairo_paint(canvas.cr());
  auto px = canvas.pixel(1, 1);
  EXPECT_NEAR(px >> 24, 0x80, 1);
  EXPECT_NEAR((px >> 16) & 0xff, 0x33, 2);
  EXPECT_NEAR((px >> 8) & 0xff, 0x66, 2);
  EXPECT_NEAR(px & 0xff, 0x99, 2);
  EXPECT_EQ(withAlpha(0xff123456, 0.5), 0x80123456u);
}

TEST(PaintTest, TextIsMeasuredWrappedAndDrawnInItsColour) {
  TextBlock one{"Goal", {"Sans", 20, 400, 0xffff0000}};
  TextBlock two{"Goal Goal Goal Goal Goal Goal", {"Sans", 20, 400, 0xffff0000}};
  Vec2 a = measureText(one);
  Vec2 b = measureText(two);
  EXPECT_GT(a.x, 20);
  EXPECT_GT(b.x, a.x * 4);
  two.maxWidth = a.x * 2.5;
  Vec2 wrapped = measureText(two);
  EXPECT_LE(wrapped.x, two.maxWidth);
  EXPECT_GT(wrapped.y, a.y * 2);
  two.maxLines = 1;
  EXPECT_NEAR(measureText(two).y, a.y, 1);

  testing::Canvas canvas(200, 60);
  drawText(canvas.cr(), one, {10, 10});
  int red = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      auto px = canvas.pixel(x, y);
      if ((px >> 24) > 200) {
        EXPECT_GT((px >> 16) & 0xff, 200u);
        EXPECT_GE(x, 10);
        EXPECT_LT(x, 10 + a.x + 1);
        ++red;
      }
    }
  }
  EXPECT_GT(red, 20);
}

}  // namespace
}  // namespace veltra::platform::scene
