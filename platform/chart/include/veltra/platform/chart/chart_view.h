#pragma once
// A chart on screen: a drawing area that paints a chart frame and, when it is given a new one, moves from what
// it shows to the new values over 200 ms, linearly, on the widget's frame clock.

#include <gtkmm/drawingarea.h>

#include <memory>

#include "veltra/platform/chart/chart.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::platform::ui {
class AnimationController;
}

namespace veltra::platform::chart {

class ChartView : public Gtk::DrawingArea {
 public:
  static constexpr int kAnimationMs = 200;

  // Without a clock the widget's own frame clock is used.
  explicit ChartView(std::shared_ptr<ui::FrameClock> clock = nullptr);
  ~ChartView() override;

  // The first frame shows at once; later ones animate from the values on screen.
  void setFrame(ChartFrame frame);
  // What is drawn now (between two frames while animating).
  ChartFrame shown() const;
  const ChartFrame& target() const { return target_; }
  bool isAnimating() const;
  // How far the running change has come, 0 to 1 (1 when none runs).
  double progress() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void ensureController();

  std::shared_ptr<ui::FrameClock> clock_;
  std::shared_ptr<ui::AnimationController> controller_;
  ChartFrame from_;
  ChartFrame target_;
  bool hasFrame_ = false;
};

}  // namespace veltra::platform::chart
