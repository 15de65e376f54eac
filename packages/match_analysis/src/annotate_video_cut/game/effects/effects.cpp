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

void VisibilityEffect::apply(double progress) {
  auto* target = findAncestor<GameAnnotation>();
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

}  // namespace veltra::match_analysis::game
