// The presentation's timeline band over the real screen: tiles as wide as their cuts' playing time, a press on the
// ruler seeks and one past its end does nothing, the scrollbar strip and the ruler scroll together, a narrow tile
// opens its pop-up, a removal asks first, and a tile dragged elsewhere keeps the playback where it was.

#include "presentation_screen_fixture.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/dialog.h>

#include "presentation/widgets/presentation_timeline_widget.h"
#include "veltra/match_analysis/presentation_video_cuts_list.h"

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
  // Paused, the picture and the drawing follow the seek: B's frame on 4 s (held), with its arrow.
  live([&] {
    auto frame = platformPlayer() ? platformPlayer()->snapshot() : nullptr;
    return frame && frame->position >= Microseconds(3900ms) && frame->position <= Microseconds(4100ms);
  }, "the frame at 4 s");
  {
    const std::string seekPng = "presentation_paused_seek.png";
    live([&] { return uit::snapshot(window, seekPng) && reddish(at(seekPng, 300, 90, 640, 360)); }, "the arrow drawn");
  }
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
  live([&] { return timeline().mainScroll().get_allocated_width() > 1000; }, "the wide window again");
  live([&] {
    auto frame = platformPlayer()->snapshot();
    return frame && frame->position == Microseconds(4s) && frame->width == 640;
  }, "the picture made again at the wide size");

  // The header's cut list: one row per cut, a divider under every row but the last.
  auto& header = content()->header();
  {
    platform::async::Loop::Scope scope(host.loop);
    header.cutListButton().clicked();
  }
  auto& list = header.cutsList()->list();
  live([&] { return list.count() == 3 && list.get_mapped(); }, "the cut list");
  for (int i = 0; i < 3; ++i) {
    auto* holder = dynamic_cast<Gtk::Container*>(list.entry(i));
    ASSERT_NE(holder, nullptr);
    auto* column = dynamic_cast<Gtk::Container*>(holder->get_children().at(0));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->get_children().size(), i < 2 ? 2u : 1u) << "row " << i;
  }
  auto* duration = dynamic_cast<Gtk::Label*>(tags::testing::keyed(*list.entry(1), "presentation_cut_list_item_duration"));
  ASSERT_NE(duration, nullptr);
  EXPECT_EQ(duration->get_text(), "00:05") << "B plays 3 s and holds 2 s";
  const std::string png = "presentation_timeline.png";
  ASSERT_TRUE(uit::snapshot(window, png));
}

TEST_F(PresentationTimeline, ANarrowTilesPopUpRemovesOnlyAfterConfirmingAndADragKeepsThePlace) {
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB), playable(cutC)});
  live([&] { return timeline().tile(2) != nullptr && timeline().tile(2)->get_allocated_width() > 50; }, "the tiles");
  EXPECT_EQ(order(), (std::vector<Tsid>{cutA.id, cutB.id, cutC.id}));

  // A's tile is narrow: a click opens its pop-up with the buttons; removing asks, and only a yes removes.
  auto& a = *timeline().tile(0);
  ASSERT_TRUE(a.overflowed());
  uit::click(a, 20, 30);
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
  live([&] { return order() == std::vector<Tsid>{cutB.id, cutC.id}; }, "A removed");
  live([&] { return timeline().tile(1) && !timeline().tile(2); }, "two tiles");
  settle();

  // Inside B (1.5 s into it), B dragged behind C: the place stays 1.5 s into B, which now starts at 2 s.
  {
    platform::async::Loop::Scope scope(host.loop);
    auto seek = controller().seekTo(1500ms);
    live([&] { return seek.isCompleted(); }, "the seek");
  }
  auto& b = *timeline().tile(0);
  auto& c = *timeline().tile(1);
  uit::drag(b, 125, 30, c, c.get_allocated_width() - 5, 30);
  live([&] { return order() == std::vector<Tsid>{cutC.id, cutB.id}; }, "B behind C");
  EXPECT_EQ(controller().value().currentPlayable->videoCutId(), cutB.id);
  EXPECT_EQ(controller().currentPosition(), Microseconds(3500ms)) << "1.5 s into B, which starts at 2 s now";
  live([&] { return timeline().tile(1) && timeline().tile(1)->playable()->videoCutId() == cutB.id; }, "tiles too");
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
