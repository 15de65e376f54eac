#include "veltra/match_analysis/project_management/edit_video_cut_view.h"

#include <gdkmm/cursor.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/project_management/video_player_controls.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/rounded_rect.h"
#include "veltra/platform/video/smooth_video_progress.h"
#include "veltra/platform/video/video_player.h"
#include "veltra/platform/video/video_view.h"

namespace veltra::match_analysis {

namespace {

namespace video = platform::video;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

platform::logging::Logger& editLogger() {
  static platform::logging::Logger logger{"EditVideoCutWidget"};
  return logger;
}

const core::ColorScheme& editScheme() { return core::altTheme().colorScheme; }

void editSource(const Cairo::RefPtr<Cairo::Context>& cr, core::Color c, double opacity = 1.0) {
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0 * opacity);
}

Gtk::Button* editIconButton(std::uint32_t glyph, const std::string& name) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(name);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_focus_on_click(false);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->add(*Gtk::make_managed<core::IconLabel>(glyph, 24, editScheme().onSurfaceVariantOrOnSurface()));
  return b;
}

void editSetGlyph(Gtk::Button& b, std::uint32_t glyph) {
  if (auto* icon = dynamic_cast<core::IconLabel*>(b.get_child())) {
    icon->setIcon(core::IconData{glyph, core::kOutlinedSymbolsFont, std::nullopt});
  }
}

}  // namespace

// ---- range bar --------------------------------------------------------------------------------------------------

RangeVideoPlayerProgressIndicator::RangeVideoPlayerProgressIndicator(
    std::shared_ptr<video::VideoPlayer> player, EditVideoCutRange range,
    std::function<void(Duration, Duration)> onReferencesUpdate, std::shared_ptr<platform::ui::FrameClock> clock)
    : player_(std::move(player)), range_(range), onReferencesUpdate_(std::move(onReferencesUpdate)) {
  set_size_request(-1, kHeight);
  set_hexpand(true);
  set_valign(Gtk::ALIGN_CENTER);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  listener_ = player_->addListener([this] { queue_draw(); });
  // The player reports its position a few times a second: the playhead moves at every frame in between.
  progress_ = std::make_unique<video::SmoothVideoProgress>(
      clock ? std::move(clock) : platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), video::progressSourceOf(player_),
      [this](std::chrono::milliseconds position, video::Microseconds) {
        if (position == shown_) return;
        shown_ = position;
        queue_draw();
      });
  shown_ = progress_->position();
}

RangeVideoPlayerProgressIndicator::~RangeVideoPlayerProgressIndicator() {
  progress_.reset();
  player_->removeListener(listener_);
}

void RangeVideoPlayerProgressIndicator::on_realize() {
  Gtk::DrawingArea::on_realize();
  // The grab cursor over the whole bar: the handles are the bar's grips.
  get_window()->set_cursor(Gdk::Cursor::create(get_display(), "grab"));
}

RangeVideoPlayerProgressIndicator::Grip RangeVideoPlayerProgressIndicator::gripAt(double x) const {
  const double w = get_allocated_width();
  const double a = range_.xOf(range_.start, w), b = range_.xOf(range_.end, w);
  if (x >= b - kHandleWidth / 2.0 && x <= b + kHandleWidth / 2.0) return Grip::out;
  if (x >= a - kHandleWidth / 2.0 && x <= a + kHandleWidth / 2.0) return Grip::in;
  if (x >= a && x <= b) return Grip::cut;
  return Grip::none;
}

std::unique_ptr<CustomVideoScrubberLogic> RangeVideoPlayerProgressIndicator::scrubberFor() {
  const Duration start = range_.start, end = range_.end;
  // Within the cut only; no other position is offered instead.
  AllowScrubbing allow = [start, end](Duration target) {
    return AllowScrubResult{target >= start && target <= end, std::nullopt};
  };
  return std::make_unique<CustomVideoScrubberLogic>(std::make_unique<VideoPlayerControllerAdapter>(recordingPlayerOf(player_)),
                                                    std::move(allow), rangePlayableAdapter(start, end, end - start));
}

void RangeVideoPlayerProgressIndicator::moveHandle(bool rightHandle, double delta) {
  auto moved = range_.moved(rightHandle, delta, get_allocated_width());
  if (!moved) return;
  range_.start = moved->first;
  range_.end = moved->second;
  // The frame shown is the one at the dragged handle; quick moves each seek.
  player_->seekTo(rightHandle ? range_.end : range_.start).ignore();
  queue_draw();
  if (onReferencesUpdate_) onReferencesUpdate_(range_.start, range_.end);
}

bool RangeVideoPlayerProgressIndicator::on_button_press_event(GdkEventButton* e) {
  if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return false;
  grip_ = gripAt(e->x);
  lastX_ = e->x;
  dragged_ = false;
  if (grip_ == Grip::cut) scrubber_ = scrubberFor();
  return grip_ != Grip::none;
}

bool RangeVideoPlayerProgressIndicator::on_motion_notify_event(GdkEventMotion* e) {
  if (grip_ == Grip::none) return false;
  const double delta = e->x - lastX_;
  lastX_ = e->x;
  const bool initialised = player_->value().isInitialized;
  if (grip_ == Grip::in || grip_ == Grip::out) {
    moveHandle(grip_ == Grip::out, delta);
    return true;
  }
  const double w = get_allocated_width();
  const double a = range_.xOf(range_.start, w), b = range_.xOf(range_.end, w);
  if (!dragged_) {
    dragged_ = true;
    scrubber_->dragStart(initialised, player_->value().isPlaying);
  }
  scrubber_->dragUpdate(e->x - a, b - a, initialised);
  return true;
}

bool RangeVideoPlayerProgressIndicator::on_button_release_event(GdkEventButton* e) {
  if (e->button != 1 || grip_ == Grip::none) return false;
  if (grip_ == Grip::cut && scrubber_) {
    const double w = get_allocated_width();
    const double a = range_.xOf(range_.start, w), b = range_.xOf(range_.end, w);
    if (dragged_) {
      scrubber_->dragEnd();
    } else {
      scrubber_->tapDown(e->x - a, b - a, player_->value().isInitialized);
    }
  }
  grip_ = Grip::none;
  scrubber_.reset();
  return true;
}

bool RangeVideoPlayerProgressIndicator::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const auto& value = player_->value();
  const auto& s = editScheme();
  if (!value.isInitialized || range_.windowMillis() == 0) {
    // Not known yet: a running bar in the played and background colours.
    editSource(cr, s.onSurface, 0.12);
    cr->rectangle(0, h / 2 - 3, w, 6);
    cr->fill();
    editSource(cr, s.primary);
    cr->rectangle(0, h / 2 - 3, w / 3, 6);
    cr->fill();
    return true;
  }
  const double a = range_.xOf(range_.start, w), b = range_.xOf(range_.end, w);
  const double top = (h - kHeight) / 2;
  // The window, then the cut's stretch.
  editSource(cr, s.primary, 0.25);
  cr->rectangle(0, top, w, kHeight);
  cr->fill();
  editSource(cr, s.primary);
  cr->rectangle(a, top, std::max(0.0, b - a), kHeight);
  cr->fill();
  // The playhead: a white square with the primary border, centred on the position.
  const double p = range_.xOf(duration_cast<Duration>(shown_), w);
  platform::ui::roundedRectPath(cr->cobj(), p - kMarker / 2.0 + 2, top + (kHeight - kMarker) / 2.0 + 2, kMarker - 4, kMarker - 4, 3);
  cr->set_source_rgb(1, 1, 1);
  cr->fill_preserve();
  editSource(cr, s.primary);
  cr->set_line_width(4);
  cr->stroke();
  // The two handles, each centred on its point, with an upright three-line grip.
  for (double x : {a, b}) {
    const double left = x - kHandleWidth / 2.0;
    platform::ui::roundedRectPath(cr->cobj(), left, top, kHandleWidth, kHeight, 5);
    editSource(cr, s.secondaryContainer);
    cr->fill();
    editSource(cr, s.onSecondaryContainer);
    cr->set_line_width(1.5);
    for (double dx : {-4.0, 0.0, 4.0}) {
      cr->move_to(left + kHandleWidth / 2.0 + dx, top + 11);
      cr->line_to(left + kHandleWidth / 2.0 + dx, top + kHeight - 11);
    }
    cr->stroke();
  }
  return true;
}

// ---- the view ---------------------------------------------------------------------------------------------------

EditVideoCutWidget::EditVideoCutWidget(std::shared_ptr<MAProjectManagementBloc> bloc, PlayableVideoCutPtr cut)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      bloc_(std::move(bloc)),
      cut_(std::move(cut)),
      toolbar_(std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4)),
      batch_([this](Duration start, Duration end) {
        EditVideoCutTimeReferences e;
        e.start = start;
        e.end = end;
        e.videoCutId = cut_->videoCut.id;
        bloc_->send(std::move(e));
      }) {
  set_name("edit_video_cut");
  toolbar_->set_name("edit_video_cut_toolbar");
  toolbar_->set_size_request(-1, 40);
  toolbar_->set_valign(Gtk::ALIGN_CENTER);
  startPosition_ = cut_->videoCut.start;
  endPosition_ = cut_->videoCut.end;
  stage_ = makeLoadingStage("workspace_loading_stage");
  pack_start(*stage_, true, true);
  load();
}

EditVideoCutWidget::~EditVideoCutWidget() {
  *alive_ = false;
  batch_.cancel();
  if (player_) {
    player_->removeListener(listener_);
    player_->dispose();
  }
}

void EditVideoCutWidget::on_unmap() {
  // Taken off the screen with a batch under way: the newest points go at once.
  batch_.flush();
  Gtk::Box::on_unmap();
}

void EditVideoCutWidget::load() {
  if (!cut_->assetLocation) {
    showError();
    return;
  }
  player_ = video::VideoPlayer::create(cut_->assetLocation->path);
  player_->setMuted(true);
  std::weak_ptr<bool> alive = alive_;
  auto fail = [this, alive](const std::exception_ptr& error) {
    if (!alive.lock()) return;
    std::string what = "unknown failure";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    editLogger().severe("Error initializing video", what);
    showError();
  };
  player_->initialize().onComplete([this, alive, fail](const Future<void>& opened) {
    if (!alive.lock()) return;
    if (opened.hasError()) return fail(opened.errorPtr());
    if (player_->value().width == 0) return fail(std::make_exception_ptr(std::runtime_error("no picture")));
    listener_ = player_->addListener([this, alive] {
      if (alive.lock()) onPlayer();
    });
    player_->setPlaybackSpeed(speed_);
    player_->seekTo(cut_->videoCut.start).onComplete([this, alive, fail](const Future<void>& sought) {
      if (!alive.lock()) return;
      if (sought.hasError()) return fail(sought.errorPtr());
      showReady();
    });
  });
}

void EditVideoCutWidget::showError() {
  if (stage_) discardChild(*stage_);
  stage_ = makeVideoErrorStage(*bloc_->texts(), "workspace_video_error_stage", "workspace_video_error_text", true);
  pack_start(*stage_, true, true);
  stage_->show_all();
}

void EditVideoCutWidget::showReady() {
  const bool pt = bloc_->texts()->localeName() == "pt";
  EditVideoCutRange range(cut_->videoCut.start, cut_->videoCut.end, duration_cast<Duration>(player_->value().duration));
  // The window stays where it was set while the cut is edited.
  maxEndPosition_ = range.windowEnd;

  // The toolbar: previous and next (never active), play, the range bar, the time, a divider and close.
  auto* previous = editIconButton(0xE045, "edit_video_cut_previous");  // skip previous
  previous->set_sensitive(false);
  play_ = editIconButton(0xE037, "edit_video_cut_play");
  std::weak_ptr<bool> alive = alive_;
  connectHandler(play_->signal_clicked(), [this, alive] {
    if (!alive.lock()) return;
    if (player_->value().isPlaying) {
      player_->pause();
    } else {
      player_->play();
    }
  });
  auto* next = editIconButton(0xE044, "edit_video_cut_next");  // skip next
  next->set_sensitive(false);
  range_ = Gtk::make_managed<RangeVideoPlayerProgressIndicator>(player_, range, [this, alive](Duration s, Duration e) {
    if (alive.lock()) referencesUpdated(s, e);
  });
  range_->set_name(kRangeKey);
  position_ = Gtk::make_managed<Gtk::Label>();
  position_->set_name(kPositionKey);
  // The player's settings menu (its speeds), in a pop-up below the button; no tooltip.
  auto* settings = editIconButton(0xE8B8, kSettingsKey);  // settings
  auto* menu = Gtk::make_managed<Gtk::Popover>(*settings);
  menu->set_position(Gtk::POS_BOTTOM);
  menu->get_style_context()->add_class("menu");
  auto* speeds = Gtk::make_managed<VideoPlayerSettingsMenu>(player_, pt);
  speeds->set_border_width(4);
  speeds->show_all();
  menu->add(*speeds);
  connectHandler(settings->signal_clicked(), [menu, speeds, player = player_] {
    speeds->setController(player);
    menu->popup();
  });
  auto* close = editIconButton(0xE5CD, kCloseKey);  // close
  connectHandler(close->signal_clicked(), [this, alive] {
    if (!alive.lock()) return;
    PlayVideoCut e;
    e.videoCutId = cut_->videoCut.id;
    bloc_->send(std::move(e));
  });
  toolbar_->pack_start(*previous, false, false);
  toolbar_->pack_start(*play_, false, false);
  toolbar_->pack_start(*next, false, false);
  toolbar_->pack_start(*range_, true, true);
  toolbar_->pack_start(*position_, false, false);
  toolbar_->pack_start(*settings, false, false);
  toolbar_->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false);
  toolbar_->pack_start(*close, false, false);
  toolbar_->show_all();
  toolbar_->show();

  // The stage: the video, "Back to video" centred at its top.
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(*Gtk::make_managed<video::VideoView>(player_));
  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_name(kBackToVideoKey);
  back->set_halign(Gtk::ALIGN_CENTER);
  back->set_valign(Gtk::ALIGN_START);
  back->set_margin_top(8);
  back->set_focus_on_click(false);
  auto* backRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  backRow->pack_start(*Gtk::make_managed<core::IconLabel>(0xE04B, 18, editScheme().onSecondaryContainer), false, false);
  backRow->pack_start(*Gtk::make_managed<Gtk::Label>(pt ? "Voltar ao vídeo" : "Back to video"), false, false);
  back->add(*backRow);
  // Filled tonal: the secondary container with its own text colour.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button { background-image: none; border: none; border-radius: 20px; background-color: " +
                      core::cssColor(editScheme().secondaryContainer) + "; color: " +
                      core::cssColor(editScheme().onSecondaryContainer) + "; }");
  back->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  connectHandler(back->signal_clicked(), [this, alive] {
    if (!alive.lock()) return;
    PlayVideoFile e;
    e.videoFileId = cut_->videoFileId();
    e.startVideoAt = startPosition_;
    bloc_->send(std::move(e));
  });
  overlay->add_overlay(*back);
  if (stage_) discardChild(*stage_);
  stage_ = overlay;
  pack_start(*stage_, true, true);
  stage_->show_all();
  ready_ = true;
  refreshToolbar();
}

void EditVideoCutWidget::onPlayer() {
  const auto& value = player_->value();
  // Play stops at the out point, again at once when asked there.
  if (value.isPlaying && duration_cast<Duration>(value.position) >= endPosition_) player_->pause();
  if (value.playbackSpeed != speed_) speed_ = value.playbackSpeed;
  refreshToolbar();
}

void EditVideoCutWidget::refreshToolbar() {
  if (!ready_) return;
  const auto& value = player_->value();
  editSetGlyph(*play_, value.isPlaying ? 0xE034 : 0xE037);  // pause, play
  position_->set_text(toMmss(duration_cast<Microseconds>(value.position)) + " / " +
                      toMmss(duration_cast<Microseconds>(maxEndPosition_)));
}

void EditVideoCutWidget::referencesUpdated(Duration start, Duration end) {
  startPosition_ = start;
  endPosition_ = end;
  batch_.changed(start, end);
}

}  // namespace veltra::match_analysis
