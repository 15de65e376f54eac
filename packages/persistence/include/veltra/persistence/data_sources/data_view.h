#pragma once
// A data view selects columns of some tables of its source, filters their rows and hands out rows and cells that
// can be read, changed, saved and deleted. Two kinds implement it: the user-defined database's views and the
// derived views over other views.

#include <veltra/platform/async/future.h>
#include <veltra/platform/async/stream.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/persistence/data_sources/events.h"
#include "veltra/persistence/data_sources/filter_types.h"
#include "veltra/persistence/data_sources/schema.h"
#include "veltra/persistence/utils/graph.h"

namespace veltra::persistence::data_sources {

using platform::async::Future;
using platform::async::Stream;

class DataSource;
class DataView;
class DataViewRow;
struct VirtualColumnResult;
struct VirtualColumnDefinition;

// A cell's value: the plain value, the chosen options of an option column, or a virtual column's result.
using CellValue = std::variant<DynamicValue, std::vector<MultipleOptionEntry>, std::shared_ptr<const VirtualColumnResult>>;

class DataViewCell {
 public:
  virtual ~DataViewCell() = default;
  virtual std::shared_ptr<DataViewRow> row() const = 0;
  virtual Tsid columnId() const = 0;
  virtual CellValue value() const = 0;
  // Unique per row and column.
  virtual Future<std::string> key() const = 0;
  virtual Future<DataSourceColumnPtr> columnMetadata() const = 0;
  virtual Future<void> updateValue(DynamicValue value) = 0;
};
using DataViewCellPtr = std::shared_ptr<DataViewCell>;

class DataViewRow {
 public:
  virtual ~DataViewRow() = default;
  virtual std::shared_ptr<DataView> dataView() const = 0;
  // Not stored yet.
  virtual bool transient() const = 0;
  // Every value change is saved at once.
  virtual bool autoSave() const = 0;
  // A row made with saving off, to take several values before its first save, turned to saving each change once
  // it is stored. Rows that always save, or never do, keep their way.
  virtual void setAutoSave(bool) {}
  virtual std::vector<DataViewCellPtr> cells() = 0;
  // The row id as JSON text.
  virtual std::string rowId() const = 0;
  virtual DynamicDataViewRowId internalRowId() const = 0;
  virtual Future<void> save() = 0;
  virtual Future<void> remove() = 0;
  Tsid createdByArtifactCoordinateId() const;
};

// One row of the view's join, all tables side by side.
class DataViewTabularRow : public DataViewRow {
 public:
  virtual Future<void> updateValue(Tsid tableId, Tsid columnId, DynamicValue value) = 0;
};
using DataViewTabularRowPtr = std::shared_ptr<DataViewTabularRow>;

// A tabular row that holds its values by column id.
class BaseDataViewRow : public DataViewTabularRow {
 public:
  virtual const DynamicColumnValues& dataByColumnId() const = 0;
};

// The part of a row that belongs to one table.
class DataViewTableRow : public DataViewRow {
 public:
  virtual Tsid tableId() const = 0;
  virtual Future<void> updateValue(Tsid columnId, DynamicValue value) = 0;
};
using DataViewTableRowPtr = std::shared_ptr<DataViewTableRow>;

// Table rows to link, per relation.
using RelationRows = std::vector<std::pair<DataSourceRelation, std::vector<DataViewTableRowPtr>>>;

// A root-table row with the rows of related tables linked to it.
class DataViewGraphRow : public DataViewRow {
 public:
  virtual Tsid tableId() const = 0;
  virtual Future<void> linkTableRow(RelationRows links, DataViewTableRowPtr tableRow) = 0;
  virtual Future<void> unlinkTableRow(RelationRows links, DataViewTableRowPtr tableRow) = 0;
  virtual Future<DataViewTableRowPtr> createTableRow(Tsid tableId, RelationRows links) = 0;
  virtual Future<void> deleteTableRow(DataViewTableRowPtr tableRow) = 0;
  virtual Future<std::vector<DataViewTableRowPtr>> getTableRows(Tsid tableId, FilterExpressionPtr filter) = 0;
  virtual Future<std::vector<DataViewTableRowPtr>> getTableRelatedRows(std::vector<DataViewTableRowPtr> rows,
                                                                      Tsid tableId,
                                                                      std::vector<DataSourceRelation> relations) = 0;
  // getTableRelatedRows will soon be asked with these arguments: a row that can start its read now may, so that
  // reads asked together overlap. What getTableRelatedRows answers stays the same.
  virtual void readAheadTableRelatedRows(std::vector<DataViewTableRowPtr> /*rows*/, Tsid /*tableId*/,
                                         std::vector<DataSourceRelation> /*relations*/) {}
  virtual Future<std::shared_ptr<DataViewGraphRow>> clone() = 0;
};
using DataViewGraphRowPtr = std::shared_ptr<DataViewGraphRow>;

// The join graph of a view: tables keyed by id, relations on the connections.
using TableGraph = Graph<DataSourceTablePtr, DataSourceRelation, Tsid>;

struct DataViewCopyOptions {
  bool cloneFilter = true;
  bool initializeWatchingChanges = true;
  std::optional<nlohmann::json> metadata;
};

class DataView : public std::enable_shared_from_this<DataView> {
 public:
  virtual ~DataView() = default;

  // The fields every implementation fills at construction.
  Tsid id;
  FilterExpressionPtr filter;
  bool readOnly = false;
  Tsid createdByArtifactCoordinateId;
  std::vector<Tsid> columnIds;  // in order, without duplicates
  std::vector<DataSourceColumnPtr> allColumns;
  Tsid ownerId;
  bool filterByCreatedByArtifactCoordinateId = false;
  bool isExported = false;
  std::optional<std::string> isExportedByModule;
  std::string name;
  bool transient = false;

  virtual Future<DataViewTableRowPtr> createTableDataRow(Tsid tableId) = 0;
  virtual Future<std::vector<DataViewTableRowPtr>> getTableData(Tsid tableId) = 0;
  virtual Future<std::vector<DataViewGraphRowPtr>> getGraphRows(Tsid tableId) = 0;
  virtual Future<DataViewGraphRowPtr> createGraphRow(Tsid tableId) = 0;
  virtual Future<std::vector<DisplayableConditionalFilterPtr>> getDisplayableConditionalFilters() = 0;
  virtual std::vector<ConditionalFilterExpressionPtr> getFlatConditionalFilterExpression() const = 0;
  virtual Future<FilterExpressionPtr> resolvedFilter(bool includeArtifactCoordinateIdFilter = true) = 0;
  virtual Future<void> cloneFilterInto(std::shared_ptr<DataView> target, std::map<Tsid, Tsid> idMap) = 0;
  // Deletes the row with that id (JSON text).
  virtual Future<void> remove(std::string rowId) = 0;
  virtual Future<void> save(DataViewTabularRowPtr row) = 0;
  virtual Future<std::vector<DataViewTabularRowPtr>> fetchFilteredTabularRows(FilterExpressionPtr filterToAdd = {}) = 0;
  virtual Future<void> setName(std::string name) = 0;
  virtual Future<std::shared_ptr<DataView>> copy(Tsid createdByArtifactCoordinateId, std::string moduleName,
                                                 std::map<Tsid, Tsid> idMap, DataViewCopyOptions options = {}) = 0;
  // Marks the view exported by its module.
  virtual Future<std::shared_ptr<DataView>> exportView() = 0;
  // Under the given filter only (a view limited to its creating artifact still adds that limit).
  virtual Future<std::vector<DataViewTabularRowPtr>> fetchTabularRows(FilterExpressionPtr filter = {}) = 0;
  virtual Future<std::vector<FlatDataViewColumn>> getFlatColumns() = 0;
  virtual Future<std::vector<DataSourceRelation>> relationsSchema() = 0;
  virtual Future<std::shared_ptr<TableGraph>> schemaGraph() = 0;
  virtual Future<std::vector<ColumnValuePtr>> getValuesByColumnPath(FlatColumnPath path, FilterExpressionPtr filter) = 0;
  // The current rows (cached).
  virtual Future<std::vector<DataViewTabularRowPtr>> getTabularRows() = 0;
  virtual Future<DataSourceColumnPtr> editVirtualColumn(Tsid columnId, const VirtualColumnDefinition& definition) = 0;
  virtual Future<void> deleteVirtualColumn(Tsid columnId) = 0;
  virtual Future<DataSourceColumnPtr> createVirtualColumn(const VirtualColumnDefinition& definition) = 0;
  // Absent for a negative index or one with no row.
  virtual Future<DataViewTableRowPtr> getTableDataRowByIndex(Tsid tableId, std::int64_t index,
                                                             bool enrichWithVirtualColumns) = 0;
  virtual Future<DataViewTabularRowPtr> createTabularRow(std::optional<std::string> rowId = std::nullopt,
                                                         std::optional<bool> autoSave = std::nullopt) = 0;
  // Broadcast.
  virtual Stream<DataViewEventPtr> watch() = 0;
  virtual Future<void> setFilter(FilterExpressionPtr filter) = 0;
  // Duplicates dropped, the first kept.
  virtual Future<void> setColumns(std::vector<Tsid> columnIds) = 0;
  virtual Future<std::vector<CellValue>> fetchColumnValues(Tsid columnId, FilterExpressionPtr filter = {}) = 0;
  virtual std::shared_ptr<DataSource> dataSource() const = 0;
  virtual Future<std::optional<Tsid>> getArtifactCoordinateId() = 0;
  // The view's tables, wrapped with virtual columns where the view has some.
  virtual Future<std::vector<DataSourceTablePtr>> tablesSchema() = 0;
  virtual std::shared_ptr<BaseFilterExpressionBuilder> getFilterExpressionBuilder() = 0;
  virtual void close() = 0;
  // The tables on the paths of the view's join graph from `mainTableId` over active relations and active tables,
  // without repeats; none when the view does not hold that table. A view without a join graph asks its source.
  virtual Future<std::vector<Tsid>> getTablesIdsReachableFrom(Tsid mainTableId);
};
using DataViewPtr = std::shared_ptr<DataView>;

// The column lookups both kinds of view share.
class BaseDataView : public DataView {
 public:
  // The entries of allColumns that are selected or virtual, in the order of allColumns.
  std::vector<DataSourceColumnPtr> columns() const;
  // Fails with NoSuchElementError for an id that is not in allColumns.
  DataSourceColumnPtr getColumn(Tsid columnId) const;
  // allColumns becomes the columns of every table of tablesSchema, in table order.
  Future<void> resetColumns();
};

// Selects in order, without duplicates (the first kept).
std::vector<Tsid> withoutDuplicates(const std::vector<Tsid>& ids);

}  // namespace veltra::persistence::data_sources
