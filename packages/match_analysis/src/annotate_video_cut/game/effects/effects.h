#pragma once
// The effects that show an annotation on its time span: hidden until its start, shown until its end, hidden after.

#include "veltra/platform/scene/effects.h"

namespace veltra::match_analysis::game {

class VisibilityEffect : public platform::scene::Effect {
 public:
  static std::shared_ptr<VisibilityEffect> by(double seconds);
  static std::shared_ptr<VisibilityEffect> infinite();
  explicit VisibilityEffect(platform::scene::EffectTiming timing) : Effect(timing) {}
  static constexpr int kSetsVisibility = 100;
  int finalStateKind() const override { return kSetsVisibility; }

 protected:
  void apply(double progress) override;
};

// Takes time and changes nothing.
class GapEffect : public platform::scene::Effect {
 public:
  static std::shared_ptr<GapEffect> byDelay(double seconds);
  explicit GapEffect(platform::scene::EffectTiming timing) : Effect(timing) {}
  int finalStateKind() const override { return kChangesNothing; }
};

}  // namespace veltra::match_analysis::game
