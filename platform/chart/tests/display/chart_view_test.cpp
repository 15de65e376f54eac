#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cstdlib>

#include "veltra/platform/chart/chart_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::platform::chart {
namespace {

namespace uit = ui::testing;

ChartFrame barFrame(double value, Argb colour) {
  BarChartInput bar;
  bar.maxY = 10;
  bar.groups = {BarGroup{0, {{0, value, 120, colour, 0}}, {}}};
  ChartFrame frame;
  frame.chart = bar;
  return frame;
}

double shownValue(const ChartView& view) {
  return std::get<BarChartInput>(view.shown().chart).groups[0].rods[0].toY;
}

TEST(ChartViewTest, ANewFrameMovesLinearlyOverTwoHundredMillisecondsFromWhatIsShown) {
  uit::initToolkit();
  auto clock = std::make_shared<ui::FakeFrameClock>();
  ChartView view(clock);
  view.setFrame(barFrame(2, 0xffd00000));
  EXPECT_FALSE(view.isAnimating());
  EXPECT_EQ(shownValue(view), 2);

  view.setFrame(barFrame(10, 0xffd00000));
  EXPECT_TRUE(view.isAnimating());
  clock->advance(100);
  const double p = view.progress();
  EXPECT_GT(p, 0.3);
  EXPECT_LT(p, 0.6);
  EXPECT_NEAR(shownValue(view), 2 + 8 * p, 1e-9);
  // A change half way starts from what is on screen, not from the old target.
  view.setFrame(barFrame(0, 0xffd00000));
  const double start = shownValue(view);
  EXPECT_NEAR(start, 2 + 8 * p, 1e-9);
  clock->advance(50);
  EXPECT_NEAR(shownValue(view), start * (1 - view.progress()), 1e-9);
  EXPECT_LT(view.progress(), 0.3);
  clock->advance(200);
  EXPECT_FALSE(view.isAnimating());
  EXPECT_EQ(shownValue(view), 0);
}

TEST(ChartViewTest, DrawsTheChartOnScreen) {
  uit::initToolkit();
  Gtk::Window window;
  window.set_default_size(300, 200);
  ChartView view;
  view.setFrame(barFrame(10, 0xff0000d0));
  window.add(view);
  window.show_all();
  ASSERT_TRUE(uit::iterateFrames(view, 3));
  const std::string path = ::testing::TempDir() + "chart_view.png";
  ASSERT_TRUE(uit::snapshot(view, path));
  uit::PngPixels pixels(path);
  ASSERT_TRUE(pixels.ok());
  // Inset 16: the rod, 120 wide, stands in the middle and reaches the top of the chart area.
  EXPECT_EQ(pixels.at(150, 100), 0x0000d0u);
  EXPECT_EQ(pixels.at(150, 20), 0x0000d0u);
  EXPECT_NE(pixels.at(40, 100), 0x0000d0u);
}

}  // namespace
}  // namespace veltra::platform::chart
