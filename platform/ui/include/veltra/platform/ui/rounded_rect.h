#pragma once
// The outline of a rectangle with round corners, as a new sub-path of the context: nothing is drawn, the caller
// fills, strokes or clips. A radius above half the shorter side is the caller's to clamp.

#include <cairo.h>

#include <cmath>

namespace veltra::platform::ui {

inline void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace veltra::platform::ui
