#pragma once
// The plain values that cross from object detection to its callers: the interval to process, the tracks found
// per frame (boxes as fractions of the video frame) and progress snapshots.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltra::aiml {

using Duration = std::chrono::microseconds;

// "H:MM:SS.ffffff", hours without a leading zero (65 s is 0:01:05.000000); negative durations get a "-".
std::string formatDuration(Duration d);

struct DurationInterval {
  Duration start{};
  Duration end{};
  std::string toString() const;
  friend bool operator==(const DurationInterval&, const DurationInterval&) = default;
};

enum class DetectionClass { player, ball, goalkeeper, referee, person };

std::string toString(DetectionClass value);
// A name that is not one of the values is a programming error (std::logic_error "Unknown class: <name>").
DetectionClass detectionClassFromName(std::string_view name);

struct BoundingBoxDto {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  static BoundingBoxDto fromList(const std::vector<double>& values);
  friend bool operator==(const BoundingBoxDto&, const BoundingBoxDto&) = default;
};

struct TrackDto {
  std::int64_t id = 0;
  DetectionClass detectionClass = DetectionClass::person;
  BoundingBoxDto boundingBox;
  double score = 0;
  friend bool operator==(const TrackDto&, const TrackDto&) = default;
};

struct TrackingResultDto {
  // One list per extracted frame, in frame order.
  std::vector<std::vector<TrackDto>> tracks;
  // The video's exact frame rate (30000/1001 rather than 30): frame k lies k / rate after the interval's start.
  std::int64_t frameRateNumerator = 0;
  std::int64_t frameRateDenominator = 1;
  friend bool operator==(const TrackingResultDto&, const TrackingResultDto&) = default;
};

enum class ProgressStageType { exportFrames, inference, tracking };

std::string toString(ProgressStageType value);
std::string_view stageName(ProgressStageType value);

struct ProgressSnapshot {
  double globalProgress = 0;
  // In registration order.
  std::vector<std::pair<ProgressStageType, double>> stages;
  std::string toString() const;
  friend bool operator==(const ProgressSnapshot&, const ProgressSnapshot&) = default;
};

}  // namespace veltra::aiml
