// The presentation's timeline band over the real screen: tiles as wide as their cuts' playing time, a press on the
// ruler seeks and one past its end does nothing, the scrollbar strip and the ruler scroll together, a narrow tile
// opens its pop-up, a removal asks first, and a tile dragged elsewhere keeps the playback where it was.

#include "presentation_screen_fixture.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/dialog.h>

#include "presentation/widgets/presentation_timeline_widget.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

class PresentationTimeline : public PresentationScreen {
 protected:
  PresentationTimelineWidget& timeline() { return *content()->timeline(); }
  Gtk::Dialog* openDialog() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) return d;
    }
    return nullptr;
  }
  void answer(const std::string& key) {
    auto* d = openDialog();
    ASSERT_NE(d, nullptr);
    auto* b = dynamic_cast<Gtk::Button*>(tags::testing::keyed(*d, key));
    ASSERT_NE(b, nullptr);
    platform::async::Loop::Scope scope(host.loop);
    b->clicked();
  }
  std::vector<Tsid> order() {
    std::vector<Tsid> ids;
    for (const auto& p : controller().playables()) ids.push_back(p->videoCutId());
    return ids;
  }
};

TEST_F(PresentationTimeline, TilesRulerAndStripFollowTheSequence) {
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB), playable(cutC)});
  live([&] { return timeline().tile(2) != nullptr && timeline().ruler().get_allocated_width() > 400; }, "the tiles");
  // 9 s: 9 cells, 450 units and the 16 after them; tiles of 2, 5 and 2 s.
  EXPECT_EQ(timeline().ruler().get_allocated_width(), 466);
  EXPECT_EQ(timeline().tile(0)->get_allocated_width(), 100);
  EXPECT_EQ(timeline().tile(1)->get_allocated_width(), 250);
  EXPECT_TRUE(timeline().tile(0)->overflowed());
  EXPECT_FALSE(timeline().tile(1)->overflowed());
  EXPECT_EQ(timeline().tile(0)->stateColor(), TileStateColor::primary) << "the current cut";
  EXPECT_EQ(timeline().tile(1)->stateColor(), TileStateColor::none);

  // A press at 3.5 s seeks there; one in the tail after the last second does nothing.
  auto& ruler = timeline().ruler();
  uit::click(ruler, 175, 8);
  live([&] { return controller().currentPosition() == Microseconds(3500ms); }, "the seek to 3.5 s");
  live([&] { return timeline().tile(1)->stateColor() == TileStateColor::primary; }, "B current");
  EXPECT_EQ(timeline().tile(0)->stateColor(), TileStateColor::none);
  uit::click(ruler, 460, 8);
  for (int i = 0; i < 20; ++i) live([] { return true; }, "a turn");
  EXPECT_EQ(controller().currentPosition(), Microseconds(3500ms));

  // The strip's scrollbar moves the ruler, and the ruler's scrolling moves the strip.
  content()->set_size_request(-1, -1);
  window.resize(300, 700);
  live([&] { return timeline().mainScroll().get_allocated_width() < 400; }, "a narrow window");
  auto main = timeline().mainScroll().get_hadjustment();
  auto strip = timeline().scrollbarStrip().get_hadjustment();
  live([&] { return strip->get_upper() - strip->get_page_size() > 50; }, "room to scroll");
  strip->set_value(40);
  EXPECT_EQ(main->get_value(), 40);
  main->set_value(20);
  EXPECT_EQ(strip->get_value(), 20);
  window.resize(1400, 900);

  const std::string png = "presentation_timeline.png";
  ASSERT_TRUE(uit::snapshot(window, png));
}

TEST_F(PresentationTimeline, ANarrowTilesPopUpRemovesOnlyAfterConfirmingAndADragKeepsThePlace) {
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB), playable(cutC)});
  live([&] { return timeline().tile(2) != nullptr && timeline().tile(2)->get_allocated_width() > 50; }, "the tiles");
  EXPECT_EQ(order(), (std::vector<Tsid>{cutA.id, cutB.id, cutC.id}));

  // Inside B (3.5 s: 1.5 s into it), B dragged behind C: the place stays inside B, now at 2 s + 1.5 s... of its
  // new start (4 s).
  {
    platform::async::Loop::Scope scope(host.loop);
    auto seek = controller().seekTo(3500ms);
    live([&] { return seek.isCompleted(); }, "the seek");
  }
  auto& b = *timeline().tile(1);
  auto& c = *timeline().tile(2);
  uit::drag(b, 125, 30, c, c.get_allocated_width() - 5, 30);
  live([&] { return order() == std::vector<Tsid>{cutA.id, cutC.id, cutB.id}; }, "B behind C");
  EXPECT_EQ(controller().value().currentPlayable->videoCutId(), cutB.id);
  EXPECT_EQ(controller().currentPosition(), Microseconds(5500ms)) << "1.5 s into B, which starts at 4 s now";
  live([&] { return timeline().tile(2) && timeline().tile(2)->playable()->videoCutId() == cutB.id; }, "tiles too");
  settle();

  // A's tile is narrow: its pop-up holds the buttons; removing asks, and only a yes removes.
  auto& a = *timeline().tile(0);
  ASSERT_TRUE(a.overflowed());
  {
    platform::async::Loop::Scope scope(host.loop);
    a.openPopover();
  }
  live([&] { return a.popover() && a.popover()->get_visible(); }, "the pop-up");
  const std::string png = "presentation_tile_popover.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  {
    platform::async::Loop::Scope scope(host.loop);
    a.removeButton().clicked();
  }
  live([&] { return openDialog() != nullptr; }, "the question");
  answer("presentation_remove_cancel");
  live([&] { return openDialog() == nullptr; }, "the question gone");
  settle();
  EXPECT_EQ(order().size(), 3u);
  {
    platform::async::Loop::Scope scope(host.loop);
    timeline().tile(0)->removeButton().clicked();
  }
  live([&] { return openDialog() != nullptr; }, "the question again");
  answer("presentation_remove_confirm");
  live([&] { return order() == std::vector<Tsid>{cutC.id, cutB.id}; }, "A removed");
  live([&] { return timeline().tile(1) && !timeline().tile(2); }, "two tiles");
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
