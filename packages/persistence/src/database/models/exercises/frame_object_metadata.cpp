#include "veltra/persistence/models/exercises/frame_object_metadata.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

FrameObjectMetadata FrameObjectMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "FrameObjectMetadata";
  requireObject(json, model);
  FrameObjectMetadata m;
  m.isShot = field(model, json, "isShot", optionalBool);
  m.angle = field(model, json, "angle", optionalReal);
  return m;
}

nlohmann::ordered_json FrameObjectMetadata::toJson() const {
  return Json{{"isShot", optionalToJson(isShot)}, {"angle", optionalToJson(angle)}};
}

std::string FrameObjectMetadata::toString() const { return "FrameObjectMetadata(" + toJson().dump() + ")"; }

}  // namespace veltra::persistence
