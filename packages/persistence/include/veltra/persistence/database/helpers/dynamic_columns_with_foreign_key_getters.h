#pragma once
// The identifiers of one row of the columns-with-foreign-keys view, as identifiers (absent when the row has none).

#include <optional>

#include "veltra/persistence/tables/dynamic_columns_with_foreign_keys.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

std::optional<platform::tsid::Tsid> sourceColumnTsid(const DynamicColumnsWithForeignKey& row);
std::optional<platform::tsid::Tsid> sourceTableTsid(const DynamicColumnsWithForeignKey& row);
std::optional<platform::tsid::Tsid> targetColumnTsid(const DynamicColumnsWithForeignKey& row);
std::optional<platform::tsid::Tsid> targetTableTsid(const DynamicColumnsWithForeignKey& row);
std::optional<platform::tsid::Tsid> relationTsid(const DynamicColumnsWithForeignKey& row);

}  // namespace veltra::persistence
