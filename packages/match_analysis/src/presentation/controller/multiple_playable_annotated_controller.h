#pragma once
// Plays a presentation's cuts as one timeline: one global position (microseconds) mapped onto a cut and a position
// inside it, one video player per video file, one cut playback controller per cut (its own clock through the cut's
// pauses), and one shared drawing layer whose annotations are swapped when the current cut changes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "presentation/models/playable_annotated.h"
#include "veltra/core/shared/utils/value_notifier.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::presentation {

// The drawing layer as the presentation uses it.
class PresentationLayer {
 public:
  struct Resolution {
    double width = 0;
    double height = 0;
    friend bool operator==(const Resolution&, const Resolution&) = default;
  };
  struct Failure {
    Annotation annotation;
    std::string error;
  };

  virtual ~PresentationLayer() = default;
  virtual Future<void> loaded() = 0;
  virtual Future<void> ready() = 0;
  virtual void viewOnly() = 0;
  virtual Resolution cameraResolution() const = 0;
  virtual void changeCameraResolution(Resolution resolution) = 0;
  // Clears the layer and draws `gameAnnotations` in their timeline's draw order; answers those it could not draw.
  virtual std::vector<Failure> replaceAnnotations(const std::vector<Annotation>& gameAnnotations) = 0;
  virtual std::shared_ptr<annotate::AnnotationsPlayback> playback() = 0;
};

struct MultiplePlayableAnnotatedControllerValue {
  bool isPlaying = false;
  Microseconds position{0};
  Microseconds duration{std::chrono::milliseconds(1)};
  PlayableAnnotatedPtr currentPlayable;

  std::vector<Annotation> currentPlayableAnnotations() const {
    return currentPlayable ? currentPlayable->gameAnnotations() : std::vector<Annotation>{};
  }
  std::optional<ChromaKeyConfig> currentChromaKeyConfig() const {
    return currentPlayable ? currentPlayable->chromaKeyConfig() : std::nullopt;
  }
  MultiplePlayableAnnotatedControllerValue copyWith(std::optional<bool> playing = std::nullopt,
                                                    std::optional<Microseconds> newPosition = std::nullopt,
                                                    std::optional<Microseconds> newDuration = std::nullopt,
                                                    std::optional<PlayableAnnotatedPtr> current = std::nullopt) const {
    auto v = *this;
    if (playing) v.isPlaying = *playing;
    if (newPosition) v.position = *newPosition;
    if (newDuration) v.duration = *newDuration;
    if (current) v.currentPlayable = *current;
    return v;
  }
  friend bool operator==(const MultiplePlayableAnnotatedControllerValue& a,
                         const MultiplePlayableAnnotatedControllerValue& b) {
    return a.isPlaying == b.isPlaying && a.position == b.position && a.duration == b.duration &&
           samePlayableAnnotated(a.currentPlayable, b.currentPlayable);
  }
};

// The value as the smooth progress indicator reads it.
struct MultiPlayableProgressAdapter {
  MultiplePlayableAnnotatedControllerValue value;
  Microseconds position() const { return value.position; }
  Microseconds duration() const { return value.duration; }
  bool isPlaying() const { return value.isPlaying; }
  double playbackSpeed() const { return 1.0; }
};

class MultiplePlayableAnnotatedController : public core::ValueNotifier<MultiplePlayableAnnotatedControllerValue>,
                                            public std::enable_shared_from_this<MultiplePlayableAnnotatedController> {
 public:
  using Value = MultiplePlayableAnnotatedControllerValue;
  // Opens a player for a cut's video; the cut's own `controller` unless a test gives another.
  using PlayerFactory = std::function<Future<PresentationVideoPlayerPtr>(const PlayableAnnotatedPtr&)>;

  static constexpr Microseconds kPositionTick = std::chrono::milliseconds(100);
  static constexpr Microseconds kScrubWindow = std::chrono::milliseconds(100);

  static std::shared_ptr<MultiplePlayableAnnotatedController> create(std::vector<PlayableAnnotatedPtr> playables,
                                                                     PlayerFactory factory = {});
  ~MultiplePlayableAnnotatedController();

  const std::vector<PlayableAnnotatedPtr>& playables() const { return playables_; }
  Microseconds currentPosition() const { return currentPosition_; }
  bool isInitialized() const { return isInitialized_; }

  Future<void> initialize(std::optional<Microseconds> firstPosition = std::nullopt);
  Future<void> play();
  Future<void> pause();
  Future<void> seekTo(Microseconds position, bool notifyValue = true);
  Future<void> seekToCurrentPosition() { return seekTo(currentPosition_); }
  void scrub(Microseconds position);
  void setAnalysisGame(std::shared_ptr<PresentationLayer> layer);
  Microseconds duration();
  PresentationVideoPlayerPtr currentVideoController();
  Microseconds animationPosition() const;
  bool isAtEnd() { return currentPosition_ >= duration(); }
  void dispose();

  // List updates while playing: each keeps the position inside the current cut and the players of cuts that stay.
  Future<void> addPlayables(std::vector<PlayableAnnotatedPtr> playables);
  Future<void> removePlayable(PlayableAnnotatedPtr playable);
  Future<void> removePlayableAt(int index);
  Future<void> setPlayablesPreservingPosition(std::vector<PlayableAnnotatedPtr> playables);
  void updateAllPlayablesAnnotations(const std::map<Tsid, std::vector<Annotation>>& annotationsByVideoCut);

  // Timeline arithmetic.
  Microseconds startOf(const PlayableAnnotatedPtr& playable);
  PlayableAnnotatedPtr playableAtPosition(Microseconds position);
  Microseconds localPositionIn(Microseconds position, const PlayableAnnotatedPtr& playable);
  Microseconds clampPosition(Microseconds position);

  // Inspection for the views and tests.
  std::shared_ptr<annotate::AnalysisPlaybackController> playbackControllerOf(const PlayableAnnotatedPtr& playable);
  bool hasPlaybackControllerFor(Tsid cutId) const { return analysisControllers_.count(cutId) > 0; }
  PresentationVideoPlayerPtr videoPlayerFor(Tsid resourceIdentifier) const;
  std::size_t videoPlayerCount() const { return videoPlayers_.size(); }
  bool positionUpdatesRunning() const { return positionTimer_.isActive(); }

 private:
  MultiplePlayableAnnotatedController(std::vector<PlayableAnnotatedPtr> playables, PlayerFactory factory);

  int indexOf(const PlayableAnnotatedPtr& playable) const;
  int indexOfId(Tsid id) const;
  Microseconds sumBefore(int index) const;
  Future<void> runInitialize(std::optional<Microseconds> firstPosition);
  Future<void> initializeVideoControllers(std::vector<PlayableAnnotatedPtr> playables, bool tolerateFailures);
  PlayableAnnotatedPtr findNextValidPlayable(const PlayableAnnotatedPtr& playable) const;
  void startPositionUpdates();
  void stopPositionUpdates();
  Future<void> updatePosition();
  Future<void> handlePlayableCompletion();
  Future<void> switchToNextPlayable();
  // Makes `next` current and plays it; false when it has no clock to play.
  Future<bool> moveToNextLocal(PlayableAnnotatedPtr next);
  bool cutIsOver(const PlayableAnnotatedPtr& playable, annotate::AnalysisPlaybackController& controller) const;
  void replaceGameAnnotations(bool forceReplace = true, PlayableAnnotatedPtr previous = nullptr);
  void updateCameraResolution();
  void invalidateDurationCache() { cachedDuration_.reset(); }
  Future<void> handleCurrentPlayableRemoval(int index);
  void cleanupUnusedControllers();
  bool hasRequiredControllers() const;
  void syncGameTimelineToCurrentPosition();
  Future<void> takeNewPauses(std::shared_ptr<annotate::AnalysisPlaybackController> controller,
                             std::vector<annotate::Pause> pauses, bool wasPlaying);

  platform::logging::Logger logger_{"MultiplePlayableAnnotatedController"};
  PlayerFactory factory_;
  std::vector<PlayableAnnotatedPtr> playables_;
  std::map<Tsid, PresentationVideoPlayerPtr> videoPlayers_;
  std::map<Tsid, std::shared_ptr<annotate::AnalysisPlaybackController>> analysisControllers_;
  std::vector<Tsid> controllerOrder_;
  std::optional<Microseconds> cachedDuration_;
  platform::async::Timer positionTimer_;
  platform::async::Timer scrubTimer_;
  std::optional<platform::async::TimePoint> scrubWindowStart_;
  Microseconds scrubTarget_{0};
  Microseconds currentPosition_{0};
  bool isInitialized_ = false;
  std::optional<Future<void>> initializing_;
  bool completionInProgress_ = false;
  std::shared_ptr<PresentationLayer> layer_;
  bool disposed_ = false;
};

// Positions in log lines: 0:00:12.000000.
std::string formatLogPosition(Microseconds position);

}  // namespace veltra::match_analysis::presentation
