#include "veltra/match_analysis/project_management/video_progress_bars.h"

#include <gdkmm/cursor.h>
#include <gdkmm/display.h>
#include <gdkmm/frameclock.h>
#include <gdkmm/window.h>

#include <algorithm>
#include <cmath>

#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/video/smooth_video_progress.h"

namespace veltra::match_analysis {

namespace {

namespace video = platform::video;
using std::chrono::duration_cast;

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t argb) {
  cr->set_source_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                      ((argb >> 24) & 0xFF) / 255.0);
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

// Clicks on a bar show the click cursor once the bar has its window.
void clickCursor(Gtk::Widget& widget) {
  connectHandler(widget.signal_realize(), [&widget] {
    if (auto window = widget.get_window()) window->set_cursor(Gdk::Cursor::create(widget.get_display(), Gdk::HAND2));
  });
}

video::ProgressSource sequenceSource(const std::shared_ptr<VideoPlaybackController>& controller) {
  std::weak_ptr<VideoPlaybackController> weak = controller;
  video::ProgressSource source;
  source.read = [weak] {
    video::SmoothProgressIndicatorValue out;
    if (auto c = weak.lock()) out = {c->currentPosition(), c->duration(), c->isPlaying(), 1.0};
    return out;
  };
  source.listen = [weak](std::function<void()> f) -> std::uint64_t {
    auto c = weak.lock();
    return c ? c->addListener(std::move(f)) : 0;
  };
  source.unlisten = [weak](std::uint64_t id) {
    if (auto c = weak.lock()) c->removeListener(id);
  };
  return source;
}

}  // namespace

// ---- drawing ----------------------------------------------------------------------------------------------------

VideoProgressDrawing::VideoProgressDrawing(VideoProgressColors colors) : colors_(colors) {
  set_name("video_progress_drawing");
  set_size_request(-1, kThickness);
  setFraction(std::nullopt);
}

void VideoProgressDrawing::setFraction(std::optional<double> fraction) {
  bool changed = fraction != fraction_ || !tick_;
  fraction_ = fraction;
  // A running bar moves on the frame clock while nothing is known.
  if (!fraction_ && !tick_) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      phase_ = std::fmod(static_cast<double>(clock->get_frame_time()) / 1.5e6, 1.0);
      queue_draw();
      return true;
    });
  } else if (fraction_ && tick_) {
    remove_tick_callback(tick_);
    tick_ = 0;
  }
  if (changed) queue_draw();
}

bool VideoProgressDrawing::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = get_allocated_width(), h = get_allocated_height();
  double y = (h - kThickness) / 2.0;
  if (!fraction_) {
    setSource(cr, colors_.background);
    roundedBar(cr, 0, y, w, kThickness);
    setSource(cr, colors_.played);
    double segment = w * 0.3;
    double x = -segment + phase_ * (w + segment);
    cr->save();
    cr->rectangle(0, y, w, kThickness);
    cr->clip();
    roundedBar(cr, x, y, segment, kThickness);
    cr->restore();
    return true;
  }
  setSource(cr, colors_.background);
  roundedBar(cr, 0, y, w, kThickness);
  setSource(cr, colors_.played);
  roundedBar(cr, 0, y, w * std::clamp(*fraction_, 0.0, 1.0), kThickness);
  return true;
}

// ---- scrubber ---------------------------------------------------------------------------------------------------

CustomVideoScrubber::CustomVideoScrubber(Gtk::Widget& child, std::unique_ptr<VideoControllerAdapter> adapter,
                                         AllowScrubbing allow, CustomVideoPlayerScrubPlayable range,
                                         std::function<bool()> enabled, std::function<bool()> isPlaying)
    : logic_(std::move(adapter), std::move(allow), range), enabled_(std::move(enabled)),
      isPlaying_(std::move(isPlaying)) {
  set_name("video_scrubber");
  set_can_focus(false);
  // Every hit on the area is the scrubber's, in its own coordinates.
  set_above_child(true);
  // Room above and below the thin bar, so it is easy to hit.
  child.set_margin_top(kVerticalRoom);
  child.set_margin_bottom(kVerticalRoom);
  add(child);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  clickCursor(*this);
  connectHandler(signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return true;
    pressed_ = true;
    dragging_ = false;
    pressX_ = e->x;
    logic_.tapDown(e->x, get_allocated_width(), enabled_());
    return true;
  });
  connectHandler(signal_motion_notify_event(), [this](GdkEventMotion* e) {
    if (!pressed_) return false;
    if (!dragging_) {
      // A drag once the pointer has moved a little sideways.
      if (std::abs(e->x - pressX_) < 3) return true;
      dragging_ = true;
      logic_.dragStart(enabled_(), isPlaying_());
    }
    logic_.dragUpdate(e->x, get_allocated_width(), enabled_());
    return true;
  });
  connectHandler(signal_button_release_event(), [this](GdkEventButton* e) {
    if (e->button != 1 || !pressed_) return true;
    pressed_ = false;
    if (dragging_) {
      dragging_ = false;
      logic_.dragEnd();
    }
    return true;
  });
}

// ---- workspace bar ----------------------------------------------------------------------------------------------

CustomVideoProgressIndicator::CustomVideoProgressIndicator(std::shared_ptr<video::VideoPlayer> player,
                                                           VideoProgressColors colors, AllowScrubbing allowScrubbing,
                                                           PlayablePtr playable)
    : player_(std::move(player)), playable_(std::move(playable)), drawing_(colors) {
  set_name("workspace_progress_bar");
  set_can_focus(false);
  auto range = playable_ ? playableScrubAdapter(*playable_, player_->value().duration) : CustomVideoPlayerScrubPlayable{};
  std::weak_ptr<video::VideoPlayer> weak = player_;
  scrubber_ = Gtk::make_managed<CustomVideoScrubber>(
      drawing_, std::make_unique<VideoPlayerControllerAdapter>(recordingPlayerOf(player_)), std::move(allowScrubbing),
      range, [weak] { auto p = weak.lock(); return p && p->value().isInitialized; },
      [weak] { auto p = weak.lock(); return p && p->value().isPlaying; });
  add(*scrubber_);
  progress_ = std::make_unique<video::SmoothVideoProgress>(
      platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), video::progressSourceOf(player_),
      [this](std::chrono::milliseconds position, video::Microseconds) { show(position); });
  listener_ = player_->addListener([this] { show(progress_->position()); });
  show(progress_->position());
}

CustomVideoProgressIndicator::~CustomVideoProgressIndicator() {
  player_->removeListener(listener_);
  progress_.reset();
}

void CustomVideoProgressIndicator::setPlayable(PlayablePtr playable) {
  playable_ = std::move(playable);
  scrubber_->logic().setRange(playable_ ? playableScrubAdapter(*playable_, player_->value().duration)
                                        : CustomVideoPlayerScrubPlayable{});
  if (progress_) show(progress_->position());
}

void CustomVideoProgressIndicator::show(std::chrono::milliseconds position) {
  // A file stored without a duration spans what the player found once it opened it.
  if (playable_) {
    auto range = playableScrubAdapter(*playable_, player_->value().duration);
    if (!(range == scrubber_->logic().range())) scrubber_->logic().setRange(range);
  }
  drawing_.setFraction(workspaceProgressFraction(duration_cast<Duration>(position), scrubber_->logic().range(),
                                                 player_->value().isInitialized));
}

// ---- presentation bar -------------------------------------------------------------------------------------------

GenericVideoProgressIndicator::GenericVideoProgressIndicator(std::shared_ptr<VideoPlaybackController> controller,
                                                             VideoProgressColors colors,
                                                             AllowScrubbing allowScrubbing)
    : drawing_(colors) {
  set_name("generic_progress_bar");
  set_can_focus(false);
  scrubber_ = Gtk::make_managed<CustomVideoScrubber>(
      drawing_, std::make_unique<VideoPlaybackControllerAdapter>(std::move(controller)), std::move(allowScrubbing),
      GenericPlayableAdapter(Duration(0), Duration(0)), [this] { return enabled_; }, [this] { return isPlaying_; });
  add(*scrubber_);
}

void GenericVideoProgressIndicator::update(GenericPlayableAdapter range, bool enabled, bool isPlaying,
                                           Duration position) {
  enabled_ = enabled;
  isPlaying_ = isPlaying;
  scrubber_->logic().setRange(range);
  drawing_.setFraction(genericProgressFraction(position, range.endPosition, enabled));
}

PresentationVideoProgressBar::PresentationVideoProgressBar(std::shared_ptr<VideoPlaybackController> controller,
                                                           VideoProgressColors colors, AllowScrubbing allowScrubbing)
    : controller_(std::move(controller)) {
  set_name("presentation_progress_bar");
  set_can_focus(false);
  indicator_ = Gtk::make_managed<GenericVideoProgressIndicator>(controller_, colors, std::move(allowScrubbing));
  add(*indicator_);
  auto update = [this](std::chrono::milliseconds position) {
    auto total = controller_->duration();
    indicator_->update(GenericPlayableAdapter(total, total), controller_->isInitialized(), controller_->isPlaying(),
                       duration_cast<Duration>(position));
  };
  progress_ = std::make_unique<video::SmoothVideoProgress>(
      platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), sequenceSource(controller_),
      [update](std::chrono::milliseconds position, video::Microseconds) { update(position); });
  update(progress_->position());
}

PresentationVideoProgressBar::~PresentationVideoProgressBar() { progress_.reset(); }

}  // namespace veltra::match_analysis
