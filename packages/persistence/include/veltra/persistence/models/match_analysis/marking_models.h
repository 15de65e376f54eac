#pragma once
// The structured values of pitch markings: the drawn stretches of a line and the names of the zones on its sides.
// They compare by value: a marking read twice from the same row is the same marking, not a change.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace veltra::persistence {

struct DoubleInterval {
  double start = 0;
  double end = 0;

  static DoubleInterval fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  friend bool operator==(const DoubleInterval&, const DoubleInterval&) = default;
};

// An empty list means the whole line is drawn.
struct FilledIntervals {
  std::vector<DoubleInterval> intervals;

  static FilledIntervals fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const FilledIntervals&, const FilledIntervals&) = default;
};

struct MarkingSidesNames {
  std::string sideA;
  std::string sideB;

  static MarkingSidesNames fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const MarkingSidesNames&, const MarkingSidesNames&) = default;
};

}  // namespace veltra::persistence
