#include "veltra/platform/scene/effects.h"

#include <algorithm>
#include <cmath>

namespace veltra::platform::scene {

double EffectTiming::progressAt(double elapsed) const {
  if (infinite) return 0;
  double run = elapsed - delay;
  if (run < 0) return 0;
  if (!(duration > 0)) return 1;
  return std::clamp(run / duration, 0.0, 1.0);
}

EffectAdvance Effect::advanceBy(double dt) {
  if (finished_) return EffectAdvance::done(dt);
  elapsed_ += std::max(0.0, dt);
  if (!started_) {
    if (timing_.infinite || elapsed_ >= timing_.delay) {
      started_ = true;
      onStart();
    } else {
      return EffectAdvance::running();
    }
  }
  auto end = timing_.end();
  if (end && elapsed_ >= *end) {
    apply(1.0);
    finished_ = true;
    onFinish();
    return EffectAdvance::done(elapsed_ - *end);
  }
  apply(timing_.progressAt(elapsed_));
  return EffectAdvance::running();
}

void Effect::reset() { rewindTiming(); }

bool Effect::isPaused() const { return ownPause() || (sequence_ && sequence_->isPaused()); }

void Effect::setChildrenPaused(bool paused) {
  for (auto& c : children()) {
    if (c->isEffect()) static_cast<Effect*>(c.get())->setPausedTree(paused);
  }
}

PositionComponent* Effect::findTarget() const {
  for (Component* p = parent(); p; p = p->parent()) {
    if (dynamic_cast<Effect*>(p)) continue;
    if (auto* t = dynamic_cast<PositionComponent*>(p)) {
      target_ = t;
      break;
    }
  }
  return target_;
}

void Effect::onMount() { target_ = nullptr; }

SequenceEffect::SequenceEffect(std::vector<std::shared_ptr<Effect>> effects)
    : Effect(EffectTiming::infiniteTiming()), effects_(std::move(effects)) {
  // Pausing a sequence holds its steps with it: their own pause stays as it is.
  pausesChildren_ = false;
  // Its steps move only when it moves them.
  drivesChildren_ = true;
  for (auto& e : effects_) {
    e->sequence_ = this;
    auto end = e->timing().end();
    ends_.push_back(end ? *end : -1);
    kinds_.push_back(e->finalStateKind());
    (void)add(e);
  }
  // Which end states a pass over the first j steps applies, as the step-by-step pass would: the pending step is
  // applied when a step of another kind follows it (steps that change nothing are simply dropped).
  prefixEnds_.push_back(0);
  flushesBefore_.push_back(0);
  int pendingKind = kMustRun;
  for (std::size_t j = 0; j + 1 < effects_.size(); ++j) {
    if (kinds_[j] == kMustRun || ends_[j] < 0) break;
    if (j > 0 && pendingKind != kinds_[j] && pendingKind != kChangesNothing) flushes_.push_back(j - 1);
    pendingKind = kinds_[j];
    prefixEnds_.push_back(prefixEnds_.back() + ends_[j]);
    flushesBefore_.push_back(flushes_.size());
  }
}

void Effect::applyFinal() {
  onStart();
  apply(1.0);
  onFinish();
}

EffectAdvance SequenceEffect::advanceBy(double dt) {
  if (isFinished()) return EffectAdvance::done(dt);
  double left = std::max(0.0, dt);
  const std::size_t n = effects_.size();
  if (fresh_ && n > 0 && !effects_[0]->ownPause()) {
    fresh_ = false;
    // From the start, the leading steps that fit are passed over at once (a seek crosses many steps in one
    // update): found by bisection, and only the end states that the step-by-step pass would leave are applied.
    auto it = std::upper_bound(prefixEnds_.begin(), prefixEnds_.end(), left);
    std::size_t j = static_cast<std::size_t>(it - prefixEnds_.begin()) - 1;
    for (std::size_t k = 0; k < flushesBefore_[j]; ++k) effects_[flushes_[k]]->applyFinal();
    if (j > 0) effects_[j - 1]->applyFinal();
    left -= prefixEnds_[j];
    index_ = j;
    firstRun_ = j;
    touched_ = j;
  }
  while (index_ < n) {
    Effect* step = effects_[index_].get();
    if (step->ownPause()) break;
    touched_ = std::max(touched_, index_);
    auto rest = step->advanceBy(left);
    if (!rest.completed) break;
    left = rest.rest;
    ++index_;
  }
  if (index_ < n) return EffectAdvance::running();
  finished_ = true;
  onFinish();
  return EffectAdvance::done(left);
}

void SequenceEffect::reset() {
  Effect::reset();
  for (std::size_t i = firstRun_; i <= touched_ && i < effects_.size(); ++i) effects_[i]->reset();
  index_ = 0;
  fresh_ = true;
  firstRun_ = 0;
  touched_ = 0;
}

void MoveToEffect::onStart() {
  if (auto* t = target()) from_ = t->position();
}

void MoveToEffect::apply(double progress) {
  if (auto* t = target()) t->setPosition(progress >= 1 ? destination_ : lerp(from_, destination_, progress));
}

void SizeToEffect::onStart() {
  if (auto* t = target()) from_ = t->size();
}

void SizeToEffect::apply(double progress) {
  if (auto* t = target()) t->setSize(progress >= 1 ? to_ : lerp(from_, to_, progress));
}

}  // namespace veltra::platform::scene
