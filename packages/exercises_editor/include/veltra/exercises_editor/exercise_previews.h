#pragma once
// Exercises shown in other modules' views: the still picture of one exercise with its size in metres, the choice
// between the still and the animated picture, the view of a referenced exercise in a document cell, and the
// column type through which user-defined tables reference exercises.

#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/utils/reference_categories.h"
#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::artifacts_references {
class ReferencesService;
}

namespace veltra::exercises_editor {

// How an exercise's area fits a preview: the picture's pixels, the objects' scale and the area in metres.
struct StaticPreviewFit {
  double width = 0, height = 0, scale = 0;
  double metresWide = 0, metresHigh = 0;
  // An area of 20 pixels or less either way is too small to read: a message is shown instead.
  bool tooSmall() const { return !(width > 20 && height > 20); }
};
// The area (edges as fractions of the 120 x 90 m field) fitted into the preview less 20 pixels each way, its
// proportions kept; the scale is pixels per metre divided by 5, within 0..1.
StaticPreviewFit staticPreviewFit(Rect shape, Size preview);

inline constexpr std::uint32_t kPitchGreen = 0xFF6D8E1B;

// The still picture of one exercise of the container's project, with its width and height in metres written
// along it; nothing while the exercise is not (yet) in the loaded project.
class StaticExerciseWidget : public Gtk::Box {
 public:
  StaticExerciseWidget(std::shared_ptr<ExEditorBloc> bloc, Tsid exerciseId, int width, int height,
                       std::shared_ptr<const ExercisesEditorLocalizations> texts = nullptr);
  ~StaticExerciseWidget() override;

  const Gtk::Label& widthLabel() const { return widthLabel_; }
  const Gtk::Label& message() const { return message_; }
  const Gtk::Label& heightLabel() const { return heightLabel_; }
  Gtk::DrawingArea& picture() { return picture_; }
  const std::optional<StaticPreviewFit>& fit() const { return fit_; }
  int paints() const { return paints_; }

 private:
  void onState(const ExEditorState& state);
  bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);

  std::shared_ptr<ExEditorBloc> bloc_;
  Tsid exerciseId_;
  int width_, height_;
  std::optional<Exercise> exercise_;
  std::optional<StaticPreviewFit> fit_;
  Gtk::Box content_;
  Gtk::Label widthLabel_, heightLabel_, message_;
  Gtk::DrawingArea picture_;
  platform::async::StreamSubscription subscription_;
  int paints_ = 0;
};

// How an animated exercise is laid out in the space it is given: the area (pixels), the objects' scale and the
// height of the bars above and below it. The still version keeps a 20-pixel band for the width label instead of
// the bars; during a step the bars are kept whatever the version.
struct AnimatedPreviewLayout {
  double width = 0, height = 0, scale = 0, bar = 15;
  double metresWide = 0, metresHigh = 0;
  bool tooSmall() const { return !(width > 20 && height > 20); }
  double playWidth() const;
  double playIconWidth() const;
  double frameButtonWidth() const;
  double frameNumberSize() const;
  double cornerRadius() const { return 5 * scale; }
};
AnimatedPreviewLayout animatedPreviewLayout(Rect shape, Size space, bool staticVersion, bool duringStep = false);

// The animated preview of one exercise of the container's project, laid out in the given space: its width and
// height in metres beside it, a play button that animates the steps from frame 1 to the shown frame (2 seconds
// each) and a bar of frame buttons that choose the shown frame. The still version shows frame 2 alone.
class AnimatedExerciseWidget : public Gtk::Box {
 public:
  AnimatedExerciseWidget(std::shared_ptr<ExEditorBloc> bloc, Tsid exerciseId, int width, int height,
                         std::shared_ptr<const ExercisesEditorLocalizations> texts = nullptr,
                         bool staticVersion = false, bool previewMode = false);
  ~AnimatedExerciseWidget() override;

  // The message shown instead of the exercise when the space is too small; empty otherwise.
  const std::string& shownMessage() const { return shownMessage_; }

  // The frame drawn last (the step's first frame while a step plays; 0 before the first drawing) and how far
  // into the step.
  int shownFrame() const { return shownFrame_; }
  double shownProgress() const { return shownProgress_; }
  bool playing() const { return playing_; }
  // Whether a step is being played now (else a frame is shown).
  bool duringStep() const { return duringStep_; }
  const std::optional<AnimatedPreviewLayout>& layout() const { return layout_; }

  // None while not shown (the still version, too little space, or while a step plays for the frame buttons).
  Gtk::Button* playButton() const { return play_; }
  Gtk::Button* pauseButton() const { return pause_; }
  Gtk::Button* frameButton(int frame) const;
  Gtk::DrawingArea* area() const { return area_; }
  const Gtk::Label* widthLabel() const { return widthLabel_; }
  const Gtk::Label* heightLabel() const { return heightLabel_; }

 private:
  void onState();
  void rebuild();
  void startPlaying();
  void startTicking();
  void onTick(std::int64_t nowUs);
  bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);
  const Exercise* shownExercise() const;

  std::shared_ptr<ExEditorBloc> bloc_;
  Tsid exerciseId_;
  int spaceWidth_, spaceHeight_;
  bool staticVersion_, previewMode_;
  std::shared_ptr<const ExercisesEditorLocalizations> texts_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  platform::async::StreamSubscription subscription_;
  std::optional<Exercise> exercise_;
  std::optional<AnimatedPreviewLayout> layout_;
  bool playing_ = false;
  bool duringStep_ = false;
  int step_ = 0;
  std::int64_t stepStartedUs_ = -1;
  double progress_ = 0;
  std::uint64_t tick_ = 0;
  int shownFrame_ = 0;
  double shownProgress_ = 0;
  std::string shownMessage_;
  Gtk::Widget* content_ = nullptr;
  Gtk::Button* play_ = nullptr;
  Gtk::Button* pause_ = nullptr;
  std::vector<Gtk::Button*> frames_;
  Gtk::DrawingArea* area_ = nullptr;
  Gtk::Label* widthLabel_ = nullptr;
  Gtk::Label* heightLabel_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The still picture for an exercise without animation frames, else the animated preview (its still version when
// `staticVersion`).
Gtk::Widget* exerciseWidgetIndividual(std::shared_ptr<ExEditorBloc> bloc, Tsid exerciseId, bool isStatic, int width,
                                      int height, std::shared_ptr<const ExercisesEditorLocalizations> texts = nullptr,
                                      bool staticVersion = false, bool previewMode = false);

// What the view of a referenced exercise needs from the window.
struct ExportedExerciseDependencies {
  ExEditorBloc::Dependencies bloc;
  std::shared_ptr<artifacts_references::ReferencesService> references;
};

// A referenced exercise in another module's cell: found by its artifact coordinate and shown, still or animated,
// over a container loaded with its project. An exercise that is deleted, or that the user may not view, shows
// nothing.
// The switch between the still and the animated version, 40 high; the animated option answers only when enabled.
class StaticAnimatedToggle : public Gtk::Box {
 public:
  static constexpr int kHeight = 40;
  StaticAnimatedToggle(bool animatedEnabled, bool initialStatic, std::function<void(bool isStatic)> onChanged,
                       std::shared_ptr<const ExercisesEditorLocalizations> texts);
  Gtk::Button& staticOption() { return static_; }
  Gtk::Button& animatedOption() { return animated_; }
  bool staticSelected() const { return selected_; }

 private:
  void press(bool chooseStatic);
  void mark();
  bool animatedEnabled_;
  bool selected_;
  std::function<void(bool)> onChanged_;
  Gtk::Button static_;
  Gtk::Button animated_;
};

class ExportedExerciseReferenceWidget : public Gtk::Box {
 public:
  // With `onUpdate` the switch is shown above the exercise and tells each new choice (true: still). A side of
  // `size` that is unbounded follows the space the view is given (300 when nothing bounds it either).
  ExportedExerciseReferenceWidget(ExportedExerciseDependencies dependencies, Tsid coordinateId, Size size,
                                  bool isStatic, std::function<void(bool)> onUpdate = {},
                                  std::optional<bool> initialStatic = std::nullopt,
                                  std::shared_ptr<const ExercisesEditorLocalizations> texts = nullptr,
                                  bool previewMode = false);
  // The switch, once the exercise is shown with one.
  StaticAnimatedToggle* toggle() const { return toggle_; }
  // The version shown now.
  bool showsStill() const { return still_; }
  ~ExportedExerciseReferenceWidget() override;

  // The exercise shown, once it is found; none while looking or when there is none to show.
  const std::optional<Exercise>& exercise() const { return exercise_; }
  bool looked() const { return looked_; }
  // The room the exercise is fitted into now.
  Size fittedSize() const { return size_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;

 private:
  std::optional<Exercise> exercise_;
  bool looked_ = false;
  void present(ExportedExerciseDependencies deps);
  // The room: the given size, its unbounded sides taken from the allocation.
  Size space() const;
  void fit();
  void showVersion();
  Size given_{};
  bool refitting_ = false;
  StaticAnimatedToggle* toggle_ = nullptr;
  bool still_ = false;
  // In a cell's small preview, where play is not offered on frame 1.
  bool previewMode_ = false;
  std::function<void(bool)> onUpdate_;
  std::optional<bool> initialStatic_;
  std::shared_ptr<const ExercisesEditorLocalizations> texts_;
  ExportedExerciseDependencies deps_;
  Size size_{};
  Gtk::Widget* content_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Unbounded space falls back to 300 x 300.
Size previewSize(Size given);
// The room a referenced exercise is shown in: the space (less the 40 of the switch when there is one) narrowed to
// the proportions of the exercise's area in metres.
Size fittedExerciseSize(Rect shape, Size space, bool withSwitch);

// The column type of user-defined tables whose cells reference exercises.
class ExercisesEditorDynamicColumn final : public core::DynamicArtifactForReferenceColumnType,
                                           public core::ReferenceCategorySource {
 public:
  ExercisesEditorDynamicColumn(std::function<ExportedExerciseDependencies()> dependencies,
                               std::function<std::shared_ptr<const ExercisesEditorLocalizations>()> texts);
  std::string artifactDisplayName() const override;
  std::optional<core::IconData> icon() const override;
  // A cell's exercise, still when its metadata says "static_version" is true.
  Gtk::Widget* builder(const core::DMContainerMetadata& metadata, const core::ArtifactCellMetadata&) override;
  // The exercise while a cell's exercise is being chosen, in a box 214 high; still when the cell's
  // "static_version" (a bool among the cell's objects) says so.
  // The details below it are those its item told when chosen.
  Gtk::Widget* previewBuilder(Tsid coordinateId, const core::ArtifactPreviewData& details,
                              const std::optional<core::ArtifactCellMetadata>& cell) override;
  // One exercise of the chooser: its name and date above its picture and the static/animated switch. A tap, or a
  // choice on the switch, tells its name and date, {"static_version": the choice} and its coordinate; a card shown
  // selected tells it once after its first frame.
  Gtk::Widget* selectableItemBuilder(const core::ArtifactMetadata& metadata, core::ArtifactItemSelected onSelected,
                                     bool isSelected = false) override;
  // "Name" and "Date" ("Nome", "Data"): the name, and the date (today's when none) as "5 março".
  core::ArtifactPreviewData itemDetails(const core::ArtifactMetadata& metadata) const;
  // A cell without an exercise: the football and "Add exercise".
  Gtk::Widget* artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>&, core::ArtifactCreatedCallback) override;
  // The names of the projects that hold exercises.
  Future<std::vector<std::string>> artifactsCategories() override;
  // Every exercise the user may view that has a coordinate, project by project.
  Future<std::vector<core::ArtifactMetadata>> artifactsCategoryItems() override;
  // The projects that hold exercises, by their coordinates.
  Future<std::vector<core::ArtifactsCategory>> categories();
  // The exercises of the project of that coordinate, in the project's order; an exercise without a coordinate is
  // logged and left out, and no coordinate gives none.
  Future<std::vector<core::ArtifactMetadata>> categoryItems(std::optional<Tsid> projectCoordinateId);
  // The projects and their exercises as the cell reference picker asks for them; with no project, every exercise.
  Future<std::vector<core::ArtifactsCategory>> referenceCategories() override { return categories(); }
  Future<std::vector<core::ArtifactMetadata>> referenceCategoryItems(std::optional<Tsid> projectCoordinateId) override {
    return projectCoordinateId ? categoryItems(projectCoordinateId) : artifactsCategoryItems();
  }

 private:
  std::function<ExportedExerciseDependencies()> dependencies_;
  std::function<std::shared_ptr<const ExercisesEditorLocalizations>()> texts_;
};

}  // namespace veltra::exercises_editor
