// The exercise editor on a real encrypted file: projects and containers soft-deleted with the single-row check,
// the containers of a project sorted into root, exercises and shapes, and the upserted objects and frames that
// go with their parents.

#include "veltra/persistence/database/daos/exercises_editor/exercises_editor_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {


ExerciseContainer container(std::int64_t id, std::optional<std::string> name, ExerciseType type = ExerciseType::exercise) {
  ExerciseContainer c;
  c.id = Tsid(id);
  c.name = std::move(name);
  c.type = type;
  c.ownerId = Tsid(7);
  return c;
}

FrameObject frameObject(std::int64_t frame, std::int64_t object, double x, std::optional<std::int64_t> related = {}) {
  FrameObject f;
  f.frameId = Tsid(frame);
  f.objectId = Tsid(object);
  f.pos = Offset{x, 0};
  if (related) f.relationObjectId = Tsid(*related);
  return f;
}

// Project 1 linked through references 50..53 to a named root 10, exercises 11 and 12 and a shape 13.
Future<void> addProject(std::shared_ptr<ExercisesEditorDao> dao) {
  Project project{Tsid(1), std::string("Drills"), Tsid(7), std::string("ACTIVE")};
  co_await dao->insertProject(project);
  co_await dao->insertExercise(container(10, std::string("Warm-up"), ExerciseType::root));
  co_await dao->insertExercise(container(11, std::string("Rondo")));
  co_await dao->insertExercise(container(12, std::string("Pressing")));
  co_await dao->insertExercise(container(13, std::nullopt));
  for (std::int64_t i = 0; i < 4; ++i) co_await dao->insertExercisesToProjectsRelation(Tsid(10 + i), Tsid(20 + i), Tsid(50 + i));
}

class ExercisesEditorDaoTest : public ModuleDaoTest {
 protected:
  ExercisesEditorDaoTest() {
    for (std::int64_t r = 50; r < 54; ++r) addReference(r);
    transaction<ExercisesEditorDao>(addProject);
  }
  ProjectContainers ofProject(std::vector<Tsid> refs) {
    return read<ExercisesEditorDao>([refs](auto dao) { return dao->getContainersByArtifactReferenceIds(refs); });
  }
};

TEST_F(ExercisesEditorDaoTest, AProjectsContainersSplitIntoRootExercisesAndShapes) {
  std::vector<Tsid> refs{Tsid(50), Tsid(51), Tsid(52), Tsid(53)};
  auto all = ofProject(refs);
  EXPECT_EQ(all.rootId, Tsid(10));
  EXPECT_EQ(all.namedIds, (std::vector<Tsid>{Tsid(10), Tsid(11), Tsid(12)}));
  ASSERT_EQ(all.shapes.size(), 1u);
  EXPECT_EQ(all.shapes[0].id, Tsid(13));
  auto none = ofProject({});
  EXPECT_EQ(none.rootId, std::nullopt);
  EXPECT_TRUE(none.namedIds.empty() && none.shapes.empty());

  // Shapes have no metadata; deleted containers drop out of everything but the explicit read.
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getExerciseContainersMetadata({Tsid(11), Tsid(13)}); }).size(), 1u);
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getExerciseContainerMetadataById(Tsid(13)); }), std::nullopt);
  for (std::int64_t id : {10, 11, 12, 13}) transaction<ExercisesEditorDao>([id](auto dao) { return dao->deleteContainer(Tsid(id)); });
  auto deleted = ofProject(refs);
  EXPECT_EQ(deleted.rootId, std::nullopt);
  EXPECT_TRUE(deleted.namedIds.empty() && deleted.shapes.empty());
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getContainerById(Tsid(11)); }), std::nullopt);
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getContainerById(Tsid(11), false); })->status, "DELETED");
  EXPECT_TRUE(read<ExercisesEditorDao>([](auto dao) { return dao->getAllNamedContainers(); }).empty());
  EXPECT_EQ(read<ExercisesEditorDao>([refs](auto dao) { return dao->getContainersIdsByArtifactReferenceIds(refs); }).size(), 4u)
      << "the links stay";

  // An update writes every column it holds, the deleted status included; a named shape becomes an exercise.
  auto named = container(13, std::string("Finishing"));
  named.status = std::string("ACTIVE");
  EXPECT_EQ(transaction<ExercisesEditorDao>([named](auto dao) { return dao->updateExercise(named); }).name, "Finishing");
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getAllNamedContainers(); }).size(), 1u);
  auto back = container(13, std::nullopt);
  back.status = std::string("DELETED");
  EXPECT_EQ(transaction<ExercisesEditorDao>([back](auto dao) { return dao->updateExercise(back); }).name, "Finishing")
      << "a null name leaves the stored one";
  EXPECT_EQ(failureOf([&] { transaction<ExercisesEditorDao>([](auto dao) { return dao->updateExercise(container(99, std::nullopt)); }); }),
            "This method is intended to update one and only one row.");
}

TEST_F(ExercisesEditorDaoTest, ProjectsAreSoftDeletedAndLeaveTheirMetadata) {
  auto renamed = transaction<ExercisesEditorDao>([](auto dao) { return dao->updateProject(Project{Tsid(1), "Sessions", Tsid(7), std::nullopt}); });
  EXPECT_EQ(renamed.name, "Sessions");
  EXPECT_EQ(renamed.status, "ACTIVE");
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getProjectsMetadata({Tsid(1)}); }).size(), 1u);
  EXPECT_EQ(transaction<ExercisesEditorDao>([](auto dao) { return dao->deleteProject(Tsid(1)); }).status, "DELETED");
  EXPECT_TRUE(read<ExercisesEditorDao>([](auto dao) { return dao->getAllProjects(); }).empty());
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getProjectMetadataById(Tsid(1)); }), std::nullopt);
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getProject(Tsid(1)); })->name, "Sessions");
  for (auto op : std::vector<std::function<void()>>{
           [&] { transaction<ExercisesEditorDao>([](auto dao) { return dao->deleteProject(Tsid(9)); }); },
           [&] { transaction<ExercisesEditorDao>([](auto dao) { return dao->updateProject(Project{Tsid(9), "x", Tsid(7), std::nullopt}); }); },
           [&] { transaction<ExercisesEditorDao>([](auto dao) { return dao->deleteContainer(Tsid(9)); }); }}) {
    EXPECT_EQ(failureOf(op), "This method is intended to update one and only one row.");
  }
}

// Two devices that each animated one container offline leave two animations of it after the sync: the oldest is
// read, so the exercise still opens, and the other keeps its row.
TEST_F(ExercisesEditorDaoTest, AContainerWithTwoAnimationsReadsItsOldest) {
  transaction<ExercisesEditorDao>([](auto dao) -> Future<void> {
    co_await dao->upsertAnimation(Tsid(45), Tsid(11));
    co_await dao->upsertAnimation(Tsid(39), Tsid(11));
  });
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getAnimationByExerciseId(Tsid(11)); })->id, Tsid(39));
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getAnimationById(Tsid(45)); })->exerciseId, Tsid(11));
}

TEST_F(ExercisesEditorDaoTest, ObjectsAndFramesAreUpsertedAndGoWithTheirParents) {
  transaction<ExercisesEditorDao>([](auto dao) -> Future<void> {
    ContainerObject ball{Tsid(30), Offset{1, 1}, ObjectType::ball, Tsid(11), std::nullopt};
    ContainerObject player{Tsid(31), Offset{2, 2}, ObjectType::player, Tsid(11), std::nullopt};
    co_await dao->upsertContainerObject(ball);
    co_await dao->upsertContainerObject(player);
    co_await dao->upsertAnimation(Tsid(40), Tsid(11));
    co_await dao->upsertFrame(Frame{Tsid(41), 1, Tsid(40)});
    co_await dao->upsertFrame(Frame{Tsid(42), 0, Tsid(40)});
    co_await dao->upsertFrameObject(frameObject(41, 30, 1));
    co_await dao->upsertFrameObject(frameObject(42, 30, 2));
    co_await dao->upsertFrameObject(frameObject(42, 31, 3, 30));
    co_await dao->upsertFrameObject(frameObject(41, 31, 4));
  });
  // The same key twice leaves one row with the second values.
  transaction<ExercisesEditorDao>([](auto dao) { return dao->upsertFrameObject(frameObject(41, 31, 9)); });
  auto objects = read<ExercisesEditorDao>([](auto dao) { return dao->getFrameObjectsByFrameIds({Tsid(41)}); });
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[1].pos, (Offset{9, 0}));
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getAnimationByExerciseId(Tsid(11)); })->id, Tsid(40));
  auto frames = read<ExercisesEditorDao>([](auto dao) { return dao->getFrameByAnimationId(Tsid(40)); });
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].number, 1) << "in the database's order, not by number";
  EXPECT_THROW(transaction<ExercisesEditorDao>([](auto dao) { return dao->upsertFrame(Frame{Tsid(43), 2, Tsid(99)}); }), SqlError);

  struct Case {
    const char* name;
    std::function<void()> remove;
    std::size_t frameObjectsLeft;
  };
  std::vector<Case> cases{
      {"an object takes the frame objects that name it, as object or relation",
       [&] { EXPECT_EQ(transaction<ExercisesEditorDao>([](auto dao) { return dao->deleteObject(Tsid(30)); })->type, ObjectType::ball); }, 1},
      {"a missing frame", [&] { EXPECT_EQ(transaction<ExercisesEditorDao>([](auto dao) { return dao->deleteFrame(Tsid(99)); }), std::nullopt); }, 1},
      {"a frame takes its frame objects", [&] { EXPECT_EQ(transaction<ExercisesEditorDao>([](auto dao) { return dao->deleteFrame(Tsid(41)); })->number, 1); },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.remove();
    EXPECT_EQ(static_cast<std::size_t>(count("exercises_editor__frame_objects")), c.frameObjectsLeft);
  }
  EXPECT_EQ(transaction<ExercisesEditorDao>([](auto dao) { return dao->deleteFrameObject(Tsid(41), Tsid(31)); }), std::nullopt);
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getContainerObjectsByContainerId(Tsid(11)); }).size(), 1u);
}

TEST_F(ExercisesEditorDaoTest, APitchBelongsToOneProjectAndTheDefinitionIsStoredOnce) {
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getField(); }), std::nullopt);
  Field field{Tsid(60), "Full pitch", Tsid(61), Rect::fromLTWH(0, 0, 105, 68), "full"};
  EXPECT_EQ(transaction<ExercisesEditorDao>([field](auto dao) { return dao->insertField(field); }), field);
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getField(); }), field);
  transaction<ExercisesEditorDao>([](auto dao) { return dao->upsertPlayfield(PlayField{Tsid(70), Tsid(60), Tsid(1)}); });
  EXPECT_THROW(transaction<ExercisesEditorDao>([](auto dao) { return dao->upsertPlayfield(PlayField{Tsid(71), Tsid(60), Tsid(1)}); }), SqlError)
      << "one pitch per project";
  EXPECT_THROW(transaction<ExercisesEditorDao>([](auto dao) { return dao->upsertPlayfield(PlayField{Tsid(70), Tsid(99), Tsid(1)}); }), SqlError);
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getPlayFieldByProjectId(Tsid(1)); })->id, Tsid(70));
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getPlayFieldById(Tsid(70)); })->fieldId, Tsid(60));
}

}  // namespace
}  // namespace veltra::persistence::testing

namespace veltra::persistence::testing {
namespace {

TEST_F(ExercisesEditorDaoTest, ManyObjectsAndFramesInOneWriteMatchWritingThemOneByOne) {
  // New rows and rows that exist already, a relation set and one taken back, in one write each.
  transaction<ExercisesEditorDao>([](auto dao) -> Future<void> {
    ContainerObject ball{Tsid(30), Offset{1, 1}, ObjectType::ball, Tsid(11), std::nullopt};
    ContainerObject player{Tsid(31), Offset{0, 0}, ObjectType::player, Tsid(11), std::nullopt};
    co_await dao->upsertContainerObject(ball);
    co_await dao->upsertContainerObject(player);
    co_await dao->upsertAnimation(Tsid(40), Tsid(11));
    co_await dao->upsertFrame(Frame{Tsid(41), 1, Tsid(40)});
    co_await dao->upsertFrameObject(frameObject(41, 30, 1, 31));
  });
  transaction<ExercisesEditorDao>([](auto dao) -> Future<void> {
    std::vector<ContainerObject> objects;
    objects.push_back(ContainerObject{Tsid(30), Offset{5, 5}, ObjectType::ball, Tsid(11), std::nullopt});
    objects.push_back(ContainerObject{Tsid(31), Offset{2, 2}, ObjectType::player, Tsid(11), std::nullopt});
    co_await dao->upsertContainerObjects(std::move(objects));
    std::vector<Frame> frames;
    frames.push_back(Frame{Tsid(41), 1, Tsid(40)});
    frames.push_back(Frame{Tsid(42), 2, Tsid(40)});
    co_await dao->upsertFrames(std::move(frames));
    std::vector<FrameObject> rows;
    rows.push_back(frameObject(41, 30, 7));
    rows.push_back(frameObject(42, 30, 2, 31));
    rows.push_back(frameObject(41, 31, 4));
    co_await dao->upsertFrameObjects(std::move(rows));
  });
  auto objects = read<ExercisesEditorDao>([](auto dao) { return dao->getContainerObjectsByContainerId(Tsid(11)); });
  ASSERT_EQ(objects.size(), 2u);
  for (const auto& o : objects)
    EXPECT_EQ(o.pos, (o.id == Tsid(30) ? Offset{5, 5} : Offset{2, 2})) << o.id.toDecimal();
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getFrameByAnimationId(Tsid(40)); }).size(), 2u);
  auto frameRows = read<ExercisesEditorDao>([](auto dao) { return dao->getFrameObjectsByFrameIds({Tsid(41), Tsid(42)}); });
  ASSERT_EQ(frameRows.size(), 3u);
  for (const auto& f : frameRows) {
    if (f.frameId == Tsid(41) && f.objectId == Tsid(30)) {
      EXPECT_EQ(f.pos, (Offset{7, 0}));
      EXPECT_EQ(f.relationObjectId, std::nullopt) << "a relation taken back is cleared";
    }
    if (f.frameId == Tsid(42)) {
      EXPECT_EQ(f.relationObjectId, Tsid(31));
    }
  }
  // A row that breaks a constraint fails the whole write: nothing of it is kept.
  EXPECT_THROW(transaction<ExercisesEditorDao>([](auto dao) {
                 std::vector<Frame> frames;
                 frames.push_back(Frame{Tsid(43), 3, Tsid(40)});
                 frames.push_back(Frame{Tsid(44), 4, Tsid(99)});
                 return dao->upsertFrames(std::move(frames));
               }),
               SqlError);
  EXPECT_EQ(read<ExercisesEditorDao>([](auto dao) { return dao->getFrameByAnimationId(Tsid(40)); }).size(), 2u);
}

}  // namespace
}  // namespace veltra::persistence::testing
