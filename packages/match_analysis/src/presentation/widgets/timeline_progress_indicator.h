#pragma once
// The presentation timeline's playhead: a 4-unit white line with 8-unit dots at both ends, in an 8-unit box with
// 12 units on each side to grab it by; dragging it reports the horizontal moves.

#include <cairo.h>

#include <functional>

#include <gtkmm/drawingarea.h>

namespace veltra::match_analysis::presentation {

struct TimelineProgressIndicatorShape {
  static constexpr double kLineWidth = 4;
  static constexpr double kDotDiameter = 8;
  static constexpr double kBoxWidth = 8;
  static constexpr double kGrabMargin = 12;
  static constexpr double width() { return kBoxWidth + 2 * kGrabMargin; }
};

// Paints the playhead into a box of width() by `height`, its line on the box's middle.
void paintTimelineProgressIndicator(cairo_t* cr, double height);

class TimelineProgressIndicator final : public Gtk::DrawingArea {
 public:
  TimelineProgressIndicator();
  // Called with each horizontal move of a drag, in units.
  std::function<void(double dx)> onDrag;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  void on_realize() override;

 private:
  bool dragging_ = false;
  double lastX_ = 0;
};

}  // namespace veltra::match_analysis::presentation
