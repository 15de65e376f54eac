#pragma once
// The rows, tables and columns that derived views and their source hand out. They wrap the base view's objects
// and never copy values: a read reads the base row, a write is the base row's write.

#include <memory>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::persistence::data_sources {

class DerivedDataView;

inline constexpr const char* kCreatedByArtifactCoordinateIdColumnName = "created_by_artifact_coordinate_id";

// A column of another view or source, answering as it does; equal to a wrapper of an equal column.
class DerivedDataSourceColumn : public DataSourceColumn {
 public:
  explicit DerivedDataSourceColumn(DataSourceColumnPtr wrapped)
      : DataSourceColumn(*wrapped), wrapped(std::move(wrapped)) {}
  static std::shared_ptr<const DerivedDataSourceColumn> fromDataSourceColumn(DataSourceColumnPtr column);

  DataSourceColumnPtr wrapped;

  bool isCoordinateColumn() const;
  bool isCreatedByArtifactCoordinateIdColumn() const;
  bool isAnOption() const;
  std::optional<DynamicColumnType> dynamicColumnType() const override { return wrapped->dynamicColumnType(); }
  bool equals(const DataSourceColumn& other) const override;
};

// Whether a column of any kind is the system column naming the artifact that created a row.
bool isCreatedByArtifactCoordinateIdColumn(const DataSourceColumn& column);

// A table of the derived source: an exported view of some source.
class DerivedDataSourceTable : public DataSourceTable {
 public:
  DerivedDataSourceTable(Tsid id, std::string name, std::vector<DataSourceColumnPtr> columns, Tsid dataViewId,
                         Tsid createdByArtifactCoordinateId, std::string status)
      : id_(id),
        name_(std::move(name)),
        columns_(std::move(columns)),
        dataViewId(dataViewId),
        createdByArtifactCoordinateId(createdByArtifactCoordinateId),
        status_(std::move(status)) {}
  Tsid id() const override { return id_; }
  std::string name() const override { return name_; }
  std::vector<DataSourceColumnPtr> displayColumns() const override { return columns_; }
  std::vector<DataSourceColumnPtr> columns() const override { return columns_; }
  std::string status() const override { return status_; }

 private:
  Tsid id_;
  std::string name_;
  std::vector<DataSourceColumnPtr> columns_;

 public:
  Tsid dataViewId;
  Tsid createdByArtifactCoordinateId;

 private:
  std::string status_;
};

// A table with a view's virtual columns after its own; always active.
class TableWithVirtualColumns : public DataSourceTable {
 public:
  TableWithVirtualColumns(DataSourceTablePtr wrapped, std::vector<VirtualDataSourceColumnPtr> virtualColumns)
      : wrapped(std::move(wrapped)), virtualColumns(std::move(virtualColumns)) {}
  Tsid id() const override { return wrapped->id(); }
  std::string name() const override { return wrapped->name(); }
  std::vector<DataSourceColumnPtr> displayColumns() const override;
  std::vector<DataSourceColumnPtr> columns() const override;
  std::string status() const override { return kActiveStatus; }

  DataSourceTablePtr wrapped;
  std::vector<VirtualDataSourceColumnPtr> virtualColumns;
};

class DerivedDataViewTabularRow : public BaseDataViewRow, public std::enable_shared_from_this<DerivedDataViewTabularRow> {
 public:
  DerivedDataViewTabularRow(DataViewTabularRowPtr baseRow, std::weak_ptr<DerivedDataView> view)
      : baseRow(std::move(baseRow)), view_(std::move(view)) {}

  DataViewTabularRowPtr baseRow;

  std::shared_ptr<DataView> dataView() const override;
  bool transient() const override { return true; }
  bool autoSave() const override { return true; }
  // Values are written through the base row: its saving is the one that counts.
  void setAutoSave(bool on) override { baseRow->setAutoSave(on); }
  // The base row's cells of the columns this view shows, in the base row's order.
  std::vector<DataViewCellPtr> cells() override;
  std::string rowId() const override { return internalRowId().toJsonString(); }
  // The id of the row at the end of the chain of base rows.
  DynamicDataViewRowId internalRowId() const override { return baseRow->internalRowId(); }
  Future<void> save() override;
  Future<void> remove() override;
  Future<void> updateValue(Tsid tableId, Tsid columnId, DynamicValue value) override {
    return baseRow->updateValue(tableId, columnId, std::move(value));
  }
  // The base row's data map itself.
  const DynamicColumnValues& dataByColumnId() const override;

 private:
  std::shared_ptr<DerivedDataView> view() const;
  std::weak_ptr<DerivedDataView> view_;
};
using DerivedDataViewTabularRowPtr = std::shared_ptr<DerivedDataViewTabularRow>;

class DerivedDataViewTableRow : public DataViewTableRow {
 public:
  DerivedDataViewTableRow(DerivedDataViewTabularRowPtr row, Tsid tableId, bool transient, bool autoSave)
      : row(std::move(row)), tableId_(tableId), transient_(transient), autoSave_(autoSave) {}

  DerivedDataViewTabularRowPtr row;

  Tsid tableId() const override { return tableId_; }
  std::shared_ptr<DataView> dataView() const override { return row->dataView(); }
  bool transient() const override { return transient_; }
  bool autoSave() const override { return autoSave_; }
  void setAutoSave(bool on) override {
    autoSave_ = on;
    row->setAutoSave(on);
  }
  std::vector<DataViewCellPtr> cells() override { return row->cells(); }
  std::string rowId() const override { return row->rowId(); }
  DynamicDataViewRowId internalRowId() const override { return row->internalRowId(); }
  Future<void> save() override { return row->save(); }
  Future<void> remove() override { return row->remove(); }
  // Fails with DataSourceArgumentError "Column <id> not found in base row" for a column the view does not show.
  Future<void> updateValue(Tsid columnId, DynamicValue value) override;

 private:
  Tsid tableId_;
  bool transient_;
  bool autoSave_;
};

// Derived views expose a single flat table: every graph operation is refused.
class DerivedDataViewGraphRow : public DataViewGraphRow {
 public:
  DerivedDataViewGraphRow(std::shared_ptr<DerivedDataViewTableRow> row, Tsid tableId, bool transient, bool autoSave)
      : row(std::move(row)), tableId_(tableId), transient_(transient), autoSave_(autoSave) {}

  std::shared_ptr<DerivedDataViewTableRow> row;

  Tsid tableId() const override { return tableId_; }
  std::shared_ptr<DataView> dataView() const override { return row->dataView(); }
  bool transient() const override { return transient_; }
  bool autoSave() const override { return autoSave_; }
  void setAutoSave(bool on) override {
    autoSave_ = on;
    row->setAutoSave(on);
  }
  std::vector<DataViewCellPtr> cells() override { return row->cells(); }
  std::string rowId() const override { return row->rowId(); }
  DynamicDataViewRowId internalRowId() const override { return row->internalRowId(); }
  Future<void> save() override { return row->save(); }
  Future<void> remove() override { return row->remove(); }
  Future<void> linkTableRow(RelationRows, DataViewTableRowPtr) override { return refuse<void>("linkTableRow"); }
  Future<void> unlinkTableRow(RelationRows, DataViewTableRowPtr) override { return refuse<void>("unlinkTableRow"); }
  Future<DataViewTableRowPtr> createTableRow(Tsid, RelationRows) override {
    return refuse<DataViewTableRowPtr>("createTableRow");
  }
  Future<void> deleteTableRow(DataViewTableRowPtr) override { return refuse<void>("deleteTableRow"); }
  Future<std::vector<DataViewTableRowPtr>> getTableRows(Tsid, FilterExpressionPtr) override {
    return refuse<std::vector<DataViewTableRowPtr>>("getTableRows");
  }
  Future<std::vector<DataViewTableRowPtr>> getTableRelatedRows(std::vector<DataViewTableRowPtr>, Tsid,
                                                              std::vector<DataSourceRelation>) override {
    return refuse<std::vector<DataViewTableRowPtr>>("getTableRelatedRows");
  }
  Future<std::shared_ptr<DataViewGraphRow>> clone() override { return refuse<std::shared_ptr<DataViewGraphRow>>("clone"); }

  static std::string unsupportedText(const std::string& operation) {
    return operation + " is not supported on a derived data view graph row: derived data views expose a single flat table.";
  }

 private:
  template <class T>
  static Future<T> refuse(const std::string& operation);
  Tsid tableId_;
  bool transient_;
  bool autoSave_;
};

template <class T>
Future<T> DerivedDataViewGraphRow::refuse(const std::string& operation) {
  return Future<T>::failWith(UnsupportedError(unsupportedText(operation)));
}

}  // namespace veltra::persistence::data_sources
