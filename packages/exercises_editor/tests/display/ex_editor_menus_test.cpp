// The menus around the pitch under a real display, driven by clicks: the objects menu highlights the chosen tool
// only, the player and cone tools open their colour panels whose buttons colour and store the project (and
// re-tint the player tile), the strip of goals and cones opens to the width its screen leaves, and the save menu
// names the project or stores the whole field as a new project.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "exercises_display_test.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/exercises_editor/ex_editor_menus.h"
#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/operations.h"
#include "veltra/exercises_editor/painters.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_image.h"

namespace veltra::exercises_editor {
namespace {

namespace ut = platform::ui::testing;

using testing::widgetNamed;

// The pixel at (x, y) of the widget as drawn over a transparent ground: alpha, then red, green and blue, premultiplied.
std::uint32_t drawnPixel(Gtk::Widget& widget, int x, int y) {
  const auto pixels = platform::ui::drawWidgetPixels(widget, 1);
  if (!pixels || x < 0 || y < 0 || x >= pixels->width || y >= pixels->height) return 0;
  const auto* p = &pixels->data[static_cast<std::size_t>(y * pixels->stride + x * 4)];
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

TEST(EditorMenuMeasures, TheStripTakesWhatTheSideMenusLeaveWithinItsBounds) {
  const struct {
    double screen;
    double strip;
  } cases[] = {{600, 343}, {300, 43}, {1000, 410}, {100, 25}, {667, 410}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(objectsStripWidth(c.screen), c.strip) << c.screen;
  EXPECT_EQ(colourKey("ex_attr_player_colour:", 0xFFB60000), "ex_attr_player_colour:ffb60000");
  EXPECT_EQ(colourKey("ex_attr_cone_colour:", 0x0400FF), "ex_attr_cone_colour:000400ff");
  EXPECT_EQ(playerColours().size(), 10u);
  EXPECT_EQ(coneColours().size(), 5u);
}

class ExEditorMenus : public testing::ExercisesDisplayTest {
 protected:
  ExEditorMenus() { bloc = std::make_shared<ExEditorBloc>(Offset{0, 0}, blocDeps(), 700, 1280); }
  ~ExEditorMenus() override {
    closeWindow();
    if (host_) host_->remove();
    view.reset();
    host_.reset();
    ut::drain();
    bloc.reset();
    settle();
  }
  const ExEditorBlocModel* model() { return modelOf(bloc->state()); }
  // With `overlay`, the view sits in an overlay host that shows its messages.
  void open(SaveDialogs dialogs = {}, bool overlay = false,
            std::shared_ptr<const ExercisesEditorLocalizations> texts = nullptr) {
    const ExEditor project = ExEditor::init(Tsid(970001), "Wednesday", user, Tsid(970002), Tsid(970003));
    run([&] { return service->createOrUpdateExerciseEditor(project); });
    bloc->add<ExEditorInitializer>(false, project.id);
    view = std::make_unique<ExEditorView>(bloc, nullptr, std::move(texts), clock);
    // The test's answers in place of the dialogs.
    if (dialogs.choose) view->topMenu().setDialogs(std::move(dialogs));
    if (overlay) {
      host_ = std::make_unique<platform::ui::OverlayHost>(clock);
      host_->add(*view);
      window.add(*host_);
    } else {
      window.add(*view);
    }
    window.show_all();
    ut::activate(window);
    ASSERT_TRUE(until([&] { return model() && model()->fieldMeasures.width() > 0; }));
  }
  // Clicks a button of the pitch's bars and handles, found again each turn as they are made anew with the state.
  void pressBar(const std::string& key) {
    ASSERT_TRUE(until([&] {
      Gtk::Button* b = view->barButton(key);
      return b && b->get_mapped() && b->get_allocated_width() > 1;
    })) << key;
    ut::click(*view->barButton(key));
  }
  // The exercise tool chosen and the first area placed by a click at (x, y), in fractions of the field.
  void placeFirstArea(double x, double y) {
    press(view->toolButton(Tool::exercise));
    ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::exercise; }));
    ASSERT_TRUE(until([&] { return view->canvas().get_allocated_width() > 1; }));
    const Rect field = model()->fieldMeasures;
    ut::click(view->canvas(), field.left + x * field.width(), field.top + y * field.height());
    ASSERT_TRUE(until([&] { return model()->exEditor.shapes.size() == 1; }));
  }
  // The colour drawn at a point of the canvas (0xRRGGBB), from a picture of the canvas as it stands.
  std::uint32_t canvasPixel(Offset p) {
    const auto png = (std::filesystem::temp_directory_path() / "veltra-ex-canvas-pixel.png").string();
    EXPECT_TRUE(ut::snapshot(view->canvas(), png));
    ut::PngPixels pixels(png);
    EXPECT_TRUE(pixels.ok());
    return pixels.at(static_cast<int>(std::lround(p.dx)), static_cast<int>(std::lround(p.dy)));
  }
  // An animated exercise in edition mode with two players at (0.3, 0.5) and (0.7, 0.5) of its area, the first
  // holding a ball; its area on the canvas.
  void animatedExerciseWithHeldBall(Rect& area) {
    open();
    ASSERT_NO_FATAL_FAILURE(placeFirstArea(0.3, 0.3));
    Gtk::Button* animation = nullptr;
    const Tsid shapeId = model()->exEditor.shapes[0].id;
    ASSERT_TRUE(until([&] { return (animation = view->barButton("ex_shape_animation:" + shapeId.toDecimal())) != nullptr; }));
    press(animation);
    ASSERT_TRUE(until([&] { return model()->exercises.size() == 1; }));
    const std::string id = model()->exercises[0].id.toDecimal();
    area = areaOnCanvas(*model(), model()->exercises[0].shape.pos);
    const Rect a = area;
    auto in = [&](double x, double y) { return Offset{a.left + x * a.width(), a.top + y * a.height()}; };
    press(view->toolButton(Tool::player));
    ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
    ut::click(view->canvas(), in(0.3, 0.5).dx, in(0.3, 0.5).dy);
    ut::click(view->canvas(), in(0.7, 0.5).dx, in(0.7, 0.5).dy);
    ASSERT_TRUE(until([&] { return model()->exercises[0].players.size() == 2; }));
    press(view->toolButton(Tool::ball));
    ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::ball; }));
    ut::click(view->canvas(), in(0.3, 0.5).dx, in(0.3, 0.5).dy + 8);
    ASSERT_TRUE(until([&] { return model()->exercises[0].balls.size() == 1; }));
    const Tsid ball = model()->exercises[0].balls[0].id;
    const Frame* first = model()->exercises[0].frame(1);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->relations.hasValue(ball)) << "the ball is at the first player's feet";
    press(view->toolButton(Tool::cancel));
    ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
    press(view->barButton("ex_exercise_edition:" + id));
    ASSERT_TRUE(until([&] { return model()->exercises[0].editionMode; }));
  }
  std::shared_ptr<ExEditorBloc> bloc;
  std::unique_ptr<ExEditorView> view;
  std::unique_ptr<platform::ui::OverlayHost> host_;
  std::shared_ptr<platform::ui::FakeFrameClock> clock = std::make_shared<platform::ui::FakeFrameClock>();
};

TEST_F(ExEditorMenus, ToolsHighlightAloneAndTheColourPanelsColourAndStoreTheProject) {
  open();
  ObjectsMenuWidget& objects = view->objectsMenu();
  press(objects.tile(Tool::text));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::text; }));
  for (Tool t : {Tool::text, Tool::selectToDelete, Tool::cancel, Tool::ball, Tool::player})
    EXPECT_EQ(objects.tile(t)->selected(), t == Tool::text) << static_cast<int>(t);
  EXPECT_EQ(view->rightMenu().panel(), "none");
  press(objects.tile(Tool::cancel));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  for (Tool t : {Tool::text, Tool::selectToDelete, Tool::cancel, Tool::ball, Tool::player})
    EXPECT_FALSE(objects.tile(t)->selected()) << static_cast<int>(t);

  // The player tool: ten colours in two rows of five; one colours the project and the tile.
  press(objects.tile(Tool::player));
  ASSERT_TRUE(until([&] { return view->rightMenu().panel() == "player"; }));
  ASSERT_EQ(view->rightMenu().colourButtons().size(), 10u);
  auto& buttons = view->rightMenu().colourButtons();
  ASSERT_TRUE(until([&] { return buttons[5]->get_mapped() && buttons[5]->get_allocation().get_y() > buttons[0]->get_allocation().get_y(); }));
  int x0 = 0, y0 = 0, y5 = 0;
  view->rightMenu().colourButtons()[0]->translate_coordinates(window, 0, 0, x0, y0);
  int x5 = 0;
  view->rightMenu().colourButtons()[5]->translate_coordinates(window, 0, 0, x5, y5);
  EXPECT_EQ(x0, x5);
  EXPECT_GT(y5, y0);
  EXPECT_TRUE(ut::showsText(view->rightMenu(), "PLAYER"));
  press(widgetNamed(window, "ex_attr_player_colour:ffb60000"));
  ASSERT_TRUE(until([&] { return model()->exEditor.playerColorHex == 0xFFB60000u && objects.playerTint() == 0xFFB60000u; }));
  ASSERT_TRUE(until([&] {
    return run([&] { return service->readExEditor(Tsid(970001), true); })->playerColorHex == 0xFFB60000u;
  }));

  // The strip opens to what the side menus leave of the window, capped at 410, and holds the cone.
  press(&view->objectsStrip().toggle());
  ASSERT_TRUE(until([&] { return view->objectsStrip().expanded() && view->toolButton(Tool::cone); }));
  Gtk::Widget* box = widgetNamed(window, "ex_objects_strip_box");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(until([&] { return box->get_allocated_width() > 1; }));
  EXPECT_EQ(box->get_allocated_width(), static_cast<int>(objectsStripWidth(window.get_allocated_width())));
  press(view->toolButton(Tool::cone));
  ASSERT_TRUE(until([&] { return view->rightMenu().panel() == "cone"; }));
  EXPECT_EQ(view->rightMenu().colourButtons().size(), 5u);
  press(widgetNamed(window, "ex_attr_cone_colour:ff0400ff"));
  ASSERT_TRUE(until([&] { return model()->exEditor.coneColorHex == 0xFF0400FFu; }));

  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-editor-menus.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 20);

  // The strip folds back.
  press(&view->objectsStrip().toggle());
  ASSERT_TRUE(until([&] { return !view->objectsStrip().expanded() && !view->toolButton(Tool::cone); }));
}

TEST_F(ExEditorMenus, TheSaveMenuRenamesTheProjectOrStoresTheWholeFieldAsANewProject) {
  std::vector<TypeOfSave> answers{TypeOfSave::nameEditorEx, TypeOfSave::footballField, TypeOfSave::nameEditorEx};
  std::vector<std::string> offered;
  std::optional<std::string> nextName = std::string("Thursday");
  SaveDialogs dialogs;
  dialogs.choose = [&](Gtk::Widget&) {
    auto next = answers.front();
    answers.erase(answers.begin());
    return Future<std::optional<TypeOfSave>>::value(next);
  };
  dialogs.name = [&](Gtk::Widget&, std::string initial) {
    offered.push_back(initial);
    return Future<std::optional<std::string>>::value(nextName);
  };
  open(dialogs);
  press(&view->topMenu().saveButton());
  ASSERT_TRUE(until([&] { return model()->exEditor.name == "Thursday"; }));
  ASSERT_EQ(offered, std::vector<std::string>{"Wednesday"});
  // Stored right after it is shown.
  ASSERT_TRUE(until([&] { return count("exercises_editor__projects", "name = 'Thursday'") == 1; }));

  // The whole field becomes a project of its own; the open one stays.
  press(&view->topMenu().saveButton());
  ASSERT_TRUE(until([&] { return count("exercises_editor__projects", "name = 'Entire field'") == 1; }));
  EXPECT_EQ(model()->exEditor.id, Tsid(970001));
  // The user is told, since the open project shows no change.
  ASSERT_TRUE(until([&] {
    const auto* loaded = std::get_if<ExEditorLoaded>(&bloc->state());
    return loaded && loaded->message && loaded->message->text == "Static exercise saved";
  }));

  // A dismissed name changes nothing.
  nextName.reset();
  press(&view->topMenu().saveButton());
  ASSERT_TRUE(until([&] { return offered.size() == 2; }));
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(model()->exEditor.name, "Thursday");
  EXPECT_EQ(count("exercises_editor__projects"), 2);
}

// The strongest contrast inside `part` of the picture of `whole`: its text against its commonest colour.
double saveOptionContrast(Gtk::Widget& whole, Gtk::Widget& part, const std::string& name) {
  const auto png = (std::filesystem::temp_directory_path() / ("veltra-ex-save-" + name + ".png")).string();
  if (!ut::snapshot(whole, png)) return 0;
  ut::PngPixels pixels(png);
  int left = 0, top = 0;
  part.translate_coordinates(whole, 0, 0, left, top);
  // Inside the part's rounded corners, where only its ground and its text lie.
  const int inset = std::min(8, part.get_allocated_height() / 4);
  std::map<std::uint32_t, int> counts;
  for (int y = top + inset; y < top + part.get_allocated_height() - inset; ++y)
    for (int x = left + inset; x < left + part.get_allocated_width() - inset; ++x) ++counts[pixels.at(x, y)];
  auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
  double best = 1;
  for (auto& [colour, n] : counts)
    if (n >= 3) best = std::max(best, ut::contrastRatio(colour, ground->first));
  return best;
}

// The save menu's own dialog: each of its four options reads on the black, and so does the one under the pointer.
TEST_F(ExEditorMenus, TheSaveDialogsOptionsRead) {
  open();
  press(&view->topMenu().saveButton());
  Gtk::Window* dialog = nullptr;
  ASSERT_TRUE(until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_name() == "ex_save_dialog" && w->get_mapped()) dialog = w;
    return dialog != nullptr;
  }));
  ut::iterateUntil([] { return false; }, 150);
  for (const char* key : {"ex_save_edit_name", "ex_save_individually", "ex_save_define_area", "ex_save_entire_field"}) {
    SCOPED_TRACE(key);
    auto* option = widgetNamed(*dialog, key);
    ASSERT_NE(option, nullptr);
    EXPECT_GE(saveOptionContrast(*dialog, *option, key), 4.5);
    option->set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
    ut::iterateUntil([] { return false; }, 60);
    EXPECT_GE(saveOptionContrast(*dialog, *option, std::string(key) + "-hovered"), 4.5);
    option->unset_state_flags(Gtk::STATE_FLAG_PRELIGHT);
  }
  dialog->hide();
  ut::drain();
}

TEST_F(ExEditorMenus, AnObjectTappedWithoutAToolIsDeletedByTheDeleteKey) {
  open();
  const double w = model()->fieldMeasures.width(), h = model()->fieldMeasures.height();
  press(view->toolButton(Tool::player));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
  ASSERT_TRUE(until([&] { return view->canvas().get_allocated_width() > 1; }));
  ut::click(view->canvas(), 0.3 * w, 0.5 * h);
  ut::click(view->canvas(), 0.6 * w, 0.5 * h);
  ASSERT_TRUE(until([&] { return model()->exEditor.players.size() == 2; }));
  ASSERT_TRUE(until([&] { return count("exercises_editor__container_objects") == 2; }));
  const Tsid second = model()->exEditor.players[1].id;

  // Delete with nothing picked removes nothing.
  ut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  ut::pressKey(window, GDK_KEY_Delete);
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(model()->exEditor.players.size(), 2u);

  // A tap on the second player picks him and opens the colours; a tap on the grass closes them.
  ut::click(view->canvas(), 0.6 * w + 4, 0.5 * h - 3);
  ASSERT_TRUE(until([&] { return model()->selectedObject == second && view->rightMenu().panel() == "background"; }));
  ut::click(view->canvas(), 0.45 * w, 0.8 * h);
  ASSERT_TRUE(until([&] { return !model()->seeColorPicker && view->rightMenu().panel() == "none"; }));
  EXPECT_EQ(model()->exEditor.players.size(), 2u) << "the tap on the grass placed or took something";
  // He stays picked, his handle shown: Delete removes him on screen and in storage.
  EXPECT_EQ(model()->selectedObject, std::optional<Tsid>(second));
  ut::pressKey(window, GDK_KEY_Delete);
  ASSERT_TRUE(until([&] { return model()->exEditor.players.size() == 1; }));
  EXPECT_NE(model()->exEditor.players[0].id, second);
  ASSERT_TRUE(until([&] { return count("exercises_editor__container_objects") == 1; }));
}

TEST_F(ExEditorMenus, ObjectsAreDraggedAndDeletedAndAnAreaIsDeletedOrSavedByDragsOnThePitch) {
  open();
  const Rect field = model()->fieldMeasures;
  const double w = field.width(), h = field.height();
  auto at = [&](double x, double y) { return Offset{field.left + x * w, field.top + y * h}; };
  press(view->toolButton(Tool::player));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
  ASSERT_TRUE(until([&] { return view->canvas().get_allocated_width() > 1; }));
  ut::click(view->canvas(), at(0.3, 0.5).dx, at(0.3, 0.5).dy);
  ASSERT_TRUE(until([&] { return model()->exEditor.players.size() == 1; }));
  const Tsid player = model()->exEditor.players[0].id;

  // A drag from just beside the player's centre moves him by as much as the pointer moved.
  ut::drag(view->canvas(), at(0.3, 0.5).dx + 3, at(0.3, 0.5).dy, view->canvas(), at(0.5, 0.25).dx + 3, at(0.5, 0.25).dy);
  // Within a pixel: the pointer travels in whole pixels.
  const double pixel = 1.5 / std::min(w, h);
  ASSERT_TRUE(until([&] { return std::abs(model()->exEditor.players[0].pos.dx - 0.5) < pixel; }));
  EXPECT_NEAR(model()->exEditor.players[0].pos.dy, 0.25, pixel);
  EXPECT_EQ(model()->exEditor.players[0].id, player);

  // Two cones, then a delete drag over them: the popup's bin deletes what the box holds.
  press(&view->objectsStrip().toggle());
  ASSERT_TRUE(until([&] { return view->toolButton(Tool::cone) != nullptr; }));
  press(view->toolButton(Tool::cone));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cone; }));
  ut::click(view->canvas(), at(0.7, 0.7).dx, at(0.7, 0.7).dy);
  ut::click(view->canvas(), at(0.75, 0.8).dx, at(0.75, 0.8).dy);
  ASSERT_TRUE(until([&] { return model()->exEditor.cones.size() == 2; }));
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  // From the lower right to the upper left: the same box as the other way.
  ut::drag(view->canvas(), at(0.85, 0.9).dx, at(0.85, 0.9).dy, view->canvas(), at(0.6, 0.6).dx, at(0.6, 0.6).dy);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr && model()->selectedArea.width() > 0; }));
  const Rect chosen = model()->selectedArea;
  EXPECT_NEAR(chosen.left, at(0.6, 0.6).dx, 1);
  EXPECT_NEAR(chosen.bottom, at(0.85, 0.9).dy, 1);
  auto* bin = widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm");
  press(bin);
  ASSERT_TRUE(until([&] { return model()->exEditor.cones.empty() && model()->selectedTool == Tool::cancel; }));
  EXPECT_EQ(model()->exEditor.players.size(), 1u);

  // A tap on the player with the delete tool asks too, and shows or hides his handle for when the tool is put
  // away: closed without the bin, he stays, with his handle once no tool is chosen.
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  ut::click(view->canvas(), at(0.5, 0.25).dx, at(0.5, 0.25).dy);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  ASSERT_TRUE(until([&] { return model()->selectedObject == player; }));
  EXPECT_EQ(model()->selectedTool, Tool::selectToDelete);
  static_cast<Gtk::Popover*>(openDeletePopup(view->canvas()))->popdown();
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) == nullptr; }));
  press(view->toolButton(Tool::cancel));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  EXPECT_EQ(model()->selectedObject, player);
  EXPECT_EQ(model()->exEditor.players.size(), 1u);
  // The next tap with the delete tool hides the handle again; the bin takes him.
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  ut::click(view->canvas(), at(0.5, 0.25).dx, at(0.5, 0.25).dy);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  ASSERT_TRUE(until([&] { return !model()->selectedObject; }));
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return model()->exEditor.players.empty(); }));
  ASSERT_TRUE(until([&] { return count("exercises_editor__container_objects") == 0; }));

  // Area saving: the box drawn, its check button names the new project.
  SaveDialogs dialogs;
  dialogs.choose = [](Gtk::Widget&) { return Future<std::optional<TypeOfSave>>::value(TypeOfSave::area); };
  dialogs.name = [](Gtk::Widget&, std::string) { return Future<std::optional<std::string>>::value(std::string("Corner")); };
  view->topMenu().setDialogs(dialogs);
  press(&view->topMenu().saveButton());
  ASSERT_TRUE(until([&] { return model()->saveArea; }));
  EXPECT_FALSE(view->saveAreaButton().get_visible());
  ut::drag(view->canvas(), at(0.1, 0.1).dx, at(0.1, 0.1).dy, view->canvas(), at(0.4, 0.5).dx, at(0.4, 0.5).dy);
  ASSERT_TRUE(until([&] { return view->saveAreaButton().get_mapped() && view->saveAreaButton().get_allocated_width() > 1; }));
  int bx = 0, by = 0;
  view->saveAreaButton().translate_coordinates(view->canvas(), 0, 0, bx, by);
  EXPECT_NEAR(bx, at(0.4, 0.5).dx - 25, 2);
  EXPECT_NEAR(by, at(0.4, 0.5).dy - 25, 2);
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-editor-area.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  press(&view->saveAreaButton());
  ASSERT_TRUE(until([&] { return count("exercises_editor__projects", "name = 'Corner'") == 1; }));
}

TEST(ExercisePlayback, StepsOfTwoSecondsFromTheFirstFrameToTheShownOne) {
  const struct {
    int currentFrame;
    double seconds;
    int frame;
    double t;
  } cases[] = {{3, 0, 1, 0}, {3, 1, 1, 0.5}, {3, 2.5, 2, 0.25}, {3, 3.999, 2, 0.9995}, {3, 4, 3, 0}, {3, 60, 3, 0},
               {1, 1, 1, 0}, {2, -1, 2, 0}};
  for (const auto& c : cases) {
    const auto [frame, t] = playbackAt(c.currentFrame, c.seconds);
    EXPECT_EQ(frame, c.frame) << c.currentFrame << " " << c.seconds;
    EXPECT_NEAR(t, c.t, 1e-9) << c.currentFrame << " " << c.seconds;
  }
}

// A state that comes between the press on a bar's button and its release (storage answering an earlier edit, on a
// busy machine) makes the bars anew: the click still counts.
TEST_F(ExEditorMenus, ABarButtonHeldWhileAStateComesStillTakesItsClick) {
  open();
  ASSERT_NO_FATAL_FAILURE(placeFirstArea(0.3, 0.3));
  const std::string shapeKey = "ex_shape_animation:" + model()->exEditor.shapes[0].id.toDecimal();
  ASSERT_TRUE(until([&] { return view->barButton(shapeKey) != nullptr; }));
  press(view->barButton(shapeKey));
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1; }));
  const std::string id = model()->exercises[0].id.toDecimal();
  ASSERT_FALSE(model()->exercises[0].editionMode);

  Gtk::Button* button = nullptr;
  ASSERT_TRUE(until([&] {
    button = view->barButton("ex_exercise_edition:" + id);
    return button && button->get_mapped() && button->get_allocated_width() > 1;
  }));
  ut::waitUntilStill(*button, window, [&] { return host.loop.runOnce(); });
  ut::PointerGesture held(*button, button->get_allocated_width() / 2.0, button->get_allocated_height() / 2.0);
  ASSERT_NE(button->get_state_flags() & Gtk::STATE_FLAG_ACTIVE, Gtk::StateFlags(0)) << "the button is held";
  // Another tool, chosen meanwhile: a new state, and the idle turns that would make the bars anew.
  bloc->add<ChangeSelectedTool>(Tool::player, true);
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  ut::drain();
  held.release();
  ASSERT_TRUE(until([&] { return model()->exercises[0].editionMode; }));
}

// The exercise's background colours: its panel fits the column, and the swatch that ends a row colours the area.
TEST_F(ExEditorMenus, TheBackgroundColourPanelFitsItsColumnAndItsLastSwatchOfARowColoursTheExercise) {
  open();
  ASSERT_NO_FATAL_FAILURE(placeFirstArea(0.3, 0.3));
  const Shape shape = model()->exEditor.shapes[0];
  Gtk::Button* animation = nullptr;
  ASSERT_TRUE(until([&] { return (animation = view->barButton("ex_shape_animation:" + shape.id.toDecimal())) != nullptr; }));
  press(animation);
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1; }));
  const Exercise made = model()->exercises[0];
  Gtk::Button* colour = nullptr;
  ASSERT_TRUE(until([&] { return (colour = view->barButton("ex_exercise_colour:" + made.id.toDecimal())) != nullptr; }));
  press(colour);
  ASSERT_TRUE(until([&] { return view->rightMenu().panel() == "background"; }));
  ASSERT_EQ(model()->selectedObject, std::optional<Tsid>(made.shape.id));

  Gtk::Widget* panel = widgetNamed(window, "ex_colour_panel");
  core::ColorPickerInline* picker = nullptr;
  ASSERT_TRUE(until([&] {
    picker = dynamic_cast<core::ColorPickerInline*>(widgetNamed(window, "ex_background_picker"));
    return panel && picker && picker->get_mapped() && !picker->swatchViews().empty() &&
           picker->swatchViews().back()->get_allocated_width() > 1;
  }));
  ut::iterateFrames(*picker, 3);
  int panelX = 0, panelY = 0;
  ASSERT_TRUE(panel->translate_coordinates(window, 0, 0, panelX, panelY));
  EXPECT_EQ(panel->get_allocated_width(), kRightMenuWidth);
  EXPECT_LE(panelX + panel->get_allocated_width(), window.get_allocated_width()) << "the column leaves the window";
  ut::eachMapped(*panel, [&](Gtk::Widget& w) {
    int x = 0, y = 0;
    w.translate_coordinates(*panel, 0, 0, x, y);
    EXPECT_GE(x, 0) << G_OBJECT_TYPE_NAME(w.gobj()) << " " << w.get_name();
    EXPECT_LE(x + w.get_allocated_width(), panel->get_allocated_width()) << G_OBJECT_TYPE_NAME(w.gobj()) << " " << w.get_name();
  });
  auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(widgetNamed(window, "ex_background_scroll"));
  ASSERT_NE(scroll, nullptr);
  EXPECT_LE(scroll->get_hadjustment()->get_upper(), scroll->get_hadjustment()->get_page_size()) << "it scrolls sideways";

  // The swatches wrap: the one that ends the first row is the one before the first of the next.
  const auto& swatches = picker->swatchViews();
  int x0 = 0, y0 = 0;
  swatches.front()->translate_coordinates(*panel, 0, 0, x0, y0);
  std::size_t perRow = 0;
  for (; perRow < swatches.size(); ++perRow) {
    int x = 0, y = 0;
    swatches[perRow]->translate_coordinates(*panel, 0, 0, x, y);
    if (y != y0) break;
  }
  ASSERT_GE(perRow, 2u);
  ASSERT_LT(perRow, swatches.size());
  core::ColorSwatchView* rowEnd = swatches[perRow - 1];
  const std::uint32_t rgb = rowEnd->color().value & 0xFFFFFFu;
  ut::click(*rowEnd);
  // The colour goes out after its pause.
  host.loop.advance(std::chrono::milliseconds(300));
  // The picker keeps the opacity chosen so far; the colour is the swatch's.
  ASSERT_TRUE(until([&] {
    if (model()->exercises.size() != 1) return false;
    const auto colour = model()->exercises[0].shape.backgroundColorHex;
    return colour && (*colour & 0xFFFFFFu) == rgb;
  })) << std::hex << "picked " << picker->selectedColor().value << ", swatch " << rgb;
}

TEST_F(ExEditorMenus, AnAreaBecomesAnAnimatedExerciseWhoseRecordedStepsPlayBack) {
  // The bar's pictures as installed, for this test alone.
  core::setAssetsRoot(std::string(VELTRA_SOURCE_DIR) + "/assets");
  struct AssetsBack {
    ~AssetsBack() { core::setAssetsRoot(""); }
  } assetsBack;
  open();
  ASSERT_NO_FATAL_FAILURE(placeFirstArea(0.3, 0.3));
  const Shape shape = model()->exEditor.shapes[0];
  EXPECT_NEAR(shape.pos.width(), 0.4, 1e-9);
  EXPECT_NEAR(shape.pos.height(), 0.3, 1e-9);

  // The shape's bar makes it an animated exercise named by the moment.
  Gtk::Button* animation = nullptr;
  ASSERT_TRUE(until([&] { return (animation = view->barButton("ex_shape_animation:" + shape.id.toDecimal())) != nullptr; }));
  press(animation);
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1 && model()->exEditor.shapes.empty(); }));
  const Exercise made = model()->exercises[0];
  EXPECT_FALSE(made.isStatic);
  EXPECT_EQ(made.name.rfind("Exercise 20", 0), 0u) << made.name;
  const std::string id = made.id.toDecimal();

  // At the first frame the play picture is greyed: there is nothing to play yet.
  auto playInk = [&] {
    Gtk::Button* play = view->barButton("ex_exercise_play:" + id);
    auto* picture = play ? dynamic_cast<core::ColoredSvg*>(play->get_child()) : nullptr;
    return picture ? std::optional<std::uint32_t>(picture->color().value) : std::nullopt;
  };
  ASSERT_TRUE(until([&] { return playInk().has_value(); }));
  const std::uint32_t greyed = *playInk();
  EXPECT_LT(greyed >> 24, 0xFFu) << "a greyed picture is see-through ink";

  // A player placed in the exercise's area, while it has one frame.
  press(view->toolButton(Tool::player));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
  const Rect area = areaOnCanvas(*model(), made.shape.pos);
  auto in = [&](double x, double y) { return Offset{area.left + x * area.width(), area.top + y * area.height()}; };
  ut::click(view->canvas(), in(0.2, 0.5).dx, in(0.2, 0.5).dy);
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1 && model()->exercises[0].players.size() == 1; }));
  press(view->toolButton(Tool::cancel));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  Gtk::Button* edition = nullptr;
  ASSERT_TRUE(until([&] { return (edition = view->barButton("ex_exercise_edition:" + id)) != nullptr; }));
  // The first drag follows the click on edition mode before the container has said so: it is still the player's
  // move, never the whole exercise's.
  edition->clicked();
  ASSERT_FALSE(model()->exercises[0].editionMode) << "the container has not handled the click yet";
  const double xs[] = {0.2, 0.4, 0.6, 0.8};
  ut::drag(view->canvas(), in(xs[0], 0.5).dx, in(xs[0], 0.5).dy, view->canvas(), in(xs[1], 0.5).dx, in(xs[1], 0.5).dy);
  ASSERT_TRUE(until([&] { return model()->exercises[0].editionMode && model()->exercises[0].currentFrame == 2; }));
  EXPECT_EQ(model()->exercises[0].shape.pos, made.shape.pos) << "the exercise stayed where it was";

  // Three steps: each drag of the player records his move and opens the next frame.
  for (int step = 1; step < 3; ++step) {
    ut::drag(view->canvas(), in(xs[step], 0.5).dx, in(xs[step], 0.5).dy, view->canvas(), in(xs[step + 1], 0.5).dx,
             in(xs[step + 1], 0.5).dy);
    ASSERT_TRUE(until([&] { return model()->exercises[0].currentFrame == step + 2; })) << step;
  }
  EXPECT_EQ(model()->exercises[0].numFrames, 4);
  ASSERT_TRUE(until([&] { return view->barButton("ex_frame:" + id + ":4") && view->barButton("ex_frame_remove:" + id); }));
  EXPECT_NE(view->barButton("ex_exercise_undo:" + id), nullptr);
  ASSERT_TRUE(until([&] { return playInk().has_value() && *playInk() != greyed; })) << "steps to play: no longer greyed";
  // The bar's icon buttons stand 30 x 30, whatever their glyph's own width.
  for (const std::string key : {"ex_exercise_undo:", "ex_exercise_colour:", "ex_exercise_save:", "ex_exercise_delete:",
                                "ex_frame_remove:"}) {
    ASSERT_TRUE(until([&] {
      Gtk::Button* b = view->barButton(key + id);
      return b && b->get_mapped() && b->get_allocated_width() > 1;
    })) << key;
    Gtk::Button* b = view->barButton(key + id);
    EXPECT_EQ(b->get_allocated_width(), 30) << key;
    EXPECT_EQ(b->get_allocated_height(), 30) << key;
  }

  // Play: two seconds a step on the window's clock, from frame 1 to the shown one, until paused.
  press(view->barButton("ex_exercise_play:" + id));
  ASSERT_TRUE(until([&] { return view->playing(made.id) && view->barButton("ex_exercise_pause:" + id); }));
  clock->advance(2500);
  EXPECT_EQ(view->playbackOf(made.id).first, 2);
  EXPECT_NEAR(view->playbackOf(made.id).second, 0.25, 0.01);
  const int paintsBefore = view->paints();
  ut::drain();
  ASSERT_TRUE(until([&] { return view->paints() > paintsBefore; }));
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-editor-playback.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  // Until the end the bar holds pause alone; played through, it offers play again beside pause.
  EXPECT_EQ(view->barButton("ex_exercise_play:" + id), nullptr);
  clock->advance(4000);
  EXPECT_EQ(view->playbackOf(made.id), std::make_pair(4, 0.0));
  ASSERT_TRUE(until([&] { return view->barButton("ex_exercise_play:" + id) && view->barButton("ex_exercise_pause:" + id); }));
  EXPECT_TRUE(view->playing(made.id)) << "the end stays until pause";
  press(view->barButton("ex_exercise_play:" + id));
  ASSERT_TRUE(until([&] { return view->barButton("ex_exercise_play:" + id) == nullptr; }));
  EXPECT_EQ(view->playbackOf(made.id).first, 1) << "play runs the steps again from frame 1";
  clock->advance(1000);
  EXPECT_EQ(view->playbackOf(made.id).first, 1);
  press(view->barButton("ex_exercise_pause:" + id));
  ASSERT_TRUE(until([&] { return !view->playing(made.id) && view->barButton("ex_exercise_play:" + id); }));

  // Stored: the exercise with its five frames (the last one open for the next step).
  ASSERT_TRUE(until([&] { return count("exercises_editor__frames") == 5; }));
}

TEST_F(ExEditorMenus, ATextIsPlacedTypedStoredAndDeletedOnTheField) {
  open();
  const Rect field = model()->fieldMeasures;
  auto at = [&](double x, double y) { return Offset{field.left + x * field.width(), field.top + y * field.height()}; };
  press(view->toolButton(Tool::text));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::text; }));
  ASSERT_TRUE(until([&] { return view->canvas().get_allocated_width() > 1; }));
  ut::click(view->canvas(), at(0.5, 0.5).dx, at(0.5, 0.5).dy);
  ASSERT_TRUE(until([&] { return model()->exEditor.textList.size() == 1 && model()->selectedTool == Tool::cancel; }));
  const ExText placed = model()->exEditor.textList.begin()->second;
  // The 100 x 30 box is centred on the tap.
  EXPECT_NEAR(placed.position.left * field.width() + 50, 0.5 * field.width(), 1.5);
  EXPECT_NEAR(placed.position.width(), 100, 1e-9);
  Gtk::TextView* box = nullptr;
  ASSERT_TRUE(until([&] { return (box = view->textBox(placed.id)) && box->get_mapped() && box->get_allocated_width() > 1; }));

  // The new box takes the keys at once, underlined; the box lands before its editing does, so wait for both.
  auto underline = [&] { return drawnPixel(*box, box->get_allocated_width() / 2, box->get_allocated_height() - 1); };
  auto ground = [&] { return drawnPixel(*box, box->get_allocated_width() - 3, box->get_allocated_height() / 2) >> 24; };
  ASSERT_TRUE(until([&] { return model()->enabledTextField == placed.id && box->get_editable() && box->has_focus(); }));
  EXPECT_EQ(underline(), 0xFF000000u) << "a black line under the new field";
  // A press elsewhere ends editing, the empty box staying.
  ut::click(view->canvas(), at(0.1, 0.1).dx, at(0.1, 0.1).dy);
  ASSERT_TRUE(until([&] { return !model()->enabledTextField && !box->has_focus(); }));
  EXPECT_FALSE(box->get_editable());
  EXPECT_NE(underline(), 0xFF000000u) << "no line under a field that is not being edited";
  EXPECT_EQ(ground(), 0x80u) << "an empty box is white at 50 %";

  // A tap edits it again; typed text is stored once a press lands elsewhere, which ends editing.
  press(box);
  ASSERT_TRUE(until([&] { return model()->enabledTextField == placed.id && box->get_editable() && box->has_focus(); }));
  EXPECT_EQ(underline(), 0xFF000000u) << "a black line under the focused field";
  for (char c : std::string("Press high")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ut::drain();
  ut::click(view->canvas(), at(0.1, 0.1).dx, at(0.1, 0.1).dy);
  ASSERT_TRUE(until([&] {
    const ExText* t = model()->exEditor.textList.find(placed.id);
    return t && t->text == "Press high" && !model()->enabledTextField;
  }));
  ASSERT_TRUE(until([&] { return count("exercises_editor__container_objects") == 1; }));
  EXPECT_FALSE(box->get_editable());
  EXPECT_NE(underline(), 0xFF000000u) << "the line goes with the focus";
  ASSERT_TRUE(until([&] { return ground() == 0; })) << "a box that holds text is clear";

  // Escape leaves editing too, keeping what was typed.
  press(box);
  ASSERT_TRUE(until([&] { return model()->enabledTextField == placed.id && box->has_focus(); }));
  for (char c : std::string("!")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] {
    const ExText* t = model()->exEditor.textList.find(placed.id);
    return t && t->text == "Press high!" && !model()->enabledTextField;
  }));
  EXPECT_EQ(model()->selectedTool, Tool::cancel);

  // With the delete tool a tap on it asks, and the bin removes it.
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  press(box);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return model()->exEditor.textList.empty() && view->textBox(placed.id) == nullptr; }));
  ASSERT_TRUE(until([&] { return count("exercises_editor__container_objects") == 0; }));
}

// Each goal of the strip is placed by a tap on the field, as its own kind, and stored with the project; a new text
// box takes the keys typed right after it is placed, on the field and in an exercise's area.
TEST_F(ExEditorMenus, GoalsOfEachKindAndANewTextTakingKeysAtOnce) {
  open();
  const Rect field = model()->fieldMeasures;
  auto at = [&](double x, double y) { return Offset{field.left + x * field.width(), field.top + y * field.height()}; };
  ASSERT_TRUE(until([&] { return view->canvas().get_allocated_width() > 1; }));
  press(&view->objectsStrip().toggle());
  ASSERT_TRUE(until([&] { return view->objectsStrip().expanded() && view->toolButton(Tool::goal3); }));
  const struct {
    Tool tool;
    int type;
    double x;
  } goals[] = {{Tool::goal1, 1, 0.2}, {Tool::goal2, 2, 0.5}, {Tool::goal3, 3, 0.8}};
  for (const auto& g : goals) {
    SCOPED_TRACE(g.type);
    press(view->toolButton(g.tool));
    ASSERT_TRUE(until([&] { return model()->selectedTool == g.tool; }));
    const std::size_t before = model()->exEditor.goals.size();
    ut::click(view->canvas(), at(g.x, 0.8).dx, at(g.x, 0.8).dy);
    ASSERT_TRUE(until([&] { return model()->exEditor.goals.size() == before + 1; }));
    const Goal placed = model()->exEditor.goals.back();
    EXPECT_EQ(placed.goalType, g.type);
    EXPECT_NEAR(placed.pos.dx, g.x, 0.01);
  }
  ASSERT_TRUE(until([&] { return run([&] { return service->readExEditor(Tsid(970001), true); })->goals.size() == 3; }));

  struct TextCase {
    const char* where;
    bool inExercise;
    const char* typed;
  };
  for (const TextCase& c : {TextCase{"on the field", false, "Wall pass"}, TextCase{"in an exercise", true, "Overlap"}}) {
    SCOPED_TRACE(c.where);
    std::optional<Tsid> exerciseId;
    if (c.inExercise) {
      press(view->toolButton(Tool::exercise));
      ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::exercise; }));
      ut::click(view->canvas(), at(0.1, 0.1).dx, at(0.1, 0.1).dy);
      ASSERT_TRUE(until([&] { return model()->exEditor.shapes.size() == 1; }));
      pressBar("ex_shape_static:" + model()->exEditor.shapes.front().id.toDecimal());
      ASSERT_TRUE(until([&] { return model()->exercises.size() == 1; }));
      exerciseId = model()->exercises.front().id;
    }
    press(view->objectsMenu().tile(Tool::text));
    ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::text; }));
    const Offset tap = c.inExercise ? at(0.3, 0.25) : at(0.5, 0.4);
    ut::click(view->canvas(), tap.dx, tap.dy);
    auto texts = [&]() -> const auto& {
      if (!exerciseId) return model()->exEditor.textList;
      return model()->exercises.front().textList;
    };
    const std::size_t before = c.inExercise ? 0 : model()->exEditor.textList.size();
    ASSERT_TRUE(until([&] { return texts().size() == before + 1 && model()->enabledTextField.has_value(); }));
    const Tsid id = *model()->enabledTextField;
    Gtk::TextView* box = nullptr;
    ASSERT_TRUE(until([&] { return (box = view->textBox(id)) && box->get_mapped() && box->has_focus(); }));
    // No press on the box first: the keys go straight in.
    for (char ch : std::string(c.typed)) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(ch)));
    ut::pressKey(window, GDK_KEY_Escape);
    ASSERT_TRUE(until([&] {
      const ExText* t = texts().find(id);
      return t && t->text == c.typed && !model()->enabledTextField;
    }));
  }
}

TEST(FrameResizing, EachAxisMovesOnlyWhileTheFrameKeepsItsMinimum) {
  const Rect frame{100, 100, 420, 300};  // 320 x 200
  const struct {
    FrameCorner corner;
    double dx, dy;
    Rect expected;
  } cases[] = {
      {FrameCorner::topLeft, 300, 300, frame},                          // both axes below the minimum
      {FrameCorner::topLeft, 100, 50, {200, 150, 420, 300}},
      {FrameCorner::topLeft, 300, 50, {100, 150, 420, 300}},             // only the vertical one
      {FrameCorner::topRight, -200, -40, {100, 60, 420, 300}},           // too narrow: width stays
      {FrameCorner::bottomLeft, -30, 20, {70, 100, 420, 320}},
      {FrameCorner::bottomRight, -170, -100, {100, 100, 250, 200}},      // exactly 150 x 100
      {FrameCorner::bottomRight, -171, -101, frame},
  };
  for (const auto& c : cases) {
    const Rect r = resizeFrame(frame, c.corner, c.dx, c.dy);
    EXPECT_EQ(r, c.expected) << static_cast<int>(c.corner) << " " << c.dx << "," << c.dy;
  }
  EXPECT_EQ(frameMeasure(800, 800, 120), "112");
  EXPECT_EQ(frameMeasure(400, 800, 120), "52");
  EXPECT_EQ(frameMeasure(200, 900, 90), "12");
  EXPECT_EQ(frameMeasure(203.4, 900, 90), "12.3");
  EXPECT_EQ(frameMeasure(10, 0, 90), "");
}

TEST(FrameResizing, EachCornerHandleReachesBesideItsCorner) {
  const Rect frame{100, 100, 400, 300};  // 300 x 200
  const struct {
    Offset p;
    std::optional<FrameCorner> expected;
  } cases[] = {
      // Top-right: 12 wide, 20 high, rising into the bar above the box.
      {{393, 85}, FrameCorner::topRight},
      {{404.9, 104.9}, FrameCorner::topRight},
      {{392.9, 90}, std::nullopt},
      {{405, 90}, std::nullopt},
      {{400, 105}, std::nullopt},
      // Bottom-left: 12 wide, 20 high, reaching below the box.
      {{93, 295}, FrameCorner::bottomLeft},
      {{104, 314}, FrameCorner::bottomLeft},
      {{100, 315}, std::nullopt},
      {{92, 300}, std::nullopt},
      // Top-left: 20 wide, 12 high, reaching out to the left.
      {{85, 95}, FrameCorner::topLeft},
      {{104, 106}, FrameCorner::topLeft},
      {{84, 100}, std::nullopt},
      {{100, 107}, std::nullopt},
      // Bottom-right: 20 wide, 12 high, reaching out to the right.
      {{395, 295}, FrameCorner::bottomRight},
      {{414, 306}, FrameCorner::bottomRight},
      {{415, 300}, std::nullopt},
      {{400, 307}, std::nullopt},
      // The middle of the box and of its edges is no handle.
      {{250, 200}, std::nullopt},
      {{250, 100}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(frameCornerAt(frame, c.p), c.expected) << c.p.dx << "," << c.p.dy;
}

TEST_F(ExEditorMenus, AShapeIsResizedByItsCornerAndMovedByItsBody) {
  open();
  const Rect field = model()->fieldMeasures;
  ASSERT_NO_FATAL_FAILURE(placeFirstArea(0.2, 0.2));
  const Shape before = model()->exEditor.shapes[0];
  const Rect r = areaOnCanvas(*model(), before.pos);
  ut::drag(view->canvas(), r.right - 2, r.bottom - 2, view->canvas(), r.right + 78, r.bottom + 38);
  ASSERT_TRUE(until([&] { return model()->exEditor.shapes[0].pos.right > before.pos.right + 1e-3; }));
  const Rect after = model()->exEditor.shapes[0].pos;
  EXPECT_NEAR(after.left, before.pos.left, 1e-9);
  EXPECT_NEAR(after.top, before.pos.top, 1e-9);
  EXPECT_NEAR((after.right - before.pos.right) * field.width(), 80, 1.5);
  EXPECT_NEAR((after.bottom - before.pos.bottom) * field.height(), 40, 1.5);
  // Without a tool its body drags it: the top-left corner moves as far as the pointer.
  press(view->toolButton(Tool::cancel));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  const Rect moved = areaOnCanvas(*model(), after);
  ut::drag(view->canvas(), moved.left + 40, moved.top + 60, view->canvas(), moved.left + 140, moved.top + 110);
  ASSERT_TRUE(until([&] { return model()->exEditor.shapes[0].pos.left > after.left + 1e-3; }));
  EXPECT_NEAR((model()->exEditor.shapes[0].pos.left - after.left) * field.width(), 100, 1.5);
  EXPECT_NEAR((model()->exEditor.shapes[0].pos.top - after.top) * field.height(), 50, 1.5);
  EXPECT_NEAR(model()->exEditor.shapes[0].pos.width(), after.width(), 1e-6);
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-editor-shape.png").string();
  ASSERT_TRUE(until([&] { return view->barButton("ex_shape_static:" + before.id.toDecimal()) != nullptr; }));
  ASSERT_TRUE(ut::snapshot(window, png));
}

// A shape's bar in each language: both ways to an exercise in capitals, accents included, three sevenths of the bar
// each, the delete the last seventh.
struct ShapeBarCase {
  const char* language;
  const char* animation;
  const char* staticEx;
};
class ExEditorShapeBar : public ExEditorMenus, public ::testing::WithParamInterface<ShapeBarCase> {};

TEST_P(ExEditorShapeBar, ItsWordsAreInCapitalsAndItsButtonsShareTheBarThreeThreeOne) {
  const ShapeBarCase c = GetParam();
  open({}, false, lookupExercisesEditorLocalizations(core::Locale(c.language)));
  ASSERT_NO_FATAL_FAILURE(placeFirstArea(0.3, 0.3));
  const Shape shape = model()->exEditor.shapes[0];
  const std::string id = shape.id.toDecimal();
  std::function<std::string(Gtk::Widget&)> words = [&](Gtk::Widget& w) -> std::string {
    if (dynamic_cast<core::IconLabel*>(&w)) return std::string();  // a glyph, no word
    if (auto* label = dynamic_cast<Gtk::Label*>(&w)) return label->get_text();
    std::string out;
    if (auto* box = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : box->get_children()) out += words(*child);
    return out;
  };
  std::map<std::string, int> widths;
  for (const std::string key : {"ex_shape_animation:", "ex_shape_static:", "ex_shape_delete:"}) {
    Gtk::Button* b = nullptr;
    ASSERT_TRUE(until([&] {
      b = view->barButton(key + id);
      return b && b->get_mapped() && b->get_allocated_width() > 1;
    })) << key;
    widths[key] = b->get_allocated_width();
  }
  EXPECT_EQ(words(*view->barButton("ex_shape_animation:" + id)), c.animation);
  EXPECT_EQ(words(*view->barButton("ex_shape_static:" + id)), c.staticEx);
  const double bar = areaOnCanvas(*model(), shape.pos).width();
  EXPECT_NEAR(widths["ex_shape_animation:"], bar * 3 / 7, 1.5);
  EXPECT_NEAR(widths["ex_shape_static:"], bar * 3 / 7, 1.5);
  EXPECT_NEAR(widths["ex_shape_delete:"], bar / 7, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Languages, ExEditorShapeBar,
                         ::testing::Values(ShapeBarCase{"en", "ANIMATION", "STATIC EX."},
                                           ShapeBarCase{"pt", "ANIMA\u00C7\u00C3O", "EX. EST\u00C1TICO"}));

TEST_F(ExEditorMenus, AStaticExercisesObjectsArePlacedDraggedWithinItAndDeleted) {
  open();
  ASSERT_NO_FATAL_FAILURE(placeFirstArea(0.3, 0.3));
  const Shape shape = model()->exEditor.shapes[0];
  {
    // A tap with the delete tool on a shape's corner cone does nothing: no question, the tool kept.
    const auto cone = std::find_if(model()->exEditor.cones.begin(), model()->exEditor.cones.end(),
                                   [&](const Cone& c) { return c.shapeId == shape.id && c.isCorner(); });
    ASSERT_NE(cone, model()->exEditor.cones.end());
    const Rect field = model()->fieldMeasures;
    const Offset at{field.left + cone->pos.dx * field.width(), field.top + cone->pos.dy * field.height()};
    const std::size_t cones = model()->exEditor.cones.size();
    press(view->toolButton(Tool::selectToDelete));
    ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
    ut::click(view->canvas(), at.dx, at.dy);
    settle();
    EXPECT_EQ(openDeletePopup(view->canvas()), nullptr) << "a corner cone tap asked to delete";
    EXPECT_EQ(model()->selectedTool, Tool::selectToDelete);
    EXPECT_EQ(model()->exEditor.cones.size(), cones);
    press(view->toolButton(Tool::cancel));
    ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  }
  Gtk::Button* make = nullptr;
  ASSERT_TRUE(until([&] { return (make = view->barButton("ex_shape_static:" + shape.id.toDecimal())) != nullptr; }));
  press(make);
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1 && model()->exercises[0].isStatic; }));
  const Tsid exercise = model()->exercises[0].id;
  const Rect area = areaOnCanvas(*model(), model()->exercises[0].shape.pos);
  auto in = [&](double x, double y) { return Offset{area.left + x * area.width(), area.top + y * area.height()}; };

  // Its bar holds its three 30 x 30 buttons in slots 42 wide, at the right end just above the body.
  int slot = 0;
  for (const std::string key : {"ex_exercise_colour:", "ex_exercise_save:", "ex_exercise_delete:"}) {
    SCOPED_TRACE(key);
    Gtk::Button* b = nullptr;
    ASSERT_TRUE(until([&] {
      b = view->barButton(key + exercise.toDecimal());
      return b && b->get_mapped() && b->get_allocated_width() > 1;
    }));
    EXPECT_EQ(b->get_allocated_width(), 30);
    EXPECT_EQ(b->get_allocated_height(), 30);
    int bx = 0, by = 0;
    ASSERT_TRUE(b->translate_coordinates(view->canvas(), 0, 0, bx, by));
    EXPECT_NEAR(bx, area.right - (3 - slot) * 42 + 6, 1);
    EXPECT_NEAR(by, area.top - 30, 1);
    ++slot;
  }

  press(view->toolButton(Tool::player));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
  ut::click(view->canvas(), in(0.5, 0.5).dx, in(0.5, 0.5).dy);
  ASSERT_TRUE(until([&] { return model()->exercises[0].players.size() == 1; }));
  EXPECT_NEAR(model()->exercises[0].players[0].pos.dx, 0.5, 0.01);
  EXPECT_TRUE(model()->exEditor.players.empty());

  // While he is dragged his own picture follows the pointer, held 5 px left of his centre as he was taken; let go
  // where he was taken, he stays.
  const std::uint32_t playerInk = model()->exercises[0].players[0].colorHex & 0xFFFFFF;
  ASSERT_NE(canvasPixel(in(0.2, 0.8) + Offset{0, 5}), playerInk);
  {
    ut::PointerGesture gesture(view->canvas(), in(0.5, 0.5).dx - 5, in(0.5, 0.5).dy);
    gesture.moveTo(in(0.2, 0.8).dx - 5, in(0.2, 0.8).dy);
    EXPECT_EQ(canvasPixel(in(0.2, 0.8) + Offset{0, 5}), playerInk);
    gesture.moveTo(in(0.5, 0.5).dx - 5, in(0.5, 0.5).dy);
    gesture.release();
  }
  settle();
  EXPECT_NEAR(model()->exercises[0].players[0].pos.dx, 0.5, 0.01);

  // Dragged far beyond the exercise's right edge: kept at the edge.
  ut::drag(view->canvas(), in(0.5, 0.5).dx, in(0.5, 0.5).dy, view->canvas(), in(0.5, 0.5).dx + area.width(), in(0.5, 0.25).dy);
  ASSERT_TRUE(until([&] { return model()->exercises[0].players[0].pos.dx == 1.0; }));
  EXPECT_NEAR(model()->exercises[0].players[0].pos.dy, 0.25, 0.01);
  EXPECT_EQ(model()->exercises[0].id, exercise);

  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  ut::click(view->canvas(), in(1.0, 0.25).dx - 1, in(1.0, 0.25).dy);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  {
    // The question is a dark card 36 x 42 with a white bin in its middle.
    auto* card = widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_card");
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(until([&] { return card->get_allocated_width() > 1; }));
    EXPECT_EQ(card->get_allocated_width(), 36);
    EXPECT_EQ(card->get_allocated_height(), 42);
    const auto png = (std::filesystem::temp_directory_path() / "veltra-ex-delete-card.png").string();
    ASSERT_TRUE(ut::snapshot(*card, png));
    ut::PngPixels pixels(png);
    EXPECT_EQ(pixels.at(2, 21), 0x252525u);
    bool white = false;
    for (int y = 13; y < 29 && !white; ++y)
      for (int x = 10; x < 26 && !white; ++x) white = pixels.at(x, y) == 0xFFFFFFu;
    EXPECT_TRUE(white) << "no white bin on the card";
    ASSERT_TRUE(ut::snapshot(window, (std::filesystem::temp_directory_path() / "veltra-ex-delete-question.png").string()));
  }
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return model()->exercises[0].players.empty(); }));

  // The shape's corner cones stay: a tap with the delete tool on one does nothing, no question and the tool kept;
  // a tap on the grass outside the exercise asks nothing either and puts the tool away.
  const std::size_t corners = model()->exercises[0].cones.size();
  ASSERT_GT(corners, 0u);
  const Cone corner = model()->exercises[0].cones[0];
  ASSERT_TRUE(corner.isCorner());
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  ut::click(view->canvas(), in(corner.pos.dx, corner.pos.dy).dx, in(corner.pos.dx, corner.pos.dy).dy);
  settle();
  EXPECT_EQ(openDeletePopup(view->canvas()), nullptr) << "a corner cone tap asked to delete";
  EXPECT_EQ(model()->selectedTool, Tool::selectToDelete);
  EXPECT_EQ(model()->exercises[0].cones.size(), corners);
  const Rect field = model()->fieldMeasures;
  const Offset grass{field.left + 0.9 * field.width(), field.top + 0.9 * field.height()};
  ASSERT_FALSE(grass.dx >= area.left && grass.dx <= area.right && grass.dy >= area.top && grass.dy <= area.bottom);
  const std::size_t exercises = model()->exercises.size();
  ut::click(view->canvas(), grass.dx, grass.dy);
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  settle();
  EXPECT_EQ(openDeletePopup(view->canvas()), nullptr) << "a grass tap asked to delete";
  EXPECT_EQ(model()->exercises.size(), exercises);
  EXPECT_EQ(model()->exercises[0].cones.size(), corners);
  ASSERT_TRUE(ut::snapshot(window, (std::filesystem::temp_directory_path() / "veltra-ex-delete-tool-put-away.png").string()));
  // Without a tool a tap on it picks nothing.
  ut::click(view->canvas(), in(corner.pos.dx, corner.pos.dy).dx, in(corner.pos.dx, corner.pos.dy).dy);
  settle();
  EXPECT_NE(model()->selectedObject, std::optional<Tsid>(corner.id));

  // A cone of its own: dropped beyond the exercise's box it is not kept at the edge, the exercise refuses the place.
  press(&view->objectsStrip().toggle());
  ASSERT_TRUE(until([&] { return view->objectsStrip().expanded() && view->toolButton(Tool::cone); }));
  press(view->toolButton(Tool::cone));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cone; }));
  ut::click(view->canvas(), in(0.3, 0.7).dx, in(0.3, 0.7).dy);
  ASSERT_TRUE(until([&] { return model()->exercises[0].cones.size() == corners + 1; }));
  const Cone cone = model()->exercises[0].cones.back();
  press(view->toolButton(Tool::cancel));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  auto coneNow = [&] {
    for (const auto& c : model()->exercises[0].cones)
      if (c.id == cone.id) return c;
    return Cone{};
  };
  ut::drag(view->canvas(), in(0.3, 0.7).dx, in(0.3, 0.7).dy, view->canvas(), in(0.3, 0.7).dx, in(0.3, 1.3).dy);
  // Without a tool a tap picks it; the drop before it was handled first.
  ut::click(view->canvas(), in(0.3, 0.7).dx, in(0.3, 0.7).dy);
  ASSERT_TRUE(until([&] { return model()->selectedObject == cone.id; }));
  EXPECT_NEAR(coneNow().pos.dx, 0.3, 0.01);
  EXPECT_NEAR(coneNow().pos.dy, 0.7, 0.01);
  // And Delete removes it.
  ut::pressKey(window, GDK_KEY_Delete);
  ASSERT_TRUE(until([&] { return model()->exercises[0].cones.size() == corners; }));

  // The exercise's own delete button asks first: closing the question keeps the exercise, confirming deletes it.
  const std::string deleteKey = "ex_exercise_delete:" + exercise.toDecimal();
  ASSERT_TRUE(until([&] { return view->barButton(deleteKey) != nullptr; }));
  press(view->barButton(deleteKey));
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  dynamic_cast<Gtk::Popover*>(openDeletePopup(view->canvas()))->popdown();
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) == nullptr; }));
  settle();
  ASSERT_EQ(model()->exercises.size(), 1u) << "deleted without being asked";
  press(view->barButton(deleteKey));
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return model()->exercises.empty(); }));
}

// A goal shows its rotate control on a tap with any tool but the delete one, turns while the control is dragged and
// keeps the angle; in an animated exercise its cones and goals are moved, turned and deleted as plain objects, and
// no frame records them.
TEST_F(ExEditorMenus, GoalsTurnByTheirControlAndAnAnimatedExercisesConesAndGoalsMoveAndGo) {
  open();
  const Rect field = model()->fieldMeasures;
  auto at = [&](double x, double y) { return Offset{field.left + x * field.width(), field.top + y * field.height()}; };
  ASSERT_TRUE(until([&] { return view->canvas().get_allocated_width() > 1; }));
  press(&view->objectsStrip().toggle());
  ASSERT_TRUE(until([&] { return view->objectsStrip().expanded() && view->toolButton(Tool::goal1); }));
  press(view->toolButton(Tool::goal1));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::goal1; }));
  const Offset c = at(0.7, 0.7);
  ut::click(view->canvas(), c.dx, c.dy);
  ASSERT_TRUE(until([&] { return model()->exEditor.goals.size() == 1; }));
  const Tsid goal = model()->exEditor.goals[0].id;
  const Offset placed = model()->exEditor.goals[0].pos;
  // A cone takes no tap of the player tool: no player is placed over it.
  press(view->toolButton(Tool::cone));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cone; }));
  const Offset coneAt = at(0.3, 0.7);
  ut::click(view->canvas(), coneAt.dx, coneAt.dy);
  ASSERT_TRUE(until([&] { return model()->exEditor.cones.size() == 1; }));
  press(view->toolButton(Tool::player));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
  ut::click(view->canvas(), coneAt.dx, coneAt.dy);
  settle();
  ut::click(view->canvas(), at(0.9, 0.15).dx, at(0.9, 0.15).dy);
  // Placed in order: once the player away from it is there, the tap on the cone was handled.
  ASSERT_TRUE(until([&] { return model()->exEditor.players.size() == 1; }));
  EXPECT_NEAR(model()->exEditor.players[0].pos.dy, 0.15, 0.01);
  press(view->toolButton(Tool::goal1));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::goal1; }));

  // With the goal tool still chosen, a tap on the goal shows its control and places nothing.
  ut::click(view->canvas(), c.dx, c.dy);
  ASSERT_TRUE(until([&] { return view->showsRotateControl(goal); }));
  settle();
  EXPECT_EQ(model()->exEditor.goals.size(), 1u);
  // Dragged from below the goal round to its right: a quarter turn back, stored, and the goal stays in place.
  const Offset control = goalRotateControlAt(c, 0);
  ut::drag(view->canvas(), control.dx, control.dy, view->canvas(), c.dx + 60, c.dy);
  ASSERT_TRUE(until([&] { return std::abs(model()->exEditor.goals[0].angle + M_PI / 2) < 0.03; }));
  EXPECT_EQ(model()->exEditor.goals[0].pos, placed);
  ASSERT_TRUE(until([&] {
    auto stored = run([&] { return service->readExEditor(Tsid(970001), true); });
    return stored && stored->goals.size() == 1 && std::abs(stored->goals[0].angle + M_PI / 2) < 0.03;
  }));
  // A tap on the control puts it away.
  const Offset turned = goalRotateControlAt(c, model()->exEditor.goals[0].angle);
  ut::click(view->canvas(), turned.dx, turned.dy);
  ASSERT_TRUE(until([&] { return !view->showsRotateControl(goal); }));
  // With the delete tool a tap asks about deleting it and leaves the control as it was.
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  ut::click(view->canvas(), c.dx + 10, c.dy + 5);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  EXPECT_FALSE(view->showsRotateControl(goal));
  {
    // It points at the goal's centre, wherever the goal was tapped.
    Gdk::Rectangle pointing;
    ASSERT_TRUE(static_cast<Gtk::Popover*>(openDeletePopup(view->canvas()))->get_pointing_to(pointing));
    EXPECT_NEAR(pointing.get_x(), c.dx, 1);
    EXPECT_NEAR(pointing.get_y(), c.dy, 1);
  }
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return model()->exEditor.goals.empty(); }));

  // An animated exercise with a cone and a goal of its own.
  press(view->toolButton(Tool::exercise));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::exercise; }));
  ut::click(view->canvas(), at(0.2, 0.2).dx, at(0.2, 0.2).dy);
  ASSERT_TRUE(until([&] { return model()->exEditor.shapes.size() == 1; }));
  pressBar("ex_shape_animation:" + model()->exEditor.shapes[0].id.toDecimal());
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1 && !model()->exercises[0].isStatic; }));
  const Rect area = areaOnCanvas(*model(), model()->exercises[0].shape.pos);
  auto in = [&](double x, double y) { return Offset{area.left + x * area.width(), area.top + y * area.height()}; };
  const std::size_t corners = model()->exercises[0].cones.size();
  press(view->toolButton(Tool::cone));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cone; }));
  ut::click(view->canvas(), in(0.3, 0.7).dx, in(0.3, 0.7).dy);
  ASSERT_TRUE(until([&] { return model()->exercises[0].cones.size() == corners + 1; }));
  const Tsid cone = model()->exercises[0].cones.back().id;
  press(view->toolButton(Tool::goal1));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::goal1; }));
  ut::click(view->canvas(), in(0.6, 0.4).dx, in(0.6, 0.4).dy);
  ASSERT_TRUE(until([&] { return model()->exercises[0].goals.size() == 1; }));
  const Tsid inGoal = model()->exercises[0].goals[0].id;
  const FrameMap frames = model()->exercises[0].mapping;
  press(view->toolButton(Tool::cancel));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  auto coneOf = [&]() -> const Cone* {
    for (const auto& x : model()->exercises[0].cones)
      if (x.id == cone) return &x;
    return nullptr;
  };
  // The cone dragged across the exercise lands where it was let go.
  ut::drag(view->canvas(), in(0.3, 0.7).dx, in(0.3, 0.7).dy, view->canvas(), in(0.5, 0.8).dx, in(0.5, 0.8).dy);
  ASSERT_TRUE(until([&] { return coneOf() && std::abs(coneOf()->pos.dx - 0.5) < 0.01; }));
  EXPECT_NEAR(coneOf()->pos.dy, 0.8, 0.01);
  // The goal turned by its control: its own angle.
  const Offset g = in(0.6, 0.4);
  ut::click(view->canvas(), g.dx, g.dy);
  ASSERT_TRUE(until([&] { return view->showsRotateControl(inGoal); }));
  const Offset below = goalRotateControlAt(g, 0);
  ut::drag(view->canvas(), below.dx, below.dy, view->canvas(), g.dx, g.dy - 60);
  ASSERT_TRUE(until([&] { return std::abs(std::abs(model()->exercises[0].goals[0].angle) - M_PI) < 0.03; }));
  EXPECT_EQ(model()->exercises[0].mapping, frames);
  // The delete tool takes the cone away.
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  ut::click(view->canvas(), in(0.5, 0.8).dx, in(0.5, 0.8).dy);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return coneOf() == nullptr; }));
  EXPECT_EQ(model()->exercises[0].cones.size(), corners);
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-editor-goal-turned.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
}

TEST(BallExit, TheSideABallLeavesItsAreaBy) {
  const Rect area{100, 100, 300, 200};
  const struct {
    Offset ball;
    Rect side;
  } cases[] = {
      {{200, 150}, {0, 0, 0, 0}},    {{107, 150}, {0, 0, 0, 0}},  // the ball's edge on the area's edge is inside
      {{106, 150}, {1, 0, 0, 0}},    {{294, 150}, {0, 0, 1, 0}},  {{200, 106}, {0, 1, 0, 0}},
      {{200, 194}, {0, 0, 0, 1}},    {{90, 210}, {0, 0, 0, 1}},   // beyond left and bottom: bottom
      {{310, 90}, {0, 1, 0, 0}},                                  // beyond right and top: top
  };
  for (const auto& c : cases) EXPECT_EQ(exitSide(area, c.ball), c.side) << c.ball.dx << "," << c.ball.dy;
}

TEST_F(ExEditorMenus, AHeldBallIsPassedInTheFrame) {
  Rect area;
  ASSERT_NO_FATAL_FAILURE(animatedExerciseWithHeldBall(area));
  auto in = [&](double x, double y) { return Offset{area.left + x * area.width(), area.top + y * area.height()}; };
  const Tsid ball = model()->exercises[0].balls[0].id;

  // The ball dragged from the holder to the other player: a pass drawn in the frame.
  const Entity* e = model()->exercises[0].frame(1)->entity(ball);
  ASSERT_NE(e, nullptr);
  const Offset from{area.left + e->position.dx * area.width(), area.top + e->position.dy * area.height()};
  ut::drag(view->canvas(), from.dx, from.dy, view->canvas(), in(0.7, 0.5).dx, in(0.7, 0.5).dy + 8);
  ASSERT_TRUE(until([&] {
    const Frame* f = model()->exercises[0].frame(1);
    const Entity* moved = f ? f->entity(ball) : nullptr;
    return moved && !moved->offsets.empty();
  }));
}

// While a ball or a player is moved in its frame its picture follows the pointer, held where it was taken; a ball
// lands where its centre went, not where the pointer was.
TEST_F(ExEditorMenus, AnObjectMovedInItsFrameFollowsThePointerAndABallLandsWhereItsCentreWent) {
  Rect area;
  ASSERT_NO_FATAL_FAILURE(animatedExerciseWithHeldBall(area));
  auto in = [&](double x, double y) { return Offset{area.left + x * area.width(), area.top + y * area.height()}; };
  const Exercise& x = model()->exercises[0];
  const Tsid ball = x.balls[0].id;
  const auto shown = ballInShownFrame(x, ball, area);
  ASSERT_TRUE(shown.has_value());

  // The second player taken 5 px left of his centre: his colour under the pointer's centre as he goes, then put
  // back where he was.
  const Player second = *std::find_if(x.players.begin(), x.players.end(),
                                      [&](const Player& p) { return p.pos.dx > 0.5; });
  const Offset player = in(0.7, 0.5), playerTarget = in(0.5, 0.85);
  const std::uint32_t playerInk = second.colorHex & 0xFFFFFF;
  ASSERT_NE(canvasPixel(playerTarget + Offset{0, 5}), playerInk) << "nothing of his colour there before";
  {
    ut::PointerGesture gesture(view->canvas(), player.dx - 5, player.dy);
    gesture.moveTo(playerTarget.dx - 5, playerTarget.dy);
    EXPECT_EQ(canvasPixel(playerTarget + Offset{0, 5}), playerInk);
    gesture.moveTo(player.dx - 5, player.dy);
    gesture.release();
  }
  settle();

  // The ball taken 4 px right of its centre and let go 4 px right of a free spot: white under the pointer while it
  // goes, and in the next frame it stands at that spot.
  const Offset target = in(0.5, 0.15);
  ASSERT_NE(canvasPixel(target + Offset{4, 0}), 0xFFFFFFu) << "the spot is not white before";
  {
    ut::PointerGesture gesture(view->canvas(), shown->dx + 4, shown->dy);
    gesture.moveTo((shown->dx + target.dx) / 2 + 4, (shown->dy + target.dy) / 2);
    gesture.moveTo(target.dx + 4, target.dy);
    EXPECT_EQ(canvasPixel(target + Offset{4, 0}), 0xFFFFFFu);
    ASSERT_TRUE(ut::snapshot(window, (std::filesystem::temp_directory_path() / "veltra-ex-ball-dragged.png").string()));
    gesture.release();
  }
  ASSERT_TRUE(until([&] {
    const Frame* f = model()->exercises[0].frame(1);
    const Entity* moved = f ? f->entity(ball) : nullptr;
    return moved && !moved->offsets.empty();
  }));
  const Frame* next = model()->exercises[0].frame(2);
  ASSERT_NE(next, nullptr);
  const Entity* landed = next->entity(ball);
  ASSERT_NE(landed, nullptr);
  const double pixel = 1.0 / area.width();
  EXPECT_NEAR(landed->position.dx, 0.5, 1.5 * pixel);
  EXPECT_NEAR(landed->position.dy, 0.15, 1.5 / area.height());
}

// A player already moved in the shown frame is picked up and follows the pointer like the others, and is dropped
// back unchanged: the frame and his path stay as they were.
TEST_F(ExEditorMenus, APlayerAlreadyMovedInHisFrameIsPickedUpAndDroppedBack) {
  Rect area;
  ASSERT_NO_FATAL_FAILURE(animatedExerciseWithHeldBall(area));
  auto in = [&](double x, double y) { return Offset{area.left + x * area.width(), area.top + y * area.height()}; };
  const Player second = *std::find_if(model()->exercises[0].players.begin(), model()->exercises[0].players.end(),
                                      [&](const Player& p) { return p.pos.dx > 0.5; });
  ut::drag(view->canvas(), in(0.7, 0.5).dx, in(0.7, 0.5).dy, view->canvas(), in(0.7, 0.8).dx, in(0.7, 0.8).dy);
  auto entity = [&]() -> const Entity* {
    const Exercise& x = model()->exercises[0];
    const Frame* f = x.frame(x.currentFrame);
    return f ? f->entity(second.id) : nullptr;
  };
  ASSERT_TRUE(until([&] { return entity() && entity()->isReady; }));
  settle();
  const FrameMap frames = model()->exercises[0].mapping;
  // Taken where he stands, faded, at the end of his move.
  const Offset at = in(0.7, 0.8), target = in(0.5, 0.15);
  const std::uint32_t ink = second.colorHex & 0xFFFFFF;
  ASSERT_NE(canvasPixel(target), ink) << "nothing of his colour there before";
  {
    ut::PointerGesture gesture(view->canvas(), at.dx, at.dy);
    gesture.moveTo((at.dx + target.dx) / 2, (at.dy + target.dy) / 2);
    gesture.moveTo(target.dx, target.dy);
    EXPECT_EQ(canvasPixel(target), ink) << "his picture under the pointer";
    gesture.release();
  }
  settle();
  EXPECT_EQ(model()->exercises[0].mapping, frames);
  EXPECT_NE(canvasPixel(target), ink) << "nothing left where he was let go";
}

// With the delete tool a tap on a player in an animated exercise's frame asks, and the bin takes him out of the
// exercise and its frames; the tap also shows his handle for when the tool is put away.
TEST_F(ExEditorMenus, AnAnimatedExercisesPlayerIsDeletedWithTheDeleteTool) {
  Rect area;
  ASSERT_NO_FATAL_FAILURE(animatedExerciseWithHeldBall(area));
  auto in = [&](double x, double y) { return Offset{area.left + x * area.width(), area.top + y * area.height()}; };
  const Player second = *std::find_if(model()->exercises[0].players.begin(), model()->exercises[0].players.end(),
                                      [&](const Player& p) { return p.pos.dx > 0.5; });
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  ut::click(view->canvas(), in(0.7, 0.5).dx, in(0.7, 0.5).dy);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  ASSERT_TRUE(until([&] { return model()->selectedObject == second.id; }));
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return model()->exercises[0].players.size() == 1; }));
  EXPECT_NE(model()->exercises[0].players[0].id, second.id);
  EXPECT_EQ(model()->exercises[0].frame(1)->entity(second.id), nullptr) << "gone from the frame too";
  EXPECT_EQ(model()->exercises[0].balls.size(), 1u) << "the other player keeps his ball";
}

TEST_F(ExEditorMenus, APickedPlayerIsTurnedByHisHandle) {
  open();
  const Rect field = model()->fieldMeasures;
  const Offset c{field.left + 0.5 * field.width(), field.top + 0.5 * field.height()};
  press(view->toolButton(Tool::player));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
  ASSERT_TRUE(until([&] { return view->canvas().get_allocated_width() > 1; }));
  ut::click(view->canvas(), c.dx, c.dy);
  ASSERT_TRUE(until([&] { return model()->exEditor.players.size() == 1; }));
  // With the player tool a tap on him shows his handle and places no player over him; another tap hides it.
  ut::click(view->canvas(), c.dx + 2, c.dy + 2);
  ASSERT_TRUE(until([&] { return model()->selectedObject == model()->exEditor.players[0].id; }));
  EXPECT_EQ(model()->selectedTool, Tool::player);
  ut::click(view->canvas(), c.dx + 5, c.dy + 5);
  ASSERT_TRUE(until([&] { return !model()->selectedObject; }));
  EXPECT_EQ(model()->selectedTool, Tool::player);
  EXPECT_EQ(model()->exEditor.players.size(), 1u);
  ut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  ut::click(view->canvas(), c.dx + 2, c.dy + 2);
  ASSERT_TRUE(until([&] { return model()->selectedObject == model()->exEditor.players[0].id; }));
  const Offset before = model()->exEditor.players[0].pos;

  // From the handle over him to a point below and to his left: he faces it, and stays where he is.
  ut::drag(view->canvas(), c.dx + 3, c.dy, view->canvas(), c.dx - 60, c.dy + 60);
  ASSERT_TRUE(until([&] { return std::abs(model()->exEditor.players[0].angle - 3 * M_PI / 4) < 0.03; }));
  EXPECT_EQ(model()->exEditor.players[0].pos, before);
  ASSERT_TRUE(until([&] { return count("exercises_editor__container_objects") == 1; }));
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-editor-turned.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));

  // A tap on the handle puts it away: the next drag moves him.
  ut::click(view->canvas(), c.dx, c.dy);
  ASSERT_TRUE(until([&] { return !model()->selectedObject; }));
  // The pitch keeps its place while the colour panel comes and goes.
  EXPECT_EQ(model()->fieldMeasures, field);
  ut::drag(view->canvas(), c.dx + 3, c.dy, view->canvas(), c.dx + 83, c.dy);
  ASSERT_TRUE(until([&] { return model()->exEditor.players[0].pos.dx > before.dx + 0.05; }));
}

TEST_F(ExEditorMenus, ASaveUnderWayCannotStartTwice) {
  int asked = 0;
  auto answer = std::make_shared<platform::async::Completer<std::optional<TypeOfSave>>>();
  SaveDialogs dialogs;
  dialogs.choose = [&](Gtk::Widget&) {
    ++asked;
    return answer->future();
  };
  dialogs.name = [](Gtk::Widget&, std::string) { return Future<std::optional<std::string>>::value(std::nullopt); };
  open(dialogs);
  Gtk::Button& save = view->topMenu().saveButton();
  press(&save);
  ASSERT_TRUE(until([&] { return asked == 1 && view->topMenu().saving(); }));
  EXPECT_FALSE(save.get_sensitive());
  ut::click(save);
  view->topMenu().save().ignore();
  for (int i = 0; i < 10; ++i) host.loop.runOnce();
  EXPECT_EQ(asked, 1);
  // Dismissed: the button answers again.
  answer->complete(std::optional<TypeOfSave>());
  ASSERT_TRUE(until([&] { return !view->topMenu().saving() && save.get_sensitive(); }));
  press(&save);
  ASSERT_TRUE(until([&] { return asked == 2; }));
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

Gtk::Window* toplevelNamed(const std::string& name) {
  for (auto* w : Gtk::Window::list_toplevels())
    if (w->get_name() == name && w->get_mapped()) return w;
  return nullptr;
}

TEST_F(ExEditorMenus, LinesAreAddedFromTheHandlesDraggedAndDeletedOnTheFieldAndInAnExercise) {
  open({}, true);
  const Rect field = model()->fieldMeasures;
  const double w = field.width(), h = field.height();
  // A field handle adds a plain line at once, at its distance.
  pressBar("ex_field_handle:top_middle");
  ASSERT_TRUE(until([&] { return model()->exEditor.verticalLines.size() == 1; }));
  const AxisObject vertical = model()->exEditor.verticalLines.begin()->second;
  EXPECT_DOUBLE_EQ(vertical.axisPositionInPercentage, 0.5);
  EXPECT_EQ(vertical.startPoint, LinePosition::middle);
  EXPECT_EQ(vertical.lineObjectType, LineObjectType::none);
  pressBar("ex_field_handle:left_bottom");
  ASSERT_TRUE(until([&] { return model()->exEditor.horizontalLines.size() == 1; }));
  const AxisObject horizontal = model()->exEditor.horizontalLines.begin()->second;
  EXPECT_NEAR(horizontal.axisPositionInPercentage, (h - 20) / h, 1e-9);
  EXPECT_EQ(horizontal.startPoint, LinePosition::end);
  ASSERT_TRUE(until([&] { return count("exercises_editor__container_objects") == 2; }));

  // Dragged across the field by a quarter of its width; the other line stays.
  ASSERT_TRUE(until([&] { return view->canvas().get_allocated_width() > 1; }));
  ut::drag(view->canvas(), field.left + 0.5 * w + 3, field.top + 0.3 * h, view->canvas(), field.left + 0.75 * w + 3,
           field.top + 0.3 * h);
  ASSERT_TRUE(until([&] {
    return std::abs(model()->exEditor.verticalLines.find(vertical.id)->axisPositionInPercentage - 0.75) < 2 / w;
  }));
  EXPECT_EQ(model()->exEditor.horizontalLines.find(horizontal.id)->axisPositionInPercentage,
            horizontal.axisPositionInPercentage);

  // Over a line the pointer is a hand; over grass it is the window's own.
  ut::hover(view->canvas(), field.left + 0.75 * w, field.top + 0.6 * h);
  ASSERT_TRUE(until([&] { return gdk_window_get_cursor(view->canvas().get_window()->gobj()) != nullptr; }));
  ut::hover(view->canvas(), field.left + 0.1 * w, field.top + 0.6 * h);
  ASSERT_TRUE(until([&] { return gdk_window_get_cursor(view->canvas().get_window()->gobj()) == nullptr; }));

  // A tap without the delete tool leaves it; with it, the bin deletes it.
  ut::click(view->canvas(), field.left + 0.75 * w, field.top + 0.6 * h);
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(openDeletePopup(view->canvas()), nullptr);
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  ut::click(view->canvas(), field.left + 0.75 * w + 4, field.top + 0.6 * h);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  {
    // The bin points at the line, level with the tap.
    Gdk::Rectangle pointing;
    ASSERT_TRUE(static_cast<Gtk::Popover*>(openDeletePopup(view->canvas()))->get_pointing_to(pointing));
    EXPECT_NEAR(pointing.get_x(), field.left + 0.75 * w, 3);
    EXPECT_NEAR(pointing.get_y(), field.top + 0.6 * h, 1);
  }
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return model()->exEditor.verticalLines.empty(); }));
  EXPECT_EQ(model()->exEditor.horizontalLines.size(), 1u);
  press(view->toolButton(Tool::cancel));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));

  // A static exercise: its handles ask what the line carries.
  press(view->toolButton(Tool::exercise));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::exercise; }));
  ut::click(view->canvas(), field.left + 0.3 * w, field.top + 0.3 * h);
  ASSERT_TRUE(until([&] { return model()->exEditor.shapes.size() == 1; }));
  pressBar("ex_shape_static:" + model()->exEditor.shapes[0].id.toDecimal());
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1 && model()->exercises[0].isStatic; }));
  const std::string id = model()->exercises[0].id.toDecimal();
  const Rect area = areaOnCanvas(*model(), model()->exercises[0].shape.pos);

  // The top middle handle: two goals on a vertical line half way across.
  pressBar("ex_exercise_handle:" + id + ":3");
  ASSERT_TRUE(until([&] { return openLineChoice(view->canvas()) != nullptr; }));
  press(widgetNamed(*openLineChoice(view->canvas()), "ex_line_choice:goal"));
  ASSERT_TRUE(until([&] { return model()->exercises[0].verticalLines.size() == 1; }));
  const AxisObject goals = model()->exercises[0].verticalLines.begin()->second;
  EXPECT_EQ(goals.lineObjectType, LineObjectType::goal);
  EXPECT_NEAR(goals.axisPositionInPercentage, 0.5, 1e-9);

  // The left middle handle: cones, as many as asked while they fit; letters are not taken.
  pressBar("ex_exercise_handle:" + id + ":10");
  ASSERT_TRUE(until([&] { return openLineChoice(view->canvas()) != nullptr; }));
  press(widgetNamed(*openLineChoice(view->canvas()), "ex_line_choice:cone"));
  Gtk::Window* dialog = nullptr;
  ASSERT_TRUE(until([&] { return (dialog = toplevelNamed("ex_cones_dialog")) != nullptr; }));
  for (guint key : {GDK_KEY_1, GDK_KEY_a, GDK_KEY_2}) ut::pressKey(*dialog, key);
  auto* entry = dynamic_cast<Gtk::Entry*>(widgetNamed(*dialog, "ex_cones_entry"));
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(until([&] { return entry->get_text() == "12"; })) << entry->get_text();
  EXPECT_TRUE(ut::showsText(*dialog, "Number of cones"));
  press(widgetNamed(*dialog, "ex_cones_submit"));
  ASSERT_TRUE(until([&] { return model()->exercises[0].horizontalLines.size() == 1; }));
  const AxisObject cones = model()->exercises[0].horizontalLines.begin()->second;
  EXPECT_EQ(cones.lineObjectType, LineObjectType::cone);
  EXPECT_EQ(cones.numberOfObjects, conesOnLine(area.width(), 12));
  EXPECT_EQ(cones.colorHex, model()->exEditor.coneColorHex);
  EXPECT_NEAR(cones.axisPositionInPercentage, 0.5, 1e-9);

  // Many more cones than fit are lowered to what the line holds.
  pressBar("ex_exercise_handle:" + id + ":8");
  ASSERT_TRUE(until([&] { return openLineChoice(view->canvas()) != nullptr; }));
  press(widgetNamed(*openLineChoice(view->canvas()), "ex_line_choice:cone"));
  ASSERT_TRUE(until([&] { return (dialog = toplevelNamed("ex_cones_dialog")) != nullptr; }));
  for (int i = 0; i < 4; ++i) ut::pressKey(*dialog, GDK_KEY_9);
  press(widgetNamed(*dialog, "ex_cones_submit"));
  ASSERT_TRUE(until([&] { return model()->exercises[0].horizontalLines.size() == 2; }));
  std::int64_t most = 0;
  for (const auto& [lineId, l] : model()->exercises[0].horizontalLines) most = std::max(most, l.numberOfObjects.value_or(0));
  EXPECT_EQ(most, conesOnLine(area.width(), 9999));
  EXPECT_LT(most, 9999);

  // An empty number is refused with a message, and nothing is added.
  pressBar("ex_exercise_handle:" + id + ":12");
  ASSERT_TRUE(until([&] { return openLineChoice(view->canvas()) != nullptr; }));
  press(widgetNamed(*openLineChoice(view->canvas()), "ex_line_choice:cone"));
  ASSERT_TRUE(until([&] { return (dialog = toplevelNamed("ex_cones_dialog")) != nullptr; }));
  press(widgetNamed(*dialog, "ex_cones_submit"));
  ASSERT_TRUE(until([&] { return ut::showsText(window, "You must insert a number of cones"); }));
  EXPECT_EQ(model()->exercises[0].horizontalLines.size(), 2u);

  // The goal line dragged beyond the exercise's right edge stops 4 m inside it.
  ut::drag(view->canvas(), area.left + 0.5 * area.width(), area.top + 0.3 * area.height(), view->canvas(),
           area.right + 40, area.top + 0.3 * area.height());
  const double margin = kLineMarginMetres / exerciseMetres(model()->exercises[0].shape.pos).width;
  ASSERT_TRUE(until([&] {
    return std::abs(model()->exercises[0].verticalLines.find(goals.id)->axisPositionInPercentage - (1 - margin)) < 1e-9;
  }));

  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-editor-lines.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));

  // With the delete tool a tap on the line of twelve cones deletes it from the exercise alone.
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  ut::click(view->canvas(), area.left + 0.3 * area.width(), area.top + 0.5 * area.height());
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return model()->exercises[0].horizontalLines.size() == 1; }));
  EXPECT_EQ(model()->exercises[0].horizontalLines.find(cones.id), nullptr);
  EXPECT_EQ(model()->exEditor.horizontalLines.size(), 1u);
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

TEST_F(ExEditorMenus, APlayerPickedInAnAnimatedExercisesFrameIsTurnedInThatFrame) {
  open();
  ASSERT_NO_FATAL_FAILURE(placeFirstArea(0.3, 0.3));
  pressBar("ex_shape_animation:" + model()->exEditor.shapes[0].id.toDecimal());
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1; }));
  const std::string id = model()->exercises[0].id.toDecimal();
  const Rect area = areaOnCanvas(*model(), model()->exercises[0].shape.pos);
  const Offset c{area.left + 0.4 * area.width(), area.top + 0.5 * area.height()};
  press(view->toolButton(Tool::player));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::player; }));
  ut::click(view->canvas(), c.dx, c.dy);
  ASSERT_TRUE(until([&] { return model()->exercises[0].players.size() == 1; }));
  const Tsid player = model()->exercises[0].players[0].id;
  press(view->toolButton(Tool::cancel));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::cancel; }));
  pressBar("ex_exercise_edition:" + id);
  ASSERT_TRUE(until([&] { return model()->exercises[0].editionMode; }));

  // A tap picks him; from his handle to a point straight below him he faces down, in the frame.
  ut::click(view->canvas(), c.dx + 2, c.dy + 2);
  ASSERT_TRUE(until([&] { return model()->selectedObject == player; }));
  ut::drag(view->canvas(), c.dx + 3, c.dy, view->canvas(), c.dx, c.dy + 70);
  ASSERT_TRUE(until([&] {
    const Exercise& x = model()->exercises[0];
    const Entity* e = x.frame(x.currentFrame) ? x.frame(x.currentFrame)->entity(player) : nullptr;
    return e && e->angle && std::abs(*e->angle - M_PI / 2) < 0.05;
  }));
  const Exercise& x = model()->exercises[0];
  EXPECT_NEAR(x.player(player)->angle, M_PI / 2, 0.05);
  // Turned, not moved: no step was recorded.
  EXPECT_EQ(x.numFrames, 1);
  EXPECT_TRUE(x.frame(1)->entity(player)->offsets.empty());
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

TEST(TextBoxes, EdgesMoveWhileTheBoxKeepsTwentyPixelsAndHandlesSitOnTheEdgesMiddles) {
  const Rect box{100, 100, 200, 130};  // 100 x 30
  const struct {
    TextEdge edge;
    double dx, dy;
    Rect expected;
  } cases[] = {
      {TextEdge::top, 0, 5, {100, 105, 200, 130}},
      {TextEdge::top, 0, 15, {100, 100, 200, 130}},  // would leave 15
      {TextEdge::bottom, 0, -10, {100, 100, 200, 120}},
      {TextEdge::bottom, 0, -11, {100, 100, 200, 130}},
      {TextEdge::left, 30, 0, {130, 100, 200, 130}},
      {TextEdge::left, 90, 0, {100, 100, 200, 130}},
      {TextEdge::right, 40, 9, {100, 100, 240, 130}},
      {TextEdge::right, -80, 0, {100, 100, 120, 130}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resizeTextBox(box, c.edge, c.dx, c.dy), c.expected) << static_cast<int>(c.edge) << " " << c.dx << " " << c.dy;

  EXPECT_EQ(textHandleAt(box, {150, 95}), TextEdge::top);
  EXPECT_EQ(textHandleAt(box, {155, 139}), TextEdge::bottom);
  EXPECT_EQ(textHandleAt(box, {92, 118}), TextEdge::left);
  EXPECT_EQ(textHandleAt(box, {209, 112}), TextEdge::right);
  EXPECT_EQ(textHandleAt(box, {170, 100}), std::nullopt);
  EXPECT_EQ(textHandleAt(box, {150, 115}), std::nullopt);
}

TEST(TextBoxes, AResizedTextKeepsItsPlaceOnTheFieldInAShapeAndInAnExercise) {
  ExEditorBlocModel m;
  m.fieldMeasures = Rect{16, 0, 1216, 900};
  Shape shape = Shape::init(Tsid(51), std::nullopt, Offset{0.2, 0.2});
  m.exEditor.shapes = {shape};
  ExText onField = ExText::init(Tsid(61), {0.5, 0.5});
  ExText inShape = ExText::init(Tsid(62), {shape.pos.left + 0.05, shape.pos.top + 0.05}, shape.id);
  m.exEditor.textList.set(onField.id, onField);
  m.exEditor.textList.set(inShape.id, inShape);
  Exercise x;
  x.id = Tsid(71);
  x.shape.pos = Rect{0.5, 0.5, 0.9, 0.8};
  ExText inExercise = ExText::init(Tsid(63), {0.25, 0.5}, x.id);
  x.textList.set(inExercise.id, inExercise);
  m.exercises = {x};

  // The field's text stands at its field-normalised corner, the exercise's at its area-normalised one.
  EXPECT_EQ(textBoxOnCanvas(m, onField, std::nullopt), (Rect{616, 450, 716, 480}));
  EXPECT_EQ(textBoxOnCanvas(m, inExercise, x.id), (Rect{16 + 600 + 120, 450 + 135, 16 + 600 + 120 + 100, 450 + 135 + 30}));

  // Each box widened by 40 px at the right goes back through the editor to the same corner and the new width.
  for (auto [text, exerciseId] : {std::pair{onField, std::optional<Tsid>{}}, std::pair{inShape, std::optional<Tsid>{}},
                                  std::pair{inExercise, std::optional<Tsid>{x.id}}}) {
    const Rect before = textBoxOnCanvas(m, text, exerciseId);
    const Rect wider = resizeTextBox(before, TextEdge::right, 40, 0);
    const Rect sent = textContainerRect(m, text, exerciseId, wider);
    ExEditorBlocModel after = m;
    if (exerciseId) {
      after.exercises[0] = changeTextContainerSize(m.exercises[0], sizeOf(m.fieldMeasures), sent, text.id);
      const ExText* t = after.exercises[0].textList.find(text.id);
      ASSERT_NE(t, nullptr);
      const Rect drawn = textBoxOnCanvas(after, *t, exerciseId);
      EXPECT_NEAR(drawn.left, before.left, 1e-9);
      EXPECT_NEAR(drawn.top, before.top, 1e-9);
      EXPECT_NEAR(drawn.width(), 140, 1e-9);
      EXPECT_NEAR(t->position.left, 0.25, 1e-9);
    } else {
      after.exEditor = changeTextContainerSize(m.exEditor, sent, text.id);
      const ExText* t = after.exEditor.textList.find(text.id);
      ASSERT_NE(t, nullptr);
      EXPECT_NEAR(t->position.left, text.position.left, 1e-9) << text.id.toDecimal();
      EXPECT_NEAR(t->position.top, text.position.top, 1e-9) << text.id.toDecimal();
      EXPECT_NEAR(t->position.width(), 140, 1e-9);
      EXPECT_NEAR(t->position.height(), 30, 1e-9);
    }
  }
}

TEST_F(ExEditorMenus, TextsArePlacedEditedResizedAndMovedInShapesAndExercises) {
  open();
  const Rect field = model()->fieldMeasures;
  ASSERT_NO_FATAL_FAILURE(placeFirstArea(0.1, 0.2));
  press(view->toolButton(Tool::exercise));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::exercise; }));
  ut::click(view->canvas(), field.left + 0.55 * field.width(), field.top + 0.2 * field.height());
  ASSERT_TRUE(until([&] { return model()->exEditor.shapes.size() == 2; }));
  // The second shape becomes a static exercise; the first stays a shape.
  pressBar("ex_shape_static:" + model()->exEditor.shapes[1].id.toDecimal());
  ASSERT_TRUE(until([&] { return model()->exercises.size() == 1 && model()->exEditor.shapes.size() == 1; }));
  const Shape shape = model()->exEditor.shapes[0];
  const Tsid exerciseId = model()->exercises[0].id;
  const Rect shapeArea = areaOnCanvas(*model(), shape.pos);
  const Rect area = areaOnCanvas(*model(), model()->exercises[0].shape.pos);

  // A text in the shape: the project's, tied to the shape, shown where it was placed.
  press(view->toolButton(Tool::text));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::text; }));
  const Offset inShape{shapeArea.left + 0.5 * shapeArea.width(), shapeArea.top + 0.5 * shapeArea.height()};
  ut::click(view->canvas(), inShape.dx, inShape.dy);
  ASSERT_TRUE(until([&] { return model()->exEditor.textList.size() == 1; }));
  const ExText shapeText = model()->exEditor.textList.begin()->second;
  EXPECT_EQ(shapeText.shapeId, shape.id);
  Gtk::TextView* shapeBox = nullptr;
  int bx = 0, by = 0;
  // Mapped first, placed at the next layout: the box is where it was placed once the canvas has laid it out.
  ASSERT_TRUE(until([&] {
    if (!(shapeBox = view->textBox(shapeText.id)) || !shapeBox->get_mapped()) return false;
    return shapeBox->translate_coordinates(view->canvas(), 0, 0, bx, by) && std::abs(bx - (inShape.dx - 50)) <= 2 &&
           std::abs(by - (inShape.dy - 15)) <= 2;
  })) << "the box stands at " << bx << ", " << by;
  EXPECT_NEAR(bx, inShape.dx - 50, 2);
  EXPECT_NEAR(by, inShape.dy - 15, 2);

  // A text in the exercise: its own, its corner normalised to the exercise's area.
  press(view->toolButton(Tool::text));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::text; }));
  const Offset inExercise{area.left + 0.5 * area.width(), area.top + 0.5 * area.height()};
  ut::click(view->canvas(), inExercise.dx, inExercise.dy);
  ASSERT_TRUE(until([&] { return model()->exercises[0].textList.size() == 1; }));
  EXPECT_EQ(model()->exEditor.textList.size(), 1u);
  const ExText placed = model()->exercises[0].textList.begin()->second;
  EXPECT_NEAR(placed.position.left, (inExercise.dx - 50 - area.left) / area.width(), 1.0 / area.width());
  Gtk::TextView* box = nullptr;
  ASSERT_TRUE(until([&] { return (box = view->textBox(placed.id)) && box->get_mapped() && box->get_allocated_width() > 1; }));

  // Edited and typed; a drag from the right handle widens it and keeps what was typed and the editing.
  press(box);
  ASSERT_TRUE(until([&] { return model()->enabledTextField == placed.id && box->has_focus(); }));
  for (char c : std::string("Go")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ut::drain();
  const Rect b = textBoxOnCanvas(*model(), placed, exerciseId);
  const double cy = (b.top + b.bottom) / 2;
  ut::drag(view->canvas(), b.right + 5, cy, view->canvas(), b.right + 45, cy);
  ASSERT_TRUE(until([&] {
    const ExText* t = model()->exercises[0].textList.find(placed.id);
    return t && std::abs(t->position.width() - 140) < 1.5 && t->text == "Go";
  }));
  EXPECT_EQ(model()->enabledTextField, placed.id);
  EXPECT_NEAR(model()->exercises[0].textList.find(placed.id)->position.left, placed.position.left, 1e-9);
  ASSERT_TRUE(until([&] { return box->get_allocated_width() >= 139; }));

  // The bottom handle dragged far up stops at 20 pixels high.
  const Rect wide = textBoxOnCanvas(*model(), *model()->exercises[0].textList.find(placed.id), exerciseId);
  ut::drag(view->canvas(), (wide.left + wide.right) / 2, wide.bottom + 5, view->canvas(), (wide.left + wide.right) / 2,
           wide.top - 40);
  ASSERT_TRUE(until([&] {
    const ExText* t = model()->exercises[0].textList.find(placed.id);
    return t && t->position.height() < 30;
  }));
  EXPECT_GE(model()->exercises[0].textList.find(placed.id)->position.height(), 20);

  // A press elsewhere ends editing; with the delete tool the exercise's text is deleted from the exercise.
  ut::click(view->canvas(), field.left + 0.05 * field.width(), field.top + 0.9 * field.height());
  ASSERT_TRUE(until([&] { return !model()->enabledTextField; }));

  // Dragged by its box: the exercise's text moves within the exercise, the shape's out onto the field. A box that
  // holds text is clear at rest and white at 70 % while it is carried.
  const Rect at = textBoxOnCanvas(*model(), *model()->exercises[0].textList.find(placed.id), exerciseId);
  auto ground = [&] { return drawnPixel(*box, box->get_allocated_width() - 3, box->get_allocated_height() / 2) >> 24; };
  ASSERT_TRUE(until([&] { return ground() == 0; }));
  {
    // The box follows the pointer: two moves of (15, 10) from the same place of the box carry it (30, 20).
    ut::PointerGesture carried(*box, 20, 10);
    carried.moveTo(35, 20);
    ASSERT_TRUE(until([&] { return ground() == 0xB3; })) << "alpha " << ground();
    carried.moveTo(35, 20);
    ASSERT_TRUE(until([&] { return ground() == 0xB3; })) << "alpha " << ground();
    carried.release();
  }
  ASSERT_TRUE(until([&] {
    const ExText* t = model()->exercises[0].textList.find(placed.id);
    return t && std::abs(t->position.left - (at.left + 30 - area.left) / area.width()) < 1.5 / area.width() &&
           std::abs(t->position.top - (at.top + 20 - area.top) / area.height()) < 1.5 / area.height();
  }));
  EXPECT_EQ(model()->enabledTextField, std::nullopt) << "a drag does not start editing";
  ASSERT_TRUE(until([&] { return ground() == 0; })) << "clear again once dropped";
  const Rect shapeBoxAt = textBoxOnCanvas(*model(), shapeText, std::nullopt);
  const double down = shapeArea.bottom + 60 - shapeBoxAt.top;
  ut::drag(*shapeBox, 20, 10, *shapeBox, 20, 10 + down);
  ASSERT_TRUE(until([&] {
    const ExText* t = model()->exEditor.textList.find(shapeText.id);
    return t && !t->shapeId && std::abs(t->position.top - (shapeBoxAt.top + down - field.top) / field.height()) < 1.5 / field.height();
  }));
  EXPECT_NEAR(model()->exEditor.textList.find(shapeText.id)->position.left, shapeText.position.left, 1.5 / field.width());
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-editor-texts.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  press(view->toolButton(Tool::selectToDelete));
  ASSERT_TRUE(until([&] { return model()->selectedTool == Tool::selectToDelete; }));
  press(box);
  ASSERT_TRUE(until([&] { return openDeletePopup(view->canvas()) != nullptr; }));
  press(widgetNamed(*openDeletePopup(view->canvas()), "ex_delete_confirm"));
  ASSERT_TRUE(until([&] { return model()->exercises[0].textList.empty() && view->textBox(placed.id) == nullptr; }));
  EXPECT_EQ(model()->exEditor.textList.size(), 1u);
}

}  // namespace
}  // namespace veltra::exercises_editor
