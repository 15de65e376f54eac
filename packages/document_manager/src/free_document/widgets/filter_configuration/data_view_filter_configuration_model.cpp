#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filter_configuration_model.h"

#include <algorithm>

#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/data_sources/filters/filter_inputs.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"

namespace veltra::document_manager {

namespace fcm_pds = persistence::data_sources;
using FcmOp = persistence::ConditionalFilterExpressionOperator;

bool DataViewTableColumnFilter::hasPendingResolverMetadata() const {
  return resolverName && resolverMetadata && (operator_ != FcmOp::between || endResolverMetadata);
}

bool DataViewTableColumnFilter::hasValue() const {
  if (hasPendingResolverMetadata())
    return resolverMetadata->isValid && (operator_ != FcmOp::between || endResolverMetadata->isValid);
  return value != nullptr;
}

DataViewTableColumnFilter DataViewTableColumnFilter::fromDisplayable(const fcm_pds::DisplayableConditionalFilter& d) {
  DataViewTableColumnFilter f;
  f.columnId = d.filter->columnId();
  f.operator_ = d.filter->operator_();
  f.value = d.filter->value();
  f.isEditable = d.isEditable;
  return f;
}

DataViewTableColumnFilter DataViewTableColumnFilter::createNew(Tsid columnId, FcmOp op) {
  DataViewTableColumnFilter f;
  f.columnId = columnId;
  f.operator_ = op;
  return f;
}

DataViewTableColumnFilter DataViewTableColumnFilter::copyWith(FcmOp op, std::optional<core::Wrapped<Value>> value,
                                                              std::optional<core::Wrapped<std::string>> resolverName,
                                                              std::optional<core::Wrapped<Metadata>> resolverMetadata,
                                                              std::optional<core::Wrapped<Metadata>> endResolverMetadata) const {
  DataViewTableColumnFilter f = *this;
  f.operator_ = op;
  if (value) f.value = value->value.value_or(nullptr);
  f.resolverName = core::applyWrapped(resolverName, this->resolverName);
  f.resolverMetadata = core::applyWrapped(resolverMetadata, this->resolverMetadata);
  f.endResolverMetadata = core::applyWrapped(endResolverMetadata, this->endResolverMetadata);
  return f;
}

bool operator==(const DataViewTableColumnFilter& a, const DataViewTableColumnFilter& b) {
  const bool sameValue = a.value == b.value || (a.value && b.value && *a.value == *b.value);
  return a.columnId == b.columnId && a.operator_ == b.operator_ && sameValue && a.isEditable == b.isEditable &&
         a.resolverName == b.resolverName && a.resolverMetadata == b.resolverMetadata &&
         a.endResolverMetadata == b.endResolverMetadata;
}

DataViewTableColumns DataViewTableColumns::of(fcm_pds::DataSourceTablePtr table) {
  struct One {
    fcm_pds::DataSourceTablePtr table;
    Shared slot;
  };
  auto one = std::make_shared<One>();
  one->table = std::move(table);
  one->slot.table = one->table.get();
  DataViewTableColumns c;
  c.shared_ = std::shared_ptr<Shared>(one, &one->slot);
  return c;
}

std::vector<DataViewTableColumns> DataViewTableColumns::ofEach(
    std::shared_ptr<const std::vector<fcm_pds::DataSourceTablePtr>> tables) {
  // Each block stays under a kilobyte, where the allocator serves it from its quick lists; a table's columns keep
  // their block alive, and the block the list of tables.
  constexpr std::size_t perBlock =
      std::max<std::size_t>(1, (900 - sizeof(std::shared_ptr<const std::vector<fcm_pds::DataSourceTablePtr>>)) / sizeof(Shared));
  struct Block {
    std::shared_ptr<const std::vector<fcm_pds::DataSourceTablePtr>> tables;
    Shared slots[perBlock];
  };
  const std::size_t n = tables ? tables->size() : 0;
  std::vector<DataViewTableColumns> out(n);
  for (std::size_t first = 0; first < n; first += perBlock) {
    auto block = std::make_shared<Block>();
    block->tables = tables;
    for (std::size_t i = 0; i < perBlock && first + i < n; ++i) {
      block->slots[i].table = (*tables)[first + i].get();
      out[first + i].shared_ = std::shared_ptr<Shared>(block, &block->slots[i]);
    }
  }
  return out;
}

std::vector<DataViewTableColumns> DataViewTableColumns::ofEach(const std::vector<fcm_pds::DataSourceTablePtr>& tables) {
  return ofEach(std::make_shared<const std::vector<fcm_pds::DataSourceTablePtr>>(tables));
}

const DataViewTableColumns::Map& DataViewTableColumns::map() const {
  static const Map none;
  if (!shared_) return none;
  auto& s = *shared_;
  std::call_once(s.once, [&s] {
    if (s.table) {
      auto columns = s.table->displayColumns();
      s.map.reserve(columns.size());
      for (auto& c : columns) {
        // The same kinds the data sources' filter panels take.
        if (!c || !fcm_pds::isFilterableColumnType(c->type.columnType)) continue;
        const Tsid id = c->id;
        s.map.put(id, std::move(c));
      }
    }
    s.table = nullptr;
    s.read.store(true, std::memory_order_release);
  });
  return s.map;
}

bool DataViewTableColumns::isRead() const { return !shared_ || shared_->read.load(std::memory_order_acquire); }

void DataViewTableColumns::put(Tsid id, Column column) {
  auto own = std::make_shared<Shared>();
  own->map = map();
  own->map.put(id, std::move(column));
  std::call_once(own->once, [] {});
  own->read.store(true, std::memory_order_release);
  shared_ = std::move(own);
}

bool operator==(const DataViewTableColumns& a, const DataViewTableColumns& b) {
  return a.shared_ == b.shared_ || a.map() == b.map();
}

DataViewFilterTableData DataViewFilterTableData::updateFilter(Tsid columnId, DataViewTableColumnFilter filter) const {
  auto copy = *this;
  copy.filters.put(columnId, std::move(filter));
  return copy;
}

DataViewFilterTableData DataViewFilterTableData::removeFilter(Tsid columnId) const {
  auto copy = *this;
  copy.filters.erase(columnId);
  return copy;
}

DataViewFilterTableData DataViewFilterTableData::clearFilters() const { return copyWith({}); }

DataViewFilterTableData DataViewFilterTableData::addFilters(const std::vector<DataViewTableColumnFilter>& list) const {
  auto copy = *this;
  for (const auto& f : list) copy.filters.put(f.columnId, f);
  return copy;
}

std::vector<fcm_pds::DataSourceColumnPtr> DataViewFilterTableData::columnsInFilter() const {
  std::vector<fcm_pds::DataSourceColumnPtr> out;
  const auto& keys = columns.keys();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (filters.contains(keys[i])) out.push_back(columns.values()[i]);
  return out;
}

DataViewFilterTableData DataViewFilterTableData::copyWith(core::OrderedMap<DataViewTableColumnFilter> f) const {
  auto copy = *this;
  copy.filters = std::move(f);
  return copy;
}

std::optional<FcmOp> firstFilterOperator(persistence::ColumnType type) {
  const auto ops = persistence::availableConditionalOperators(type);
  if (ops.empty()) return std::nullopt;
  return ops.front();
}

using FcmModel = DataViewFilterConfigurationBlocModel;

namespace {

// The model with one table replaced by edit(table); unchanged when the table is not held.
template <class F>
FcmModel fcmEditTable(const FcmModel& m, Tsid tableId, F&& edit) {
  const auto* table = m.tables.find(tableId);
  if (!table) return m;
  auto copy = m;
  copy.tables.put(tableId, edit(*table));
  return copy;
}

}  // namespace

std::vector<DataViewFilterTableData> FcmModel::tablesList() const { return tables.values(); }

FcmModel FcmModel::setDataView(fcm_pds::DataViewPtr view) const { return copyWith(core::Wrapped<fcm_pds::DataViewPtr>(view)); }

FcmModel FcmModel::setDataViewTables(std::vector<DataViewFilterTableData> list) const {
  DataViewFilterTables keyed;
  keyed.reserve(list.size());
  for (auto& t : list) {
    const Tsid id = t.id;
    keyed.put(id, std::move(t));
  }
  return copyWith(std::nullopt, keyed, keyed);
}

FcmModel FcmModel::addFilter(Tsid columnId, DataViewTableColumnFilter filter, Tsid tableId) const {
  return updateFilter(columnId, std::move(filter), tableId);
}

FcmModel FcmModel::updateFilter(Tsid columnId, DataViewTableColumnFilter filter, Tsid tableId) const {
  return fcmEditTable(*this, tableId, [&](const DataViewFilterTableData& t) { return t.updateFilter(columnId, filter); });
}

FcmModel FcmModel::removeFilter(Tsid columnId, Tsid tableId) const {
  return fcmEditTable(*this, tableId, [&](const DataViewFilterTableData& t) { return t.removeFilter(columnId); });
}

FcmModel FcmModel::removeAllFiltersForTable(Tsid tableId) const {
  return fcmEditTable(*this, tableId, [](const DataViewFilterTableData& t) { return t.clearFilters(); });
}

FcmModel FcmModel::updateSelectedFilters(Tsid tableId, const std::set<Tsid>& selectedColumnIds) const {
  return fcmEditTable(*this, tableId, [&](const DataViewFilterTableData& t) {
    std::set<Tsid> current;
    for (const auto& c : t.columnsInFilter()) current.insert(c->id);
    std::vector<DataViewTableColumnFilter> added;
    for (const Tsid id : selectedColumnIds) {
      if (current.contains(id)) continue;
      const auto* column = t.columns.find(id);
      if (!column || !*column) continue;
      const auto op = firstFilterOperator((*column)->type.columnType);
      if (!op) continue;
      added.push_back(DataViewTableColumnFilter::createNew(id, *op));
    }
    auto result = t.addFilters(added);
    for (const Tsid id : current)
      if (!selectedColumnIds.contains(id)) result = result.removeFilter(id);
    return result;
  });
}

std::vector<DataViewTableColumnFilter> FcmModel::getEditableFilters() const {
  std::vector<DataViewTableColumnFilter> out;
  for (const auto& t : tables.values())
    for (const auto& f : t.filters.values())
      if (f.isEditable && f.hasValue()) out.push_back(f);
  return out;
}

fcm_pds::DataSourceColumnPtr FcmModel::getColumnById(Tsid columnId) const {
  for (const auto& t : tables.values())
    if (const auto* c = t.columns.find(columnId)) return *c;
  return nullptr;
}

std::optional<DataViewFilterTableData> FcmModel::getTableById(Tsid tableId) const {
  if (const auto* t = tables.find(tableId)) return *t;
  return std::nullopt;
}

bool FcmModel::hasChanges() const {
  if (tables.size() != initialTables.size()) return true;
  for (const auto& t : tables.values()) {
    const auto* initial = initialTables.find(t.id);
    // OrderedMap equality is entry by entry, whatever the order.
    if (!initial || !(initial->filters == t.filters)) return true;
  }
  return false;
}

bool FcmModel::canApplyFilters() const {
  if (!hasChanges()) return false;
  for (const auto& t : tables.values())
    for (const auto& f : t.filters.values())
      if (f.isEditable && !f.hasValue()) return false;
  return true;
}

FcmModel FcmModel::copyWith(std::optional<core::Wrapped<fcm_pds::DataViewPtr>> view, std::optional<DataViewFilterTables> t,
                      std::optional<DataViewFilterTables> initial) const {
  auto copy = *this;
  if (view) copy.dataView = view->value.value_or(nullptr);
  if (t) copy.tables = std::move(*t);
  if (initial) copy.initialTables = std::move(*initial);
  return copy;
}

}  // namespace veltra::document_manager
