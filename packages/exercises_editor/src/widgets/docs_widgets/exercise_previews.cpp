#include "veltra/exercises_editor/exercise_previews.h"

#include <cairo.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/window.h>

#include <cmath>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/models/icon_data.h"
#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/ex_editor_home.h"
#include "veltra/exercises_editor/painters.h"

namespace veltra::exercises_editor {

namespace {

constexpr double kLabelBand = 20;
constexpr std::uint32_t kExerciseIcon = 0xF564;
constexpr double kStepSeconds = 2;

const Exercise* exerciseIn(const ExEditorState& state, Tsid id) {
  const ExEditorBlocModel* m = modelOf(state);
  if (!m) return nullptr;
  for (const auto& x : m->exercises)
    if (x.id == id) return &x;
  return nullptr;
}

std::string metres(double m) { return formatMeasurement(m) + "m"; }

}  // namespace

StaticPreviewFit staticPreviewFit(Rect shape, Size preview) {
  StaticPreviewFit f;
  f.metresWide = shape.width() * kFieldWidthMetres;
  f.metresHigh = shape.height() * kFieldHeightMetres;
  const double aspect = f.metresWide / f.metresHigh;
  const double wa = preview.width - kLabelBand, ha = preview.height - kLabelBand;
  f.width = wa;
  f.height = f.width / aspect;
  if (std::isnan(f.height) || f.height > ha) {
    f.height = ha;
    f.width = aspect * ha;
  }
  const double s = f.width / f.metresWide / 5;
  f.scale = std::isfinite(s) ? std::clamp(s, 0.0, 1.0) : 0;
  return f;
}

// ---- still picture ---------------------------------------------------------------------------------------------

StaticExerciseWidget::StaticExerciseWidget(std::shared_ptr<ExEditorBloc> bloc, Tsid exerciseId, int width,
                                           int height)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), bloc_(std::move(bloc)), exerciseId_(exerciseId), width_(width),
      height_(height) {
  set_name("ex_static_exercise");
  set_size_request(width, height);
  heightLabel_.set_angle(90);
  heightLabel_.set_size_request(static_cast<int>(kLabelBand), -1);
  heightLabel_.set_name("ex_static_height");
  pack_start(heightLabel_, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  widthLabel_.set_size_request(-1, static_cast<int>(kLabelBand));
  widthLabel_.set_name("ex_static_width");
  column->pack_start(widthLabel_, Gtk::PACK_SHRINK);
  picture_.set_halign(Gtk::ALIGN_CENTER);
  picture_.set_valign(Gtk::ALIGN_CENTER);
  picture_.signal_draw().connect(sigc::mem_fun(*this, &StaticExerciseWidget::onDraw), false);
  column->pack_start(picture_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  for (auto* label : {&widthLabel_, &heightLabel_}) {
    Pango::AttrList attrs;
    auto size = Pango::Attribute::create_attr_size(10 * PANGO_SCALE);
    attrs.insert(size);
    label->set_attributes(attrs);
  }
  show_all();
  subscription_ = bloc_->stream().listen([this](ExEditorState s) { onState(s); });
}

StaticExerciseWidget::~StaticExerciseWidget() { subscription_.cancel().ignore(); }

void StaticExerciseWidget::onState(const ExEditorState& state) {
  const Exercise* x = exerciseIn(state, exerciseId_);
  if (!x) {
    exercise_.reset();
    fit_.reset();
    widthLabel_.set_text("");
    heightLabel_.set_text("");
    picture_.set_size_request(0, 0);
    return;
  }
  if (exercise_ && *exercise_ == *x && exercise_->shape == x->shape) return;
  exercise_ = *x;
  fit_ = staticPreviewFit(x->shape.pos, Size{static_cast<double>(width_), static_cast<double>(height_)});
  // Paths are drawn in the picture's pixels.
  exercise_->footBallFieldSizePos = Rect{0, 0, fit_->width, fit_->height};
  if (!exercise_->shape.backgroundColorHex) exercise_->shape.backgroundColorHex = kPitchGreen;
  widthLabel_.set_text(metres(fit_->metresWide - 8));
  heightLabel_.set_text(metres(fit_->metresHigh - 8));
  picture_.set_size_request(static_cast<int>(std::lround(fit_->width)), static_cast<int>(std::lround(fit_->height)));
  picture_.queue_draw();
}

bool StaticExerciseWidget::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!exercise_ || !fit_) return true;
  cairo_t* c = cr->cobj();
  cairo_save(c);
  cairo_rectangle(c, 0, 0, fit_->width, fit_->height);
  cairo_clip(c);
  paintExercise(c, *exercise_, Rect{0, 0, fit_->width, fit_->height}, 0, fit_->scale);
  cairo_restore(c);
  ++paints_;
  return true;
}

// ---- animated picture ------------------------------------------------------------------------------------------

AnimatedExerciseWidget::AnimatedExerciseWidget(std::shared_ptr<ExEditorBloc> bloc, Tsid exerciseId, int width,
                                               int height)
    : bloc_(std::move(bloc)), exerciseId_(exerciseId) {
  set_name("ex_animated_exercise");
  set_size_request(width, height);
  signal_draw().connect(sigc::mem_fun(*this, &AnimatedExerciseWidget::onDraw), false);
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (started_ < 0) started_ = now;
    elapsed_ = static_cast<double>(now - started_) / 1e6;
    queue_draw();
    return true;
  });
}

AnimatedExerciseWidget::~AnimatedExerciseWidget() {
  if (tick_) remove_tick_callback(tick_);
}

bool AnimatedExerciseWidget::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Exercise* found = exerciseIn(bloc_->state(), exerciseId_);
  if (!found) return true;
  Exercise x = *found;
  const int w = get_allocated_width(), h = get_allocated_height();
  const StaticPreviewFit fit = staticPreviewFit(x.shape.pos, Size{static_cast<double>(w), static_cast<double>(h)});
  if (fit.width <= 0 || fit.height <= 0) return true;
  if (!x.shape.backgroundColorHex) x.shape.backgroundColorHex = kPitchGreen;
  const int steps = std::max(1, x.numFrames - 1);
  const double at = std::fmod(elapsed_ / kStepSeconds, steps);
  x.currentFrame = 1 + static_cast<int>(at);
  const double t = at - std::floor(at);
  cairo_t* c = cr->cobj();
  const double left = (w - fit.width) / 2, top = (h - fit.height) / 2;
  cairo_save(c);
  cairo_rectangle(c, left, top, fit.width, fit.height);
  cairo_clip(c);
  paintExercise(c, x, Rect{left, top, left + fit.width, top + fit.height}, t, fit.scale);
  cairo_restore(c);
  return true;
}

Gtk::Widget* exerciseWidgetIndividual(std::shared_ptr<ExEditorBloc> bloc, Tsid exerciseId, bool isStatic, int width,
                                      int height) {
  if (isStatic) return Gtk::make_managed<StaticExerciseWidget>(std::move(bloc), exerciseId, width, height);
  return Gtk::make_managed<AnimatedExerciseWidget>(std::move(bloc), exerciseId, width, height);
}

// ---- referenced exercise ---------------------------------------------------------------------------------------

Size previewSize(Size given) {
  return Size{std::isfinite(given.width) ? given.width : 300, std::isfinite(given.height) ? given.height : 300};
}

namespace {

Future<void> findAndShow(ExportedExerciseReferenceWidget* view, std::shared_ptr<bool> alive,
                         ExportedExerciseDependencies deps, Tsid coordinateId, Size size, bool isStatic,
                         std::function<void(std::optional<Exercise>)> shown) {
  static platform::logging::Logger logger("Exported Exercise Reference");
  std::optional<Exercise> exercise;
  try {
    auto coordinate = co_await deps.references->getArtifactCoordinateById(coordinateId);
    if (coordinate && coordinate->module == "exercises_editor" && coordinate->moduleArtifactType == "container")
      exercise = co_await deps.bloc.service->readExercise(coordinate->artifactId);
  } catch (const std::exception& e) {
    logger.warning("The exercise of coordinate " + coordinateId.toDecimal() + " is not shown", e.what());
    exercise.reset();
  }
  if (!*alive) co_return;
  shown(exercise);
  if (!exercise) co_return;
  const Tsid id = exercise->id;
  // Deleted projects and exercises are not shown, so the project is read as it is now.
  auto* provider = Gtk::make_managed<ExEditorBlocProvider>(
      deps.bloc, ExEditorBlocProvider::Options{exercise->exEditorId, false, false},
      [id, isStatic, size](std::shared_ptr<ExEditorBloc> bloc) {
        return exerciseWidgetIndividual(std::move(bloc), id, isStatic, static_cast<int>(size.width),
                                        static_cast<int>(size.height));
      });
  view->pack_start(*provider, Gtk::PACK_EXPAND_WIDGET);
  provider->show();
}

}  // namespace

ExportedExerciseReferenceWidget::ExportedExerciseReferenceWidget(ExportedExerciseDependencies dependencies,
                                                                 Tsid coordinateId, Size size, bool isStatic)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("ex_exported_exercise");
  const Size shownSize = previewSize(size);
  set_size_request(static_cast<int>(shownSize.width), static_cast<int>(shownSize.height));
  auto alive = alive_;
  findAndShow(this, alive, std::move(dependencies), coordinateId, shownSize, isStatic,
              [this, alive](std::optional<Exercise> x) {
                if (!*alive) return;
                exercise_ = std::move(x);
                looked_ = true;
              })
      .ignore();
}

ExportedExerciseReferenceWidget::~ExportedExerciseReferenceWidget() { *alive_ = false; }

// ---- column type -----------------------------------------------------------------------------------------------

ExercisesEditorDynamicColumn::ExercisesEditorDynamicColumn(
    std::function<ExportedExerciseDependencies()> dependencies,
    std::function<std::shared_ptr<const ExercisesEditorLocalizations>()> texts)
    : DynamicArtifactForReferenceColumnType("exercises_editor", "container", "container"),
      dependencies_(std::move(dependencies)),
      texts_(std::move(texts)) {}

std::string ExercisesEditorDynamicColumn::artifactDisplayName() const { return texts_()->exercise(); }

std::optional<core::IconData> ExercisesEditorDynamicColumn::icon() const {
  return core::IconData{kExerciseIcon, core::kOutlinedSymbolsFont, std::nullopt};
}

Gtk::Widget* ExercisesEditorDynamicColumn::builder(const core::DMContainerMetadata& metadata,
                                                   const core::ArtifactCellMetadata&) {
  bool isStatic = false;
  if (metadata.metadata) {
    auto it = metadata.metadata->find("static_version");
    if (it != metadata.metadata->end() && it->second.is_boolean()) isStatic = it->second.get<bool>();
  }
  return new ExportedExerciseReferenceWidget(dependencies_(), metadata.artifactCoordinateId,
                                             Size{metadata.size.width, metadata.size.height}, isStatic);
}

}  // namespace veltra::exercises_editor
