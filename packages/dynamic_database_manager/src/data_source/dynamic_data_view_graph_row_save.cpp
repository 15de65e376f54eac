// Saving a graph row: deletions first, then updates of changed stored rows and inserts of the new rows a save
// must write, ordered so that a referenced row is written before the row that refers to it, all in one
// transaction. Cloning makes a new record from the root row of an existing one.

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"
#include "veltra/dynamic_database_manager/data_source/row_writing.h"

#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <functional>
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
    for (const auto& next : linkedRows(*from, false, true)) {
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
  auto relations = co_await view->relationsSchema();
  std::vector<std::uint32_t> orderSlots;
  orderSlots.reserve(order.size());
  for (const auto& r : order) orderSlots.push_back(self->slotOf(*r).value_or(kNoSlot));
  co_return self->mustInsert(order, orderSlots, relations, *view);
}

// The graph's topologicalSort over the slots, in the same order.
std::vector<std::uint32_t> DynamicDataViewGraphRow::slotsInSaveOrder() const {
  std::vector<std::size_t> waiting(slots_.size(), 0);
  std::vector<std::uint32_t> order;  // the queue, and what it gave
  order.reserve(slots_.size());
  for (std::uint32_t s = 0; s < slots_.size(); ++s) {
    if (!slots_[s].row) continue;
    waiting[s] = slots_[s].out.size();
    if (waiting[s] == 0) order.push_back(s);
  }
  for (std::size_t at = 0; at < order.size(); ++at)
    for (const std::uint32_t from : slots_[order[at]].in)
      if (--waiting[from] == 0) order.push_back(from);
  return order;
}

std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::saveOrder() const {
  std::vector<DynamicDataViewGraphTableRowPtr> out;
  for (const std::uint32_t s : slotsInSaveOrder()) out.push_back(slots_[s].row);
  return out;
}

// The walks go over the slots: making, hashing and comparing the rows' keys at every step of them made planning a
// save of a thousand new rows cost a tenth of an import.
std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::mustInsert(
    const std::vector<DynamicDataViewGraphTableRowPtr>& order, const std::vector<std::uint32_t>& orderSlots,
    const std::vector<ds::DataSourceRelation>& relations, const DynamicTableDataView& view) const {
  std::vector<Tsid> junctionTables;
  for (const auto& r : relations)
    if (r.relationType == persistence::RelationType::manyToMany) junctionTables.push_back(r.id);
  std::vector<DynamicDataViewGraphTableRowPtr> set;
  // By slot beside the list; rows the graph does not hold (none, when the save asks) by key.
  std::vector<char> inSet(slots_.size(), 0);
  std::unordered_set<std::string> outsideInSet;
  auto addOnce = [&](std::uint32_t s, const DynamicDataViewGraphTableRowPtr& r) {
    if (s == kNoSlot ? outsideInSet.insert(r->graphKey()).second : !inSet[s]) {
      if (s != kNoSlot) inSet[s] = 1;
      set.push_back(r);
    }
  };
  // Only new rows count in the set (a stored row is updated or left alone, whatever it holds), so the paths from
  // a row to the root can add something only when a new row not yet in it is linked to the row, through any
  // rows short of the root, or the root is such a row. A look at the rows linked that way is much cheaper than
  // the paths: an import of hundreds of rows into stored ones searched them all for nothing.
  const auto root = rootTableRow_;
  const std::uint32_t rootSlot = root ? slotOf(*root).value_or(kNoSlot) : kNoSlot;
  // A row linked to one row only lies on no path from another row to the root: a path through it would have to
  // leave the way it came. New figures under new loads are such rows, and each sent every load into the paths.
  auto linkedToOneRow = [&](std::uint32_t v) {
    const auto& in = slots_[v].in;
    const auto& out = slots_[v].out;
    if (in.empty() && out.empty()) return true;
    const std::uint32_t first = in.empty() ? out.front() : in.front();
    auto same = [first](std::uint32_t n) { return n == first; };
    return std::all_of(in.begin(), in.end(), same) && std::all_of(out.begin(), out.end(), same);
  };
  // Seen in the current walk when marked with its number: nothing is cleared between the walks.
  std::vector<std::uint32_t> seenIn(slots_.size(), 0);
  std::uint32_t walks = 0;
  std::vector<std::uint32_t> next;
  auto reachesRowToAdd = [&](std::uint32_t from) {
    if (from == kNoSlot) return false;
    const std::uint32_t walk = ++walks;
    seenIn[from] = walk;
    next.assign(1, from);
    while (!next.empty()) {
      const std::uint32_t v = next.back();
      next.pop_back();
      for (const auto* linked : {&slots_[v].in, &slots_[v].out})
        for (const std::uint32_t n : *linked) {
          if (seenIn[n] == walk) continue;
          seenIn[n] = walk;
          if (slots_[n].row->transient() && !inSet[n]) {
            if (!linkedToOneRow(n)) return true;
            continue;  // all it links to is the row it was reached from
          }
          if (n == rootSlot) continue;  // the paths end there
          next.push_back(n);
        }
    }
    return false;
  };
  // The rows reachable over outgoing links at any depth, as getAllOutgoingNeighborsRecursively lists them.
  std::vector<std::uint32_t> path;
  std::function<void(std::uint32_t)> addOutgoing = [&](std::uint32_t from) {
    for (const std::uint32_t n : slots_[from].out) {
      addOnce(n, slots_[n].row);
      // A cycle would never end; saving refuses cycles before it asks.
      if (std::find(path.begin(), path.end(), n) != path.end()) continue;
      path.push_back(n);
      addOutgoing(n);
      path.pop_back();
    }
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& row = order[i];
    const std::uint32_t s = orderSlots[i];
    if (!row->transient()) continue;
    if (row->tableId() == rootTableId_) {
      if (s != kNoSlot) {
        path.assign(1, s);
        addOutgoing(s);
      }
    } else if (std::find(junctionTables.begin(), junctionTables.end(), row->tableId()) != junctionTables.end()) {
      if (s != kNoSlot) {
        const auto& linked = slots_[s].out;
        const bool ready = std::all_of(linked.begin(), linked.end(),
                                       [&](std::uint32_t l) { return !slots_[l].row->transient() || inSet[l]; });
        if (!ready) continue;
      }
    } else {
      bool filledIn = false;
      for (const auto& c : view.allColumns)
        if (c->tableId == row->tableId() && !c->isSystem && !isEmptyCellValue(row->read(c->id))) filledIn = true;
      if (!filledIn) continue;
      if (!reachesRowToAdd(s)) {
        addOnce(s, row);
        continue;
      }
      auto paths = graph().findConnectedVerticePaths(
          {row}, [root](const DynamicDataViewGraphTableRowPtr& v) { return root && v->sameRow(*root); });
      for (const auto& p : paths)
        for (const auto& v : p.vertices) addOnce(slotOf(*v).value_or(kNoSlot), v);
    }
    addOnce(s, row);
  }
  return set;
}

Future<void> DynamicDataViewGraphRow::save() {
  auto self = shared_from_this();
  // A read started before this save may miss what it writes.
  ++self->saves_;
  // A graph left empty by deleting its root still has that deletion to write.
  if (self->rowCount_ == 0 && self->rowsToDelete_.empty()) co_return;
  auto view = self->viewOrFail();
  auto relations = co_await view->relationsSchema();
  // Ordered and planned at once, on the graph as it stands after the wait.
  const auto orderSlots = self->slotsInSaveOrder();
  if (orderSlots.size() < self->rowCount_) throw persistence::CycleGraphException();
  std::vector<DynamicDataViewGraphTableRowPtr> order;
  order.reserve(orderSlots.size());
  for (const std::uint32_t s : orderSlots) order.push_back(self->slots_[s].row);
  auto inserts = self->mustInsert(order, orderSlots, relations, *view);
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
  // So may one started while it waited to write: counted again once the rows are written (or refused).
  try {
    co_await writing;
  } catch (...) {
    ++self->saves_;
    throw;
  }
  ++self->saves_;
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
  // The inserts are the graph's own rows: a set of them spares a scan of the inserts for every row, which made a
  // save of many new rows quadratic, and the keys' hashing.
  std::unordered_set<const DynamicDataViewGraphTableRow*> inserted;
  for (const auto& r : inserts) inserted.insert(r.get());
  for (const auto& r : order) {
    if (!r->transient()) {
      if (!r->hasInternalChanges()) continue;
      r->validate();
      operations.push_back(graphRowOperation(*r, DynamicTableRowOperation::Action::update));
    } else if (inserted.contains(r.get())) {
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
