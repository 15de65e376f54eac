// The editor's state container on a real encrypted file: opening, creating and deleting projects, and a coach's
// session of edits that reaches storage in order, with a failed save kept on screen.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "exercises_test_window.h"
#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::exercises_editor {
namespace {

using testing::ExercisesTestWindow;

class ExEditorBlocTest : public ExercisesTestWindow {
 protected:
  void SetUp() override {
    platform::async::Loop::Scope scope(host.loop);
    ExEditorBloc::Dependencies deps;
    deps.service = service;
    deps.currentOwnerId = [this] { return Future<std::optional<Tsid>>::value(user); };
    deps.portuguese = [] { return false; };
    // A window of 1000 x 632 for the pitch: the field is 800 x 600 pixels.
    bloc = std::make_unique<ExEditorBloc>(Offset{0, 0}, deps, 632, 1000);
  }
  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc.reset();
    }
    ExercisesTestWindow::TearDown();
  }

  template <class E, class... A>
  void send(A&&... args) {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<E>(std::forward<A>(args)...);
  }

  // Turns the windows' loops until the condition holds; generous, since storage answers from its own thread.
  void waitFor(platform::async::FunctionRef<bool()> done, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      bool ran = false;
      for (auto* w : all()) ran |= w->loop.runOnce();
      if (!ran) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out waiting for " << what;
        std::this_thread::yield();
      }
    }
  }

  const ExEditorBlocModel* loaded() {
    const auto* s = std::get_if<ExEditorLoaded>(&bloc->state());
    return s ? &s->model : nullptr;
  }
  const std::optional<Message>* message() {
    const auto* s = std::get_if<ExEditorLoaded>(&bloc->state());
    return s ? &s->message : nullptr;
  }

  // A stored project, opened in the editor.
  ExEditor openNewProject() {
    ExEditor p = ExEditor::init(Tsid(900001), "Thursday", user, Tsid(900002), Tsid(900003));
    run([&] { return service->createOrUpdateExerciseEditor(p); });
    send<ExEditorInitializer>(false, p.id);
    waitFor([&] { return loaded() != nullptr; }, "the project to open");
    return p;
  }

  std::unique_ptr<ExEditorBloc> bloc;
};

TEST_F(ExEditorBlocTest, OpensAStoredProjectAndFallsBackWhenThereIsNone) {
  send<ExEditorInitializer>(false, Tsid(123));
  waitFor([&] { return std::holds_alternative<ExEditorInitial>(bloc->state()); }, "the initial state");
  const ExEditor p = openNewProject();
  EXPECT_EQ(loaded()->exEditor, p);
  EXPECT_NEAR(loaded()->fieldMeasures.left, 100, 1e-9);
  EXPECT_NEAR(loaded()->fieldMeasures.width(), 800, 1e-9);
  EXPECT_TRUE(loaded()->exercises.empty());
  EXPECT_TRUE(loaded()->savedProject);

  // Another user's project without rights does not open.
  user = Tsid(31337);
  send<ExEditorInitializer>(false, p.id);
  waitFor([&] { return std::holds_alternative<ExEditorInitial>(bloc->state()); }, "the refusal");
}

TEST_F(ExEditorBlocTest, QuickEditsAreAppliedInOrderAndNoneIsLost) {
  openNewProject();
  // Ten players placed before the loop turns once: each edit starts from the one before.
  for (int i = 0; i < 10; ++i) {
    Player p = Player::init(Tsid(910000 + i), {0.05 + 0.09 * i, 0.2});
    send<AddFieldObject>(p);
  }
  send<ChangeSelectedTool>(Tool::ball);
  waitFor([&] { return loaded() && loaded()->exEditor.players.size() == 10 && loaded()->selectedTool == Tool::ball; },
          "ten players");
  waitFor([&] { return count("exercises_editor__container_objects") == 10; }, "ten stored players");
  EXPECT_EQ(loaded()->exEditor.players[3].id, Tsid(910003));
  EXPECT_EQ(loaded()->exEditor.players[0].colorHex, kProjectPlayerColor);
}

TEST_F(ExEditorBlocTest, ACoachTurnsAnAreaIntoAnAnimatedExerciseAndRecordsSteps) {
  const ExEditor project = openNewProject();
  send<AddShape>(Offset{0.1, 0.1});
  waitFor([&] { return loaded() && loaded()->exEditor.shapes.size() == 1; }, "the shape");
  const Shape shape = loaded()->exEditor.shapes[0];
  EXPECT_EQ(loaded()->exEditor.cones.size(), 4u);  // its corner cones

  Player a = Player::init(Tsid(920001), {0.2, 0.2});
  Player b = Player::init(Tsid(920002), {0.4, 0.3});
  send<AddFieldObject>(a);
  send<AddFieldObject>(b);
  // A ball dropped 10 px from A is at A's feet.
  send<AddFieldObject>(Ball::init(Tsid(920003), {0.2 + 10.0 / 800, 0.2}));
  send<FromShapeToExercise>(shape, "Build-up", false);
  waitFor([&] { return loaded() && loaded()->exercises.size() == 1; }, "the exercise");
  const Exercise made = loaded()->exercises[0];
  EXPECT_FALSE(made.isStatic);
  EXPECT_EQ(made.players.size(), 2u);
  EXPECT_EQ(made.mapping.at(1).relations.valueOf(a.id), Tsid(920003));
  EXPECT_TRUE(loaded()->exEditor.shapes.empty());

  // Step 1: A runs with the ball, B moves; the step closes and step 2 opens.
  send<MovePlayerInFrame>(made.id, Path{{0.25, 0.33}, {0.5, 0.5}}, a.id, Offset{0.5, 0.5});
  send<MovePlayerInFrame>(made.id, Path{}, b.id, made.player(b.id)->pos);
  waitFor([&] { return loaded() && loaded()->exercises.at(0).numFrames == 2; }, "the second step");
  // Step 2: A passes to B.
  const Exercise step2 = loaded()->exercises[0];
  send<MoveBallInFrame>(made.id, Path{{0.5, 0.5}, step2.player(b.id)->pos}, Tsid(920003), step2.player(b.id)->pos,
                        false, Rect{}, Size{800, 600});
  waitFor([&] { return loaded() && loaded()->exercises.at(0).numFrames == 3; }, "the third step");
  waitFor([&] { return count("exercises_editor__frames") == 4; }, "the stored frames");

  // A second editor opening the same project sees the recorded steps.
  ExEditorBloc::Dependencies deps;
  deps.service = service;
  deps.currentOwnerId = [this] { return Future<std::optional<Tsid>>::value(user); };
  std::unique_ptr<ExEditorBloc> other;
  {
    platform::async::Loop::Scope scope(host.loop);
    other = std::make_unique<ExEditorBloc>(Offset{0, 0}, deps, 632, 1000);
    other->add<ExEditorInitializer>(false, project.id);
  }
  waitFor([&] { return std::holds_alternative<ExEditorLoaded>(other->state()); }, "the second editor");
  const auto& reread = std::get<ExEditorLoaded>(other->state()).model;
  ASSERT_EQ(reread.exercises.size(), 1u);
  EXPECT_EQ(reread.exercises[0].numFrames, 3);
  EXPECT_EQ(reread.exercises[0].mapping.at(3).relations.valueOf(b.id), Tsid(920003));
  {
    platform::async::Loop::Scope scope(host.loop);
    other.reset();
  }

  // Undo takes the pass back, and storage follows.
  send<UndoLastMovement>(made.id);
  waitFor([&] { return loaded() && loaded()->exercises.at(0).numFrames == 2; }, "the undo");
  waitFor([&] { return count("exercises_editor__frames") == 3; }, "the frame taken back");
}

// The open project read again in the middle of a step after the first (each save's echo comes back so): the player
// who already moved in that step stays ready, so the other's move closes the step.
TEST_F(ExEditorBlocTest, AReadAgainInTheMiddleOfALaterStepKeepsWhoHasMoved) {
  openNewProject();
  send<AddShape>(Offset{0.1, 0.1});
  waitFor([&] { return loaded() && loaded()->exEditor.shapes.size() == 1; }, "the shape");
  const Shape shape = loaded()->exEditor.shapes[0];
  Player a = Player::init(Tsid(930001), {0.2, 0.2});
  Player b = Player::init(Tsid(930002), {0.4, 0.3});
  send<AddFieldObject>(a);
  send<AddFieldObject>(b);
  send<FromShapeToExercise>(shape, "Overlap", false);
  waitFor([&] { return loaded() && loaded()->exercises.size() == 1; }, "the exercise");
  const Tsid x = loaded()->exercises[0].id;
  auto stepMoves = [&](int frame, Offset toA, Offset toB, bool readAgainBetween) {
    send<MovePlayerInFrame>(x, Path{toA}, a.id, toA);
    waitFor([&] {
      const auto* m = loaded();
      return m && m->exercises.at(0).player(a.id)->isReady;
    }, "A's move");
    if (readAgainBetween) {
      // Edits are handled one after the other: the read comes once A's move is stored.
      bool read = false;
      {
        platform::async::Loop::Scope scope(host.loop);
        bloc->add<ReloadOpenProject>();
        bloc->add<ChangeSelectedTool>(frame % 2 ? Tool::player : Tool::cancel);
      }
      waitFor([&] {
        read = loaded() && loaded()->selectedTool == (frame % 2 ? Tool::player : Tool::cancel);
        return read;
      }, "the read");
      EXPECT_TRUE(loaded()->exercises.at(0).player(a.id)->isReady) << "step " << frame << ": A's move was forgotten";
    }
    send<MovePlayerInFrame>(x, Path{toB}, b.id, toB);
    waitFor([&] { return loaded() && loaded()->exercises.at(0).numFrames == frame + 1; }, "the step to close");
  };
  stepMoves(1, Offset{0.3, 0.3}, Offset{0.5, 0.4}, true);
  stepMoves(2, Offset{0.4, 0.4}, Offset{0.6, 0.5}, true);
  stepMoves(3, Offset{0.5, 0.5}, Offset{0.7, 0.6}, true);
  EXPECT_EQ(loaded()->exercises.at(0).currentFrame, 4);
}

TEST_F(ExEditorBlocTest, AFailedSaveKeepsTheEditOnScreenWithTheReason) {
  openNewProject();
  repository->beforeWrite = [](const char* table) {
    if (std::string(table) == "exercises_editor__container_objects") throw std::runtime_error("disk full");
  };
  send<AddFieldObject>(Player::init(Tsid(930001), {0.5, 0.5}));
  waitFor([&] { return message() && message()->has_value(); }, "the error");
  EXPECT_EQ(loaded()->exEditor.players.size(), 1u);
  EXPECT_NE((*message())->text.find("disk full"), std::string::npos);
  EXPECT_EQ(count("exercises_editor__container_objects"), 0);
  repository->beforeWrite = nullptr;
}

// A holder whose ball was already placed in the frame (a step read again from storage) does not run off without
// it: his move is dropped, nothing is stored and the frame still pairs the two where they stood.
TEST_F(ExEditorBlocTest, AHolderWhoseBallIsAlreadyPlacedInTheFrameStaysWithIt) {
  openNewProject();
  send<AddShape>(Offset{0.1, 0.1});
  waitFor([&] { return loaded() && loaded()->exEditor.shapes.size() == 1; }, "the shape");
  const Shape shape = loaded()->exEditor.shapes[0];
  const Player a = Player::init(Tsid(935001), {0.2, 0.2});
  const Player b = Player::init(Tsid(935002), {0.4, 0.3});
  const Tsid ball(935003);
  send<AddFieldObject>(a);
  send<AddFieldObject>(b);
  send<AddFieldObject>(Ball::init(ball, {0.2 + 10.0 / 800, 0.2}));
  send<FromShapeToExercise>(shape, "Dribble", false);
  waitFor([&] { return loaded() && loaded()->exercises.size() == 1; }, "the exercise");
  // Edits are handled one after the other: once the tool is chosen the exercise is stored.
  send<ChangeSelectedTool>(Tool::ball);
  waitFor([&] { return loaded()->selectedTool == Tool::ball; }, "the exercise stored");
  Exercise x = loaded()->exercises[0];
  ASSERT_EQ(x.mapping.at(1).relations.valueOf(a.id), ball);
  // The stored step: the ball has its place in the next frame, its holder none yet.
  for (auto& e : x.mapping.at(2).entities)
    if (e.id == ball) e.position = Offset{0.3, 0.3};
  run([&] { return service->createOrUpdateExercise(x); });
  send<ReloadOpenProject>();
  auto ballEntity = [&]() -> const Entity* {
    const auto* m = loaded();
    return m && !m->exercises.empty() && m->exercises[0].frame(1) ? m->exercises[0].frame(1)->entity(ball) : nullptr;
  };
  waitFor([&] { return ballEntity() && ballEntity()->isReady; }, "the ball placed in the frame");
  const Exercise before = loaded()->exercises[0];
  const int storedFrames = count("exercises_editor__frame_objects");

  send<MovePlayerInFrame>(x.id, Path{{0.5, 0.5}}, a.id, Offset{0.5, 0.5});
  send<ChangeSelectedTool>(Tool::player);
  waitFor([&] { return loaded() && loaded()->selectedTool == Tool::player; }, "the move to be handled");
  const Exercise after = loaded()->exercises[0];
  const Entity* holder = after.frame(1)->entity(a.id);
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(holder->isReady);
  EXPECT_TRUE(holder->offsets.empty());
  EXPECT_FALSE(after.player(a.id)->isReady);
  EXPECT_EQ(after.numFrames, before.numFrames);
  EXPECT_EQ(after.frame(1)->relations.valueOf(a.id), ball);
  EXPECT_EQ(count("exercises_editor__frame_objects"), storedFrames);
}

// An exercise's background colour shows at once and is stored behind it; a store that fails is logged under its
// own words and the colour stays, with no message in the way.
TEST_F(ExEditorBlocTest, AnExercisesBackgroundColourStaysWhenItsStoreFails) {
  std::mutex lock;
  std::vector<std::string> severe;
  auto& hub = platform::logging::LogHub::instance();
  const auto listener = hub.addListener([&](const platform::logging::LogRecord& r) {
    std::lock_guard<std::mutex> held(lock);
    if (r.level == platform::logging::Level::SEVERE) severe.push_back(r.message);
  });
  openNewProject();
  send<AddShape>(Offset{0.1, 0.1});
  waitFor([&] { return loaded() && loaded()->exEditor.shapes.size() == 1; }, "the shape");
  send<FromShapeToExercise>(loaded()->exEditor.shapes[0], "Rondo", true);
  waitFor([&] { return loaded() && loaded()->exercises.size() == 1; }, "the exercise");
  const Tsid shapeId = loaded()->exercises[0].shape.id;
  send<EnableModes>(std::nullopt, std::nullopt, shapeId);
  waitFor([&] { return loaded() && loaded()->selectedObject == shapeId; }, "the exercise picked");
  repository->beforeWrite = [](const char* table) {
    if (std::string(table) == "exercises_editor__exercise_containers") throw std::runtime_error("disk full");
  };
  send<ChangeColor>(0xFF2E7D32u, std::nullopt);
  waitFor([&] { return loaded() && loaded()->exercises[0].shape.backgroundColorHex == 0xFF2E7D32u; }, "the colour");
  auto logged = [&] {
    std::lock_guard<std::mutex> held(lock);
    return std::any_of(severe.begin(), severe.end(), [](const std::string& m) {
      return m.rfind("Failed to update exercise color: ", 0) == 0 && m.find("disk full") != std::string::npos;
    });
  };
  waitFor(logged, "the failure in the log");
  repository->beforeWrite = nullptr;
  EXPECT_FALSE(message()->has_value());
  EXPECT_EQ(loaded()->exercises[0].shape.backgroundColorHex, std::optional<std::uint32_t>(0xFF2E7D32u));
  {
    std::lock_guard<std::mutex> held(lock);
    EXPECT_TRUE(std::none_of(severe.begin(), severe.end(),
                             [](const std::string& m) { return m.rfind("Saving failed", 0) == 0; }));
  }
  hub.removeListener(listener);
}

TEST_F(ExEditorBlocTest, DeletingTheOpenProjectEndsInTheInitialState) {
  const ExEditor p = openNewProject();
  const Tsid coordinate = run([&] { return service->getProjectCoordinate(p.id); })->id;
  std::vector<std::string> seen;
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(host.loop);
    sub = bloc->stream().listen([&](ExEditorState s) {
      if (std::holds_alternative<ProjectDeleted>(s)) seen.push_back("deleted");
      if (std::holds_alternative<ExEditorInitial>(s)) seen.push_back("initial");
    });
  }
  send<DeleteExEditor>(coordinate);
  waitFor([&] { return seen.size() >= 2; }, "the deletion");
  EXPECT_EQ(seen, (std::vector<std::string>{"deleted", "initial"}));
  EXPECT_EQ(count("exercises_editor__projects", "status = 'ACTIVE'"), 0);
  platform::async::Loop::Scope scope(host.loop);
  sub.cancel().ignore();
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

TEST_F(ExEditorBlocTest, ARenameFollowsTheRuleOfANewProjectsName) {
  const ExEditor p = openNewProject();
  send<ChangeExEditorName>("  a ");
  waitFor([&] { return message() && message()->has_value(); }, "the refusal");
  EXPECT_NE((*message())->text.find("Minimum 3 characters"), std::string::npos);
  EXPECT_EQ(loaded()->exEditor.name, "Thursday");
  send<ChangeExEditorName>("  " + std::string(200, 'n') + "  ");
  waitFor([&] { return loaded() && loaded()->exEditor.name.size() == 150; }, "the cut name");
  waitFor([&] { return run([&] { return service->readExEditor(p.id, true); })->name.size() == 150; }, "the stored name");

  // Creating: the same rule; a short name creates nothing.
  send<CreateExEditor>("ab");
  send<CreateExEditor>("  Sunday  ");
  waitFor([&] { return std::holds_alternative<ProjectSummary>(bloc->state()); }, "the new project");
  EXPECT_EQ(std::get<ProjectSummary>(bloc->state()).model.exEditor.name, "Sunday");
  EXPECT_EQ(count("exercises_editor__projects"), 2);
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

class ShapesAndAreasTest : public ExEditorBlocTest {
 protected:
  // A pitch position (normalised) in the pixels the views send.
  Offset pixels(Offset p) {
    const Rect f = loaded()->fieldMeasures;
    return {f.left + p.dx * f.width(), f.top + p.dy * f.height()};
  }
  Rect pixels(Rect r) {
    const Offset a = pixels(Offset{r.left, r.top}), b = pixels(Offset{r.right, r.bottom});
    return Rect{a.dx, a.dy, b.dx, b.dy};
  }
  ExEditor stored(Tsid id) { return *run([&] { return service->readExEditor(id, true); }); }
  std::vector<Exercise> storedExercises(const ExEditor& p) {
    return run([&] { return service->readExercisesByIds(p.exercisesIds, p.playfieldId); });
  }
  Shape addShape(Offset at) {
    const std::size_t before = loaded()->exEditor.shapes.size();
    send<AddShape>(at);
    waitFor([&] { return loaded() && loaded()->exEditor.shapes.size() == before + 1; }, "the shape");
    return loaded()->exEditor.shapes.back();
  }
  void waitStored(const ExEditor& p, platform::async::FunctionRef<bool(const ExEditor&)> done, const char* what) {
    waitFor([&] { return done(stored(p.id)); }, what);
  }
};

TEST_F(ShapesAndAreasTest, AMovedResizedOrDeletedShapeTakesItsObjectsWithItInStorageToo) {
  const ExEditor p = openNewProject();
  const Shape shape = addShape({0.1, 0.1});
  send<AddFieldObject>(Player::init(Tsid(940001), {0.2, 0.2}));
  send<AddFieldObject>(Player::init(Tsid(940002), {0.8, 0.8}));
  waitStored(p, [](const ExEditor& e) { return e.players.size() == 2; }, "the players");
  ASSERT_EQ(loaded()->exEditor.players[0].shapeId, shape.id);

  // Moved by (0.2, 0.3): its player and corner cones follow; the free player stays.
  send<ChangeShapePosition>(shape, Offset{0.3, 0.4});
  waitStored(p, [&](const ExEditor& e) { return e.shapes.size() == 1 && std::abs(e.shapes[0].pos.left - 0.3) < 1e-9; },
             "the move");
  ExEditor moved = stored(p.id);
  EXPECT_NEAR(moved.players[0].pos.dx, 0.4, 1e-9);
  EXPECT_NEAR(moved.players[0].pos.dy, 0.5, 1e-9);
  EXPECT_NEAR(moved.players[1].pos.dx, 0.8, 1e-9);
  EXPECT_EQ(moved.shapes[0].lastpos, shape.pos);

  // Resized: the corner cones stand 4 metres inside the new corners.
  const Rect bigger{0.3, 0.4, 0.9, 0.95};
  send<ResizeShape>(shape.id, bigger);
  auto near = [](Rect a, Rect b) {
    return std::abs(a.left - b.left) < 1e-9 && std::abs(a.top - b.top) < 1e-9 && std::abs(a.right - b.right) < 1e-9 &&
           std::abs(a.bottom - b.bottom) < 1e-9;
  };
  waitStored(p, [&](const ExEditor& e) { return e.shapes.size() == 1 && near(e.shapes[0].pos, bigger); },
             "the resize");
  bool farCorner = false;
  for (const auto& c : stored(p.id).cones)
    if (c.vertRelativePos == 1.0 && c.horRelativePos == 1.0)
      farCorner = std::abs(c.pos.dx - (0.9 - 4.0 / 120)) < 1e-9 && std::abs(c.pos.dy - (0.95 - 4.0 / 90)) < 1e-9;
  EXPECT_TRUE(farCorner);

  // Deleted: its player and cones go too, and do not come back on the next read.
  send<DeleteShape>(shape.id);
  waitFor([&] { return loaded() && loaded()->exEditor.shapes.empty(); }, "the deleted shape");
  EXPECT_EQ(loaded()->exEditor.players.size(), 1u);
  EXPECT_TRUE(loaded()->exEditor.cones.empty());
  waitStored(p, [](const ExEditor& e) { return e.shapes.empty(); }, "the stored deletion");
  const ExEditor after = stored(p.id);
  ASSERT_EQ(after.players.size(), 1u);
  EXPECT_EQ(after.players[0].id, Tsid(940002));
  EXPECT_TRUE(after.cones.empty());
}

TEST_F(ShapesAndAreasTest, AnAreaDeletesFreeObjectsAndEnclosedExercisesAndCutsTheOthers) {
  const ExEditor p = openNewProject();
  // An exercise the area will enclose, one it only crosses, and free players in and out of it.
  const Shape enclosed = addShape({0.1, 0.1});
  send<AddFieldObject>(Player::init(Tsid(950001), {0.2, 0.2}));
  send<FromShapeToExercise>(enclosed, "Rondo", true);
  waitFor([&] { return loaded() && loaded()->exercises.size() == 1; }, "the first exercise");
  const Shape crossed = addShape({0.5, 0.5});
  send<AddFieldObject>(Player::init(Tsid(950002), {0.55, 0.6}));  // inside the area
  send<AddFieldObject>(Player::init(Tsid(950003), {0.85, 0.7}));  // outside it
  send<FromShapeToExercise>(crossed, "Finishing", true);
  send<AddFieldObject>(Player::init(Tsid(950004), {0.6, 0.2}));
  send<AddFieldObject>(Player::init(Tsid(950005), {0.95, 0.1}));
  waitFor([&] { return loaded() && loaded()->exercises.size() == 2 && loaded()->exEditor.players.size() == 2; },
          "the pitch");
  waitStored(p, [](const ExEditor& e) { return e.exercisesIds.size() == 2 && e.players.size() == 2; }, "the pitch");

  send<DeleteElementsInsideArea>(pixels(Rect{0.05, 0.05, 0.7, 0.9}));
  waitFor([&] { return loaded() && loaded()->exercises.size() == 1; }, "the cut");
  EXPECT_FALSE(loaded()->saveArea);
  EXPECT_EQ(loaded()->selectedArea, Rect{});
  ASSERT_EQ(loaded()->exEditor.players.size(), 1u);
  EXPECT_EQ(loaded()->exEditor.players[0].id, Tsid(950005));

  waitStored(p, [](const ExEditor& e) { return e.exercisesIds.size() == 1 && e.players.size() == 1; },
             "the stored cut");
  const auto left = storedExercises(stored(p.id));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "Finishing");
  ASSERT_EQ(left[0].players.size(), 1u);
  EXPECT_EQ(left[0].players[0].id, Tsid(950003));
}

TEST_F(ShapesAndAreasTest, ASelectedAreaAndACopiedExerciseBecomeProjectsOfTheirOwn) {
  const ExEditor p = openNewProject();
  const Shape shape = addShape({0.1, 0.1});
  Player a = Player::init(Tsid(960001), {0.2, 0.2});
  send<AddFieldObject>(a);
  // Held by A, though it lies 20 px away, outside the area saved below.
  send<AddFieldObject>(Ball::init(Tsid(960002), {0.2 + 20.0 / 800, 0.2}));
  send<FromShapeToExercise>(shape, "Pressing", false);
  send<AddFieldObject>(Player::init(Tsid(960003), {0.7, 0.7}));
  waitFor([&] { return loaded() && loaded()->exercises.size() == 1 && loaded()->exEditor.players.size() == 1; },
          "the pitch");
  const Exercise exercise = loaded()->exercises[0];
  const ExEditorBlocModel before = *loaded();
  // Every edit stored before a store is made to fail.
  waitStored(p, [](const ExEditor& e) { return e.exercisesIds.size() == 1 && e.players.size() == 1; }, "the pitch");

  std::vector<std::string> successes;
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(host.loop);
    sub = bloc->stream().listen([&](ExEditorState s) {
      if (auto* l = std::get_if<ExEditorLoaded>(&s))
        if (l->message && l->message->type == core::SnackBarType::success) successes.push_back(l->message->text);
    });
  }
  // A store that fails reports it and never says "saved".
  repository->beforeWrite = [](const char* table) {
    if (std::string(table) == "exercises_editor__projects") throw std::runtime_error("disk full");
  };
  send<CloneExercise>(exercise, "Copy", false);
  waitFor([&] { return message() && message()->has_value(); }, "the failure");
  EXPECT_NE((*message())->text.find("disk full"), std::string::npos);
  EXPECT_TRUE(successes.empty());
  repository->beforeWrite = nullptr;

  const auto projectsBefore = count("exercises_editor__projects");
  send<CloneExercise>(exercise, "Copy", false);
  waitFor([&] { return !successes.empty(); }, "the copy");
  EXPECT_EQ(successes[0], "Animated exercise saved");
  EXPECT_EQ(count("exercises_editor__projects"), projectsBefore + 1);
  EXPECT_EQ(loaded()->exEditor, before.exEditor);
  EXPECT_EQ(loaded()->exercises, before.exercises);

  // The area around A, in the pixels the overlay sends (it is taken 30 px lower).
  Rect area = pixels(Rect{0.15, 0.15, 0.215, 0.25});
  area = Rect{area.left, area.top - 30, area.right, area.bottom - 30};
  send<SaveSelectedArea>(area, "Around A");
  std::map<std::string, Tsid> byName;
  waitFor([&] {
    byName.clear();
    for (const auto& [id, name] : run([&] { return service->projectsNamesThatHaveExercises(); })) byName[name] = id;
    return byName.count("Around A") == 1;
  }, "the saved area");
  EXPECT_EQ(count("exercises_editor__projects"), projectsBefore + 2);
  ASSERT_TRUE(byName.count("From: Copy"));
  ASSERT_TRUE(byName.count("Around A"));
  const ExEditor copyProject = stored(byName["From: Copy"]);
  const auto copies = storedExercises(copyProject);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].name, "Copy");
  EXPECT_EQ(copies[0].players.size(), exercise.players.size());
  EXPECT_NE(copies[0].players[0].id, exercise.players[0].id);
  EXPECT_EQ(copies[0].numFrames, exercise.numFrames);

  const auto saved = storedExercises(stored(byName["Around A"]));
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_EQ(saved[0].players.size(), 1u);
  ASSERT_EQ(saved[0].balls.size(), 1u);  // the held ball came with A
  EXPECT_TRUE(saved[0].isStatic);
  // A at (0.2, 0.2) of the pitch, inside an area from (0.15, 0.15), 0.065 x 0.1.
  EXPECT_NEAR(saved[0].players[0].pos.dx, (0.2 - 0.15) / 0.065, 1e-6);
  EXPECT_NEAR(saved[0].players[0].pos.dy, (0.2 - 0.15) / 0.1, 1e-6);
  EXPECT_EQ(loaded()->exEditor, before.exEditor);
  EXPECT_FALSE(loaded()->saveArea);
  platform::async::Loop::Scope scope(host.loop);
  sub.cancel().ignore();
}

TEST_F(ShapesAndAreasTest, AResizedExerciseAndASizedTextBoxAreStored) {
  const ExEditor p = openNewProject();
  const Shape shape = addShape({0.1, 0.1});
  ExText text = ExText::init(Tsid(970001), {0.2, 0.2});
  text.text = "Overload";
  send<AddFieldObject>(text);
  send<FromShapeToExercise>(shape, "Overload", true);
  waitFor([&] { return loaded() && loaded()->exercises.size() == 1; }, "the exercise");
  const Tsid id = loaded()->exercises[0].id;
  ASSERT_TRUE(loaded()->exercises[0].textList.contains(text.id));
  // Where it was on the pitch, in the exercise's units: the area starts at (0.1, 0.1) and is 0.4 x 0.3.
  const ExText moved = *loaded()->exercises[0].textList.find(text.id);
  EXPECT_NEAR(moved.position.left, 0.1 / 0.4, 1e-9);
  EXPECT_NEAR(moved.position.top, 0.1 / 0.3, 1e-9);

  const Rect r{0.25, 0.25, 0.75, 0.75};
  send<ResizeExercise>(id, r);
  // 80 x 60 px into the exercise's area of 400 x 300 px.
  send<ChangeTextContainerSize>(text.id, Rect::fromLTWH(80, 60, 200, 50), id);
  waitFor([&] {
    auto list = storedExercises(stored(p.id));
    return list.size() == 1 && list[0].shape.pos == r && list[0].textList.find(text.id) &&
           list[0].textList.find(text.id)->position.width() == 200;
  }, "the stored exercise");
  const auto list = storedExercises(stored(p.id));
  const ExText& t = *list[0].textList.find(text.id);
  EXPECT_NEAR(t.position.left, 80.0 / 400, 1e-6);
  EXPECT_NEAR(t.position.top, 60.0 / 300, 1e-6);
  EXPECT_NEAR(t.position.height(), 50, 1e-6);
}

}  // namespace
}  // namespace veltra::exercises_editor
