#include "veltra/persistence/models/match_analysis/data_view_metadata.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

MATeamDataViewMetadata MATeamDataViewMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "MATeamDataViewMetadata";
  requireObject(json, model);
  MATeamDataViewMetadata m;
  m.teamNameRowId = field(model, json, "teamNameRowId", requireString);
  m.teamLogoRowId = field(model, json, "teamLogoRowId", optionalString);
  return m;
}

nlohmann::ordered_json MATeamDataViewMetadata::toJson() const {
  return Json{{"teamNameRowId", teamNameRowId}, {"teamLogoRowId", optionalToJson(teamLogoRowId)}};
}

std::string MATeamDataViewMetadata::toString() const { return "MATeamDataViewMetadata(" + toJson().dump() + ")"; }

MAPlayerDataViewMetadata MAPlayerDataViewMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "MAPlayerDataViewMetadata";
  requireObject(json, model);
  MAPlayerDataViewMetadata m;
  m.nameRowId = field(model, json, "nameRowId", requireString);
  m.jerseyNumberRowId = field(model, json, "jerseyNumberRowId", requireString);
  m.fieldPositionRowId = field(model, json, "fieldPositionRowId", optionalString);
  m.photoRowId = field(model, json, "photoRowId", optionalString);
  return m;
}

nlohmann::ordered_json MAPlayerDataViewMetadata::toJson() const {
  return Json{{"nameRowId", nameRowId},
              {"jerseyNumberRowId", jerseyNumberRowId},
              {"fieldPositionRowId", optionalToJson(fieldPositionRowId)},
              {"photoRowId", optionalToJson(photoRowId)}};
}

std::string MAPlayerDataViewMetadata::toString() const { return "MAPlayerDataViewMetadata(" + toJson().dump() + ")"; }

}  // namespace veltra::persistence
