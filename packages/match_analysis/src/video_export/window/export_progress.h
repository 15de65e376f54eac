#pragma once
// The export window's logic without a toolkit: its start from the window argument, the progress state the screen
// shows, the messages it sends to the window that launched it, cancel and close requests, and the host it runs.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/match_analysis/video_export_session.h"
#include "veltra/match_analysis/video_export_windows.h"
#include "video_export/pipeline/export_host.h"
#include "video_export/pipeline/export_segment.h"

namespace veltra::match_analysis::video_export {

struct VideoExportTexts {
  std::string title, cancelling, cancel, errorTitle, close;
  std::string stage(VideoExportStage stage) const;
  bool portuguese = false;
  static VideoExportTexts forLanguage(bool portuguese);
};

// "Compositing... 42%"; "Cancelling..." while cancelling.
std::string exportStatusText(const VideoExportTexts& texts, VideoExportStage stage, double fraction, bool cancelling);

struct VideoExportProgressState {
  double fraction = 0;
  VideoExportStage stage = VideoExportStage::planning;
  std::optional<std::string> errorText;
  bool cancelling = false;
  bool closing = false;
};

// What the window was launched with, read from its argument.
struct VideoExportLaunch {
  ExportLaunchPayload payload;
  std::string mainWindowId;
};

// Reads "mainWindowId" and the payload; an argument that is no JSON object, lacks "mainWindowId" or holds an
// unreadable payload fails. `mainWindowId` is filled as soon as it reads, so the failure can be reported there.
VideoExportLaunch readVideoExportArgument(const std::string& argument, std::optional<std::string>& mainWindowId);

class VideoExportProgressController : public std::enable_shared_from_this<VideoExportProgressController> {
 public:
  struct Options {
    VideoExportLaunch launch;
    std::string ownWindowId;
    std::shared_ptr<ExportWindowsPort> windows;
    std::shared_ptr<ExportWindowChrome> chrome;
    bool portuguese = false;
    // The host's options beyond what the payload gives (tests inject the runner and free space).
    std::function<void(ExportHostOptions&)> adjustHost;
  };

  static std::shared_ptr<VideoExportProgressController> create(Options options);
  ~VideoExportProgressController();

  const VideoExportProgressState& state() const { return state_; }
  const VideoExportTexts& texts() const { return texts_; }
  const std::string& fileName() const { return options_.launch.payload.fileName; }
  const std::string& workDirectory() const { return workDirectory_; }
  std::string statusText() const {
    return exportStatusText(texts_, state_.stage, state_.fraction, state_.cancelling);
  }
  // Told after every change of the state.
  void setOnChange(std::function<void()> listener) { onChange_ = std::move(listener); }

  // Listens for close requests and "cancel", prevents closing, sets the title; then runs the export once.
  void start();
  // The Cancel button, "cancel" from the launching window, or a close request.
  void requestCancel();
  // The window's close button.
  void onWindowClose();
  // Closes the window once.
  platform::async::Future<void> closeWindow();
  // The screen is gone: its callbacks no longer redraw.
  void unmount() { mounted_ = false; }

 private:
  explicit VideoExportProgressController(Options options);
  void send(const ExportWindowMessage& message);
  void changed();
  void onProgress(double fraction, VideoExportStage stage);
  void onDone(const std::string& path);
  void onCancelled();
  void onError(std::exception_ptr error);

  Options options_;
  VideoExportTexts texts_;
  std::string workDirectory_;
  VideoExportProgressState state_;
  std::shared_ptr<CancelToken> cancel_ = std::make_shared<CancelToken>();
  platform::process::Cancellation processes_;
  std::shared_ptr<PresentationExportHost> host_;
  std::function<void()> onChange_;
  bool mounted_ = true;
  bool started_ = false;
  bool finalSent_ = false;
};

}  // namespace veltra::match_analysis::video_export
