#include <gtest/gtest.h>

#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct QuadrilateralTest : GameFixture {};

TEST_F(QuadrilateralTest, ADragUpAndLeftCoversTheDraggedBoxFromItsStart) {
  auto q = Quadrilateral::init("q", Tsid(1), 0, 5, 1);
  game->startAnnotationCreation(q);
  game->stepOnce(0);
  double ms = 0;
  game->pointerDown({300, 300}, ms);
  game->pointerMove({250, 260}, ms += 16);
  game->pointerMove({200, 220}, ms += 16);
  Surface frame(8, 8);
  game->render(frame.cr());
  game->pointerUp({200, 220}, ms += 16);
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_EQ(q->position(), Vec2(300, 300));
  EXPECT_EQ(q->corners(), (std::array<Vec2, 4>{Vec2{0, 0}, Vec2{-100, 0}, Vec2{0, -80}, Vec2{-100, -80}}));
  addAndMount(q);
  EXPECT_TRUE(q->containsLocalPoint({-50, -40}));
  EXPECT_FALSE(q->containsLocalPoint({50, 40}));
  auto box = q->annotationBoundingBox();
  EXPECT_EQ(box.topLeft, Vec2(200, 220));
  EXPECT_EQ(box.size, Vec2(100, 80));
  EXPECT_EQ(q->editMenuPosition(), Vec2(250, 312));
}

TEST_F(QuadrilateralTest, StripesAndDashesAreDrawnAsStyledAndStoredValuesThatWouldNeverEndAreCapped) {
  auto q = quad(1, {0, 0, 100, 100});
  q->style().fillType = FillType::diagonalStripes;
  q->style().fillColor = 0xFF0000FF;
  q->style().stripesWidth = 10;
  q->style().borderWidth = 0;
  Surface s(100, 100);
  q->render(s.cr());
  // Along a horizontal line the -45 degree bands repeat every (10 + 15) / cos 45 pixels: about 35.
  int changes = 0;
  bool was = s.alpha(0, 50) > 128;
  for (int x = 1; x < 100; ++x) {
    bool on = s.alpha(x, 50) > 128;
    changes += on != was;
    was = on;
  }
  EXPECT_GE(changes, 5);
  EXPECT_LE(changes, 7);
  int blue = s.countWhere([](std::uint32_t p) { return (p >> 24) > 200 && (p & 0xff) > 200; });
  EXPECT_NEAR(blue / 10000.0, 10.0 / 25, 0.08);  // a band of 10 in every 25

  // A dashed border: 20 on, 5 off along the top edge from the first corner.
  auto d = quad(2, {10, 10, 100, 50});
  d->style().fillColor = 0;
  d->style().borderWidth = 2;
  d->setBorderType(LineFillType::dashed);
  Surface b(130, 80);
  cairo_translate(b.cr(), 10, 10);
  d->render(b.cr());
  EXPECT_GT(b.alpha(20, 10), 128u);   // in the first dash
  EXPECT_EQ(b.alpha(32, 10), 0u);     // in the first gap (20..25 from the corner)
  EXPECT_GT(b.alpha(40, 10), 128u);   // second dash

  // Stored stripe widths below the gap, zero and negative border widths, huge coordinates: all finish.
  for (double stripes : {-20.0, 0.0, -15.0}) {
    q->style().stripesWidth = stripes;
    q->render(s.cr());
  }
  auto huge = quad(3, {0, 0, 1e12, 1e12});
  huge->style().fillType = FillType::diagonalStripes;
  huge->style().borderWidth = -3;
  huge->setBorderType(LineFillType::dashed);
  EXPECT_LE(huge->dashedOutlinePath().subPathCount(), kMaxDashes);
  Surface t(64, 64);
  huge->render(t.cr());
  EXPECT_EQ(cairo_status(t.cr()), CAIRO_STATUS_SUCCESS);
}

TEST_F(QuadrilateralTest, CornerGripsReshapeAndKeyTheMoment) {
  auto q = quad(1, {100, 100, 200, 100});
  addAndMount(q);
  q->startEditingMode();
  game->stepOnce(0);
  position = std::chrono::milliseconds(2500);
  double ms = 0;
  drag({300, 200}, {350, 260}, ms);  // the fourth corner
  EXPECT_EQ(q->corners()[3], Vec2(250, 160));
  EXPECT_TRUE(q->outlinePath().contains({230, 140}));
  EXPECT_TRUE(q->keyframedPosition().getKeyframe(2.5));
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_FALSE(reports.metadata.empty());
  EXPECT_EQ(reports.metadata.back().second["p4"]["x"], 250.0);
}

TEST_F(QuadrilateralTest, MetadataKeepsKeyOrderAndTypesThroughAReload) {
  auto q = quad(1, {10, 20, 30, 40}, 1, 4);
  q->setBorderType(LineFillType::dashed);
  auto text = q->metadataToJsonMap().dump();
  EXPECT_EQ(text,
            R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":30.0,"y":0.0},"p3":{"x":0.0,"y":40.0},"p4":{"x":30.0,"y":40.0},)"
            R"("position":{"1.0":{"x":10.0,"y":20.0}},"border_width":2.0,"border_type":"dashed",)"
            R"("fill_color":1056899072,"border_color":4294901760,"fill_type":"filled","stripes_width":50.0,)"
            R"("associatedTrackIds":[]})");
  auto back = std::dynamic_pointer_cast<Quadrilateral>(GameAnnotation::fromAnnotation(q->toAnnotation(Tsid(2), 0), 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->metadataToJsonMap().dump(), text);
  EXPECT_GT(back->dashedOutlinePath().subPathCount(), 1u);
  EXPECT_EQ(back->position(), Vec2(10, 20));
}

}  // namespace
}  // namespace veltra::match_analysis::game
