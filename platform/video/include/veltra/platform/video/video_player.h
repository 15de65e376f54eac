#pragma once
// The video player: one object owns a GStreamer pipeline (playbin, its picture into an appsink as RGBA at the size
// it is shown) and reports on the loop that made it. Bus notices, frames and positions come from GStreamer's
// threads through the loop's thread-safe post; listeners, futures and value() belong to that loop.
//
//   auto player = video::VideoPlayer::create("/abs/path/clip.mp4");
//   co_await player->initialize();                 // paused on the first frame; duration and size known
//   player->addListener([&] { show(player->value()); });
//   co_await player->seekTo(std::chrono::seconds(2));   // accurate, clamped to 0 .. duration
//   player->play();  player->setPlaybackSpeed(2);  player->setVolume(0.5);  player->setMuted(true);
//   std::shared_ptr<const video::Frame> picture = player->snapshot();   // the last frame's RGBA bytes
//   player->dispose();                             // also done by the destructor
//
// VideoView (video_view.h) draws a player's frames and tells it the size it is shown at.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/platform/async/future.h"

namespace veltra::platform::video {

using Microseconds = std::chrono::microseconds;
using async::Future;

class VideoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One picture: tightly packed RGBA rows (4 bytes a pixel, not premultiplied; alpha 255).
struct Frame {
  int width = 0;
  int height = 0;
  Microseconds position{0};
  std::vector<std::uint8_t> rgba;

  // The pixel at (x, y) as 0xRRGGBBAA.
  std::uint32_t pixel(int x, int y) const;
};

struct VideoValue {
  bool isInitialized = false;
  bool isPlaying = false;
  // The end was reached; play() starts again from the beginning.
  bool isCompleted = false;
  bool isSeeking = false;
  Microseconds position{0};
  Microseconds duration{0};
  double playbackSpeed = 1.0;
  double volume = 1.0;
  bool isMuted = false;
  // The picture's own size (pixels, square-pixel corrected); 0 before initialisation.
  int width = 0;
  int height = 0;
  std::optional<std::string> errorDescription;

  double aspectRatio() const { return width > 0 && height > 0 ? double(width) / height : 1.0; }
  bool hasError() const { return errorDescription.has_value(); }
};

struct VideoPlayerOptions {
  // The audio: to the desktop's sound server when one is there and this is true, else into a silent sink that
  // keeps the clock (playback still runs in real time).
  bool playAudio = true;
  // How often the pipeline is asked for its position while playing, between frames (real time).
  std::chrono::milliseconds positionPoll{200};
  // How long opening the file or reaching a sought position may take (real time) before it counts as failed.
  std::chrono::milliseconds openTimeout{10000};
};

class VideoPlayer : public std::enable_shared_from_this<VideoPlayer> {
 public:
  // A player for the local file at the absolute path `path`, on the current loop; nothing is loaded yet.
  static std::shared_ptr<VideoPlayer> create(std::string path, VideoPlayerOptions options = {});
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  const std::string& path() const { return path_; }
  const VideoValue& value() const { return value_; }

  // Loads the file, paused on its first frame. Fails with VideoError when it cannot be played.
  Future<void> initialize();
  // Moves to `position` (kept within 0 and the duration) on the exact frame; completes once that frame is in.
  // A seek made while another is on its way replaces it; both complete together.
  Future<void> seekTo(Microseconds position);
  void play();
  void pause();
  // Speeds above 0 (a value of 0 or less is refused with std::invalid_argument).
  void setPlaybackSpeed(double speed);
  // 0 to 1, clamped.
  void setVolume(double volume);
  void setMuted(bool muted);

  // Frames are scaled to fit this box (keeping the picture's shape); 0 by 0 gives the picture's own size.
  void setShownSize(int width, int height);

  // The last frame, or none before the first.
  std::shared_ptr<const Frame> snapshot() const { return lastFrame_; }

  // Told after every change of value().
  std::uint64_t addListener(std::function<void()> listener);
  // Told of every new frame, after value() has its position.
  std::uint64_t addFrameListener(std::function<void(const Frame&)> listener);
  void removeListener(std::uint64_t id);

  // Stops and releases the pipeline; pending futures fail. Listeners are no longer told.
  void dispose();
  bool isDisposed() const { return disposed_; }

  struct Pipeline;

 private:
  VideoPlayer(std::string path, VideoPlayerOptions options);

  // On the loop, from posts.
  void onFrame();
  void onAsyncDone(std::uint64_t generation);
  void finishSeek();
  void onEndOfStream();
  void onError(std::string description);
  void onDuration();
  void onWatchdog(std::uint64_t generation);
  void onPolledPosition(Microseconds position);
  void startPoll();
  void stopPoll();
  void notify();
  void issueSeek(Microseconds position, double rate);
  void failPending(const std::exception_ptr& error);
  // Whether frames are now asked for at a size other than the picture's own.
  bool updateCaps();

  std::string path_;
  VideoPlayerOptions options_;
  VideoValue value_;
  std::unique_ptr<Pipeline> pipeline_;
  std::shared_ptr<const Frame> lastFrame_;
  bool disposed_ = false;
  bool initializing_ = false;
  std::optional<async::Completer<void>> initialized_;
  // The seek under way, and the one that waits for it.
  bool seekInFlight_ = false;
  // What the seek under way still waits for: the pipeline settled at the position, and a frame from there.
  bool seekSettled_ = false;
  bool seekFrameIn_ = false;
  bool seekFramesSince_ = false;  // frames came after the pipeline settled
  std::int64_t seekSentNs_ = -1;  // the start the seek asked the pipeline for
  Microseconds seekTarget_{0};
  std::optional<Microseconds> nextSeek_;
  std::vector<async::Completer<void>> seekWaiters_;
  std::vector<async::Completer<void>> nextSeekWaiters_;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  std::uint64_t nextListener_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
  std::vector<std::pair<std::uint64_t, std::function<void(const Frame&)>>> frameListeners_;
  std::uint64_t waitGeneration_ = 0;
};

}  // namespace veltra::platform::video
