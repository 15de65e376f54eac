#include "veltra/pitch/field_overlay.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace veltra::pitch {

double overlayTokenRadius(double width, double height) { return std::max(10.0, std::min(width, height) * 0.03); }

void paintFieldOverlay(cairo_t* cr, const std::vector<OverlayLine>& lines, const std::vector<OverlayToken>& tokens,
                       double w, double h, const OverlayStyle& style) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, style.lineAlpha);
  cairo_set_line_width(cr, style.lineWidth);
  const double dashes[] = {style.dash, style.gap};
  cairo_set_dash(cr, dashes, 2, 0);
  for (const auto& line : lines) {
    std::vector<std::pair<double, double>> drawn = line.drawn;
    if (drawn.empty()) drawn.emplace_back(0, 1);
    for (const auto& [from, to] : drawn) {
      if (line.vertical) {
        cairo_move_to(cr, line.position * w, from * h);
        cairo_line_to(cr, line.position * w, to * h);
      } else {
        cairo_move_to(cr, from * w, line.position * h);
        cairo_line_to(cr, to * w, line.position * h);
      }
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  if (tokens.empty()) return;
  const double r = overlayTokenRadius(w, h);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, r * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  for (const auto& token : tokens) {
    const double x = token.x * w, y = token.y * h;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, ((token.fill >> 16) & 0xFF) / 255.0, ((token.fill >> 8) & 0xFF) / 255.0,
                          (token.fill & 0xFF) / 255.0, ((token.fill >> 24) & 0xFF) / 255.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    pango_layout_set_text(layout, token.label.c_str(), -1);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    cairo_move_to(cr, x - tw / 2.0, y - th / 2.0);
    pango_cairo_show_layout(cr, layout);
  }
  g_object_unref(layout);
}

}  // namespace veltra::pitch
