#pragma once
// The player's row of controls: previous, play or pause, next; for a video file the pre-time field, REC / STOP
// and the post-time field; the progress bar; the position; the speed menu; for a cut, its editing. The keyboard
// intents reach the player through `VideoPlayerControlsLogic`.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/project_management/playables.h"
#include "veltra/match_analysis/project_management/video_cut_recording.h"
#include "veltra/match_analysis/project_management/video_progress_bars.h"
#include "veltra/match_analysis/project_management/video_scrubbing.h"

namespace veltra::platform::video {
class VideoPlayer;
}

namespace veltra::match_analysis {

// The speed menu: a page with the chosen speed's label, and a page listing the speeds. It follows the player's
// speed, and returns to its first page whenever that changes.
class VideoPlayerSettingsMenu : public Gtk::Box {
 public:
  struct Speed {
    double speed;
    const char* en;
    const char* pt;
  };
  static const std::vector<Speed>& speeds();
  // The label of a speed of the table; empty for any other.
  static std::string labelOf(double speed, bool portuguese);

  VideoPlayerSettingsMenu(std::shared_ptr<platform::video::VideoPlayer> controller, bool portuguese);
  ~VideoPlayerSettingsMenu() override;
  void setController(std::shared_ptr<platform::video::VideoPlayer> controller);

  double selectedSpeed() const { return selected_; }
  bool onSpeedsPage() const;
  Gtk::Button& speedRow() { return open_; }
  Gtk::Button& backRow() { return back_; }
  // The second page's row of a speed of the table, in the table's order.
  Gtk::Button& rowOf(std::size_t index) { return *rows_.at(index).button; }
  bool checked(std::size_t index) const;
  const Gtk::Label& selectedLabel() const { return label_; }

 private:
  void follow();
  void showFirstPage();
  void refreshRows();

  std::shared_ptr<platform::video::VideoPlayer> controller_;
  bool pt_;
  double selected_ = 1.0;
  std::uint64_t listener_ = 0;
  Gtk::Stack pages_;
  Gtk::Button open_;
  Gtk::Label label_;
  Gtk::Button back_;
  struct Row {
    Gtk::Button* button = nullptr;
    Gtk::Widget* check = nullptr;
  };
  std::vector<Row> rows_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct VideoPlayerControlsInputs {
  std::shared_ptr<platform::video::VideoPlayer> controller;
  std::shared_ptr<VideoCutRecordingManager> recordingManager;
  // Empty when there is no such item.
  std::function<void()> onNextVideo, onPreviousVideo;
  std::function<void()> onStartRecording, onStopRecording;
  AllowScrubbing allowScrubbing;
  bool showRecordingControls = true;
  std::string preTimeText = "0", postTimeText = "0";
  std::function<void(const std::string&)> onPreTimeChanged, onPostTimeChanged;
  PlayablePtr playable;
  std::function<void()> onEditCut;
  bool portuguese = false;
};

class VideoPlayerControls : public Gtk::Box {
 public:
  static constexpr int kHeight = 40;
  static constexpr std::int64_t kMaxRecordSeconds = 300;

  explicit VideoPlayerControls(VideoPlayerControlsInputs inputs);
  ~VideoPlayerControls() override;

  // The playlist's neighbours came or went.
  void setNavigation(std::function<void()> onPreviousVideo, std::function<void()> onNextVideo);
  void setPlayable(PlayablePtr playable);
  // Sets a record-time field's text as if typed (the change handler hears it).
  void setPreTimeText(const std::string& text);
  void setPostTimeText(const std::string& text);
  // Redraws from the player and the recording manager.
  void refresh();

  Gtk::Button& previousButton() { return previous_; }
  Gtk::Button& playButton() { return play_; }
  Gtk::Button& nextButton() { return next_; }
  Gtk::Entry& preTimeField() { return preTime_; }
  Gtk::Entry& postTimeField() { return postTime_; }
  Gtk::Button& recordButton() { return record_; }
  // The REC / STOP control's text ("REC", "STOP 00:12").
  std::string recordText() const { return recordText_; }
  Gtk::Label& positionText() { return position_; }
  Gtk::Button& speedButton() { return speed_; }
  Gtk::Popover& speedPopover() { return speedMenu_; }
  VideoPlayerSettingsMenu& speedMenu() { return *settings_; }
  Gtk::Button& editCutButton() { return editCut_; }
  CustomVideoProgressIndicator& progressBar() { return *progress_; }
  bool recording() const;

 private:
  Gtk::Widget* recordTimeInput(Gtk::Entry& entry, const char* label, std::shared_ptr<std::string> previous,
                               std::function<void(const std::string&)> changed);

  VideoPlayerControlsInputs in_;
  Gtk::Button previous_, play_, next_;
  Gtk::Box recordingBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry preTime_, postTime_;
  std::shared_ptr<std::string> preShown_ = std::make_shared<std::string>("0");
  std::shared_ptr<std::string> postShown_ = std::make_shared<std::string>("0");
  Gtk::Button record_;
  Gtk::Label recordLabel_;
  std::string recordText_;
  std::optional<bool> shownRecording_;
  CustomVideoProgressIndicator* progress_ = nullptr;
  Gtk::Label position_;
  Gtk::Button speed_;
  // Ours alone, and gone before its button, which only points at it. Made bare and pointed at the button after:
  // made pointing at it, the button's hold would take the only reference, and the menu would be freed twice.
  Gtk::Popover speedMenu_;
  VideoPlayerSettingsMenu* settings_ = nullptr;
  Gtk::Box editBox_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button editCut_;
  std::uint64_t controllerListener_ = 0, managerListener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
