#include "veltra/persistence/models/match_analysis/ma_video_cut_tag_metadata.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

MAVideoCutTagMetadata MAVideoCutTagMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "MAVideoCutTagMetadata";
  requireObject(json, model);
  return MAVideoCutTagMetadata{field(model, json, "positionInHierarchy", requireTruncatedInt)};
}

nlohmann::ordered_json MAVideoCutTagMetadata::toJson() const { return Json{{"positionInHierarchy", positionInHierarchy}}; }

std::string MAVideoCutTagMetadata::toString() const {
  return "MAVideoCutTagMetadata(positionInHierarchy: " + std::to_string(positionInHierarchy) + ")";
}

}  // namespace veltra::persistence
