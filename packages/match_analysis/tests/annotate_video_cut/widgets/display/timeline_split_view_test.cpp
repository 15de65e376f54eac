// The band and video split in a real window: dragging its edge, maximizing, restoring and resetting.

#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_split_view.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

struct SplitViewTest : ::testing::Test {
  static void SetUpTestSuite() { uit::initToolkit(); }

  SplitViewTest() {
    loop.attach();
    split = std::make_unique<TimelineResizeSplitView>(
        band, stage, TimelineTheme::dark(), "en", [this](double r) { commits.push_back(r); },
        [this](double r) { shown.push_back(r); });
    window.set_default_size(800, 600);
    window.add(*split);
    window.show_all();
    EXPECT_TRUE(uit::iterateUntil([&] { return split->get_allocated_height() == 600 && band.get_allocated_height() == 179; },
                                  20000));
  }
  ~SplitViewTest() override {
    window.hide();
    split.reset();
    loop.detach();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
  Gtk::DrawingArea band, stage;
  std::unique_ptr<TimelineResizeSplitView> split;
  std::vector<double> commits, shown;
};

TEST_F(SplitViewTest, DraggingTheEdgeSendsTheRowsOnceAndMaximizeKeepsTheVideosMinimum) {
  EXPECT_EQ(stage.get_allocated_height(), 421);
  // The edge straddles the band's lower line, 4 px above it on desktops.
  int x = 0, y = 0;
  split->edge().translate_coordinates(*split, 0, 0, x, y);
  EXPECT_EQ(y, 175);

  uit::drag(split->edge(), 100, 4, split->edge(), 100, 34);  // 30 px down
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_NEAR(commits[0], 5 + 30 / 22.0, 1e-6);
  EXPECT_NEAR(shown.back(), commits[0], 1e-6);  // the band followed during the drag
  split->setVisibleRows(commits[0]);
  ASSERT_TRUE(uit::iterateUntil([&] { return band.get_allocated_height() == 209; }, 20000));
  EXPECT_FALSE(split->readout().get_visible());

  // A drag to the top stops at one row.
  ASSERT_TRUE(uit::iterateUntil([&] {
    int ex = 0, ey = 0;
    split->edge().translate_coordinates(*split, 0, 0, ex, ey);
    return band.get_allocated_height() == 209 && ey == 205;
  }, 20000));
  uit::drag(split->edge(), 100, 4, *split, 100, 1);
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_DOUBLE_EQ(commits[1], 1);
  split->setVisibleRows(1);
  split->setVisibleRows(commits[0]);
  uit::click(split->maximizeButton());
  ASSERT_EQ(commits.size(), 3u);
  EXPECT_NEAR(commits[2], (600 - 240 - 69) / 22.0, 1e-6);
  split->setVisibleRows(commits[2]);
  ASSERT_TRUE(uit::iterateUntil([&] { return stage.get_allocated_height() == 240; }, 20000));
  EXPECT_EQ(split->maximizeButton().get_tooltip_text(), "Restore the earlier height");
  uit::click(split->maximizeButton());
  ASSERT_EQ(commits.size(), 4u);
  EXPECT_NEAR(commits[3], commits[0], 1e-9);
  split->setVisibleRows(commits[3]);

  uit::click(split->resetButton());
  ASSERT_EQ(commits.size(), 5u);
  EXPECT_DOUBLE_EQ(commits[4], 5);
  split->setVisibleRows(5);
  uit::click(split->resetButton());
  EXPECT_EQ(commits.size(), 5u);

  // The toolbar band has no edge.
  split->setShowsTimeline(false);
  uit::drain();
  EXPECT_FALSE(split->edge().is_visible());
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
