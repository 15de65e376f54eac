#include "presentation/widgets/timeline_progress_indicator.h"

#include <cmath>

#include <gdkmm/cursor.h>
#include <gdkmm/window.h>

namespace veltra::match_analysis::presentation {

using Shape = TimelineProgressIndicatorShape;

void paintTimelineProgressIndicator(cairo_t* cr, double height) {
  double centre = Shape::width() / 2;
  double radius = Shape::kDotDiameter / 2;
  // The dots stay inside the box rather than reaching past its ends: a widget paints only within its allocation.
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, centre - Shape::kLineWidth / 2, radius, Shape::kLineWidth, std::max(0.0, height - 2 * radius));
  cairo_fill(cr);
  for (double y : {radius, height - radius}) {
    cairo_arc(cr, centre, y, radius, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

TimelineProgressIndicator::TimelineProgressIndicator() {
  set_size_request(static_cast<int>(Shape::width()), -1);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
}

void TimelineProgressIndicator::on_realize() {
  Gtk::DrawingArea::on_realize();
  // The move cursor says it can be dragged.
  if (auto window = get_window()) window->set_cursor(Gdk::Cursor::create(get_display(), "move"));
}

bool TimelineProgressIndicator::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintTimelineProgressIndicator(cr->cobj(), get_allocated_height());
  return true;
}

bool TimelineProgressIndicator::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  dragging_ = true;
  lastX_ = event->x_root;
  return true;
}

bool TimelineProgressIndicator::on_motion_notify_event(GdkEventMotion* event) {
  if (!dragging_) return false;
  double dx = event->x_root - lastX_;
  lastX_ = event->x_root;
  if (dx != 0 && onDrag) onDrag(dx);
  return true;
}

bool TimelineProgressIndicator::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  dragging_ = false;
  return true;
}

}  // namespace veltra::match_analysis::presentation
