#include "veltra/assets_manager/views/video_playback.h"

#include <cairomm/context.h>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "veltra/platform/video/smooth_video_progress.h"
#include "veltra/platform/video/video_view.h"

namespace veltra::assets_manager {

using platform::ui::connectHandler;

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::uint32_t kPlayGlyph = 0xE037;
constexpr std::uint32_t kPauseGlyph = 0xE034;
constexpr std::uint32_t kErrorGlyph = 0xE000;
constexpr int kGap = 8;
// The drag distance before a press becomes a drag.
constexpr double kDragSlop = 4;

const core::ColorScheme& scheme() { return core::mainTheme().colorScheme; }

void paintBackground(Gtk::Widget& widget, core::Color color) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { background-color: " + core::cssColor(color) + "; }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void paintText(Gtk::Widget& widget, core::Color color) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { color: " + core::cssColor(color) + "; }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, core::Color c) {
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

void roundedBar(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h) {
  if (w <= 0) return;
  double r = std::min(h / 2, w / 2);
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, M_PI / 2);
  cr->arc(x + r, y + r, r, M_PI / 2, 3 * M_PI / 2);
  cr->close_path();
  cr->fill();
}

// A rounded linear indicator across the width, vertically centred: a value, or a moving segment at `phase`.
void drawIndicator(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height, std::optional<double> value,
                   double phase, const VideoProgressColors& colors) {
  double h = VideoProgressBarWidget::kBarHeight;
  double y = (height - h) / 2;
  setSource(cr, colors.background);
  roundedBar(cr, 0, y, width, h);
  setSource(cr, colors.played);
  if (value) {
    roundedBar(cr, 0, y, width * std::clamp(*value, 0.0, 1.0), h);
  } else {
    double segment = width * 0.4;
    double start = (phase * 1.4 - 0.4) * width;
    double from = std::max(0.0, start), to = std::min<double>(width, start + segment);
    roundedBar(cr, from, y, to - from, h);
  }
}

Gtk::Label* timeLabel() {
  auto* label = core::styledText("", "label-medium");
  paintText(*label, scheme().onSecondaryContainer);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

Gtk::Button* iconButton(core::IconLabel*& icon, std::uint32_t glyph, bool outlined) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  icon = Gtk::manage(new core::IconLabel(
      outlined ? core::outlinedIcon(glyph) : core::IconData{glyph, core::kFilledSymbolsFont, std::nullopt}, 24));
  button->add(*icon);
  return button;
}

VideoProgressColors barColors() {
  return {scheme().primary, core::Color(0), core::withOpacityExt(scheme().onSurface, 0.12)};
}

}  // namespace

platform::async::Future<std::shared_ptr<VideoPlayer>> getVideoPlayerController(std::optional<std::string> path) {
  if (!path) throw UnableToLoadVideoException();
  gchar* absolute = g_canonicalize_filename(path->c_str(), nullptr);
  std::string full = absolute;
  g_free(absolute);
  co_return VideoPlayer::create(full);
}

// ---- progress bar ----

VideoProgressBarWidget::VideoProgressBarWidget(std::shared_ptr<VideoPlayer> controller, VideoProgressColors colors,
                                               std::shared_ptr<platform::ui::FrameClock> clock)
    : colors_(colors), area_(Gtk::manage(new Gtk::DrawingArea())) {
  area_->set_size_request(-1, kBarHeight + 2 * kPadding);
  area_->signal_draw().connect(sigc::mem_fun(*this, &VideoProgressBarWidget::draw));
  add(*area_);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  signal_button_press_event().connect(sigc::mem_fun(*this, &VideoProgressBarWidget::onPress), false);
  signal_motion_notify_event().connect(sigc::mem_fun(*this, &VideoProgressBarWidget::onMotion), false);
  signal_button_release_event().connect(sigc::mem_fun(*this, &VideoProgressBarWidget::onRelease), false);
  connectHandler(signal_realize(), [this] {
    get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
  });
  clock_ = clock ? std::move(clock) : platform::ui::widgetFrameClock(GTK_WIDGET(area_->gobj()));
  setController(std::move(controller));
}

VideoProgressBarWidget::~VideoProgressBarWidget() {
  tickIndeterminate(false);
  progress_.reset();
}

void VideoProgressBarWidget::setController(std::shared_ptr<VideoPlayer> controller) {
  controller_ = std::move(controller);
  auto source = controller_ ? platform::video::progressSourceOf(controller_) : platform::video::ProgressSource{
      [] { return platform::video::SmoothProgressIndicatorValue{}; }, [](std::function<void()>) { return 0ull; },
      [](std::uint64_t) {}};
  auto built = [this](milliseconds, microseconds) {
    tickIndeterminate(!shownValue());
    area_->queue_draw();
  };
  if (progress_) {
    progress_->setSource(std::move(source));
  } else {
    progress_ = std::make_unique<platform::video::SmoothVideoProgress>(clock_, std::move(source), built);
  }
  tickIndeterminate(!shownValue());
  area_->queue_draw();
}

std::optional<double> VideoProgressBarWidget::shownValue() const {
  if (!controller_ || !progress_) return std::nullopt;
  const auto& v = controller_->value();
  auto durationMs = std::chrono::duration_cast<milliseconds>(v.duration).count();
  if (!v.isInitialized || durationMs < 1) return std::nullopt;
  return std::clamp(double(progress_->position().count()) / double(durationMs), 0.0, 1.0);
}

void VideoProgressBarWidget::tickIndeterminate(bool on) {
  if (on == (indeterminateTick_ != 0)) return;
  if (!on) {
    clock_->removeTick(std::exchange(indeterminateTick_, 0));
    return;
  }
  indeterminateStartUs_ = -1;
  indeterminateTick_ = clock_->addTick([this](std::int64_t now) {
    if (indeterminateStartUs_ < 0) indeterminateStartUs_ = now;
    indeterminatePhase_ = std::fmod(double(now - indeterminateStartUs_) / 2'000'000.0, 1.0);
    area_->queue_draw();
    return true;
  });
}

bool VideoProgressBarWidget::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  drawIndicator(cr, area_->get_allocated_width(), area_->get_allocated_height(), shownValue(), indeterminatePhase_,
                colors_);
  return true;
}

void VideoProgressBarWidget::seekAt(double x) {
  int width = get_allocated_width();
  if (width <= 0) return;
  // Not clamped here: the player keeps the position within the video.
  double target = double(controller_->value().duration.count()) * (x / width);
  controller_->seekTo(microseconds(static_cast<std::int64_t>(std::llround(target)))).ignore();
}

bool VideoProgressBarWidget::onPress(GdkEventButton* event) {
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  if (!controller_ || !controller_->value().isInitialized) return true;
  pressed_ = true;
  dragging_ = false;
  pressX_ = event->x;
  seekAt(event->x);
  return true;
}

bool VideoProgressBarWidget::onMotion(GdkEventMotion* event) {
  if (!pressed_ || !controller_ || !controller_->value().isInitialized) return false;
  if (!dragging_ && std::abs(event->x - pressX_) > kDragSlop) {
    dragging_ = true;
    wasPlaying_ = controller_->value().isPlaying;
    if (wasPlaying_) controller_->pause();
  }
  if (dragging_) seekAt(event->x);
  return true;
}

bool VideoProgressBarWidget::onRelease(GdkEventButton* event) {
  if (event->button != 1 || !pressed_) return false;
  pressed_ = false;
  if (dragging_ && controller_ && controller_->value().isInitialized && wasPlaying_) controller_->play();
  dragging_ = false;
  return true;
}

// ---- control bars ----

namespace detail {

std::string formatDuration(microseconds d) {
  auto totalSeconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count();
  auto seconds = std::llabs(totalSeconds - 60 * minutes);
  auto two = [](long long n) {
    auto s = std::to_string(n);
    return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
  };
  return two(minutes) + ":" + two(seconds);
}

VideoControls::VideoControls(std::shared_ptr<VideoPlayer> controller, std::shared_ptr<platform::ui::FrameClock> clock)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kGap) {
  paintBackground(*this, scheme().surface);
  button_ = iconButton(icon_, kPlayGlyph, true);
  connectHandler(button_->signal_clicked(), [this] {
    if (!controller_) return;
    if (controller_->value().isPlaying) {
      controller_->pause();
    } else {
      controller_->play();
    }
  });
  time_ = timeLabel();
  bar_ = Gtk::manage(new VideoProgressBarWidget(nullptr, barColors(), std::move(clock)));
  bar_->set_valign(Gtk::ALIGN_CENTER);
  bar_->set_margin_end(kGap);
  pack_start(*button_, false, false);
  pack_start(*time_, false, false);
  pack_start(*bar_, true, true);
  setController(std::move(controller));
}

VideoControls::~VideoControls() {
  if (controller_ && listener_) controller_->removeListener(listener_);
}

void VideoControls::setController(std::shared_ptr<VideoPlayer> controller) {
  if (controller_ && listener_) controller_->removeListener(listener_);
  listener_ = 0;
  controller_ = std::move(controller);
  if (controller_) listener_ = controller_->addListener([this] { refresh(); });
  bar_->setController(controller_);
  refresh();
}

bool VideoControls::showsPause() const { return icon_->icon().codePoint == kPauseGlyph; }

std::string VideoControls::timeText() const { return time_->get_text(); }

void VideoControls::refresh() {
  bool playing = controller_ && controller_->value().isPlaying;
  icon_->setIcon(playing ? core::IconData{kPauseGlyph, core::kFilledSymbolsFont, std::nullopt}
                         : core::outlinedIcon(kPlayGlyph));
  microseconds position{0}, duration{0};
  if (controller_) {
    position = controller_->value().position;
    duration = controller_->value().duration;
  }
  time_->set_text(formatDuration(position) + " / " + formatDuration(duration));
}

LazyVideoControls::LazyVideoControls(microseconds duration, bool isLoading, std::function<void()> onPlay)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kGap), loading_(!isLoading), onPlay_(std::move(onPlay)) {
  paintBackground(*this, scheme().surface);
  button_ = iconButton(icon_, kPlayGlyph, true);
  // The icon and the spinner both stay in the button; only one shows.
  button_->remove();
  spinner_ = Gtk::manage(new Gtk::Spinner());
  spinner_->set_size_request(20, 20);
  auto* face = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  face->pack_start(*icon_, false, false);
  face->pack_start(*spinner_, false, false);
  icon_->set_no_show_all(true);
  spinner_->set_no_show_all(true);
  button_->add(*face);
  connectHandler(button_->signal_clicked(), [this] {
    if (!loading_ && onPlay_) onPlay_();
  });
  time_ = timeLabel();
  time_->set_text(formatDuration(microseconds(0)) + " / " + formatDuration(duration));
  auto* bar = Gtk::manage(new Gtk::DrawingArea());
  bar->set_size_request(-1, VideoProgressBarWidget::kBarHeight + 2 * VideoProgressBarWidget::kPadding);
  bar->set_valign(Gtk::ALIGN_CENTER);
  bar->set_margin_end(kGap);
  connectHandler(bar->signal_draw(), [bar](const Cairo::RefPtr<Cairo::Context>& cr) {
    drawIndicator(cr, bar->get_allocated_width(), bar->get_allocated_height(), 0.0, 0, barColors());
    return true;
  });
  pack_start(*button_, false, false);
  pack_start(*time_, false, false);
  pack_start(*bar, true, true);
  setLoading(isLoading);
}

void LazyVideoControls::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  icon_->set_visible(!loading);
  spinner_->set_visible(loading);
  if (loading) {
    spinner_->start();
  } else {
    spinner_->stop();
  }
  button_->set_sensitive(!loading);
}

std::string LazyVideoControls::timeText() const { return time_->get_text(); }

bool LazyVideoControls::showsSpinner() const { return spinner_->get_visible() && !icon_->get_visible(); }

}  // namespace detail

// ---- the widget ----

std::string unableToLoadVideoText(const AssetsManagerLocalizations& texts) {
  return texts.portuguese() ? "Não foi possível carregar o vídeo." : "Unable to load video.";
}

struct VideoWidget::Load {
  VideoWidget* widget;
};

namespace {

// A picture of the thumbnail file fitted into the area, on black.
Gtk::Widget* thumbnailPicture(const std::string& file) {
  auto* area = Gtk::manage(new Gtk::DrawingArea());
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  try {
    if (!file.empty() && std::filesystem::exists(file)) pixbuf = Gdk::Pixbuf::create_from_file(file);
  } catch (const Glib::Error&) {
  }
  connectHandler(area->signal_draw(), [area, pixbuf](const Cairo::RefPtr<Cairo::Context>& cr) {
    if (!pixbuf) return true;
    auto p = platform::video::VideoView::place(pixbuf->get_width(), pixbuf->get_height(), area->get_allocated_width(),
                                               area->get_allocated_height());
    cr->translate(p.x, p.y);
    cr->scale(p.width / pixbuf->get_width(), p.height / pixbuf->get_height());
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf, 0, 0);
    cr->paint();
    return true;
  });
  return area;
}

platform::async::Future<void> runLoad(std::shared_ptr<VideoWidget::Load> load, std::string path,
                                      std::function<void(std::shared_ptr<VideoPlayer>)> keep,
                                      std::function<void(bool failed)> ended) {
  bool failed = false;
  try {
    auto controller = co_await getVideoPlayerController(path);
    if (!load->widget) {
      controller->dispose();
      co_return;
    }
    keep(controller);
    co_await controller->initialize();
    if (!load->widget) co_return;
    co_await controller->seekTo(microseconds(0));
    if (!load->widget) co_return;
    controller->play();
  } catch (const std::exception&) {
    failed = true;
  }
  // A view released or given another asset meanwhile is not touched.
  if (load->widget) ended(failed);
}

}  // namespace

VideoWidget::VideoWidget(Asset asset, std::string path, std::shared_ptr<const AssetsManagerLocalizations> texts,
                         std::shared_ptr<platform::ui::FrameClock> clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      asset_(std::move(asset)),
      path_(std::move(path)),
      texts_(std::move(texts)),
      clock_(std::move(clock)),
      top_(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL))),
      picture_(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL))) {
  paintBackground(*this, core::Color(0xFF000000));
  pack_start(*top_, false, false);
  pack_start(*picture_, true, true);
  rebuild();
}

VideoWidget::~VideoWidget() { release(); }

VideoWidget::Phase VideoWidget::phase() const {
  if (hasError_) return Phase::failed;
  if (controller_ && controller_->value().isInitialized && !initialization_) return Phase::loaded;
  if (initialization_) return Phase::loading;
  return Phase::notLoaded;
}

void VideoWidget::release() {
  if (initialization_) initialization_->widget = nullptr;
  initialization_.reset();
  if (controller_) {
    if (listener_) controller_->removeListener(listener_);
    controller_->dispose();
  }
  listener_ = 0;
  controller_.reset();
  hasError_ = false;
}

void VideoWidget::setAsset(Asset asset, std::string path) {
  if (asset == asset_ && path == path_) return;
  release();
  asset_ = std::move(asset);
  path_ = std::move(path);
  rebuild();
}

void VideoWidget::startLoad() {
  if (initialization_ || controller_ || hasError_) return;
  initialization_ = std::make_shared<Load>(Load{this});
  rebuild();
  platform::async::unawaited(runLoad(
      initialization_, path_, [this](std::shared_ptr<VideoPlayer> c) { controller_ = std::move(c); },
      [this](bool failed) {
        hasError_ = failed;
        onLoadEnded();
      }));
}

void VideoWidget::onLoadEnded() {
  // Done: the load stays marked as started, so further starts are ignored until another asset or path.
  if (initialization_) initialization_->widget = nullptr;
  initialization_.reset();
  if (hasError_ && controller_) {
    // A player that failed is of no more use: its pipeline goes now, not with the view.
    controller_->dispose();
    controller_.reset();
  }
  if (controller_ && !hasError_) {
    bool initialized = controller_->value().isInitialized;
    listener_ = controller_->addListener([this, initialized]() mutable {
      if (controller_->value().isInitialized != initialized) {
        initialized = controller_->value().isInitialized;
        rebuild();
      }
    });
  }
  rebuild();
}

void VideoWidget::rebuild() {
  for (auto* child : top_->get_children()) delete child;
  for (auto* child : picture_->get_children()) delete child;
  controls_ = nullptr;
  lazyControls_ = nullptr;
  view_ = nullptr;
  if (hasError_) {
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, kGap));
    column->set_valign(Gtk::ALIGN_CENTER);
    column->set_halign(Gtk::ALIGN_CENTER);
    column->set_vexpand(true);
    column->pack_start(*Gtk::manage(new core::IconLabel(core::outlinedIcon(kErrorGlyph), 48, scheme().error)), false,
                       false);
    auto* text = core::styledText(unableToLoadVideoText(*texts_), "title-medium");
    paintText(*text, scheme().error);
    column->pack_start(*text, false, false);
    picture_->pack_start(*column, true, true);
  } else if (controller_ && controller_->value().isInitialized && !initialization_) {
    controls_ = Gtk::manage(new detail::VideoControls(controller_, clock_));
    top_->pack_start(*controls_, false, false);
    view_ = Gtk::manage(new platform::video::VideoView(controller_));
    picture_->pack_start(*view_, true, true);
  } else {
    lazyControls_ = Gtk::manage(new detail::LazyVideoControls(
        microseconds(asset_.durationMicros.value_or(0)), initialization_ != nullptr, [this] { startLoad(); }));
    top_->pack_start(*lazyControls_, false, false);
    // The thumbnail sits beside the assets folder: <base>/<assets path> gives <base>/<thumbnail path>.
    std::string thumbnail;
    auto stored = asset_.assetFilePath();
    if (path_.size() >= stored.size() && path_.compare(path_.size() - stored.size(), stored.size(), stored) == 0) {
      thumbnail = path_.substr(0, path_.size() - stored.size()) + asset_.thumbnailFilePath();
    }
    auto* tap = Gtk::manage(new Gtk::EventBox());
    tap->add(*thumbnailPicture(thumbnail));
    connectHandler(tap->signal_button_press_event(), [this](GdkEventButton* e) {
      if (e->button == 1 && e->type == GDK_BUTTON_PRESS) startLoad();
      return true;
    });
    picture_->pack_start(*tap, true, true);
  }
  show_all();
}

}  // namespace veltra::assets_manager
