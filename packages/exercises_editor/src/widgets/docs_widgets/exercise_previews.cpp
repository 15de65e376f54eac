#include "veltra/exercises_editor/exercise_previews.h"

#include <gtkmm/cssprovider.h>

#include <cairo.h>
#include <pango/pangocairo.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/models/icon_data.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/ex_editor_home.h"
#include "veltra/exercises_editor/exercises_editor_service.h"
#include "veltra/exercises_editor/painters.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::exercises_editor {

using platform::ui::connectHandler;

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

// The message centred in the space at font size 10 inside a padding of 2, shrunk until it fits.
void drawTooSmall(cairo_t* c, const std::string& text, int w, int h) {
  const double room = std::max(1, w - 4), roomHigh = std::max(1, h - 4);
  PangoLayout* layout = pango_cairo_create_layout(c);
  pango_layout_set_text(layout, text.c_str(), -1);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_absolute_size(font, 10 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  const double shrink = std::min({1.0, room / std::max(1, tw), roomHigh / std::max(1, th)});
  cairo_save(c);
  cairo_translate(c, (w - tw * shrink) / 2, (h - th * shrink) / 2);
  cairo_scale(c, shrink, shrink);
  pango_cairo_show_layout(c, layout);
  cairo_restore(c);
  g_object_unref(layout);
}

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
                                           int height, std::shared_ptr<const ExercisesEditorLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), bloc_(std::move(bloc)), exerciseId_(exerciseId), width_(width),
      height_(height), content_(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_name("ex_static_exercise");
  set_size_request(width, height);
  heightLabel_.set_angle(90);
  heightLabel_.set_size_request(static_cast<int>(kLabelBand), -1);
  heightLabel_.set_name("ex_static_height");
  content_.pack_start(heightLabel_, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  widthLabel_.set_size_request(-1, static_cast<int>(kLabelBand));
  widthLabel_.set_name("ex_static_width");
  column->pack_start(widthLabel_, Gtk::PACK_SHRINK);
  picture_.set_halign(Gtk::ALIGN_CENTER);
  picture_.set_valign(Gtk::ALIGN_CENTER);
  picture_.signal_draw().connect(sigc::mem_fun(*this, &StaticExerciseWidget::onDraw), false);
  column->pack_start(picture_, Gtk::PACK_EXPAND_WIDGET);
  content_.pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
  if (!texts) texts = lookupExercisesEditorLocalizations(core::Locale("en", "GB"));
  message_.set_name("ex_static_too_small");
  message_.set_text(texts->availableSpaceTooSmall());
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_line_wrap(true);
  message_.set_margin_start(2);
  message_.set_margin_end(2);
  message_.set_margin_top(2);
  message_.set_margin_bottom(2);
  message_.set_no_show_all(true);
  pack_start(message_, Gtk::PACK_EXPAND_WIDGET);
  for (auto* label : {&widthLabel_, &heightLabel_, &message_}) {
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
  message_.set_visible(fit_->tooSmall());
  content_.set_visible(!fit_->tooSmall());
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
                                               int height, std::shared_ptr<const ExercisesEditorLocalizations> texts)
    : bloc_(std::move(bloc)),
      exerciseId_(exerciseId),
      texts_(texts ? std::move(texts) : lookupExercisesEditorLocalizations(core::Locale("en", "GB"))) {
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
  // A widget destroyed by its container has already dropped its tick callbacks.
  if (tick_ && gobj()) remove_tick_callback(tick_);
}

bool AnimatedExerciseWidget::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Exercise* found = exerciseIn(bloc_->state(), exerciseId_);
  if (!found) return true;
  Exercise x = *found;
  const int w = get_allocated_width(), h = get_allocated_height();
  const StaticPreviewFit fit = staticPreviewFit(x.shape.pos, Size{static_cast<double>(w), static_cast<double>(h)});
  if (fit.tooSmall()) {
    drawTooSmall(cr->cobj(), texts_->availableSpaceTooSmall(), w, h);
    shownMessage_ = texts_->availableSpaceTooSmall();
    return true;
  }
  shownMessage_.clear();
  if (!x.shape.backgroundColorHex) x.shape.backgroundColorHex = kPitchGreen;
  // numFrames counts the recorded steps; each goes from its frame to the next.
  const int steps = std::max(1, x.numFrames);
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
  shownFrame_ = x.currentFrame;
  shownProgress_ = t;
  return true;
}

Gtk::Widget* exerciseWidgetIndividual(std::shared_ptr<ExEditorBloc> bloc, Tsid exerciseId, bool isStatic, int width,
                                      int height, std::shared_ptr<const ExercisesEditorLocalizations> texts) {
  if (isStatic)
    return Gtk::make_managed<StaticExerciseWidget>(std::move(bloc), exerciseId, width, height, std::move(texts));
  return Gtk::make_managed<AnimatedExerciseWidget>(std::move(bloc), exerciseId, width, height, std::move(texts));
}

// ---- referenced exercise ---------------------------------------------------------------------------------------

Size previewSize(Size given) {
  return Size{std::isfinite(given.width) ? given.width : 300, std::isfinite(given.height) ? given.height : 300};
}

namespace {

Future<void> findAndShow(std::shared_ptr<bool> alive, ExportedExerciseDependencies deps, Tsid coordinateId,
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
}

}  // namespace

ExportedExerciseReferenceWidget::ExportedExerciseReferenceWidget(ExportedExerciseDependencies dependencies,
                                                                 Tsid coordinateId, Size size, bool isStatic,
                                                                 std::function<void(bool)> onUpdate,
                                                                 std::optional<bool> initialStatic,
                                                                 std::shared_ptr<const ExercisesEditorLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      still_(isStatic),
      onUpdate_(std::move(onUpdate)),
      initialStatic_(initialStatic),
      texts_(texts ? std::move(texts) : lookupExercisesEditorLocalizations(core::Locale("en", "GB"))) {
  set_name("ex_exported_exercise");
  const Size shownSize = previewSize(size);
  set_size_request(static_cast<int>(shownSize.width), static_cast<int>(shownSize.height));
  auto alive = alive_;
  findAndShow(alive, dependencies, coordinateId, [this, alive, dependencies, shownSize](std::optional<Exercise> x) {
    if (!*alive) return;
    exercise_ = std::move(x);
    looked_ = true;
    if (exercise_) present(dependencies, shownSize);
  }).ignore();
}

void ExportedExerciseReferenceWidget::present(ExportedExerciseDependencies deps, Size size) {
  deps_ = std::move(deps);
  size_ = size;
  // An exercise without animation frames has only its still picture.
  const bool staticOnly = exercise_->isStatic;
  if (onUpdate_) {
    still_ = staticOnly || initialStatic_.value_or(false);
    size_.height = std::max(0.0, size_.height - StaticAnimatedToggle::kHeight);
    auto alive = alive_;
    toggle_ = Gtk::make_managed<StaticAnimatedToggle>(!staticOnly, still_, [this, alive](bool chosen) {
      if (!*alive) return;
      still_ = chosen;
      showVersion();
      onUpdate_(still_);
    }, texts_);
    pack_start(*toggle_, Gtk::PACK_SHRINK);
    toggle_->show_all();
  }
  still_ = still_ || staticOnly;
  showVersion();
}

void ExportedExerciseReferenceWidget::showVersion() {
  if (content_) remove(*content_);
  const Tsid id = exercise_->id;
  const bool still = still_;
  const Size size = size_;
  auto texts = texts_;
  // Deleted projects and exercises are not shown, so the project is read as it is now.
  auto* provider = Gtk::make_managed<ExEditorBlocProvider>(
      deps_.bloc, ExEditorBlocProvider::Options{exercise_->exEditorId, false, false},
      [id, still, size, texts](std::shared_ptr<ExEditorBloc> bloc) {
        return exerciseWidgetIndividual(std::move(bloc), id, still, static_cast<int>(size.width),
                                        static_cast<int>(size.height), texts);
      });
  content_ = provider;
  pack_start(*provider, Gtk::PACK_EXPAND_WIDGET);
  provider->show();
}

StaticAnimatedToggle::StaticAnimatedToggle(bool animatedEnabled, bool initialStatic,
                                           std::function<void(bool)> onChanged,
                                           std::shared_ptr<const ExercisesEditorLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      animatedEnabled_(animatedEnabled),
      selected_(initialStatic),
      onChanged_(std::move(onChanged)) {
  set_name("ex_static_animated_toggle");
  set_size_request(-1, kHeight);
  set_halign(Gtk::ALIGN_CENTER);
  static_.set_label(texts->staticOption());
  static_.set_name("ex_toggle_static");
  animated_.set_label(texts->animatedOption());
  animated_.set_name("ex_toggle_animated");
  for (Gtk::Button* b : {&static_, &animated_}) {
    b->set_size_request(108, -1);
    b->set_can_focus(false);
    pack_start(*b, Gtk::PACK_SHRINK);
  }
  connectHandler(static_.signal_clicked(), [this] { press(true); });
  connectHandler(animated_.signal_clicked(), [this] { press(false); });
  mark();
}

void StaticAnimatedToggle::press(bool chooseStatic) {
  if (!chooseStatic && !animatedEnabled_) return;
  selected_ = chooseStatic;
  mark();
  if (onChanged_) onChanged_(chooseStatic);
}

void StaticAnimatedToggle::mark() {
  // The chosen option is filled white; the animated one looks disabled when it cannot be chosen.
  auto style = [](Gtk::Button& b, bool chosen, bool enabled) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(std::string("* { background-image: none; background-color: ") +
                        (chosen ? "#ffffff" : "transparent") + "; color: " + (enabled ? "#1b1b1f" : "#9e9e9e") + "; }");
    b.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  };
  style(static_, selected_, true);
  style(animated_, !selected_, animatedEnabled_);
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
                                             Size{metadata.size.width, metadata.size.height}, isStatic, {},
                                             std::nullopt, texts_());
}

Gtk::Widget* ExercisesEditorDynamicColumn::previewBuilder(Tsid coordinateId,
                                                          const std::optional<core::ArtifactCellMetadata>& cell) {
  constexpr double kPreviewHeight = 214;
  bool isStatic = false;
  if (cell) {
    auto it = cell->find("static_version");
    if (it != cell->end())
      if (const bool* b = std::any_cast<bool>(&it->second)) isStatic = *b;
  }
  auto* exercise = Gtk::make_managed<ExportedExerciseReferenceWidget>(
      dependencies_(), coordinateId, Size{300, kPreviewHeight}, isStatic, std::function<void(bool)>{}, std::nullopt,
      texts_());
  return new core::ArtifactPreviewWidget(exercise, {});
}

Gtk::Widget* ExercisesEditorDynamicColumn::selectableItemBuilder(const core::ArtifactMetadata& metadata) {
  // The card's switch chooses which version the cell will show.
  auto* exercise = Gtk::make_managed<ExportedExerciseReferenceWidget>(
      dependencies_(), metadata.artifactCoordinateId(),
      Size{static_cast<double>(core::SelectableItemBuilder::kWidth) - 20, 160 + StaticAnimatedToggle::kHeight}, false,
      [](bool) {}, std::nullopt, texts_());
  return new core::SelectableItemBuilder(metadata.name(), metadata.creationDate(), false, exercise);
}

namespace {

constexpr std::uint32_t kFootballIcon = 0xEA2F;

platform::logging::Logger& columnLogger() {
  static platform::logging::Logger logger("ExercisesEditorDynamicColumn");
  return logger;
}

Future<std::vector<core::ArtifactMetadata>> projectItemsSteps(std::shared_ptr<ExEditorServicePrivate> service,
                                                              Tsid projectCoordinateId) {
  std::vector<core::ArtifactMetadata> out;
  const auto exercises = co_await service->readExercisesByProjectCoordinateId(projectCoordinateId);
  for (const auto& x : exercises) {
    const auto coordinate = co_await service->getExerciseCoordinateIdByArtifactId(x.id);
    if (!coordinate) {
      columnLogger().severe("Unable to load exercise coordinate with id " + x.id.toDecimal());
      continue;
    }
    out.emplace_back(coordinate->id, x.name, "exercises_editor",
                     core::IconData{kExerciseIcon, core::kOutlinedSymbolsFont, std::nullopt}, x.ownerId,
                     coordinate->creationDate);
  }
  co_return out;
}

Future<std::vector<core::ArtifactMetadata>> allItemsSteps(std::shared_ptr<ExEditorServicePrivate> service) {
  std::vector<core::ArtifactMetadata> out;
  const auto projects = co_await service->getAllArtifactsCategoryByArtifactsIds();
  for (const auto& project : projects) {
    try {
      auto items = co_await projectItemsSteps(service, project.id);
      for (auto& item : items) out.push_back(std::move(item));
    } catch (const ExerciseAccessDeniedException&) {
      // Projects the user may not view offer nothing to pick.
    }
  }
  co_return out;
}

}  // namespace

Gtk::Widget* ExercisesEditorDynamicColumn::artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>&,
                                                               core::ArtifactCreatedCallback) {
  auto* box = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_name("exercises_column_placeholder");
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kFootballIcon), 24), false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(texts_()->addExercise()), false, false);
  return box;
}

Future<std::vector<core::ArtifactsCategory>> ExercisesEditorDynamicColumn::categories() {
  return dependencies_().bloc.service->getAllArtifactsCategoryByArtifactsIds();
}

Future<std::vector<std::string>> ExercisesEditorDynamicColumn::artifactsCategories() {
  return categories().then([](std::vector<core::ArtifactsCategory> all) {
    std::vector<std::string> names;
    for (const auto& c : all) names.push_back(c.name);
    return names;
  });
}

Future<std::vector<core::ArtifactMetadata>> ExercisesEditorDynamicColumn::artifactsCategoryItems() {
  return allItemsSteps(dependencies_().bloc.service);
}

Future<std::vector<core::ArtifactMetadata>> ExercisesEditorDynamicColumn::categoryItems(
    std::optional<Tsid> projectCoordinateId) {
  if (!projectCoordinateId) {
    columnLogger().severe("Project coordinate id is null while trying to load presentation saves");
    return Future<std::vector<core::ArtifactMetadata>>::value({});
  }
  return projectItemsSteps(dependencies_().bloc.service, *projectCoordinateId);
}

}  // namespace veltra::exercises_editor
