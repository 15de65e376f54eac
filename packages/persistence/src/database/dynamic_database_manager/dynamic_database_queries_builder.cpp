#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"

#include <algorithm>
#include <deque>
#include <set>
#include <stdexcept>

#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"
#include "veltra/persistence/database/dynamic_database_manager/system_columns.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"

namespace veltra::persistence {

namespace {

std::string literal(const std::string& text) { return HostSqlTypesMapper::mapToSqlLiteral(DynamicValue(text)); }

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> columnNames(const std::vector<Tsid>& ids) {
  std::vector<std::string> out;
  for (auto id : ids) out.push_back(dynamicColumnName(id));
  return out;
}

}  // namespace

const std::string& checkedSqlName(const std::string& name) {
  bool ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (!ok) throw std::invalid_argument("Not a valid physical name: " + name);
  return name;
}

std::string dynamicTableName(Tsid tableId) {
  std::string name = "dynamic_database__dynamic_" + tableId.toDecimal();
  checkedSqlName(name);
  return name;
}

std::string dynamicColumnName(Tsid columnId) {
  std::string name = "column_" + columnId.toDecimal();
  checkedSqlName(name);
  return name;
}

std::string DynamicDatabaseQueriesBuilder::typeWord(const DynamicColumnProperty& column) {
  if (column.multipleValues) return literal("JSONB");
  switch (hostSqlType(column.columnType)) {
    case HostSqlType::string: return literal("TEXT");
    case HostSqlType::double_: return literal("REAL");
    case HostSqlType::json: return literal("JSONB");
    default: return literal("INTEGER");
  }
}

DynamicTableCreation DynamicDatabaseQueriesBuilder::createDefaultTableQuery(
    Tsid tableId, std::vector<DynamicColumnProperty> columns) const {
  auto key = std::find_if(columns.begin(), columns.end(), [](const auto& c) { return c.name == "id"; });
  if (key == columns.end()) throw std::invalid_argument("A new table needs an \"id\" column");
  std::string q = "CREATE TABLE '" + dynamicTableName(tableId) + "' (\n";
  for (const auto& c : columns) {
    const SystemColumn& system = systemColumn(c.name);
    q += dynamicColumnName(c.id) + " " + typeWord(c) + " " + (system.notNullStatement ? "NOT NULL" : "") + ",\n";
  }
  q += "PRIMARY KEY(" + dynamicColumnName(key->id) + ")\n);";
  return {std::move(columns), std::move(q)};
}

std::string DynamicDatabaseQueriesBuilder::deleteTableQuery(Tsid tableId) const {
  return "DROP TABLE '" + dynamicTableName(tableId) + "';";
}

std::string DynamicDatabaseQueriesBuilder::tableExistsQuery(Tsid tableId) const {
  return "SELECT *\nFROM sqlite_master\nWHERE name = '" + dynamicTableName(tableId) + "' AND type = 'table';";
}

std::string DynamicDatabaseQueriesBuilder::hasRowsQuery(Tsid tableId) const {
  return "SELECT EXISTS (\nSELECT 1\nFROM '" + dynamicTableName(tableId) + "'\nLIMIT 1\n);";
}

std::string DynamicDatabaseQueriesBuilder::getPrimaryKeyQuery(Tsid tableId) const {
  return "    SELECT REPLACE(name, 'column_', '')\n    FROM pragma_table_info('" + dynamicTableName(tableId) +
         "')\n    WHERE pk >= 1;\n  ";
}

std::pair<std::vector<Tsid>, std::string> DynamicDatabaseQueriesBuilder::buildSelectQuery(
    Tsid root, const std::vector<JoinNode>& joinNodes, const SelectProjection& projection,
    const std::optional<std::string>& where, const SortBy& sortBy) const {
  // The joins: a breadth-first walk from the root over the relations in both directions.
  std::vector<JoinNode> nodes;
  for (const auto& top : joinNodes)
    for (auto& n : top.getAllNodes())
      if (std::find(nodes.begin(), nodes.end(), n) == nodes.end()) nodes.push_back(std::move(n));
  std::map<Tsid, std::string> aliases{{root, "a0"}};
  std::vector<Tsid> reached{root};
  std::deque<Tsid> queue{root};
  int counter = 0;
  std::string joins;
  while (!queue.empty()) {
    Tsid t = queue.front();
    queue.pop_front();
    std::vector<Tsid> neighbours;
    for (const auto& n : nodes) {
      std::optional<Tsid> other;
      if (n.sourceTable == t) other = n.targetTable;
      else if (n.targetTable == t) other = n.sourceTable;
      if (other && std::find(neighbours.begin(), neighbours.end(), *other) == neighbours.end())
        neighbours.push_back(*other);
    }
    for (Tsid n : neighbours) {
      if (aliases.count(n)) continue;
      aliases[n] = "a" + std::to_string(++counter);
      reached.push_back(n);
      queue.push_back(n);
      std::vector<std::string> conditions;
      for (const auto& node : nodes) {
        if (!node.belongsTo(t, n)) continue;
        conditions.push_back(literal(aliases.at(node.sourceTable)) + "." + dynamicColumnName(node.sourceProperty) +
                             " = " + literal(aliases.at(node.targetTable)) + "." +
                             dynamicColumnName(node.targetProperty));
      }
      if (conditions.empty()) continue;
      joins += "LEFT JOIN '" + dynamicTableName(n) + "' " + literal(aliases.at(n)) + " ON " +
               joined(conditions, " OR ") + "\n";
    }
  }

  auto selectClause = [&](const std::optional<std::vector<Tsid>>& ids) -> std::string {
    std::vector<std::string> parts;
    if (ids)
      for (Tsid id : *ids)
        if (auto a = aliases.find(id); a != aliases.end()) parts.push_back(a->second + ".*");
    if (parts.empty()) return "SELECT *\n";
    return "SELECT " + joined(parts, ", ") + "\n";
  };
  auto orderBy = [&]() {
    std::vector<std::string> terms;
    for (const auto& c : sortBy.columns) terms.push_back(dynamicColumnName(c.columnId) + " ASC");
    return "\nORDER BY " + joined(terms, ", ");
  };

  std::string q;
  if (auto* p = std::get_if<ColumnsProjection>(&projection)) q += selectClause(p->selectTableIds);
  else if (auto* r = std::get_if<RowByIndexProjection>(&projection)) q += selectClause(r->selectTableIds);
  else q += "SELECT " + dynamicColumnName(std::get<ColumnValuesProjection>(projection).columnId) + "\n";
  q += "FROM '" + dynamicTableName(root) + "' a0\n";
  q += joins;
  if (where) q += *where;
  if (std::holds_alternative<ColumnsProjection>(projection) && !sortBy.isEmpty()) q += orderBy();
  if (auto* r = std::get_if<RowByIndexProjection>(&projection)) {
    if (!sortBy.isEmpty()) q += orderBy();
    q += "\nLIMIT 1 OFFSET " + std::to_string(r->index);
  }
  q += ";";
  return {std::move(reached), std::move(q)};
}

std::pair<std::vector<Tsid>, std::string> DynamicDatabaseQueriesBuilder::selectRowsQuery(
    Tsid root, const std::vector<JoinNode>& joinNodes, const std::optional<std::string>& where,
    const std::optional<std::vector<Tsid>>& selectTableIds, const SortBy& sortBy) const {
  return buildSelectQuery(root, joinNodes, ColumnsProjection{selectTableIds}, where, sortBy);
}

std::string DynamicDatabaseQueriesBuilder::insertRowQuery(Tsid tableId, const std::vector<Tsid>& columnIds) const {
  std::string q = "INSERT INTO '" + dynamicTableName(tableId) + "' (" + joined(columnNames(columnIds), ", ") +
                  ") VALUES (";
  for (std::size_t i = 0; i < columnIds.size(); ++i) q += i + 1 < columnIds.size() ? "?, " : "?);";
  return q;
}

std::string DynamicDatabaseQueriesBuilder::upsertRowQuery(Tsid tableId, const std::vector<Tsid>& columnIds,
                                                          const std::vector<Tsid>& keyColumnIds) const {
  std::string q = "INSERT INTO '" + dynamicTableName(tableId) + "' (" + joined(columnNames(columnIds), ", ") +
                  ")  VALUES (";
  for (std::size_t i = 0; i < columnIds.size(); ++i) q += i + 1 < columnIds.size() ? "?, " : "?)";
  std::vector<std::string> keys;
  for (auto id : keyColumnIds) keys.push_back("\"" + dynamicColumnName(id) + "\"");
  std::vector<std::string> sets;
  for (auto id : columnIds) sets.push_back(dynamicColumnName(id) + " = excluded." + dynamicColumnName(id));
  q += "\n  ON CONFLICT (" + joined(keys, ", ") + ") DO UPDATE SET\n" + joined(sets, ", ") + "\nRETURNING *;";
  return q;
}

std::string DynamicDatabaseQueriesBuilder::updateRowQuery(Tsid tableId, Tsid updatedAtColumnId,
                                                          const std::vector<Tsid>& columnIds, Tsid idColumnId) const {
  std::vector<std::string> sets;
  for (auto id : columnIds) sets.push_back(dynamicColumnName(id) + " = ?");
  std::string set = dynamicColumnName(updatedAtColumnId) + " = ?";
  if (!sets.empty()) set += ", " + joined(sets, ", ");
  return "      UPDATE '" + dynamicTableName(tableId) + "'\n      SET " + set + "\n      WHERE \"" +
         dynamicColumnName(idColumnId) + "\" = ?\n      RETURNING *;\n    ";
}

std::string DynamicDatabaseQueriesBuilder::deleteRowQuery(Tsid tableId, const std::vector<Tsid>& keyColumnIds) const {
  std::vector<std::string> conditions;
  for (auto id : keyColumnIds) conditions.push_back("\"" + dynamicColumnName(id) + "\" = ?");
  return "DELETE FROM '" + dynamicTableName(tableId) + "'\nWHERE " + joined(conditions, " AND ") + "\nRETURNING *;";
}

std::string DynamicDatabaseQueriesBuilder::buildPrimaryKeyWhereClause(
    const std::vector<std::pair<Tsid, DynamicValue>>& keyValues) const {
  std::vector<std::string> conditions;
  for (const auto& [id, value] : keyValues)
    if (!value.isNull()) conditions.push_back(dynamicColumnName(id) + " = " + HostSqlTypesMapper::mapToSqlLiteral(value));
  return "WHERE " + joined(conditions, " AND ");
}

std::string DynamicDatabaseQueriesBuilder::addColumnQuery(Tsid tableId, const DynamicColumnProperty& column,
                                                          const std::optional<std::pair<Tsid, Tsid>>& reference) const {
  if (column.multipleValues && *column.multipleValues < 0)
    throw DynamicArgumentError("multipleValues", "Invalid value, should be >= 0",
                               std::to_string(*column.multipleValues));
  std::string q = "ALTER TABLE '" + dynamicTableName(tableId) + "'\nADD COLUMN " + dynamicColumnName(column.id) + " " +
                  typeWord(column);
  if (!column.isNullable) q += " NOT NULL";
  if (reference)
    q += "\nREFERENCES '" + dynamicTableName(reference->first) + "' (" + dynamicColumnName(reference->second) + ")";
  return q;
}

std::string DynamicDatabaseQueriesBuilder::createTableQuery(const std::vector<DynamicColumnProperty>& columns,
                                                            bool withDefaults,
                                                            const std::map<Tsid, DynamicForeignKeyTarget>& foreignKeys,
                                                            const std::vector<Tsid>& keyColumnIds,
                                                            const std::optional<std::string>& suffix) const {
  if (columns.empty()) throw std::invalid_argument("A table needs at least one column");
  std::string name = dynamicTableName(columns.front().tableId);
  if (suffix) name += "_" + checkedSqlName(*suffix);
  auto isKey = [&](Tsid id) { return std::find(keyColumnIds.begin(), keyColumnIds.end(), id) != keyColumnIds.end(); };
  std::string q = "CREATE TABLE \"" + name + "\" (\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto& c = columns[i];
    if (i) q += ",\n";
    q += "'" + dynamicColumnName(c.id) + "' " + typeWord(c);
    if (!c.isNullable && !isKey(c.id)) {
      if (!foreignKeys.count(c.id) && withDefaults) q += " NOT NULL DEFAULT " + defaultValue(c.columnType);
      else q += " NOT NULL";
    }
    if (c.isUnique && !isKey(c.id)) q += " UNIQUE";
  }
  for (const auto& c : columns) {
    auto fk = foreignKeys.find(c.id);
    if (fk == foreignKeys.end()) continue;
    q += ",\nFOREIGN KEY (" + dynamicColumnName(c.id) + ")\n   REFERENCES '" +
         dynamicTableName(fk->second.targetTableId) + "' (" + dynamicColumnName(fk->second.targetPropertyId) + ")";
  }
  if (!keyColumnIds.empty()) q += ",\nPRIMARY KEY(" + joined(columnNames(keyColumnIds), ", ") + ")\n";
  q += ");";
  return q;
}

std::string DynamicDatabaseQueriesBuilder::moveRowsQuery(const std::vector<DynamicColumnProperty>& columns,
                                                         const std::string& suffix, Tsid tableId,
                                                         const std::map<Tsid, std::string>& defaults) const {
  std::vector<Tsid> ids;
  std::vector<std::string> sources;
  for (const auto& c : columns) {
    ids.push_back(c.id);
    auto d = defaults.find(c.id);
    sources.push_back(d == defaults.end() ? dynamicColumnName(c.id)
                                          : "COALESCE(" + dynamicColumnName(c.id) + ", " + d->second + ")");
  }
  std::string l = joined(columnNames(ids), ", ");
  return "INSERT INTO '" + dynamicTableName(tableId) + "_" + checkedSqlName(suffix) + "' (" + l + ")\nSELECT  " +
         joined(sources, ", ") + "\nFROM '" + dynamicTableName(tableId) + "' a0\n;";
}

std::string DynamicDatabaseQueriesBuilder::renameRealTableNameQuery(const std::string& oldName,
                                                                    const std::string& newName) const {
  return "ALTER TABLE " + literal(checkedSqlName(oldName)) + " RENAME TO " + literal(checkedSqlName(newName)) + ";";
}

std::string DynamicDatabaseQueriesBuilder::deleteColumnQuery(Tsid tableId, Tsid columnId) const {
  return "    ALTER TABLE '" + dynamicTableName(tableId) + "'\n    DROP COLUMN '" + dynamicColumnName(columnId) +
         "';\n  ";
}

std::string DynamicDatabaseQueriesBuilder::columnExistsQuery(Tsid tableId, Tsid columnId) const {
  return "    SELECT *\n    FROM pragma_table_info('" + dynamicTableName(tableId) + "')\n    WHERE name = '" +
         dynamicColumnName(columnId) + "';\n  ";
}

std::string DynamicDatabaseQueriesBuilder::existsDataInColumnQuery(Tsid tableId, Tsid columnId) const {
  return "SELECT EXISTS (\nSELECT 1\nFROM '" + dynamicTableName(tableId) + "'\nWHERE " + dynamicColumnName(columnId) +
         " IS NOT NULL\nLIMIT 1\n);";
}

std::string DynamicDatabaseQueriesBuilder::existsNullValueInColumnQuery(Tsid tableId, Tsid columnId) const {
  return "SELECT EXISTS (\nSELECT 1\nFROM '" + dynamicTableName(tableId) + "'\nWHERE " + dynamicColumnName(columnId) +
         " IS NULL\nLIMIT 1\n);";
}

std::string DynamicDatabaseQueriesBuilder::existsDuplicateValuesInColumnQuery(Tsid tableId, Tsid columnId) const {
  std::string c = dynamicColumnName(columnId);
  return "SELECT EXISTS (\nSELECT 1\nFROM '" + dynamicTableName(tableId) + "'\nWHERE " + c + " IS NOT NULL\nGROUP BY " +
         c + "\nHAVING COUNT(*) > 1\nLIMIT 1\n);";
}

std::string DynamicDatabaseQueriesBuilder::getMaxMultipleValueElementsQuery(Tsid tableId, Tsid columnId) const {
  std::string c = dynamicColumnName(columnId);
  return "SELECT MAX(COALESCE(json_array_length(" + c + ", '$.value'), json_array_length(" + c + ")))\nFROM '" +
         dynamicTableName(tableId) + "'\nWHERE " + c + " IS NOT NULL;";
}

std::string DynamicDatabaseQueriesBuilder::columnsNamesQuery(std::size_t tableCount) const {
  std::string marks;
  for (std::size_t i = 0; i < tableCount; ++i) marks += i ? ", ?" : "?";
  return "SELECT c.id AS id, p.name AS name\nFROM dynamic_database__dynamic_columns c\nLEFT OUTER JOIN "
         "dynamic_database__dynamic_table_properties p ON p.id = c.table_property_id\nWHERE p.table_id IN (" +
         marks + ");";
}

}  // namespace veltra::persistence

namespace veltra::persistence {

const SystemColumn& systemColumn(const std::string& name) {
  for (const auto& c : kSystemColumns)
    if (name == c.columnName) return c;
  throw std::invalid_argument("Not a system column: " + name);
}

}  // namespace veltra::persistence
