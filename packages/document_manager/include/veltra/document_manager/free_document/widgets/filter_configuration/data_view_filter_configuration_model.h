#pragma once
// What the filter configuration dialog edits: per offered table, its filterable columns and one filter per column,
// beside the configuration as it was loaded. Every operation returns a new value; copies share their maps until
// one of them is written.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/models/wrapped.h"
#include "veltra/core/shared/utils/ordered_map.h"
#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"

namespace veltra::document_manager {

using platform::tsid::Tsid;

struct DataViewTableColumnFilter {
  using Op = persistence::ConditionalFilterExpressionOperator;
  using Metadata = persistence::data_sources::DynamicFilterResolverMetadata;
  using Value = persistence::data_sources::FilterValuePtr;

  Tsid columnId;
  Op operator_ = Op::equals;
  Value value;  // null while a new filter has no value yet
  // False for a filter a derived view inherits: shown read-only, never applied from the dialog.
  bool isEditable = true;
  std::optional<std::string> resolverName;
  std::optional<Metadata> resolverMetadata;     // the value, or the start of a range
  std::optional<Metadata> endResolverMetadata;  // the end of a range

  // A dynamic value configured in the dialog and not committed yet: its `value` is not what gets applied.
  bool hasPendingResolverMetadata() const;
  bool hasValue() const;

  static DataViewTableColumnFilter fromDisplayable(const persistence::data_sources::DisplayableConditionalFilter& d);
  static DataViewTableColumnFilter createNew(Tsid columnId, Op op);
  // The operator always replaces the old one; the others only when given.
  DataViewTableColumnFilter copyWith(Op op, std::optional<core::Wrapped<Value>> value = std::nullopt,
                                     std::optional<core::Wrapped<std::string>> resolverName = std::nullopt,
                                     std::optional<core::Wrapped<Metadata>> resolverMetadata = std::nullopt,
                                     std::optional<core::Wrapped<Metadata>> endResolverMetadata = std::nullopt) const;

  // Values compare by content.
  friend bool operator==(const DataViewTableColumnFilter& a, const DataViewTableColumnFilter& b);
};

// A table's filterable columns in the table's column order, read from the table the first time they are asked
// for: a dialog offers every related table and the user opens few. Copies share what was read; a write gives the
// writer its own map.
class DataViewTableColumns {
 public:
  using Column = persistence::data_sources::DataSourceColumnPtr;
  using Map = core::OrderedMap<Column>;

  DataViewTableColumns() = default;
  // The filterable display columns of `table`, read when first asked for.
  static DataViewTableColumns of(persistence::data_sources::DataSourceTablePtr table);
  // The same for each of `tables`, in order, kept in a few shared blocks instead of one allocation per table: a
  // dialog offers every related table on each opening. The blocks keep the list alive, rather than a reference to
  // each of its tables apiece.
  static std::vector<DataViewTableColumns> ofEach(
      std::shared_ptr<const std::vector<persistence::data_sources::DataSourceTablePtr>> tables);
  static std::vector<DataViewTableColumns> ofEach(const std::vector<persistence::data_sources::DataSourceTablePtr>& tables);

  const Map& map() const;
  Map::Values values() const { return map().values(); }
  const std::vector<Tsid>& keys() const { return map().keys(); }
  const Column* find(Tsid id) const { return map().find(id); }
  bool contains(Tsid id) const { return map().contains(id); }
  std::size_t size() const { return map().size(); }
  bool empty() const { return size() == 0; }
  void put(Tsid id, Column column);
  // Whether the columns were read (or given) already.
  bool isRead() const;

  // The same columns, as the same column objects, whatever their order; compared without reading when both share
  // one table's columns.
  friend bool operator==(const DataViewTableColumns& a, const DataViewTableColumns& b);

 private:
  struct Shared {
    const persistence::data_sources::DataSourceTable* table = nullptr;  // kept by the block; null once read
    std::once_flag once;
    std::atomic<bool> read{false};
    Map map;
  };
  std::shared_ptr<Shared> shared_;
};

struct DataViewFilterTableData {
  Tsid id;
  std::string name;
  DataViewTableColumns columns;
  core::OrderedMap<DataViewTableColumnFilter> filters;                       // at most one per column

  DataViewFilterTableData updateFilter(Tsid columnId, DataViewTableColumnFilter filter) const;
  DataViewFilterTableData removeFilter(Tsid columnId) const;
  DataViewFilterTableData clearFilters() const;
  // Keyed by each filter's column; of two on one column the later wins.
  DataViewFilterTableData addFilters(const std::vector<DataViewTableColumnFilter>& list) const;
  // The columns that have a filter, in column order.
  std::vector<persistence::data_sources::DataSourceColumnPtr> columnsInFilter() const;
  DataViewFilterTableData copyWith(core::OrderedMap<DataViewTableColumnFilter> filters) const;

  // Columns compare as the same column objects.
  friend bool operator==(const DataViewFilterTableData&, const DataViewFilterTableData&) = default;
};

using DataViewFilterTables = core::OrderedMap<DataViewFilterTableData>;

// The operator a new filter on a column of this type starts with; none for a type that cannot be filtered.
std::optional<persistence::ConditionalFilterExpressionOperator> firstFilterOperator(persistence::ColumnType type);

struct DataViewFilterConfigurationBlocModel {
  Tsid dataViewCoordinateId;
  persistence::data_sources::DataViewPtr dataView;  // null until loaded
  DataViewFilterTables tables;                      // being edited
  DataViewFilterTables initialTables;               // as loaded
  std::optional<Tsid> initialExpandedTableId;       // the element's source table
  std::set<Tsid> tablesInUse;                       // tables whose columns the document's view shows
  // By column: the option ids a stored filter names that no option has any more. Such a filter shows the options
  // that remain and is stored again as it was unless the user changes it.
  std::map<Tsid, std::vector<std::string>> missingOptions;

  std::vector<DataViewFilterTableData> tablesList() const;
  DataViewFilterConfigurationBlocModel setDataView(persistence::data_sources::DataViewPtr view) const;
  // Both the edited and the loaded configuration; of two tables with one id the later wins.
  DataViewFilterConfigurationBlocModel setDataViewTables(std::vector<DataViewFilterTableData> list) const;
  // Operations naming a table the model does not hold return it unchanged.
  DataViewFilterConfigurationBlocModel addFilter(Tsid columnId, DataViewTableColumnFilter filter, Tsid tableId) const;
  DataViewFilterConfigurationBlocModel updateFilter(Tsid columnId, DataViewTableColumnFilter filter,
                                                    Tsid tableId) const;
  DataViewFilterConfigurationBlocModel removeFilter(Tsid columnId, Tsid tableId) const;
  DataViewFilterConfigurationBlocModel removeAllFiltersForTable(Tsid tableId) const;
  // New filters for newly selected columns, none for columns left out; filters on columns the table does not
  // offer are kept.
  DataViewFilterConfigurationBlocModel updateSelectedFilters(Tsid tableId, const std::set<Tsid>& selectedColumnIds) const;
  // The editable filters that hold a value, table by table.
  std::vector<DataViewTableColumnFilter> getEditableFilters() const;
  persistence::data_sources::DataSourceColumnPtr getColumnById(Tsid columnId) const;
  std::optional<DataViewFilterTableData> getTableById(Tsid tableId) const;
  // Order does not count: removing a filter and adding it back unchanged is no change.
  bool hasChanges() const;
  bool canApplyFilters() const;
  DataViewFilterConfigurationBlocModel copyWith(
      std::optional<core::Wrapped<persistence::data_sources::DataViewPtr>> dataView = std::nullopt,
      std::optional<DataViewFilterTables> tables = std::nullopt,
      std::optional<DataViewFilterTables> initialTables = std::nullopt) const;
};

}  // namespace veltra::document_manager
