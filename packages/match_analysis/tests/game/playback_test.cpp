#include <gtest/gtest.h>

#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;

struct PlaybackTest : GameFixture {};

TEST_F(PlaybackTest, AnAnnotationShowsFromItsStartUntilBeforeItsEndWhateverWasPlayedBefore) {
  auto a = arrow(1, {100, 100}, {100, 0}, 2, 5);
  addAndMount(a);
  struct Case {
    double t;
    bool visible;
  };
  // In an order that jumps back and forth: a seek never depends on what came before.
  for (auto c : {Case{60, false}, Case{1.999, false}, Case{2, true}, Case{4.9, true}, Case{5, false},
                 Case{5.1, false}, Case{2, true}, Case{0, false}}) {
    seek(c.t);
    EXPECT_EQ(a->isVisible(), c.visible) << c.t;
  }
  auto zero = arrow(2, {0, 0}, {10, 0}, 0, 0);
  addAndMount(zero);
  seek(0.5);
  EXPECT_FALSE(zero->isVisible());
}

TEST_F(PlaybackTest, KeyframesMoveThePositionLinearlyAndASeekRebuildsFromTheInitialState) {
  auto a = arrow(1, {0, 0}, {50, 0}, 0, 100);
  a->keyframedProperties()[0]->resetTo(1.0);
  a->keyframedProperties()[0]->addOrUpdateKeyframe({10, 0}, 3.0);
  a->keyframedProperties()[0]->addOrUpdateKeyframe({10, 20}, 5.0);
  addAndMount(a);
  struct Case {
    double t;
    Vec2 position;
  };
  for (auto c : {Case{0.5, {0, 0}}, Case{1, {0, 0}}, Case{2, {5, 0}}, Case{3, {10, 0}}, Case{4, {10, 10}},
                 Case{10, {10, 20}}, Case{2, {5, 0}}}) {
    seek(c.t);
    EXPECT_NEAR(a->position().x, c.position.x, 1e-9) << c.t;
    EXPECT_NEAR(a->position().y, c.position.y, 1e-9) << c.t;
  }
  // A rebuild alone puts it back at its first keyframe until the next seek.
  a->rebuildEffects();
  EXPECT_EQ(a->position(), Vec2(0, 0));
}

TEST_F(PlaybackTest, ASeekLeavesEffectsPausedAndTheEngineRunningAndResumePlaysThem) {
  auto a = arrow(1, {0, 0}, {50, 0}, 0, 100);
  a->keyframedProperties()[0]->addOrUpdateKeyframe({100, 0}, 10.0);
  addAndMount(a);
  seek(1);
  EXPECT_NEAR(a->position().x, 10, 1e-9);
  EXPECT_FALSE(game->isEnginePaused());
  game->tick(1);
  EXPECT_NEAR(a->position().x, 10, 1e-9);  // paused: the frame moves nothing, nested moves included
  GamePlayback(*game).resume();
  game->tick(1);
  EXPECT_NEAR(a->position().x, 20, 1e-9);
  // The export's form: effects running, engine held.
  GamePlayback(*game).seekTo(toDuration(5), false, true);
  EXPECT_TRUE(game->isEnginePaused());
  EXPECT_NEAR(a->position().x, 50, 1e-9);
  game->stepOnce(1);
  EXPECT_NEAR(a->position().x, 60, 1e-9);
}

TEST_F(PlaybackTest, EverySeekReachesTheAnnotationsTheSceneHoldsNow) {
  // Moving from x 0 to x 100 over ten seconds: a seek to t puts it at 10 t.
  auto keyed = [&](std::uint64_t id) {
    auto a = arrow(id, {0, 0}, {50, 0}, 0, 100);
    a->keyframedProperties()[0]->addOrUpdateKeyframe({100, 0}, 10.0);
    return a;
  };
  // Forward, then back (only a rewound annotation gets there), then a frame (a sought one stays paused).
  auto expectSought = [&](const std::vector<std::shared_ptr<Arrow>>& all, double t, const char* after) {
    for (double at : {t, t - 0.5}) {
      seek(at);
      for (auto& x : all) EXPECT_NEAR(x->position().x, 10 * at, 1e-9) << after << ", " << x->name() << " at " << at;
    }
    game->tick(1);
    for (auto& x : all) EXPECT_NEAR(x->position().x, 10 * (t - 0.5), 1e-9) << after << ", " << x->name() << " held";
  };
  auto a = keyed(1);
  addAndMount(a);
  expectSought({a}, 1, "the first");
  auto b = keyed(2);
  addAndMount(b);
  expectSought({a, b}, 2, "added after a seek");
  std::weak_ptr<Arrow> gone = b;
  game->removeAnnotationById(b->id());
  b.reset();
  game->stepOnce(0);
  ASSERT_TRUE(gone.expired());
  // A seek that reached the freed annotation would fail in the sanitizer build.
  expectSought({a}, 3, "one removed");
  auto c = keyed(3);
  (void)game->addAnnotation(c);
  expectSought({a, c}, 4, "mounted by the seek itself");
  // Reordered, and keyed anew: the next seek follows both.
  game->applyDrawRanks({{a->id(), 5}, {c->id(), 1}});
  a->keyframedProperties()[0]->addOrUpdateKeyframe({0, 50}, 10.0);
  seek(5);
  EXPECT_NEAR(a->position().x, 0, 1e-9);
  EXPECT_NEAR(a->position().y, 25, 1e-9);
  EXPECT_NEAR(c->position().x, 50, 1e-9);
}

TEST_F(PlaybackTest, TheExportsStateChangeSetsEveryAnnotationRecording) {
  auto a = arrow(1, {0, 0}, {50, 0});
  auto b = arrow(2, {0, 0}, {50, 0});
  addAndMount(a);
  addAndMount(b);
  b->setState(AnnotationState::recording);
  GamePlayback(*game).changeAnnotationsState();
  EXPECT_EQ(a->state(), AnnotationState::recording);
  EXPECT_EQ(b->state(), AnnotationState::recording);
}

TEST_F(PlaybackTest, TimesKeepKeyframeMomentsAndARebasedCreationKeepsItsLength) {
  auto a = arrow(1, {0, 0}, {50, 0}, 2, 6);
  a->keyframedProperties()[0]->addOrUpdateKeyframe({30, 0}, 3.0);
  a->setAnnotationTime(toDuration(4), toDuration(6));
  EXPECT_EQ(a->startAt(), 4);
  EXPECT_TRUE(a->keyframedProperties()[0]->getKeyframe(3.0));

  auto b = arrow(2, {7, 7}, {50, 0}, 1, 6);
  b->rebaseCreationMoment(toDuration(1.0005));
  EXPECT_EQ(b->startAt(), 1);
  b->rebaseCreationMoment(toDuration(3.2));
  EXPECT_DOUBLE_EQ(b->startAt(), 3.2);
  EXPECT_DOUBLE_EQ(b->endAt(), 8.2);
  ASSERT_EQ(b->keyframedProperties()[0]->keyframes().size(), 1u);
  EXPECT_EQ(b->keyframedProperties()[0]->initialMoment(), 3.2);
  EXPECT_EQ(b->keyframedProperties()[0]->initialValue(), Vec2(7, 7));

  auto row = b->toAnnotation(Tsid(9), 3);
  b->setAnnotationTime(toDuration(1.2346), toDuration(2));
  row = b->toAnnotation(Tsid(9), 3);
  EXPECT_EQ(row.startDuration, std::chrono::milliseconds(1235));
  EXPECT_EQ(row.endDuration, std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace veltra::match_analysis::game
