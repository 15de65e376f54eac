// The field of view: the cone's geometry and grips, its reveal and wave, its creation drag and its stored forms.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numbers>

#include "annotate_video_cut/game/annotations/field_of_view/field_of_view.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

struct FieldOfViewTest : GameFixture {};

TEST(FieldOfViewGeometryTest, HandleDragsKeepTheLimitsAndTheBoxHoldsTheWholeCone) {
  FieldOfViewGeometry g;
  auto box = g.boundingBox();
  EXPECT_NEAR(box.size.x, 220, 1e-9);
  EXPECT_NEAR(box.size.y, 220, 1e-9);
  EXPECT_NEAR(box.topLeft.x, 0, 1e-9);
  EXPECT_NEAR(box.topLeft.y, -110, 1e-9);

  auto polar = [](double deg, double r) { return Vec2{r * std::cos(deg * kDeg), r * std::sin(deg * kDeg)}; };
  struct Case {
    const char* what;
    FieldOfViewGeometry (*drag)(const FieldOfViewGeometry&, Vec2);
    Vec2 to;
    double sweepDeg, lengthA, lengthB;
  } cases[] = {
      {"ray B across ray A", [](auto& g, Vec2 p) { return g.withRayBFrom(p); }, polar(-60, 100), 5, 220, 100},
      {"ray B wide open", [](auto& g, Vec2 p) { return g.withRayBFrom(p); }, polar(179, 100), 209, 220, 100},
      {"ray A onto the vertex", [](auto& g, Vec2 p) { return g.withRayAFrom(p); }, {0, 0}, 30, 24, 220},
      {"ray A past ray B", [](auto& g, Vec2 p) { return g.withRayAFrom(p); }, polar(60, 300), 5, 300, 220},
  };
  for (auto& k : cases) {
    auto r = k.drag(g, k.to);
    EXPECT_NEAR(r.sweep(), k.sweepDeg * kDeg, 1e-9) << k.what;
    EXPECT_NEAR(r.lengthA, k.lengthA, 1e-9) << k.what;
    EXPECT_NEAR(r.lengthB, k.lengthB, 1e-9) << k.what;
  }
  // Opening step by step stops at 340 degrees.
  auto open = g;
  for (int i = 0; i < 30; ++i) open = open.withRayBFrom(polar(open.angleB / kDeg + 20, 220));
  EXPECT_NEAR(open.sweep(), 340 * kDeg, 1e-9);
  // Ray A alone turns; ray B keeps angle and length.
  auto a = g.withRayAFrom(polar(-50, 150));
  EXPECT_EQ(a.angleB, g.angleB);
  EXPECT_EQ(a.lengthB, g.lengthB);
  EXPECT_NEAR(a.angleA, -50 * kDeg, 1e-9);
  // The direction grip turns both rays alike and scales both lengths.
  FieldOfViewGeometry uneven{-0.2, 100, 0.4, 300};
  auto d = uneven.withDirectionAndLengthFrom(polar(90, 400));
  EXPECT_NEAR(d.angleA - uneven.angleA, d.angleB - uneven.angleB, 1e-12);
  EXPECT_NEAR(d.direction(), 90 * kDeg, 1e-9);
  EXPECT_NEAR(d.lengthA, 200, 1e-9);
  EXPECT_NEAR(d.lengthB, 600, 1e-9);
  EXPECT_NEAR(uneven.withDirectionAndLengthFrom({0, 0}).lengthA, 24, 1e-9);
}

TEST(FieldOfViewGeometryTest, TheConeIsHitInsideAndTwelveBesideItsRays) {
  FieldOfViewGeometry g;  // rays at -30 and +30 degrees, 220 long
  Vec2 alongB{std::cos(kPi / 6), std::sin(kPi / 6)}, normalOut{-std::sin(kPi / 6), std::cos(kPi / 6)};
  struct Case {
    Vec2 p;
    bool hit;
  } cases[] = {
      {{100, 0}, true},  {{219, 0}, true},   {{240, 0}, false},
      {alongB * 100 + normalOut * 10, true}, {alongB * 100 + normalOut * 13, false},
      {{-10, 0}, true},  {{-13, 0}, false},
  };
  for (auto& k : cases) EXPECT_EQ(g.containsPoint(k.p), k.hit) << k.p.x << "," << k.p.y;
  // Angles a whole turn apart: no aperture, the outline a line along ray A; stored angles far out change nothing.
  FieldOfViewGeometry flat{0.3, 100, 0.3 + 2 * kPi, 100};
  EXPECT_EQ(flat.sweep(), 0);
  EXPECT_TRUE(flat.containsPoint(Vec2{std::cos(0.3), std::sin(0.3)} * 50));
  EXPECT_FALSE(flat.containsPoint(Vec2{std::cos(0.9), std::sin(0.9)} * 50));
  FieldOfViewGeometry far{g.angleA + 40 * kPi, 220, g.angleB + 40 * kPi, 220};
  EXPECT_NEAR(far.sweep(), g.sweep(), 1e-9);
  EXPECT_EQ(far.containsPoint({100, 0}), true);
}

TEST_F(FieldOfViewTest, ANewConeGrowsInAndARestoredOneIsWholeAndTheWaveRunsEvery1point6s) {
  auto fresh = FieldOfView::init("f", Tsid(1), 0, 10, 1);
  fresh->keyframedProperties()[0]->addOrUpdateKeyframe({500, 500}, 0);
  addAndMount(fresh);
  auto restored = GameAnnotation::fromAnnotation(fresh->toAnnotation(Tsid(9), 0), 1);
  auto* back = dynamic_cast<FieldOfView*>(restored.get());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->renderGeometry().lengthA, 220);
  game->stepOnce(0.1);
  EXPECT_NEAR(fresh->renderGeometry().lengthA, 220.0 / 3, 1e-9);
  EXPECT_NEAR(fresh->revealProgress(), 1.0 / 3, 1e-9);
  game->stepOnce(0.25);
  EXPECT_EQ(fresh->renderGeometry().lengthA, 220);

  // The wave: none at a whole period, fading as it goes; the clock runs while the wave is off.
  fresh->setWaveEnabled(false);
  game->stepOnce(1.6 - 0.35);
  EXPECT_NEAR(std::min(fresh->wavePhase(), 1 - fresh->wavePhase()), 0, 1e-9);
  game->stepOnce(0.8);
  EXPECT_NEAR(fresh->wavePhase(), 0.5, 1e-9);
  auto waveRow = [&](bool enabled) {
    fresh->setWaveEnabled(enabled);
    fresh->setFillColor(0);
    fresh->setBorderColor(0);
    Surface s(240, 240);
    cairo_translate(s.cr(), 0, 120);
    fresh->render(s.cr());
    int lit = 0;
    for (int x = 0; x < 240; ++x) lit += s.alpha(x, 120) > 0;
    return std::pair(lit, s.alpha(110, 120));
  };
  EXPECT_EQ(waveRow(false).first, 0);  // every layer off: nothing at all
  auto [lit, atHalf] = waveRow(true);
  EXPECT_GT(lit, 0);
  EXPECT_GT(atHalf, 0u);  // the wave at half the length, half faded
  EXPECT_LT(atHalf, 200u);
}

TEST_F(FieldOfViewTest, TheConesPaintIsKeptUntilItsGeometryBorderTypeOrColoursChange) {
  auto f = FieldOfView::init("f", Tsid(1), 0, 10, 1);
  f->keyframedProperties()[0]->addOrUpdateKeyframe({240, 240}, 0);
  f->setWaveEnabled(false);
  addAndMount(f);
  // Drawn beside a cone made afresh from the same stored values, which has no paint of its own yet: a stale paint
  // would show as a pixel that differs.
  auto drawnAsStored = [&](const char* step) {
    SCOPED_TRACE(step);
    Surface ours(480, 480), fresh(480, 480);
    cairo_translate(ours.cr(), 240, 240);
    cairo_translate(fresh.cr(), 240, 240);
    f->render(ours.cr());
    auto again = GameAnnotation::fromAnnotation(f->toAnnotation(Tsid(9), 0), 1);
    auto* cone = dynamic_cast<FieldOfView*>(again.get());
    ASSERT_TRUE(cone);
    cone->setWaveEnabled(false);
    cone->render(fresh.cr());
    cairo_surface_flush(ours.surface());
    cairo_surface_flush(fresh.surface());
    int stride = cairo_image_surface_get_stride(ours.surface());
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(ours.surface()), cairo_image_surface_get_data(fresh.surface()),
                          static_cast<std::size_t>(stride) * 480),
              0);
  };
  auto paintNow = [&] { return f->conePaint() ? f->conePaint()->fill.get() : nullptr; };

  // Every frame of the reveal draws a new cone, so each has its paint.
  Surface frame(8, 8);
  cairo_pattern_t* previous = nullptr;
  for (int i = 0; i < 3; ++i) {
    game->stepOnce(0.05);
    f->render(frame.cr());
    EXPECT_NE(paintNow(), previous) << i;
    previous = paintNow();
  }
  game->stepOnce(1);  // whole now
  f->render(frame.cr());

  struct Step {
    const char* name;
    std::function<void()> change;
    bool rebuilt;
  } steps[] = {
      {"nothing", [] {}, false},
      {"the wave's clock", [&] { game->stepOnce(0.4); }, false},
      {"border width", [&] { f->setBorderWidth(9); }, false},
      {"fill colour", [&] { f->setFillColor(0x8000FF00); }, true},
      {"border colour", [&] { f->setBorderColor(0xFF0000FF); }, true},
      {"border type", [&] { f->setBorderType(LineFillType::dashed); }, true},
      {"geometry", [&] { f->setGeometry(FieldOfViewGeometry{0.2, 150, 1.4, 200}); }, true},
      {"the same geometry again", [&] { f->setGeometry(FieldOfViewGeometry{0.2, 150, 1.4, 200}); }, false},
  };
  for (auto& step : steps) {
    cairo_pattern_t* before = paintNow();
    ASSERT_TRUE(before);
    step.change();
    drawnAsStored(step.name);
    EXPECT_EQ(paintNow() != before, step.rebuilt) << step.name;
  }
}

TEST_F(FieldOfViewTest, ACreationDragShorterThan24IsCancelledAndOneOf24MakesRaysOf24) {
  for (double length : {23.9, 24.0}) {
    reports = {};
    auto f = FieldOfView::init("f", Tsid(1), 0, 10, 1);
    game->startAnnotationCreation(f);
    game->stepOnce(0);
    double ms = 0;
    Surface frame(8, 8);
    game->pointerDown({400, 400}, ms);
    game->pointerMove({400, 400 + length / 2}, ms += 16);
    game->render(frame.cr());
    game->pointerMove({400, 400 + length}, ms += 16);
    game->pointerUp({400, 400 + length}, ms += 16);
    if (length < 24) {
      EXPECT_TRUE(reports.added.empty());
      game->exitAnnotationCreation();
      continue;
    }
    ASSERT_EQ(reports.added.size(), 1u);
    EXPECT_EQ(f->position(), Vec2(400, 400));
    EXPECT_NEAR(f->geometry().lengthA, 24, 1e-9);
    EXPECT_NEAR(f->geometry().lengthB, 24, 1e-9);
    EXPECT_NEAR(f->geometry().direction(), kPi / 2, 1e-9);
  }
}

TEST_F(FieldOfViewTest, OlderStoredConesAndDashedRaysFromTheVertex) {
  Json m = FieldOfView::init("f", Tsid(1), 0, 5, 1)->metadataToJson();
  for (auto key : {"angle_a", "length_a", "angle_b", "length_b"}) m.erase(key);
  m["direction"] = 0;
  m["length"] = 100;
  m["aperture"] = 1;
  auto f = FieldOfView::init("f", Tsid(2), 0, 5, 1);
  f->populateMetadataFromJson(m);
  EXPECT_NEAR(f->geometry().angleA, -0.5, 1e-12);
  EXPECT_NEAR(f->geometry().angleB, 0.5, 1e-12);
  EXPECT_EQ(f->geometry().lengthA, 100);
  EXPECT_EQ(f->metadataToJson()["length_b"], 100.0);
  // In the older form an absent or null key reads as 0; any other value that is not a number fails the row.
  struct Older {
    const char* key;
    Json value;
    bool reads;
  } older[] = {{"aperture", nullptr, true}, {"direction", "north", false}, {"length", Json::array({100}), false},
               {"aperture", true, false}};
  for (auto& o : older) {
    SCOPED_TRACE(o.key);
    Json spoilt = m;
    spoilt[o.key] = o.value;
    auto g = FieldOfView::init("g", Tsid(3), 0, 5, 1);
    if (o.reads) {
      g->populateMetadataFromJson(spoilt);
      EXPECT_EQ(g->geometry().angleA, g->geometry().angleB);
      continue;
    }
    try {
      g->populateMetadataFromJson(spoilt);
      ADD_FAILURE() << "read";
    } catch (const AnnotationMetadataError& e) {
      EXPECT_EQ(e.className(), "FieldOfViewMetadata");
      EXPECT_EQ(e.key(), o.key);
    }
  }

  auto dashed = FieldOfView::boundaryRaysPath(FieldOfViewGeometry{}, LineFillType::dashed);
  EXPECT_EQ(dashed.subPathCount(), 2u * 9);  // 220 long: eight full periods and a last dash
  auto polylines = dashed.flatten();
  ASSERT_FALSE(polylines.empty());
  EXPECT_EQ(polylines.front().points.front(), Vec2(0, 0));
  auto huge = FieldOfView::boundaryRaysPath(FieldOfViewGeometry{0, 1e9, 1, 1e9}, LineFillType::dashed);
  EXPECT_LE(huge.subPathCount(), kMaxDashes);
}

}  // namespace
}  // namespace veltra::match_analysis::game
