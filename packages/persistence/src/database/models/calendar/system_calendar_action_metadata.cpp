#include "veltra/persistence/models/calendar/system_calendar_action_metadata.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

SystemCalendarActionMetadata SystemCalendarActionMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "SystemCalendarActionMetadata";
  requireObject(json, model);
  SystemCalendarActionMetadata m;
  m.color = field(model, json, "color", [](const Json* v) { return colorFromArgb(requireTruncatedInt(v)); });
  return m;
}

nlohmann::ordered_json SystemCalendarActionMetadata::toJson() const { return Json{{"color", colorToJson(color)}}; }

std::string SystemCalendarActionMetadata::toString() const {
  return "SystemCalendarActionMetadata(color: " + std::to_string(color.toArgb()) + ")";
}

}  // namespace veltra::persistence
