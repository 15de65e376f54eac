#pragma once
// Virtual columns: columns of a data view whose values a resolver computes from a formula artifact instead of
// stored data. The formula language implements VirtualColumnResolver and registers it under
// kFormulaVirtualColumnResolverName; nothing here depends on how formulas are evaluated.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veltra/persistence/data_sources/data_view.h"

namespace veltra::persistence::data_sources {

inline constexpr const char* kFormulaVirtualColumnResolverName = "FormulaVirtualColumnResolver";

struct VirtualColumnValue {
  ColumnType columnType = ColumnType::text;
  DynamicValue value;
  std::string toString() const;
  friend bool operator==(const VirtualColumnValue&, const VirtualColumnValue&) = default;
};

struct VirtualColumnError {
  std::string message;
  std::string toString() const { return "VirtualColumnError(" + message + ")"; }
  friend bool operator==(const VirtualColumnError&, const VirtualColumnError&) = default;
};

// A formula's result for one row.
struct VirtualColumnResult {
  std::variant<VirtualColumnValue, VirtualColumnError> result;
  bool isError() const { return std::holds_alternative<VirtualColumnError>(result); }
  std::string toString() const;
  friend bool operator==(const VirtualColumnResult&, const VirtualColumnResult&) = default;
};

class VirtualColumnResolver {
 public:
  virtual ~VirtualColumnResolver() = default;
  // One error, or one value per element of the formula's result, in order.
  virtual Future<std::vector<VirtualColumnResult>> resolve(Tsid formulaArtifactCoordinateId) = 0;
  virtual Stream<std::vector<VirtualColumnResult>> watch(Tsid formulaArtifactCoordinateId) = 0;
  // Copies the formula; yields the copy's artifact coordinate id.
  virtual Future<Tsid> clone(Tsid formulaArtifactCoordinateId, std::map<Tsid, Tsid> idMap) = 0;
};

// Equal over name, table and resolver (not the formula).
struct VirtualColumnDefinition {
  std::string name;
  Tsid tableId;
  Tsid formulaArtifactCoordinateId;
  std::shared_ptr<VirtualColumnResolver> resolver;
  friend bool operator==(const VirtualColumnDefinition& a, const VirtualColumnDefinition& b) {
    return a.name == b.name && a.tableId == b.tableId && a.resolver == b.resolver;
  }
};

// The stored data of one virtual column.
struct VirtualColumnData {
  Tsid id;
  Tsid dataViewId;
  Tsid tableId;
  std::string name;
  ColumnType columnType = ColumnType::dynamic;
  std::string resolverName;
  std::optional<Tsid> artifactReferenceId;
  friend bool operator==(const VirtualColumnData&, const VirtualColumnData&) = default;
};

class VirtualDataSourceColumn : public DataSourceColumn {
 public:
  VirtualDataSourceColumn(const VirtualColumnData& data, std::optional<Tsid> formulaArtifactCoordinateId)
      : DataSourceColumn(data.id, data.tableId, DataSourceColumnType{data.columnType, {}, std::nullopt}, data.name,
                         true, std::nullopt, false, true, true),
        dataViewId(data.dataViewId),
        resolverName(data.resolverName),
        artifactReferenceId(data.artifactReferenceId),
        formulaArtifactCoordinateId(formulaArtifactCoordinateId) {}
  static std::shared_ptr<const VirtualDataSourceColumn> fromVirtualColumnData(
      const VirtualColumnData& data, std::optional<Tsid> formulaArtifactCoordinateId) {
    return std::make_shared<const VirtualDataSourceColumn>(data, formulaArtifactCoordinateId);
  }

  Tsid dataViewId;
  std::string resolverName;
  std::optional<Tsid> artifactReferenceId;
  // The destination of the column's reference; none when the reference is gone.
  std::optional<Tsid> formulaArtifactCoordinateId;

  bool isAnOption() const {
    return type.columnType == ColumnType::singleSelect || type.columnType == ColumnType::exclusiveSelect ||
           type.columnType == ColumnType::multiSelect;
  }
  bool equals(const DataSourceColumn& other) const override;
};
using VirtualDataSourceColumnPtr = std::shared_ptr<const VirtualDataSourceColumn>;

// The first virtual column of the view's columns with that id, or null.
VirtualDataSourceColumnPtr findVirtualColumn(const BaseDataView& view, Tsid columnId);
// Fails with DataSourceArgumentError "Virtual column with id <id> not found".
VirtualDataSourceColumnPtr requireVirtualColumn(const BaseDataView& view, Tsid columnId);

}  // namespace veltra::persistence::data_sources
