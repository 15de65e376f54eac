#pragma once
// Track boxes from model-input pixels to fractions of the video frame.

#include <memory>
#include <vector>

#include "computer_vision/object_tracking/byte_tracker.h"

namespace veltra::aiml {

class TrackNormalization {
 public:
  virtual ~TrackNormalization() = default;
  virtual std::vector<std::vector<Track>> normalize(const std::vector<std::vector<Track>>& frames, Resolution video,
                                                    Resolution model) const = 0;
};

// Frames scaled with their aspect ratio kept and centred with borders.
class LetterboxTrackNormalization final : public TrackNormalization {
 public:
  std::vector<std::vector<Track>> normalize(const std::vector<std::vector<Track>>& frames, Resolution video,
                                            Resolution model) const override;
};

// Frames stretched to the model input.
class ModelInputTrackNormalization final : public TrackNormalization {
 public:
  std::vector<std::vector<Track>> normalize(const std::vector<std::vector<Track>>& frames, Resolution video,
                                            Resolution model) const override;
};

struct TrackNormalizationFactory {
  static std::unique_ptr<TrackNormalization> create(bool letterbox);
};

}  // namespace veltra::aiml
