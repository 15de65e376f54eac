#include "veltra/platform/ui/svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <stdexcept>

namespace veltra::platform::ui {
namespace {

[[noreturn]] void fail(GError* error, const std::string& what) {
  std::string message = what + ": " + (error ? error->message : "unknown error");
  if (error) g_error_free(error);
  throw std::runtime_error(message);
}

}  // namespace

SvgPicture::SvgPicture(RsvgHandle* handle) : handle_(handle, [](RsvgHandle* h) { g_object_unref(h); }) {
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    RsvgRectangle viewport{0, 0, 100, 100};
    RsvgRectangle ink, logical;
    if (rsvg_handle_get_geometry_for_layer(handle, nullptr, &viewport, &ink, &logical, nullptr)) {
      w = logical.width;
      h = logical.height;
    }
  }
  width_ = w;
  height_ = h;
}

SvgPicture SvgPicture::fromFile(const std::string& path) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (!handle) fail(error, "Cannot read SVG " + path);
  return SvgPicture(handle);
}

SvgPicture SvgPicture::fromData(const std::string& svg) {
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), static_cast<gsize>(svg.size()), &error);
  if (!handle) fail(error, "Cannot read SVG");
  return SvgPicture(handle);
}

void SvgPicture::draw(cairo_t* cr, double x, double y, double w, double h, std::optional<Argb> tint) const {
  RsvgRectangle viewport{x, y, w, h};
  if (!tint) {
    rsvg_handle_render_document(handle_.get(), cr, &viewport, nullptr);
    return;
  }
  // The picture becomes the mask of a plain fill of the tint.
  cairo_save(cr);
  cairo_push_group(cr);
  rsvg_handle_render_document(handle_.get(), cr, &viewport, nullptr);
  cairo_pattern_t* picture = cairo_pop_group(cr);
  cairo_set_source_rgba(cr, ((*tint >> 16) & 0xFF) / 255.0, ((*tint >> 8) & 0xFF) / 255.0, (*tint & 0xFF) / 255.0,
                        ((*tint >> 24) & 0xFF) / 255.0);
  cairo_mask(cr, picture);
  cairo_pattern_destroy(picture);
  cairo_restore(cr);
}

}  // namespace veltra::platform::ui
