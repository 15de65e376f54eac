#pragma once
// Plays one cut with its annotations on a clock of its own: during a pause annotation the video holds its frame
// while the clock and the annotations run on. The clock drives the video player, the drawing layer and the pause
// scheduler; every 150 ms while playing the clock is realigned with the video when they drift more than 50 ms.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "annotate_video_cut/models/cut_timeline.h"
#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "annotate_video_cut/playback_controller/skippable_stop_watch.h"
#include "veltra/core/shared/utils/value_notifier.h"
#include "veltra/match_analysis/video_info.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::annotate {

using platform::async::Future;

// The cut's video player as the controller drives it.
class CutVideoPlayer : public MediaController {
 public:
  virtual Future<void> play() = 0;
  virtual Future<void> pause() = 0;
};

// The drawing layer's playback: step the annotations to an anchor time, leave them paused or let them run.
class AnnotationsPlayback {
 public:
  virtual ~AnnotationsPlayback() = default;
  virtual void seekTo(Microseconds anchor, bool keepPaused = true) = 0;
  virtual void resume() = 0;
};

// The cut's stretch of the video, in video time.
struct CutBounds {
  Microseconds startPosition{0};
  Microseconds endPosition{0};
  friend bool operator==(const CutBounds&, const CutBounds&) = default;
};

struct PlaybackControllerValue {
  bool isPlaying = false;
  Microseconds position{0};
  Microseconds duration{0};
  // Stopped at `position`, same duration.
  PlaybackControllerValue copyWith(Microseconds newPosition) const { return {false, newPosition, duration}; }
  friend bool operator==(const PlaybackControllerValue&, const PlaybackControllerValue&) = default;
};

class AnalysisPlaybackController : public core::ValueNotifier<PlaybackControllerValue>,
                                   public std::enable_shared_from_this<AnalysisPlaybackController> {
 public:
  static constexpr Microseconds kValueTick = std::chrono::milliseconds(150);
  static constexpr Microseconds kScrubWindow = std::chrono::milliseconds(100);
  static constexpr Microseconds kMaxDrift = std::chrono::milliseconds(50);

  static std::shared_ptr<AnalysisPlaybackController> create(std::shared_ptr<CutVideoPlayer> videoPlayer,
                                                            std::shared_ptr<AnnotationsPlayback> gamePlayback,
                                                            CutBounds playable,
                                                            std::shared_ptr<AnnotationPausesHandler> pauses);
  ~AnalysisPlaybackController();

  Future<void> play();
  Future<void> pause();
  Future<void> seekTo(Microseconds position, bool notifyValue = true);
  Future<void> seekToCurrentPosition() { return seekTo(position()); }
  void scrub(Microseconds position);
  // Shows one frame (video time) with the annotations at `anchorPosition`; the clock keeps its reading.
  Future<void> showVideoFrame(Microseconds videoPosition, Microseconds anchorPosition);
  void seekGameOnly(bool keepPaused);
  void updatePlayable(CutBounds playable);
  Future<void> setPauses(std::vector<Pause> pauses);
  // True when the clock was moved to follow the video.
  Future<bool> checkAndFixSynchronization();
  void dispose();

  Microseconds position() const { return clock_.elapsed(); }
  Microseconds anchorPosition() const { return toAnchorTime(position()); }
  Microseconds animationDuration() const { return animationDuration_; }
  Microseconds toAnchorTime(Microseconds p) const { return p + anchorIn_; }
  Microseconds toCutTime(Microseconds a) const { return a - anchorIn_; }
  Microseconds videoPlayerPostionByPauses(Microseconds p) const;
  const CutTimeline& timeline() const { return timeline_; }
  const AnnotationPausesHandler& cutPauses() const { return cutPauses_; }
  bool isPlaying() const { return clock_.isRunning(); }

 private:
  AnalysisPlaybackController(std::shared_ptr<CutVideoPlayer> videoPlayer,
                             std::shared_ptr<AnnotationsPlayback> gamePlayback, CutBounds playable,
                             std::shared_ptr<AnnotationPausesHandler> pauses);
  void refreshTimeline();
  void initPausesTaskScheduler();
  Microseconds validatePosition(Microseconds p) const;
  Future<void> playVideo();
  void resumeVideo();
  Future<void> seekVideoTo(Microseconds videoPosition);
  void startClock();
  void stopClock(bool notifyValue = true);
  void cancelScheduler();

  platform::logging::Logger logger_{"AnalysisPlaybackController"};
  SkippableStopWatch clock_;
  platform::async::Timer valueTick_;
  platform::async::Timer scrubTimer_;
  std::optional<platform::async::TimePoint> scrubWindowStart_;
  Microseconds scrubTarget_{0};
  std::shared_ptr<CutVideoPlayer> videoPlayer_;
  std::shared_ptr<AnnotationsPlayback> gamePlayback_;
  CutBounds playable_;
  std::shared_ptr<AnnotationPausesHandler> annotationPauses_;
  CutTimeline timeline_;
  Microseconds anchorIn_{0};
  AnnotationPausesHandler cutPauses_;
  std::shared_ptr<TaskScheduler> scheduler_;
  Microseconds animationDuration_{0};
  std::shared_ptr<VideoMediaRestartWatcher> restartWatcher_;
  bool disposed_ = false;
};

}  // namespace veltra::match_analysis::annotate
