#include "annotate_video_cut/game/helpers/custom_fill_type_patterns.h"

#include <cairo.h>

#include <cmath>

#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

void AngleStripePattern::paintWithPattern(cairo_t* cr, double x, double y, double w, double h) const {
  if (!(stripeWidth > 0) || !std::isfinite(stripeWidth) || !std::isfinite(w) || !std::isfinite(h)) return;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_translate(cr, w / 2, h / 2);
  cairo_rotate(cr, angle);
  cairo_translate(cr, -w / 2, -h / 2);
  sc::setSourceArgb(cr, stripeColour);
  double d = std::sqrt(w * w + h * h);
  double step = spacing + stripeWidth;
  // A step that is not positive would never leave the loop; a huge shape is covered in at most kMaxStripes bands.
  if (!(step > 0)) step = stripeWidth;
  if (2 * d / step > kMaxStripes) step = 2 * d / kMaxStripes;
  double band = std::min(stripeWidth, step);
  cairo_new_path(cr);
  for (double t = -d; t < d; t += step) cairo_rectangle(cr, -d, t, 2 * d, band);
  cairo_fill(cr);
  cairo_restore(cr);
}

void AngleStripePattern::paintOnPath(cairo_t* cr, const sc::Path& path) const {
  cairo_save(cr);
  cairo_new_path(cr);
  path.appendTo(cr);
  cairo_clip(cr);
  sc::Rect b = path.bounds();
  paintWithPattern(cr, b.left, b.top, b.width, b.height);
  cairo_restore(cr);
}

}  // namespace veltra::match_analysis::game
