#pragma once
// Effects: time-driven children that change the component they belong to. An effect's timing maps its elapsed
// time to a progress from 0 to 1; apply() sees exactly 1 when it completes. A sequence runs its effects one after
// the other and, within one update, through every one that fits, handing the rest of the time to the next.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/platform/scene/component.h"

namespace veltra::platform::scene {

struct EffectTiming {
  double delay = 0;
  double duration = 0;
  bool infinite = false;

  // Reaches 1 after `seconds` (at once for 0 or less).
  static EffectTiming linear(double seconds) { return {0, seconds, false}; }
  // Stays below 1 for ever.
  static EffectTiming infiniteTiming() { return {0, 0, true}; }
  // Waits, then runs a linear timing.
  static EffectTiming delayed(double delaySeconds, double seconds = 0) { return {delaySeconds, seconds, false}; }

  double progressAt(double elapsed) const;
  // Elapsed time at which it completes; none when it never does.
  std::optional<double> end() const {
    if (infinite) return std::nullopt;
    return (delay > 0 ? delay : 0) + (duration > 0 ? duration : 0);
  }
};

// One advance of an effect: whether it completed and, if so, the part of dt left over. A plain pair comes back
// in two registers where an optional goes through memory, and a seek advances every effect of the scene.
struct EffectAdvance {
  double rest = 0;
  std::int64_t completed = 0;
  static EffectAdvance running() { return {0, 0}; }
  static EffectAdvance done(double rest) { return {rest, 1}; }
};

class Effect : public Component {
 public:
  explicit Effect(EffectTiming timing) : timing_(timing) { markAsEffect(); }

  const EffectTiming& timing() const { return timing_; }
  // A step of a sequence is paused with its sequence.
  bool isPaused() const;
  void pause() { setPausedTree(true); }
  void resume() { setPausedTree(false); }
  // The effect and the effects below it (a sequence: itself, its steps being held with it).
  void setPausedTree(bool paused) {
    setOwnPause(paused);
    if (hasChildren() && pausesChildren_) setChildrenPaused(paused);
  }
  bool isFinished() const { return finished_; }
  double elapsed() const { return elapsed_; }
  // A finished effect leaves its parent unless told to stay.
  bool removeOnFinish() const { return removeOnFinish_; }
  void setRemoveOnFinish(bool remove) { removeOnFinish_ = remove; }

  // Moves the effect on by dt; answers the part of dt left over once it completes, none while it runs.
  std::optional<double> advance(double dt) {
    auto a = advanceBy(dt);
    return a.completed ? std::optional<double>(a.rest) : std::nullopt;
  }
  // The same answer as a plain pair: what each kind of effect implements.
  virtual EffectAdvance advanceBy(double dt);
  // Back to the start, as if never run.
  virtual void reset();
  // Where reset() and then advanceBy(t) leave it, with that advance's answer. A kind that knows its state at a
  // time puts itself there directly; a seek calls it, the effect paused, in place of the two.
  virtual EffectAdvance seekFromStart(double t) {
    reset();
    return advanceBy(t);
  }

  // What a step of a sequence changes, when only its final state matters: a sequence that passes over several whole
  // steps of one kind in one update applies only the last of them. 0: the step must run (the default).
  static constexpr int kMustRun = 0;
  static constexpr int kChangesNothing = 1;
  static constexpr int kSetsPosition = 2;
  static constexpr int kSetsSize = 3;
  virtual int finalStateKind() const { return kMustRun; }

  // The positioned component this effect changes: its nearest positioned ancestor that is not an effect.
  PositionComponent* target() const { return target_ ? target_ : findTarget(); }

  void onMount() override;
  // Does nothing while paused, so a paused effect without children is passed over by the update walk.
  void update(double dt) final {
    if (ownPause() || finished_ || sequence_) return;
    advanceBy(dt);
    if (finished_ && removeOnFinish_) removeFromParent();
  }
  // The same for every effect, so the walk calls it directly; a sequence moves its steps itself.
  void updateTree(double dt) final {
    Effect::update(dt);
    if (!drivesChildren_ && hasChildren()) updateChildren(dt);
  }

 protected:
  // The base's part of reset(), for kinds that rewind themselves without a call.
  void rewindTiming() {
    elapsed_ = 0;
    started_ = false;
    finished_ = false;
  }
  // Once, when the timing starts (after its delay).
  virtual void onStart() {}
  virtual void apply(double /*progress*/) {}
  virtual void onFinish() {}

 private:
  friend class SequenceEffect;
  // Passed over by its sequence without running; `applyFinal` then brings its end state.
  void applyFinal();
  void setChildrenPaused(bool paused);
  PositionComponent* findTarget() const;
  bool ownPause() const { return updateHeld(); }
  void setOwnPause(bool paused) { setUpdateHeld(paused); }
  // What every update reads first, then the timing.
  bool started_ = false;
  bool finished_ = false;
  bool removeOnFinish_ = true;
  bool pausesChildren_ = true;
  bool drivesChildren_ = false;  // its children move only when it moves them
  const Effect* sequence_ = nullptr;  // the sequence that drives it
  mutable PositionComponent* target_ = nullptr;
  double elapsed_ = 0;
  EffectTiming timing_;
};

class SequenceEffect : public Effect {
 public:
  explicit SequenceEffect(std::vector<std::shared_ptr<Effect>> effects);
  const std::vector<std::shared_ptr<Effect>>& effects() const { return effects_; }
  std::size_t currentIndex() const { return index_; }

  // A paused step holds the sequence where it is.
  EffectAdvance advanceBy(double dt) override;
  void reset() override;

 private:
  std::vector<std::shared_ptr<Effect>> effects_;
  std::vector<double> ends_;  // each step's length; negative for a step that never ends
  std::vector<int> kinds_;
  // The leading steps that may be passed over (finite, of a kind whose end state is enough): their summed lengths
  // (entry j: steps before j), and which of them must still bring their end state when a start from the beginning
  // passes over j of them, in order (the last of each run of one kind).
  std::vector<double> prefixEnds_;
  std::vector<std::size_t> flushes_;
  std::vector<std::size_t> flushesBefore_;
  std::size_t index_ = 0;
  bool fresh_ = true;          // nothing ran since it was built or reset
  std::size_t firstRun_ = 0;   // steps before it were passed over without running
  std::size_t touched_ = 0;    // steps after it are as built: a reset leaves them alone
};

// Moves the target from where it is when the effect starts to a point.
class MoveToEffect : public Effect {
 public:
  MoveToEffect(Vec2 destination, EffectTiming timing) : Effect(timing), destination_(destination) {}
  Vec2 destination() const { return destination_; }
  int finalStateKind() const override { return kSetsPosition; }

 protected:
  void onStart() override;
  void apply(double progress) override;

 private:
  Vec2 destination_;
  Vec2 from_;
};

// Resizes the target from its size when the effect starts to a size.
class SizeToEffect : public Effect {
 public:
  SizeToEffect(Vec2 size, EffectTiming timing) : Effect(timing), to_(size) {}
  Vec2 destination() const { return to_; }
  int finalStateKind() const override { return kSetsSize; }

 protected:
  void onStart() override;
  void apply(double progress) override;

 private:
  Vec2 to_;
  Vec2 from_;
};

}  // namespace veltra::platform::scene
