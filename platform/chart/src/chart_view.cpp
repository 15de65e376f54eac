#include "veltra/platform/chart/chart_view.h"

#include <algorithm>

#include "veltra/platform/ui/animation.h"

namespace veltra::platform::chart {

ChartView::ChartView(std::shared_ptr<ui::FrameClock> clock) : clock_(std::move(clock)) {}

ChartView::~ChartView() {
  if (controller_) controller_->stop();
}

void ChartView::ensureController() {
  if (controller_) return;
  if (!clock_) clock_ = ui::widgetFrameClock(GTK_WIDGET(gobj()));
  controller_ = ui::AnimationController::create(clock_, kAnimationMs, ui::curves::linear);
  controller_->addListener([this](double) { queue_draw(); });
}

void ChartView::setFrame(ChartFrame frame) {
  if (!hasFrame_) {
    target_ = std::move(frame);
    from_ = target_;
    hasFrame_ = true;
    queue_draw();
    return;
  }
  ensureController();
  // Start from what is on screen, so a change during an animation does not jump.
  from_ = shown();
  target_ = std::move(frame);
  controller_->setProgress(0);
  controller_->forward();
  queue_draw();
}

ChartFrame ChartView::shown() const {
  if (!controller_ || !controller_->isAnimating()) return target_;
  // Charts that follow their area are taken at the size shown now.
  const auto alloc = get_allocation();
  const Rect area{0, 0, static_cast<double>(std::max(0, alloc.get_width())), static_cast<double>(std::max(0, alloc.get_height()))};
  const Rect chartArea = layoutFrame(target_, area).chartArea;
  ChartFrame now = target_;
  now.build = nullptr;
  now.chart = lerpChart(resolveChart(from_, chartArea), resolveChart(target_, chartArea), controller_->value());
  return now;
}

double ChartView::progress() const { return isAnimating() ? controller_->value() : 1.0; }

bool ChartView::isAnimating() const { return controller_ && controller_->isAnimating(); }

bool ChartView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!hasFrame_) return true;
  const auto alloc = get_allocation();
  const Rect area{0, 0, static_cast<double>(alloc.get_width()), static_cast<double>(alloc.get_height())};
  paintFrameBetween(cr->cobj(), from_, target_, progress(), area);
  return true;
}

}  // namespace veltra::platform::chart
