// Graph rows and their table rows: the graph, linking and unlinking over one-join and many-to-many relations,
// new and fetched table rows, related-row search, and what changes from storage do to a graph.

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"

#include <unordered_map>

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
  const auto keys = keyColumnIds();
  if (keys.empty() || std::find(keys.begin(), keys.end(), columnId) != keys.end()) {
    rowIdText_.reset();
    graphKey_.reset();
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
  }
  if (renamed) {
    rowIdText_.reset();
    graphKey_.reset();
  }
  changes_.add(values);
}

void DynamicDataViewGraphTableRow::markStored() {
  transient_ = false;
  hasInternalChanges_ = false;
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
  row->graph_.addVertex(row->rootTableRow_);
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
  for (const auto& row : graph_.vertices())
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
  auto found = vertexByKey_.find(tableId.toDecimal() + ":" + rowId);
  return found == vertexByKey_.end() ? nullptr : found->second;
}

// A key the graph already holds keeps its first row, as the graph does.
void DynamicDataViewGraphRow::indexVertex(const DynamicDataViewGraphTableRowPtr& row) {
  vertexByKey_.try_emplace(graph_.keyOf(row), row);
}

void DynamicDataViewGraphRow::addEdge(const DynamicDataViewGraphTableRowPtr& from,
                                      const DynamicDataViewGraphTableRowPtr& to,
                                      const ds::DataSourceRelation& relation) {
  from->markAsAttachedToGraph();
  to->markAsAttachedToGraph();
  graph_.addEdge(from, to, relation);
  indexVertex(from);
  indexVertex(to);
}

void DynamicDataViewGraphRow::removeEdge(const DynamicDataViewGraphTableRowPtr& from,
                                         const DynamicDataViewGraphTableRowPtr& to,
                                         const ds::DataSourceRelation& relation) {
  from->markAsDetachedFromGraph();
  to->markAsDetachedFromGraph();
  graph_.removeEdge(from, to, relation);
}

void DynamicDataViewGraphRow::removeVertex(const DynamicDataViewGraphTableRowPtr& row) {
  row->markAsDetachedFromGraph();
  vertexByKey_.erase(graph_.keyOf(row));
  graph_.removeVertex(row);
}

void DynamicDataViewGraphRow::markAllVerticesAsAttached() {
  for (const auto& v : graph_.vertices()) v->markAsAttachedToGraph();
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
  for (const auto& n : graph_.getNeighbors(row))
    if (n->tableId() == junctionTable) addRowOnce(junctions, n);
  if (junctions.empty()) throw graphArgumentError("rowToUnlink", "Row to be unlinked is not part of the relation");
  for (const auto& junction : junctions) {
    const auto linked = graph_.getOutgoingNeighbors(junction);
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

}  // namespace

Future<std::vector<ds::DataViewTableRowPtr>> DynamicDataViewGraphRow::getTableRelatedRows(
    std::vector<ds::DataViewTableRowPtr> rows, Tsid tableId, std::vector<ds::DataSourceRelation> relations) {
  auto self = shared_from_this();
  auto view = self->viewOrFail();
  std::vector<DynamicDataViewGraphTableRowPtr> given;
  for (const auto& r : rows) given.push_back(self->asGraphTableRow(r, "rows"));
  std::vector<ds::DataViewTableRowPtr> out;
  if (given.empty() || relations.empty()) co_return out;
  co_await requireViewRelations(view, relations);
  std::vector<DynamicSingleTableRow> base;
  for (const auto& g : given) base.push_back(DynamicSingleTableRow{g->tableId(), g->data()});
  auto related = co_await view->fetchRelatedRows(tableId, std::move(base), relations);
  auto read = self->takeRelatedRows(related);
  co_await view->enrichGraphTableRows(read);
  self->linkRelatedRows(related, read);
  co_return self->candidatesReaching(given, self->tableRowPlaces(tableId), relations);
}

Future<std::vector<std::vector<ds::DataViewTableRowPtr>>> DynamicDataViewGraphRow::getTableRelatedRowsOfEach(
    std::vector<ds::DataViewTableRowPtr> each, std::vector<ds::DataViewTableRowPtr> common, Tsid tableId,
    std::vector<ds::DataSourceRelation> relations) {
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
  auto related = co_await view->fetchRelatedRowsOfEach(tableId, std::move(base), std::move(eachBase), relations);
  auto read = self->takeRelatedRows(related);
  co_await view->enrichGraphTableRows(read);
  self->linkRelatedRows(related, read);
  const auto places = self->tableRowPlaces(tableId);
  for (std::size_t i = 0; i < many.size(); ++i) {
    auto given = shared;
    given.push_back(many[i]);
    out[i] = self->candidatesReaching(given, places, relations);
  }
  co_return out;
}

// Rows already in the graph keep their objects and take the values read; a new row takes the values over.
std::vector<DynamicDataViewGraphTableRowPtr> DynamicDataViewGraphRow::takeRelatedRows(RelatedRows& related) {
  auto* self = this;
  std::vector<DynamicDataViewGraphTableRowPtr> byPlace;
  byPlace.reserve(related.rows.size());
  // The rows read are keyed as the graph keys its rows, so a row already held is found without making a row first.
  for (auto& [single, key] : related.rows) {
    DynamicDataViewGraphTableRowPtr row;
    if (auto present = self->vertexByKey_.find(key); present != self->vertexByKey_.end()) {
      row = present->second;
      row->updateData(single.values);
    } else {
      row = self->makeTableRow(single.tableId, std::move(single.values), false);
      self->graph_.addVertex(row);
      self->indexVertex(row);
    }
    byPlace.push_back(std::move(row));
  }
  return byPlace;
}

void DynamicDataViewGraphRow::linkRelatedRows(const RelatedRows& related,
                                              const std::vector<DynamicDataViewGraphTableRowPtr>& byPlace) {
  // A join the record already holds stays as it is.
  for (const auto& link : related.links)
    for (const auto& relation : link.relations) graph_.addEdge(byPlace[link.from], byPlace[link.to], relation);
  markAllVerticesAsAttached();
}

DynamicDataViewGraphRow::TableRowPlaces DynamicDataViewGraphRow::tableRowPlaces(Tsid tableId) const {
  TableRowPlaces out;
  std::size_t at = 0;
  for (const auto& v : graph_.vertices()) {
    if (v->tableId() == tableId) out.emplace(v->graphKey(), std::make_pair(at, v));
    ++at;
  }
  return out;
}

std::vector<ds::DataViewTableRowPtr> DynamicDataViewGraphRow::candidatesReaching(
    const std::vector<DynamicDataViewGraphTableRowPtr>& given, const TableRowPlaces& places,
    const std::vector<ds::DataSourceRelation>& relations) const {
  const auto* self = this;
  std::vector<ds::DataViewTableRowPtr> out;
  auto isGiven = [&](const DynamicDataViewGraphTableRowPtr& v) { return holdsRow(given, *v); };
  auto isAsked = [&](const ds::DataSourceRelation& r) {
    return std::any_of(relations.begin(), relations.end(), [&](const auto& a) { return a.id == r.id; });
  };
  // A candidate must reach every given row, so only rows that the given row with the fewest connections reaches can
  // be one: an import asking for one player's loads among thousands of rows searched from all of them.
  // Looked up by key rather than by a scan of the graph, which many calls over one graph made quadratic.
  std::vector<std::pair<std::size_t, DynamicDataViewGraphTableRowPtr>> reached;
  for (const auto& key : self->graph_.smallestReach(given, isAsked))
    if (auto place = places.find(key); place != places.end()) reached.push_back(place->second);
  std::sort(reached.begin(), reached.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DynamicDataViewGraphTableRowPtr> candidates;
  candidates.reserve(reached.size());
  for (auto& [place, v] : reached) candidates.push_back(std::move(v));
  auto paths = self->graph_.findConnectedVerticePaths(candidates, isGiven, isAsked);
  // Per candidate, in the order of its first path: the relations its paths use and the rows they reach.
  std::vector<std::pair<DynamicDataViewGraphTableRowPtr, std::pair<std::set<Tsid>, std::set<std::string>>>> groups;
  std::unordered_map<std::string, std::size_t> groupOf;  // by graph key: a record's graph may hold thousands of rows
  for (const auto& path : paths) {
    const auto& first = path.vertices.front();
    auto [at, isNew] = groupOf.emplace(first->graphKey(), groups.size());
    if (isNew) groups.emplace_back(first, std::pair<std::set<Tsid>, std::set<std::string>>{});
    auto& group = groups[at->second];
    for (const auto& e : path.edges) group.second.first.insert(e.data.id);
    group.second.second.insert(path.current()->graphKey());
  }
  for (const auto& [candidate, reach] : groups) {
    const bool allRelations = std::all_of(relations.begin(), relations.end(),
                                          [&](const auto& r) { return reach.first.count(r.id) != 0; });
    const bool allRows =
        std::all_of(given.begin(), given.end(), [&](const auto& g) { return reach.second.count(g->graphKey()) != 0; });
    if (allRelations && allRows) out.push_back(candidate);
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
  return dependantsFirst(row, [this](const DynamicDataViewGraphTableRowPtr& r) { return graph_.getIncomingNeighbors(r); });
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
          self->graph_.addEdge(dependant, row, *relation);
          self->indexVertex(dependant);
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
  for (const auto& v : graph_.vertices()) {
    if (rootTableRow_ && v->sameRow(*rootTableRow_)) continue;
    if (!graph_.getIncomingNeighbors(v).empty() || !graph_.getOutgoingNeighbors(v).empty()) continue;
    removeVertex(v);
    v->close();
    removed.push_back(v);
  }
  return removed;
}

void DynamicDataViewGraphRow::close() {
  for (const auto& v : graph_.vertices()) v->close();
  for (const auto& r : rowsToDelete_) r->close();
}

}  // namespace veltra::dynamic_database_manager
