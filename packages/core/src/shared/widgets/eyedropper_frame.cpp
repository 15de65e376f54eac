#include "veltra/core/shared/widgets/eyedropper_frame.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace veltra::core {

std::string EyedropperPixel::toString() const {
  return "EyedropperPixel(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::string EyedropperSampleArea::toString() const {
  return "EyedropperSampleArea(" + std::to_string(left) + ", " + std::to_string(top) + ", " + std::to_string(right) +
         ", " + std::to_string(bottom) + ")";
}

EyedropperFrame::EyedropperFrame(int width, int height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {
  if (width < 1 || height < 1) throw std::invalid_argument("An eyedropper frame has at least one pixel");
  if (rgba_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    throw std::invalid_argument("An eyedropper frame holds width x height x 4 bytes");
  }
}

std::optional<EyedropperPixel> EyedropperFrame::pixelAt(EyedropperPoint position, EyedropperSize area) const {
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  if (position.x < 0 || position.y < 0 || position.x >= area.width || position.y >= area.height) return std::nullopt;
  int x = static_cast<int>(std::floor(position.x / area.width * width_));
  int y = static_cast<int>(std::floor(position.y / area.height * height_));
  return EyedropperPixel{std::min(x, width_ - 1), std::min(y, height_ - 1)};
}

std::optional<Color> EyedropperFrame::colorAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return std::nullopt;
  std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  return Color((std::uint32_t{rgba_[i + 3]} << 24) | (std::uint32_t{rgba_[i]} << 16) |
               (std::uint32_t{rgba_[i + 1]} << 8) | std::uint32_t{rgba_[i + 2]});
}

EyedropperSampleArea EyedropperFrame::sampleAreaAround(int x, int y, int radius) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  radius = std::max(radius, 0);
  return {std::max(0, x - radius), std::max(0, y - radius), std::min(width_, x + radius + 1),
          std::min(height_, y + radius + 1)};
}

Color EyedropperFrame::averageAround(int x, int y, int radius) const {
  EyedropperSampleArea block = sampleAreaAround(x, y, radius);
  std::uint64_t sums[4] = {0, 0, 0, 0};
  for (int row = block.top; row < block.bottom; ++row) {
    for (int col = block.left; col < block.right; ++col) {
      std::size_t i = (static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(col)) * 4;
      for (int c = 0; c < 4; ++c) sums[c] += rgba_[i + static_cast<std::size_t>(c)];
    }
  }
  auto mean = [&](int c) {
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(sums[c]) / block.pixelCount()));
  };
  return Color((mean(3) << 24) | (mean(0) << 16) | (mean(1) << 8) | mean(2));
}

EyedropperRect EyedropperFrame::logicalRectOf(const EyedropperSampleArea& area, EyedropperSize size) const {
  double sx = size.width / width_;
  double sy = size.height / height_;
  return {area.left * sx, area.top * sy, area.right * sx, area.bottom * sy};
}

EyedropperPreviewGeometry EyedropperPreviewGeometry::forSample(const EyedropperFrame& frame, EyedropperPixel pixel,
                                                               EyedropperSize area, int sampleRadius,
                                                               double minPreviewSize) {
  EyedropperRect rect = frame.logicalRectOf(frame.sampleAreaAround(pixel.x, pixel.y, sampleRadius), area);
  if (rect.width() >= minPreviewSize && rect.height() >= minPreviewSize) return {rect, false};
  double cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  double w = std::max(rect.width(), minPreviewSize), h = std::max(rect.height(), minPreviewSize);
  return {{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}, true};
}

EyedropperPoint loupePosition(EyedropperPoint pointer, EyedropperSize area) {
  double left = pointer.x + kLoupeOffset;
  if (left + kLoupeWidth > area.width) left = pointer.x - kLoupeOffset - kLoupeWidth;
  double top = pointer.y + kLoupeOffset;
  if (top + kLoupeHeight > area.height) top = pointer.y - kLoupeOffset - kLoupeHeight;
  return {left, top};
}

std::string eyedropperHex(Color color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(color.value & 0xFFFFFFu));
  return text;
}

void setSourceColor(cairo_t* cr, Color color) {
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.alpha() / 255.0);
}

void roundedRectPath(cairo_t* cr, double x, double y, double width, double height, double radius) {
  double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
  constexpr double q = std::numbers::pi / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - r, y + r, r, -q, 0);
  cairo_arc(cr, x + width - r, y + height - r, r, 0, q);
  cairo_arc(cr, x + r, y + height - r, r, q, 2 * q);
  cairo_arc(cr, x + r, y + r, r, 2 * q, 3 * q);
  cairo_close_path(cr);
}

namespace {
// The path stroked wide in black, then narrow in white on top: visible over light and dark pictures alike.
void strokeBlackUnderWhite(cairo_t* cr, double blackWidth, double whiteWidth) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, blackWidth);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, whiteWidth);
  cairo_stroke(cr);
}
}  // namespace

void paintLoupePixels(cairo_t* cr, double size, const EyedropperFrame& frame, EyedropperPixel pixel, int sampleRadius,
                      Color fallback, Color grid) {
  const int half = kLoupeCells / 2;
  double c = size / kLoupeCells;
  cairo_save(cr);
  for (int i = 0; i < kLoupeCells; ++i) {
    for (int j = 0; j < kLoupeCells; ++j) {
      setSourceColor(cr, frame.colorAt(pixel.x + j - half, pixel.y + i - half).value_or(fallback));
      cairo_rectangle(cr, j * c, i * c, c, c);
      cairo_fill(cr);
    }
  }
  setSourceColor(cr, grid);
  cairo_set_line_width(cr, 0.5);
  for (int k = 1; k < kLoupeCells; ++k) {
    cairo_move_to(cr, k * c, 0);
    cairo_line_to(cr, k * c, size);
    cairo_move_to(cr, 0, k * c);
    cairo_line_to(cr, size, k * c);
  }
  cairo_stroke(cr);
  EyedropperSampleArea block = frame.sampleAreaAround(pixel.x, pixel.y, sampleRadius);
  cairo_rectangle(cr, (block.left - pixel.x + half) * c, (block.top - pixel.y + half) * c,
                  (block.right - block.left) * c, (block.bottom - block.top) * c);
  strokeBlackUnderWhite(cr, 3.5, 1.5);
  cairo_restore(cr);
}

void paintSamplePreview(cairo_t* cr, EyedropperSize size, std::optional<EyedropperPoint> hover,
                        const EyedropperFrame& frame, int sampleRadius, double minPreviewSize, double cornerRadius) {
  if (!hover) return;
  auto pixel = frame.pixelAt(*hover, size);
  if (!pixel) return;
  auto geometry = EyedropperPreviewGeometry::forSample(frame, *pixel, size, sampleRadius, minPreviewSize);
  const EyedropperRect& r = geometry.rect;
  double radius = std::min(cornerRadius, std::min(r.width(), r.height()) / 4);
  cairo_save(cr);
  cairo_new_path(cr);
  roundedRectPath(cr, r.left, r.top, r.width(), r.height(), radius);
  if (geometry.dashed) {
    const double dashes[] = {3, 3};
    cairo_set_dash(cr, dashes, 2, 0);
  }
  strokeBlackUnderWhite(cr, 3, 1);
  cairo_restore(cr);
}

void DashedRectPainter::paint(cairo_t* cr, double width, double height) const {
  cairo_save(cr);
  cairo_set_line_width(cr, strokeWidth());
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_set_source_rgba(cr, 1, 1, 1, 102 / 255.0);
  cairo_stroke_preserve(cr);
  const double dashes[] = {dashLength, gap};
  cairo_set_dash(cr, dashes, 2, 0);
  setSourceColor(cr, color);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace veltra::core
