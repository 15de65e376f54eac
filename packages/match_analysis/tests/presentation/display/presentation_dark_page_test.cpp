// The presentation sits on the module's dark page: its header's symbols must stand out from that page, and the
// timeline band must not be a light panel on it.

#include "presentation_screen_fixture.h"

#include <cmath>

#include "veltra/platform/ui/testing.h"

#include "presentation/widgets/presentation_timeline_widget.h"
#include "veltra/core/shared/theme/app_theme.h"

namespace veltra::match_analysis::presentation::testing {
namespace {


TEST_F(PresentationScreen, OnTheDarkPageTheHeaderSymbolsStandOutAndTheTimelineIsDark) {
  // The window's background is the module's page, as the application draws it.
  const std::uint32_t page = core::altTheme().pageBackground.value & 0xFFFFFFu;
  platform::ui::setBackgroundColor(window, core::altTheme().pageBackground.value);
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB)});
  // The pointer rests on the play button, as after a click on it.
  auto* hovered = tags::testing::keyed(window, "presentation_play_button");
  ASSERT_NE(hovered, nullptr);
  hovered->set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
  settle();
  const std::string png = "presentation_dark_page.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  platform::ui::testing::PngPixels shot(png);
  ASSERT_TRUE(shot.ok());

  // Each button's most contrasting pixel against the page: its symbol.
  for (const char* key : {"presentation_play_button", "presentation_cut_list_button",
                          "presentation_cuts_library_button"}) {
    SCOPED_TRACE(key);
    auto* button = tags::testing::keyed(window, key);
    ASSERT_NE(button, nullptr);
    int x0 = 0, y0 = 0;
    button->translate_coordinates(window, 0, 0, x0, y0);
    double best = 1;
    for (int y = y0; y < y0 + button->get_allocated_height(); ++y) {
      for (int x = x0; x < x0 + button->get_allocated_width(); ++x) {
        best = std::max(best, platform::ui::testing::contrastRatio(shot.at(x, y), page));
      }
    }
    EXPECT_GE(best, 4.5) << "the symbol is hard to see on the page";
  }
  // The hovered button keeps a dark ground under its light symbol.
  int hx = 0, hy = 0;
  hovered->translate_coordinates(window, 3, hovered->get_allocated_height() / 2, hx, hy);
  auto ground = shot.at(hx, hy);
  EXPECT_LT(platform::ui::testing::contrastRatio(ground, page), 1.5) << "the hovered button turns pale: " << std::hex << ground;

  auto* timeline = tags::testing::keyed(window, "presentation_timeline");
  ASSERT_NE(timeline, nullptr);
  int tx = 0, ty = 0;
  // Beside the last tile: the band itself, not the scrollbar under it.
  timeline->translate_coordinates(window, timeline->get_allocated_width() - 8,
                                  PresentationTimelineWidget::kRulerHeight + PresentationTimelineWidget::kTilesHeight / 2,
                                  tx, ty);
  auto band = shot.at(tx, ty);
  EXPECT_LT(platform::ui::testing::contrastRatio(band, page), 1.5) << "the timeline band is a light panel: " << std::hex << band;
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
