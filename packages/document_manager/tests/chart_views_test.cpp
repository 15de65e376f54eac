#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "veltra/document_manager/free_document/widgets/charts/chart_views.h"

namespace veltra::document_manager {
namespace {

BarChartGroup chartGroup(std::string label, std::vector<double> values) { return {std::move(label), std::nullopt, std::move(values)}; }

BarsAppearance chartBars(BarChartType type, double space = 0.5) {
  BarsAppearance a;
  a.barChartType = type;
  a.betweenSpace = space;
  a.barWidth = 12;
  return a;
}

std::shared_ptr<BarChartData> chartBarData(BarsAppearance a, bool lines = true, std::string title = "Goals") {
  auto data = std::make_shared<BarChartData>();
  data->series = {{"Home", Color(0xFF1F4FD8)}, {"Away", Color(0xFFC30000)}};
  data->groups = {chartGroup("Ana", {3, 5}), chartGroup("Rui", {7, 1.5}), chartGroup("Eva", {2, 4})};
  data->metadata = std::make_shared<const BarChartMetadata>(ChartType::bar, title, std::vector<ChartDataViewColumnData>{},
                                                            std::vector<ChartDataViewColumnData>{}, a, lines, true);
  return data;
}

TEST(ChartViewsTest, BarAxisMaximumGridAndNumberTexts) {
  const std::vector<BarChartGroup> groups = {chartGroup("a", {1, 3}), chartGroup("b", {2, 2.5}),
                                             chartGroup("c", {std::numeric_limits<double>::quiet_NaN(), -4})};
  EXPECT_EQ(barMaxY(groups, chartBars(BarChartType::grouped), 2), 3);
  EXPECT_EQ(barMaxY(groups, chartBars(BarChartType::stacked), 2), 5);  // 2 + 2.5 + one gap of 0.5
  EXPECT_EQ(barMaxY({}, chartBars(BarChartType::grouped), 2), 0);
  EXPECT_EQ(barMinY(groups, chartBars(BarChartType::grouped)), -4);
  EXPECT_EQ(barMinY(groups, chartBars(BarChartType::stacked)), -3.5);  // from the gap above the first segment
  EXPECT_EQ(barMaxY({chartGroup("x", {1e308, 1e308})}, chartBars(BarChartType::stacked), 2),
            std::numeric_limits<double>::max());

  const std::pair<double, double> intervals[] = {{0, 1},     {0.5, 0.1}, {1, 0.2},     {5, 1},       {10, 2},
                                                 {50, 10},   {100, 20},  {500, 100},   {999, 200},   {1000, 200},
                                                 {1234, 300}, {7000, 2000}, {12000, 3000}};
  for (auto [maxY, interval] : intervals) EXPECT_NEAR(barGridInterval(maxY), interval, 1e-9) << maxY;

  struct Compact {
    double value, maxY;
    const char* text;
  };
  const Compact compact[] = {{200, 1000, "0.2k"}, {2500, 4000, "2.5k"}, {3000, 4000, "3k"}, {750, 999, "750"},
                             {12.5, 20, "12.5"}, {1500000, 2000000, "1.5M"}, {0.00004, 1, "0"}, {-2.5, 10, "-2.5"}};
  for (const auto& c : compact) EXPECT_EQ(formatCompactNumber(c.value, yAxisMagnitude(c.maxY)), c.text) << c.value;
  const std::pair<double, double> reserved[] = {{0, 16}, {999, 32}, {1000, 40}, {2500000, 40}, {12.5, 40}};
  for (auto [maxY, width] : reserved) EXPECT_EQ(yAxisReservedSize(maxY), width) << maxY;

  const std::pair<double, const char*> values[] = {{0.0004, "0"}, {2.50, "2.5"}, {3.0, "3"}, {1.25, "1.25"},
                                                  {0.123, "0.123"}, {-0.0004, "0"}, {std::nan(""), "0"}, {-7, "-7"}};
  for (auto [v, text] : values) EXPECT_EQ(formatBarValue(v), text) << v;
}

TEST(ChartViewsTest, LabelAppearanceFollowsTheLongestLabel) {
  struct Case {
    std::string longest;
    LabelAppearance chosen, resolved;
    double reserved;
  };
  const Case cases[] = {
      {std::string(10, 'a'), LabelAppearance::auto_, LabelAppearance::horizontal, 30},
      {std::string(11, 'a'), LabelAppearance::auto_, LabelAppearance::wrapped, 46},
      {std::string(20, 'a'), LabelAppearance::auto_, LabelAppearance::wrapped, 46},
      {std::string(21, 'a'), LabelAppearance::auto_, LabelAppearance::tilted, 70},
      {"Conceição Joã", LabelAppearance::auto_, LabelAppearance::wrapped, 46},  // 13 characters, more bytes
      {"Çãéíóúàèìòçã", LabelAppearance::auto_, LabelAppearance::wrapped, 46},
      {"Ção", LabelAppearance::auto_, LabelAppearance::horizontal, 30},
      {std::string(30, 'a'), LabelAppearance::horizontal, LabelAppearance::horizontal, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.longest);
    const auto resolved = resolvedLabelAppearance(c.chosen, {chartGroup("b", {}), chartGroup(c.longest, {})});
    EXPECT_EQ(resolved, c.resolved);
    EXPECT_EQ(bottomTitlesReservedSize(resolved), c.reserved);
  }
  EXPECT_EQ(resolvedLabelAppearance(LabelAppearance::auto_, {}), LabelAppearance::horizontal);
  // A label of 10,000 characters is cut to its box, in one or two lines.
  const std::string huge(10000, 'x');
  for (auto a : {LabelAppearance::horizontal, LabelAppearance::wrapped, LabelAppearance::tilted}) {
    const auto size = pc::labelSize(barCategoryLabel(huge, a, 50));
    EXPECT_LE(size.x, 81);
    EXPECT_LT(size.y, 40);
  }
}

// Titles that would not fit their room go up from horizontal to wrapped to tilted when the appearance is automatic,
// and are shown one in `step` when even that leaves them no readable room.
TEST(ChartViewsTest, CategoryTitlesTurnOrThinOutOnlyWhenTheyDoNotFit) {
  struct Case {
    const char* what;
    LabelAppearance chosen;
    std::string label;
    std::size_t groups;
    double spacing;
    bool quarterTurn;
    CategoryTitlesFit fit;
  };
  const Case cases[] = {
      {"short labels with room", LabelAppearance::auto_, "Player 01", 5, 100, false, {LabelAppearance::horizontal, 1}},
      {"just room for the line", LabelAppearance::auto_, "Player 01", 8, 57, false, {LabelAppearance::horizontal, 1}},
      {"too narrow for the line", LabelAppearance::auto_, "Player 01", 10, 55, false, {LabelAppearance::tilted, 1}},
      {"longer labels, room for a box", LabelAppearance::auto_, "Player number 1", 6, 70, false, {LabelAppearance::wrapped, 1}},
      {"twenty players", LabelAppearance::auto_, "Player 01", 20, 16, false, {LabelAppearance::tilted, 2}},
      {"fifty players", LabelAppearance::auto_, "Player 01", 50, 7, false, {LabelAppearance::tilted, 3}},
      {"chosen horizontal, crowded", LabelAppearance::horizontal, "Player 01", 50, 10, false, {LabelAppearance::horizontal, 4}},
      {"chosen horizontal, short labels", LabelAppearance::horizontal, "GK", 50, 16, false, {LabelAppearance::horizontal, 1}},
      {"chosen wrapped, room", LabelAppearance::wrapped, "Player 01", 4, 40, false, {LabelAppearance::wrapped, 1}},
      {"down the side, one line each", LabelAppearance::auto_, "Player 01", 50, 5, true, {LabelAppearance::horizontal, 3}},
      {"down the side, two lines each", LabelAppearance::auto_, "Player number 1", 50, 10, true, {LabelAppearance::wrapped, 3}},
      {"more than can be shown", LabelAppearance::auto_, "Player 01", 3, 0, false, {LabelAppearance::tilted, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BarChartGroup> groups(c.groups, chartGroup(c.label, {1}));
    EXPECT_EQ(fitCategoryTitles(c.chosen, groups, c.spacing, c.quarterTurn), c.fit);
  }
  EXPECT_EQ(fitCategoryTitles(LabelAppearance::auto_, {}, 0).step, 1u);
}

// Fifty and twenty players in a chart cell of a page: every title shown keeps its whole text, no two run into each
// other, and those left out are evenly spaced; five players are all titled upright.
TEST(ChartViewsTest, CrowdedBarChartsShowReadableTitles) {
  for (std::size_t count : {50u, 20u, 5u}) {
    SCOPED_TRACE(count);
    auto data = chartBarData(chartBars(BarChartType::grouped));
    data->series.resize(1);
    data->groups.clear();
    for (std::size_t i = 0; i < count; ++i)
      data->groups.push_back(chartGroup("Player " + std::string(i < 9 ? "0" : "") + std::to_string(i + 1), {double(i)}));
    const auto frame = barChartFrame(*data, core::lightColorScheme());
    const pc::Rect area{0, 0, 400, 260};
    const auto input = std::get<pc::BarChartInput>(pc::resolveChart(frame, area));
    const auto layout = pc::layoutBarChart(input, area);
    std::vector<pc::PlacedLabel> titles;
    for (const auto& t : layout.titles)
      if (t.label.block.text.rfind("Player", 0) == 0) titles.push_back(t);
    ASSERT_GE(titles.size(), 2u);
    if (count == 5) {
      EXPECT_EQ(titles.size(), 5u);
    }
    for (std::size_t i = 0; i < titles.size(); ++i) {
      const auto& t = titles[i];
      pc::Label whole = t.label;
      whole.block.maxWidth = 0;
      whole.boxWidth = 0;
      EXPECT_GE(pc::labelSize(t.label).x + 0.5, pc::labelSize(whole).x) << t.label.block.text << " is cut";
      if (count == 5) {
        EXPECT_EQ(t.rotation, 0);
      }
      if (i == 0) continue;
      const auto& before = titles[i - 1];
      const double d = t.centre.x - before.centre.x;
      const bool alongClear = d * std::abs(std::cos(t.rotation)) >= (before.size.x + t.size.x) / 2 - 1e-6;
      const bool acrossClear = d * std::abs(std::sin(t.rotation)) >= (before.size.y + t.size.y) / 2 - 1e-6;
      EXPECT_TRUE(alongClear || acrossClear) << before.label.block.text << " and " << t.label.block.text << " overlap";
    }
    // The groups titled are every step-th from the first.
    const std::size_t step = (count + titles.size() - 1) / titles.size();
    for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(titles[i].label.block.text, data->groups[i * step].label);
  }
}

TEST(ChartViewsTest, BarFramesCarryTheirRodsTitlesAndGrid) {
  const pc::Rect area{0, 0, 600, 300};
  auto inputOf = [&](const pc::ChartFrame& f) { return std::get<pc::BarChartInput>(pc::resolveChart(f, area)); };

  const auto grouped = barChartFrame(*chartBarData(chartBars(BarChartType::grouped, 4)), core::lightColorScheme());
  EXPECT_EQ(grouped.title, "Goals");
  ASSERT_EQ(grouped.legend.size(), 2u);
  EXPECT_EQ(grouped.legend[1].name, "Away");
  auto g = inputOf(grouped);
  EXPECT_EQ(g.maxY, 7);
  EXPECT_EQ(g.barsSpace, 4);
  EXPECT_EQ(g.groups[1].rods[1].toY, 1.5);
  EXPECT_EQ(g.groups[1].rods[1].radius, 6);  // rounded by half the width
  EXPECT_EQ(g.groups[0].labelledRods.size(), 2u);
  EXPECT_EQ(g.valueLabels.builder(1, 1, g.groups[1].rods[1])->block.text, "1.5");
  EXPECT_TRUE(g.grid.show);
  EXPECT_EQ(g.grid.interval, 2);
  EXPECT_FALSE(g.grid.filter(3));
  EXPECT_EQ(g.grid.dash, (std::vector<double>{4, 8}));
  EXPECT_EQ(g.left.reservedSize, 16);
  EXPECT_FALSE(g.left.builder(7));  // the maximum stays empty
  EXPECT_EQ(g.left.builder(2)->block.text, "2");
  EXPECT_EQ(g.bottom.builder(1)->block.text, "Rui");
  EXPECT_EQ(g.bottom.builder(5)->block.text, "");  // beyond the groups
  EXPECT_EQ(g.bottom.space, 20);

  const auto stacked = inputOf(barChartFrame(*chartBarData(chartBars(BarChartType::stacked)), core::lightColorScheme()));
  EXPECT_TRUE(stacked.stacked);
  EXPECT_EQ(stacked.maxY, 9);  // 7 + 1.5 + 0.5
  EXPECT_EQ(stacked.groups[1].rods[1].fromY, 7.5);
  EXPECT_EQ(stacked.groups[1].rods[1].toY, 9);
  EXPECT_TRUE(stacked.groups[0].labelledRods.empty());

  auto plain = chartBars(BarChartType::grouped);
  plain.orientation = BarChartOrientation::horizontal;
  plain.barRadius = BarRadius::squared;
  plain.showLegend = false;
  const auto turnedFrame = barChartFrame(*chartBarData(plain, false, ""), core::lightColorScheme());
  EXPECT_FALSE(turnedFrame.title);
  EXPECT_FALSE(turnedFrame.showLegend);
  const auto turned = inputOf(turnedFrame);
  EXPECT_TRUE(turned.quarterTurn);
  EXPECT_EQ(turned.bottom.reservedSize, 80);
  EXPECT_EQ(turned.bottom.space, 0);
  EXPECT_NEAR(turned.bottom.builder(0)->rotation, -M_PI / 2, 1e-12);
  EXPECT_NEAR(turned.valueLabels.builder(0, 0, turned.groups[0].rods[0])->rotation, -M_PI / 2, 1e-12);
  EXPECT_EQ(turned.valueLabels.builder(0, 0, turned.groups[0].rods[0])->padRight, 4);
  EXPECT_EQ(turned.groups[0].rods[0].radius, 0);
  EXPECT_FALSE(turned.left.show);
  EXPECT_FALSE(turned.grid.show);
}

TEST(ChartViewsTest, PieRadiiAndSectionTitles) {
  PieAppearance donut;
  donut.isDonut = true;
  donut.centerRadius = 50;
  const auto d = pieRadii(donut, 300, 200);
  EXPECT_EQ(d.centerSpace, 50);
  EXPECT_EQ(d.section, 40);
  PieAppearance tiny;
  tiny.explodedSlices = true;
  EXPECT_NEAR(pieRadii(tiny, 10, 30).section, 22, 1e-12);
  tiny.explodedSlices = false;
  EXPECT_EQ(pieRadii(tiny, 10, 30).section, 20);
  EXPECT_EQ(pieRadii(tiny, 10, 30).centerSpace, 0);

  PieAppearance both;
  both.showPercentageLabels = both.showValueLabels = true;
  PieAppearance none;
  none.showPercentageLabels = none.showValueLabels = false;
  PieAppearance values = none;
  values.showValueLabels = true;
  EXPECT_EQ(pieSectionTitle(both, 5, 20), "25.0%\n5");
  EXPECT_EQ(pieSectionTitle(PieAppearance{}, 5, 0), "0.0%");
  EXPECT_EQ(pieSectionTitle(values, 12.6, 20), "13");
  EXPECT_FALSE(pieSectionTitle(none, 5, 20));
}

TEST(ChartViewsTest, RadarValueLabelsAndStyles) {
  RadarChartData data;
  data.axisLabels = {"Pace", "Shot", "Pass", "Grit"};
  data.dataSets = {{"Ana", std::nullopt, {10, 5, 0, -1}, Color(0xFF1F4FD8), Color(0x4D1F4FD8)}};
  RadarAppearance a;
  a.showValueLabels = true;
  a.showBorder = false;
  a.relativeAxisLabels = false;
  data.metadata = std::make_shared<const RadarChartMetadata>(ChartType::radar, "Form", std::nullopt,
                                                             std::vector<ChartDataViewColumnData>{}, a, true);
  const auto points = radarValueLabelPoints(data, 200, 100);
  ASSERT_EQ(points.size(), 1u);
  const std::vector<pc::Vec2> expected = {{100, 10}, {120, 50}, {100, 50}, {100, 50}};
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_NEAR(points[0][j].x, expected[j].x, 1e-9) << j;
    EXPECT_NEAR(points[0][j].y, expected[j].y, 1e-9) << j;
  }
  RadarChartData flat = data;
  flat.dataSets[0].values = {0, -2, 0, 0};
  EXPECT_NEAR(radarValueLabelPoints(flat, 200, 100)[0][0].y, 50, 1e-9);
  EXPECT_EQ(formatRadarValue(7), "7");
  EXPECT_EQ(formatRadarValue(6.5), "6.5");

  const auto frame = radarChartFrame(data, core::lightColorScheme());
  const auto& input = std::get<pc::RadarChartInput>(frame.chart);
  EXPECT_EQ(input.dataSets[0].entryRadius, 4);
  EXPECT_EQ(input.dataSets[0].border, 0u);
  EXPECT_EQ(input.dataSets[0].fill, 0x4D1F4FD8u);
  EXPECT_EQ(input.titleBuilder(1, 90)->rotation, 0);
  EXPECT_EQ(input.tickCount, 5);
  ASSERT_TRUE(frame.overlay);
  const auto labels = frame.overlay({10, 20, 200, 100});
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0].label.block.text, "10");
  EXPECT_NEAR(labels[0].centre.y, 30, 1e-9);

  RadarChartData two = data;
  two.axisLabels = {"Pace", "Shot"};
  const auto empty = radarChartFrame(two, core::lightColorScheme());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.chart));
  EXPECT_EQ(empty.title, "Form");
  EXPECT_EQ(empty.legend.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(chartFrameFor(nullptr, ChartType::bar).chart));
  EXPECT_FALSE(chartFrameFor(std::make_shared<RadarChartData>(two), std::nullopt).build);
}

// Each chart drawn into a PNG, and one onto a PDF page read back through pdftoppm.
TEST(ChartViewsTest, ChartsDrawIntoImagesAndOntoPdfPages) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "charts";
  std::filesystem::create_directories(dir);
  auto grouped = chartBars(BarChartType::grouped, 4);
  auto horizontal = grouped;
  horizontal.orientation = BarChartOrientation::horizontal;
  auto stacked = chartBars(BarChartType::stacked, 0.2);
  auto pie = std::make_shared<PieChartData>();
  PieAppearance donut;
  donut.isDonut = true;
  donut.showValueLabels = true;
  pie->metadata = std::make_shared<const PieChartMetadata>(ChartType::pie, "Minutes", std::nullopt, std::nullopt, donut, true);
  for (int i = 0; i < 5; ++i) pie->sections.push_back({"Player " + std::to_string(i), std::nullopt, double(10 + 7 * i), defaultChartColorPalette()[i]});
  auto exploded = std::make_shared<PieChartData>(*pie);
  PieAppearance apart;
  apart.explodedSlices = true;
  apart.sectionSpace = 4;
  exploded->metadata = std::make_shared<const PieChartMetadata>(ChartType::pie, "Minutes", std::nullopt, std::nullopt, apart, true);
  auto radar = std::make_shared<RadarChartData>();
  radar->axisLabels = {"Pace", "Shot", "Pass", "Dribble", "Defence"};
  RadarAppearance ra;
  ra.showValueLabels = true;
  radar->metadata = std::make_shared<const RadarChartMetadata>(ChartType::radar, "Profile", std::nullopt,
                                                               std::vector<ChartDataViewColumnData>{}, ra, true);
  radar->dataSets = {{"Ana", std::nullopt, {8, 6.5, 7, 9, 4}, Color(0xFF1F4FD8), Color(0x4D1F4FD8)},
                     {"Rui", std::nullopt, {5, 9, 6, 4, 8}, Color(0xFFC30000), Color(0x4DC30000)}};
  // Fifty groups at once: short labels stay upright, longer ones wrap in boxes or tilt; crowded, each ends in an
  // ellipsis instead of running into its neighbours.
  auto fifty = [](const std::string& prefix) {
    auto data = chartBarData(chartBars(BarChartType::grouped, 0));
    data->groups.clear();
    for (int i = 0; i < 50; ++i) data->groups.push_back(chartGroup(prefix + std::to_string(i), {double(i % 7 + 1), double(i % 5)}));
    return data;
  };
  struct Shot {
    const char* file;
    ChartDataPtr data;
    ChartType type;
  };
  const Shot shots[] = {{"bars_vertical.png", chartBarData(chartBars(BarChartType::grouped, 0)), ChartType::bar},
                        {"bars_grouped_labels.png", chartBarData(grouped), ChartType::bar},
                        {"bars_horizontal.png", chartBarData(horizontal), ChartType::bar},
                        {"bars_stacked.png", chartBarData(stacked), ChartType::bar},
                        {"pie_donut.png", pie, ChartType::pie},
                        {"pie_exploded.png", exploded, ChartType::pie},
                        {"radar.png", radar, ChartType::radar},
                        {"bars_fifty_upright.png", fifty("Ana "), ChartType::bar},
                        {"bars_fifty_wrapped.png", fifty("Player no. "), ChartType::bar},
                        {"bars_fifty_tilted.png", fifty("Player with a long name "), ChartType::bar}};
  for (const auto& s : shots) {
    SCOPED_TRACE(s.file);
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 480, 320);
    auto* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    pc::paintFrame(cr, chartFrameFor(s.data, s.type), {0, 0, 480, 320});
    cairo_surface_flush(surface);
    // Something of the first colour of the chart is drawn.
    const auto* px = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int blue = 0;
    for (int y = 0; y < 320; ++y) {
      for (int x = 0; x < 480; ++x) {
        std::uint32_t v;
        std::memcpy(&v, px + y * stride + x * 4, 4);
        blue += (v & 0xffffff) == 0x1F4FD8;
      }
    }
    EXPECT_GT(blue, 30);
    EXPECT_EQ(cairo_surface_write_to_png(surface, (dir / s.file).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }

  // The same bar chart on a PDF page (points), rasterised at 96 dots per inch.
  const auto pdf = dir / "chart.pdf";
  auto* surface = cairo_pdf_surface_create(pdf.c_str(), 360, 240);
  auto* cr = cairo_create(surface);
  cairo_scale(cr, 0.75, 0.75);  // logical pixels to points
  pc::paintFrame(cr, chartFrameFor(chartBarData(grouped), ChartType::bar), {0, 0, 480, 320});
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  const auto png = dir / "chart_pdf";
  ASSERT_EQ(std::system(("pdftoppm -r 96 -png -singlefile '" + pdf.string() + "' '" + png.string() + "'").c_str()), 0);
  auto* page = cairo_image_surface_create_from_png((png.string() + ".png").c_str());
  ASSERT_EQ(cairo_surface_status(page), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(page), 480);
  const auto* px = cairo_image_surface_get_data(page);
  const int stride = cairo_image_surface_get_stride(page);
  int red = 0;
  for (int y = 0; y < cairo_image_surface_get_height(page); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(page); ++x) {
      std::uint32_t v;
      std::memcpy(&v, px + y * stride + x * 4, 4);
      const int r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
      red += r > 180 && g < 40 && b < 40;
    }
  }
  EXPECT_GT(red, 100);  // the second series' rods
  cairo_surface_destroy(page);
}

}  // namespace
}  // namespace veltra::document_manager
