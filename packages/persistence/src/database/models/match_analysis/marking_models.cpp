#include "veltra/persistence/models/match_analysis/marking_models.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

DoubleInterval DoubleInterval::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "DoubleInterval";
  requireObject(json, model);
  DoubleInterval i;
  i.start = field(model, json, "start", requireReal);
  i.end = field(model, json, "end", requireReal);
  return i;
}

nlohmann::ordered_json DoubleInterval::toJson() const { return Json{{"start", start}, {"end", end}}; }

FilledIntervals FilledIntervals::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "FilledIntervals";
  requireObject(json, model);
  FilledIntervals f;
  f.intervals = field(model, json, "intervals", [](const Json* v) {
    std::vector<DoubleInterval> out;
    for (const auto& item : requireArray(v)) out.push_back(DoubleInterval::fromJson(requireObjectValue(&item)));
    return out;
  });
  return f;
}

nlohmann::ordered_json FilledIntervals::toJson() const {
  Json list = Json::array();
  for (const auto& i : intervals) list.push_back(i.toJson());
  return Json{{"intervals", std::move(list)}};
}

std::string FilledIntervals::toString() const { return "FilledIntervals(" + toJson().dump() + ")"; }

MarkingSidesNames MarkingSidesNames::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "MarkingSidesNames";
  requireObject(json, model);
  MarkingSidesNames n;
  n.sideA = field(model, json, "sideA", [](const Json* v) { return optionalString(v).value_or(""); });
  n.sideB = field(model, json, "sideB", [](const Json* v) { return optionalString(v).value_or(""); });
  return n;
}

nlohmann::ordered_json MarkingSidesNames::toJson() const { return Json{{"sideA", sideA}, {"sideB", sideB}}; }

std::string MarkingSidesNames::toString() const { return "MarkingSidesNames(" + toJson().dump() + ")"; }

}  // namespace veltra::persistence
