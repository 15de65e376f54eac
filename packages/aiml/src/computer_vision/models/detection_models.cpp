#include "computer_vision/models/detection_models.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "veltra/aiml/tracking_records.h"

namespace veltra::aiml {

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string formatBox(const Box& box, int decimals) {
  std::string out = "[";
  for (std::size_t i = 0; i < box.size(); ++i) {
    if (i) out += ", ";
    out += fixed(box[i], decimals);
  }
  return out + "]";
}

std::string Detection::toString() const {
  return "Detection(bbox: " + formatBox(bbox, 1) + ", score: " + fixed(score, 2) + ", classId: " +
         std::to_string(classId) + ", class: " + className + ")";
}

namespace {

const nlohmann::json& required(const nlohmann::json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end()) {
    throw ModelConfigurationError(std::string("SoccerObjectDetectionModelConfiguration: missing key \"") + key + "\"");
  }
  return *it;
}

[[noreturn]] void wrongType(const char* key, const char* wanted) {
  throw ModelConfigurationError(std::string("SoccerObjectDetectionModelConfiguration: key \"") + key + "\" is not " +
                                wanted);
}

int integer(const nlohmann::json& json, const char* key) {
  const auto& v = required(json, key);
  if (!v.is_number()) wrongType(key, "a number");
  double d = v.get<double>();
  if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) wrongType(key, "an integer");
  return static_cast<int>(d);
}

}  // namespace

SoccerObjectDetectionModelConfiguration SoccerObjectDetectionModelConfiguration::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw ModelConfigurationError("SoccerObjectDetectionModelConfiguration: not a JSON object");
  SoccerObjectDetectionModelConfiguration c;
  c.inputSize = integer(json, "input_size");
  c.batchSize = integer(json, "batch_size");
  if (c.inputSize < 1 || c.inputSize > kMaxInputSize) {
    throw ModelConfigurationError("SoccerObjectDetectionModelConfiguration: \"input_size\" must be from 1 to " +
                                  std::to_string(kMaxInputSize));
  }
  if (c.batchSize < 1 || c.batchSize > kMaxBatchSize) {
    throw ModelConfigurationError("SoccerObjectDetectionModelConfiguration: \"batch_size\" must be from 1 to " +
                                  std::to_string(kMaxBatchSize));
  }
  const auto& names = required(json, "class_names");
  if (!names.is_array()) wrongType("class_names", "an array of texts");
  for (const auto& n : names) {
    if (!n.is_string()) wrongType("class_names", "an array of texts");
    c.classNames.push_back(n.get<std::string>());
  }
  if (auto it = json.find("letterbox"); it != json.end()) {
    if (!it->is_boolean()) wrongType("letterbox", "a boolean");
    c.letterbox = it->get<bool>();
  }
  return c;
}

nlohmann::json SoccerObjectDetectionModelConfiguration::toJson() const {
  return {{"input_size", inputSize}, {"batch_size", batchSize}, {"class_names", classNames}, {"letterbox", letterbox}};
}

// Records that cross to the callers.

std::string formatDuration(Duration d) {
  std::string sign;
  long long us = d.count();
  if (us < 0) {
    sign = "-";
    us = -us;
  }
  long long hours = us / 3'600'000'000LL;
  long long minutes = us / 60'000'000LL % 60;
  long long seconds = us / 1'000'000LL % 60;
  long long micros = us % 1'000'000LL;
  char text[64];
  std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld.%06lld", sign.c_str(), hours, minutes, seconds, micros);
  return text;
}

std::string DurationInterval::toString() const {
  return "DurationInterval(start: " + formatDuration(start) + ", end: " + formatDuration(end) + ")";
}

namespace {
constexpr const char* kClassNames[] = {"player", "ball", "goalkeeper", "referee", "person"};
}

std::string toString(DetectionClass value) { return std::string("DetectionClass.") + kClassNames[int(value)]; }

DetectionClass detectionClassFromName(std::string_view name) {
  for (int i = 0; i < 5; ++i) {
    if (name == kClassNames[i]) return DetectionClass(i);
  }
  throw std::logic_error("Unknown class: " + std::string(name));
}

BoundingBoxDto BoundingBoxDto::fromList(const std::vector<double>& v) {
  if (v.size() != 4) throw std::logic_error("A bounding box needs four values");
  return {v[0], v[1], v[2], v[3]};
}

std::string_view stageName(ProgressStageType value) {
  switch (value) {
    case ProgressStageType::exportFrames: return "exportFrames";
    case ProgressStageType::inference: return "inference";
    case ProgressStageType::tracking: return "tracking";
  }
  return "";
}

std::string toString(ProgressStageType value) { return "ProgressStageType." + std::string(stageName(value)); }

std::string ProgressSnapshot::toString() const {
  std::string out = "ProgressSnapshot(globalProgress: " + fixed(globalProgress, 1) + "%, stages: ";
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (i) out += ", ";
    out += std::string(stageName(stages[i].first)) + ": " + fixed(stages[i].second, 1) + "%";
  }
  return out + ")";
}

}  // namespace veltra::aiml
