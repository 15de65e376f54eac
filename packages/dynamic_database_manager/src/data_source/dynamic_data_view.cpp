#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/dynamic_database_manager/data_source/virtual_column_service.h"

#include <veltra/persistence/data_sources/derived/derived_rows.h>
#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include <veltra/persistence/data_sources/filters/filter_references.h>
#include <veltra/persistence/data_sources/filters/filter_visitors.h>
#include <veltra/persistence/data_sources/virtual_columns.h>
#include <veltra/persistence/models/dynamic_database/column_types.h>
#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace veltra::dynamic_database_manager {

using persistence::TableUpdateAction;

namespace {

ds::DataViewOperationType operationOf(TableUpdateAction action) {
  switch (action) {
    case TableUpdateAction::insert: return ds::DataViewOperationType::insert;
    case TableUpdateAction::update: return ds::DataViewOperationType::update;
    default: return ds::DataViewOperationType::delete_;
  }
}

std::shared_ptr<ds::DataViewUpdatedDataViewEvent> viewUpdated(ds::DataViewField field) {
  return std::make_shared<ds::DataViewUpdatedDataViewEvent>(std::set<ds::DataViewField>{field});
}

const platform::logging::Logger& viewLog() {
  static const platform::logging::Logger log("DynamicDataTableView");
  return log;
}

constexpr const char* kExportingModule = "document_manager";

// Where a row keeps its stored value of a column; none when the row has none.
const DynamicValue* storedValueIn(const DynamicTableValues& values, Tsid tableId, Tsid columnId) {
  auto table = values.find(tableId);
  if (table == values.end()) return nullptr;
  auto value = table->second.find(columnId);
  return value == table->second.end() ? nullptr : &value->second;
}

// The same over many rows, which mostly keep a column at the same place: that place is tried first.
class StoredValueFinder {
 public:
  StoredValueFinder(Tsid tableId, Tsid columnId) : tableId_(tableId), columnId_(columnId) {}
  const DynamicValue* operator()(const DynamicTableValues& values) {
    if (table_ < values.size()) {
      const auto& [id, columns] = *(values.begin() + table_);
      if (id == tableId_ && column_ < columns.size()) {
        const auto& cell = *(columns.begin() + column_);
        if (cell.first == columnId_) return &cell.second;
      }
    }
    auto table = values.find(tableId_);
    if (table == values.end()) return nullptr;
    auto value = table->second.find(columnId_);
    if (value == table->second.end()) return nullptr;
    table_ = static_cast<std::size_t>(table - values.begin());
    column_ = static_cast<std::size_t>(value - table->second.begin());
    return &value->second;
  }

 private:
  Tsid tableId_, columnId_;
  std::size_t table_ = std::size_t(-1), column_ = std::size_t(-1);
};

// A row's stored value of a column, null when the row has none.
DynamicValue storedValue(const DynamicTableValues& values, Tsid tableId, Tsid columnId) {
  const DynamicValue* value = storedValueIn(values, tableId, columnId);
  return value ? *value : DynamicValue();
}

// The graph keeps soft-deleted tables (their relations still join): a selected column in one of them is a column
// the user deleted with its table.
bool holdsDeletedTable(const ds::TableGraph& graph, const std::vector<Tsid>& columnIds) {
  for (const auto& table : graph.vertices()) {
    if (table->isActive()) continue;
    for (const auto& c : table->columns())
      if (std::find(columnIds.begin(), columnIds.end(), c->id) != columnIds.end()) return true;
  }
  return false;
}

}  // namespace

bool sameValues(const DynamicTableValues& a, const DynamicTableValues& b) { return a == b; }

std::string cellKey(const std::vector<Tsid>& rowIds, Tsid columnId) {
  std::string key;
  for (const auto& id : rowIds) {
    if (!key.empty()) key += '_';
    key += id.toString();
  }
  return key + "-" + columnId.toString();
}

// ---- building ----

Future<std::shared_ptr<DynamicTableDataView>> DynamicTableDataView::build(
    std::shared_ptr<DynamicTablesDataSource> source, DynamicDataViewDefinition d, bool startWatching) {
  auto view = std::make_shared<DynamicTableDataView>(source);
  view->id = d.id;
  view->columnIds = ds::withoutDuplicates(d.columnIds);
  view->createdByArtifactCoordinateId = d.createdByArtifactCoordinateId;
  view->filterByCreatedByArtifactCoordinateId = d.filterByCreatedByArtifactCoordinateId;
  view->name = d.name;
  view->ownerId = d.ownerId;
  view->transient = d.transient;
  view->filter = d.filter;
  view->readOnly = d.readOnly;
  view->isExported = d.isExported;
  view->isExportedByModule = d.isExportedByModule;
  view->cloneMetadata = d.cloneMetadata;
  auto graph = co_await source->getGraphByColumnIdsAndRelationIds(view->columnIds, !d.relationIds, d.relationIds);
  if (d.relationIds) {
    view->relationIds_ = *d.relationIds;
  } else {
    for (const auto& r : graph->getAllEdgeData()) view->relationIds_.push_back(r.id);
  }
  view->graph_ = graph;
  co_await view->resetDataView();
  auto tables = graph->vertices();
  view->readOnly = d.readOnly || ds::BaseDataSource::readOnlyStatus(tables, view->columnIds).has_value();
  view->assertValid();
  if (startWatching) view->initWatchingChanges();
  co_return view;
}

Future<void> DynamicTableDataView::resetDataView() {
  auto self = this->self();
  auto tables = graph_->vertices();
  if (tables.empty()) throw ds::InvalidDataViewException("DataView with id '" + id.toDecimal() + "' is not valid.");
  auto relations = graph_->getAllEdgeData();
  rootTableId_ = ds::BaseDataSource::findRootTable(tables, relations);
  joins_ = co_await source_->services().tables->getTableJoins(rootTableId_, relationIds_);
  if (auto service = self->virtualColumnService(); service && !self->transient)
    self->virtualColumns_ = co_await service->getVirtualColumnsByDataViewId(self->id);
  co_await self->resetColumns();
  // A virtual column of a table the view no longer joins is still the view's.
  for (const auto& c : self->virtualColumns_)
    if (std::none_of(self->allColumns.begin(), self->allColumns.end(), [&](const auto& a) { return a->id == c->id; }))
      self->allColumns.push_back(c);
  if (self->sourceSubscription_) self->watchVirtualColumns();
  keyColumns_.clear();
  for (const auto& t : tables)
    for (const auto& c : getPrimaryKeyColumns(t->id())) keyColumns_.push_back(c);
  ++keyColumnsGeneration_;
  valid_ = DynamicTablesDataSource::isDataViewValid(*graph_, columnIds, relationIds_);
  resetRows();
}

void DynamicTableDataView::assertValid() {
  if (valid_) return;
  notify(std::make_shared<ds::InvalidDataViewStateEvent>());
  throw ds::InvalidDataViewException("DataView with id '" + id.toDecimal() + "' is not valid.");
}

std::vector<DataSourceColumnPtr> DynamicTableDataView::getPrimaryKeyColumns(Tsid tableId) const {
  std::vector<DataSourceColumnPtr> system;
  for (const auto& c : allColumns) {
    if (c->tableId != tableId || !c->isSystem) continue;
    if (c->name == "id") return {c};
    system.push_back(c);
  }
  return system;
}

bool DynamicTableDataView::operator==(const DynamicTableDataView& other) const {
  const bool sameFilter = (!filter && !other.filter) || (filter && other.filter && filter->toJson() == other.filter->toJson());
  return id == other.id && name == other.name && rootTableId_ == other.rootTableId_ && columnIds == other.columnIds &&
         sameFilter && filterByCreatedByArtifactCoordinateId == other.filterByCreatedByArtifactCoordinateId &&
         isExported == other.isExported && isExportedByModule == other.isExportedByModule &&
         ownerId == other.ownerId && readOnly == other.readOnly;
}

Future<std::vector<ds::DataSourceTablePtr>> DynamicTableDataView::tablesSchema() {
  auto tables = graph_->vertices();
  if (virtualColumns_.empty()) return Future<std::vector<ds::DataSourceTablePtr>>::value(std::move(tables));
  for (auto& t : tables) {
    std::vector<ds::VirtualDataSourceColumnPtr> own;
    for (const auto& c : virtualColumns_)
      if (c->tableId == t->id()) own.push_back(c);
    if (!own.empty()) t = std::make_shared<ds::TableWithVirtualColumns>(t, std::move(own));
  }
  return Future<std::vector<ds::DataSourceTablePtr>>::value(std::move(tables));
}

Future<std::shared_ptr<ds::TableGraph>> DynamicTableDataView::schemaGraph() {
  return Future<std::shared_ptr<ds::TableGraph>>::value(graph_);
}

Future<std::vector<ds::DataSourceRelation>> DynamicTableDataView::relationsSchema() {
  auto relations = co_await source_->schemaRelations();
  std::vector<ds::DataSourceRelation> out;
  for (auto& r : relations)
    if (std::find(relationIds_.begin(), relationIds_.end(), r.id) != relationIds_.end()) out.push_back(std::move(r));
  co_return out;
}

Future<std::vector<ds::FlatDataViewColumn>> DynamicTableDataView::getFlatColumns() {
  return source_->getFlatColumns(rootTableId_, columnIds);
}

std::shared_ptr<ds::BaseFilterExpressionBuilder> DynamicTableDataView::getFilterExpressionBuilder() {
  return std::make_shared<DynamicFilterExpressionBuilder>(source_->services().tables->repository(),
                                                          source_->services().options);
}

Future<std::optional<Tsid>> DynamicTableDataView::getArtifactCoordinateId() {
  if (!source_->viewStore()) return Future<std::optional<Tsid>>::value(std::nullopt);
  return source_->viewStore()->getDynamicTableDataViewCoordinateIdById(id);
}

// ---- filters ----

Future<ds::FilterExpressionPtr> DynamicTableDataView::resolvedFilter(bool includeArtifactCoordinateIdFilter) {
  return Future<ds::FilterExpressionPtr>::value(includeArtifactCoordinateIdFilter ? limitedFilter(filter) : filter);
}

ds::FilterExpressionPtr DynamicTableDataView::limitedFilter(ds::FilterExpressionPtr base) {
  if (!filterByCreatedByArtifactCoordinateId) return base;
  auto builder = getFilterExpressionBuilder();
  for (const auto& c : allColumns) {
    if (c->tableId != rootTableId_ || !ds::isCreatedByArtifactCoordinateIdColumn(*c)) continue;
    ds::FilterExpressionPtr mine =
        builder->equals(c->id, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(createdByArtifactCoordinateId)),
                        true);
    if (!base) return mine;
    return builder->and_({base, mine}, true);
  }
  return base;
}

ds::FilterExpressionPtr DynamicTableDataView::bothFilters(ds::FilterExpressionPtr a, ds::FilterExpressionPtr b) {
  if (a && b) return getFilterExpressionBuilder()->and_({a, b});
  return a ? a : b;
}

std::vector<ds::ConditionalFilterExpressionPtr> DynamicTableDataView::getFlatConditionalFilterExpression() const {
  if (!filter) return {};
  ds::FlattenFilterExpressionVisitor flatten;
  std::vector<ds::ConditionalFilterExpressionPtr> out;
  for (auto& c : filter->accept(flatten))
    if (!c->isSystem()) out.push_back(std::move(c));
  return out;
}

Future<std::vector<ds::DisplayableConditionalFilterPtr>> DynamicTableDataView::getDisplayableConditionalFilters() {
  // A stored view shows the lines of its stored filter, not unsaved changes.
  if (!transient && source_->viewStore()) return source_->getDisplayableFiltersForDataView(id);
  std::vector<ds::DisplayableConditionalFilterPtr> out;
  for (auto& c : getFlatConditionalFilterExpression()) {
    auto d = std::make_shared<ds::DisplayableConditionalFilter>();
    d->filter = std::move(c);
    d->isEditable = true;
    out.push_back(std::move(d));
  }
  return Future<std::vector<ds::DisplayableConditionalFilterPtr>>::value(std::move(out));
}

Future<std::optional<SqlCondition>> DynamicTableDataView::whereFor(ds::FilterExpressionPtr f) {
  return optionalFilterSql(std::move(f), allColumns, source_->services().options);
}

Future<std::optional<SqlCondition>> DynamicTableDataView::whereFor(ds::FilterExpressionPtr f,
                                                                  std::vector<DataSourceColumnPtr> more) {
  if (more.empty()) return whereFor(std::move(f));
  auto columns = allColumns;
  for (auto& c : more) columns.push_back(std::move(c));
  return optionalFilterSql(std::move(f), std::move(columns), source_->services().options);
}

Future<DynamicTableDataView::FilterReach> DynamicTableDataView::reachFilterColumns(Tsid root,
                                                                                   std::vector<JoinNode> nodes,
                                                                                   ds::FilterExpressionPtr f) {
  auto self = this->self();
  FilterReach reach{std::move(nodes), {}, false};
  if (!f) co_return reach;
  ds::ExtractColumnIdsFilterExpressionVisitor ids;
  std::vector<Tsid> missing;
  std::optional<std::vector<DataSourceColumnPtr>> junctions;
  auto among = [](const std::vector<DataSourceColumnPtr>& columns, Tsid id) {
    return std::any_of(columns.begin(), columns.end(), [&](const DataSourceColumnPtr& c) { return c->id == id; });
  };
  for (Tsid id : f->accept(ids)) {
    bool known = among(self->allColumns, id);
    // The junction tables' linking columns are the view's own too (the graph reads filter on them).
    if (!known) {
      if (!junctions) junctions = self->junctionColumns();
      known = among(*junctions, id);
    }
    if (!known && std::find(missing.begin(), missing.end(), id) == missing.end()) missing.push_back(id);
  }
  if (missing.empty()) co_return reach;
  std::vector<Tsid> reached{root};
  auto note = [&reached](Tsid t) {
    if (std::find(reached.begin(), reached.end(), t) == reached.end()) reached.push_back(t);
  };
  for (const auto& top : reach.nodes)
    for (const auto& n : top.getAllNodes()) {
      note(n.sourceTable);
      note(n.targetTable);
    }
  // Only columns of tables the query reaches go into the SQL; a condition on any other (a table no relation
  // reaches, a column the schema no longer holds) is left to the SQL builder, which matches no row on it.
  std::vector<DataSourceColumnPtr> found;
  std::vector<Tsid> tables;
  const auto cached = co_await self->source_->cachedAllTables();
  for (const auto& t : cached)
    for (const auto& c : t->columns()) {
      if (std::find(missing.begin(), missing.end(), c->id) == missing.end()) continue;
      found.push_back(c);
      if (std::find(reached.begin(), reached.end(), c->tableId) == reached.end() &&
          std::find(tables.begin(), tables.end(), c->tableId) == tables.end())
        tables.push_back(c->tableId);
    }
  std::vector<Tsid> joined = reached;
  for (Tsid table : tables) {
    auto paths = co_await self->source_->findNearestPathsToOneOfSelectedTables(reached, table);
    if (!paths || paths->empty()) continue;
    joined.push_back(table);
    std::vector<Tsid> relationIds;
    for (const auto& p : *paths)
      for (const auto& r : p.relations())
        if (std::find(relationIds.begin(), relationIds.end(), r.id) == relationIds.end()) relationIds.push_back(r.id);
    auto joins = co_await self->source_->cachedTableJoins(paths->front().tableId, std::move(relationIds));
    for (auto& n : joins.nodes)
      if (std::find(reach.nodes.begin(), reach.nodes.end(), n) == reach.nodes.end()) {
        reach.nodes.push_back(std::move(n));
        reach.widened = true;
      }
  }
  for (auto& c : found)
    if (std::find(joined.begin(), joined.end(), c->tableId) != joined.end()) reach.columns.push_back(std::move(c));
  co_return reach;
}

Future<std::vector<persistence::DynamicTableRow>> DynamicTableDataView::selectTableRows(Tsid table,
                                                                                        ds::FilterExpressionPtr f,
                                                                                        bool junctions) {
  auto self = this->self();
  // Only the table's own columns are selected and its rows taken once each, so the other tables are joined only
  // when the filter reads their columns: joining sibling tables for nothing multiplies their rows together.
  std::vector<JoinNode> nodes;
  if (!self->filterStaysIn(table, f)) nodes = (co_await self->getJoinNodesFromATable(table)).nodes;
  auto reach = co_await self->reachFilterColumns(table, std::move(nodes), f);
  // No conditional operator in the awaited operand: g++ 12 released a temporary of one twice here.
  Future<std::optional<SqlCondition>> condition;
  if (junctions) condition = self->graphWhereFor(std::move(f), std::move(reach.columns));
  else condition = self->whereFor(std::move(f), std::move(reach.columns));
  auto where = co_await std::move(condition);
  co_return co_await self->source_->services().rows->selectRows(table, std::move(where), std::move(reach.nodes),
                                                                std::vector<Tsid>(1, table));
}

bool DynamicTableDataView::filterStaysIn(Tsid table, const ds::FilterExpressionPtr& f) const {
  if (!f) return true;
  ds::ExtractColumnIdsFilterExpressionVisitor ids;
  auto junctions = junctionColumns();
  for (Tsid id : f->accept(ids)) {
    auto owns = [&](const DataSourceColumnPtr& c) { return c->id == id && c->tableId == table && !c->isVirtual; };
    // A column not known here, or a computed one, may read other tables: keep the whole join then.
    if (std::none_of(allColumns.begin(), allColumns.end(), owns) &&
        std::none_of(junctions.begin(), junctions.end(), owns))
      return false;
  }
  return true;
}

Future<void> DynamicTableDataView::store() {
  auto self = this->self();
  if (self->transient || !self->source_->viewStore()) co_return;
  // What the source kept of the stored filter is read again after this write, whether it succeeds or not.
  self->source_->forgetStoredFilters(self->id);
  std::exception_ptr failure;
  try {
    auto writing = self->source_->viewStore()->updateDynamicDataView(*self);
    co_await writing;
  } catch (...) {
    failure = std::current_exception();
  }
  self->source_->forgetStoredFilters(self->id);
  if (failure) std::rethrow_exception(failure);
}

Future<void> DynamicTableDataView::setFilter(ds::FilterExpressionPtr newFilter) {
  auto self = this->self();
  std::function<Future<void>()> body = [self, newFilter]() -> Future<void> {
    ds::FilterExpressionPtr old = self->filter;
    std::weak_ptr<DynamicTableDataView> weak = self;
    std::function<Future<std::optional<Tsid>>()> coordinate = [weak]() -> Future<std::optional<Tsid>> {
      auto v = weak.lock();
      if (!v) return Future<std::optional<Tsid>>::value(std::nullopt);
      return v->getArtifactCoordinateId();
    };
    // The references of the filter's formulas and the stored filter change together or not at all.
    std::function<Future<void>()> change = [self, newFilter, old, coordinate]() -> Future<void> {
      co_await ds::runFilterReferenceLifecycle(newFilter, old, self->transient, coordinate);
      self->filter = newFilter;
      co_await self->store();
    };
    try {
      if (self->transient || !self->source_->viewStore()) co_await change();
      else co_await self->source_->viewStore()->inTransaction<void>(change);
    } catch (...) {
      self->filter = old;
      throw;
    }
    self->resetRows();
    self->restartFilterWatcher();
    self->notify(viewUpdated(ds::OtherField(ds::DataViewFieldKind::filter)));
  };
  return viewLock_.synchronized(std::move(body));
}

Future<void> DynamicTableDataView::setName(std::string newName) {
  auto self = this->self();
  std::function<Future<void>()> body = [self, newName]() -> Future<void> {
    self->name = newName;
    co_await self->store();
    self->notify(viewUpdated(ds::NameField()));
  };
  return viewLock_.synchronized(std::move(body));
}

// Another holder changed the stored view: take its definition, or learn that it is gone.
Future<void> DynamicTableDataView::reloadStoredView() {
  auto self = this->self();
  if (!self->source_->viewStore()) co_return;
  auto stored = co_await self->source_->viewStore()->getDynamicTableDataView(self->id);
  if (!stored) {
    self->valid_ = false;
    self->notify(std::make_shared<ds::InvalidDataViewStateEvent>());
    co_return;
  }
  const auto oldColumns = self->columnIds;
  const auto oldRelations = self->relationIds_;
  const auto oldName = self->name;
  const auto oldFilter = self->filter;
  const bool oldExported = self->isExported;
  const auto oldExportedBy = self->isExportedByModule;
  auto columns = ds::withoutDuplicates(stored->columnIds);
  auto graph =
      co_await self->source_->getGraphByColumnIdsAndRelationIds(columns, !stored->relationIds, stored->relationIds);
  self->columnIds = std::move(columns);
  if (stored->relationIds) {
    self->relationIds_ = *stored->relationIds;
  } else {
    self->relationIds_.clear();
    for (const auto& r : graph->getAllEdgeData()) self->relationIds_.push_back(r.id);
  }
  const bool sameColumns = self->columnIds == oldColumns;
  const bool sameRelations = self->relationIds_ == oldRelations;
  // The same columns over the same relations give the same graph, joins and validity: only the rows are forgotten.
  if (!sameColumns || !sameRelations) {
    self->graph_ = graph;
    co_await self->resetDataView();
    if (!self->valid_) {
      self->notify(std::make_shared<ds::InvalidDataViewStateEvent>());
      co_return;
    }
  }
  // The rest is taken at once with the event that tells it.
  const bool sameFilter = (!stored->filter && !oldFilter) ||
                          (stored->filter && oldFilter && stored->filter->toJson() == oldFilter->toJson());
  self->name = stored->name;
  // An equal filter keeps its object: holders compare the one they were given.
  if (!sameFilter) self->filter = stored->filter;
  self->isExported = stored->isExported;
  self->isExportedByModule = stored->isExportedByModule;
  std::set<ds::DataViewField> changed;
  if (self->name != oldName) changed.insert(ds::NameField());
  if (!sameColumns) changed.insert(ds::ColumnsField());
  if (!sameFilter) changed.insert(ds::OtherField(ds::DataViewFieldKind::filter));
  if (!sameRelations || self->isExported != oldExported || self->isExportedByModule != oldExportedBy)
    changed.insert(ds::OtherField(ds::DataViewFieldKind::other));
  // A stored row equal to the view is most often the view's own write coming back: its rows stay, since the
  // document's bound cells hold them.
  if (changed.empty()) co_return;
  self->resetRows();
  if (!sameFilter) self->restartFilterWatcher();
  self->notify(std::make_shared<ds::DataViewUpdatedDataViewEvent>(std::move(changed)));
}

Future<void> DynamicTableDataView::setColumns(std::vector<Tsid> ids) {
  auto self = this->self();
  std::function<Future<void>()> body = [self, ids]() -> Future<void> {
    auto columns = ds::withoutDuplicates(ids);
    auto graph = co_await self->source_->getGraphByColumnIdsAndRelationIds(columns, true);
    std::vector<Tsid> relations;
    for (const auto& r : graph->getAllEdgeData()) relations.push_back(r.id);
    // Checked before anything changes: columns that make no view leave the view as it was, valid and stored.
    if (!DynamicTablesDataSource::isDataViewValid(*graph, columns, relations))
      throw ds::InvalidDataViewException("The columns do not make a valid data view " + self->id.toDecimal());
    self->columnIds = std::move(columns);
    self->relationIds_ = std::move(relations);
    self->graph_ = graph;
    co_await self->resetDataView();
    self->assertValid();
    co_await self->store();
    self->notify(viewUpdated(ds::ColumnsField()));
  };
  return viewLock_.synchronized(std::move(body));
}

// ---- fetching ----

Future<std::vector<DynamicDataViewTabularRowPtr>> DynamicTableDataView::fetchPlainRows(ds::FilterExpressionPtr filterToAdd,
                                                                                    bool useDataViewFilter) {
  auto self = this->self();
  self->assertValid();
  if (useDataViewFilter) filterToAdd = self->bothFilters(self->limitedFilter(self->filter), std::move(filterToAdd));
  auto reach = co_await self->reachFilterColumns(self->rootTableId_, self->joins_.nodes, filterToAdd);
  auto where = co_await self->whereFor(std::move(filterToAdd), std::move(reach.columns));
  std::optional<std::vector<Tsid>> selected;
  if (reach.widened) {
    // Tables joined only for the filter give no values, and a row joined to several of their rows comes once.
    std::vector<Tsid> own{self->rootTableId_};
    for (const auto& top : self->joins_.nodes)
      for (const auto& n : top.getAllNodes())
        for (Tsid t : {n.sourceTable, n.targetTable})
          if (std::find(own.begin(), own.end(), t) == own.end()) own.push_back(t);
    selected = std::move(own);
  }
  auto rows = co_await self->source_->services().rows->selectRows(self->rootTableId_, std::move(where),
                                                                  std::move(reach.nodes), std::move(selected));
  self->keepSelectedColumns(rows);
  std::vector<DynamicDataViewTabularRowPtr> out;
  out.reserve(rows.size());
  std::weak_ptr<DynamicTableDataView> weak = self;
  std::unordered_set<std::string> seen;
  for (auto& r : rows) {
    auto row = std::make_shared<DynamicDataViewTabularRow>(weak, std::move(r.values));
    // The same keys in every table of the view: the same values, as only the view's tables are selected.
    if (reach.widened && !seen.insert(row->rowId()).second) continue;
    out.push_back(std::move(row));
  }
  co_return out;
}

// The row caches hold only what the view shows and the keys that name its rows; a row written back names only the
// columns it holds, so the others stay as stored.
void DynamicTableDataView::keepSelectedColumns(std::vector<persistence::DynamicTableRow>& rows) const {
  std::unordered_set<Tsid> kept(columnIds.begin(), columnIds.end());
  for (const auto& c : allColumns) {
    if (!c->isSystem || c->name == "created_by_artifact_coordinate_id") continue;
    // A relation's key column is named by its own id here, not "..._id": it is told by its kind.
    const bool key = c->name == "id" || c->name.ends_with("_id") ||
                     c->dynamicColumnType() == std::optional<persistence::DynamicColumnType>(persistence::DynamicColumnType::tsid);
    if (key) kept.insert(c->id);
  }
  for (const auto& c : junctionColumns()) kept.insert(c->id);
  for (auto& row : rows)
    for (auto& [table, values] : row.values)
      for (auto it = values.begin(); it != values.end();) it = kept.count(it->first) ? std::next(it) : values.erase(it);
}

Future<std::vector<DynamicDataViewTabularRowPtr>> DynamicTableDataView::fetchRows(ds::FilterExpressionPtr filterToAdd,
                                                                               bool useDataViewFilter) {
  auto self = this->self();
  const bool wholeSelection = !filterToAdd && useDataViewFilter;
  auto rows = co_await self->fetchPlainRows(std::move(filterToAdd), useDataViewFilter);
  if (self->virtualColumns_.empty()) co_return rows;
  if (wholeSelection) {
    // These rows are the selection the formulas read: the i-th result is the i-th row's. Made now, they all take
    // their results at once.
    auto selection = std::make_shared<std::vector<DynamicDataViewTabularRowPtr>>(std::move(rows));
    auto results = co_await self->resolveVirtualColumns(selection, false, true);
    rows = std::move(*selection);
    for (std::size_t i = 0; i < rows.size(); ++i)
      rows[i]->fillVirtualValues([&](VirtualValues& values) { takeInOrderValues(results, i, values); });
    co_return rows;
  }
  auto results = co_await self->resolveVirtualColumns();
  for (auto& r : rows) r->setVirtualValues(self->virtualValuesOf(*r, results));
  co_return rows;
}

namespace {

Future<std::vector<ds::DataViewTabularRowPtr>> asTabularRows(Future<std::vector<DynamicDataViewTabularRowPtr>> read) {
  auto rows = co_await std::move(read);
  co_return std::vector<ds::DataViewTabularRowPtr>(rows.begin(), rows.end());
}

}  // namespace

Future<std::vector<ds::DataViewTabularRowPtr>> DynamicTableDataView::fetchFilteredTabularRows(
    ds::FilterExpressionPtr filterToAdd) {
  return asTabularRows(fetchRows(std::move(filterToAdd), true));
}

Future<std::vector<ds::DataViewTabularRowPtr>> DynamicTableDataView::fetchTabularRows(ds::FilterExpressionPtr f) {
  // Only the given filter, but a view limited to its creating artifact keeps that limit.
  return asTabularRows(fetchRows(bothFilters(limitedFilter(nullptr), std::move(f)), false));
}

Future<std::vector<ds::DataViewTabularRowPtr>> DynamicTableDataView::getTabularRows() {
  auto self = this->self();
  while (!self->tabularRows_) {
    const auto generation = self->rowsGeneration_;
    auto rows = co_await self->fetchRows(nullptr);
    // Forgotten meanwhile (a new filter, a formula of the filter changed): what was read may no longer pass.
    if (generation != self->rowsGeneration_) {
      if (self->closed_) co_return std::vector<ds::DataViewTabularRowPtr>(rows.begin(), rows.end());
      continue;
    }
    // Filled by another reader meanwhile: that cache holds the rows handed out.
    if (!self->tabularRows_) self->tabularRows_ = std::move(rows);
  }
  co_return std::vector<ds::DataViewTabularRowPtr>(self->tabularRows_->begin(), self->tabularRows_->end());
}

Future<std::vector<DynamicDataViewTableRowPtr>> DynamicTableDataView::fetchTableDataRows(Tsid tableId) {
  auto self = this->self();
  self->assertValid();
  auto rows = co_await self->selectTableRows(tableId, self->limitedFilter(self->filter), false);
  auto out = self->tableRowsOf(tableId, std::move(rows));
  if (!out.empty() && self->hasVirtualColumnsOf(tableId)) co_await self->enrichTableRows(out);
  co_return out;
}

std::vector<DynamicDataViewTableRowPtr> DynamicTableDataView::tableRowsOf(Tsid tableId,
                                                                          std::vector<persistence::DynamicTableRow> rows) {
  std::vector<DynamicDataViewTableRowPtr> out;
  std::set<std::string> seen;
  std::weak_ptr<DynamicTableDataView> weak = self();
  for (auto& r : rows) {
    auto values = r.readTable(tableId);
    if (!values) continue;
    auto row = std::make_shared<DynamicDataViewTableRow>(tableId, std::move(*values), weak, false);
    if (seen.insert(row->rowId()).second) out.push_back(std::move(row));
  }
  return out;
}

Future<void> DynamicTableDataView::enrichTableRows(std::vector<DynamicDataViewTableRowPtr> rows) {
  auto self = this->self();
  auto results = co_await self->resolveVirtualColumns();
  for (const auto& r : rows) r->setVirtualValues(self->virtualValuesOf(*r, results));
}

Future<std::vector<ds::DataViewTableRowPtr>> DynamicTableDataView::getTableData(Tsid tableId) {
  auto self = this->self();
  while (!self->tableRowsByTable_ || !self->tableRowsByTable_->count(tableId)) {
    const auto generation = self->rowsGeneration_;
    auto rows = co_await self->fetchTableDataRows(tableId);
    if (generation != self->rowsGeneration_) {
      if (self->closed_) co_return std::vector<ds::DataViewTableRowPtr>(rows.begin(), rows.end());
      continue;
    }
    co_await self->detectTableDataRowsChange(tableId, std::move(rows));
  }
  const auto& cached = self->tableRowsByTable_->at(tableId);
  co_return std::vector<ds::DataViewTableRowPtr>(cached.begin(), cached.end());
}

Future<ds::DataViewTableRowPtr> DynamicTableDataView::getTableDataRowByIndex(Tsid tableId, std::int64_t index,
                                                                           bool enrichWithVirtualColumns) {
  auto self = this->self();
  if (index < 0) co_return nullptr;
  auto joins = co_await self->source_->cachedTableJoins(tableId, self->relationIds_);
  const auto f = self->limitedFilter(self->filter);
  auto reach = co_await self->reachFilterColumns(tableId, joins.nodes, f);
  DynamicDataViewTableRowPtr out;
  if (reach.widened) {
    // Joined to a table outside the view for the filter, a row would come once for each row of that table it
    // meets: the position counts each of the table's rows once, as its rows are listed.
    auto rows = self->tableRowsOf(tableId, co_await self->selectTableRows(tableId, f, false));
    if (static_cast<std::size_t>(index) >= rows.size()) co_return nullptr;
    out = rows[static_cast<std::size_t>(index)];
  } else {
    auto where = co_await self->whereFor(f, std::move(reach.columns));
    std::vector<Tsid> only(1, tableId);
    auto row = co_await self->source_->services().rows->selectRowByIndex(tableId, index, joins.nodes,
                                                                         std::move(where), only);
    if (!row) co_return nullptr;
    auto values = row->readTable(tableId);
    if (!values) co_return nullptr;
    out = std::make_shared<DynamicDataViewTableRow>(tableId, std::move(*values), self, false);
  }
  if (enrichWithVirtualColumns && !self->virtualColumns_.empty())
    co_await self->enrichTableRows(std::vector<DynamicDataViewTableRowPtr>(1, out));
  co_return out;
}

Future<std::vector<ds::CellValue>> DynamicTableDataView::fetchColumnValues(Tsid columnId, ds::FilterExpressionPtr f) {
  auto self = this->self();
  const bool known = std::any_of(self->allColumns.begin(), self->allColumns.end(),
                                 [&](const DataSourceColumnPtr& c) { return c->id == columnId; });
  if (!known) throw std::invalid_argument("Column with id " + columnId.toDecimal() + " not found in DataView");
  const auto column = self->getColumn(columnId);
  const bool formulaColumn = ds::findVirtualColumn(*self, columnId) != nullptr;
  if (const auto* selection = self->formulaSelection(); selection && !f && !formulaColumn) {
    // A formula of the view reading one of its columns: the selection it is evaluated over.
    std::vector<ds::CellValue> out;
    out.reserve(selection->size());
    StoredValueFinder find(column->tableId, columnId);
    for (const auto& r : *selection) {
      // Copied once, into the cell itself.
      if (const DynamicValue* value = find(r->values()))
        out.emplace_back(std::in_place_index<0>, *value);
      else
        out.emplace_back(std::in_place_index<0>);
    }
    co_return out;
  }
  if (formulaColumn) {
    // A formula column: each row's own result, in the rows' order.
    auto rows = co_await self->fetchRows(std::move(f), true);
    std::vector<ds::CellValue> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.emplace_back(r->virtualValue(columnId));
    co_return out;
  }
  auto both = self->bothFilters(self->limitedFilter(self->filter), f);
  auto reach = co_await self->reachFilterColumns(self->rootTableId_, self->joins_.nodes, both);
  if (reach.widened) {
    // A filter on a table outside the view: one value for each of the view's rows, not one for each row of that
    // table a row meets.
    auto rows = co_await self->fetchPlainRows(std::move(f), true);
    std::vector<ds::CellValue> out;
    out.reserve(rows.size());
    StoredValueFinder find(column->tableId, columnId);
    for (const auto& r : rows) {
      if (const DynamicValue* value = find(r->values()))
        out.emplace_back(std::in_place_index<0>, *value);
      else
        out.emplace_back(std::in_place_index<0>);
    }
    co_return out;
  }
  auto where = co_await self->whereFor(std::move(both), std::move(reach.columns));
  auto values = co_await self->source_->services().rows->selectColumnValues(self->rootTableId_, columnId,
                                                                            self->joins_.nodes, std::move(where));
  std::vector<ds::CellValue> out;
  out.reserve(values.size());
  for (auto& v : values) out.emplace_back(std::move(v));
  co_return out;
}

// ---- rows ----

persistence::DynamicTableRow DynamicTableDataView::toTableRow(const DynamicTableValues& values) const {
  persistence::DynamicPrimaryKeys keys;
  for (const auto& c : keyColumns_) {
    auto table = values.find(c->tableId);
    if (table == values.end()) continue;
    auto v = table->second.find(c->id);
    if (v != table->second.end() && v->second.is<Tsid>()) keys[c->tableId][c->id] = v->second.get<Tsid>();
  }
  return persistence::DynamicTableRow(values, createdByArtifactCoordinateId, std::move(keys));
}

Future<ds::DataViewTabularRowPtr> DynamicTableDataView::createTabularRow(std::optional<std::string> rowId,
                                                                        std::optional<bool> autoSave) {
  auto self = this->self();
  if (self->readOnly) throw ds::DataSourceStateError("The data view is read only");
  // A row made under a given id (a deleted record made again) takes its keys from it; the others get new ones.
  std::map<Tsid, nlohmann::json> given;
  if (rowId) {
    try {
      given = ds::DynamicDataViewRowId::fromJsonString(*rowId).idByColumn;
    } catch (const std::exception&) {
      // An id of another form (a derived view's) names no keys here.
    }
  }
  DynamicTableValues values;
  for (const auto& table : self->joins_.participantTablesIds) {
    DynamicColumnValues row;
    for (const auto& c : self->getPrimaryKeyColumns(table)) {
      if (c->name != "id") continue;
      auto kept = given.find(c->id);
      if (kept != given.end() && kept->second.is_string()) {
        const std::string& digits = kept->second.get_ref<const std::string&>();
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
          row[c->id] = DynamicValue(Tsid(std::stoll(digits)));
          continue;
        }
      }
      row[c->id] = DynamicValue(co_await self->source_->services().newId());
    }
    values[table] = std::move(row);
  }
  auto row = std::make_shared<DynamicDataViewTabularRow>(self, std::move(values), autoSave.value_or(true), true);
  co_return row;
}

Future<ds::DataViewTableRowPtr> DynamicTableDataView::createTableDataRow(Tsid tableId) {
  auto self = this->self();
  if (self->readOnly) throw ds::DataSourceStateError("The data view is read only");
  // Every column of the table the view shows starts empty, its id made anew; a table it shows none of has no row.
  DynamicColumnValues values;
  bool any = false;
  for (const auto& c : self->allColumns) {
    if (c->tableId != tableId) continue;
    any = true;
    if (!c->isSystem) {
      values[c->id] = DynamicValue();
    } else if (c->name == "id") {
      values[c->id] = DynamicValue(co_await self->source_->services().newId());
    }
  }
  if (!any) throw ds::DataSourceArgumentError("No columns found for table " + tableId.toDecimal());
  auto row = std::make_shared<DynamicDataViewTableRow>(tableId, std::move(values), self, true);
  self->pendingTableRows_.push_back(row);
  co_return row;
}

void DynamicTableDataView::forgetPendingTabularRow(const DynamicDataViewTabularRow* row) {
  std::erase_if(pendingTabularRows_, [row](const auto& p) { return p.get() == row; });
}

void DynamicTableDataView::forgetPendingTableRow(const DynamicDataViewTableRow* row) {
  std::erase_if(pendingTableRows_, [row](const auto& p) { return p.get() == row; });
}

Future<void> DynamicTableDataView::save(ds::DataViewTabularRowPtr row) {
  try {
    assertValid();
  } catch (...) {
    return Future<void>::error(std::current_exception());
  }
  // Another kind of row (or none) is not written by this view: saying it was would lose the caller's values.
  if (!std::dynamic_pointer_cast<DynamicDataViewTabularRow>(row))
    return Future<void>::failWith(ds::DataSourceArgumentError("DataViewRow is not a DynamicDataViewRowMixin"));
  return row->save();
}

Future<void> DynamicTableDataView::remove(std::string rowId) {
  auto self = this->self();
  auto wanted = ds::DynamicDataViewRowId::fromJsonString(rowId);
  auto rows = co_await self->getTabularRows();
  for (const auto& r : rows)
    if (r->internalRowId() == wanted) co_return co_await r->remove();
  // A row the view does not hold (deleted meanwhile, another view's) leaves nothing to do.
}

// ---- changes ----

void DynamicTableDataView::notify(ds::DataViewEventPtr event) {
  if (!events_.isClosed() && events_.hasListener()) events_.add(std::move(event));
}

void DynamicTableDataView::resetRows() {
  ++rowsGeneration_;
  resetGraphRows();
  tabularRows_.reset();
  tableRowsByTable_.reset();
  pendingTabularRows_.clear();
  pendingTableRows_.clear();
}

void DynamicTableDataView::initWatchingChanges() {
  if (sourceSubscription_ || closed_) return;
  viewLog().info("Init Sync Events Subscription in DataView " + id.toDecimal());
  // Outside whatever transaction or broker scope the watching started in.
  if (!watchZone_) watchZone_ = std::make_shared<const platform::async::Zone>(platform::async::Zone::root(),
                                                                               platform::async::Zone::Values{}, nullptr);
  std::weak_ptr<DynamicTableDataView> weak = self();
  sourceSubscription_ = source_->watch().listen([weak](ds::DataSourceEventPtr event) {
    if (auto view = weak.lock()) {
      ++view->sourceNotices_;
      platform::async::Zone::Enter detached(view->watchZone_);
      view->handleDataSourceEvent(std::move(event)).ignore();
    }
  });
  watchVirtualColumns();
  restartFilterWatcher();
}

void DynamicTableDataView::restartFilterWatcher() {
  if (closed_) return;
  if (!filterWatcher_) {
    std::weak_ptr<DynamicTableDataView> weak = self();
    filterWatcher_ = ds::FilterValueWatcher::create([weak] {
      if (auto v = weak.lock()) v->onFilterValuesChanged();
    });
  }
  filterWatchFirstResults_ = ds::FilterValueWatcher::startingCalls(filter);
  filterWatcher_->watch(filter).ignore();
}

void DynamicTableDataView::onFilterValuesChanged() {
  if (closed_) return;
  if (filterWatchFirstResults_ > 0) {
    --filterWatchFirstResults_;
    return;
  }
  viewLog().info("Filter values changed for DataView " + id.toDecimal());
  resetRows();
  notify(viewUpdated(ds::OtherField(ds::DataViewFieldKind::filter)));
}

Future<void> DynamicTableDataView::handleDataSourceEvent(ds::DataSourceEventPtr event) {
  auto self = this->self();
  if (self->closed_) return Future<void>::value();
  // A row of a table the view neither joins nor takes options from waits for nothing.
  if (auto rows = std::dynamic_pointer_cast<const ds::RowsUpdatedDataSourceEvent>(event)) {
    const auto& tables = self->joins_.participantTablesIds;
    if (std::find(tables.begin(), tables.end(), rows->tableId) == tables.end() &&
        !self->hasExternalMultipleOptionsToTable(rows->tableId))
      return Future<void>::value();
  }
  std::function<Future<void>()> body = [self, event]() { return self->dispatchDataSourceEvent(event); };
  return self->viewLock_.synchronized(std::move(body));
}

Future<void> DynamicTableDataView::dispatchDataSourceEvent(ds::DataSourceEventPtr event) {
  auto self = this->self();
  if (self->closed_) co_return;
  if (auto rows = std::dynamic_pointer_cast<const ds::RowsUpdatedDataSourceEvent>(event)) {
    co_await self->updateMultipleOptionColumnsForExternalMultipleOptions(rows->tableId);
    if (self->closed_) co_return;
    const auto& tables = self->joins_.participantTablesIds;
    if (std::find(tables.begin(), tables.end(), rows->tableId) == tables.end() &&
        !self->hasExternalMultipleOptionsToTable(rows->tableId))
      co_return;
    const bool tabular = self->tabularRows_.has_value() || !self->pendingTabularRows_.empty();
    const bool tableRows = self->tableRowsByTable_ && self->tableRowsByTable_->count(rows->tableId);
    if (self->graphRows_)
      for (auto& e : co_await self->detectGraphRowsChange(rows)) self->notify(e);
    if (!tabular && !tableRows && !self->events_.hasListener()) co_return;
    if (tabular) {
      auto events = co_await self->detectTabularRowChange(*rows);
      if (!events) events = co_await self->detectTabularRowsChange();
      for (auto& e : *events) self->notify(e);
    }
    if (tableRows) {
      auto events = co_await self->detectTableDataRowsChange(rows->tableId);
      for (auto& e : events) self->notify(e);
      co_return;
    }
    if (!tabular)
      self->notify(std::make_shared<ds::RowsUpdatedDataViewEvent>(operationOf(rows->action), std::nullopt));
  } else if (auto stored = std::dynamic_pointer_cast<const ds::DataViewUpdatedDataSourceEvent>(event)) {
    if (stored->dataViewId == self->id) co_await self->reloadStoredView();
  } else if (auto renamed = std::dynamic_pointer_cast<const ds::TableNameUpdatedDataSourceEvent>(event)) {
    // Every table's rename goes on, the view's own or not: its holders pick what concerns them.
    self->notify(std::make_shared<ds::TableNameUpdatedDataViewEvent>(renamed->tableId, renamed->name));
  } else if (auto column = std::dynamic_pointer_cast<const ds::ColumnNameUpdatedDataSourceEvent>(event)) {
    if (std::find(self->columnIds.begin(), self->columnIds.end(), column->columnId) == self->columnIds.end()) co_return;
    self->graph_ = co_await self->source_->getGraphByColumnIdsAndRelationIds(self->columnIds, false, self->relationIds_);
    co_await self->resetColumns();
    self->notify(viewUpdated(ds::ColumnsField()));
  } else if (std::dynamic_pointer_cast<const ds::ColumnsUpdatedDataSourceEvent>(event)) {
    auto graph = co_await self->source_->getGraphByColumnIdsAndRelationIds(self->columnIds, false, self->relationIds_);
    if (!DynamicTablesDataSource::isDataViewValid(*graph, self->columnIds, self->relationIds_) ||
        holdsDeletedTable(*graph, self->columnIds)) {
      self->valid_ = false;
      self->notify(std::make_shared<ds::InvalidDataViewStateEvent>());
      co_return;
    }
    self->valid_ = true;
    auto before = self->columns();
    self->graph_ = graph;
    co_await self->resetColumns();
    if (!ds::sameColumns(before, self->columns())) {
      self->notify(viewUpdated(ds::OtherField(ds::DataViewFieldKind::columns)));
      co_return;
    }
    // The same columns, but a database replaced as a whole may hold other values in them (another device's row
    // kept over this one's refused edit): each table's rows are compared again, as for a change naming no row.
    for (Tsid table : std::vector<Tsid>(self->joins_.participantTablesIds)) {
      if (self->closed_) co_return;
      co_await self->handleDataSourceEvent(
          std::make_shared<ds::RowsUpdatedDataSourceEvent>(TableUpdateAction::update, table, std::map<std::string, Tsid>{}));
    }
  } else if (auto mapping = std::dynamic_pointer_cast<const ds::MultipleOptionColumnMappingUpdatedDataSourceEvent>(event)) {
    if (std::find(self->columnIds.begin(), self->columnIds.end(), mapping->columnId) == self->columnIds.end()) co_return;
    self->graph_ = co_await self->source_->getGraphByColumnIdsAndRelationIds(self->columnIds, false, self->relationIds_);
    co_await self->resetColumns();
    self->resetRows();
    self->notify(viewUpdated(ds::OtherField(ds::DataViewFieldKind::columns)));
  } else if (auto options = std::dynamic_pointer_cast<const ds::MultipleOptionsUpdatedDataSourceEvent>(event)) {
    if (options->action != TableUpdateAction::update) co_return;
    bool mine = false;
    for (const auto& changed : options->columns)
      for (const auto& c : self->allColumns) mine = mine || (c->id == changed->id && isOptionColumn(*c));
    if (!mine) co_return;
    self->graph_ = co_await self->source_->getGraphByColumnIdsAndRelationIds(self->columnIds, false, self->relationIds_);
    co_await self->resetColumns();
    self->resetRows();
    self->notify(viewUpdated(ds::OtherField(ds::DataViewFieldKind::columns)));
  }
}

bool DynamicTableDataView::hasExternalMultipleOptionsToTable(Tsid tableId) const {
  return std::any_of(allColumns.begin(), allColumns.end(), [tableId](const DataSourceColumnPtr& c) {
    auto own = std::dynamic_pointer_cast<const DynamicDataSourceColumn>(c);
    return own && persistence::isAOption(own->columnType) && own->multipleOption &&
           own->multipleOption->targetTableId == tableId;
  });
}

Future<void> DynamicTableDataView::updateMultipleOptionColumnsForExternalMultipleOptions(Tsid tableId) {
  auto self = this->self();
  if (!self->hasExternalMultipleOptionsToTable(tableId)) co_return;
  std::map<Tsid, decltype(ds::DataSourceColumnType::options)> before;
  for (const auto& c : self->allColumns) before.emplace(c->id, c->type.options);
  // Columns are values shared with the data source, which lists the fed options again once for every view.
  self->graph_ = co_await self->source_->getGraphByColumnIdsAndRelationIds(self->columnIds, false, self->relationIds_);
  co_await self->resetColumns();
  bool changed = false;
  for (const auto& c : self->allColumns) {
    auto old = before.find(c->id);
    if (old != before.end() && old->second != c->type.options) changed = true;
  }
  if (changed) self->notify(viewUpdated(ds::OtherField(ds::DataViewFieldKind::columns)));
}

Future<std::vector<ds::DataViewEventPtr>> DynamicTableDataView::detectTabularRowsChange(
    std::optional<std::vector<DynamicDataViewTabularRowPtr>> newRows) {
  auto self = this->self();
  std::vector<DynamicDataViewTabularRowPtr> fresh;
  if (newRows) fresh = std::move(*newRows);
  else fresh = co_await self->fetchRows(nullptr);
  co_return self->reconcileTabularRows(std::move(fresh), {});
}

Future<std::optional<std::vector<ds::DataViewEventPtr>>> DynamicTableDataView::detectTabularRowChange(
    const ds::RowsUpdatedDataSourceEvent& event) {
  auto self = this->self();
  if (!self->tabularRows_ || !self->pendingTabularRows_.empty()) co_return std::nullopt;
  DataSourceColumnPtr key;
  for (const auto& c : self->keyColumns_)
    if (c->tableId == event.tableId && c->name == "id") key = c;
  if (!key) co_return std::nullopt;
  auto id = event.primaryKey.find(key->id.toDecimal());
  if (id == event.primaryKey.end()) co_return std::nullopt;
  // Only the rows that hold the changed row are read again and compared; the others' stored values cannot have
  // changed. Their formula results can (a formula may read every row): those are evaluated again afterwards, over
  // the rows the view then holds.
  auto builder = self->getFilterExpressionBuilder();
  auto fresh = co_await self->fetchPlainRows(
      builder->equals(key->id, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(id->second)), true), true);
  const DynamicValue wanted(id->second);
  const bool wantedNull = wanted == DynamicValue();
  std::function<bool(const DynamicDataViewTabularRow&)> holds =
      [wanted, wantedNull, find = StoredValueFinder(key->tableId, key->id)](const auto& row) mutable {
        const DynamicValue* value = find(row.values());
        return value ? *value == wanted : wantedNull;
      };
  auto events = self->reconcileTabularRows(std::move(fresh), holds, false);
  if (self->virtualColumns_.empty()) co_return events;
  std::set<std::string> announced;
  for (const auto& e : events)
    if (auto r = std::dynamic_pointer_cast<const ds::RowsUpdatedDataViewEvent>(e); r && r->rowId) announced.insert(*r->rowId);
  auto results = co_await self->refreshCachedResults(std::move(announced));
  // Updates first: the rows whose values changed, then those whose results alone did.
  auto firstOther = std::find_if(events.begin(), events.end(), [](const auto& e) {
    auto r = std::dynamic_pointer_cast<const ds::RowsUpdatedDataViewEvent>(e);
    return !r || r->operationType != ds::DataViewOperationType::update;
  });
  events.insert(firstOther, results.begin(), results.end());
  co_return events;
}

std::vector<ds::DataViewEventPtr> DynamicTableDataView::reconcileTabularRows(
    std::vector<DynamicDataViewTabularRowPtr> fresh,
    const std::function<bool(const DynamicDataViewTabularRow&)>& inScope, bool withResults) {
  if (!tabularRows_) tabularRows_.emplace();
  auto& cached = *tabularRows_;
  auto* self = this;
  std::unordered_map<std::string, std::size_t> freshById;
  freshById.reserve(fresh.size());
  std::vector<std::string> freshIds;
  freshIds.reserve(fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    freshIds.push_back(fresh[i]->rowId());
    freshById[freshIds.back()] = i;  // a later row of one id wins
  }
  // The held rows compared, in order; a followed change takes a few of many, so the others are looked at once.
  std::vector<std::size_t> taking;
  if (inScope) {
    for (std::size_t i = 0; i < cached.size(); ++i)
      if (inScope(*cached[i])) taking.push_back(i);
  } else {
    taking.resize(cached.size());
    for (std::size_t i = 0; i < taking.size(); ++i) taking[i] = i;
  }
  std::unordered_map<std::string, std::size_t> cachedById;
  cachedById.reserve(taking.size());
  std::vector<std::string> cachedIds;
  cachedIds.reserve(taking.size());
  for (const std::size_t i : taking) {
    cachedIds.push_back(cached[i]->rowId());
    cachedById.emplace(cachedIds.back(), i);
  }
  std::vector<ds::DataViewEventPtr> updates, deletions, insertions;
  std::vector<std::size_t> gone;
  for (std::size_t k = 0; k < taking.size(); ++k) {
    const std::size_t i = taking[k];
    auto found = freshById.find(cachedIds[k]);
    if (found == freshById.end()) {
      cached[i]->close();
      deletions.push_back(std::make_shared<ds::RowsUpdatedDataViewEvent>(ds::DataViewOperationType::delete_, cachedIds[k]));
      gone.push_back(i);
      continue;
    }
    const auto& now = fresh[found->second];
    const bool valuesChanged = !sameValues(cached[i]->values(), now->values());
    const bool resultsChanged = withResults && !sameVirtualValues(cached[i]->virtualValues(), now->virtualValues());
    if (resultsChanged) cached[i]->setVirtualValues(now->virtualValues());
    // A new formula result alone keeps the row's unsaved changes.
    if (valuesChanged) cached[i]->updateData(now->values());
    if (valuesChanged || resultsChanged)
      updates.push_back(std::make_shared<ds::RowsUpdatedDataViewEvent>(ds::DataViewOperationType::update, cachedIds[k]));
  }
  std::set<std::string> inserted;
  std::vector<DynamicDataViewTabularRowPtr> newRows;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (cachedById.count(freshIds[i]) || !inserted.insert(freshIds[i]).second) continue;
    // A row this view created and saved is the object that shows the stored row.
    DynamicDataViewTabularRowPtr row = fresh[i];
    auto pending = std::find_if(self->pendingTabularRows_.begin(), self->pendingTabularRows_.end(),
                                [&](const auto& p) { return p->rowId() == freshIds[i]; });
    if (pending != self->pendingTabularRows_.end()) {
      row = *pending;
      self->pendingTabularRows_.erase(pending);
      if (withResults) row->setVirtualValues(fresh[i]->virtualValues());
      row->updateData(fresh[i]->values());
    }
    insertions.push_back(std::make_shared<ds::RowsUpdatedDataViewEvent>(ds::DataViewOperationType::insert, freshIds[i]));
    newRows.push_back(std::move(row));
  }
  if (!gone.empty()) {
    std::vector<DynamicDataViewTabularRowPtr> kept;
    kept.reserve(cached.size() - gone.size() + newRows.size());
    auto next = gone.begin();
    for (std::size_t i = 0; i < cached.size(); ++i) {
      if (next != gone.end() && *next == i) {
        ++next;
        continue;
      }
      kept.push_back(std::move(cached[i]));
    }
    cached = std::move(kept);
  }
  placeInQueryOrder(cached, std::move(newRows));
  std::vector<ds::DataViewEventPtr> out;
  out.reserve(updates.size() + deletions.size() + insertions.size());
  for (auto* list : {&updates, &deletions, &insertions})
    for (auto& e : *list) out.push_back(std::move(e));
  return out;
}

Future<std::vector<ds::DataViewEventPtr>> DynamicTableDataView::detectTableDataRowsChange(
    Tsid tableId, std::optional<std::vector<DynamicDataViewTableRowPtr>> newRows) {
  auto self = this->self();
  std::vector<DynamicDataViewTableRowPtr> fresh;
  if (newRows) fresh = std::move(*newRows);
  else fresh = co_await self->fetchTableDataRows(tableId);
  co_return self->reconcileTableRows(tableId, std::move(fresh));
}

std::vector<ds::DataViewEventPtr> DynamicTableDataView::reconcileTableRows(Tsid tableId,
                                                                           std::vector<DynamicDataViewTableRowPtr> fresh) {
  if (!tableRowsByTable_) tableRowsByTable_.emplace();
  auto& cached = (*tableRowsByTable_)[tableId];
  std::map<std::string, DynamicDataViewTableRowPtr> freshByKey;
  for (const auto& r : fresh) freshByKey[r->rowId()] = r;
  std::set<std::string> cachedKeys;
  std::vector<ds::DataViewEventPtr> updates, deletions, insertions;
  std::vector<DynamicDataViewTableRowPtr> kept;
  for (const auto& row : cached) {
    const auto key = row->rowId();
    cachedKeys.insert(key);
    auto found = freshByKey.find(key);
    if (found == freshByKey.end()) {
      deletions.push_back(std::make_shared<ds::TableDataRowUpdatedDataViewEvent>(ds::DataViewOperationType::delete_, key));
      continue;
    }
    const bool valuesChanged = !(row->dirty() == found->second->dirty());
    const bool resultsChanged = !sameVirtualValues(row->virtualValues(), found->second->virtualValues());
    if (resultsChanged) row->setVirtualValues(found->second->virtualValues());
    if (valuesChanged) row->refresh(found->second->dirty());
    if (valuesChanged || resultsChanged)
      updates.push_back(std::make_shared<ds::TableDataRowUpdatedDataViewEvent>(ds::DataViewOperationType::update, key));
    kept.push_back(row);
  }
  for (const auto& r : fresh) {
    const auto key = r->rowId();
    if (!cachedKeys.insert(key).second) continue;
    DynamicDataViewTableRowPtr row = r;
    auto pending = std::find_if(pendingTableRows_.begin(), pendingTableRows_.end(),
                                [&](const auto& p) { return p->tableId() == tableId && p->rowId() == key; });
    if (pending != pendingTableRows_.end()) {
      row = *pending;
      pendingTableRows_.erase(pending);
    }
    row->setVirtualValues(r->virtualValues());
    row->refresh(r->dirty());
    insertions.push_back(std::make_shared<ds::TableDataRowUpdatedDataViewEvent>(ds::DataViewOperationType::insert, key));
    kept.push_back(std::move(row));
  }
  cached = std::move(kept);
  std::vector<ds::DataViewEventPtr> out;
  for (auto* list : {&updates, &deletions, &insertions})
    for (auto& e : *list) out.push_back(std::move(e));
  return out;
}

// ---- closing ----

void DynamicTableDataView::closeShared() {
  if (closed_) return;
  closed_ = true;
  if (sourceSubscription_) sourceSubscription_->cancel().ignore();
  sourceSubscription_.reset();
  stopWatchingVirtualColumns();
  if (filterWatcher_) filterWatcher_->close().ignore();
  if (tabularRows_)
    for (auto& r : *tabularRows_) r->close();
  if (tableRowsByTable_)
    for (auto& [_, rows] : *tableRowsByTable_)
      for (auto& r : rows) r->close();
  closeGraphRows();
  resetRows();
  events_.close().ignore();
}

void DynamicTableDataView::close() {
  if (!source_->closeDataView(id)) closeShared();
}

DynamicTableDataView::~DynamicTableDataView() {
  if (sourceSubscription_) sourceSubscription_->cancel().ignore();
  if (filterWatcher_) filterWatcher_->close().ignore();
  stopWatchingVirtualColumns();
}

// ---- creation through the data source ----

Future<ds::DataViewPtr> DynamicTablesDataSource::createDataView(std::vector<Tsid>, std::vector<Tsid> columnIds,
                                                                Tsid createdByArtifactCoordinateId,
                                                                std::string namePrefix,
                                                                bool filterByCreatedByArtifactCoordinateId,
                                                                bool transient) {
  auto self = this->self();
  // Without a store a view to keep is refused rather than lost at the next start.
  if (!transient && !self->store_) throw ds::UnimplementedError("Stored data views are not available here");
  DynamicDataViewDefinition d;
  d.id = co_await self->services_.newId();
  d.columnIds = std::move(columnIds);
  d.createdByArtifactCoordinateId = createdByArtifactCoordinateId;
  d.filterByCreatedByArtifactCoordinateId = filterByCreatedByArtifactCoordinateId;
  d.name = namePrefix + "-1";
  if (self->store_) d.name = co_await self->store_->defaultDataViewName(namePrefix, createdByArtifactCoordinateId);
  d.ownerId = self->services_.currentUserId ? self->services_.currentUserId() : Tsid(0);
  d.transient = transient;
  auto view = co_await DynamicTableDataView::build(self, std::move(d), true);
  self->addDataView(view);
  if (!transient) co_await self->store_->createDynamicTableDataView(*view);
  co_return view;
}

Future<void> DynamicTablesDataSource::softDeleteDataView(Tsid dataViewId) {
  if (!store_) return Future<void>::failWith(ds::UnimplementedError("Stored data views are not available here"));
  forgetStoredFilters(dataViewId);
  return store_->softDeleteDynamicTableDataView(dataViewId);
}

Future<std::vector<ds::ExportedDataViewMetadata>> DynamicTablesDataSource::getExportedDataViewsMetadata() {
  if (!store_) return Future<std::vector<ds::ExportedDataViewMetadata>>::value({});
  return store_->getExportableDataViewsMetadata();
}

Future<std::vector<ds::DisplayableConditionalFilterPtr>> DynamicTablesDataSource::getDisplayableFiltersForDataView(
    Tsid dataViewId) {
  // Kept only while every change of the stored views reaches this source; a failed read is not kept.
  if (!store_ || !syncListener_) return readDisplayableFilters(dataViewId);
  if (auto kept = storedFilters_.find(dataViewId); kept != storedFilters_.end()) return kept->second;
  auto reading = readDisplayableFilters(dataViewId);
  storedFilters_.emplace(dataViewId, reading);
  const auto generation = storedFiltersGeneration_;
  std::weak_ptr<DynamicTablesDataSource> weak = self();
  reading.onComplete([weak, dataViewId, generation](const Future<std::vector<ds::DisplayableConditionalFilterPtr>>& done) {
    auto s = weak.lock();
    if (s && done.hasError() && s->storedFiltersGeneration_ == generation) s->storedFilters_.erase(dataViewId);
  });
  return reading;
}

Future<std::vector<ds::DisplayableConditionalFilterPtr>> DynamicTablesDataSource::readDisplayableFilters(
    Tsid dataViewId) {
  auto self = this->self();
  std::vector<ds::DisplayableConditionalFilterPtr> out;
  if (!self->store_) co_return out;
  auto stored = co_await self->store_->getDynamicTableDataView(dataViewId);
  if (!stored || !stored->filter) co_return out;
  ds::FlattenFilterExpressionVisitor flatten;
  for (auto& c : stored->filter->accept(flatten)) {
    if (c->isSystem()) continue;
    auto d = std::make_shared<ds::DisplayableConditionalFilter>();
    d->filter = std::move(c);
    out.push_back(std::move(d));
  }
  co_return out;
}

// ---- virtual columns ----

VirtualValues::VirtualValues(const VirtualValues& other) {
  if (other.kind_ == Kind::one) {
    new (&one_) value_type(other.one_);
  } else if (other.kind_ == Kind::many) {
    new (&many_) std::vector<value_type>(other.many_);
  }
  kind_ = other.kind_;
}

VirtualValues& VirtualValues::operator=(const VirtualValues& other) {
  if (this != &other) {
    VirtualValues copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void VirtualValues::takeFrom(VirtualValues& other) noexcept {
  if (other.kind_ == Kind::one) {
    new (&one_) value_type(std::move(other.one_));
  } else if (other.kind_ == Kind::many) {
    new (&many_) std::vector<value_type>(std::move(other.many_));
  }
  kind_ = other.kind_;
  other.clear();
}

void VirtualValues::clear() noexcept {
  if (kind_ == Kind::one) {
    one_.~value_type();
  } else if (kind_ == Kind::many) {
    many_.~vector();
  }
  kind_ = Kind::none;
}

VirtualValues::iterator VirtualValues::find(Tsid columnId) {
  auto at = std::lower_bound(begin(), end(), columnId, [](const value_type& e, Tsid k) { return e.first < k; });
  return at != end() && at->first == columnId ? at : end();
}

VirtualValues::const_iterator VirtualValues::find(Tsid columnId) const {
  return const_cast<VirtualValues*>(this)->find(columnId);
}

std::pair<VirtualValues::iterator, bool> VirtualValues::emplace(Tsid columnId, Result result) {
  if (kind_ == Kind::none) {
    new (&one_) value_type(columnId, std::move(result));
    kind_ = Kind::one;
    return {&one_, true};
  }
  if (kind_ == Kind::one) {
    if (one_.first == columnId) return {&one_, false};
    // A second column: both go to the vector.
    std::vector<value_type> both;
    both.reserve(2);
    both.push_back(std::move(one_));
    one_.~value_type();
    kind_ = Kind::none;
    new (&many_) std::vector<value_type>(std::move(both));
    kind_ = Kind::many;
  }
  auto at = std::lower_bound(many_.begin(), many_.end(), columnId,
                             [](const value_type& e, Tsid k) { return e.first < k; });
  if (at != many_.end() && at->first == columnId) return {&*at, false};
  at = many_.emplace(at, columnId, std::move(result));
  return {&*at, true};
}

VirtualValues::Result& VirtualValues::operator[](Tsid columnId) { return emplace(columnId, nullptr).first->second; }

std::size_t VirtualValues::erase(Tsid columnId) {
  auto at = find(columnId);
  if (at == end()) return 0;
  if (kind_ == Kind::one) {
    clear();
  } else {
    many_.erase(many_.begin() + (at - many_.data()));
  }
  return 1;
}

bool sameVirtualValues(const VirtualValues& a, const VirtualValues& b) {
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (x->first != y->first) return false;
    if (x->second == y->second) continue;
    if (!x->second || !y->second || !(*x->second == *y->second)) return false;
  }
  return true;
}

std::shared_ptr<DynamicTableVirtualColumnService> DynamicTableDataView::virtualColumnService() const {
  return source_->services().virtualColumns;
}

std::shared_ptr<ds::VirtualColumnResolver> DynamicTableDataView::resolverFor(const ds::VirtualDataSourceColumn& c) const {
  const auto& find = source_->services().virtualColumnResolver;
  return find ? find(c.resolverName) : nullptr;
}

std::string DynamicTableDataView::tableRowIdOf(Tsid tableId, const DynamicTableValues& values) const {
  auto table = values.find(tableId);
  if (table == values.end()) return {};
  std::vector<Tsid> keys;
  for (const auto& c : keyColumns_)
    if (c->tableId == tableId) keys.push_back(c->id);
  return rowIdOf(keys, table->second).toJsonString();
}

DynamicTableDataView::KeyedResults DynamicTableDataView::keyResults(
    Tsid tableId, const std::vector<ds::VirtualColumnResult>& results,
    const std::vector<DynamicDataViewTabularRowPtr>& selection, bool byKey,
    const std::shared_ptr<const std::vector<ds::VirtualColumnResult>>& block) const {
  KeyedResults out;
  auto resultAt = [&](std::size_t i) -> std::shared_ptr<const ds::VirtualColumnResult> {
    if (block) return std::shared_ptr<const ds::VirtualColumnResult>(block, &results[i]);
    return std::make_shared<const ds::VirtualColumnResult>(results[i]);
  };
  if (results.size() == 1 && selection.size() > 1) {
    out.all = resultAt(0);
    return out;
  }
  const std::size_t n = std::min(results.size(), selection.size());
  if (block && !byKey) {
    out.block = block;
    out.inBlock = n;
    return out;
  }
  out.inOrder.reserve(n);
  if (byKey) out.byRowId.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto result = resultAt(i);
    out.inOrder.push_back(result);
    if (!byKey) continue;
    out.byRowId.emplace(selection[i]->rowId(), result);
    auto tableRow = tableRowIdOf(tableId, selection[i]->values());
    if (!tableRow.empty()) out.byTableRowId.emplace(std::move(tableRow), std::move(result));
  }
  return out;
}

Future<std::map<Tsid, DynamicTableDataView::KeyedResults>> DynamicTableDataView::resolveVirtualColumns(
    std::shared_ptr<const std::vector<DynamicDataViewTabularRowPtr>> selection, bool byKey, bool inOneBlock) {
  auto self = this->self();
  std::map<Tsid, KeyedResults> out;
  const auto columns = self->virtualColumns_;
  if (columns.empty()) co_return out;
  // The caller's rows are read where they are: no copy of every row's pointer.
  auto rows = std::move(selection);
  if (!rows)
    rows = std::make_shared<const std::vector<DynamicDataViewTabularRowPtr>>(co_await self->fetchPlainRows(nullptr, true));
  // The formulas read the view through these rows while they are evaluated.
  struct InUse {
    std::vector<const std::vector<DynamicDataViewTabularRowPtr>*>& list;
    const std::vector<DynamicDataViewTabularRowPtr>* rows;
    ~InUse() { list.erase(std::find(list.begin(), list.end(), rows)); }
  };
  self->formulaSelections_.push_back(rows.get());
  InUse inUse{self->formulaSelections_, rows.get()};
  // Each formula once, however many columns show it.
  std::map<std::pair<std::string, Tsid>, std::shared_ptr<const std::vector<ds::VirtualColumnResult>>> resolved;
  for (const auto& c : columns) {
    if (!c->formulaArtifactCoordinateId) continue;
    auto resolver = self->resolverFor(*c);
    if (!resolver) continue;
    const auto key = std::make_pair(c->resolverName, *c->formulaArtifactCoordinateId);
    auto found = resolved.find(key);
    if (found == resolved.end()) {
      std::vector<ds::VirtualColumnResult> results;
      std::exception_ptr failure;
      try {
        results = co_await resolver->resolve(*c->formulaArtifactCoordinateId);
      } catch (...) {
        failure = std::current_exception();
      }
      // A formula that cannot be evaluated leaves its column empty; the stored columns still read.
      if (failure) viewLog().warning("A virtual column's formula was not evaluated", platform::logging::errorText(failure));
      found = resolved.emplace(key, std::make_shared<const std::vector<ds::VirtualColumnResult>>(std::move(results)))
                  .first;
    }
    out[c->id] = self->keyResults(c->tableId, *found->second, *rows, byKey, inOneBlock ? found->second : nullptr);
  }
  co_return out;
}

void DynamicTableDataView::takeInOrderValues(std::map<Tsid, KeyedResults>& results, std::size_t i,
                                             VirtualValues& values) {
  // In the columns' order, so each entry goes to the end.
  for (auto& [columnId, keyed] : results) {
    if (keyed.all) values.emplace(columnId, keyed.all);
    else if (i < keyed.inBlock) values.emplace(columnId, VirtualValues::Result(keyed.block, &(*keyed.block)[i]));
    else if (i < keyed.inOrder.size()) values.emplace(columnId, std::move(keyed.inOrder[i]));
  }
}

VirtualValues DynamicTableDataView::takeInOrderValues(std::map<Tsid, KeyedResults>& results, std::size_t i) {
  VirtualValues values;
  takeInOrderValues(results, i, values);
  return values;
}

Future<std::vector<ds::DataViewEventPtr>> DynamicTableDataView::refreshCachedResults(std::set<std::string> announced) {
  auto self = this->self();
  std::vector<ds::DataViewEventPtr> out;
  if (!self->tabularRows_ || self->virtualColumns_.empty()) co_return out;
  const auto selection = std::make_shared<const std::vector<DynamicDataViewTabularRowPtr>>(*self->tabularRows_);
  const auto& rows = *selection;
  auto results = co_await self->resolveVirtualColumns(selection, false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto values = takeInOrderValues(results, i);
    if (sameVirtualValues(values, rows[i]->virtualValues())) continue;
    rows[i]->setVirtualValues(std::move(values));
    auto id = rows[i]->rowId();
    if (!announced.count(id))
      out.push_back(std::make_shared<ds::RowsUpdatedDataViewEvent>(ds::DataViewOperationType::update, std::move(id)));
  }
  co_return out;
}

void DynamicTableDataView::placeInQueryOrder(std::vector<DynamicDataViewTabularRowPtr>& rows,
                                             std::vector<DynamicDataViewTabularRowPtr> inserted) const {
  if (inserted.empty()) return;
  Tsid keyColumn;
  bool keyed = false;
  for (const auto& c : keyColumns_)
    if (c->tableId == rootTableId_ && c->name == "id") {
      keyColumn = c->id;
      keyed = true;
    }
  if (!keyed) {
    rows.insert(rows.end(), inserted.begin(), inserted.end());
    return;
  }
  // The query orders by the root table's key; a row without one goes last.
  auto keyOf = [&](const DynamicDataViewTabularRowPtr& r) -> std::optional<Tsid> {
    auto v = storedValue(r->values(), rootTableId_, keyColumn);
    if (v.is<Tsid>()) return v.get<Tsid>();
    return std::nullopt;
  };
  auto before = [&](const DynamicDataViewTabularRowPtr& a, const DynamicDataViewTabularRowPtr& b) {
    auto x = keyOf(a), y = keyOf(b);
    return x && (!y || *x < *y);
  };
  std::stable_sort(inserted.begin(), inserted.end(), before);
  if (inserted.size() < 32) {
    // A few rows (a change followed): each after the held rows whose key is not greater.
    for (auto& r : inserted) rows.insert(std::upper_bound(rows.begin(), rows.end(), r, before), std::move(r));
    return;
  }
  std::vector<DynamicDataViewTabularRowPtr> merged;
  merged.reserve(rows.size() + inserted.size());
  // Of equal keys the rows already held come first.
  std::merge(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()),
             std::make_move_iterator(inserted.begin()), std::make_move_iterator(inserted.end()),
             std::back_inserter(merged), before);
  rows = std::move(merged);
}

VirtualValues DynamicTableDataView::virtualValuesOf(const DynamicDataViewTabularRow& row,
                                                    const std::map<Tsid, KeyedResults>& results) const {
  VirtualValues out;
  if (results.empty()) return out;
  const auto id = row.rowId();
  for (const auto& [columnId, keyed] : results) {
    if (keyed.all) {
      out[columnId] = keyed.all;
      continue;
    }
    if (auto hit = keyed.byRowId.find(id); hit != keyed.byRowId.end()) {
      out[columnId] = hit->second;
      continue;
    }
    // A row outside the view's own selection (another filter found it) takes its table row's result.
    auto column = std::find_if(virtualColumns_.begin(), virtualColumns_.end(), [&](const auto& c) { return c->id == columnId; });
    if (column == virtualColumns_.end()) continue;
    if (auto hit = keyed.byTableRowId.find(tableRowIdOf((*column)->tableId, row.values()));
        hit != keyed.byTableRowId.end())
      out[columnId] = hit->second;
  }
  return out;
}

VirtualValues DynamicTableDataView::virtualValuesOf(const DynamicDataViewTableRow& row,
                                                    const std::map<Tsid, KeyedResults>& results) const {
  return virtualValuesOf(row.tableId(), row.rowId(), results);
}

VirtualValues DynamicTableDataView::virtualValuesOf(Tsid tableId, const std::string& id,
                                                    const std::map<Tsid, KeyedResults>& results) const {
  VirtualValues out;
  for (const auto& c : virtualColumns_) {
    if (c->tableId != tableId) continue;
    auto keyed = results.find(c->id);
    if (keyed == results.end()) continue;
    if (keyed->second.all) {
      out[c->id] = keyed->second.all;
    } else if (auto hit = keyed->second.byTableRowId.find(id); hit != keyed->second.byTableRowId.end()) {
      out[c->id] = hit->second;
    }
  }
  return out;
}

Future<void> DynamicTableDataView::onVirtualResults(Tsid columnId, std::vector<ds::VirtualColumnResult> results) {
  auto self = this->self();
  if (self->closed_) co_return;
  viewLog().info("Virtual Column Results Event: " + columnId.toDecimal());
  auto column = std::find_if(self->virtualColumns_.begin(), self->virtualColumns_.end(),
                             [&](const auto& c) { return c->id == columnId; });
  if (column == self->virtualColumns_.end()) co_return;
  const Tsid tableId = (*column)->tableId;
  const bool tableRows = self->tableRowsByTable_ && self->tableRowsByTable_->count(tableId);
  // Holders that read rows the view does not keep learn of new results only from this.
  auto changedNothing = [self] {
    self->notify(std::make_shared<ds::RowsUpdatedDataViewEvent>(ds::DataViewOperationType::update, std::nullopt));
  };
  if (!self->tabularRows_ && !tableRows && !self->hasGraphRows()) {
    changedNothing();
    co_return;
  }
  // The results are those of the view's selection in its order: the rows the view holds, when it holds them (it
  // follows every change to them), else the selection read now.
  std::vector<DynamicDataViewTabularRowPtr> selection;
  if (self->tabularRows_) selection = *self->tabularRows_;
  else selection = co_await self->fetchPlainRows(nullptr, true);
  if (!self->applyVirtualResults(columnId, tableId, results, selection)) changedNothing();
}

bool DynamicTableDataView::applyVirtualResults(Tsid columnId, Tsid tableId,
                                               const std::vector<ds::VirtualColumnResult>& results,
                                               const std::vector<DynamicDataViewTabularRowPtr>& selection) {
  auto* self = this;
  bool changed = false;
  const std::map<Tsid, KeyedResults> keyed{{columnId, self->keyResults(tableId, results, selection)}};
  auto merged = [columnId](VirtualValues values, const VirtualValues& fresh) {
    if (auto v = fresh.find(columnId); v != fresh.end()) values[columnId] = v->second;
    else values.erase(columnId);
    return values;
  };
  if (self->tabularRows_) {
    const auto rows = *self->tabularRows_;
    for (const auto& row : rows) {
      auto values = merged(row->virtualValues(), self->virtualValuesOf(*row, keyed));
      if (sameVirtualValues(values, row->virtualValues())) continue;
      row->setVirtualValues(std::move(values));
      changed = true;
      self->notify(std::make_shared<ds::RowsUpdatedDataViewEvent>(ds::DataViewOperationType::update, row->rowId()));
    }
  }
  if (self->tableRowsByTable_ && self->tableRowsByTable_->count(tableId)) {
    const auto rows = self->tableRowsByTable_->at(tableId);
    for (const auto& row : rows) {
      auto values = merged(row->virtualValues(), self->virtualValuesOf(*row, keyed));
      if (sameVirtualValues(values, row->virtualValues())) continue;
      row->setVirtualValues(std::move(values));
      changed = true;
      self->notify(
          std::make_shared<ds::TableDataRowUpdatedDataViewEvent>(ds::DataViewOperationType::update, row->rowId()));
    }
  }
  for (auto& e : self->applyVirtualResultsToGraphRows(columnId, keyed)) {
    changed = true;
    self->notify(std::move(e));
  }
  return changed;
}

void DynamicTableDataView::stopWatchingVirtualColumns() {
  for (auto& s : virtualSubscriptions_) s.cancel().ignore();
  virtualSubscriptions_.clear();
}

// Each formula's new results reach the rows they belong to; columns added later are watched too.
void DynamicTableDataView::watchVirtualColumns() {
  stopWatchingVirtualColumns();
  if (closed_) return;
  std::weak_ptr<DynamicTableDataView> weak = self();
  for (const auto& c : virtualColumns_) {
    if (!c->formulaArtifactCoordinateId) continue;
    auto resolver = resolverFor(*c);
    if (!resolver) continue;
    const Tsid columnId = c->id;
    virtualSubscriptions_.push_back(resolver->watch(*c->formulaArtifactCoordinateId)
                                        .listen(
                                            [weak, columnId](std::vector<ds::VirtualColumnResult> results) {
                                              auto view = weak.lock();
                                              if (!view) return;
                                              std::function<Future<void>()> body = [view, columnId, results]() {
                                                return view->onVirtualResults(columnId, results);
                                              };
                                              std::optional<platform::async::Zone::Enter> detached;
                                              if (view->watchZone_) detached.emplace(view->watchZone_);
                                              view->viewLock_.synchronized(std::move(body)).ignore();
                                            },
                                            [](std::exception_ptr error) {
                                              viewLog().warning("A virtual column's results stream failed",
                                                                platform::logging::errorText(error));
                                            }));
  }
}

Future<DataSourceColumnPtr> DynamicTableDataView::createVirtualColumn(const ds::VirtualColumnDefinition& definition) {
  auto self = this->self();
  std::function<Future<DataSourceColumnPtr>()> body = [self, definition]() -> Future<DataSourceColumnPtr> {
    auto service = self->virtualColumnService();
    if (!service) throw ds::UnimplementedError("Virtual columns are not available here");
    auto coordinate = co_await self->getArtifactCoordinateId();
    if (!coordinate) throw ds::DataSourceStateError("The data view " + self->id.toDecimal() + " is not stored");
    auto created = co_await service->create(*coordinate, self->id, definition);
    co_await self->resetDataView();
    self->notify(viewUpdated(ds::OtherField(ds::DataViewFieldKind::columns)));
    co_return self->getColumn(created->id);
  };
  return viewLock_.synchronized(std::move(body));
}

// Edits the virtual column, or deletes it without a definition.
Future<DataSourceColumnPtr> DynamicTableDataView::changeVirtualColumn(Tsid columnId,
                                                                       std::optional<ds::VirtualColumnDefinition> definition) {
  auto self = this->self();
  std::function<Future<DataSourceColumnPtr>()> body = [self, columnId, definition]() -> Future<DataSourceColumnPtr> {
    auto column = ds::requireVirtualColumn(*self, columnId);
    auto service = self->virtualColumnService();
    if (!service || !self->source_->viewStore()) throw ds::UnimplementedError("Virtual columns are not available here");
    DataSourceColumnPtr out;
    std::function<Future<void>()> write = [self, service, column, definition, &out]() -> Future<void> {
      if (definition) {
        auto coordinate = co_await self->getArtifactCoordinateId();
        if (!coordinate) throw ds::DataSourceStateError("The data view " + self->id.toDecimal() + " is not stored");
        co_await service->edit(*coordinate, *definition, column);
      } else {
        co_await service->remove(column);
      }
      co_await self->resetDataView();
      if (definition) out = self->getColumn(column->id);
    };
    co_await self->source_->viewStore()->inTransaction(std::move(write));
    self->notify(viewUpdated(ds::OtherField(ds::DataViewFieldKind::columns)));
    co_return out;
  };
  return viewLock_.synchronized(std::move(body));
}

Future<DataSourceColumnPtr> DynamicTableDataView::editVirtualColumn(Tsid columnId,
                                                                    const ds::VirtualColumnDefinition& definition) {
  return changeVirtualColumn(columnId, definition);
}

Future<void> DynamicTableDataView::deleteVirtualColumn(Tsid columnId) {
  co_await changeVirtualColumn(columnId, std::nullopt);
}

// ---- export, copies and filter cloning ----

Future<std::shared_ptr<ds::DataView>> DynamicTableDataView::exportView() {
  auto self = this->self();
  if (self->source_->viewStore() && !self->transient) co_await self->source_->viewStore()->exportDynamicDataView(self->id);
  self->isExported = true;
  self->isExportedByModule = std::string(kExportingModule);
  co_return self;
}

Future<void> DynamicTableDataView::cloneFilterIntoView(std::shared_ptr<DynamicTableDataView> target,
                                                       std::map<Tsid, Tsid> first, std::map<Tsid, Tsid> second) {
  auto self = this->self();
  if (!self->filter) co_return;
  std::map<Tsid, Tsid> idMap = std::move(first);
  for (const auto& [from, to] : second) idMap[from] = to;
  auto targetCoordinate = co_await target->getArtifactCoordinateId();
  if (!targetCoordinate) co_return;
  if (auto mine = co_await self->getArtifactCoordinateId()) idMap.emplace(*mine, *targetCoordinate);
  ds::CloneFilterValuesFilterExpressionVisitor visitor(idMap, *targetCoordinate);
  target->filter = co_await self->filter->accept(visitor);
  co_await target->store();
}

Future<void> DynamicTableDataView::cloneFilterInto(std::shared_ptr<ds::DataView> target, std::map<Tsid, Tsid> idMap) {
  auto dynamic = std::dynamic_pointer_cast<DynamicTableDataView>(target);
  if (!dynamic)
    return Future<void>::failWith(
        ds::DataSourceArgumentError("The target of a filter clone must be a view over the user-defined tables"));
  return cloneFilterIntoView(std::move(dynamic), std::move(idMap), {});
}

namespace {

// The "newIdsByOldIds" entry of a copy's metadata: a map of ids, or absent.
std::map<Tsid, Tsid> newIdsByOldIdsOf(const std::optional<nlohmann::json>& metadata) {
  std::map<Tsid, Tsid> out;
  if (!metadata || !metadata->is_object() || !metadata->contains("newIdsByOldIds")) return out;
  const auto& entry = metadata->at("newIdsByOldIds");
  if (entry.is_null()) return out;
  if (!entry.is_object()) throw ds::DataSourceArgumentError("newIdsByOldIds must be a map of ids");
  auto idOf = [](const nlohmann::json& v) {
    if (v.is_string()) return Tsid::fromDecimal(v.get<std::string>());
    if (v.is_number_integer()) return Tsid(v.get<std::int64_t>());
    throw ds::DataSourceArgumentError("newIdsByOldIds must be a map of ids");
  };
  for (const auto& [from, to] : entry.items()) out[idOf(nlohmann::json(from))] = idOf(to);
  return out;
}

}  // namespace

Future<std::shared_ptr<ds::DataView>> DynamicTableDataView::copy(Tsid createdByArtifactCoordinateId, std::string,
                                                                 std::map<Tsid, Tsid> idMap,
                                                                 ds::DataViewCopyOptions options) {
  auto self = this->self();
  self->assertValid();
  auto store = self->source_->viewStore();
  if (!store) throw ds::UnimplementedError("Stored data views are not available here");
  const auto& services = self->source_->services();
  const Tsid newId = co_await services.newId();
  const auto newIdsByOldIds = newIdsByOldIdsOf(options.metadata);
  DynamicDataViewDefinition d;
  d.id = newId;
  d.columnIds = self->columnIds;
  d.createdByArtifactCoordinateId = createdByArtifactCoordinateId;
  d.filterByCreatedByArtifactCoordinateId = self->filterByCreatedByArtifactCoordinateId;
  const auto prefix = ds::copyPrefixOf(self->name);
  d.name = co_await store->defaultDataViewName(prefix, createdByArtifactCoordinateId);
  d.ownerId = services.currentUserId ? services.currentUserId() : self->ownerId;
  d.readOnly = self->readOnly;
  d.cloneMetadata = self->cloneMetadata;
  d.isExportedByModule = std::string(kExportingModule);
  // No relations handed over: the copy follows the active relations between its columns.
  auto copy = co_await DynamicTableDataView::build(self->source_, std::move(d), false);
  const auto columns = self->virtualColumns_;
  const bool cloneFilter = options.cloneFilter;
  std::function<Future<void>()> body = [self, copy, store, columns, newIdsByOldIds, idMap, cloneFilter]() -> Future<void> {
    co_await store->createDynamicTableDataView(*copy);
    std::map<Tsid, Tsid> columnIds = idMap;
    for (const auto& c : columns) {
      if (!c->formulaArtifactCoordinateId) continue;
      auto resolver = self->resolverFor(*c);
      if (!resolver) throw ds::DataSourceStateError("No virtual column resolver named " + c->resolverName);
      const Tsid formula = co_await resolver->clone(*c->formulaArtifactCoordinateId, newIdsByOldIds);
      ds::VirtualColumnDefinition definition{c->name, c->tableId, formula, resolver};
      auto created = co_await copy->createVirtualColumn(definition);
      columnIds[c->id] = created->id;
    }
    if (cloneFilter) co_await self->cloneFilterIntoView(copy, newIdsByOldIds, columnIds);
    co_await copy->exportView();
  };
  try {
    co_await store->inTransaction(std::move(body));
  } catch (...) {
    copy->closeShared();
    throw;
  }
  self->source_->addDataView(copy);
  if (options.initializeWatchingChanges) copy->initWatchingChanges();
  co_return copy;
}

// ---- values along a column path ----

Future<DynamicTableDataView::RootedRead> DynamicTableDataView::rootedAt(Tsid table, std::vector<Tsid> tables,
                                                                       ds::FilterExpressionPtr f) {
  auto self = this->self();
  f = self->bothFilters(self->limitedFilter(self->filter), std::move(f));
  RootedRead read;
  // Unfiltered, the root table's rows alone need no join: it would only repeat each row once per related row
  // (and make the engine build a temporary index for a join from the referenced side).
  if (f || tables.size() != 1 || tables.front() != table)
    read.nodes = (co_await self->source_->services().tables->getTableJoins(table, self->relationIds_)).nodes;
  read.where = co_await self->whereFor(f);
  co_return read;
}

Future<std::vector<persistence::DynamicTableRow>> DynamicTableDataView::rowsRootedAt(Tsid table,
                                                                                     std::vector<Tsid> tables,
                                                                                     ds::FilterExpressionPtr f) {
  auto self = this->self();
  auto read = co_await self->rootedAt(table, tables, std::move(f));
  co_return co_await self->source_->services().rows->selectRows(table, std::move(read.where), std::move(read.nodes),
                                                                std::move(tables));
}

namespace {

// A table's key column, the only one the reads along a column path allow.
Tsid singleKeyOf(const std::vector<DataSourceColumnPtr>& keys, Tsid table) {
  if (keys.size() != 1)
    throw ds::DataSourceArgumentError("Only allowed tables with one primary key are supported. Table " +
                                      table.toDecimal());
  return keys.front()->id;
}

// The row's key in that table, as decimal text.
std::string keyIn(const persistence::DynamicColumnValues& values, Tsid key, Tsid table) {
  auto found = values.find(key);
  if (found == values.end() || !found->second.is<Tsid>())
    throw ds::DataSourceStateError("A row of table " + table.toDecimal() + " has no key");
  return found->second.get<Tsid>().toDecimal();
}

// getValuesByColumnPath's values of the rows read.
std::vector<ds::ColumnValuePtr> columnValuesOf(const std::vector<persistence::DynamicTableRow>& rows, Tsid target,
                                               Tsid key, Tsid columnId);
// getRowValuesGroupedBy's rows: as the grouped read gave them, or made from the rows of the join.
std::vector<GroupedRowValues> groupedRowsOf(std::vector<persistence::DynamicGroupedRow> grouped, Tsid target);
std::vector<GroupedRowValues> groupedRowsOf(std::vector<persistence::DynamicTableRow> rows,
                                            const std::vector<ds::FlatColumnPath>& paths, Tsid target, Tsid key,
                                            std::optional<Tsid> groupTable, std::optional<Tsid> groupColumn);

}  // namespace

Future<std::vector<ds::ColumnValuePtr>> DynamicTableDataView::getValuesByColumnPath(ds::FlatColumnPath path,
                                                                                    ds::FilterExpressionPtr f) {
  auto self = this->self();
  self->assertValid();
  const Tsid target = path.targetTable().id;
  const Tsid columnId = path.targetColumn().id;
  const Tsid key = singleKeyOf(self->getPrimaryKeyColumns(target), target);
  std::vector<Tsid> only(1, target);
  auto rows = co_await self->rowsRootedAt(target, std::move(only), std::move(f));
  co_return columnValuesOf(rows, target, key, columnId);
}

namespace {

std::vector<ds::ColumnValuePtr> columnValuesOf(const std::vector<persistence::DynamicTableRow>& rows, Tsid target,
                                               Tsid key, Tsid columnId) {
  std::vector<ds::ColumnValuePtr> out;
  // The join repeats a row of the column's table once per related row: each (row, value) is kept once, the first.
  // Hashed by row, as a list search over thousands of rows would be quadratic.
  std::unordered_map<std::string, std::vector<DynamicValue>> seen;
  for (const auto& r : rows) {
    auto values = r.values.find(target);
    if (values == r.values.end()) continue;
    const std::string rowId = keyIn(values->second, key, target);
    auto value = values->second.find(columnId);
    DynamicValue cell = value == values->second.end() ? DynamicValue() : value->second;
    auto& ofRow = seen[rowId];
    if (std::find(ofRow.begin(), ofRow.end(), cell) != ofRow.end()) continue;
    ofRow.push_back(cell);
    out.push_back(std::make_shared<const DynamicColumnValue>(columnId, std::move(cell), rowId));
  }
  return out;
}

}  // namespace

Future<std::vector<GroupedRowValues>> DynamicTableDataView::getRowValuesGroupedBy(
    std::vector<ds::FlatColumnPath> paths, std::optional<ds::FlatColumnPath> groupPath, ds::FilterExpressionPtr f) {
  auto self = this->self();
  self->assertValid();
  if (paths.empty()) co_return std::vector<GroupedRowValues>{};
  const Tsid target = paths.front().targetTable().id;
  for (const auto& p : paths)
    if (p.targetTable().id != target) throw ds::DataSourceArgumentError("The column paths end in different tables");
  const Tsid key = singleKeyOf(self->getPrimaryKeyColumns(target), target);
  std::optional<Tsid> groupTable, groupColumn;
  if (groupPath) {
    groupTable = groupPath->targetTable().id;
    groupColumn = groupPath->targetColumn().id;
  }
  std::vector<Tsid> tables{target};
  if (groupTable && *groupTable != target) tables.push_back(*groupTable);
  std::vector<Tsid> columns;
  columns.reserve(paths.size());
  for (const auto& p : paths) columns.push_back(p.targetColumn().id);
  // Where no column needs enriching, the rows come grouped from the read itself.
  auto read = co_await self->rootedAt(target, tables, std::move(f));
  auto grouped = co_await self->source_->services().rows->selectGroupedRows(target, read.where, read.nodes, tables,
                                                                            key, columns, groupColumn);
  if (grouped) co_return groupedRowsOf(std::move(*grouped), target);
  auto rows = co_await self->source_->services().rows->selectRows(target, std::move(read.where), std::move(read.nodes),
                                                                  std::move(tables));
  co_return groupedRowsOf(std::move(rows), paths, target, key, groupTable, groupColumn);
}

namespace {

std::vector<GroupedRowValues> groupedRowsOf(std::vector<persistence::DynamicGroupedRow> grouped, Tsid target) {
  // The rows as read, not moved into others.
  for (const auto& r : grouped) {
    if (r.rowId.empty()) throw ds::DataSourceStateError("A row of table " + target.toDecimal() + " has no key");
  }
  return grouped;
}

std::vector<GroupedRowValues> groupedRowsOf(std::vector<persistence::DynamicTableRow> rows,
                                            const std::vector<ds::FlatColumnPath>& paths, Tsid target, Tsid key,
                                            std::optional<Tsid> groupTable, std::optional<Tsid> groupColumn) {
  std::vector<GroupedRowValues> out;
  out.reserve(rows.size());
  // The rows are ours: their values are moved, not copied (a path named twice gets a copy).
  for (auto& r : rows) {
    auto values = r.values.find(target);
    if (values == r.values.end()) continue;
    GroupedRowValues row{keyIn(values->second, key, target), {}, DynamicValue()};
    if (auto group = groupTable ? r.values.find(*groupTable) : r.values.end(); group != r.values.end()) {
      auto value = group->second.find(*groupColumn);
      if (value != group->second.end()) row.group = value->second;
    }
    row.values.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const Tsid column = paths[i].targetColumn().id;
      auto value = values->second.find(column);
      if (value == values->second.end()) {
        row.values.emplace_back();
        continue;
      }
      bool later = false;
      for (std::size_t j = i + 1; j < paths.size() && !later; ++j) later = paths[j].targetColumn().id == column;
      row.values.push_back(later ? value->second : std::move(value->second));
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

}  // namespace veltra::dynamic_database_manager
