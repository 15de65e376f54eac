#include "veltra/persistence/database/helpers/dynamic_columns_with_foreign_key_getters.h"

namespace veltra::persistence {

namespace {
std::optional<platform::tsid::Tsid> asTsid(const std::optional<std::int64_t>& v) {
  if (!v) return std::nullopt;
  return platform::tsid::Tsid(*v);
}
}  // namespace

std::optional<platform::tsid::Tsid> sourceColumnTsid(const DynamicColumnsWithForeignKey& r) { return asTsid(r.sourceColumnId); }
std::optional<platform::tsid::Tsid> sourceTableTsid(const DynamicColumnsWithForeignKey& r) { return asTsid(r.sourceTableId); }
std::optional<platform::tsid::Tsid> targetColumnTsid(const DynamicColumnsWithForeignKey& r) { return asTsid(r.targetColumnId); }
std::optional<platform::tsid::Tsid> targetTableTsid(const DynamicColumnsWithForeignKey& r) { return asTsid(r.targetTableId); }
std::optional<platform::tsid::Tsid> relationTsid(const DynamicColumnsWithForeignKey& r) { return asTsid(r.relationId); }

}  // namespace veltra::persistence
