#pragma once
// The open project's screen: a header band with the rail's toggle, then the menu rail, the side panel (the cuts or
// the videos library) and the stage, which follows the workspace container's state: the player for the playing
// video (or the video-error stage when its file cannot be played), and the loading stage where no view of its own
// is plugged in yet.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/project_management/workspace_chrome.h"
#include "veltra/match_analysis/project_management/workspace_sync_listeners.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk

namespace veltra::core {
class EventBroker;
}

namespace veltra::platform::video {
class VideoPlayer;
}

namespace veltra::match_analysis {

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
  WorkspaceVideoStage(std::shared_ptr<MAProjectManagementBloc> bloc, PlayablePtr playable,
                      std::optional<Duration> startAt, bool autoPlay);
  ~WorkspaceVideoStage() override;
  Shows shows() const { return shows_; }
  WorkspacePlayerView* player() const { return playerView_; }
  const std::shared_ptr<platform::video::VideoPlayer>& videoPlayer() const { return player_; }

 private:
  void show(Gtk::Widget* content, Shows shows);
  std::shared_ptr<MAProjectManagementBloc> bloc_;
  std::shared_ptr<platform::video::VideoPlayer> player_;
  WorkspacePlayerView* playerView_ = nullptr;
  Shows shows_ = Shows::loading;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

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
  // Leaves the project (the route's pop): a project that is not found is left at once.
  std::function<void()> onLeaveProject;
  // The stage's content now.
  Gtk::Widget* stage() const { return stage_; }
  Gtk::Button& railToggle() { return *toggle_; }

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
  void refreshSidePanel();
  Gtk::Widget* videosLibrary();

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
  Gtk::Button* toggle_ = nullptr;
  Gtk::Box* rail_ = nullptr;
  Gtk::Box* sidePanel_ = nullptr;
  Gtk::Box* stageColumn_ = nullptr;
  Gtk::Widget* stage_ = nullptr;
  std::vector<std::pair<SidePanelItem, Gtk::Button*>> railEntries_;
  Gtk::Button* cutEntry_ = nullptr;
  Gtk::Button* annotateEntry_ = nullptr;
  std::optional<SidePanelItem> shownPanel_;
  std::uint64_t menuListener_ = 0, sideListener_ = 0, topListener_ = 0;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
