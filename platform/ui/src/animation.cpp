#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/motion.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace veltra::platform::ui {
namespace {

double bezier(double a, double b, double t) {
  // One coordinate of the curve with end points 0 and 1.
  double u = 1 - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

}  // namespace

bool reducesMotion(MotionPreference preference) {
  if (preference != MotionPreference::system) return preference == MotionPreference::reduced;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return !animations;
}

double Curve::transform(double t) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // Find the curve parameter whose x is t by bisection (x is monotonic for control x in [0, 1]).
  double lo = 0, hi = 1, mid = t;
  for (int i = 0; i < 40; ++i) {
    mid = (lo + hi) / 2;
    double x = bezier(x1_, x2_, mid);
    if (std::abs(x - t) < 1e-7) break;
    (x < t ? lo : hi) = mid;
  }
  return bezier(y1_, y2_, mid);
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

AnimationController::AnimationController(std::shared_ptr<FrameClock> clock, int durationMs, Curve curve)
    : clock_(std::move(clock)), durationMs_(durationMs), curve_(curve) {}

std::shared_ptr<AnimationController> AnimationController::create(std::shared_ptr<FrameClock> clock, int durationMs,
                                                                 Curve curve) {
  return std::shared_ptr<AnimationController>(new AnimationController(std::move(clock), durationMs, curve));
}

AnimationController::~AnimationController() {
  if (tick_) clock_->removeTick(tick_);
}

void AnimationController::forward() { animateTo(1); }
void AnimationController::reverse() { animateTo(0); }

void AnimationController::animateTo(double target) {
  stop();
  target_ = target;
  from_ = progress_;
  if (progress_ == target || durationMs_ <= 0) {
    setProgress(target);
    return;
  }
  setStatus(target > progress_ ? AnimationStatus::forward : AnimationStatus::reverse);
  startUs_ = -1;
  std::weak_ptr<AnimationController> weak = weak_from_this();
  tick_ = clock_->addTick([weak](std::int64_t now) {
    auto self = weak.lock();
    if (!self || self->tick_ == 0) return false;
    self->onTick(now);
    return self->tick_ != 0;
  });
}

void AnimationController::onTick(std::int64_t nowUs) {
  // The first frame fixes the start, as a frame-clock animation starts on the frame after it was asked for.
  if (startUs_ < 0) startUs_ = nowUs;
  double span = std::abs(target_ - from_) * durationMs_ * 1000.0;
  double done = span <= 0 ? 1.0 : std::min(1.0, static_cast<double>(nowUs - startUs_) / span);
  progress_ = lerp(from_, target_, done);
  if (done >= 1.0) {
    progress_ = target_;
    tick_ = 0;
  }
  notifyValue();
  if (tick_ == 0) setStatus(target_ >= 1 ? AnimationStatus::completed : AnimationStatus::dismissed);
}

void AnimationController::setProgress(double progress) {
  stop();
  progress_ = std::clamp(progress, 0.0, 1.0);
  notifyValue();
  if (progress_ >= 1) {
    setStatus(AnimationStatus::completed);
  } else if (progress_ <= 0) {
    setStatus(AnimationStatus::dismissed);
  }
}

void AnimationController::stop() {
  if (tick_) {
    clock_->removeTick(tick_);
    tick_ = 0;
  }
}

std::uint64_t AnimationController::addListener(ValueListener listener) {
  valueListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

std::uint64_t AnimationController::addStatusListener(StatusListener listener) {
  statusListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void AnimationController::removeListener(std::uint64_t id) {
  std::erase_if(valueListeners_, [&](auto& e) { return e.first == id; });
  std::erase_if(statusListeners_, [&](auto& e) { return e.first == id; });
}

void AnimationController::notifyValue() {
  // A listener may add or remove listeners: call over a copy.
  auto listeners = valueListeners_;
  double v = value();
  for (auto& [id, listener] : listeners) listener(v);
}

void AnimationController::setStatus(AnimationStatus status) {
  if (status == status_) return;
  status_ = status;
  auto listeners = statusListeners_;
  for (auto& [id, listener] : listeners) listener(status);
}

}  // namespace veltra::platform::ui
