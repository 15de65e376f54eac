#include "presentation_save_player/presentation_save_player.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/rounded_rect.h"

namespace veltra::match_analysis::presentation {

namespace {

constexpr std::uint32_t kPlayIcon = 0xE037;
constexpr std::uint32_t kPauseIcon = 0xE034;
constexpr std::uint32_t kDescriptionIcon = 0xE873;

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, core::Color c, double opacity = 1.0) {
  auto v = c.value;
  cr->set_source_rgba(((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0,
                      ((v >> 24) & 0xFF) / 255.0 * opacity);
}

void roundedBar(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height) {
  double r = std::min(2.0, std::min(width, height) / 2);
  if (width <= 0) return;
  platform::ui::roundedRectPath(cr->cobj(), x, y, width, height, r);
  cr->fill();
}

std::string timeText(Microseconds position, Microseconds total) { return toMmss(position) + " / " + toMmss(total); }

Gtk::Button* iconButton(core::IconLabel*& icon, std::uint32_t codePoint, const std::string& name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_name(name);
  icon = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(codePoint), 24);
  button->add(*icon);
  return button;
}

}  // namespace

const PresentationSavePlayerTexts& PresentationSavePlayerTexts::of(bool portuguese) {
  static const PresentationSavePlayerTexts en{"Unable to load saved presentation.", "Show description",
                                              "Hide description", "Cut description", "No description"};
  static const PresentationSavePlayerTexts pt{"Não foi possível carregar a apresentação guardada.", "Mostrar descrição",
                                              "Ocultar descrição", "Descrição do corte", "Sem descrição"};
  return portuguese ? pt : en;
}

// ---- seek bar ----------------------------------------------------------------------------------------------------

SavePlayerSeekBar::SavePlayerSeekBar() {
  set_name("presentation_save_seek_bar");
  set_size_request(-1, 24);
  set_hexpand(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  // The click cursor, once the bar has its own window.
  connectHandler(signal_realize(), [this] {
    if (auto w = get_window()) w->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
  });
}

void SavePlayerSeekBar::setValue(double value) {
  value = std::clamp(value, 0.0, 1.0);
  if (value == value_) return;
  value_ = value;
  queue_draw();
}

bool SavePlayerSeekBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& scheme = core::lightColorScheme();
  double width = get_allocated_width();
  double y = (get_allocated_height() - 4) / 2.0;
  setSource(cr, scheme.onSurface, 0.12);
  roundedBar(cr, 0, y, width, 4);
  setSource(cr, scheme.primary);
  roundedBar(cr, 0, y, width * value_, 4);
  return true;
}

bool SavePlayerSeekBar::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  dragging_ = true;
  if (onPointer) onPointer(event->x, false);
  return true;
}

bool SavePlayerSeekBar::on_motion_notify_event(GdkEventMotion* event) {
  if (!dragging_) return false;
  if (onPointer) onPointer(event->x, false);
  return true;
}

bool SavePlayerSeekBar::on_button_release_event(GdkEventButton* event) {
  if (!dragging_) return false;
  dragging_ = false;
  if (onPointer) onPointer(event->x, true);
  return true;
}

// ---- content -----------------------------------------------------------------------------------------------------

PresentationSavePlayerContentWidget::PresentationSavePlayerContentWidget(
    std::shared_ptr<PresentationSavePlayerBloc> bloc, const PresentationSavePlayerBlocModel& model,
    bool showDescriptionButton, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      bloc_(std::move(bloc)),
      controller_(MultiplePlayableAnnotatedController::create(model.presentationSaveVideoCuts())),
      texts_(PresentationSavePlayerTexts::of(portuguese)),
      presentationTexts_(portuguese ? PresentationTexts::portugueseTexts() : PresentationTexts::english()),
      savedDuration_(model.presentationSave().metadata.duration),
      showDescriptionButton_(showDescriptionButton),
      descriptionVisible_(model.descriptionVisible()) {
  set_name("presentation_save_player_content");
  const auto& scheme = core::lightColorScheme();

  // The progress row on the surface colour.
  auto* rowBox = Gtk::make_managed<Gtk::EventBox>();
  platform::ui::setBackgroundColor(*rowBox, scheme.surface.value);
  row_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row_->set_name("presentation_save_progress_row");
  rowBox->add(*row_);
  play_ = iconButton(playIcon_, kPlayIcon, "presentation_save_play");
  time_ = Gtk::make_managed<Gtk::Label>(timeText(Microseconds(0), savedDuration_));
  time_->set_name("presentation_save_time");
  bar_ = Gtk::make_managed<SavePlayerSeekBar>();
  row_->pack_start(*play_, false, false);
  row_->pack_start(*time_, false, false);
  row_->pack_start(*bar_, true, true);
  if (showDescriptionButton_) {
    core::IconLabel* icon = nullptr;
    toggle_ = iconButton(icon, kDescriptionIcon, "presentation_save_description_toggle");
    row_->pack_start(*toggle_, false, false);
    std::weak_ptr<PresentationSavePlayerBloc> weakBloc = bloc_;
    connectHandler(toggle_->signal_clicked(), [weakBloc] {
      if (auto b = weakBloc.lock()) b->send(ToggleDescriptionVisibility{});
    });
  }
  pack_start(*rowBox, false, false);

  // The video area on black, taking the rest of the height.
  auto* area = Gtk::make_managed<Gtk::EventBox>();
  platform::ui::setBackgroundColor(*area, 0xFF000000);
  std::weak_ptr<bool> alive = alive_;
  video_ = Gtk::make_managed<PresentationVideoPlayerWidget>(
      controller_, PresentationMode::lazyLoadWithThumbnail, presentationTexts_, model.thumbnail(),
      [this, alive](PresentationVideoPlayerWidget::StartOperation start) {
        // Kept after the current frame, when the view is still shown.
        onIdleOnce([this, alive, start] {
          if (!alive.lock()) return;
          startRoutine_ = start;
          refresh();
        });
      });
  video_->set_halign(Gtk::ALIGN_FILL);
  video_->set_valign(Gtk::ALIGN_FILL);
  area->add(*video_);
  pack_start(*area, true, true);

  // The description panel.
  description_ = Gtk::make_managed<Gtk::EventBox>();
  description_->set_name("presentation_save_description");
  platform::ui::setBackgroundColor(*description_, 0xFFF4F4F4);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDescriptionGap);
  column->set_border_width(kDescriptionSpacing);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_markup("<b>" + Glib::Markup::escape_text(texts_.cutDescription) + "</b>");
  title->set_xalign(0);
  descriptionText_ = Gtk::make_managed<Gtk::Label>();
  descriptionText_->set_xalign(0);
  descriptionText_->set_line_wrap(true);
  descriptionText_->set_name("presentation_save_description_text");
  // One height whatever the text: the title and three lines of it; a longer one scrolls.
  auto lineHeight = [](Gtk::Label& label, const Glib::ustring& markup) {
    auto layout = label.create_pango_layout("");
    layout->set_markup(markup);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    return h;
  };
  int fixed = kDescriptionSpacing + lineHeight(*title, title->get_label()) + kDescriptionGap +
              lineHeight(*descriptionText_, "X\nX\nX");
  scroll->set_min_content_height(fixed);
  scroll->set_max_content_height(fixed);
  column->pack_start(*title, false, false);
  column->pack_start(*descriptionText_, false, false);
  scroll->add(*column);
  description_->add(*scroll);
  scroll->show_all();
  description_->set_no_show_all(true);
  pack_start(*description_, false, false);

  connectHandler(play_->signal_clicked(), [this] {
    if (!controller_->isInitialized()) return start(std::nullopt);
    if (controller_->value().isPlaying) {
      controller_->pause().ignore();
    } else {
      controller_->play().ignore();
    }
  });
  bar_->onPointer = [this](double x, bool ended) {
    if (!controller_->isInitialized() && !startRoutine_) return;
    if (!controller_->isInitialized()) {
      // Before the first start the press chooses the place; the start plays from there.
      double rowX = x;
      int bx = 0, by = 0;
      if (bar_->translate_coordinates(*row_, 0, 0, bx, by)) rowX += bx;
      if (!ended) {
        pressStaticRowAt(rowX);
      }
      return;
    }
    double width = std::max(1, bar_->get_allocated_width());
    auto target = Microseconds(static_cast<std::int64_t>(std::clamp(x / width, 0.0, 1.0) *
                                                         static_cast<double>(controller_->value().duration.count())));
    if (ended) {
      controller_->seekTo(target).ignore();
    } else {
      controller_->scrub(target);
    }
  };
  listener_ = controller_->addListener([this, alive] {
    if (!alive.lock()) return;
    if (seekOnceStarted_ && controller_->isInitialized() && controller_->value().isPlaying) {
      auto target = *seekOnceStarted_;
      seekOnceStarted_.reset();
      controller_->seekTo(target).ignore();
    }
    refresh();
  });
  show_all_children();
  refresh();
}

PresentationSavePlayerContentWidget::~PresentationSavePlayerContentWidget() {
  *alive_ = false;
  if (listener_) controller_->removeListener(listener_);
  controller_->dispose();
}

double PresentationSavePlayerContentWidget::rowWidth() const { return row_->get_allocated_width(); }

void PresentationSavePlayerContentWidget::pressStaticRowAt(double rowX) {
  if (controller_->isInitialized()) return;
  double usable = rowWidth() - kLeadingWidth - kTrailingWidth;
  if (usable <= 0) return;
  double fraction = std::clamp((rowX - kLeadingWidth) / usable, 0.0, 1.0);
  auto ms = static_cast<std::int64_t>(fraction * static_cast<double>(
                                                     std::chrono::duration_cast<std::chrono::milliseconds>(savedDuration_).count()));
  chosen_ = std::chrono::milliseconds(ms);
  refresh();
  start(chosen_ > Microseconds(0) ? std::optional<Microseconds>(chosen_) : std::nullopt);
}

void PresentationSavePlayerContentWidget::start(std::optional<Microseconds> then) {
  if (!startRoutine_) return;
  // Playback starts at the beginning and then moves to the chosen place.
  seekOnceStarted_ = then;
  startRoutine_();
}

bool PresentationSavePlayerContentWidget::showsDescription() const { return description_->get_visible(); }

std::string PresentationSavePlayerContentWidget::descriptionText() const { return descriptionText_->get_text(); }

void PresentationSavePlayerContentWidget::setDescriptionVisible(bool visible) {
  descriptionVisible_ = visible;
  refresh();
}

void PresentationSavePlayerContentWidget::refresh() {
  const auto& value = controller_->value();
  bool running = controller_->isInitialized();
  if (!running) {
    play_->set_sensitive(static_cast<bool>(startRoutine_));
    playIcon_->setIcon(core::outlinedIcon(kPlayIcon));
    time_->set_text(timeText(chosen_, savedDuration_));
    auto total = std::chrono::duration_cast<std::chrono::milliseconds>(savedDuration_).count();
    bar_->setValue(total < 1 ? 0.0 : static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(chosen_).count()) / total);
  } else {
    play_->set_sensitive(true);
    playIcon_->setIcon(core::outlinedIcon(value.isPlaying ? kPauseIcon : kPlayIcon));
    time_->set_text(timeText(value.position, value.duration));
    auto total = value.duration.count();
    bar_->setValue(total <= 0 ? 0.0 : static_cast<double>(value.position.count()) / static_cast<double>(total));
  }
  if (toggle_) {
    toggle_->set_tooltip_text(descriptionVisible_ ? texts_.hideDescription : texts_.showDescription);
    if (descriptionVisible_) {
      auto c = core::lightColorScheme().onSurfaceVariantOrOnSurface().value;
      platform::ui::setBackgroundColor(*toggle_, (c & 0x00FFFFFFu) | 0x1F000000u);
    } else {
      platform::ui::setBackgroundColor(*toggle_, 0x00000000u);
    }
  }
  bool panel = showDescriptionButton_ && descriptionVisible_ && running;
  if (panel) {
    auto text = value.currentPlayable ? value.currentPlayable->description() : std::string();
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06X", core::lightColorScheme().outline.value & 0xFFFFFFu);
    descriptionText_->set_markup(std::string("<span foreground='") + colour + "'>" +
                                 Glib::Markup::escape_text(text.empty() ? texts_.noDescription : text) + "</span>");
    description_->show();
  } else {
    description_->hide();
  }
}

// ---- the player --------------------------------------------------------------------------------------------------

PresentationSavePlayer::PresentationSavePlayer(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                               Tsid presentationSaveCoordinateId,
                                               std::optional<PresentationDynamicColumnMetadata> metadata,
                                               bool allowDescriptionToggle,
                                               std::function<void(PresentationDynamicColumnMetadata)> onMetadataChanged,
                                               PresentationSavePlayerBloc::LocateAsset locate)
    : bloc_(PresentationSavePlayerBloc::create(service, std::move(locate))),
      allowDescriptionToggle_(allowDescriptionToggle),
      portuguese_(PresentationTexts::of(*service->texts()).portuguese),
      onMetadataChanged_(std::move(onMetadataChanged)) {
  set_name("presentation_save_player");
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  spinner->set_size_request(32, 32);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  add(*spinner, "loading");
  auto* unable = Gtk::make_managed<Gtk::Label>(PresentationSavePlayerTexts::of(portuguese_).unableToLoad);
  unable->set_halign(Gtk::ALIGN_CENTER);
  unable->set_valign(Gtk::ALIGN_CENTER);
  add(*unable, "unable");
  show_all_children();
  set_visible_child("loading");
  subscription_ = bloc_->stream().listen([this](PresentationSavePlayerState state) { onState(state); });
  LoadPresentationSave load;
  load.presentationSaveCoordinateId = presentationSaveCoordinateId;
  load.metadata = std::move(metadata);
  bloc_->send(std::move(load));
}

PresentationSavePlayer::~PresentationSavePlayer() {
  subscription_.cancel().ignore();
  bloc_->close().ignore();
}

void PresentationSavePlayer::onState(const PresentationSavePlayerState& state) {
  switch (state.stage) {
    case PresentationSavePlayerStage::loaded: {
      if (content_) {
        remove(*content_);
        content_ = nullptr;
      }
      const auto& model = *state.model;
      bool button = model.presentationSave().containsDescription && allowDescriptionToggle_;
      content_ = Gtk::make_managed<PresentationSavePlayerContentWidget>(bloc_, model, button, portuguese_);
      add(*content_, "content");
      content_->show();
      set_visible_child("content");
      break;
    }
    case PresentationSavePlayerStage::dynamicColumnMetadataChanged:
      if (content_) content_->setDescriptionVisible(state.descriptionVisible());
      if (onMetadataChanged_ && state.model && state.model->metadata()) onMetadataChanged_(*state.model->metadata());
      break;
    case PresentationSavePlayerStage::unableToLoad:
      set_visible_child("unable");
      break;
    default:
      set_visible_child("loading");
      break;
  }
}

PresentationSavePlayerBuilder presentationSavePlayerBuilder(
    std::function<std::shared_ptr<MatchAnalysisServicePrivate>()> service) {
  return [service](Tsid coordinate, std::optional<PresentationDynamicColumnMetadata> metadata, bool toggle,
                   std::function<void(PresentationDynamicColumnMetadata)> changed) -> Gtk::Widget* {
    return Gtk::make_managed<PresentationSavePlayer>(service(), coordinate, std::move(metadata), toggle,
                                                     std::move(changed));
  };
}

}  // namespace veltra::match_analysis::presentation
