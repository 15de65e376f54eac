// The presentation's timeline band over the real screen: tiles as wide as their cuts' playing time, a press on the
// ruler seeks and one past its end does nothing, the scrollbar strip and the ruler scroll together, a narrow tile
// opens its pop-up, a removal asks first, and a tile dragged elsewhere keeps the playback where it was.

#include "presentation_screen_fixture.h"

#include <gdkmm/pixbufloader.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/dialog.h>

#include "presentation/widgets/presentation_timeline_widget.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/match_analysis/presentation_video_cuts_list.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

// The mean colours of 3 x 3 cells over the middle 24 x 24 of a 40 x 40 picture (the rounded corners left out).
std::vector<double> middleCells(const std::uint8_t* data, int stride, int channels, bool bgra) {
  std::vector<double> cells(27, 0);
  for (int y = 8; y < 32; ++y) {
    for (int x = 8; x < 32; ++x) {
      const std::uint8_t* p = data + y * stride + x * channels;
      int cell = ((y - 8) / 8) * 3 + (x - 8) / 8;
      cells[cell * 3] += bgra ? p[2] : p[0];
      cells[cell * 3 + 1] += p[1];
      cells[cell * 3 + 2] += bgra ? p[0] : p[2];
    }
  }
  for (auto& c : cells) c /= 64;
  return cells;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// The thumbnail as a 40 x 40 square covered by it: its middle square, scaled down.
std::vector<double> expectedCells(const std::vector<std::uint8_t>& bytes) {
  auto loader = Gdk::PixbufLoader::create();
  loader->write(bytes.data(), bytes.size());
  loader->close();
  auto full = loader->get_pixbuf();
  int side = std::min(full->get_width(), full->get_height());
  auto square = Gdk::Pixbuf::create_subpixbuf(full, (full->get_width() - side) / 2, (full->get_height() - side) / 2,
                                              side, side)
                    ->scale_simple(40, 40, Gdk::INTERP_BILINEAR);
  return middleCells(square->get_pixels(), square->get_rowstride(), square->get_n_channels(), false);
}

std::vector<double> shownCells(const std::string& png) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  cairo_surface_flush(s);
  auto cells = middleCells(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), 4, true);
  cairo_surface_destroy(s);
  return cells;
}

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
  // The second file's thumbnail is gone from the device: its cut's row keeps the symbol.
  auto firstThumbnail = run([&] { return assets->getThumbnailBytesByCoordinateId(firstAsset); });
  ASSERT_TRUE(firstThumbnail && !firstThumbnail->empty());
  {
    auto second = run([&] { return assets->getAssetsByCoordinatesIds({secondAsset}); });
    ASSERT_TRUE(second && second->size() == 1u);
    ASSERT_TRUE(fs::remove(fs::path(userFolder) / second->front().thumbnailFilePath()));
  }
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
  // The cut's name reads larger than the body text around it.
  auto* name = dynamic_cast<Gtk::Label*>(tags::testing::keyed(*list.entry(1), "presentation_cut_list_item_name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->get_text(), cutB.name);
  int width = 0, nameHeight = 0, plainHeight = 0;
  name->get_layout()->get_pixel_size(width, nameHeight);
  // The same text in the label's own font, as the popover gives it.
  name->create_pango_layout(cutB.name)->get_pixel_size(width, plainHeight);
  // Heights only: a narrow row cuts the name with an ellipsis.
  EXPECT_GT(nameHeight, plainHeight) << "the name in the larger body size";
  const std::string png = "presentation_timeline.png";
  ASSERT_TRUE(uit::snapshot(window, png));

  // Each row's picture is its video's thumbnail covering the 40-unit square; without one, the symbol.
  std::vector<PresentationCutThumbnail*> pictures;
  for (int i = 0; i < 3; ++i) {
    pictures.push_back(dynamic_cast<PresentationCutThumbnail*>(
        tags::testing::keyed(*list.entry(i), "presentation_cut_list_item_thumbnail")));
    ASSERT_NE(pictures.back(), nullptr) << "row " << i;
  }
  live([&] {
    return std::all_of(pictures.begin(), pictures.end(),
                       [](auto* p) { return p->state() != PresentationCutThumbnail::State::waiting; });
  }, "the rows' pictures");
  using State = PresentationCutThumbnail::State;
  const std::vector<State> expected{State::picture, State::picture, State::none};
  auto wanted = expectedCells(*firstThumbnail);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pictures[i]->state(), expected[i]) << "row " << i;
    EXPECT_EQ(pictures[i]->get_allocated_width(), 40) << "row " << i;
    EXPECT_EQ(pictures[i]->get_allocated_height(), 40) << "row " << i;
    const std::string rowPng = "presentation_cut_list_row_" + std::to_string(i) + ".png";
    ASSERT_TRUE(uit::snapshot(*pictures[i], rowPng));
    double off = largestDifference(shownCells(rowPng), wanted);
    if (expected[i] == State::picture) {
      EXPECT_LT(off, 24) << "row " << i << " shows the thumbnail";
    } else {
      EXPECT_GT(off, 40) << "row " << i << " shows the symbol, not a picture";
    }
  }
  ASSERT_TRUE(uit::snapshot(*header.cutsList(), "presentation_cut_list.png"));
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
  {
    // The pop-up is the tile's card: the highest container fill right to its edges, the name readable on it.
    core::MenuStyle card = core::menuStyle(core::ThemeContext(core::altTheme()));
    card.background = core::altTheme().colorScheme.surfaceContainerHighest;
    card.padding = {};
    auto* name = dynamic_cast<Gtk::Container*>(a.popover()->get_child())->get_children().front();
    core::testing::expectMenuStyle(*a.popover(), *name, card, "ma-presentation-tile");
  }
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
