// The band and video split in a real window: dragging its edge, maximizing, restoring and resetting.

#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_gtk.h"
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
  // The readout's text: the bar label size, semibold.
  {
    PangoAttrIterator* it = pango_attr_list_get_iterator(gtk_label_get_attributes(const_cast<GtkLabel*>(split->readout().gobj())));
    auto* size = reinterpret_cast<PangoAttrSize*>(pango_attr_iterator_get(it, PANGO_ATTR_ABSOLUTE_SIZE));
    auto* weight = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT));
    ASSERT_NE(size, nullptr);
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(size->size, static_cast<int>(10.5 * PANGO_SCALE));
    EXPECT_EQ(weight->value, PANGO_WEIGHT_SEMIBOLD);
    pango_attr_iterator_destroy(it);
  }

  // The pill and the readout are rounded boxes; the pill is bordered in the grip's border colour on its fill.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  for (const Gtk::Widget* boxed : {static_cast<const Gtk::Widget*>(&split->pill()),
                                   static_cast<const Gtk::Widget*>(&split->readout())}) {
    GtkStyleContext* context = const_cast<Gtk::Widget*>(boxed)->get_style_context()->gobj();
    int radius = 0;
    gtk_style_context_get(context, GTK_STATE_FLAG_NORMAL, GTK_STYLE_PROPERTY_BORDER_RADIUS, &radius, nullptr);
    EXPECT_GT(radius, 0) << boxed->get_name();
  }
  GtkStyleContext* pill = const_cast<Gtk::Box&>(split->pill()).get_style_context()->gobj();
  GtkBorder border{};
  gtk_style_context_get_border(pill, GTK_STATE_FLAG_NORMAL, &border);
  EXPECT_EQ(border.top, 1);
  EXPECT_EQ(border.left, 1);
  GdkRGBA line{}, fill{};
  gtk_style_context_get_border_color(pill, GTK_STATE_FLAG_NORMAL, &line);
  gtk_style_context_get_background_color(pill, GTK_STATE_FLAG_NORMAL, &fill);
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_TRUE(Gdk::RGBA(&line, true) == timelineRgba(TimelineTheme::dark().gripBorder));
  EXPECT_TRUE(Gdk::RGBA(&fill, true) == timelineRgba(TimelineTheme::dark().gripFill));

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
  // Maximized, the button shows selected: on the idle grip colour.
  auto background = [&] {
    GdkRGBA c{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_background_color(split->maximizeButton().get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, &c);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return Gdk::RGBA(&c, true);
  };
  EXPECT_TRUE(background() == timelineRgba(TimelineTheme::dark().gripIdle));
  uit::click(split->maximizeButton());
  ASSERT_EQ(commits.size(), 4u);
  EXPECT_NEAR(commits[3], commits[0], 1e-9);
  EXPECT_FALSE(background() == timelineRgba(TimelineTheme::dark().gripIdle));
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

// The pill hangs one spacing below the handle at the right, its buttons exactly their size with no padding.
TEST_F(SplitViewTest, ThePillHangsASpacingBelowTheHandleWithButtonsOfTheirOwnSize) {
  const auto& m = TimelineMetrics::desktop();
  int x = 0, edgeTop = 0, pillTop = 0, pillLeft = 0;
  split->edge().translate_coordinates(*split, 0, 0, x, edgeTop);
  const_cast<Gtk::Box&>(split->pill()).translate_coordinates(*split, 0, 0, pillLeft, pillTop);
  EXPECT_EQ(pillTop, edgeTop + static_cast<int>(m.resizeHitHeight) + 8);
  EXPECT_EQ(pillLeft + split->pill().get_allocated_width(), split->get_allocated_width() - 8);
  for (Gtk::Button* b : {&split->maximizeButton(), &split->resetButton()}) {
    SCOPED_TRACE(b->get_name());
    EXPECT_EQ(b->get_allocated_width(), static_cast<int>(m.edgeButtonSize));
    EXPECT_EQ(b->get_allocated_height(), static_cast<int>(m.edgeButtonSize));
  }
  // For a look: the edge, the pill and its two buttons over the band's lower line.
  EXPECT_TRUE(platform::ui::testing::snapshot(
      *split, (std::filesystem::temp_directory_path() / "veltra-timeline-split-pill.png").string()));
}

// Every frame drawn while the edge is on screen shows it (and the buttons below it) on the band's lower line as
// allocated: never where the split starts before its first layout, nor where the rows alone would put it when the
// band needs more than their height. The layout also comes to rest.
TEST(SplitViewFrames, TheEdgeIsDrawnOnlyWhereTheBandEnds) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  struct Case {
    const char* what;
    int bandMinimum;  // what the band's content needs
  };
  for (Case c : {Case{"a band that takes its rows' height", 30}, Case{"a band that needs more", 225}}) {
    SCOPED_TRACE(c.what);
    platform::async::Loop::Scope scope{loop};
    Gtk::Window window;
    Gtk::DrawingArea band, stage;
    band.set_size_request(-1, c.bandMinimum);
    TimelineResizeSplitView split(band, stage, TimelineTheme::dark(), "en", [](double) {}, [](double) {});
    struct Frame {
      int bandHeight, edgeTop, buttonsTop;
    };
    std::vector<Frame> framesWithEdge;
    int frames = 0, allocations = 0;
    split.signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          ++frames;
          if (!split.edge().get_is_drawable()) return false;
          int x = 0, edgeTop = 0, buttonsTop = 0;
          split.edge().translate_coordinates(split, 0, 0, x, edgeTop);
          split.maximizeButton().translate_coordinates(split, 0, 0, x, buttonsTop);
          framesWithEdge.push_back({band.get_allocated_height(), edgeTop, buttonsTop});
          return false;
        },
        false);
    split.signal_size_allocate().connect([&](Gtk::Allocation&) { ++allocations; });
    window.set_default_size(800, 600);
    window.add(split);
    window.show_all();
    const int rowsHeight = 179;  // five rows and the band's chrome
    ASSERT_TRUE(uit::iterateUntil([&] { return band.get_allocated_height() == std::max(rowsHeight, c.bandMinimum) &&
                                               !framesWithEdge.empty(); },
                                  20000));
    // A window too short for five rows and the video's least height shrinks the band: the edge moves with it.
    if (c.bandMinimum < rowsHeight) {
      window.resize(800, 380);
      ASSERT_TRUE(uit::iterateUntil([&] { return split.get_allocated_height() == 380 &&
                                                 band.get_allocated_height() < rowsHeight && !framesWithEdge.empty() &&
                                                 framesWithEdge.back().bandHeight == band.get_allocated_height(); },
                                    20000));
    }
    uit::drain();
    int settled = allocations;
    for (int i = 0; i < 20; ++i) uit::drain();
    EXPECT_LE(allocations - settled, 2) << "the split keeps laying itself out";
    ASSERT_GT(frames, 0);
    for (const auto& f : framesWithEdge) {
      SCOPED_TRACE("band " + std::to_string(f.bandHeight) + " px, edge at " + std::to_string(f.edgeTop));
      EXPECT_LE(std::abs(f.edgeTop - (f.bandHeight - 4)), 1);
      EXPECT_GE(f.buttonsTop, f.bandHeight);
    }
    window.hide();
  }
  loop.detach();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
