// A document cell showing a referenced exercise through the module's column type, under a real display: the
// still picture on the pitch green with its size in metres; a deleted exercise, or one the user may not view,
// shows nothing.

#include <gtest/gtest.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <cairo.h>

#include <filesystem>
#include <thread>

#include "exercises_display_test.h"
#include "veltra/core/shared/utils/display_texts.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/exercises_editor/exercise_previews.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::exercises_editor {
namespace {

namespace ut = platform::ui::testing;

class ExercisePreviews : public testing::ExercisesDisplayTest {
 protected:
  ExercisePreviews()
      : ExercisesDisplayTest(600, 400),
        column(
            [this] {
              ExportedExerciseDependencies d;
              d.bloc = blocDeps();
              d.references = references;
              return d;
            },
            [] { return lookupExercisesEditorLocalizations(core::Locale("en", "GB")); }) {}
  ~ExercisePreviews() override {
    closeWindow();
    cell.reset();
    settle();
  }

  // A stored project holding one static exercise of 40 x 20 metres, and the exercise's coordinate.
  Tsid storedExercise() {
    const ExEditor project = ExEditor::init(Tsid(960001), "Sunday", user, Tsid(960002), Tsid(960003));
    run([&] { return service->createOrUpdateExerciseEditor(project); });
    Exercise x;
    x.id = Tsid(960010);
    x.name = "Rondo";
    x.shape = Shape::init(x.id, Rect{0.25, 0.25, 0.25 + 40.0 / 120, 0.25 + 20.0 / 90});
    x.exEditorId = project.id;
    x.ownerId = user;
    x.playfieldId = project.playfieldId;
    x.players = {Player::init(Tsid(960011), {0.5, 0.5}, x.id)};
    x.cones = {Cone{Tsid(960012), {0.6, 0.4}, 0xFFED0202, std::nullopt, x.id}};
    run([&] { return service->createOrUpdateExercise(x); });
    return run([&] { return service->getExerciseCoordinateIdByArtifactId(x.id); })->id;
  }

  // A stored project holding one animated exercise over `frames` frames, its one player `step` further right on each,
  // and the exercise's coordinate; its ids follow `base`.
  Tsid storedAnimatedExercise(std::int64_t base, const char* day, const char* name, int frames, double step) {
    const auto id = [&](std::int64_t n) { return Tsid(base + n); };
    const ExEditor project = ExEditor::init(id(1), day, user, id(2), id(3));
    run([&] { return service->createOrUpdateExerciseEditor(project); });
    Exercise x;
    x.id = id(10);
    x.name = name;
    x.isStatic = false;
    x.animationId = id(11);
    x.shape = Shape::init(x.id, Rect{0.1, 0.1, 0.5, 0.5});
    x.exEditorId = project.id;
    x.ownerId = user;
    x.playfieldId = project.playfieldId;
    Player runner = Player::init(id(12), {0.2, 0.5}, x.id);
    x.players = {runner};
    for (int n = 1; n <= frames; ++n) {
      Entity e = runner.createEntity();
      e.position = {step * n, 0.5};
      if (n < frames) e.offsets = {e.position, {step * (n + 1), 0.5}};
      x.mapping[n] = Frame{id(20 + n), {e}, {}};
    }
    x.numFrames = frames - 1;
    run([&] { return service->createOrUpdateExercise(x); });
    return run([&] { return service->getExerciseCoordinateIdByArtifactId(x.id); })->id;
  }

  std::unique_ptr<Gtk::Widget> cellFor(Tsid coordinate, bool isStatic, core::ContainerSize size = {420, 220}) {
    core::DMContainerMetadata m;
    m.size = size;
    m.artifactCoordinateId = coordinate;
    m.metadata = core::MetadataMap{{"static_version", isStatic}};
    return std::unique_ptr<Gtk::Widget>(column.builder(m, {}));
  }

  ExercisesEditorDynamicColumn column;
  std::unique_ptr<Gtk::Widget> cell;
};

StaticExerciseWidget* stillIn(Gtk::Widget& root) {
  if (auto* s = dynamic_cast<StaticExerciseWidget*>(&root)) return s;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : c->get_children())
      if (auto* s = stillIn(*child)) return s;
  return nullptr;
}

AnimatedExerciseWidget* animatedIn(Gtk::Widget& root) {
  if (auto* a = dynamic_cast<AnimatedExerciseWidget*>(&root)) return a;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : c->get_children())
      if (auto* a = animatedIn(*child)) return a;
  return nullptr;
}

TEST_F(ExercisePreviews, ACellShowsTheStillExerciseOnThePitchGreenWithItsSizeInMetres) {
  const Tsid coordinate = storedExercise();
  cell = cellFor(coordinate, true);
  window.add(*cell);
  window.show_all();
  StaticExerciseWidget* still = nullptr;
  ASSERT_TRUE(until([&] {
    still = stillIn(*cell);
    return still && still->fit() && still->paints() > 0;
  }));
  EXPECT_EQ(still->widthLabel().get_text(), "32m");
  EXPECT_EQ(still->heightLabel().get_text(), "12m");
  // Written 10 pixels high, not 10 points.
  int labelWidth = 0, labelHeight = 0;
  const_cast<Gtk::Label&>(still->widthLabel()).get_layout()->get_pixel_size(labelWidth, labelHeight);
  // 10 pixels make a line 14 high in the window's font; 10 points would make it 19.
  EXPECT_LE(labelHeight, 16);
  EXPECT_GE(labelHeight, 10);
  // The 420 x 220 cell narrows to the area's 2 : 1 (420 x 210), its picture less the labels' 20.
  EXPECT_NEAR(still->fit()->width, 380, 1e-9);
  EXPECT_NEAR(still->fit()->height, 190, 1e-9);

  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-preview.png").string();
  ASSERT_TRUE(ut::snapshot(still->picture(), png));
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 380);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + 20 * stride) + 20;
  EXPECT_EQ(*pixel & 0xFFFFFF, kPitchGreen & 0xFFFFFF);
  cairo_surface_destroy(image);
  EXPECT_GT(ut::imageStats(png).distinctColours, 3);

  // A static exercise has only its still picture, whatever the cell asks for.
  window.remove();
  cell = cellFor(coordinate, false);
  window.add(*cell);
  window.show_all();
  ASSERT_TRUE(until([&] {
    still = stillIn(*cell);
    return still && still->paints() > 0;
  }));
}

// A document cell gives no bounds: the exercise is fitted into the room the cell has, and again when it changes.
TEST_F(ExercisePreviews, AnUnboundedCellFitsTheExerciseIntoItsRoomAndAgainWhenItChanges) {
  const Tsid coordinate = storedExercise();
  cell = cellFor(coordinate, true, core::ContainerSize{});
  auto* view = dynamic_cast<ExportedExerciseReferenceWidget*>(cell.get());
  ASSERT_NE(view, nullptr);
  bool spinning = false;
  for (auto* child : view->get_children()) spinning = spinning || dynamic_cast<Gtk::Spinner*>(child) != nullptr;
  EXPECT_TRUE(spinning) << "a progress indicator while the exercise is looked up";
  window.add(*cell);
  window.show_all();
  StaticExerciseWidget* still = nullptr;
  ASSERT_TRUE(until([&] {
    still = stillIn(*cell);
    return still && still->fit() && still->paints() > 0;
  }));
  // The 40 x 20 m area in the window's 600 x 400: 600 x 300.
  EXPECT_NEAR(view->fittedSize().width, 600, 1);
  EXPECT_NEAR(view->fittedSize().height, 300, 1);
  window.resize(300, 400);
  ASSERT_TRUE(until([&] { return std::abs(view->fittedSize().width - 300) < 1; })) << view->fittedSize().width;
  EXPECT_NEAR(view->fittedSize().height, 150, 1);
  ASSERT_TRUE(until([&] {
    still = stillIn(*cell);
    // 300 x 150 less the labels' 20 each way, the area's 2 : 1 kept: 260 x 130.
    return still && still->fit() && std::abs(still->fit()->width - 260) < 1;
  }));
}

TEST_F(ExercisePreviews, ACellTooSmallForTheAreaShowsAMessageInsteadOfTheExercise) {
  const Tsid coordinate = storedExercise();
  // 40 x 40 leaves the 40 x 20 m area 20 x 10 pixels.
  cell = cellFor(coordinate, true, core::ContainerSize{40, 40});
  window.add(*cell);
  window.show_all();
  StaticExerciseWidget* still = nullptr;
  ASSERT_TRUE(until([&] {
    still = stillIn(*cell);
    return still && still->fit();
  }));
  settle();
  EXPECT_TRUE(still->message().get_visible());
  EXPECT_EQ(still->message().get_text(), "Available space is too small to present the exercise");
  EXPECT_FALSE(still->widthLabel().get_mapped());
  EXPECT_EQ(still->paints(), 0);

  // The animated version draws the same message instead of its steps.
  window.remove();
  const Tsid animatedCoordinate = storedAnimatedExercise(962000, "Tuesday", "Switch", 2, 0.2);
  cell = cellFor(animatedCoordinate, false, core::ContainerSize{40, 40});
  // The animated picture fits the space it is given: the cell keeps to its own size.
  cell->set_halign(Gtk::ALIGN_START);
  cell->set_valign(Gtk::ALIGN_START);
  window.add(*cell);
  window.show_all();
  AnimatedExerciseWidget* animated = nullptr;
  ASSERT_TRUE(until([&] {
    animated = animatedIn(*cell);
    return animated && !animated->shownMessage().empty();
  }));
  EXPECT_EQ(animated->shownMessage(), "Available space is too small to present the exercise");
  EXPECT_EQ(animated->shownFrame(), 0);
}

TEST_F(ExercisePreviews, TheChooserShowsTheExerciseByNameAndItsPreviewFollowsTheCellsChoice) {
  const Tsid coordinate = storedExercise();
  core::ArtifactMetadata metadata(coordinate, "Rondo", "exercises_editor",
                                  core::IconData{0xF564, core::kOutlinedSymbolsFont, std::nullopt}, user);
  std::vector<std::pair<core::ArtifactPreviewData, std::optional<core::MetadataMap>>> told;
  std::unique_ptr<Gtk::Widget> item(column.selectableItemBuilder(
      metadata, [&](const core::ArtifactPreviewData& d, const std::optional<core::MetadataMap>& m, Tsid id) {
        EXPECT_EQ(id, coordinate);
        told.emplace_back(d, m);
      }));
  ASSERT_NE(item, nullptr);
  // A tap tells its name and today's date, and the animated version it holds.
  auto* card = dynamic_cast<core::SelectableItemBuilder*>(item.get());
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->tap());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, (core::ArtifactPreviewData{{"Name", "Rondo"}, {"Date", core::formatDateShort(core::currentDateTime())}}));
  EXPECT_EQ(told[0].second, std::optional<core::MetadataMap>(core::MetadataMap{{"static_version", false}}));
  Gtk::Box both(Gtk::ORIENTATION_HORIZONTAL, 8);
  both.pack_start(*item, Gtk::PACK_SHRINK);
  cell.reset(column.previewBuilder(coordinate, {}, core::ArtifactCellMetadata{{"static_version", true}}));
  ASSERT_NE(cell, nullptr);
  both.pack_start(*cell, Gtk::PACK_SHRINK);
  window.add(both);
  window.show_all();
  ASSERT_TRUE(until([&] {
    auto* a = stillIn(*item);
    auto* b = stillIn(*cell);
    return a && b && a->paints() > 0 && b->paints() > 0;
  }));
  EXPECT_TRUE(ut::showsText(*item, "Rondo"));
  EXPECT_LE(stillIn(*cell)->fit()->height, 214 - 20 + 1e-9);
  both.remove(*item);
  both.remove(*cell);
  window.remove();
}

// A cell's animated exercise stands still on its shown frame; its frame buttons choose that frame and play runs
// the steps from frame 1 up to it, 2 seconds each, then stays there. In a picker's small preview play is not
// offered on frame 1.
TEST_F(ExercisePreviews, AnAnimatedCellPlaysItsStepsUpToTheChosenFrame) {
  const Tsid coordinate = storedAnimatedExercise(961000, "Monday", "Overlap", 3, 0.2);
  cell = cellFor(coordinate, false);
  window.add(*cell);
  window.show_all();
  AnimatedExerciseWidget* animated = nullptr;
  ASSERT_TRUE(until([&] {
    animated = animatedIn(*cell);
    return animated && animated->frameButton(1) && animated->shownFrame() > 0;
  }));
  // Frame 1 at rest: its area under the top bar, the sizes in metres beside it, one button per frame.
  EXPECT_EQ(animated->shownFrame(), 1);
  EXPECT_EQ(animated->widthLabel()->get_text(), "40m");
  EXPECT_EQ(animated->heightLabel()->get_text(), "28m");
  ASSERT_NE(animated->playButton(), nullptr);
  EXPECT_TRUE(animated->playButton()->get_sensitive());
  ASSERT_NE(animated->frameButton(2), nullptr);
  EXPECT_EQ(animated->frameButton(3), nullptr);
  EXPECT_EQ(animated->layout()->bar, 30);
  EXPECT_EQ(animated->area()->get_allocated_height(), static_cast<int>(std::round(animated->layout()->height)));

  // Play on frame 1 has no step to show.
  press(animated->playButton());
  for (int i = 0; i < 10; ++i) host.loop.runOnce();
  ut::drain();
  EXPECT_FALSE(animated->playing());

  press(animated->frameButton(2));
  ASSERT_TRUE(until([&] { return animated->shownFrame() == 2; }));
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-animated-cell.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));

  press(animated->playButton());
  ASSERT_TRUE(until([&] { return animated->duringStep() && animated->pauseButton(); }));
  EXPECT_EQ(animated->frameButton(1), nullptr);
  ASSERT_TRUE(until([&] { return animated->shownFrame() == 1 && animated->shownProgress() > 0; }));
  // After its single step the shown frame stays, with play and the frame buttons back.
  ASSERT_TRUE(until([&] { return !animated->duringStep() && animated->shownFrame() == 2; }));
  EXPECT_TRUE(animated->playing());
  ASSERT_NE(animated->playButton(), nullptr);
  ASSERT_NE(animated->frameButton(2), nullptr);

  // Pause stops a step at once.
  press(animated->playButton());
  ASSERT_TRUE(until([&] { return animated->pauseButton() != nullptr; }));
  press(animated->pauseButton());
  ASSERT_TRUE(until([&] { return !animated->duringStep() && animated->playButton(); }));
  EXPECT_FALSE(animated->playing());
  // The frame shows again once it is drawn.
  ASSERT_TRUE(until([&] { return animated->shownFrame() == 2; }));

  // The still version: frame 2 under a band with the width, no buttons.
  window.remove();
  cell = cellFor(coordinate, true);
  window.add(*cell);
  window.show_all();
  ASSERT_TRUE(until([&] {
    animated = animatedIn(*cell);
    return animated && animated->shownFrame() == 2;
  }));
  EXPECT_EQ(animated->playButton(), nullptr);
  EXPECT_EQ(animated->frameButton(1), nullptr);
  EXPECT_EQ(animated->widthLabel()->get_text(), "40m");

  // The picker's preview of the same exercise on frame 1: play is there but cannot be pressed.
  window.remove();
  cell.reset(column.previewBuilder(coordinate, {}, std::nullopt));
  window.add(*cell);
  window.show_all();
  ASSERT_TRUE(until([&] {
    animated = animatedIn(*cell);
    return animated && animated->playButton() && animated->shownFrame() == 1;
  }));
  EXPECT_FALSE(animated->playButton()->get_sensitive());
}

TEST_F(ExercisePreviews, ADeletedExerciseOrOneTheUserMayNotViewShowsNothing) {
  const Tsid coordinate = storedExercise();
  const Tsid missing = Tsid(123456789);
  struct Case {
    const char* what;
    std::function<void()> before;
    Tsid coordinate;
  } cases[] = {
      {"another user without rights", [this] { user = Tsid(31337); }, coordinate},
      {"a coordinate of nothing", [this] { user = Tsid(persistence::testing::kUser); }, missing},
      {"deleted",
       [this] {
         user = Tsid(persistence::testing::kUser);
         auto x = run([&] { return service->readExercise(Tsid(960010)); });
         ASSERT_TRUE(x);
         run([&] { return service->deleteExercise(*x); });
       },
       coordinate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    auto shown = cellFor(c.coordinate, true);
    auto* view = dynamic_cast<ExportedExerciseReferenceWidget*>(shown.get());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(until([&] { return view->looked(); }));
    EXPECT_FALSE(view->exercise().has_value());
    EXPECT_EQ(stillIn(*view), nullptr);
  }
}

TEST_F(ExercisePreviews, TheSwitchShowsTheChosenVersionAndOnlyAStillOneForAStaticExercise) {
  const Tsid animated = storedAnimatedExercise(963000, "Tuesday", "Switch", 2, 0.3);
  const Tsid still = storedExercise();

  std::vector<bool> told;
  ExportedExerciseDependencies d;
  d.bloc.service = service;
  d.bloc.currentOwnerId = [this] { return Future<std::optional<Tsid>>::value(user); };
  d.references = references;
  auto* a = Gtk::make_managed<ExportedExerciseReferenceWidget>(d, animated, Size{280, 240}, false,
                                                               [&](bool v) { told.push_back(v); });
  auto* b = Gtk::make_managed<ExportedExerciseReferenceWidget>(d, still, Size{280, 240}, false,
                                                               [&](bool v) { told.push_back(v); });
  Gtk::Box both(Gtk::ORIENTATION_HORIZONTAL, 8);
  both.pack_start(*a, Gtk::PACK_SHRINK);
  both.pack_start(*b, Gtk::PACK_SHRINK);
  window.add(both);
  window.show_all();
  ASSERT_TRUE(until([&] { return a->toggle() && b->toggle() && stillIn(*b); }));
  EXPECT_FALSE(a->toggle()->staticSelected());
  EXPECT_FALSE(a->showsStill());
  EXPECT_EQ(stillIn(*a), nullptr);
  EXPECT_TRUE(b->toggle()->staticSelected());

  // The static exercise has no animated version: its option does nothing.
  auto clickPlaced = [&](Gtk::Button& button) {
    ASSERT_TRUE(until([&] { return button.get_mapped() && button.get_allocated_width() > 1; }));
    ut::click(button);
    ut::drain();
  };
  clickPlaced(b->toggle()->animatedOption());
  for (int i = 0; i < 10; ++i) host.loop.runOnce();
  EXPECT_TRUE(told.empty());
  EXPECT_TRUE(b->toggle()->staticSelected());

  // The animated one turns still on its switch and says so.
  clickPlaced(a->toggle()->staticOption());
  ASSERT_TRUE(until([&] {
    auto* shown = animatedIn(*a);
    return shown && shown->shownFrame() == 2 && !shown->playButton();
  }));
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_TRUE(a->showsStill());
  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercise-switch.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  clickPlaced(a->toggle()->animatedOption());
  ASSERT_TRUE(until([&] { return animatedIn(*a) && animatedIn(*a)->playButton(); }));
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  both.remove(*a);
  both.remove(*b);
  window.remove();
}

}  // namespace
}  // namespace veltra::exercises_editor

namespace veltra::exercises_editor {
namespace {

TEST_F(ExercisePreviews, TheColumnListsTheProjectsExercisesByCoordinateAndItsPlaceholderAsksForOne) {
  const Tsid rondo = storedExercise();
  Exercise overload;
  overload.id = Tsid(960020);
  overload.name = "Overload";
  overload.shape = Shape::init(overload.id, Rect{0.1, 0.1, 0.5, 0.5});
  overload.exEditorId = Tsid(960001);
  overload.ownerId = user;
  overload.playfieldId = Tsid(960002);
  run([&] { return service->createOrUpdateExercise(overload); });
  const Tsid overloadCoordinate = run([&] { return service->getExerciseCoordinateIdByArtifactId(overload.id); })->id;
  const Tsid project = run([&] { return service->getProjectCoordinate(Tsid(960001)); })->id;

  // One category per project that holds exercises, named after it.
  const auto categories = run([&] { return column.categories(); });
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(categories[0], (core::ArtifactsCategory{"Sunday", project}));
  EXPECT_EQ(run([&] { return column.artifactsCategories(); }), std::vector<std::string>{"Sunday"});

  // Its items: each exercise by its coordinate, in the project's order, with its owner.
  auto summary = [](const std::vector<core::ArtifactMetadata>& items) {
    std::vector<std::pair<std::string, Tsid>> out;
    for (const auto& m : items) out.emplace_back(m.name(), m.artifactCoordinateId());
    return out;
  };
  const auto items = run([&] { return column.categoryItems(project); });
  const std::vector<std::pair<std::string, Tsid>> both{{"Rondo", rondo}, {"Overload", overloadCoordinate}};
  EXPECT_EQ(summary(items), both);
  for (const auto& m : items) {
    EXPECT_EQ(m.module(), "exercises_editor");
    EXPECT_EQ(m.ownerId(), user);
  }
  EXPECT_EQ(summary(run([&] { return column.artifactsCategoryItems(); })), both);
  EXPECT_TRUE(run([&] { return column.categoryItems(std::nullopt); }).empty());
  // The cell reference picker reaches the same projects through the column type alone.
  core::DynamicArtifactForReferenceColumnType& asType = column;
  auto* groups = dynamic_cast<core::ReferenceCategorySource*>(&asType);
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(run([&] { return groups->referenceCategories(); }), categories);
  EXPECT_EQ(summary(run([&] { return groups->referenceCategoryItems(project); })), both);
  EXPECT_EQ(summary(run([&] { return groups->referenceCategoryItems(std::nullopt); })), both);

  // A deleted exercise is offered no more.
  ASSERT_TRUE(run([&] { return service->deleteExercise(overload); }));
  const std::vector<std::pair<std::string, Tsid>> one{{"Rondo", rondo}};
  EXPECT_EQ(summary(run([&] { return column.categoryItems(project); })), one);
  EXPECT_EQ(summary(run([&] { return column.artifactsCategoryItems(); })), one);

  // A cell without an exercise shows the football and asks for one.
  cell.reset(column.artifactPlaceholder(std::nullopt, {}));
  ASSERT_NE(cell, nullptr);
  window.add(*cell);
  window.show_all();
  ASSERT_TRUE(until([&] { return cell->get_mapped(); }));
  EXPECT_TRUE(ut::showsText(*cell, "Add exercise"));
  EXPECT_EQ(column.artifactDisplayName(), "Exercise");
}

}  // namespace
}  // namespace veltra::exercises_editor
