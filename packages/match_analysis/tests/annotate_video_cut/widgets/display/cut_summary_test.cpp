// The timeline's cut summary in a real window: the playing length and its split into video and frozen time,
// following a trim drag in the trim colour, and the way out of an open group.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_view.h"
#include "annotate_video_cut/widgets/timeline_fixture.h"
#include "veltra/platform/async/async.h"
#include "annotate_video_cut/widgets/display/toolbar_test_support.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

TEST(CutSummaryTest, TheSummaryFollowsTheCutAndATrimDragAndLeadsOutOfAGroup) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  {
    platform::async::Loop::Scope scope{loop};
    int exits = 0;
    std::vector<double> trims;
    AnnotationsTimelineView::Callbacks callbacks;
    callbacks.exitGroup = [&] { ++exits; };
    callbacks.trimmed = [&](TrimEdge, double t) { trims.push_back(t); };
    // 10 s of video with a 2.5 s pause inside.
    auto theme = TimelineTheme::dark();
    AnnotationsTimelineView view(testing::cut(10, 20, 100, {testing::pauseAt(15, 2.5, 9)}), 1.0, theme,
                                 testing::strings(), callbacks, 25.0);
    Gtk::Window window;
    window.set_default_size(1400, 260);
    window.add(view);
    window.show_all();
    ASSERT_TRUE(uit::iterateUntil([&] { return view.summary().title().get_mapped(); }, 20000));
    auto& summary = view.summary();
    EXPECT_EQ(summary.title().get_text(), "Cut 0:12.5");
    EXPECT_EQ(summary.detail().get_text(), "10s video \u00b7 2.5s frozen");
    EXPECT_EQ(summary.titleColour(), theme.textPrimary);
    EXPECT_FALSE(summary.backButton().get_visible());
    EXPECT_EQ(view.header().get_text(), "MATCH");

    // While the in point is dragged the lines follow in the trim colour; afterwards the colour is back.
    auto& scene = view.scene();
    scene.startTrimDrag(TrimEdge::trimIn);
    scene.updateTrim(TrimEdge::trimIn, 25.0, 12);
    EXPECT_EQ(summary.title().get_text(), "Cut 0:10.5");
    EXPECT_EQ(summary.detail().get_text(), "8s video \u00b7 2.5s frozen");
    EXPECT_EQ(summary.titleColour(), theme.trimText);
    scene.endTrimDrag();
    scene.resetTrim();
    EXPECT_EQ(summary.titleColour(), theme.textPrimary);
    EXPECT_EQ(summary.title().get_text(), "Cut 0:12.5");

    // A real drag of the out point 50 px (a second) to the left.
    TimelineRulerGeometry g(scene, theme, testing::strings());
    double x = g.lineX(TrimEdge::trimOut) - 4;
    uit::drag(view.rulerArea(), x, 14, view.rulerArea(), x - 50, 14);
    ASSERT_EQ(trims.size(), 1u);
    EXPECT_EQ(summary.title().get_text(), "Cut 0:11.5");
    EXPECT_EQ(summary.titleColour(), theme.textPrimary);

    // A group open: the back button, which leads out.
    view.setShowingGroup(true);
    ASSERT_TRUE(uit::iterateUntil([&] { return summary.backButton().get_child()->get_mapped(); }, 20000));
    EXPECT_EQ(summary.backButton().get_tooltip_text(), "Exit group");
    uit::click(summary.backButton());
    EXPECT_EQ(exits, 1);
    std::string shot = testing::shotPath("editor_cut_summary");
    uit::drain();
    ASSERT_TRUE(uit::snapshot(view, shot));
    view.setShowingGroup(false);
    EXPECT_FALSE(summary.backButton().get_visible());
    window.hide();
  }
  loop.detach();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
