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

std::optional<double> EffectTiming::end() const {
  if (infinite) return std::nullopt;
  return std::max(0.0, delay) + std::max(0.0, duration);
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

void Effect::setPausedTree(bool paused) {
  paused_ = paused;
  for (auto& c : children()) {
    if (c->isEffect()) static_cast<Effect*>(c.get())->setPausedTree(paused);
  }
}

void SequenceEffect::setPausedTree(bool paused) {
  paused_ = paused;
  for (auto& e : effects_) e->setPausedTree(paused);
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
  if (paused_ || finished_ || inSequence_) return;
  advance(dt);
  if (finished_ && removeOnFinish_) removeFromParent();
}

SequenceEffect::SequenceEffect(std::vector<std::shared_ptr<Effect>> effects)
    : Effect(EffectTiming::infiniteTiming()), effects_(std::move(effects)) {
  for (auto& e : effects_) {
    e->inSequence_ = true;
    (void)add(e);
  }
}

std::optional<double> SequenceEffect::advance(double dt) {
  if (isFinished()) return dt;
  double left = std::max(0.0, dt);
  while (index_ < effects_.size()) {
    auto& step = effects_[index_];
    if (step->isPaused()) return std::nullopt;
    auto rest = step->advance(left);
    if (!rest) return std::nullopt;
    left = *rest;
    ++index_;
  }
  finished_ = true;
  onFinish();
  return left;
}

void SequenceEffect::reset() {
  Effect::reset();
  for (auto& e : effects_) e->reset();
  index_ = 0;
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
