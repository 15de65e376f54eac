#pragma once
// The look of an action posted to a system calendar: its colour.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "veltra/persistence/database/converters/value_converters.h"

namespace veltra::persistence {

struct SystemCalendarActionMetadata {
  Color color;

  static SystemCalendarActionMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const SystemCalendarActionMetadata&, const SystemCalendarActionMetadata&) = default;
};

}  // namespace veltra::persistence
