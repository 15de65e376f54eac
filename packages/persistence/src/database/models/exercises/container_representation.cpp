#include "veltra/persistence/models/exercises/container_representation.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

namespace {

std::vector<ContainerRepresentation::Line> lines(const Json* value) {
  std::vector<ContainerRepresentation::Line> out;
  if (isAbsent(value)) return out;
  for (const auto& line : requireArray(value)) {
    auto& points = out.emplace_back();
    for (const auto& point : requireArray(&line)) points.push_back(OffsetConverter{}.fromJson(point));
  }
  return out;
}

Json linesJson(const std::vector<ContainerRepresentation::Line>& value) {
  Json out = Json::array();
  for (const auto& line : value) {
    Json points = Json::array();
    for (const auto& p : line) points.push_back(OffsetConverter{}.toJson(p));
    out.push_back(std::move(points));
  }
  return out;
}

Rect rect(const Json* value) {
  if (isAbsent(value)) throw TypeError(value ? "the value is null" : "the key is missing");
  return RectConverter{}.fromJson(*value);
}

}  // namespace

ContainerRepresentation ContainerRepresentation::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "ContainerRepresentation";
  requireObject(json, model);
  ContainerRepresentation r;
  r.pos = field(model, json, "pos", rect);
  r.lastpos = field(model, json, "lastpos", rect);
  r.passes = field(model, json, "passes", lines);
  r.shots = field(model, json, "shots", lines);
  r.movementWithBall = field(model, json, "movementWithBall", lines);
  r.movementWithoutBall = field(model, json, "movementWithoutBall", lines);
  r.backgroundColor = field(model, json, "backgroundColor", [](const Json* v) -> std::optional<Color> {
    if (isAbsent(v)) return std::nullopt;
    return ColorJsonConverter{}.fromJson(*v);
  });
  const auto optionalColor = [](const Json* v) -> std::optional<Color> {
    if (isAbsent(v)) return std::nullopt;
    return ColorJsonConverter{}.fromJson(*v);
  };
  r.playerColor = field(model, json, "playerColor", optionalColor);
  r.coneColor = field(model, json, "coneColor", optionalColor);
  return r;
}

nlohmann::ordered_json ContainerRepresentation::toJson() const {
  Json out = Json::object();
  out["pos"] = RectConverter{}.toJson(pos);
  out["lastpos"] = RectConverter{}.toJson(lastpos);
  out["passes"] = linesJson(passes);
  out["shots"] = linesJson(shots);
  out["movementWithBall"] = linesJson(movementWithBall);
  out["movementWithoutBall"] = linesJson(movementWithoutBall);
  out["backgroundColor"] = backgroundColor ? ColorJsonConverter{}.toJson(*backgroundColor) : Json(nullptr);
  if (playerColor) out["playerColor"] = ColorJsonConverter{}.toJson(*playerColor);
  if (coneColor) out["coneColor"] = ColorJsonConverter{}.toJson(*coneColor);
  return out;
}

std::string ContainerRepresentation::toString() const { return "ContainerRepresentation(" + toJson().dump() + ")"; }

}  // namespace veltra::persistence
