// The compact playback effects against the sequences they stand for (a wait and one move per leg; a visibility
// effect by the start, a wait and an endless one): the same positions, sizes and visibility, to the last bit, for
// seeks from the start, steady frames, long jumps, rewinds, and a target moved by hand while a leg runs. Their
// states at a time against a reset and one advance.

#include <bit>
#include <cmath>
#include <limits>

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
  // Two arrows shown over the span, mounted with the effects they were built with taken off.
  std::pair<std::shared_ptr<Arrow>, std::shared_ptr<Arrow>> twoBareArrows(std::uint64_t& id, double start,
                                                                     double length) {
    auto a = arrow(id++, {10, 10}, {50, 0}, start, start + length);
    auto b = arrow(id++, {10, 10}, {50, 0}, start, start + length);
    addAndMount(a);
    addAndMount(b);
    for (auto& c : {a, b}) {
      for (auto* e : c->childrenOfType<sc::Effect>()) e->removeFromParent();
    }
    game->stepOnce(0);
    return {a, b};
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
      auto [a, b] = twoBareArrows(id, start, length);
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


// Times around every place where a step ends: the moments themselves, the effects' own sums of the steps'
// lengths (which rounding sets apart from the moments), their neighbours, between them, and far before and after.
std::vector<double> timesAround(const std::vector<double>& moments) {
  std::vector<double> out{-1, 0, 1e9};
  double sum = 0, previous = moments.front();
  for (std::size_t i = 0; i < moments.size(); ++i) {
    sum += i == 0 ? std::max(0.0, moments[0]) : moments[i] - previous;
    previous = moments[i];
    for (double at : {moments[i], sum}) {
      out.push_back(at);
      out.push_back(std::nextafter(at, -1e300));
      out.push_back(std::nextafter(at, 1e300));
    }
    if (i + 1 < moments.size()) out.push_back((moments[i] + moments[i + 1]) / 2);
  }
  out.push_back(moments.back() + 5);
  return out;
}

TEST_F(KeyframesEffectTest, AKeyedStateAtATimeIsWhereAResetAndOneAdvanceLeaveIt) {
  const std::vector<Keys> keySets{
      {{0.7, {10, 20}}, {1.3, {100, -40}}, {2.0, {100, -40}}, {2.9, {-3.3, 1e6}}, {10.1, {0.1, 0.2}}},
      {{0, {1, 1}}, {0.001, {2, 3}}, {0.1, {40, -8}}, {0.2, {41, -8}}, {0.3, {0, 0}}, {0.7, {5, 5}}},
      {{0.1, {-0.0, 0}}, {0.2, {0, -0.0}}, {0.30000000000000004, {3, 3}}},
  };
  // Where each effect stood before (as built; after an advance past its end; in the middle), and frames after.
  const std::vector<double> before{0, 50, 1.05};
  const std::vector<double> frames{0.016, 0.3, 0, 1.1, 4};
  for (std::size_t set = 0; set < keySets.size(); ++set) {
    const Keys& keys = keySets[set];
    std::vector<double> moments;
    for (auto& k : keys) moments.push_back(k.first);
    for (auto origin : {KeyframesEffect::Origin::asFound, KeyframesEffect::Origin::firstKeyframe}) {
      for (auto property : {KeyframesEffect::Property::position, KeyframesEffect::Property::size}) {
        for (double t : timesAround(moments)) {
          for (double earlier : before) {
            SCOPED_TRACE("keys " + std::to_string(set) + (origin == KeyframesEffect::Origin::asFound ? " as found" : " from the first") +
                         (property == KeyframesEffect::Property::size ? " (size)" : " (position)") + " at " +
                         std::to_string(t) + " after " + std::to_string(earlier));
            auto sought = std::make_shared<KeyframesEffect>(property, keys, origin);
            auto stepped = std::make_shared<KeyframesEffect>(property, keys, origin);
            auto a = mounted({5, 5}, sought);
            auto b = mounted({5, 5}, stepped);
            for (auto& e : {sought, stepped}) (void)e->advanceBy(earlier);
            // Moved elsewhere by hand before the seek; an effect that starts from the first keyframe finds its
            // owner's rewind there on the way of the steps.
            for (auto& c : {a, b}) {
              c->setPosition({-7, 9});
              c->setSize({-7, 9});
            }
            if (origin == KeyframesEffect::Origin::firstKeyframe) {
              if (property == KeyframesEffect::Property::position) {
                b->setPosition(keys.front().second);
              } else {
                b->setSize(keys.front().second);
              }
            }
            auto direct = sought->seekFromStart(t);
            stepped->reset();
            auto steps = stepped->advanceBy(t);
            ASSERT_EQ(direct.completed, steps.completed);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(direct.rest), std::bit_cast<std::uint64_t>(steps.rest));
            auto same = [&](const char* when) {
              for (auto [x, y] : {std::pair{a->position(), b->position()}, std::pair{a->size(), b->size()}}) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(x.x), std::bit_cast<std::uint64_t>(y.x)) << when;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(x.y), std::bit_cast<std::uint64_t>(y.y)) << when;
              }
            };
            same("after the seek");
            sought->resume();
            stepped->resume();
            for (double f : frames) {
              game->stepOnce(f);
              same("a frame on");
            }
            a->removeFromParent();
            b->removeFromParent();
            game->stepOnce(0);
          }
        }
      }
    }
  }
}

TEST_F(KeyframesEffectTest, AVisibilityStateAtATimeIsWhereAResetAndOneAdvanceLeaveIt) {
  const std::vector<std::pair<double, double>> spans{{1.0, 2.0}, {0, 3}, {2.5, 0}, {0, 0}, {0.1, 0.2}, {0.3, 1e9}};
  const std::vector<double> before{0, 1e10, 1.05};
  const std::vector<double> frames{0.016, 0.3, 0, 1.1, 4};
  std::uint64_t id = 1;
  for (auto [start, length] : spans) {
    for (double t : timesAround({start, start + length})) {
      for (double earlier : before) {
        SCOPED_TRACE("span " + std::to_string(start) + " + " + std::to_string(length) + " at " + std::to_string(t) +
                     " after " + std::to_string(earlier));
        auto [a, b] = twoBareArrows(id, start, length);
        auto sought = std::make_shared<VisibilitySpanEffect>(start, length);
        auto stepped = std::make_shared<VisibilitySpanEffect>(start, length);
        for (auto [c, e] : {std::pair{a, sought}, std::pair{b, stepped}}) {
          e->setRemoveOnFinish(false);
          e->pause();
          (void)c->add(e);
        }
        game->stepOnce(0);
        for (auto& e : {sought, stepped}) (void)e->advanceBy(earlier);
        // Shown or hidden by hand before the seek: the state at the time decides alone.
        a->setVisible(id % 2 == 0);
        b->setVisible(id % 2 == 0);
        auto direct = sought->seekFromStart(t);
        stepped->reset();
        auto steps = stepped->advanceBy(t);
        ASSERT_EQ(direct.completed, steps.completed);
        ASSERT_EQ(a->isVisible(), b->isVisible()) << "after the seek";
        sought->resume();
        stepped->resume();
        for (double f : frames) {
          game->stepOnce(f);
          ASSERT_EQ(a->isVisible(), b->isVisible()) << "a frame on";
        }
        game->removeAnnotationById(a->id());
        game->removeAnnotationById(b->id());
        game->stepOnce(0);
      }
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
