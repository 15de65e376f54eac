#include "veltra/persistence/data_sources/virtual_columns.h"

#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"

namespace veltra::persistence::data_sources {

std::string VirtualColumnValue::toString() const {
  return "VirtualColumnValue(" + persistence::toString(columnType) + ", " + describe(value) + ")";
}

std::string VirtualColumnResult::toString() const {
  return std::visit([](const auto& r) { return r.toString(); }, result);
}

bool VirtualDataSourceColumn::equals(const DataSourceColumn& other) const {
  if (!DataSourceColumn::equals(other)) return false;
  const auto& o = static_cast<const VirtualDataSourceColumn&>(other);
  return dataViewId == o.dataViewId && resolverName == o.resolverName &&
         artifactReferenceId == o.artifactReferenceId && formulaArtifactCoordinateId == o.formulaArtifactCoordinateId;
}

VirtualDataSourceColumnPtr findVirtualColumn(const BaseDataView& view, Tsid columnId) {
  for (const auto& c : view.allColumns) {
    if (c->id != columnId) continue;
    if (auto v = std::dynamic_pointer_cast<const VirtualDataSourceColumn>(c)) return v;
  }
  return nullptr;
}

VirtualDataSourceColumnPtr requireVirtualColumn(const BaseDataView& view, Tsid columnId) {
  if (auto v = findVirtualColumn(view, columnId)) return v;
  throw DataSourceArgumentError("Virtual column with id " + columnId.toDecimal() + " not found");
}

}  // namespace veltra::persistence::data_sources
