#include <gtest/gtest.h>

#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;

// Kinds for the contracts that the arrow and the quadrilateral do not have.
struct TestKind : GameAnnotation {
  using GameAnnotation::GameAnnotation;
  AnnotationType type() const override { return AnnotationType::ring; }
};
struct ClickKind : TestKind, SingleClickCreationAnnotation {
  using TestKind::TestKind;
  void renderPosition(Vec2 p) override { setPosition(p); }
};
struct ClicksKind : TestKind, MultipleClickCreationAnnotation, ElementTrackDropTarget {
  using TestKind::TestKind;
  AnnotationType type() const override { return AnnotationType::polygon; }
  Flags temporaryRender(cairo_t*, const std::vector<Vec2>& points, double) override {
    final = points;
    bool closes = points.size() >= 4 && points.back().distanceTo(points.front()) < 10;
    return {closes, true, true};
  }
  bool finishesWithMenu() const override { return false; }
  int droppableElementCount() const override { return static_cast<int>(final.size()); }
  Vec2 elementAnchor(int i) const override { return final[i]; }
  void previewElementDrop(Vec2) override {}
  void onElementDropped(int, Vec2) override {}
  std::vector<Vec2> final;
};
struct StrokeKind : TestKind, DragWithCloseCreationAnnotation {
  using TestKind::TestKind;
  bool temporaryRender(cairo_t*, const std::vector<Vec2>& p) override {
    return p.size() >= 2 && p.back().distanceTo(p.front()) <= borderWidth();
  }
  void setPoints(std::vector<Vec2> p) override { points = std::move(p); }
  void setClosePath(bool c) override { closed = c; }
  double borderWidth() const override { return 10; }
  std::vector<Vec2> points;
  bool closed = false;
};
struct TextKind : TestKind, TextFieldCreationAnnotation {
  using TestKind::TestKind;
  void renderTemporary(cairo_t*, const std::string& text, Vec2) override { shown = text; }
  std::string shown;
};

struct CreationTest : GameFixture {
  double ms = 0;
  Surface frame{8, 8};
  void drawFrame() { game->render(frame.cr()); }
};

TEST_F(CreationTest, ADraggedArrowKeepsThePressPointAsPositionAndItsDeltaAsTip) {
  position = std::chrono::milliseconds(1500);
  auto a = Arrow::init("new", Tsid(1), 0, 5, 1);
  game->startAnnotationCreation(a);
  game->stepOnce(0);
  EXPECT_EQ(game->state(), AnalysisGameState::addingComponent);
  game->pointerDown({100, 100}, ms);
  for (Vec2 p : {Vec2{130, 90}, Vec2{170, 70}, Vec2{200, 50}}) {
    game->pointerMove(p, ms += 16);
    drawFrame();  // the preview runs every frame
  }
  game->pointerUp({200, 50}, ms += 16);
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_EQ(reports.added[0].get(), a.get());
  EXPECT_EQ(a->position(), Vec2(100, 100));
  EXPECT_EQ(a->p1(), Vec2(0, 0));
  EXPECT_EQ(a->p2(), Vec2(100, -50));
  EXPECT_EQ(a->size(), Vec2(100, -50));
  // The creation moved to the moment the analyst began drawing, its keyframe with it.
  EXPECT_EQ(a->startAt(), 1.5);
  EXPECT_EQ(a->endAt(), 6.5);
  EXPECT_EQ(a->keyframedPosition().keyframes().size(), 1u);
  EXPECT_EQ(a->keyframedPosition().getKeyframe(1.5), Vec2(100, 100));
  EXPECT_EQ(game->state(), AnalysisGameState::playing);
  game->stepOnce(0);
  EXPECT_EQ(game->creationInput(), nullptr);
  EXPECT_TRUE(game->world().children().empty());
}

TEST_F(CreationTest, TheArmedToolDecidesWhoGetsTapsAndDrags) {
  auto existing = arrow(9, {500, 500}, {200, 0});
  addAndMount(existing);
  // A drag tool: a drag over the annotation draws a new shape; a tap rebases but places nothing.
  position = std::chrono::milliseconds(2000);
  auto q = Quadrilateral::init("q", Tsid(2), 0, 5, 1);
  game->startAnnotationCreation(q);
  game->stepOnce(0);
  EXPECT_FALSE(game->armedToolLeavesDragsToAnnotations());
  tap({600, 500}, ms);
  EXPECT_TRUE(reports.added.empty());
  EXPECT_FALSE(existing->inEditMode());
  EXPECT_EQ(q->startAt(), 2);
  // Arming the same kind again changes nothing; another kind replaces it.
  auto* input = game->creationInput();
  game->startAnnotationCreation(Quadrilateral::init("q2", Tsid(3), 0, 5, 1));
  EXPECT_EQ(game->creationInput(), input);

  auto click = std::make_shared<ClickKind>(Tsid(4), "c", 0, 5);
  game->startAnnotationCreation(click);
  game->stepOnce(0);
  EXPECT_NE(game->creationInput(), input);
  EXPECT_TRUE(game->armedToolLeavesDragsToAnnotations());
  // With a click tool the existing annotation can still be moved.
  drag({600, 500}, {640, 540}, ms);
  EXPECT_EQ(existing->position(), Vec2(540, 540));
  EXPECT_TRUE(reports.added.empty());
  tap({50, 60}, ms);
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_EQ(click->position(), Vec2(50, 60));

  // View-only refuses a creation.
  game->viewOnly();
  game->startAnnotationCreation(Quadrilateral::init("q3", Tsid(5), 0, 5, 1));
  EXPECT_EQ(game->creationInput(), nullptr);
  EXPECT_EQ(game->state(), AnalysisGameState::viewOnly);
}

TEST_F(CreationTest, ATooShortDragOrAReleaseWithoutMovingKeepsTheToolArmed) {
  auto a = Arrow::init("a", Tsid(1), 0, 5, 1);
  game->startAnnotationCreation(a);
  game->stepOnce(0);
  game->pointerDown({10, 10}, ms);
  game->pointerUp({10, 10}, ms += 20);
  EXPECT_TRUE(reports.added.empty());
  EXPECT_EQ(game->state(), AnalysisGameState::addingComponent);
  auto& handler = dynamic_cast<DragCreationHandler&>(game->creationInput()->creationHandler());
  EXPECT_FALSE(handler.dragStart);
  game->exitAnnotationCreation();
  EXPECT_EQ(game->state(), AnalysisGameState::playing);
  game->exitAnnotationCreation();  // harmless
}

TEST_F(CreationTest, ClicksPlacePartsUntilTheShapeClosesThenThePointsAreOrderedByAngle) {
  auto shape = std::make_shared<ClicksKind>(Tsid(1), "p", 0, 5);
  game->startAnnotationCreation(shape);
  game->stepOnce(0);
  for (Vec2 p : {Vec2{100, 100}, Vec2{300, 300}, Vec2{300, 100}, Vec2{100, 300}, Vec2{103, 102}}) {
    tap(p, ms);
    drawFrame();
  }
  ASSERT_EQ(reports.added.size(), 1u);
  // The closing click is dropped; the rest go round their centre by angle.
  EXPECT_EQ(shape->final, (std::vector<Vec2>{{100, 100}, {300, 100}, {300, 300}, {100, 300}}));
  EXPECT_TRUE(game->pendingElementTrackIds.empty());  // no tracked objects shown
}

TEST_F(CreationTest, AStrokeClosesByItselfOnlyAfterLeavingItsStartAndIsSimplified) {
  auto stroke = std::make_shared<StrokeKind>(Tsid(1), "f", 0, 5);
  game->startAnnotationCreation(stroke);
  game->stepOnce(0);
  // Out along a line and back to the start: it closes while the drag goes on.
  game->pointerDown({100, 100}, ms);
  for (int i = 1; i <= 20; ++i) game->pointerMove({100.0 + 10 * i, 100}, ms += 16);
  for (int i = 19; i >= 0; --i) {
    game->pointerMove({100.0 + 10 * i, 105}, ms += 16);
    drawFrame();
    if (!reports.added.empty()) break;
  }
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_TRUE(stroke->closed);
  EXPECT_LE(stroke->points.size(), 4u);
  game->pointerUp({100, 105}, ms += 16);  // the drag end after the close finishes nothing twice
  EXPECT_EQ(reports.added.size(), 1u);

  // One that never went far enough ends open at the drag end.
  auto small = std::make_shared<StrokeKind>(Tsid(2), "g", 0, 5);
  game->startAnnotationCreation(small);
  game->stepOnce(0);
  drag({500, 500}, {505, 502}, ms, 6);
  ASSERT_EQ(reports.added.size(), 2u);
  EXPECT_FALSE(small->closed);
}

TEST(SimplifyTest, RamerDouglasPeuckerKeepsTheCornersBeyondTheTolerance) {
  using H = DragWithCloseAnnotationCreationHandler;
  struct Case {
    const char* name;
    std::vector<Vec2> in, out;
  };
  for (auto& c : std::vector<Case>{
           {"one point", {{1, 1}}, {{1, 1}}},
           {"two points", {{1, 1}, {2, 2}}, {{1, 1}, {2, 2}}},
           {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {10, 0}}, {{0, 0}, {10, 0}}},
           {"exactly the tolerance", {{0, 0}, {5, 0.8}, {10, 0}}, {{0, 0}, {10, 0}}},
           {"a corner", {{0, 0}, {5, 0.1}, {10, 0}, {10, 5}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
           {"closed loop", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
       }) {
    EXPECT_EQ(H::simplifyPathRDP(c.in), c.out) << c.name;
  }
  EXPECT_DOUBLE_EQ(H::perpendicularDistance({3, 4}, {0, 0}, {0, 0}), 5);
}

// A kind that finishes from its done menu, which avoids a 40 x 40 area around the last click (video pixels).
struct MenuClicksKind : ClicksKind {
  using ClicksKind::ClicksKind;
  AnnotationType type() const override { return AnnotationType::connector; }
  Flags temporaryRender(cairo_t*, const std::vector<Vec2>& points, double) override {
    final = points;
    return {};
  }
  std::optional<MultipleClickCreationAnnotationMenuData> creationMenuData() const override {
    return MultipleClickCreationAnnotationMenuData{{0, 40}, {-20, -20}, {40, 40}};
  }
  bool finishesWithMenu() const override { return true; }
};

TEST_F(CreationTest, TheDoneMenuFromTheSecondClickFollowsTheLastPartWhenTheViewChangesSize) {
  game->measureOverlay = [](const std::string&) { return std::optional<Vec2>(Vec2{100, 40}); };
  auto shape = std::make_shared<MenuClicksKind>(Tsid(1), "c", 0, 5);
  game->startAnnotationCreation(shape);
  game->stepOnce(0);
  tap({100, 100}, ms);
  drawFrame();
  EXPECT_FALSE(game->menuPlacement()) << "one part: no menu yet";
  tap({300, 300}, ms);
  drawFrame();
  ASSERT_TRUE(game->menuPlacement() && game->menuPlacement()->visible);
  // Below the area around (300, 300), centred on it, 12 pixels under it.
  EXPECT_EQ(game->menuPlacement()->position, Vec2(300 - 50, 320 + 12));

  // At half the size the last part is at (150, 150) of the view and the area is 20 x 20 around it.
  game->setCanvasSize({960, 540});
  ASSERT_TRUE(game->menuPlacement() && game->menuPlacement()->visible);
  EXPECT_EQ(game->menuPlacement()->position, Vec2(150 - 50, 160 + 12));
  EXPECT_TRUE(reports.added.empty()) << "the menu's done finishes it, not a resize";
}

TEST_F(CreationTest, AClickOpensATextFieldAndOnlyANonBlankTextFinishes) {
  auto text = std::make_shared<TextKind>(Tsid(1), "t", 0, 5);
  game->startAnnotationCreation(text);
  game->stepOnce(0);
  tap({400, 300}, ms);
  ASSERT_TRUE(game->isOverlayActive(AnalysisGame::kTextFieldOverlay));
  game->textChanged("   ");
  game->textSubmitted("   ");
  EXPECT_TRUE(reports.added.empty());
  EXPECT_FALSE(game->isOverlayActive(AnalysisGame::kTextFieldOverlay));

  tap({410, 310}, ms);
  game->textChanged("  Press high ");
  drawFrame();
  EXPECT_EQ(text->shown, "Press high");
  game->textSubmitted("  Press high ");
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_EQ(text->position(), Vec2(400, 300));  // the earlier tap places it
}

TEST_F(CreationTest, AKindWithoutACreationContractIsRefused) {
  auto plain = std::make_shared<TestKind>(Tsid(1), "x", 0, 5);
  try {
    game->startAnnotationCreation(plain);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "The annotation did not implement [AnnotationCreationHandler]");
  }
  EXPECT_EQ(game->state(), AnalysisGameState::playing);
}

}  // namespace
}  // namespace veltra::match_analysis::game
