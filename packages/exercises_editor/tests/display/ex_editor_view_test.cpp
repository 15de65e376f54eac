// The editor screen under a real display: tools chosen and objects placed with real clicks reach the state
// container and storage, and the pitch shows them.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <thread>

#include "exercises_display_test.h"
#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/platform/ui/overlay_host.h"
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
  // A stored project named `day`, its ids following `base`, opened in the editor.
  void openStoredProject(std::int64_t base, const char* day) {
    const ExEditor project = ExEditor::init(Tsid(base + 1), day, user, Tsid(base + 2), Tsid(base + 3));
    run([&] { return service->createOrUpdateExerciseEditor(project); });
    bloc->add<ExEditorInitializer>(false, project.id);
  }
  // The editor's view in the window, the window active.
  void showTheView() {
    view = std::make_unique<ExEditorView>(bloc);
    window.add(*view);
    window.show_all();
    ut::activate(window);
  }

  std::shared_ptr<ExEditorBloc> bloc;
  std::unique_ptr<ExEditorView> view;
};

TEST_F(ExEditorScreen, PlacingPlayersAndABallWithClicksShowsAndStoresThem) {
  openStoredProject(990000, "Saturday");
  showTheView();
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
  // A second tap with the ball tool on the player who holds it (above his centre, clear of the ball) gives him
  // no second ball.
  ut::click(view->canvas(), 0.3 * w, 0.5 * h - 5);
  ut::drain();
  settle();
  EXPECT_EQ(model()->exEditor.balls.size(), 1u);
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

// Saving an exercise under a name says "saved" once, and only once the copy is stored.
TEST_F(ExEditorScreen, SavingAnExerciseSaysSavedOnceAndOnlyOnceStored) {
  openStoredProject(991000, "Sunday");
  platform::ui::OverlayHost overlay;
  view = std::make_unique<ExEditorView>(bloc);
  overlay.add(*view);
  show(overlay);
  ASSERT_TRUE(until([&] { return model() && model()->fieldMeasures.width() > 0; }));
  bloc->add<AddShape>(Offset{0.2, 0.2});
  ASSERT_TRUE(until([&] { return model()->exEditor.shapes.size() == 1; }));
  bloc->add<FromShapeToExercise>(model()->exEditor.shapes[0], "Pressing", false);
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1; }));
  const std::string key = "ex_exercise_save:" + model()->exercises[0].id.toDecimal();
  int asked = 0;
  SaveDialogs dialogs;
  dialogs.name = [&](Gtk::Widget&, std::string) {
    ++asked;
    return Future<std::optional<std::string>>::value(std::string("Copy"));
  };
  view->topMenu().setDialogs(dialogs);
  auto shownText = [&]() -> std::string {
    Gtk::Widget* bar = overlay.currentSnackBar();
    auto* label = bar ? dynamic_cast<Gtk::Label*>(testing::widgetNamed(*bar, "snack_bar_message")) : nullptr;
    return label ? std::string(label->get_text()) : std::string();
  };
  const auto copies = [&] {
    return count("exercises_editor__projects", "name = 'From: Copy'");
  };
  ASSERT_EQ(copies(), 0);

  ASSERT_TRUE(until([&] { return view->barButton(key) && view->barButton(key)->get_mapped(); }));
  settle();
  press(view->barButton(key));
  // The first thing said is "saved", and by then the copy is stored.
  ASSERT_TRUE(until([&] { return !shownText().empty(); }));
  EXPECT_EQ(shownText(), "Animated exercise saved");
  EXPECT_EQ(copies(), 1);
  EXPECT_EQ(asked, 1);
  // Later states that carry the same message show nothing again.
  const std::size_t shapes = model()->exEditor.shapes.size();
  bloc->add<AddShape>(Offset{0.6, 0.6});
  ASSERT_TRUE(until([&] { return model()->exEditor.shapes.size() == shapes + 1; }));
  settle();
  EXPECT_EQ(overlay.queuedSnackBars(), 1u);
  window.remove();
}

// A shape and a static exercise show a grey dot on each corner to resize them by; an animated exercise has none.
TEST_F(ExEditorScreen, OnlyShapesAndStaticExercisesHaveCornerHandles) {
  openStoredProject(992000, "Monday");
  showTheView();
  ASSERT_TRUE(until([&] { return model() && model()->fieldMeasures.width() > 0 && view->canvas().get_allocated_width() > 1; }));
  for (Offset at : {Offset{0.1, 0.1}, Offset{0.4, 0.4}, Offset{0.7, 0.1}}) {
    bloc->add<AddShape>(at);
    settle();
  }
  ASSERT_TRUE(until([&] { return model()->exEditor.shapes.size() == 3; }));
  const Shape shape = model()->exEditor.shapes[0];
  bloc->add<FromShapeToExercise>(model()->exEditor.shapes[1], "Still", true);
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1; }));
  bloc->add<FromShapeToExercise>(model()->exEditor.shapes.back(), "Moving", false);
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 2; }));
  settle();
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-corners.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  ut::PngPixels pixels(png);
  int left = 0, top = 0;
  view->canvas().translate_coordinates(window, 0, 0, left, top);
  auto cornerColour = [&](Rect normalised) {
    const Rect r = areaOnCanvas(*model(), normalised);
    return pixels.at(left + static_cast<int>(r.right), top + static_cast<int>(r.bottom));
  };
  EXPECT_EQ(cornerColour(shape.pos), 0xB1B1B1u) << std::hex << cornerColour(shape.pos);
  for (const auto& x : model()->exercises) {
    SCOPED_TRACE(x.name);
    if (x.isStatic) EXPECT_EQ(cornerColour(x.shape.pos), 0xB1B1B1u) << std::hex << cornerColour(x.shape.pos);
    else EXPECT_NE(cornerColour(x.shape.pos), 0xB1B1B1u);
  }
}

}  // namespace
}  // namespace veltra::exercises_editor
