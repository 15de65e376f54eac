#include "veltra/persistence/data_sources/data_source_types.h"

#include <typeinfo>

#include "veltra/persistence/data_sources/events.h"
#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"

namespace veltra::persistence::data_sources {

const char* valueName(ReadOnlyStatus v) {
  switch (v) {
    case ReadOnlyStatus::softDeletedTables: return "softDeletedTables";
    case ReadOnlyStatus::insufficientPermissions: return "insufficientPermissions";
    case ReadOnlyStatus::missingMandatoryColumns: return "missingMandatoryColumns";
  }
  return "";
}
const char* valueName(DataViewOperationType v) {
  switch (v) {
    case DataViewOperationType::insert: return "insert";
    case DataViewOperationType::update: return "update";
    case DataViewOperationType::delete_: return "delete";
  }
  return "";
}
const char* valueName(DataViewFieldKind v) {
  switch (v) {
    case DataViewFieldKind::name: return "name";
    case DataViewFieldKind::columns: return "columns";
    case DataViewFieldKind::filter: return "filter";
    case DataViewFieldKind::other: return "other";
  }
  return "";
}
const char* valueName(DataSourceRelationStatus v) { return v == DataSourceRelationStatus::active ? "active" : "deleted"; }
const char* valueName(PathElementType v) {
  switch (v) {
    case PathElementType::table: return "table";
    case PathElementType::relation: return "relation";
    case PathElementType::column: return "column";
  }
  return "";
}
std::string toString(ReadOnlyStatus v) { return std::string("ReadOnlyStatus.") + valueName(v); }
std::string toString(DataViewOperationType v) { return std::string("DataViewOperationType.") + valueName(v); }
std::string toString(DataViewFieldKind v) { return std::string("DataViewFieldKind.") + valueName(v); }
std::string toString(DataSourceRelationStatus v) { return std::string("DataSourceRelationStatus.") + valueName(v); }
std::string toString(PathElementType v) { return std::string("PathElementType.") + valueName(v); }

bool DataSourceColumn::equals(const DataSourceColumn& o) const {
  return typeid(*this) == typeid(o) && id == o.id && isNullable == o.isNullable && tableId == o.tableId &&
         name == o.name && type == o.type && isSystem == o.isSystem && multipleValues == o.multipleValues &&
         isVirtual == o.isVirtual;
}

bool sameColumns(const std::vector<DataSourceColumnPtr>& a, const std::vector<DataSourceColumnPtr>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !(*a[i] == *b[i])) return false;
  }
  return true;
}

bool operator==(const DataSourceTable& a, const DataSourceTable& b) {
  return a.id() == b.id() && a.name() == b.name() && sameColumns(a.displayColumns(), b.displayColumns()) &&
         sameColumns(a.columns(), b.columns()) && a.status() == b.status();
}

std::string DataSourceRelation::toString() const {
  return "DataSourceRelation(" + id.toDecimal() + ": " + sourceTableId.toDecimal() + " -> " +
         targetTableId.toDecimal() + ")";
}

DynamicDataViewRowId DynamicDataViewRowId::fromValues(const std::map<Tsid, DynamicValue>& values) {
  DynamicDataViewRowId id;
  for (const auto& [column, value] : values) id.idByColumn[column] = HostSqlTypesMapper::toJson(value);
  return id;
}

nlohmann::json DynamicDataViewRowId::toJson() const {
  nlohmann::json byColumn = nlohmann::json::object();
  for (const auto& [column, value] : idByColumn) byColumn[column.toDecimal()] = value;
  return nlohmann::json{{"idByColumn", std::move(byColumn)}};
}

std::string DynamicDataViewRowId::toJsonString() const {
  // Keys in id order (not text order), so equal ids give equal text.
  std::string out = "{\"idByColumn\":{";
  bool first = true;
  for (const auto& [column, value] : idByColumn) {
    if (!first) out += ",";
    first = false;
    out += "\"" + column.toDecimal() + "\":" + value.dump();
  }
  return out + "}}";
}

DynamicDataViewRowId DynamicDataViewRowId::fromJson(const nlohmann::json& json) {
  if (!json.is_object() || !json.contains("idByColumn") || !json["idByColumn"].is_object())
    throw RowIdFormatError("DynamicDataViewRowId: \"idByColumn\" must be an object");
  DynamicDataViewRowId id;
  for (const auto& [key, value] : json["idByColumn"].items()) {
    try {
      id.idByColumn[Tsid::fromDecimal(key)] = value;
    } catch (const platform::tsid::TsidError&) {
      throw RowIdFormatError("DynamicDataViewRowId: column key \"" + key + "\" is not a decimal id");
    }
  }
  return id;
}

DynamicDataViewRowId DynamicDataViewRowId::fromJsonString(const std::string& text) {
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) throw RowIdFormatError("DynamicDataViewRowId: not JSON");
  return fromJson(json);
}

// ---- events -----------------------------------------------------------------------------------------------

std::string DataViewEvent::toString() const { return typeid(*this).name(); }

std::string RowsUpdatedDataViewEvent::toString() const {
  return "RowsUpdatedDataViewEvent(" + data_sources::toString(operationType) + ", " + rowId.value_or("null") + ")";
}

bool DataViewUpdatedDataViewEvent::changed(DataViewFieldKind kind) const { return fields.count(DataViewField{kind}) != 0; }

bool DataViewUpdatedDataViewEvent::changedAny(const std::set<DataViewFieldKind>& kinds) const {
  for (const auto& f : fields)
    if (kinds.count(f.kind)) return true;
  return false;
}

std::string DataViewUpdatedDataViewEvent::toString() const {
  std::string out = "DataViewUpdatedDataViewEvent(";
  bool first = true;
  for (const auto& f : fields) {
    if (!first) out += ", ";
    first = false;
    out += valueName(f.kind);
  }
  return out + ")";
}

// ---- exceptions ---------------------------------------------------------------------------------------------

namespace {
// A name, else the identifier in decimal, else "null" (neither is known).
std::string nameOrId(const std::optional<std::string>& name, const std::optional<Tsid>& id) {
  if (name) return *name;
  return id ? id->toDecimal() : "null";
}
}  // namespace

std::string UniqueConstraintViolationException::text(const std::optional<Tsid>& tableId,
                                                     const std::optional<Tsid>& columnId,
                                                     const std::optional<std::string>& tableName,
                                                     const std::optional<std::string>& columnName,
                                                     const std::optional<std::string>& value) {
  return "UniqueConstraintViolationException: Duplicate value \"" + value.value_or("unknown") + "\" in column \"" +
         nameOrId(columnName, columnId) + "\" of table \"" + nameOrId(tableName, tableId) + "\"";
}

UniqueConstraintViolationException::UniqueConstraintViolationException(std::optional<Tsid> tableId,
                                                                       std::optional<Tsid> columnId,
                                                                       std::optional<std::string> tableName,
                                                                       std::optional<std::string> columnName,
                                                                       std::optional<ColumnType> columnType,
                                                                       std::optional<std::string> value)
    : DataSourceException(text(tableId, columnId, tableName, columnName, value)),
      tableId(tableId),
      columnId(columnId),
      tableName(std::move(tableName)),
      columnName(std::move(columnName)),
      columnType(columnType),
      value(std::move(value)) {}

InvalidUpdateCellException::InvalidUpdateCellException(Tsid columnId, const std::string& rowIdJson)
    : DataSourceException("Failed to update cell in column '" + columnId.toDecimal() + "' in row '" + rowIdJson +
                          "'") {}

InvalidNullableValueException InvalidNullableValueException::forColumn(Tsid columnId, const std::string& columnName) {
  return InvalidNullableValueException("Column with id " + columnId.toDecimal() + " and name " + columnName +
                                       " is not nullable and contains a null value");
}

}  // namespace veltra::persistence::data_sources
