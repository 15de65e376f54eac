#include "veltra/persistence/models/exercises/object_metadata.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

namespace {

template <typename E>
std::optional<E> optionalMember(const Json* value) {
  if (isAbsent(value)) return std::nullopt;
  const std::string text = requireString(value);
  if (auto member = core::enumMemberByName<E>(text)) return *member;
  std::string accepted;
  for (const auto& [m, name] : core::EnumMembers<E>::members) {
    accepted += (accepted.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  }
  throw TypeError("\"" + text + "\" is not one of " + accepted);
}

template <typename E>
Json memberOrNull(const std::optional<E>& value) {
  return value ? Json(std::string(core::enumMemberName(*value))) : Json(nullptr);
}

}  // namespace

ObjectMetadata ObjectMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "ObjectMetadata";
  requireObject(json, model);
  ObjectMetadata m;
  m.text = field(model, json, "text", optionalString);
  m.color = field(model, json, "color", [](const Json* v) -> std::optional<Color> {
    if (isAbsent(v)) return std::nullopt;
    return ColorJsonConverter{}.fromJson(*v);
  });
  m.relativePosH = field(model, json, "relativePosH", optionalReal);
  m.relativePosV = field(model, json, "relativePosV", optionalReal);
  m.angle = field(model, json, "angle", optionalReal);
  m.goalType = field(model, json, "goalType", optionalTruncatedInt);
  m.linePositionInPercentage = field(model, json, "linePositionInPercentage", optionalReal);
  m.numberOfObjects = field(model, json, "numberOfObjects", optionalTruncatedInt);
  m.startPoint = field(model, json, "startPoint", optionalMember<LinePosition>);
  m.objectType = field(model, json, "objectType", optionalMember<ObjectType>);
  m.playerHolding = field(model, json, "playerHolding", optionalTsidText);
  m.offsets = field(model, json, "offsets", [](const Json* v) -> std::optional<std::vector<Offset>> {
    if (isAbsent(v)) return std::nullopt;
    std::vector<Offset> out;
    for (const auto& point : requireArray(v)) out.push_back(OffsetConverter{}.fromJson(point));
    return out;
  });
  m.ballId = field(model, json, "ballId", optionalTsidText);
  m.textSize = field(model, json, "textSize", [](const Json* v) -> std::optional<Size> {
    if (isAbsent(v)) return std::nullopt;
    return SizeConverter{}.fromJson(*v);
  });
  return m;
}

nlohmann::ordered_json ObjectMetadata::toJson() const {
  Json out = Json::object();
  out["text"] = optionalToJson(text);
  out["color"] = color ? ColorJsonConverter{}.toJson(*color) : Json(nullptr);
  out["relativePosH"] = optionalToJson(relativePosH);
  out["relativePosV"] = optionalToJson(relativePosV);
  out["angle"] = optionalToJson(angle);
  out["goalType"] = optionalToJson(goalType);
  out["startPoint"] = memberOrNull(startPoint);
  out["linePositionInPercentage"] = optionalToJson(linePositionInPercentage);
  out["numberOfObjects"] = optionalToJson(numberOfObjects);
  out["objectType"] = memberOrNull(objectType);
  out["playerHolding"] = optionalTsidToJson(playerHolding);
  out["ballId"] = optionalTsidToJson(ballId);
  out["textSize"] = textSize ? SizeConverter{}.toJson(*textSize) : Json(nullptr);
  if (offsets) {
    Json list = Json::array();
    for (const auto& o : *offsets) list.push_back(OffsetConverter{}.toJson(o));
    out["offsets"] = std::move(list);
  } else {
    out["offsets"] = nullptr;
  }
  return out;
}

std::string ObjectMetadata::toString() const { return "ObjectMetadata(" + toJson().dump() + ")"; }

}  // namespace veltra::persistence
