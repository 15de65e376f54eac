// Graph rows and their table rows: the graph, linking and unlinking over one-join and many-to-many relations,
// new and fetched table rows, related-row search, and what changes from storage do to a graph.

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"

#include <unordered_map>
#include <unordered_set>

#include <veltra/persistence/data_sources/filters/filter_builder.h>

#include <algorithm>
#include <set>

#include "data_view_cell.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_filter_builder.h"
#include "veltra/dynamic_database_manager/data_source/row_writing.h"

namespace veltra::dynamic_database_manager {

using persistence::DynamicList;
using persistence::DynamicSingleTableRow;

ds::DataSourceArgumentError graphArgumentError(const std::string& name, const std::string& message) {
  return ds::DataSourceArgumentError("Invalid argument (" + name + "): " + message);
}

std::vector<JoinNode> allJoinNodes(const std::vector<JoinNode>& nodes) {
  std::vector<JoinNode> out;
  for (const auto& n : nodes)
    for (auto& m : n.getAllNodes()) out.push_back(std::move(m));
  return out;
}

// The nodes of one relation, in allJoinNodes' order: only they are copied, for every row an import links.
void joinNodesOf(const std::vector<JoinNode>& nodes, Tsid relationId, std::vector<JoinNode>& out) {
  for (const auto& n : nodes) {
    if (n.relationId == relationId) out.push_back(n);
    joinNodesOf(n.next, relationId, out);
  }
}

bool isEmptyCellValue(const DynamicValue& v) {
  if (v.isNull()) return true;
  if (v.is<std::string>()) return v.get<std::string>().empty();
  if (v.is<DynamicList>()) return v.get<DynamicList>().empty();
  return false;
}

bool holdsRow(const std::vector<DynamicDataViewGraphTableRowPtr>& rows, const DynamicDataViewGraphTableRow& row) {
  return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r->sameRow(row); });
}

void addRowOnce(std::vector<DynamicDataViewGraphTableRowPtr>& rows, const DynamicDataViewGraphTableRowPtr& row) {
  if (!holdsRow(rows, *row)) rows.push_back(row);
}

DynamicTableRowOperation graphRowOperation(const DynamicDataViewGraphTableRow& row, DynamicTableRowOperation::Action action) {
  DynamicTableRowOperation op;
  op.row = row.toDynamicTableRow();
  op.joins = tableLevelJoins(row.tableId());
  op.action = action;
  return op;
}

// ---- table rows of a graph ----

DynamicDataViewGraphTableRow::DynamicDataViewGraphTableRow(Tsid tableId, DynamicColumnValues data,
                                                           std::weak_ptr<DynamicTableDataView> view,
                                                           std::weak_ptr<DynamicDataViewGraphRow> graphRow,
                                                           bool transient)
    : tableId_(tableId),
      data_(std::move(data)),
      stored_(data_),
      view_(std::move(view)),
      graphRow_(std::move(graphRow)),
      transient_(transient) {}

DynamicDataViewGraphTableRow::~DynamicDataViewGraphTableRow() { close(); }

std::shared_ptr<ds::DataView> DynamicDataViewGraphTableRow::dataView() const { return view_.lock(); }

DynamicValue DynamicDataViewGraphTableRow::read(Tsid columnId) const {
  auto found = data_.find(columnId);
  return found == data_.end() ? DynamicValue() : found->second;
}

std::vector<Tsid> DynamicDataViewGraphTableRow::keyColumnIds() const {
  auto view = view_.lock();
  return view ? view->graphKeyColumnIds(tableId_) : std::vector<Tsid>{};
}

ds::DynamicDataViewRowId DynamicDataViewGraphTableRow::internalRowId() const { return rowIdOf(keyColumnIds(), data_); }

const std::string& DynamicDataViewGraphTableRow::graphKey() const {
  if (!graphKey_) graphKey_ = tableId_.toDecimal() + ":" + rowId();
  return *graphKey_;
}

// Only the key columns name a row, so its id and graph key are made again only when one of them changes: a row
// read again along joins kept its values but lost its key, and every look-up of it in the graph made the key anew.
// Without its view the key columns are unknown and any change counts.
void DynamicDataViewGraphTableRow::updateInternalValue(Tsid columnId, DynamicValue value) {
  hasInternalChanges_ = true;
  // Nothing held yet, nothing to forget: the key columns are not looked up.
  if (rowIdText_ || graphKey_) {
    const auto keys = keyColumnIds();
    if (keys.empty() || std::find(keys.begin(), keys.end(), columnId) != keys.end()) {
      rowIdText_.reset();
      graphKey_.reset();
    }
  }
  data_[columnId] = std::move(value);
}

void DynamicDataViewGraphTableRow::updateData(const DynamicColumnValues& values) {
  const auto keys = keyColumnIds();
  bool renamed = keys.empty();
  for (const auto& [column, value] : values) {
    auto& held = data_[column];
    if (!renamed && !(held == value) && std::find(keys.begin(), keys.end(), column) != keys.end()) renamed = true;
    held = value;
    stored_[column] = value;
  }
  if (renamed) {
    rowIdText_.reset();
    graphKey_.reset();
  }
  changes_.add(values);
}

bool DynamicDataViewGraphTableRow::takeStoredKeepingTyping(const DynamicColumnValues& values) {
  if (!hasInternalChanges_) {
    updateData(values);
    return false;
  }
  bool lost = false, typing = false;
  DynamicColumnValues merged = values;
  for (const auto& [column, value] : values) {
    const auto typed = data_.find(column);
    const auto before = stored_.find(column);
    const DynamicValue from = before == stored_.end() ? DynamicValue() : before->second;
    if (typed == data_.end() || typed->second == from) continue;  // not typed into
    if (value == from) {
      merged[column] = typed->second;  // nothing stored over it: the typing stays
      typing = true;
    } else if (!(value == typed->second)) {
      lost = true;
    }
  }
  // A change of a column storage did not answer for (a link set on the row) stays pending too.
  for (const auto& [column, value] : data_) {
    if (values.count(column)) continue;
    const auto before = stored_.find(column);
    if (before == stored_.end() || !(before->second == value)) typing = true;
  }
  updateData(merged);
  // What stays typed is measured against what is stored now.
  for (const auto& [column, value] : values) stored_[column] = value;
  hasInternalChanges_ = typing;
  return lost;
}

void DynamicDataViewGraphTableRow::markStored() {
  transient_ = false;
  hasInternalChanges_ = false;
  stored_ = data_;
}

void DynamicDataViewGraphTableRow::markAsAttachedToGraph() {
  if (attached_) return;
  attached_ = true;
  cells_.clear();
  cellsBuilt_ = false;
}

void DynamicDataViewGraphTableRow::markAsDetachedFromGraph() {
  if (!attached_) return;
  attached_ = false;
  cells_.clear();
  cellsBuilt_ = false;
}

std::map<Tsid, Tsid> DynamicDataViewGraphTableRow::primaryKeyByColumnId() const {
  std::map<Tsid, Tsid> out;
  for (const auto& column : keyColumnIds()) {
    auto value = read(column);
    if (!value.is<Tsid>())
      throw ds::DataSourceStateError("The row of table " + tableId_.toDecimal() + " has no id in key column " +
                                     column.toDecimal());
    out[column] = value.get<Tsid>();
  }
  return out;
}

std::vector<DataSourceColumnPtr> DynamicDataViewGraphTableRow::columns() const {
  std::vector<DataSourceColumnPtr> out;
  auto view = view_.lock();
  if (!view) return out;
  for (auto& c : view->columns())
    if (c->tableId == tableId_) out.push_back(std::move(c));
  return out;
}

void DynamicDataViewGraphTableRow::validate() const {
  auto view = view_.lock();
  if (!view) throw ds::DataSourceStateError("The data view is closed");
  const bool inView = std::any_of(view->allColumns.begin(), view->allColumns.end(),
                                  [&](const auto& c) { return c->tableId == tableId_; });
  // A junction table is no table of the view: its row holds nothing but the two ids it links.
  if (!inView && !keyColumnIds().empty()) {
    primaryKeyByColumnId();
    return;
  }
  validateTableValues(*view, tableId_, data_, false);
}

persistence::DynamicTableRow DynamicDataViewGraphTableRow::toDynamicTableRow() const {
  auto view = view_.lock();
  if (!view) throw ds::DataSourceStateError("The data view is closed");
  auto keys = primaryKeyByColumnId();
  DynamicColumnValues values = data_;
  stripVirtualColumns(*view, values);
  persistence::DynamicTableValues tables;
  tables[tableId_] = std::move(values);
  persistence::DynamicPrimaryKeys primaryKeys;
  primaryKeys[tableId_] = std::move(keys);
  return persistence::DynamicTableRow(std::move(tables), view->createdByArtifactCoordinateId, std::move(primaryKeys));
}

std::vector<ds::DataViewCellPtr> DynamicDataViewGraphTableRow::cells() {
  if (cellsBuilt_) return cells_;
  auto view = view_.lock();
  if (!view) return {};
  cells_ = rowCells(weak_from_this(), view_, view->allColumns, [&](const auto& c) {
    if (c.tableId != tableId_ || c.isSystem) return false;
    // Inside a graph a row shows the view's columns; on its own every column of its table.
    const bool selected = std::find(view->columnIds.begin(), view->columnIds.end(), c.id) != view->columnIds.end();
    return !attached_ || selected || c.isVirtual;
  });
  cellsBuilt_ = true;
  return cells_;
}

Future<void> DynamicDataViewGraphTableRow::save() {
  auto graph = graphRow_.lock();
  if (!graph) return Future<void>::failWith(ds::DataSourceStateError("The graph row is gone"));
  return graph->save();
}

Future<void> DynamicDataViewGraphTableRow::remove() {
  auto graph = graphRow_.lock();
  if (!graph) return Future<void>::failWith(ds::DataSourceStateError("The graph row is gone"));
  return graph->deleteTableRow(shared_from_this());
}

Future<void> DynamicDataViewGraphTableRow::updateValue(Tsid columnId, DynamicValue value) {
  auto graph = graphRow_.lock();
  if (!graph) return Future<void>::failWith(ds::DataSourceStateError("The graph row is gone"));
  auto view = view_.lock();
  if (view && view->readOnly) return Future<void>::failWith(ds::DataSourceStateError("The data view is read only"));
  updateInternalValue(columnId, std::move(value));
  return graph->updateTableRow();
}

// ---- graph rows ----

DynamicDataViewGraphRowPtr DynamicDataViewGraphRow::create(const std::shared_ptr<DynamicTableDataView>& view,
                                                           Tsid rootTableId, DynamicColumnValues rootValues,
                                                           bool transient, bool autoSave) {
  auto row = std::make_shared<DynamicDataViewGraphRow>(view, rootTableId, autoSave);
  row->rootTableRow_ = row->makeTableRow(rootTableId, std::move(rootValues), transient);
  row->rootRowId_ = row->rootTableRow_->rowId();
  row->indexVertex(row->rootTableRow_);
  return row;
}

DynamicDataViewGraphRow::~DynamicDataViewGraphRow() = default;

DynamicDataViewGraphTableRowPtr DynamicDataViewGraphRow::makeTableRow(Tsid tableId, DynamicColumnValues values,
                                                                      bool transient) {
  return std::make_shared<DynamicDataViewGraphTableRow>(tableId, std::move(values), view_, weak_from_this(),
                                                        transient);
}

std::shared_ptr<ds::DataView> DynamicDataViewGraphRow::dataView() const { return view_.lock(); }

std::shared_ptr<DynamicTableDataView> DynamicDataViewGraphRow::viewOrFail() const {
  auto view = view_.lock();
  if (!view) throw ds::DataSourceStateError("The data view is closed");
  return view;
}

const JoinMetadata& DynamicDataViewGraphRow::joinMetadata() const { return viewOrFail()->joins(); }

std::vector<ds::DataViewCellPtr> DynamicDataViewGraphRow::cells() {
  std::vector<ds::DataViewCellPtr> out;
  for (const auto& row : tableRows())
    for (auto& c : row->cells()) out.push_back(std::move(c));
  return out;
}

DynamicDataViewGraphTableRowPtr DynamicDataViewGraphRow::asGraphTableRow(const ds::DataViewTableRowPtr& row,
                                                                          const char* name) const {
  auto graphRow = std::dynamic_pointer_cast<DynamicDataViewGraphTableRow>(row);
  if (!graphRow) throw graphArgumentError(name, "Row must be a table row of a graph row");
  return graphRow;
}

DynamicDataViewGraphTableRowPtr DynamicDataViewGraphRow::findVertex(Tsid tableId, const std::string& rowId) const {
  auto found = slotByKey_.find(tableId.toDecimal() + ":" + rowId);
  return found == slotByKey_.end() ? nullptr : slots_[found->second].row;
}

std::optional<std::uint32_t> DynamicDataViewGraphRow::slotOf(const DynamicDataViewGraphTableRow& row) const {
  auto found = slotByKey_.find(row.graphKey());
  if (found == slotByKey_.end()) return std::nullopt;
  return found->second;
}

const std::vector<ds::DataSourceRelation>* DynamicDataViewGraphRow::linkDataOf(std::uint32_t from, std::uint32_t to) const {
  auto found = linkData_.find(linkKey(from, to));
  return found == linkData_.end() ? nullptr : &found->second.relations;
}

std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::tableRows() const {
  std::vector<DynamicDataViewGraphTableRowPtr> out;
  out.reserve(rowCount_);
  for (const auto& slot : slots_)
    if (slot.row) out.push_back(slot.row);
  return out;
}

std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::linkedRows(const DynamicDataViewGraphTableRow& row,
                                                                                 bool in, bool out) const {
  std::vector<DynamicDataViewGraphTableRowPtr> linked;
  const auto s = slotOf(row);
  if (!s) return linked;
  if (in)
    for (const std::uint32_t n : slots_[*s].in) linked.push_back(slots_[n].row);
  if (out)
    for (const std::uint32_t n : slots_[*s].out) linked.push_back(slots_[n].row);
  return linked;
}

// The rows in the order they came, then every link in the order it came, so each row's lists of links come out as
// the graph would have kept them. A link's relations keep their order.
const GraphTableRowsGraph& DynamicDataViewGraphRow::graph() const {
  if (graph_) return *graph_;
  GraphTableRowsGraph made(keyOf);
  for (const auto& slot : slots_)
    if (slot.row) made.addVertex(slot.row);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> byAge;
  byAge.reserve(linkData_.size());
  for (const auto& [key, link] : linkData_) byAge.emplace_back(link.made, key);
  std::sort(byAge.begin(), byAge.end());
  for (const auto& [age, key] : byAge) {
    const auto& from = slots_[static_cast<std::uint32_t>(key >> 32)].row;
    const auto& to = slots_[static_cast<std::uint32_t>(key & 0xffffffffu)].row;
    for (const auto& relation : linkData_.at(key).relations) made.addEdge(from, to, relation);
  }
  graph_.emplace(std::move(made));
  return *graph_;
}

// A key the graph already holds keeps its first row, as the graph does.
std::uint32_t DynamicDataViewGraphRow::indexVertex(const DynamicDataViewGraphTableRowPtr& row) {
  auto [at, added] = slotByKey_.try_emplace(row->graphKey(), static_cast<std::uint32_t>(slots_.size()));
  if (added) {
    slots_.push_back(LinkSlot{row, {}, {}});
    ++rowCount_;
    graph_.reset();
  }
  return at->second;
}

// As the graph links: the source's slot first, a known link takes a relation it lacks.
void DynamicDataViewGraphRow::linkInGraph(const DynamicDataViewGraphTableRowPtr& from,
                                          const DynamicDataViewGraphTableRowPtr& to,
                                          const ds::DataSourceRelation& relation) {
  const auto knownFrom = slotOf(*from);
  const auto knownTo = slotOf(*to);
  const std::uint32_t f = knownFrom ? *knownFrom : indexVertex(from);
  const std::uint32_t t = knownTo ? *knownTo : indexVertex(to);
  linkSlots(f, t, relation);
}

void DynamicDataViewGraphRow::linkSlots(std::uint32_t f, std::uint32_t t, const ds::DataSourceRelation& relation) {
  auto [at, isNew] = linkData_.try_emplace(linkKey(f, t));
  auto& link = at->second;
  if (isNew) {
    link.made = ++linksMade_;
    slots_[f].out.push_back(t);
    slots_[t].in.push_back(f);
  } else if (std::find(link.relations.begin(), link.relations.end(), relation) != link.relations.end()) {
    return;  // rows read again bring the links the graph holds already
  }
  link.relations.push_back(relation);
  graph_.reset();
}

void DynamicDataViewGraphRow::addEdge(const DynamicDataViewGraphTableRowPtr& from,
                                      const DynamicDataViewGraphTableRowPtr& to,
                                      const ds::DataSourceRelation& relation) {
  from->markAsAttachedToGraph();
  to->markAsAttachedToGraph();
  linkInGraph(from, to, relation);
}

namespace {

void dropFirst(std::vector<std::uint32_t>& list, std::uint32_t value) {
  auto at = std::find(list.begin(), list.end(), value);
  if (at != list.end()) list.erase(at);
}

}  // namespace

// The link goes when its last relation does, as in the graph.
void DynamicDataViewGraphRow::removeEdge(const DynamicDataViewGraphTableRowPtr& from,
                                         const DynamicDataViewGraphTableRowPtr& to,
                                         const ds::DataSourceRelation& relation) {
  from->markAsDetachedFromGraph();
  to->markAsDetachedFromGraph();
  const auto f = slotOf(*from), t = slotOf(*to);
  if (!f || !t) return;
  auto data = linkData_.find(linkKey(*f, *t));
  if (data == linkData_.end()) return;
  auto& relations = data->second.relations;
  if (auto at = std::find(relations.begin(), relations.end(), relation); at != relations.end()) {
    relations.erase(at);
    graph_.reset();
  }
  if (!relations.empty()) return;
  linkData_.erase(data);
  dropFirst(slots_[*f].out, *t);
  dropFirst(slots_[*t].in, *f);
}

void DynamicDataViewGraphRow::removeVertex(const DynamicDataViewGraphTableRowPtr& row) {
  row->markAsDetachedFromGraph();
  if (const auto s = slotOf(*row)) {
    auto& slot = slots_[*s];
    for (const std::uint32_t t : std::vector<std::uint32_t>(slot.out)) {
      dropFirst(slots_[t].in, *s);
      linkData_.erase(linkKey(*s, t));
    }
    for (const std::uint32_t from : std::vector<std::uint32_t>(slot.in)) {
      dropFirst(slots_[from].out, *s);
      linkData_.erase(linkKey(from, *s));
    }
    slot = LinkSlot{};
    slotByKey_.erase(row->graphKey());
    --rowCount_;
    graph_.reset();
  }
}

void DynamicDataViewGraphRow::markAllVerticesAsAttached() {
  for (const auto& slot : slots_)
    if (slot.row) slot.row->markAsAttachedToGraph();
}

Future<void> DynamicDataViewGraphRow::updateTableRow() {
  if (!autoSave_) return Future<void>::value();
  return save();
}

// ---- linking ----

Future<void> DynamicDataViewGraphRow::linkTableRow(ds::RelationRows links, ds::DataViewTableRowPtr tableRow) {
  return linkAndUpdate(std::move(links), std::move(tableRow), false);
}

Future<void> DynamicDataViewGraphRow::unlinkTableRow(ds::RelationRows links, ds::DataViewTableRowPtr tableRow) {
  return linkAndUpdate(std::move(links), std::move(tableRow), true);
}

Future<void> DynamicDataViewGraphRow::linkAndUpdate(ds::RelationRows links, ds::DataViewTableRowPtr tableRow,
                                                    bool unlink) {
  auto self = shared_from_this();
  co_await self->link(std::move(links), self->asGraphTableRow(tableRow, "tableRow"), unlink);
  co_await self->updateTableRow();
}

Future<void> DynamicDataViewGraphRow::link(ds::RelationRows links, DynamicDataViewGraphTableRowPtr row, bool unlink) {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  auto metadata = co_await view->getJoinNodesFromATable(row->tableId());
  for (const auto& [relation, rows] : links) {
    std::vector<JoinNode> joins;
    joinNodesOf(metadata.nodes, relation.id, joins);
    std::vector<DynamicDataViewGraphTableRowPtr> graphRows;
    if (joins.size() == 1) {
      const char* name = unlink ? "rowToBeUnlinked" : "rowToBeLinked";
      for (const auto& r : rows) graphRows.push_back(self->asGraphTableRow(r, name));
      if (unlink) self->unlinkSingleJoinTableRow(relation, joins.front(), graphRows, row);
      else co_await self->linkSingleJoinTableRow(relation, joins.front(), graphRows, row);
      continue;
    }
    for (const auto& r : rows)
      if (auto g = std::dynamic_pointer_cast<DynamicDataViewGraphTableRow>(r)) graphRows.push_back(std::move(g));
    if (unlink) self->unlinkMultipleJoinTableRows(joins, graphRows, row);
    else co_await self->linkMultipleJoinTableRows(relation, joins, graphRows, row);
  }
}

Future<void> DynamicDataViewGraphRow::linkSingleJoinTableRow(ds::DataSourceRelation relation, JoinNode join,
                                                             std::vector<DynamicDataViewGraphTableRowPtr> rows,
                                                             DynamicDataViewGraphTableRowPtr row) {
  auto self = shared_from_this();
  if (rows.size() != 1)
    throw graphArgumentError("rowsToBeLinked", "Only one row is allowed for a relation with one join");
  auto other = rows.front();
  if (!join.belongsTo(row->tableId(), other->tableId()))
    throw graphArgumentError("rowToBeLinked", "Row to be linked is not part of the relation");
  DynamicDataViewGraphTableRowPtr owner, target;
  if (join.isOwner(row->tableId())) {
    owner = row;
    target = other;
  } else if (join.isOwner(other->tableId())) {
    owner = other;
    target = row;
  } else {
    // Neither row holds the key: refused rather than silently left unlinked.
    throw graphArgumentError("rowToBeLinked", "Row to be linked is not part of the relation");
  }
  auto value = target->read(join.targetProperty);
  // A key not yet set, or set to this value, has nothing to look up: no wait for the check then.
  const auto current = owner->read(join.sourceProperty);
  if (!current.isNull() && !(current == value)) co_await self->validateForeignKeyNotOverwritten(owner, join, value);
  owner->updateInternalValue(join.sourceProperty, value);
  self->addEdge(owner, target, relation);
}

Future<void> DynamicDataViewGraphRow::validateForeignKeyNotOverwritten(DynamicDataViewGraphTableRowPtr owner,
                                                                       JoinNode join, DynamicValue value) {
  auto self = shared_from_this();
  auto current = owner->read(join.sourceProperty);
  if (current.isNull() || current == value) co_return;
  if (!current.is<Tsid>())
    throw ds::DataSourceStateError("The key in column " + join.sourceProperty.toDecimal() + " is not an id");
  auto builder = self->viewOrFail()->getFilterExpressionBuilder();
  auto filter = builder->equals(join.targetProperty, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(current.get<Tsid>())));
  auto linked = co_await self->getTableRows(join.targetTable, filter);
  if (linked.empty())
    throw ds::NoSuchElementError("No row of table " + join.targetTable.toDecimal() + " with id " +
                                 current.get<Tsid>().toDecimal());
  throw ds::RelationCardinalityViolationException(linked.front(), owner);
}

Future<void> DynamicDataViewGraphRow::linkMultipleJoinTableRows(ds::DataSourceRelation relation,
                                                                std::vector<JoinNode> joins,
                                                                std::vector<DynamicDataViewGraphTableRowPtr> rows,
                                                                DynamicDataViewGraphTableRowPtr row) {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  if (joins.empty() || std::any_of(joins.begin(), joins.end(),
                                   [&](const JoinNode& j) { return j.sourceTable != joins.front().sourceTable; }))
    throw graphArgumentError("joins", "All joins should have the same source table");
  const Tsid junctionTable = joins.front().sourceTable;
  auto junction = self->makeTableRow(junctionTable, {}, true);
  auto participants = rows;
  participants.push_back(row);
  for (const auto& join : joins) {
    auto found = std::find_if(participants.begin(), participants.end(),
                              [&](const auto& p) { return p->tableId() == join.targetTable; });
    if (found == participants.end())
      throw ds::NoSuchElementError("No row of table " + join.targetTable.toDecimal() + " to link");
    junction->updateInternalValue(join.sourceProperty, (*found)->read(join.targetProperty));
  }
  auto existing = self->findVertex(junctionTable, junction->rowId());
  if (existing) junction = existing;
  for (const auto& p : participants) self->addEdge(junction, p, relation);
  if (existing) co_return;
  // The same link unlinked before this save: it stays as it is stored instead of being deleted.
  auto waiting = std::find_if(self->rowsToDelete_.begin(), self->rowsToDelete_.end(),
                              [&](const auto& r) { return r->sameRow(*junction); });
  if (waiting != self->rowsToDelete_.end()) {
    self->rowsToDelete_.erase(waiting);
    junction->markStored();
    co_return;
  }
  auto builder = std::dynamic_pointer_cast<DynamicFilterExpressionBuilder>(view->getFilterExpressionBuilder());
  if (!builder) co_return;
  auto stored = co_await view->fetchTableRows(junctionTable, builder->byRowId(junction->rowId()));
  if (!stored.empty()) junction->markStored();
}

void DynamicDataViewGraphRow::unlinkSingleJoinTableRow(const ds::DataSourceRelation& relation, const JoinNode& join,
                                                       const std::vector<DynamicDataViewGraphTableRowPtr>& rows,
                                                       const DynamicDataViewGraphTableRowPtr& row) {
  if (rows.size() != 1)
    throw graphArgumentError("rowsToBeUnlinked", "Only one row is allowed for a relation with one join");
  const auto& other = rows.front();
  if (!join.belongsTo(row->tableId(), other->tableId()))
    throw graphArgumentError("rowToBeUnlinked", "Row to be unlinked is not part of the relation");
  const bool rowOwns = join.isOwner(row->tableId());
  const auto& owner = rowOwns ? row : other;
  const auto& target = rowOwns ? other : row;
  owner->updateInternalValue(join.sourceProperty, DynamicValue());
  removeEdge(owner, target, relation);
}

void DynamicDataViewGraphRow::unlinkMultipleJoinTableRows(const std::vector<JoinNode>& joins,
                                                          const std::vector<DynamicDataViewGraphTableRowPtr>& rows,
                                                          const DynamicDataViewGraphTableRowPtr& row) {
  if (joins.empty() || std::any_of(joins.begin(), joins.end(),
                                   [&](const JoinNode& j) { return j.sourceTable != joins.front().sourceTable; }))
    throw graphArgumentError("joins", "All joins should have the same source table");
  const Tsid junctionTable = joins.front().sourceTable;
  std::vector<DynamicDataViewGraphTableRowPtr> junctions;
  for (const auto& n : linkedRows(*row, true, true))
    if (n->tableId() == junctionTable) addRowOnce(junctions, n);
  if (junctions.empty()) throw graphArgumentError("rowToUnlink", "Row to be unlinked is not part of the relation");
  for (const auto& junction : junctions) {
    const auto linked = linkedRows(*junction, false, true);
    const bool linksGiven = std::any_of(linked.begin(), linked.end(), [&](const auto& l) { return holdsRow(rows, *l); });
    if (!linksGiven) continue;
    if (!junction->transient()) addRowOnce(rowsToDelete_, junction);
    removeVertex(junction);
  }
}

// ---- new and fetched rows ----

Future<ds::DataViewTableRowPtr> DynamicDataViewGraphRow::createTableRow(Tsid tableId, ds::RelationRows links) {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  const auto keys = view->getPrimaryKeyColumns(tableId);
  if (keys.size() != 1)
    throw graphArgumentError("tableId",
                             "Only allowed tables with one primary key are supported. Table " + tableId.toDecimal());
  DynamicColumnValues values;
  values[keys.front()->id] = DynamicValue(co_await view->source()->services().newId());
  auto row = self->makeTableRow(tableId, std::move(values), true);
  for (std::size_t i = 0; i < links.size(); ++i) {
    ds::RelationRows one;
    one.push_back(links[i]);
    co_await self->link(std::move(one), row, false);
  }
  co_return row;
}

Future<std::vector<ds::DataViewTableRowPtr>> DynamicDataViewGraphRow::getTableRows(Tsid tableId,
                                                                                  ds::FilterExpressionPtr filter) {
  auto self = shared_from_this();
  auto fetched = co_await self->viewOrFail()->fetchTableRows(tableId, std::move(filter));
  std::vector<ds::DataViewTableRowPtr> out;
  out.reserve(fetched.size());
  for (const auto& r : fetched) {
    auto row = self->makeTableRow(tableId, r->data(), false);
    row->setVirtualValues(r->virtualValues());
    out.push_back(std::move(row));
  }
  co_return out;
}

namespace {

Future<void> requireViewRelations(std::shared_ptr<DynamicTableDataView> view,
                                  std::vector<ds::DataSourceRelation> relations) {
  auto known = co_await view->relationsSchema();
  for (const auto& r : relations)
    if (std::none_of(known.begin(), known.end(), [&](const auto& k) { return k.id == r.id; }))
      throw graphArgumentError("relations", "All relations must be part of the data view");
}

// What getTableRelatedRows reads, before the record takes it in.
Future<RelatedRows> storedRelatedRows(std::shared_ptr<DynamicTableDataView> view,
                                      std::vector<DynamicSingleTableRow> base, Tsid tableId,
                                      std::vector<ds::DataSourceRelation> relations) {
  co_await requireViewRelations(view, relations);
  co_return co_await view->fetchRelatedRows(tableId, std::move(base), std::move(relations));
}

std::vector<DynamicSingleTableRow> baseRowsOfGiven(const std::vector<DynamicDataViewGraphTableRowPtr>& given) {
  std::vector<DynamicSingleTableRow> base;
  base.reserve(given.size());
  for (const auto& g : given) base.push_back(DynamicSingleTableRow{g->tableId(), g->data()});
  return base;
}

std::vector<std::string> graphKeysOfGiven(const std::vector<DynamicDataViewGraphTableRowPtr>& given) {
  std::vector<std::string> keys;
  keys.reserve(given.size());
  for (const auto& g : given) keys.push_back(g->graphKey());
  return keys;
}

}  // namespace

void DynamicDataViewGraphRow::readAheadTableRelatedRows(std::vector<ds::DataViewTableRowPtr> rows, Tsid tableId,
                                                        std::vector<ds::DataSourceRelation> relations) {
  auto view = view_.lock();
  if (!view || rows.empty() || relations.empty()) return;
  std::vector<DynamicDataViewGraphTableRowPtr> given;
  given.reserve(rows.size());
  for (const auto& r : rows) {
    auto g = std::dynamic_pointer_cast<DynamicDataViewGraphTableRow>(r);
    if (!g) return;  // refused when asked
    given.push_back(std::move(g));
  }
  const auto epoch = readEpoch(*view);
  std::erase_if(readAheads_, [&](const ReadAhead& a) { return a.epoch != epoch; });
  auto keys = graphKeysOfGiven(given);
  for (const auto& a : readAheads_)
    if (a.tableId == tableId && a.given == keys && a.relations == relations) return;
  // Only questions asked together wait here: a few at most, unless asked and never read.
  constexpr std::size_t kHeld = 16;
  if (readAheads_.size() >= kHeld) readAheads_.erase(readAheads_.begin());
  auto reading = storedRelatedRows(view, baseRowsOfGiven(given), tableId, relations);
  // Unused, a failed read is nobody's failure; used, it is read again.
  reading.ignore();
  readAheads_.push_back(ReadAhead{tableId, std::move(relations), std::move(keys), epoch, std::move(reading)});
}

std::optional<DynamicDataViewGraphRow::ReadAhead> DynamicDataViewGraphRow::takeReadAhead(
    const std::vector<DynamicDataViewGraphTableRowPtr>& given, Tsid tableId,
    const std::vector<ds::DataSourceRelation>& relations, const DynamicTableDataView& view) {
  if (readAheads_.empty()) return std::nullopt;
  const auto epoch = readEpoch(view);
  std::erase_if(readAheads_, [&](const ReadAhead& a) { return a.epoch != epoch; });
  const auto keys = graphKeysOfGiven(given);
  for (auto a = readAheads_.begin(); a != readAheads_.end(); ++a) {
    if (a->tableId != tableId || a->given != keys || !(a->relations == relations)) continue;
    ReadAhead taken = std::move(*a);
    readAheads_.erase(a);
    return taken;
  }
  return std::nullopt;
}

Future<std::vector<ds::DataViewTableRowPtr>> DynamicDataViewGraphRow::getTableRelatedRows(
    std::vector<ds::DataViewTableRowPtr> rows, Tsid tableId, std::vector<ds::DataSourceRelation> relations) {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  std::vector<DynamicDataViewGraphTableRowPtr> given;
  for (const auto& r : rows) given.push_back(self->asGraphTableRow(r, "rows"));
  std::vector<ds::DataViewTableRowPtr> out;
  if (given.empty() || relations.empty()) co_return out;
  std::optional<RelatedRows> ahead;
  if (auto started = self->takeReadAhead(given, tableId, relations, *view)) {
    try {
      ahead = co_await std::move(started->rows);
    } catch (...) {
      // Read again below, so that a failure is this read's own.
    }
    // A notice or a save came while it was read.
    if (ahead && self->readEpoch(*view) != started->epoch) ahead.reset();
  }
  RelatedRows related;
  if (ahead) related = std::move(*ahead);
  else related = co_await storedRelatedRows(view, baseRowsOfGiven(given), tableId, relations);
  std::vector<std::uint32_t> slots;
  auto read = self->takeRelatedRows(related, slots);
  co_await view->enrichGraphTableRows(read);
  self->linkRelatedRows(related, read, slots);
  co_return self->candidatesReaching(given, tableId, relations);
}

Future<std::vector<std::vector<ds::DataViewTableRowPtr>>> DynamicDataViewGraphRow::getTableRelatedRowsOfEach(
    std::vector<ds::DataViewTableRowPtr> each, std::vector<ds::DataViewTableRowPtr> common, Tsid tableId,
    std::vector<ds::DataSourceRelation> relations, ds::FilterExpressionPtr narrowing) {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  std::vector<DynamicDataViewGraphTableRowPtr> many, shared;
  for (const auto& r : each) many.push_back(self->asGraphTableRow(r, "each"));
  for (const auto& r : common) shared.push_back(self->asGraphTableRow(r, "common"));
  std::vector<std::vector<ds::DataViewTableRowPtr>> out(many.size());
  if (many.empty() || relations.empty()) co_return out;
  co_await requireViewRelations(view, relations);
  std::vector<DynamicSingleTableRow> base, eachBase;
  for (const auto& g : shared) base.push_back(DynamicSingleTableRow{g->tableId(), g->data()});
  for (const auto& g : many) eachBase.push_back(DynamicSingleTableRow{g->tableId(), g->data()});
  auto related = co_await view->fetchRelatedRowsOfEach(tableId, std::move(base), std::move(eachBase), relations,
                                                   std::move(narrowing));
  std::vector<std::uint32_t> slots;
  auto read = self->takeRelatedRows(related, slots);
  co_await view->enrichGraphTableRows(read);
  self->linkRelatedRows(related, read, slots);
  for (std::size_t i = 0; i < many.size(); ++i) {
    auto given = shared;
    given.push_back(many[i]);
    out[i] = self->candidatesReaching(given, tableId, relations);
  }
  co_return out;
}

// Rows already in the graph keep their objects and take the values read; a new row takes the values over.
std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::takeRelatedRows(RelatedRows& related,
                                                                                     std::vector<std::uint32_t>& slots) {
  auto* self = this;
  std::vector<DynamicDataViewGraphTableRowPtr> byPlace;
  byPlace.reserve(related.rows.size());
  slots.clear();
  slots.reserve(related.rows.size());
  const bool viewLives = !self->view_.expired();
  // The rows read are keyed as the graph keys its rows, so a row already held is found without making a row first,
  // and a new one takes its slot in the same look-up.
  for (auto& [single, key] : related.rows) {
    DynamicDataViewGraphTableRowPtr row;
    if (!viewLives) {
      // Without the view the row names itself otherwise than the reader did.
      if (auto present = self->slotByKey_.find(key); present != self->slotByKey_.end()) {
        row = self->slots_[present->second].row;
        row->updateData(single.values);
        slots.push_back(present->second);
      } else {
        row = self->makeTableRow(single.tableId, std::move(single.values), false);
        slots.push_back(self->indexVertex(row));
      }
      byPlace.push_back(std::move(row));
      continue;
    }
    auto [at, added] = self->slotByKey_.try_emplace(key, static_cast<std::uint32_t>(self->slots_.size()));
    if (!added) {
      row = self->slots_[at->second].row;
      row->updateData(single.values);
    } else {
      // The reader made the key from these values and the view's key columns.
      row = self->makeTableRow(single.tableId, std::move(single.values), false);
      row->rowIdText_ = key.substr(key.find(':') + 1);
      row->graphKey_ = std::move(key);
      self->slots_.push_back(LinkSlot{row, {}, {}});
      ++self->rowCount_;
      self->graph_.reset();
    }
    slots.push_back(at->second);
    byPlace.push_back(std::move(row));
  }
  return byPlace;
}

void DynamicDataViewGraphRow::linkRelatedRows(const RelatedRows& related,
                                              const std::vector<DynamicDataViewGraphTableRowPtr>& byPlace,
                                              const std::vector<std::uint32_t>& slots) {
  // Rows still in the slots they were taken into are linked by slot; one moved or gone meanwhile by its key, as
  // the graph links.
  auto holds = [&](std::size_t place) {
    const std::uint32_t s = slots[place];
    return s < slots_.size() && slots_[s].row == byPlace[place];
  };
  // A join the record already holds stays as it is.
  for (const auto& link : related.links)
    for (const auto& relation : link.relations) {
      if (holds(link.from) && holds(link.to)) linkSlots(slots[link.from], slots[link.to], relation);
      else linkInGraph(byPlace[link.from], byPlace[link.to], relation);
    }
  markAllVerticesAsAttached();
}

namespace {

// The steps a related-row search has travelled, (row, neighbour, datum) by slot, in one open-addressed table: the
// search inserts one for every link and relation it travels, and a node each made most of its allocations.
class TravelledSteps {
 public:
  explicit TravelledSteps(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    cells_.resize(size);
  }
  // Whether it was new.
  bool insert(std::uint32_t from, std::uint32_t to, std::uint32_t datum) {
    if ((count_ + 1) * 2 > cells_.size()) grow();
    if (!place(Cell{from, to, datum, true})) return false;
    ++count_;
    return true;
  }

 private:
  struct Cell {
    std::uint32_t from = 0, to = 0, datum = 0;
    bool used = false;
  };
  std::size_t slotFor(const Cell& c) const {
    std::uint64_t h = (static_cast<std::uint64_t>(c.from) << 32 | c.to) * 0x9e3779b97f4a7c15ULL;
    h ^= (c.datum + 0x7f4a7c15ULL) * 0xc2b2ae3d27d4eb4fULL;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & (cells_.size() - 1);
  }
  bool place(const Cell& c) {
    for (std::size_t i = slotFor(c);; i = (i + 1) & (cells_.size() - 1)) {
      Cell& at = cells_[i];
      if (!at.used) {
        at = c;
        return true;
      }
      if (at.from == c.from && at.to == c.to && at.datum == c.datum) return false;
    }
  }
  void grow() {
    std::vector<Cell> old(cells_.size() * 2);
    old.swap(cells_);
    for (const Cell& c : old)
      if (c.used) place(c);
  }
  std::vector<Cell> cells_;
  std::size_t count_ = 0;
};

}  // namespace

// The graph's smallestReach over the slots: the given rows widen their reach one link each in turn, in the order they
// are given (each once), going on through no other given row; the first to run out gives its reach. Which of two
// that run out together gives it changes nothing asked of it: a row reaching every given row is in every reach.
std::vector<std::uint32_t> DynamicDataViewGraphRow::smallestReach(
    const std::vector<DynamicDataViewGraphTableRowPtr>& given, const std::vector<ds::DataSourceRelation>& relations) const {
  auto asked = [&](const ds::DataSourceRelation& r) {
    return std::any_of(relations.begin(), relations.end(), [&](const auto& a) { return a.id == r.id; });
  };
  std::vector<std::uint32_t> stopSlots;
  for (const auto& g : given)
    if (const auto s = slotOf(*g); s && std::find(stopSlots.begin(), stopSlots.end(), *s) == stopSlots.end())
      stopSlots.push_back(*s);
  std::vector<std::uint32_t> isStop = stopSlots;
  std::sort(isStop.begin(), isStop.end());
  struct Widening {
    std::vector<std::uint32_t> queue;
    std::size_t next = 0;
    std::vector<std::uint32_t> reached;
    std::uint32_t from = 0;
    const std::vector<std::uint32_t>* lists[2] = {nullptr, nullptr};
    std::size_t list = 2;
    std::size_t at = 0;
  };
  if (stopSlots.empty()) return {};
  // What each widening has seen, by slot: one flag per row and widening instead of a node per row seen.
  const std::size_t slotCount = slots_.size();
  std::vector<std::uint8_t> seen(slotCount * stopSlots.size(), 0);
  std::vector<Widening> all(stopSlots.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i].queue.push_back(stopSlots[i]);
    seen[i * slotCount + stopSlots[i]] = 1;
    all[i].reached.push_back(stopSlots[i]);
  }
  auto passesOneWay = [&](std::uint32_t from, std::uint32_t to) {
    const auto* data = linkDataOf(from, to);
    return data && std::any_of(data->begin(), data->end(), asked);
  };
  for (;;) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      auto& w = all[i];
      while (w.list < 2 && w.at >= w.lists[w.list]->size()) {
        ++w.list;
        w.at = 0;
      }
      if (w.list == 2) {
        if (w.next == w.queue.size()) return std::move(w.reached);
        w.from = w.queue[w.next++];
        w.lists[0] = &slots_[w.from].in;
        w.lists[1] = &slots_[w.from].out;
        w.list = 0;
        w.at = 0;
        continue;
      }
      const std::uint32_t n = (*w.lists[w.list])[w.at++];
      auto& flag = seen[i * slotCount + n];
      if (flag) continue;
      if (!passesOneWay(w.from, n) && !passesOneWay(n, w.from)) continue;
      flag = 1;
      w.reached.push_back(n);
      if (!std::binary_search(isStop.begin(), isStop.end(), n)) w.queue.push_back(n);
    }
  }
}

std::vector<ds::DataViewTableRowPtr> DynamicDataViewGraphRow::candidatesReaching(
    const std::vector<DynamicDataViewGraphTableRowPtr>& given, Tsid tableId,
    const std::vector<ds::DataSourceRelation>& relations) const {
  std::vector<ds::DataViewTableRowPtr> out;
  constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // The first asked relation with the datum's id, or npos: what a path uses is kept as one bit per asked relation.
  auto askedAt = [&](const ds::DataSourceRelation& r) {
    for (std::size_t i = 0; i < relations.size(); ++i)
      if (relations[i].id == r.id) return i;
    return npos;
  };
  // A given row the graph does not hold is reached by no path: nothing reaches every given row.
  std::vector<std::uint32_t> targets;
  for (const auto& g : given) {
    const auto s = slotOf(*g);
    if (!s) return out;
    targets.push_back(*s);
  }
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  auto isTarget = [&](std::uint32_t s) { return std::binary_search(targets.begin(), targets.end(), s); };
  // A candidate must reach every given row, so only rows that the given row with the fewest connections reaches can
  // be one: an import asking for one player's loads among thousands of rows searched from all of them.
  std::vector<std::uint32_t> candidates;
  for (const std::uint32_t s : smallestReach(given, relations))
    if (slots_[s].row->tableId() == tableId) candidates.push_back(s);
  std::sort(candidates.begin(), candidates.end());
  // The graph's findConnectedVerticePaths from the candidates to the given rows, breadth first over links one of the
  // relations joins, each link and relation travelled once; a given row ends a path.
  constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);
  struct Step {
    std::uint32_t from;  // the step before, or none for a start
    std::uint32_t vertex;
    const ds::DataSourceRelation* datum;
  };
  std::vector<Step> steps;
  steps.reserve(candidates.size() * 4);
  for (const std::uint32_t c : candidates) steps.push_back({none, c, nullptr});
  TravelledSteps visited(candidates.size() * 2);
  std::vector<std::uint32_t> ends;
  std::vector<const ds::DataSourceRelation*> data;
  for (std::uint32_t at = 0; at < steps.size(); ++at) {
    const Step step = steps[at];
    if (isTarget(step.vertex)) {
      ends.push_back(at);
      continue;
    }
    const std::uint32_t c = step.vertex;
    for (const auto* neighbours : {&slots_[c].in, &slots_[c].out}) {
      for (const std::uint32_t n : *neighbours) {
        data.clear();
        if (const auto* forward = linkDataOf(c, n))
          for (const auto& d : *forward) data.push_back(&d);
        if (const auto* backward = linkDataOf(n, c))
          for (const auto& d : *backward) data.push_back(&d);
        if (std::none_of(data.begin(), data.end(), [&](const auto* d) { return askedAt(*d) != npos; })) continue;
        for (std::uint32_t i = 0; i < data.size(); ++i) {
          std::uint32_t first = 0;
          while (!(*data[first] == *data[i])) ++first;
          if (visited.insert(c, n, first)) steps.push_back({at, n, data[i]});
        }
      }
    }
  }
  // Per candidate, in the order of its first path: the asked relations its paths use and the given rows they reach,
  // one bit each, in one block of words for all candidates.
  const std::size_t relationWords = (relations.size() + 63) / 64, rowWords = (targets.size() + 63) / 64;
  const std::size_t words = relationWords + rowWords;
  std::vector<std::uint32_t> groupCandidates;
  std::vector<std::uint64_t> bits;
  std::vector<std::uint32_t> groupOfSlot(slots_.size(), none);
  auto setBit = [](std::uint64_t* block, std::size_t i) { block[i / 64] |= std::uint64_t{1} << (i % 64); };
  for (const std::uint32_t end : ends) {
    std::uint32_t start = end;
    while (steps[start].datum) start = steps[start].from;
    const std::uint32_t candidate = steps[start].vertex;
    std::uint32_t& group = groupOfSlot[candidate];
    if (group == none) {
      group = static_cast<std::uint32_t>(groupCandidates.size());
      groupCandidates.push_back(candidate);
      bits.resize(bits.size() + words, 0);
    }
    std::uint64_t* block = bits.data() + static_cast<std::size_t>(group) * words;
    for (std::uint32_t at = end; steps[at].datum; at = steps[at].from)
      if (const std::size_t r = askedAt(*steps[at].datum); r != npos) setBit(block, r);
    const auto row = std::lower_bound(targets.begin(), targets.end(), steps[end].vertex) - targets.begin();
    setBit(block + relationWords, static_cast<std::size_t>(row));
  }
  auto hasBit = [](const std::uint64_t* block, std::size_t i) { return (block[i / 64] >> (i % 64)) & 1u; };
  for (std::size_t g = 0; g < groupCandidates.size(); ++g) {
    const std::uint64_t* block = bits.data() + g * words;
    bool all = true;
    for (const auto& r : relations) all = all && hasBit(block, askedAt(r));
    for (std::size_t t = 0; t < targets.size(); ++t) all = all && hasBit(block + relationWords, t);
    if (all) out.push_back(slots_[groupCandidates[g]].row);
  }
  return out;
}

// ---- deletion ----

bool DynamicDataViewGraphRow::inRowsToDelete(const DynamicDataViewGraphTableRowPtr& row) const {
  return holdsRow(rowsToDelete_, *row);
}

std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::getRowsToDeleteFromRow(
    const DynamicDataViewGraphTableRowPtr& row) const {
  // The graph hands out its own vertex objects, so one row is one pointer.
  return dependantsFirst(row, [this](const DynamicDataViewGraphTableRowPtr& r) { return linkedRows(*r, true, false); });
}

Future<void> DynamicDataViewGraphRow::deleteTableRow(ds::DataViewTableRowPtr tableRow) {
  auto self = shared_from_this();
  auto row = self->asGraphTableRow(tableRow, "tableRow");
  if (self->inRowsToDelete(row)) co_return;
  for (const auto& r : self->getRowsToDeleteFromRow(row)) addRowOnce(self->rowsToDelete_, r);
  for (const auto& r : self->rowsToDelete_) self->removeVertex(r);
  // Rows never stored have nothing to delete.
  std::erase_if(self->rowsToDelete_, [](const auto& r) { return r->transient(); });
  co_await self->updateTableRow();
}

Future<void> DynamicDataViewGraphRow::loadStoredDependants() {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  auto relations = co_await view->relationsSchema();
  std::vector<DynamicDataViewGraphTableRowPtr> frontier{self->rootTableRow_};
  std::set<std::string> visited{self->rootTableRow_->graphKey()};
  while (!frontier.empty()) {
    std::vector<DynamicDataViewGraphTableRowPtr> next;
    for (std::size_t i = 0; i < frontier.size(); ++i) {
      auto row = frontier[i];
      if (row->transient()) continue;
      auto metadata = co_await view->getJoinNodesFromATable(row->tableId());
      const auto nodes = allJoinNodes(metadata.nodes);
      for (std::size_t n = 0; n < nodes.size(); ++n) {
        const auto& node = nodes[n];
        // Rows of the node's source table hold keys to rows of its target table.
        if (node.targetTable != row->tableId()) continue;
        auto relation = std::find_if(relations.begin(), relations.end(), [&](const auto& r) { return r.id == node.relationId; });
        const auto key = row->read(node.targetProperty);
        if (relation == relations.end() || !key.is<Tsid>()) continue;
        auto builder = view->getFilterExpressionBuilder();
        auto filter = builder->equals(node.sourceProperty,
                                      ds::LiteralFilterValue::fromObject(ds::FilterRawValue(key.get<Tsid>())));
        auto fetched = co_await view->fetchTableRows(node.sourceTable, filter);
        for (std::size_t f = 0; f < fetched.size(); ++f) {
          auto dependant = self->makeTableRow(node.sourceTable, fetched[f]->data(), false);
          dependant->setVirtualValues(fetched[f]->virtualValues());
          if (auto present = self->findVertex(dependant->tableId(), dependant->rowId())) dependant = present;
          self->linkInGraph(dependant, row, *relation);
          if (visited.insert(dependant->graphKey()).second) next.push_back(dependant);
        }
      }
    }
    frontier = std::move(next);
  }
}

Future<void> DynamicDataViewGraphRow::remove() {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  view->assertDataViewIsValid();
  if (!self->rootTableRow_) co_return;
  co_await self->loadStoredDependants();
  std::vector<DynamicTableRowOperation> operations;
  auto doomed = self->getRowsToDeleteFromRow(self->rootTableRow_);
  for (const auto& r : doomed) {
    if (r->transient()) continue;
    operations.push_back(graphRowOperation(*r, DynamicTableRowOperation::Action::delete_));
  }
  co_await view->source()->services().rows->applyRows(std::move(operations));
  for (const auto& r : doomed) r->close();
}

// ---- following changes ----

std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::deleteTableRowInGraphOnSync(
    Tsid tableId, const std::string& rowId) {
  std::vector<DynamicDataViewGraphTableRowPtr> removed;
  if (auto vertex = findVertex(tableId, rowId)) {
    removed.push_back(vertex);
    removeVertex(vertex);
    vertex->close();
  }
  for (auto& r : cleanEmptyVertices()) removed.push_back(std::move(r));
  return removed;
}

std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::cleanEmptyVertices() {
  std::vector<DynamicDataViewGraphTableRowPtr> removed;
  for (const auto& v : tableRows()) {
    if (rootTableRow_ && v->sameRow(*rootTableRow_)) continue;
    if (const auto s = slotOf(*v); s && (!slots_[*s].in.empty() || !slots_[*s].out.empty())) continue;
    removeVertex(v);
    v->close();
    removed.push_back(v);
  }
  return removed;
}

void DynamicDataViewGraphRow::close() {
  for (const auto& v : tableRows()) v->close();
  for (const auto& r : rowsToDelete_) r->close();
}

}  // namespace veltra::dynamic_database_manager
