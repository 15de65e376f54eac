#include <gtest/gtest.h>

#include <cmath>

#include "annotate_video_cut/game/annotations/arrow/arrow_curve.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

TEST(ArrowCurveTest, ArcsBowUpwardsWithTheControlPointWhereCurvatureAndHeightPutIt) {
  struct Case {
    const char* name;
    Vec2 start, end;
    double curvature, height;
    bool straight;
    Vec2 control;
  };
  for (auto c : std::vector<Case>{
           {"flat", {0, 0}, {100, 0}, 0.5, 0, true, {50, 0}},
           {"negative height", {0, 0}, {100, 0}, 0.5, -1, true, {50, 0}},
           {"same points", {5, 5}, {5, 5}, 0.5, 1, true, {5, 5}},
           {"arched up", {0, 0}, {100, 0}, 0.5, 1, false, {50, -120}},
           {"height beyond 1", {0, 0}, {100, 0}, 0.5, 5, false, {50, -120}},
           {"curvature below 0", {0, 0}, {100, 0}, -3, 1, false, {10, -120}},
           {"curvature beyond 1", {0, 0}, {100, 0}, 7, 1, false, {90, -120}},
           {"right to left still bows up", {100, 0}, {0, 0}, 0.5, 0.5, false, {50, -60}},
           {"vertical bows left", {0, 0}, {0, 100}, 0.5, 0.5, false, {-60, 50}},
       }) {
    ArrowCurve curve(c.start, c.end, c.curvature, c.height);
    EXPECT_EQ(curve.isStraight(), c.straight) << c.name;
    EXPECT_NEAR(curve.control().x, c.control.x, 1e-9) << c.name;
    EXPECT_NEAR(curve.control().y, c.control.y, 1e-9) << c.name;
    auto samples = curve.samplePoints();
    ASSERT_EQ(samples.size(), 17u);
    EXPECT_EQ(samples.front(), c.start);
    EXPECT_NEAR(samples.back().x, c.end.x, 1e-9);
  }
  ArrowCurve arc({0, 0}, {100, 0}, 0.5, 1);
  EXPECT_NEAR(arc.pointAt(0.5).y, -60, 1e-9);  // the top is about 0.6 chord lengths up
  EXPECT_EQ(arc.parameterAtDistanceFromEnd(0), 1);
  EXPECT_EQ(arc.parameterAtDistanceFromEnd(arc.length()), 0);
  double nearEnd = arc.parameterAtDistanceFromEnd(0.01);
  EXPECT_LT(nearEnd, 1);
  EXPECT_GT(nearEnd, 0.999);
  ArrowCurve point({5, 5}, {5, 5}, 0.5, 1);
  EXPECT_EQ(point.length(), 0);
  EXPECT_EQ(point.parameterAtDistanceFromEnd(0), 1);
  EXPECT_EQ(point.parameterAtDistanceFromEnd(3), 0);
  // The path up to t ends on the arc.
  auto part = arc.pathUpTo(0.3);
  EXPECT_NEAR(part.currentPoint().x, arc.pointAt(0.3).x, 1e-9);
  EXPECT_NEAR(part.currentPoint().y, arc.pointAt(0.3).y, 1e-9);
}

struct ArrowTest : GameFixture {};

TEST_F(ArrowTest, HitRegionsFollowTheFillTypeWidthsAndArch) {
  struct Case {
    const char* name;
    ArrowFillType fill;
    std::optional<double> lineWidth;
    double height;
    double halfWidth;
    std::size_t boxes;
  };
  for (auto c : std::vector<Case>{{"filled defaults", ArrowFillType::filled, {}, 0, 15, 1},
                                  {"filled wide line", ArrowFillType::filled, 12, 0, 18, 1},
                                  {"dashed", ArrowFillType::dashed, {}, 0, 19.5, 1},
                                  {"arched", ArrowFillType::filled, {}, 0.5, 15, 16}}) {
    auto a = arrow(1, {0, 0}, {200, 0});
    a->setFillType(c.fill);
    if (c.lineWidth) a->setLineWidth(*c.lineWidth);
    a->setHeight(c.height);
    EXPECT_EQ(a->hitSegments().size(), c.boxes) << c.name;
    if (c.height == 0) {
      EXPECT_TRUE(a->isPointOnHitRegion({100, c.halfWidth - 0.5})) << c.name;
      EXPECT_FALSE(a->isPointOnHitRegion({100, c.halfWidth + 0.5})) << c.name;
      EXPECT_FALSE(a->shadowPath()) << c.name;
    } else {
      EXPECT_TRUE(a->shadowPath());
      EXPECT_TRUE(a->isPointOnHitRegion(ArrowCurve({0, 0}, {200, 0}, 0.5, 0.5).pointAt(0.5)));
    }
  }
  auto still = arrow(2, {0, 0}, {0, 0});
  EXPECT_TRUE(still->hitSegments().empty());
  EXPECT_FALSE(still->headBase());
  EXPECT_FALSE(still->isPointOnHitRegion({0, 0}));
}

TEST_F(ArrowTest, ChevronsFollowTheLineWidthAndAreCappedForAnyStoredValue) {
  auto a = arrow(1, {0, 0}, {200, 0});
  a->setFillType(ArrowFillType::dashed);
  struct Case {
    double lineWidth;
    Vec2 tip;
    int chevrons;
  };
  // A step of 20 units at line width 4: 200 / 20 = 10; widths 0 and -3 give none instead of an endless loop.
  for (auto c : {Case{4, {200, 0}, 10}, Case{8, {200, 0}, 5}, Case{4, {19, 0}, 0}, Case{0, {200, 0}, 0},
                 Case{-3, {200, 0}, 0}, Case{4, {1e12, 0}, kMaxChevrons}}) {
    a->setLineWidth(c.lineWidth);
    a->setP2(c.tip);
    EXPECT_EQ(a->chevronCount(), c.chevrons) << c.lineWidth << " " << c.tip.x;
    Surface s(64, 64);
    a->render(s.cr());  // finishes
  }
}

TEST_F(ArrowTest, AFilledArrowDrawsItsHeadInTheFillColourAndFadesFromTheTail) {
  auto a = arrow(1, {100, 100}, {300, 0});
  a->setFillColor(0xFF00C000);
  Surface s(500, 300);
  cairo_translate(s.cr(), a->position().x, a->position().y);
  a->render(s.cr());
  EXPECT_EQ(s.pixel(385, 100), 0xFF00C000u);  // inside the head near the tip
  EXPECT_EQ(s.alpha(385, 116), 0u);            // beside the head
  EXPECT_LT(s.alpha(102, 100), 20u);           // the tail end of the body is nearly clear
  EXPECT_GT(s.alpha(360, 100), 200u);          // and opaque near the head
  EXPECT_EQ(a->gradientColors()[0], 0x0000C000u);

  // Backward: the head is at p1.
  a->setDirection(ArrowDirection::backward);
  Surface b(500, 300);
  cairo_translate(b.cr(), 100, 100);
  a->render(b.cr());
  EXPECT_EQ(b.pixel(115, 100), 0xFF00C000u);
  EXPECT_LT(b.alpha(398, 100), 20u);
}

TEST_F(ArrowTest, AnArchedArrowCastsAShadowAQuarterAsOpaqueAsItsFillAlongTheChord) {
  auto a = arrow(1, {50, 250}, {400, 0});
  a->setHeight(0.3);
  Surface s(500, 300);
  cairo_translate(s.cr(), 50, 250);
  a->render(s.cr());
  // Near the head on the chord only the shadow lies: black at about a quarter of the fill's opacity.
  auto px = s.pixel(50 + 400 - 40, 250);
  EXPECT_EQ(px & 0xFFFFFF, 0u);
  EXPECT_NEAR(px >> 24, 255 * 0.25, 12);
  // The arch itself rises above the chord.
  int above = 0;
  for (int y = 100; y < 200; ++y) above += s.alpha(250, y) > 128;
  EXPECT_GT(above, 0);
  // A fill at opacity 0 casts an invisible shadow.
  a->setFillColor(0x00FF0000);
  Surface clear(500, 300);
  cairo_translate(clear.cr(), 50, 250);
  a->render(clear.cr());
  EXPECT_EQ(clear.alpha(50 + 400 - 40, 250), 0u);
}

TEST_F(ArrowTest, MetadataRoundTripsWithEveryKeyAndDefaultsForOlderRows) {
  auto a = arrow(1, {100, 100}, {100, -50}, 2, 7);
  a->setLineWidth(6);
  a->setOccludedByMask(false);
  a->updateAssociatedTrackIds({" 7 ", "7", "", "9"});
  Json j = a->metadataToJsonMap();
  EXPECT_EQ(j.dump(),
            R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":100.0,"y":-50.0},"position":{"2.0":{"x":100.0,"y":100.0}},)"
            R"("direction":"forward","fill_color":4294901760,"fill_type":"filled","height":0.0,"curvature":0.5,)"
            R"("line_width":6.0,"head_width":null,"head_length":null,"associatedTrackIds":["7","9"],)"
            R"("occludedByMask":false})");
  persistence::Annotation row = a->toAnnotation(Tsid(3), 4);
  auto back = GameAnnotation::fromAnnotation(row, 1);
  EXPECT_EQ(back->metadataToJsonMap().dump(), j.dump());
  EXPECT_EQ(back->type(), AnnotationType::arrow);
  EXPECT_EQ(back->size(), Vec2(100, -50));
  EXPECT_EQ(back->position(), Vec2(100, 100));
  EXPECT_FALSE(back->isOccludedByMask());

  // Older rows: no height, curvature or widths; integers where reals are written; track ids not a list.
  row.metadata = persistence::JsonObject(Json::parse(
      R"({"p1":{"x":0,"y":0},"p2":{"x":10,"y":0},"position":{"0":{"x":1,"y":2}},"direction":"backward",)"
      R"("fill_color":4278190335,"fill_type":"dashed","associatedTrackIds":"x","occludedByMask":"yes"})"));
  auto old = std::dynamic_pointer_cast<Arrow>(GameAnnotation::fromAnnotation(row, 1));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->height(), 0);
  EXPECT_EQ(old->curvature(), 0.5);
  EXPECT_FALSE(old->lineWidth());
  EXPECT_TRUE(old->associatedTrackIds().empty());
  EXPECT_FALSE(old->occludedByMaskFlag());
  EXPECT_TRUE(old->isOccludedByMask());  // the arrow's default
  EXPECT_TRUE(old->metadataToJsonMap()["line_width"].is_null());
  EXPECT_EQ(old->gradientColors()[0], 0x000000FFu);
}

TEST_F(ArrowTest, UpdatingTwiceKeepsTheWidthsAndDropsAPendingReport) {
  auto a = arrow(1, {100, 100}, {100, 0});
  addAndMount(a);
  auto row = a->toAnnotation(Tsid(3), 0);
  a->onMetadataChanged();
  loop.advance(std::chrono::milliseconds(200));
  a->updateAnnotation(row);
  a->updateAnnotation(row);
  EXPECT_EQ(a->sizeRatio(), 1);
  EXPECT_EQ(a->hitSegments().size(), 1u);
  loop.advance(std::chrono::milliseconds(1000));
  EXPECT_TRUE(reports.metadata.empty());
}

TEST_F(ArrowTest, MovingItKeysThePositionAtTheCurrentMomentAndLinksWhereItIsDropped) {
  auto a = arrow(1, {100, 100}, {200, 0}, 0, 10);
  addAndMount(a);
  position = std::chrono::milliseconds(3000);
  double ms = 0;
  drag({150, 100}, {150, 200}, ms);
  EXPECT_EQ(a->position(), Vec2(100, 200));
  EXPECT_EQ(a->keyframedPosition().getKeyframe(3.0), Vec2(100, 200));
  EXPECT_EQ(a->keyframedPosition().getKeyframe(0.0), Vec2(100, 100));
  EXPECT_TRUE(reports.trackChanges.empty());  // no tracked objects shown: only moved

  TrackBoundingBoxKeyframes track;
  track.positions = {{1.0, {500, 300}}, {2.0, {600, 300}}};
  track.sizes = {{1.0, {40, 100}}, {2.0, {40, 100}}};
  a->linkToTrackData(track);
  EXPECT_EQ(a->keyframedPosition().keyframes(), (Keyframes{{1.0, {520, 400}}, {2.0, {620, 400}}}));
  EXPECT_EQ(a->position(), Vec2(520, 400));
  a->linkToTrackData({});  // no boxes: unchanged
  EXPECT_EQ(a->keyframedPosition().keyframes().size(), 2u);

  // The editor's side of the exchange: refused without boxes, then linked, relinked only for the same track, and
  // unlinked where it stands with one keyframe at the moment.
  EXPECT_FALSE(a->linkSelectedToTrackData({}));
  EXPECT_TRUE(a->linkSelectedToTrackData(track));
  a->setSelectedAssociatedTrackId(" t7 ");
  EXPECT_EQ(a->associatedTrackIdsAsText(), "t7");
  TrackBoundingBoxKeyframes moved;
  moved.positions = {{1.5, {100, 100}}};
  moved.sizes = {{1.5, {20, 40}}};
  a->relinkTrack(moved, "other");
  EXPECT_EQ(a->keyframedPosition().keyframes().size(), 2u);
  a->relinkTrack(moved, "t7");
  EXPECT_EQ(a->keyframedPosition().keyframes(), (Keyframes{{1.5, {110, 140}}}));
  a->unlinkSelectedFromTrack({300, 300}, 4.0);
  EXPECT_FALSE(a->hasTrackAssociation());
  EXPECT_EQ(a->keyframedPosition().keyframes(), (Keyframes{{4.0, {300, 300}}}));
  EXPECT_EQ(a->position(), Vec2(300, 300));
}

}  // namespace
}  // namespace veltra::match_analysis::game
