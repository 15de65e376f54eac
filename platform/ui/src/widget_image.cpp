#include "veltra/platform/ui/widget_image.h"

#include <cairo.h>
#include <gtkmm/widget.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "veltra/platform/ui/frame_clock.h"

namespace veltra::platform::ui {

std::optional<WidgetPixels> drawWidgetPixels(Gtk::Widget& widget, double pixelRatio) {
  if (!widget.get_realized() || !widget.get_mapped() || pixelRatio <= 0) return std::nullopt;
  const int logicalWidth = widget.get_allocated_width();
  const int logicalHeight = widget.get_allocated_height();
  if (logicalWidth <= 0 || logicalHeight <= 0) return std::nullopt;
  const int width = static_cast<int>(std::lround(logicalWidth * pixelRatio));
  const int height = static_cast<int>(std::lround(logicalHeight * pixelRatio));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, static_cast<double>(width) / logicalWidth, static_cast<double>(height) / logicalHeight);
  gtk_widget_draw(widget.gobj(), cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  WidgetPixels out;
  out.width = width;
  out.height = height;
  out.stride = cairo_image_surface_get_stride(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  out.data.assign(data, data + static_cast<std::size_t>(out.stride) * height);
  cairo_surface_destroy(surface);
  return out;
}

namespace {
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<Bytes*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::optional<Bytes> encodePng(const WidgetPixels& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.data.size() < static_cast<std::size_t>(pixels.stride) * pixels.height) {
    return std::nullopt;
  }
  // Cairo reads the pixels in place; it never writes through this pointer.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(pixels.data.data()), CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, pixels.stride);
  Bytes out;
  cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &out);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS || out.empty()) return std::nullopt;
  return out;
}

void afterNextDrawnFrame(Gtk::Widget& widget, int timeoutMs, std::function<void()> done) {
  auto clock = widgetFrameClock(widget.gobj());
  struct Once {
    std::function<void()> done;
    std::shared_ptr<FrameClock> clock;
    TimeoutId timeout = 0;
  };
  auto once = std::make_shared<Once>();
  once->done = std::move(done);
  once->clock = clock;
  auto fire = [once] {
    if (!once->done) return;
    auto call = std::move(once->done);
    once->done = nullptr;
    if (once->timeout) once->clock->removeTimeout(once->timeout);
    // The clock holds these callbacks; letting go of it here would free the one running.
    call();
  };
  once->timeout = clock->addTimeout(timeoutMs, fire);
  widget.queue_draw();
  clock->addPostFrameCallback(fire);
}

}  // namespace veltra::platform::ui
