#pragma once
// The workspace's stage while a cut's in and out points are edited: the cut's video with "Back to video" over it,
// and, for the workspace's header, a toolbar whose range bar carries the two handles within a minute either side of
// the cut. The newest points reach the workspace container once per 500 ms batch.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <chrono>
#include <memory>

#include "veltra/match_analysis/project_management/edit_video_cut.h"
#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/project_management/video_scrubbing.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::platform::logging {
class Logger;
}
namespace veltra::platform::video {
class VideoPlayer;
class VideoView;
class SmoothVideoProgress;
}  // namespace veltra::platform::video

namespace veltra::match_analysis {

// The range bar: the window's track, the cut's stretch (a scrubber within the cut), the playhead and two handles.
class RangeVideoPlayerProgressIndicator : public Gtk::DrawingArea {
 public:
  static constexpr int kHeight = 35;
  static constexpr int kHandleWidth = 24;
  static constexpr int kMarker = 20;
  // The playhead moves on `clock` (the bar's own frame clock when none) between the player's reports.
  RangeVideoPlayerProgressIndicator(std::shared_ptr<platform::video::VideoPlayer> player, EditVideoCutRange range,
                                    std::function<void(Duration, Duration)> onReferencesUpdate,
                                    std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  ~RangeVideoPlayerProgressIndicator() override;
  const EditVideoCutRange& range() const { return range_; }
  // Where the playhead is drawn.
  std::chrono::milliseconds shownPosition() const { return shown_; }
  // A handle dragged by `delta` pixels, as a drag on the bar moves it.
  void moveHandle(bool rightHandle, double delta);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* e) override;
  bool on_motion_notify_event(GdkEventMotion* e) override;
  bool on_button_release_event(GdkEventButton* e) override;
  void on_realize() override;

 private:
  enum class Grip { none, in, out, cut };
  Grip gripAt(double x) const;
  std::unique_ptr<CustomVideoScrubberLogic> scrubberFor();
  std::shared_ptr<platform::video::VideoPlayer> player_;
  EditVideoCutRange range_;
  std::function<void(Duration, Duration)> onReferencesUpdate_;
  std::uint64_t listener_ = 0;
  Grip grip_ = Grip::none;
  double lastX_ = 0;
  bool dragged_ = false;
  std::unique_ptr<CustomVideoScrubberLogic> scrubber_;
  std::chrono::milliseconds shown_{0};
  std::unique_ptr<platform::video::SmoothVideoProgress> progress_;
};

class EditVideoCutWidget : public Gtk::Box {
 public:
  static constexpr const char* kBackToVideoKey = "edit_video_cut_back_to_video";
  static constexpr const char* kCloseKey = "edit_video_cut_close";
  static constexpr const char* kSettingsKey = "edit_video_cut_settings";
  static constexpr const char* kPositionKey = "edit_video_cut_position";
  static constexpr const char* kRangeKey = "edit_video_cut_range";
  EditVideoCutWidget(std::shared_ptr<MAProjectManagementBloc> bloc, PlayableVideoCutPtr cut);
  ~EditVideoCutWidget() override;

  // For the workspace's header; shown once the video is ready.
  Gtk::Widget& toolbar() { return *toolbar_; }
  RangeVideoPlayerProgressIndicator* rangeBar() const { return range_; }
  const std::shared_ptr<platform::video::VideoPlayer>& videoPlayer() const { return player_; }
  bool ready() const { return ready_; }

 protected:
  void on_unmap() override;

 private:
  void load();
  void showError();
  void showReady();
  void onPlayer();
  void refreshToolbar();
  void referencesUpdated(Duration start, Duration end);

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  PlayableVideoCutPtr cut_;
  std::shared_ptr<platform::video::VideoPlayer> player_;
  std::unique_ptr<Gtk::Box> toolbar_;
  Gtk::Button* play_ = nullptr;
  Gtk::Label* position_ = nullptr;
  RangeVideoPlayerProgressIndicator* range_ = nullptr;
  Gtk::Widget* stage_ = nullptr;
  EditVideoCutUpdateBatch batch_;
  Duration startPosition_{0};
  Duration endPosition_{0};
  Duration maxEndPosition_{0};
  double speed_ = 1.0;
  bool ready_ = false;
  std::uint64_t listener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
