#pragma once
// The events that data sources emit on their watch streams and data views on theirs.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/persistence/sync_controller/table_update_event.h"

namespace veltra::persistence::data_sources {

class DataSourceEvent {
 public:
  virtual ~DataSourceEvent() = default;
};
using DataSourceEventPtr = std::shared_ptr<const DataSourceEvent>;

class ColumnNameUpdatedDataSourceEvent : public DataSourceEvent {
 public:
  explicit ColumnNameUpdatedDataSourceEvent(Tsid columnId) : columnId(columnId) {}
  Tsid columnId;
};

class TableNameUpdatedDataSourceEvent : public DataSourceEvent {
 public:
  TableNameUpdatedDataSourceEvent(Tsid tableId, std::string name) : tableId(tableId), name(std::move(name)) {}
  Tsid tableId;
  std::string name;
};

class ColumnsUpdatedDataSourceEvent : public DataSourceEvent {};

// A stored view's row changed (not on its insertion).
class DataViewUpdatedDataSourceEvent : public DataSourceEvent {
 public:
  explicit DataViewUpdatedDataSourceEvent(Tsid dataViewId) : dataViewId(dataViewId) {}
  Tsid dataViewId;
};

class RowsUpdatedDataSourceEvent : public DataSourceEvent {
 public:
  RowsUpdatedDataSourceEvent(TableUpdateAction action, Tsid tableId, std::map<std::string, Tsid> primaryKey)
      : action(action), tableId(tableId), primaryKey(std::move(primaryKey)) {}
  TableUpdateAction action;
  Tsid tableId;
  std::map<std::string, Tsid> primaryKey;
};

class MultipleOptionColumnMappingUpdatedDataSourceEvent : public DataSourceEvent {
 public:
  explicit MultipleOptionColumnMappingUpdatedDataSourceEvent(Tsid columnId) : columnId(columnId) {}
  Tsid columnId;
};

class MultipleOptionsUpdatedDataSourceEvent : public DataSourceEvent {
 public:
  MultipleOptionsUpdatedDataSourceEvent(TableUpdateAction action, std::vector<DataSourceColumnPtr> columns)
      : action(action), columns(std::move(columns)) {}
  TableUpdateAction action;
  std::vector<DataSourceColumnPtr> columns;
};

class DataViewEvent {
 public:
  virtual ~DataViewEvent() = default;
  virtual std::string toString() const;
};
using DataViewEventPtr = std::shared_ptr<const DataViewEvent>;

// Rows of the view were inserted, updated or deleted; rowId is the JSON text of the row's id.
class RowsUpdatedDataViewEvent : public DataViewEvent {
 public:
  RowsUpdatedDataViewEvent(DataViewOperationType operationType, std::optional<std::string> rowId)
      : operationType(operationType), rowId(std::move(rowId)) {}
  DataViewOperationType operationType;
  std::optional<std::string> rowId;
  std::string toString() const override;
};

class TableDataRowUpdatedDataViewEvent : public DataViewEvent {
 public:
  TableDataRowUpdatedDataViewEvent(DataViewOperationType operationType, std::optional<std::string> rowId)
      : operationType(operationType), rowId(std::move(rowId)) {}
  DataViewOperationType operationType;
  std::optional<std::string> rowId;
};

class GraphRowUpdatedDataViewEvent : public DataViewEvent {
 public:
  GraphRowUpdatedDataViewEvent(DataViewOperationType operationType, std::optional<std::string> rowId, Tsid tableId,
                               std::optional<std::string> graphRowId, bool unsavedEditLost = false)
      : operationType(operationType), rowId(std::move(rowId)), tableId(tableId), graphRowId(std::move(graphRowId)),
        unsavedEditLost(unsavedEditLost) {}
  DataViewOperationType operationType;
  std::optional<std::string> rowId;  // the changed table row's id
  Tsid tableId;
  std::optional<std::string> graphRowId;  // JSON text; absent for a row inserted into no graph row yet
  // The change stored elsewhere replaced a value typed into the row and not saved yet (that edit lost the race).
  bool unsavedEditLost = false;
};

class TableNameUpdatedDataViewEvent : public DataViewEvent {
 public:
  TableNameUpdatedDataViewEvent(Tsid tableId, std::string name) : tableId(tableId), name(std::move(name)) {}
  Tsid tableId;
  std::string name;
};

// Which part of a view's definition changed; compared by kind.
struct DataViewField {
  DataViewFieldKind kind;
  friend auto operator<=>(const DataViewField&, const DataViewField&) = default;
};
struct NameField : DataViewField {
  NameField() : DataViewField{DataViewFieldKind::name} {}
};
struct ColumnsField : DataViewField {
  ColumnsField() : DataViewField{DataViewFieldKind::columns} {}
};
// Used with the kinds filter and other.
struct OtherField : DataViewField {
  explicit OtherField(DataViewFieldKind kind) : DataViewField{kind} {}
};

class DataViewUpdatedDataViewEvent : public DataViewEvent {
 public:
  explicit DataViewUpdatedDataViewEvent(std::set<DataViewField> fields) : fields(std::move(fields)) {}
  std::set<DataViewField> fields;

  bool changed(DataViewFieldKind kind) const;
  bool changedAny(const std::set<DataViewFieldKind>& kinds) const;
  std::string toString() const override;
};

// The view no longer fits the schema (or its stored row is gone).
class InvalidDataViewStateEvent : public DataViewEvent {
 public:
  std::string toString() const override { return "InvalidDataViewStateEvent"; }
};

}  // namespace veltra::persistence::data_sources
