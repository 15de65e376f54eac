// The timeline band fed by a stream of editor states, as the editor's container feeds it: zooms from the settings
// applied and the view's own written back once, the description shown and stored, refused drags dropped.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cmath>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/annotations_timeline_panel.h"
#include "annotate_video_cut/widgets/timeline_fixture.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

void ctrlWheel(Gtk::Widget& widget, double x, double y, double notches) {
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->scroll.time = GDK_CURRENT_TIME;
  event->scroll.x = x;
  event->scroll.y = y;
  event->scroll.direction = GDK_SCROLL_SMOOTH;
  event->scroll.delta_y = notches;
  event->scroll.state = GDK_CONTROL_MASK;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
  uit::drain();
}

TEST(AnnotationsTimelinePanelTest, TheBandFollowsTheEditorsStatesAndSendsOneEventPerAction) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  {
    platform::async::Loop::Scope scope{loop};
    platform::async::StreamController<TimelinePanelState> states;
    TimelinePanelState state;
    state.timeline = testing::cut(10, 30, 100);
    state.rows = {{1, false, "Arrow", 0xFFE04040, TimelineSpanValue{11, 13}, false},
                  {2, false, "Text", 0xFF40A0E0, TimelineSpanValue{14, 18}, false}};
    std::vector<double> zooms;
    std::vector<std::string> descriptions;
    std::vector<bool> shows;
    std::vector<std::pair<std::int64_t, long long>> bars;
    TimelinePanelEvents events;
    events.zoom = [&](double z) { zooms.push_back(z); };
    events.description = [&](const std::string& d) { descriptions.push_back(d); };
    events.showDescription = [&](bool s) { shows.push_back(s); };
    events.barUpdate = [&](std::int64_t id, long long s, long long) { bars.emplace_back(id, s); };
    int probes = 0;
    events.loadVideoInfo = [&] { ++probes; };
    Gtk::Window window;
    AnnotationsTimelinePanel panel(states.stream(), state, TimelineTheme::dark(), testing::strings(), events, 25.0);
    // The cut's video was not probed yet: the band asks once, as it is made.
    EXPECT_EQ(probes, 1);
    window.set_default_size(1400, 260);
    window.add(panel);
    window.show_all();
    auto& tracks = panel.timeline().tracksArea();
    ASSERT_TRUE(uit::iterateUntil([&] { return tracks.get_allocated_width() > 1000; }, 20000));
    auto& scene = panel.timeline().scene();
    // Two rows, room for five.
    ASSERT_TRUE(uit::iterateUntil([&] { return panel.settings().pager().get_text() == "All 2"; }, 20000));
    // The side column starts beside the ruler: the header row keeps an empty corner above it.
    int buttonX = 0, buttonY = 0, rulerX = 0, rulerY = 0;
    panel.settings().groupButton().translate_coordinates(panel, 0, 0, buttonX, buttonY);
    panel.timeline().rulerArea().translate_coordinates(panel, 0, 0, rulerX, rulerY);
    EXPECT_EQ(buttonY, rulerY);
    // Under it all, a divider 1 px high in the editor's divider colour.
    {
      GtkStyleContext* context = panel.get_style_context()->gobj();
      GtkBorder border{};
      GdkRGBA colour{};
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_style_context_get_border(context, GTK_STATE_FLAG_NORMAL, &border);
      gtk_style_context_get_border_color(context, GTK_STATE_FLAG_NORMAL, &colour);
      G_GNUC_END_IGNORE_DEPRECATIONS
      EXPECT_EQ(border.bottom, 1);
      EXPECT_EQ(border.top, 0);
      EXPECT_TRUE(Gdk::RGBA(&colour, true) == Gdk::RGBA(core::cssColor(core::altTheme().dividerColor)));
    }

    // A zoom from the settings.
    state.zoom = 2;
    states.add(state);
    ASSERT_TRUE(uit::iterateUntil([&] { return scene.pixelsPerSecond() == 100; }, 20000));
    EXPECT_EQ(panel.settings().zoomEntry().get_text(), "200 %");
    EXPECT_TRUE(zooms.empty());
    // The probed video's rate reaches the trims; later states never ask again.
    state.hasVideoInfo = true;
    state.frameRate = 29.97;
    states.add(state);
    ASSERT_TRUE(uit::iterateUntil([&] { return panel.timeline().frameRate() == std::optional<double>(29.97); }, 20000));
    EXPECT_EQ(probes, 1);

    // The view's own zoom is written once; coming back as the settings' zoom it changes nothing.
    ctrlWheel(tracks, 200, 11, 2);
    double pps = scene.pixelsPerSecond();
    ASSERT_TRUE(uit::iterateUntil([&] { return zooms.size() == 1; }, 20000));
    EXPECT_NEAR(zooms[0], pps / 50, 1e-9);
    state.zoom = zooms[0];
    int applied = panel.statesApplied();
    states.add(state);
    ASSERT_TRUE(uit::iterateUntil([&] { return panel.statesApplied() > applied; }, 20000));
    EXPECT_DOUBLE_EQ(scene.pixelsPerSecond(), pps);
    EXPECT_EQ(zooms.size(), 1u);

    // The description: shown, typed, stored once when the timeline is clicked; hidden by its button.
    state.description = "Press high";
    state.showDescription = true;
    states.add(state);
    ASSERT_TRUE(uit::iterateUntil([&] { return panel.description() && panel.description()->get_mapped(); }, 20000));
    uit::activate(window);
    panel.description()->field().grab_focus();
    ASSERT_TRUE(uit::iterateUntil([&] { return panel.description()->field().has_focus(); }, 20000));
    auto buffer = panel.description()->field().get_buffer();
    buffer->place_cursor(buffer->end());
    uit::pressKey(window, GDK_KEY_exclam);
    // The panel pushed the tracks right: a place on them that holds no bar.
    ASSERT_TRUE(uit::iterateUntil([&] { return tracks.get_allocated_width() < 1000; }, 20000));
    uit::click(tracks, 20, 40);
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(descriptions[0], "Press high!");
    uit::click(panel.description()->hideButton());
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_FALSE(shows[0]);
    state.description = "Press high!";
    state.showDescription = false;
    states.add(state);
    ASSERT_TRUE(uit::iterateUntil([&] { return panel.description() == nullptr; }, 20000));
    EXPECT_EQ(descriptions.size(), 1u);

    // A bar drag the editor refuses: the bar shows its stored times again.
    double x = scene.xOf(12);
    uit::drag(tracks, x, 11, tracks, x + 50, 11);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_GT(panel.timeline().shownSpanOf(1)->start, 11.2);
    state.updateRefused = true;
    states.add(state);
    ASSERT_TRUE(uit::iterateUntil([&] { return panel.timeline().shownSpanOf(1)->start == 11; }, 20000));
    EXPECT_EQ(probes, 1);
    window.hide();
    // A band made for a probed video asks nothing.
    platform::async::StreamController<TimelinePanelState> moreStates;
    AnnotationsTimelinePanel probed(moreStates.stream(), state, TimelineTheme::dark(), testing::strings(), events);
    EXPECT_EQ(probes, 1);
  }
  loop.detach();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
