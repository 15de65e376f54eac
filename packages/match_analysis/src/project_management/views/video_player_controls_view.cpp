#include "veltra/match_analysis/project_management/video_player_controls.h"

#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis {

namespace {

constexpr const char* kEditCutIcon = "assets/packages/match_analysis/assets/icons/edit_video_cut_icon.svg";

void styled(Gtk::Widget& w, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  w.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Play and pause: both glyphs in the button, one shown.
void playPauseButton(Gtk::Button& b) {
  auto* both = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  both->pack_start(*Gtk::make_managed<core::IconLabel>(0xE037, 22), false, false);  // play
  auto* pause = Gtk::make_managed<core::IconLabel>(0xE034, 22);
  pause->set_no_show_all(true);
  both->pack_start(*pause, false, false);
  b.add(*both);
}

void showPlaying(Gtk::Button& b, bool playing) {
  auto* both = dynamic_cast<Gtk::Box*>(b.get_child());
  if (!both) return;
  auto glyphs = both->get_children();
  if (glyphs.size() != 2) return;
  glyphs[0]->set_visible(!playing);
  glyphs[1]->set_visible(playing);
}

// Light on the workspace's dark ground, dimmed while disabled.
void onDark(Gtk::Button& b) {
  const std::string light = core::cssColor(core::altTheme().colorScheme.onSurface);
  styled(b, "button { color: " + light + "; } button:disabled { color: alpha(" + light + ", 0.38); }");
}

// An icon button that never takes the focus, so the tags toolbar keeps the digits.
void iconButton(Gtk::Button& b, std::uint32_t glyph, const std::string& tooltip, const std::string& name) {
  onDark(b);
  b.set_relief(Gtk::RELIEF_NONE);
  b.set_focus_on_click(false);
  b.set_can_focus(false);
  b.set_name(name);
  b.set_valign(Gtk::ALIGN_CENTER);
  if (glyph) {
    b.add(*Gtk::make_managed<core::IconLabel>(glyph, 22));
  } else {
    playPauseButton(b);
  }
  b.set_tooltip_text(tooltip);
}

Gtk::Button* menuRow(Gtk::Widget* start, const std::string& title, Gtk::Widget* end, Gtk::Widget* after = nullptr) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_focus_on_click(false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  if (start) row->pack_start(*start, false, false);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  row->pack_start(*label, true, true);
  if (end) row->pack_start(*end, false, false);
  if (after) row->pack_start(*after, false, false);
  b->add(*row);
  return b;
}

}  // namespace

// ---- speed menu --------------------------------------------------------------------------------------------------

const std::vector<VideoPlayerSettingsMenu::Speed>& VideoPlayerSettingsMenu::speeds() {
  static const std::vector<Speed> table{
      {2.0, "Fast", "Rápido"}, {1.0, "Normal", "Normal"}, {0.5, "Slow", "Lento"}, {0.25, "Slower", "Mais lento"}};
  return table;
}

std::string VideoPlayerSettingsMenu::labelOf(double speed, bool portuguese) {
  for (const auto& s : speeds()) {
    if (s.speed == speed) return portuguese ? s.pt : s.en;
  }
  return {};
}

VideoPlayerSettingsMenu::VideoPlayerSettingsMenu(std::shared_ptr<platform::video::VideoPlayer> controller,
                                                 bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), pt_(portuguese) {
  set_name("video_player_settings_menu");
  set_size_request(355, -1);
  const std::string title = pt_ ? "Velocidade" : "Speed";
  pages_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  pages_.set_transition_duration(150);
  pages_.set_interpolate_size(true);
  pages_.set_vhomogeneous(false);
  // First page: the chosen speed's label, and the way to the list.
  label_.set_name("video_player_speed_label");
  open_.set_relief(Gtk::RELIEF_NONE);
  open_.set_focus_on_click(false);
  open_.set_name("video_player_speed_row");
  {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->pack_start(*Gtk::make_managed<core::IconLabel>(0xE037, 20), false, false);  // play
    auto* text = Gtk::make_managed<Gtk::Label>(title);
    text->set_xalign(0);
    row->pack_start(*text, true, true);
    row->pack_start(label_, false, false);
    row->pack_start(*Gtk::make_managed<core::IconLabel>(0xE5CC, 20), false, false);  // chevron right
    open_.add(*row);
  }
  pages_.add(open_, "first");
  // Second page: back, a divider, the speeds.
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_focus_on_click(false);
  back_.set_name("video_player_speed_back");
  {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->pack_start(*Gtk::make_managed<core::IconLabel>(0xE5CB, 20), false, false);  // chevron left
    auto* text = Gtk::make_managed<Gtk::Label>(title);
    text->set_xalign(0);
    row->pack_start(*text, true, true);
    back_.add(*row);
  }
  list->pack_start(back_, false, false);
  list->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  for (const auto& s : speeds()) {
    auto* check = Gtk::make_managed<core::IconLabel>(0xE5CA, 20);  // check
    check->set_no_show_all(true);
    auto* row = menuRow(nullptr, pt_ ? s.pt : s.en, check);
    const double speed = s.speed;
    connectHandler(row->signal_clicked(), [this, speed] {
      if (controller_) controller_->setPlaybackSpeed(speed);
    });
    list->pack_start(*row, false, false);
    rows_.push_back({row, check});
  }
  pages_.add(*list, "speeds");
  connectHandler(open_.signal_clicked(), [this] { pages_.set_visible_child("speeds"); });
  connectHandler(back_.signal_clicked(), [this] { showFirstPage(); });
  pack_start(pages_, true, true);
  show_all();
  setController(std::move(controller));
}

VideoPlayerSettingsMenu::~VideoPlayerSettingsMenu() {
  alive_.reset();
  if (controller_) controller_->removeListener(listener_);
}

void VideoPlayerSettingsMenu::setController(std::shared_ptr<platform::video::VideoPlayer> controller) {
  if (controller_) controller_->removeListener(listener_);
  controller_ = std::move(controller);
  if (controller_) {
    selected_ = controller_->value().playbackSpeed;
    std::weak_ptr<bool> alive = alive_;
    listener_ = controller_->addListener([this, alive] {
      if (alive.lock()) follow();
    });
  }
  label_.set_text(labelOf(selected_, pt_));
  refreshRows();
}

void VideoPlayerSettingsMenu::follow() {
  const double now = controller_->value().playbackSpeed;
  if (now == selected_) return;
  // A speed was chosen (here or elsewhere): the first page shows it.
  selected_ = now;
  label_.set_text(labelOf(selected_, pt_));
  refreshRows();
  showFirstPage();
}

void VideoPlayerSettingsMenu::showFirstPage() { pages_.set_visible_child("first"); }

bool VideoPlayerSettingsMenu::onSpeedsPage() const { return pages_.get_visible_child_name() == "speeds"; }

bool VideoPlayerSettingsMenu::checked(std::size_t index) const { return rows_.at(index).check->get_visible(); }

void VideoPlayerSettingsMenu::refreshRows() {
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].check->set_visible(speeds()[i].speed == selected_);
}

// ---- the row ------------------------------------------------------------------------------------------------------

VideoPlayerControls::VideoPlayerControls(VideoPlayerControlsInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), in_(std::move(inputs)) {
  set_name("video_player_controls");
  set_size_request(-1, kHeight);
  const bool pt = in_.portuguese;
  const auto& scheme = core::altTheme().colorScheme;
  iconButton(previous_, 0xE045, pt ? "Vídeo anterior" : "Previous video", "video_player_previous");  // skip previous
  iconButton(play_, 0, pt ? "Reproduzir" : "Play", "video_player_play");
  iconButton(next_, 0xE044, pt ? "Vídeo seguinte" : "Next video", "video_player_next");  // skip next
  connectHandler(previous_.signal_clicked(), [this] {
    if (in_.onPreviousVideo) in_.onPreviousVideo();
  });
  // A plain request: a finished playable is not taken back to its start (its intent does that).
  connectHandler(play_.signal_clicked(), [this] {
    if (in_.controller->value().isPlaying) {
      in_.controller->pause();
    } else {
      in_.controller->play();
    }
  });
  connectHandler(next_.signal_clicked(), [this] {
    if (in_.onNextVideo) in_.onNextVideo();
  });
  pack_start(previous_, false, false);
  pack_start(play_, false, false);
  pack_start(next_, false, false);

  // Record-time fields around REC / STOP, for video files only.
  *preShown_ = in_.preTimeText;
  *postShown_ = in_.postTimeText;
  recordingBox_.pack_start(*recordTimeInput(preTime_, pt ? "Pré-tempo" : "Pre-time", preShown_, in_.onPreTimeChanged),
                           false, false);
  record_.set_name("video_player_record");
  record_.set_focus_on_click(false);
  record_.set_can_focus(false);
  // 32 high: the theme's own padding and minimum height would make it taller.
  record_.set_size_request(-1, 32);
  styled(record_, "button { min-height: 0; padding-top: 0; padding-bottom: 0; }");
  record_.set_valign(Gtk::ALIGN_CENTER);
  record_.add(recordLabel_);
  connectHandler(record_.signal_clicked(), [this] {
    if (recording()) {
      if (in_.onStopRecording) in_.onStopRecording();
    } else if (in_.onStartRecording) {
      in_.onStartRecording();
    }
  });
  recordingBox_.pack_start(record_, false, false);
  recordingBox_.pack_start(
      *recordTimeInput(postTime_, pt ? "Pós-tempo" : "Post-time", postShown_, in_.onPostTimeChanged), false, false);
  recordingBox_.set_no_show_all(!in_.showRecordingControls);
  pack_start(recordingBox_, false, false);

  VideoProgressColors colors;
  colors.played = scheme.primary.value | 0xFF000000u;
  colors.background = scheme.onSurface.withAlpha(static_cast<std::uint8_t>(std::lround(0.12 * 255))).value;
  progress_ = Gtk::make_managed<CustomVideoProgressIndicator>(in_.controller, colors, in_.allowScrubbing, in_.playable);
  progress_->set_valign(Gtk::ALIGN_CENTER);
  progress_->set_margin_start(8);
  progress_->set_margin_end(8);
  pack_start(*progress_, true, true);

  position_.set_name("video_player_position");
  position_.set_ellipsize(Pango::ELLIPSIZE_END);
  position_.set_width_chars(13);
  pack_start(position_, false, false);

  iconButton(speed_, 0xE8B8, pt ? "Velocidade" : "Speed", "video_player_speed_button");  // settings
  speedMenu_.set_relative_to(speed_);
  speedMenu_.set_position(Gtk::POS_TOP);
  speedMenu_.get_style_context()->add_class("menu");
  settings_ = Gtk::make_managed<VideoPlayerSettingsMenu>(in_.controller, pt);
  settings_->set_border_width(4);
  speedMenu_.add(*settings_);
  connectHandler(speed_.signal_clicked(), [this] {
    // Opened, it takes the player's speed.
    settings_->setController(in_.controller);
    speedMenu_.popup();
  });
  pack_start(speed_, false, false);

  // The cut's editing, for cuts only.
  editBox_.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false);
  onDark(editCut_);
  editCut_.set_relief(Gtk::RELIEF_NONE);
  editCut_.set_focus_on_click(false);
  editCut_.set_can_focus(false);
  editCut_.set_name("video_player_edit_cut");
  editCut_.set_valign(Gtk::ALIGN_CENTER);
  editCut_.set_tooltip_text(pt ? "Editar corte" : "Edit cut");
  try {
    editCut_.add(*core::ColoredSvg::fromAsset(kEditCutIcon, scheme.onSurface, 22, 22, std::string("match_analysis")));
  } catch (const std::exception&) {
    // Without the package's pictures (an incomplete install) the control still works.
    editCut_.add(*Gtk::make_managed<core::IconLabel>(0xE3C9, 22));
  }
  connectHandler(editCut_.signal_clicked(), [this] {
    if (in_.onEditCut) in_.onEditCut();
  });
  editBox_.pack_start(editCut_, false, false);
  editBox_.set_no_show_all(true);
  pack_start(editBox_, false, false);

  show_all();
  setPlayable(in_.playable);
  std::weak_ptr<bool> alive = alive_;
  controllerListener_ = in_.controller->addListener([this, alive] {
    if (alive.lock()) refresh();
  });
  managerListener_ = in_.recordingManager->addListener([this, alive] {
    if (alive.lock()) refresh();
  });
  // Taken off the screen, its popover goes with it.
  // Also while it goes: a row standing in another view's header is unmapped only once its menu has gone.
  connectHandler(signal_unmap(), [this, alive] {
    if (!alive.lock()) return;
    speedMenu_.popdown();
    // In a window that is closing, the open menu hands the focus back to a widget that then goes with the window
    // without the window hearing of it: the window keeps no focus.
    if (auto* window = dynamic_cast<Gtk::Window*>(speedMenu_.get_toplevel())) {
      if (!window->get_mapped() && window->get_focus()) window->unset_focus();
    }
  });
  refresh();
}

VideoPlayerControls::~VideoPlayerControls() {
  alive_.reset();
  in_.controller->removeListener(controllerListener_);
  in_.recordingManager->removeListener(managerListener_);
}

Gtk::Widget* VideoPlayerControls::recordTimeInput(Gtk::Entry& entry, const char* label,
                                                  std::shared_ptr<std::string> previous,
                                                  std::function<void(const std::string&)> changed) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* caption = Gtk::make_managed<Gtk::Label>(label);
  caption->set_xalign(0);
  caption->get_style_context()->add_class("label-small");
  column->pack_start(*caption, false, false);
  entry.set_width_chars(4);
  entry.set_alignment(0.5);
  entry.set_text(*previous);
  styled(entry, "entry { min-height: 0; padding-top: 0; padding-bottom: 0; }");
  column->pack_start(entry, false, false);
  auto busy = std::make_shared<bool>(false);
  auto* field = &entry;
  // Whole seconds from 0 to 300: a digit too many is brought into range, anything else typed is refused, and an
  // emptied field reads "0".
  connectHandler(entry.signal_changed(), [field, previous, busy, changed] {
    if (*busy) return;
    const std::string now = field->get_text();
    TextValue before{*previous, previous->size()};
    TextValue after{now, static_cast<std::size_t>(std::max(0, field->get_position()))};
    auto kept = NumericInRange(0, kMaxRecordSeconds).formatEditUpdate(before, after);
    const bool differs = kept.text != *previous;
    *previous = kept.text;
    if (kept.text != now) {
      *busy = true;
      field->set_text(kept.text);
      *busy = false;
      onIdleOnce([field, caret = kept.caret] { field->set_position(static_cast<int>(caret)); });
    }
    if (differs && changed) changed(kept.text);
  });
  return column;
}

void VideoPlayerControls::setNavigation(std::function<void()> onPreviousVideo, std::function<void()> onNextVideo) {
  in_.onPreviousVideo = std::move(onPreviousVideo);
  in_.onNextVideo = std::move(onNextVideo);
  refresh();
}

void VideoPlayerControls::setPlayable(PlayablePtr playable) {
  in_.playable = std::move(playable);
  progress_->setPlayable(in_.playable);
  const bool cut = std::dynamic_pointer_cast<const PlayableVideoCut>(in_.playable) != nullptr;
  if (cut) editBox_.show_all();
  editBox_.set_visible(cut);
  refresh();
}

void VideoPlayerControls::setPreTimeText(const std::string& text) { preTime_.set_text(text); }
void VideoPlayerControls::setPostTimeText(const std::string& text) { postTime_.set_text(text); }

bool VideoPlayerControls::recording() const { return in_.recordingManager->isRecording(); }

void VideoPlayerControls::refresh() {
  const bool pt = in_.portuguese;
  const auto value = in_.controller->value();
  const bool isRecording = recording();
  previous_.set_sensitive(static_cast<bool>(in_.onPreviousVideo) && !isRecording);
  next_.set_sensitive(static_cast<bool>(in_.onNextVideo) && !isRecording);
  showPlaying(play_, value.isPlaying);
  const std::string playTip = value.isPlaying ? (pt ? "Pausa" : "Pause") : (pt ? "Reproduzir" : "Play");
  if (play_.get_tooltip_text() != playTip) play_.set_tooltip_text(playTip);
  preTime_.set_sensitive(!isRecording);
  postTime_.set_sensitive(!isRecording);
  // REC / STOP: the same texts in both languages.
  std::string text = "REC";
  if (isRecording) {
    Duration elapsed{0};
    if (auto d = in_.recordingManager->recordingDuration(*recordingPlayerOf(in_.controller))) elapsed = *d;
    text = "STOP " + toMmss(std::max(Duration(0), elapsed));
  }
  if (text != recordText_) {
    recordText_ = text;
    const std::string mark = isRecording ? "<span foreground='#FFFFFF'>\u25A0</span>"
                                         : "<span foreground='#E53935' size='small'>\u25CF</span>";
    recordLabel_.set_markup(mark + "  <b>" + Glib::Markup::escape_text(text) + "</b>");
    // Announced by its words alone, without the mark before them.
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(record_.gobj())), text.c_str());
  }
  if (shownRecording_ != isRecording) {
    shownRecording_ = isRecording;
    const auto& scheme = core::altTheme().colorScheme;
    styled(record_, isRecording ? "button { background-image: none; background-color: " +
                                      core::cssColor(scheme.errorContainer) + "; color: #FFFFFF; }"
                                : "button { background-image: none; background-color: rgba(128, 128, 128, 0.45); color: " +
                                      core::cssColor(scheme.onSurface) + "; }");
  }
  const Duration end = in_.playable ? in_.playable->endPositionWith(value.duration) : value.duration;
  const std::string shown = toMmss(value.position) + " / " + toMmss(end);
  if (position_.get_text() != shown) position_.set_text(shown);
}

}  // namespace veltra::match_analysis
