#include "veltra/dynamic_database_manager/dynamic_tables_service.h"

namespace veltra::dynamic_database_manager {

using Type = InvalidUpdateColumnErrorType;

std::string toString(InvalidUpdateColumnErrorType type) {
  static constexpr const char* kNames[] = {"cannotUpdateColumnType",       "cannotUpdateColumnToNotNull",
                                           "cannotUpdateColumnToUnique",   "cannotUpdateMultipleValues",
                                           "cannotDecreaseMultipleValues", "cannotUpdateColumnTypeReference"};
  return std::string("InvalidUpdateColumnErrorType.") + kNames[static_cast<std::size_t>(type)];
}

bool isConvertibleWithData(DynamicColumnType from, DynamicColumnType to, bool multiValue) {
  if (multiValue) return false;
  using T = DynamicColumnType;
  return (from == T::number && to == T::text) || (from == T::number && to == T::decimalNumber) ||
         (from == T::decimalNumber && to == T::text);
}

namespace {

bool isOptionColumn(DynamicColumnType type) {
  return type == DynamicColumnType::singleSelect || type == DynamicColumnType::exclusiveSelect ||
         type == DynamicColumnType::multiSelect;
}

// The first "<word> N" that the taken test does not know.
Future<std::string> firstFreeName(std::string word, std::function<Future<bool>(std::string)> taken) {
  for (std::int64_t n = 1;; ++n) {
    std::string name = word + " " + std::to_string(n);
    const bool used = co_await taken(name);
    if (!used) co_return name;
  }
}

Future<void> checkReference(std::shared_ptr<DynamicTablesRepository> repository, DynamicColumnProperty column,
                            std::optional<DynamicReferencesMappingData> current, DynamicReferencesMappingData wanted) {
  if (!current) co_return;
  wanted.columnId = column.id;
  if (*current == wanted) co_return;
  const bool hasData = co_await repository->existsDataInColumn(column.tableId, column.id);
  if (hasData) throw InvalidUpdateColumnException(Type::cannotUpdateColumnTypeReference);
}

}  // namespace

// ---- tables -------------------------------------------------------------------------------------------------

namespace {
Future<DynamicTablesRepository::CreatedTable> createTableOf(std::shared_ptr<DynamicTablesRepository> repository,
                                                            std::string word) {
  std::function<Future<bool>(std::string)> taken = [repository](std::string candidate) {
    return repository->tableNameTaken(std::move(candidate));
  };
  auto name = co_await firstFreeName(word, taken);
  co_return co_await repository->createTable(name);
}
}  // namespace

Future<DynamicTablesRepository::CreatedTable> DynamicTablesService::createTable() {
  std::string word = portuguese() ? "Tabela" : "Table";
  return createTableOf(repository_, std::move(word));
}

Future<DynamicTable> DynamicTablesService::updateTableName(Tsid tableId, std::string name) {
  return repository_->updateTableName(tableId, std::move(name));
}
Future<persistence::Errors> DynamicTablesService::deleteTable(Tsid tableId) { return repository_->softDeleteTable(tableId); }
Future<std::vector<DynamicTable>> DynamicTablesService::getNonSystemTables(bool activeOnly) {
  return repository_->getNonSystemTables(activeOnly);
}
Future<std::vector<DynamicTable>> DynamicTablesService::getAllTables() { return repository_->getAllTables(); }
Future<bool> DynamicTablesService::tableHasRows(Tsid tableId) { return repository_->tableHasRows(tableId); }
Future<std::map<Tsid, bool>> DynamicTablesService::tablesHaveRows() { return repository_->tablesHaveRows(); }
platform::async::Stream<std::vector<DynamicTableName>> DynamicTablesService::watchTableNamesChanges() {
  return repository_->watchTableNamesChanges();
}

// ---- columns ------------------------------------------------------------------------------------------------

namespace {

Future<DynamicColumnProperty> addColumnOf(std::shared_ptr<DynamicTablesRepository> repository,
                                          DynamicColumnProperty column,
                                          std::optional<DynamicReferencesMappingData> referenceMapping) {
  std::function<Future<DynamicColumnProperty>()> body = [repository, column, referenceMapping]() {
    auto add = [](std::shared_ptr<DynamicTablesRepository> repository, DynamicColumnProperty column,
                  std::optional<DynamicReferencesMappingData> referenceMapping) -> Future<DynamicColumnProperty> {
      auto added = co_await repository->addColumn(column.tableId, column.name, column.isNullable, column.columnType,
                                                  column.multipleValues);
      if (referenceMapping) {
        auto mapping = *referenceMapping;
        mapping.columnId = added.column.id;
        co_await repository->linkColumnToReference(mapping);
      }
      co_return added.column;
    };
    return add(repository, column, referenceMapping);
  };
  auto created = co_await repository->executor->transaction<DynamicColumnProperty>(std::move(body));
  if (column.isUnique) {
    ColumnChange unique;
    unique.isUnique = true;
    created = co_await repository->updateColumn(created.id, unique);
  }
  co_return created;
}

Future<DynamicColumnProperty> addDefaultOf(std::shared_ptr<DynamicTablesRepository> repository, Tsid tableId,
                                           std::string word) {
  // A named function object: a temporary one inside the awaited expression is destroyed twice by the compiler.
  std::function<Future<bool>(std::string)> taken = [repository, tableId](std::string candidate) {
    return repository->columnExistsByName(tableId, std::move(candidate));
  };
  auto name = co_await firstFreeName(word, taken);
  auto added = co_await repository->addColumn(tableId, name, true);
  co_return added.column;
}

Future<DynamicColumnProperty> updateColumnOf(std::shared_ptr<DynamicTablesRepository> repository, Tsid columnId,
                                             std::optional<DynamicColumnType> newType,
                                             std::optional<DynamicReferencesMappingData> newReferenceMapping,
                                             UpdateColumnArguments arguments) {
  auto column = co_await repository->getColumn(columnId);
  const Tsid table = column.tableId;
  auto multipleValues = arguments.multipleValues;

  // Each check reads the stored values only when the change needs it.
  if (newType) {
    if (*newType != column.columnType &&
        !isConvertibleWithData(column.columnType, *newType, column.multipleValues.has_value())) {
      const bool hasData = co_await repository->existsDataInColumn(table, columnId);
      if (hasData) throw InvalidUpdateColumnException(Type::cannotUpdateColumnType);
    }
    // Option columns keep their choices in the option set, never as a list of values.
    if (isOptionColumn(*newType)) multipleValues = std::optional<std::int64_t>();
  }
  if (arguments.isNullable == false && column.isNullable) {
    const bool hasNull = co_await repository->existsNullValueInColumn(table, columnId);
    if (hasNull) throw InvalidUpdateColumnException(Type::cannotUpdateColumnToNotNull);
  }
  if (arguments.isUnique == true && !column.isUnique) {
    const bool repeated = co_await repository->existsDuplicateValuesInColumn(table, columnId);
    if (repeated) throw InvalidUpdateColumnException(Type::cannotUpdateColumnToUnique);
  }
  if (multipleValues && *multipleValues != column.multipleValues) {
    const bool hasData = co_await repository->existsDataInColumn(table, columnId);
    if (hasData) {
      const auto wanted = *multipleValues;
      if (!wanted || !column.multipleValues) throw InvalidUpdateColumnException(Type::cannotUpdateMultipleValues);
      if (*wanted <= *column.multipleValues) {
        const auto most = co_await repository->getMaxMultipleValueElements(table, columnId);
        if (most > *wanted) throw InvalidUpdateColumnException(Type::cannotDecreaseMultipleValues);
      }
    }
  }
  auto current = co_await repository->getColumnReferenceByColumnId(columnId);
  if (newReferenceMapping) co_await checkReference(repository, column, current, *newReferenceMapping);

  ColumnChange change;
  change.newName = arguments.newName;
  change.newType = newType;
  change.multipleValues = multipleValues;
  change.isNullable = arguments.isNullable;
  change.isUnique = arguments.isUnique;
  change.newReferenceMapping = newReferenceMapping;
  co_return co_await repository->updateColumn(columnId, change);
}

Future<void> linkOf(std::shared_ptr<DynamicTablesRepository> repository, DynamicReferencesMappingData mapping) {
  auto column = co_await repository->getColumn(mapping.columnId);
  auto current = co_await repository->getColumnReferenceByColumnId(mapping.columnId);
  co_await checkReference(repository, column, current, mapping);
  co_await repository->linkColumnToReference(mapping);
}

}  // namespace

Future<DynamicColumnProperty> DynamicTablesService::addColumn(DynamicColumnProperty column,
                                                              std::optional<DynamicReferencesMappingData> referenceMapping) {
  return addColumnOf(repository_, std::move(column), std::move(referenceMapping));
}

Future<DynamicColumnProperty> DynamicTablesService::addDefaultColumn(Tsid tableId) {
  std::string word = portuguese() ? "Coluna" : "Column";
  return addDefaultOf(repository_, tableId, std::move(word));
}

Future<DynamicColumnProperty> DynamicTablesService::updateColumn(Tsid columnId, std::optional<DynamicColumnType> newType,
                                                                 std::optional<DynamicReferencesMappingData> newReferenceMapping,
                                                                 UpdateColumnArguments arguments) {
  return updateColumnOf(repository_, columnId, newType, std::move(newReferenceMapping), std::move(arguments));
}

Future<DynamicColumnProperty> DynamicTablesService::softDeleteColumn(Tsid columnId) {
  ColumnChange change;
  change.isNullable = true;
  change.columnStatus = persistence::ColumnStatus::deleted;
  return repository_->updateColumn(columnId, change);
}

Future<void> DynamicTablesService::deleteColumn(Tsid tableId, Tsid columnId) {
  return repository_->deleteColumn(tableId, columnId);
}

Future<void> DynamicTablesService::linkColumnToReference(DynamicReferencesMappingData mapping) {
  return linkOf(repository_, std::move(mapping));
}

Future<DynamicColumnProperty> DynamicTablesService::getColumnById(Tsid columnId) { return repository_->getColumn(columnId); }

Future<std::vector<DynamicColumnProperty>> DynamicTablesService::getColumnsByTableIds(
    std::vector<Tsid> tableIds, std::optional<persistence::ColumnStatus> columnStatus) {
  return repository_->getColumnsByTableIds(std::move(tableIds), columnStatus);
}

Future<std::vector<DynamicColumnProperty>> DynamicTablesService::getColumnsByColumnIds(std::vector<Tsid> columnIds) {
  return repository_->getColumnsByColumnIds(std::move(columnIds));
}

Future<std::vector<DynamicColumnProperty>> DynamicTablesService::getAllColumns() { return repository_->getAllColumns(); }

Future<std::vector<DynamicReferencesMappingData>> DynamicTablesService::getDynamicColumnReferences(
    std::vector<Tsid> columnIds) {
  return repository_->getDynamicColumnReferences(std::move(columnIds));
}

Future<std::vector<DynamicReferencesMappingData>> DynamicTablesService::getAllDynamicColumnReferences() {
  return repository_->getAllDynamicColumnReferences();
}

platform::async::Stream<std::vector<DynamicColumnName>> DynamicTablesService::watchColumnNamesChanges() {
  return repository_->watchColumnNamesChanges();
}

Future<std::optional<DynamicReferencesMappingData>> DynamicTablesService::getColumnReferenceByColumnId(Tsid columnId) {
  return repository_->getColumnReferenceByColumnId(columnId);
}

}  // namespace veltra::dynamic_database_manager
