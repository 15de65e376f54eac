// The presentation sits on the module's dark page: its header's symbols must stand out from that page, and the
// timeline band must not be a light panel on it.

#include "presentation_screen_fixture.h"

#include <cmath>

#include "presentation/widgets/presentation_timeline_widget.h"
#include "veltra/core/shared/theme/app_theme.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

double darkPageLuminance(std::uint32_t rgb) {
  auto channel = [](std::uint32_t v) {
    double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

double darkPageContrast(std::uint32_t a, std::uint32_t b) {
  double la = darkPageLuminance(a), lb = darkPageLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The screenshot's pixels, read once.
struct DarkPageShot {
  explicit DarkPageShot(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~DarkPageShot() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  std::uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface))
      return 0;
    return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                   y * cairo_image_surface_get_stride(surface) + x * 4) &
           0xFFFFFFu;
  }
  cairo_surface_t* surface;
};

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
  DarkPageShot shot(png);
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
        best = std::max(best, darkPageContrast(shot.at(x, y), page));
      }
    }
    EXPECT_GE(best, 4.5) << "the symbol is hard to see on the page";
  }
  // The hovered button keeps a dark ground under its light symbol.
  int hx = 0, hy = 0;
  hovered->translate_coordinates(window, 3, hovered->get_allocated_height() / 2, hx, hy);
  auto ground = shot.at(hx, hy);
  EXPECT_LT(darkPageContrast(ground, page), 1.5) << "the hovered button turns pale: " << std::hex << ground;

  auto* timeline = tags::testing::keyed(window, "presentation_timeline");
  ASSERT_NE(timeline, nullptr);
  int tx = 0, ty = 0;
  // Beside the last tile: the band itself, not the scrollbar under it.
  timeline->translate_coordinates(window, timeline->get_allocated_width() - 8,
                                  PresentationTimelineWidget::kRulerHeight + PresentationTimelineWidget::kTilesHeight / 2,
                                  tx, ty);
  auto band = shot.at(tx, ty);
  EXPECT_LT(darkPageContrast(band, page), 1.5) << "the timeline band is a light panel: " << std::hex << band;
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
