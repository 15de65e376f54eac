// The free-hand stroke: drawn by the pointer open or closed, its hit boxes, dashes, scaling through the grips,
// keyed moves and the controls offered.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/free_hand/free_hand.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct FreeHandTest : GameFixture {
  std::shared_ptr<FreeHand> stroke(std::int64_t id, std::vector<Vec2> points, bool closed, Vec2 at = {0, 0}) {
    auto f = FreeHand::init("f", Tsid(id), 0, 10, 1);
    f->setPoints(std::move(points));
    f->setClosePath(closed);
    f->keyframedProperties()[0]->addOrUpdateKeyframe(at, 0);
    f->setPosition(at);
    return f;
  }
};

TEST_F(FreeHandTest, AStrokeDrawnByThePointerEndsOpenOrClosesWhereItBegan) {
  auto open = FreeHand::init("open", Tsid(1), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(open);
  game->stepOnce(0);
  double ms = 0;
  Surface frame(8, 8);
  game->pointerDown({100, 100}, ms);
  for (int i = 1; i <= 10; ++i) {
    game->pointerMove({100.0 + 30 * i, 100.0 + (i % 2) * 40}, ms += 16);
    game->render(frame.cr());
  }
  game->pointerUp({400, 100}, ms += 16);
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_FALSE(open->closePath());
  EXPECT_GE(open->referencePoints().size(), 3u);
  EXPECT_EQ(open->referencePoints().back(), Vec2(400, 100));

  auto loopStroke = FreeHand::init("closed", Tsid(2), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(loopStroke);
  game->stepOnce(0);
  // Round a square and back to where the stroke's first point was taken.
  std::vector<Vec2> square{{600, 600}, {800, 600}, {800, 800}, {600, 800}, {600, 620}, {618, 602}};
  game->pointerDown(square[0], ms += 1000);
  for (std::size_t i = 1; i < square.size() && reports.added.size() == 1; ++i) {
    for (int s = 1; s <= 10; ++s) game->pointerMove(lerp(square[i - 1], square[i], s / 10.0), ms += 16);
    game->render(frame.cr());
  }
  ASSERT_EQ(reports.added.size(), 2u);
  EXPECT_TRUE(loopStroke->closePath());
  game->pointerUp(square.back(), ms += 16);
  addAndMount(loopStroke);
  EXPECT_TRUE(loopStroke->containsLocalPoint({700, 700}));  // inside, far from the border
  Surface s(1000, 1000);
  loopStroke->render(s.cr());
  EXPECT_EQ(s.pixel(700, 700), 0x40FF0000u);
}

TEST_F(FreeHandTest, HitBoxesFollowTheSegmentsAndAClosedStrokeIsHitInside) {
  struct Case {
    std::vector<Vec2> points;
    bool closed;
    std::size_t boxes;
  } cases[] = {
      {{{10, 10}}, false, 0},
      {{{10, 10}, {200, 10}}, false, 1},
      {{{10, 10}, {200, 10}}, true, 2},
      {{{0, 0}, {300, 0}, {300, 300}, {0, 300}}, false, 3},
      {{{0, 0}, {300, 0}, {300, 300}, {0, 300}}, true, 4},
  };
  std::int64_t id = 1;
  for (auto& k : cases) {
    auto f = stroke(id++, k.points, k.closed);
    EXPECT_EQ(f->hitSegments().size(), k.boxes) << k.points.size() << (k.closed ? " closed" : " open");
  }
  auto closed = stroke(10, {{0, 0}, {300, 0}, {300, 300}, {0, 300}}, true, {100, 100});
  auto open = stroke(11, {{0, 0}, {300, 0}, {300, 300}, {0, 300}}, false, {600, 100});
  addAndMount(closed);
  addAndMount(open);
  EXPECT_TRUE(closed->containsLocalPoint({150, 150}));
  EXPECT_FALSE(open->containsLocalPoint({150, 150}));
  EXPECT_TRUE(open->containsLocalPoint({150, 10}));  // within the stroke's width and 12 either side
  EXPECT_FALSE(open->containsLocalPoint({150, 25}));
  EXPECT_FALSE(open->containsLocalPoint({150, -300}));
  // A single point: nothing drawn while drawing, nothing hit once finished.
  auto dot = FreeHand::init("dot", Tsid(12), 0, 10, 1);
  Surface s(20, 20);
  EXPECT_FALSE(dot->temporaryRender(s.cr(), {{5, 5}}));
  EXPECT_EQ(s.countWhere([](std::uint32_t p) { return p != 0; }), 0);
}

TEST_F(FreeHandTest, DashesRunAlongTheWholeStrokeIncludingTheClosingSegment) {
  auto f = stroke(1, {{0, 0}, {250, 0}, {250, 250}, {0, 250}}, true);
  f->setBorderType(LineFillType::dashed);
  EXPECT_EQ(f->dashedPath().subPathCount(), 40u);  // 1,000 long in steps of 25
  Surface s(300, 300);
  f->setFillColor(0);
  f->render(s.cr());
  EXPECT_GT(s.alpha(0, 12), 200u);   // a dash on the closing edge
  EXPECT_EQ(s.alpha(0, 28), 0u);     // and its gap
  f->setClosePath(false);
  EXPECT_EQ(f->dashedPath().subPathCount(), 30u);
  EXPECT_EQ(s.alpha(125, 125), 0u);
}

TEST_F(FreeHandTest, TheRightGripScalesXAboutTheLeftEdgeAndALaterMoveAddsAKeyframe) {
  auto f = stroke(1, {{100, 100}, {300, 100}, {300, 200}}, false);
  addAndMount(f);
  f->startEditingMode();
  game->stepOnce(0);
  auto grips = f->childrenOfType<RectangleControls>();
  ASSERT_EQ(grips.size(), 1u);
  EXPECT_EQ(grips[0]->position(), Vec2(90, 90));
  EXPECT_EQ(grips[0]->size(), Vec2(220, 120));
  position = std::chrono::milliseconds(1000);
  double ms = 0;
  drag({310, 150}, {530, 150}, ms);  // the right edge, 220 to 440
  auto p = f->referencePoints();
  EXPECT_NEAR(p[0].x, 110, 1e-9);
  EXPECT_NEAR(p[1].x, 510, 1e-9);
  EXPECT_EQ(p[1].y, 100);
  EXPECT_EQ(p[2].y, 200);
  EXPECT_EQ(f->position(), Vec2(0, 0));

  f->exitEditMode();
  game->stepOnce(0);
  position = std::chrono::milliseconds(3000);
  drag({300, 100}, {350, 140}, ms);  // the body, on its stroke
  EXPECT_EQ(f->position(), Vec2(50, 40));
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_FALSE(reports.metadata.empty());
  auto stored = reports.metadata.back().second["position"];
  EXPECT_EQ(stored.size(), 3u);  // the start, the resize and the move
  EXPECT_EQ(stored["3.0"], Vector2JsonConverter::toJson({50, 40}));
  EXPECT_EQ(stored["0.0"], Vector2JsonConverter::toJson({0, 0}));
}

TEST_F(FreeHandTest, TheFillControlsAreOfferedForAClosedStrokeOnly) {
  auto texts = lookupMatchAnalysisLocalizations(core::Locale("en"));
  auto names = [&](FreeHand& f) {
    std::vector<std::string> out;
    for (auto& c : f.kindConfigurations()[0]->concreteConfigurations(*texts)) out.push_back(c->className);
    return out;
  };
  auto open = stroke(1, {{0, 0}, {10, 0}}, false);
  auto closed = stroke(2, {{0, 0}, {10, 0}, {10, 10}}, true);
  EXPECT_EQ(names(*open), (std::vector<std::string>{"BorderColorConfiguration", "BorderWidthConfiguration",
                                                    "BorderTypeConfiguration", "BorderColorOpacity"}));
  EXPECT_EQ(names(*closed),
            (std::vector<std::string>{"FillColorConfiguration", "BorderColorConfiguration", "BorderWidthConfiguration",
                                      "BorderTypeConfiguration", "FillColorOpacity", "BorderColorOpacity"}));
}

}  // namespace
}  // namespace veltra::match_analysis::game
