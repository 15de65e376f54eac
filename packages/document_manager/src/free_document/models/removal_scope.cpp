#include "veltra/document_manager/free_document/models/removal_scope.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace veltra::document_manager {

namespace {

template <class T>
bool includesAll(const std::set<T>& big, const std::set<T>& small) {
  return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

// The columns `view` lists under the table a data-view table shows.
std::vector<Tsid> columnsOfTable(const FormatBlocModel& model, const DMDataView& view, const TableElement& table) {
  auto source = model.sourceTableIdOf(table);
  if (!source) return {};
  const auto* columns = view.selectedColumns.find(*source);
  return columns ? *columns : std::vector<Tsid>{};
}

RemovalScope dataSourceScope(const FormatBlocModel& model, Tsid dmDataSourceId,
                             const std::function<bool(const DMDataView&)>& test) {
  std::vector<Tsid> views;
  for (const auto& v : model.templateDocument.dmDataViews.values()) {
    if (v.dmDataSourceId == dmDataSourceId && test(v)) views.push_back(v.id);
  }
  std::vector<Tsid> ids;
  for (Tsid v : views) {
    auto showing = model.elementIdsShowingDMDataView(v);
    ids.insert(ids.end(), showing.begin(), showing.end());
  }
  RemovalScope taken = removalScopeWith(model, ids, true);
  RemovalScope out;
  out.elementIds = std::move(taken.elementIds);
  out.cells = std::move(taken.cells);
  out.dmDataViewIdsToDelete = std::set<Tsid>(views.begin(), views.end());
  out.affectedDMDataViewIds = out.dmDataViewIdsToDelete;
  return out;
}

}  // namespace

bool RemovalScope::covers(const RemovalScope& other) const {
  if (!includesAll(elementIds, other.elementIds)) return false;
  std::set<Tsid> cellIds;
  for (const auto& c : cells) cellIds.insert(c->id);
  for (const auto& c : other.cells) {
    if (!cellIds.count(c->id)) return false;
  }
  if (!includesAll(dmDataViewIdsToDelete, other.dmDataViewIdsToDelete)) return false;
  for (const auto& pair : other.droppedColumns) {
    if (!droppedColumns.count(pair) && !deletedColumns.count(pair) && !dmDataViewIdsToDelete.count(pair.second)) {
      return false;
    }
  }
  for (const auto& pair : other.deletedColumns) {
    if (!deletedColumns.count(pair) && !dmDataViewIdsToDelete.count(pair.second)) return false;
  }
  return true;
}

RemovalScope removalScopeWith(const FormatBlocModel& model, const std::vector<Tsid>& ids, bool includeDataBound) {
  RemovalScope scope;
  scope.elementIds = std::set<Tsid>(ids.begin(), ids.end());
  OrderedMap<CellElementPtr> taken;
  std::set<Tsid> headerViews, tableParts;
  std::vector<const TableElement*> takenTables;
  for (Tsid id : ids) {
    const Shared<TemplateElement>* found = model.topLevelElements.find(id);
    if (!found || !found->ptr) continue;
    if ((*found)->kind() == ElementKind::table) {
      const auto& table = static_cast<const TableElement&>(**found);
      for (Tsid h : table.headersMap.keys()) scope.elementIds.insert(h);
      if (!table.dmDataViewIdField) {
        for (Tsid c : table.cellMap.keys()) scope.elementIds.insert(c);
      } else if (includeDataBound) {
        takenTables.push_back(&table);
        for (Tsid part : table.cellsAndColumnsIdAndValues()) tableParts.insert(part);
      }
      continue;
    }
    const auto& cell = static_cast<const CellElement&>(**found);
    if (!cell.dataViewDetails || !includeDataBound) continue;
    if (cell.dataViewDetails->isHeader) {
      headerViews.insert(cell.dataViewDetails->dmDataViewId);
      continue;
    }
    taken.put(cell.id, std::static_pointer_cast<const CellElement>(found->ptr));
    if (cell.groupedCellsIds) {
      for (Tsid g : *cell.groupedCellsIds) {
        if (const auto* grouped = model.nestedOrHiddenElements.find(g); grouped && grouped->get()) {
          taken.put(g, grouped->get());
        }
      }
    }
  }
  std::map<Tsid, std::vector<CellElementPtr>> cellsByView;
  std::map<Tsid, std::vector<const TableElement*>> tablesByView;
  std::vector<Tsid> affectedOrder;
  auto affect = [&](Tsid v) {
    if (model.templateDocument.dmDataViews.contains(v) && scope.affectedDMDataViewIds.insert(v).second) {
      affectedOrder.push_back(v);
    }
  };
  for (const auto& c : taken.values()) {
    if (c->dataViewDetails) {
      cellsByView[c->dataViewDetails->dmDataViewId].push_back(c);
      affect(c->dataViewDetails->dmDataViewId);
    }
  }
  for (const TableElement* t : takenTables) {
    tablesByView[*t->dmDataViewIdField].push_back(t);
    affect(*t->dmDataViewIdField);
  }
  for (Tsid v : headerViews) affect(v);

  std::set<Tsid> gone(taken.keys().begin(), taken.keys().end());
  gone.insert(tableParts.begin(), tableParts.end());
  for (const TableElement* t : takenTables) gone.insert(t->id);

  for (Tsid v : affectedOrder) {
    if (!model.showsDMDataViewWithout(v, gone)) {
      scope.dmDataViewIdsToDelete.insert(v);
      continue;
    }
    const DMDataView& view = *model.templateDocument.dmDataViews.find(v);
    std::set<Tsid> stillShown;
    for (const auto& c : model.getCellElementsByDMDataViewId(v)) {
      if (!gone.count(c->id)) stillShown.insert(c->dataViewDetails->dataViewColumnId);
    }
    for (const auto& t : model.getTableElementsByDMDataViewId(v)) {
      if (gone.count(t->id)) continue;
      for (Tsid c : columnsOfTable(model, view, *t)) stillShown.insert(c);
    }
    std::vector<Tsid> takenColumns;
    for (const auto& c : cellsByView[v]) takenColumns.push_back(c->dataViewDetails->dataViewColumnId);
    for (const TableElement* t : tablesByView[v]) {
      for (Tsid c : columnsOfTable(model, view, *t)) takenColumns.push_back(c);
    }
    for (Tsid c : takenColumns) {
      if (!stillShown.count(c)) scope.droppedColumns.insert({c, v});
    }
  }
  scope.cells = taken.values();
  return scope;
}

RemovalScope removalScopeForDMDataViewUpdate(const FormatBlocModel& model, Tsid dmDataViewId,
                                             const OrderedMap<std::vector<Tsid>>& selectedColumns,
                                             const std::set<Tsid>& virtualColumnIds,
                                             const std::set<Tsid>& deletedColumnIds) {
  const DMDataView* view = model.templateDocument.dmDataViews.find(dmDataViewId);
  if (!view) {
    throw std::logic_error("removalScopeForDMDataViewUpdate: the model holds no data view " + dmDataViewId.toString());
  }
  std::set<Tsid> kept;
  for (const auto& columns : selectedColumns.values()) kept.insert(columns.begin(), columns.end());
  if (std::all_of(kept.begin(), kept.end(), [&](Tsid c) { return virtualColumnIds.count(c) > 0; })) {
    return removalScopeWith(model, model.elementIdsShowingDMDataView(dmDataViewId), true);
  }
  std::vector<Tsid> dropped;
  for (const auto& columns : view->selectedColumns.values()) {
    for (Tsid c : columns) {
      if (!kept.count(c)) dropped.push_back(c);
    }
  }
  std::set<Tsid> hit(dropped.begin(), dropped.end());
  hit.insert(deletedColumnIds.begin(), deletedColumnIds.end());
  RemovalScope scope;
  auto consider = [&](const CellElementPtr& c) {
    if (!c || !c->dataViewDetails || c->dataViewDetails->dmDataViewId != dmDataViewId) return;
    if (!hit.count(c->dataViewDetails->dataViewColumnId)) return;
    scope.elementIds.insert(c->id);
    if (!c->dataViewDetails->isHeader) scope.cells.push_back(c);
  };
  for (const auto& e : model.topLevelElements.values()) {
    if (e.ptr && e->kind() == ElementKind::cell) consider(std::static_pointer_cast<const CellElement>(e.ptr));
  }
  for (const auto& c : model.nestedOrHiddenElements.values()) consider(c.get());
  scope.affectedDMDataViewIds = {dmDataViewId};
  for (Tsid c : dropped) scope.droppedColumns.insert({c, dmDataViewId});
  for (Tsid c : deletedColumnIds) scope.deletedColumns.insert({c, dmDataViewId});
  return scope;
}

RemovalScope removalScopeForColumnDrop(const FormatBlocModel& model, Tsid dmDataViewId, Tsid columnId,
                                       const std::set<Tsid>& virtualColumnIds) {
  const DMDataView* view = model.templateDocument.dmDataViews.find(dmDataViewId);
  if (!view) throw std::logic_error("removalScopeForColumnDrop: the model holds no data view " + dmDataViewId.toString());
  std::set<Tsid> deleted;
  if (virtualColumnIds.count(columnId)) deleted.insert(columnId);
  return removalScopeForDMDataViewUpdate(model, dmDataViewId, view->withoutColumns({columnId}).selectedColumns,
                                         virtualColumnIds, deleted);
}

RemovalScope removalScopeForDMDataSourceDelete(const FormatBlocModel& model, Tsid dmDataSourceId) {
  return dataSourceScope(model, dmDataSourceId, [](const DMDataView&) { return true; });
}

RemovalScope removalScopeForDMDataSourceUpdate(const FormatBlocModel& model, Tsid dmDataSourceId,
                                               const std::vector<Tsid>& tablesAfterEdit) {
  return dataSourceScope(model, dmDataSourceId, [&](const DMDataView& v) {
    return !dmDataViewOutlivesEdit(v.tableIds(), tablesAfterEdit);
  });
}

}  // namespace veltra::document_manager
