// Rows of the timeline reordered by a real drag and drop with the X server's pointer: from a row's grip onto the
// lower half of another row (after it) or its upper half (before it), each drop asking the owner once.

#include <gtest/gtest.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/window.h>

#include <utility>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_view.h"
#include "annotate_video_cut/widgets/timeline_fixture.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

TEST(TimelineRowDropTest, ARowDraggedByItsGripLandsBeforeOrAfterTheRowItIsDroppedOn) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  {
    platform::async::Loop::Scope scope{loop};
    std::vector<std::pair<std::int64_t, std::int64_t>> reorders;
    AnnotationsTimelineView::Callbacks callbacks;
    callbacks.reordered = [&](std::int64_t id, bool, std::int64_t index) { reorders.emplace_back(id, index); };
    AnnotationsTimelineView view(testing::cut(10, 30, 100), 1.0, TimelineTheme::dark(), testing::strings(),
                                 callbacks, 25.0);
    view.setRows({{1, false, "Arrow", 0xFFE04040, TimelineSpanValue{11, 13}, false},
                  {2, false, "Text", 0xFF40A0E0, TimelineSpanValue{14, 18}, false},
                  {3, false, "Circle", 0xFF60C060, TimelineSpanValue{22, 24}, false}});
    Gtk::Window window;
    window.set_default_size(1200, 260);
    window.add(view);
    window.show_all();
    auto row = [&](int i) -> Gtk::Widget& { return *view.names().get_row_at_index(i); };
    auto grip = [&](int i) -> Gtk::Widget& {
      auto* box = dynamic_cast<Gtk::Box*>(view.names().get_row_at_index(i)->get_child());
      return *box->get_children().front();
    };
    ASSERT_TRUE(uit::iterateUntil([&] { return grip(2).get_mapped() && row(2).get_allocated_height() > 1; }, 20000));
    uit::waitUntilStill(row(2), window, [] { return gtk_events_pending() && gtk_main_iteration_do(FALSE); });
    double rowHeight = TimelineMetrics::desktop().rowHeight;

    // The first row onto the lower half of the last: it goes last.
    uit::pointerDrag(grip(0), 8, static_cast<int>(rowHeight / 2), row(2), 60, static_cast<int>(rowHeight - 4));
    ASSERT_TRUE(uit::iterateUntil([&] { return reorders.size() == 1; }, 20000));
    EXPECT_EQ(reorders[0], (std::pair<std::int64_t, std::int64_t>{1, 2}));

    // The last onto the upper half of the first: it goes first.
    uit::pointerDrag(grip(2), 8, static_cast<int>(rowHeight / 2), row(0), 60, 4);
    ASSERT_TRUE(uit::iterateUntil([&] { return reorders.size() == 2; }, 20000));
    EXPECT_EQ(reorders[1], (std::pair<std::int64_t, std::int64_t>{3, 0}));

    // Dropped where it was (onto its own upper half): no question to the owner.
    uit::pointerDrag(grip(1), 8, static_cast<int>(rowHeight / 2), row(1), 60, 3);
    uit::drain();
    EXPECT_EQ(reorders.size(), 2u);
    window.hide();
  }
  loop.detach();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
