#pragma once
// The launching window's side of a video export: the messages an export window sends back, the router that
// hands each to the session of the window that sent it (by the transport's caller id), and the session's progress
// and one result.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "veltra/match_analysis/video_export_windows.h"
#include "veltra/platform/async/stream.h"

namespace veltra::assets_manager {
class FolderPickerService;
}

namespace veltra::match_analysis::video_export {

enum class VideoExportStage { planning, extractingFrames, renderingOverlays, compositing, encoding, saving };
const char* stageName(VideoExportStage stage);
std::optional<VideoExportStage> videoExportStageByName(const std::string& name);

using platform::messaging::Value;

inline constexpr const char* kExportMessageMethod = "exportMessage";
inline constexpr const char* kCancelMethod = "cancel";
inline constexpr const char* kChromeCloseMethod = "chromeClose";

struct ExportProgressMessage {
  double fraction = 0;
  VideoExportStage stage = VideoExportStage::planning;
  friend bool operator==(const ExportProgressMessage&, const ExportProgressMessage&) = default;
};
struct ExportDoneMessage {
  std::string filePath;
  friend bool operator==(const ExportDoneMessage&, const ExportDoneMessage&) = default;
};
struct ExportErrorMessage {
  std::string reason;
  friend bool operator==(const ExportErrorMessage&, const ExportErrorMessage&) = default;
};
struct ExportCancelledMessage {
  friend bool operator==(const ExportCancelledMessage&, const ExportCancelledMessage&) = default;
};
using ExportWindowMessage = std::variant<ExportProgressMessage, ExportDoneMessage, ExportErrorMessage, ExportCancelledMessage>;

// The message's own map, "type" first.
Value exportMessageToValue(const ExportWindowMessage& message);
// Fails with std::invalid_argument naming what is wrong.
ExportWindowMessage exportMessageFromValue(const Value& map);

struct VideoExportProgress {
  double fraction = 0;
  VideoExportStage stage = VideoExportStage::planning;
};
struct VideoExportSuccess {
  std::string path;
};
struct VideoExportFailure {
  std::string reason;
};
struct VideoExportCancelled {};
using VideoExportResult = std::variant<VideoExportSuccess, VideoExportFailure, VideoExportCancelled>;

class ExportMessageRouter : public std::enable_shared_from_this<ExportMessageRouter> {
 public:
  using MessageHandler = std::function<void(const ExportWindowMessage&)>;
  using GoneHandler = std::function<void()>;

  // The map an export window sends: "senderWindowId", "type", then the message's keys.
  static Value wrap(const std::string& senderWindowId, const ExportWindowMessage& message);

  void registerWindow(const std::string& windowId, MessageHandler handler, GoneHandler gone = {});
  void remove(const std::string& windowId);
  bool knows(const std::string& windowId) const { return handlers_.count(windowId) > 0; }
  // The sender is the transport's caller id; a message that names another window in its map is not taken.
  // Unknown senders are ignored undecoded; a message that does not decode fails the caller's call.
  void dispatch(const std::string& fromWindowId, const Value& arguments);
  // A window that went without a final message.
  void windowGone(const std::string& windowId);

 private:
  struct Entry {
    MessageHandler onMessage;
    GoneHandler onGone;
  };
  std::map<std::string, Entry> handlers_;
};

// One export as the launching window follows it.
class VideoExportSession : public std::enable_shared_from_this<VideoExportSession> {
 public:
  static std::shared_ptr<VideoExportSession> open(std::shared_ptr<ExportMessageRouter> router, std::string windowId,
                                                  std::shared_ptr<ExportWindowsPort> windows = nullptr);
  ~VideoExportSession();

  const std::string& windowId() const { return windowId_; }
  // Broadcast: only listeners present at the time get an event.
  platform::async::Stream<VideoExportProgress> progress() const { return progress_.stream(); }
  platform::async::Future<VideoExportResult> result() const { return result_.future(); }
  bool isComplete() const { return result_.isCompleted(); }
  // Asks the export window to cancel. A window that has sent nothing yet may not listen for the ask: it is asked
  // again with its first progress, and a failure of the first ask is not reported.
  platform::async::Future<void> cancel();

 private:
  VideoExportSession(std::shared_ptr<ExportMessageRouter> router, std::string windowId,
                     std::shared_ptr<ExportWindowsPort> windows)
      : router_(std::move(router)), windowId_(std::move(windowId)), windows_(std::move(windows)) {}
  void onMessage(const ExportWindowMessage& message);
  void complete(VideoExportResult result);

  std::shared_ptr<ExportMessageRouter> router_;
  std::string windowId_;
  std::shared_ptr<ExportWindowsPort> windows_;
  platform::async::StreamController<VideoExportProgress> progress_ =
      platform::async::StreamController<VideoExportProgress>::broadcast();
  platform::async::Completer<VideoExportResult> result_;
  bool heard_ = false;
  bool askAgain_ = false;
};

// The reason a session gets when its export window closed without saying how the export ended.
inline constexpr const char* kExportWindowGoneReason = "The export window closed before the export finished.";

// Installs the router's handling of "exportMessage" (and of windows gone) on the window; one per window.
std::shared_ptr<ExportMessageRouter> installExportMessageRouter(const std::shared_ptr<ExportWindowsPort>& windows);

// What a window's export button needs: its windows with their one router, and the folder chooser.
struct VideoExportServices {
  std::shared_ptr<ExportWindowsPort> windows;
  std::shared_ptr<ExportMessageRouter> router;
  std::shared_ptr<assets_manager::FolderPickerService> folderPicker;
};

}  // namespace veltra::match_analysis::video_export
