#include <gtest/gtest.h>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/editor_state.h"
#include "veltra/exercises_editor/model.h"

namespace veltra::exercises_editor {
namespace {

Tsid id(std::int64_t n) { return Tsid(n); }

TEST(OneToOne, LooksUpBothWaysReplacesAKeysPairAndRefusesAValueHeldByAnother) {
  OneToOne r;
  r.add(id(1), id(10));
  EXPECT_EQ(r.valueOf(id(1)), id(10));
  EXPECT_EQ(r.keyOf(id(10)), id(1));
  EXPECT_EQ(r.partnerOf(id(10)), id(1));
  r.add(id(1), id(11));  // the key's old pair goes
  EXPECT_FALSE(r.hasValue(id(10)));
  EXPECT_EQ(r.valueOf(id(1)), id(11));
  EXPECT_THROW(r.add(id(2), id(11)), ExercisesEditorError);
  EXPECT_EQ(r.pairs().size(), 1u);
  r.removeValue(id(11));
  EXPECT_TRUE(r.empty());
}

TEST(Model, EqualityFollowsEachClassesOwnFields) {
  Player p = Player::init(id(1), {0.1, 0.2});
  Player q = p;
  q.id = id(2);
  EXPECT_NE(p, q);  // players compare their ids

  Cone c{id(1), {0.5, 0.5}, 0xFF000000};
  Cone d = c;
  d.id = id(2);
  d.colorHex = 0xFFFFFFFF;
  EXPECT_EQ(c, d);  // cones do not

  Entity e = p.createEntity();
  Entity f = e;
  f.isReady = true;
  EXPECT_EQ(e, f);

  Frame a{id(5), {e}, {}};
  Frame b{id(6), {e}, {}};
  EXPECT_EQ(a, b);
  b.relations.add(id(1), id(9));
  EXPECT_NE(a, b);

  ExEditor x = ExEditor::init(id(1), "P", id(2), id(3), id(4));
  ExEditor y = x;
  y.ownerId = id(99);
  y.exercisesIds = {id(7)};
  EXPECT_EQ(x, y);
  y.coneColorHex = 0xFF00FF00;
  EXPECT_NE(x, y);
}

TEST(Model, CreationValues) {
  const Shape s = Shape::init(id(1), std::nullopt, Offset{0.7, 0.8});
  EXPECT_DOUBLE_EQ(s.pos.left, 0.7);
  EXPECT_DOUBLE_EQ(s.pos.right, 0.7 + 0.4);
  EXPECT_DOUBLE_EQ(s.pos.bottom, 0.8 + 0.3);
  EXPECT_FALSE(s.backgroundColorHex);

  const ExText t = ExText::init(id(2), {0.2, 0.3});
  EXPECT_EQ(t.position, (Rect{0.2, 0.3, 100.2, 30.3}));
  EXPECT_EQ(t.pos(), (Offset{0.2, 0.3}));

  const Player p = Player::init(id(3), {0.5, 0.5}, id(8));
  EXPECT_EQ(p.colorHex, 0xFF3D9CFFu);
  EXPECT_EQ(p.exerciseId, id(8));
  const Entity pe = p.createEntity();
  EXPECT_EQ(pe.kind, Entity::player);
  EXPECT_EQ(pe.angle, 0.0);
  const Entity be = Ball::init(id(4), {0.1, 0.1}).createEntity();
  EXPECT_FALSE(be.isShot);
  EXPECT_FALSE(be.angle);

  Player holder = p;
  holder.ballId = id(4);
  const Player clone = holder.clone(id(9), id(10));
  EXPECT_EQ(clone.ballId, id(4));  // the caller gives the ball its new holder
  EXPECT_EQ(clone.exerciseId, id(9));

  AxisObject line{id(5), LinePosition::middle, 0.25, 3, 0xFF112233, LineObjectType::cone};
  EXPECT_EQ(line.pos(), (Offset{0.25, 0.25}));
  EXPECT_FALSE(line.clone(id(6)).colorHex);
  EXPECT_EQ(toString(Tool::selectToDelete), "Tool.selectToDelete");
}

TEST(Coordinates, FitsThePitchBoundByHeightOrWidth) {
  struct Case {
    double a, b;
    Rect field, image;
  } cases[] = {
      {632, 1000, {100, 16, 900, 616}, {83.73333, 16, 916.26667, 616}},
      {1000, 632, {27.72329, 283.79245, 604.27671, 716.20755}, {16, 283.79245, 616, 716.20755}},
  };
  for (const auto& c : cases) {
    const auto m = getMeasurements(c.a, c.b);
    EXPECT_NEAR(m.field.left, c.field.left, 1e-4);
    EXPECT_NEAR(m.field.top, c.field.top, 1e-4);
    EXPECT_NEAR(m.field.right, c.field.right, 1e-4);
    EXPECT_NEAR(m.field.bottom, c.field.bottom, 1e-4);
    EXPECT_NEAR(m.image.left, c.image.left, 1e-4);
    EXPECT_NEAR(m.image.right, c.image.right, 1e-4);
  }
  const Size s{800, 600};
  const Offset p{123.5, 456.25};
  const Offset back = CoordinateUtils::denormalizeOffset(CoordinateUtils::normalizeOffset(p, s), s);
  EXPECT_NEAR(back.dx, p.dx, 1e-9);
  EXPECT_NEAR(back.dy, p.dy, 1e-9);
}

TEST(Coordinates, FormatsLengthsAndPicksTheTextColour) {
  const std::pair<double, const char*> lengths[] = {{12.0, "12"}, {12.34, "12.3"}, {12.96, "13"},
                                                    {0.04, "0"},  {99.95, "100"}, {100, "100"}, {7.25, "7.3"},
                                                    {0.15, "0.1"}, {0.35, "0.3"}, {-7.25, "-7.3"}, {-0.04, "0"}};
  for (const auto& [x, text] : lengths) EXPECT_EQ(formatMeasurement(x), text) << x;
  EXPECT_EQ(foregroundColor(0xFF3D9CFF), 0xFF000000u);
  EXPECT_EQ(foregroundColor(0xFF2196F3), 0xFFFFFFFFu);
  EXPECT_EQ(foregroundColor(0xFFFFFF02), 0xFF000000u);
  EXPECT_EQ(foregroundColor(0xFF000000), 0xFFFFFFFFu);
}

TEST(EditorState, CopyRulesOfTheModelAndMessages) {
  ExEditorBlocModel m;
  m.exEditor = ExEditor::init(id(1), "P", id(2), id(3), id(4));
  m.enabledTextField = id(5);
  m.savedProject = false;
  const auto kept = m.copyWith({.selectedTool = Tool::ball});
  EXPECT_EQ(kept.enabledTextField, id(5));
  EXPECT_TRUE(kept.savedProject);  // not given: true
  EXPECT_EQ(kept.selectedTool, Tool::ball);
  const auto cleared = m.copyWith({.enabledTextField = Wrapped<Tsid>(), .savedProject = false});
  EXPECT_FALSE(cleared.enabledTextField);
  EXPECT_FALSE(cleared.savedProject);

  Exercise a, b;
  a.id = id(10);
  b.id = id(11);
  auto m1 = m.copyWith({.exercises = std::vector<Exercise>{a, b}});
  auto m2 = m.copyWith({.exercises = std::vector<Exercise>{b, a}});
  EXPECT_NE(m1, m2);

  EXPECT_NE(Message::error("x"), Message::error("x"));
  EXPECT_EQ(ExEditorState(ExEditorLoading{}), ExEditorState(ExEditorLoading{}));
  EXPECT_EQ(ExEditorState(ExEditorInitial{{1, 2}, 3, 4}), ExEditorState(ExEditorInitial{{1, 2}, 3, 4}));
}

}  // namespace
}  // namespace veltra::exercises_editor
