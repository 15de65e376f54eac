#include "veltra/exercises_editor/exercise_previews.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>

#include <cairo.h>
#include <pango/pangocairo.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <limits>

#include <sigc++/adaptors/track_obj.h>

#include "veltra/core/shared/utils/display_texts.h"
#include <cmath>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/models/icon_data.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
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
    auto size = Pango::Attribute::create_attr_size_absolute(10 * PANGO_SCALE);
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
  paintStillPreview(c, *exercise_, Size{fit_->width, fit_->height}, fit_->scale);
  cairo_restore(c);
  ++paints_;
  return true;
}

// ---- animated picture ------------------------------------------------------------------------------------------

AnimatedPreviewLayout animatedPreviewLayout(Rect shape, Size space, bool staticVersion, bool duringStep) {
  AnimatedPreviewLayout l;
  l.metresWide = shape.width() * kFieldWidthMetres;
  l.metresHigh = shape.height() * kFieldHeightMetres;
  const double r = l.metresWide / l.metresHigh;
  const bool band = staticVersion && !duringStep;
  const double aw = std::max(1.0, space.width - kLabelBand);
  const double ah0 = std::max(1.0, band ? space.height - kLabelBand : space.height);
  const double w0 = aw / r <= ah0 ? aw : ah0 * r;
  auto scaleOf = [&](double w) {
    const double s = w / l.metresWide / 5;
    return std::isfinite(s) ? std::clamp(s, 0.0, 1.0) : 0.0;
  };
  l.bar = std::clamp(30 * scaleOf(w0), 15.0, 30.0);
  const double ah = std::max(1.0, band ? space.height - kLabelBand : space.height - 2 * l.bar);
  l.width = aw;
  l.height = aw / r;
  if (!(l.height <= ah)) {
    l.width = r * ah;
    l.height = ah;
  }
  l.scale = scaleOf(l.width);
  return l;
}

double AnimatedPreviewLayout::playWidth() const { return std::clamp(40 * scale, 20.0, 40.0); }
double AnimatedPreviewLayout::playIconWidth() const { return std::clamp(30 * scale, 15.0, 30.0); }
double AnimatedPreviewLayout::frameButtonWidth() const { return std::clamp(50 * scale, 25.0, 50.0); }
double AnimatedPreviewLayout::frameNumberSize() const { return std::clamp(14 * scale, 8.0, 14.0); }

namespace {

constexpr std::uint32_t kBarGrey = 0xFFD2D2D2;
constexpr std::uint32_t kChosenFrame = 0xFFD19424;
constexpr std::uint32_t kPauseGlyph = 0xE034;

std::string hexOf(std::uint32_t argb) {
  char out[8];
  std::snprintf(out, sizeof out, "#%06x", argb & 0xFFFFFF);
  return out;
}

// The bar buttons: a flat fill, padding 2 and only the given corners rounded; no theme minimum size.
void styleBarButton(Gtk::Button& b, std::uint32_t fill, double radius, bool top) {
  char corners[96];
  if (top)
    std::snprintf(corners, sizeof corners, "%.2fpx %.2fpx 0 0", radius, radius);
  else
    std::snprintf(corners, sizeof corners, "0 0 %.2fpx %.2fpx", radius, radius);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("* { background-image: none; background-color: " + hexOf(fill) +
                      "; border: 1px solid rgba(0,0,0,0.12); box-shadow: none; padding: 2px; min-width: 0; "
                      "min-height: 0; border-radius: " + corners + "; }");
  b.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  b.set_relief(Gtk::RELIEF_NORMAL);
  b.set_can_focus(false);
}

Gtk::Label* metresLabel(double metres) {
  auto* label = Gtk::make_managed<Gtk::Label>(formatMeasurement(metres - 8) + "m");
  Pango::AttrList attrs;
  auto size = Pango::Attribute::create_attr_size_absolute(10 * PANGO_SCALE);
  attrs.insert(size);
  label->set_attributes(attrs);
  return label;
}

}  // namespace

AnimatedExerciseWidget::AnimatedExerciseWidget(std::shared_ptr<ExEditorBloc> bloc, Tsid exerciseId, int width,
                                               int height, std::shared_ptr<const ExercisesEditorLocalizations> texts,
                                               bool staticVersion, bool previewMode)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      bloc_(std::move(bloc)),
      exerciseId_(exerciseId),
      spaceWidth_(width),
      spaceHeight_(height),
      staticVersion_(staticVersion),
      previewMode_(previewMode),
      texts_(texts ? std::move(texts) : lookupExercisesEditorLocalizations(core::Locale("en", "GB"))) {
  set_name("ex_animated_exercise");
  set_size_request(width, height);
  clock_ = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  onState();
  auto alive = alive_;
  subscription_ = bloc_->stream().listen([this, alive](ExEditorState) {
    if (*alive) onState();
  });
}

AnimatedExerciseWidget::~AnimatedExerciseWidget() {
  *alive_ = false;
  subscription_.cancel().ignore();
  if (tick_) clock_->removeTick(tick_);
}

Gtk::Button* AnimatedExerciseWidget::frameButton(int frame) const {
  return frame >= 1 && frame <= static_cast<int>(frames_.size()) ? frames_[frame - 1] : nullptr;
}

const Exercise* AnimatedExerciseWidget::shownExercise() const { return exercise_ ? &*exercise_ : nullptr; }

void AnimatedExerciseWidget::onState() {
  const Exercise* found = exerciseIn(bloc_->state(), exerciseId_);
  if (found) {
    exercise_ = *found;
    // The still version is the picture of the first step.
    if (staticVersion_) exercise_->currentFrame = 2;
  } else {
    exercise_.reset();
  }
  rebuild();
}

void AnimatedExerciseWidget::startPlaying() {
  playing_ = true;
  step_ = 0;
  progress_ = 0;
  stepStartedUs_ = clock_->nowUs();
  if (!tick_) startTicking();
  rebuild();
}

void AnimatedExerciseWidget::startTicking() {
  auto alive = alive_;
  tick_ = clock_->addTick([this, alive](std::int64_t now) {
    if (!*alive) return false;
    onTick(now);
    if (!duringStep_) tick_ = 0;
    return duringStep_;
  });
}

void AnimatedExerciseWidget::onTick(std::int64_t nowUs) {
  if (!playing_ || !exercise_) {
    duringStep_ = false;
    return;
  }
  const int c = exercise_->currentFrame;
  progress_ = std::clamp(static_cast<double>(nowUs - stepStartedUs_) / (kStepSeconds * 1e6), 0.0, 1.0);
  if (progress_ >= 1 && step_ < c - 1) {
    // The next step starts where this one ended; after the last the shown frame stays.
    ++step_;
    stepStartedUs_ = nowUs;
    progress_ = 0;
    const bool stepping = step_ < c - 1;
    if (stepping != duringStep_) {
      rebuild();
      return;
    }
  }
  if (area_) area_->queue_draw();
}

void AnimatedExerciseWidget::rebuild() {
  if (content_) {
    remove(*content_);
    delete content_;
    content_ = nullptr;
  }
  play_ = pause_ = nullptr;
  frames_.clear();
  area_ = nullptr;
  widthLabel_ = heightLabel_ = nullptr;
  layout_.reset();
  const Exercise* x = shownExercise();
  if (!x) return;
  const int c = x->currentFrame;
  duringStep_ = playing_ && step_ < c - 1;
  // A state that arrived during a step keeps it playing.
  if (duringStep_ && !tick_) startTicking();
  const AnimatedPreviewLayout l =
      animatedPreviewLayout(x->shape.pos, Size{static_cast<double>(spaceWidth_), static_cast<double>(spaceHeight_)},
                            staticVersion_, duringStep_);
  layout_ = l;
  if (l.tooSmall()) {
    auto* message = new Gtk::Label(texts_->availableSpaceTooSmall());
    message->set_name("ex_animated_too_small");
    message->set_justify(Gtk::JUSTIFY_CENTER);
    message->set_line_wrap(true);
    message->set_ellipsize(Pango::ELLIPSIZE_END);
    message->set_max_width_chars(1);
    message->set_margin_start(2);
    message->set_margin_end(2);
    message->set_margin_top(2);
    message->set_margin_bottom(2);
    Pango::AttrList attrs;
    auto size = Pango::Attribute::create_attr_size_absolute(10 * PANGO_SCALE);
    attrs.insert(size);
    message->set_attributes(attrs);
    message->set_halign(Gtk::ALIGN_CENTER);
    message->set_valign(Gtk::ALIGN_CENTER);
    content_ = message;
    shownMessage_ = texts_->availableSpaceTooSmall();
    shownFrame_ = 0;
    pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
    content_->show_all();
    return;
  }
  shownMessage_.clear();
  const bool band = staticVersion_ && !duringStep_;
  const int w = static_cast<int>(std::round(l.width)), h = static_cast<int>(std::round(l.height));
  const int bar = static_cast<int>(std::round(l.bar));

  auto* row = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_halign(Gtk::ALIGN_CENTER);
  row->set_valign(Gtk::ALIGN_CENTER);
  heightLabel_ = metresLabel(l.metresHigh);
  heightLabel_->set_name("ex_animated_height");
  heightLabel_->set_angle(90);
  heightLabel_->set_size_request(static_cast<int>(kLabelBand), -1);
  row->pack_start(*heightLabel_, Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_size_request(w, -1);
  column->set_halign(Gtk::ALIGN_END);
  widthLabel_ = metresLabel(l.metresWide);
  widthLabel_->set_name("ex_animated_width");
  if (band) {
    widthLabel_->set_size_request(w, static_cast<int>(kLabelBand));
    column->pack_start(*widthLabel_, Gtk::PACK_SHRINK);
  } else {
    auto* top = Gtk::make_managed<Gtk::Overlay>();
    top->set_size_request(w, bar);
    top->add(*widthLabel_);
    auto* button = Gtk::make_managed<Gtk::Button>();
    const int bw = static_cast<int>(std::round(l.playWidth()));
    button->set_size_request(bw, bar);
    button->set_halign(Gtk::ALIGN_END);
    button->set_valign(Gtk::ALIGN_FILL);
    const int icon = static_cast<int>(std::round(l.playIconWidth()));
    auto alive = alive_;
    if (duringStep_) {
      button->set_name("ex_animated_pause");
      styleBarButton(*button, kChosenFrame, l.cornerRadius(), true);
      button->add(*Gtk::make_managed<core::IconLabel>(kPauseGlyph, icon, core::Color(0xFFFFFFFF)));
      connectHandler(button->signal_clicked(), [this, alive] {
        // Rebuilt once the press is over: the button goes with the bar.
        Glib::signal_idle().connect_once([this, alive] {
          if (!*alive) return;
          // The step's clock is left as it is; play starts again from frame 1.
          playing_ = false;
          rebuild();
        });
      });
      pause_ = button;
    } else {
      button->set_name("ex_animated_play");
      styleBarButton(*button, kBarGrey, l.cornerRadius(), true);
      Gtk::Widget* picture = nullptr;
      try {
        picture = core::ColoredSvg::fromAsset("assets/icons/collection-play-fill.svg", core::Color(0xFFFFFFFF), icon,
                                              icon, std::string("exercises_editor"));
      } catch (const std::exception&) {
        // Without its picture (an incomplete install) the button keeps the play glyph.
        picture = Gtk::make_managed<core::IconLabel>(0xE037, icon, core::Color(0xFFFFFFFF));
      }
      button->add(*picture);
      button->set_sensitive(!(previewMode_ && c == 1));
      connectHandler(button->signal_clicked(), [this, alive] {
        if (!*alive || !exercise_) return;
        if (exercise_->currentFrame == 1) {
          try {
            core::FloatingSnackBar::showWithType(*this, texts_->firstFrameWithoutMovement(), core::SnackBarType::error);
          } catch (const std::logic_error&) {
            core::FloatingSnackBar::showWithTypeGlobal(texts_->firstFrameWithoutMovement());
          }
          return;
        }
        Glib::signal_idle().connect_once([this, alive] {
          if (*alive) startPlaying();
        });
      });
      play_ = button;
    }
    top->add_overlay(*button);
    column->pack_start(*top, Gtk::PACK_SHRINK);
  }

  area_ = Gtk::make_managed<Gtk::DrawingArea>();
  area_->set_name("ex_animated_area");
  area_->set_size_request(w, h);
  area_->signal_draw().connect(sigc::mem_fun(*this, &AnimatedExerciseWidget::onDraw), false);
  column->pack_start(*area_, Gtk::PACK_SHRINK);

  if (duringStep_) {
    auto* empty = Gtk::make_managed<Gtk::Box>();
    empty->set_size_request(w, bar);
    column->pack_start(*empty, Gtk::PACK_SHRINK);
  } else if (!band) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    scroller->set_size_request(w, bar);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    const int fw = static_cast<int>(std::round(l.frameButtonWidth()));
    const Tsid id = x->id;
    auto bloc = bloc_;
    for (int n = 1; n <= x->numFrames; ++n) {
      auto* button = Gtk::make_managed<Gtk::Button>();
      button->set_name("ex_animated_frame:" + std::to_string(n));
      button->set_size_request(fw, bar);
      styleBarButton(*button, n == c ? kChosenFrame : kBarGrey, l.cornerRadius(), false);
      auto* number = Gtk::make_managed<Gtk::Label>(std::to_string(n));
      Pango::AttrList attrs;
      auto size = Pango::Attribute::create_attr_size_absolute(static_cast<int>(l.frameNumberSize() * PANGO_SCALE));
      attrs.insert(size);
      number->set_attributes(attrs);
      button->add(*number);
      connectHandler(button->signal_clicked(), [bloc, id, n] {
        if (!bloc->isClosed()) bloc->add<ChangeFrame>(id, n);
      });
      buttons->pack_start(*button, Gtk::PACK_SHRINK);
      frames_.push_back(button);
    }
    scroller->add(*buttons);
    column->pack_start(*scroller, Gtk::PACK_SHRINK);
  }
  row->pack_start(*column, Gtk::PACK_SHRINK);
  content_ = row;
  pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
  content_->show_all();
}

bool AnimatedExerciseWidget::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Exercise* x = shownExercise();
  if (!x || !layout_ || !area_) return true;
  const Size size{static_cast<double>(area_->get_allocated_width()), static_cast<double>(area_->get_allocated_height())};
  if (duringStep_) {
    paintPreviewStep(cr->cobj(), *x, step_, progress_, size, layout_->scale);
    shownFrame_ = step_ + 1;
    shownProgress_ = progress_;
  } else {
    paintPreviewFrame(cr->cobj(), *x, x->currentFrame, size, layout_->scale);
    shownFrame_ = x->currentFrame;
    shownProgress_ = 0;
  }
  return true;
}

Gtk::Widget* exerciseWidgetIndividual(std::shared_ptr<ExEditorBloc> bloc, Tsid exerciseId, bool isStatic, int width,
                                      int height, std::shared_ptr<const ExercisesEditorLocalizations> texts,
                                      bool staticVersion, bool previewMode) {
  if (isStatic)
    return Gtk::make_managed<StaticExerciseWidget>(std::move(bloc), exerciseId, width, height, std::move(texts));
  return Gtk::make_managed<AnimatedExerciseWidget>(std::move(bloc), exerciseId, width, height, std::move(texts),
                                                   staticVersion, previewMode);
}

// ---- referenced exercise ---------------------------------------------------------------------------------------

Size previewSize(Size given) {
  return Size{std::isfinite(given.width) ? given.width : 300, std::isfinite(given.height) ? given.height : 300};
}

Size fittedExerciseSize(Rect shape, Size space, bool withSwitch) {
  double w = space.width;
  double h = std::max(0.0, withSwitch ? space.height - StaticAnimatedToggle::kHeight : space.height);
  const double ratio = (shape.width() * kFieldWidthMetres) / (shape.height() * kFieldHeightMetres);
  // A flat or empty area keeps the space as it is.
  if (!std::isfinite(ratio) || ratio <= 0 || h <= 0) return Size{w, h};
  if (w / h > ratio) {
    w = ratio * h;
  } else {
    h = w / ratio;
  }
  return Size{w, h};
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
                                                                 std::shared_ptr<const ExercisesEditorLocalizations> texts,
                                                                 bool previewMode)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      given_(size),
      still_(isStatic),
      previewMode_(previewMode),
      onUpdate_(std::move(onUpdate)),
      initialStatic_(initialStatic),
      texts_(texts ? std::move(texts) : lookupExercisesEditorLocalizations(core::Locale("en", "GB"))) {
  set_name("ex_exported_exercise");
  // A bounded size is kept; an unbounded side follows the allocation, fitted again when it changes.
  set_size_request(std::isfinite(size.width) ? static_cast<int>(size.width) : -1,
                   std::isfinite(size.height) ? static_cast<int>(size.height) : -1);
  connectHandler(signal_size_allocate(), [this](Gtk::Allocation&) {
    if (!exercise_ || refitting_) return;
    const Size now = space();
    const Size was = fittedExerciseSize(exercise_->shape.pos, now, static_cast<bool>(onUpdate_));
    if (std::abs(was.width - size_.width) < 1 && std::abs(was.height - size_.height) < 1) return;
    refitting_ = true;
    auto alive = alive_;
    // Not from inside the allocation: the exercise is laid out again once it is over.
    Glib::signal_idle().connect_once([this, alive] {
      if (!*alive) return;
      refitting_ = false;
      fit();
    });
  });
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->set_size_request(24, 24);
  spinner->start();
  content_ = spinner;
  pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
  spinner->show();
  auto alive = alive_;
  findAndShow(alive, dependencies, coordinateId, [this, alive, dependencies](std::optional<Exercise> x) {
    if (!*alive) return;
    exercise_ = std::move(x);
    looked_ = true;
    if (content_) {
      remove(*content_);
      content_ = nullptr;
    }
    if (exercise_) present(dependencies);
  }).ignore();
}

Size ExportedExerciseReferenceWidget::space() const {
  const Size fallback = previewSize(given_);
  const int w = get_allocated_width(), h = get_allocated_height();
  // Before the first allocation GTK reports 1 x 1.
  const bool allocated = w > 1 && h > 1;
  return Size{std::isfinite(given_.width) ? given_.width : allocated ? w : fallback.width,
              std::isfinite(given_.height) ? given_.height : allocated ? h : fallback.height};
}

void ExportedExerciseReferenceWidget::get_preferred_width_vfunc(int& minimum, int& natural) const {
  if (std::isfinite(given_.width)) return Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  minimum = 0;
  natural = static_cast<int>(previewSize(given_).width);
}

void ExportedExerciseReferenceWidget::get_preferred_height_vfunc(int& minimum, int& natural) const {
  if (std::isfinite(given_.height)) return Gtk::Box::get_preferred_height_vfunc(minimum, natural);
  minimum = 0;
  natural = static_cast<int>(previewSize(given_).height);
}

void ExportedExerciseReferenceWidget::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void ExportedExerciseReferenceWidget::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void ExportedExerciseReferenceWidget::fit() {
  if (!exercise_) return;
  size_ = fittedExerciseSize(exercise_->shape.pos, space(), static_cast<bool>(onUpdate_));
  showVersion();
}

void ExportedExerciseReferenceWidget::present(ExportedExerciseDependencies deps) {
  deps_ = std::move(deps);
  // An exercise without animation frames has only its still picture.
  const bool staticOnly = exercise_->isStatic;
  size_ = fittedExerciseSize(exercise_->shape.pos, space(), static_cast<bool>(onUpdate_));
  if (onUpdate_) {
    still_ = staticOnly || initialStatic_.value_or(false);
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
  const bool staticOnly = exercise_->isStatic, still = still_, preview = previewMode_;
  const Size size = size_;
  auto texts = texts_;
  // Deleted projects and exercises are not shown, so the project is read as it is now.
  auto* provider = Gtk::make_managed<ExEditorBlocProvider>(
      deps_.bloc, ExEditorBlocProvider::Options{exercise_->exEditorId, false, false},
      [id, staticOnly, still, preview, size, texts](std::shared_ptr<ExEditorBloc> bloc) {
        return exerciseWidgetIndividual(std::move(bloc), id, staticOnly, static_cast<int>(size.width),
                                        static_cast<int>(size.height), texts, still, preview);
      });
  content_ = provider;
  // Centred in the space at the fitted size (the provider builds its child once it has a size).
  provider->set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
  provider->set_halign(Gtk::ALIGN_CENTER);
  provider->set_valign(Gtk::ALIGN_CENTER);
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

Gtk::Widget* ExercisesEditorDynamicColumn::previewBuilder(Tsid coordinateId, const core::ArtifactPreviewData& details,
                                                          const std::optional<core::ArtifactCellMetadata>& cell) {
  constexpr double kPreviewHeight = 214;
  bool isStatic = false;
  if (cell) {
    auto it = cell->find("static_version");
    if (it != cell->end())
      if (const bool* b = std::any_cast<bool>(&it->second)) isStatic = *b;
    // The reference metadata the chosen card told.
    if (auto chosen = cell->find("metadata"); chosen != cell->end()) {
      if (const auto* map = std::any_cast<core::MetadataMap>(&chosen->second)) {
        if (auto v = map->find("static_version"); v != map->end() && v->second.is_boolean()) isStatic = v->second.get<bool>();
      }
    }
  }
  // As wide as the preview is, on a white box with a thin border.
  auto* exercise = Gtk::make_managed<ExportedExerciseReferenceWidget>(
      dependencies_(), coordinateId, Size{std::numeric_limits<double>::infinity(), kPreviewHeight}, isStatic,
      std::function<void(bool)>{}, std::nullopt, texts_(), true);
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_name("ex_exercise_preview_box");
  box->set_size_request(-1, static_cast<int>(kPreviewHeight));
  auto css = Gtk::CssProvider::create();
  css->load_from_data("* { background-color: #ffffff; border: 1px solid " +
                      core::cssColor(core::mainTheme().colorScheme.outlineVariant) + "; }");
  box->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  box->add(*exercise);
  return new core::ArtifactPreviewWidget(box, details);
}

core::ArtifactPreviewData ExercisesEditorDynamicColumn::itemDetails(const core::ArtifactMetadata& metadata) const {
  const auto texts = texts_();
  return {{texts->name(), metadata.name()},
          {texts->date(), core::formatDateShort(metadata.creationDate().value_or(core::currentDateTime()))}};
}

Gtk::Widget* ExercisesEditorDynamicColumn::selectableItemBuilder(const core::ArtifactMetadata& metadata,
                                                                 core::ArtifactItemSelected onSelected, bool isSelected) {
  // What the card tells: its stored metadata, else the animated version, then each choice of its switch.
  auto chosen = std::make_shared<core::MetadataMap>(metadata.metadata().value_or(core::MetadataMap{{"static_version", false}}));
  auto report = [onSelected = std::move(onSelected), chosen, details = itemDetails(metadata),
                 id = metadata.artifactCoordinateId()] {
    if (onSelected) onSelected(details, *chosen, id);
  };
  bool initialStatic = false;
  if (auto v = chosen->find("static_version"); v != chosen->end() && v->second.is_boolean()) initialStatic = v->second.get<bool>();
  auto* exercise = Gtk::make_managed<ExportedExerciseReferenceWidget>(
      dependencies_(), metadata.artifactCoordinateId(),
      Size{static_cast<double>(core::SelectableItemBuilder::kWidth) - 20, 160 + StaticAnimatedToggle::kHeight},
      initialStatic,
      [chosen, report](bool isStatic) {
        (*chosen)["static_version"] = isStatic;
        report();
      },
      initialStatic, texts_());
  auto* item = new core::SelectableItemBuilder(metadata.name(), metadata.creationDate().value_or(core::currentDateTime()),
                                               isSelected, exercise);
  item->setOnTap(report);
  if (isSelected) {
    // Shown selected, the card tells what it holds once, after its first frame, if it is still there.
    Glib::signal_idle().connect_once(sigc::track_obj(report, *item));
  }
  return item;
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
