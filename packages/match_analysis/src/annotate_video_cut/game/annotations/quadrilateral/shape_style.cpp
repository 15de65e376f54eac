#include "annotate_video_cut/game/annotations/quadrilateral/shape_style.h"

#include <cairo.h>

#include <cmath>

#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

void ShapeStyle::writeTo(Json& j) const {
  j["border_width"] = static_cast<double>(borderWidth);
  j["border_type"] = borderType == LineFillType::solid ? "solid" : "dashed";
  j["fill_color"] = ColorJsonConverter::toJson(fillColor);
  j["border_color"] = ColorJsonConverter::toJson(borderColor);
  j["fill_type"] = fillType == FillType::filled ? "filled" : "diagonalStripes";
  j["stripes_width"] = static_cast<double>(stripesWidth);
}

ShapeStyle ShapeStyle::read(const MetadataReader& r) {
  ShapeStyle s;
  s.borderWidth = r.number("border_width");
  s.borderType = static_cast<LineFillType>(r.enumIndex("border_type", {"solid", "dashed"}));
  s.fillColor = r.colour("fill_color");
  s.borderColor = r.colour("border_color");
  s.fillType = static_cast<FillType>(r.enumIndex("fill_type", {"filled", "diagonalStripes"}));
  s.stripesWidth = r.number("stripes_width");
  return s;
}

sc::Path dashedOutline(const sc::Path& outline) {
  static constexpr double kPattern[] = {20, 5};
  return outline.dashed(kPattern, kMaxDashes);
}

void ShapeStyle::paint(cairo_t* cr, const sc::Path& outline, const sc::Path& dashed) const {
  cairo_save(cr);
  if (fillType == FillType::diagonalStripes) {
    AngleStripePattern{0, fillColor, stripesWidth, 15, -0.7853981633974483}.paintOnPath(cr, outline);
  } else {
    cairo_new_path(cr);
    outline.appendTo(cr);
    sc::setSourceArgb(cr, fillColor);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  cairo_new_path(cr);
  (borderType == LineFillType::dashed ? dashed : outline).appendTo(cr);
  // The context refuses negative widths; a width of 0 draws nothing, as given.
  cairo_set_line_width(cr, std::isfinite(borderWidth) ? std::max(0.0, borderWidth) : 0.0);
  sc::setSourceArgb(cr, borderColor);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace veltra::match_analysis::game
