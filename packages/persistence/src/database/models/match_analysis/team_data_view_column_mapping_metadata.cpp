#include "veltra/persistence/models/match_analysis/team_data_view_column_mapping_metadata.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

FlatColumnPathElement FlatColumnPathElement::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "FlatColumnPathElement";
  requireObject(json, model);
  FlatColumnPathElement e;
  e.id = field(model, json, "id", requireTsidText);
  e.type = field(model, json, "type", [](const Json* v) {
    const std::string text = requireString(v);
    if (auto member = core::enumMemberByName<PathElementType>(text)) return *member;
    throw TypeError("\"" + text + "\" is not one of \"table\", \"relation\", \"column\"");
  });
  e.name = field(model, json, "name", requireString);
  return e;
}

nlohmann::ordered_json FlatColumnPathElement::toJson() const {
  return Json{{"id", id.toDecimal()}, {"type", std::string(core::enumMemberName(type))}, {"name", name}};
}

FlatColumnPath FlatColumnPath::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "FlatColumnPath";
  requireObject(json, model);
  FlatColumnPath p;
  p.elements = field(model, json, "elements", [](const Json* v) {
    std::vector<FlatColumnPathElement> out;
    for (const auto& item : requireArray(v)) out.push_back(FlatColumnPathElement::fromJson(requireObjectValue(&item)));
    return out;
  });
  return p;
}

nlohmann::ordered_json FlatColumnPath::toJson() const {
  Json list = Json::array();
  for (const auto& e : elements) list.push_back(e.toJson());
  return Json{{"elements", std::move(list)}};
}

TeamDataViewColumnIdentifier TeamDataViewColumnIdentifier::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "TeamDataViewColumnIdentifier";
  requireObject(json, model);
  TeamDataViewColumnIdentifier c;
  c.columnId = field(model, json, "columnId", requireTsidText);
  c.flatColumnPath = field(model, json, "flatColumnPath",
                           [](const Json* v) { return FlatColumnPath::fromJson(requireObjectValue(v)); });
  return c;
}

nlohmann::ordered_json TeamDataViewColumnIdentifier::toJson() const {
  return Json{{"columnId", columnId.toDecimal()}, {"flatColumnPath", flatColumnPath.toJson()}};
}

TeamDataViewColumnMappingMetadata TeamDataViewColumnMappingMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "TeamDataViewColumnMappingMetadata";
  requireObject(json, model);
  auto required = [&](std::string_view key) {
    return field(model, json, key,
                 [](const Json* v) { return TeamDataViewColumnIdentifier::fromJson(requireObjectValue(v)); });
  };
  auto optional = [&](std::string_view key) {
    return field(model, json, key, [](const Json* v) -> std::optional<TeamDataViewColumnIdentifier> {
      if (isAbsent(v)) return std::nullopt;
      return TeamDataViewColumnIdentifier::fromJson(requireObjectValue(v));
    });
  };
  TeamDataViewColumnMappingMetadata m{required("teamNameColumn"), optional("teamLogoColumn"),
                                      required("playerNameColumn"), optional("playerPhotoColumn"),
                                      optional("playerFieldPositionColumn"), required("playerJerseyNumberColumn")};
  return m;
}

nlohmann::ordered_json TeamDataViewColumnMappingMetadata::toJson() const {
  auto opt = [](const std::optional<TeamDataViewColumnIdentifier>& c) { return c ? c->toJson() : Json(nullptr); };
  return Json{{"teamNameColumn", teamNameColumn.toJson()},
              {"teamLogoColumn", opt(teamLogoColumn)},
              {"playerNameColumn", playerNameColumn.toJson()},
              {"playerPhotoColumn", opt(playerPhotoColumn)},
              {"playerFieldPositionColumn", opt(playerFieldPositionColumn)},
              {"playerJerseyNumberColumn", playerJerseyNumberColumn.toJson()}};
}

std::string TeamDataViewColumnMappingMetadata::toString() const {
  return "TeamDataViewColumnMappingMetadata(" + toJson().dump() + ")";
}

}  // namespace veltra::persistence
