#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;

struct PlaybackTest : GameFixture {
  // A second game of the same size, loaded, to compare a seek with; its reports go to its own record.
  testing::Reports otherReports;
  Duration otherPosition{0};
  std::unique_ptr<AnalysisGame> otherGame() {
    auto g = std::make_unique<AnalysisGame>(Vec2{1920, 1080}, testing::recordingCallbacks(otherReports, otherPosition));
    g->load();
    return g;
  }
};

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

// Everything a seek leaves behind, component by component in drawing order: places, sizes, visibility, order and
// each effect's progress and pause.
std::vector<std::string> sceneState(const scene::Component& root) {
  std::vector<std::string> out;
  auto walk = [&](auto& self, const scene::Component& c, const std::string& path) -> void {
    int i = 0;
    for (auto& child : c.children()) {
      std::string at = path + "/" + std::to_string(i++);
      char line[256];
      if (child->isEffect()) {
        auto* e = static_cast<const scene::Effect*>(child.get());
        std::snprintf(line, sizeof line, "%s effect elapsed %.17g paused %d finished %d", at.c_str(), e->elapsed(),
                      e->isPaused(), e->isFinished());
      } else if (auto* p = dynamic_cast<const scene::PositionComponent*>(child.get())) {
        std::snprintf(line, sizeof line, "%s at %.17g,%.17g size %.17g,%.17g shown %d priority %d", at.c_str(),
                      p->position().x, p->position().y, p->size().x, p->size().y, p->isVisible(), p->priority());
      } else {
        std::snprintf(line, sizeof line, "%s shown %d", at.c_str(), child->isVisible());
      }
      out.emplace_back(line);
      self(self, *child, at);
    }
  };
  walk(walk, root, "");
  return out;
}

// What the playback drives: the annotations and the components nested in them that own effects (rings).
std::vector<PlaybackComponent*> drivenComponents(AnalysisGame& g) {
  std::vector<PlaybackComponent*> out;
  auto walk = [&](auto& self, scene::Component& c) -> void {
    for (auto& child : c.children()) {
      if (child->isEffect()) continue;
      if (auto* p = child->timeDriven()) out.push_back(p);
      self(self, *child);
    }
  };
  walk(walk, g.world());
  return out;
}

// The seek as each driven component does it for itself: every one rewound, a step at zero, every one resumed,
// the step to the time, every one paused.
void seekOneByOne(AnalysisGame& g, double t, bool keepPaused, bool keepEnginePaused) {
  g.pauseEngine();
  for (auto* p : drivenComponents(g)) p->rebuildEffects();
  g.stepOnce(0);
  for (auto* p : drivenComponents(g)) p->resumeEffects();
  g.stepOnce(t);
  if (keepPaused) {
    for (auto* p : drivenComponents(g)) p->pauseEffects();
  }
  if (!keepEnginePaused) g.resumeEngine();
}

TEST_F(PlaybackTest, ASeekLeavesTheStateOfEveryComponentRewoundResumedAndPausedOneByOne) {
  auto otherOwned = otherGame();
  AnalysisGame& other = *otherOwned;
  other.setCanvasSize({1920, 1080});
  // The same varied scene in both: keyed arrows over different spans (one of none, one starting late), a keyed
  // quadrilateral, a connector whose rings are keyed on their own, and draw ranks that reorder them.
  auto build = [&](AnalysisGame& g) {
    std::vector<std::shared_ptr<GameAnnotation>> all;
    for (int i = 0; i < 6; ++i) {
      double start = i == 5 ? 7 : 0.5 * i, end = i == 4 ? start : start + 3 + i;
      auto a = Arrow::init("arrow", Tsid(i + 1), start, end, g.annotationsRatio());
      auto* keys = a->keyframedProperties()[0];
      keys->addOrUpdateKeyframe({10.0 * i, 0}, start);
      for (int k = 1; k <= i; ++k) keys->addOrUpdateKeyframe({10.0 * i + 7 * k, 3.0 * k}, start + 0.75 * k);
      a->setP2({40, 10});
      all.push_back(a);
    }
    auto q = Quadrilateral::init("quad", Tsid(20), 1, 9, g.annotationsRatio());
    Json m = q->metadataToJson();
    m["p2"] = Vector2JsonConverter::toJson({80, 0});
    m["p3"] = Vector2JsonConverter::toJson({0, 40});
    m["p4"] = Vector2JsonConverter::toJson({80, 40});
    m["position"] = KeyframesMapConverter::toJson({{1.0, {100, 100}}, {2.5, {300, 120}}, {6.0, {50, 400}}});
    q->populateMetadataFromJson(m);
    all.push_back(q);
    auto c = Connector::init("chain", Tsid(30), 0.25, 8, 1);
    Json cm = c->metadataToJson();
    Json rings = Json::array();
    for (int r = 0; r < 3; ++r) {
      Keyframes keys{{0.25, {100.0 * r, 500}}, {1.0 + r, {100.0 * r + 40, 520}}};
      rings.push_back(
          {{"position", KeyframesMapConverter::toJson(keys)}, {"size", Vector2JsonConverter::toJson({114, 34})}});
    }
    cm["reference_points"] = rings;
    c->populateMetadataFromJson(cm);
    all.push_back(c);
    g.addAnnotations(all);
    g.stepOnce(0);
    g.applyDrawRanks({{Tsid(1), 4}, {Tsid(20), 1}, {Tsid(30), 2}, {Tsid(3), 3}});
  };
  build(*game);
  build(other);
  ASSERT_EQ(sceneState(game->world()), sceneState(other.world()));
  ASSERT_GT(sceneState(game->world()).size(), 20u);

  struct Step {
    const char* what;
    double t;
    bool keepPaused = true;
    bool keepEnginePaused = false;
    double tick = 0;  // a frame after the seek
  };
  // Forward and back, onto keyframes and span edges, the playing and the export's forms, and frames between.
  const Step steps[] = {
      {"a seek", 2.2},         {"back", 0.6},          {"onto a keyframe", 2.5},
      {"onto an end", 4.5},    {"beyond all", 30},     {"to zero", 0},
      {"playing on", 1.3, false, false, 0.4},          {"the export's form", 3.1, false, true, 0.25},
      {"held", 5.2, true, false, 0.5},                 {"late start", 7.4},
  };
  for (const auto& step : steps) {
    GamePlayback(*game).seekTo(toDuration(step.t), step.keepPaused, step.keepEnginePaused);
    seekOneByOne(other, toSeconds(toDuration(step.t)), step.keepPaused, step.keepEnginePaused);
    EXPECT_EQ(sceneState(game->world()), sceneState(other.world())) << step.what << " at " << step.t;
    EXPECT_EQ(game->isEnginePaused(), other.isEnginePaused()) << step.what;
    if (step.tick > 0) {
      game->stepOnce(step.tick);
      other.stepOnce(step.tick);
      EXPECT_EQ(sceneState(game->world()), sceneState(other.world())) << step.what << ", a frame on";
    }
  }
  // Resumed after a seek: both play on alike.
  GamePlayback(*game).seekTo(toDuration(2.0));
  seekOneByOne(other, 2.0, true, false);
  GamePlayback(*game).resume();
  other.pauseEngine();
  for (auto* p : drivenComponents(other)) p->resumeEffects();
  other.resumeEngine();
  game->tick(0.5);
  other.tick(0.5);
  EXPECT_EQ(sceneState(game->world()), sceneState(other.world())) << "resumed and played";
}

// The frame each game draws, byte for byte: what the scene's state does not list (a ring's turning segments, a
// polygon's vertices, a field of view's clocks) shows here.
std::vector<unsigned char> drawnFrame(AnalysisGame& g) {
  testing::Surface surface(320, 180);
  g.render(surface.cr());
  cairo_surface_flush(surface.surface());
  auto* data = cairo_image_surface_get_data(surface.surface());
  return {data, data + cairo_image_surface_get_stride(surface.surface()) * 180};
}

TEST_F(PlaybackTest, ManySeededSeeksOverEveryKindLeaveWhatTheSeekOneByOneLeaves) {
  auto otherOwned = otherGame();
  AnalysisGame& other = *otherOwned;
  game->setCanvasSize({320, 180});
  other.setCanvasSize({320, 180});
  // Every kind drawn here, keyed over spans of its own (some keyed in size too), one of them in edit mode with its
  // handles among its children, and one whose keyframes change between seeks.
  auto build = [&](AnalysisGame& g) {
    std::vector<std::shared_ptr<GameAnnotation>> all;
    std::uint64_t id = 100;
    for (int round = 0; round < 2; ++round) {
      for (int type = 0; type <= static_cast<int>(AnnotationType::fieldOfView); ++type) {
        auto kind = static_cast<AnnotationType>(type);
        const AnnotationKind* k = annotationKind(kind);
        if (kind == AnnotationType::pause || !k || !k->init) continue;
        double start = 0.3 * type + round, end = start + 2 + (type % 4);
        auto a = GameAnnotation::initFromType(Tsid(++id), kind, toDuration(start), toDuration(end), "kind",
                                              g.annotationsRatio());
        a->setPosition({20.0 + 60 * type, 30.0 + 200 * round});
        int k2 = 0;
        for (auto* p : a->keyframedProperties()) {
          Vec2 base = ++k2 == 1 ? a->position() : Vec2{80, 60};
          p->resetTo(toSeconds(toDuration(start)));
          for (int step = 1; step <= 1 + (type + round) % 4; ++step) {
            p->addOrUpdateKeyframe(base + Vec2{9.0 * step, 5.0 * step * (round ? -1 : 1)}, start + 0.6 * step);
          }
        }
        all.push_back(a);
      }
    }
    // A polygon whose vertices follow keyframes of their own: its updates place them from its keyed position.
    auto poly = GameAnnotation::initFromType(Tsid(++id), AnnotationType::polygon, toDuration(0.4), toDuration(6),
                                             "keyed vertices", g.annotationsRatio());
    Json pm = poly->metadataToJson();
    Json vertices = Json::array();
    for (int v = 0; v < 3; ++v) {
      Keyframes keys{{0.4, {30.0 + 40 * v, 300}}, {2.0 + v, {50.0 + 40 * v, 340 - 20.0 * v}}};
      vertices.push_back({{"offset", Vector2JsonConverter::toJson({40.0 * v, 10.0 * v})},
                          {"keyframes", KeyframesMapConverter::toJson(keys)},
                          {"associated_track_id", nullptr}});
    }
    pm["vertices"] = vertices;
    pm["position"] = KeyframesMapConverter::toJson({{0.4, {20, 280}}, {1.5, {60, 300}}, {4.0, {10, 330}}});
    poly->populateMetadataFromJson(pm);
    all.push_back(poly);
    g.addAnnotations(all);
    g.stepOnce(0);
    return all;
  };
  auto mine = build(*game);
  auto theirs = build(other);
  ASSERT_EQ(mine.size(), theirs.size());
  ASSERT_GT(mine.size(), 20u);
  ASSERT_EQ(sceneState(game->world()), sceneState(other.world()));
  // Someone listening to one annotation's place hears the same changes from either seek.
  int myMoves = 0, theirMoves = 0;
  mine[5]->addPositionListener([&] { ++myMoves; });
  theirs[5]->addPositionListener([&] { ++theirMoves; });

  // One seek in each procedure, compared in everything they leave, and a frame after it when `tick` is set.
  auto seekBoth = [&](double t, bool keepPaused, bool keepEnginePaused, double tick, const std::string& what) {
    GamePlayback(*game).seekTo(toDuration(t), keepPaused, keepEnginePaused);
    seekOneByOne(other, toSeconds(toDuration(t)), keepPaused, keepEnginePaused);
    ASSERT_EQ(sceneState(game->world()), sceneState(other.world())) << what;
    ASSERT_EQ(game->isEnginePaused(), other.isEnginePaused()) << what;
    ASSERT_TRUE(drawnFrame(*game) == drawnFrame(other)) << what;
    ASSERT_EQ(myMoves, theirMoves) << what;
    if (tick > 0) {
      game->tick(tick);
      other.tick(tick);
      ASSERT_EQ(sceneState(game->world()), sceneState(other.world())) << what << ", a frame on";
      ASSERT_TRUE(drawnFrame(*game) == drawnFrame(other)) << what << ", a frame on";
    }
  };
  struct Fixed {
    const char* what;
    double t;
    bool keepPaused = true;
    bool keepEnginePaused = false;
    double tick = 0;
  };
  // The same time twice (paused, then after a frame), zero, past every end (paused, playing, the export's form),
  // and back into the middle; spans changed between two seeks, left for the seek to rebuild and rebuilt at once.
  const Fixed fixed[] = {
      {"into the middle", 2.5},
      {"the same time again", 2.5},
      {"the same time after a frame", 2.5, true, false, 0.3},
      {"zero", 0},
      {"zero again, playing", 0, false, false, 0.2},
      {"past every end", 40},
      {"past every end, playing", 40, false, false, 0.5},
      {"past every end, the export's form", 40, false, true, 0.25},
      {"back into the middle, the export's form", 3.3, false, true, 0.1},
      {"spans moved", 1.8},
      {"spans moved back", 1.8, false, false, 0.1},
  };
  for (const auto& f : fixed) {
    if (std::string(f.what) == "spans moved" || std::string(f.what) == "spans moved back") {
      bool there = std::string(f.what) == "spans moved";
      for (auto* list : {&mine, &theirs}) {
        for (std::size_t k : {2u, 6u}) {
          auto& a = (*list)[k];
          double shift = there ? 0.7 : -0.7;
          a->setAnnotationTime(toDuration(a->startAt() + shift), toDuration(a->endAt() + shift), !there);
        }
      }
    }
    seekBoth(f.t, f.keepPaused, f.keepEnginePaused, f.tick, f.what);
    if (HasFatalFailure()) return;
  }

  std::mt19937 random(20261230);
  std::uniform_real_distribution<double> time(-0.5, 8.5);
  for (int i = 0; i < 60; ++i) {
    double t = time(random);
    int form = static_cast<int>(random() % 6);
    bool keepPaused = form != 4, keepEnginePaused = form == 5;
    double tick = form >= 3 ? 0.05 + (random() % 10) * 0.04 : 0;
    std::string what = "seek " + std::to_string(i) + " to " + std::to_string(t) + " form " + std::to_string(form);
    if (i == 20) {
      // Edit mode: handles join one annotation's children, so the seek takes it the long way.
      mine[3]->startEditingMode();
      theirs[3]->startEditingMode();
    }
    if (i == 40) {
      mine[3]->exitEditMode();
      theirs[3]->exitEditMode();
      for (auto* g : {game.get(), &other}) g->stepOnce(0);
    }
    if (i % 15 == 7) {
      // New keyframes: the next seek builds that one's effects anew.
      for (auto* list : {&mine, &theirs}) {
        auto props = (*list)[static_cast<std::size_t>(i % 7)]->keyframedProperties();
        if (!props.empty()) props[0]->addOrUpdateKeyframe({5.0 * i, 7.0}, 1.0 + 0.1 * i);
      }
    }
    seekBoth(t, keepPaused, keepEnginePaused, tick, what);
    if (HasFatalFailure()) return;
  }
}

// The seek sets kept, unwatched annotations from a table of their effects' rules; every change between seeks that
// the table could miss must lead to what the one-by-one seek leaves.
TEST_F(PlaybackTest, ChangesBetweenSeeksLeaveWhatTheSeekOneByOneLeaves) {
  auto otherOwned = otherGame();
  AnalysisGame& other = *otherOwned;
  game->setCanvasSize({320, 180});
  other.setCanvasSize({320, 180});
  // Every kind, keyed in all its keyed values over a span of its own; the first arrow's first key sits on a zero.
  auto build = [&](AnalysisGame& g) {
    std::vector<std::shared_ptr<GameAnnotation>> all;
    std::uint64_t id = 300;
    for (int type = 0; type <= static_cast<int>(AnnotationType::fieldOfView); ++type) {
      auto kind = static_cast<AnnotationType>(type);
      const AnnotationKind* k = annotationKind(kind);
      if (kind == AnnotationType::pause || !k || !k->init) continue;
      double start = 0.2 * type, end = start + 3 + (type % 3);
      auto a = GameAnnotation::initFromType(Tsid(++id), kind, toDuration(start), toDuration(end), "kind",
                                            g.annotationsRatio());
      int n = 0;
      for (auto* p : a->keyframedProperties()) {
        Vec2 base = n++ == 0 ? Vec2{type == 0 ? 0.0 : 15.0 * type, 20} : Vec2{70, 50};
        p->resetTo(toSeconds(toDuration(start)));
        p->addOrUpdateKeyframe(base, toSeconds(toDuration(start)));
        for (int step = 1; step <= 2 + type % 3; ++step) {
          p->addOrUpdateKeyframe(base + Vec2{8.0 * step, 4.0 * step}, start + 0.7 * step);
        }
      }
      all.push_back(a);
    }
    g.addAnnotations(all);
    g.stepOnce(0);
    return all;
  };
  auto mine = build(*game);
  auto theirs = build(other);
  ASSERT_EQ(mine.size(), theirs.size());
  ASSERT_GT(mine.size(), 8u);
  ASSERT_EQ(sceneState(game->world()), sceneState(other.world()));
  // What each listener finds when it is told: the place, the size and whether the annotation shows. Kept per
  // listener: the seek may tell annotations in another order than one by one, but each hears the same.
  std::map<std::string, std::vector<std::string>> heard[2];
  auto listen = [&](GameAnnotation& a, int side, const char* what) {
    return [&a, &log = heard[side][a.id().toString() + what]] {
      char line[128];
      std::snprintf(line, sizeof line, "%.17g,%.17g %.17g,%.17g %d", a.position().x, a.position().y, a.size().x,
                    a.size().y, a.isVisible());
      log.emplace_back(line);
    };
  };
  std::vector<scene::ListenerId> moves[2], sizes[2];

  auto seekBoth = [&](double t, bool keepPaused, double tick, const std::string& what) {
    GamePlayback(*game).seekTo(toDuration(t), keepPaused);
    seekOneByOne(other, toSeconds(toDuration(t)), keepPaused, false);
    ASSERT_EQ(sceneState(game->world()), sceneState(other.world())) << what;
    ASSERT_TRUE(drawnFrame(*game) == drawnFrame(other)) << what;
    ASSERT_EQ(heard[0], heard[1]) << what;
    if (tick > 0) {
      game->tick(tick);
      other.tick(tick);
      ASSERT_EQ(sceneState(game->world()), sceneState(other.world())) << what << ", a frame on";
      ASSERT_TRUE(drawnFrame(*game) == drawnFrame(other)) << what << ", a frame on";
      ASSERT_EQ(heard[0], heard[1]) << what << ", a frame on";
    }
  };
  // Each change is made in both scenes, then each is sought twice: paused, and playing with a frame after it.
  using Lists = std::vector<std::shared_ptr<GameAnnotation>>;
  struct Change {
    const char* what;
    std::function<void(AnalysisGame&, Lists&, int side)> make;
    double t;
  };
  const Change changes[] = {
      {"nothing yet", [](AnalysisGame&, Lists&, int) {}, 1.1},
      {"a keyframe added",
       [](AnalysisGame&, Lists& l, int) { l[0]->keyframedProperties()[0]->addOrUpdateKeyframe({90, 90}, 0.35); }, 0.9},
      {"times moved, left for the seek to rebuild",
       [](AnalysisGame&, Lists& l, int) {
         l[1]->setAnnotationTime(toDuration(l[1]->startAt() + 0.4), toDuration(l[1]->endAt() + 0.4), false);
       },
       1.6},
      {"times moved and rebuilt",
       [](AnalysisGame&, Lists& l, int) {
         l[2]->setAnnotationTime(toDuration(l[2]->startAt() - 0.3), toDuration(l[2]->endAt() - 0.3), true);
       },
       2.3},
      {"times from a row",
       [](AnalysisGame&, Lists& l, int) {
         auto row = l[3]->toAnnotation(Tsid(1), 0);
         row.startDuration += std::chrono::milliseconds(500);
         row.endDuration += std::chrono::milliseconds(500);
         l[3]->updateAnnotation(row);
       },
       1.9},
      {"an annotation added, sought before a frame",
       [](AnalysisGame& g, Lists& l, int) {
         auto a = Arrow::init("late", Tsid(900), 0.5, 4, g.annotationsRatio());
         a->keyframedProperties()[0]->addOrUpdateKeyframe({5, 5}, 0.5);
         a->keyframedProperties()[0]->addOrUpdateKeyframe({50, 25}, 2.0);
         g.addAnnotations({a});
         l.push_back(a);
       },
       1.2},
      {"an annotation removed", [](AnalysisGame& g, Lists& l, int) { g.removeAnnotationById(l[4]->id()); }, 2.0},
      {"every one watched in place",
       [&](AnalysisGame&, Lists& l, int side) {
         for (auto& a : l) moves[side].push_back(a->addPositionListener(listen(*a, side, " place")));
       },
       1.4},
      {"still watched, past every end", [](AnalysisGame&, Lists&, int) {}, 9.0},
      {"every one watched in size too",
       [&](AnalysisGame&, Lists& l, int side) {
         for (auto& a : l) sizes[side].push_back(a->addSizeListener(listen(*a, side, " size")));
       },
       2.7},
      {"watched both ways, past every end", [](AnalysisGame&, Lists&, int) {}, 9.0},
      {"watched in size only",
       [&](AnalysisGame&, Lists& l, int side) {
         for (std::size_t i = 0; i < l.size(); ++i) l[i]->removePositionListener(moves[side][i]);
       },
       1.8},
      {"nobody watches",
       [&](AnalysisGame&, Lists& l, int side) {
         for (std::size_t i = 0; i < l.size(); ++i) l[i]->removeSizeListener(sizes[side][i]);
       },
       1.5},
      {"unwatched, past every end", [](AnalysisGame&, Lists&, int) {}, 9.0},
      {"moved by hand onto its first key's other zero",
       [](AnalysisGame&, Lists& l, int) { l[0]->setPosition({-0.0, 20}); }, 0.3},
      {"hidden and moved by hand", [](AnalysisGame&, Lists& l, int) {
         l[7]->setVisible(false);
         l[7]->setPosition({400, 300});
       },
       1.3},
      {"its keyframes reset", [](AnalysisGame&, Lists& l, int) { l[8]->keyframedProperties()[0]->resetTo(1.0); },
       2.1},
  };
  for (const auto& change : changes) {
    change.make(*game, mine, 0);
    change.make(other, theirs, 1);
    seekBoth(change.t, true, 0, change.what);
    if (HasFatalFailure()) return;
    seekBoth(change.t + 0.45, false, 0.2, std::string(change.what) + ", playing");
    if (HasFatalFailure()) return;
    seekBoth(change.t - 0.25, true, 0.3, std::string(change.what) + ", paused again");
    if (HasFatalFailure()) return;
  }
  std::size_t told = 0;
  for (auto& [listener, log] : heard[0]) told += log.size();
  EXPECT_GT(told, 20u);
}

}  // namespace
}  // namespace veltra::match_analysis::game
