#pragma once
// Animations driven by a frame clock: a controller moves a value between 0 and 1 over a duration, eased by a
// curve, and tells its listeners on every frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "veltra/platform/ui/frame_clock.h"

namespace veltra::platform::ui {

// An easing curve: maps linear progress t in [0, 1] onto eased progress, with f(0) = 0 and f(1) = 1.
class Curve {
 public:
  // A cubic Bézier from (0, 0) to (1, 1) through the control points (x1, y1) and (x2, y2).
  constexpr Curve(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
  double transform(double t) const;

 private:
  double x1_, y1_, x2_, y2_;
};

namespace curves {
inline constexpr Curve linear{0.0, 0.0, 1.0, 1.0};
inline constexpr Curve ease{0.25, 0.1, 0.25, 1.0};
inline constexpr Curve easeIn{0.42, 0.0, 1.0, 1.0};
inline constexpr Curve easeOut{0.0, 0.0, 0.58, 1.0};
inline constexpr Curve easeInOut{0.42, 0.0, 0.58, 1.0};
inline constexpr Curve fastOutSlowIn{0.4, 0.0, 0.2, 1.0};
inline constexpr Curve easeOutCubic{0.215, 0.61, 0.355, 1.0};
inline constexpr Curve easeInOutCubic{0.645, 0.045, 0.355, 1.0};
}  // namespace curves

enum class AnimationStatus { dismissed, forward, reverse, completed };

double lerp(double a, double b, double t);

class AnimationController : public std::enable_shared_from_this<AnimationController> {
 public:
  // Owned through shared_ptr so that a running tick never outlives the controller.
  static std::shared_ptr<AnimationController> create(std::shared_ptr<FrameClock> clock, int durationMs,
                                                     Curve curve = curves::linear);
  ~AnimationController();
  AnimationController(const AnimationController&) = delete;
  AnimationController& operator=(const AnimationController&) = delete;

  // The linear position between 0 and 1, and the same through the curve.
  double progress() const { return progress_; }
  double value() const { return curve_.transform(progress_); }
  AnimationStatus status() const { return status_; }
  bool isAnimating() const { return tick_ != 0; }

  void setDuration(int ms) { durationMs_ = ms; }
  int duration() const { return durationMs_; }

  // Runs towards 1 (forward) or 0 (reverse) from where it stands, at the speed of the whole duration.
  void forward();
  void reverse();
  // Jumps without animating; listeners are told.
  void setProgress(double progress);
  void stop();

  using ValueListener = std::function<void(double value)>;
  using StatusListener = std::function<void(AnimationStatus)>;
  std::uint64_t addListener(ValueListener listener);
  std::uint64_t addStatusListener(StatusListener listener);
  void removeListener(std::uint64_t id);

 private:
  AnimationController(std::shared_ptr<FrameClock> clock, int durationMs, Curve curve);
  void animateTo(double target);
  void onTick(std::int64_t nowUs);
  void setStatus(AnimationStatus status);
  void notifyValue();

  std::shared_ptr<FrameClock> clock_;
  int durationMs_;
  Curve curve_;
  double progress_ = 0;
  double from_ = 0;
  double target_ = 0;
  std::int64_t startUs_ = -1;
  TickId tick_ = 0;
  AnimationStatus status_ = AnimationStatus::dismissed;
  std::uint64_t nextListener_ = 1;
  std::vector<std::pair<std::uint64_t, ValueListener>> valueListeners_;
  std::vector<std::pair<std::uint64_t, StatusListener>> statusListeners_;
};

}  // namespace veltra::platform::ui
