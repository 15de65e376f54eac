#pragma once
// The columns that every ordinary user-defined table carries.

#include <array>
#include <string>

#include "veltra/persistence/models/dynamic_database/column_enums.h"

namespace veltra::persistence {

struct SystemColumn {
  const char* columnName;
  DynamicColumnType columnType;
  bool isNullable;
  bool isUnique;
  bool notNullStatement;  // whether the creation text declares NOT NULL
};

inline constexpr std::array<SystemColumn, 4> kSystemColumns{{
    {"id", DynamicColumnType::tsid, false, true, false},
    {"created_at", DynamicColumnType::dateTime, false, false, true},
    {"updated_at", DynamicColumnType::dateTime, false, false, true},
    {"created_by_artifact_coordinate_id", DynamicColumnType::artifactCoordinateId, true, false, false},
}};

// Fails with std::invalid_argument for a name that is not a system column.
const SystemColumn& systemColumn(const std::string& name);

}  // namespace veltra::persistence
