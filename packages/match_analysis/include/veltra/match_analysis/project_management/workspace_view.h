#pragma once
// The open project's screen: a header band with the rail's toggle and the shown view's controls, then the menu rail, the side panel (the cuts or
// the videos library) and the stage, which follows the workspace container's state: the player for the playing
// video (or the video-error stage when its file cannot be played), and the loading stage where no view of its own
// is plugged in yet.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/project_management/videos_library.h"
#include "veltra/match_analysis/project_management/workspace_chrome.h"
#include "veltra/match_analysis/project_management/workspace_sync_listeners.h"
#include "veltra/match_analysis/video_export_session.h"

namespace Gtk {
class Button;
class Label;
class Popover;
class Revealer;
class Stack;
}  // namespace Gtk

namespace veltra::core {
class EventBroker;
class KeyboardShortcutsScope;
class SessionEndKeepers;
}

namespace veltra::assets_manager {
class AssetsManagerServicePrivate;
}

namespace veltra::aiml {
class AIMLService;
}

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::platform::video {
class VideoPlayer;
}

namespace veltra::match_analysis {

class VideoInfoService;

class WorkspacePlayerView;

// A centred spinner.
Gtk::Widget* makeWorkspaceLoadingStage();
// The error symbol and "Unable to load project video." in the error colour.
Gtk::Widget* makeWorkspaceVideoErrorStage(const MatchAnalysisLocalizations& texts);

// The onboarding of a project without videos: its name, the steps "add videos" (never done here) and "configure
// the dashboard" (done once it is), and the two option cards with their actions.
Gtk::Widget* makeProjectOnboarding(const MatchAnalysisLocalizations& texts, const std::string& projectName,
                                   bool dashboardConfigured, std::function<void()> addVideos,
                                   std::function<void()> configureDashboard);
// A project without videos, and one whose videos are not selected: a symbol, the text and one button.
Gtk::Widget* makeProjectWithNoVideos(const MatchAnalysisLocalizations& texts, std::function<void()> addVideos);
Gtk::Widget* makeProjectWithNoVideoSelected(const MatchAnalysisLocalizations& texts, std::function<void()> showVideos);

// The stage of a playing video: loading while its player opens the file, then the player, or the video-error stage
// when the file cannot be played (nothing else changes).
class WorkspaceVideoStage : public Gtk::Box {
 public:
  enum class Shows { loading, player, error };
  // With `broker`, the workspace's keys reach the player; with `header`, the player's controls stand there while
  // the player is shown (nothing while the file opens or cannot be played).
  // With `topPanel`, the player's cut dashboard follows the workspace's top panel while `topPanelAlive` holds.
  // With `playbackSpeed`, the player starts at that speed and every speed chosen while it plays is kept there, so
  // it holds for the next playable's player too.
  WorkspaceVideoStage(std::shared_ptr<MAProjectManagementBloc> bloc, PlayablePtr playable,
                      std::optional<Duration> startAt, bool autoPlay,
                      std::shared_ptr<core::EventBroker> broker = nullptr, Gtk::Box* header = nullptr,
                      TopPanelController* topPanel = nullptr, std::weak_ptr<bool> topPanelAlive = {},
                      std::shared_ptr<double> playbackSpeed = nullptr);
  ~WorkspaceVideoStage() override;
  // The next playable on the open player when it plays the same video in the same way (a cut after a cut, the
  // file again): the old one is left, and the player only seeks and plays. False when a new player is needed.
  bool playNext(PlayablePtr next, std::optional<Duration> startAt);
  Shows shows() const { return shows_; }
  WorkspacePlayerView* player() const { return playerView_; }
  const std::shared_ptr<platform::video::VideoPlayer>& videoPlayer() const { return player_; }
  // The dashboard's way to the project's dashboard settings.
  // Shows the teams' logos on the dashboard's team buttons.
  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets;
  std::function<void()> onConfigureDashboard;

 private:
  void show(Gtk::Widget* content, Shows shows);
  void leavePlayable();
  std::shared_ptr<MAProjectManagementBloc> bloc_;
  PlayablePtr playable_;
  std::shared_ptr<core::EventBroker> broker_;
  Gtk::Box* header_ = nullptr;
  TopPanelController* topPanel_ = nullptr;
  std::weak_ptr<bool> topPanelAlive_;
  std::shared_ptr<platform::video::VideoPlayer> player_;
  std::shared_ptr<double> playbackSpeed_;
  std::uint64_t speedListener_ = 0;
  WorkspacePlayerView* playerView_ = nullptr;
  Shows shows_ = Shows::loading;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class MAProjectManagementView;
// What the signed-in window gives the screen from its locator: the video chooser of the asset library, the
// pictures of the videos library, and the tutorials of the Help menu.
void connectWorkspaceServices(MAProjectManagementView& view, platform::locator::Locator& mainLocator);

class MAProjectManagementView : public Gtk::Box {
 public:
  // With `sync`, the project's database changes (from this device or another) reach the container.
  explicit MAProjectManagementView(std::shared_ptr<MAProjectManagementBloc> bloc,
                                   std::shared_ptr<core::EventBroker> broker = nullptr,
                                   std::shared_ptr<MatchAnalysisSynchronization> sync = nullptr);
  ~MAProjectManagementView() override;

  ProjectManagementMenusManager& menus() { return menus_; }
  // What the onboarding's and empty stages' buttons do: choosing videos to add, opening the dashboard settings.
  std::function<void()> onAddVideos;
  std::function<void()> onConfigureDashboard;
  // Leaves the project (the route's pop): Ctrl+A, the rail's exit, and at once for a project that is not found.
  std::function<void()> onLeaveProject;
  // Without `onAddVideos`, adding videos asks this chooser and adds the chosen assets.
  std::function<Future<std::optional<std::vector<AssetDto>>>(std::vector<Tsid> preselected)> chooseVideos;
  // The videos library's pictures; without it the cards show a video symbol.
  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets;
  // The Help menu's "View tutorials".
  std::function<void()> onShowTutorials;
  // The cut editor's local tracking; without it the editor's tracking says it cannot.
  std::shared_ptr<aiml::AIMLService> detection;
  // The cut editor's probe of the video's frame rate and size, which its tracking boxes are placed by.
  std::shared_ptr<VideoInfoService> videoInfo;
  // The presentation's video export; without it the presentation shows no export button.
  std::optional<video_export::VideoExportServices> videoExport;
  // A session that ends on its own (its renewal failed) first ends a recording under way as a cut.
  void keepWorkOnSessionEnd(std::shared_ptr<core::SessionEndKeepers> keepers);
  // The stage's content now.
  Gtk::Widget* stage() const { return stage_; }
  Gtk::Button& railToggle() { return *toggle_; }
  // The header above the rail and the stage: past the rail's toggle, the shown view's own row (the player's
  // controls, the cut editor's toolbar, the annotation editor's controls row, the presentation's header row), or
  // nothing.
  Gtk::Widget& header() { return *header_; }
  // A message of the workspace or of a stage inside it, as a snack bar at the bottom edge of the window's message
  // host, centred under the stage: clear of the header's controls and of the side panel.
  void showMessage(const std::string& text, core::SnackBarType type);
  core::KeyboardShortcutsScope& shortcutsScope() { return *scope_; }
  Gtk::Popover* helpMenu() const { return helpMenu_.get(); }

 private:
  struct Built {
    WorkspaceStage stage;
    PlayablePtr current;
    std::int64_t playbackRequestId = 0;
    PlayableVideoCutPtr cut;
    bool dashboardConfigured = false;
  };
  void onState(const MAProjectManagementState& state);
  void buildStage(const MAProjectManagementState& state);
  void refreshChrome();
  void leaveProject();
  void toggleHelpMenu();
  void refreshSidePanel();
  void dropHiddenPanels();
  void focusPanel();
  void addVideosToProject();

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  std::shared_ptr<core::EventBroker> broker_;
  std::shared_ptr<const MatchAnalysisLocalizations> texts_;
  MAMenuController menu_;
  TopPanelController top_;
  ProjectManagementSidePanelController side_;
  ProjectManagementMenusManager menus_{top_, side_, menu_};
  std::optional<Built> built_;
  std::optional<WorkspaceMessage> lastMessage_;
  std::unique_ptr<WorkspaceSyncListeners> listeners_;
  core::KeyboardShortcutsScope* scope_ = nullptr;
  Gtk::Button* helpEntry_ = nullptr;
  std::unique_ptr<Gtk::Popover> helpMenu_;
  Gtk::Button* toggle_ = nullptr;
  Gtk::Box* header_ = nullptr;
  Gtk::Box* rail_ = nullptr;
  Gtk::Box* sidePanel_ = nullptr;
  Gtk::Widget* railDivider_ = nullptr;
  Gtk::Widget* panelDivider_ = nullptr;
  Gtk::Revealer* railSlide_ = nullptr;
  Gtk::Revealer* panelSlide_ = nullptr;
  Gtk::Stack* panelSwitcher_ = nullptr;
  Gtk::Box* stageColumn_ = nullptr;
  Gtk::Widget* stage_ = nullptr;
  // The player's speed, kept from one stage to the next.
  std::shared_ptr<double> playbackSpeed_ = std::make_shared<double>(1.0);
  std::vector<std::pair<SidePanelItem, Gtk::Button*>> railEntries_;
  Gtk::Button* cutEntry_ = nullptr;
  Gtk::Button* annotateEntry_ = nullptr;
  Gtk::Button* presentationEntry_ = nullptr;
  std::optional<SidePanelItem> shownPanel_;
  std::shared_ptr<VideosLibraryController> videosController_ = std::make_shared<VideosLibraryController>();
  std::uint64_t menuListener_ = 0, sideListener_ = 0, topListener_ = 0;
  platform::async::StreamSubscription states_;
  std::shared_ptr<core::SessionEndKeepers> keepers_;
  std::uint64_t keeper_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
