#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "veltra/platform/scene/effects.h"
#include "veltra/platform/scene/game.h"

namespace veltra::platform::scene {
namespace {

// Shows its target at progress exactly 1 and hides it otherwise, as visibility by cut time does.
class ShowAtEnd : public Effect {
 public:
  using Effect::Effect;
  std::vector<double> seen;

 protected:
  void apply(double progress) override {
    seen.push_back(progress);
    if (auto* t = target()) t->setVisible(progress == 1.0);
  }
};

class Gap : public Effect {
 public:
  using Effect::Effect;
};

struct Box : PositionComponent {};

struct EffectsTest : ::testing::Test {
  Game game{{100, 100}};
  std::shared_ptr<Box> box = std::make_shared<Box>();
  EffectsTest() {
    game.load();
    (void)game.world().add(box);
    game.update(0);
  }

  // Rebuilt from time zero, then one step by t: what a seek does.
  void seekVisibility(double start, double end, double t) {
    for (auto* e : box->childrenOfType<Effect>()) e->removeFromParent();
    auto seq = std::make_shared<SequenceEffect>(std::vector<std::shared_ptr<Effect>>{
        std::make_shared<ShowAtEnd>(EffectTiming::linear(start)),
        std::make_shared<Gap>(EffectTiming::delayed(end - start)),
        std::make_shared<ShowAtEnd>(EffectTiming::infiniteTiming())});
    seq->setRemoveOnFinish(false);
    seq->pause();
    (void)box->add(seq);
    game.pauseEngine();
    game.stepOnce(0);
    seq->resume();
    game.stepOnce(t);
    seq->pause();
    game.resumeEngine();
  }
};

TEST_F(EffectsTest, AVisibilitySequenceShowsOnTheHalfOpenSpanAfterOneStep) {
  struct Case {
    double start, end, t;
    bool visible;
  };
  for (auto c : {Case{2, 5, 1.999, false}, Case{2, 5, 2, true}, Case{2, 5, 4.9, true}, Case{2, 5, 5, false},
                 Case{2, 5, 5.1, false}, Case{2, 5, 60, false}, Case{0, 5, 0, true}, Case{0, 0, 0.5, false},
                 Case{0, 0, 0, false}}) {
    box->setVisible(true);
    seekVisibility(c.start, c.end, c.t);
    EXPECT_EQ(box->isVisible(), c.visible) << c.start << "-" << c.end << " at " << c.t;
  }
  // Rebuilding removed the old sequences: only the last one is left.
  game.update(0);
  EXPECT_EQ(box->childrenOfType<Effect>().size(), 1u);
}

TEST_F(EffectsTest, ASequenceCarriesTheOverflowThroughEveryStepThatFitsInOneUpdate) {
  struct Case {
    double dt;
    Vec2 position;
    std::size_t index;
  };
  for (auto c : {Case{0.5, {5, 0}, 0}, Case{1, {10, 0}, 1}, Case{1.5, {10, 5}, 1}, Case{2, {10, 10}, 2},
                 Case{9, {10, 10}, 2}}) {
    box->setPosition({0, 0});
    auto seq = std::make_shared<SequenceEffect>(std::vector<std::shared_ptr<Effect>>{
        std::make_shared<MoveToEffect>(Vec2{10, 0}, EffectTiming::linear(1)),
        std::make_shared<MoveToEffect>(Vec2{10, 10}, EffectTiming::linear(1))});
    seq->setRemoveOnFinish(false);
    (void)box->add(seq);
    game.update(0);
    game.update(c.dt);
    EXPECT_NEAR(box->position().x, c.position.x, 1e-9) << c.dt;
    EXPECT_NEAR(box->position().y, c.position.y, 1e-9) << c.dt;
    EXPECT_EQ(seq->currentIndex(), c.index) << c.dt;
    EXPECT_EQ(seq->isFinished(), c.index == 2);
    seq->removeFromParent();
    game.update(0);
  }
}

TEST_F(EffectsTest, ProgressReachesExactlyOneAtCompletionAndDelaysHoldItAtZero) {
  auto e = std::make_shared<ShowAtEnd>(EffectTiming::linear(0.1));
  (void)box->add(e);
  game.update(0);
  for (int i = 0; i < 4; ++i) game.update(0.03);  // sums that miss 0.1 by rounding
  ASSERT_FALSE(e->seen.empty());
  EXPECT_EQ(e->seen.back(), 1.0);
  for (std::size_t i = 0; i + 1 < e->seen.size(); ++i) EXPECT_LT(e->seen[i], 1.0);
  // Finished and removed at the next update by default.
  game.update(0);
  EXPECT_FALSE(e->isMounted());

  EffectTiming delayed = EffectTiming::delayed(2, 4);
  EXPECT_EQ(delayed.progressAt(1.9), 0);
  EXPECT_EQ(delayed.progressAt(3), 0.25);
  EXPECT_EQ(delayed.progressAt(6), 1);
  EXPECT_EQ(*delayed.end(), 6);
  EXPECT_FALSE(EffectTiming::infiniteTiming().end());
  EXPECT_EQ(EffectTiming::infiniteTiming().progressAt(1e9), 0);
}

TEST_F(EffectsTest, AKeptEffectStaysAfterFinishingAndSizeToReachesItsSize) {
  box->setSize({10, 10});
  auto e = std::make_shared<SizeToEffect>(Vec2{30, 50}, EffectTiming::linear(2));
  e->setRemoveOnFinish(false);
  (void)box->add(e);
  game.update(0);
  game.update(1);
  EXPECT_EQ(box->size(), Vec2(20, 30));
  game.update(5);
  game.update(0);
  EXPECT_EQ(box->size(), Vec2(30, 50));
  EXPECT_TRUE(e->isMounted());
  EXPECT_TRUE(e->isFinished());
}

TEST_F(EffectsTest, APausedStepHoldsItsSequenceAndAPausedEffectHoldsItself) {
  auto move = std::make_shared<MoveToEffect>(Vec2{10, 0}, EffectTiming::linear(1));
  auto seq = std::make_shared<SequenceEffect>(std::vector<std::shared_ptr<Effect>>{move});
  (void)box->add(seq);
  game.update(0);
  move->pause();
  game.update(0.5);
  EXPECT_EQ(box->position(), Vec2(0, 0));
  move->resume();
  seq->pause();
  game.update(0.5);
  EXPECT_EQ(box->position(), Vec2(0, 0));
  seq->resume();
  game.update(0.5);
  EXPECT_NEAR(box->position().x, 5, 1e-9);
  // The step is driven by its sequence only, never by the engine on its own.
  EXPECT_NEAR(move->elapsed(), 0.5, 1e-12);
}

TEST_F(EffectsTest, OneLargeStepEndsWhereManySmallStepsDo) {
  // Whole steps passed over in one update apply only their end state; the result must not differ.
  auto build = [] {
    auto seq = std::make_shared<SequenceEffect>(std::vector<std::shared_ptr<Effect>>{
        std::make_shared<Gap>(EffectTiming::delayed(1)), std::make_shared<MoveToEffect>(Vec2{10, 0}, EffectTiming::linear(1)),
        std::make_shared<SizeToEffect>(Vec2{5, 5}, EffectTiming::linear(0.5)),
        std::make_shared<MoveToEffect>(Vec2{10, 10}, EffectTiming::linear(2)),
        std::make_shared<MoveToEffect>(Vec2{0, 10}, EffectTiming::linear(1)),
        std::make_shared<ShowAtEnd>(EffectTiming::linear(0.25))});
    seq->setRemoveOnFinish(false);
    return seq;
  };
  for (double t : {0.5, 1.0, 1.5, 2.0, 2.25, 3.0, 4.5, 5.5, 5.75, 9.0}) {
    auto once = std::make_shared<Box>();
    auto often = std::make_shared<Box>();
    (void)game.world().add(once);
    (void)game.world().add(often);
    game.update(0);
    (void)once->add(build());
    (void)often->add(build());
    game.update(0);
    once->childrenOfType<SequenceEffect>()[0]->advance(t);
    auto small = often->childrenOfType<SequenceEffect>()[0];
    for (int i = 0; i < static_cast<int>(std::round(t / 0.25)); ++i) small->advance(0.25);
    EXPECT_NEAR(once->position().x, often->position().x, 1e-9) << t;
    EXPECT_NEAR(once->position().y, often->position().y, 1e-9) << t;
    EXPECT_EQ(once->size(), often->size()) << t;
    EXPECT_EQ(once->isVisible(), often->isVisible()) << t;
    once->removeFromParent();
    often->removeFromParent();
    game.update(0);
  }
}

TEST_F(EffectsTest, StepsNotYetRunArePassedOverLaterAsExactlyAsFromTheStart) {
  // A seek steps by zero first, then far ahead; any first part followed by the rest ends where small steps do.
  auto build = [] {
    std::vector<std::shared_ptr<Effect>> steps;
    for (int k = 0; k < 8; ++k) {
      steps.push_back(std::make_shared<MoveToEffect>(Vec2{10.0 * k, k % 2 ? 5.0 : 0.0}, EffectTiming::linear(k ? 0.5 : 0)));
      if (k == 3) steps.push_back(std::make_shared<SizeToEffect>(Vec2{4, 4}, EffectTiming::linear(0.25)));
      if (k == 5) steps.push_back(std::make_shared<Gap>(EffectTiming::delayed(0.5)));
    }
    steps.push_back(std::make_shared<ShowAtEnd>(EffectTiming::infiniteTiming()));
    auto seq = std::make_shared<SequenceEffect>(steps);
    seq->setRemoveOnFinish(false);
    return seq;
  };
  struct Case {
    double first, then;
  };
  for (const auto& c : std::vector<Case>{{0, 2.75}, {0, 0.25}, {0, 4.5}, {0.25, 1.5}, {0.75, 3.0}, {1.0, 0.5},
                                         {0, 9.0}, {2.0, 0}}) {
    auto once = std::make_shared<Box>();
    auto often = std::make_shared<Box>();
    (void)game.world().add(once);
    (void)game.world().add(often);
    game.update(0);
    (void)once->add(build());
    (void)often->add(build());
    game.update(0);
    auto two = once->childrenOfType<SequenceEffect>()[0];
    two->advance(c.first);
    two->advance(c.then);
    auto small = often->childrenOfType<SequenceEffect>()[0];
    for (int i = 0; i < static_cast<int>(std::round((c.first + c.then) / 0.25)); ++i) small->advance(0.25);
    EXPECT_NEAR(once->position().x, often->position().x, 1e-9) << c.first << " then " << c.then;
    EXPECT_NEAR(once->position().y, often->position().y, 1e-9) << c.first << " then " << c.then;
    EXPECT_EQ(once->size(), often->size()) << c.first << " then " << c.then;
    EXPECT_EQ(two->currentIndex(), small->currentIndex()) << c.first << " then " << c.then;
    // Replayed after a reset, the same two parts give the same place.
    auto at = once->position();
    once->setPosition({0, 0});
    once->setSize({0, 0});
    two->reset();
    two->advance(c.first);
    two->advance(c.then);
    EXPECT_NEAR(once->position().x, at.x, 1e-9) << "after a reset, " << c.first << " then " << c.then;
    EXPECT_NEAR(once->position().y, at.y, 1e-9) << "after a reset, " << c.first << " then " << c.then;
    once->removeFromParent();
    often->removeFromParent();
    game.update(0);
  }
}

TEST_F(EffectsTest, ResetReplaysASequenceFromItsStart) {
  auto seq = std::make_shared<SequenceEffect>(std::vector<std::shared_ptr<Effect>>{
      std::make_shared<MoveToEffect>(Vec2{10, 0}, EffectTiming::linear(1))});
  seq->setRemoveOnFinish(false);
  (void)box->add(seq);
  game.update(0);
  game.update(2);
  EXPECT_TRUE(seq->isFinished());
  box->setPosition({0, 0});
  seq->reset();
  game.update(0.5);
  EXPECT_NEAR(box->position().x, 5, 1e-9);
  EXPECT_FALSE(seq->isFinished());
}

// Counts its updates: a component with work of its own in every step.
struct Busy : PositionComponent {
  int updates = 0;
  void update(double /*dt*/) override { ++updates; }
};

// The update walk passes over whatever holds only paused effects without children. Whatever pauses, resumes,
// adds, removes and moves happen in between, a step must still move every mounted effect that is not paused by
// exactly its dt (and none other), and update every mounted component once.
TEST_F(EffectsTest, EveryStepMovesExactlyTheMountedEffectsNotPausedWhateverChangedBetweenSteps) {
  std::mt19937 random(71);
  std::vector<std::shared_ptr<Component>> nodes{box};
  std::vector<std::shared_ptr<Effect>> effects;
  std::vector<std::shared_ptr<Busy>> busy;
  auto pick = [&](auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)]; };
  auto isUnder = [](const Component* c, const Component* ancestor) {
    for (; c; c = c->parent()) {
      if (c == ancestor) return true;
    }
    return false;
  };
  auto mountedParent = [&]() -> std::shared_ptr<Component> {
    for (int tries = 0; tries < 20; ++tries) {
      auto p = pick(nodes);
      if (p->isMounted()) return p;
    }
    return box;
  };
  for (int i = 0; i < 6; ++i) {
    auto e = std::make_shared<Effect>(EffectTiming::infiniteTiming());
    e->pause();
    (void)box->add(e);
    effects.push_back(e);
    nodes.push_back(e);
  }
  game.update(0);
  const double dt = 0.25;
  int steps = 0;
  for (int round = 0; round < 400; ++round) {
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
      case 0:
      case 1:
      case 2:
        pick(effects)->pause();
        break;
      case 3:
      case 4:
      case 5:
        // A single effect resumed, even under a paused one.
        pick(effects)->setPausedTree(false);
        break;
      case 6: {
        auto e = std::make_shared<Effect>(EffectTiming::infiniteTiming());
        if (random() % 2) e->pause();
        (void)mountedParent()->add(e);
        effects.push_back(e);
        nodes.push_back(e);
        break;
      }
      case 7: {
        auto b = std::make_shared<Busy>();
        (void)mountedParent()->add(b);
        busy.push_back(b);
        nodes.push_back(b);
        break;
      }
      case 8: {
        auto n = pick(nodes);
        if (n != box) n->removeFromParent();
        break;
      }
      default: {
        // Moved to another parent at once (never under itself).
        auto n = pick(nodes);
        auto to = mountedParent();
        if (n != box && !isUnder(to.get(), n.get())) (void)to->add(n);
        break;
      }
    }
    if (round % 3 != 2) continue;
    std::vector<double> before;
    for (auto& e : effects) before.push_back(e->elapsed());
    std::vector<int> updatesBefore;
    for (auto& b : busy) updatesBefore.push_back(b->updates);
    game.update(dt);
    ++steps;
    for (std::size_t k = 0; k < effects.size(); ++k) {
      auto& e = effects[k];
      double expected = before[k] + (e->isMounted() && !e->isPaused() ? dt : 0);
      EXPECT_EQ(e->elapsed(), expected) << "effect " << k << " after step " << steps
                                        << (e->isPaused() ? " (paused)" : " (running)");
    }
    for (std::size_t k = 0; k < busy.size(); ++k) {
      EXPECT_EQ(busy[k]->updates, updatesBefore[k] + (busy[k]->isMounted() ? 1 : 0))
          << "component " << k << " after step " << steps;
    }
  }
  EXPECT_GT(steps, 100);
}

}  // namespace
}  // namespace veltra::platform::scene

namespace veltra::platform::scene {
namespace {

// A keyed place that lays itself out for a seek over many, counting how it is driven: its own state is the time it
// has run, its target's place the keyed rule at that time.
class LaidOutKeys : public Effect {
 public:
  explicit LaidOutKeys(const std::vector<std::pair<double, Vec2>>& keys) : Effect(EffectTiming::infiniteTiming()) {
    steps_.push_back({keys[0].first, keys[0].first, keys[0].second});
    starts_.push_back(0);
    for (std::size_t i = 1; i < keys.size(); ++i) {
      starts_.push_back(starts_.back() + steps_.back().end);
      double length = keys[i].first - keys[i - 1].first;
      steps_.push_back({length, length, keys[i].second});
    }
    setRemoveOnFinish(false);
  }
  Vec2 at(double t) const {
    std::size_t j;
    double into;
    if (!keyedStepAt(starts_.data(), steps_.data(), steps_.size(), std::max(0.0, t), j, into)) {
      return steps_.back().value;
    }
    return j == 0 ? steps_[0].value : keyedLegValue(steps_[j], steps_[j > 1 ? j - 1 : 0].value, into);
  }

  double ran = 0;
  int seeks = 0;
  int settles = 0;
  double settledTo = -1;

  EffectAdvance advanceBy(double dt) override {
    settleSought();
    ran += std::max(0.0, dt);
    if (auto* t = target()) t->setPosition(at(ran));
    return EffectAdvance::running();
  }
  void reset() override {
    noteSettled();
    ran = 0;
  }
  EffectAdvance seekFromStart(double t) override {
    ++seeks;
    noteSettled();
    ran = std::max(0.0, t);
    if (auto* target = this->target()) target->setPosition(at(ran));
    return EffectAdvance::running();
  }
  bool layOutSeek(SeekLayout& out) const override {
    out.keyedFromFirst(target(), false, starts_.data(), steps_.data(), steps_.size());
    return true;
  }

 protected:
  void settleAt(double t) override {
    ++settles;
    settledTo = t;
    ran = std::max(0.0, t);
  }

 private:
  std::vector<KeyedStep> steps_;
  std::vector<double> starts_;
};

// A component whose part of a seek is its effects' alone while it says so.
struct Driven : PositionComponent, TimeDriven {
  bool byEffects = true;
  int asked = 0;
  void rebuildEffects() override { (void)rebuildKeepingEffects(); }
  bool rebuildKeepingEffects() override {
    for (auto* e : childrenOfType<Effect>()) {
      e->reset();
      e->pause();
    }
    return true;
  }
  bool seeksByItsEffects() override {
    ++asked;
    return byEffects;
  }
  void pauseEffects() override {
    for (auto* e : childrenOfType<Effect>()) e->pause();
  }
  void resumeEffects() override {
    for (auto* e : childrenOfType<Effect>()) e->resume();
  }
  TimeDriven* timeDriven() override { return this; }
};

// A seek from the table leaves the bits that the steps' writes would: a write of an equal value keeps what is held,
// so a zero's sign depends on every write on the way, not on the last value alone.
TEST(FlatSeekTest, ASeekFromTheTableLeavesTheBitsTheWritesOnTheWayLeave) {
  struct Case {
    const char* what;
    Vec2 held;
    std::vector<std::pair<double, Vec2>> keys;
    double t;
    Vec2 expected;
    bool fromTable = true;
  };
  const Case cases[] = {
      {"the first key equals what is held but for the sign", {-0.0, 5}, {{0.5, {0.0, 5}}, {1.5, {10, 5}}}, 0.2,
       {-0.0, 5}},
      {"the key before the leg writes the other zero, the leg stands still", {-0.0, 5},
       {{0.5, {7, 5}}, {1.5, {0.0, 5}}, {2.5, {0.0, 5}}}, 2.0, {0.0, 5}},
      {"a leg away from the zero", {-0.0, 5}, {{0.5, {7, 5}}, {1.5, {0.0, 5}}, {2.5, {4, 5}}}, 2.0, {2, 5}},
      {"the first leg would start from the held zero, not the key's: left to the steps", {-0.0, 5},
       {{0.5, {0.0, 5}}, {1.5, {10, 5}}}, 1.0, {5, 5}, false},
      {"the first leg from a key other than what is held", {3, 5}, {{0.5, {0.0, 5}}, {1.5, {10, 5}}}, 1.0, {5, 5}},
      {"a leg back onto the held value's other zero", {-0.0, 5}, {{0.5, {8, 5}}, {1.5, {0.0, 5}}}, 1.0, {4, 5}},
      {"a later leg from a key equal to the first, beside a held zero: left to the steps", {-0.0, 5},
       {{0.5, {0.0, 5}}, {1.5, {10, 5}}, {2.5, {0.0, 5}}, {3.5, {4, 5}}}, 3.0, {2, 5}, false},
      {"a later leg from a key equal to the first", {3, 5},
       {{0.5, {0.0, 5}}, {1.5, {10, 5}}, {2.5, {0.0, 5}}, {3.5, {4, 5}}}, 3.0, {2, 5}},
  };
  for (const auto& c : cases) {
    Game game({100, 100});
    game.load();
    auto driven = std::make_shared<Driven>();
    auto keys = std::make_shared<LaidOutKeys>(c.keys);
    keys->pause();
    (void)driven->add(keys);
    (void)game.world().add(driven);
    game.update(0);
    driven->setPosition(c.held);
    game.seekTimeDriven(c.t, true);
    EXPECT_EQ(keys->seeks, c.fromTable ? 0 : 1) << c.what;
    EXPECT_EQ(driven->position(), c.expected) << c.what;
    EXPECT_EQ(std::signbit(driven->position().x), std::signbit(c.expected.x)) << c.what;
  }
}

// Components whose keys share their times (or some of them) are set from the table each by its own keys: what one
// search found is taken for another only where the times are the same numbers, over as many keys.
TEST(FlatSeekTest, KeysAtTheSameTimesOrNotEachPlaceTheirOwnComponent) {
  using Keys = std::vector<std::pair<double, Vec2>>;
  const Keys tracks[] = {
      {{0.5, {10, 0}}, {1.5, {30, 10}}, {3.0, {0, 40}}},
      {{0.5, {-4, 2}}, {1.5, {8, 8}}, {3.0, {16, -2}}},   // the same times, other places
      {{0.5, {1, 1}}, {1.5, {2, 2}}},                     // the first times only, fewer keys
      {{0.5, {5, 5}}, {1.5, {6, 6}}, {3.0, {7, 7}}, {4.0, {9, 1}}},  // the same and one more
      {{0.25, {3, 0}}, {2.0, {3, 9}}, {3.5, {0, 0}}},     // other times
      {{0.5, {10, 0}}, {1.5, {30, 10}}, {3.0, {0, 40}}},  // the first again, times and places
  };
  Game game({100, 100});
  game.load();
  std::vector<std::shared_ptr<Driven>> driven;
  std::vector<std::shared_ptr<LaidOutKeys>> keys;
  for (const auto& track : tracks) {
    driven.push_back(std::make_shared<Driven>());
    keys.push_back(std::make_shared<LaidOutKeys>(track));
    keys.back()->pause();
    (void)driven.back()->add(keys.back());
    (void)game.world().add(driven.back());
  }
  game.update(0);
  std::vector<int> stepped(driven.size(), 0);
  for (double t : {0.0, 0.3, 0.7, 1.0, 1.7, 2.2, 2.9, 3.2, 3.7, 0.6, 0.3, 0.3}) {
    game.seekTimeDriven(t, true);
    for (std::size_t k = 0; k < driven.size(); ++k) {
      EXPECT_EQ(driven[k]->position(), keys[k]->at(t)) << "track " << k << " at " << t;
      // Past its last key a track is settled by the steps; before it, by the table alone.
      if (!(t < tracks[k].back().first)) ++stepped[k];
      EXPECT_EQ(keys[k]->seeks, stepped[k]) << "track " << k << " at " << t;
    }
  }
  EXPECT_GT(stepped[2], 0);
  EXPECT_EQ(stepped[3], 0);
}

TEST(FlatSeekTest, AnEffectThatLaysItselfOutIsSetWithoutACallUntilSomethingNeedsItAndSettlesWhenNextUsed) {
  Game game({100, 100});
  game.load();
  auto driven = std::make_shared<Driven>();
  auto keys = std::make_shared<LaidOutKeys>(
      std::vector<std::pair<double, Vec2>>{{0.5, {10, 0}}, {1.5, {30, 10}}, {3.0, {0, 40}}});
  keys->pause();
  (void)driven->add(keys);
  (void)game.world().add(driven);
  game.update(0);
  int heard = 0;
  ListenerId listener = 0;
  struct Step {
    const char* what;
    std::function<void()> before;
    double t;
    bool flat;       // set from the table, the effect not called
    int askedAfter;  // how often the component was asked whether its effects alone seek it
  };
  const Step steps[] = {
      {"the first seek lays it out", [] {}, 1.0, true, 1},
      {"another time, the table kept", [] {}, 2.2, true, 1},
      {"effects playing", [&] { game.resumeTimeDriven(); }, 1.2, false, 1},
      {"paused again", [] {}, 0.2, true, 1},
      {"someone listens", [&] { listener = driven->addPositionListener([&] { ++heard; }); }, 0.7, false, 1},
      {"nobody listens", [&] { driven->removePositionListener(listener); }, 1.7, true, 1},
      {"a timeline changed", [] { TimeDriven::noteTimelineChange(); }, 0.9, true, 2},
      {"it declines",
       [&] {
         driven->byEffects = false;
         TimeDriven::noteTimelineChange();
       },
       2.6, false, 3},
      {"it agrees again",
       [&] {
         driven->byEffects = true;
         TimeDriven::noteTimelineChange();
       },
       1.4, true, 4},
      {"past the last key, which only the steps settle", [] {}, 5.0, false, 4},
      {"back inside", [] {}, 2.8, true, 4},
  };
  int seeks = 0;
  for (const auto& step : steps) {
    step.before();
    int heardBefore = heard;
    game.seekTimeDriven(step.t, true);
    seeks += step.flat ? 0 : 1;
    EXPECT_EQ(keys->seeks, seeks) << step.what;
    EXPECT_EQ(driven->position(), keys->at(step.t)) << step.what;
    EXPECT_EQ(driven->asked, step.askedAfter) << step.what;
    EXPECT_TRUE(keys->isPaused()) << step.what;
    if (std::string(step.what) == "someone listens") {
      EXPECT_EQ(heard, heardBefore + 1);
    }
  }
  ASSERT_EQ(heard, 1);

  // Played on after a seek from the table: the effect first takes its state at that seek's time, once.
  int settles = keys->settles;
  game.seekTimeDriven(2.0, false);
  EXPECT_EQ(keys->seeks, seeks);
  game.stepOnce(0.25);
  EXPECT_EQ(keys->settles, settles + 1);
  EXPECT_EQ(keys->settledTo, 2.0);
  EXPECT_EQ(keys->ran, 2.25);
  EXPECT_EQ(driven->position(), keys->at(2.25));
  game.stepOnce(0.25);
  EXPECT_EQ(keys->settles, settles + 1);

  // The tree changes after a seek from the table: the new table takes the effect from where that seek left it.
  game.seekTimeDriven(1.1, true);
  EXPECT_EQ(keys->seeks, seeks + 1);  // it was playing
  game.seekTimeDriven(1.3, true);
  EXPECT_EQ(keys->seeks, seeks + 1);
  auto sibling = std::make_shared<Driven>();
  (void)game.world().add(sibling);
  game.update(0);
  settles = keys->settles;
  game.seekTimeDriven(2.4, true);
  EXPECT_EQ(keys->seeks, seeks + 1);
  EXPECT_EQ(keys->settles, settles + 1);
  EXPECT_EQ(keys->settledTo, 1.3);
  EXPECT_EQ(driven->position(), keys->at(2.4));

  // Taken out of the scene before it was used again: its state is still the last seek's.
  driven->removeFromParent();
  game.update(0);
  ASSERT_FALSE(keys->isMounted());
  keys->advanceBy(0.5);
  EXPECT_EQ(keys->settledTo, 2.4);
  EXPECT_EQ(keys->ran, 2.9);
}

}  // namespace
}  // namespace veltra::platform::scene
