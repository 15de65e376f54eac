#include <cairo.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "veltra/platform/ui/svg.h"

namespace veltra::platform::ui {
namespace {

constexpr const char* kDisc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
    R"(<circle cx="10" cy="10" r="6" fill="#000000" fill-opacity="0.5"/></svg>)";

struct Pixel {
  int a, r, g, b;
};

Pixel at(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                     y * cairo_image_surface_get_stride(s));
  std::uint32_t p = row[x];
  return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
          static_cast<int>(p & 0xFF)};
}

TEST(SvgPictureTest, ATintKeepsThePicturesCoverageAndReplacesItsColour) {
  SvgPicture disc = SvgPicture::fromData(kDisc);
  EXPECT_DOUBLE_EQ(disc.width(), 20);
  EXPECT_DOUBLE_EQ(disc.height(), 20);

  cairo_surface_t* plain = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
  cairo_surface_t* tinted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
  {
    cairo_t* cr = cairo_create(plain);
    disc.draw(cr, 0, 0, 40, 40);
    cairo_destroy(cr);
    cr = cairo_create(tinted);
    disc.draw(cr, 0, 0, 40, 40, 0xFF00C000);
    cairo_destroy(cr);
  }
  // Scaled to 40: the disc's centre is at (20, 20), its edge 12 pixels out.
  Pixel p = at(plain, 20, 20);
  EXPECT_NEAR(p.a, 128, 2);
  EXPECT_EQ(p.g, 0);
  Pixel t = at(tinted, 20, 20);
  EXPECT_NEAR(t.a, 128, 2);
  EXPECT_EQ(t.r, 0);
  EXPECT_NEAR(t.g, 0xC0 * t.a / 255, 2);  // premultiplied
  EXPECT_EQ(at(tinted, 2, 2).a, 0);
  EXPECT_EQ(at(tinted, 20, 36).a, 0);
  cairo_surface_destroy(plain);
  cairo_surface_destroy(tinted);
}

TEST(SvgPictureTest, UnreadablePicturesThrowWithTheReason) {
  EXPECT_THROW(SvgPicture::fromData("<svg"), std::runtime_error);
  EXPECT_THROW(SvgPicture::fromFile("/nonexistent/picture.svg"), std::runtime_error);
}

}  // namespace
}  // namespace veltra::platform::ui
