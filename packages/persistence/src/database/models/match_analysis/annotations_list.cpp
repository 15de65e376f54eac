#include "veltra/persistence/models/match_analysis/annotations_list.h"

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

Json annotationToJson(const Annotation& a) {
  Json out = Json::object();
  out["id"] = a.id.toDecimal();
  out["name"] = a.name;
  out["startDuration"] = static_cast<std::int64_t>(a.startDuration.count());
  out["endDuration"] = static_cast<std::int64_t>(a.endDuration.count());
  out["metadata"] = a.metadata.value;
  out["type"] = std::string(core::enumMemberName(a.type));
  out["timelineOrder"] = a.timelineOrder;
  out["videoCutId"] = a.videoCutId.toDecimal();
  out["annotationGroupId"] = optionalTsidToJson(a.annotationGroupId);
  out["playerId"] = optionalTsidToJson(a.playerId);
  return out;
}

Annotation annotationFromJson(const Json& json) {
  constexpr std::string_view model = "Annotation";
  requireObject(json, model);
  auto micros = [](const Json* v) { return Duration(requireTruncatedInt(v)); };
  Annotation a;
  a.id = field(model, json, "id", requireTsidText);
  a.name = field(model, json, "name", requireString);
  a.startDuration = field(model, json, "startDuration", micros);
  a.endDuration = field(model, json, "endDuration", micros);
  a.metadata = field(model, json, "metadata", [](const Json* v) { return JsonObject(requireObjectValue(v)); });
  a.type = field(model, json, "type", [](const Json* v) {
    const std::string text = requireString(v);
    if (auto member = core::enumMemberByName<AnnotationType>(text)) return *member;
    throw TypeError("\"" + text + "\" is not the name of an annotation type");
  });
  a.timelineOrder = field(model, json, "timelineOrder", requireTruncatedInt);
  a.videoCutId = field(model, json, "videoCutId", requireTsidText);
  a.annotationGroupId = field(model, json, "annotationGroupId", optionalTsidText);
  a.playerId = field(model, json, "playerId", optionalTsidText);
  return a;
}

std::vector<Annotation> pauseAnnotations(const std::vector<Annotation>& annotations) {
  std::vector<Annotation> out;
  for (const auto& a : annotations) {
    if (a.type == AnnotationType::pause) out.push_back(a);
  }
  return out;
}

std::vector<Annotation> gameAnnotations(const std::vector<Annotation>& annotations) {
  std::vector<Annotation> out;
  for (const auto& a : annotations) {
    if (a.type != AnnotationType::pause) out.push_back(a);
  }
  return out;
}

}  // namespace veltra::persistence
