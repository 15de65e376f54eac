// The ring and the light beam, both placed by a click on their anchor: sizes by ratio, turning segments, pixels,
// hits, grips, keyed moves and track links.

#include <gtest/gtest.h>

#include <numbers>

#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "game_fixture.h"
#include "veltra/match_analysis/annotation_constants.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct RingLightBeamTest : GameFixture {
  persistence::Annotation row(std::int64_t id, AnnotationType type, const Json& metadata) {
    persistence::Annotation r;
    r.id = Tsid(id);
    r.name = "row";
    r.startDuration = std::chrono::milliseconds(0);
    r.endDuration = std::chrono::seconds(10);
    r.type = type;
    r.metadata = persistence::JsonObject(metadata);
    return r;
  }
  template <class A>
  std::shared_ptr<A> placed(std::int64_t id, Vec2 at) {
    auto a = A::init("shape", Tsid(id), 0, 10, game->annotationsRatio());
    a->renderPosition(at);
    return a;
  }
  // The point of the segments' band at parametric angle `a` of a ring drawn at `origin`.
  static Vec2 onBand(const Ring& r, Vec2 origin, double a) {
    double w = r.segmentsWidth();
    Vec2 c = origin + r.size() * 0.5;
    return c + Vec2{std::cos(a) * (r.size().x + w) / 2, std::sin(a) * (r.size().y + w) / 2};
  }
};

TEST_F(RingLightBeamTest, AClickPutsTheAnchorOnItAndTheRatioScalesNewShapesButNotStoredOnes) {
  struct Case {
    AnnotationType type;
    double ratio;
    Vec2 size, keyframe;
    double borderWidth, extraWidth;  // the ring's segments, the light beam's foot
  } cases[] = {
      {AnnotationType::ring, 1, {114, 34}, {343, 283}, 2, 6},
      {AnnotationType::ring, 2, {228, 68}, {286, 266}, 4, 12},
      {AnnotationType::lightBeam, 1, {114, 255}, {343, 58}, 2, 26},
      {AnnotationType::lightBeam, 2, {228, 510}, {286, -184}, 4, 52},
  };
  auto widths = [](GameAnnotation& a) -> std::pair<double, double> {
    if (auto* r = dynamic_cast<Ring*>(&a)) return {r->borderWidth(), r->segmentsWidth()};
    auto& b = dynamic_cast<LightBeam&>(a);
    return {b.borderWidth(), b.baseHeight()};
  };
  std::int64_t id = 1;
  for (auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(k.type) << " at " << k.ratio);
    auto made = GameAnnotation::initFromType(Tsid(id++), k.type, {}, std::chrono::seconds(5), "new", k.ratio);
    dynamic_cast<SingleClickCreationAnnotation&>(*made).renderPosition({400, 300});
    EXPECT_EQ(made->size(), k.size);
    EXPECT_EQ(made->keyframedProperties()[0]->getKeyframe(0), k.keyframe);
    EXPECT_EQ(widths(*made), std::pair(k.borderWidth, k.extraWidth));
    // Read back at the same ratio, twice updated from the same row: the stored size stays, widths follow.
    auto r = row(id++, k.type, made->metadataToJsonMap());
    auto back = GameAnnotation::fromAnnotation(r, k.ratio);
    back->updateAnnotation(r);
    back->updateAnnotation(r);
    EXPECT_EQ(back->size(), k.size);
    EXPECT_EQ(widths(*back), std::pair(k.borderWidth, k.extraWidth));
    EXPECT_EQ(back->metadataToJsonMap(), made->metadataToJsonMap());
  }
  // The ring's ellipse is inset by half the gap: at ratio 2, 6 on each side of its 228 x 68 box.
  auto ring = Ring::init("r", Tsid(50), 0, 5, 2);
  ring->setBorderColor(0x00FFFFFF);
  Surface s(260, 100);
  cairo_translate(s.cr(), 16, 16);
  ring->render(s.cr());
  EXPECT_EQ(s.alpha(16 + 4, 16 + 34), 0u);
  EXPECT_EQ(s.pixel(16 + 8, 16 + 34), 0xFF660000u);
  EXPECT_EQ(s.pixel(16 + 114, 16 + 34), 0xFF660000u);
  EXPECT_EQ(s.alpha(16 + 114, 16 + 4), 0u);
}

TEST_F(RingLightBeamTest, ARingIsHitOnItsEllipseAndSegmentsOnly) {
  auto r = placed<Ring>(1, {500, 500});  // 114 x 34, segments 6 wide
  addAndMount(r);
  struct Case {
    Vec2 local;
    bool hit;
  } cases[] = {{{57, 17}, true}, {{2, 17}, true}, {{57, -4}, true}, {{-5, 17}, true},
               {{1, 1}, false}, {{113, 33}, false}, {{57, -8}, false}, {{-10, 17}, false}};
  for (auto& k : cases) EXPECT_EQ(r->containsLocalPoint(k.local), k.hit) << k.local.x << "," << k.local.y;
  double ms = 0;
  tap(r->position() + Vec2{1, 1}, ms);  // the box's corner, beside the ellipse
  EXPECT_FALSE(r->inEditMode());
  tap(r->position() + Vec2{57, 17}, ms);
  EXPECT_TRUE(r->inEditMode());
}

TEST_F(RingLightBeamTest, TheSegmentsTurnASixthOfARevolutionPerSecondAndFadeFromTheBorderColour) {
  auto r = placed<Ring>(1, {300, 200});
  r->setSize({228, 68});
  addAndMount(r);
  for (int i = 0; i < 90; ++i) game->stepOnce(1.0 / 60);
  EXPECT_NEAR(r->segmentInitialAngle(), -std::numbers::pi / 2, 1e-9);

  Surface s(400, 200);
  Vec2 origin{80, 60};
  auto draw = [&] {
    s.clear();
    cairo_save(s.cr());
    cairo_translate(s.cr(), origin.x, origin.y);
    r->render(s.cr());
    cairo_restore(s.cr());
  };
  auto at = [&](double a) {
    Vec2 p = onBand(*r, origin, a);
    return s.pixel(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
  };
  draw();
  double sweep = (2 * std::numbers::pi - 3 * Ring::kSegmentsGap) / 3;
  double start = -std::numbers::pi / 2;
  // The first segment starts at the top in opaque white and fades along its sweep; the gap before it is empty.
  EXPECT_GT(at(start + 0.05) >> 24, 200u);
  EXPECT_EQ(at(start + 0.05) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_LT(at(start + sweep * 0.8) >> 24, at(start + sweep * 0.2) >> 24);
  EXPECT_EQ(at(start - Ring::kSegmentsGap / 2) >> 24, 0u);
  EXPECT_EQ(at(start + sweep + Ring::kSegmentsGap / 2) >> 24, 0u);
  EXPECT_GT(at(start + sweep + Ring::kSegmentsGap + 0.05) >> 24, 200u);  // the second segment

  // A border colour at opacity 0 hides the outline and the segments: only the fill is left.
  r->setBorderColor(0x00FF00FF);
  draw();
  EXPECT_EQ(s.countWhere([](std::uint32_t p) { return (p >> 24) && p != 0xFF660000u && (p & 0xFF); }), 0);
  EXPECT_EQ(at(start + 0.05), 0u);
}

TEST_F(RingLightBeamTest, TheLightBeamGlowsFromItsFootAndItsOutlineLeavesAGapAtTheTop) {
  auto b = placed<LightBeam>(1, {400, 300});
  Surface s(140, 280);
  auto draw = [&] {
    s.clear();
    cairo_save(s.cr());
    cairo_translate(s.cr(), 13, 10);
    b->render(s.cr());
    cairo_restore(s.cr());
  };
  draw();
  // 114 x 255 with a foot 26 high centred at (57, 242).
  EXPECT_NEAR(s.alpha(13 + 57, 10 + 242), 126, 3);  // the glow is never above 0.494
  EXPECT_EQ(s.alpha(13 + 57, 10 + 5), 0u);           // beyond 0.85 of the height from the foot
  auto mid = s.alpha(13 + 57, 10 + 140);
  EXPECT_GT(mid, 0u);
  EXPECT_LT(mid, 126u);
  EXPECT_EQ(s.alpha(13 + 1, 10 + 253), 0u);  // the column's bottom corners are cut away

  // A black glow under a white outline: the outline is opaque at the bottom of the foot and open at its top. The
  // glow keeps its own opacities whatever the fill's.
  b->setFillColor(0x00000000);
  EXPECT_EQ(b->fillGradientColors()[0], 0x7E000000u);
  draw();
  auto red = [&](int x, int y) { return (s.pixel(13 + x, 10 + y) >> 16) & 0xFF; };
  EXPECT_GT(red(57, 254), 240u);
  EXPECT_GT(s.alpha(13 + 57, 10 + 254), 240u);
  EXPECT_EQ(red(57, 229), 0u);
  EXPECT_GT(s.alpha(13 + 57, 10 + 229), 100u);  // the glow is there
  EXPECT_GT(red(0, 242), 100u);

  // Hits follow the column: the glow is hit, the cut-away corner is not.
  addAndMount(b);
  double ms = 0;
  tap({344, 308}, ms);
  EXPECT_FALSE(b->inEditMode());
  tap({400, 200}, ms);
  EXPECT_TRUE(b->inEditMode());
}

TEST_F(RingLightBeamTest, GripsAndBodyMovesAreKeyedAtTheCurrentMomentAndReported) {
  for (auto type : {AnnotationType::ring, AnnotationType::lightBeam}) {
    SCOPED_TRACE(static_cast<int>(type));
    reports = {};
    auto a = GameAnnotation::initFromType(Tsid(static_cast<int>(type) + 1), type, {}, std::chrono::seconds(10), "a", 1);
    auto& anchored = dynamic_cast<AnchoredBoxAnnotation&>(*a);
    anchored.placeAnchorAt({600, 500});
    Vec2 topLeft = a->position(), size = a->size();
    addAndMount(a);
    double ms = 0;
    tap(anchored.position() + anchored.positionDisplacement(), ms);
    ASSERT_TRUE(a->inEditMode());
    game->stepOnce(0);

    position = std::chrono::milliseconds(2000);
    drag(topLeft + size, topLeft + size + Vec2{30, 20}, ms);  // the bottom-right grip
    EXPECT_EQ(a->size(), size + Vec2(30, 20));
    EXPECT_EQ(anchored.keyframedPosition().getKeyframe(2.0), topLeft);
    if (auto* b = dynamic_cast<LightBeam*>(a.get())) {
      EXPECT_EQ(b->baseHeight(), 26);  // resizing keeps the foot
    }
    loop.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(reports.metadata.size(), 1u);
    EXPECT_EQ(reports.metadata.back().second["size"], Vector2JsonConverter::toJson(size + Vec2{30, 20}));

    // The body: the move is kept by the next seek and stored.
    a->exitEditMode();
    game->stepOnce(0);
    position = std::chrono::milliseconds(4000);
    Vec2 grab = anchored.position() + anchored.positionDisplacement();
    drag(grab, grab + Vec2{100, -50}, ms);
    EXPECT_EQ(a->position(), topLeft + Vec2(100, -50));
    loop.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(reports.metadata.size(), 2u);
    EXPECT_EQ(reports.metadata.back().second["position"]["4.0"], Vector2JsonConverter::toJson(topLeft + Vec2{100, -50}));
    seek(4);
    EXPECT_EQ(a->position(), topLeft + Vec2(100, -50));
    seek(0);
    EXPECT_EQ(a->position(), topLeft);
    game->removeAnnotationById(a->id());
    game->stepOnce(0);
  }
}

TEST_F(RingLightBeamTest, ALinkStandsTheAnchorOnTheTracksFeetAndTheRingTakesTwiceTheFirstWidth) {
  auto boxes = [](double firstWidth, bool withSizes) {
    TrackBoundingBoxKeyframes k;
    k.positions = {{1.0, {100, 100}}, {2.0, {300, 140}}};
    if (withSizes) k.sizes = {{1.0, {firstWidth, 90}}, {2.0, {60, 100}}};
    return k;
  };
  struct Case {
    double firstWidth;
    bool withSizes;
    Vec2 ringSize;
  } cases[] = {
      {40, true, {80, 80 / ringAspectRatio()}},
      {1, true, {2, 1}},
      {40, false, {114, 34}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.firstWidth);
    auto r = Ring::init("r", Tsid(1), 0, 10, 1);
    auto track = boxes(k.firstWidth, k.withSizes);
    r->linkToTrackData(track);
    EXPECT_EQ(r->size(), k.ringSize);
    for (auto [m, corner] : track.positions) {
      Vec2 feet = corner + (k.withSizes ? Vec2{track.sizes[m].x / 2, track.sizes[m].y} : Vec2{});
      ASSERT_TRUE(r->keyframedPosition().getKeyframe(m));
      EXPECT_EQ(*r->keyframedPosition().getKeyframe(m) + r->positionDisplacement(), feet) << m;
    }
  }
  auto b = LightBeam::init("b", Tsid(2), 0, 10, 1);
  b->linkToTrackData(boxes(40, true));
  EXPECT_EQ(b->size(), Vec2(114, 255));
  EXPECT_EQ(*b->keyframedPosition().getKeyframe(2.0) + b->positionDisplacement(), Vec2(330, 240));
  auto before = b->metadataToJson();
  b->linkToTrackData({});
  EXPECT_EQ(b->metadataToJson(), before);
}

}  // namespace
}  // namespace veltra::match_analysis::game
