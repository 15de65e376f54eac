#pragma once
// Effects: time-driven children that change the component they belong to. An effect's timing maps its elapsed
// time to a progress from 0 to 1; apply() sees exactly 1 when it completes. A sequence runs its effects one after
// the other and, within one update, through every one that fits, handing the rest of the time to the next.

#include <algorithm>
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

// The state at a time of the timelines a seek over many lays out flat (SeekLayout), as rules over plain numbers, so
// an effect and that seek share one arithmetic.

// A keyed value's steps: step 0 waits until the first key, step i is a straight leg to key i from where the value
// stands when the leg begins (what a delay and one move per leg do, run as a sequence).
struct KeyedStep {
  double length;  // the leg's length (step 0: the wait's delay)
  double end;     // when the step completes, as its timing says
  Vec2 value;     // where the leg ends
};

// The last of n ascending sums (the first is 0) not after `at`, which is not negative: what an upper bound one back
// finds. Halved down to a few, then counted: each comparison of the count waits on no other, where every round of
// a bisection waits on the load before it.
inline std::size_t lastStartNotAfter(const double* sums, std::size_t n, double at) {
  const double* base = sums;
  std::size_t length = n;
  while (length > 16) {
    std::size_t half = length / 2;
    base = base[half] <= at ? base + half : base;
    length -= half;
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; ++i) count += base[i] <= at ? 1 : 0;
  return static_cast<std::size_t>(base - sums) + count - 1;
}

// Where `left` seconds from the start (not negative) fall among n steps whose summed starts are `starts`: the step
// and the time into it. False where a step reaches its end (a time on its rounded end, or past the last key), which
// only running the steps settles.
inline bool keyedStepAt(const double* starts, const KeyedStep* steps, std::size_t n, double left, std::size_t& step,
                        double& into) {
  step = lastStartNotAfter(starts, n, left);
  into = left - starts[step];
  return step > 0 ? into < steps[step].end : into < steps[step].length;
}

// A leg's value `into` seconds in (inside it), from where it began.
inline Vec2 keyedLegValue(const KeyedStep& leg, Vec2 from, double into) {
  double progress = std::clamp(into / leg.length, 0.0, 1.0);
  return progress >= 1 ? leg.value : lerp(from, leg.value, progress);
}

// Hidden until a start, shown for a span, hidden after it: a visibility by the start (shown once its progress is
// exactly 1), a wait for the span and an endless visibility that hides, as three steps.
struct ShownSpan {
  double startLength;    // the first step's length
  double wait;           // the second step's delay
  double ends[2];        // when the first two steps complete (the third never does)
  double prefixEnds[3];  // summed ends of the steps before j

  // What `left` seconds from the start (not negative) leave: the step, the time into it, whether that step began,
  // and whether the target shows. False on the second step's rounded end, which only running the steps settles.
  bool at(double left, std::size_t& step, double& into, bool& started, bool& shown) const {
    if (left < prefixEnds[1]) {
      step = 0;
      into = left;
      started = true;
      shown = !(startLength > 0) || std::clamp(left / startLength, 0.0, 1.0) == 1.0;
      return true;
    }
    if (left < prefixEnds[2]) {
      const double inSpan = left - prefixEnds[1];
      if (!(inSpan < ends[1] || inSpan < wait)) return false;
      step = 1;
      into = inSpan;
      started = !(inSpan < wait);
      shown = true;
      return true;
    }
    step = 2;
    into = 0.0 + (left - prefixEnds[2]);
    started = true;
    shown = false;
    return true;
  }
};

// How many times a seek over many set a component's effects' targets without calling the effects, and the time of
// the last one.
struct SeekStamp {
  std::uint64_t seeks = 0;
  double t = 0;
};

// What an effect lays out for a seek over many (Game::seekTimeDriven): the rule of its state at a time, which the
// seek applies to the component it sets.
class SeekLayout {
 public:
  // A keyed place (or size) that a seek starts from the first key's value.
  virtual void keyedFromFirst(PositionComponent* target, bool size, const double* starts, const KeyedStep* steps,
                              std::size_t n) = 0;
  // Whether `target` shows.
  virtual void shownSpan(Component* target, const ShownSpan& span) = 0;

 protected:
  ~SeekLayout() = default;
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

  // A kind whose state at every time follows one of SeekLayout's rules, that sets its target through the setters
  // alone and never finishes, lays itself out and answers true. A seek may then set its target for a time without
  // calling it; the effect takes its own state at that time (settleAt) before it next uses it.
  virtual bool layOutSeek(SeekLayout& /*out*/) const { return false; }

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
  // Brings the effect's own state to the last seek that set its target without it; a kind that lays itself out
  // calls it before it reads its state, and noteSettled() when it sets all of it anew.
  void settleSought() {
    if (soughtBy_ && soughtBy_->seeks != settledAt_) {
      settledAt_ = soughtBy_->seeks;
      settleAt(soughtBy_->t);
    }
  }
  void noteSettled() {
    if (soughtBy_) settledAt_ = soughtBy_->seeks;
  }
  // Its state at t, which its layout's rule places, without touching the target.
  virtual void settleAt(double /*t*/) {}
  // Once, when the timing starts (after its delay).
  virtual void onStart() {}
  virtual void apply(double /*progress*/) {}
  virtual void onFinish() {}

 private:
  friend class SequenceEffect;
  friend class Game;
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
  // The seeks that may set its target without it, and how many of them its state has followed.
  std::shared_ptr<const SeekStamp> soughtBy_;
  std::uint64_t settledAt_ = 0;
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
