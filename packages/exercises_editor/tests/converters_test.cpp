#include <gtest/gtest.h>

#include "converters/converters.h"

namespace veltra::exercises_editor {
namespace {

Tsid cid(std::int64_t n) { return Tsid(n); }

db::ContainerObject stored(Tsid objectId, db::ObjectType type, Offset pos = {0.3, 0.4},
                           std::optional<db::ObjectMetadata> metadata = std::nullopt, Tsid container = Tsid(100)) {
  db::ContainerObject o;
  o.id = objectId;
  o.type = type;
  o.pos = pos;
  o.containerId = container;
  o.metadata = std::move(metadata);
  return o;
}

TEST(Converters, ObjectsSurviveARowAndBack) {
  Player player = Player::init(cid(1), {0.1, 0.2}, cid(100));
  player.colorHex = 0xFF00116B;
  player.angle = 1.25;
  player.ballId = cid(2);
  player.offsets = {{1, 2}, {3, 4}};
  Ball ball = Ball::init(cid(2), {0.3, 0.4}, cid(100));
  ball.playerHolding = cid(1);
  Cone cone{cid(3), {0.5, 0.6}, 0xFFF6FF00, std::nullopt, cid(100), 0.0, 1.0};
  Goal goal{cid(4), {0.7, 0.8}, 3.1, std::nullopt, cid(100), 2};
  ExText text = ExText::init(cid(5), {0.25, 0.75});
  text.position.right = text.position.left + 140;
  text.text = std::string(100000, 'x');
  AxisObject vertical{cid(6), LinePosition::end, 0.3, 5, 0xFF00FF00, LineObjectType::cone};
  AxisObject horizontal{cid(7), LinePosition::middle, 0.6, std::nullopt, std::nullopt, LineObjectType::goal};

  db::ExerciseContainer exercise;
  exercise.id = cid(100);
  exercise.name = "Rondo";
  std::vector<db::ContainerObject> rows;
  for (const FieldObject& o : std::vector<FieldObject>{player, ball, cone, goal, text})
    rows.push_back(*objectToContainerObject(o, cid(100)));
  rows.push_back(*objectToContainerObject(vertical, cid(100), true));
  rows.push_back(*objectToContainerObject(horizontal, cid(100), false));
  EXPECT_FALSE(objectToContainerObject(vertical, cid(100)));  // a line needs its direction

  const ObjectsLists lists = getObjectsLists(rows, exercise, false);
  ASSERT_EQ(lists.players.size(), 1u);
  EXPECT_EQ(lists.players[0], player);
  ASSERT_EQ(lists.balls.size(), 1u);
  EXPECT_EQ(lists.balls[0], ball);
  ASSERT_EQ(lists.cones.size(), 1u);
  EXPECT_EQ(lists.cones[0].colorHex, cone.colorHex);
  EXPECT_EQ(lists.cones[0].vertRelativePos, 1.0);
  ASSERT_EQ(lists.goals.size(), 1u);
  EXPECT_EQ(lists.goals[0], goal);
  ASSERT_TRUE(lists.texts.find(cid(5)));
  EXPECT_EQ(*lists.texts.find(cid(5)), text);
  ASSERT_TRUE(lists.verticalLines.find(cid(6)));
  EXPECT_EQ(lists.verticalLines.find(cid(6))->colorHex, 0xFF00FF00u);
  EXPECT_EQ(*lists.verticalLines.find(cid(6)), vertical);
  EXPECT_EQ(*lists.horizontalLines.find(cid(7)), horizontal);

  // In a shape's container (no name) the objects carry the shape, not an exercise.
  db::ExerciseContainer shape;
  shape.id = cid(100);
  const ObjectsLists inShape = getObjectsLists(rows, shape, false);
  EXPECT_EQ(inShape.players[0].shapeId, cid(100));
  EXPECT_FALSE(inShape.players[0].exerciseId);
  EXPECT_EQ(inShape.texts.find(cid(5))->shapeId, cid(100));
  EXPECT_FALSE(getObjectsLists(rows, exercise, true).players[0].exerciseId);
}

TEST(Converters, MissingMetadataTakesTheDefaults) {
  db::ObjectMetadata playerLine;
  playerLine.objectType = db::ObjectType::player;
  db::ObjectMetadata noSize;
  noSize.text = "Warm up";
  const auto player = playerFromObject(stored(cid(1), db::ObjectType::player), std::nullopt, std::nullopt);
  ASSERT_TRUE(player);
  EXPECT_EQ(player->colorHex, 0xFFF44336u);
  EXPECT_TRUE(player->offsets.empty());
  EXPECT_FALSE(player->ballId);
  EXPECT_EQ(player->angle, 0);
  EXPECT_EQ(goalFromObject(stored(cid(2), db::ObjectType::goal), std::nullopt, std::nullopt)->goalType, 1);
  EXPECT_EQ(axisObjectFromObject(stored(cid(3), db::ObjectType::vAxisObject, {}, playerLine))->lineObjectType,
            LineObjectType::none);
  // A text without its size keeps its place, at the size of a new box.
  const auto text = textFromObject(stored(cid(4), db::ObjectType::text, {0.3, 0.4}, noSize), std::nullopt);
  EXPECT_EQ(text->position, (Rect{0.3, 0.4, 100.3, 30.4}));
  EXPECT_EQ(text->text, "Warm up");
  EXPECT_FALSE(playerFromObject(stored(cid(5), db::ObjectType::ball), std::nullopt, std::nullopt));
}

struct AnimatedFixture {
  std::vector<db::ContainerObject> objects{stored(Tsid(1), db::ObjectType::player),
                                           stored(Tsid(2), db::ObjectType::ball),
                                           stored(Tsid(3), db::ObjectType::player)};
  std::vector<db::Frame> frames;
  std::vector<db::FrameObject> frameObjects;

  void frame(Tsid frameId, int number) { frames.push_back(db::Frame{frameId, number, Tsid(50)}); }
  void at(Tsid frameId, Tsid object, Offset pos, std::optional<Tsid> relation = std::nullopt) {
    db::FrameObject f;
    f.frameId = frameId;
    f.objectId = object;
    f.pos = pos;
    f.relationObjectId = relation;
    frameObjects.push_back(f);
  }
};

TEST(Converters, FramesReadReadinessFromTheNextFrameAndPairHolders) {
  AnimatedFixture x;
  x.frame(cid(11), 1);
  x.frame(cid(12), 2);
  x.frame(cid(13), 3);
  x.at(cid(11), cid(1), {0.1, 0.1}, cid(2));
  x.at(cid(11), cid(2), {0.1, 0.2}, cid(1));
  x.at(cid(11), cid(3), {0.5, 0.5});
  x.at(cid(12), cid(1), {0.2, 0.2}, cid(2));
  x.at(cid(12), cid(2), {0.2, 0.3});
  x.at(cid(12), cid(3), {0, 0});  // not yet moved in step 1
  x.at(cid(13), cid(1), {0, 0});
  x.at(cid(13), cid(2), {0, 0});
  x.at(cid(13), cid(3), {0, 0});
  // Leftovers of a deleted object are skipped instead of failing the exercise.
  x.at(cid(12), cid(99), {0.9, 0.9});

  const auto mapping = mappingFromFrames(x.frames, x.frameObjects, x.objects);
  ASSERT_TRUE(mapping);
  ASSERT_EQ(mapping->size(), 3u);
  const Frame& first = mapping->at(1);
  ASSERT_EQ(first.entities.size(), 3u);
  EXPECT_TRUE(first.entities[0].isReady);
  EXPECT_TRUE(first.entities[1].isReady);
  EXPECT_FALSE(first.entities[2].isReady);
  EXPECT_EQ(first.relations.valueOf(cid(1)), cid(2));
  EXPECT_EQ(first.relations.pairs().size(), 1u);  // the ball's own pointer back adds nothing
  EXPECT_EQ(mapping->at(2).entities.size(), 3u);
  EXPECT_EQ(first.entities[1].isShot, false);
  EXPECT_EQ(first.entities[1].angle, 0.0);

  db::Animation animation{cid(50), cid(100)};
  db::ExerciseContainer container;
  container.id = cid(100);
  container.name = "Press";
  container.representation.passes = {{{1, 1}, {2, 2}}};
  const Exercise e =
      exerciseFromContainer(animation, container, x.objects, cid(7), false, x.frameObjects, x.frames, cid(8));
  EXPECT_EQ(e.numFrames, 2);
  EXPECT_EQ(e.currentFrame, 1);
  EXPECT_FALSE(e.isStatic);
  EXPECT_TRUE(e.passes.empty());  // animated: the drawn lists stay with the shape
  EXPECT_EQ(e.shape.passes.size(), 1u);
  EXPECT_TRUE(e.player(cid(1))->isReady);
  EXPECT_FALSE(e.player(cid(3))->isReady);
  EXPECT_EQ(e.exEditorId, cid(7));
  EXPECT_EQ(e.playfieldId, cid(8));
  EXPECT_EQ(e.animationId, cid(50));

  // Writing the frames back gives the same rows for the objects present in every frame.
  const auto rows = entityToFrameObject(e.mapping, cid(1));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].relationObjectId, cid(2));
  EXPECT_EQ(rows[1].pos, (Offset{0.2, 0.2}));
  EXPECT_EQ(entityToFrameObject(e.mapping, cid(99)).size(), 0u);
}

TEST(Converters, FrameEdgeCases) {
  AnimatedFixture all;
  all.frame(cid(11), 1);
  all.frame(cid(12), 2);
  all.at(cid(11), cid(1), {0.1, 0.1});
  all.at(cid(12), cid(1), {0.2, 0.2});
  // Every move recorded: the frame is reopened.
  EXPECT_FALSE(mappingFromFrames(all.frames, all.frameObjects, all.objects)->at(1).entities[0].isReady);

  AnimatedFixture noFirst;
  noFirst.frame(cid(12), 2);
  EXPECT_THROW(mappingFromFrames(noFirst.frames, noFirst.frameObjects, noFirst.objects), ExercisesEditorError);

  // An animation without frames reads as no steps, not as minus one.
  db::ExerciseContainer container;
  container.id = cid(100);
  container.name = "Empty";
  const Exercise empty = exerciseFromContainer(db::Animation{cid(50), cid(100)}, container, {}, cid(7), false,
                                               std::vector<db::FrameObject>{}, std::vector<db::Frame>{}, cid(8));
  EXPECT_EQ(empty.numFrames, 0);
  EXPECT_TRUE(empty.isStatic);

  container.representation.shots = {{{5, 5}}};
  const Exercise still =
      exerciseFromContainer(std::nullopt, container, {}, cid(7), false, std::nullopt, std::nullopt, cid(8));
  EXPECT_TRUE(still.isStatic);
  EXPECT_EQ(still.numFrames, 1);
  EXPECT_EQ(still.shots.size(), 1u);
  // A static exercise writes its own lists, an animated one its shape's.
  Exercise changed = still;
  changed.shots = {{{6, 6}}, {{7, 7}}};
  EXPECT_EQ(exerciseToContainer(changed, cid(3), false).representation.shots.size(), 2u);
  changed.isStatic = false;
  EXPECT_EQ(exerciseToContainer(changed, cid(3), false).representation.shots.size(), 1u);
}

TEST(Converters, ProjectKeepsItsDefaultColoursInTheRootContainer) {
  ExEditor editor = ExEditor::init(cid(1), "Tuesday", cid(2), cid(3), cid(4));
  editor.playerColorHex = 0xFF74E900;
  editor.coneColorHex = 0xFF8F00FF;
  const db::ExerciseContainer root = rootContainerOf(editor, cid(2));
  EXPECT_EQ(root.name, "Tuesday - exercise");
  EXPECT_EQ(root.type, db::ExerciseType::root);
  const auto json = root.representation.toJson();
  const auto back = db::ContainerRepresentation::fromJson(json);
  ProjectParts parts;
  parts.project = exEditorToProject(editor, cid(2));
  parts.playField = db::PlayField{cid(3), cid(1), cid(1)};
  parts.rootContainerId = cid(4);
  parts.playerColorHex = back.playerColor->toArgb();
  parts.coneColorHex = back.coneColor->toArgb();
  const ExEditor read = exEditorFromProject(parts);
  EXPECT_EQ(read, editor);
  EXPECT_EQ(read.rootContainerId, cid(4));
}

}  // namespace
}  // namespace veltra::exercises_editor
