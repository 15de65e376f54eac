#pragma once
// Data views over user-defined tables: selected columns of joined tables, filtered in SQL, handed out as tabular
// rows (one row of the join) and table rows (one table's part), each with cells. A view follows the data source's
// events and updates the very row objects it handed out, announcing which rows were inserted, updated or deleted.

#include <veltra/platform/async/lock.h>
#include <veltra/platform/async/zone.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "veltra/dynamic_database_manager/data_source/dynamic_filter_builder.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_tables_data_source.h"
#include "veltra/persistence/database/converters/tsid_converters.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_grouped_rows.h"

namespace veltra::persistence::data_sources {
class FilterValueWatcher;
}

namespace veltra::dynamic_database_manager {

class DynamicTableDataView;
class DynamicDataViewGraphRow;
class DynamicDataViewGraphTableRow;
using persistence::DynamicColumnValues;
using persistence::DynamicTableValues;

// Values equal element by element, lists and JSON included.
bool sameValues(const DynamicTableValues& a, const DynamicTableValues& b);

// A row's results of the view's virtual columns, by column id in increasing order; absent where the formula gave
// none for the row. Every row of a view with a formula column holds one, and a view mostly has one such column: a
// single result is kept in the object itself, with no allocation of its own; more are kept in one sorted vector.
class VirtualValues {
 public:
  using Result = std::shared_ptr<const ds::VirtualColumnResult>;
  using value_type = std::pair<Tsid, Result>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  VirtualValues() noexcept {}
  VirtualValues(const VirtualValues& other);
  VirtualValues(VirtualValues&& other) noexcept { takeFrom(other); }
  VirtualValues& operator=(const VirtualValues& other);
  VirtualValues& operator=(VirtualValues&& other) noexcept {
    if (this != &other) {
      clear();
      takeFrom(other);
    }
    return *this;
  }
  ~VirtualValues() { clear(); }

  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  std::size_t size() const { return kind_ == Kind::one ? 1 : kind_ == Kind::many ? many_.size() : 0; }
  bool empty() const { return size() == 0; }
  iterator find(Tsid columnId);
  const_iterator find(Tsid columnId) const;
  // The column's result, inserted empty when absent.
  Result& operator[](Tsid columnId);
  // Inserts when the column has no result yet, as std::map::emplace; the column's entry either way.
  std::pair<iterator, bool> emplace(Tsid columnId, Result result);
  std::size_t erase(Tsid columnId);
  void clear() noexcept;
  friend bool operator==(const VirtualValues& a, const VirtualValues& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  enum class Kind : unsigned char { none, one, many };
  value_type* data() { return kind_ == Kind::one ? &one_ : kind_ == Kind::many ? many_.data() : nullptr; }
  const value_type* data() const { return kind_ == Kind::one ? &one_ : kind_ == Kind::many ? many_.data() : nullptr; }
  // Takes what `other` holds, leaving it empty; this one is empty.
  void takeFrom(VirtualValues& other) noexcept;

  union {
    value_type one_;
    std::vector<value_type> many_;
  };
  Kind kind_ = Kind::none;
};
// Equal results (not only the same objects) for the same columns.
bool sameVirtualValues(const VirtualValues& a, const VirtualValues& b);

// What rows of one view carry of its virtual columns.
class VirtualValuesHolder {
 public:
  std::shared_ptr<const ds::VirtualColumnResult> virtualValue(Tsid columnId) const {
    auto found = virtual_.find(columnId);
    return found == virtual_.end() ? nullptr : found->second;
  }
  const VirtualValues& virtualValues() const { return virtual_; }
  void setVirtualValues(VirtualValues values) { virtual_ = std::move(values); }
  // The same, the values made in place by `fill` (rows made at once take theirs so, with no copy each).
  template <class F>
  void fillVirtualValues(F&& fill) {
    virtual_.clear();
    fill(virtual_);
  }

 private:
  VirtualValues virtual_;
};

// A cell's key: the row ids (standard id text) joined by "_", "-", then the column id's text.
std::string cellKey(const std::vector<Tsid>& rowIds, Tsid columnId);

// A row's change stream, made when first listened to: views hold many rows and few are watched.
template <class V>
class RowChanges {
 public:
  Stream<V> stream() {
    if (!controller_) {
      controller_.emplace(platform::async::StreamController<V>::broadcast());
      if (closed_) controller_->close().ignore();
    }
    return controller_->stream();
  }
  void add(const V& values) {
    if (controller_ && !controller_->isClosed() && controller_->hasListener()) controller_->add(values);
  }
  void close() {
    closed_ = true;
    if (controller_ && !controller_->isClosed()) controller_->close().ignore();
  }
  bool closed() const { return closed_; }

 private:
  std::optional<platform::async::StreamController<V>> controller_;
  bool closed_ = false;
};

// A row that deletes itself from the database; the view deletes several such rows in one transaction.
class DeletableDataViewRow {
 public:
  virtual ~DeletableDataViewRow() = default;
  // deleteFromDatabase, then onDeleted.
  virtual Future<void> deleteRow() = 0;
  // The database part alone: a deletion of several rows lets go of them only once all of them are gone.
  virtual Future<void> deleteFromDatabase() = 0;
  // The row leaves the view's rows and its changes end.
  virtual void onDeleted() = 0;
};

class DynamicDataViewTabularRow : public ds::BaseDataViewRow,
                                  public VirtualValuesHolder,
                                  public DeletableDataViewRow,
                                  public std::enable_shared_from_this<DynamicDataViewTabularRow> {
 public:
  DynamicDataViewTabularRow(std::weak_ptr<DynamicTableDataView> view, DynamicTableValues values, bool autoSave = true,
                            bool transient = false);
  ~DynamicDataViewTabularRow() override;

  std::shared_ptr<ds::DataView> dataView() const override;
  bool transient() const override { return transient_; }
  bool autoSave() const override { return autoSave_; }
  void setAutoSave(bool on) override { autoSave_ = on; }
  std::vector<ds::DataViewCellPtr> cells() override;
  std::string rowId() const override { return internalRowId().toJsonString(); }
  // From the key columns of the values with unsaved changes: the keys an insert fills in name the row while the
  // insert is under way, so a refresh that reads the new record meanwhile finds this row rather than adding it twice.
  ds::DynamicDataViewRowId internalRowId() const override;
  Future<void> save() override;
  Future<void> remove() override;
  Future<void> updateValue(Tsid tableId, Tsid columnId, DynamicValue value) override;
  // The stored values of every table in one map.
  const DynamicColumnValues& dataByColumnId() const override;
  // The same from the values with unsaved changes.
  DynamicColumnValues dirtyDataByColumnId() const;

  // The stored values, and the values with unsaved changes.
  const DynamicTableValues& values() const { return values_; }
  const DynamicTableValues& dirty() const { return dirty_ ? *dirty_ : values_; }
  DynamicValue read(Tsid tableId, Tsid columnId) const;
  // Takes values as stored: no longer transient, changes dropped; announced on the change stream.
  void updateData(DynamicTableValues values);
  Stream<DynamicTableValues> watchRowDataChanges() { return changes_.stream(); }
  void close();
  // The ids of the key columns present, ordered by column id (the cells' keys).
  std::vector<Tsid> rowIdsForCellKeys() const;
  // What every cell's key starts with: the ids above joined, then "-". Kept until the row's values or the view's
  // key columns next change, since each of the row's cells asks for it.
  const std::string& cellKeyPrefix() const;

  // ---- writing (row_writing) ----
  // The unsaved values against the view's columns; throws the first fault.
  void validate() const;
  // Every table of the unsaved values, keys filled in (in the copy), formula columns left out.
  Future<persistence::DynamicTableRow> toDynamicTableRow() const;
  // By table, the key columns whose unsaved value is an id.
  persistence::DynamicPrimaryKeys primaryKeysByColumnId() const;
  Future<void> deleteRow() override;
  Future<void> deleteFromDatabase() override;
  void onDeleted() override;
  // Equal rows have equal row ids; the hash follows the row id.
  std::size_t hashCode() const;
  bool operator==(const DynamicDataViewTabularRow& other) const { return rowId() == other.rowId(); }

 private:
  // Saving and deleting, one piece of code for tabular and table rows.
  template <class>
  friend struct RowWrites;
  // Back to the stored values, announced; a row never stored stays so.
  void rollbackDirtyData();

  std::weak_ptr<DynamicTableDataView> view_;
  DynamicTableValues values_;
  // Made on the first change only: rows are many and most are only read.
  std::optional<DynamicTableValues> dirty_;
  mutable std::optional<DynamicColumnValues> byColumn_;
  // The cells' key prefix and the view's key-column generation it was made for.
  mutable std::optional<std::string> keyPrefix_;
  mutable std::uint64_t keyPrefixGeneration_ = 0;
  bool autoSave_;
  bool transient_;
  std::vector<ds::DataViewCellPtr> cells_;
  RowChanges<DynamicTableValues> changes_;
  // The values were written: what was read from them is read again.
  void valuesWritten() {
    byColumn_.reset();
    keyPrefix_.reset();
  }
};
using DynamicDataViewTabularRowPtr = std::shared_ptr<DynamicDataViewTabularRow>;

class DynamicDataViewTableRow : public ds::DataViewTableRow,
                                public VirtualValuesHolder,
                                public DeletableDataViewRow,
                                public std::enable_shared_from_this<DynamicDataViewTableRow> {
 public:
  DynamicDataViewTableRow(Tsid tableId, DynamicColumnValues values, std::weak_ptr<DynamicTableDataView> view,
                          bool transient);
  ~DynamicDataViewTableRow() override;

  std::shared_ptr<ds::DataView> dataView() const override;
  bool transient() const override { return transient_; }
  bool autoSave() const override { return true; }
  std::vector<ds::DataViewCellPtr> cells() override;
  std::string rowId() const override { return internalRowId().toJsonString(); }
  ds::DynamicDataViewRowId internalRowId() const override;
  Future<void> save() override;
  Future<void> remove() override;
  Tsid tableId() const override { return tableId_; }
  Future<void> updateValue(Tsid columnId, DynamicValue value) override;

  const DynamicColumnValues& data() const { return data_; }
  const DynamicColumnValues& dirty() const { return dirty_; }
  DynamicValue read(Tsid columnId) const;
  // Takes values as stored; announced on the change stream.
  void refresh(DynamicColumnValues values);
  Stream<DynamicColumnValues> watchRowDataChanges() { return changes_.stream(); }
  void close();
  // The key columns' values as ids, in column-id order; fails when one is not an id yet.
  std::vector<Tsid> rowIdsForCellKeys() const;

  // ---- writing (row_writing) ----
  void validate() const;
  // The row's values, keys filled in (in the copy), formula columns left out.
  Future<persistence::DynamicTableRow> toDynamicTableRow() const;
  // The key columns whose current value is an id.
  std::map<Tsid, Tsid> primaryKeyByColumnId() const;
  Future<void> deleteRow() override;
  Future<void> deleteFromDatabase() override;
  void onDeleted() override;
  // Equal rows are of one table and have equal row ids; the hash follows both.
  std::size_t hashCode() const;
  bool operator==(const DynamicDataViewTableRow& other) const {
    return tableId_ == other.tableId_ && rowId() == other.rowId();
  }

 private:
  template <class>
  friend struct RowWrites;
  // Back to the values last stored (those it was created with until a save), announced.
  void rollbackDirtyData();

  Tsid tableId_;
  DynamicColumnValues data_;
  DynamicColumnValues dirty_;
  std::weak_ptr<DynamicTableDataView> view_;
  bool transient_;
  std::vector<ds::DataViewCellPtr> cells_;
  RowChanges<DynamicColumnValues> changes_;
};
using DynamicDataViewTableRowPtr = std::shared_ptr<DynamicDataViewTableRow>;

// One value of a column with its row's key (decimal text).
class DynamicColumnValue : public ds::ColumnValue {
 public:
  DynamicColumnValue(Tsid columnId, DynamicValue value, std::string rowId)
      : columnId(columnId), rowId(std::move(rowId)), value_(std::move(value)) {}
  DynamicValue value() const override { return value_; }
  friend bool operator==(const DynamicColumnValue& a, const DynamicColumnValue& b) {
    return a.columnId == b.columnId && a.rowId == b.rowId && a.value_ == b.value_;
  }

  Tsid columnId;
  std::string rowId;

 private:
  DynamicValue value_;
};

// One row of a table read along several of its columns, with the value of another column (its group) in the same
// row of the join: the grouped read's own rows, handed on as they come.
using GroupedRowValues = persistence::DynamicGroupedRow;

// What a view is made of.
// The rows of tables read along joins, each once by its graph key (a row read again keeps its place and takes the
// values read last), and the relations between them: what a graph row takes in. A graph of them made keys, key
// copies and look-ups by key text for every row of every join, only to be read once.
struct RelatedRows {
  struct Row {
    persistence::DynamicSingleTableRow row;
    std::string key;  // the graph key, as a graph row's table row names itself
  };
  // Between rows by place; data in order, each once.
  struct Link {
    std::size_t from;
    std::size_t to;
    std::vector<ds::DataSourceRelation> relations;
  };
  std::vector<Row> rows;
  // Sources in the order of their first link, then each source's targets in the order of their first link, as a
  // graph hands out its data.
  std::vector<Link> links;
};

struct DynamicDataViewDefinition {
  Tsid id;
  std::vector<Tsid> columnIds;
  Tsid createdByArtifactCoordinateId;
  bool filterByCreatedByArtifactCoordinateId = false;
  std::string name;
  Tsid ownerId;
  bool transient = false;
  bool readOnly = false;
  ds::FilterExpressionPtr filter;
  // Absent: the active relations between the columns' tables.
  std::optional<std::vector<Tsid>> relationIds;
  bool isExported = false;
  std::optional<std::string> isExportedByModule;
  std::optional<persistence::CloneMetadata> cloneMetadata;
};

class DynamicTableDataView : public ds::BaseDataView, public SharedDynamicDataView {
 public:
  // Builds the view's graph, root and joins; InvalidDataViewException when the columns do not make a valid view.
  static Future<std::shared_ptr<DynamicTableDataView>> build(std::shared_ptr<DynamicTablesDataSource> source,
                                                             DynamicDataViewDefinition definition,
                                                             bool startWatching = true);
  explicit DynamicTableDataView(std::shared_ptr<DynamicTablesDataSource> source) : source_(std::move(source)) {}
  ~DynamicTableDataView() override;

  // ---- shared ----
  Tsid sharedId() const override { return id; }
  void closeShared() override;
  void startWatching() override { initWatchingChanges(); }
  ds::DataViewPtr asDataView() override { return shared_from_this(); }

  // Two instances of one view are equal when what they stand for is: id, name, root table, columns, filter, the
  // creating-artifact limit, export marks, owner and read-only flag (not their rows, relations or watching).
  bool operator==(const DynamicTableDataView& other) const;

  Tsid rootTableId() const { return rootTableId_; }
  const JoinMetadata& joins() const { return joins_; }
  const std::vector<Tsid>& relationIds() const { return relationIds_; }
  // Key columns by table, in the view's column order: the table's system "id", else its system columns.
  std::vector<DataSourceColumnPtr> getPrimaryKeyColumns(Tsid tableId) const;
  const std::vector<DataSourceColumnPtr>& keyColumns() const { return keyColumns_; }
  // Changes whenever keyColumns() is made again.
  std::uint64_t keyColumnsGeneration() const { return keyColumnsGeneration_; }
  // Changes with every notice of the data source the view hears, the moment it comes: a read made before it may
  // hold rows changed since.
  std::uint64_t sourceNotices() const { return sourceNotices_; }
  const std::shared_ptr<DynamicTablesDataSource>& source() const { return source_; }
  bool isValid() const { return valid_; }
  // The view's stored virtual columns, as of its last reset.
  const std::vector<ds::VirtualDataSourceColumnPtr>& virtualColumns() const { return virtualColumns_; }
  std::optional<persistence::CloneMetadata> cloneMetadata;
  // InvalidDataViewException, announced first, once the view no longer fits its schema.
  void assertDataViewIsValid() { assertValid(); }
  // The row leaves the rows the view keeps up to date (a failed insert, a deletion).
  void onRowInsertFailed(const ds::DataViewRow* row);
  // A table row being inserted joins them (once).
  void trackTableRow(DynamicDataViewTableRowPtr row);
  // Each row's own deletion, in order, in one transaction: all of them or none.
  Future<void> deleteRows(std::vector<std::shared_ptr<DeletableDataViewRow>> rows);

  // ---- DataView ----
  Future<ds::DataViewTableRowPtr> createTableDataRow(Tsid tableId) override;
  Future<std::vector<ds::DataViewTableRowPtr>> getTableData(Tsid tableId) override;
  Future<std::vector<ds::DataViewGraphRowPtr>> getGraphRows(Tsid tableId) override;
  Future<ds::DataViewGraphRowPtr> createGraphRow(Tsid tableId) override;
  Future<std::vector<ds::DisplayableConditionalFilterPtr>> getDisplayableConditionalFilters() override;
  std::vector<ds::ConditionalFilterExpressionPtr> getFlatConditionalFilterExpression() const override;
  Future<ds::FilterExpressionPtr> resolvedFilter(bool includeArtifactCoordinateIdFilter = true) override;
  Future<void> cloneFilterInto(std::shared_ptr<ds::DataView> target, std::map<Tsid, Tsid> idMap) override;
  Future<void> remove(std::string rowId) override;
  Future<void> save(ds::DataViewTabularRowPtr row) override;
  Future<std::vector<ds::DataViewTabularRowPtr>> fetchFilteredTabularRows(ds::FilterExpressionPtr filterToAdd = {}) override;
  Future<void> setName(std::string name) override;
  Future<std::shared_ptr<ds::DataView>> copy(Tsid createdByArtifactCoordinateId, std::string moduleName,
                                             std::map<Tsid, Tsid> idMap, ds::DataViewCopyOptions options = {}) override;
  Future<std::shared_ptr<ds::DataView>> exportView() override;
  Future<std::vector<ds::DataViewTabularRowPtr>> fetchTabularRows(ds::FilterExpressionPtr filter = {}) override;
  Future<std::vector<ds::FlatDataViewColumn>> getFlatColumns() override;
  Future<std::vector<ds::DataSourceRelation>> relationsSchema() override;
  Future<std::shared_ptr<ds::TableGraph>> schemaGraph() override;
  Future<std::vector<ds::ColumnValuePtr>> getValuesByColumnPath(ds::FlatColumnPath path,
                                                                ds::FilterExpressionPtr filter) override;
  // The rows getValuesByColumnPath reads for paths that all end in one table, in one read for all the paths and all
  // values of the group column: per row of the join, the table's row, the paths' values in their order and the
  // group column's value there (null without a group column). A row the join repeats comes once per repetition;
  // unfiltered and with no group column elsewhere, the table is read alone, each row once.
  // What a read per group value, under an equality filter on the group column, gives is the rows whose group value
  // the filter takes as equal.
  Future<std::vector<GroupedRowValues>> getRowValuesGroupedBy(std::vector<ds::FlatColumnPath> paths,
                                                              std::optional<ds::FlatColumnPath> groupPath,
                                                              ds::FilterExpressionPtr filter);
  Future<std::vector<ds::DataViewTabularRowPtr>> getTabularRows() override;
  Future<DataSourceColumnPtr> editVirtualColumn(Tsid columnId, const ds::VirtualColumnDefinition& definition) override;
  Future<void> deleteVirtualColumn(Tsid columnId) override;
  Future<DataSourceColumnPtr> createVirtualColumn(const ds::VirtualColumnDefinition& definition) override;
  Future<ds::DataViewTableRowPtr> getTableDataRowByIndex(Tsid tableId, std::int64_t index,
                                                         bool enrichWithVirtualColumns) override;
  Future<ds::DataViewTabularRowPtr> createTabularRow(std::optional<std::string> rowId = std::nullopt,
                                                     std::optional<bool> autoSave = std::nullopt) override;
  Stream<ds::DataViewEventPtr> watch() override { return events_.stream(); }
  Future<void> setFilter(ds::FilterExpressionPtr filter) override;
  Future<void> setColumns(std::vector<Tsid> columnIds) override;
  Future<std::vector<ds::CellValue>> fetchColumnValues(Tsid columnId, ds::FilterExpressionPtr filter = {}) override;
  std::shared_ptr<ds::DataSource> dataSource() const override { return source_; }
  Future<std::optional<Tsid>> getArtifactCoordinateId() override;
  Future<std::vector<ds::DataSourceTablePtr>> tablesSchema() override;
  std::shared_ptr<ds::BaseFilterExpressionBuilder> getFilterExpressionBuilder() override;
  void close() override;

  // ---- rows and changes ----
  void initWatchingChanges();
  // Compares the rows now in the view with the cached ones, updates the cached row objects, returns the events:
  // updates, then deletions, then insertions.
  Future<std::vector<ds::DataViewEventPtr>> detectTabularRowsChange(
      std::optional<std::vector<DynamicDataViewTabularRowPtr>> newRows = std::nullopt);
  // The same for the rows holding one changed row, found by the table's "id"; none when the event does not name one.
  Future<std::optional<std::vector<ds::DataViewEventPtr>>> detectTabularRowChange(
      const ds::RowsUpdatedDataSourceEvent& event);
  // Compares the fresh rows with the cached rows in scope (all when no scope); rows out of scope stay as they are.
  // New rows take their place in the query's order. Without `withResults` the fresh rows carry no formula results
  // and the cached rows keep theirs.
  std::vector<ds::DataViewEventPtr> reconcileTabularRows(
      std::vector<DynamicDataViewTabularRowPtr> fresh,
      const std::function<bool(const DynamicDataViewTabularRow&)>& inScope, bool withResults = true);
  Future<std::vector<ds::DataViewEventPtr>> detectTableDataRowsChange(
      Tsid tableId, std::optional<std::vector<DynamicDataViewTableRowPtr>> newRows = std::nullopt);
  // The same comparison for one table's rows; the events, updates first.
  std::vector<ds::DataViewEventPtr> reconcileTableRows(Tsid tableId, std::vector<DynamicDataViewTableRowPtr> fresh);
  Future<void> handleDataSourceEvent(ds::DataSourceEventPtr event);
  Future<void> dispatchDataSourceEvent(ds::DataSourceEventPtr event);
  // With the virtual columns' results.
  Future<std::vector<DynamicDataViewTabularRowPtr>> fetchRows(ds::FilterExpressionPtr filterToAdd,
                                                              bool useDataViewFilter = true);
  Future<std::vector<DynamicDataViewTableRowPtr>> fetchTableDataRows(Tsid tableId);
  // The table rows read, each once; without formula results.
  std::vector<DynamicDataViewTableRowPtr> tableRowsOf(Tsid tableId, std::vector<persistence::DynamicTableRow> rows);
  // The same by the graph's keys; a read row without that table's values is a fault.
  std::vector<DynamicDataViewTableRowPtr> graphTableRowsOf(Tsid tableId, std::vector<persistence::DynamicTableRow> rows);
  // The formula results of table rows, found by their table and row id.
  Future<void> enrichTableRows(std::vector<DynamicDataViewTableRowPtr> rows);
  // A table-update row in the shape the row operations write; `tables` limits it to some tables.
  persistence::DynamicTableRow toTableRow(const DynamicTableValues& values) const;
  void notify(ds::DataViewEventPtr event);
  bool hasCachedRows() const { return tabularRows_.has_value(); }
  void resetRows();
  void forgetPendingTabularRow(const DynamicDataViewTabularRow* row);
  void pendingTabularRowsAdd(DynamicDataViewTabularRowPtr row) { pendingTabularRows_.push_back(std::move(row)); }
  void forgetPendingTableRow(const DynamicDataViewTableRow* row);

  // ---- graph rows (dynamic_data_view_graph_rows.cpp) ----
  // The joins from a table along the view's relations.
  Future<JoinMetadata> getJoinNodesFromATable(Tsid tableId);
  // The stored rows of one table under the given filter only (the view's own filter left out), each once.
  Future<std::vector<DynamicDataViewTableRowPtr>> fetchTableRows(Tsid tableId, ds::FilterExpressionPtr filter);
  // The rows of a table related to the base rows (one per table) over the relations, arranged as a graph.
  Future<RelatedRows> fetchRelatedRows(Tsid rootTableId, std::vector<persistence::DynamicSingleTableRow> baseRows,
                                       std::vector<ds::DataSourceRelation> relations);
  // The same for the base rows with each of `each` (rows of one other table) in turn, all in one read (or one per
  // few hundred rows of `each`); with `narrowing`, only the rows of the root table it selects.
  Future<RelatedRows> fetchRelatedRowsOfEach(Tsid rootTableId, std::vector<persistence::DynamicSingleTableRow> baseRows,
                                             std::vector<persistence::DynamicSingleTableRow> each,
                                             std::vector<ds::DataSourceRelation> relations,
                                             ds::FilterExpressionPtr narrowing = nullptr);
  ds::FilterExpressionPtr eachRowsFilter(const std::vector<persistence::DynamicSingleTableRow>& baseRows,
                                         const std::vector<persistence::DynamicSingleTableRow>& each);
  // Its filter: the base rows' keys, one table each.
  ds::FilterExpressionPtr baseRowsFilter(const std::vector<persistence::DynamicSingleTableRow>& baseRows);
  // The rows read along the joins, with the relations between them; the values are taken out of `rows`.
  RelatedRows relatedRowsOf(std::vector<persistence::DynamicTableRow> rows,
                            const std::vector<persistence::JoinNode>& joins,
                            const std::vector<ds::DataSourceRelation>& relations);
  // The key columns of a table: the view's, or for a junction table its two linking columns (by id).
  std::vector<Tsid> graphKeyColumnIds(Tsid tableId) const;
  // The linking columns of the junction tables the view's joins pass through.
  std::vector<DataSourceColumnPtr> junctionColumns() const;
  // Keeps the cached graph rows current after a row change; the events to announce.
  Future<std::vector<ds::DataViewEventPtr>> detectGraphRowsChange(std::shared_ptr<const ds::RowsUpdatedDataSourceEvent> event);
  bool hasGraphRows() const { return graphRows_.has_value(); }
  // The formula results of graph table rows, found by their table and row id.
  Future<void> enrichGraphTableRows(std::vector<std::shared_ptr<DynamicDataViewGraphTableRow>> rows);

 private:
  void resetGraphRows();
  void closeGraphRows();
  // Watches the dynamic values of the current filter; the first result of every value is only its start.
  void restartFilterWatcher();
  void onFilterValuesChanged();
  // A WHERE condition over the view's columns and the junction tables' linking columns.
  Future<std::optional<SqlCondition>> graphWhereFor(ds::FilterExpressionPtr filter,
                                                    std::vector<DataSourceColumnPtr> more = {});
  Future<std::optional<ds::DataViewEventPtr>> updateGraphRootTable(Tsid tableId, DynamicColumnValues keys,
                                                                   std::string rowId);
  Future<std::vector<ds::DataViewEventPtr>> updateGraphJoinedTable(persistence::TableUpdateAction action,
                                                                   Tsid tableId, DynamicColumnValues keys,
                                                                   std::string rowId);
  // A notice that names only the table: its rows are read again and compared with the records' rows.
  Future<std::vector<ds::DataViewEventPtr>> detectKeylessGraphChange(persistence::TableUpdateAction action,
                                                                     Tsid tableId);
  // Its comparison of the table's stored rows with the records' rows: the events and the rows that changed.
  void applyKeylessChange(persistence::TableUpdateAction action, Tsid tableId,
                          std::vector<persistence::DynamicTableRow> stored, std::vector<ds::DataViewEventPtr>& out,
                          std::vector<std::shared_ptr<DynamicDataViewGraphTableRow>>& changed);
  void addRootRecords(std::vector<DynamicColumnValues> rows, std::vector<ds::DataViewEventPtr>& out,
                      std::vector<std::shared_ptr<DynamicDataViewGraphTableRow>>& changed);
  // The root table's rows in the view, each once, with the values of that table.
  Future<std::vector<DynamicColumnValues>> readGraphRootRows(Tsid rootTableId);
  std::optional<std::vector<std::shared_ptr<DynamicDataViewGraphRow>>> graphRows_;
  std::optional<Tsid> graphRootTableId_;

  std::shared_ptr<DynamicTableDataView> self() {
    return std::static_pointer_cast<DynamicTableDataView>(shared_from_this());
  }
  Future<void> resetDataView();
  Future<void> store();
  Future<void> reloadStoredView();
  // An option column of the view whose options are the rows of that table.
  bool hasExternalMultipleOptionsToTable(Tsid tableId) const;
  // After a row change in such a table: the columns are taken again, and their holders told when options changed.
  Future<void> updateMultipleOptionColumnsForExternalMultipleOptions(Tsid tableId);
  Future<std::optional<SqlCondition>> whereFor(ds::FilterExpressionPtr filter);
  // `filter` over the view's columns and `more` (columns of tables outside the view that it reads).
  Future<std::optional<SqlCondition>> whereFor(ds::FilterExpressionPtr filter, std::vector<DataSourceColumnPtr> more);
  // What a filter reads outside the view: `nodes` followed by the joins of the nearest path to each table of such a
  // column (none for a table no path reaches), and those columns for the SQL. `widened` when a join was added.
  struct FilterReach {
    std::vector<JoinNode> nodes;
    std::vector<DataSourceColumnPtr> columns;
    bool widened = false;
  };
  Future<FilterReach> reachFilterColumns(Tsid root, std::vector<JoinNode> nodes, ds::FilterExpressionPtr filter);
  // `base` limited to the creating artifact's rows when the view asks for that.
  ds::FilterExpressionPtr limitedFilter(ds::FilterExpressionPtr base);
  // Both filters (AND), either one alone, or none.
  ds::FilterExpressionPtr bothFilters(ds::FilterExpressionPtr a, ds::FilterExpressionPtr b);
  // One table's rows of the joins rooted at it under `filter`, read over the junction tables' linking columns too
  // when `junctions`: one read shared by the table and graph reads.
  Future<std::vector<persistence::DynamicTableRow>> selectTableRows(Tsid table, ds::FilterExpressionPtr filter,
                                                                    bool junctions);
  // Whether `filter` reads stored columns of `table` alone (or there is none).
  bool filterStaysIn(Tsid table, const ds::FilterExpressionPtr& filter) const;
  // The view's filter and `filter` together, the joins rooted at `table` and the rows of those joins selecting
  // `tables` only; without a filter and with `table` alone, its rows with no join.
  Future<std::vector<persistence::DynamicTableRow>> rowsRootedAt(Tsid table, std::vector<Tsid> tables,
                                                                 ds::FilterExpressionPtr filter);
  // What rowsRootedAt reads: the condition and the joins.
  struct RootedRead {
    std::optional<SqlCondition> where;
    std::vector<persistence::JoinNode> nodes;
  };
  Future<RootedRead> rootedAt(Tsid table, std::vector<Tsid> tables, ds::FilterExpressionPtr filter);
  void assertValid();

  // ---- virtual columns ----
  // One formula's results keyed by the rows they belong to. A formula yields one result per row of the view's
  // own selection (its filter included), in query order; keying them by row id lets any subset of rows, a single
  // re-read row or a differently filtered fetch, find its own results.
  struct KeyedResults {
    std::unordered_map<std::string, std::shared_ptr<const ds::VirtualColumnResult>> byRowId;
    // By the row id of the column's table alone (the first row holding it wins), for the rows of one table.
    std::unordered_map<std::string, std::shared_ptr<const ds::VirtualColumnResult>> byTableRowId;
    // One value or one error for a selection of several rows: the formula is not per row, so every row shows it.
    std::shared_ptr<const ds::VirtualColumnResult> all;
    // In the selection's order: for the selection's own rows, which need no key.
    std::vector<std::shared_ptr<const ds::VirtualColumnResult>> inOrder;
    // Or, for rows made now, the block the results came in: the selection's first `inBlock` rows take theirs from
    // it in order, each pointing into the block.
    std::shared_ptr<const std::vector<ds::VirtualColumnResult>> block;
    std::size_t inBlock = 0;
  };
  Future<std::vector<DynamicDataViewTabularRowPtr>> fetchPlainRows(ds::FilterExpressionPtr filterToAdd,
                                                                   bool useDataViewFilter);
  // Takes from fetched rows the values of columns neither selected nor keys.
  void keepSelectedColumns(std::vector<persistence::DynamicTableRow>& rows) const;
  // Every virtual column's results (each formula evaluated once), keyed by the rows of `selection`, or of the
  // view's selection read now when none is given. `inOneBlock`: the results handed out share the block each
  // formula's results came in rather than each being copied into an allocation of its own; only for rows that all
  // take them at once (rows made now), as a row still holding one keeps the whole block.
  Future<std::map<Tsid, KeyedResults>> resolveVirtualColumns(
      std::shared_ptr<const std::vector<DynamicDataViewTabularRowPtr>> selection = nullptr, bool byKey = true,
      bool inOneBlock = false);
  // `block`, when given, holds `results`: what is handed out points into it.
  KeyedResults keyResults(Tsid tableId, const std::vector<ds::VirtualColumnResult>& results,
                          const std::vector<DynamicDataViewTabularRowPtr>& selection, bool byKey = true,
                          const std::shared_ptr<const std::vector<ds::VirtualColumnResult>>& block = nullptr) const;
  // The results of the i-th row of the selection they were keyed by, taken out of `results`: once per row.
  static VirtualValues takeInOrderValues(std::map<Tsid, KeyedResults>& results, std::size_t i);
  // The same added to `values`.
  static void takeInOrderValues(std::map<Tsid, KeyedResults>& results, std::size_t i, VirtualValues& values);
  // The formulas evaluated again over the cached rows (the view's whole selection as it stands); the rows whose
  // results changed take them. Update events for those not in `announced`.
  Future<std::vector<ds::DataViewEventPtr>> refreshCachedResults(std::set<std::string> announced);
  // While the view's formulas are evaluated over a selection, a read of a column of that selection is answered from
  // its rows: the formula then reads exactly the rows its results go to, and no second pass is made over the file.
  // Only while one evaluation runs: of two at once neither knows which selection the other's formula reads.
  const std::vector<DynamicDataViewTabularRowPtr>* formulaSelection() const {
    return formulaSelections_.size() == 1 ? formulaSelections_.front() : nullptr;
  }
  // Inserted rows go where the query puts them: by the root table's key.
  void placeInQueryOrder(std::vector<DynamicDataViewTabularRowPtr>& rows,
                         std::vector<DynamicDataViewTabularRowPtr> inserted) const;
  VirtualValues virtualValuesOf(const DynamicDataViewTabularRow& row, const std::map<Tsid, KeyedResults>& results) const;
  VirtualValues virtualValuesOf(const DynamicDataViewTableRow& row, const std::map<Tsid, KeyedResults>& results) const;
  VirtualValues virtualValuesOf(Tsid tableId, const std::string& tableRowId,
                                const std::map<Tsid, KeyedResults>& results) const;
  bool hasVirtualColumnsOf(Tsid tableId) const;
  // New results of one column on the cached graph rows' table rows; the events.
  std::vector<ds::DataViewEventPtr> applyVirtualResultsToGraphRows(Tsid columnId,
                                                                   const std::map<Tsid, KeyedResults>& keyed);
  std::string tableRowIdOf(Tsid tableId, const DynamicTableValues& values) const;
  std::shared_ptr<ds::VirtualColumnResolver> resolverFor(const ds::VirtualDataSourceColumn& column) const;
  Future<void> onVirtualResults(Tsid columnId, std::vector<ds::VirtualColumnResult> results);
  // Its update of the rows held, with the results keyed by the selection they were evaluated over.
  // Whether a held row took a new result.
  bool applyVirtualResults(Tsid columnId, Tsid tableId, const std::vector<ds::VirtualColumnResult>& results,
                           const std::vector<DynamicDataViewTabularRowPtr>& selection);
  void watchVirtualColumns();
  void stopWatchingVirtualColumns();
  std::shared_ptr<DynamicTableVirtualColumnService> virtualColumnService() const;
  Future<DataSourceColumnPtr> changeVirtualColumn(Tsid columnId, std::optional<ds::VirtualColumnDefinition> definition);

  // ---- copies ----
  Future<void> cloneFilterIntoView(std::shared_ptr<DynamicTableDataView> target, std::map<Tsid, Tsid> first,
                                   std::map<Tsid, Tsid> second);

  std::shared_ptr<DynamicTablesDataSource> source_;
  std::vector<Tsid> relationIds_;
  Tsid rootTableId_;
  JoinMetadata joins_;
  std::shared_ptr<ds::TableGraph> graph_;
  std::vector<DataSourceColumnPtr> keyColumns_;
  std::uint64_t keyColumnsGeneration_ = 1;
  std::uint64_t sourceNotices_ = 0;
  bool valid_ = true;
  bool closed_ = false;
  bool watching_ = false;
  platform::async::StreamController<ds::DataViewEventPtr> events_ =
      platform::async::StreamController<ds::DataViewEventPtr>::broadcast();
  std::optional<platform::async::StreamSubscription> sourceSubscription_;
  std::shared_ptr<ds::FilterValueWatcher> filterWatcher_;
  std::size_t filterWatchFirstResults_ = 0;
  // Changes whenever the cached rows are forgotten: a read that began before must not keep what it read.
  std::uint64_t rowsGeneration_ = 0;
  std::optional<std::vector<DynamicDataViewTabularRowPtr>> tabularRows_;
  std::optional<std::map<Tsid, std::vector<DynamicDataViewTableRowPtr>>> tableRowsByTable_;
  std::vector<DynamicDataViewTabularRowPtr> pendingTabularRows_;
  std::vector<DynamicDataViewTableRowPtr> pendingTableRows_;
  std::vector<ds::VirtualDataSourceColumnPtr> virtualColumns_;
  std::vector<platform::async::StreamSubscription> virtualSubscriptions_;
  std::vector<const std::vector<DynamicDataViewTabularRowPtr>*> formulaSelections_;
  // One at a time, in arrival order: each data-source event, each formula's results, and the view's own changes
  // (name, filter, columns, virtual columns); re-entrant, so a handler may hand itself another event.
  platform::async::Lock viewLock_;
  // Where the view's subscriptions deliver: a zone of their own. A subscription made inside the view's lock would
  // otherwise carry the lock with it and pass straight through it ever after.
  platform::async::ZonePtr watchZone_;
};
using DynamicTableDataViewPtr = std::shared_ptr<DynamicTableDataView>;

}  // namespace veltra::dynamic_database_manager
