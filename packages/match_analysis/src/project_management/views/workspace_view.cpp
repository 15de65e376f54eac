#include "veltra/match_analysis/project_management/workspace_view.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "veltra/core/shared/services/session_end_keepers.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/assets_manager/assets_service.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/aiml/aiml_service.h"
#include "veltra/match_analysis/annotate_video_cut/annotate_video_cut_view.h"
#include "veltra/match_analysis/assets_integration.h"
#include "veltra/match_analysis/shortcuts/ma_intents.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/tutorials/tutorials_dialog.h"
#include "veltra/match_analysis/video_info.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/match_analysis/project_management/cuts_library_view.h"
#include "veltra/match_analysis/project_management/edit_video_cut_view.h"
#include "veltra/match_analysis/project_management/videos_library_view.h"
#include "veltra/match_analysis/project_management/workspace_player_view.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/video/video_player.h"
#include "presentation/views/presentation_view.h"
#include "video_export/window/export_dialog.h"

namespace veltra::match_analysis {

namespace {

namespace video = platform::video;

platform::logging::Logger& stageLogger() {
  static platform::logging::Logger logger{"VideoPlayerWidget"};
  return logger;
}

// Light on the dark rail; the toolkit's own button colours are for light pages (dark text, lighter when disabled,
// a near-white fill under the pointer that hid the light text). The open entry and the one under the pointer get a
// light tint of their own.
void lightOnDarkRail(Gtk::Button& button) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "button { color: #E3E2E6; background-image: none; background-color: transparent; border-color: transparent; "
      "box-shadow: none; padding-left: 2px; padding-right: 2px; } "
      "button:hover { background-color: rgba(227, 226, 230, 0.12); } "
      "button.selected { background-color: rgba(227, 226, 230, 0.16); } "
      "button:disabled { color: rgba(227, 226, 230, 0.38); }");
  button.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The menu rail: 90 wide whatever its labels would take (they wrap and shorten within it).
class RailColumn : public Gtk::Box {
 public:
  static constexpr int kWidth = 90;
  RailColumn() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = kWidth; }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    minimum = natural = kWidth;
  }
};

constexpr guint kSlideMs = 150;
constexpr guint kPanelFadeMs = 50;
constexpr int kPanelColourMs = 200;

// A column and its line, growing from the start edge when it opens and shrinking back when it closes.
Gtk::Revealer* columnSlide(Gtk::Widget& column, Gtk::Widget& divider, const std::string& name) {
  auto* slide = Gtk::make_managed<Gtk::Revealer>();
  slide->set_name(name);
  // The content keeps its place at the start edge while the column's width changes.
  slide->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  slide->set_transition_duration(kSlideMs);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->pack_start(column, true, true);
  row->pack_start(divider, false, false);
  slide->add(*row);
  return slide;
}

// The one-pixel line after the rail and after the side panel, in the dark theme's divider colour.
Gtk::Widget* columnDivider(const std::string& name) {
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
  divider->set_name(name);
  divider->set_no_show_all(true);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("separator { min-width: 1px; margin: 0; background-color: " +
                      core::cssColor(core::altTheme().dividerColor) + "; }");
  divider->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return divider;
}

Gtk::Button* railEntry(const std::string& label, std::uint32_t glyph, const std::string& name,
                       std::optional<core::Color> iconColor = std::nullopt) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(name);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_focus_on_click(false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* icon = Gtk::make_managed<core::IconLabel>(glyph, 24, iconColor);
  icon->set_name(name + "_icon");
  column->pack_start(*icon, false, false);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  // At most two lines in the rail's width.
  text->set_line_wrap(true);
  text->set_lines(2);
  text->set_max_width_chars(10);
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  column->pack_start(*text, false, false);
  b->add(*column);
  lightOnDarkRail(*b);
  return b;
}

}  // namespace

Gtk::Widget* makeWorkspaceLoadingStage() { return makeLoadingStage("workspace_loading_stage"); }

Gtk::Widget* makeWorkspaceVideoErrorStage(const MatchAnalysisLocalizations& texts) {
  return makeVideoErrorStage(texts, "workspace_video_error_stage", "workspace_video_error_text", true);
}

// ---- onboarding and empty stages ---------------------------------------------------------------------------------

namespace {

// The workspace is drawn in the dark alternative theme: the stages take its roles, not fixed light colours.
const core::ColorScheme& stageScheme() { return core::altTheme().colorScheme; }

// A label in one of the theme's text styles (its CSS class, such as "title-large") and the given colour.
Gtk::Label* styled(const std::string& text, const std::string& textStyle, core::Color colour,
                   const std::string& name = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%06X", colour.value & 0xFFFFFFu);
  label->set_markup("<span foreground='" + std::string(hex) + "'>" + Glib::Markup::escape_text(text) + "</span>");
  label->get_style_context()->add_class(textStyle);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  if (!name.empty()) label->set_name(name);
  return label;
}

void fillWith(const Cairo::RefPtr<Cairo::Context>& cr, core::Color c) {
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

void paintWith(Gtk::Widget& w, const std::string& selector, const std::string& rules) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data(selector + " { " + rules + " }");
  w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A column as wide as its place allows, but no wider than `cap`; it asks for no more than its widest part needs.
class CappedColumn : public Gtk::Box {
 public:
  explicit CappedColumn(int cap) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 24), cap_(cap) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    minimum = std::min(minimum, cap_);
    natural = cap_;
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    if (allocation.get_width() > cap_) {
      allocation.set_x(allocation.get_x() + (allocation.get_width() - cap_) / 2);
      allocation.set_width(cap_);
    }
    Gtk::Box::on_size_allocate(allocation);
  }

 private:
  int cap_;
};

void bar(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, bool roundLeft,
         bool roundRight) {
  double r = h / 2;
  cr->begin_new_sub_path();
  if (roundRight) {
    cr->arc(x + w - r, y + r, r, -M_PI / 2, M_PI / 2);
  } else {
    cr->move_to(x + w, y);
    cr->line_to(x + w, y + h);
  }
  if (roundLeft) {
    cr->arc(x + r, y + r, r, M_PI / 2, 3 * M_PI / 2);
  } else {
    cr->line_to(x, y + h);
    cr->line_to(x, y);
  }
  cr->close_path();
  cr->fill();
}

// One step of the stepper: its share of the track, the node and the label below.
Gtk::Widget* stepSegment(const std::string& label, bool done, std::size_t index, std::size_t count) {
  auto* segment = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  segment->set_name(done ? "onboarding_step_done" : "onboarding_step_open");
  auto* track = Gtk::make_managed<Gtk::DrawingArea>();
  track->set_size_request(-1, 22);
  bool first = index == 0, last = index + 1 == count;
  connectHandler(track->signal_draw(), [track, done, first, last](const Cairo::RefPtr<Cairo::Context>& cr) {
    double w = track->get_allocated_width(), h = track->get_allocated_height();
    const auto& scheme = stageScheme();
    fillWith(cr, scheme.outlineVariant);
    bar(cr, 0, (h - 8) / 2, w, 8, first, last);
    if (done) {
      fillWith(cr, scheme.primary);
      bar(cr, 0, (h - 8) / 2, w, 8, true, true);
    }
    fillWith(cr, done ? scheme.primary : scheme.outlineVariant);
    cr->arc(w / 2, h / 2, 11, 0, 2 * M_PI);
    cr->fill();
    if (done) {
      // The check mark.
      fillWith(cr, scheme.onPrimary);
      cr->set_line_width(2);
      cr->move_to(w / 2 - 5, h / 2);
      cr->line_to(w / 2 - 1.5, h / 2 + 3.5);
      cr->line_to(w / 2 + 5, h / 2 - 3.5);
      cr->stroke();
    }
    return true;
  });
  segment->pack_start(*track, false, false);
  auto* text = styled(label, "body-medium", done ? stageScheme().onSurfaceVariantOrOnSurface() : stageScheme().outline);
  segment->pack_start(*text, false, false);
  return segment;
}

struct Illustration {
  const char* asset;
  int width, height;
};

Gtk::Widget* optionCard(Illustration illustration, const std::string& title, const std::string& description,
                        std::uint32_t buttonGlyph, const std::string& buttonText, const std::string& name,
                        std::function<void()> action) {
  const auto& scheme = stageScheme();
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  card->set_name(name + "_card");
  // 340 by 350, its one-pixel border included.
  card->set_size_request(340, 350);
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_START);
  paintWith(*card, "box", "border-radius: 8px; border: 1px solid " + core::cssColor(scheme.outlineVariant) +
                              "; background-color: " + core::cssColor(scheme.surfaceContainerLowOrSurface()) + ";");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  content->set_valign(Gtk::ALIGN_CENTER);
  Gtk::Widget* picture = nullptr;
  try {
    picture = core::ColoredSvg::fromAsset(illustration.asset, scheme.primary, illustration.width, illustration.height,
                                          std::string("match_analysis"));
  } catch (const std::exception&) {
    // Without its picture (an incomplete install) the card keeps its place and its texts.
    picture = Gtk::make_managed<Gtk::Box>();
  }
  picture->set_size_request(illustration.width, illustration.height);
  picture->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*picture, false, false);
  content->pack_start(*styled(title, "title-large", scheme.onSurfaceVariantOrOnSurface()), false, false);
  auto* text = styled(description, "body-medium", scheme.outline);
  text->set_max_width_chars(28);
  content->pack_start(*text, false, false);
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->set_focus_on_click(false);
  button->set_halign(Gtk::ALIGN_CENTER);
  button->get_style_context()->add_class("suggested-action");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->pack_start(*Gtk::make_managed<core::IconLabel>(buttonGlyph, 18), false, false);
  row->pack_start(*Gtk::make_managed<Gtk::Label>(buttonText), false, false);
  button->add(*row);
  connectHandler(button->signal_clicked(), [action] {
    if (action) action();
  });
  // Nothing to do: the user may not do it.
  button->set_sensitive(static_cast<bool>(action));
  content->pack_start(*button, false, false);
  card->pack_start(*content, true, true);
  return card;
}

Gtk::Widget* emptyStage(const std::string& name, const std::string& text, const std::string& buttonText,
                        const std::string& buttonName, std::function<void()> action) {
  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  outer->set_name(name);
  paintWith(*outer, "box", "background-color: " + core::cssColor(stageScheme().surfaceContainerHigh) + ";");
  auto* stage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  stage->set_valign(Gtk::ALIGN_CENTER);
  outer->pack_start(*stage, true, true);
  stage->pack_start(*Gtk::make_managed<core::IconLabel>(0xE30C, 48, stageScheme().outlineVariant), false, false);
  stage->pack_start(*styled(text, "title-large", stageScheme().outlineVariant), false, false);
  auto* button = Gtk::make_managed<Gtk::Button>(buttonText);
  button->set_name(buttonName);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_focus_on_click(false);
  button->set_halign(Gtk::ALIGN_CENTER);
  connectHandler(button->signal_clicked(), [action] {
    if (action) action();
  });
  button->set_sensitive(static_cast<bool>(action));
  stage->pack_start(*button, false, false);
  return outer;
}

}  // namespace

Gtk::Widget* makeProjectOnboarding(const MatchAnalysisLocalizations& texts, const std::string& projectName,
                                   bool dashboardConfigured, std::function<void()> addVideos,
                                   std::function<void()> configureDashboard) {
  const auto& t = texts.workspaceScreen();
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name("project_onboarding");
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  const auto& scheme = stageScheme();
  paintWith(*scroll, "scrolledwindow", "background-color: " + core::cssColor(scheme.surface) + ";");
  auto* column = Gtk::make_managed<CappedColumn>(697);
  column->set_name("onboarding_column");
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_top(24);
  column->set_margin_bottom(24);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  heading->pack_start(*styled(projectName, "headline-large", scheme.surfaceTint, "onboarding_project_name"), false, false);
  heading->pack_start(*styled(t.noVideosYet, "body-large", scheme.outline), false, false);
  heading->pack_start(*styled(t.whatToDo, "headline-large", scheme.onSurfaceVariantOrOnSurface()), false, false);
  column->pack_start(*heading, false, false);
  auto* steps = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  steps->set_name("onboarding_steps");
  steps->set_homogeneous(true);
  steps->pack_start(*stepSegment(t.addVideos, false, 0, 2), true, true);
  steps->pack_start(*stepSegment(t.configureDashboard, dashboardConfigured, 1, 2), true, true);
  column->pack_start(*steps, false, false);
  auto* options = Gtk::make_managed<Gtk::FlowBox>();
  options->set_selection_mode(Gtk::SELECTION_NONE);
  options->set_column_spacing(17);
  options->set_row_spacing(17);
  options->set_max_children_per_line(2);
  options->set_min_children_per_line(1);
  options->set_homogeneous(true);
  options->set_halign(Gtk::ALIGN_FILL);
  options->set_name("onboarding_options");
  constexpr const char* kAddVideosPicture =
      "assets/packages/match_analysis/assets/icons/onboarding_add_videos_illustration.svg";
  constexpr const char* kDashboardPicture =
      "assets/packages/match_analysis/assets/icons/onboarding_configure_dashboard_illustration.svg";
  options->add(*optionCard({kAddVideosPicture, 76, 76}, t.addVideos, t.addVideosHint, core::icons::add, t.addVideos,
                           "onboarding_add_videos", std::move(addVideos)));
  options->add(*optionCard({kDashboardPicture, 82, 78}, t.configureDashboard, t.configureHint, 0xE8B8,  // settings
                           t.dashboardSettings, "onboarding_configure_dashboard", std::move(configureDashboard)));
  // The toolkit pads each child of a flow box: the two cards and their gap just fit 697 without it.
  for (int i = 0; i < 2; ++i) {
    if (auto* child = options->get_child_at_index(i)) paintWith(*child, "flowboxchild", "padding: 0;");
  }
  column->pack_start(*options, false, false);
  scroll->add(*column);
  return scroll;
}

Gtk::Widget* makeProjectWithNoVideos(const MatchAnalysisLocalizations& texts, std::function<void()> addVideos) {
  const auto& t = texts.workspaceScreen();
  return emptyStage("project_no_videos", t.uploadVideo, t.addVideo, "no_videos_add", std::move(addVideos));
}

Gtk::Widget* makeProjectWithNoVideoSelected(const MatchAnalysisLocalizations& texts, std::function<void()> showVideos) {
  const auto& t = texts.workspaceScreen();
  return emptyStage("project_no_video_selected", t.selectVideo, t.videos, "no_video_selected_videos",
                    std::move(showVideos));
}

// ---- video stage ------------------------------------------------------------------------------------------------

WorkspaceVideoStage::WorkspaceVideoStage(std::shared_ptr<MAProjectManagementBloc> bloc, PlayablePtr playable,
                                         std::optional<Duration> startAt, bool autoPlay,
                                         std::shared_ptr<core::EventBroker> broker, Gtk::Box* header,
                                         TopPanelController* topPanel, std::weak_ptr<bool> topPanelAlive,
                                         std::shared_ptr<double> playbackSpeed)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(std::move(bloc)), playable_(playable), broker_(std::move(broker)),
      header_(header), topPanel_(topPanel), topPanelAlive_(std::move(topPanelAlive)),
      playbackSpeed_(std::move(playbackSpeed)) {
  set_name("workspace_video_stage");
  show(makeWorkspaceLoadingStage(), Shows::loading);
  if (!playable || !playable->assetLocation) {
    show(makeWorkspaceVideoErrorStage(*bloc_->texts()), Shows::error);
    return;
  }
  player_ = video::VideoPlayer::create(playable->assetLocation->path);
  std::weak_ptr<bool> alive = alive_;
  Duration start = startAt.value_or(playable->startPosition());
  player_->initialize().onComplete([this, alive, start, autoPlay](const Future<void>& opened) {
    if (!alive.lock()) return;
    // A file the player cannot open, or one without pictures: the error stage, and nothing else changes.
    if (opened.hasError() || player_->value().width == 0) {
      std::string why = "the file holds no pictures";
      if (opened.hasError()) {
        try {
          std::rethrow_exception(opened.errorPtr());
        } catch (const std::exception& e) {
          why = e.what();
        } catch (...) {
          why = "unknown failure";
        }
      }
      stageLogger().severe("Error initializing video", why);
      player_->dispose();
      show(makeWorkspaceVideoErrorStage(*bloc_->texts()), Shows::error);
      return;
    }
    // Every video starts muted; the controls' mute key turns the sound on.
    player_->setVolume(0);
    // Each playable gets a player of its own: the speed chosen for the last one carries over.
    if (playbackSpeed_) {
      if (*playbackSpeed_ > 0) player_->setPlaybackSpeed(*playbackSpeed_);
      speedListener_ = player_->addListener([this, alive] {
        if (alive.lock() && player_->value().playbackSpeed > 0) *playbackSpeed_ = player_->value().playbackSpeed;
      });
    }
    playerView_ = Gtk::make_managed<WorkspacePlayerView>(bloc_, player_, broker_, header_, topPanel_, topPanelAlive_);
    if (assets) playerView_->dashboard().teamToolbar().setAssets(assets);
    playerView_->onConfigureDashboard = [this, alive] {
      if (alive.lock() && onConfigureDashboard) onConfigureDashboard();
    };
    show(playerView_, Shows::player);
    player_->seekTo(start).onComplete([this, alive, autoPlay](const Future<void>& sought) {
      if (alive.lock() && !sought.hasError() && autoPlay) player_->play();
    });
  });
}

WorkspaceVideoStage::~WorkspaceVideoStage() {
  *alive_ = false;
  leavePlayable();
  if (player_) {
    if (speedListener_) player_->removeListener(speedListener_);
    player_->dispose();
  }
}

void WorkspaceVideoStage::leavePlayable() {
  // Leaving a video file that played keeps its place, so that coming back resumes there; a cut keeps nothing.
  auto file = std::dynamic_pointer_cast<const PlayableVideoFile>(playable_);
  if (file && player_ && shows_ == Shows::player && player_->value().isInitialized && !bloc_->isClosed()) {
    RememberVideoFilePosition leave;
    leave.videoFileId = file->videoFile.id;
    leave.position = player_->value().position;
    bloc_->send(std::move(leave));
  }
}

bool WorkspaceVideoStage::playNext(PlayablePtr next, std::optional<Duration> startAt) {
  // A recording under way ends with its player view (it becomes a cut there).
  if (!next || !playable_ || !player_ || !playerView_ || shows_ != Shows::player ||
      playerView_->recordingManager()->isRecording()) {
    return false;
  }
  // A cut and a file show different controls (recording is for files): the player view is made for one kind.
  const bool wasCut = std::dynamic_pointer_cast<const PlayableVideoCut>(playable_) != nullptr;
  const bool isCut = std::dynamic_pointer_cast<const PlayableVideoCut>(next) != nullptr;
  if (wasCut != isCut || !playable_->sharesResource(*next) || !next->assetLocation || !playable_->assetLocation ||
      next->assetLocation->path != playable_->assetLocation->path) {
    return false;
  }
  leavePlayable();
  // The player view follows the container's current playable itself (its bar and its end of playback).
  playable_ = std::move(next);
  std::weak_ptr<bool> alive = alive_;
  // A new item chosen always plays.
  player_->seekTo(startAt.value_or(playable_->startPosition())).onComplete([this, alive](const Future<void>& sought) {
    if (alive.lock() && !sought.hasError()) player_->play();
  });
  return true;
}

void WorkspaceVideoStage::show(Gtk::Widget* content, Shows shows) {
  for (auto* child : get_children()) delete child;
  shows_ = shows;
  pack_start(*content, true, true);
  content->show_all();
}

// ---- screen -----------------------------------------------------------------------------------------------------

void connectWorkspaceServices(MAProjectManagementView& view, platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  auto* shown = &view;
  view.chooseVideos = [locator, shown](std::vector<Tsid> preselected) {
    return locator->get<AssetsManagerIntegration>()->chooseVideos(shown, std::move(preselected));
  };
  view.assets = assets_manager::AssetsManagerServicePrivate::instance(mainLocator);
  view.onShowTutorials = [locator, shown] { presentMatchAnalysisTutorials(*shown, *locator, false).ignore(); };
  view.videoExport = video_export::videoExportServicesOf(mainLocator);
  if (mainLocator.isRegistered<aiml::AIMLService>()) view.detection = mainLocator.get<aiml::AIMLService>();
  view.videoInfo = std::make_shared<VideoInfoServiceImpl>(platform::process::Program::find("ffprobe"));
}

MAProjectManagementView::MAProjectManagementView(std::shared_ptr<MAProjectManagementBloc> bloc,
                                                 std::shared_ptr<core::EventBroker> broker,
                                                 std::shared_ptr<MatchAnalysisSynchronization> sync)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(std::move(bloc)), broker_(std::move(broker)),
      texts_(bloc_->texts()) {
  if (sync) {
    listeners_ = std::make_unique<WorkspaceSyncListeners>(sync, bloc_, bloc_->state().model.projectCoordinateId());
  }
  set_name("workspace_view");
  const auto& t = texts_->workspaceScreen();
  std::weak_ptr<bool> alive = alive_;
  // The workspace's keys, in force while the keyboard focus is inside it; only leaving is handled here, the
  // others reach the player, the editors and the presentation through the broker.
  scope_ = Gtk::make_managed<core::KeyboardShortcutsScope>(
      workspaceShortcuts(), core::IntentActions{{typeid(ExitProjectIntent), [this, alive] {
                                                   if (alive.lock()) leaveProject();
                                                 }}});
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  scope_->add(*content);
  pack_start(*scope_, true, true);

  // Header: the rail's toggle in a box as wide as the rail, then the shown view's own row.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  header->set_name("workspace_header");
  header->set_size_request(-1, 60);
  header_ = header;
  auto* toggleBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  toggleBox->set_size_request(90, -1);
  toggle_ = Gtk::make_managed<Gtk::Button>();
  toggle_->set_name("workspace_rail_toggle");
  toggle_->set_relief(Gtk::RELIEF_NONE);
  toggle_->set_focus_on_click(false);
  lightOnDarkRail(*toggle_);
  toggle_->set_halign(Gtk::ALIGN_CENTER);
  toggle_->set_valign(Gtk::ALIGN_CENTER);
  connectHandler(toggle_->signal_clicked(), [this] {
    if (menu_.collapsed()) {
      menus_.showMenu();
    } else {
      menus_.hideMenu();
    }
  });
  toggleBox->pack_start(*toggle_, true, true);
  header->pack_start(*toggleBox, false, false);
  content->pack_start(*header, false, false);
  content->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);

  auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  rail_ = Gtk::make_managed<RailColumn>();
  rail_->set_name("workspace_rail");
  rail_->set_no_show_all(true);
  auto* videos = railEntry(t.videos, 0xE04A, "workspace_rail_videos");  // video library
  connectHandler(videos->signal_clicked(), [this] { menus_.toggleVideosLibrary(); });
  auto* cuts = railEntry(t.cutsLibrary, 0xE3BE, "workspace_rail_cuts");  // crop
  connectHandler(cuts->signal_clicked(), [this] { menus_.toggleVideoCutsLibrary(); });
  cutEntry_ = railEntry(t.cut, 0xE14E, "workspace_rail_cut");  // content cut
  connectHandler(cutEntry_->signal_clicked(), [this] {
    menus_.showCutDashboard();
    menu_.collapse();
    menus_.hideSidePanel();
  });
  annotateEntry_ = railEntry(t.annotate, 0xE3C9, "workspace_rail_annotate");  // edit
  connectHandler(annotateEntry_->signal_clicked(), [this] {
    menus_.hideSideAndTopPanel();
    bloc_->send(AnnotateVideoCut{});
  });
  auto* presentation = railEntry(t.presentation, 0xE8A1, "workspace_rail_presentation");
  presentationEntry_ = presentation;
  connectHandler(presentation->signal_clicked(), [this] {
    menus_.hideSideAndTopPanel();
    bloc_->send(StartPresentation{});
  });
  const auto& k = texts_->workspaceKeys();
  auto* settings = railEntry(k.dashboardSettings, 0xE8B8, "workspace_rail_settings");  // settings
  connectHandler(settings->signal_clicked(), [this] {
    if (onConfigureDashboard) onConfigureDashboard();
  });
  for (auto* b : {videos, cuts, cutEntry_, annotateEntry_, presentation, settings}) {
    b->show_all();
    rail_->pack_start(*b, false, false);
  }
  // A project the user may only view: cutting, annotating and the dashboard's settings change it.
  if (bloc_->readOnly()) {
    for (auto* b : {cutEntry_, annotateEntry_, settings}) b->hide();
  }
  // The footer, at the rail's bottom: Help with its menu, a divider, and leaving the project.
  // Leaving the project: its icon in the theme's primary colour.
  auto* exit = railEntry(k.exitProject, 0xE879, "workspace_rail_exit", stageScheme().primary);  // exit to app
  exit->get_style_context()->add_class("workspace-rail-exit");
  connectHandler(exit->signal_clicked(), [this] { leaveProject(); });
  exit->show_all();
  rail_->pack_end(*exit, false, false);
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->show();
  rail_->pack_end(*divider, false, false);
  helpEntry_ = railEntry(k.help, 0xE887, "workspace_rail_help");  // help
  helpEntry_->get_style_context()->add_class("dim-label");
  connectHandler(helpEntry_->signal_clicked(), [this] { toggleHelpMenu(); });
  helpEntry_->show_all();
  rail_->pack_end(*helpEntry_, false, false);
  railEntries_ = {{SidePanelItem::videosLibrary, videos}, {SidePanelItem::cutsLibrary, cuts}};
  // The rail and its line open and close as one, growing from the start edge; closed, they are hidden.
  railDivider_ = columnDivider("workspace_rail_divider");
  railSlide_ = columnSlide(*rail_, *railDivider_, "workspace_rail_slide");
  columns->pack_start(*railSlide_, false, false);
  connectHandler(railSlide_->property_child_revealed().signal_changed(), [this] {
    if (railSlide_->get_child_revealed() || !menu_.collapsed()) return;
    rail_->hide();
    railDivider_->hide();
  });
  sidePanel_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  sidePanel_->set_name("workspace_side_panel");
  sidePanel_->set_no_show_all(true);
  // The panel holds the keyboard focus while it shows, so that Escape reaches it.
  sidePanel_->set_can_focus(true);
  core::addWidgetCss(*sidePanel_, "box { background-color: " + core::cssColor(stageScheme().surfaceContainer) +
                                      "; transition: background-color " + std::to_string(kPanelColourMs) +
                                      "ms ease-in-out; }");
  panelSwitcher_ = Gtk::make_managed<Gtk::Stack>();
  panelSwitcher_->set_name("workspace_side_panel_switcher");
  panelSwitcher_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  panelSwitcher_->set_transition_duration(kPanelFadeMs);
  panelSwitcher_->set_hhomogeneous(false);
  panelSwitcher_->set_vhomogeneous(false);
  panelSwitcher_->show();
  sidePanel_->pack_start(*panelSwitcher_, true, true);
  // The library shown before goes once the new one has faded in over it.
  connectHandler(panelSwitcher_->property_transition_running().signal_changed(), [this] {
    if (!panelSwitcher_->get_transition_running()) dropHiddenPanels();
  });
  // Escape with the focus in the panel closes it.
  connectHandler(sidePanel_->signal_key_press_event(),
      [this](GdkEventKey* e) {
        if (e->keyval != GDK_KEY_Escape || !side_.openItem()) return false;
        menus_.hideSidePanel();
        return true;
      },
      false);
  panelDivider_ = columnDivider("workspace_side_panel_divider");
  panelSlide_ = columnSlide(*sidePanel_, *panelDivider_, "workspace_side_panel_slide");
  columns->pack_start(*panelSlide_, false, false);
  // Closing, the panel keeps its library until it has slid shut; shown again meanwhile, it keeps the new one.
  connectHandler(panelSlide_->property_child_revealed().signal_changed(), [this] {
    if (panelSlide_->get_child_revealed()) {
      if (side_.openItem()) focusPanel();
      return;
    }
    if (side_.openItem()) return;
    for (auto* child : panelSwitcher_->get_children()) delete child;
    sidePanel_->hide();
    panelDivider_->hide();
  });
  stageColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  columns->pack_start(*stageColumn_, true, true);
  content->pack_start(*columns, true, true);
  // The panel takes its share of the window's width.
  connectHandler(signal_size_allocate(), [this, alive](Gtk::Allocation& a) {
    auto widths = workspaceColumnWidths(a.get_width(), true, true);
    if (sidePanel_->get_width() != widths.sidePanel - 1) {
      onIdleOnce([this, alive, widths] {
        if (alive.lock()) sidePanel_->set_size_request(std::max(0, widths.sidePanel - 1), -1);
      });
    }
  });

  // Taken off the screen, the window's popovers go with it: the menu goes first.
  connectHandler(signal_unmap(), [this] { helpMenu_.reset(); });
  menuListener_ = menu_.addListener([this] { refreshChrome(); });
  topListener_ = top_.addListener([this] { refreshChrome(); });
  sideListener_ = side_.addListener([this] {
    refreshSidePanel();
    refreshChrome();
  });
  states_ = bloc_->stream().listen([this, alive](MAProjectManagementState s) {
    if (alive.lock()) onState(s);
  });
  onState(bloc_->state());
  refreshChrome();
}

void MAProjectManagementView::keepWorkOnSessionEnd(std::shared_ptr<core::SessionEndKeepers> keepers) {
  if (keepers_) keepers_->remove(keeper_);
  keepers_ = std::move(keepers);
  if (!keepers_) return;
  std::weak_ptr<bool> alive = alive_;
  keeper_ = keepers_->add([this, alive]() -> Future<void> {
    if (!alive.lock() || !*alive.lock()) return Future<void>::value();
    auto* stage = dynamic_cast<WorkspaceVideoStage*>(stage_);
    auto* player = stage ? stage->player() : nullptr;
    return player ? player->keepRecording() : Future<void>::value();
  });
}

MAProjectManagementView::~MAProjectManagementView() {
  *alive_ = false;
  if (keepers_) keepers_->remove(keeper_);
  helpMenu_.reset();
  listeners_.reset();
  states_.cancel().ignore();
  menu_.dispose();
  videosController_->dispose();
  side_.dispose();
  top_.dispose();
}

void MAProjectManagementView::leaveProject() {
  if (onLeaveProject) onLeaveProject();
}

void MAProjectManagementView::toggleHelpMenu() {
  if (helpMenu_ && helpMenu_->get_visible()) {
    helpMenu_->popdown();
    return;
  }
  const auto& k = texts_->workspaceKeys();
  // Made bare and then pointed at the entry: made pointing at it, the entry's hold took the reference we release.
  helpMenu_ = std::make_unique<Gtk::Popover>();
  helpMenu_->set_relative_to(*helpEntry_);
  helpMenu_->set_position(Gtk::POS_RIGHT);
  helpMenu_->get_style_context()->add_class("menu");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_border_width(6);
  auto entry = [&](std::uint32_t glyph, const std::string& label, const std::string& name,
                   std::vector<std::string> keys, std::function<void()> action) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_name(name);
    b->set_relief(Gtk::RELIEF_NONE);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*Gtk::make_managed<core::IconLabel>(glyph, 20), false, false);
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    text->set_xalign(0);
    row->pack_start(*text, true, true);
    for (const auto& key : keys) row->pack_start(*Gtk::make_managed<core::KeyboardKeyChip>(key), false, false);
    b->add(*row);
    std::weak_ptr<bool> alive = alive_;
    connectHandler(b->signal_clicked(), [this, alive, action] {
      if (!alive.lock()) return;
      helpMenu_->popdown();
      if (action) action();
    });
    column->pack_start(*b, false, false);
    return b;
  };
  auto* first = entry(0xE8FD, k.viewTutorials, "workspace_help_tutorials", {}, [this] {
    if (onShowTutorials) onShowTutorials();
  });
  // The help shortcut's keys: Ctrl and I.
  entry(0xE312, k.keyboardShortcuts, "workspace_help_shortcuts", {"Ctrl", "I"}, [this] {
    auto* provider = core::KeyboardShortcutsProvider::providerOf(*this);
    if (!provider) return;
    // Chosen from the workspace's own menu: the focus is in the workspace, as after any click in it.
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (window && !window->get_focus()) {
      scope_->set_can_focus(true);
      scope_->grab_focus();
    }
    // After the frame that puts the workspace's keys in force, so the help lists them.
    std::weak_ptr<bool> still = alive_;
    provider->clock().addPostFrameCallback([this, still] {
      if (!still.lock()) return;
      if (auto* p = core::KeyboardShortcutsProvider::providerOf(*this)) p->showHelpDialog();
    });
  });
  helpMenu_->add(*column);
  column->show_all();
  // A closed menu goes, so that none outlives the window's popovers.
  std::weak_ptr<bool> alive = alive_;
  auto* menu = helpMenu_.get();
  connectHandler(helpMenu_->signal_closed(), [this, alive, menu] {
    onIdleOnce([this, alive, menu] {
      if (alive.lock() && helpMenu_.get() == menu && !menu->get_visible()) helpMenu_.reset();
    });
  });
  helpMenu_->popup();
  first->grab_focus();
}

void MAProjectManagementView::refreshChrome() {
  const auto& t = texts_->workspaceScreen();
  bool collapsed = menu_.collapsed();
  toggle_->remove();
  toggle_->add(*Gtk::make_managed<core::IconLabel>(collapsed ? 0xE5D2 : core::icons::close, 24));  // menu / close
  toggle_->show_all();
  toggle_->set_tooltip_text(collapsed ? t.openMenu : t.closeMenu);
  if (!collapsed) {
    rail_->show();
    railDivider_->show();
  }
  railSlide_->set_reveal_child(!collapsed);
  const auto& state = bloc_->state();
  auto current = state.isVideoPlaying() ? state.model.currentVideo() : nullptr;
  bool isCut = std::dynamic_pointer_cast<const PlayableVideoCut>(current) != nullptr;
  cutEntry_->set_sensitive(current && !isCut);
  annotateEntry_->set_sensitive(current && isCut);
  // One entry at most is marked: the annotation editor's or the presentation's while it is on the stage, else the
  // cut dashboard while it is down, else the open library.
  Gtk::Button* selected = nullptr;
  if (state.stage == WorkspaceStage::annotatingVideoCut) {
    selected = annotateEntry_;
  } else if (state.stage == WorkspaceStage::presentation) {
    selected = presentationEntry_;
  } else if (top_.expanded()) {
    selected = cutEntry_;
  } else {
    for (auto& [item, button] : railEntries_) {
      if (side_.isShowing(item)) selected = button;
    }
  }
  std::vector<Gtk::Button*> entries{cutEntry_, annotateEntry_, presentationEntry_};
  for (auto& entry : railEntries_) entries.push_back(entry.second);
  for (auto* button : entries) {
    if (!button) continue;
    auto style = button->get_style_context();
    if (button == selected) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
  }
}

void MAProjectManagementView::addVideosToProject() {
  if (onAddVideos) {
    onAddVideos();
    return;
  }
  if (!chooseVideos) return;
  // Every video asset is offered, also those of the project.
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<MAProjectManagementBloc> weak = bloc_;
  chooseVideos({}).onComplete([alive, weak](const Future<std::optional<std::vector<AssetDto>>>& chosen) {
    if (!alive.lock() || chosen.hasError() || !chosen.result()) return;
    AddVideoFiles e;
    e.assets = *chosen.result();
    if (auto b = weak.lock()) b->send(std::move(e));
  });
}

void MAProjectManagementView::refreshSidePanel() {
  auto item = side_.openItem();
  if (item == shownPanel_ && item != SidePanelItem::videosLibrary) return;
  bool another = item != shownPanel_;
  shownPanel_ = item;
  if (!item) {
    panelSlide_->set_reveal_child(false);
    return;
  }
  Gtk::Widget* content = *item == SidePanelItem::cutsLibrary
                             ? static_cast<Gtk::Widget*>(Gtk::make_managed<CutsLibrary>(
                                   bloc_, broker_, [this] { menus_.hideSidePanel(); },
                                   videosController_->scrollOffsets()))
                             : static_cast<Gtk::Widget*>(Gtk::make_managed<VideosLibrary>(
                                   bloc_, videosController_, broker_, [this] { menus_.hideSidePanel(); },
                                   chooseVideos, assets));
  panelSwitcher_->add(*content);
  content->show_all();
  panelSwitcher_->set_visible_child(*content);
  if (!panelSwitcher_->get_transition_running()) dropHiddenPanels();
  sidePanel_->show();
  panelDivider_->show();
  if (panelSlide_->get_reveal_child() && panelSlide_->get_child_revealed()) {
    // Already open: only the content changes.
    if (another) focusPanel();
    return;
  }
  panelSlide_->set_reveal_child(true);
}

void MAProjectManagementView::dropHiddenPanels() {
  auto* shown = panelSwitcher_->get_visible_child();
  for (auto* child : panelSwitcher_->get_children()) {
    if (child != shown) delete child;
  }
}

void MAProjectManagementView::focusPanel() {
  // Not over a dialog or a menu of the window's own.
  if (sidePanel_->get_mapped()) sidePanel_->grab_focus();
}

void MAProjectManagementView::showMessage(const std::string& text, core::SnackBarType type) {
  // Not placed under a message host (yet): nothing to show it in.
  auto* host = platform::ui::OverlayHost::of(*this);
  if (!host) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  const int width = core::snackBarWidth(window ? window->get_width() : host->get_allocated_width());
  auto id = std::make_shared<platform::ui::SnackBarId>(0);
  Gtk::Widget* bar = core::FloatingSnackBar::build(text, type, width, [host, id] { host->hideSnackBar(*id); });
  std::weak_ptr<bool> alive = alive_;
  // The header is full of the shown view's controls: the bar keeps to the host's bottom edge, where every snack
  // bar stands, but centred under the stage, so the side panel's buttons (the draft's send) stay free. A band of
  // no height at the host's bottom: the host keeps the bar inside, at its usual height.
  auto bottomOfStage = [this, alive, host]() -> std::optional<platform::ui::Rect> {
    if (!alive.lock() || !stageColumn_->get_mapped()) return std::nullopt;
    int x = 0, y = 0;
    if (!stageColumn_->translate_coordinates(*host, 0, 0, x, y)) return std::nullopt;
    return platform::ui::Rect{double(x), double(host->get_allocated_height()),
                              double(stageColumn_->get_allocated_width()), 0.0};
  };
  *id = host->showSnackBar(bar, core::kSnackBarDisplayMs, {}, std::move(bottomOfStage));
}

void MAProjectManagementView::onState(const MAProjectManagementState& state) {
  const auto& m = state.model;
  bool configured = m.hierarchy().has_value() || m.homeTeam().has_value() || m.awayTeam().has_value();
  Built now{state.stage, m.currentVideo(), m.playbackRequestId(), state.videoCut, configured};
  bool rebuild = !built_ || built_->stage != now.stage;
  if (!rebuild && now.stage == WorkspaceStage::noVideos) rebuild = built_->dashboardConfigured != configured;
  if (!rebuild && now.stage == WorkspaceStage::playVideo) {
    // The same entry on the same media keeps its player (a row read again, a reload after a connection change).
    bool samePlayer = built_->current && now.current && sameItemAs(*built_->current, *now.current) &&
                      built_->current->sharesPlayback(*now.current);
    rebuild = !samePlayer || built_->playbackRequestId != now.playbackRequestId;
  }
  if (!rebuild && now.stage == WorkspaceStage::editingVideoCut) {
    // The container's copy of the cut with its new times keeps the editor: the video and the handles stay.
    rebuild = !built_->cut || !now.cut || built_->cut->videoCut.id != now.cut->videoCut.id;
  } else if (!rebuild && now.stage == WorkspaceStage::annotatingVideoCut) {
    rebuild = built_->cut != now.cut;
  }
  // A container's message shows once; an empty stage then opens the menu.
  if (m.message() != lastMessage_) {
    lastMessage_ = m.message();
    if (lastMessage_) {
      showMessage(lastMessage_->text, lastMessage_->type);
      if (state.stage != WorkspaceStage::playVideo) menus_.showMenu();
    }
  }
  if (state.stage == WorkspaceStage::notFound && (!built_ || built_->stage != WorkspaceStage::notFound)) {
    showMessage(texts_->projectNotFound(), core::SnackBarType::error);
    std::weak_ptr<bool> alive = alive_;
    onIdleOnce([this, alive] {
      if (alive.lock() && onLeaveProject) onLeaveProject();
    });
  }
  bool firstPlayback = state.stage == WorkspaceStage::playVideo && state.showVideosOnFirstPlayback;
  built_ = now;
  refreshChrome();
  if (firstPlayback) {
    menus_.showMenu();
    menus_.showVideosLibrary();
  }
  if (!rebuild) return;
  // Built after the handler that brought the state returned.
  std::weak_ptr<bool> alive = alive_;
  auto copy = state;
  onIdleOnce([this, alive, copy] {
    if (alive.lock()) buildStage(copy);
  });
}

void MAProjectManagementView::buildStage(const MAProjectManagementState& state) {
  // A player replaced by the next one was on screen: what the user picked there plays at once. A player newly
  // shown keeps a file paused at its place and plays a cut.
  const bool playerStays = dynamic_cast<WorkspaceVideoStage*>(stage_) != nullptr;
  // The next playable of the same video keeps the open player: moving between its cuts only seeks.
  if (playerStays && state.stage == WorkspaceStage::playVideo && state.model.currentVideo() &&
      static_cast<WorkspaceVideoStage*>(stage_)->playNext(state.model.currentVideo(), state.startVideoAtPosition)) {
    return;
  }
  if (stage_) delete stage_;
  stage_ = nullptr;
  if (state.stage == WorkspaceStage::playVideo && state.model.currentVideo()) {
    bool isCut = std::dynamic_pointer_cast<const PlayableVideoCut>(state.model.currentVideo()) != nullptr;
    auto* stage = Gtk::make_managed<WorkspaceVideoStage>(bloc_, state.model.currentVideo(),
                                                         state.startVideoAtPosition, isCut || playerStays, broker_,
                                                         header_, &top_, alive_, playbackSpeed_);
    std::weak_ptr<bool> alive = alive_;
    stage->onConfigureDashboard = [this, alive] {
      if (alive.lock() && onConfigureDashboard) onConfigureDashboard();
    };
    stage->assets = assets;
    stage_ = stage;
  } else if (state.stage == WorkspaceStage::editingVideoCut && state.videoCut) {
    auto* edit = Gtk::make_managed<EditVideoCutWidget>(bloc_, state.videoCut);
    // Its toolbar goes into the header beside the rail's toggle, and goes with the editor.
    header_->pack_start(edit->toolbar(), true, true);
    stage_ = edit;
  } else if (state.stage == WorkspaceStage::annotatingVideoCut && state.videoCut) {
    // The cut's editor, a fresh one for another cut; new times of the cut go back to the workspace.
    AnnotateVideoCutView::Dependencies deps;
    deps.service = bloc_->service();
    deps.broker = broker_;
    deps.aiml = detection;
    deps.videoInfo = videoInfo;
    std::weak_ptr<MAProjectManagementBloc> weak = bloc_;
    std::weak_ptr<bool> alive = alive_;
    deps.showMessage = [this, alive](const std::string& text, core::SnackBarType type) {
      if (alive.lock()) showMessage(text, type);
    };
    // Its controls row goes into the header beside the rail's toggle, and goes with the editor.
    deps.header = header_;
    stage_ = Gtk::make_managed<AnnotateVideoCutView>(
        state.videoCut,
        [this, alive] {
          if (alive.lock()) menus_.showVideoCutsLibrary();
        },
        state.model.projectCoordinateId(),
        [weak](const VideoCutDto& cut) {
          auto b = weak.lock();
          if (!b) return;
          VideoCutTimesUpdated e;
          e.videoCut = cut;
          b->send(std::move(e));
        },
        std::move(deps));
  } else if (state.stage == WorkspaceStage::presentation) {
    // The presentation of the project, with the cuts the user sent.
    presentation::PresentationView::Dependencies deps;
    deps.service = bloc_->service();
    deps.broker = broker_;
    deps.workspace = bloc_;
    // The cut list's pictures are the asset library's thumbnails, as the videos library shows them.
    if (auto library = assets) {
      deps.thumbnails = [library](Tsid assetCoordinateId) {
        return library->getThumbnailBytesByCoordinateId(assetCoordinateId);
      };
    }
    if (videoExport) deps.exportButton = video_export::presentationExportButton(*videoExport, bloc_->service());
    // Its header row goes into the header beside the rail's toggle, and goes with the presentation.
    deps.header = header_;
    std::weak_ptr<bool> alive = alive_;
    deps.menus.toggleVideoCutsLibrary = [this, alive] {
      if (alive.lock()) menus_.toggleVideoCutsLibrary();
    };
    deps.menus.showVideoCutsLibrary = [this, alive] {
      if (alive.lock()) menus_.showVideoCutsLibrary();
    };
    std::weak_ptr<MAProjectManagementBloc> weakBloc = bloc_;
    deps.menus.annotateVideoCut = [weakBloc](Tsid videoCutId) {
      auto b = weakBloc.lock();
      if (!b) return;
      AnnotateVideoCut e;
      e.videoCutId = videoCutId;
      b->send(std::move(e));
    };
    stage_ = Gtk::make_managed<presentation::PresentationView>(state.model.project().id,
                                                               state.model.projectCoordinateId(), state.videoCuts,
                                                               std::move(deps));
  } else if (state.stage == WorkspaceStage::noVideos) {
    const auto& m = state.model;
    bool configured = m.hierarchy().has_value() || m.homeTeam().has_value() || m.awayTeam().has_value();
    std::weak_ptr<bool> alive = alive_;
    std::function<void()> addVideos, configure;
    if (!bloc_->readOnly()) {
      addVideos = [this, alive] {
        if (alive.lock()) addVideosToProject();
      };
      configure = [this, alive] {
        if (alive.lock() && onConfigureDashboard) onConfigureDashboard();
      };
    }
    stage_ = makeProjectOnboarding(*texts_, m.project().name, configured, std::move(addVideos), std::move(configure));
  } else if (state.stage == WorkspaceStage::noVideosSelected) {
    stage_ = makeProjectWithNoVideoSelected(*texts_, [this] { menus_.showVideosLibrary(); });
  } else if (state.stage == WorkspaceStage::notFound) {
    std::weak_ptr<bool> alive = alive_;
    std::function<void()> addVideos;
    if (!bloc_->readOnly()) {
      addVideos = [this, alive] {
        if (alive.lock()) addVideosToProject();
      };
    }
    stage_ = makeProjectWithNoVideos(*texts_, std::move(addVideos));
  } else {
    // The stages of the other states are plugged in by their own views; until then the loading stage.
    stage_ = makeWorkspaceLoadingStage();
  }
  stageColumn_->pack_start(*stage_, true, true);
  stage_->show_all();
}

}  // namespace veltra::match_analysis
