#include "veltra/persistence/models/flows/formula_filter_metadata_json.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/tsid_converters.h"

namespace veltra::persistence {

std::string readFilterFormula(const Json& value) {
  if (!value.is_string()) {
    throw JsonTypeError("FormulaDynamicFilterMetadata: \"formula\" must be text, got " + jsonTypeName(value));
  }
  return value.get<std::string>();
}

std::optional<platform::tsid::Tsid> readFilterArtifactCoordinateId(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) {
    throw JsonTypeError("FormulaDynamicFilterMetadata: \"artifact_coordinate_id\" must be text, got " +
                        jsonTypeName(value));
  }
  return TsidStringJsonConverter{}.fromJson(value);
}

}  // namespace veltra::persistence
