#pragma once
// Everything a removal from a free document takes with it: the elements asked for and the cells, headers and
// input-table cells that go with them, the data-view columns nothing shows any more and the DM data views nothing
// shows any more. The editor checks a removal run later against the scope the user confirmed.

#include <set>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/models/format_bloc_model.h"

namespace veltra::document_manager {

// (columnId, dmDataViewId).
using ColumnOfView = std::pair<Tsid, Tsid>;

struct RemovalScope {
  std::set<Tsid> elementIds;
  std::vector<CellElementPtr> cells;
  std::set<Tsid> affectedDMDataViewIds;
  std::set<ColumnOfView> droppedColumns;
  std::set<Tsid> dmDataViewIdsToDelete;
  std::set<ColumnOfView> deletedColumns;

  // This scope takes at least everything `other` takes.
  bool covers(const RemovalScope& other) const;
};

RemovalScope removalScopeWith(const FormatBlocModel& model, const std::vector<Tsid>& ids, bool includeDataBound);
// Throws std::logic_error when the template holds no such DM data view.
RemovalScope removalScopeForDMDataViewUpdate(const FormatBlocModel& model, Tsid dmDataViewId,
                                             const OrderedMap<std::vector<Tsid>>& selectedColumns,
                                             const std::set<Tsid>& virtualColumnIds,
                                             const std::set<Tsid>& deletedColumnIds = {});
RemovalScope removalScopeForColumnDrop(const FormatBlocModel& model, Tsid dmDataViewId, Tsid columnId,
                                       const std::set<Tsid>& virtualColumnIds);
RemovalScope removalScopeForDMDataSourceDelete(const FormatBlocModel& model, Tsid dmDataSourceId);
RemovalScope removalScopeForDMDataSourceUpdate(const FormatBlocModel& model, Tsid dmDataSourceId,
                                               const std::vector<Tsid>& tablesAfterEdit);

}  // namespace veltra::document_manager
