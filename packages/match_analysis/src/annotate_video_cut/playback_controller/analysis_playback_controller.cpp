#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"

#include <algorithm>
#include <string>

#include "veltra/match_analysis/utils.h"
#include "veltra/platform/async/loop.h"

namespace veltra::match_analysis::annotate {

namespace {

// Steps the controller starts without awaiting have their failures marked seen: they are not the caller's.

Microseconds playbackDuration(double seconds) { return durationBySecondsWithMillisecondsPrecision(seconds); }

}  // namespace

std::shared_ptr<AnalysisPlaybackController> AnalysisPlaybackController::create(
    std::shared_ptr<CutVideoPlayer> videoPlayer, std::shared_ptr<AnnotationsPlayback> gamePlayback,
    CutBounds playable, std::shared_ptr<AnnotationPausesHandler> pauses) {
  std::shared_ptr<AnalysisPlaybackController> controller(new AnalysisPlaybackController(
      std::move(videoPlayer), std::move(gamePlayback), playable, std::move(pauses)));
  controller->initPausesTaskScheduler();
  controller->setValue({false, Microseconds(0), controller->animationDuration_});
  return controller;
}

AnalysisPlaybackController::AnalysisPlaybackController(std::shared_ptr<CutVideoPlayer> videoPlayer,
                                                       std::shared_ptr<AnnotationsPlayback> gamePlayback,
                                                       CutBounds playable,
                                                       std::shared_ptr<AnnotationPausesHandler> pauses)
    : videoPlayer_(std::move(videoPlayer)),
      gamePlayback_(std::move(gamePlayback)),
      playable_(playable),
      annotationPauses_(pauses ? std::move(pauses) : std::make_shared<AnnotationPausesHandler>()),
      timeline_({}, 0, 0, 0) {
  refreshTimeline();
  restartWatcher_ = VideoMediaRestartWatcher::create(videoPlayer_);
}

AnalysisPlaybackController::~AnalysisPlaybackController() {
  scrubTimer_.cancel();
  valueTick_.cancel();
}

void AnalysisPlaybackController::refreshTimeline() {
  timeline_ = CutTimeline::ofCut(playable_.startPosition, playable_.endPosition, annotationPauses_->pauses());
  double a = timeline_.anchorTimeOf(timeline_.inPoint());
  anchorIn_ = playbackDuration(a);
  std::vector<Pause> inCut;
  for (const auto& p : timeline_.pauses()) {
    if (!timeline_.isPauseInside(*p)) continue;
    inCut.push_back({playbackDuration(p->start() - a), playbackDuration(p->start() + p->duration() - a)});
  }
  cutPauses_.setPauses(std::move(inCut));
  animationDuration_ = playbackDuration(timeline_.cutLengthInSeconds());
}

Microseconds AnalysisPlaybackController::videoPlayerPostionByPauses(Microseconds p) const {
  double video = timeline_.videoTimeAt(inSecondsWithMillisecondsPrecision(toAnchorTime(p)));
  video = std::clamp(video, timeline_.inPoint(), std::max(timeline_.inPoint(), timeline_.outPoint()));
  return playbackDuration(video);
}

void AnalysisPlaybackController::initPausesTaskScheduler() {
  std::weak_ptr<AnalysisPlaybackController> weak = weak_from_this();
  scheduler_ = cutPauses_.scheduledTasks(
      [weak](const Pause& pause) {
        ScheduledTask task;
        task.start = pause.start;
        task.end = pause.end;
        task.startAction = [weak, at = pause.start] {
          if (auto self = weak.lock()) {
            self->seekVideoTo(self->videoPlayerPostionByPauses(at)).ignore();
          }
        };
        task.endAction = [weak] {
          if (auto self = weak.lock()) self->resumeVideo();
        };
        return task;
      },
      clock_);
}

Microseconds AnalysisPlaybackController::validatePosition(Microseconds p) const {
  if (p > animationDuration_) return animationDuration_;
  if (p < Microseconds(0)) return Microseconds(0);
  return p;
}

void AnalysisPlaybackController::cancelScheduler() {
  if (scheduler_) scheduler_->cancel();
}

Future<void> AnalysisPlaybackController::seekTo(Microseconds position, bool notifyValue) {
  auto self = shared_from_this();
  cancelScheduler();
  position = validatePosition(position);
  stopClock(notifyValue);
  clock_.setElapsed(position);
  videoPlayer_->pause().ignore();
  restartWatcher_->cancel();
  co_await videoPlayer_->seekTo(videoPlayerPostionByPauses(position));
  gamePlayback_->seekTo(toAnchorTime(position));
  initPausesTaskScheduler();
  if (notifyValue) setValue({false, clock_.elapsed(), animationDuration_});
}

Future<void> AnalysisPlaybackController::play() {
  auto self = shared_from_this();
  gamePlayback_->seekTo(anchorPosition());
  // Inside a pause the video stays on its frame; the pause's end lets it play.
  if (!cutPauses_.isPositionInsidePause(position())) co_await playVideo();
  gamePlayback_->resume();
  if (scheduler_) scheduler_->start();
  startClock();
}

Future<void> AnalysisPlaybackController::playVideo() {
  auto self = shared_from_this();
  auto target = videoPlayerPostionByPauses(position());
  bool stoppedBefore = restartWatcher_->mediaStopped();
  if (VideoMediaRestartWatcher::hasMediaStopped(*videoPlayer_)) co_await videoPlayer_->seekTo(target);
  co_await videoPlayer_->play();
  if (stoppedBefore) restartWatcher_->watch(target).ignore();
}

void AnalysisPlaybackController::resumeVideo() { playVideo().ignore(); }

Future<void> AnalysisPlaybackController::seekVideoTo(Microseconds videoPosition) {
  auto self = shared_from_this();
  co_await videoPlayer_->pause();
  restartWatcher_->cancel();
  videoPlayer_->seekTo(videoPosition).ignore();
}

Future<void> AnalysisPlaybackController::pause() {
  auto self = shared_from_this();
  cancelScheduler();
  restartWatcher_->cancel();
  co_await videoPlayer_->pause();
  co_await seekToCurrentPosition();
  stopClock();
}

void AnalysisPlaybackController::startClock() {
  clock_.start();
  valueTick_.cancel();
  std::weak_ptr<AnalysisPlaybackController> weak = weak_from_this();
  valueTick_ = platform::async::Timer::periodic(kValueTick, [weak](platform::async::Timer& timer) {
    auto self = weak.lock();
    if (!self) {
      timer.cancel();
      return;
    }
    self->setValue({true, self->clock_.elapsed(), self->animationDuration_});
    self->checkAndFixSynchronization().ignore();
  });
  setValue({true, clock_.elapsed(), animationDuration_});
}

void AnalysisPlaybackController::stopClock(bool notifyValue) {
  clock_.stop();
  valueTick_.cancel();
  if (notifyValue) setValue({false, clock_.elapsed(), animationDuration_});
}

Future<bool> AnalysisPlaybackController::checkAndFixSynchronization() {
  auto self = shared_from_this();
  if (restartWatcher_->isRestoring()) co_return false;
  auto clockAt = clock_.elapsed();
  auto actual = co_await videoPlayer_->currentPosition();
  if (!actual) co_return false;
  // An answer that comes after playback stopped has nothing left to correct: the stop realigned everything.
  if (!clock_.isRunning()) co_return false;
  auto expected = videoPlayerPostionByPauses(clockAt);
  auto diff = expected - *actual;
  if (diff > kMaxDrift || diff < -kMaxDrift) {
    logger_.info("Position difference: " + std::to_string(diff.count() / 1000));
    clock_.setElapsed(clock_.elapsed() + *actual - expected);
    gamePlayback_->seekTo(toAnchorTime(clock_.elapsed()), false);
    co_return true;
  }
  co_return false;
}

void AnalysisPlaybackController::scrub(Microseconds position) {
  clock_.setElapsed(position);
  setValue(value_.copyWith(position));
  scrubTarget_ = position;
  auto now = platform::async::Loop::current().now();
  platform::async::Duration delay = kScrubWindow;
  if (scrubTimer_.isActive() && scrubWindowStart_) {
    scrubTimer_.cancel();
    delay = std::max<platform::async::Duration>(platform::async::Duration(0),
                                                kScrubWindow - (now - *scrubWindowStart_));
  } else {
    scrubWindowStart_ = now;
  }
  std::weak_ptr<AnalysisPlaybackController> weak = weak_from_this();
  scrubTimer_ = platform::async::Timer::run(delay, [weak] {
    if (auto self = weak.lock()) self->seekTo(self->scrubTarget_, false).ignore();
  });
}

Future<void> AnalysisPlaybackController::showVideoFrame(Microseconds videoPosition, Microseconds anchorPosition) {
  auto self = shared_from_this();
  cancelScheduler();
  scrubTimer_.cancel();
  restartWatcher_->cancel();
  stopClock();
  gamePlayback_->seekTo(anchorPosition);
  co_await videoPlayer_->pause();
  co_await videoPlayer_->seekTo(videoPosition);
}

void AnalysisPlaybackController::seekGameOnly(bool keepPaused) { gamePlayback_->seekTo(anchorPosition(), keepPaused); }

void AnalysisPlaybackController::updatePlayable(CutBounds playable) {
  playable_ = playable;
  refreshTimeline();
  seekToCurrentPosition().ignore();
}

Future<void> AnalysisPlaybackController::setPauses(std::vector<Pause> pauses) {
  auto self = shared_from_this();
  annotationPauses_->setPauses(std::move(pauses));
  refreshTimeline();
  co_await seekToCurrentPosition();
  cancelScheduler();
  initPausesTaskScheduler();
  setValue({false, clock_.elapsed(), animationDuration_});
}

void AnalysisPlaybackController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  scrubTimer_.cancel();
  valueTick_.cancel();
  scheduler_.reset();
  restartWatcher_->dispose();
  removeAllListeners();
}

}  // namespace veltra::match_analysis::annotate
