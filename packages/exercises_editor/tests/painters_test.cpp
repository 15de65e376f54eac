// The painters on a Cairo image surface: objects appear where the model puts them, players move along their
// drawn path with the fraction of the step, a player who already moved is drawn faint, and each movement has
// its mark.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/operations.h"
#include "veltra/exercises_editor/exercise_previews.h"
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

// An object of a played step: where it stands, and the path it takes.
Entity entity(Tsid id, int kind, Offset at, Path offsets = {}) {
  Entity e;
  e.id = id;
  e.kind = kind;
  e.position = at;
  e.offsets = std::move(offsets);
  return e;
}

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
  // An area not yet made an exercise: white at half opacity within its black frame.
  m.exEditor.shapes = {Shape::init(pid(4), Rect{0.0, 0.6, 0.3, 0.9})};
  // Its own pass, in its pixels: 30 below its top edge, across most of it.
  m.exEditor.shapes[0].passes = {Path{{20, 30}, {160, 30}}};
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
      {"inside the area", 100 + 90, 450, 0x80808080},
      {"the area's own pass", 100 + 90, 360 + 30, 0xFF000000},
  };
  for (const auto& pr : probes) EXPECT_EQ(img.at(pr.x, pr.y), pr.colour) << pr.what << std::hex << " " << img.at(pr.x, pr.y);
}

// Objects at one point stack by where they stand: on the field the balls and cones lie under the players; an area
// on the field holds its players under its balls and its balls under its cones, and so does a static exercise. A
// tap on the field takes the object drawn on top.
TEST(Painters, ObjectsAtOnePointStackAsTheirFrameOrdersThem) {
  const Offset at{400, 300};
  const Tsid area = pid(40);
  enum class Where { field, area, staticExercise };
  enum class Top { player, other };
  const struct {
    const char* what;
    Where where;
    bool withCone;  // else a ball
    Top top;
  } cases[] = {
      {"field: a cone under the player", Where::field, true, Top::player},
      {"field: a ball under the player", Where::field, false, Top::player},
      {"area: a cone over the player", Where::area, true, Top::other},
      {"area: a ball over the player", Where::area, false, Top::other},
      {"static exercise: a cone over the player", Where::staticExercise, true, Top::other},
      {"static exercise: a ball over the player", Where::staticExercise, false, Top::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Player player = Player::init(pid(41), {0.5, 0.5});
    player.colorHex = 0xFFB60000;
    Cone cone;
    cone.id = pid(42);
    cone.pos = {0.5, 0.5};
    cone.colorHex = 0xFF0000FF;
    Ball ball = Ball::init(pid(43), {0.5, 0.5});
    Image img;
    ExEditorBlocModel m;
    m.fieldMeasures = Rect{0, 0, 800, 600};
    if (c.where == Where::staticExercise) {
      Exercise x;
      x.id = pid(44);
      x.shape = Shape::init(x.id, Rect{0, 0, 1, 1});
      x.isStatic = true;
      x.players = {player};
      if (c.withCone) x.cones = {cone};
      else x.balls = {ball};
      paintExercise(img.cr, x, m.fieldMeasures, 0);
    } else {
      if (c.where == Where::area) {
        m.exEditor.shapes = {Shape::init(area, Rect{0.25, 0.25, 0.75, 0.75})};
        player.shapeId = cone.shapeId = ball.shapeId = area;
      }
      m.exEditor.players = {player};
      if (c.withCone) m.exEditor.cones = {cone};
      else m.exEditor.balls = {ball};
      paintProject(img.cr, m);
      EXPECT_EQ(objectAt(m, at), c.top == Top::player ? player.id : c.withCone ? cone.id : ball.id) << "the tap";
    }
    // The cone's blue a little below the point, the ball's white a little left of it (off the facing mark).
    const Offset probe = c.withCone ? Offset{at.dx, at.dy + 2} : Offset{at.dx - 4, at.dy};
    const std::uint32_t other = c.withCone ? 0xFF0000FFu : 0xFFFFFFFFu;
    const std::uint32_t shown = img.at(probe.dx, probe.dy);
    if (c.top == Top::other) EXPECT_EQ(shown, other) << std::hex << shown;
    else EXPECT_NE(shown, other) << std::hex << shown;
  }
}

TEST(Painters, TheProjectsOwnObjectsAndAreasLieOverItsExercises) {
  ExEditorBlocModel m;
  m.fieldMeasures = Rect{0, 0, 800, 600};
  Exercise x;
  x.id = pid(30);
  x.isStatic = true;
  x.shape = Shape::init(x.id, Rect{0.1, 0.1, 0.6, 0.6});
  x.shape.backgroundColorHex = 0xFF224466;
  m.exercises = {x};
  // A free player dragged over the exercise, and an area not yet an exercise across its corner.
  Player p = Player::init(pid(31), {0.3, 0.3});
  p.colorHex = 0xFFB60000;
  m.exEditor.players = {p};
  m.exEditor.shapes = {Shape::init(pid(32), Rect{0.5, 0.5, 0.8, 0.8})};
  Image img;
  paintProject(img.cr, m);
  struct Probe {
    const char* what;
    double x, y;
    std::uint32_t colour;
  } probes[] = {
      {"the free player's shirt over the exercise", 240 - 6, 180 + 6, 0xFFB60000},
      {"the exercise's own ground", 120, 300, 0xFF224466},
  };
  for (const auto& pr : probes) EXPECT_EQ(img.at(pr.x, pr.y), pr.colour) << pr.what << std::hex << " " << img.at(pr.x, pr.y);
  // Where the area crosses the exercise its half-white lightens the exercise's ground.
  const std::uint32_t crossed = img.at(440, 330);
  for (const int shift : {0, 8, 16}) {
    const std::uint32_t channel = (crossed >> shift) & 0xFF, ground = (0xFF224466u >> shift) & 0xFF;
    EXPECT_GT(channel, ground) << std::hex << crossed;
    EXPECT_LT(channel, 0xFFu) << std::hex << crossed;
  }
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
    EXPECT_EQ(img.at(probe.dx, probe.dy), 0xFFFFFFFFu) << std::hex << img.at(probe.dx, probe.dy) << " his shadow lies under it";
    EXPECT_NE(img.at(80 + 4, 60), 0xFFFFFFFFu) << "drawn where it was stored";
    // His grey shadow on the ground beside him, away from the ball, fading out further off; the ground far off.
    auto away = [&](double d) { return img.at(holderAt.dx - c.white.dx * d / 13, holderAt.dy - c.white.dy * d / 13); };
    const std::uint32_t beside = away(14), further = away(30), ground = away(60);
    const std::uint32_t alpha = beside >> 24, red = (beside >> 16) & 0xFF, green = (beside >> 8) & 0xFF;
    EXPECT_GT(alpha, (ground >> 24) + 0x20) << std::hex << beside << " " << ground;
    EXPECT_EQ(red, green) << std::hex << beside;
    EXPECT_EQ(red, (beside & 0xFF)) << std::hex << beside;
    EXPECT_LT(further >> 24, alpha) << std::hex << further;
    EXPECT_GT(further >> 24, ground >> 24) << std::hex << further;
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

// A player's token at four times its size: the shirt at his opacity, and the facing mark (a bracket opening toward
// his feet, turned with him) at full ink whatever the opacity.
TEST(Painters, APlayersTokenHasItsFacingMarkAtFullInk) {
  const double scale = 4, r = kPlayerSize * scale / 2;
  const struct {
    const char* what;
    std::uint32_t colour;
    double opacity, angle;
    int barX, barY, openX, openY;  // from the centre: a pixel of the mark's bar, one inside its opening
  } cases[] = {
      {"dark shirt, facing as stored", 0xFF00116B, 1, 0, 0, -5, 0, 3},
      {"light shirt at half opacity", 0xFFF5E663, 0.5, 0, 0, -5, 0, 3},
      {"turned a quarter clockwise", 0xFFB60000, 1, M_PI / 2, 4, 0, -4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image img;
    paintPlayer(img.cr, {400, 300}, c.colour, c.angle, scale, c.opacity);
    const std::uint32_t ink = foregroundColor(c.colour) | 0xFF000000u;
    EXPECT_EQ(img.at(400 + c.barX, 300 + c.barY), ink) << std::hex << img.at(400 + c.barX, 300 + c.barY);
    const std::uint32_t shirt = img.at(400 + c.openX, 300 + c.openY);
    EXPECT_NE(shirt, ink) << "the bracket is open toward his feet";
    EXPECT_NEAR(shirt >> 24, 255 * c.opacity, 1);
    EXPECT_EQ(img.at(400, 300 + r - 6), shirt) << "the shirt under the mark";
    EXPECT_EQ(img.at(400 + r + 2, 300), 0u) << "nothing outside the shirt";
  }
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
  // The same player after his move was recorded: drawn at a fifth of his opacity, where the move ends.
  x.mapping[1].entities[0].isReady = true;
  x.mapping[2].entities[0].position = {0.9, 0.5};
  Image faint;
  paintExercise(faint.cr, x, area, 0);
  EXPECT_LT(faint.at(80 - 6, 306) >> 24, 0x80u);
  const std::uint32_t ground = faint.at(400, 100);
  EXPECT_EQ(faint.at(80 - 6, 306), ground) << "still drawn at the start of his move";
  EXPECT_NE(faint.at(720 - 6, 306), ground) << "not drawn where his move ends";
  EXPECT_LT(faint.at(720 - 6, 306) >> 24, 0x80u);
  EXPECT_EQ(faint.at(720 + 4, 300), 0xFFFFFFFFu) << "the facing mark keeps its full ink on him";
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

// The editor's playback of one step (frames 1 to 2) in an area of 800 x 600, halfway through.
TEST(Painters, ABallInAPlayedStepKeepsToItsRunnerFliesItsShotAndReachesItsReceiver) {
  const Tsid runner = pid(60), mate = pid(61), ball = pid(62);
  auto px = [](Offset p) { return Offset{p.dx / 800, p.dy / 600}; };
  struct Case {
    const char* what;
    Path run, ballPath;
    bool heldBefore;
    std::optional<Tsid> holderAfter;
    bool shot;
    Offset atHalf;
  } cases[] = {
      {"dribble: at the runner's feet, not under him", {{100, 100}, {300, 100}}, {{100, 100}, {300, 100}}, true,
       runner, false, {200, 108}},
      {"shot: three times its drawn way", {}, {{100, 108}, {200, 108}}, true, std::nullopt, true, {250, 108}},
      {"pass: to the receiver's feet", {}, {{100, 108}, {500, 300}}, true, mate, false,
       {(100 + 600) / 2.0, (108 + 308) / 2.0}},
      {"loose ball: along its drawn way", {}, {{500, 300}, {500, 100}}, false, std::nullopt, false, {500, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Exercise x;
    x.isStatic = false;
    x.currentFrame = 1;
    x.numFrames = 2;
    x.shape = Shape::init(pid(63), Rect{0, 0, 1, 1});
    Path run, way;
    for (auto p : c.run) run.push_back(px(p));
    for (auto p : c.ballPath) way.push_back(px(p));
    const Entity flying = entity(ball, Entity::ball, way.front(), way);
    Frame a{pid(64),
            {entity(runner, Entity::player, px({100, 100}), run), entity(mate, Entity::player, px({600, 300})), flying},
            {}};
    if (c.heldBefore) a.relations.add(runner, ball);
    Entity landed = entity(ball, Entity::ball, way.back());
    if (c.shot) landed.isShot = true;
    Frame b{pid(65), {entity(runner, Entity::player, run.empty() ? px({100, 100}) : run.back()),
                      entity(mate, Entity::player, px({600, 300})), landed},
            {}};
    if (c.holderAfter) b.relations.add(*c.holderAfter, ball);
    x.mapping[1] = a;
    x.mapping[2] = b;
    const Offset at = ballInStep(x, flying, Rect{0, 0, 800, 600}, 0.5);
    EXPECT_NEAR(at.dx, c.atHalf.dx, 1e-6);
    EXPECT_NEAR(at.dy, c.atHalf.dy, 1e-6);
  }
}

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

// The still picture a document shows of a static exercise: its texts are there, a held ball lies over its holder,
// a goal over a cone at its place, and nothing frames the picture.
TEST(PreviewObjects, TheStillPictureShowsTextsAndLaysBallsAndGoalsOnTop) {
  const Size area{400, 200};
  Exercise x;
  x.id = pid(60);
  x.isStatic = true;
  x.shape = Shape::init(x.id, Rect{0, 0, 1, 1});
  Player holder = Player::init(pid(61), {0.5, 0.5});
  holder.colorHex = 0xFFB60000;
  Ball ball = Ball::init(pid(62), {0.1, 0.9});
  ball.playerHolding = holder.id;
  holder.ballId = ball.id;
  x.players = {holder};
  x.balls = {ball};
  Cone cone;
  cone.id = pid(63);
  // On the goal's bar, 15 px above the goal's centre.
  cone.pos = {0.25, 85.0 / 200};
  cone.colorHex = 0xFF0000FF;
  x.cones = {cone};
  Goal goal;
  goal.id = pid(64);
  goal.pos = {0.25, 0.5};
  goal.goalType = 1;
  x.goals = {goal};
  ExText text = ExText::init(pid(65), {0.7, 0.1});
  text.text = "WARM UP";
  x.textList.set(text.id, text);

  Image img;
  paintStillPreview(img.cr, x, area, 1);
  auto inkIn = [&](Rect r) {
    for (double y = r.top; y < r.bottom; ++y)
      for (double xx = r.left; xx < r.right; ++xx) {
        const std::uint32_t c = img.at(xx, y);
        if ((c >> 24) == 0xFF && ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x40) return true;
      }
    return false;
  };
  EXPECT_TRUE(inkIn(Rect{280, 20, 340, 40})) << "the text's letters";
  struct Probe {
    const char* what;
    double x, y;
    std::uint32_t colour;
  } probes[] = {
      {"the held ball's black heart, 8 px below its holder's centre", 200, 108, 0xFF000000},
      {"the held ball's white, inside its holder's shirt", 204.5, 108, 0xFFFFFFFF},
      {"the goal's bar over the cone", 100, 85, 0xFFFFFFFF},
      {"the picture's corner: pitch green, no frame", 0, 0, kPitchGreen},
  };
  for (const auto& pr : probes)
    EXPECT_EQ(img.at(pr.x, pr.y), pr.colour) << pr.what << std::hex << " " << img.at(pr.x, pr.y);
}

// A loose ball of the still picture is 15 wide at the picture's scale, one more than the 14 of the pitch's ball.
TEST(PreviewObjects, TheStillPicturesBallIsFifteenWideAtItsScale) {
  constexpr double scale = 4;
  const Size area{400, 200};
  Exercise x;
  x.id = pid(70);
  x.isStatic = true;
  x.shape = Shape::init(x.id, Rect{0, 0, 1, 1});
  x.balls = {Ball::init(pid(71), {0.5, 0.5})};
  Image still;
  paintStillPreview(still.cr, x, area, scale);
  Image pitch;
  paintBall(pitch.cr, Offset{200, 100}, scale);
  // The pixels of the centre row that the ball covers, against the ground each is drawn on.
  auto across = [](Image& img, std::uint32_t ground) {
    int n = 0;
    for (int px = 100; px < 300; ++px)
      if (img.at(px, 100) != ground) ++n;
    return n;
  };
  EXPECT_NEAR(across(still, kPitchGreen) - across(pitch, 0), (15 - 14) * scale, 1);
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

// A mark's barbs are its two-point strokes that end where the line ends; their opening and length tell the tip.
struct Tip {
  double opening = 0, length = 0;
  Offset end{};
};
Tip tipOf(const Strokes& marks) {
  const Path& a = marks[marks.size() - 2];
  const Path& b = marks.back();
  const Offset va = a.front() - a.back(), vb = b.front() - b.back();
  return {std::acos((va.dx * vb.dx + va.dy * vb.dy) / (std::hypot(va.dx, va.dy) * std::hypot(vb.dx, vb.dy))),
          std::hypot(va.dx, va.dy), a.back()};
}

// One step of two frames of an 800 x 600 area: a player running from `from` to `to` (pixels) over `path`, holding
// a ball in the frames given; and a ball that the holder plays to `ballTo`.
struct Step {
  Exercise x;
  Step(Offset from, Offset to, Path path, bool holdsBefore, bool holdsAfter, std::optional<Offset> ballTo = {},
       bool shot = false) {
    x.id = pid(40);
    x.isStatic = false;
    x.currentFrame = 2;
    auto norm = [](Offset p) { return Offset{p.dx / 800, p.dy / 600}; };
    Entity runner;
    runner.id = pid(41);
    runner.position = norm(from);
    for (const auto& p : path) runner.offsets.push_back(norm(p));
    Entity arrived = runner;
    arrived.position = norm(to);
    arrived.offsets.clear();
    Entity ball;
    ball.id = pid(42);
    ball.kind = Entity::ball;
    ball.position = norm(from);
    Entity ballAfter = ball;
    if (ballTo) ballAfter.position = norm(*ballTo);
    if (shot) ballAfter.isShot = true;
    x.mapping[1] = Frame{pid(43), {runner, ball}, {}};
    x.mapping[2] = Frame{pid(44), {arrived, ballAfter}, {}};
    if (holdsBefore) x.mapping[1].relations.add(runner.id, ball.id);
    if (holdsAfter) x.mapping[2].relations.add(runner.id, ball.id);
  }
};

Path line(Offset from, Offset to, int points) {
  Path out;
  for (int i = 0; i < points; ++i)
    out.push_back(from + Offset{(to.dx - from.dx) * i / (points - 1), (to.dy - from.dy) * i / (points - 1)});
  return out;
}

double furthestFromX(const Strokes& marks, std::size_t lines, double x) {
  double most = 0;
  for (std::size_t i = 0; i < lines; ++i)
    for (const auto& p : marks[i]) most = std::max(most, std::abs(p.dx - x));
  return most;
}

// A run without the ball is dashed and stops 11 pixels short of the arrival; a pass is one plain line ending 7
// short of the ball; both tips open by 72 degrees. A dribble is one wavy line whose tip opens by 90 degrees.
TEST(MovementMarks, EachMovementOfAStepHasItsMark) {
  const Offset s{100, 100};
  {
    SCOPED_TRACE("run without the ball, 61 pixels, no inner points");
    const Strokes m = stepMarks(Step(s, {100, 161}, {s, {100, 161}}, false, false).x, {800, 600}, 1);
    ASSERT_EQ(m.size(), 4u + 2u);  // dashes of 5 with gaps of 10 over 50 pixels, then the barbs
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(m[i].front().dy, 100 + 15.0 * i, 1e-9);
      EXPECT_NEAR(m[i].back().dy, 105 + 15.0 * i, 1e-9);
    }
    const Tip tip = tipOf(m);
    EXPECT_NEAR(tip.end.dy, 150, 1e-9);
    EXPECT_NEAR(tip.opening, 2 * M_PI / 5, 1e-9);
    EXPECT_NEAR(tip.length, 5, 1e-9);
  }
  {
    SCOPED_TRACE("run without the ball, inner points near the arrival left out");
    const Strokes m =
        stepMarks(Step(s, {100, 161}, {s, {130, 130}, {100, 153}, {100, 158}, {100, 161}}, false, false).x,
                  {800, 600}, 1);
    for (std::size_t i = 0; i + 2 < m.size(); ++i)
      for (const auto& p : m[i])
        EXPECT_GE(std::hypot(p.dx - 100, p.dy - 161), 11 - 1e-9) << "the line reaches into the last 11 pixels";
    EXPECT_GT(furthestFromX(m, m.size() - 2, 100), 20) << "the inner point away from the arrival is kept";
  }
  {
    SCOPED_TRACE("run without an inner point and an empty path");
    EXPECT_TRUE(stepMarks(Step(s, {100, 161}, {}, false, false).x, {800, 600}, 1).empty());
  }
  {
    SCOPED_TRACE("dribble of 60 pixels");
    const Strokes m = stepMarks(Step(s, {100, 160}, line(s, {100, 160}, 13), true, true).x, {800, 600}, 1);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_GT(furthestFromX(m, 1, 100), 1) << "the line swings from side to side";
    EXPECT_LT(furthestFromX(m, 1, 100), 8);
    const Tip tip = tipOf(m);
    EXPECT_NEAR(tip.opening, M_PI / 2, 1e-9);
    EXPECT_NEAR(tip.length, 5, 1e-9);
  }
  {
    SCOPED_TRACE("dribble shorter than 20 pixels gets half a tip");
    const Strokes m = stepMarks(Step(s, {100, 125}, line(s, {100, 125}, 6), true, true).x, {800, 600}, 1);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_NEAR(tipOf(m).length, 2.5, 1e-9);
  }
  {
    SCOPED_TRACE("pass from the holder's feet");
    const Strokes m = stepMarks(Step(s, s, {}, true, false, Offset{100, 311}).x, {800, 600}, 1);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], (Path{{100, 111}, {100, 304}}));
    EXPECT_NEAR(tipOf(m).opening, 2 * M_PI / 5, 1e-9);
  }
  {
    SCOPED_TRACE("shot, three times the ball's way, two lines 4 pixels apart and an open head");
    const Strokes m = stepMarks(Step(s, s, {}, true, false, Offset{100, 131}, true).x, {800, 600}, 1);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], (Path{{98, 111}, {98, 164}}));
    EXPECT_EQ(m[1], (Path{{102, 111}, {102, 164}}));
    EXPECT_EQ(m[2], (Path{{96, 161}, {100, 166}, {104, 161}}));
  }
  {
    SCOPED_TRACE("a ball kept by its holder, and a loose ball that moved");
    EXPECT_TRUE(stepMarks(Step(s, s, {}, true, true, Offset{100, 311}).x, {800, 600}, 1).empty());
    EXPECT_TRUE(stepMarks(Step(s, s, {}, false, false, Offset{100, 311}).x, {800, 600}, 1).empty());
  }
}

// Scaled down, the step's pen, dashes and tips shrink with it while the shot keeps its pixel spacing; ready-made
// polylines scale their points but keep dashes of 5 and gaps of 10 pixels.
TEST(MovementMarks, ScaleShrinksTheStepsMarksAndTheListsPoints) {
  const Offset s{100, 100};
  const Strokes run = stepMarks(Step(s, {100, 161}, {s, {100, 161}}, false, false).x, {800, 600}, 0.5);
  EXPECT_NEAR(run[0].back().dy - run[0].front().dy, 2.5, 1e-9);
  EXPECT_NEAR(run[1].front().dy - run[0].back().dy, 5, 1e-9);
  EXPECT_NEAR(tipOf(run).length, 2.5, 1e-9);
  const Strokes shot = stepMarks(Step(s, s, {}, true, false, Offset{100, 131}, true).x, {800, 600}, 0.5);
  EXPECT_NEAR(shot[1][0].dx - shot[0][0].dx, 4, 1e-9);

  const Path across{{0, 0}, {100, 0}};
  const Strokes without = movementMarks({}, {}, {}, {across}, 0.5);
  EXPECT_EQ(without[0], (Path{{0, 0}, {5, 0}}));
  EXPECT_EQ(without[1], (Path{{15, 0}, {20, 0}}));
  EXPECT_NEAR(tipOf(without).length, 2.5, 1e-9);
  const Strokes shots = movementMarks({}, {across}, {}, {}, 0.5);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_NEAR(shots[0][0].dy - shots[1][0].dy, 2, 1e-9);
  EXPECT_EQ(shots[2], (Path{{48.5, 2}, {51, 0}, {48.5, -2}}));
  const Strokes passes = movementMarks({across}, {}, {}, {}, 0.5);
  EXPECT_EQ(passes[0], (Path{{0, 0}, {50, 0}}));
  EXPECT_TRUE(movementMarks({}, {}, {}, {}, 0.5).empty());
}

}  // namespace
}  // namespace veltra::exercises_editor
