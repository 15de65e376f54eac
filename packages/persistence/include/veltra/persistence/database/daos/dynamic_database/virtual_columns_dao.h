#pragma once
// The virtual formula columns of a saved view: one shape for the views over the user-defined tables and for the
// derived views, which differ only in their table.

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/models/dynamic_database/column_enums.h"

namespace veltra::persistence {

inline constexpr const char* kFormulaVirtualColumnResolver = "FormulaVirtualColumnResolver";

template <class Table, class Companion>
class VirtualColumnsDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;
  using Row = typename Table::RowType;

  Future<std::vector<Row>> getVirtualColumnsByDataViewId(Tsid dataViewId) const {
    return list(selectWhere(table(), where("data_view_id = ?", dataViewId)));
  }
  Future<Row> createVirtualColumn(Tsid id, Tsid dataViewId, Tsid tableId, std::string name,
                                  std::optional<Tsid> artifactReferenceId = std::nullopt) const {
    auto row = Companion::insert(dataViewId, tableId, std::move(name), ColumnType::dynamic,
                                 kFormulaVirtualColumnResolver);
    row.id = id;
    if (artifactReferenceId) row.artifactReferenceId = std::optional<Tsid>(*artifactReferenceId);
    return insertReturning(table(), std::move(row));
  }
  Future<std::int64_t> deleteVirtualColumn(Tsid id) const { return remove(table(), where("id = ?", id)); }

 protected:
  virtual std::shared_ptr<const Table> table() const = 0;
  // The formula columns are written again on every update; the reference only when present.
  Future<std::int64_t> updateColumn(Tsid id, platform::sql::Value<std::optional<Tsid>> artifactReferenceId,
                                    std::string name) const {
    Companion values;
    values.name = std::move(name);
    values.columnType = ColumnType::dynamic;
    values.resolverName = std::string(kFormulaVirtualColumnResolver);
    values.artifactReferenceId = std::move(artifactReferenceId);
    return update(table(), std::move(values), where("id = ?", id));
  }
};

}  // namespace veltra::persistence
