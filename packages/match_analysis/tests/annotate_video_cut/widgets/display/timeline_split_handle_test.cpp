// The split's handle in a real window: on desktops the sash lights up only after the pointer rested on it for
// 300 ms (on a fake frame clock) and goes out at once when it leaves; on touch screens a grip hangs from the
// edge's centre, without the desktop pill, and a drag on it resizes by touch rows.

#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_split_view.h"
#include "annotate_video_cut/widgets/display/toolbar_test_support.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

struct SplitHandleTest : ::testing::Test {
  static void SetUpTestSuite() { uit::initToolkit(); }
  SplitHandleTest() { loop.attach(); }
  ~SplitHandleTest() override {
    window.hide();
    split.reset();
    loop.detach();
  }
  void open(const TimelineTheme& theme) {
    split = std::make_unique<TimelineResizeSplitView>(
        band, stage, theme, "en", [this](double r) { commits.push_back(r); }, [](double) {});
    split->setHoverClock(clock);
    window.set_default_size(800, 600);
    window.add(*split);
    window.show_all();
    // Five rows of the theme's metrics.
    const auto& m = theme.metrics;
    int bandHeight = static_cast<int>(m.panelHeightFor(5) + m.dividerHeight);
    ASSERT_TRUE(uit::iterateUntil([&] { return split->get_allocated_height() == 600 &&
                                               band.get_allocated_height() == bandHeight &&
                                               split->handle().get_allocated_width() > 1; }, 20000));
    uit::drain();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<platform::ui::FakeFrameClock> clock = std::make_shared<platform::ui::FakeFrameClock>();
  Gtk::Window window;
  Gtk::DrawingArea band, stage;
  std::unique_ptr<TimelineResizeSplitView> split;
  std::vector<double> commits;
};

TEST_F(SplitHandleTest, TheDesktopSashLightsUpAfterThreeHundredMillisecondsOfHover) {
  auto theme = TimelineTheme::dark();
  open(theme);
  EXPECT_EQ(split->handle().get_name(), "timelineResizeHighlight");
  EXPECT_TRUE(split->pill().get_visible());
  auto& edge = split->edge();

  uit::hover(edge, 100, 4);
  clock->advance(299);
  EXPECT_FALSE(split->highlightShown());
  clock->advance(1);
  EXPECT_TRUE(split->highlightShown());
  uit::leave(edge, 100, 4);
  EXPECT_FALSE(split->highlightShown());

  // A new entry restarts the delay; leaving before it ends shows nothing.
  uit::hover(edge, 100, 4);
  clock->advance(200);
  uit::leave(edge, 100, 4);
  uit::hover(edge, 120, 4);
  clock->advance(200);
  EXPECT_FALSE(split->highlightShown());
  clock->advance(100);
  EXPECT_TRUE(split->highlightShown());
  // Drawn: the line's colour across the sash's middle.
  auto shot = testing::shotPath("timeline_sash_highlight");
  uit::drain();
  ASSERT_TRUE(uit::snapshot(split->handle(), shot));
  auto pixbuf = Gdk::Pixbuf::create_from_file(shot);
  const guint8* px = pixbuf->get_pixels() + (pixbuf->get_height() / 2) * pixbuf->get_rowstride() +
                     (pixbuf->get_width() / 2) * pixbuf->get_n_channels();
  EXPECT_EQ(px[0], (theme.gripActive >> 16) & 0xff);
  EXPECT_EQ(px[1], (theme.gripActive >> 8) & 0xff);
  EXPECT_EQ(px[2], theme.gripActive & 0xff);
  uit::leave(edge, 120, 4);
  EXPECT_FALSE(split->highlightShown());
  // Gone before its delay ends, the split leaves no timer behind.
  uit::hover(edge, 100, 4);
  EXPECT_EQ(clock->pendingTimeouts(), 1u);
  window.remove();
  split.reset();
  EXPECT_EQ(clock->pendingTimeouts(), 0u);
}

TEST_F(SplitHandleTest, OnTouchScreensAGripHangsFromTheEdgesCentreAndResizesByTouchRows) {
  auto theme = TimelineTheme::dark().copyWith(std::nullopt, TimelineMetrics::touch());
  const auto& m = TimelineMetrics::touch();
  open(theme);
  auto& edge = split->edge();
  EXPECT_EQ(split->handle().get_name(), "timelineResizeGrip");
  EXPECT_FALSE(split->pill().get_visible());
  EXPECT_EQ(edge.get_allocated_width(), static_cast<int>(2 * 8 + m.gripWidth));
  EXPECT_EQ(edge.get_allocated_height(), static_cast<int>(m.resizeHitHeight));
  int x = 0, y = 0;
  edge.translate_coordinates(*split, 0, 0, x, y);
  EXPECT_EQ(x, (800 - edge.get_allocated_width()) / 2);
  // Hanging below the band's edge: no part above it.
  EXPECT_EQ(y, band.get_allocated_height());
  // Hovering does not light anything on touch screens.
  uit::hover(edge);
  clock->advance(400);
  EXPECT_FALSE(split->highlightShown());

  // The idle bar in its inactive colour at the grip's centre.
  auto shot = testing::shotPath("timeline_touch_grip");
  uit::drain();
  ASSERT_TRUE(uit::snapshot(split->handle(), shot));
  auto pixbuf = Gdk::Pixbuf::create_from_file(shot);
  const guint8* px = pixbuf->get_pixels() + (pixbuf->get_height() / 2) * pixbuf->get_rowstride() +
                     (pixbuf->get_width() / 2) * pixbuf->get_n_channels();
  EXPECT_EQ(split->gripBarColour(), theme.gripInactive);
  EXPECT_EQ(px[0], (theme.gripInactive >> 16) & 0xff);
  EXPECT_EQ(px[1], (theme.gripInactive >> 8) & 0xff);
  EXPECT_EQ(px[2], theme.gripInactive & 0xff);

  // One touch row down.
  uit::drag(edge, 36, 10, edge, 36, 10 + m.rowHeight);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_NEAR(commits[0], 6, 1e-6);
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
