#pragma once
// The properties of a local video file read from the probe program's report, and the watcher that seeks back to
// a target when a player that had played to its end restarts from the beginning after a seek.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/process/process.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis {

using platform::async::Future;
using Microseconds = std::chrono::microseconds;

struct VideoInfo {
  Microseconds duration{0};
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t frameRate = 0;
  double exactFrameRate = 0;
  friend bool operator==(const VideoInfo&, const VideoInfo&) = default;
};

// FFmpeg's time-duration syntax: [-][HH:]MM:SS[.m...] or [-]S+[.m...] with an optional "s", "ms" or "us".
std::optional<Microseconds> parseFfmpegDuration(const std::string& text);
// "30000/1001" as a division, any other text as a number; nothing when it is neither or not finite.
std::optional<double> parseExactFrameRate(const std::string& text);
// The report's first video stream and format duration; nothing when something is missing.
std::optional<VideoInfo> videoInfoFromReport(const nlohmann::json& report);
// 0:01:05.250000.
std::string durationText(Microseconds d);

class VideoInfoService {
 public:
  virtual ~VideoInfoService() = default;
  // Nothing when the file cannot be probed; never fails.
  virtual Future<std::optional<VideoInfo>> getVideoInfo(std::string path) = 0;
};

class VideoInfoServiceImpl final : public VideoInfoService {
 public:
  // The program as looked up once (absolute path); a probe that runs longer than the limit is killed.
  explicit VideoInfoServiceImpl(platform::process::Program ffprobe,
                                std::chrono::milliseconds timeLimit = std::chrono::seconds(30))
      : ffprobe_(std::move(ffprobe)), timeLimit_(timeLimit) {}
  Future<std::optional<VideoInfo>> getVideoInfo(std::string path) override;

 private:
  platform::process::Program ffprobe_;
  std::chrono::milliseconds timeLimit_;
  platform::logging::Logger logger_{"VideoInfoServiceImpl"};
};

// What the watcher reads of a player.
class MediaController {
 public:
  virtual ~MediaController() = default;
  virtual bool isInitialized() const = 0;
  virtual bool isCompleted() const = 0;
  virtual Microseconds position() const = 0;
  virtual Microseconds duration() const = 0;
  // Nothing when the player has no position.
  virtual Future<std::optional<Microseconds>> currentPosition() = 0;
  virtual Future<void> seekTo(Microseconds position) = 0;
  virtual std::uint64_t addListener(std::function<void()> listener) = 0;
  virtual void removeListener(std::uint64_t id) = 0;
};

// The platform's video player as a controller.
class VideoPlayerController final : public MediaController {
 public:
  explicit VideoPlayerController(std::shared_ptr<platform::video::VideoPlayer> player) : player_(std::move(player)) {}
  bool isInitialized() const override { return player_->value().isInitialized; }
  bool isCompleted() const override { return player_->value().isCompleted; }
  Microseconds position() const override { return player_->value().position; }
  Microseconds duration() const override { return player_->value().duration; }
  Future<std::optional<Microseconds>> currentPosition() override;
  Future<void> seekTo(Microseconds position) override { return player_->seekTo(position); }
  std::uint64_t addListener(std::function<void()> l) override { return player_->addListener(std::move(l)); }
  void removeListener(std::uint64_t id) override { player_->removeListener(id); }

 private:
  std::shared_ptr<platform::video::VideoPlayer> player_;
};

class VideoMediaRestartWatcher : public std::enable_shared_from_this<VideoMediaRestartWatcher> {
 public:
  static std::shared_ptr<VideoMediaRestartWatcher> create(std::shared_ptr<MediaController> controller);
  ~VideoMediaRestartWatcher();

  // Initialised and either completed or at (or past) its end.
  static bool hasMediaStopped(const MediaController& controller);
  // Polls for 2 s every 100 ms; a position more than 500 ms before the target seeks back to it.
  Future<void> watch(Microseconds target);
  // Ends the running loop at its next check.
  void cancel() { ++generation_; }
  void dispose();
  static Future<void> keepOn(std::shared_ptr<MediaController> controller, Microseconds target);

  bool mediaStopped() const { return mediaStopped_; }
  bool isRestoring() const { return isRestoring_; }

 private:
  explicit VideoMediaRestartWatcher(std::shared_ptr<MediaController> controller) : controller_(std::move(controller)) {}
  Future<void> restore(Microseconds target, std::uint64_t generation);

  std::shared_ptr<MediaController> controller_;
  std::optional<std::uint64_t> listener_;
  std::uint64_t generation_ = 0;
  bool mediaStopped_ = false;
  bool isRestoring_ = false;
  platform::logging::Logger logger_{"VideoMediaRestartWatcher"};
};

}  // namespace veltra::match_analysis
