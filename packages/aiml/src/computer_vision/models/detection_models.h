#pragma once
// Values of the detection pipeline: model resolution, detections in model-input pixels and the model's
// configuration asset.

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace veltra::aiml {

// Top-left x, top-left y, width, height.
using Box = std::array<double, 4>;

struct Resolution {
  int width = 0;
  int height = 0;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

struct Detection {
  Box bbox{};
  double score = 0;
  int classId = 0;
  std::string className;

  static Box fromXYXY(double x1, double y1, double x2, double y2) { return {x1, y1, x2 - x1, y2 - y1}; }
  std::string toString() const;
  friend bool operator==(const Detection&, const Detection&) = default;
};

// A configuration asset that is missing a key or has one of another type.
class ModelConfigurationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SoccerObjectDetectionModelConfiguration {
  // The installed values are bounded: a frame side past 4,096 pixels or a batch past 64 frames is refused before
  // anything is sized by it.
  static constexpr int kMaxInputSize = 4096;
  static constexpr int kMaxBatchSize = 64;
  int inputSize = 0;
  int batchSize = 0;
  std::vector<std::string> classNames;
  bool letterbox = false;

  static SoccerObjectDetectionModelConfiguration fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
  friend bool operator==(const SoccerObjectDetectionModelConfiguration&,
                         const SoccerObjectDetectionModelConfiguration&) = default;
};

std::string formatBox(const Box& box, int decimals);
std::string fixed(double value, int decimals);

}  // namespace veltra::aiml
