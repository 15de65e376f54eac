#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <algorithm>
#include <numbers>
#include <vector>

#include "chart_test_support.h"
#include "veltra/platform/chart/chart.h"

namespace veltra::platform::chart {
namespace {

using testing::pieSection;

// An image to paint on, read back as un-premultiplied 0xAARRGGBB.
class Image {
 public:
  Image(int w, int h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(surface_)) {}
  ~Image() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  cairo_t* cr() const { return cr_; }
  std::uint32_t at(double x, double y) const {
    cairo_surface_flush(surface_);
    const auto* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t v;
    std::memcpy(&v, data + static_cast<int>(y) * stride + static_cast<int>(x) * 4, 4);
    const std::uint32_t a = v >> 24;
    if (a == 0) return 0;
    auto un = [&](int s) { return (((v >> s) & 0xff) * 255 + a / 2) / a; };
    return (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
  }
  std::vector<std::uint32_t> pixels() const {
    const int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) out.push_back(at(x, y));
    }
    return out;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

constexpr Argb kRed = 0xffd00000, kBlue = 0xff0000d0, kGreen = 0xff00a000;

TEST(ChartPaintTest, RodsFillTheirRectanglesAndRoundedCornersLeaveTheCornerEmpty) {
  BarChartInput input;
  input.groups = {BarGroup{0, {{0, 10, 40, kRed, 0}}, {}}, BarGroup{1, {{0, 10, 40, kBlue, 20}}, {}}};
  input.maxY = 10;
  Image img(200, 100);
  paintChart(img.cr(), input, {0, 0, 200, 100});
  const auto l = layoutBarChart(input, {0, 0, 200, 100});
  const Rect square = l.rods[0].rect, round = l.rods[1].rect;
  EXPECT_EQ(img.at(square.center().x, square.center().y), kRed);
  EXPECT_EQ(img.at(square.left + 1, square.top + 1), kRed);
  EXPECT_EQ(img.at(round.center().x, round.center().y), kBlue);
  EXPECT_EQ(img.at(round.left + 1, round.top + 1), 0u);  // outside the rounded corner
  EXPECT_EQ(img.at(square.left - 3, 50), 0u);
}

TEST(ChartPaintTest, GridLinesAreDashedFourOnEightOff) {
  BarChartInput input;
  input.maxY = 10;
  input.grid = GridLines{true, 5, nullptr, kGreen, 1, {4, 8}};
  Image img(120, 101);
  paintChart(img.cr(), input, {0, 0.5, 120, 100});
  // The line at 5 runs along y = 50.5: pixels 0-3 drawn, 4-11 not, again from 12.
  std::string pattern;
  for (int x = 0; x < 24; ++x) pattern += (img.at(x + 0.5, 50) >> 24) > 128 ? '#' : '.';
  EXPECT_EQ(pattern, "####........####........");
}

TEST(ChartPaintTest, ADonutLeavesItsCentreEmptyAndSectionsSpaceLeavesGaps) {
  PieChartInput input;
  input.centerSpaceRadius = 30;
  input.sectionsSpace = 10;
  input.sections = {pieSection(1, kRed, 60), pieSection(1, kBlue, 60)};
  Image img(200, 200);
  paintChart(img.cr(), input, {0, 0, 200, 200});
  EXPECT_EQ(img.at(100, 100), 0u);       // centre space
  EXPECT_EQ(img.at(160, 100), kRed);     // right half: the first section from the top, clockwise
  EXPECT_EQ(img.at(40, 100), kBlue);     // left half
  EXPECT_EQ(img.at(100, 40), 0u);        // on the boundary straight up: the gap
  EXPECT_EQ(img.at(100, 160), 0u);       // and straight down
  EXPECT_EQ(img.at(100, 100 - 95), 0u);  // beyond the outer radius

  // A single section is a whole ring.
  PieChartInput one;
  one.centerSpaceRadius = 30;
  one.sectionsSpace = 10;
  one.sections = {pieSection(5, kGreen, 60)};
  Image ring(200, 200);
  paintChart(ring.cr(), one, {0, 0, 200, 200});
  EXPECT_EQ(ring.at(100, 40), kGreen);
  EXPECT_EQ(ring.at(100, 100), 0u);
}

TEST(ChartPaintTest, RadarFillsItsPolygonAndStrokesTheRings) {
  RadarChartInput input;
  input.tickCount = 1;
  input.tickColour = kGreen;
  input.gridColour = kGreen;
  input.tickText.colour = 0;
  input.dataSets = {RadarDataSet{{5, 5, 5, 5}, kRed, 0, 0, 0}, RadarDataSet{{10, 0, 0, 0}, 0, 0, 0, 0}};
  Image img(200, 200);
  paintChart(img.cr(), input, {0, 0, 200, 200});
  // The data set reaches half way (5 of 10): a diamond of radius 40 around the centre.
  EXPECT_EQ(img.at(110, 75), kRed);
  EXPECT_EQ(img.at(125, 75), 0u);
  // The outer ring, radius 80, runs from the top tip (100, 20) to the right one (180, 100).
  const auto ring = img.at(140, 60);
  EXPECT_EQ(ring & 0xffffff, kGreen & 0xffffff);
  EXPECT_GT(ring >> 24, 100u);
}

TEST(ChartPaintTest, TheFramePaintsLegendDotsAndTheChartBelowThem) {
  ChartFrame frame;
  frame.showLegend = true;
  frame.legend = {{"Home", kRed}, {"Away", kBlue}};
  BarChartInput bar;
  bar.maxY = 1;
  bar.groups = {BarGroup{0, {{0, 1, 300, kGreen, 0}}, {}}};
  frame.chart = bar;
  Image img(400, 300);
  paintFrame(img.cr(), frame, {0, 0, 400, 300});
  const auto l = layoutFrame(frame, {0, 0, 400, 300});
  EXPECT_EQ(img.at(l.legend[0].dot.center().x, l.legend[0].dot.center().y), kRed);
  EXPECT_EQ(img.at(l.legend[1].dot.center().x, l.legend[1].dot.center().y), kBlue);
  EXPECT_EQ(img.at(200, l.chartArea.top + 2), kGreen);
  EXPECT_EQ(img.at(200, l.chartArea.top - 3), 0u);
  // Labels with a box draw the box behind their text, turned with them.
  Image labels(100, 100);
  Label boxed{TextBlock{"7", TextStyle{"Sans", 9, 500, kRed}}};
  boxed.background = kBlue;
  boxed.cornerRadius = 4;
  boxed.padLeft = boxed.padRight = 4;
  boxed.padTop = boxed.padBottom = 2;
  const Vec2 size = labelSize(boxed);
  paintLabel(labels.cr(), PlacedLabel{boxed, {50, 50}, 0, size, {}});
  EXPECT_EQ(labels.at(50 - size.x / 2 + 1.5, 50), kBlue);
  EXPECT_EQ(labels.at(50 - size.x / 2 - 1, 50), 0u);
}

// Text kept from measuring is drawn only where it would come out the same as laying the label out afresh: turned,
// scaled or relabelled after measuring, the label is laid out again.
TEST(ChartPaint, KeptTextPaintsLikeAFreshLayout) {
  Label label{TextBlock{"12 Goals", TextStyle{"Sans", 11, 400, kRed}}};
  std::shared_ptr<const scene::KeptText> kept;
  const Vec2 size = labelSize(label, kept);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(size, labelSize(label));
  struct Case {
    const char* name;
    double scale, rotation;
    const char* text;  // drawn in place of the measured text when set
  };
  for (const Case& c : {Case{"plain", 1, 0, nullptr}, Case{"scaled", 2, 0, nullptr}, Case{"turned", 1, 0.5, nullptr},
                        Case{"relabelled", 1, 0, "34 Goals"}}) {
    SCOPED_TRACE(c.name);
    Label drawn = label;
    if (c.text) drawn.block.text = c.text;
    auto paint = [&](std::shared_ptr<const scene::KeptText> with) {
      auto img = std::make_unique<Image>(240, 120);
      cairo_scale(img->cr(), c.scale, c.scale);
      paintLabel(img->cr(), PlacedLabel{drawn, {50, 25}, c.rotation, size, std::move(with)});
      return img->pixels();
    };
    const auto fresh = paint(nullptr);
    EXPECT_NE(std::count(fresh.begin(), fresh.end(), 0u), static_cast<long>(fresh.size()));
    EXPECT_EQ(paint(kept), fresh);
  }
  // The bar chart keeps what it measured, so its labels are laid out once.
  BarChartInput bars;
  bars.maxY = 10;
  bars.groups = {BarGroup{0, {{0, 4, 8, kBlue, 0}}, {0}}};
  bars.valueLabels.builder = [](std::size_t, std::size_t, const BarRod&) {
    return std::optional<Label>(Label{TextBlock{"4", TextStyle{"Sans", 9, 400, kRed}}});
  };
  const auto placed = layoutBarChart(bars, {0, 0, 100, 100});
  ASSERT_EQ(placed.valueLabels.size(), 1u);
  EXPECT_NE(placed.valueLabels[0].kept, nullptr);
}

}  // namespace
}  // namespace veltra::platform::chart
