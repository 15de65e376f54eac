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

std::optional<double> Effect::advance(double dt) {
  if (finished_) return dt;
  elapsed_ += std::max(0.0, dt);
  if (!started_) {
    if (timing_.infinite || elapsed_ >= timing_.delay) {
      started_ = true;
      onStart();
    } else {
      return std::nullopt;
    }
  }
  auto end = timing_.end();
  if (end && elapsed_ >= *end) {
    apply(1.0);
    finished_ = true;
    onFinish();
    return elapsed_ - *end;
  }
  apply(timing_.progressAt(elapsed_));
  return std::nullopt;
}

void Effect::reset() {
  elapsed_ = 0;
  started_ = false;
  finished_ = false;
}

bool Effect::isPaused() const { return paused_ || (sequence_ && sequence_->isPaused()); }

void Effect::setPausedTree(bool paused) {
  paused_ = paused;
  for (auto& c : children()) {
    if (c->isEffect()) static_cast<Effect*>(c.get())->setPausedTree(paused);
  }
}

PositionComponent* Effect::target() const {
  if (!target_) {
    for (Component* p = parent(); p; p = p->parent()) {
      if (dynamic_cast<Effect*>(p)) continue;
      if (auto* t = dynamic_cast<PositionComponent*>(p)) {
        target_ = t;
        break;
      }
    }
  }
  return target_;
}

void Effect::onMount() { target_ = nullptr; }

void Effect::update(double dt) {
  if (paused_ || finished_ || sequence_) return;
  advance(dt);
  if (finished_ && removeOnFinish_) removeFromParent();
}

SequenceEffect::SequenceEffect(std::vector<std::shared_ptr<Effect>> effects)
    : Effect(EffectTiming::infiniteTiming()), effects_(std::move(effects)) {
  for (auto& e : effects_) {
    e->sequence_ = this;
    auto end = e->timing().end();
    ends_.push_back(end ? *end : -1);
    kinds_.push_back(e->finalStateKind());
    (void)add(e);
  }
}

void Effect::skip() {
  started_ = true;
  elapsed_ = timing_.end().value_or(0);
  finished_ = true;
}

void Effect::applyFinal() {
  onStart();
  apply(1.0);
  onFinish();
}

std::optional<double> SequenceEffect::advance(double dt) {
  if (isFinished()) return dt;
  double left = std::max(0.0, dt);
  // A step passed over whole whose end state is still to be applied (a seek crosses many steps in one update).
  Effect* pending = nullptr;
  int pendingKind = kMustRun;
  auto flush = [&] {
    if (pending) pending->applyFinal();
    pending = nullptr;
  };
  const std::size_t n = effects_.size();
  while (index_ < n) {
    Effect* step = effects_[index_].get();
    if (step->paused_) break;
    touched_ = std::max(touched_, index_);
    int kind = kinds_[index_];
    double end = ends_[index_];
    if (kind != kMustRun && index_ + 1 < n && end >= 0 && left >= end && !step->started_) {
      // Later steps of the same kind override it; one of another kind needs its end state first.
      if (pending && pendingKind != kind && pendingKind != kChangesNothing) flush();
      step->skip();
      pending = step;
      pendingKind = kind;
      left -= end;
      ++index_;
      continue;
    }
    flush();
    auto rest = step->advance(left);
    if (!rest) break;
    left = *rest;
    ++index_;
  }
  flush();
  if (index_ < n) return std::nullopt;
  finished_ = true;
  onFinish();
  return left;
}

void SequenceEffect::reset() {
  Effect::reset();
  for (std::size_t i = 0; i <= touched_ && i < effects_.size(); ++i) effects_[i]->reset();
  index_ = 0;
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
