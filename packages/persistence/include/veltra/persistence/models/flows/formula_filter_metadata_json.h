#pragma once
// Readers of the two keys of a formula filter's metadata: "formula" and "artifact_coordinate_id".

#include <veltra/platform/tsid/tsid.h>

#include <optional>
#include <string>

#include "veltra/persistence/database/converters/json.h"

namespace veltra::persistence {

// The value of "formula": text, else JsonTypeError (null included).
std::string readFilterFormula(const Json& value);
// The value of "artifact_coordinate_id": null gives nothing; otherwise the identifier's decimal text, else
// JsonTypeError.
std::optional<platform::tsid::Tsid> readFilterArtifactCoordinateId(const Json& value);

}  // namespace veltra::persistence
