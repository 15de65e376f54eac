#pragma once
// Tracked boxes from frames to keyframes, and from video time to anchor time: while a pause holds the picture a
// tracked object stands still, and everything after the pause happens later by its length.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "annotate_video_cut/game/helpers/track_association.h"
#include "annotate_video_cut/models/pause.h"
#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::annotate {

using game::TrackKeyframe;
using TrackKeyframesByTrack = std::vector<std::pair<std::string, std::vector<TrackKeyframe>>>;

using game::VideoTimePause;

struct TrackConverter {
  // Frame i lies i / frameRate after the cut's start; the exact rate (30000/1001, not 30) keeps long cuts aligned.
  // `Frame` is a list of tracks with an `id` and a `boundingBox` of fractions (x, y, width, height).
  template <class Frame>
  static TrackKeyframesByTrack toKeyframes(double frameRate, const std::vector<Frame>& frames, double cutStart,
                                           double cutEnd);
  // One track in video pixels; of keyframes with equal times the later one stays.
  static game::TrackBoundingBoxKeyframes toBoundingBoxKeyframes(game::Vec2 videoSize,
                                                                const std::vector<TrackKeyframe>& keyframes);
};

// One cut's keyframes by track, converted once per tracking result: again only for another frame list, other
// cut times or another frame rate. Pauses are applied after it, so changing them costs no conversion.
template <class Frame>
class TrackKeyframesProvider {
 public:
  std::shared_ptr<const TrackKeyframesByTrack> forCut(std::shared_ptr<const std::vector<Frame>> frames,
                                                      Microseconds cutStart, Microseconds cutEnd, double frameRate) {
    if (!frames) return nullptr;
    if (result_ && frames == frames_ && cutStart == cutStart_ && cutEnd == cutEnd_ && frameRate == frameRate_)
      return result_;
    frames_ = frames;
    cutStart_ = cutStart;
    cutEnd_ = cutEnd;
    frameRate_ = frameRate;
    result_ = std::make_shared<const TrackKeyframesByTrack>(
        TrackConverter::toKeyframes(frameRate, *frames, inSecondsWithMillisecondsPrecision(cutStart),
                                    inSecondsWithMillisecondsPrecision(cutEnd)));
    return result_;
  }

 private:
  std::shared_ptr<const std::vector<Frame>> frames_;
  Microseconds cutStart_{0};
  Microseconds cutEnd_{0};
  double frameRate_ = 0;
  std::shared_ptr<const TrackKeyframesByTrack> result_;
};

struct PauseAwareTrackKeyframes {
  // From the cut's pause annotations (anchor time), merged and sorted.
  static std::vector<VideoTimePause> videoTimePauses(const std::vector<Pause>& pauses);
  static std::vector<TrackKeyframe> applyToTrack(std::vector<TrackKeyframe> keyframes,
                                                 const std::vector<VideoTimePause>& pauses);
  static TrackKeyframesByTrack applyToTracks(const TrackKeyframesByTrack& tracks,
                                             const std::vector<VideoTimePause>& pauses);
};

template <class Frame>
TrackKeyframesByTrack TrackConverter::toKeyframes(double frameRate, const std::vector<Frame>& frames, double cutStart,
                                                  double cutEnd) {
  TrackKeyframesByTrack result;
  if (frames.empty() || !std::isfinite(frameRate) || frameRate < 1) return result;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    double d = static_cast<double>(i) / frameRate;
    if (d > cutEnd - cutStart) continue;
    for (const auto& track : frames[i]) {
      auto key = std::to_string(track.id);
      auto it = std::find_if(result.begin(), result.end(), [&](const auto& entry) { return entry.first == key; });
      if (it == result.end()) it = result.insert(result.end(), {key, {}});
      const auto& box = track.boundingBox;
      it->second.push_back({cutStart + d, box.x, box.y, box.width, box.height});
    }
  }
  return result;
}

}  // namespace veltra::match_analysis::annotate
