// Placing, recording, undoing and deleting in exercises and projects, on plain values with a storage double that
// records what would be removed.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "veltra/exercises_editor/operations.h"
#include "operations_test_support.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::exercises_editor {
namespace {

Tsid oid(std::int64_t n) { return Tsid(2000000 + n); }

class RecordingStorage final : public ExerciseStorage {
 public:
  std::vector<std::string> calls;
  bool failFrames = false;
  Future<bool> deleteFrame(Tsid id) override {
    calls.push_back("frame " + id.toDecimal());
    return Future<bool>::value(!failFrames);
  }
  Future<bool> deleteEntity(Entity e, Tsid frameId) override {
    calls.push_back("entity " + e.id.toDecimal() + "@" + frameId.toDecimal());
    return Future<bool>::value(true);
  }
  Future<bool> deleteObject(Tsid id) override {
    calls.push_back("object " + id.toDecimal());
    return Future<bool>::value(true);
  }
  Future<bool> updateObject(FieldObject o, Tsid) override {
    calls.push_back("update " + idOf(o).toDecimal());
    return Future<bool>::value(true);
  }
};

using testing::await;
using testing::kPitch;

// An animated exercise over the whole pitch with players A and B and, when asked, a ball at A's feet.
Exercise animated(bool withBall) {
  Exercise x;
  x.id = oid(1);
  x.isStatic = false;
  x.animationId = oid(2);
  x.shape = Shape::init(oid(1), Rect{0, 0, 1, 1});
  x.mapping[1] = Frame{oid(3), {}, {}};
  x.mapping[2] = Frame{oid(4), {}, {}};
  x = addPlayer(x, Player::init(oid(10), {0.2, 0.5}, x.id));
  x = addPlayer(x, Player::init(oid(11), {0.7, 0.5}, x.id));
  if (withBall) x = addBall(x, Ball::init(oid(12), {0.2, 0.51}, x.id), kPitch);
  return x;
}

TEST(Placement, BallsArePickedUpInsideThirtyPixelsAndAnimatedExercisesRefuseLooseOnes) {
  struct Case {
    const char* name;
    bool isStatic;
    double dxPixels;
    bool added, held;
  } cases[] = {
      {"29.9 px, animated", false, 29.9, true, true},
      {"30 px, animated: refused", false, 30, false, false},
      {"30 px, static: loose", true, 30, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exercise x = animated(false);
    x.isStatic = c.isStatic;
    if (c.isStatic) x.mapping.clear();
    const Exercise after = addBall(x, Ball::init(oid(12), {0.2 + c.dxPixels / 800, 0.5}, x.id), kPitch);
    EXPECT_EQ(after.balls.size(), c.added ? 1u : 0u);
    if (!c.added) continue;
    EXPECT_EQ(after.balls[0].playerHolding.has_value(), c.held);
    if (c.held) {
      EXPECT_NEAR(after.balls[0].pos.dy, 0.5 + 8.0 / 600, 1e-12);
      EXPECT_EQ(after.player(oid(10))->ballId, oid(12));
      EXPECT_EQ(after.mapping.at(1).relations.valueOf(oid(10)), oid(12));
      EXPECT_TRUE(after.mapping.at(2).entity(oid(12)));
    }
  }
  // Several steps recorded: a new player enters frames 1 and 2 only.
  Exercise x = animated(false);
  x.mapping[3] = Frame{oid(5), {}, {}};
  x = addPlayer(x, Player::init(oid(13), {0.4, 0.4}, x.id));
  EXPECT_TRUE(x.mapping.at(1).entity(oid(13)));
  EXPECT_TRUE(x.mapping.at(2).entity(oid(13)));
  EXPECT_FALSE(x.mapping.at(3).entity(oid(13)));
}

TEST(Placement, MovesStayInsideTheExerciseAndTheBallFollowsItsHolder) {
  Exercise x = animated(true);
  x.isStatic = true;
  x.mapping.clear();
  for (double edge : {0.0, 1.0}) {
    Player p = *x.player(oid(10));
    p.pos = {edge, edge};
    const Exercise moved = changeObjectPosition(x, kPitch, false, p, false);
    EXPECT_EQ(moved.player(oid(10))->pos, (Offset{edge, edge}));
    EXPECT_NEAR(moved.ball(oid(12))->pos.dy, edge + 8.0 / 600, 1e-12);
  }
  for (double outside : {1.0001, -0.0001}) {
    Player p = *x.player(oid(10));
    p.pos = {0.5, outside};
    EXPECT_EQ(changeObjectPosition(x, kPitch, false, p, false), x);
  }
  EXPECT_FALSE(checkIfInside(x, {0, 0.5}));  // on the border
  EXPECT_EQ(checkIfInside(x, {0.5, 0.5}), x.id);
}

// An exercise on a part of the pitch places its objects in its own area's units: the ball a player carries lies 8
// pixels below him on the screen in every frame, not a fraction of that (hidden under the player), and the pick-up
// distance is 30 pixels of the screen too.
TEST(Recording, ACarriedBallStaysEightPixelsBelowItsHolderInASmallArea) {
  // A quarter of the pitch's width and a third of its height: 200 x 200 pixels of the 800 x 600 pitch.
  Exercise x;
  x.id = oid(1);
  x.isStatic = false;
  x.animationId = oid(2);
  x.shape = Shape::init(oid(1), Rect{0.25, 0.3, 0.5, 0.6333333333333333});
  x.mapping[1] = Frame{oid(3), {}, {}};
  x.mapping[2] = Frame{oid(4), {}, {}};
  x = addPlayer(x, Player::init(oid(10), {0.2, 0.5}, x.id));
  x = addPlayer(x, Player::init(oid(11), {0.7, 0.5}, x.id));
  const double below = 8.0 / 200;
  // 20 px right of the player on the screen: a tenth of the area's width, within reach.
  x = addBall(x, Ball::init(oid(12), {0.3, 0.5}, x.id), kPitch);
  ASSERT_EQ(x.balls.size(), 1u);
  EXPECT_EQ(x.balls[0].playerHolding, oid(10));
  EXPECT_NEAR(x.balls[0].pos.dy, 0.5 + below, 1e-12);
  // 40 px away on the screen is out of reach: an animated exercise refuses a loose ball.
  EXPECT_EQ(addBall(x, Ball::init(oid(13), {0.7 + 40.0 / 200, 0.5}, x.id), kPitch).balls.size(), 1u);

  const Path run{{0.2, 0.5}, {0.4, 0.6}};
  auto a = movePlayerInFrame(x, run, oid(10), {0.4, 0.6});
  ASSERT_TRUE(a);
  auto carried = moveBallInFrame(*a, oid(12), kPitch, true, run, {0.4, 0.6}, Rect{}, oid(20));
  ASSERT_TRUE(carried);
  const Entity* ball = carried->mapping.at(2).entity(oid(12));
  ASSERT_TRUE(ball);
  EXPECT_NEAR(ball->position.dx, 0.4, 1e-12);
  EXPECT_NEAR(ball->position.dy, 0.6 + below, 1e-12);

  // Moved in the static picture, the holder takes the ball along 8 pixels below him as well.
  Exercise still = x;
  still.isStatic = true;
  still.mapping.clear();
  Player p = *still.player(oid(10));
  p.pos = {0.5, 0.5};
  EXPECT_NEAR(changeObjectPosition(still, kPitch, false, p, false).ball(oid(12))->pos.dy, 0.5 + below, 1e-12);
}

// A loose ball nobody plays in a step (an area made an animation with a ball away from every player) stands in the
// next frame where it stood, not at the area's corner.
TEST(Recording, ALooseBallNobodyPlaysStaysPutInTheNextFrame) {
  Exercise x = animated(false);
  Entity loose = Ball::init(oid(12), {0.5, 0.2}, x.id).createEntity();
  x.balls.push_back(Ball::init(oid(12), {0.5, 0.2}, x.id));
  x.mapping.at(1).entities.push_back(loose);
  loose.position = Offset{0, 0};
  x.mapping.at(2).entities.push_back(loose);
  auto a = movePlayerInFrame(x, {{0.2, 0.5}, {0.3, 0.5}}, oid(10), {0.3, 0.5});
  ASSERT_TRUE(a);
  const Exercise b = changePlayerToReady(*a, oid(10), oid(20));
  auto c = movePlayerInFrame(b, {{0.7, 0.5}, {0.6, 0.5}}, oid(11), {0.6, 0.5});
  ASSERT_TRUE(c);
  const Exercise closed = changePlayerToReady(*c, oid(11), oid(21));
  ASSERT_EQ(closed.currentFrame, 2) << "both players moved: the step closed";
  EXPECT_EQ(closed.mapping.at(2).entity(oid(12))->position, (Offset{0.5, 0.2}));
  EXPECT_EQ(closed.mapping.at(2).entity(oid(11))->position, (Offset{0.6, 0.5})) << "a moved player ends where he went";
}

TEST(Recording, AStepClosesWhenEveryPlayerMovedAndAPassHandsTheBallOver) {
  Exercise x = animated(true);
  const Path run{{0.2, 0.5}, {0.4, 0.5}};
  // A runs with the ball.
  auto a = movePlayerInFrame(x, run, oid(10), {0.4, 0.5});
  ASSERT_TRUE(a);
  EXPECT_FALSE(movePlayerInFrame(*a, run, oid(10), {0.5, 0.5})) << "a player moves once per step";
  ASSERT_TRUE(a->mapping.at(1).relations.hasKey(oid(10)));
  auto carried = moveBallInFrame(*a, oid(12), kPitch, true, run, {0.4, 0.5}, Rect{}, oid(20));
  ASSERT_TRUE(carried);
  EXPECT_EQ(carried->mapping.at(2).relations.valueOf(oid(10)), oid(12));
  EXPECT_EQ(carried->numFrames, 1);
  // B stands still; the step is complete.
  auto b = movePlayerInFrame(*carried, {}, oid(11), {0.7, 0.5});
  ASSERT_TRUE(b);
  const Exercise step2 = changePlayerToReady(*b, oid(11), oid(21));
  EXPECT_EQ(step2.numFrames, 2);
  EXPECT_EQ(step2.currentFrame, 2);
  for (const auto& p : step2.players) EXPECT_FALSE(p.isReady);
  ASSERT_TRUE(step2.mapping.count(3));
  EXPECT_EQ(step2.mapping.at(3).id, oid(21));
  EXPECT_TRUE(allZero(step2.mapping.at(3).entities));

  // Step 2: A passes to B; the ball ends at B's feet and B holds it in frame 3.
  const Path pass{{0.4, 0.5}, {0.69, 0.5}};
  auto passed = moveBallInFrame(step2, oid(12), kPitch, false, pass, {0.69, 0.5}, Rect{}, oid(22));
  ASSERT_TRUE(passed);
  const Frame& target = passed->mapping.at(3);
  EXPECT_EQ(target.relations.valueOf(oid(11)), oid(12));
  EXPECT_FALSE(target.relations.hasKey(oid(10)));
  EXPECT_NEAR(target.entity(oid(12))->position.dx, 0.7, 1e-12);
  EXPECT_NEAR(target.entity(oid(12))->position.dy, 0.5 + 8.0 / 600, 1e-12);
  EXPECT_EQ(target.entity(oid(10))->position, (Offset{0.4, 0.5}));  // the passer stays
  EXPECT_EQ(passed->currentFrame, 3) << "passer and receiver both done: the step closed";

  // Undo takes the pass back: the ball is in the placeholder again and nobody holds it in frame 3.
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  auto storage = std::make_shared<RecordingStorage>();
  // Step 3 was just opened, so the undo goes back into step 2.
  const Exercise undone = await(loop, undoLastMovement(*passed, storage));
  EXPECT_EQ(undone.numFrames, 2);
  EXPECT_EQ(undone.currentFrame, 2);
  EXPECT_FALSE(undone.mapping.count(4));
  EXPECT_EQ(undone.mapping.at(3).entity(oid(12))->position, (Offset{0, 0}));
  EXPECT_FALSE(undone.mapping.at(3).relations.hasValue(oid(12)));
  EXPECT_EQ(storage->calls.size(), 3u);

  // A stored frame that cannot be deleted stops the undo, so screen and storage never part.
  storage->failFrames = true;
  EXPECT_THROW(await(loop, undoLastMovement(*passed, storage)), ExercisesEditorError);
}

TEST(Recording, ShotsNeedAGoalLineAcrossTheSideTheBallLeftBy) {
  struct Case {
    const char* name;
    Rect exit;
    bool horizontalGoal, verticalGoal, shot;
  } cases[] = {
      {"inside", Rect{}, true, true, false},
      {"left, horizontal goal line", Rect{1, 0, 0, 0}, true, false, true},
      {"left, vertical goal line only", Rect{1, 0, 0, 0}, false, true, false},
      {"top, vertical goal line", Rect{0, 1, 0, 0}, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exercise x = animated(true);
    if (c.horizontalGoal)
      x.horizontalLines.set(oid(30), AxisObject{oid(30), LinePosition::start, 0.5, {}, {}, LineObjectType::goal});
    if (c.verticalGoal)
      x.verticalLines.set(oid(31), AxisObject{oid(31), LinePosition::start, 0.5, {}, {}, LineObjectType::goal});
    auto shot = moveBallInFrame(x, oid(12), kPitch, false, {{0.2, 0.5}, {0, 0.5}}, {0, 0.95}, c.exit, oid(20));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->mapping.at(2).entity(oid(12))->isShot, c.shot);
  }
}

TEST(Deletion, APlayerWhoHoldsABallTakesTheBallWithHimFromEveryFrame) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  auto storage = std::make_shared<RecordingStorage>();
  const Exercise x = animated(true);
  const Exercise after = await(loop, deleteObject(x, false, *x.player(oid(10)), storage, false));
  EXPECT_FALSE(after.player(oid(10)));
  EXPECT_TRUE(after.balls.empty());
  for (const auto& [n, f] : after.mapping) {
    EXPECT_FALSE(f.entity(oid(12))) << "frame " << n;
    EXPECT_FALSE(f.entity(oid(10))) << "frame " << n;
    EXPECT_TRUE(f.relations.empty());
  }
  const auto& calls = storage->calls;
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("entity", 0) == 0; }), 4);
  EXPECT_EQ(calls.back(), "object " + oid(10).toDecimal());

  // Deleting a held ball frees its holder, stored before the ball goes.
  storage->calls.clear();
  const Exercise freed = await(loop, deleteObject(x, false, *x.ball(oid(12)), storage, false));
  EXPECT_FALSE(freed.player(oid(10))->ballId);
  EXPECT_EQ(storage->calls.front(), "update " + oid(10).toDecimal());
  // A line with neither direction touches nothing.
  storage->calls.clear();
  const AxisObject line{oid(40), LinePosition::start, 0.3, {}, {}, LineObjectType::none};
  EXPECT_EQ(await(loop, deleteObject(x, false, line, storage, false)), x);
  EXPECT_TRUE(storage->calls.empty());
}

TEST(ProjectOperations, ShapesOwnWhatLiesStrictlyInsideAndMoveItAlong) {
  ExEditor p = ExEditor::init(oid(1), "P", oid(2), oid(3), oid(4));
  p.shapes = {Shape::init(oid(5), Rect{0.1, 0.1, 0.5, 0.5}), Shape::init(oid(6), Rect{0.3, 0.3, 0.9, 0.9})};
  EXPECT_EQ(checkIfInsideShape(p, {0.4, 0.4}).value, oid(5));  // the earlier of two overlapping shapes
  EXPECT_FALSE(checkIfInsideShape(p, {0.1, 0.2}).value);       // on a border
  const Rect field{0, 0, 800, 600};
  p = addObject(p, Player::init(oid(10), {0.2, 0.2}), field, kProjectConeColor, 0xFF00FF00, false, false);
  EXPECT_EQ(p.players[0].shapeId, oid(5));
  EXPECT_EQ(p.players[0].colorHex, 0xFF00FF00u);
  p = addObject(p, Ball::init(oid(11), {0.2 + 20.0 / 800, 0.2}), field, 0, 0, false, false);
  EXPECT_EQ(p.balls[0].playerHolding, oid(10));
  AxisObject line{oid(12), LinePosition::start, 200, {}, {}, LineObjectType::cone};
  p = addObject(p, line, field, 0xFF123456, 0, true, false);
  EXPECT_DOUBLE_EQ(p.verticalLines.find(oid(12))->axisPositionInPercentage, 0.25);
  EXPECT_EQ(p.verticalLines.find(oid(12))->colorHex, 0xFF123456u);

  const ExEditor moved = updateObjectsOfShape(p, p.shapes[0], {0.2, 0.3});
  EXPECT_NEAR(moved.players[0].pos.dx, 0.3, 1e-12);
  EXPECT_NEAR(moved.players[0].pos.dy, 0.4, 1e-12);
  EXPECT_EQ(moved.shapes[0].lastpos, p.shapes[0].pos);
  EXPECT_EQ(getObjectsOfShape(p, oid(5)).size(), 2u);
  const ExEditor without = removeObjectsByShapeId(p, oid(5));
  EXPECT_TRUE(without.players.empty());
  EXPECT_EQ(without.shapes.size(), 1u);
  EXPECT_EQ(without.verticalLines.size(), 1u);
}

TEST(ProjectOperations, AnElementNamedButMissingFailsTheChangeAndStoresNothing) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  const Rect field{0, 0, 800, 600};
  ExEditor p = ExEditor::init(oid(1), "P", oid(2), oid(3), oid(4));
  p = addObject(p, Player::init(oid(10), {0.5, 0.5}), field, kProjectConeColor, 0xFF00FF00, false, false);
  p = addObject(p, Ball::init(oid(11), {0.5, 0.51}), field, 0, 0, false, false);
  ASSERT_EQ(p.balls[0].playerHolding, oid(10));
  // The same ball held by a player the project no longer has.
  Ball orphan = p.balls[0];
  orphan.playerHolding = oid(99);
  ExEditor withOrphan = p;
  withOrphan.balls[0] = orphan;
  Ball dragged = orphan;
  dragged.pos = {0.8, 0.8};

  struct Case {
    const char* what;
    std::function<Future<ExEditor>(std::shared_ptr<RecordingStorage>)> run;
  };
  const std::vector<Case> cases{
      {"a held ball dragged away from a holder who is gone",
       [&](auto) { return Future<ExEditor>::value(changeObject(withOrphan, dragged, field, false, false)); }},
      {"a text the project does not hold",
       [&](auto) {
         return Future<ExEditor>::value(changeObject(p, ExText::init(oid(20), {0.1, 0.1}), field, false, false));
       }},
      {"a ball deleted whose holder is gone",
       [&](auto storage) { return deleteObject(withOrphan, orphan, storage, false, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto storage = std::make_shared<RecordingStorage>();
    EXPECT_THROW(
        {
          auto f = c.run(storage);
          await(loop, std::move(f));
        },
        ExercisesEditorError);
    EXPECT_TRUE(storage->calls.empty());
  }
  // A ball that did not move needs no holder: it is written as passed.
  EXPECT_EQ(changeObject(withOrphan, orphan, field, false, false).balls[0], orphan);
}

}  // namespace
}  // namespace veltra::exercises_editor
