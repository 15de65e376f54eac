// The exercise service and repository on a real encrypted file: projects and exercises written and read back
// equal, cloned, deleted, refused without rights, and a save that fails half-way leaving the file as it was.

#include <gtest/gtest.h>

#include "exercises_test_window.h"

namespace veltra::exercises_editor {
namespace {

using testing::ExercisesTestWindow;

Tsid sid(std::int64_t n) { return Tsid(1000000 + n); }

// A project with free objects, texts and lines, and one shape holding objects of its own.
ExEditor fullProject() {
  ExEditor e = ExEditor::init(sid(1), "Tuesday session", Tsid(persistence::testing::kUser), sid(2), sid(3));
  e.playerColorHex = 0xFF74E900;
  e.coneColorHex = 0xFF8F00FF;
  Player holder = Player::init(sid(10), {0.2, 0.3});
  holder.ballId = sid(11);
  holder.colorHex = 0xFFB60000;
  holder.angle = 0.5;
  Ball ball = Ball::init(sid(11), {0.21, 0.31});
  ball.playerHolding = sid(10);
  // Reading lists the shapes' objects and texts before the free ones: the fixture keeps that order.
  e.players = {holder, Player::init(sid(12), {0.6, 0.6})};
  e.balls = {ball};
  e.cones = {Cone{sid(13), {0.1, 0.9}, 0xFFF6FF00}};
  e.goals = {Goal{sid(14), {0.95, 0.5}, 1.57, std::nullopt, std::nullopt, 3}};
  ExText note = ExText::init(sid(15), {0.4, 0.1});
  note.text = "Keep the ball moving";
  e.verticalLines.set(sid(16), AxisObject{sid(16), LinePosition::middle, 0.5, 4, 0xFFED0202, LineObjectType::cone});
  e.horizontalLines.set(sid(17), AxisObject{sid(17), LinePosition::start, 0.25, std::nullopt, std::nullopt,
                                            LineObjectType::none});
  Shape area = Shape::init(sid(20), std::nullopt, Offset{0.5, 0.5});
  area.backgroundColorHex = 0x40000000;
  area.passes = {{{1, 2}, {30, 40}}};
  e.shapes = {area};
  Player inArea = Player::init(sid(21), {0.55, 0.55});
  inArea.shapeId = sid(20);
  Cone corner{sid(22), {0.51, 0.51}, 0xFFF6FF00, sid(20), std::nullopt, 0.0, 0.0};
  e.players.insert(e.players.begin(), inArea);
  e.cones.insert(e.cones.begin(), corner);
  ExText areaNote = ExText::init(sid(23), {0.6, 0.7}, sid(20));
  areaNote.text = "Area";
  e.textList.set(areaNote.id, areaNote);
  e.textList.set(note.id, note);
  return e;
}

Exercise exerciseOf(const ExEditor& project, Tsid id, std::string name) {
  Exercise x;
  x.id = id;
  x.name = std::move(name);
  x.shape = Shape::init(id, Rect{0.1, 0.1, 0.5, 0.4});
  x.exEditorId = project.id;
  x.ownerId = project.ownerId;
  x.playfieldId = project.playfieldId;
  return x;
}

Exercise staticExercise(const ExEditor& project) {
  Exercise x = exerciseOf(project, sid(30), "Rondo 4v2");
  x.players = {Player::init(sid(31), {0.2, 0.2}, x.id), Player::init(sid(32), {0.8, 0.8}, x.id)};
  x.cones = {Cone{sid(33), {0.5, 0.5}, 0xFFED0202, std::nullopt, x.id}};
  x.passes = {{{0, 0}, {10, 10}, {20, 5}}};
  x.shots = {{{5, 5}, {50, 50}}};
  x.movementWithoutBall = {{{1, 1}, {2, 2}}};
  ExText t = ExText::init(sid(34), {0.3, 0.3});
  t.text = "Two touches";
  x.textList.set(t.id, t);
  x.horizontalLines.set(sid(35), AxisObject{sid(35), LinePosition::end, 0.75, 3, 0xFF00FF00, LineObjectType::goal});
  return x;
}

// Two steps: a player runs with the ball, then passes it to a team-mate.
Exercise animatedExercise(const ExEditor& project) {
  Exercise x = exerciseOf(project, sid(40), "Build-up");
  x.isStatic = false;
  x.animationId = sid(41);
  x.numFrames = 2;
  Player a = Player::init(sid(42), {0.1, 0.5}, x.id);
  a.ballId = sid(44);
  Player b = Player::init(sid(43), {0.7, 0.5}, x.id);
  Ball ball = Ball::init(sid(44), {0.12, 0.5}, x.id);
  ball.playerHolding = a.id;
  x.players = {a, b};
  x.balls = {ball};
  auto entity = [](Tsid id, int kind, Offset at, Path path = {}) {
    Entity e;
    e.id = id;
    e.kind = kind;
    e.position = at;
    e.offsets = std::move(path);
    e.isShot = false;
    e.angle = 0.0;
    return e;
  };
  Frame f1{sid(45), {entity(a.id, 1, {0.1, 0.5}, {{0.1, 0.5}, {0.3, 0.5}}), entity(ball.id, 2, {0.12, 0.5}),
                     entity(b.id, 1, {0.7, 0.5}, {{0.7, 0.5}, {0.7, 0.6}})},
           {}};
  f1.relations.add(a.id, ball.id);
  Frame f2{sid(46), {entity(a.id, 1, {0.3, 0.5}), entity(ball.id, 2, {0.32, 0.5}, {{0.32, 0.5}, {0.7, 0.6}}),
                     entity(b.id, 1, {0.7, 0.6})},
           {}};
  f2.relations.add(a.id, ball.id);
  Frame f3{sid(47), {entity(a.id, 1, {0, 0}), entity(ball.id, 2, {0.7, 0.6}), entity(b.id, 1, {0, 0})}, {}};
  f3.relations.add(b.id, ball.id);
  x.mapping = {{1, f1}, {2, f2}, {3, f3}};
  return x;
}

// The stored frame rows do not keep the order of a frame's entities; compare them by object.
Exercise byObject(Exercise x) {
  for (auto& [n, f] : x.mapping)
    std::sort(f.entities.begin(), f.entities.end(), [](const Entity& a, const Entity& b) { return a.id < b.id; });
  return x;
}

// Field by field, so that a failure names what differs.
void expectSameExercise(const Exercise& a, const Exercise& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_TRUE(a.shape == b.shape) << "shape";
  EXPECT_EQ(a.numFrames, b.numFrames);
  EXPECT_EQ(a.currentFrame, b.currentFrame);
  EXPECT_EQ(a.name, b.name);
  EXPECT_TRUE(a.players == b.players) << "players";
  EXPECT_TRUE(a.balls == b.balls) << "balls";
  EXPECT_TRUE(a.cones == b.cones) << "cones";
  EXPECT_TRUE(a.goals == b.goals) << "goals";
  EXPECT_TRUE(a.textList == b.textList) << "texts";
  EXPECT_TRUE(a.verticalLines == b.verticalLines) << "vertical lines";
  EXPECT_TRUE(a.horizontalLines == b.horizontalLines) << "horizontal lines";
  EXPECT_TRUE(a.passes == b.passes && a.shots == b.shots && a.movementWithBall == b.movementWithBall &&
              a.movementWithoutBall == b.movementWithoutBall)
      << "drawn paths";
  EXPECT_EQ(a.animationId, b.animationId);
  EXPECT_EQ(a.editionMode, b.editionMode);
  EXPECT_EQ(a.playfieldId, b.playfieldId);
  ASSERT_EQ(a.mapping.size(), b.mapping.size());
  for (const auto& [n, f] : a.mapping) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const Frame& g = b.mapping.at(n);
    EXPECT_TRUE(f.relations == g.relations) << "relations";
    ASSERT_EQ(f.entities.size(), g.entities.size());
    for (std::size_t i = 0; i < f.entities.size(); ++i) EXPECT_TRUE(f.entities[i] == g.entities[i]) << "entity " << i;
  }
  EXPECT_TRUE(a == b);
}

class ExercisesService : public ExercisesTestWindow {
 protected:
  Tsid projectCoordinate(Tsid projectId) {
    auto c = run([&] { return service->getProjectCoordinate(projectId); });
    EXPECT_TRUE(c.has_value());
    return c ? c->id : Tsid(0);
  }
  std::int64_t rows() {
    std::int64_t n = 0;
    for (const char* t : {"exercises_editor__projects", "exercises_editor__exercise_containers",
                          "exercises_editor__container_objects", "exercises_editor__animations",
                          "exercises_editor__frames", "exercises_editor__frame_objects",
                          "exercises_editor__exercises_to_projects", "exercises_editor__play_fields",
                          "references_manager__artifact_coordinates", "references_manager__artifact_references"})
      n += count(t);
    return n;
  }
  std::int64_t active(const char* table) { return count(table, "status = 'ACTIVE'"); }
};

TEST_F(ExercisesService, ProjectsAndExercisesAreReadBackAsTheyWereWritten) {
  const ExEditor project = fullProject();
  ExEditor empty = ExEditor::init(sid(100), "Empty", user, sid(101), sid(102));
  struct Case {
    const char* name;
    ExEditor project;
    std::vector<Exercise> exercises;
  } cases[] = {
      {"empty project", empty, {}},
      {"free objects, texts, lines and a shape", project, {}},
      {"static and animated exercises", project, {staticExercise(project), animatedExercise(project)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run([&] { return service->createOrUpdateExerciseEditor(c.project); }));
    for (const auto& x : c.exercises) ASSERT_TRUE(run([&] { return service->createOrUpdateExercise(x); }));
    auto read = run([&] { return service->readExEditor(c.project.id, true); });
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.project);
    EXPECT_EQ(read->rootContainerId, c.project.rootContainerId);
    EXPECT_EQ(read->ownerId, c.project.ownerId);
    EXPECT_EQ(read->exercisesIds.size(), c.exercises.size());
    for (const auto& x : c.exercises) {
      auto back = run([&] { return service->readExercise(x.id); });
      ASSERT_TRUE(back.has_value());
      Exercise expected = x;
      // A static exercise's drawing is stored as its area's: the area reads back with it.
      if (x.isStatic) {
        expected.shape.passes = x.passes;
        expected.shape.shots = x.shots;
        expected.shape.movementWithBall = x.movementWithBall;
        expected.shape.movementWithoutBall = x.movementWithoutBall;
      }
      expectSameExercise(byObject(*back), byObject(expected));
      EXPECT_EQ(back->exEditorId, c.project.id);
      EXPECT_EQ(back->isStatic, x.isStatic);
    }
  }
  // Saving again updates rows; no second coordinate or reference appears.
  const auto before = rows();
  ASSERT_TRUE(run([&] { return service->createOrUpdateExerciseEditor(project); }));
  ASSERT_TRUE(run([&] { return service->createOrUpdateExercise(animatedExercise(project)); }));
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(count("exercises_editor__fields"), 1);
}

TEST_F(ExercisesService, CloneIsANewExerciseOfItsOwnWithFreshIdentifiersAndTheSameMoves) {
  const ExEditor project = fullProject();
  const Exercise source = animatedExercise(project);
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  run([&] { return service->createOrUpdateExercise(source); });

  ExEditor copyProject = ExEditor::init(sid(200), "From: Copy", user, sid(201), sid(202));
  const Exercise clone = run([&] { return service->cloneExercise(copyProject.id, source, "Copy", sid(203), sid(201)); });
  copyProject.exercisesIds = {clone.id};
  ASSERT_TRUE(run([&] { return service->createOrUpdateExerciseEditor(copyProject); }));
  ASSERT_TRUE(run([&] { return service->createOrUpdateExercise(clone); }));

  auto back = run([&] { return service->readExercise(clone.id); });
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->exEditorId, copyProject.id);
  EXPECT_NE(back->animationId, source.animationId);
  ASSERT_EQ(back->mapping.size(), 3u);
  std::set<Tsid> sourceIds{source.players[0].id, source.players[1].id, source.balls[0].id};
  for (const auto& p : back->players) EXPECT_FALSE(sourceIds.count(p.id));
  // The ball is held by the clone of its holder, and that clone names the cloned ball.
  const Ball& ball = back->balls.at(0);
  ASSERT_TRUE(ball.playerHolding.has_value());
  EXPECT_EQ(back->player(*ball.playerHolding)->ballId, ball.id);
  EXPECT_EQ(back->mapping.at(1).relations.valueOf(*ball.playerHolding), ball.id);
  EXPECT_NE(back->mapping.at(1).id, source.mapping.at(1).id);
  const Entity* carried = back->mapping.at(2).entity(ball.id);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->offsets, source.mapping.at(2).entities.at(1).offsets);
  // The source is untouched.
  EXPECT_EQ(run([&] { return service->readExercise(source.id); })->name, "Build-up");

  // A frame that names an object the exercise does not hold cannot be cloned.
  Exercise broken = source;
  broken.mapping[2].entities.push_back(Ball::init(sid(999), {0, 0}).createEntity());
  EXPECT_THROW(run([&] { return service->cloneExercise(copyProject.id, broken, "X", sid(204), sid(201)); }),
               ExercisesEditorError);
}

TEST_F(ExercisesService, DeletedProjectsAndExercisesAreGoneFromReadsAndMetadata) {
  const ExEditor project = fullProject();
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  run([&] { return service->createOrUpdateExercise(staticExercise(project)); });
  run([&] { return service->createOrUpdateExercise(animatedExercise(project)); });
  const Tsid coordinate = projectCoordinate(project.id);
  auto available = run([&] { return service->getAvailableArtifactsForExternalModules(); });
  EXPECT_EQ(available.size(), 1u);
  EXPECT_EQ(available.begin()->second.name(), "Tuesday session");

  ASSERT_TRUE(run([&] { return service->deleteExercise(staticExercise(project)); }));
  EXPECT_FALSE(run([&] { return service->readExercise(sid(30)); }).has_value());
  EXPECT_EQ(run([&] { return service->readExercisesByProjectCoordinateId(coordinate); }).size(), 1u);

  EXPECT_EQ(run([&] { return service->deleteProjectByCoordinateId(coordinate); }), project.id);
  EXPECT_FALSE(run([&] { return service->readExEditor(project.id, true); }).has_value());
  EXPECT_FALSE(run([&] { return service->readExercise(sid(40)); }).has_value());
  EXPECT_TRUE(run([&] { return service->getAvailableArtifactsForExternalModules(); }).empty());
  EXPECT_TRUE(run([&] { return service->readExercisesByProjectCoordinateId(coordinate); }).empty());
  EXPECT_EQ(active("exercises_editor__projects"), 0);
  EXPECT_EQ(active("exercises_editor__exercise_containers"), 0);
  // Nothing to delete a second time.
  EXPECT_FALSE(run([&] { return service->deleteProjectByCoordinateId(Tsid(12345)); }).has_value());
}

TEST_F(ExercisesService, AProjectMarkedDeletedIsGoneFromActiveReadsThoughItsContainersAreNot) {
  // A delete that stopped before its containers: the project row is marked, the root and the shape are not.
  const ExEditor project = fullProject();
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  sql("UPDATE exercises_editor__projects SET status = 'DELETED' WHERE id = " + project.id.toDecimal());
  ASSERT_GT(active("exercises_editor__exercise_containers"), 0);
  EXPECT_FALSE(run([&] { return service->readExEditor(project.id, true); }).has_value());
  auto inactive = run([&] { return service->readExEditor(project.id, false); });
  ASSERT_TRUE(inactive.has_value());
  EXPECT_EQ(inactive->name, project.name);
}

TEST_F(ExercisesService, AFailureHalfWayThroughASaveLeavesTheFileAsItWas) {
  const ExEditor project = fullProject();
  const Exercise x = animatedExercise(project);
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  run([&] { return service->createOrUpdateExercise(x); });
  const auto before = rows();
  const auto stored = run([&] { return service->readExercise(x.id); });

  Exercise moved = x;
  moved.name = "Build-up, moved";
  for (auto& [n, f] : moved.mapping)
    for (auto& e : f.entities) e.position = e.position + Offset{0.01, 0.01};
  moved.players.push_back(Player::init(sid(48), {0.9, 0.9}, x.id));
  int writes = 0;
  repository->beforeWrite = [&](const char* table) {
    if (std::string(table) == "exercises_editor__frame_objects" && ++writes == 4)
      throw std::runtime_error("disk full");
  };
  EXPECT_ANY_THROW(run([&] { return service->createOrUpdateExercise(moved); }));
  repository->beforeWrite = nullptr;
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(byObject(*run([&] { return service->readExercise(x.id); })), byObject(*stored));

  // The same for a project: its new shape and renamed row do not half-appear.
  ExEditor renamed = project;
  renamed.name = "Renamed";
  renamed.shapes.push_back(Shape::init(sid(60), Rect{0, 0, 0.2, 0.2}));
  repository->beforeWrite = [&](const char* table) {
    if (std::string(table) == "exercises_editor__exercises_to_projects") throw std::runtime_error("disk full");
  };
  EXPECT_ANY_THROW(run([&] { return service->createOrUpdateExerciseEditor(renamed); }));
  repository->beforeWrite = nullptr;
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(run([&] { return service->readExEditor(project.id, true); })->name, "Tuesday session");
}

TEST_F(ExercisesService, AnotherUsersProjectNeedsViewToOpenAndEditToChange) {
  const ExEditor project = fullProject();
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  run([&] { return service->createOrUpdateExercise(staticExercise(project)); });
  const Tsid coordinate = projectCoordinate(project.id);
  const auto before = rows();

  user = Tsid(777);
  EXPECT_THROW(run([&] { return service->readExEditor(project.id, true); }), ExerciseAccessDeniedException);
  EXPECT_THROW(run([&] { return service->readExercise(sid(30)); }), ExerciseAccessDeniedException);
  ExEditor changed = project;
  changed.name = "Mine now";
  EXPECT_THROW(run([&] { return service->createOrUpdateExerciseEditor(changed); }), ExerciseAccessDeniedException);
  EXPECT_THROW(run([&] { return service->deleteProjectByCoordinateId(coordinate); }), ExerciseAccessDeniedException);
  EXPECT_THROW(run([&] { return service->deleteExercise(staticExercise(project)); }), ExerciseAccessDeniedException);

  // Viewing lets the project open, not change.
  granted[{coordinate, user}] = {persistence::ArtifactPermissionType::view};
  auto container = run([&] { return service->getExerciseCoordinateIdByArtifactId(sid(30)); });
  granted[{container->id, user}] = {persistence::ArtifactPermissionType::view};
  EXPECT_TRUE(run([&] { return service->readExEditor(project.id, true); }).has_value());
  EXPECT_TRUE(run([&] { return service->readExercise(sid(30)); }).has_value());
  EXPECT_THROW(run([&] { return service->createOrUpdateExerciseEditor(changed); }), ExerciseAccessDeniedException);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(active("exercises_editor__projects"), 1);
}

TEST_F(ExercisesService, SingleObjectAndFrameWritesNeedEditRightsOnTheExerciseAndItsProject) {
  const ExEditor project = fullProject();
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  run([&] { return service->createOrUpdateExercise(staticExercise(project)); });
  const Exercise animated = animatedExercise(project);
  run([&] { return service->createOrUpdateExercise(animated); });
  const Tsid coordinate = projectCoordinate(project.id);
  const Tsid container = run([&] { return service->getExerciseCoordinateIdByArtifactId(animated.id); })->id;
  Player moved = *animated.player(sid(43));
  moved.pos = {0.9, 0.9};
  struct Case {
    const char* what;
    std::function<Future<bool>()> write;
  };
  const std::vector<Case> cases = {
      // In this order, so that each still finds its row once the ones before it are allowed.
      {"delete an entity of a frame",
       [&] { return service->deleteEntity(*animated.mapping.at(2).entity(sid(43)), sid(46)); }},
      {"delete a frame", [&] { return service->deleteFrame(sid(47)); }},
      {"move an object", [&] { return service->updateObject(moved, animated.id); }},
      {"delete an object", [&] { return service->deleteObject(sid(43)); }},
  };
  const auto before = rows();

  user = Tsid(777);
  using P = persistence::ArtifactPermissionType;
  // Edit on the exercise alone is not enough while the project may only be viewed.
  for (const auto& rights : {std::make_pair(PermissionSet{}, PermissionSet{}),
                             std::make_pair(PermissionSet{P::view}, PermissionSet{P::view, P::edit})}) {
    granted[{coordinate, user}] = rights.first;
    granted[{container, user}] = rights.second;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_THROW(run(c.write), ExerciseAccessDeniedException);
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(count("exercises_editor__frames", "id = " + sid(47).toDecimal()), 1);
  }

  granted[{coordinate, user}] = {P::view, P::edit};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(run(c.write));
  }
  EXPECT_EQ(count("exercises_editor__frames", "id = " + sid(47).toDecimal()), 0);
  EXPECT_EQ(count("exercises_editor__frame_objects",
                  "frame_id = " + sid(46).toDecimal() + " AND object_id = " + sid(43).toDecimal()),
            0);
  // Writes on what is not stored change nothing and need no rights.
  user = Tsid(778);
  EXPECT_FALSE(run([&] { return service->deleteObject(sid(999)); }));
  EXPECT_FALSE(run([&] { return service->deleteFrame(sid(998)); }));
  EXPECT_THROW(run([&] { return service->updateObject(moved, sid(997)); }), ExercisesEditorError);
}

TEST_F(ExercisesService, MetadataSubtypesConesAndCategories) {
  const ExEditor project = fullProject();
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  Exercise x = staticExercise(project);
  x.cones.push_back(Cone{sid(36), {0.1, 0.1}, 0xFFED0202, std::nullopt, x.id});
  x.cones.push_back(Cone{sid(37), {0.2, 0.1}, 0xFF0000FF, std::nullopt, x.id});
  run([&] { return service->createOrUpdateExercise(x); });

  auto containerCoordinate = run([&] { return service->getExerciseCoordinateIdByArtifactId(x.id); });
  ASSERT_TRUE(containerCoordinate);
  const Tsid projectCoord = projectCoordinate(project.id);
  EXPECT_EQ(run([&] { return service->getArtifactSubtypeByArtifactCoordinateId(containerCoordinate->id); }),
            std::optional<std::string>("container"));
  EXPECT_FALSE(run([&] { return service->getArtifactSubtypeByArtifactCoordinateId(projectCoord); }));
  auto meta = run([&] {
    return service->getArtifactMetadataByCoordinatesIds({containerCoordinate->id, projectCoord, Tsid(5)});
  });
  ASSERT_EQ(meta.size(), 2u);
  EXPECT_EQ(meta.at(containerCoordinate->id).name(), "Rondo 4v2");
  EXPECT_EQ(meta.at(projectCoord).module(), "exercises_editor");
  // A shape's container has no name, so no metadata: it counts as gone for the references' liveness test.
  auto shapeCoordinate = run([&] { return service->getExerciseCoordinateIdByArtifactId(sid(20)); });
  ASSERT_TRUE(shapeCoordinate);
  EXPECT_TRUE(run([&] { return service->getArtifactMetadataByCoordinatesIds({shapeCoordinate->id}); }).empty());

  const auto cones = run([&] { return service->getExerciseCones(x.id); });
  const std::vector<std::pair<std::uint32_t, int>> expected{{0xFFED0202, 2}, {0xFF0000FF, 1}};
  EXPECT_EQ(cones, expected);
  auto categories = run([&] { return service->getAllArtifactsCategoryByArtifactsIds(); });
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(categories[0].name, "Tuesday session");
  EXPECT_EQ(categories[0].id, projectCoord);
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

TEST_F(ExercisesService, BadInputsAreRefusedWithAClearErrorAndChangeNothing) {
  const ExEditor project = fullProject();
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  run([&] { return service->createOrUpdateExercise(staticExercise(project)); });
  const auto before = rows();

  Exercise crowded = staticExercise(project);
  for (int i = 0; i < 10000; ++i) crowded.cones.push_back(Cone{sid(5000 + i), {0.5, 0.5}, 0xFFED0202});
  ExEditor longText = project;
  ExText essay = ExText::init(sid(70), {0.1, 0.1});
  essay.text = std::string(100000, 'a');
  longText.textList.set(essay.id, essay);
  Exercise longExerciseText = staticExercise(project);
  longExerciseText.textList.set(essay.id, essay);
  try {
    run([&] { return service->createOrUpdateExercise(crowded); });
    ADD_FAILURE() << "10,000 objects were stored";
  } catch (const ExercisesEditorError& e) {
    EXPECT_NE(std::string(e.what()).find("at most 1000 objects"), std::string::npos) << e.what();
  }
  EXPECT_THROW(run([&] { return service->createOrUpdateExerciseEditor(longText); }), ExercisesEditorError);
  EXPECT_THROW(run([&] { return service->createOrUpdateExercise(longExerciseText); }), ExercisesEditorError);
  EXPECT_EQ(rows(), before);

  // Damaged stored metadata: reading the exercise says so, instead of showing a broken drill.
  sql("UPDATE exercises_editor__container_objects SET metadata = jsonb('{\"color\": \"red\"}') WHERE id = ?",
      {sid(31).toLong()});
  try {
    run([&] { return service->readExercise(sid(30)); });
    ADD_FAILURE() << "a damaged exercise was read";
  } catch (const ExercisesEditorError& e) {
    EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
  }
  EXPECT_EQ(rows(), before);
}

}  // namespace
}  // namespace veltra::exercises_editor
