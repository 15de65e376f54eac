#include "annotate_video_cut/utils/track_keyframes.h"

#include <algorithm>

#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::annotate {

namespace {

TrackKeyframe boxAtTime(const TrackKeyframe& k, double t) { return k.copyWith(t); }

// Sorted, not empty; no extrapolation past either end.
TrackKeyframe interpolateTrack(const std::vector<TrackKeyframe>& keyframes, double t) {
  if (t <= keyframes.front().moment) return boxAtTime(keyframes.front(), t);
  if (t >= keyframes.back().moment) return boxAtTime(keyframes.back(), t);
  auto next = std::find_if(keyframes.begin() + 1, keyframes.end(), [t](const auto& k) { return k.moment >= t; });
  const auto& b = *next;
  const auto& a = *(next - 1);
  double f = b.moment == a.moment ? 0 : (t - a.moment) / (b.moment - a.moment);
  auto mix = [f](double x, double y) { return x + (y - x) * f; };
  return {t, mix(a.left, b.left), mix(a.top, b.top), mix(a.width, b.width), mix(a.height, b.height)};
}

bool earlierKeyframe(const TrackKeyframe& a, const TrackKeyframe& b) { return a.moment < b.moment; }

}  // namespace

std::vector<VideoTimePause> PauseAwareTrackKeyframes::videoTimePauses(const std::vector<Pause>& pauses) {
  std::vector<VideoTimePause> result;
  double elapsed = 0;
  AnnotationPausesHandler merged(pauses);
  for (const auto& p : merged.pauses()) {
    double start = inSecondsWithMillisecondsPrecision(p.start);
    double duration = inSecondsWithMillisecondsPrecision(p.end - p.start);
    result.push_back({start - elapsed, duration});
    elapsed += duration;
  }
  return result;
}

std::vector<TrackKeyframe> PauseAwareTrackKeyframes::applyToTrack(std::vector<TrackKeyframe> keyframes,
                                                                  const std::vector<VideoTimePause>& pauses) {
  if (keyframes.empty()) return keyframes;
  std::stable_sort(keyframes.begin(), keyframes.end(), earlierKeyframe);
  if (pauses.empty()) return keyframes;
  double first = keyframes.front().moment, last = keyframes.back().moment;
  auto pausedBefore = [&pauses](double videoTime) {
    double sum = 0;
    for (const auto& p : pauses) {
      if (p.videoTime < videoTime) sum += p.duration;
    }
    return sum;
  };
  std::vector<TrackKeyframe> result;
  result.reserve(keyframes.size() + 2 * pauses.size());
  for (const auto& k : keyframes) result.push_back(boxAtTime(k, k.moment + pausedBefore(k.moment)));
  for (const auto& p : pauses) {
    if (p.videoTime < first || p.videoTime > last) continue;
    auto box = interpolateTrack(keyframes, p.videoTime);
    double shift = pausedBefore(p.videoTime);
    result.push_back(boxAtTime(box, p.videoTime + shift));
    result.push_back(boxAtTime(box, p.videoTime + shift + p.duration));
  }
  std::stable_sort(result.begin(), result.end(), earlierKeyframe);
  // The first keyframe of every run of equal times is kept.
  result.erase(std::unique(result.begin(), result.end(),
                           [](const TrackKeyframe& a, const TrackKeyframe& b) { return a.moment == b.moment; }),
               result.end());
  return result;
}

game::TrackBoundingBoxKeyframes TrackConverter::toBoundingBoxKeyframes(game::Vec2 videoSize,
                                                                      const std::vector<TrackKeyframe>& keyframes) {
  game::TrackBoundingBoxKeyframes out;
  for (const auto& k : keyframes) {
    out.positions[k.moment] = {k.left * videoSize.x, k.top * videoSize.y};
    out.sizes[k.moment] = {k.width * videoSize.x, k.height * videoSize.y};
  }
  return out;
}

TrackKeyframesByTrack PauseAwareTrackKeyframes::applyToTracks(const TrackKeyframesByTrack& tracks,
                                                              const std::vector<VideoTimePause>& pauses) {
  TrackKeyframesByTrack result;
  result.reserve(tracks.size());
  for (const auto& [id, keyframes] : tracks) result.emplace_back(id, applyToTrack(keyframes, pauses));
  return result;
}

}  // namespace veltra::match_analysis::annotate

namespace veltra::match_analysis::game {

TrackDataStore TrackDataStore::fromKeyframes(const std::vector<std::pair<std::string, std::vector<TrackKeyframe>>>& keyframes,
                                             Vec2 videoSize, const std::vector<VideoTimePause>& pauses) {
  return TrackDataStore{annotate::PauseAwareTrackKeyframes::applyToTracks(keyframes, pauses), videoSize};
}

}  // namespace veltra::match_analysis::game
