#pragma once
// The workspace's player while a video is on the stage: the cut dashboard's tags above the picture, the controls
// below it (play, the record control with its pre- and post-time fields). The workspace's keys reach it as intents
// on the window's event broker (the screen's shortcut scope binds them), only while it is shown.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>

#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/match_analysis/project_management/tag_feedback_views.h"
#include "veltra/match_analysis/project_management/tags_toolbar_view.h"
#include "veltra/match_analysis/project_management/video_progress_bars.h"
#include "veltra/platform/video/video_view.h"

namespace veltra::match_analysis {

class WorkspacePlayerView : public Gtk::EventBox {
 public:
  // Without a broker, no keyboard intents reach it.
  WorkspacePlayerView(std::shared_ptr<MAProjectManagementBloc> bloc, std::shared_ptr<platform::video::VideoPlayer> player,
                      std::shared_ptr<core::EventBroker> broker = nullptr);
  ~WorkspacePlayerView() override;

  CutDashboardTagsToolbarView& tagsToolbar() { return *toolbar_; }
  Gtk::Button& playButton() { return play_; }
  Gtk::Button& recordButton() { return record_; }
  Gtk::Entry& preTimeField() { return preTime_; }
  Gtk::Entry& postTimeField() { return postTime_; }
  TagFiredToast& toast() { return *toast_; }
  CustomVideoProgressIndicator& progressBar() { return *progress_; }
  const std::shared_ptr<VideoCutRecordingManager>& recordingManager() const { return manager_; }
  VideoPlayerControlsLogic& controls() { return *controls_; }
  // A recording under way ends where the player stands and becomes a cut; completes once the workspace holds it
  // (at once without a recording).
  Future<void> keepRecording();

 private:
  void act(WorkspaceIntent intent);
  void refresh();

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  std::shared_ptr<platform::video::VideoPlayer> player_;
  std::shared_ptr<VideoCutRecordingManager> manager_;
  std::unique_ptr<VideoPlayerControlsLogic> controls_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box controlsRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  CutDashboardTagsToolbarView* toolbar_ = nullptr;
  platform::video::VideoView video_;
  Gtk::Overlay stageOverlay_;
  CustomVideoProgressIndicator* progress_ = nullptr;
  PlayablePtr shownPlayable_;
  Gtk::Button play_;
  Gtk::Button record_;
  Gtk::Entry preTime_;
  Gtk::Entry postTime_;
  Gtk::Label time_;
  TagFiredToast* toast_ = nullptr;
  core::KeyboardEventSubscriber keys_{"match_analysis", "VideoPlayerControls"};
  std::uint64_t playerListener_ = 0;
  std::uint64_t managerListener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
