#include "veltra/match_analysis/project_management/video_scrubbing.h"

#include <algorithm>
#include <cmath>

#include "veltra/platform/async/zone.h"

namespace veltra::match_analysis {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Seeks are sent without waiting; a failure goes to the zone's handler, as an unawaited one would.
void send(Future<void> request) {
  request.onComplete([](const Future<void>& done) {
    if (done.hasError()) platform::async::Zone::current()->reportError(done.errorPtr());
  });
}

}  // namespace

CustomVideoPlayerScrubPlayable playableScrubAdapter(const Playable& playable, Duration playerDuration) {
  const Duration end = playable.endPositionWith(playerDuration);
  return {playable.startPosition(), end, end - playable.startPosition()};
}

CustomVideoPlayerScrubPlayable rangePlayableAdapter(Duration start, Duration end, Duration duration) {
  return {start, end, duration};
}

bool VideoPlayerControllerAdapter::isAtEnd() const {
  auto v = player_->value();
  return v.position == v.duration;
}
void VideoPlayerControllerAdapter::play() { send(player_->play()); }
void VideoPlayerControllerAdapter::pause() { send(player_->pause()); }
void VideoPlayerControllerAdapter::scrub(Duration position) { send(player_->seekTo(position)); }
void VideoPlayerControllerAdapter::seek(Duration position) { send(player_->seekTo(position)); }

bool VideoPlaybackControllerAdapter::isAtEnd() const {
  return controller_->currentPosition() == controller_->duration();
}
void VideoPlaybackControllerAdapter::play() { controller_->play(); }
void VideoPlaybackControllerAdapter::pause() { controller_->pause(); }
void VideoPlaybackControllerAdapter::scrub(Duration position) { controller_->scrub(position); }
void VideoPlaybackControllerAdapter::seek(Duration position) { controller_->seekTo(position); }

CustomVideoScrubberLogic::CustomVideoScrubberLogic(std::unique_ptr<VideoControllerAdapter> adapter,
                                                   AllowScrubbing allowScrubbing, CustomVideoPlayerScrubPlayable range)
    : adapter_(std::move(adapter)), allowScrubbing_(std::move(allowScrubbing)), range_(range) {}

Duration CustomVideoScrubberLogic::positionAt(const CustomVideoPlayerScrubPlayable& range, double x, double width) {
  double share = width > 0 ? x / width : 0.0;
  auto offset = Duration(static_cast<Duration::rep>(std::llround(static_cast<double>(range.duration.count()) * share)));
  auto t = range.startPosition + offset;
  if (t < range.startPosition) return range.startPosition;
  if (t > range.endPosition) return range.endPosition;
  return t;
}

void CustomVideoScrubberLogic::goTo(double x, double width, bool final) {
  auto t = positionAt(range_, x, width);
  AllowScrubResult answer = allowScrubbing_ ? allowScrubbing_(t) : AllowScrubResult{};
  if (!answer.allowed) return;
  auto target = answer.position.value_or(t);
  if (final) {
    adapter_->seek(target);
  } else {
    adapter_->scrub(target);
  }
}

void CustomVideoScrubberLogic::tapDown(double x, double width, bool enabled) {
  if (enabled) goTo(x, width, true);
}

void CustomVideoScrubberLogic::dragStart(bool enabled, bool isPlaying) {
  if (!enabled) return;
  wasPlaying_ = isPlaying;
  if (wasPlaying_) adapter_->pause();
}

void CustomVideoScrubberLogic::dragUpdate(double x, double width, bool enabled) {
  if (enabled) goTo(x, width, false);
}

void CustomVideoScrubberLogic::dragEnd() {
  if (wasPlaying_ && !adapter_->isAtEnd()) adapter_->play();
}

AllowScrubResult workspaceScrubPermission(Duration target, const Playable& playable,
                                          std::optional<Duration> recordingStart, bool isPlaying,
                                          Duration playerDuration) {
  const Duration end = playable.endPositionWith(playerDuration);
  if (!recordingStart) {
    return {target >= playable.startPosition() && target <= end, std::nullopt};
  }
  if (target < *recordingStart) return {true, *recordingStart};
  return {target <= end && !isPlaying, std::nullopt};
}

std::optional<double> workspaceProgressFraction(Duration position, const CustomVideoPlayerScrubPlayable& range,
                                                bool initialized) {
  auto length = duration_cast<milliseconds>(range.duration).count();
  if (!initialized || length == 0) return std::nullopt;
  double done = static_cast<double>(duration_cast<milliseconds>(position - range.startPosition).count());
  return std::clamp(done / static_cast<double>(length), 0.0, 1.0);
}

std::optional<double> genericProgressFraction(Duration position, Duration end, bool enabled) {
  auto length = duration_cast<milliseconds>(end).count();
  if (!enabled || length == 0) return std::nullopt;
  double done = static_cast<double>(duration_cast<milliseconds>(position).count());
  return std::clamp(done / static_cast<double>(length), 0.0, 1.0);
}

}  // namespace veltra::match_analysis
