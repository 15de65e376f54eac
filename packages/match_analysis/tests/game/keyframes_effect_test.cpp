// The compact playback effects against the sequences they stand for (a wait and one move per leg; a visibility
// effect by the start, a wait and an endless one): the same positions, sizes and visibility, to the last bit, for
// seeks from the start, steady frames, long jumps, rewinds, and a target moved by hand while a leg runs.

#include <cmath>

#include "annotate_video_cut/game/effects/effects.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

namespace sc = platform::scene;
using testing::GameFixture;

struct KeyframesEffectTest : GameFixture {
  using Keys = std::vector<std::pair<double, Vec2>>;
  // The effects as they were built before: a wait until the first keyframe, then one move (or resize) per leg.
  static std::shared_ptr<sc::Effect> asSequence(KeyframesEffect::Property property, const Keys& keys) {
    std::vector<std::shared_ptr<sc::Effect>> steps{GapEffect::byDelay(keys.front().first)};
    for (std::size_t i = 1; i < keys.size(); ++i) {
      auto timing = sc::EffectTiming::linear(keys[i].first - keys[i - 1].first);
      if (property == KeyframesEffect::Property::position) {
        steps.push_back(std::make_shared<sc::MoveToEffect>(keys[i].second, timing));
      } else {
        steps.push_back(std::make_shared<sc::SizeToEffect>(keys[i].second, timing));
      }
    }
    return std::make_shared<sc::SequenceEffect>(std::move(steps));
  }
  // Mounted with the effect paused.
  std::shared_ptr<sc::PositionComponent> mounted(Vec2 start, std::shared_ptr<sc::Effect> effect) {
    auto c = std::make_shared<sc::PositionComponent>();
    c->setPosition(start);
    c->setSize(start);
    (void)game->world().add(c);
    game->stepOnce(0);
    effect->setRemoveOnFinish(false);
    effect->pause();
    (void)c->add(effect);
    game->stepOnce(0);
    return c;
  }
};

TEST_F(KeyframesEffectTest, PlaysExactlyAsTheSequenceOfMovesItReplaces) {
  // Keyed from a later moment; from zero (the wait then takes no time) with legs of many lengths; and with a
  // hundred keyframes.
  Keys many;
  for (int i = 0; i < 101; ++i) {
    many.push_back({0.05 * i + (i % 3) * 0.013, {std::sin(i) * 100, i * 2.5}});
  }
  const std::vector<Keys> keySets{
      {{0.7, {10, 20}}, {1.3, {100, -40}}, {2.0, {100, -40}}, {2.9, {-3.3, 1e6}}, {10.1, {0.1, 0.2}}},
      {{0, {1, 1}}, {0.001, {2, 3}}, {0.5, {40, -8}}, {1.3, {41, -8}}, {1.9, {0, 0}}, {2.2, {5, 5}}, {3.3, {-9, 12}},
       {4.0, {3, 3}}, {9.0, {70, 70}}},
      many};
  struct Run {
    const char* name;
    std::vector<double> steps;  // the frames' lengths
    std::optional<std::size_t> rewindAfter;
    std::optional<std::size_t> movedByHandAfter;
  };
  const std::vector<Run> runs{
      {"a seek into the middle of a leg", {1.9}, {}, {}},
      {"a seek onto a keyframe, then frames", {1.3, 0.016, 0.016, 0.7}, {}, {}},
      {"a seek before the first keyframe, then through it", {0.5, 0.2, 0.3}, {}, {}},
      {"steady frames through every leg", std::vector<double>(700, 1.0 / 60), {}, {}},
      {"a jump across three legs from the middle of one", {1.0, 2.5, 0.1}, {}, {}},
      {"past the end and on", {11, 1, 0}, {}, {}},
      {"rewound, then sought again", {3.3, 0.4, 2.1, 0.01}, std::size_t{1}, {}},
      {"moved by hand while a leg runs", {2.2, 0.1, 0.3, 0.5}, {}, std::size_t{1}},
      {"zero frames", {0, 0, 1.31, 0}, {}, {}},
  };
  for (std::size_t set = 0; set < keySets.size(); ++set) {
    const Keys& keys = keySets[set];
    for (auto property : {KeyframesEffect::Property::position, KeyframesEffect::Property::size}) {
      for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run.name) + (property == KeyframesEffect::Property::size ? " (size)" : " (position)") +
                     ", keys " + std::to_string(set));
        auto compact = std::make_shared<KeyframesEffect>(property, keys);
        auto sequence = asSequence(property, keys);
        // Both start together, from the start.
        auto a = mounted({5, 5}, compact);
        auto b = mounted({5, 5}, sequence);
        compact->resume();
        sequence->resume();
        for (std::size_t i = 0; i < run.steps.size(); ++i) {
          game->stepOnce(run.steps[i]);
          ASSERT_EQ(a->position(), b->position()) << "after frame " << i;
          ASSERT_EQ(a->size(), b->size()) << "after frame " << i;
          if (run.rewindAfter == i) {
            compact->reset();
            sequence->reset();
          }
          if (run.movedByHandAfter == i) {
            a->setPosition({7, 7});
            b->setPosition({7, 7});
            a->setSize({7, 7});
            b->setSize({7, 7});
          }
        }
        a->removeFromParent();
        b->removeFromParent();
        game->stepOnce(0);
      }
    }
  }
}

TEST_F(KeyframesEffectTest, ShowsTheAnnotationExactlyAsTheSequenceOfVisibilityStepsItReplaces) {
  const std::vector<std::vector<double>> runs{
      {1.9}, {1.0, 0.016, 2.0, 0.7}, {0.5, 0.2, 0.3, 2.0, 5.0}, std::vector<double>(400, 1.0 / 60), {3.0}, {0, 0, 0},
      {7, 1},
  };
  const std::vector<std::pair<double, double>> spans{{1.0, 2.0}, {0, 3}, {2.5, 0}, {0, 0}, {0.3, 1e9}};
  std::uint64_t id = 1;
  for (auto [start, length] : spans) {
    for (std::size_t r = 0; r < runs.size(); ++r) {
      SCOPED_TRACE("span " + std::to_string(start) + " + " + std::to_string(length) + ", run " + std::to_string(r));
      auto a = arrow(id++, {10, 10}, {50, 0}, start, start + length);
      auto b = arrow(id++, {10, 10}, {50, 0}, start, start + length);
      addAndMount(a);
      addAndMount(b);
      for (auto& c : {a, b}) {
        for (auto* e : c->childrenOfType<sc::Effect>()) e->removeFromParent();
      }
      game->stepOnce(0);
      auto compact = std::make_shared<VisibilitySpanEffect>(start, length);
      auto sequence = std::make_shared<sc::SequenceEffect>(std::vector<std::shared_ptr<sc::Effect>>{
          VisibilityEffect::by(start), GapEffect::byDelay(length), VisibilityEffect::infinite()});
      for (auto [c, e] : {std::pair{a, std::static_pointer_cast<sc::Effect>(compact)}, std::pair{b, std::static_pointer_cast<sc::Effect>(sequence)}}) {
        e->setRemoveOnFinish(false);
        e->pause();
        (void)c->add(e);
      }
      game->stepOnce(0);
      compact->resume();
      sequence->resume();
      for (std::size_t i = 0; i < runs[r].size(); ++i) {
        game->stepOnce(runs[r][i]);
        ASSERT_EQ(a->isVisible(), b->isVisible()) << "after frame " << i;
        if (i == 1) {
          compact->reset();
          sequence->reset();
        }
      }
      game->removeAnnotationById(a->id());
      game->removeAnnotationById(b->id());
      game->stepOnce(0);
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
