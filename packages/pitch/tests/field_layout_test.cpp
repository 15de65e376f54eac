#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "veltra/pitch/field_layout.h"

namespace veltra::pitch {
namespace {

struct LayoutCase {
  const char* name;
  FieldDimensions dimensions;
  bool goals;
  double maxW, maxH;
  double totalW, totalH, fieldW, goalDepth, originX, originY;
};

TEST(FieldLayout, FitsThePitchIntoTheBoxAtItsAspect) {
  const LayoutCase cases[] = {
      // 124.88 / 90 is wider than 1248 / 900: the width binds.
      {"goals, width binds", {120, 90}, true, 1248, 900, 1248, 899.4234, 1199.2313, 24.3843, 0, 0.2883},
      {"no goals, height binds", {120, 90}, false, 2000, 900, 1200, 900, 1200, 0, 400, 0},
      {"no goals, width binds", {120, 90}, false, 1200, 2000, 1200, 900, 1200, 0, 0, 550},
      {"small custom pitch", {100, 50}, true, 500, 500, 500, 238.3677, 476.7353, 11.6323, 0, 130.8162},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldLayoutConfiguration config;
    config.dimensions = c.dimensions;
    const FieldLayout l = calculateDimensions(config, c.goals, c.maxW, c.maxH);
    EXPECT_NEAR(l.totalWidth, c.totalW, 1e-3);
    EXPECT_NEAR(l.totalHeight, c.totalH, 1e-3);
    EXPECT_NEAR(l.fieldWidth, c.fieldW, 1e-3);
    EXPECT_NEAR(l.fieldHeight, l.totalHeight, 1e-9);
    EXPECT_NEAR(l.goalDepth, c.goalDepth, 1e-3);
    EXPECT_NEAR(l.originX, c.originX, 1e-3);
    EXPECT_NEAR(l.originY, c.originY, 1e-3);
    EXPECT_NEAR(l.fieldWidth + 2 * l.goalDepth, l.totalWidth, 1e-9);
  }
}

TEST(FieldLayout, StripesStartAndEndDarkAndPenaltyArcHalfAngleIsStandard) {
  FieldLayoutConfiguration config;
  const auto b = grassStripeBoundaries(config);
  EXPECT_DOUBLE_EQ(b.front(), 0);
  EXPECT_DOUBLE_EQ(b.back(), 1);
  EXPECT_NEAR(b[3] * 120, 16.5, 1e-9);
  EXPECT_NEAR(b[15] * 120, 120 - 16.5, 1e-9);
  for (std::size_t i = 1; i < b.size(); ++i) EXPECT_LT(b[i - 1], b[i]);
  EXPECT_NEAR(penaltyArcHalfAngle(config, 1200, 900) * 180 / M_PI, 53.05, 0.01);
}

struct Surface {
  cairo_surface_t* surface;
  cairo_t* cr;
  Surface(int w, int h)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  std::uint32_t pixel(int x, int y) {
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }
};

TEST(FieldPainter, PaintsStripesLinesAndGoalsWhereTheMeasuresPutThem) {
  FieldLayoutConfiguration config;
  // Lines 3 px wide, so that each covers whole pixels at its centre.
  config.lineWidth = 0.3;
  // 10 pixels per metre: pitch 1200 x 900, goals 24.4 deep on each side.
  Surface s(1249, 900);
  const FieldLayout l = paintSoccerField(s.cr, config, true, 1249, 900);
  ASSERT_NEAR(l.fieldWidth, 1200.0, 0.1);
  const int left = static_cast<int>(l.pitchLeft());
  struct Probe {
    const char* what;
    int x, y;
    std::uint32_t colour;
  };
  const Probe probes[] = {
      {"first stripe, by the goal line", left + 27, 100, 0xFF577C07},
      {"stripe between goal-area line and spot", left + 80, 100, 0xFF6C8D23},
      // Stripes alternate counted from the nearer goal line, so the right end mirrors the left.
      {"last stripe, by the right goal line", left + 1200 - 27, 100, 0xFF577C07},
      {"stripe between right spot and goal-area line", left + 1200 - 80, 100, 0xFF6C8D23},
      {"stripe left of the halfway line", left + 580, 100, 0xFF577C07},
      {"stripe right of the halfway line", left + 620, 100, 0xFF577C07},
      {"halfway line", left + 600, 100, 0xFFFFFFFF},
      {"centre spot", left + 600, 450, 0xFFFFFFFF},
      {"top touchline", left + 300, 0, 0xFFFFFFFF},
      {"penalty area line", left + 165, 300, 0xFFFFFFFF},
      {"outer line of the left goal", 0, 450, 0xFFFFFFFF},
      {"behind the left goal, off the mouth", 10, 100, 0x00000000},
      {"inside the left goal", 12, 450, 0x00000000},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(s.pixel(p.x, p.y), p.colour) << std::hex << s.pixel(p.x, p.y);
  }
}

TEST(FieldPainter, HiddenGoalsLeaveNoMarginAndTinyPitchesKeepOnePixelLines) {
  FieldLayoutConfiguration config;
  Surface s(60, 45);
  const FieldLayout l = paintSoccerField(s.cr, config, false, 60, 45);
  EXPECT_DOUBLE_EQ(l.pitchLeft(), 0);
  EXPECT_DOUBLE_EQ(l.fieldWidth, 60);
  // At half a pixel per metre the lines would be 0.06 px wide; they stay one pixel, so the halfway column is
  // half covered by white.
  const auto red = [&](int x) { return (s.pixel(x, 5) >> 16) & 0xFF; };
  EXPECT_GT(red(29), red(20) + 0x30);
  EXPECT_GT(red(30), red(20) + 0x30);
  // Nothing is left unpainted at the left edge: the pitch starts there.
  EXPECT_EQ(s.pixel(0, 20) >> 24, 0xFFu);
}

}  // namespace
}  // namespace veltra::pitch
