#include "annotate_video_cut/models/pause.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace veltra::match_analysis::annotate {

ValueConversionError::ValueConversionError(std::string record, std::string key)
    : std::runtime_error("Could not convert \"" + key + "\" of " + record),
      record_(std::move(record)),
      key_(std::move(key)) {}

nlohmann::ordered_json Pause::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["start"] = start.count() / 1000;
  json["end"] = end.count() / 1000;
  return json;
}

namespace {

Microseconds readPauseMilliseconds(const nlohmann::ordered_json& json, const char* key) {
  if (!json.is_object()) throw ValueConversionError("Pause", key);
  auto it = json.find(key);
  if (it == json.end() || !it->is_number()) throw ValueConversionError("Pause", key);
  // A number beyond what microseconds can hold is as unreadable as a text.
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value >= static_cast<std::uint64_t>(limit)) throw ValueConversionError("Pause", key);
    return std::chrono::milliseconds(static_cast<std::int64_t>(value));
  }
  if (it->is_number_integer()) {
    auto value = it->get<std::int64_t>();
    if (value >= limit || value <= -limit) throw ValueConversionError("Pause", key);
    return std::chrono::milliseconds(value);
  }
  double value = std::trunc(it->get<double>());
  if (!std::isfinite(value) || std::fabs(value) >= static_cast<double>(limit)) {
    throw ValueConversionError("Pause", key);
  }
  return std::chrono::milliseconds(static_cast<std::int64_t>(value));
}

}  // namespace

Pause Pause::fromJson(const nlohmann::ordered_json& json) {
  Pause pause;
  pause.start = readPauseMilliseconds(json, "start");
  pause.end = readPauseMilliseconds(json, "end");
  return pause;
}

}  // namespace veltra::match_analysis::annotate
