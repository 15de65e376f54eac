#include "veltra/match_analysis/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace veltra::match_analysis {

Vector2 drawText(cairo_t* cr, Vector2 offset, const std::string& text, const CanvasTextStyle& style) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, style.fontFamily.c_str());
  pango_font_description_set_absolute_size(font, style.fontSize * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(style.fontWeight));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_justify(layout, TRUE);
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_width(layout, -1);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  cairo_save(cr);
  const core::Color c = style.color;
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
  cairo_move_to(cr, offset.x, offset.y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  return Vector2{static_cast<double>(width), static_cast<double>(height)};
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
