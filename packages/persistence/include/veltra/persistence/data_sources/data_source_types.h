#pragma once
// The records that data sources and data views exchange: enumerations, columns and their types, tables,
// relations, option entries, query results, exported-view metadata and the row identity.

#include <veltra/platform/tsid/tsid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/multiple_option_entry.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"
#include "veltra/persistence/models/dynamic_database/column_enums.h"

namespace veltra::persistence::data_sources {

using platform::tsid::Tsid;

enum class ReadOnlyStatus { softDeletedTables, insufficientPermissions, missingMandatoryColumns };
enum class DataViewOperationType { insert, update, delete_ };
enum class DataViewFieldKind { name, columns, filter, other };
enum class DataSourceRelationStatus { active, deleted };
enum class PathElementType { table, relation, column };

// The value's own name ("softDeletedTables", "delete").
const char* valueName(ReadOnlyStatus v);
const char* valueName(DataViewOperationType v);
const char* valueName(DataViewFieldKind v);
const char* valueName(DataSourceRelationStatus v);
const char* valueName(PathElementType v);
// The type name, "." and the value's name ("ReadOnlyStatus.softDeletedTables").
std::string toString(ReadOnlyStatus v);
std::string toString(DataViewOperationType v);
std::string toString(DataViewFieldKind v);
std::string toString(DataSourceRelationStatus v);
std::string toString(PathElementType v);

// What a reference column points to.
struct DataSourceColumnCoordinate {
  std::string moduleName;
  std::optional<std::string> artifactType;
  std::string type;
  friend bool operator==(const DataSourceColumnCoordinate&, const DataSourceColumnCoordinate&) = default;
};

struct DataSourceColumnType {
  ColumnType columnType = ColumnType::text;
  std::vector<MultipleOptionEntry> options;
  std::optional<DataSourceColumnCoordinate> coordinate;
  friend bool operator==(const DataSourceColumnType&, const DataSourceColumnType&) = default;
};

// One column of a data-source table. Subclasses: the user-defined database's column, the derived column and the
// virtual column. Equality is over the kind and every field but isActive.
class DataSourceColumn {
 public:
  DataSourceColumn(Tsid id, Tsid tableId, DataSourceColumnType type, std::string name, bool isNullable = true,
                   std::optional<std::int64_t> multipleValues = std::nullopt, bool isSystem = false,
                   bool isActive = true, bool isVirtual = false)
      : id(id),
        tableId(tableId),
        type(std::move(type)),
        name(std::move(name)),
        isNullable(isNullable),
        multipleValues(multipleValues),
        isSystem(isSystem),
        isActive(isActive),
        isVirtual(isVirtual) {}
  virtual ~DataSourceColumn() = default;

  Tsid id;
  Tsid tableId;
  DataSourceColumnType type;
  std::string name;
  bool isNullable;
  std::optional<std::int64_t> multipleValues;  // set for a column that holds a list of values
  bool isSystem;
  bool isActive;
  bool isVirtual;

  bool isMultiValue() const { return multipleValues.has_value(); }
  // The stored type of a user-defined database column; none for other kinds.
  virtual std::optional<DynamicColumnType> dynamicColumnType() const { return std::nullopt; }
  virtual bool equals(const DataSourceColumn& other) const;
  friend bool operator==(const DataSourceColumn& a, const DataSourceColumn& b) { return a.equals(b); }
};
using DataSourceColumnPtr = std::shared_ptr<const DataSourceColumn>;

// Element-wise equality of the columns pointed to.
bool sameColumns(const std::vector<DataSourceColumnPtr>& a, const std::vector<DataSourceColumnPtr>& b);

inline constexpr const char* kActiveStatus = "ACTIVE";

// A table of a source. Equal by value over id, name, both column lists and status, whatever the kind.
class DataSourceTable {
 public:
  virtual ~DataSourceTable() = default;
  virtual Tsid id() const = 0;
  virtual std::string name() const = 0;
  virtual std::vector<DataSourceColumnPtr> displayColumns() const = 0;
  virtual std::vector<DataSourceColumnPtr> columns() const = 0;
  virtual std::string status() const = 0;
  bool isActive() const { return status() == kActiveStatus; }

  friend bool operator==(const DataSourceTable& a, const DataSourceTable& b);
};
using DataSourceTablePtr = std::shared_ptr<const DataSourceTable>;

// A table given by its values (in-memory sources and tests).
class PlainDataSourceTable : public DataSourceTable {
 public:
  PlainDataSourceTable(Tsid id, std::string name, std::vector<DataSourceColumnPtr> columns,
                       std::string status = kActiveStatus,
                       std::optional<std::vector<DataSourceColumnPtr>> displayColumns = std::nullopt)
      : id_(id),
        name_(std::move(name)),
        displayColumns_(displayColumns ? std::move(*displayColumns) : columns),
        columns_(std::move(columns)),
        status_(std::move(status)) {}
  Tsid id() const override { return id_; }
  std::string name() const override { return name_; }
  std::vector<DataSourceColumnPtr> displayColumns() const override { return displayColumns_; }
  std::vector<DataSourceColumnPtr> columns() const override { return columns_; }
  std::string status() const override { return status_; }

 private:
  Tsid id_;
  std::string name_;
  std::vector<DataSourceColumnPtr> displayColumns_;
  std::vector<DataSourceColumnPtr> columns_;
  std::string status_;
};

struct DataSourceRelation {
  Tsid id;
  Tsid sourceTableId;
  std::string sourceName;
  Tsid targetTableId;
  std::string targetName;
  RelationType relationType = RelationType::oneToMany;
  bool isNullable = true;
  DataSourceRelationStatus status = DataSourceRelationStatus::active;

  // Joins a and b, in either direction.
  bool belongsTo(Tsid a, Tsid b) const {
    return (sourceTableId == a && targetTableId == b) || (sourceTableId == b && targetTableId == a);
  }
  std::string toString() const;
  friend bool operator==(const DataSourceRelation&, const DataSourceRelation&) = default;
};

// One value of a column as returned by getValuesByColumnPath.
class ColumnValue {
 public:
  virtual ~ColumnValue() = default;
  virtual DynamicValue value() const = 0;
};
using ColumnValuePtr = std::shared_ptr<const ColumnValue>;

// The answer to a natural-language data query.
struct QueryDataResult {
  std::map<Tsid, std::string> columnNames;
  std::vector<std::map<Tsid, DynamicValue>> rows;
};

// A stored view that its module offers to other modules.
struct ExportedDataViewMetadata {
  std::string name;
  Tsid dataViewId;
  Tsid artifactCoordinateId;
  Tsid createdByArtifactCoordinateId;
  std::vector<Tsid> columnIds;
  std::string status;
  friend bool operator==(const ExportedDataViewMetadata&, const ExportedDataViewMetadata&) = default;
};

class RowIdFormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A row's identity: the primary-key values by column. JSON {"idByColumn": {column id: value}}, keys in id order,
// so equal ids have equal text.
struct DynamicDataViewRowId {
  std::map<Tsid, nlohmann::json> idByColumn;

  static DynamicDataViewRowId fromValues(const std::map<Tsid, DynamicValue>& values);
  nlohmann::json toJson() const;
  std::string toJsonString() const;
  // Fails with RowIdFormatError for anything but an object holding an "idByColumn" object with decimal keys.
  static DynamicDataViewRowId fromJson(const nlohmann::json& json);
  static DynamicDataViewRowId fromJsonString(const std::string& text);
  friend bool operator==(const DynamicDataViewRowId&, const DynamicDataViewRowId&) = default;
};

}  // namespace veltra::persistence::data_sources
