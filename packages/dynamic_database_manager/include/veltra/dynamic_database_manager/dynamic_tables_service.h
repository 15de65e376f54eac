#pragma once
// The tables and columns operations of the user-defined database, with the checks that refuse a column change the
// stored values do not allow.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <veltra/artifacts_references/references.h>

#include "veltra/dynamic_database_manager/dynamic_tables_repository.h"

namespace veltra::dynamic_database_manager {

enum class InvalidUpdateColumnErrorType {
  cannotUpdateColumnType,
  cannotUpdateColumnToNotNull,
  cannotUpdateColumnToUnique,
  cannotUpdateMultipleValues,
  cannotDecreaseMultipleValues,
  cannotUpdateColumnTypeReference,
};

// "InvalidUpdateColumnErrorType.cannotUpdateColumnType"
std::string toString(InvalidUpdateColumnErrorType type);

// A column change that the column's stored values do not allow; the designer shows a text per type.
class InvalidUpdateColumnException : public std::runtime_error {
 public:
  explicit InvalidUpdateColumnException(InvalidUpdateColumnErrorType type)
      : std::runtime_error("InvalidUpdateColumnException(" + toString(type) + ")"), type(type) {}
  InvalidUpdateColumnErrorType type;
};

// Named arguments of updateColumn; absent ones leave the column as it is.
struct UpdateColumnArguments {
  std::optional<bool> isNullable;
  std::optional<bool> isUnique;
  // Absent: unchanged; present and empty: a single value per cell.
  std::optional<std::optional<std::int64_t>> multipleValues;
  std::optional<std::string> newName;
};

class DynamicTablesService {
 public:
  // `portuguese` tells whether the user's texts are the Portuguese ones (default names "Coluna N" and "Tabela N").
  // The references service makes and removes the references of option sets.
  DynamicTablesService(std::shared_ptr<DynamicTablesRepository> repository, std::function<bool()> portuguese = {},
                       std::shared_ptr<artifacts_references::ReferencesService> references = nullptr)
      : repository_(std::move(repository)), portuguese_(std::move(portuguese)), references_(std::move(references)) {}

  const std::shared_ptr<DynamicTablesRepository>& repository() const { return repository_; }

  // ---- tables ----
  // "Table N" ("Tabela N"): the first N no table bears, deleted and system tables included.
  Future<DynamicTablesRepository::CreatedTable> createTable();
  Future<DynamicTable> updateTableName(Tsid tableId, std::string name);
  Future<persistence::Errors> deleteTable(Tsid tableId);
  Future<std::vector<DynamicTable>> getNonSystemTables(bool activeOnly = true);
  Future<std::vector<DynamicTable>> getAllTables();
  Future<bool> tableHasRows(Tsid tableId);
  Future<std::map<Tsid, bool>> tablesHaveRows();
  // Every table with its name; re-emitted after each change of the tables table.
  platform::async::Stream<std::vector<DynamicTableName>> watchTableNamesChanges();

  // ---- relations and joins ----
  Future<persistence::DynamicRelationProperty> addRelation(bool isNullable, RelationType relationType,
                                                           std::string sourceName, Tsid sourceTableId,
                                                           std::string targetName, Tsid targetTableId);
  Future<persistence::DynamicRelationProperty> updateRelation(persistence::DynamicRelationProperty wanted);
  Future<void> deleteRelation(Tsid relationId);
  Future<void> softDeleteRelation(Tsid relationId);
  Future<persistence::DynamicRelationProperty> getRelation(Tsid relationId);
  Future<void> updateProperty(Tsid propertyId, std::string name);
  // Each relation once, as its first row.
  Future<std::vector<persistence::DynamicRelationProperty>> getRelations(bool activeOnly = true);
  Future<std::vector<persistence::JoinNode>> getAllJoins();
  // The join tree grown from the root along the given relations: each foreign-key row used once, depth first;
  // the participants in the order the walk reached them (a table reached twice is listed twice).
  Future<persistence::JoinMetadata> getTableJoins(Tsid rootTableId, std::vector<Tsid> relationIds);
  Future<std::vector<persistence::DynamicTableForeignKey>> getForeignKeysByRelationIds(std::vector<Tsid> relationIds);

  // ---- option sets ----
  // Created with its coordinate (and its target-table reference when fed by a column), or, when an active set of
  // that id exists, rewritten with the target-table reference made to fit.
  Future<persistence::DynamicMultipleOption> createOrUpdateMultipleOption(persistence::DynamicMultipleOption set);
  // The column's view row after the link; a mapping reference no column uses any more is deleted.
  Future<persistence::DynamicColumnMultipleOption> linkColumnWithMultipleOption(Tsid columnId, Tsid setId);
  Future<persistence::Errors> deleteMultipleOption(Tsid setId);
  Future<std::vector<persistence::DynamicMultipleOption>> getMultipleOptions();
  Future<std::map<Tsid, std::map<Tsid, Tsid>>> getMultipleOptionsMappingByTableIds(std::vector<Tsid> tableIds);

  // ---- columns ----
  // Uses the given column's table, name, nullability, type, multiple values and uniqueness; the new column has
  // an id of its own. A mapping links a reference column to the kind of artifact it refers to.
  Future<DynamicColumnProperty> addColumn(DynamicColumnProperty column,
                                          std::optional<DynamicReferencesMappingData> referenceMapping = std::nullopt);
  // "Column N" ("Coluna N"): the first N no column of the table bears, in any status; a nullable text column.
  Future<DynamicColumnProperty> addDefaultColumn(Tsid tableId);
  // Checks the change against the stored values first; InvalidUpdateColumnException when they do not allow it.
  Future<DynamicColumnProperty> updateColumn(Tsid columnId, std::optional<DynamicColumnType> newType,
                                             std::optional<DynamicReferencesMappingData> newReferenceMapping,
                                             UpdateColumnArguments arguments = {});
  Future<DynamicColumnProperty> softDeleteColumn(Tsid columnId);
  Future<void> deleteColumn(Tsid tableId, Tsid columnId);
  // Only when the column's values allow the new mapping (the reference check of updateColumn).
  Future<void> linkColumnToReference(DynamicReferencesMappingData mapping);
  Future<DynamicColumnProperty> getColumnById(Tsid columnId);
  Future<std::vector<DynamicColumnProperty>> getColumnsByTableIds(
      std::vector<Tsid> tableIds, std::optional<persistence::ColumnStatus> columnStatus = std::nullopt);
  Future<std::vector<DynamicColumnProperty>> getColumnsByColumnIds(std::vector<Tsid> columnIds);
  Future<std::vector<DynamicColumnProperty>> getAllColumns();
  Future<std::optional<DynamicReferencesMappingData>> getColumnReferenceByColumnId(Tsid columnId);
  Future<std::vector<DynamicReferencesMappingData>> getDynamicColumnReferences(std::vector<Tsid> columnIds);
  Future<std::vector<DynamicReferencesMappingData>> getAllDynamicColumnReferences();
  // Every column of every status with its name; re-emitted after each change of the columns or their names.
  platform::async::Stream<std::vector<DynamicColumnName>> watchColumnNamesChanges();

 private:
  bool portuguese() const { return portuguese_ && portuguese_(); }
  std::shared_ptr<DynamicTablesRepository> repository_;
  std::function<bool()> portuguese_;
  std::shared_ptr<artifacts_references::ReferencesService> references_;
};

// Whether a column holding values may change from one type to the other: number to text, number to
// decimalNumber and decimalNumber to text, on a single-value column.
bool isConvertibleWithData(DynamicColumnType from, DynamicColumnType to, bool multiValue);

}  // namespace veltra::dynamic_database_manager
