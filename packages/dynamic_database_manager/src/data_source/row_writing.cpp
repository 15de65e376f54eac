#include "veltra/dynamic_database_manager/data_source/row_writing.h"

#include <veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h>
#include <veltra/persistence/models/dynamic_database/column_types.h>
#include <veltra/platform/logging/logging.h>
#include <veltra/platform/regex/regex.h>
#include <veltra/platform/sql/value.h>

#include <stdexcept>

#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"

namespace veltra::dynamic_database_manager {

using persistence::DynamicList;
using persistence::HostSqlType;

namespace {

const platform::logging::Logger& uniqueConstraintLog() {
  static const platform::logging::Logger log("UniqueConstraintExceptionFactory");
  return log;
}

const DynamicDataSourceColumn* asDynamic(const DataSourceColumn& column) {
  return dynamic_cast<const DynamicDataSourceColumn*>(&column);
}

std::string columnHead(const DataSourceColumn& column) {
  return "Column with id " + column.id.toString() + " and name " + column.name;
}

std::string tableIdText(Tsid tableId) { return tableId.toDecimal(); }

}  // namespace

// ---- validation ----

std::string valueKindName(const DynamicValue& value) {
  static const char* const kNames[] = {"null", "bool", "tsid", "string", "int", "date", "dateTime", "double", "json",
                                       "list"};
  return kNames[value.value.index()];
}

void validateColumnsData(Tsid tableId, const std::vector<DataSourceColumnPtr>& columns,
                         const DynamicColumnValues& values) {
  if (columns.empty())
    throw ds::InvalidDataViewException("Columns does not exist for table with id " + tableIdText(tableId));
  if (columns.size() < values.size())
    throw ds::InvalidDataViewException("Too many columns for table with id " + tableIdText(tableId));
  for (const auto& column : columns) {
    if (!column || !asDynamic(*column)) continue;
    auto found = values.find(column->id);
    const DynamicValue empty;
    const DynamicValue& value = found == values.end() ? empty : found->second;
    if (!column->isSystem && !column->isNullable && value.isNull())
      throw ds::InvalidNullableValueException(columnHead(*column) + " is not nullable and contains a null value");
    validateColumnType(*column, value);
  }
}

void validateColumnType(const DataSourceColumn& column, const DynamicValue& value) {
  if (value.isNull()) return;
  const auto* dynamic = asDynamic(column);
  if (!dynamic) return;
  if (persistence::isAOption(dynamic->columnType)) return validateOptionColumnType(column, value);
  if (column.multipleValues) return validateMultipleValuesColumnType(column, value);
  const HostSqlType kind = persistence::hostSqlType(dynamic->columnType);
  if (!persistence::hasRuntimeType(kind, value))
    throw ds::InvalidValueTypeException(columnHead(column) + " is definedwith type " +
                                        persistence::hostSqlTypeName(kind) +
                                        " but contains the type: " + valueKindName(value));
}

void validateMultipleValuesColumnType(const DataSourceColumn& column, const DynamicValue& value) {
  const auto* dynamic = asDynamic(column);
  const auto wrongKind = [&] {
    return ds::InvalidValueTypeException(columnHead(column) +
                                         " is definedwith multiple values but contains the type: " +
                                         valueKindName(value));
  };
  if (!value.is<DynamicList>()) throw wrongKind();
  const auto& list = value.get<DynamicList>();
  if (list.empty())
    throw ds::InvalidValueTypeException(columnHead(column) + " is definedwith multiple values but contains an empty list");
  bool anyValue = false;
  for (const auto& element : list) {
    if (element.isNull()) continue;
    anyValue = true;
    if (dynamic && !persistence::hasRuntimeType(persistence::hostSqlType(dynamic->columnType), element))
      throw wrongKind();
  }
  if (!anyValue)
    throw ds::InvalidValueTypeException(columnHead(column) +
                                        " is definedwith multiple values but contains only null values");
}

void validateOptionColumnType(const DataSourceColumn& column, const DynamicValue& value) {
  bool fits = false;
  if (column.type.columnType == persistence::ColumnType::multiSelect) {
    if (value.is<DynamicList>()) {
      fits = true;
      for (const auto& element : value.get<DynamicList>())
        if (!readOptionEntry(element)) fits = false;
    }
  } else {
    fits = readOptionEntry(value).has_value();
  }
  if (!fits)
    throw ds::InvalidValueTypeException(columnHead(column) + " is definedwith type " +
                                        persistence::toString(column.type.columnType) +
                                        " but contains the type: " + valueKindName(value));
}

std::vector<DataSourceColumnPtr> tableColumnsOf(const DynamicTableDataView& view, Tsid tableId, bool dynamicOnly) {
  std::vector<DataSourceColumnPtr> out;
  for (const auto& c : view.allColumns)
    if (c && c->tableId == tableId && (!dynamicOnly || asDynamic(*c))) out.push_back(c);
  return out;
}

void validateTableValues(const DynamicTableDataView& view, Tsid tableId, const DynamicColumnValues& values,
                         bool dynamicOnly) {
  validateColumnsData(tableId, tableColumnsOf(view, tableId, dynamicOnly), values);
}

void validateTabularValues(const DynamicTableDataView& view, const DynamicTableValues& values) {
  std::map<Tsid, std::vector<DataSourceColumnPtr>> byTable;
  for (const auto& c : view.allColumns)
    if (c && asDynamic(*c)) byTable[c->tableId].push_back(c);
  for (const auto& [table, tableValues] : values) {
    auto columns = byTable.find(table);
    if (columns == byTable.end())
      throw ds::InvalidDataViewException("Columns does not exist for table with id " + tableIdText(table));
    validateColumnsData(table, columns->second, tableValues);
  }
}

// ---- the written form ----

void stripVirtualColumns(const DynamicTableDataView& view, DynamicColumnValues& values) {
  for (const auto& c : view.allColumns)
    if (c && c->isVirtual) values.erase(c->id);
}

Future<DynamicColumnValues> fillPrimaryKeys(std::shared_ptr<DynamicTableDataView> view,
                                            std::vector<DataSourceColumnPtr> keyColumns, DynamicColumnValues values) {
  for (const auto& c : keyColumns) {
    auto found = values.find(c->id);
    if (found != values.end() && !found->second.isNull()) continue;
    const auto& newId = view->source()->services().newId;
    if (!newId) throw ds::DataSourceStateError("No identifier generator for new rows");
    auto making = newId();
    const Tsid id = co_await making;
    values[c->id] = DynamicValue(id);
  }
  co_return values;
}

std::map<Tsid, Tsid> primaryKeyByColumnId(const DynamicTableDataView& view, Tsid tableId,
                                          const DynamicColumnValues& values, bool requireAll) {
  std::map<Tsid, Tsid> out;
  for (const auto& c : view.getPrimaryKeyColumns(tableId)) {
    auto found = values.find(c->id);
    if (found != values.end() && found->second.is<Tsid>()) {
      out[c->id] = found->second.get<Tsid>();
    } else if (requireAll) {
      throw std::invalid_argument("The row has no id in its key column " + c->id.toString());
    }
  }
  return out;
}

Future<persistence::DynamicTableRow> tableRowToWrite(std::shared_ptr<DynamicTableDataView> view, Tsid tableId,
                                                     DynamicColumnValues values, bool requireKeys) {
  persistence::DynamicPrimaryKeys keys;
  keys[tableId] = primaryKeyByColumnId(*view, tableId, values, requireKeys);
  auto filling = fillPrimaryKeys(view, view->getPrimaryKeyColumns(tableId), std::move(values));
  auto written = co_await filling;
  stripVirtualColumns(*view, written);
  DynamicTableValues tables;
  tables[tableId] = std::move(written);
  co_return persistence::DynamicTableRow(std::move(tables), view->createdByArtifactCoordinateId, std::move(keys));
}

Future<persistence::DynamicTableRow> tabularRowToWrite(std::shared_ptr<DynamicTableDataView> view,
                                                       DynamicTableValues values) {
  persistence::DynamicPrimaryKeys keys;
  DynamicTableValues tables;
  for (const auto& [table, tableValues] : values) {
    keys[table] = primaryKeyByColumnId(*view, table, tableValues);
    auto filling = fillPrimaryKeys(view, view->getPrimaryKeyColumns(table), tableValues);
    auto written = co_await filling;
    stripVirtualColumns(*view, written);
    tables[table] = std::move(written);
  }
  co_return persistence::DynamicTableRow(std::move(tables), view->createdByArtifactCoordinateId, std::move(keys));
}

JoinMetadata tableLevelJoins(Tsid tableId) { return JoinMetadata{{}, {tableId}}; }

// ---- unique constraints ----

std::optional<std::string> extractColumnNameFromUniqueConstraintMessage(const std::string& message) {
  static const platform::regex::Regex pattern(R"(UNIQUE constraint failed:\s*(\S+)\.(\S+))", {.ignoreCase = true});
  auto match = pattern.search(message);
  if (!match) return std::nullopt;
  return match->str(2);
}

bool isUniqueConstraintFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const platform::sql::SqlError& e) {
    return e.code() == 2067 || e.code() == 1555;
  } catch (...) {
    return false;
  }
}

Future<ds::UniqueConstraintViolationException> UniqueConstraintExceptionFactory::create(std::exception_ptr error) const {
  std::optional<std::string> message;
  try {
    std::rethrow_exception(error);
  } catch (const platform::sql::SqlError& e) {
    message = e.what();
  } catch (...) {
  }
  std::optional<std::string> columnName;
  if (message) columnName = extractColumnNameFromUniqueConstraintMessage(*message);
  std::optional<Tsid> columnId;
  if (columnName) columnId = persistence::HostSqlTypesMapper::extractColumnIdFromName(*columnName);
  DataSourceColumnPtr column;
  if (columnId)
    for (const auto& c : view_->allColumns)
      if (c && c->id == *columnId && asDynamic(*c)) {
        column = c;
        break;
      }
  std::optional<std::string> value;
  if (columnId) {
    auto found = values_.find(*columnId);
    if (found != values_.end() && !found->second.isNull())
      value = found->second.is<std::string>() ? found->second.get<std::string>() : persistence::describe(found->second);
  }
  std::optional<std::string> tableName;
  if (column) {
    std::exception_ptr failure;
    std::vector<ds::DataSourceTablePtr> tables;
    try {
      auto reading = view_->tablesSchema();
      tables = co_await reading;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      uniqueConstraintLog().warning("Failed to get table name for column " + column->tableId.toString(),
                                    platform::logging::errorText(failure));
    } else {
      for (const auto& t : tables)
        if (t && t->id() == column->tableId) {
          tableName = t->name();
          break;
        }
    }
  }
  co_return ds::UniqueConstraintViolationException(
      column ? std::optional<Tsid>(column->tableId) : std::nullopt, columnId, std::move(tableName),
      column ? std::optional<std::string>(column->name) : std::nullopt,
      column ? std::optional<persistence::ColumnType>(column->type.columnType) : std::nullopt, std::move(value));
}

Future<void> writeNamingUniqueViolations(std::shared_ptr<DynamicTableDataView> view, DynamicColumnValues values,
                                         std::function<Future<void>()> write) {
  std::exception_ptr failure;
  try {
    auto writing = write();
    co_await writing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (!isUniqueConstraintFailure(failure)) std::rethrow_exception(failure);
  UniqueConstraintExceptionFactory factory(std::move(view), std::move(values));
  auto creating = factory.create(failure);
  auto violation = co_await creating;
  throw violation;
}

// ---- identity ----

std::size_t tableRowHash(Tsid tableId, const std::string& rowIdJson) {
  std::size_t seed = std::hash<Tsid>{}(tableId);
  seed ^= std::hash<std::string>{}(rowIdJson) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}

ds::CellValue cellValueOf(const DataSourceColumnPtr& column, const DynamicValue& value) {
  if (!column || !isOptionColumn(*column)) return value;
  std::vector<MultipleOptionEntry> entries;
  if (auto one = readOptionEntry(value)) {
    entries.push_back(*one);
  } else if (value.is<DynamicList>()) {
    for (const auto& e : value.get<DynamicList>())
      if (auto entry = readOptionEntry(e)) entries.push_back(*entry);
  } else {
    return value;
  }
  return entries;
}

}  // namespace veltra::dynamic_database_manager
