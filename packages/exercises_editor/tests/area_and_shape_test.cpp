// Deleting what lies inside a dragged area, resizing shapes and exercises, and sizing text boxes, on plain values
// with a storage double that records what would be removed.

#include <gtest/gtest.h>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/operations.h"
#include "operations_test_support.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::exercises_editor {
namespace {

Tsid aid(std::int64_t n) { return Tsid(3000000 + n); }

class DeletionLog final : public ExerciseStorage {
 public:
  std::vector<Tsid> deleted;
  std::optional<Tsid> refuse;
  Future<bool> deleteFrame(Tsid) override { return Future<bool>::value(true); }
  Future<bool> deleteEntity(Entity, Tsid) override { return Future<bool>::value(true); }
  Future<bool> deleteObject(Tsid id) override {
    deleted.push_back(id);
    return Future<bool>::value(refuse != id);
  }
  Future<bool> updateObject(FieldObject, Tsid) override { return Future<bool>::value(true); }
};

using testing::await;
using testing::kPitch;

AxisObject line(Tsid id, double at) {
  AxisObject l;
  l.id = id;
  l.axisPositionInPercentage = at;
  return l;
}

Cone cone(Tsid id, Offset pos, std::optional<Tsid> shape = std::nullopt) {
  Cone c;
  c.id = id;
  c.pos = pos;
  c.shapeId = shape;
  return c;
}

TEST(AreaDeletion, TheProjectLosesWhatLiesStrictlyInsideAndStorageFollowsInAFixedOrder) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  const Rect area{0.2, 0.2, 0.6, 0.6};
  ExEditor p = ExEditor::init(aid(1), "Area", aid(2), aid(3), aid(4));
  p.players = {Player::init(aid(10), {0.3, 0.3}), Player::init(aid(11), {0.2, 0.4}),  // on the left edge
               Player::init(aid(12), {0.8, 0.8})};
  // A ball outside the area held by a player inside it goes with its holder.
  p.players[0].ballId = aid(21);
  p.balls = {Ball::init(aid(20), {0.59, 0.59}), Ball::init(aid(21), {0.7, 0.3})};
  p.balls[1].playerHolding = aid(10);
  Goal g;
  g.id = aid(30);
  g.pos = {0.6, 0.3};  // on the right edge
  p.goals = {g};
  // A shape inside the area, with a cone standing on it, and one that touches the area's edge.
  Shape inside = Shape::init(aid(40), Rect{0.25, 0.25, 0.5, 0.5});
  Shape touching = Shape::init(aid(41), Rect{0.2, 0.1, 0.4, 0.3});
  p.shapes = {inside, touching};
  p.cones = {cone(aid(50), {0.3, 0.45}, inside.id), cone(aid(51), {0.3, 0.15}, touching.id)};
  p.textList.set(aid(60), ExText{aid(60), Rect::fromLTWH(0.4, 0.4, 100, 30), "inside", std::nullopt});
  p.textList.set(aid(61), ExText{aid(61), Rect::fromLTWH(0.1, 0.4, 100, 30), "outside", std::nullopt});
  p.verticalLines.set(aid(70), line(aid(70), 0.4));
  p.horizontalLines.set(aid(71), line(aid(71), 0.4));

  auto log = std::make_shared<DeletionLog>();
  ExEditor out = await(loop, deleteElementsInside(p, area, log));
  EXPECT_EQ(log->deleted, (std::vector<Tsid>{aid(10), aid(20), aid(21), aid(50), aid(60)}));
  ASSERT_EQ(out.players.size(), 2u);
  EXPECT_EQ(out.players[0].id, aid(11));
  EXPECT_TRUE(out.balls.empty());
  EXPECT_EQ(out.goals.size(), 1u);
  ASSERT_EQ(out.shapes.size(), 1u);
  EXPECT_EQ(out.shapes[0].id, touching.id);
  ASSERT_EQ(out.cones.size(), 1u);
  EXPECT_EQ(out.cones[0].id, aid(51));
  EXPECT_EQ(out.textList.size(), 1u);
  EXPECT_TRUE(out.textList.contains(aid(61)));
  // An area inside the pitch never reaches a project line; one past both ends of the pitch does.
  EXPECT_EQ(out.verticalLines.size(), 1u);
  EXPECT_EQ(out.horizontalLines.size(), 1u);
  const Rect tall{0.3, -0.1, 0.5, 1.1};
  ExEditor lines = await(loop, deleteElementsInside(p, tall, std::make_shared<DeletionLog>()));
  EXPECT_TRUE(lines.verticalLines.empty());
  EXPECT_EQ(lines.horizontalLines.size(), 1u);

  // A refused deletion raises and gives no project.
  auto refusing = std::make_shared<DeletionLog>();
  refusing->refuse = aid(21);
  auto failed = deleteElementsInside(p, area, refusing);
  loop.runUntil([&] { return failed.isCompleted(); }, std::chrono::seconds(30));
  EXPECT_THROW(failed.result(), ExercisesEditorError);
}

TEST(AreaDeletion, AStaticExerciseMapsItsObjectsAndDrawnPathsOntoThePitch) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  // The exercise covers the right half of the pitch: 400 x 600 pixels from x = 400.
  Exercise x;
  x.id = aid(100);
  x.shape = Shape::init(x.id, Rect{0.5, 0, 1, 1});
  x.players = {Player::init(aid(101), {0.2, 0.5}, x.id),   // (0.6, 0.5) on the pitch
               Player::init(aid(102), {0.8, 0.5}, x.id)};  // (0.9, 0.5)
  x.verticalLines.set(aid(103), line(aid(103), 0.2));
  const Rect area{0.55, -0.1, 0.75, 1.1};
  // Pixels of the exercise's area: 40..120 px across is 0.55..0.65 of the pitch.
  const Path inside{{60, 100}, {100, 300}};
  const Path partly{{60, 100}, {300, 300}};
  x.passes = {inside, partly, Path{}};
  x.shots = {inside};

  struct Case {
    const char* name;
    bool isStatic;
    std::size_t players, passes, shots, lines;
  } cases[] = {
      {"static", true, 1, 1, 0, 0},
      {"animated: refused", false, 2, 3, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exercise e = x;
    e.isStatic = c.isStatic;
    auto log = std::make_shared<DeletionLog>();
    Exercise out = await(loop, deleteElementsInsideArea(e, area, kPitch, log));
    EXPECT_EQ(out.players.size(), c.players);
    EXPECT_EQ(out.passes.size(), c.passes);
    EXPECT_EQ(out.shots.size(), c.shots);
    EXPECT_EQ(out.verticalLines.size(), c.lines);
    EXPECT_EQ(out.shape, e.shape);
    if (c.isStatic) {
      EXPECT_EQ(out.players[0].id, aid(102));
      EXPECT_EQ(out.passes[0], partly);
      EXPECT_EQ(log->deleted, (std::vector<Tsid>{aid(101), aid(103)}));
    } else {
      EXPECT_TRUE(log->deleted.empty());
    }
  }
}

TEST(ShapeResizing, CornerConesStandFourMetresInsideTheNewCornersAndTheRestStays) {
  ExEditor p = ExEditor::init(aid(1), "Resize", aid(2), aid(3), aid(4));
  Shape s = Shape::init(aid(200), std::nullopt, Offset{0.1, 0.1});
  p.shapes = {s};
  Cone corner = cone(aid(201), {0.13, 0.14}, s.id);
  corner.vertRelativePos = 1;
  corner.horRelativePos = 1;
  corner.colorHex = 0xFF000000;
  Cone loose = cone(aid(202), {0.2, 0.2}, s.id);
  Cone other = cone(aid(203), {0.9, 0.9});
  p.cones = {corner, loose, other};
  p.players = {Player::init(aid(204), {0.2, 0.2})};
  p.players[0].shapeId = s.id;

  const Rect r{0.2, 0.3, 0.7, 0.8};
  ExEditor out = resizeShape(p, s.id, r, kPitch);
  ASSERT_EQ(out.cones.size(), 3u);
  EXPECT_EQ(out.cones[0].id, other.id);
  EXPECT_EQ(out.cones[1].id, corner.id);
  EXPECT_NEAR(out.cones[1].pos.dx, 0.7 - 4.0 / 120, 1e-12);
  EXPECT_NEAR(out.cones[1].pos.dy, 0.8 - 4.0 / 90, 1e-12);
  EXPECT_EQ(out.cones[1].colorHex, 0xFFF6FF00u);
  EXPECT_EQ(out.cones[2].pos, loose.pos);
  EXPECT_EQ(out.shapes[0].pos, r);
  EXPECT_EQ(out.players, p.players);
  EXPECT_THROW(resizeShape(p, aid(999), r, kPitch), ExercisesEditorError);
}

TEST(ShapeResizing, AnExerciseKeepsRelativePositionsClampsLinesAndBringsAHeldBallToItsHolder) {
  Exercise x;
  x.id = aid(300);
  x.shape = Shape::init(x.id, Rect{0, 0, 0.4, 0.4});
  x.players = {Player::init(aid(301), {0.3, 0.6}, x.id)};
  x.players[0].ballId = aid(302);
  x.balls = {Ball::init(aid(302), {0.9, 0.9}, x.id)};
  x.balls[0].playerHolding = aid(301);
  Cone corner = cone(aid(303), {0.1, 0.1});
  corner.vertRelativePos = 0;
  corner.horRelativePos = 0;
  x.cones = {corner, cone(aid(304), {0.5, 0.5})};
  x.verticalLines.set(aid(305), line(aid(305), 0.01));
  x.horizontalLines.set(aid(306), line(aid(306), 0.5));

  const Rect r{0.1, 0.1, 0.6, 0.7};  // 0.5 wide, 0.6 high
  Exercise out = resizeShape(x, r, kPitch);
  EXPECT_EQ(out.shape.pos, r);
  EXPECT_EQ(out.players, x.players);
  EXPECT_NEAR(out.verticalLines.find(aid(305))->axisPositionInPercentage, 4.0 / 60, 1e-12);
  EXPECT_NEAR(out.horizontalLines.find(aid(306))->axisPositionInPercentage, 0.5, 1e-12);
  EXPECT_NEAR(out.cones[0].pos.dx, 4.0 / 60, 1e-12);
  EXPECT_NEAR(out.cones[0].pos.dy, 4.0 / 54, 1e-12);
  EXPECT_EQ(out.cones[1].pos, (Offset{0.5, 0.5}));
  // Eight pixels below the holder, measured on the exercise's area before the resize (0.4 of 600 px).
  EXPECT_NEAR(out.balls[0].pos.dx, 0.3, 1e-12);
  EXPECT_NEAR(out.balls[0].pos.dy, 0.6 + 8.0 / 240, 1e-12);

  // A holder that is not there is an error, not a ball pointing at nobody.
  Exercise orphan = x;
  orphan.players.clear();
  EXPECT_THROW(resizeShape(orphan, r, kPitch), ExercisesEditorError);
}

TEST(TextBoxes, ASizedBoxKeepsItsCornerInItsReferenceAreaAndItsPixelSize) {
  ExEditor p = ExEditor::init(aid(1), "Texts", aid(2), aid(3), aid(4));
  p.shapes = {Shape::init(aid(400), Rect{0.2, 0.3, 0.6, 0.7})};
  p.textList.set(aid(401), ExText{aid(401), Rect::fromLTWH(0.25, 0.35, 100, 30), "on a shape", aid(400)});
  p.textList.set(aid(402), ExText{aid(402), Rect::fromLTWH(0.5, 0.5, 100, 30), "free", std::nullopt});
  const Rect r = Rect::fromLTWH(0.1, 0.1, 120, 40);
  struct Case {
    Tsid text;
    double left, top;
  } cases[] = {{aid(401), 0.3, 0.4}, {aid(402), 0.1, 0.1}};
  for (const auto& c : cases) {
    const ExText t = *changeTextContainerSize(p, r, c.text).textList.find(c.text);
    EXPECT_NEAR(t.position.left, c.left, 1e-12);
    EXPECT_NEAR(t.position.top, c.top, 1e-12);
    EXPECT_NEAR(t.position.width(), 120, 1e-9);
    EXPECT_NEAR(t.position.height(), 40, 1e-9);
  }
  EXPECT_THROW(changeTextContainerSize(p, r, aid(999)), ExercisesEditorError);

  // In an exercise the box comes in pixels of the exercise's area (0.4 x 0.4 of 800 x 600: 320 x 240 px).
  Exercise x;
  x.id = aid(410);
  x.shape = Shape::init(x.id, Rect{0.5, 0.5, 0.9, 0.9});
  x.textList.set(aid(411), ExText{aid(411), Rect::fromLTWH(0.1, 0.1, 100, 30), "drill", x.id});
  const Exercise sized = changeTextContainerSize(x, kPitch, Rect::fromLTWH(160, 60, 150, 50), aid(411));
  const ExText& t = *sized.textList.find(aid(411));
  EXPECT_NEAR(t.position.left, 0.5, 1e-12);
  EXPECT_NEAR(t.position.top, 0.25, 1e-12);
  EXPECT_NEAR(t.position.width(), 150, 1e-9);
}

}  // namespace
}  // namespace veltra::exercises_editor
