#pragma once
// The effects that show an annotation on its time span: hidden until its start, shown until its end, hidden after.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "veltra/platform/scene/effects.h"

namespace veltra::match_analysis::game {

class GameAnnotation;

class VisibilityEffect : public platform::scene::Effect {
 public:
  static std::shared_ptr<VisibilityEffect> by(double seconds);
  static std::shared_ptr<VisibilityEffect> infinite();
  explicit VisibilityEffect(platform::scene::EffectTiming timing) : Effect(timing) {}
  static constexpr int kSetsVisibility = 100;
  int finalStateKind() const override { return kSetsVisibility; }
  void onMount() override;

 protected:
  void apply(double progress) override;

 private:
  GameAnnotation* annotation_ = nullptr;
};

// Takes time and changes nothing.
class GapEffect : public platform::scene::Effect {
 public:
  static std::shared_ptr<GapEffect> byDelay(double seconds);
  explicit GapEffect(platform::scene::EffectTiming timing) : Effect(timing) {}
  int finalStateKind() const override { return kChangesNothing; }
};

// Shows the annotation on [start, end) of cut time: runs exactly as the sequence of a visibility effect by the
// start, a wait for the span and an endless visibility effect would, as one object without steps of its own.
class VisibilitySpanEffect : public platform::scene::Effect {
 public:
  VisibilitySpanEffect(double start, double duration);
  platform::scene::EffectAdvance advanceBy(double dt) override;
  void reset() override;
  platform::scene::EffectAdvance seekFromStart(double t) override;
  bool layOutSeek(platform::scene::SeekLayout& out) const override;
  void onMount() override;

 protected:
  void settleAt(double t) override;

 private:
  // The visibility effects' rule: shown at a progress of exactly 1, hidden below.
  void show(bool shown);
  platform::scene::EffectAdvance advanceStep(double dt);
  // advanceBy() itself, which a seek runs straight after a rewind.
  platform::scene::EffectAdvance run(double dt);
  void rewind();
  // The state at a time where the rule places it, without showing or hiding.
  void placeAt(std::size_t step, double into, bool started);

  platform::scene::ShownSpan span_;
  std::size_t index_ = 0;
  double stepElapsed_ = 0;
  bool stepStarted_ = false;
  bool fresh_ = true;
  GameAnnotation* annotation_ = nullptr;
};

// A keyed position or size played back: still until the first keyframe, then a straight leg to each next one,
// every leg starting from where the target stands when it begins. It runs exactly as a sequence of a wait and one
// move per leg would, with the same arithmetic, but as one small object: a seek over hundreds of annotations then
// touches a few bytes each instead of a component per keyframe.
class KeyframesEffect : public platform::scene::Effect {
 public:
  enum class Property { position, size };
  // Where the target stands when the effect starts from the beginning: wherever it is, or (its owner restoring it
  // there whenever it rewinds) at the first keyframe's value, which a seek then sets itself.
  enum class Origin { asFound, firstKeyframe };
  // At least two keyframes, ascending by moment.
  KeyframesEffect(Property property, const std::vector<std::pair<double, platform::scene::Vec2>>& keyframes,
                  Origin origin = Origin::asFound);

  platform::scene::EffectAdvance advanceBy(double dt) override;
  void reset() override;
  // The leg that holds t is found by bisection and the target set where the legs before it leave it.
  platform::scene::EffectAdvance seekFromStart(double t) override;
  // Only from the first keyframe: where the target stands before is then never read.
  bool layOutSeek(platform::scene::SeekLayout& out) const override;
  Origin origin() const { return origin_; }

 protected:
  void settleAt(double t) override;

 private:
  platform::scene::EffectAdvance advanceStep(platform::scene::PositionComponent* target, double dt);
  // advanceBy() itself; a seek runs it straight after a rewind, and puts the target at the first keyframe's value
  // itself when its owner restores it there.
  template <bool Seek>
  platform::scene::EffectAdvance run(platform::scene::PositionComponent* target, double dt);
  void rewind();
  platform::scene::Vec2 current(const platform::scene::PositionComponent* target) const;
  void set(platform::scene::PositionComponent* target, platform::scene::Vec2 value) const;

  // Step 0 is the wait, step i the leg to keyframe i.
  using Step = platform::scene::KeyedStep;

  Property property_;
  Origin origin_;
  std::vector<Step> steps_;
  // Summed ends of the steps before each, apart from the steps: a seek's bisection reads a few lines only.
  std::vector<double> prefixEnds_;
  std::size_t index_ = 0;
  double stepElapsed_ = 0;
  bool stepStarted_ = false;
  bool fresh_ = true;
  bool done_ = false;
  platform::scene::Vec2 from_;
};

}  // namespace veltra::match_analysis::game
