// The editor screen under a real display: tools chosen and objects placed with real clicks reach the state
// container and storage, and the pitch shows them.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <thread>

#include "exercises_display_test.h"
#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::exercises_editor {
namespace {

namespace ut = platform::ui::testing;

class ExEditorScreen : public testing::ExercisesDisplayTest {
 protected:
  ExEditorScreen() : ExercisesDisplayTest(1000, 700) {
    bloc = std::make_shared<ExEditorBloc>(Offset{0, 0}, blocDeps(), 600, 1000);
  }
  ~ExEditorScreen() override {
    window.hide();
    view.reset();
    ut::drain();
    bloc.reset();
    settle();
  }

  const ExEditorBlocModel* model() { return modelOf(bloc->state()); }

  std::shared_ptr<ExEditorBloc> bloc;
  std::unique_ptr<ExEditorView> view;
};

TEST_F(ExEditorScreen, PlacingPlayersAndABallWithClicksShowsAndStoresThem) {
  const ExEditor project = ExEditor::init(Tsid(990001), "Saturday", user, Tsid(990002), Tsid(990003));
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  bloc->add<ExEditorInitializer>(false, project.id);
  view = std::make_unique<ExEditorView>(bloc);
  window.add(*view);
  window.show_all();
  ut::activate(window);
  ASSERT_TRUE(until([&] { return model() && model()->fieldMeasures.width() > 0 && view->canvas().get_allocated_width() > 1 &&
                                 std::abs(model()->fieldMeasures.width() - view->canvas().get_allocated_width()) < 1; }));
  const double w = model()->fieldMeasures.width(), h = model()->fieldMeasures.height();

  ut::click(*view->toolButton(Tool::player));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
  ut::click(view->canvas(), 0.3 * w, 0.5 * h);
  ut::click(view->canvas(), 0.6 * w, 0.4 * h);
  ASSERT_TRUE(until([&] { return model()->exEditor.players.size() == 2; }));
  ut::click(*view->toolButton(Tool::ball));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::ball; }));
  // Ten pixels from the first player: at his feet.
  ut::click(view->canvas(), 0.3 * w + 10, 0.5 * h);
  ASSERT_TRUE(until([&] { return model()->exEditor.balls.size() == 1; }));
  EXPECT_TRUE(model()->exEditor.balls[0].playerHolding.has_value());
  // The cone is in the strip at the pitch's lower left, folded at first.
  EXPECT_EQ(view->toolButton(Tool::cone), nullptr);
  ut::click(view->objectsStrip().toggle());
  ASSERT_TRUE(until([&] {
    auto* cone = view->toolButton(Tool::cone);
    return cone && cone->get_mapped() && cone->get_allocated_width() > 1;
  }));
  ut::click(*view->toolButton(Tool::cone));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cone; }));
  ut::click(view->canvas(), 0.8 * w, 0.8 * h);
  ASSERT_TRUE(until([&] { return model()->exEditor.cones.size() == 1; }));

  // Escape leaves the tool: a click then places nothing.
  ut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  ut::click(view->canvas(), 0.5 * w, 0.2 * h);
  ut::drain();
  ASSERT_TRUE(until([&] { return count("exercises_editor__container_objects") == 4; }));
  EXPECT_EQ(model()->exEditor.players.size(), 2u);

  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-editor.png").string();
  ASSERT_TRUE(until([&] { return view->paints() > 0; }));
  ASSERT_TRUE(ut::snapshot(window, png));
  const auto stats = ut::imageStats(png);
  EXPECT_EQ(stats.width, 1000);
  EXPECT_GT(stats.distinctColours, 8);
}

}  // namespace
}  // namespace veltra::exercises_editor
