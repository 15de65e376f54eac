#pragma once
// The workspace's player while a video is on the stage: the player's controls in the workspace's header, the cut
// dashboard in the band above the picture. The workspace's keys reach it as intents on the window's event broker
// (the screen's shortcut scope binds them), only while it is shown.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <memory>

#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/match_analysis/project_management/tag_feedback_views.h"
#include "veltra/match_analysis/project_management/cut_dashboard_view.h"
#include "veltra/match_analysis/project_management/tags_toolbar_view.h"
#include "veltra/match_analysis/project_management/video_player_controls.h"
#include "veltra/match_analysis/project_management/video_progress_bars.h"
#include "veltra/match_analysis/project_management/workspace_chrome.h"
#include "veltra/platform/video/video_view.h"

namespace veltra::match_analysis {

class WorkspacePlayerView : public Gtk::EventBox {
 public:
  // Without a broker, no keyboard intents reach it. The controls go into `header` and leave it with the player;
  // without one they head the player's own column. With `topPanel`, the cut dashboard shows while that panel is
  // expanded and slides away when it collapses; without one it always shows. `topPanelAlive` tells whether the
  // panel's owner is still there when this view goes (the screen may be destroyed first).
  WorkspacePlayerView(std::shared_ptr<MAProjectManagementBloc> bloc, std::shared_ptr<platform::video::VideoPlayer> player,
                      std::shared_ptr<core::EventBroker> broker = nullptr, Gtk::Box* header = nullptr,
                      TopPanelController* topPanel = nullptr, std::weak_ptr<bool> topPanelAlive = {});
  ~WorkspacePlayerView() override;

  CutDashboardWidget& dashboard() { return *dashboard_; }
  // The top panel around the dashboard; how long it slides.
  Gtk::Revealer& topPanel() { return topPanel_; }
  static constexpr int kTopPanelMs = 150;
  CutDashboardTagsToolbarView& tagsToolbar() { return dashboard_->tagsToolbar(); }
  VideoPlayerControls& playerControls() { return *playerControls_; }
  Gtk::Button& playButton() { return playerControls_->playButton(); }
  Gtk::Button& recordButton() { return playerControls_->recordButton(); }
  Gtk::Entry& preTimeField() { return playerControls_->preTimeField(); }
  Gtk::Entry& postTimeField() { return playerControls_->postTimeField(); }
  TagFiredToast& toast() { return *toast_; }
  CustomVideoProgressIndicator& progressBar() { return playerControls_->progressBar(); }
  // Opens the project's dashboard settings (the dashboard's "Configure dashboard" and "Edit tag list").
  std::function<void()> onConfigureDashboard;
  const std::shared_ptr<VideoCutRecordingManager>& recordingManager() const { return manager_; }
  VideoPlayerControlsLogic& controls() { return *controls_; }
  // A recording under way ends where the player stands and becomes a cut; completes once the workspace holds it
  // (at once without a recording).
  Future<void> keepRecording();

 private:
  void act(WorkspaceIntent intent);
  void refresh();
  void follow(const MAProjectManagementState& state);
  void timeChanged(bool pre, const std::string& text);
  // A notice of the player: the end of the playable stops a recording, or pauses and asks for what follows.
  void onPlayerNotice();

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  std::shared_ptr<platform::video::VideoPlayer> player_;
  std::shared_ptr<VideoCutRecordingManager> manager_;
  std::unique_ptr<VideoPlayerControlsLogic> controls_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 4};
  CutDashboardWidget* dashboard_ = nullptr;
  Gtk::Revealer topPanel_;
  TopPanelController* topPanelController_ = nullptr;
  std::weak_ptr<bool> topPanelAlive_;
  std::uint64_t topPanelListener_ = 0;
  platform::video::VideoView video_;
  Gtk::Overlay stageOverlay_;
  // Owned here, wherever it stands: the header outlives the player.
  std::unique_ptr<VideoPlayerControls> playerControls_;
  PlayablePtr shownPlayable_;
  std::optional<std::pair<bool, bool>> shownNeighbours_;
  TagFiredToast* toast_ = nullptr;
  platform::async::StreamSubscription states_;
  core::KeyboardEventSubscriber keys_{"match_analysis", "VideoPlayerControls"};
  std::uint64_t playerListener_ = 0;
  std::uint64_t managerListener_ = 0;
  // Set by a notice while it plays, cleared by the end and by every scrub.
  bool wasPlaying_ = false;
  // The pause at the end is not a notice to act on.
  bool pausingAtEnd_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
