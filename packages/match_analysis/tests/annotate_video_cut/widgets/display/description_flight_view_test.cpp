// The description's closing flight in a real window, on the overlay host's fake clock: the ghost follows the
// flight's path frame by frame from the panel's box into the toggle's, each flight removes only its own ghost, and
// the band going away ends its flight at once.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/annotations_timeline_panel.h"
#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_flight.h"
#include "annotate_video_cut/widgets/timeline_fixture.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;
using platform::ui::Rect;

void collectGhosts(Gtk::Widget& widget, std::vector<Gtk::Widget*>& found) {
  if (widget.get_name() == "video_cut_description_ghost") found.push_back(&widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) collectGhosts(*child, found);
  }
}

struct DescriptionFlightView : ::testing::Test {
  static void SetUpTestSuite() { uit::initToolkit(); }
  DescriptionFlightView() {
    loop.attach();
    state.timeline = testing::cut(10, 30, 100);
    events.showDescription = [](bool) {};
    events.description = [](const std::string&) {};
    makePanel();
    toggle.set_size_request(40, 40);
    toggle.set_halign(Gtk::ALIGN_END);
    toggle.set_valign(Gtk::ALIGN_START);
    column.pack_start(toggle, false, false);
    column.pack_start(row, true, true);
    host.add(column);
    window.set_default_size(1400, 360);
    window.add(host);
    window.show_all();
    EXPECT_TRUE(uit::iterateUntil([&] { return panel->timeline().tracksArea().get_allocated_width() > 600; }, 20000));
  }
  ~DescriptionFlightView() override {
    window.hide();
    uit::drain();
    loop.detach();
  }
  void makePanel() {
    panel = std::make_unique<AnnotationsTimelinePanel>(states.stream(), state, TimelineTheme::dark(),
                                                       testing::strings(), events, 25.0);
    panel->setDescriptionFlightTarget(&toggle);
    row.pack_start(*panel, true, true);
    panel->show_all();
  }
  void showDescription(bool shown, const std::string& text = "Press high") {
    state.description = text;
    state.showDescription = shown;
    states.add(state);
    ASSERT_TRUE(uit::iterateUntil(
        [&] { return shown ? panel->description() && panel->description()->get_allocated_width() > 1 : !panel->description(); },
        20000));
  }
  std::vector<Gtk::Widget*> ghosts() {
    std::vector<Gtk::Widget*> found;
    collectGhosts(host, found);
    return found;
  }
  // Moves the host's clock on and lets the toolkit lay the ghost out where the flight put it.
  void advance(int ms) {
    clock->advance(ms);
    uit::drain();
    // The toolkit lays out on its own frames; here now, so the ghost's box is the one this step gave it.
    window.check_resize();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<platform::ui::FakeFrameClock> clock = std::make_shared<platform::ui::FakeFrameClock>();
  platform::async::StreamController<TimelinePanelState> states = platform::async::StreamController<TimelinePanelState>::broadcast();
  TimelinePanelState state;
  TimelinePanelEvents events;
  Gtk::Window window;
  platform::ui::OverlayHost host{clock};
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button toggle;
  std::unique_ptr<AnnotationsTimelinePanel> panel;
};

TEST_F(DescriptionFlightView, TheGhostFollowsItsPathFromThePanelIntoTheToggle) {
  showDescription(true);
  auto from = boxInHost(*panel->description(), host), to = boxInHost(toggle, host);
  ASSERT_TRUE(from && to);
  EXPECT_EQ(from->width, VideoCutDescriptionView::kWidth);
  EXPECT_GT(from->height, 100);
  showDescription(false);
  ASSERT_EQ(ghosts().size(), 1u) << "the ghost flies in the window's overlay, above the band";
  EXPECT_EQ(host.panels(), 1u);

  // The first frame starts the flight's clock; then every 70 ms of the 280 the ghost is where the path says.
  advance(16);
  for (int ms : {0, 70, 140, 210}) {
    if (ms > 0) advance(70);
    auto expected = descriptionFlightFrame(*from, *to, ms / 280.0);
    auto* ghost = ghosts().at(0);
    // Where the toolkit put it on the window, not where it was asked to go.
    auto box = boxInHost(*ghost, host);
    ASSERT_TRUE(box) << ms << " ms";
    double w = expected.width * expected.scale, h = expected.height * expected.scale;
    EXPECT_NEAR(box->x + box->width / 2, expected.centreX, 1.5) << ms << " ms";
    EXPECT_NEAR(box->y + box->height / 2, expected.centreY, 1.5) << ms << " ms";
    EXPECT_NEAR(box->width, std::max(1.0, w), 1.5) << ms << " ms";
    EXPECT_NEAR(box->height, std::max(1.0, h), 1.5) << ms << " ms";
    EXPECT_NEAR(ghost->get_opacity(), expected.opacity, 0.01) << ms << " ms";
  }
  advance(70);
  EXPECT_TRUE(ghosts().empty()) << "landed after 280 ms, the ghost removes itself";
  EXPECT_EQ(host.panels(), 0u);
}

TEST_F(DescriptionFlightView, TwoQuickFlightsEachRemoveTheirOwnGhostAndTheBandGoingAwayEndsItsFlight) {
  showDescription(true);
  showDescription(false);
  advance(100);
  showDescription(true, "");
  showDescription(false, "");
  ASSERT_EQ(ghosts().size(), 2u);
  advance(200);
  ASSERT_EQ(ghosts().size(), 1u) << "the first landed and took only its own ghost";
  advance(100);
  EXPECT_TRUE(ghosts().empty());

  // Hidden, then the band goes while the ghost flies: the ghost goes with it, and the clock moving on touches
  // nothing of it.
  showDescription(true);
  showDescription(false);
  advance(50);
  ASSERT_EQ(ghosts().size(), 1u);
  row.remove(*panel);
  panel.reset();
  uit::drain();
  EXPECT_TRUE(ghosts().empty());
  EXPECT_EQ(host.panels(), 0u);
  advance(400);
  EXPECT_EQ(clock->activeTicks(), 0u) << "no tick left running";
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
