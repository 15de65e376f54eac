#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "chart_test_support.h"
#include "veltra/platform/chart/chart.h"

namespace veltra::platform::chart {
namespace {

using testing::pieSection;

constexpr double kPi = std::numbers::pi;

BarGroup group(double x, std::vector<double> values, double width = 10) {
  BarGroup g{x, {}, {}};
  for (double v : values) g.rods.push_back(BarRod{0, v, width, 0xff0000ff, 0});
  return g;
}

Label text(std::string s, double size = 10) { return Label{TextBlock{std::move(s), TextStyle{"Sans", size}}}; }

const PlacedRod& rodAt(const BarLayout& l, std::size_t g, std::size_t r) {
  for (const auto& rod : l.rods) {
    if (rod.group == g && rod.rod == r) return rod;
  }
  throw std::out_of_range("no rod");
}

TEST(ChartLayoutTest, GroupedRodsStandSideBySideFromTheZeroAxisAndGroupsSpreadEvenly) {
  BarChartInput input;
  input.groups = {group(0, {10, 5}), group(1, {2.5, 0})};
  input.barsSpace = 4;
  input.maxY = 10;
  const auto l = layoutBarChart(input, {0, 0, 200, 100});
  ASSERT_EQ(l.rods.size(), 4u);
  EXPECT_EQ(l.plot, (Rect{0, 0, 200, 100}));
  // Two groups of 24 pixels leave 152 pixels: 50.67 before, between and after.
  const double gap = (200 - 48) / 3.0;
  EXPECT_NEAR(rodAt(l, 0, 0).rect.left, gap, 1e-9);
  EXPECT_NEAR(rodAt(l, 0, 1).rect.left, gap + 14, 1e-9);
  EXPECT_NEAR(rodAt(l, 1, 0).rect.left, 2 * gap + 24, 1e-9);
  // Heights follow the values over the axis maximum, all standing on the bottom.
  const std::vector<std::pair<std::size_t, double>> heights = {{0, 100}, {1, 50}};
  for (auto [r, h] : heights) {
    EXPECT_NEAR(rodAt(l, 0, r).rect.height, h, 1e-9);
    EXPECT_NEAR(rodAt(l, 0, r).rect.bottom(), 100, 1e-9);
  }
  EXPECT_NEAR(rodAt(l, 1, 0).rect.height, 25, 1e-9);
  EXPECT_EQ(rodAt(l, 1, 1).rect.height, 0);
}

TEST(ChartLayoutTest, NegativeNonFiniteAndHugeValuesStayInsideThePlot) {
  BarChartInput input;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  input.groups = {group(0, {10, -5, nan, std::numeric_limits<double>::infinity(), 1e308})};
  input.maxY = 10;
  const auto l = layoutBarChart(input, {0, 0, 200, 150});
  EXPECT_EQ(l.minY, -5);  // the smaller of 0 and the smallest end
  // Zero sits two thirds down: 10 above, 5 below.
  const auto& up = rodAt(l, 0, 0).rect;
  const auto& down = rodAt(l, 0, 1).rect;
  EXPECT_NEAR(up.bottom(), 100, 1e-9);
  EXPECT_NEAR(up.top, 0, 1e-9);
  EXPECT_NEAR(down.top, 100, 1e-9);
  EXPECT_NEAR(down.bottom(), 150, 1e-9);
  EXPECT_EQ(rodAt(l, 0, 2).rect.height, 0);  // NaN counts as 0
  EXPECT_EQ(rodAt(l, 0, 3).rect.height, 0);  // so does infinity
  EXPECT_NEAR(rodAt(l, 0, 4).rect.top, 0, 1e-9);  // cut at the axis maximum
  for (const auto& r : l.rods) {
    EXPECT_TRUE(std::isfinite(r.rect.top) && std::isfinite(r.rect.height));
  }
}

// Axes and groups a chart is not made for still lay out inside the plot: an axis from -1e308 to 1e308 (whose span
// overflows a double) places zero in the middle, and groups wider together than the plot are narrowed alike.
TEST(ChartLayoutTest, AxesPastTheLargestSpanAndTooManyGroupsStayInsideThePlot) {
  struct Case {
    const char* what;
    std::vector<BarGroup> groups;
    std::optional<double> minY;
    double maxY;
  };
  std::vector<BarGroup> many;
  for (int i = 0; i < 1000; ++i) many.push_back(group(i, {double(i % 7), 3}));
  const Case cases[] = {
      {"from -1e308 to 1e308", {group(0, {1e308, -1e308, 0})}, std::nullopt, 1e308},
      {"1,000 groups of two rods in 200 pixels", many, std::nullopt, 7},
      {"the largest doubles", {group(0, {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()})},
       -std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
  };
  const Rect area{0, 0, 200, 100};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BarChartInput input;
    input.groups = c.groups;
    input.minY = c.minY;
    input.maxY = c.maxY;
    input.barsSpace = 2;
    const auto l = layoutBarChart(input, area);
    ASSERT_EQ(l.rods.size(), [&] {
      std::size_t n = 0;
      for (const auto& g : c.groups) n += g.rods.size();
      return n;
    }());
    double lastLeft = -1;
    for (const auto& r : l.rods) {
      ASSERT_TRUE(std::isfinite(r.rect.left) && std::isfinite(r.rect.top) && std::isfinite(r.rect.width) &&
                  std::isfinite(r.rect.height));
      EXPECT_GE(r.rect.left, area.left - 1e-9);
      EXPECT_LE(r.rect.right(), area.right() + 1e-9);
      EXPECT_GE(r.rect.top, area.top - 1e-9);
      EXPECT_LE(r.rect.bottom(), area.bottom() + 1e-9);
      EXPECT_GT(r.rect.left, lastLeft);  // side by side, in order
      lastLeft = r.rect.left;
    }
  }
  // Symmetric axes put zero halfway: the rod up ends at the top, the one down at the bottom.
  BarChartInput wide;
  wide.groups = {group(0, {1e308, -1e308})};
  wide.maxY = 1e308;
  const auto l = layoutBarChart(wide, area);
  EXPECT_EQ(l.minY, -1e308);
  EXPECT_NEAR(rodAt(l, 0, 0).rect.top, 0, 1e-9);
  EXPECT_NEAR(rodAt(l, 0, 0).rect.bottom(), 50, 1e-9);
  EXPECT_NEAR(rodAt(l, 0, 1).rect.bottom(), 100, 1e-9);
  // Narrowed groups keep their proportions: rods and the space between them shrink by the same factor.
  BarChartInput crowded;
  crowded.groups = many;
  crowded.barsSpace = 2;
  crowded.maxY = 7;
  const auto c = layoutBarChart(crowded, area);
  const double factor = 200.0 / (1000 * 22.0);
  EXPECT_NEAR(rodAt(c, 0, 0).rect.width, 10 * factor, 1e-9);
  EXPECT_NEAR(rodAt(c, 0, 1).rect.left - rodAt(c, 0, 0).rect.right(), 2 * factor, 1e-9);
}

TEST(ChartLayoutTest, StackedRodsShareOnePositionCentredInTheirGroup) {
  BarChartInput input;
  input.stacked = true;
  input.groups = {BarGroup{0, {{0, 4, 20, 0xffff0000, 0}, {5, 9, 20, 0xff00ff00, 0}}, {}}};
  input.maxY = 10;
  const auto l = layoutBarChart(input, {0, 0, 100, 100});
  EXPECT_EQ(rodAt(l, 0, 0).rect.left, rodAt(l, 0, 1).rect.left);
  EXPECT_NEAR(rodAt(l, 0, 0).rect.left, 40, 1e-9);
  EXPECT_NEAR(rodAt(l, 0, 1).rect.bottom(), 50, 1e-9);  // starts at 5
  EXPECT_NEAR(rodAt(l, 0, 1).rect.top, 10, 1e-9);       // ends at 9
}

TEST(ChartLayoutTest, ReservedSidesShrinkThePlotAndTitlesSitBesideTheAxis) {
  BarChartInput input;
  input.groups = {group(0, {3}), group(1, {6})};
  input.maxY = 6;
  input.left = AxisTitles{true, 40, 8, 2, [](double v) { return std::optional<Label>(text(std::to_string(int(v)))); }};
  input.bottom = AxisTitles{true, 30, 20, 0, [](double v) {
                             return v == 1 ? std::nullopt : std::optional<Label>(text("Ana"));
                           }};
  input.grid = GridLines{true, 2, [](double v) { return v != 4; }, 0xff000000, 1, {}};
  const auto l = layoutBarChart(input, {10, 20, 240, 130});
  EXPECT_EQ(l.plot, (Rect{50, 20, 200, 100}));
  // Left titles at 0, 2, 4, 6, right of them the axis 8 away.
  std::vector<double> ys;
  for (const auto& t : l.titles) {
    if (t.centre.x < l.plot.left) {
      EXPECT_NEAR(t.centre.x + t.size.x / 2, l.plot.left - 8, 1e-9);
      ys.push_back(t.centre.y);
    }
  }
  ASSERT_EQ(ys.size(), 4u);
  EXPECT_NEAR(ys.front(), 120, 1e-9);
  EXPECT_NEAR(ys.back(), 20, 1e-9);
  // One bottom title: the builder left group 1 out; it sits 20 below the axis under its group.
  std::vector<PlacedLabel> bottom;
  for (const auto& t : l.titles) {
    if (t.centre.y > l.plot.bottom()) bottom.push_back(t);
  }
  ASSERT_EQ(bottom.size(), 1u);
  EXPECT_NEAR(bottom[0].centre.y - bottom[0].size.y / 2, 140, 1e-9);
  EXPECT_NEAR(bottom[0].centre.x, rodAt(l, 0, 0).rect.center().x, 1e-9);
  // Grid lines every 2 except where the filter says no, across the plot.
  EXPECT_EQ(l.gridValues, (std::vector<double>{0, 2, 6}));
  EXPECT_NEAR(l.gridLines[1].from.y, 120 - 100.0 / 3, 1e-9);
  EXPECT_EQ(l.gridLines[1].from.x, 50);
  EXPECT_EQ(l.gridLines[1].to.x, 250);
}

TEST(ChartLayoutTest, AQuarterTurnPutsCategoriesDownTheLeftAndBarsGrowingRight) {
  BarChartInput input;
  input.quarterTurn = true;
  input.groups = {group(0, {10}), group(1, {5})};
  input.maxY = 10;
  input.bottom = AxisTitles{true, 80, 0, 0, [](double) { return std::optional<Label>(text("Rui")); }};
  input.left = AxisTitles{true, 20, 8, 5, [](double v) { return std::optional<Label>(text(std::to_string(int(v)))); }};
  const Rect area{0, 0, 300, 200};
  const auto l = layoutBarChart(input, area);
  // The category side takes 80 from the left, the value side 20 from the top.
  EXPECT_EQ(l.plot, (Rect{80, 20, 220, 180}));
  const auto& first = rodAt(l, 0, 0).rect;
  const auto& second = rodAt(l, 1, 0).rect;
  EXPECT_LT(first.top, second.top);  // first group at the top
  EXPECT_NEAR(first.left, 80, 1e-9);  // growing from the axis on the left
  EXPECT_NEAR(first.width, 220, 1e-9);
  EXPECT_NEAR(second.width, 110, 1e-9);
  EXPECT_NEAR(first.height, 10, 1e-9);  // the rod's width runs down the page
  for (const auto& t : l.titles) {
    EXPECT_NEAR(t.rotation, kPi / 2, 1e-12);  // turned with the chart; the views turn labels back
    const bool category = t.centre.x < l.plot.left;
    const bool value = t.centre.y < l.plot.top;
    EXPECT_TRUE(category != value);
  }
}

TEST(ChartLayoutTest, ValueLabelsSitOnTheRodsEndOutsideTheRod) {
  BarChartInput input;
  input.groups = {group(0, {8, -4})};
  input.groups[0].labelledRods = {0, 1};
  input.maxY = 8;
  input.valueLabels = BarValueLabels{[](std::size_t, std::size_t, const BarRod& r) {
                                      return std::optional<Label>(text(std::to_string(int(r.toY)), 8));
                                    },
                                    2};
  const auto l = layoutBarChart(input, {0, 20, 100, 120});
  ASSERT_EQ(l.valueLabels.size(), 2u);
  const auto& up = l.valueLabels[0];
  const auto& down = l.valueLabels[1];
  EXPECT_NEAR(up.centre.y + up.size.y / 2, rodAt(l, 0, 0).rect.top - 2, 1e-9);
  EXPECT_NEAR(up.centre.x, rodAt(l, 0, 0).rect.center().x, 1e-9);
  EXPECT_NEAR(down.centre.y - down.size.y / 2, rodAt(l, 0, 1).rect.bottom() + 2, 1e-9);

  input.groups[0].labelledRods = {};
  EXPECT_TRUE(layoutBarChart(input, {0, 20, 100, 120}).valueLabels.empty());
}

TEST(ChartLayoutTest, AutomaticIntervalsAreRoundStepsOfAboutFiftyPixels) {
  struct Case {
    double range, length, interval;
  };
  const Case cases[] = {{10, 100, 5}, {10, 500, 1}, {1234, 300, 500}, {7000, 120, 5000}, {0.3, 100, 0.2},
                        {0, 100, 1}, {std::numeric_limits<double>::quiet_NaN(), 100, 1}, {5, 0, 1}};
  for (const auto& c : cases) EXPECT_NEAR(automaticInterval(c.range, c.length), c.interval, 1e-9) << c.range;
}

TEST(ChartLayoutTest, PieSectionsSweepByShareStartingStraightUpAndSkipNothingToDraw) {
  PieChartInput input;
  input.centerSpaceRadius = 50;
  input.sections = {pieSection(1, 0xffff0000, 40, text("a")), pieSection(0, 0xff00ff00, 40, text("b")),
                   pieSection(3, 0xff0000ff, 44, std::nullopt), pieSection(std::nan(""), 0xff000000, 40, text("c"))};
  const auto l = layoutPieChart(input, {0, 0, 200, 200});
  ASSERT_EQ(l.sections.size(), 2u);
  EXPECT_EQ(l.sections[0].index, 0u);
  EXPECT_EQ(l.sections[1].index, 2u);
  EXPECT_NEAR(l.sections[0].startAngle, -kPi / 2, 1e-12);
  EXPECT_NEAR(l.sections[0].sweep, kPi / 2, 1e-12);
  EXPECT_NEAR(l.sections[1].startAngle, 0, 1e-12);
  EXPECT_NEAR(l.sections[1].sweep, 3 * kPi / 2, 1e-12);
  EXPECT_EQ(l.sections[0].innerRadius, 50);
  EXPECT_EQ(l.sections[0].outerRadius, 90);
  EXPECT_EQ(l.sections[1].outerRadius, 94);
  // One title (the second drawn section has none), half way out along its section's middle.
  ASSERT_EQ(l.titles.size(), 1u);
  const double mid = -kPi / 4;
  EXPECT_NEAR(l.titles[0].centre.x, 100 + std::cos(mid) * 70, 1e-9);
  EXPECT_NEAR(l.titles[0].centre.y, 100 + std::sin(mid) * 70, 1e-9);

  for (auto& s : input.sections) s.value = 0;
  EXPECT_TRUE(layoutPieChart(input, {0, 0, 200, 200}).sections.empty());
}

TEST(ChartLayoutTest, RadarAxesStartUpRunClockwiseAndEntriesScaleToTheLargestValue) {
  RadarChartInput input;
  input.tickCount = 2;
  input.dataSets = {RadarDataSet{{10, 5, 0, -3}}, RadarDataSet{{2.5, std::nan(""), 10, 10}}};
  input.titleBuilder = [](std::size_t i, double) { return std::optional<Label>(text("axis " + std::to_string(i))); };
  const auto l = layoutRadarChart(input, {0, 0, 300, 200});
  EXPECT_EQ(l.centre, (Vec2{150, 100}));
  EXPECT_NEAR(l.radius, 80, 1e-12);
  ASSERT_EQ(l.axisAngles.size(), 4u);
  EXPECT_NEAR(l.axisAngles[0], -kPi / 2, 1e-12);
  EXPECT_NEAR(l.axisAngles[1], 0, 1e-12);
  ASSERT_EQ(l.entries.size(), 2u);
  EXPECT_NEAR(l.entries[0][0].y, 20, 1e-9);   // 10 of 10 straight up
  EXPECT_NEAR(l.entries[0][1].x, 190, 1e-9);  // 5 of 10 to the right
  EXPECT_EQ(l.entries[0][3], l.centre);       // below zero stays at the centre
  EXPECT_EQ(l.entries[1][1], l.centre);       // NaN counts as 0
  ASSERT_EQ(l.rings.size(), 2u);
  EXPECT_NEAR(l.rings[0][0].y, 60, 1e-9);
  EXPECT_EQ(l.ticks.back().label.block.text, "10");
  EXPECT_EQ(l.ticks.front().label.block.text, "5");
  ASSERT_EQ(l.titles.size(), 4u);
  for (std::size_t j = 0; j < 4; ++j) EXPECT_GT(l.titles[j].centre.distanceTo(l.centre), l.radius);

  // Nothing below three axes or without data sets; all values at or below 0 scale against 1.
  RadarChartInput two;
  two.dataSets = {RadarDataSet{{1, 2}}};
  EXPECT_TRUE(layoutRadarChart(two, {0, 0, 100, 100}).entries.empty());
  RadarChartInput none;
  none.axisCount = 5;
  EXPECT_TRUE(layoutRadarChart(none, {0, 0, 100, 100}).entries.empty());
  RadarChartInput flat;
  flat.dataSets = {RadarDataSet{{0, -1, 0}}};
  EXPECT_EQ(layoutRadarChart(flat, {0, 0, 100, 100}).maxValue, 1);
}

TEST(ChartLayoutTest, ATurnedTextKeepsItsLineAndNeverReadsUpsideDown) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double turn, readable;
  };
  const Case cases[] = {
      {0, 0},
      {kPi / 3, kPi / 3},
      {kPi / 2, kPi / 2},            // straight down the page still reads
      {-kPi / 2, -kPi / 2},          // straight up too
      {2 * kPi / 3, -kPi / 3},       // lower right: turned back a half turn
      {kPi, 0},
      {-kPi, 0},
      {4 * kPi / 3, kPi / 3},        // lower left
      {3 * kPi / 2, -kPi / 2},
      {-2 * kPi / 3, kPi / 3},
      {5 * kPi + kPi / 6, kPi / 6},  // whole turns drop out
      {std::nan(""), 0},
      {inf, 0},
      {-inf, 0},
  };
  for (const auto& c : cases) {
    const double r = readableRotation(c.turn);
    EXPECT_NEAR(r, c.readable, 1e-9) << c.turn;
    EXPECT_GE(std::cos(r), -1e-9) << c.turn;  // the baseline never points left
    if (std::isfinite(c.turn)) {
      EXPECT_NEAR(std::sin(r - c.turn), 0, 1e-9) << c.turn;  // same line
    }
  }
}

// Titles turned along their axes as the radar's builder turns them: each stays on its axis's line, outside the
// outer ring, and the ones along the lower axes are turned round so that they read.
TEST(ChartLayoutTest, RadarTitlesTurnedAlongTheirAxesAllRead) {
  for (std::size_t n : {3u, 4u, 5u, 6u, 7u, 12u}) {
    RadarChartInput input;
    input.dataSets = {RadarDataSet{std::vector<double>(n, 1.0)}};
    std::vector<double> asked;
    input.titleBuilder = [&](std::size_t i, double degrees) {
      auto l = text("Axis title " + std::to_string(i));
      l.rotation = degrees * kPi / 180;
      asked.push_back(l.rotation);
      return std::optional<Label>(l);
    };
    const auto l = layoutRadarChart(input, {0, 0, 400, 400});
    ASSERT_EQ(l.titles.size(), n);
    ASSERT_EQ(asked.size(), n);
    int turnedRound = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const double r = l.titles[j].rotation;
      EXPECT_GE(std::cos(r), -1e-9) << n << " axes, title " << j;
      EXPECT_NEAR(std::sin(r - asked[j]), 0, 1e-9) << n << " axes, title " << j;
      EXPECT_GT(l.titles[j].centre.distanceTo(l.centre), l.radius) << n << " axes, title " << j;
      if (std::cos(asked[j]) < -1e-9) {
        ++turnedRound;
        // Only the lower half's titles are turned round: their axes point down the page.
        EXPECT_GT(std::sin(l.axisAngles[j]), 0) << n << " axes, title " << j;
      }
    }
    EXPECT_GT(turnedRound, 0) << n << " axes";
  }
  // An upright title stays upright whatever its axis.
  RadarChartInput upright;
  upright.dataSets = {RadarDataSet{{1, 1, 1, 1, 1}}};
  upright.titleBuilder = [](std::size_t i, double) { return std::optional<Label>(text("t" + std::to_string(i))); };
  for (const auto& t : layoutRadarChart(upright, {0, 0, 300, 300}).titles) EXPECT_EQ(t.rotation, 0);
}

// Fifty category titles shown at once, as the bar view builds them: upright, wrapped in a fixed box and tilted. Each
// is cut to its share of the axis with an ellipsis, so that no two run into each other; the text itself is kept
// (Pango draws the ellipsis). With five, every title has room and keeps its whole width.
TEST(ChartLayoutTest, CrowdedCategoryTitlesEllipsizeRatherThanOverlap) {
  struct Case {
    const char* what;
    double rotation;
    double boxWidth;
    int maxLines;
  };
  const Case cases[] = {
      {"upright", 0, 0, 0},
      {"wrapped in a box", 0, 60, 2},
      {"tilted in a box", -kPi / 4, 80, 1},
  };
  auto titleOf = [](const Case& c, double x) {
    Label l = text("Player number " + std::to_string(static_cast<int>(x)));
    l.rotation = c.rotation;
    l.boxWidth = c.boxWidth;
    l.block.maxLines = c.maxLines;
    l.block.align = scene::TextAlign::center;
    return l;
  };
  for (const auto& c : cases) {
    for (std::size_t count : {50u, 5u}) {
      BarChartInput input;
      for (std::size_t i = 0; i < count; ++i) input.groups.push_back(group(static_cast<double>(i), {1}, 6));
      input.maxY = 1;
      input.bottom = AxisTitles{true, 70, 8, 0, [&](double x) { return std::optional<Label>(titleOf(c, x)); }};
      const auto l = layoutBarChart(input, {0, 0, 800, 400});
      ASSERT_EQ(l.titles.size(), count) << c.what;
      const bool crowded = count == 50;
      bool cut = false;
      for (std::size_t i = 0; i < count; ++i) {
        const auto& t = l.titles[i];
        const Label whole = titleOf(c, static_cast<double>(i));
        EXPECT_EQ(t.label.block.text, whole.block.text) << c.what;
        EXPECT_EQ(t.size, labelSize(t.label)) << c.what << ": placed at the size it is drawn";
        cut = cut || t.size.x < labelSize(whole).x - 0.5;
        if (!crowded) {
          EXPECT_EQ(t.size, labelSize(whole)) << c.what << ", title " << i << " has room";
        }
        if (i == 0) continue;
        // Neighbours turned alike are clear of each other when their centres lie far enough apart along their
        // lines or across them.
        const auto& before = l.titles[i - 1];
        const double d = t.centre.x - before.centre.x;
        const bool alongClear = d * std::abs(std::cos(t.rotation)) >= (before.size.x + t.size.x) / 2 - 1e-6;
        const bool acrossClear = d * std::abs(std::sin(t.rotation)) >= (before.size.y + t.size.y) / 2 - 1e-6;
        EXPECT_TRUE(alongClear || acrossClear) << c.what << ": titles " << i - 1 << " and " << i << " overlap";
      }
      EXPECT_EQ(cut, crowded) << c.what << ", " << count << " titles";
    }
  }
}

// Groups left without a title lend their room: with one title in three, fifty tilted titles that would each be cut
// keep their whole width and stay clear of each other.
TEST(ChartLayoutTest, CategoryTitlesTakeTheRoomOfNeighboursLeftUntitled) {
  for (std::size_t step : {1u, 3u}) {
    BarChartInput input;
    for (std::size_t i = 0; i < 50; ++i) input.groups.push_back(group(static_cast<double>(i), {1}, 6));
    input.maxY = 1;
    input.bottom = AxisTitles{true, 70, 8, 0, [step](double x) -> std::optional<Label> {
                                if (static_cast<std::size_t>(x) % step != 0) return std::nullopt;
                                Label l = text("Player " + std::to_string(static_cast<int>(x)));
                                l.rotation = -kPi / 4;
                                l.boxWidth = 80;
                                l.block.maxLines = 1;
                                return l;
                              }};
    const auto l = layoutBarChart(input, {0, 0, 800, 400});
    ASSERT_EQ(l.titles.size(), (50 + step - 1) / step);
    for (std::size_t i = 0; i < l.titles.size(); ++i) {
      const bool whole = l.titles[i].label.boxWidth == 80;
      EXPECT_EQ(whole, step == 3) << "title " << i << " with one title in " << step;
    }
  }
}

TEST(ChartLayoutTest, TheFrameStacksTitleLegendAndChartAndTheLegendWraps) {
  ChartFrame frame;
  frame.title = "Goals";
  frame.showLegend = true;
  for (int i = 0; i < 12; ++i) frame.legend.push_back({"Player number " + std::to_string(i), 0xff000000u + i});
  const auto wide = layoutFrame(frame, {0, 0, 2000, 400});
  const auto narrow = layoutFrame(frame, {0, 0, 300, 400});
  ASSERT_TRUE(wide.title);
  EXPECT_NEAR(wide.title->centre.y - wide.title->size.y / 2, 16, 1e-9);
  ASSERT_EQ(narrow.legend.size(), 12u);
  const double firstRun = narrow.legend[0].name.centre.y - narrow.legend[0].name.size.y / 2;
  int runs = 1;
  for (std::size_t i = 1; i < narrow.legend.size(); ++i) {
    const auto& e = narrow.legend[i];
    EXPECT_LE(e.name.centre.x + e.name.size.x / 2, 300 - 16 + 1e-9) << i;
    EXPECT_GE(e.dot.left, 16);
    if (e.dot.top > narrow.legend[i - 1].dot.top + 1e-9) ++runs;
  }
  EXPECT_GT(runs, 3);
  EXPECT_EQ(narrow.legend[0].dot.width, 10);
  EXPECT_NEAR(firstRun - (wide.title->centre.y + wide.title->size.y / 2), 8, 1e-9);
  // The chart gets what is left: smaller when the legend needs more runs, and it ends 16 above the bottom.
  EXPECT_LT(narrow.chartArea.height, wide.chartArea.height);
  EXPECT_NEAR(narrow.chartArea.bottom(), 384, 1e-9);

  ChartFrame bare;
  bare.title = "";
  const auto l = layoutFrame(bare, {0, 0, 200, 100});
  EXPECT_FALSE(l.title);
  EXPECT_TRUE(l.legend.empty());
  EXPECT_EQ(l.chartArea, (Rect{16, 16, 168, 68}));
}

TEST(ChartLayoutTest, ChangesMoveLinearlyFromTheOldValuesAndNewOnesGrowFromZero) {
  BarChartInput a;
  a.groups = {group(0, {10})};
  a.maxY = 10;
  BarChartInput b;
  b.groups = {group(0, {20}), group(1, {8})};
  b.maxY = 20;
  const auto half = std::get<BarChartInput>(lerpChart(a, b, 0.5));
  EXPECT_EQ(half.groups.size(), 2u);
  EXPECT_EQ(half.groups[0].rods[0].toY, 15);
  EXPECT_EQ(half.groups[1].rods[0].toY, 4);
  EXPECT_EQ(half.maxY, 15);
  EXPECT_EQ(std::get<BarChartInput>(lerpChart(a, b, 1)).groups[0].rods[0].toY, 20);

  PieChartInput p, q;
  p.sections = {pieSection(4)};
  q.sections = {pieSection(8), pieSection(6)};
  q.centerSpaceRadius = 20;
  const auto pie = std::get<PieChartInput>(lerpChart(p, q, 0.25));
  EXPECT_EQ(pie.sections[0].value, 5);
  EXPECT_EQ(pie.sections[1].value, 1.5);
  EXPECT_EQ(pie.centerSpaceRadius, 5);

  RadarChartInput r, s;
  r.dataSets = {RadarDataSet{{0, 2, 4}}};
  s.dataSets = {RadarDataSet{{4, 2, 0}}, RadarDataSet{{8, 8, 8}}};
  const auto radar = std::get<RadarChartInput>(lerpChart(r, s, 0.5));
  EXPECT_EQ(radar.dataSets[0].values, (std::vector<double>{2, 2, 2}));
  EXPECT_EQ(radar.dataSets[1].values, (std::vector<double>{4, 4, 4}));
  // Another kind of chart starts from nothing.
  const auto fromPie = std::get<BarChartInput>(lerpChart(q, b, 0.5));
  EXPECT_EQ(fromPie.groups[0].rods[0].toY, 10);
}

}  // namespace
}  // namespace veltra::platform::chart
