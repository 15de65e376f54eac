#include "veltra/persistence/database/daos/dynamic_database/dynamic_database_dao.h"

namespace veltra::persistence {

namespace {

const TableSet kColumnTables{"dynamic_database__dynamic_columns", "dynamic_database__dynamic_table_properties"};
const TableSet kRelationTables{"dynamic_database__dynamic_relations", "dynamic_database__dynamic_table_properties",
                               "dynamic_database__dynamic_table_foreign_keys", "dynamic_database__dynamic_columns"};

// A read of one of the metadata views, optionally narrowed by a condition on its own columns.
template <class T>
Query<T> viewWhere(const char* view, const TableSet& reads, RowMapper<T> map, std::optional<Condition> condition) {
  std::string sql = std::string("SELECT * FROM ") + view;
  platform::sql::Args args;
  if (condition) {
    sql += " WHERE " + condition->sql;
    args = std::move(condition->args);
  }
  return Query<T>{std::move(sql), std::move(args), reads, std::move(map)};
}

Query<DynamicColumnProperty> columnsWhere(std::optional<Condition> condition) {
  return viewWhere<DynamicColumnProperty>(
      "dynamic_column_properties", kColumnTables, [](SqlRowRef r) { return DynamicColumnProperty::fromDatabase(r); },
      std::move(condition));
}

Query<DynamicColumnsWithForeignKey> foreignKeyColumnsWhere(std::optional<Condition> condition) {
  auto view = DatabaseAccessor::tables().dynamicColumnsWithForeignKeys();
  return viewWhere<DynamicColumnsWithForeignKey>(
      "dynamic_columns_with_foreign_keys", kRelationTables, [view](SqlRowRef r) { return view->map(r); },
      std::move(condition));
}

}  // namespace

// ---- tables --------------------------------------------------------------------------------------------------

Future<DynamicTable> DynamicDatabaseDao::getTable(Tsid tableId) const {
  return single(selectWhere(dynamicTables(), where("id = ?", tableId)));
}

Future<std::vector<DynamicTable>> DynamicDatabaseDao::getTables(std::vector<Tsid> tableIds) const {
  return list(selectWhere(dynamicTables(), isIn("id", tableIds)));
}

Future<std::vector<DynamicTable>> DynamicDatabaseDao::getAllTables() const { return list(selectFrom(dynamicTables())); }

Future<std::vector<DynamicTable>> DynamicDatabaseDao::getNonSystemTables(bool activeOnly) const {
  auto condition = where("system = 0");
  if (activeOnly) condition = condition && where("status = ?", "ACTIVE");
  return list(selectWhere(dynamicTables(), std::move(condition)));
}

Future<std::int64_t> DynamicDatabaseDao::createTable(DynamicTable table) const {
  auto t = dynamicTables();
  return write<std::int64_t>([t, table = std::move(table)](Executor& q) { return t->insertRow(q, table); });
}

Future<DynamicTable> DynamicDatabaseDao::singleTableUpdate(Tsid tableId, DynamicTablesCompanion values,
                                                           std::string message) const {
  return updateSingle(dynamicTables(), std::move(values), where("id = ?", tableId), std::move(message));
}

Future<DynamicTable> DynamicDatabaseDao::updateTableName(Tsid tableId, std::string name) const {
  return singleTableUpdate(tableId, DynamicTablesCompanion{.name = std::move(name)},
                           "Expected to update one and only one table");
}

Future<DynamicTable> DynamicDatabaseDao::softDeleteTable(Tsid tableId) const {
  return singleTableUpdate(tableId, DynamicTablesCompanion{.status = std::optional<std::string>("DELETED")},
                           "Expected to soft delete one and only one table");
}

Future<DynamicTable> DynamicDatabaseDao::restoreTable(Tsid tableId) const {
  return singleTableUpdate(tableId, DynamicTablesCompanion{.status = std::optional<std::string>("ACTIVE")},
                           "Expected to restore one and only one table");
}

Future<void> DynamicDatabaseDao::updateProperty(Tsid propertyId, std::string name) const {
  return update(dynamicTableProperties(), DynamicTablePropertiesCompanion{.name = std::move(name)},
                where("id = ?", propertyId))
      .then([](std::int64_t) {});
}

// ---- columns -------------------------------------------------------------------------------------------------

Future<std::optional<DynamicColumnProperty>> DynamicDatabaseDao::getColumn(Tsid columnId) const {
  return singleOrNull(columnsWhere(where("id = ?", columnId)));
}

Future<std::vector<DynamicColumnProperty>> DynamicDatabaseDao::getColumns() const { return list(columnsWhere({})); }

Future<std::vector<DynamicColumnProperty>> DynamicDatabaseDao::getColumnsByColumnIds(std::vector<Tsid> columnIds) const {
  return list(columnsWhere(isIn("id", columnIds)));
}

Future<std::vector<DynamicColumnProperty>> DynamicDatabaseDao::getColumnsByTableIds(
    std::vector<Tsid> tableIds, std::optional<ColumnStatus> columnStatus) const {
  auto condition = isIn("table_id", tableIds);
  if (columnStatus) condition = condition && where("column_status = ?", *columnStatus);
  return list(columnsWhere(std::move(condition)));
}

Future<DynamicColumnProperty> DynamicDatabaseDao::getTablePrimaryKey(Tsid tableId) const {
  return single(columnsWhere(where("name = 'id' AND table_id = ?", tableId)));
}

Future<std::map<Tsid, std::string>> DynamicDatabaseDao::getColumnsNamesFromSelect(std::vector<Tsid> tableIds) const {
  auto condition = isIn("p.table_id", tableIds);
  struct Entry {
    Tsid id;
    std::string name;
  };
  return list(query<Entry>("SELECT c.id AS id, p.name AS name FROM dynamic_database__dynamic_columns AS c LEFT OUTER "
                           "JOIN dynamic_database__dynamic_table_properties AS p ON p.id = c.table_property_id WHERE " +
                               condition.sql,
                           condition.args, kColumnTables,
                           [](SqlRowRef r) { return Entry{Tsid(r.readInt("id")), r.readString("name")}; }))
      .then([](std::vector<Entry> entries) {
        std::map<Tsid, std::string> out;
        for (auto& e : entries) out[e.id] = std::move(e.name);
        return out;
      });
}

Future<void> DynamicDatabaseDao::createColumns(std::vector<DynamicColumnProperty> columns) const {
  auto properties = dynamicTableProperties();
  auto columnTable = dynamicColumns();
  return write<void>([properties, columnTable, columns = std::move(columns)](Executor& q) {
    for (const auto& c : columns) properties->insertRow(q, c.toProperty());
    for (const auto& c : columns) columnTable->insertRow(q, static_cast<const DynamicColumn&>(c));
  });
}

Future<DynamicColumnProperty> DynamicDatabaseDao::updateColumn(Tsid columnId, Tsid tablePropertyId,
                                                               DynamicColumnChanges changes) const {
  auto properties = dynamicTableProperties();
  auto columnTable = dynamicColumns();
  auto readBack = columnsWhere(where("id = ?", columnId));
  return write<DynamicColumnProperty>(
      [properties, columnTable, readBack, columnId, tablePropertyId, changes = std::move(changes)](Executor& q) {
        if (changes.newName) {
          runUpdate(q, *properties, DynamicTablePropertiesCompanion{.name = *changes.newName},
                    where("id = ?", tablePropertyId));
        }
        DynamicColumnsCompanion values;
        if (changes.type) values.columnType = *changes.type;
        if (changes.isUnique) values.isUnique = *changes.isUnique;
        if (changes.isNullable) values.isNullable = *changes.isNullable;
        if (changes.transient) values.transient = std::optional<bool>(*changes.transient);
        if (changes.columnStatus) values.columnStatus = *changes.columnStatus;
        values.multipleValues = changes.multipleValues;
        if (!values.toColumns().empty()) runUpdate(q, *columnTable, values, where("id = ?", columnId));
        return runSingle(q, readBack);
      });
}

Future<void> DynamicDatabaseDao::deleteColumn(Tsid columnId) const {
  auto mapping = tables().dynamicReferencesMapping();
  auto columnTable = dynamicColumns();
  auto properties = dynamicTableProperties();
  return write<void>([mapping, columnTable, properties, columnId](Executor& q) {
    runRemove(q, *mapping, where("column_id = ?", columnId));
    auto column = exactlyOne(runRemoveReturning(q, columnTable, where("id = ?", columnId)));
    runRemove(q, *properties, where("id = ?", column.tablePropertyId));
  });
}

Future<void> DynamicDatabaseDao::deleteColumnsByTableId(Tsid tableId) const {
  auto columnTable = dynamicColumns();
  auto properties = dynamicTableProperties();
  auto ofTable = columnsWhere(where("table_id = ?", tableId));
  return write<void>([columnTable, properties, ofTable](Executor& q) {
    auto columns = runList(q, ofTable);
    std::vector<Tsid> ids, propertyIds;
    for (const auto& c : columns) {
      ids.push_back(c.id);
      propertyIds.push_back(c.tablePropertyId);
    }
    runRemove(q, *columnTable, isIn("id", ids));
    runRemove(q, *properties, isIn("id", propertyIds));
  });
}

Future<std::vector<DynamicColumnMultipleOption>> DynamicDatabaseDao::getMultipleOptionsByTableIds(
    std::vector<Tsid> tableIds) const {
  auto condition = isIn("source_table_id", tableIds);
  return list(query<DynamicColumnMultipleOption>(
      "SELECT * FROM dynamic_columns_multiple_options WHERE " + condition.sql, condition.args,
      {"dynamic_database__dynamic_multiple_options", "dynamic_database__dynamic_multiple_options_mapping",
       "dynamic_database__dynamic_columns", "dynamic_database__dynamic_table_properties"},
      [](SqlRowRef r) { return DynamicColumnMultipleOption::fromDatabase(r); }));
}

// ---- relations -----------------------------------------------------------------------------------------------

Future<std::optional<DynamicRelation>> DynamicDatabaseDao::findRelation(Tsid relationId) const {
  return singleOrNull(selectWhere(dynamicRelations(), where("id = ?", relationId)));
}

Future<DynamicRelationProperty> DynamicDatabaseDao::getRelation(Tsid relationId) const {
  return list(query<DynamicRelationProperty>("SELECT * FROM dynamic_relation_properties WHERE id = ?",
                                             bound(relationId), kRelationTables,
                                             [](SqlRowRef r) { return DynamicRelationProperty::fromDatabase(r); }))
      .then([](std::vector<DynamicRelationProperty> rows) {
        if (rows.size() > 1) rows.erase(rows.begin() + 1, rows.end());
        return exactlyOne(std::move(rows));
      });
}

Future<void> DynamicDatabaseDao::createRelations(std::vector<DynamicRelationProperty> relations) const {
  auto properties = dynamicTableProperties();
  auto relationTable = dynamicRelations();
  return write<void>([properties, relationTable, relations = std::move(relations)](Executor& q) {
    for (const auto& r : relations) {
      auto [source, target] = r.toProperties();
      properties->insertRow(q, source);
      properties->insertRow(q, target);
    }
    for (const auto& r : relations) relationTable->insertRow(q, static_cast<const DynamicRelation&>(r));
  });
}

Future<void> DynamicDatabaseDao::deleteRelation(Tsid relationId) const {
  auto relationTable = dynamicRelations();
  auto properties = dynamicTableProperties();
  return write<void>([relationTable, properties, relationId](Executor& q) {
    auto relation = exactlyOne(runRemoveReturning(q, relationTable, where("id = ?", relationId)));
    runRemove(q, *properties, where("id = ? OR id = ?", relation.sourcePropertyId, relation.targetPropertyId));
  });
}

Future<std::vector<DynamicTableForeignKey>> DynamicDatabaseDao::getForeignKeysByRelationIds(
    std::vector<Tsid> relationIds) const {
  if (relationIds.empty()) return Future<std::vector<DynamicTableForeignKey>>::value({});
  return list(selectWhere(dynamicTableForeignKeys(), isIn("relation_id", relationIds)));
}

Future<std::vector<DynamicColumnsWithForeignKey>> DynamicDatabaseDao::getTableForeignKeysFromView(Tsid tableId) const {
  return list(foreignKeyColumnsWhere(where("source_table_id = ? AND transient = 0", tableId)));
}

Future<std::vector<DynamicColumnsWithForeignKey>> DynamicDatabaseDao::getAllColumnsWithForeignKeysData() const {
  return list(foreignKeyColumnsWhere({}));
}

platform::async::Stream<TableSet> DynamicDatabaseDao::watchSchemaChanges() const {
  return tableChanges({"dynamic_database__dynamic_tables", "dynamic_database__dynamic_columns",
                       "dynamic_database__dynamic_table_properties", "dynamic_database__dynamic_table_foreign_keys"});
}

}  // namespace veltra::persistence
