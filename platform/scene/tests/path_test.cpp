#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "scene_test_support.h"
#include "veltra/platform/scene/path.h"

namespace veltra::platform::scene {
namespace {

constexpr double kPi = std::numbers::pi;

Path square(Rect r, bool clockwise) {
  Path p;
  std::vector<Vec2> pts{r.topLeft(), {r.right(), r.top}, {r.right(), r.bottom()}, {r.left, r.bottom()}};
  if (!clockwise) std::reverse(pts.begin(), pts.end());
  p.addPolygon(pts);
  return p;
}

std::vector<double> dashLengths(const Path& p) {
  std::vector<double> out;
  for (auto& line : p.flatten()) {
    double l = 0;
    for (std::size_t i = 1; i < line.points.size(); ++i) l += line.points[i].distanceTo(line.points[i - 1]);
    out.push_back(l);
  }
  return out;
}

TEST(PathTest, ContainmentFollowsTheFillRuleAndSameWindingMakesAUnion) {
  // Two overlapping squares, the second drawn the other way round: the overlap is a hole for the non-zero rule.
  Path p = square({0, 0, 20, 20}, true);
  p.addPath(square({10, 10, 20, 20}, false));
  struct Case {
    Vec2 point;
    bool nonZero, evenOdd, union_;
  };
  Path joined = p.withWinding(true);
  for (auto c : {Case{{5, 5}, true, true, true}, Case{{15, 15}, false, false, true}, Case{{25, 25}, true, true, true},
                 Case{{25, 5}, false, false, false}, Case{{-1, 5}, false, false, false}}) {
    EXPECT_EQ(p.contains(c.point, FillRule::nonZero), c.nonZero) << c.point.x << "," << c.point.y;
    EXPECT_EQ(p.contains(c.point, FillRule::evenOdd), c.evenOdd);
    EXPECT_EQ(joined.contains(c.point), c.union_);
  }
  auto areas = joined.signedAreas();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_NEAR(areas[0], 400, 1e-9);
  EXPECT_NEAR(areas[1], 400, 1e-9);
  EXPECT_NEAR(p.signedAreas()[1], -400, 1e-9);
  EXPECT_FALSE(Path().contains({0, 0}));
}

TEST(PathTest, BoundsAndLengthHoldForLinesCurvesAndArcs) {
  Path circle;
  circle.addEllipse({10, 20, 100, 100});
  Rect b = circle.bounds();
  EXPECT_NEAR(b.left, 10, 0.05);
  EXPECT_NEAR(b.top, 20, 0.05);
  EXPECT_NEAR(b.width, 100, 0.1);
  EXPECT_NEAR(circle.length(), kPi * 100, 0.2);

  Path half;  // a half circle of radius 50 above the centre, drawn by angle
  half.arc({50, 50}, 50, kPi, 2 * kPi);
  EXPECT_NEAR(half.currentPoint().x, 100, 1e-9);
  EXPECT_NEAR(half.bounds().top, 0, 0.05);
  EXPECT_NEAR(half.bounds().height, 50, 0.05);
  EXPECT_NEAR(half.length(), kPi * 50, 0.1);

  // The same half circle written as an SVG arc, both sweeps.
  for (bool sweep : {true, false}) {
    Path svg;
    svg.moveTo({0, 50});
    svg.svgArcTo({50, 50}, 0, false, sweep, {100, 50});
    Rect r = svg.bounds();
    EXPECT_NEAR(r.width, 100, 0.05);
    EXPECT_NEAR(r.height, 50, 0.05);
    EXPECT_NEAR(sweep ? r.top : r.bottom(), sweep ? 0 : 100, 0.05) << sweep;
  }
  // Radii too small are scaled up; zero radii make a line.
  Path small;
  small.moveTo({0, 0});
  small.svgArcTo({1, 1}, 0, false, true, {10, 0});
  EXPECT_NEAR(small.length(), kPi * 5, 0.05);
  Path flat;
  flat.moveTo({0, 0});
  flat.svgArcTo({0, 5}, 0, false, true, {10, 0});
  EXPECT_NEAR(flat.length(), 10, 1e-9);
  EXPECT_EQ(Path().bounds(), Rect{});
}

TEST(PathTest, DashesRunTwentyOnFiveOffAgainFromEverySubPath) {
  const double pattern[] = {20, 5};
  Path p;
  p.moveTo({0, 0});
  p.lineTo({100, 0});  // 20 on, 5 off: four dashes of 20 (the fourth ends at 95), then 5 left out
  p.moveTo({0, 10});
  p.lineTo({30, 10});
  p.lineTo({30, 40});  // the corner falls inside the second dash
  auto lengths = dashLengths(p.dashed(pattern));
  std::vector<double> expected{20, 20, 20, 20, 20, 20, 10};
  ASSERT_EQ(lengths.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(lengths[i], expected[i], 1e-9) << i;
  auto dashes = p.dashed(pattern).flatten();
  EXPECT_EQ(dashes[4].points.front(), Vec2(0, 10));  // the second sub-path starts with a dash
  EXPECT_EQ(dashes[5].points.size(), 3u);            // 25..30 then down to 40: one dash round the corner
}

TEST(PathTest, UnusablePatternsAnswerThePathAndLongPathsAreCapped) {
  Path p;
  p.moveTo({0, 0});
  p.lineTo({1e12, 0});
  const double zero[] = {0, 0};
  const double negative[] = {20, -5};
  EXPECT_EQ(p.dashed(zero).elements().size(), p.elements().size());
  EXPECT_EQ(p.dashed(negative).elements().size(), p.elements().size());
  const double pattern[] = {20, 5};
  Path capped = p.dashed(pattern, 1000);
  EXPECT_LE(capped.subPathCount(), 1000u);
  EXPECT_GE(capped.subPathCount(), 999u);

  // The context's own dashing is guarded the same way: it stays usable and draws.
  testing::Canvas canvas(50, 10);
  for (auto& intervals : {std::vector<double>{20, -5}, std::vector<double>{0, 0}, std::vector<double>{20, 5}}) {
    setDash(canvas.cr(), intervals, 1e12);
    EXPECT_EQ(cairo_status(canvas.cr()), CAIRO_STATUS_SUCCESS);
  }
  double dashes[4];
  int count = cairo_get_dash_count(canvas.cr());
  ASSERT_EQ(count, 2);
  cairo_get_dash(canvas.cr(), dashes, nullptr);
  EXPECT_GT(dashes[0], 20);  // stretched: 1e12 units would make 4e10 dashes
  setDash(canvas.cr(), std::vector<double>{20, 5}, 100);
  cairo_get_dash(canvas.cr(), dashes, nullptr);
  EXPECT_EQ(dashes[0], 20);
}

TEST(PathTest, AppendedToAContextItFillsWhatItContains) {
  testing::Canvas canvas(40, 40);
  Path p;
  p.addRoundedRect({5, 5, 30, 30}, 10);
  p.appendTo(canvas.cr());
  cairo_set_source_rgb(canvas.cr(), 0, 0, 1);
  cairo_fill(canvas.cr());
  for (Vec2 pt : {Vec2{20, 20}, Vec2{6.5, 20}, Vec2{6.5, 6.5}, Vec2{33.5, 33.5}}) {
    bool inside = p.contains(pt);
    EXPECT_EQ(canvas.alpha(static_cast<int>(pt.x), static_cast<int>(pt.y)) > 128, inside) << pt.x << "," << pt.y;
  }
  EXPECT_TRUE(p.contains({20, 20}));
  EXPECT_FALSE(p.contains({6.5, 6.5}));  // cut off by the rounded corner
}

}  // namespace
}  // namespace veltra::platform::scene
