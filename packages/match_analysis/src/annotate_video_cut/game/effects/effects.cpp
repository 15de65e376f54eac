#include "annotate_video_cut/game/effects/effects.h"

#include "annotate_video_cut/game/annotations/common/game_annotation.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

std::shared_ptr<VisibilityEffect> VisibilityEffect::by(double seconds) {
  return std::make_shared<VisibilityEffect>(sc::EffectTiming::linear(seconds));
}

std::shared_ptr<VisibilityEffect> VisibilityEffect::infinite() {
  return std::make_shared<VisibilityEffect>(sc::EffectTiming::infiniteTiming());
}

void VisibilityEffect::onMount() {
  Effect::onMount();
  annotation_ = findAncestor<GameAnnotation>();
}

void VisibilityEffect::apply(double progress) {
  auto* target = annotation_ ? annotation_ : findAncestor<GameAnnotation>();
  if (progress == 1.0) {
    if (target && !target->isVisible()) target->setVisible(true);
    setPriority(0);
  } else {
    if (target) target->setVisibility(false);
    setPriority(-1);
  }
}

std::shared_ptr<GapEffect> GapEffect::byDelay(double seconds) {
  return std::make_shared<GapEffect>(sc::EffectTiming::delayed(seconds));
}

VisibilitySpanEffect::VisibilitySpanEffect(double start, double duration)
    : Effect(sc::EffectTiming::infiniteTiming()) {
  auto first = sc::EffectTiming::linear(start);
  auto gap = sc::EffectTiming::delayed(duration);
  startLength_ = first.duration;
  wait_ = gap.delay;
  ends_[0] = *first.end();
  ends_[1] = *gap.end();
  prefixEnds_[0] = 0;
  prefixEnds_[1] = ends_[0];
  prefixEnds_[2] = prefixEnds_[1] + ends_[1];
}

void VisibilitySpanEffect::onMount() {
  Effect::onMount();
  annotation_ = findAncestor<GameAnnotation>();
}

inline void VisibilitySpanEffect::show(bool shown) {
  auto* target = annotation_ ? annotation_ : findAncestor<GameAnnotation>();
  if (shown) {
    if (target && !target->isVisible()) target->setVisible(true);
  } else if (target) {
    target->setVisibility(false);
  }
}

inline sc::EffectAdvance VisibilitySpanEffect::advanceStep(double dt) {
  stepElapsed_ += std::max(0.0, dt);
  switch (index_) {
    case 0:  // hidden until the start
      stepStarted_ = true;
      if (stepElapsed_ >= ends_[0]) {
        show(true);
        return sc::EffectAdvance::done(stepElapsed_ - ends_[0]);
      }
      show(!(startLength_ > 0) || std::clamp(stepElapsed_ / startLength_, 0.0, 1.0) == 1.0);
      return sc::EffectAdvance::running();
    case 1:  // shown for the span
      if (!stepStarted_) {
        if (stepElapsed_ < wait_) return sc::EffectAdvance::running();
        stepStarted_ = true;
      }
      if (stepElapsed_ >= ends_[1]) return sc::EffectAdvance::done(stepElapsed_ - ends_[1]);
      return sc::EffectAdvance::running();
    default:  // hidden from the end on
      stepStarted_ = true;
      show(false);
      return sc::EffectAdvance::running();
  }
}

inline sc::EffectAdvance VisibilitySpanEffect::run(double dt) {
  double left = std::max(0.0, dt);
  if (fresh_) {
    fresh_ = false;
    // From the start: the steps that fit are passed over, the visibility by the start bringing its end state.
    std::size_t j = static_cast<std::size_t>(std::upper_bound(prefixEnds_, prefixEnds_ + 3, left) - prefixEnds_) - 1;
    if (j > 0) show(true);
    left -= prefixEnds_[j];
    index_ = j;
  }
  while (index_ < 3) {
    auto rest = advanceStep(left);
    if (!rest.completed) break;
    left = rest.rest;
    ++index_;
    stepElapsed_ = 0;
    stepStarted_ = false;
  }
  return sc::EffectAdvance::running();
}

inline void VisibilitySpanEffect::rewind() {
  Effect::reset();
  index_ = 0;
  stepElapsed_ = 0;
  stepStarted_ = false;
  fresh_ = true;
}

sc::EffectAdvance VisibilitySpanEffect::advanceBy(double dt) { return run(dt); }

void VisibilitySpanEffect::reset() { rewind(); }

sc::EffectAdvance VisibilitySpanEffect::seekFromStart(double t) {
  // The state the steps reach, set at once where they run no step to its end: hidden before the start, shown in
  // the span, hidden after it. A time on the rounded edge of a step goes through the steps.
  const double left = std::max(0.0, t);
  if (left < prefixEnds_[1]) {
    rewindTiming();
    fresh_ = false;
    index_ = 0;
    stepElapsed_ = left;
    stepStarted_ = true;
    show(!(startLength_ > 0) || std::clamp(left / startLength_, 0.0, 1.0) == 1.0);
    return sc::EffectAdvance::running();
  }
  if (left < prefixEnds_[2]) {
    const double inSpan = left - prefixEnds_[1];
    if (inSpan < ends_[1] || inSpan < wait_) {
      rewindTiming();
      fresh_ = false;
      index_ = 1;
      stepElapsed_ = inSpan;
      stepStarted_ = !(inSpan < wait_);
      show(true);
      return sc::EffectAdvance::running();
    }
  } else {
    rewindTiming();
    fresh_ = false;
    index_ = 2;
    stepElapsed_ = 0.0 + (left - prefixEnds_[2]);
    stepStarted_ = true;
    show(false);
    return sc::EffectAdvance::running();
  }
  rewind();
  return run(t);
}

KeyframesEffect::KeyframesEffect(Property property, const std::vector<std::pair<double, sc::Vec2>>& keyframes,
                                 Origin origin)
    : Effect(sc::EffectTiming::infiniteTiming()), property_(property), origin_(origin) {
  steps_.reserve(keyframes.size());
  prefixEnds_.reserve(keyframes.size());
  auto wait = sc::EffectTiming::delayed(keyframes.front().first);
  steps_.push_back({wait.delay, *wait.end(), keyframes.front().second});
  prefixEnds_.push_back(0);
  for (std::size_t i = 1; i < keyframes.size(); ++i) {
    auto leg = sc::EffectTiming::linear(keyframes[i].first - keyframes[i - 1].first);
    prefixEnds_.push_back(prefixEnds_.back() + steps_.back().end);
    steps_.push_back({leg.duration, *leg.end(), keyframes[i].second});
  }
}

// The target is looked up once per advance; reading and writing it stay inline, so a point never leaves its
// registers on the way.
inline sc::Vec2 KeyframesEffect::current(const sc::PositionComponent* t) const {
  if (!t) return {};
  return property_ == Property::position ? t->position() : t->size();
}

inline void KeyframesEffect::set(sc::PositionComponent* t, sc::Vec2 value) const {
  if (!t) return;
  if (property_ == Property::position) {
    t->setPosition(value);
  } else {
    t->setSize(value);
  }
}

inline sc::EffectAdvance KeyframesEffect::advanceStep(sc::PositionComponent* t, double dt) {
  const Step& step = steps_[index_];
  stepElapsed_ += std::max(0.0, dt);
  if (!stepStarted_) {
    if (index_ == 0 && stepElapsed_ < step.length) return sc::EffectAdvance::running();
    stepStarted_ = true;
    if (index_ > 0) from_ = current(t);
  }
  if (stepElapsed_ >= step.end) {
    if (index_ > 0) set(t, step.value);
    return sc::EffectAdvance::done(stepElapsed_ - step.end);
  }
  if (index_ > 0) {
    double progress = step.length > 0 ? std::clamp(stepElapsed_ / step.length, 0.0, 1.0) : 1.0;
    set(t, progress >= 1 ? step.value : sc::lerp(from_, step.value, progress));
  }
  return sc::EffectAdvance::running();
}

namespace {

// The last of ascending sums not after `at` (the first is 0 and `at` is not negative): what an upper bound one
// back finds. Halved down to a few, then counted: each comparison of the count waits on no other, where every
// round of a bisection waits on the load before it.
inline std::size_t lastStartNotAfter(const std::vector<double>& sums, double at) {
  const double* base = sums.data();
  std::size_t length = sums.size();
  while (length > 16) {
    std::size_t half = length / 2;
    base = base[half] <= at ? base + half : base;
    length -= half;
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; ++i) count += base[i] <= at ? 1 : 0;
  return static_cast<std::size_t>(base - sums.data()) + count - 1;
}

}  // namespace

template <bool Seek>
inline sc::EffectAdvance KeyframesEffect::run(sc::PositionComponent* t, double dt) {
  if (done_) return sc::EffectAdvance::done(dt);
  double left = std::max(0.0, dt);
  const std::size_t n = steps_.size();
  if (fresh_) {
    fresh_ = false;
    // From the start the legs that fit are passed over at once (every one but the last): only the last passed
    // one's end is applied. The leg is the last step whose summed start is not after `left` (the first one's is 0).
    std::size_t j = lastStartNotAfter(prefixEnds_, left);
    // What the owner's rewind would have restored, for a seek that was left to set it.
    if (Seek && origin_ == Origin::firstKeyframe) set(t, steps_[0].value);
    if (j > 1) set(t, steps_[j - 1].value);
    left -= prefixEnds_[j];
    index_ = j;
  }
  while (index_ < n) {
    auto rest = advanceStep(t, left);
    if (!rest.completed) break;
    left = rest.rest;
    ++index_;
    stepElapsed_ = 0;
    stepStarted_ = false;
  }
  if (index_ < n) return sc::EffectAdvance::running();
  done_ = true;
  return sc::EffectAdvance::done(left);
}

inline void KeyframesEffect::rewind() {
  Effect::reset();
  index_ = 0;
  stepElapsed_ = 0;
  stepStarted_ = false;
  fresh_ = true;
  done_ = false;
}

sc::EffectAdvance KeyframesEffect::advanceBy(double dt) { return run<false>(target(), dt); }

void KeyframesEffect::reset() { rewind(); }

sc::EffectAdvance KeyframesEffect::seekFromStart(double t) {
  auto* target = this->target();
  const double left = std::max(0.0, t);
  const std::size_t j = lastStartNotAfter(prefixEnds_, left);
  const Step& step = steps_[j];
  const double inStep = left - prefixEnds_[j];
  // Inside a leg or before the first keyframe, no step reaches its end: the same writes as the steps make, at
  // once. The rest (a time on a step's rounded end, past the last keyframe) goes through the steps.
  if (j > 0 ? inStep < step.end : inStep < step.length) {
    rewindTiming();
    fresh_ = false;
    done_ = false;
    index_ = j;
    stepElapsed_ = inStep;
    if (origin_ == Origin::firstKeyframe) set(target, steps_[0].value);
    if (j > 1) set(target, steps_[j - 1].value);
    stepStarted_ = j > 0;
    if (j > 0) {
      // A leg's length is its end, so above zero here.
      from_ = current(target);
      double progress = std::clamp(inStep / step.length, 0.0, 1.0);
      set(target, progress >= 1 ? step.value : sc::lerp(from_, step.value, progress));
    }
    return sc::EffectAdvance::running();
  }
  rewind();
  return run<true>(target, t);
}

}  // namespace veltra::match_analysis::game
