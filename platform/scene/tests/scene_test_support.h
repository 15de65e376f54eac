#pragma once
// Small helpers of the scene tests: an image surface to draw on and its pixels read back as 0xAARRGGBB.

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace veltra::platform::scene::testing {

class Canvas {
 public:
  Canvas(int w, int h)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(surface_)) {}
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  // Un-premultiplied 0xAARRGGBB of the pixel at (x, y).
  std::uint32_t pixel(int x, int y) const {
    cairo_surface_flush(surface_);
    auto* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t v;
    std::memcpy(&v, data + y * stride + x * 4, 4);
    std::uint32_t a = v >> 24;
    if (a == 0) return 0;
    auto un = [&](int s) { return (((v >> s) & 0xff) * 255 + a / 2) / a; };
    return (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
  }
  std::uint32_t alpha(int x, int y) const { return pixel(x, y) >> 24; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace veltra::platform::scene::testing
