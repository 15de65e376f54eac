#include "veltra/persistence/data_sources/derived/derived_data_view.h"

#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/data_sources/filters/filter_references.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/persistence/data_sources/filters/filter_visitors.h"

namespace veltra::persistence::data_sources {

namespace {

const platform::logging::Logger& derivedLog() {
  static const platform::logging::Logger log("DerivedDataView");
  return log;
}

// A handler runs as its own task: its failure ends it alone and is logged.
void runHandler(Future<void> task, const char* what) {
  task.onComplete([what](const Future<void>& f) {
    if (f.hasError()) derivedLog().warning(std::string(what) + " failed", platform::logging::errorText(f.errorPtr()));
  });
  task.ignore();
}

std::string filterText(const FilterExpressionPtr& f) { return f ? f->toJson().dump() : std::string(); }

std::vector<DataViewTabularRowPtr> asTabular(const std::vector<DerivedDataViewTabularRowPtr>& rows) {
  return {rows.begin(), rows.end()};
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------------------

DerivedDataView::DerivedDataView(const DerivedDataViewArgs& args, DataViewPtr base)
    : baseDataViewArtifactCoordinateId(args.baseDataViewArtifactCoordinateId),
      baseDataView(std::move(base)),
      dataSource_(args.dataSource) {
  id = args.id;
  filter = args.filter;
  readOnly = args.readOnly;
  createdByArtifactCoordinateId = args.createdByArtifactCoordinateId;
  columnIds = args.columnIds;
  allColumns = baseDataView->allColumns;
  ownerId = args.ownerId;
  filterByCreatedByArtifactCoordinateId = args.filterByCreatedByArtifactCoordinateId;
  isExported = args.isExported;
  isExportedByModule = args.isExportedByModule;
  name = args.name;
  transient = false;
}

DerivedDataView::~DerivedDataView() = default;

namespace {
Future<std::shared_ptr<DerivedDataView>> loadDerived(DerivedDataViewArgs args) {
  auto base = co_await args.dataSource->getBaseDataView(args.baseDataViewArtifactCoordinateId);
  if (!base) throw InvalidDataViewException();
  if (!DerivedDataViewDataSource::isValidDataView(*base, args.columnIds)) {
    base->close();
    throw InvalidDataViewException();
  }
  auto view = std::make_shared<DerivedDataView>(args, base);
  if (args.initializeWatchingChanges) runHandler(view->initWatchChanges(), "Following changes");
  co_return view;
}
}  // namespace

Future<std::shared_ptr<DerivedDataView>> DerivedDataView::from(DerivedDataViewArgs args) {
  return loadDerived(std::move(args));
}

Future<std::shared_ptr<DerivedDataView>> DerivedDataView::create(Tsid createdBy, Tsid baseCoordinate,
                                                                 std::vector<Tsid> columnIds,
                                                                 std::shared_ptr<DerivedDataViewDataSource> dataSource,
                                                                 bool filterBy, Tsid id, std::string name, Tsid ownerId) {
  DerivedDataViewArgs args;
  args.createdByArtifactCoordinateId = createdBy;
  args.baseDataViewArtifactCoordinateId = baseCoordinate;
  args.columnIds = std::move(columnIds);
  args.dataSource = std::move(dataSource);
  args.filterByCreatedByArtifactCoordinateId = filterBy;
  args.id = id;
  args.initializeWatchingChanges = true;
  args.name = std::move(name);
  args.ownerId = ownerId;
  return from(std::move(args));
}

const DerivedDataViewServices& DerivedDataView::services() const { return dataSource_->services; }

std::shared_ptr<DataSource> DerivedDataView::dataSource() const { return dataSource_; }

DerivedDataViewRecord DerivedDataView::record() const {
  DerivedDataViewRecord r;
  r.id = id;
  r.filter = filter;
  r.filterByCreatedByArtifactCoordinateId = filterByCreatedByArtifactCoordinateId;
  r.columnIds = columnIds;
  r.readOnly = readOnly;
  r.createdByArtifactCoordinateId = createdByArtifactCoordinateId;
  r.baseDataViewArtifactCoordinateId = baseDataViewArtifactCoordinateId;
  r.isExported = isExported;
  r.isExportedByModule = isExportedByModule;
  r.name = name;
  r.ownerId = ownerId;
  return r;
}

void DerivedDataView::notify(DataViewEventPtr event) {
  if (events_.hasListener() && !events_.isClosed()) events_.add(std::move(event));
}

DerivedDataViewTabularRowPtr DerivedDataView::wrap(DataViewTabularRowPtr baseRow) {
  return std::make_shared<DerivedDataViewTabularRow>(std::move(baseRow), self());
}

// ---- filters ------------------------------------------------------------------------------------------------

std::shared_ptr<BaseFilterExpressionBuilder> DerivedDataView::getFilterExpressionBuilder() {
  // Down the chain to the dynamic table view, whose builder knows the columns.
  return baseDataView->getFilterExpressionBuilder();
}

FilterExpressionPtr DerivedDataView::combineFilter(FilterExpressionPtr a, FilterExpressionPtr b) {
  if (!a) return b;
  if (!b) return a;
  std::vector<FilterExpressionPtr> both{std::move(a), std::move(b)};
  return getFilterExpressionBuilder()->and_(std::move(both));
}

FilterExpressionPtr DerivedDataView::buildArtifactCoordinateIdFilter() {
  if (!filterByCreatedByArtifactCoordinateId) return nullptr;
  for (const auto& c : allColumns) {
    if (!data_sources::isCreatedByArtifactCoordinateIdColumn(*c)) continue;
    FilterValuePtr value = LiteralFilterValue::fromObject(FilterRawValue(createdByArtifactCoordinateId));
    return getFilterExpressionBuilder()->equals(c->id, value);
  }
  return nullptr;
}

FilterExpressionPtr DerivedDataView::combineFilterWithArtifactCoordinateId() {
  return combineFilter(filter, buildArtifactCoordinateIdFilter());
}

namespace {
Future<FilterExpressionPtr> resolvedOf(std::shared_ptr<DerivedDataView> self, bool includeArtifactFilter) {
  FilterExpressionPtr own = includeArtifactFilter ? self->combineFilterWithArtifactCoordinateId() : nullptr;
  auto fromBase = co_await self->baseDataView->resolvedFilter(false);
  if (!own) co_return fromBase;
  if (!self->baseDataView->filter) co_return own;
  co_return self->combineFilter(own, fromBase);
}
}  // namespace

Future<FilterExpressionPtr> DerivedDataView::resolvedFilter(bool includeArtifactCoordinateIdFilter) {
  return resolvedOf(self(), includeArtifactCoordinateIdFilter);
}

std::vector<ConditionalFilterExpressionPtr> DerivedDataView::getFlatConditionalFilterExpression() const {
  if (!filter) return {};
  FlattenFilterExpressionVisitor flatten;
  std::vector<ConditionalFilterExpressionPtr> out;
  for (auto& c : filter->accept(flatten))
    if (!c->isSystem()) out.push_back(std::move(c));
  return out;
}

Future<std::vector<DisplayableConditionalFilterPtr>> DerivedDataView::getDisplayableConditionalFilters() {
  return dataSource_->getDisplayableFiltersForDataView(id);
}

// ---- rows ---------------------------------------------------------------------------------------------------

namespace {
Future<std::vector<DerivedDataViewTabularRowPtr>> fetchRowsOf(std::shared_ptr<DerivedDataView> self,
                                                              FilterExpressionPtr filterToAdd,
                                                              std::function<DerivedDataViewTabularRowPtr(DataViewTabularRowPtr)> wrap) {
  auto resolved = co_await self->resolvedFilter(true);
  auto combined = self->combineFilter(resolved, filterToAdd);
  auto base = co_await self->baseDataView->fetchFilteredTabularRows(combined);
  std::vector<DerivedDataViewTabularRowPtr> out;
  out.reserve(base.size());
  for (auto& r : base) out.push_back(wrap(std::move(r)));
  co_return out;
}
}  // namespace

Future<std::vector<DerivedDataViewTabularRowPtr>> DerivedDataView::fetchRows(FilterExpressionPtr filterToAdd) {
  std::weak_ptr<DerivedDataView> weak = self();
  std::function<DerivedDataViewTabularRowPtr(DataViewTabularRowPtr)> wrapper = [weak](DataViewTabularRowPtr r) {
    return std::make_shared<DerivedDataViewTabularRow>(std::move(r), weak);
  };
  return fetchRowsOf(self(), std::move(filterToAdd), std::move(wrapper));
}

void DerivedDataView::RowCache::assign(std::vector<DerivedDataViewTabularRowPtr> newRows, std::vector<std::string> newIds) {
  rows = std::move(newRows);
  ids_ = std::move(newIds);
  counts_.clear();
  counts_.reserve(ids_.size());
  for (const auto& id : ids_) ++counts_[id];
  indexed_ = true;
}

void DerivedDataView::RowCache::assign(std::vector<DerivedDataViewTabularRowPtr> newRows) {
  rows = std::move(newRows);
  ids_.clear();
  counts_.clear();
  indexed_ = false;
}

void DerivedDataView::RowCache::index() const {
  if (indexed_) return;
  ids_.clear();
  ids_.reserve(rows.size());
  counts_.reserve(rows.size());
  for (const auto& r : rows) {
    ids_.push_back(r->rowId());
    ++counts_[ids_.back()];
  }
  indexed_ = true;
}

const std::vector<std::string>& DerivedDataView::RowCache::ids() const {
  index();
  return ids_;
}

bool DerivedDataView::RowCache::contains(const std::string& id) const {
  index();
  return counts_.count(id) != 0;
}

void DerivedDataView::RowCache::append(DerivedDataViewTabularRowPtr row, std::string id) {
  index();
  rows.push_back(std::move(row));
  ++counts_[id];
  ids_.push_back(std::move(id));
}

std::size_t DerivedDataView::RowCache::erase(const std::string& id) {
  index();
  auto found = counts_.find(id);
  if (found == counts_.end()) return 0;
  const std::size_t n = found->second;
  counts_.erase(found);
  std::size_t out = 0;
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (ids_[i] == id) continue;
    if (out != i) {
      rows[out] = std::move(rows[i]);
      ids_[out] = std::move(ids_[i]);
    }
    ++out;
  }
  rows.resize(out);
  ids_.resize(out);
  return n;
}

// Events are built only when asked: a read that fills the cache drops them.
Future<std::vector<DataViewEventPtr>> detectChangesOf(std::shared_ptr<DerivedDataView> self,
                                                      std::optional<std::vector<DerivedDataViewTabularRowPtr>> newRows,
                                                      bool wantEvents) {
  std::vector<DerivedDataViewTabularRowPtr> fresh;
  if (newRows) fresh = std::move(*newRows);
  else fresh = co_await self->fetchFilteredRowsForReconcile();

  std::vector<DataViewEventPtr> events;
  auto& cache = self->rows_;
  if ((!cache || cache->rows.empty()) && !wantEvents) {
    // Every row is new and nobody hears of it: the ids wait for the first lookup.
    if (!cache) cache.emplace();
    cache->assign(std::move(fresh));
    co_return events;
  }
  std::vector<std::string> freshIds;
  freshIds.reserve(fresh.size());
  for (const auto& r : fresh) freshIds.push_back(r->rowId());
  if (!cache || cache->rows.empty()) {
    events.reserve(fresh.size());
    for (const auto& id : freshIds)
      events.push_back(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::insert, id));
    if (!cache) cache.emplace();
    cache->assign(std::move(fresh), std::move(freshIds));
    co_return events;
  }

  std::unordered_set<std::string_view> freshSet(freshIds.begin(), freshIds.end());
  std::vector<DerivedDataViewTabularRowPtr> kept;
  std::vector<std::string> keptIds;
  kept.reserve(fresh.size());
  keptIds.reserve(fresh.size());
  std::unordered_set<std::string_view> reported;
  const auto& cachedIds = cache->ids();
  for (std::size_t i = 0; i < cache->rows.size(); ++i) {
    const std::string& id = cachedIds[i];
    if (freshSet.count(id)) {
      kept.push_back(cache->rows[i]);
      keptIds.push_back(id);
    } else if (reported.insert(id).second && wantEvents) {
      events.push_back(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::delete_, id));
    }
  }
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (cache->contains(freshIds[i])) continue;
    if (wantEvents)
      events.push_back(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::insert, freshIds[i]));
    kept.push_back(fresh[i]);
    keptIds.push_back(freshIds[i]);
  }
  cache->assign(std::move(kept), std::move(keptIds));
  co_return events;
}

Future<std::vector<DataViewEventPtr>> detectRowChangesOf(std::shared_ptr<DerivedDataView> self, std::string rowId,
                                                         FilterExpressionPtr rowFilter) {
  auto fetched = co_await self->fetchRows(std::move(rowFilter));
  std::vector<DataViewEventPtr> events;
  auto& cache = self->rows_;
  if (!cache) co_return events;  // reset while fetching: the next read fetches everything
  const bool cached = cache->contains(rowId);
  bool present = false;
  for (auto& row : fetched) {
    // The condition selects by the id's columns; a row of another id that it lets through is not this change.
    if (row->rowId() != rowId) continue;
    present = true;
    if (cached) break;
    events.push_back(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::insert, rowId));
    cache->append(std::move(row), rowId);
  }
  if (!present && cached) {
    cache->erase(rowId);
    events.push_back(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::delete_, rowId));
  }
  co_return events;
}

Future<std::vector<DerivedDataViewTabularRowPtr>> DerivedDataView::fetchFilteredRowsForReconcile() {
  return fetchRows(nullptr);
}

Future<std::vector<DataViewEventPtr>> DerivedDataView::detectRowsChanges(
    std::optional<std::vector<DerivedDataViewTabularRowPtr>> newRows) {
  return detectChangesOf(self(), std::move(newRows), true);
}

Future<std::vector<DataViewEventPtr>> DerivedDataView::detectRowChanges(std::string rowId, FilterExpressionPtr rowFilter) {
  return detectRowChangesOf(self(), std::move(rowId), std::move(rowFilter));
}

FilterExpressionPtr DerivedDataView::rowIdFilter(const std::string& rowId) const {
  DynamicDataViewRowId id;
  try {
    id = DynamicDataViewRowId::fromJsonString(rowId);
  } catch (const std::exception&) {
    return nullptr;
  }
  if (id.idByColumn.empty()) return nullptr;
  BaseFilterExpressionBuilder builder;
  std::vector<FilterExpressionPtr> conditions;
  for (const auto& [columnId, value] : id.idByColumn) {
    auto column = std::find_if(allColumns.begin(), allColumns.end(), [&](const auto& c) { return c->id == columnId; });
    if (column == allColumns.end()) return nullptr;
    const ColumnType type = (*column)->type.columnType;
    const bool identifier = type == ColumnType::tsid || type == ColumnType::artifactCoordinateId;
    std::optional<FilterRawValue> raw;
    if (value.is_string()) {
      if (identifier) {
        try {
          raw = FilterRawValue(Tsid::fromDecimal(value.get<std::string>()));
        } catch (const std::exception&) {
          return nullptr;
        }
      } else if (type == ColumnType::text) {
        raw = FilterRawValue(value.get<std::string>());
      }
    } else if (value.is_number_integer() && !identifier) {
      raw = FilterRawValue(value.get<std::int64_t>());
    } else if (value.is_boolean() && type == ColumnType::boolean) {
      raw = FilterRawValue(value.get<bool>());
    }
    // Nulls, reals, dates and lists are not compared by equality here.
    if (!raw) return nullptr;
    conditions.push_back(builder.equals(columnId, LiteralFilterValue::fromObject(std::move(*raw)), true));
  }
  if (conditions.size() == 1) return conditions.front();
  return builder.and_(std::move(conditions), true);
}

namespace {
Future<std::vector<DataViewTabularRowPtr>> fetchFilteredOf(std::shared_ptr<DerivedDataView> self,
                                                          FilterExpressionPtr filterToAdd) {
  auto fetched = co_await self->fetchRowsPublic(filterToAdd);
  auto dropped = co_await detectChangesOf(self, std::move(fetched), false);
  (void)dropped;
  co_return self->cachedRows();
}

Future<std::vector<DataViewTabularRowPtr>> tabularRowsOf(std::shared_ptr<DerivedDataView> self) {
  if (!self->hasCachedRows()) {
    auto filled = co_await self->fetchFilteredTabularRows(nullptr);
    (void)filled;
  }
  co_return self->cachedRows();
}
}  // namespace

std::vector<DataViewTabularRowPtr> DerivedDataView::cachedRows() const {
  return rows_ ? asTabular(rows_->rows) : std::vector<DataViewTabularRowPtr>{};
}

Future<std::vector<DerivedDataViewTabularRowPtr>> DerivedDataView::fetchRowsPublic(FilterExpressionPtr filterToAdd) {
  return fetchRows(std::move(filterToAdd));
}

Future<std::vector<DataViewTabularRowPtr>> DerivedDataView::fetchFilteredTabularRows(FilterExpressionPtr filterToAdd) {
  return fetchFilteredOf(self(), std::move(filterToAdd));
}

Future<std::vector<DataViewTabularRowPtr>> DerivedDataView::getTabularRows() { return tabularRowsOf(self()); }

namespace {
Future<std::vector<DataViewTabularRowPtr>> unfilteredOf(std::shared_ptr<DerivedDataView> self, FilterExpressionPtr filter) {
  auto base = co_await self->baseDataView->fetchTabularRows(filter);
  std::vector<DataViewTabularRowPtr> out;
  std::weak_ptr<DerivedDataView> weak = self;
  for (auto& r : base) out.push_back(std::make_shared<DerivedDataViewTabularRow>(std::move(r), weak));
  co_return out;
}

Future<std::vector<DataViewTableRowPtr>> tableDataOf(std::shared_ptr<DerivedDataView> self, Tsid tableId) {
  auto rows = co_await self->getTabularRows();
  std::vector<DataViewTableRowPtr> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    auto derived = std::static_pointer_cast<DerivedDataViewTabularRow>(r);
    out.push_back(std::make_shared<DerivedDataViewTableRow>(derived, tableId, derived->transient(), derived->autoSave()));
  }
  co_return out;
}

Future<DataViewTableRowPtr> rowAtOf(std::shared_ptr<DerivedDataView> self, Tsid tableId, std::int64_t index) {
  auto rows = co_await self->getTableData(tableId);
  if (index < 0 || index >= static_cast<std::int64_t>(rows.size())) co_return nullptr;
  co_return rows[static_cast<std::size_t>(index)];
}

Future<std::vector<DataViewGraphRowPtr>> graphRowsOf(std::shared_ptr<DerivedDataView> self, Tsid tableId) {
  auto rows = co_await self->getTableData(tableId);
  std::vector<DataViewGraphRowPtr> out;
  for (auto& r : rows)
    out.push_back(std::make_shared<DerivedDataViewGraphRow>(std::static_pointer_cast<DerivedDataViewTableRow>(r),
                                                            tableId, false, false));
  co_return out;
}

Future<DataViewTabularRowPtr> newRowOf(std::shared_ptr<DerivedDataView> self, std::optional<std::string> rowId,
                                       std::optional<bool> autoSave) {
  auto base = co_await self->baseDataView->createTabularRow(rowId, autoSave);
  std::weak_ptr<DerivedDataView> weak = self;
  co_return std::make_shared<DerivedDataViewTabularRow>(std::move(base), weak);
}

Future<DataViewTableRowPtr> newTableRowOf(std::shared_ptr<DerivedDataView> self, Tsid tableId) {
  auto row = std::static_pointer_cast<DerivedDataViewTabularRow>(co_await self->createTabularRow());
  co_return std::make_shared<DerivedDataViewTableRow>(row, tableId, row->transient(), row->autoSave());
}

Future<DataViewGraphRowPtr> newGraphRowOf(std::shared_ptr<DerivedDataView> self, Tsid tableId) {
  auto row = std::static_pointer_cast<DerivedDataViewTabularRow>(co_await self->createTabularRow(std::nullopt, false));
  auto tableRow = std::make_shared<DerivedDataViewTableRow>(row, tableId, row->transient(), row->autoSave());
  co_return std::make_shared<DerivedDataViewGraphRow>(tableRow, tableId, true, false);
}
}  // namespace

Future<std::vector<DataViewTabularRowPtr>> DerivedDataView::fetchTabularRows(FilterExpressionPtr filter) {
  return unfilteredOf(self(), std::move(filter));
}
Future<std::vector<DataViewTableRowPtr>> DerivedDataView::getTableData(Tsid tableId) { return tableDataOf(self(), tableId); }
Future<DataViewTableRowPtr> DerivedDataView::getTableDataRowByIndex(Tsid tableId, std::int64_t index, bool) {
  return rowAtOf(self(), tableId, index);
}
Future<std::vector<DataViewGraphRowPtr>> DerivedDataView::getGraphRows(Tsid tableId) { return graphRowsOf(self(), tableId); }
Future<DataViewTabularRowPtr> DerivedDataView::createTabularRow(std::optional<std::string> rowId,
                                                                std::optional<bool> autoSave) {
  return newRowOf(self(), std::move(rowId), autoSave);
}
Future<DataViewTableRowPtr> DerivedDataView::createTableDataRow(Tsid tableId) { return newTableRowOf(self(), tableId); }
Future<DataViewGraphRowPtr> DerivedDataView::createGraphRow(Tsid tableId) { return newGraphRowOf(self(), tableId); }

void DerivedDataView::validateIfDataViewIsValid() {
  valid_ = DerivedDataViewDataSource::isValidDataView(*baseDataView, columnIds);
  ensureIsValid();
}

void DerivedDataView::ensureIsValid() {
  if (valid_) return;
  notify(std::make_shared<InvalidDataViewStateEvent>());
  throw InvalidDataViewException();
}

Future<void> DerivedDataView::save(DataViewTabularRowPtr row) {
  try {
    ensureIsValid();
  } catch (...) {
    return Future<void>::error(std::current_exception());
  }
  auto derived = std::dynamic_pointer_cast<DerivedDataViewTabularRow>(row);
  return baseDataView->save(derived ? derived->baseRow : row);
}

Future<void> DerivedDataView::remove(std::string rowId) {
  try {
    ensureIsValid();
  } catch (...) {
    return Future<void>::error(std::current_exception());
  }
  return baseDataView->remove(std::move(rowId));
}

// ---- values -------------------------------------------------------------------------------------------------

namespace {
Future<std::vector<ColumnValuePtr>> valuesByPathOf(std::shared_ptr<DerivedDataView> self, FlatColumnPath path,
                                                   FilterExpressionPtr filter) {
  auto resolved = co_await self->resolvedFilter(true);
  auto combined = self->combineFilter(resolved, filter);
  co_return co_await self->baseDataView->getValuesByColumnPath(path, combined);
}

Future<std::vector<CellValue>> columnValuesOf(std::shared_ptr<DerivedDataView> self, Tsid columnId,
                                              FilterExpressionPtr filter) {
  if (auto virtualColumn = findVirtualColumn(*self, columnId)) {
    // The view's own formula column: the values its resolver computes.
    std::vector<CellValue> out;
    if (!virtualColumn->formulaArtifactCoordinateId) co_return out;
    auto resolver = self->resolverFor(virtualColumn->resolverName);
    if (!resolver) throw DataSourceStateError("No virtual column resolver named " + virtualColumn->resolverName);
    auto results = co_await resolver->resolve(*virtualColumn->formulaArtifactCoordinateId);
    for (auto& r : results) out.emplace_back(std::make_shared<const VirtualColumnResult>(std::move(r)));
    co_return out;
  }
  auto resolved = co_await self->resolvedFilter(true);
  auto combined = self->combineFilter(resolved, filter);
  co_return co_await self->baseDataView->fetchColumnValues(columnId, combined);
}
}  // namespace

std::shared_ptr<VirtualColumnResolver> DerivedDataView::resolverFor(const std::string& name) const {
  return services().virtualColumnResolver ? services().virtualColumnResolver(name) : nullptr;
}

Future<std::vector<ColumnValuePtr>> DerivedDataView::getValuesByColumnPath(FlatColumnPath path, FilterExpressionPtr filter) {
  return valuesByPathOf(self(), std::move(path), std::move(filter));
}

Future<std::vector<CellValue>> DerivedDataView::fetchColumnValues(Tsid columnId, FilterExpressionPtr filter) {
  return columnValuesOf(self(), columnId, std::move(filter));
}

// ---- schema -------------------------------------------------------------------------------------------------

namespace {
Future<std::vector<DataSourceTablePtr>> tablesOf(std::shared_ptr<DerivedDataView> self) {
  auto baseTables = co_await self->baseDataView->tablesSchema();
  std::unordered_set<Tsid> shown(self->columnIds.begin(), self->columnIds.end());
  std::vector<DataSourceTablePtr> kept;
  std::unordered_set<Tsid> keptIds;
  for (const auto& t : baseTables) {
    auto columns = t->columns();
    bool selected = std::any_of(columns.begin(), columns.end(), [&](const DataSourceColumnPtr& c) { return shown.count(c->id) != 0; });
    if (selected && keptIds.insert(t->id()).second) kept.push_back(t);
  }
  auto virtualColumns = co_await self->virtualColumnService()->getVirtualColumnsByDataViewId(self->id);
  if (virtualColumns.empty()) co_return kept;
  std::unordered_map<Tsid, std::vector<VirtualDataSourceColumnPtr>> byTable;
  for (auto& c : virtualColumns) byTable[c->tableId].push_back(c);
  for (auto& t : kept) {
    auto it = byTable.find(t->id());
    if (it != byTable.end()) t = std::make_shared<TableWithVirtualColumns>(t, it->second);
  }
  co_return kept;
}

Future<std::vector<DataSourceRelation>> relationsOf(std::shared_ptr<DerivedDataView> self) {
  auto tables = co_await self->tablesSchema();
  std::unordered_set<Tsid> shown(self->columnIds.begin(), self->columnIds.end());
  std::unordered_set<Tsid> tableIds;
  for (const auto& t : tables)
    for (const auto& c : t->columns())
      if (shown.count(c->id)) tableIds.insert(t->id());
  auto relations = co_await self->baseDataView->relationsSchema();
  std::vector<DataSourceRelation> out;
  for (auto& r : relations)
    if (tableIds.count(r.sourceTableId) && tableIds.count(r.targetTableId) &&
        std::find(out.begin(), out.end(), r) == out.end())
      out.push_back(std::move(r));
  co_return out;
}

Future<std::vector<FlatDataViewColumn>> flatColumnsOf(std::shared_ptr<DerivedDataView> self) {
  auto flat = co_await self->baseDataView->getFlatColumns();
  std::unordered_set<Tsid> shown(self->columnIds.begin(), self->columnIds.end());
  std::vector<FlatDataViewColumn> out;
  for (auto& f : flat)
    if (f.column && shown.count(f.column->id)) out.push_back(std::move(f));
  co_return out;
}
}  // namespace

std::shared_ptr<DerivedDataViewVirtualColumnService> DerivedDataView::virtualColumnService() const {
  return services().virtualColumns;
}

Future<std::vector<DataSourceTablePtr>> DerivedDataView::tablesSchema() { return tablesOf(self()); }
Future<std::vector<DataSourceRelation>> DerivedDataView::relationsSchema() { return relationsOf(self()); }
Future<std::vector<FlatDataViewColumn>> DerivedDataView::getFlatColumns() { return flatColumnsOf(self()); }
Future<std::shared_ptr<TableGraph>> DerivedDataView::schemaGraph() {
  return Future<std::shared_ptr<TableGraph>>::failWith(UnimplementedError("schemaGraph is not implemented for derived data views"));
}

std::vector<DataSourceColumnPtr> DerivedDataView::derivedColumns() const {
  std::vector<DataSourceColumnPtr> out;
  for (auto& c : columns()) out.push_back(DerivedDataSourceColumn::fromDataSourceColumn(c));
  return out;
}

Future<std::optional<Tsid>> DerivedDataView::getArtifactCoordinateId() {
  return services().repository->getArtifactCoordinateIdByDataViewId(id);
}

// ---- changing the view --------------------------------------------------------------------------------------

Future<void> DerivedDataView::storeIfKept() { return services().repository->updateDataView(record()); }

namespace {
Future<void> setFilterOf(std::shared_ptr<DerivedDataView> self, FilterExpressionPtr newFilter) {
  FilterExpressionPtr old = self->filter;
  auto repository = self->repositoryOf();
  std::weak_ptr<DerivedDataView> weak = self;
  std::function<Future<std::optional<Tsid>>()> coordinate = [weak]() -> Future<std::optional<Tsid>> {
    auto v = weak.lock();
    if (!v) return Future<std::optional<Tsid>>::value(std::nullopt);
    return v->getArtifactCoordinateId();
  };
  // The references and the stored filter change together or not at all.
  std::function<Future<void>()> body = [self, newFilter, old, repository, coordinate]() -> Future<void> {
    return self->storeFilterChange(newFilter, old, coordinate);
  };
  try {
    co_await repository->transaction(body);
  } catch (...) {
    self->filter = old;
    throw;
  }
  self->resetRows();
  co_await self->restartFilterWatcherPublic();
  self->notifyPublic(std::make_shared<DataViewUpdatedDataViewEvent>(std::set<DataViewField>{OtherField(DataViewFieldKind::filter)}));
}
}  // namespace

Future<void> DerivedDataView::storeFilterChange(FilterExpressionPtr newFilter, FilterExpressionPtr old,
                                                std::function<Future<std::optional<Tsid>>()> coordinate) {
  return storeFilterChangeOf(self(), std::move(newFilter), std::move(old), std::move(coordinate));
}

Future<void> DerivedDataView::storeFilterChangeOf(std::shared_ptr<DerivedDataView> self, FilterExpressionPtr newFilter,
                                                  FilterExpressionPtr old,
                                                  std::function<Future<std::optional<Tsid>>()> coordinate) {
  co_await runFilterReferenceLifecycle(newFilter, old, self->transient, coordinate);
  self->filter = newFilter;
  co_await self->storeIfKept();
}

Future<void> DerivedDataView::setFilter(FilterExpressionPtr newFilter) { return setFilterOf(self(), std::move(newFilter)); }

namespace {
Future<void> setColumnsOf(std::shared_ptr<DerivedDataView> self, std::vector<Tsid> ids) {
  self->columnIds = withoutDuplicates(ids);
  self->validatePublic();
  co_await self->storePublic();
  self->resetRows();
  self->notifyPublic(std::make_shared<DataViewUpdatedDataViewEvent>(std::set<DataViewField>{ColumnsField()}));
}

Future<void> setNameOf(std::shared_ptr<DerivedDataView> self, std::string name) {
  self->name = std::move(name);
  co_await self->storePublic();
  self->notifyPublic(std::make_shared<DataViewUpdatedDataViewEvent>(std::set<DataViewField>{NameField()}));
}

Future<std::shared_ptr<DataView>> exportOf(std::shared_ptr<DerivedDataView> self) {
  co_await self->repositoryOf()->exportDataViewById(self->id);
  self->isExported = true;
  self->isExportedByModule = std::string(kDerivedDataSourceModule);
  co_return self;
}
}  // namespace

Future<void> DerivedDataView::setColumns(std::vector<Tsid> ids) { return setColumnsOf(self(), std::move(ids)); }
Future<void> DerivedDataView::setName(std::string newName) { return setNameOf(self(), std::move(newName)); }
Future<std::shared_ptr<DataView>> DerivedDataView::exportView() { return exportOf(self()); }

// ---- copies and filter cloning ------------------------------------------------------------------------------

namespace {
Future<void> cloneFilterIntoOf(std::shared_ptr<DerivedDataView> target, std::map<Tsid, Tsid> first,
                               FilterExpressionPtr filter, std::map<Tsid, Tsid> second) {
  if (!filter) co_return;
  std::map<Tsid, Tsid> idMap = first;
  for (const auto& [k, v] : second) idMap[k] = v;
  auto coordinate = co_await target->getArtifactCoordinateId();
  if (!coordinate) co_return;
  CloneFilterValuesFilterExpressionVisitor visitor(idMap, *coordinate);
  auto cloned = co_await filter->accept(visitor);
  target->filter = cloned;
  co_await target->repositoryOf()->updateDataView(target->record());
}

Future<std::shared_ptr<DataView>> copyOf(std::shared_ptr<DerivedDataView> self, Tsid createdBy,
                                         std::map<Tsid, Tsid> idMap, DataViewCopyOptions options) {
  const auto& services = self->servicesPublic();
  Tsid newId = co_await services.newId();
  std::map<Tsid, Tsid> newIdsByOldIds;
  if (options.metadata && options.metadata->is_object() && options.metadata->contains("newIdsByOldIds")) {
    for (const auto& [k, v] : (*options.metadata)["newIdsByOldIds"].items()) {
      Tsid value = v.is_string() ? Tsid::fromDecimal(v.get<std::string>()) : Tsid(v.get<std::int64_t>());
      newIdsByOldIds[Tsid::fromDecimal(k)] = value;
    }
  }
  auto name = co_await DataSource::getDefaultDataViewNameForPrefix(services.names, copyPrefixOf(self->name), createdBy);
  // The copy opens the base again, so closing either view leaves the other's base open.
  DerivedDataViewArgs args;
  args.createdByArtifactCoordinateId = createdBy;
  args.baseDataViewArtifactCoordinateId = self->baseDataViewArtifactCoordinateId;
  args.columnIds = self->columnIds;
  args.dataSource = std::static_pointer_cast<DerivedDataViewDataSource>(self->dataSource());
  args.filterByCreatedByArtifactCoordinateId = self->filterByCreatedByArtifactCoordinateId;
  args.id = newId;
  args.initializeWatchingChanges = false;
  args.isExported = false;
  args.isExportedByModule = std::string(kDerivedDataSourceModule);
  args.name = name;
  args.ownerId = self->ownerId;
  args.readOnly = self->readOnly;
  auto copy = co_await DerivedDataView::from(args);
  FilterExpressionPtr filter = self->filter;
  bool cloneFilter = options.cloneFilter;
  std::function<Future<void>()> body = [copy, cloneFilter, newIdsByOldIds, idMap, filter]() -> Future<void> {
    return DerivedDataView::storeCopy(copy, cloneFilter, newIdsByOldIds, idMap, filter);
  };
  try {
    co_await services.repository->transaction(body);
  } catch (...) {
    copy->close();
    throw;
  }
  if (options.initializeWatchingChanges) runHandler(copy->initWatchChanges(), "Following changes of a copy");
  co_return copy;
}
}  // namespace

Future<void> DerivedDataView::storeCopy(std::shared_ptr<DerivedDataView> copy, bool cloneFilter,
                                        std::map<Tsid, Tsid> newIdsByOldIds, std::map<Tsid, Tsid> idMap,
                                        FilterExpressionPtr filter) {
  co_await copy->repositoryOf()->create(copy->record());
  if (cloneFilter) co_await cloneFilterIntoOf(copy, newIdsByOldIds, filter, idMap);
  co_await copy->exportView();
}

Future<std::shared_ptr<DataView>> DerivedDataView::copy(Tsid createdBy, std::string, std::map<Tsid, Tsid> idMap,
                                                        DataViewCopyOptions options) {
  return copyOf(self(), createdBy, std::move(idMap), std::move(options));
}

Future<void> DerivedDataView::cloneFilterInto(std::shared_ptr<DataView> target, std::map<Tsid, Tsid> idMap) {
  auto derived = std::dynamic_pointer_cast<DerivedDataView>(target);
  if (!derived) return Future<void>::failWith(DataSourceArgumentError("The target of a derived view's filter must be a derived view"));
  return cloneFilterIntoOf(derived, std::move(idMap), filter, {});
}

// ---- virtual columns ----------------------------------------------------------------------------------------

namespace {
Future<Tsid> requireCoordinate(std::shared_ptr<DerivedDataView> self) {
  auto coordinate = co_await self->getArtifactCoordinateId();
  if (!coordinate) throw DataSourceStateError("Data view " + self->id.toDecimal() + " has no artifact coordinate");
  co_return *coordinate;
}

Future<DataSourceColumnPtr> createVirtualOf(std::shared_ptr<DerivedDataView> self, VirtualColumnDefinition definition) {
  Tsid coordinate = co_await requireCoordinate(self);
  auto column = co_await self->virtualColumnService()->create(coordinate, self->id, definition);
  self->resetRows();
  co_await self->resetColumns();
  co_return self->getColumn(column->id);
}

Future<DataSourceColumnPtr> editVirtualOf(std::shared_ptr<DerivedDataView> self, Tsid columnId,
                                          VirtualColumnDefinition definition) {
  auto column = requireVirtualColumn(*self, columnId);
  Tsid coordinate = co_await requireCoordinate(self);
  co_await self->virtualColumnService()->edit(coordinate, definition, column);
  self->resetRows();
  co_await self->resetColumns();
  co_return self->getColumn(columnId);
}

Future<void> deleteVirtualOf(std::shared_ptr<DerivedDataView> self, Tsid columnId) {
  auto column = requireVirtualColumn(*self, columnId);
  co_await self->virtualColumnService()->remove(column);
  self->resetRows();
  co_await self->resetColumns();
}
}  // namespace

Future<DataSourceColumnPtr> DerivedDataView::createVirtualColumn(const VirtualColumnDefinition& definition) {
  return createVirtualOf(self(), definition);
}
Future<DataSourceColumnPtr> DerivedDataView::editVirtualColumn(Tsid columnId, const VirtualColumnDefinition& definition) {
  return editVirtualOf(self(), columnId, definition);
}
Future<void> DerivedDataView::deleteVirtualColumn(Tsid columnId) { return deleteVirtualOf(self(), columnId); }

// ---- change tracking ----------------------------------------------------------------------------------------

Future<void> DerivedDataView::restartFilterWatcher() {
  if (!filterWatcher_) {
    std::weak_ptr<DerivedDataView> weak = self();
    filterWatcher_ = FilterValueWatcher::create([weak] {
      if (auto v = weak.lock()) v->onFilterValuesChanged();
    });
  }
  filterWatchFirstResults_ = FilterValueWatcher::startingCalls(filter);
  return filterWatcher_->watch(filter);
}

void DerivedDataView::onFilterValuesChanged() {
  if (filterWatchFirstResults_ > 0) {
    --filterWatchFirstResults_;
    return;
  }
  resetRows();
  notify(std::make_shared<DataViewUpdatedDataViewEvent>(std::set<DataViewField>{OtherField(DataViewFieldKind::filter)}));
}

namespace {
Future<void> initWatchOf(std::shared_ptr<DerivedDataView> self) { co_await self->startFollowing(); }
}  // namespace

Future<void> DerivedDataView::startFollowing() {
  std::weak_ptr<DerivedDataView> weak = self();
  if (!dataSourceSubscription_) {
    dataSourceSubscription_ = dataSource_->watch().listen([weak](DataSourceEventPtr event) {
      runHandler(onDataSourceEvent(weak, std::move(event)), "A data-source event");
    });
  }
  if (!baseDataViewSubscription_) {
    baseDataViewSubscription_ = baseDataView->watch().listen([weak](DataViewEventPtr event) {
      runHandler(onBaseDataViewEvent(weak, std::move(event)), "A base-view event");
    });
  }
  return restartFilterWatcher();
}

Future<void> DerivedDataView::initWatchChanges() {
  auto view = self();
  return lock_.synchronized([view] { return initWatchOf(view); });
}

Future<void> DerivedDataView::onBaseDataViewEvent(std::weak_ptr<DerivedDataView> weak, DataViewEventPtr event) {
  auto view = weak.lock();
  if (!view || view->closed_) return Future<void>::value();
  return view->lock_.synchronized([view, event] { return view->handleBaseEvent(event); });
}

Future<void> DerivedDataView::handleBaseEvent(DataViewEventPtr event) {
  if (auto* rows = dynamic_cast<const RowsUpdatedDataViewEvent*>(event.get()))
    return onRowsUpdatedEvent(rows->operationType, rows->rowId);
  if (dynamic_cast<const DataViewUpdatedDataViewEvent*>(event.get())) {
    notify(event);
    valid_ = DerivedDataViewDataSource::isValidDataView(*baseDataView, columnIds);
    if (!valid_) notify(std::make_shared<InvalidDataViewStateEvent>());
  } else if (dynamic_cast<const InvalidDataViewStateEvent*>(event.get())) {
    valid_ = false;
    notify(event);
  } else if (dynamic_cast<const TableNameUpdatedDataViewEvent*>(event.get())) {
    notify(event);
  }
  return Future<void>::value();
}

namespace {
Future<void> rowsUpdatedOf(std::shared_ptr<DerivedDataView> self, DataViewOperationType operation,
                           std::optional<std::string> rowId) {
  if (!self->hasListener() && !self->hasCachedRows()) co_return;
  if (operation == DataViewOperationType::delete_) {
    for (auto& e : self->removeCachedRows(rowId)) self->notifyPublic(e);
    co_return;
  }
  // One row changed: with a cache to compare against, only that row is fetched.
  FilterExpressionPtr rowFilter = rowId && self->hasCachedRows() ? self->rowIdFilter(*rowId) : nullptr;
  std::vector<DataViewEventPtr> events;
  if (rowFilter) events = co_await self->detectRowChanges(*rowId, rowFilter);
  else events = co_await self->detectRowsChanges();
  for (auto& e : events) self->notifyPublic(e);
  if (operation == DataViewOperationType::update && events.empty() && rowId && self->isCached(*rowId))
    self->notifyPublic(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::update, rowId));
}
}  // namespace

bool DerivedDataView::hasListener() const { return events_.hasListener(); }

bool DerivedDataView::isCached(const std::string& rowId) const { return rows_ && rows_->contains(rowId); }

std::vector<DataViewEventPtr> DerivedDataView::removeCachedRows(const std::optional<std::string>& rowId) {
  std::vector<DataViewEventPtr> events;
  if (!rows_ || !rowId) return events;
  const std::size_t removed = rows_->erase(*rowId);
  for (std::size_t i = 0; i < removed; ++i)
    events.push_back(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::delete_, *rowId));
  return events;
}

Future<void> DerivedDataView::onRowsUpdatedEvent(DataViewOperationType operation, std::optional<std::string> rowId) {
  return rowsUpdatedOf(self(), operation, std::move(rowId));
}

Future<void> DerivedDataView::onDataSourceEvent(std::weak_ptr<DerivedDataView> weak, DataSourceEventPtr event) {
  auto view = weak.lock();
  if (!view || view->closed_) return Future<void>::value();
  if (dynamic_cast<const ColumnsUpdatedDataSourceEvent*>(event.get()))
    return view->lock_.synchronized([view] { return view->handleColumnsUpdateEvent(); });
  if (auto* updated = dynamic_cast<const DataViewUpdatedDataSourceEvent*>(event.get())) {
    if (updated->dataViewId != view->id) return Future<void>::value();
    return view->lock_.synchronized([view] { return view->reloadStoredRow(); });
  }
  return Future<void>::value();
}

namespace {
Future<void> columnsUpdateOf(std::shared_ptr<DerivedDataView> self) {
  auto before = self->columns();
  co_await self->resetColumns();
  auto after = self->columns();
  if (!sameColumns(before, after))
    self->notifyPublic(std::make_shared<DataViewUpdatedDataViewEvent>(std::set<DataViewField>{ColumnsField()}));
}

Future<void> reloadOf(std::shared_ptr<DerivedDataView> self) {
  auto stored = co_await self->repositoryOf()->getById(self->id);
  // A soft-deleted row counts as gone: the view must stop saving into it.
  if (!stored || stored->status == kDeletedStatus) {
    self->markInvalid();
    co_return;
  }
  auto copy = co_await std::static_pointer_cast<DerivedDataViewDataSource>(self->dataSource())->getDataViewById(self->id, false);
  if (!copy) {
    self->markInvalid();
    co_return;
  }
  copy->close();
  co_await self->resetDataView(copy);
  if (!DerivedDataViewDataSource::isValidDataView(*self->baseDataView, self->columnIds)) self->markInvalid();
  else self->markValid();
}

Future<void> resetOf(std::shared_ptr<DerivedDataView> self, std::shared_ptr<DerivedDataView> copy) {
  std::set<DataViewField> fields;
  bool filterChanged = filterText(copy->filter) != filterText(self->filter);
  if (copy->columnIds != self->columnIds) fields.insert(ColumnsField());
  if (copy->isExported != self->isExported || copy->isExportedByModule != self->isExportedByModule)
    fields.insert(OtherField(DataViewFieldKind::other));
  self->filter = copy->filter;
  self->columnIds = copy->columnIds;
  self->allColumns = copy->allColumns;
  self->baseDataViewArtifactCoordinateId = copy->baseDataViewArtifactCoordinateId;
  self->filterByCreatedByArtifactCoordinateId = copy->filterByCreatedByArtifactCoordinateId;
  self->isExported = copy->isExported;
  self->isExportedByModule = copy->isExportedByModule;
  if (filterChanged) {
    co_await self->restartFilterWatcherPublic();
    fields.insert(OtherField(DataViewFieldKind::filter));
  }
  self->resetRows();
  if (!fields.empty()) self->notifyPublic(std::make_shared<DataViewUpdatedDataViewEvent>(fields));
}
}  // namespace

void DerivedDataView::markInvalid() {
  valid_ = false;
  notify(std::make_shared<InvalidDataViewStateEvent>());
}

Future<void> DerivedDataView::handleColumnsUpdateEvent() { return columnsUpdateOf(self()); }
Future<void> DerivedDataView::reloadStoredRow() { return reloadOf(self()); }
Future<void> DerivedDataView::resetDataView(std::shared_ptr<DerivedDataView> copy) { return resetOf(self(), std::move(copy)); }

void DerivedDataView::close() {
  if (closed_) return;
  closed_ = true;
  if (dataSourceSubscription_) dataSourceSubscription_->cancel().ignore();
  if (baseDataViewSubscription_) baseDataViewSubscription_->cancel().ignore();
  dataSourceSubscription_.reset();
  baseDataViewSubscription_.reset();
  if (filterWatcher_) filterWatcher_->close().ignore();
  baseDataView->close();
}

}  // namespace veltra::persistence::data_sources
