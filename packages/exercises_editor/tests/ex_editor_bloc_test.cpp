// The editor's state container on a real encrypted file: opening, creating and deleting projects, and a coach's
// session of edits that reaches storage in order, with a failed save kept on screen.

#include <gtest/gtest.h>

#include <thread>

#include "exercises_test_window.h"
#include "veltra/exercises_editor/ex_editor_bloc.h"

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
    platform::async::Loop::Scope scope(host.loop);
    bloc.reset();
  }

  template <class E, class... A>
  void send(A&&... args) {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<E>(std::forward<A>(args)...);
  }

  // Turns the windows' loops until the condition holds; generous, since storage answers from its own thread.
  void waitFor(const std::function<bool()>& done, const char* what) {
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
