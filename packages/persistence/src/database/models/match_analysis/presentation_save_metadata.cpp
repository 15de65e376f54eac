#include "veltra/persistence/models/match_analysis/presentation_save_metadata.h"

#include "veltra/persistence/models/json_model_reading.h"
#include "veltra/persistence/database/converters/checked_values.h"

namespace veltra::persistence {

using namespace json_model;

namespace {

std::chrono::microseconds millis(const Json* v) { return durationFromMilliseconds(requireTruncatedInt(v)); }
std::int64_t toMillis(std::chrono::microseconds d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

PresentationSaveMetadata PresentationSaveMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "PresentationSaveMetadata";
  requireObject(json, model);
  return PresentationSaveMetadata{field(model, json, "duration", millis)};
}

nlohmann::ordered_json PresentationSaveMetadata::toJson() const { return Json{{"duration", toMillis(duration)}}; }

std::string PresentationSaveMetadata::toString() const {
  return "PresentationSaveMetadata(duration: " + std::to_string(toMillis(duration)) + "ms)";
}

PresentationAnnotation PresentationAnnotation::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "PresentationAnnotation";
  requireObject(json, model);
  PresentationAnnotation a;
  a.id = field(model, json, "id", requireTsidText);
  a.name = field(model, json, "name", requireString);
  a.startDuration = field(model, json, "startDuration", millis);
  a.endDuration = field(model, json, "endDuration", millis);
  a.metadata = field(model, json, "metadata", [](const Json* v) { return JsonObject(requireObjectValue(v)); });
  a.type = field(model, json, "type", [](const Json* v) {
    const std::string text = requireString(v);
    if (auto member = core::enumMemberByName<AnnotationType>(text)) return *member;
    throw TypeError("\"" + text + "\" is not the name of an annotation type");
  });
  return a;
}

nlohmann::ordered_json PresentationAnnotation::toJson() const {
  return Json{{"id", id.toDecimal()},
              {"name", name},
              {"startDuration", toMillis(startDuration)},
              {"endDuration", toMillis(endDuration)},
              {"metadata", metadata.value},
              {"type", std::string(core::enumMemberName(type))}};
}

PresentationSaveVideoCutMetadata PresentationSaveVideoCutMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "PresentationSaveVideoCutMetadata";
  requireObject(json, model);
  PresentationSaveVideoCutMetadata m;
  m.startDuration = field(model, json, "startDuration", millis);
  m.endDuration = field(model, json, "endDuration", millis);
  m.timelineOrder = field(model, json, "timelineOrder", requireTruncatedInt);
  m.description = field(model, json, "description", requireString);
  m.annotations = field(model, json, "annotations", [](const Json* v) {
    std::vector<PresentationAnnotation> out;
    for (const auto& item : requireArray(v)) out.push_back(PresentationAnnotation::fromJson(requireObjectValue(&item)));
    return out;
  });
  m.chromaKeyConfig = field(model, json, "chromaKeyConfig", [](const Json* v) -> std::optional<ChromaKeyConfigData> {
    if (isAbsent(v)) return std::nullopt;
    return ChromaKeyConfigData::fromJson(requireObjectValue(v));
  });
  return m;
}

nlohmann::ordered_json PresentationSaveVideoCutMetadata::toJson() const {
  Json list = Json::array();
  for (const auto& a : annotations) list.push_back(a.toJson());
  return Json{{"startDuration", toMillis(startDuration)},
              {"endDuration", toMillis(endDuration)},
              {"timelineOrder", timelineOrder},
              {"description", description},
              {"annotations", std::move(list)},
              {"chromaKeyConfig", chromaKeyConfig ? chromaKeyConfig->toJson() : Json(nullptr)}};
}

std::string PresentationSaveVideoCutMetadata::toString() const {
  return "PresentationSaveVideoCutMetadata(" + toJson().dump() + ")";
}

}  // namespace veltra::persistence
