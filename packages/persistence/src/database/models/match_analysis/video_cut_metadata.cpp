#include "veltra/persistence/models/match_analysis/video_cut_metadata.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

ChromaKeyConfigData ChromaKeyConfigData::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "ChromaKeyConfigData";
  requireObject(json, model);
  ChromaKeyConfigData c;
  c.targetColor = field(model, json, "targetColor", [](const Json* v) { return colorFromArgb(requireTruncatedInt(v)); });
  c.threshold = field(model, json, "threshold", requireReal);
  c.smoothness = field(model, json, "smoothness", requireReal);
  return c;
}

nlohmann::ordered_json ChromaKeyConfigData::toJson() const {
  return Json{{"targetColor", colorToJson(targetColor)}, {"threshold", threshold}, {"smoothness", smoothness}};
}

std::string ChromaKeyConfigData::toString() const {
  return "ChromaKeyConfigData(targetColor: " + std::to_string(targetColor.toArgb()) +
         ", threshold: " + std::to_string(threshold) + ", smoothness: " + std::to_string(smoothness) + ")";
}

VideoCutMetadata VideoCutMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "VideoCutMetadata";
  requireObject(json, model);
  VideoCutMetadata m;
  m.chromaKeyConfig = field(model, json, "chromaKeyConfig", [](const Json* v) -> std::optional<ChromaKeyConfigData> {
    if (isAbsent(v)) return std::nullopt;
    return ChromaKeyConfigData::fromJson(requireObjectValue(v));
  });
  return m;
}

nlohmann::ordered_json VideoCutMetadata::toJson() const {
  return Json{{"chromaKeyConfig", chromaKeyConfig ? chromaKeyConfig->toJson() : Json(nullptr)}};
}

std::string VideoCutMetadata::toString() const {
  return "VideoCutMetadata(chromaKeyConfig: " + (chromaKeyConfig ? chromaKeyConfig->toString() : "null") + ")";
}

VideoCutTeamMetadata VideoCutTeamMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "VideoCutTeamMetadata";
  requireObject(json, model);
  VideoCutTeamMetadata m;
  m.homeTeamName = field(model, json, "homeTeamName", requireString);
  m.awayTeamName = field(model, json, "awayTeamName", requireString);
  m.homeTeamFormation = field(model, json, "homeTeamFormation", requireString);
  m.awayTeamFormation = field(model, json, "awayTeamFormation", requireString);
  return m;
}

nlohmann::ordered_json VideoCutTeamMetadata::toJson() const {
  return Json{{"homeTeamName", homeTeamName},
              {"awayTeamName", awayTeamName},
              {"homeTeamFormation", homeTeamFormation},
              {"awayTeamFormation", awayTeamFormation}};
}

std::string VideoCutTeamMetadata::toString() const { return "VideoCutTeamMetadata(" + toJson().dump() + ")"; }

}  // namespace veltra::persistence
