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
  span_.startLength = first.duration;
  span_.wait = gap.delay;
  span_.ends[0] = *first.end();
  span_.ends[1] = *gap.end();
  span_.prefixEnds[0] = 0;
  span_.prefixEnds[1] = span_.ends[0];
  span_.prefixEnds[2] = span_.prefixEnds[1] + span_.ends[1];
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
      if (stepElapsed_ >= span_.ends[0]) {
        show(true);
        return sc::EffectAdvance::done(stepElapsed_ - span_.ends[0]);
      }
      show(!(span_.startLength > 0) || std::clamp(stepElapsed_ / span_.startLength, 0.0, 1.0) == 1.0);
      return sc::EffectAdvance::running();
    case 1:  // shown for the span
      if (!stepStarted_) {
        if (stepElapsed_ < span_.wait) return sc::EffectAdvance::running();
        stepStarted_ = true;
      }
      if (stepElapsed_ >= span_.ends[1]) return sc::EffectAdvance::done(stepElapsed_ - span_.ends[1]);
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
    const double* prefix = span_.prefixEnds;
    std::size_t j = static_cast<std::size_t>(std::upper_bound(prefix, prefix + 3, left) - prefix) - 1;
    if (j > 0) show(true);
    left -= prefix[j];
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
  noteSettled();
}

sc::EffectAdvance VisibilitySpanEffect::advanceBy(double dt) {
  settleSought();
  return run(dt);
}

void VisibilitySpanEffect::reset() { rewind(); }

inline void VisibilitySpanEffect::placeAt(std::size_t step, double into, bool started) {
  rewindTiming();
  fresh_ = false;
  index_ = step;
  stepElapsed_ = into;
  stepStarted_ = started;
}

sc::EffectAdvance VisibilitySpanEffect::seekFromStart(double t) {
  // The state the steps reach, set at once where they run no step to its end: hidden before the start, shown in
  // the span, hidden after it. A time on the rounded edge of a step goes through the steps.
  std::size_t step;
  double into;
  bool started, shown;
  if (span_.at(std::max(0.0, t), step, into, started, shown)) {
    placeAt(step, into, started);
    noteSettled();
    show(shown);
    return sc::EffectAdvance::running();
  }
  rewind();
  return run(t);
}

bool VisibilitySpanEffect::layOutSeek(sc::SeekLayout& out) const {
  auto* target = annotation_ ? annotation_ : findAncestor<GameAnnotation>();
  if (!target) return false;
  out.shownSpan(target, span_);
  return true;
}

void VisibilitySpanEffect::settleAt(double t) {
  std::size_t step;
  double into;
  bool started, shown;
  // A seek set the annotation by this rule only where it places t.
  if (span_.at(std::max(0.0, t), step, into, started, shown)) placeAt(step, into, started);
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

template <bool Seek>
inline sc::EffectAdvance KeyframesEffect::run(sc::PositionComponent* t, double dt) {
  if (done_) return sc::EffectAdvance::done(dt);
  double left = std::max(0.0, dt);
  const std::size_t n = steps_.size();
  if (fresh_) {
    fresh_ = false;
    // From the start the legs that fit are passed over at once (every one but the last): only the last passed
    // one's end is applied. The leg is the last step whose summed start is not after `left` (the first one's is 0).
    std::size_t j = sc::lastStartNotAfter(prefixEnds_.data(), prefixEnds_.size(), left);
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
  noteSettled();
}

sc::EffectAdvance KeyframesEffect::advanceBy(double dt) {
  settleSought();
  return run<false>(target(), dt);
}

void KeyframesEffect::reset() { rewind(); }

sc::EffectAdvance KeyframesEffect::seekFromStart(double t) {
  auto* target = this->target();
  const double left = std::max(0.0, t);
  std::size_t j;
  double inStep;
  // Inside a leg or before the first keyframe, no step reaches its end: the same writes as the steps make, at
  // once. The rest (a time on a step's rounded end, past the last keyframe) goes through the steps.
  if (sc::keyedStepAt(prefixEnds_.data(), steps_.data(), steps_.size(), left, j, inStep)) {
    rewindTiming();
    noteSettled();
    fresh_ = false;
    done_ = false;
    index_ = j;
    stepElapsed_ = inStep;
    if (origin_ == Origin::firstKeyframe) set(target, steps_[0].value);
    if (j > 1) set(target, steps_[j - 1].value);
    stepStarted_ = j > 0;
    if (j > 0) {
      from_ = current(target);
      set(target, sc::keyedLegValue(steps_[j], from_, inStep));
    }
    return sc::EffectAdvance::running();
  }
  rewind();
  return run<true>(target, t);
}

bool KeyframesEffect::layOutSeek(sc::SeekLayout& out) const {
  auto* t = target();
  if (origin_ != Origin::firstKeyframe || !t) return false;
  out.keyedFromFirst(t, property_ == Property::size, prefixEnds_.data(), steps_.data(), steps_.size());
  return true;
}

void KeyframesEffect::settleAt(double t) {
  std::size_t j;
  double inStep;
  // A seek set the target by this rule only where it places t, from the first keyframe, each leg starting from
  // the key before it.
  if (!sc::keyedStepAt(prefixEnds_.data(), steps_.data(), steps_.size(), std::max(0.0, t), j, inStep)) return;
  rewindTiming();
  fresh_ = false;
  done_ = false;
  index_ = j;
  stepElapsed_ = inStep;
  stepStarted_ = j > 0;
  if (j > 0) from_ = steps_[j > 1 ? j - 1 : 0].value;
}

}  // namespace veltra::match_analysis::game
