#include "computer_vision/object_tracking/track_normalization.h"

#include <algorithm>

namespace veltra::aiml {

namespace {
template <class F>
std::vector<std::vector<Track>> mapBoxes(const std::vector<std::vector<Track>>& frames, F f) {
  std::vector<std::vector<Track>> out;
  out.reserve(frames.size());
  for (const auto& frame : frames) {
    auto& list = out.emplace_back();
    list.reserve(frame.size());
    for (const auto& t : frame) list.push_back(t.copyWith(f(t.bbox)));
  }
  return out;
}
}  // namespace

std::vector<std::vector<Track>> LetterboxTrackNormalization::normalize(const std::vector<std::vector<Track>>& frames,
                                                                       Resolution video, Resolution model) const {
  double w = video.width, h = video.height;
  double r = std::min(model.width / w, model.height / h);
  double ox = (model.width - w * r) / 2;
  double oy = (model.height - h * r) / 2;
  return mapBoxes(frames, [&](const Box& b) -> Box {
    return {(b[0] - ox) / (w * r), (b[1] - oy) / (h * r), b[2] / (w * r), b[3] / (h * r)};
  });
}

std::vector<std::vector<Track>> ModelInputTrackNormalization::normalize(const std::vector<std::vector<Track>>& frames,
                                                                        Resolution, Resolution model) const {
  double sw = model.width, sh = model.height;
  return mapBoxes(frames, [&](const Box& b) -> Box { return {b[0] / sw, b[1] / sh, b[2] / sw, b[3] / sh}; });
}

std::unique_ptr<TrackNormalization> TrackNormalizationFactory::create(bool letterbox) {
  if (letterbox) return std::make_unique<LetterboxTrackNormalization>();
  return std::make_unique<ModelInputTrackNormalization>();
}

}  // namespace veltra::aiml
