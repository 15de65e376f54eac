#include <gtest/gtest.h>

#include <cairo.h>

#include "veltra/pitch/field_overlay.h"

namespace veltra::pitch {
namespace {

// The pixel at (x, y) as 0xAARRGGBB.
std::uint32_t pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

TEST(FieldOverlay, LinesAreDrawnOnlyAlongTheirStretchesAndTokensInTheirColour) {
  auto* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 200);
  auto* cr = cairo_create(s);
  OverlayStyle solid;
  solid.dash = 1000;  // no gaps in the probed stretch
  solid.lineAlpha = 1;
  // A vertical line at 0.25 drawn in its top half only; a horizontal one whole.
  paintFieldOverlay(cr, {{true, 0.25, {{0, 0.5}}}, {false, 0.75, {}}}, {{0.75, 0.25, "9", 0xFFB60000}}, 400, 200, solid);
  EXPECT_EQ(pixel(s, 100, 20), 0xFFFFFFFFu) << "on the vertical line's drawn stretch";
  EXPECT_EQ(pixel(s, 100, 130), 0u) << "below its stretch nothing is drawn";
  EXPECT_EQ(pixel(s, 20, 150), 0xFFFFFFFFu) << "on the horizontal line";
  // Beside the number, inside the disc: the token's fill.
  const int cx = 300, cy = 50, r = static_cast<int>(overlayTokenRadius(400, 200));
  EXPECT_EQ(pixel(s, cx - r + 4, cy), 0xFFB60000u);
  EXPECT_EQ(pixel(s, cx + r + 4, cy), 0u) << "outside the disc";
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace veltra::pitch
