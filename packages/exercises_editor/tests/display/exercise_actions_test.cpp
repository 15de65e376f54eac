// The open and delete actions other modules offer on exercise projects: what they are, where opening leads, and
// that a deletion asks first and goes through the open editor when there is one.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <thread>

#include "exercises_display_test.h"
#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/exercises_editor/exercise_actions.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::exercises_editor {
namespace {

namespace ut = platform::ui::testing;

class ExerciseActions : public testing::ExercisesDisplayTest {
 protected:

  ExerciseActions() {
    auto d = std::make_shared<ExerciseActionsDependencies>();
    d->service = service;
    d->portuguese = [] { return false; };
    d->isPortuguese = [](const core::Locale& l) { return l.languageCode == "pt"; };
    d->confirm = [this](Gtk::Widget&, core::GenericInputDialogOptions o) {
      asked.push_back(o);
      return Future<bool>::value(answer);
    };
    d->navigate = [this](std::string name, platform::router::Parameters path, platform::router::Parameters query) {
      navigations.push_back({std::move(name), std::move(path), std::move(query)});
      return Future<bool>::value(true);
    };
    deps = d;
  }
  ~ExerciseActions() override {
    view.reset();
    ut::drain();
    bloc.reset();
    settle();
  }

  template <class T>
  T awaitValue(Future<T> f) {
    EXPECT_TRUE(until([&] { return f.isCompleted(); }));
    return f.result();
  }
  void awaitDone(Future<void> f) {
    EXPECT_TRUE(until([&] { return f.isCompleted(); }));
    f.result();
  }

  // A stored project and its coordinate.
  Tsid storedProject(Tsid id) {
    ExEditor p = ExEditor::init(id, "Tuesday", user, Tsid(id.toLong() + 1), Tsid(id.toLong() + 2));
    run([&] { return service->createOrUpdateExerciseEditor(p); });
    return run([&] { return service->getProjectCoordinate(p.id); })->id;
  }
  core::ActionModel action(const char* id, Tsid coordinate) {
    return ExerciseActionFactory(deps).createAction(id, coordinate);
  }

  struct Navigation {
    std::string name;
    platform::router::Parameters path, query;
  };
  std::shared_ptr<const ExerciseActionsDependencies> deps;
  std::vector<core::GenericInputDialogOptions> asked;
  std::vector<Navigation> navigations;
  bool answer = true;
  std::shared_ptr<ExEditorBloc> bloc;
  std::unique_ptr<ExEditorView> view;
};

TEST_F(ExerciseActions, TheFactoryMakesOpenAndDeleteAndNothingElse) {
  const Tsid coordinate = storedProject(Tsid(880001));
  const auto open = action("open", coordinate);
  EXPECT_EQ(open.icon.codePoint, 0xE2C8u);
  EXPECT_EQ(open.artifactIcon.codePoint, 0xF564u);
  EXPECT_EQ(open.artifactCoordinateId, coordinate);
  EXPECT_EQ(open.nameResolver(core::Locale("pt")), "Abrir exercício");
  const auto del = action("delete", coordinate);
  EXPECT_EQ(del.icon.codePoint, 0xE92Eu);
  EXPECT_EQ(del.nameResolver(core::Locale("en")), "Delete");
  try {
    action("share", coordinate);
    ADD_FAILURE() << "an unknown action was made";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Unknown action: share");
  }

  struct Case {
    const char* name;
    std::optional<std::string> actionId;
    std::vector<Tsid> ids;
    std::size_t coordinates, actions;
  } cases[] = {
      {"no coordinates found", std::nullopt, {Tsid(123456)}, 0, 0},
      {"every action", std::nullopt, {coordinate}, 1, 2},
      {"one named action", std::string("delete"), {coordinate}, 1, 1},
      {"an action the factory lacks", std::string("share"), {coordinate}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = awaitValue(getArtifactsActions(deps, c.actionId, c.ids));
    EXPECT_EQ(found.size(), c.coordinates);
    std::size_t n = 0;
    for (const auto& [id, byType] : found)
      for (const auto& [type, list] : byType) n += list.size();
    EXPECT_EQ(n, c.actions);
  }
}

TEST_F(ExerciseActions, OpeningLeadsToTheEditorOfTheCoordinatesProject) {
  const Tsid coordinate = storedProject(Tsid(880011));
  Gtk::Button context;
  awaitDone(action("open", coordinate).callback(coordinate, std::string("Tuesday"), &context, std::nullopt, std::nullopt));
  ASSERT_EQ(navigations.size(), 1u);
  EXPECT_EQ(navigations[0].name, "exercises_editor-project");
  EXPECT_EQ(navigations[0].path.at("pid"), Tsid(880011).toDecimal());
  EXPECT_EQ(navigations[0].query.at("exercise-editor-id"), Tsid(880011).toString());
  EXPECT_EQ(navigations[0].query.at("name"), "Tuesday");
  EXPECT_EQ(navigations[0].query.at("navigation-bar"), "true");

  // No such coordinate: a message for the caller, and nowhere to go.
  auto missing = action("open", Tsid(4242)).callback(Tsid(4242), std::nullopt, &context, std::nullopt, std::nullopt);
  ASSERT_TRUE(until([&] { return missing.isCompleted(); }));
  try {
    missing.result();
    ADD_FAILURE() << "opened a project that is not there";
  } catch (const core::ActionException& e) {
    EXPECT_EQ(e.message, "An error occurred opening the exercise.");
  }
  EXPECT_EQ(navigations.size(), 1u);
}

TEST_F(ExerciseActions, DeletingAsksFirstAndGoesThroughTheOpenEditorWhenThereIsOne) {
  const Tsid coordinate = storedProject(Tsid(880021));
  Gtk::Button outside;
  // Declined: the question named the project, or "---" without a name, and nothing was deleted.
  answer = false;
  awaitDone(action("delete", coordinate).callback(coordinate, std::nullopt, &outside, std::nullopt, std::nullopt));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Delete project");
  EXPECT_EQ(*asked[0].message, "Are you sure you want to delete the project \"---\"?");
  EXPECT_EQ(asked[0].confirmLabel, "Confirm");
  EXPECT_EQ(count("exercises_editor__projects", "status = 'ACTIVE'"), 1);

  // Confirmed outside the editor: through the service.
  answer = true;
  awaitDone(action("delete", coordinate).callback(coordinate, std::string("Tuesday"), &outside, std::nullopt, std::nullopt));
  EXPECT_EQ(*asked[1].message, "Are you sure you want to delete the project \"Tuesday\"?");
  EXPECT_EQ(count("exercises_editor__projects", "status = 'ACTIVE'"), 0);

  // Confirmed inside the open editor: the editor deletes it and leaves the project.
  const Tsid second = storedProject(Tsid(880031));
  ExEditorBloc::Dependencies bd;
  bd.service = service;
  bd.currentOwnerId = [this] { return Future<std::optional<Tsid>>::value(user); };
  bloc = std::make_shared<ExEditorBloc>(Offset{0, 0}, bd, 600, 1000);
  view = std::make_unique<ExEditorView>(bloc);
  bloc->add<ExEditorInitializer>(false, Tsid(880031));
  ASSERT_TRUE(until([&] { return std::holds_alternative<ExEditorLoaded>(bloc->state()); }));
  std::vector<std::string> seen;
  auto sub = bloc->stream().listen([&](ExEditorState s) {
    if (std::holds_alternative<ProjectDeleted>(s)) seen.push_back("deleted");
  });
  Gtk::Button* inside = Gtk::manage(new Gtk::Button("delete"));
  view->pack_start(*inside);
  awaitDone(action("delete", second).callback(second, std::string("Wednesday"), inside, std::nullopt, std::nullopt));
  ASSERT_TRUE(until([&] { return std::holds_alternative<ExEditorInitial>(bloc->state()); }));
  EXPECT_EQ(seen, std::vector<std::string>{"deleted"});
  EXPECT_EQ(count("exercises_editor__projects", "status = 'ACTIVE'"), 0);
  sub.cancel().ignore();
}

}  // namespace
}  // namespace veltra::exercises_editor
