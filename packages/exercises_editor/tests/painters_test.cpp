// The painters on a Cairo image surface: objects appear where the model puts them, players move along their
// drawn path with the fraction of the step, and a player who already moved is drawn faint.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "veltra/exercises_editor/operations.h"
#include "veltra/exercises_editor/painters.h"

namespace veltra::exercises_editor {
namespace {

struct Image {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
  cairo_t* cr = cairo_create(surface);
  ~Image() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  std::uint32_t at(double x, double y) {
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) + static_cast<int>(y) * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x)];
  }
};

Tsid pid(std::int64_t n) { return Tsid(3000000 + n); }

Entity placeholderFree(Entity e) {
  e.position = Offset{0, 0};
  e.offsets.clear();
  return e;
}

TEST(Painters, TheProjectsObjectsAreDrawnAtTheirPlaceOnTheField) {
  ExEditorBlocModel m;
  m.fieldMeasures = Rect{100, 0, 700, 600};  // 600 x 600 pixels
  Player p = Player::init(pid(1), {0.5, 0.5});
  p.colorHex = 0xFFB60000;
  m.exEditor.players = {p};
  Cone c;
  c.id = pid(2);
  c.pos = {0.25, 0.25};
  c.colorHex = 0xFF0000FF;
  m.exEditor.cones = {c};
  m.exEditor.balls = {Ball::init(pid(3), {0.75, 0.25})};
  Image img;
  paintProject(img.cr, m);
  struct Probe {
    const char* what;
    double x, y;
    std::uint32_t colour;
  } probes[] = {
      {"the player's shirt, off his facing bar", 100 + 300 - 6, 300 + 6, 0xFFB60000},
      {"the cone", 100 + 150, 150 + 2, 0xFF0000FF},
      {"the ball's white", 100 + 450 + 4, 150, 0xFFFFFFFF},
      {"empty pitch between them", 100 + 300, 150, 0x00000000},
  };
  for (const auto& pr : probes) EXPECT_EQ(img.at(pr.x, pr.y), pr.colour) << pr.what << std::hex << " " << img.at(pr.x, pr.y);
}

// A held ball is drawn at its holder's feet, 8 pixels below him turned with him, wherever its own position says;
// the white of the ball shows 13 pixels from the holder's centre, beyond his shirt, and nothing where it was stored.
TEST(Painters, AHeldBallIsDrawnAtItsHoldersFeetTurnedWithHim) {
  const Offset holderAt{400, 300};
  const struct {
    const char* where;
    double angle;
    Offset white;  // from the holder's centre
  } cases[] = {
      {"on the field, facing right", 0, {0, 13}},
      {"on the field, turned a quarter clockwise", M_PI / 2, {-13, 0}},
      {"in a static exercise, turned half round", M_PI, {0, -13}},
      {"in an animated frame, turned a quarter back", -M_PI / 2, {13, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Player holder = Player::init(pid(20), {0.5, 0.5});
    holder.angle = c.angle;
    Ball ball = Ball::init(pid(21), {0.1, 0.1});
    ball.playerHolding = holder.id;
    holder.ballId = ball.id;
    Image img;
    const Rect area{0, 0, 800, 600};
    if (std::string(c.where).find("field") != std::string::npos) {
      ExEditorBlocModel m;
      m.fieldMeasures = area;
      m.exEditor.players = {holder};
      m.exEditor.balls = {ball};
      paintProject(img.cr, m);
    } else {
      Exercise x;
      x.id = pid(22);
      x.shape = Shape::init(x.id, Rect{0, 0, 1, 1});
      x.isStatic = std::string(c.where).find("static") != std::string::npos;
      x.players = {holder};
      x.balls = {ball};
      if (!x.isStatic) {
        Entity h = holder.createEntity();
        h.angle = c.angle;
        Entity b = ball.createEntity();
        b.position = {0.1, 0.1};
        x.mapping[1] = Frame{pid(23), {h, b}, {}};
        x.mapping[1].relations.add(holder.id, ball.id);
      }
      paintExercise(img.cr, x, area, 0);
    }
    const Offset probe = holderAt + c.white;
    EXPECT_EQ(img.at(probe.dx, probe.dy), 0xFFFFFFFFu) << std::hex << img.at(probe.dx, probe.dy);
    EXPECT_NE(img.at(80 + 4, 60), 0xFFFFFFFFu) << "drawn where it was stored";
  }
}

// In an animated frame a holder who already ran in the step has taken his ball to his place in the next frame.
TEST(Painters, AHeldBallFollowsAHolderWhoMovedInTheShownStep) {
  Exercise x;
  x.id = pid(30);
  x.isStatic = false;
  x.shape = Shape::init(x.id, Rect{0, 0, 1, 1});
  Player holder = Player::init(pid(31), {0.25, 0.5}, x.id);
  Ball ball = Ball::init(pid(32), {0.25, 0.52}, x.id);
  x.players = {holder};
  x.balls = {ball};
  Entity start = holder.createEntity();
  Entity held = ball.createEntity();
  Entity after = start;
  after.position = {0.75, 0.5};
  Entity heldAfter = held;
  x.mapping[1] = Frame{pid(33), {start, held}, {}};
  x.mapping[1].relations.add(holder.id, ball.id);
  x.mapping[2] = Frame{pid(34), {after, heldAfter}, {}};
  x.mapping[2].relations.add(holder.id, ball.id);
  const Rect area{0, 0, 800, 600};
  struct {
    bool ran;
    Offset ball;
  } cases[] = {{false, {200, 308}}, {true, {600, 308}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ran);
    x.mapping[1].entities[0].isReady = c.ran;
    const auto shown = ballInShownFrame(x, ball.id, area);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->dx, c.ball.dx, 1e-9);
    EXPECT_NEAR(shown->dy, c.ball.dy, 1e-9);
  }
  // Shown from a frame that does not hold the ball, it is not drawn.
  x.currentFrame = 3;
  EXPECT_FALSE(ballInShownFrame(x, ball.id, area));
}

TEST(Painters, AnAnimatedPlayerIsDrawnAlongHisPathAtTheStepsFraction) {
  Exercise x;
  x.id = pid(10);
  x.isStatic = false;
  x.shape = Shape::init(pid(10), Rect{0, 0, 1, 1});
  Player runner = Player::init(pid(11), {0.1, 0.5}, x.id);
  runner.colorHex = 0xFF00116B;
  x.players = {runner};
  Entity e = runner.createEntity();
  e.offsets = {{0.1, 0.5}, {0.9, 0.5}};
  x.mapping[1] = Frame{pid(12), {e}, {}};
  x.mapping[2] = Frame{pid(13), {placeholderFree(e)}, {}};
  const Rect area{0, 0, 800, 600};
  for (double t : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(t);
    Image img;
    paintExercise(img.cr, x, area, t);
    const double cx = t == 0 ? 0.1 * 800 : 80 + t * 640;
    EXPECT_EQ(img.at(cx - 6, 300 + 6), 0xFF00116Bu) << std::hex << img.at(cx - 6, 306);
  }
  // The same player after his move was recorded: drawn at a fifth of his opacity.
  x.mapping[1].entities[0].isReady = true;
  Image faint;
  paintExercise(faint.cr, x, area, 0);
  EXPECT_LT(faint.at(80 - 6, 306) >> 24, 0x80u);
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

TEST(Painters, ATapFindsTheObjectDrawnOnTopUnderIt) {
  ExEditorBlocModel m;
  m.fieldMeasures = Rect{100, 50, 1100, 650};  // 1000 x 600 pixels
  Player a = Player::init(Tsid(11), {0.5, 0.5});
  Player b = Player::init(Tsid(12), {0.505, 0.5});  // 5 px to the right of a, drawn after it
  Ball ball = Ball::init(Tsid(13), {0.2, 0.2});
  Cone cone;
  cone.id = Tsid(14);
  cone.pos = {0.8, 0.8};
  Goal goal;
  goal.id = Tsid(15);
  goal.pos = {0.05, 0.5};
  // A turned holder: his ball drawn 8 px to his left, though stored below him.
  Player holder = Player::init(Tsid(16), {0.8, 0.2});
  holder.angle = M_PI / 2;
  Ball held = Ball::init(Tsid(17), {0.8, 0.2 + 8.0 / 600});
  held.playerHolding = holder.id;
  holder.ballId = held.id;
  m.exEditor.players = {a, b, holder};
  m.exEditor.balls = {ball, held};
  m.exEditor.cones = {cone};
  m.exEditor.goals = {goal};
  const struct {
    Offset at;  // in pixels of the field
    std::optional<Tsid> found;
  } cases[] = {
      {{500, 300}, Tsid(12)},            // both players there: the one on top
      {{490, 300}, Tsid(11)},            // only a
      {{500 - 11.5 - 0.1, 300}, {}},     // just off a's circle
      {{200, 120 + 6.9}, Tsid(13)},      // inside the ball
      {{200, 120 + 7.2}, {}},
      {{804.9, 480}, Tsid(14)},          // cone box
      {{50 + 24.9, 300 + 14.9}, Tsid(15)},  // goal box corner
      {{50 + 25.1, 300}, {}},
      {{700, 100}, {}},
      {{800 - 13, 120}, Tsid(17)},       // the held ball where it is drawn, beyond its holder
      {{800, 120 + 13}, {}},             // where it is stored, below him
  };
  for (const auto& c : cases) EXPECT_EQ(objectAt(m, c.at), c.found) << c.at.dx << "," << c.at.dy;
  m.fieldMeasures = Rect{};
  EXPECT_EQ(objectAt(m, {500, 300}), std::nullopt);
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

// Outside the editor a step is played from its frame to the next: a dribbled ball keeps to its runner's feet, a
// passed one flies from the passer's feet to the receiver's, a shot to the end of its path; at rest a player
// whose step is recorded stands where the next frame has him.
TEST(PreviewObjects, BallsAndPlayersStandWhereTheStepPutsThem) {
  const Size area{600, 400};
  const Tsid passer = pid(50), receiver = pid(51), ball = pid(52);
  auto entity = [](Tsid id, int kind, Offset at, Path offsets = {}) {
    Entity e;
    e.id = id;
    e.kind = kind;
    e.position = at;
    e.offsets = std::move(offsets);
    return e;
  };
  struct Case {
    const char* what;
    Path passerRun, ballPath;
    std::optional<Tsid> holderAfter;
    Offset ballAtHalf;
  } cases[] = {
      {"pass to a team-mate", {}, {{0.2, 0.5}, {0.8, 0.5}}, receiver, {300, 208}},
      {"dribble: with the runner, 8 px in front", {{0.2, 0.5}, {0.6, 0.5}}, {{0.2, 0.5}, {0.6, 0.5}}, passer,
       {240, 208}},
      {"shot: to the end of its path", {}, {{0.2, 0.5}, {0.9, 0.2}}, std::nullopt, {330, 144}},
      {"a ball that does not move stays at the holder's feet", {}, {}, std::nullopt, {120, 208}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Exercise x;
    x.isStatic = false;
    x.shape = Shape::init(pid(53), Rect{0, 0, 1, 1});
    Frame a{pid(54), {entity(passer, Entity::player, {0.2, 0.5}, c.passerRun),
                      entity(receiver, Entity::player, {0.8, 0.5}), entity(ball, Entity::ball, {0.2, 0.5}, c.ballPath)},
            {}};
    a.relations.add(passer, ball);
    const Offset passerEnd = c.passerRun.empty() ? Offset{0.2, 0.5} : c.passerRun.back();
    Frame b{pid(55), {entity(passer, Entity::player, passerEnd), entity(receiver, Entity::player, {0.8, 0.5}),
                      entity(ball, Entity::ball, c.ballPath.empty() ? Offset{0.2, 0.5} : c.ballPath.back())},
            {}};
    if (c.holderAfter) b.relations.add(*c.holderAfter, ball);
    x.mapping[1] = a;
    x.mapping[2] = b;
    x.numFrames = 2;
    const auto objects = previewObjectsInStep(x, 0, 0.5, area, 1);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].id, passer);
    EXPECT_EQ(objects[2].kind, Entity::ball);
    EXPECT_NEAR(objects[2].at.dx, c.ballAtHalf.dx, 1e-9);
    EXPECT_NEAR(objects[2].at.dy, c.ballAtHalf.dy, 1e-9);
  }

  // At rest on frame 1, a passer whose run is recorded is drawn where frame 2 has him; the others where they are.
  Exercise x;
  x.isStatic = false;
  x.shape = Shape::init(pid(56), Rect{0, 0, 1, 1});
  Entity ran = entity(passer, Entity::player, {0.2, 0.5}, {{0.2, 0.5}, {0.5, 0.25}});
  ran.isReady = true;
  x.mapping[1] = Frame{pid(57), {ran, entity(receiver, Entity::player, {0.8, 0.5})}, {}};
  Entity arrived = entity(passer, Entity::player, {0.5, 0.25});
  arrived.angle = M_PI / 2;
  x.mapping[2] = Frame{pid(58), {arrived, entity(receiver, Entity::player, {0.8, 0.5})}, {}};
  const auto still = previewObjectsAtFrame(x, 1, area, 1);
  ASSERT_EQ(still.size(), 2u);
  EXPECT_EQ(still[0].at, (Offset{300, 100}));
  EXPECT_NEAR(still[0].angle, M_PI / 2, 1e-12);
  EXPECT_EQ(still[1].at, (Offset{480, 200}));
  EXPECT_TRUE(previewObjectsAtFrame(x, 3, area, 1).empty());
}

}  // namespace
}  // namespace veltra::exercises_editor
