#pragma once
// What the module's progress bars move over and how: the range a bar covers, the operations a bar needs of the
// controller it drives (the workspace's video player, or the presentation's multi-cut controller), and the
// scrubber's gestures as plain steps, so the bars' widgets only pass pointer positions on.
//
//   CustomVideoScrubberLogic scrubber(std::make_unique<VideoPlayerControllerAdapter>(player), allow,
//                                     playableScrubAdapter(*cut));
//   scrubber.tapDown(x, width, initialised);              // a final move: a seek
//   scrubber.dragStart(initialised, playing);              // pauses a playing video
//   scrubber.dragUpdate(x, width, initialised);            // scrubs
//   scrubber.dragEnd();                                     // plays again unless at the end

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "veltra/match_analysis/project_management/playables.h"
#include "veltra/match_analysis/project_management/video_cut_recording.h"

namespace veltra::match_analysis {

// The owner's answer to a scrub: refused, or allowed (optionally to another position than the one asked).
struct AllowScrubResult {
  bool allowed = true;
  std::optional<Duration> position;
  friend bool operator==(const AllowScrubResult&, const AllowScrubResult&) = default;
};
using AllowScrubbing = std::function<AllowScrubResult(Duration)>;

// The stretch a bar covers.
struct CustomVideoPlayerScrubPlayable {
  Duration startPosition{0};
  Duration endPosition{0};
  Duration duration{0};
  friend bool operator==(const CustomVideoPlayerScrubPlayable&, const CustomVideoPlayerScrubPlayable&) = default;
};
// A playable's own stretch: a cut from its in point to its out point, a file from 0 to its end (the player's
// duration for a file stored without one).
CustomVideoPlayerScrubPlayable playableScrubAdapter(const Playable& playable, Duration playerDuration = Duration(0));
CustomVideoPlayerScrubPlayable rangePlayableAdapter(Duration start, Duration end, Duration duration);
// From 0 to `end`.
struct GenericPlayableAdapter : CustomVideoPlayerScrubPlayable {
  GenericPlayableAdapter(Duration end, Duration length) : CustomVideoPlayerScrubPlayable{Duration(0), end, length} {}
};

// The presentation's multi-cut controller as the bars see it.
class VideoPlaybackController {
 public:
  virtual ~VideoPlaybackController() = default;
  virtual Duration currentPosition() const = 0;
  // The sum of the cuts' lengths.
  virtual Duration duration() const = 0;
  virtual bool isInitialized() const = 0;
  virtual bool isPlaying() const = 0;
  // From the current position; from the start again at the end.
  virtual void play() = 0;
  virtual void pause() = 0;
  // Pauses the playing cuts and moves to the position.
  virtual void scrub(Duration position) = 0;
  // Initialises when needed, keeps the position within the sequence and seeks the cut holding it.
  virtual void seekTo(Duration position) = 0;
  // Told after every change of position, duration or playing.
  virtual std::uint64_t addListener(std::function<void()> listener) = 0;
  virtual void removeListener(std::uint64_t id) = 0;
};

// What a scrubber needs of the controller it drives.
class VideoControllerAdapter {
 public:
  virtual ~VideoControllerAdapter() = default;
  virtual bool isAtEnd() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void scrub(Duration position) = 0;
  virtual void seek(Duration position) = 0;
};

// Over the workspace's video player: scrubs and seeks are both seeks; at its end when the position is the duration.
class VideoPlayerControllerAdapter final : public VideoControllerAdapter {
 public:
  explicit VideoPlayerControllerAdapter(std::shared_ptr<RecordingPlayer> player) : player_(std::move(player)) {}
  bool isAtEnd() const override;
  void play() override;
  void pause() override;
  void scrub(Duration position) override;
  void seek(Duration position) override;

 private:
  std::shared_ptr<RecordingPlayer> player_;
};

// Over the multi-cut controller: its own scrub and seek; at its end when the position is the total duration.
class VideoPlaybackControllerAdapter final : public VideoControllerAdapter {
 public:
  explicit VideoPlaybackControllerAdapter(std::shared_ptr<VideoPlaybackController> controller)
      : controller_(std::move(controller)) {}
  bool isAtEnd() const override;
  void play() override;
  void pause() override;
  void scrub(Duration position) override;
  void seek(Duration position) override;

 private:
  std::shared_ptr<VideoPlaybackController> controller_;
};

class CustomVideoScrubberLogic {
 public:
  CustomVideoScrubberLogic(std::unique_ptr<VideoControllerAdapter> adapter, AllowScrubbing allowScrubbing,
                           CustomVideoPlayerScrubPlayable range);

  void setRange(CustomVideoPlayerScrubPlayable range) { range_ = range; }
  const CustomVideoPlayerScrubPlayable& range() const { return range_; }

  // The position under x of a bar `width` wide, kept within the range.
  static Duration positionAt(const CustomVideoPlayerScrubPlayable& range, double x, double width);

  void tapDown(double x, double width, bool enabled);
  void dragStart(bool enabled, bool isPlaying);
  void dragUpdate(double x, double width, bool enabled);
  void dragEnd();
  bool wasPlaying() const { return wasPlaying_; }

 private:
  void goTo(double x, double width, bool final);

  std::unique_ptr<VideoControllerAdapter> adapter_;
  AllowScrubbing allowScrubbing_;
  CustomVideoPlayerScrubPlayable range_;
  bool wasPlaying_ = false;
};

// The workspace player's answer to its bar: within the playable's stretch; while recording, a target before the
// recording's start moves to it, and later ones only while the video is paused.
AllowScrubResult workspaceScrubPermission(Duration target, const Playable& playable,
                                          std::optional<Duration> recordingStart, bool isPlaying,
                                          Duration playerDuration = Duration(0));

// How far a workspace bar is filled at p: none (a running bar) before initialisation or for a stretch shorter
// than a millisecond.
std::optional<double> workspaceProgressFraction(Duration position, const CustomVideoPlayerScrubPlayable& range,
                                                bool initialized);
// The same for a bar from 0 to `end` (the presentation's).
std::optional<double> genericProgressFraction(Duration position, Duration end, bool enabled);

}  // namespace veltra::match_analysis
