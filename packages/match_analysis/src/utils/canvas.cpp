#include "veltra/match_analysis/canvas.h"

#include <cairo.h>

#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis {

// The scene layer's Pango text, laid out justified with no width limit.
Vector2 drawText(cairo_t* cr, Vector2 offset, const std::string& text, const CanvasTextStyle& style) {
  platform::scene::TextBlock block;
  block.text = text;
  block.style.family = style.fontFamily;
  block.style.size = style.fontSize;
  block.style.weight = style.fontWeight;
  block.style.colour = style.color.value;
  block.align = platform::scene::TextAlign::justify;
  platform::scene::drawText(cr, block, platform::scene::Vec2{offset.x, offset.y});
  const auto size = platform::scene::measureText(block);
  return Vector2{size.x, size.y};
}

void renderRotated(cairo_t* cr, Vector2 pivot, const std::function<void(cairo_t*)>& paint, double angle) {
  cairo_save(cr);
  cairo_translate(cr, pivot.x, pivot.y);
  cairo_rotate(cr, angle);
  cairo_translate(cr, -pivot.x, -pivot.y);
  paint(cr);
  cairo_restore(cr);
}

}  // namespace veltra::match_analysis
