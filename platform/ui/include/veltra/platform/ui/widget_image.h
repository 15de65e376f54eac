#pragma once
// A widget drawn into pixels, as it would be painted on screen, at a chosen number of image pixels per logical
// pixel; and the wait for a frame the widget has drawn. The pixels are taken on the loop; encoding them as PNG
// touches no toolkit state, so it may run on a worker.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Gtk {
class Widget;
}

namespace veltra::platform::ui {

using Bytes = std::vector<std::uint8_t>;

// Premultiplied ARGB in native byte order, rows of `stride` bytes (Cairo's image format).
struct WidgetPixels {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> data;
};

// The widget and everything inside it at `pixelRatio` image pixels per logical pixel, over a transparent
// background; none when it is not drawn on screen or has no size.
std::optional<WidgetPixels> drawWidgetPixels(Gtk::Widget& widget, double pixelRatio);
// None when the pixels are empty or encoding fails.
std::optional<Bytes> encodePng(const WidgetPixels& pixels);

// Asks the widget to be drawn again and calls `done` once, after the frame that draws it, or after `timeoutMs`
// when no frame comes (a window that is hidden, or a widget gone meanwhile): `done` is called exactly once.
void afterNextDrawnFrame(Gtk::Widget& widget, int timeoutMs, std::function<void()> done);

}  // namespace veltra::platform::ui
