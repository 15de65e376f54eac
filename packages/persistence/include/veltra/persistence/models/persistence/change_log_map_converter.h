#pragma once
// The two map columns of the change logs: a JSON object in a TEXT column, and the same object in the row's JSON.

#include "veltra/persistence/database/converters/value_converters.h"

namespace veltra::persistence {

struct ChangeLogMapConverter : BuiltInTypeMapConverter {
  Json toJson(const Json& map) const { return map; }
};

}  // namespace veltra::persistence
