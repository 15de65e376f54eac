// Saving a graph row: deletions first, then updates of changed stored rows and inserts of the new rows a save
// must write, ordered so that a referenced row is written before the row that refers to it, all in one
// transaction. Cloning makes a new record from the root row of an existing one.

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"
#include "veltra/dynamic_database_manager/data_source/row_writing.h"

#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <unordered_set>

namespace veltra::dynamic_database_manager {

namespace {

const platform::logging::Logger& graphRowLog() {
  static const platform::logging::Logger log("DynamicDataViewGraphRow");
  return log;
}


}  // namespace

std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::getAllOutgoingNeighborsRecursively(
    const DynamicDataViewGraphTableRowPtr& row) const {
  std::vector<DynamicDataViewGraphTableRowPtr> out;
  std::vector<std::string> path{row->graphKey()};
  std::function<void(const DynamicDataViewGraphTableRowPtr&)> walk = [&](const DynamicDataViewGraphTableRowPtr& from) {
    for (const auto& next : graph_.getOutgoingNeighbors(from)) {
      out.push_back(next);
      // A cycle would never end; saving refuses cycles before it asks.
      const auto key = next->graphKey();
      if (std::find(path.begin(), path.end(), key) != path.end()) continue;
      path.push_back(key);
      walk(next);
      path.pop_back();
    }
  };
  walk(row);
  return out;
}

Future<std::vector<DynamicDataViewGraphTableRowPtr>> DynamicDataViewGraphRow::computeMustInsertedSet(
    std::vector<DynamicDataViewGraphTableRowPtr> order) {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  std::vector<Tsid> junctionTables;
  auto relations = co_await view->relationsSchema();
  for (const auto& r : relations)
    if (r.relationType == persistence::RelationType::manyToMany) junctionTables.push_back(r.id);
  std::vector<DynamicDataViewGraphTableRowPtr> set;
  // By graph key beside the list: a scan of the list for every row made a save of thousands of new rows quadratic.
  std::unordered_set<std::string> inSet;
  auto addOnce = [&](const DynamicDataViewGraphTableRowPtr& r) {
    if (inSet.insert(r->graphKey()).second) set.push_back(r);
  };
  // Only new rows count in the set (a stored row is updated or left alone, whatever it holds), so the paths from
  // a row to the root can add something only when a new row not yet in it is linked to the row, through any
  // rows short of the root, or the root is such a row. A look at the rows linked that way is much cheaper than
  // the paths: an import of hundreds of rows into stored ones searched them all for nothing.
  const auto root = self->rootTableRow_;
  // A row linked to one row only lies on no path from another row to the root: a path through it would have to
  // leave the way it came. New figures under new loads are such rows, and each sent every load into the paths.
  auto linkedToOneRow = [&](const DynamicDataViewGraphTableRowPtr& v) {
    const auto linked = self->graph_.getNeighbors(v);
    return std::all_of(linked.begin(), linked.end(),
                       [&](const DynamicDataViewGraphTableRowPtr& n) { return n->graphKey() == linked.front()->graphKey(); });
  };
  auto reachesRowToAdd = [&](const DynamicDataViewGraphTableRowPtr& from) {
    std::unordered_set<std::string> seen{from->graphKey()};
    std::vector<DynamicDataViewGraphTableRowPtr> next{from};
    while (!next.empty()) {
      const auto v = std::move(next.back());
      next.pop_back();
      for (const auto& n : self->graph_.getNeighbors(v)) {
        const auto& key = n->graphKey();
        if (!seen.insert(key).second) continue;
        if (n->transient() && !inSet.contains(key)) {
          if (!linkedToOneRow(n)) return true;
          continue;  // all it links to is the row it was reached from
        }
        if (root && n->sameRow(*root)) continue;  // the paths end there
        next.push_back(n);
      }
    }
    return false;
  };
  for (const auto& row : order) {
    if (!row->transient()) continue;
    if (row->tableId() == self->rootTableId_) {
      for (const auto& n : self->getAllOutgoingNeighborsRecursively(row)) addOnce(n);
    } else if (std::find(junctionTables.begin(), junctionTables.end(), row->tableId()) != junctionTables.end()) {
      const auto linked = self->graph_.getOutgoingNeighbors(row);
      const bool ready = std::all_of(linked.begin(), linked.end(),
                                     [&](const auto& l) { return !l->transient() || inSet.contains(l->graphKey()); });
      if (!ready) continue;
    } else {
      bool filledIn = false;
      for (const auto& c : view->allColumns)
        if (c->tableId == row->tableId() && !c->isSystem && !isEmptyCellValue(row->read(c->id))) filledIn = true;
      if (!filledIn) continue;
      if (!reachesRowToAdd(row)) {
        addOnce(row);
        continue;
      }
      auto paths = self->graph_.findConnectedVerticePaths(
          {row}, [root](const DynamicDataViewGraphTableRowPtr& v) { return root && v->sameRow(*root); });
      for (const auto& path : paths)
        for (const auto& v : path.vertices) addOnce(v);
    }
    addOnce(row);
  }
  co_return set;
}

Future<void> DynamicDataViewGraphRow::save() {
  auto self = shared_from_this();
  // A graph left empty by deleting its root still has that deletion to write.
  if (self->graph_.vertexCount() == 0 && self->rowsToDelete_.empty()) co_return;
  auto view = self->viewOrFail();
  auto order = self->graph_.topologicalSort();
  if (order.size() < self->graph_.vertexCount()) throw persistence::CycleGraphException();
  auto inserts = co_await self->computeMustInsertedSet(order);
  std::vector<DynamicDataViewGraphTableRowPtr> written;
  auto operations = self->saveOperations(order, inserts, written);
  // A failure leaves every pending change pending for the next save: nothing was written. A duplicate is named
  // from the root row's values.
  auto rows = view->source()->services().rows;
  auto batch = std::make_shared<std::vector<DynamicTableRowOperation>>(std::move(operations));
  // Written once: the rows go over rather than being copied a second time.
  std::function<Future<void>()> write = [rows, batch] { return rows->applyRows(std::move(*batch)); };
  auto rootValues = self->rootTableRow_ ? self->rootTableRow_->data() : DynamicColumnValues();
  auto writing = writeNamingUniqueViolations(view, std::move(rootValues), std::move(write));
  co_await writing;
  for (const auto& r : self->rowsToDelete_) r->close();
  self->rowsToDelete_.clear();
  for (const auto& r : written) r->markStored();
}

// The deletions, then the rows in `order` that have something to write; `written` takes the latter.
std::vector<DynamicTableRowOperation> DynamicDataViewGraphRow::saveOperations(
    const std::vector<DynamicDataViewGraphTableRowPtr>& order, const std::vector<DynamicDataViewGraphTableRowPtr>& inserts,
    std::vector<DynamicDataViewGraphTableRowPtr>& written) const {
  std::vector<DynamicTableRowOperation> operations;
  for (const auto& r : rowsToDelete_) operations.push_back(graphRowOperation(*r, DynamicTableRowOperation::Action::delete_));
  // By graph key: a scan of the inserts for every row made a save of many new rows quadratic.
  std::unordered_set<std::string> inserted;
  for (const auto& r : inserts) inserted.insert(r->graphKey());
  for (const auto& r : order) {
    if (!r->transient()) {
      if (!r->hasInternalChanges()) continue;
      r->validate();
      operations.push_back(graphRowOperation(*r, DynamicTableRowOperation::Action::update));
    } else if (inserted.contains(r->graphKey())) {
      r->validate();
      operations.push_back(graphRowOperation(*r, DynamicTableRowOperation::Action::insert));
    } else {
      graphRowLog().info("Skipping insert of transient row " + r->tableId().toString() + " " + r->rowId() +
                         " \xE2\x80\x94 no user data and not a dependency");
      continue;
    }
    written.push_back(r);
  }
  return operations;
}

Future<ds::DataViewGraphRowPtr> DynamicDataViewGraphRow::clone() {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  const auto keys = view->getPrimaryKeyColumns(self->rootTableId_);
  if (keys.size() != 1)
    throw graphArgumentError("rootTableId", "Only allowed tables with one primary key are supported. Table " +
                                                self->rootTableId_.toDecimal());
  auto values = self->cloneValues(*view, keys.front()->id, co_await view->relationsSchema());
  auto made = co_await view->createGraphRow(self->rootTableId_);
  auto copy = std::static_pointer_cast<DynamicDataViewGraphRow>(made);
  copy->rootTableRow()->updateData(values);
  co_await copy->save();
  co_return made;
}

// The root row's values for a copy: no key, no formula results, no one-to-one keys.
DynamicColumnValues DynamicDataViewGraphRow::cloneValues(const DynamicTableDataView& view, Tsid key,
                                                         const std::vector<ds::DataSourceRelation>& relations) const {
  std::map<Tsid, persistence::RelationType> typeById;
  for (const auto& r : relations) typeById[r.id] = r.relationType;
  auto values = rootTableRow_->readAll();
  for (const auto& c : view.allColumns)
    if (c->isVirtual) values.erase(c->id);
  values.erase(key);
  // A one-to-one key belongs to one record only; the other keys refer to rows the copy shares.
  for (const auto& top : view.joins().nodes)
    for (const auto& node : top.getAllNodes()) {
      auto type = typeById.find(node.relationId);
      if (node.sourceTable == rootTableId_ && type != typeById.end() &&
          type->second == persistence::RelationType::oneToOne)
        values[node.sourceProperty] = DynamicValue();
    }
  return values;
}

}  // namespace veltra::dynamic_database_manager
