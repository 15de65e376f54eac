#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"

#include <veltra/persistence/enums/column_status.h>
#include <veltra/persistence/enums/dynamic_column_type.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/persistence/database/converters/checked_values.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/database/database_connection/database_connector.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_grouped_rows.h"
#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"
#include "veltra/persistence/database/dynamic_database_manager/system_columns.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/value.h"
#include "veltra/platform/sql/table.h"

namespace veltra::persistence {

namespace {

// The most characters a user-defined table or column name may have.
constexpr std::size_t kMaxUserDefinedNameCharacters = 255;

// A name a user gave a table or column, as the designer's fields let it be typed, also when it comes from the
// sync or another module: not empty, no control characters, valid UTF-8 and not too long. The refused text is not
// quoted in the error, since it may be neither printable nor short.
void checkUserDefinedName(const std::string& name) {
  constexpr auto kMax = kMaxUserDefinedNameCharacters;
  if (name.empty()) throw UserDefinedNameError(UserDefinedNameRefusal::empty, "Name must have at least 1 character.", kMax);
  if (!isValidUtf8(name)) {
    throw UserDefinedNameError(UserDefinedNameRefusal::invalidUtf8, "A name must be valid UTF-8 text.", kMax);
  }
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if ((b & 0xC0) != 0x80) ++characters;
    const bool c1 = b == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (b < 0x20 || b == 0x7F || c1) {
      throw UserDefinedNameError(UserDefinedNameRefusal::controlCharacters, "A name cannot contain control characters.",
                                 kMax);
    }
  }
  if (characters > kMax) {
    throw UserDefinedNameError(UserDefinedNameRefusal::tooLong,
                               "A name can have at most " + std::to_string(kMax) + " characters.", kMax);
  }
}

template <class T>
Future<T> refusedName(const std::string& name) {
  try {
    checkUserDefinedName(name);
  } catch (...) {
    return Future<T>::error(std::current_exception());
  }
  return {};
}

using Handle = std::shared_ptr<DatabaseHandle>;

platform::sql::Row toRow(const SqlRow& row) {
  std::vector<platform::sql::SqlValue> values;
  for (const auto& v : row.values)
    values.push_back(std::visit(
        [](const auto& x) -> platform::sql::SqlValue {
          if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::nullptr_t>) return std::monostate{};
          else return x;
        },
        v));
  return platform::sql::Row(row.columns, std::move(values));
}

DynamicTable readTable(const SqlRow& row) {
  DynamicTable t;
  t.id = Tsid(*row.integer("id"));
  t.name = *row.text("name");
  t.ownerId = Tsid(*row.integer("owner_id"));
  t.status = row.text("status");
  t.maxEntries = row.integer("max_entries").value_or(-1);
  t.version = row.integer("version").value_or(0);
  t.system = row.integer("system").value_or(0) != 0;
  t.creationDate = core::DateTime(std::chrono::microseconds(row.integer("creation_date").value_or(0)));
  return t;
}

using platform::sql::placeholders;

SqlArgs idArgs(const std::vector<Tsid>& ids) {
  SqlArgs args;
  for (auto id : ids) args.emplace_back(id.toLong());
  return args;
}

Future<std::optional<DynamicTable>> readTableRow(Handle db, Tsid tableId) {
  auto rows = co_await db->select("SELECT * FROM dynamic_database__dynamic_tables WHERE id = ?",
                                  sqlArgs(tableId.toLong()));
  if (rows.empty()) co_return std::nullopt;
  co_return readTable(rows.rows[0]);
}

// Every row of a metadata view that `where` keeps, read into its model.
template <class T>
Future<std::vector<T>> readModels(Handle db, std::string view, std::string where, SqlArgs args) {
  std::string query = "SELECT * FROM " + view + where;
  auto rows = co_await db->select(std::move(query), std::move(args));
  std::vector<T> out;
  out.reserve(rows.size());
  for (const auto& r : rows.rows) out.push_back(T::fromDatabase(toRow(r)));
  co_return out;
}

Future<std::vector<DynamicColumnProperty>> readColumnsWhere(Handle db, std::string where, SqlArgs args) {
  return readModels<DynamicColumnProperty>(db, "dynamic_column_properties", std::move(where), std::move(args));
}

Future<std::vector<DynamicColumnProperty>> readColumns(Handle db, std::vector<Tsid> tableIds) {
  if (tableIds.empty()) return Future<std::vector<DynamicColumnProperty>>::value({});
  return readColumnsWhere(db, " WHERE table_id IN (" + placeholders(tableIds.size()) + ")", idArgs(tableIds));
}

Future<void> insertColumns(Handle db, std::vector<DynamicColumnProperty> columns) {
  for (const auto& c : columns) {
    co_await db->insert("INSERT INTO dynamic_database__dynamic_table_properties (id, name, table_id) VALUES (?, ?, ?)",
                        sqlArgs(c.tablePropertyId.toLong(), c.name, c.tableId.toLong()));
    SqlArgs args = sqlArgs(c.id.toLong(), c.tablePropertyId.toLong(),
                           std::string(EnumTraits<DynamicColumnType>::stored(c.columnType)),
                           std::int64_t{c.system ? 1 : 0}, std::int64_t{c.isUnique ? 1 : 0},
                           std::int64_t{c.isNullable ? 1 : 0});
    args.push_back(c.multipleValues ? SqlValue(*c.multipleValues) : SqlValue(nullptr));
    args.push_back(static_cast<std::int64_t>(c.creationDate.time_since_epoch().count()));
    args.push_back(std::int64_t{c.transient.value_or(false) ? 1 : 0});
    args.push_back(std::string(EnumTraits<ColumnStatus>::stored(c.columnStatus)));
    co_await db->insert(
        "INSERT INTO dynamic_database__dynamic_columns (id, table_property_id, column_type, system, is_unique, "
        "is_nullable, multiple_values, creation_date, transient, column_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        std::move(args));
  }
}

Future<void> updateTableStatus(Handle db, Tsid tableId, std::string status, std::string failure) {
  auto n = co_await db->update("UPDATE dynamic_database__dynamic_tables SET status = ? WHERE id = ?",
                               sqlArgs(status, tableId.toLong()));
  if (n != 1) throw std::logic_error(failure);
}

}  // namespace

namespace {
// A table property is identified by its name within its table.
IdentityValues propertyIdentity(std::string name, Tsid tableId) {
  IdentityValues identity;
  identity.table = "dynamic_database__dynamic_table_properties";
  identity.add("name", std::move(name));
  identity.add("table_id", tableId.toLong());
  return identity;
}
}  // namespace

DynamicDatabaseManager::DynamicDatabaseManager(IdSource ids, std::shared_ptr<DatabaseExecutor> executor,
                                               std::shared_ptr<DynamicTableTriggers> triggers)
    : ids_(std::move(ids)), executor_(std::move(executor)), triggers_(std::move(triggers)) {
  if (!triggers_) triggers_ = std::make_shared<DatabaseTableTriggers>();
}

namespace {

Future<DynamicTable> insertTableArtifact(Handle db, std::string name, Tsid tableId, Tsid ownerId) {
  co_await db->insert(
      "INSERT INTO dynamic_database__dynamic_tables (id, name, owner_id, max_entries, version, system, "
      "creation_date) VALUES (?, ?, ?, -1, 0, 0, ?)",
      sqlArgs(tableId.toLong(), name, ownerId.toLong(),
              static_cast<std::int64_t>(core::currentDateTime().time_since_epoch().count())));
  auto table = co_await readTableRow(db, tableId);
  if (!table) throw std::logic_error("The new table cannot be read back");
  co_return *table;
}

Future<DynamicTable> createTableIn(Handle db, std::string name,
                                   Tsid tableId, Tsid ownerId, bool createTable,
                                   std::vector<DynamicColumnProperty> columns, bool writeColumns, std::string query,
                                   std::shared_ptr<DynamicTableTriggers> triggers) {
  co_await db->customStatement(query);
  co_await triggers->registerLoggingTriggers(db, dynamicTableName(tableId));
  if (createTable) co_await insertTableArtifact(db, name, tableId, ownerId);
  if (writeColumns) co_await insertColumns(db, columns);
  auto table = co_await readTableRow(db, tableId);
  if (!table) {
    // Without its own metadata row the table is described by the caller.
    DynamicTable t;
    t.id = tableId;
    t.name = name;
    t.ownerId = ownerId;
    t.maxEntries = -1;
    co_return t;
  }
  co_return *table;
}

// Built outside the coroutine that runs it: lambdas with captures do not survive inside one here.
std::function<Future<DynamicTable>(Handle)> createTableAction(std::string name, Tsid tableId, Tsid ownerId,
                                                              bool createTable,
                                                              std::vector<DynamicColumnProperty> columns,
                                                              bool writeColumns, std::string query,
                                                              std::shared_ptr<DynamicTableTriggers> triggers) {
  return [=](Handle db) {
    return createTableIn(db, name, tableId, ownerId, createTable, columns, writeColumns, query, triggers);
  };
}

}  // namespace

Future<DynamicTable> DynamicDatabaseManager::createTable(std::string name, Tsid tableId, Tsid ownerId,
                                                         bool createSystemColumns, bool createTable) {
  checkUserDefinedName(name);
  auto self = shared_from_this();
  std::vector<DynamicColumnProperty> columns;
  auto now = core::currentDateTime();
  if (createSystemColumns) {
    // An index loop: a range loop over an array does not compile inside a coroutine here.
    for (std::size_t i = 0; i < kSystemColumns.size(); ++i) {
      const SystemColumn& c = kSystemColumns[i];
      IdentityValues identity = propertyIdentity(std::string(c.columnName), tableId);
      Tsid propertyId = co_await ids_(std::move(identity));
      Tsid columnId = co_await ids_(std::nullopt);
      columns.emplace_back(ColumnStatus::active, c.columnType, now, columnId, c.isNullable, c.isUnique,
                           c.columnName, true, tableId, propertyId, std::nullopt, false);
    }
  } else {
    const auto& c = kSystemColumns[0];
    Tsid columnId = co_await ids_(std::nullopt);
    columns.emplace_back(ColumnStatus::active, c.columnType, now, columnId, c.isNullable, c.isUnique, c.columnName,
                         true, tableId, columnId, std::nullopt, false);
  }
  auto creation = builder_.createDefaultTableQuery(tableId, columns);
  auto action = createTableAction(name, tableId, ownerId, createTable, std::move(creation.columns),
                                  createSystemColumns, std::move(creation.query), triggers_);
  co_return co_await executor_->transaction<DynamicTable>(std::move(action));
}

Future<DynamicTable> DynamicDatabaseManager::createTableArtifact(std::string name, Tsid tableId, Tsid ownerId) {
  if (auto refused = refusedName<DynamicTable>(name); refused.valid()) return refused;
  return executor_->transaction<DynamicTable>(
      [name, tableId, ownerId](Handle db) { return insertTableArtifact(db, name, tableId, ownerId); });
}

namespace {

Future<Errors> deleteTableIn(Handle db, Tsid tableId, std::string dropQuery) {
  auto relations = co_await db->select(
      "SELECT r.id FROM dynamic_database__dynamic_relations r "
      "JOIN dynamic_database__dynamic_table_properties s ON s.id = r.source_property_id "
      "JOIN dynamic_database__dynamic_table_properties t ON t.id = r.target_property_id "
      "WHERE s.table_id = ? OR t.table_id = ? LIMIT 1",
      sqlArgs(tableId.toLong(), tableId.toLong()));
  if (!relations.empty()) co_return Errors::relationExist;
  co_await db->remove(
      "DELETE FROM dynamic_database__dynamic_columns WHERE table_property_id IN (SELECT id FROM "
      "dynamic_database__dynamic_table_properties WHERE table_id = ?)",
      sqlArgs(tableId.toLong()));
  co_await db->remove("DELETE FROM dynamic_database__dynamic_table_properties WHERE table_id = ?",
                      sqlArgs(tableId.toLong()));
  auto count = co_await db->remove("DELETE FROM dynamic_database__dynamic_tables WHERE id = ?",
                                   sqlArgs(tableId.toLong()));
  co_await db->customStatement(dropQuery);
  if (count != 1) throw std::logic_error("Only one table should be deleted");
  co_return Errors::none;
}

Future<Errors> statusIn(Handle db, Tsid tableId, std::string status, std::string failure) {
  co_await updateTableStatus(db, tableId, status, failure);
  co_return Errors::none;
}

Future<DynamicTable> renameIn(Handle db, Tsid tableId, std::string name) {
  auto n = co_await db->update("UPDATE dynamic_database__dynamic_tables SET name = ? WHERE id = ?",
                               sqlArgs(name, tableId.toLong()));
  if (n != 1) throw std::logic_error("Expected to update one and only one table");
  co_return *(co_await readTableRow(db, tableId));
}

Future<bool> anyRow(Handle db, std::string query, SqlArgs args) {
  auto rows = co_await db->select(std::move(query), std::move(args));
  co_return !rows.empty();
}

Future<bool> firstValueNotZero(Handle db, std::string query) {
  auto rows = co_await db->select(std::move(query));
  if (rows.empty() || rows.rows[0].values.empty()) co_return false;
  auto* v = std::get_if<std::int64_t>(&rows.rows[0].values[0]);
  co_return v && *v != 0;
}

Future<std::vector<DynamicColumnProperty>> keyColumnsIn(Handle db, Tsid tableId, std::string query) {
  auto keys = co_await db->select(std::move(query));
  std::set<Tsid> ids;
  for (const auto& r : keys.rows) {
    auto v = HostSqlTypesMapper::read(HostSqlType::tsid, r.values.at(0));
    if (!v.isNull()) ids.insert(v.get<Tsid>());
  }
  std::vector<Tsid> tables(1, tableId);
  auto columns = co_await readColumns(db, std::move(tables));
  std::vector<DynamicColumnProperty> out;
  for (auto& c : columns)
    if (ids.count(c.id)) out.push_back(std::move(c));
  co_return out;
}

// The rows of a result without the values of the given tables (system tables stay hidden from callers).
std::vector<DynamicTableRow> rowsWithoutTables(const SqlRows& rows, const DynamicColumnsById& byId,
                                               const std::set<Tsid>& hidden) {
  auto out = HostSqlTypesMapper::mapToDynamicTableRows(rows, byId);
  for (auto& row : out) {
    for (Tsid t : hidden) row.values.erase(t);
  }
  return out;
}

// The SELECT of a table's rows in key order, with the columns of every table its result carries.
struct RowsQuery {
  std::string text;
  std::shared_ptr<DynamicColumnsById> byId;
};

Future<RowsQuery> rowsQueryIn(Handle db, Tsid tableId, std::optional<std::string> where,
                              std::vector<JoinNode> joinNodes, std::optional<std::vector<Tsid>> selectTableIds,
                              DynamicDatabaseQueriesBuilder builder) {
  auto keys = co_await keyColumnsIn(db, tableId, builder.getPrimaryKeyQuery(tableId));
  std::vector<Tsid> keyIds;
  for (const auto& k : keys) keyIds.push_back(k.id);
  auto [tables, text] =
      builder.selectRowsQuery(tableId, joinNodes, where, selectTableIds, SortBy::fromColumnsAsc(keyIds));
  auto columns = co_await readColumns(db, tables);
  auto byId = std::make_shared<DynamicColumnsById>();
  for (auto& c : columns) byId->emplace(c.id, std::move(c));
  co_return RowsQuery{std::move(text), std::move(byId)};
}

Future<std::vector<DynamicTableRow>> selectRowsIn(Handle db, Tsid tableId, std::optional<std::string> where,
                                                  std::vector<JoinNode> joinNodes,
                                                  std::optional<std::vector<Tsid>> selectTableIds,
                                                  DynamicDatabaseQueriesBuilder builder, SqlArgs variables) {
  auto query = co_await rowsQueryIn(db, tableId, std::move(where), std::move(joinNodes), std::move(selectTableIds),
                                   std::move(builder));
  auto text = std::move(query.text);
  auto byId = std::move(query.byId);
  // The rows are mapped on the worker as the engine steps them, straight from its cells: no result of SQL values is
  // built, copied or handed over, only the mapped rows (moved).
  std::function<std::vector<DynamicTableRow>(const std::shared_ptr<platform::sql::QueryExecutor>&)> read =
      [text = std::move(text), variables = std::move(variables), byId](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
        std::vector<DynamicTableRow> out;
        DynamicRowMapper mapper(*byId);
        q->connection()->each(text, toSqlArgs(variables),
                              [&](const platform::sql::Connection::Cells& cells) { out.push_back(mapper.map(cells)); });
        return out;
      };
  co_return co_await db->read<std::vector<DynamicTableRow>>(std::move(read));
}

// Where a grouped read finds its columns in each row of a result: the last result column of each name (as a whole
// row's mapping keeps the last), none for a column the result lacks.
struct GroupedPlan {
  struct At {
    std::size_t index = 0;
    const DynamicColumnProperty* column = nullptr;
    HostSqlType kind = HostSqlType::string;
    // One stored value, no JSON: the common cells are made straight from the engine's.
    bool single = false;
  };
  std::optional<At> key;
  std::vector<std::optional<At>> columns;
  std::optional<At> group;
  // The column whose cell the group also reads, when it is one of them: that cell is made once.
  std::optional<std::size_t> groupAsColumn;
};

GroupedPlan planGrouped(const std::vector<std::string>& names, const DynamicColumnsById& byId, Tsid key,
                        const std::vector<Tsid>& columns, const std::optional<Tsid>& group) {
  std::map<Tsid, std::size_t> last;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto id = HostSqlTypesMapper::extractColumnIdFromName(names[i]);
    if (!id) continue;
    // As the whole rows' mapping refuses it.
    if (!byId.count(*id)) throw DynamicFormatError("The result column is not a column of the query's tables", names[i]);
    if (names[i] == dynamicColumnName(*id)) last[*id] = i;
  }
  auto at = [&](Tsid id) -> std::optional<GroupedPlan::At> {
    auto found = last.find(id);
    if (found == last.end()) return std::nullopt;
    const auto& column = byId.at(id);
    const HostSqlType kind = hostSqlType(column.columnType);
    return GroupedPlan::At{found->second, &column, kind, kind != HostSqlType::json && !column.multipleValues};
  };
  GroupedPlan plan;
  plan.key = at(key);
  for (Tsid c : columns) plan.columns.push_back(at(c));
  if (group) plan.group = at(*group);
  for (std::size_t k = 0; k < columns.size() && group; ++k) {
    if (columns[k] == *group) {
      plan.groupAsColumn = k;
      break;
    }
  }
  return plan;
}

Future<std::optional<std::vector<DynamicGroupedRow>>> selectGroupedRowsIn(
    Handle db, Tsid tableId, std::optional<std::string> where, std::vector<JoinNode> joinNodes,
    std::vector<Tsid> selectTableIds, Tsid keyColumnId, std::vector<Tsid> columnIds, std::optional<Tsid> groupColumnId,
    DynamicDatabaseQueriesBuilder builder, SqlArgs variables) {
  auto query = co_await rowsQueryIn(db, tableId, std::move(where), std::move(joinNodes), std::move(selectTableIds),
                                   std::move(builder));
  auto text = std::move(query.text);
  auto byId = std::move(query.byId);
  std::vector<Tsid> read = columnIds;
  read.push_back(keyColumnId);
  if (groupColumnId) read.push_back(*groupColumnId);
  for (Tsid id : read) {
    auto found = byId->find(id);
    if (found == byId->end()) continue;
    const auto type = found->second.columnType;
    if (isAOption(type) || type == DynamicColumnType::artifactReferenceId) co_return std::nullopt;
  }
  // Only the cells the grouped rows take are read, each into a buffer of its own kept for the whole result.
  std::function<std::vector<DynamicGroupedRow>(const std::shared_ptr<platform::sql::QueryExecutor>&)> step =
      [text = std::move(text), variables = std::move(variables), byId, keyColumnId, columnIds = std::move(columnIds),
       groupColumnId](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
        std::vector<DynamicGroupedRow> out;
        std::optional<GroupedPlan> plan;
        SqlValue cell;
        // Each value is made where the row keeps it (null until then).
        auto fill = [&](DynamicValue& value, const platform::sql::Connection::Cells& cells,
                        const std::optional<GroupedPlan::At>& at) {
          if (!at || at->index >= cells.size()) return;
          if (at->single && singleCellInto(cells, at->index, at->kind, value)) return;
          readCell(cells, at->index, cell);
          value = HostSqlTypesMapper::mapToHostSqlType(cell, *at->column);
        };
        auto keyOf = [&](const platform::sql::Connection::Cells& cells) -> std::string {
          const auto& at = plan->key;
          if (!at || at->index >= cells.size()) return {};
          using Type = platform::sql::Connection::Cells::Type;
          if (at->single && at->kind == HostSqlType::tsid && cells.type(at->index) == Type::integer)
            return Tsid(cells.integer(at->index)).toDecimal();
          DynamicValue key;
          fill(key, cells, at);
          return key.is<Tsid>() ? key.get<Tsid>().toDecimal() : std::string();
        };
        q->connection()->each(text, toSqlArgs(variables), [&](const platform::sql::Connection::Cells& cells) {
          if (!plan) plan = planGrouped(*cells.columns(), *byId, keyColumnId, columnIds, groupColumnId);
          DynamicGroupedRow& row = out.emplace_back();
          row.rowId = keyOf(cells);
          row.values.resize(plan->columns.size());
          for (std::size_t k = 0; k < plan->columns.size(); ++k) fill(row.values[k], cells, plan->columns[k]);
          if (plan->groupAsColumn) {
            row.group = row.values[*plan->groupAsColumn];
          } else {
            fill(row.group, cells, plan->group);
          }
        });
        return out;
      };
  co_return co_await db->read<std::vector<DynamicGroupedRow>>(std::move(step));
}

}  // namespace

Future<Errors> DynamicDatabaseManager::deleteTable(Tsid tableId) {
  std::string drop = builder_.deleteTableQuery(tableId);
  return executor_->transaction<Errors>([tableId, drop](Handle db) { return deleteTableIn(db, tableId, drop); });
}

Future<Errors> DynamicDatabaseManager::softDeleteTable(Tsid tableId) {
  return executor_->transaction<Errors>([tableId](Handle db) {
    return statusIn(db, tableId, "DELETED", "Expected to soft delete one and only one table");
  });
}

Future<Errors> DynamicDatabaseManager::restoreTable(Tsid tableId) {
  return executor_->transaction<Errors>(
      [tableId](Handle db) { return statusIn(db, tableId, "ACTIVE", "Expected to restore one and only one table"); });
}

Future<DynamicTable> DynamicDatabaseManager::updateTableName(Tsid tableId, std::string name) {
  if (auto refused = refusedName<DynamicTable>(name); refused.valid()) return refused;
  return executor_->transaction<DynamicTable>([tableId, name](Handle db) { return renameIn(db, tableId, name); });
}

Future<bool> DynamicDatabaseManager::tableExists(Tsid tableId) {
  std::string q = builder_.tableExistsQuery(tableId);
  return executor_->select<bool>([q](Handle db) { return anyRow(db, q, {}); });
}

Future<bool> DynamicDatabaseManager::tableExistsByName(std::string name) {
  return executor_->select<bool>([name](Handle db) {
    return anyRow(db, "SELECT 1 FROM dynamic_database__dynamic_tables WHERE name = ? LIMIT 1", sqlArgs(name));
  });
}

Future<bool> DynamicDatabaseManager::tableHasRows(Tsid tableId) {
  std::string q = builder_.hasRowsQuery(tableId);
  return executor_->select<bool>([q](Handle db) { return firstValueNotZero(db, q); });
}

Future<std::optional<DynamicTable>> DynamicDatabaseManager::getTable(Tsid tableId) {
  return executor_->select<std::optional<DynamicTable>>([tableId](Handle db) { return readTableRow(db, tableId); });
}

Future<std::vector<DynamicColumnProperty>> DynamicDatabaseManager::getColumnsByTableIds(std::vector<Tsid> tableIds) {
  return executor_->select<std::vector<DynamicColumnProperty>>(
      [tableIds](Handle db) { return readColumns(db, tableIds); });
}

Future<std::vector<DynamicColumnProperty>> DynamicDatabaseManager::getPrimaryKeyColumnsFromTable(Tsid tableId) {
  std::string q = builder_.getPrimaryKeyQuery(tableId);
  return executor_->select<std::vector<DynamicColumnProperty>>(
      [tableId, q](Handle db) { return keyColumnsIn(db, tableId, q); });
}

Future<std::vector<DynamicTableRow>> DynamicDatabaseManager::selectRows(Tsid tableId, std::optional<std::string> where,
                                                                        std::vector<JoinNode> joinNodes,
                                                                        std::optional<std::vector<Tsid>> selectTableIds,
                                                                        SqlArgs variables) {
  auto builder = builder_;
  return executor_->select<std::vector<DynamicTableRow>>([=](Handle db) {
    return selectRowsIn(db, tableId, where, joinNodes, selectTableIds, builder, variables);
  });
}

Future<std::optional<std::vector<DynamicGroupedRow>>> selectGroupedRows(
    std::shared_ptr<DatabaseExecutor> executor, DynamicDatabaseQueriesBuilder builder, Tsid tableId,
    std::optional<std::string> where, std::vector<JoinNode> joinNodes, std::vector<Tsid> selectTableIds,
    Tsid keyColumnId, std::vector<Tsid> columnIds, std::optional<Tsid> groupColumnId, SqlArgs variables) {
  return executor->select<std::optional<std::vector<DynamicGroupedRow>>>([=](Handle db) {
    return selectGroupedRowsIn(db, tableId, where, joinNodes, selectTableIds, keyColumnId, columnIds, groupColumnId,
                               builder, variables);
  });
}

}  // namespace veltra::persistence

namespace veltra::persistence {

namespace {

[[noreturn]] void refuse(const std::string& rule, const DynamicValue& value) {
  throw DynamicArgumentError(rule, rule, describe(value));
}

}  // namespace

void validateDynamicValue(const DynamicValue& value, const DynamicColumnProperty& column) {
  if (value.isNull()) {
    if (!column.isNullable) refuse("Value is null but column " + column.id.toDecimal() + " is not nullable", value);
    return;
  }
  HostSqlType kind = hostSqlType(column.columnType);
  if (column.multipleValues) {
    if (*column.multipleValues < 0)
      throw DynamicFormatError("Invalid multiple values metadata", std::to_string(*column.multipleValues));
    if (!value.is<DynamicList>()) refuse("Expecting a list when multiple value is activated", value);
    const auto& list = value.get<DynamicList>();
    if (*column.multipleValues != 0 && static_cast<std::int64_t>(list.size()) > *column.multipleValues)
      refuse("The values length isn't less than or equal to the multiple values metadata", value);
    for (const auto& e : list)
      if (!e.isNull() && !hasRuntimeType(kind, e)) refuse("The row types must respect the metadata", value);
    return;
  }
  if (isAOption(column.columnType)) {
    if (!value.is<DynamicList>()) refuse("Expecting a list when option column is used", value);
    for (const auto& e : value.get<DynamicList>())
      if (!e.is<Tsid>()) refuse("Expecting a list of Tsid when option column is used", value);
    return;
  }
  if (!hasRuntimeType(kind, value)) refuse("The row types must respect the metadata", value);
}

SqlValue dynamicVariable(const DynamicValue& value) {
  if (auto* list = std::get_if<DynamicList>(&value.value)) {
    // Elements in their bound form, wrapped with their digest.
    Json elements = Json::array();
    for (const auto& e : *list) {
      SqlValue v = HostSqlTypesMapper::mapToSqlVariable(e);
      if (std::holds_alternative<std::nullptr_t>(v)) elements.push_back(nullptr);
      else if (auto* i = std::get_if<std::int64_t>(&v)) elements.push_back(*i);
      else if (auto* d = std::get_if<double>(&v)) elements.push_back(*d);
      else if (auto* s = std::get_if<std::string>(&v)) elements.push_back(*s);
      else elements.push_back(HostSqlTypesMapper::toJson(e));
    }
    return encodeJsonb(DigestedJsonb::wrapWithDigest(elements));
  }
  return HostSqlTypesMapper::mapToSqlVariable(value);
}

namespace {

struct OneTableInsert {
  Tsid tableId;
  std::optional<Tsid> creator;
  DynamicColumnValues values;
  bool upsert;
  bool allowInactive;
  IdSource ids;
  DynamicDatabaseQueriesBuilder builder;
};

// What an insert needs to know of its table.
struct InsertTarget {
  DynamicTable table;
  DynamicColumnsById byId;
  std::map<std::string, Tsid> byName;
};

Future<InsertTarget> insertTargetIn(Handle db, Tsid tableId) {
  auto table = co_await readTableRow(db, tableId);
  if (!table) throw DynamicArgumentError("tableId", "The table doesn't exist", tableId.toDecimal());
  std::vector<Tsid> tables(1, tableId);
  auto columns = co_await readColumns(db, tables);
  InsertTarget target{std::move(*table), {}, {}};
  for (const auto& c : columns) {
    target.byName.emplace(c.name, c.id);
    target.byId.emplace(c.id, c);
  }
  co_return target;
}

// A row's values completed (id, times, creator), checked against its table and bound for its statement.
struct PreparedInsert {
  std::vector<Tsid> columnIds;
  SqlArgs args;
  DynamicColumnValues values;
};

// Whether the engine makes the row's "id": a user table's "id" column left empty.
bool fillsId(const InsertTarget& target, const DynamicColumnValues& values) {
  if (target.table.system) return false;
  auto found = target.byName.find("id");
  if (found == target.byName.end()) return false;
  auto value = values.find(found->second);
  return value == values.end() || value->second.isNull();
}

// `id` is the one made for a row whose "id" the engine fills in (see fillsId).
PreparedInsert prepareInsertWith(DynamicColumnValues values, std::optional<Tsid> creator, bool allowInactive,
                                 const InsertTarget& target, std::optional<Tsid> id) {
  const auto* table = &target.table;
  const auto& byId = target.byId;
  const auto& byName = target.byName;
  if (!table->system) {
    auto fill = [&](const char* name) -> DynamicValue* {
      auto found = byName.find(name);
      if (found == byName.end()) return nullptr;
      auto& v = values[found->second];
      return v.isNull() ? &v : nullptr;
    };
    if (auto* v = fill("id")) {
      if (!id) throw std::logic_error("No id was made for the row");
      *v = DynamicValue(*id);
    }
    DynamicValue createdAt;
    if (auto* v = fill("created_at")) *v = core::currentDateTime();
    if (auto found = byName.find("created_at"); found != byName.end()) createdAt = values[found->second];
    if (auto* v = fill("updated_at")) *v = createdAt;
    if (auto* v = fill("created_by_artifact_coordinate_id"); v && creator) *v = *creator;
  }
  std::vector<Tsid> ids;
  SqlArgs args;
  for (const auto& [columnId, value] : values) {
    auto column = byId.find(columnId);
    if (column == byId.end())
      throw DynamicArgumentError("values", "The column doesn't belong to the table", columnId.toDecimal());
    if (!allowInactive && !value.isNull() && column->second.columnStatus != ColumnStatus::active)
      throw InvalidColumnStatusException();
    validateDynamicValue(value, column->second);
    ids.push_back(columnId);
    args.push_back(dynamicVariable(value));
  }
  if (ids.empty()) throw DynamicArgumentError("values", "Nothing to insert");
  return PreparedInsert{std::move(ids), std::move(args), std::move(values)};
}

Future<PreparedInsert> prepareInsert(OneTableInsert in, const InsertTarget& target) {
  std::optional<Tsid> id;
  if (fillsId(target, in.values)) id = co_await in.ids(std::nullopt);
  co_return prepareInsertWith(std::move(in.values), in.creator, in.allowInactive, target, id);
}

Future<DynamicTableRow> insertOneInto(Handle db, OneTableInsert in, const InsertTarget& target) {
  auto preparing = prepareInsert(in, target);
  auto prepared = co_await preparing;
  if (in.upsert) {
    // Only an upsert needs the keys: a plain insert spares the engine the lookup.
    auto keys = co_await keyColumnsIn(db, in.tableId, in.builder.getPrimaryKeyQuery(in.tableId));
    std::vector<Tsid> keyIds;
    for (const auto& k : keys) keyIds.push_back(k.id);
    co_await db->select(in.builder.upsertRowQuery(in.tableId, prepared.columnIds, keyIds), std::move(prepared.args));
  } else {
    co_await db->insert(in.builder.insertRowQuery(in.tableId, prepared.columnIds), std::move(prepared.args));
  }
  DynamicTableValues out;
  out[in.tableId] = std::move(prepared.values);
  co_return DynamicTableRow(std::move(out), in.creator);
}

Future<DynamicTableRow> deleteOneIn(Handle db, Tsid tableId, DynamicColumnValues values,
                                    DynamicDatabaseQueriesBuilder builder) {
  auto keys = co_await keyColumnsIn(db, tableId, builder.getPrimaryKeyQuery(tableId));
  if (keys.empty()) throw DynamicArgumentError("rowData", "Missing primary key");
  std::vector<Tsid> keyIds;
  SqlArgs args;
  std::string described;
  for (const auto& k : keys) {
    keyIds.push_back(k.id);
    auto found = values.find(k.id);
    DynamicValue v = found == values.end() ? DynamicValue{} : found->second;
    described += (described.empty() ? "" : ", ") + describe(v);
    args.push_back(HostSqlTypesMapper::mapToSqlVariable(v));
  }
  auto rows = co_await db->select(builder.deleteRowQuery(tableId, keyIds), std::move(args));
  if (rows.size() > 1) throw std::logic_error("Deletion by id should not delete more than 1 row.");
  if (rows.empty()) throw DynamicArgumentError("rowId", "The row doesn't exist", described);
  std::vector<Tsid> tables(1, tableId);
  auto columns = co_await readColumns(db, tables);
  DynamicColumnsById byId;
  for (auto& c : columns) byId.emplace(c.id, std::move(c));
  co_return HostSqlTypesMapper::mapToDynamicTableRow(rows.rows[0], byId);
}

Future<DynamicTableRow> getRowIn(Handle db, Tsid tableId, Tsid rowId, std::vector<JoinNode> joinNodes,
                                 DynamicDatabaseQueriesBuilder builder) {
  std::vector<Tsid> tables(1, tableId);
  auto own = co_await readColumns(db, tables);
  std::optional<Tsid> idColumn;
  for (const auto& c : own)
    if (c.system && c.name == "id") idColumn = c.id;
  if (!idColumn) throw std::logic_error("The table has no \"id\" column");
  auto keys = co_await keyColumnsIn(db, tableId, builder.getPrimaryKeyQuery(tableId));
  std::vector<Tsid> keyIds;
  for (const auto& k : keys) keyIds.push_back(k.id);
  std::string where = "WHERE \"" + dynamicColumnName(*idColumn) + "\" = ?";
  auto [queryTables, text] =
      builder.selectRowsQuery(tableId, joinNodes, where, std::nullopt, SortBy::fromColumnsAsc(keyIds));
  auto rows = co_await db->select(text, sqlArgs(rowId.toDecimal()));
  if (rows.size() != 1) throw std::logic_error("Expected exactly one row with the identifier " + rowId.toDecimal());
  auto columns = co_await readColumns(db, queryTables);
  DynamicColumnsById byId;
  for (auto& c : columns) byId.emplace(c.id, std::move(c));
  co_return HostSqlTypesMapper::mapToDynamicTableRow(rows.rows[0], byId);
}

Future<DynamicTableRow> insertOneIn(Handle db, OneTableInsert in) {
  auto target = co_await insertTargetIn(db, in.tableId);
  co_return co_await insertOneInto(db, std::move(in), target);
}

std::function<Future<DynamicTableRow>(Handle)> insertAction(OneTableInsert in) {
  return [in](Handle db) { return insertOneIn(db, in); };
}

// What inserts into `tableIds` need, in one read of the tables and one of their columns (none when the caller
// read them in the same transaction). A table that doesn't exist has no target: the row that names it is refused
// when its turn comes, after the rows before it.
Future<std::map<Tsid, InsertTarget>> insertTargetsIn(Handle db, std::vector<Tsid> tableIds,
                                                     std::optional<std::vector<DynamicColumnProperty>> known) {
  std::map<Tsid, InsertTarget> targets;
  if (tableIds.empty()) co_return targets;
  auto rows = co_await db->select("SELECT * FROM dynamic_database__dynamic_tables WHERE id IN (" +
                                      placeholders(tableIds.size()) + ")",
                                  idArgs(tableIds));
  for (const auto& r : rows.rows) {
    auto table = readTable(r);
    const Tsid id = table.id;
    targets.emplace(id, InsertTarget{std::move(table), {}, {}});
  }
  std::vector<DynamicColumnProperty> columns;
  if (known) {
    columns = std::move(*known);
  } else {
    // Named, not a temporary of a conditional: the compiler mishandles those around an await.
    auto reading = readColumns(db, tableIds);
    columns = co_await reading;
  }
  for (const auto& c : columns) {
    auto target = targets.find(c.tableId);
    if (target == targets.end()) continue;
    target->second.byName.emplace(c.name, c.id);
    target->second.byId.emplace(c.id, c);
  }
  co_return targets;
}

Future<std::vector<DynamicTableRow>> insertManyIn(Handle db, std::vector<DynamicTableRow> rows, IdSource ids,
                                                  DynamicDatabaseQueriesBuilder builder,
                                                  std::optional<std::vector<DynamicColumnProperty>> known) {
  std::vector<Tsid> tableIds;
  for (const auto& row : rows)
    if (row.values.size() == 1 && std::find(tableIds.begin(), tableIds.end(), row.values.begin()->first) == tableIds.end())
      tableIds.push_back(row.values.begin()->first);
  auto reading = insertTargetsIn(db, tableIds, std::move(known));
  const std::map<Tsid, InsertTarget> targets = co_await reading;
  std::vector<DynamicTableRow> out;
  out.reserve(rows.size());
  SqlBatch statements;
  statements.reserve(rows.size());
  // Rows of one table mostly fill the same columns: their statement's text is made once, not once a row.
  Tsid lastTable;
  std::vector<Tsid> lastColumns;
  std::string lastText;
  for (auto& row : rows) {
    if (row.values.size() != 1)
      throw DynamicArgumentError("row", "Missing row data", std::to_string(row.values.size()) + " tables");
    const Tsid tableId = row.values.begin()->first;
    auto target = targets.find(tableId);
    if (target == targets.end()) throw DynamicArgumentError("tableId", "The table doesn't exist", tableId.toDecimal());
    // Prepared here rather than by a coroutine a row: an id source that answers at once (a generator) costs no
    // turn of the loop per row.
    auto& values = row.values.begin()->second;
    std::optional<Tsid> id;
    if (fillsId(target->second, values)) {
      auto making = ids(std::nullopt);
      if (making.isCompleted() && !making.hasError()) {
        id = making.result();
      } else {
        id = co_await making;
      }
    }
    auto prepared = prepareInsertWith(std::move(values), row.createdByArtifactCoordinateId, false, target->second, id);
    if (lastText.empty() || lastTable != tableId || lastColumns != prepared.columnIds) {
      lastText = builder.insertRowQuery(tableId, prepared.columnIds);
      lastTable = tableId;
      lastColumns = prepared.columnIds;
    }
    statements.push_back(BatchStatement{lastText, std::move(prepared.args)});
    DynamicTableValues written;
    written[tableId] = std::move(prepared.values);
    out.emplace_back(std::move(written), row.createdByArtifactCoordinateId);
  }
  // Every statement in one round trip to the connection, in order.
  if (!statements.empty()) co_await db->batch(std::move(statements));
  co_return out;
}

}  // namespace

Future<DynamicTableRow> DynamicDatabaseManager::insertRowIntoOneTable(Tsid tableId, std::optional<Tsid> creator,
                                                                      DynamicColumnValues values, bool upsert,
                                                                      bool allowInsertInInactiveColumns) {
  return executor_->transaction<DynamicTableRow>(
      insertAction(OneTableInsert{tableId, creator, std::move(values), upsert, allowInsertInInactiveColumns, ids_,
                                  builder_}));
}

Future<std::vector<DynamicTableRow>> DynamicDatabaseManager::insertRowsIntoOneTableEach(
    std::vector<DynamicTableRow> rows, std::optional<std::vector<DynamicColumnProperty>> columns) {
  auto ids = ids_;
  auto builder = builder_;
  // Its only write is one batch, which is all or nothing by itself: inside the caller's transaction a savepoint
  // of its own would guard nothing and cost two round trips to the writer.
  if (executor_->insideTransaction()) {
    auto db = executor_->getDatabase(executor_->databaseMode);
    if (db->inTransaction()) return insertManyIn(std::move(db), std::move(rows), ids, builder, std::move(columns));
  }
  return executor_->transaction<std::vector<DynamicTableRow>>(
      [rows = std::move(rows), ids, builder, columns = std::move(columns)](Handle db) {
        return insertManyIn(db, rows, ids, builder, columns);
      });
}

Future<DynamicTableRow> DynamicDatabaseManager::deleteRowFromOneTable(Tsid tableId, DynamicColumnValues values) {
  auto builder = builder_;
  return executor_->transaction<DynamicTableRow>(
      [tableId, values, builder](Handle db) { return deleteOneIn(db, tableId, values, builder); });
}

Future<DynamicTableRow> DynamicDatabaseManager::getRow(Tsid tableId, Tsid rowId, std::vector<JoinNode> joinNodes) {
  auto builder = builder_;
  return executor_->select<DynamicTableRow>(
      [tableId, rowId, joinNodes, builder](Handle db) { return getRowIn(db, tableId, rowId, joinNodes, builder); });
}

}  // namespace veltra::persistence

namespace veltra::persistence {

namespace {

Future<std::vector<Tsid>> keyIdsIn(Handle db, Tsid tableId, DynamicDatabaseQueriesBuilder builder) {
  auto keys = co_await keyColumnsIn(db, tableId, builder.getPrimaryKeyQuery(tableId));
  std::vector<Tsid> ids;
  for (const auto& k : keys) ids.push_back(k.id);
  co_return ids;
}

Future<DynamicColumnsById> columnsByIdIn(Handle db, std::vector<Tsid> tables) {
  auto columns = co_await readColumns(db, tables);
  DynamicColumnsById byId;
  for (auto& c : columns) byId.emplace(c.id, std::move(c));
  co_return byId;
}

Future<std::optional<DynamicTableRow>> rowByIndexIn(Handle db, Tsid tableId, std::int64_t index,
                                                    std::vector<JoinNode> joinNodes, std::optional<std::string> where,
                                                    std::optional<std::vector<Tsid>> selectTableIds,
                                                    DynamicDatabaseQueriesBuilder builder) {
  auto keyIds = co_await keyIdsIn(db, tableId, builder);
  auto [tables, text] = builder.buildSelectQuery(tableId, joinNodes, RowByIndexProjection{index, selectTableIds},
                                                 where, SortBy::fromColumnsAsc(keyIds));
  auto rows = co_await db->select(text);
  if (rows.empty()) co_return std::nullopt;
  auto byId = co_await columnsByIdIn(db, tables);
  co_return HostSqlTypesMapper::mapToDynamicTableRow(rows.rows[0], byId);
}

Future<std::vector<DynamicValue>> columnValuesIn(Handle db, Tsid tableId, Tsid columnId,
                                                 std::vector<JoinNode> joinNodes, std::optional<std::string> where,
                                                 DynamicDatabaseQueriesBuilder builder) {
  auto [tables, text] = builder.buildSelectQuery(tableId, joinNodes, ColumnValuesProjection{columnId}, where);
  auto rows = co_await db->select(text);
  auto found = co_await db->select("SELECT * FROM dynamic_column_properties WHERE id = ?",
                                   sqlArgs(columnId.toLong()));
  if (found.empty()) throw std::invalid_argument("The column doesn't exist: " + columnId.toDecimal());
  auto column = DynamicColumnProperty::fromDatabase(toRow(found.rows[0]));
  std::vector<DynamicValue> out;
  for (const auto& r : rows.rows) out.push_back(HostSqlTypesMapper::mapToHostSqlType(r.values.at(0), column));
  co_return out;
}

Future<std::vector<DynamicTableRow>> getRowsIn(Handle db, Tsid tableId, std::vector<JoinNode> joinNodes,
                                               std::optional<std::vector<Tsid>> selectTableIds,
                                               DynamicDatabaseQueriesBuilder builder) {
  auto keyIds = co_await keyIdsIn(db, tableId, builder);
  auto [tables, text] =
      builder.selectRowsQuery(tableId, joinNodes, std::nullopt, selectTableIds, SortBy::fromColumnsAsc(keyIds));
  auto rows = co_await db->select(text);
  auto byId = co_await columnsByIdIn(db, tables);
  std::set<Tsid> systemTables;
  for (Tsid t : tables) {
    auto table = co_await readTableRow(db, t);
    if (table && table->system && t != tableId) systemTables.insert(t);
  }
  co_return rowsWithoutTables(rows, byId, systemTables);
}

Future<bool> answer(std::shared_ptr<DatabaseExecutor> executor, std::string query, bool anyRowAnswers) {
  return executor->select<bool>([query, anyRowAnswers](Handle db) {
    return anyRowAnswers ? anyRow(db, query, {}) : firstValueNotZero(db, query);
  });
}

}  // namespace

Future<std::optional<DynamicTableRow>> DynamicDatabaseManager::selectRowByIndex(
    Tsid tableId, std::int64_t index, std::vector<JoinNode> joinNodes, std::optional<std::string> where,
    std::optional<std::vector<Tsid>> selectTableIds) {
  auto builder = builder_;
  return executor_->select<std::optional<DynamicTableRow>>([=](Handle db) {
    return rowByIndexIn(db, tableId, index, joinNodes, where, selectTableIds, builder);
  });
}

Future<std::vector<DynamicValue>> DynamicDatabaseManager::selectColumnValues(Tsid tableId, Tsid columnId,
                                                                             std::vector<JoinNode> joinNodes,
                                                                             std::optional<std::string> where) {
  auto builder = builder_;
  return executor_->select<std::vector<DynamicValue>>(
      [=](Handle db) { return columnValuesIn(db, tableId, columnId, joinNodes, where, builder); });
}

Future<std::vector<DynamicTableRow>> DynamicDatabaseManager::getRows(Tsid tableId, std::vector<JoinNode> joinNodes,
                                                                     std::optional<std::vector<Tsid>> selectTableIds) {
  auto builder = builder_;
  return executor_->select<std::vector<DynamicTableRow>>(
      [=](Handle db) { return getRowsIn(db, tableId, joinNodes, selectTableIds, builder); });
}

Future<bool> DynamicDatabaseManager::columnExists(Tsid tableId, Tsid columnId) {
  return answer(executor_, builder_.columnExistsQuery(tableId, columnId), true);
}
Future<bool> DynamicDatabaseManager::existsDataInColumn(Tsid tableId, Tsid columnId) {
  return answer(executor_, builder_.existsDataInColumnQuery(tableId, columnId), false);
}
Future<bool> DynamicDatabaseManager::existsNullValueInColumn(Tsid tableId, Tsid columnId) {
  return answer(executor_, builder_.existsNullValueInColumnQuery(tableId, columnId), false);
}
Future<bool> DynamicDatabaseManager::existsDuplicateValuesInColumn(Tsid tableId, Tsid columnId) {
  return answer(executor_, builder_.existsDuplicateValuesInColumnQuery(tableId, columnId), false);
}

}  // namespace veltra::persistence

namespace veltra::persistence {

namespace {

struct AddColumnWork {
  Tsid tableId;
  DynamicColumnProperty column;
  std::optional<DynamicForeignKeyMeta> foreignKeyMeta;
  std::optional<Tsid> foreignKeyId;
  bool isSchemaColumn;
  std::string query;
  std::shared_ptr<DynamicTableTriggers> triggers;
};

Future<std::pair<DynamicColumnProperty, std::optional<AddedForeignKey>>> addColumnIn(Handle db, AddColumnWork w) {
  std::string table = dynamicTableName(w.tableId);
  co_await w.triggers->unregisterLoggingTriggers(db, table);
  co_await db->customStatement(w.query);
  co_await w.triggers->registerLoggingTriggers(db, table);
  std::vector<DynamicColumnProperty> columns(1, w.column);
  if (w.isSchemaColumn) {
    const auto& c = w.column;
    SqlArgs args = sqlArgs(c.id.toLong(), c.tablePropertyId.toLong(),
                           std::string(EnumTraits<DynamicColumnType>::stored(c.columnType)),
                           std::int64_t{c.system ? 1 : 0}, std::int64_t{0}, std::int64_t{c.isNullable ? 1 : 0});
    args.push_back(c.multipleValues ? SqlValue(*c.multipleValues) : SqlValue(nullptr));
    args.push_back(static_cast<std::int64_t>(c.creationDate.time_since_epoch().count()));
    args.push_back(std::int64_t{0});
    args.push_back(std::string(EnumTraits<ColumnStatus>::stored(ColumnStatus::active)));
    co_await db->insert(
        "INSERT INTO dynamic_database__dynamic_columns (id, table_property_id, column_type, system, is_unique, "
        "is_nullable, multiple_values, creation_date, transient, column_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        std::move(args));
  } else {
    co_await insertColumns(db, columns);
  }
  std::optional<AddedForeignKey> foreignKey;
  if (w.foreignKeyMeta) {
    foreignKey = AddedForeignKey{*w.foreignKeyId, w.foreignKeyMeta->relationId, w.column.id,
                                 w.foreignKeyMeta->idColumnId};
    co_await db->insert(
        "INSERT INTO dynamic_database__dynamic_table_foreign_keys (id, relation_id, source_property_id, "
        "target_property_id) VALUES (?, ?, ?, ?)",
        sqlArgs(foreignKey->id.toLong(), foreignKey->relationId.toLong(), foreignKey->sourcePropertyId.toLong(),
                foreignKey->targetPropertyId.toLong()));
  }
  co_return std::make_pair(w.column, foreignKey);
}

std::function<Future<std::pair<DynamicColumnProperty, std::optional<AddedForeignKey>>>(Handle)> addColumnAction(
    AddColumnWork w) {
  return [w](Handle db) { return addColumnIn(db, w); };
}

Future<DynamicColumnProperty> readColumn(Handle db, Tsid columnId) {
  auto found = co_await db->select("SELECT * FROM dynamic_column_properties WHERE id = ?", sqlArgs(columnId.toLong()));
  if (found.empty()) throw std::invalid_argument("The column doesn't exist: " + columnId.toDecimal());
  co_return DynamicColumnProperty::fromDatabase(toRow(found.rows[0]));
}

struct UpdateColumnWork {
  Tsid columnId;
  bool rebuild;
  UpdateColumnOptions options;
  std::shared_ptr<DynamicTableTriggers> triggers;
  DynamicDatabaseQueriesBuilder builder;
};

// The SQL default that the empty cells of a required column take in a copy; nothing for list-holding columns,
// whose empty list has no plain SQL form.
std::optional<std::string> copyDefault(const DynamicColumnProperty& column) {
  if (column.multipleValues || hostSqlType(column.columnType) == HostSqlType::json) return std::nullopt;
  const std::string& text = defaultValue(column.columnType);
  // The declared default of text columns is an empty quoted name; in a SELECT it must be a string literal.
  if (text == "\"\"") return std::string("''");
  return text;
}

Future<void> writeColumnChanges(Handle db, DynamicColumnProperty column, UpdateColumnOptions o) {
  if (o.newName)
    co_await db->update("UPDATE dynamic_database__dynamic_table_properties SET name = ? WHERE id = ?",
                        sqlArgs(*o.newName, column.tablePropertyId.toLong()));
  std::vector<std::string> sets;
  SqlArgs args;
  if (o.newType) {
    sets.push_back("column_type = ?");
    args.push_back(std::string(EnumTraits<DynamicColumnType>::stored(*o.newType)));
  }
  if (o.isNullable) {
    sets.push_back("is_nullable = ?");
    args.push_back(std::int64_t{*o.isNullable ? 1 : 0});
  }
  if (o.isUnique) {
    sets.push_back("is_unique = ?");
    args.push_back(std::int64_t{*o.isUnique ? 1 : 0});
  }
  if (o.transient) {
    sets.push_back("transient = ?");
    args.push_back(std::int64_t{*o.transient ? 1 : 0});
  }
  if (o.columnStatus) {
    sets.push_back("column_status = ?");
    args.push_back(std::string(EnumTraits<ColumnStatus>::stored(*o.columnStatus)));
  }
  if (o.multipleValues) {
    sets.push_back("multiple_values = ?");
    args.push_back(*o.multipleValues ? SqlValue(**o.multipleValues) : SqlValue(nullptr));
  }
  if (sets.empty()) co_return;
  std::string set;
  for (std::size_t i = 0; i < sets.size(); ++i) set += (i ? ", " : "") + sets[i];
  args.push_back(column.id.toLong());
  co_await db->update("UPDATE dynamic_database__dynamic_columns SET " + set + " WHERE id = ?", std::move(args));
}

Future<void> rebuildIn(Handle db, Tsid tableId, std::shared_ptr<DynamicTableTriggers> triggers,
                       DynamicDatabaseQueriesBuilder builder, bool withDefaults) {
  std::vector<Tsid> tables(1, tableId);
  auto columns = co_await readColumns(db, tables);
  std::vector<Tsid> keys;
  for (const auto& c : columns)
    if (c.name == "id") {
      keys.push_back(c.id);
      break;
    }
  if (keys.empty()) {
    auto junction = co_await db->select(
        "SELECT 1 FROM dynamic_database__dynamic_relations WHERE id = ? AND relation_type = ?",
        sqlArgs(tableId.toLong(), std::string(EnumTraits<RelationType>::stored(RelationType::manyToMany))));
    if (!junction.empty())
      for (const auto& c : columns) keys.push_back(c.id);
  }
  std::string table = dynamicTableName(tableId);
  co_await triggers->unregisterLoggingTriggers(db, table);
  auto fks = co_await db->select(
      "SELECT source_column_id, target_column_id, target_table_id FROM dynamic_columns_with_foreign_keys WHERE "
      "source_table_id = ? AND foreign_key_id IS NOT NULL AND COALESCE(transient, 0) = 0",
      sqlArgs(tableId.toLong()));
  std::map<Tsid, DynamicForeignKeyTarget> foreignKeys;
  for (const auto& r : fks.rows)
    foreignKeys[Tsid(*r.integer("source_column_id"))] =
        DynamicForeignKeyTarget{Tsid(*r.integer("target_column_id")), Tsid(*r.integer("target_table_id"))};
  std::map<Tsid, std::string> defaults;
  if (withDefaults) {
    for (const auto& c : columns) {
      bool isKey = std::find(keys.begin(), keys.end(), c.id) != keys.end();
      if (c.isNullable || isKey || foreignKeys.count(c.id)) continue;
      if (auto d = copyDefault(c)) defaults.emplace(c.id, *d);
    }
  }
  co_await db->customStatement(builder.createTableQuery(columns, withDefaults, foreignKeys, keys, std::string("new")));
  co_await db->customStatement(builder.moveRowsQuery(columns, "new", tableId, defaults));
  co_await db->customStatement(builder.deleteTableQuery(tableId));
  co_await db->customStatement(builder.renameRealTableNameQuery(table + "_new", table));
  co_await triggers->registerLoggingTriggers(db, table);
}

Future<DynamicColumnProperty> updateColumnIn(Handle db, UpdateColumnWork w) {
  auto column = co_await readColumn(db, w.columnId);
  const auto& o = w.options;
  bool structural = o.isNullable || o.isUnique || o.newType || o.multipleValues || w.rebuild;
  co_await writeColumnChanges(db, column, o);
  if (structural) co_await rebuildIn(db, column.tableId, w.triggers, w.builder, o.enforceDefaults);
  co_return co_await readColumn(db, w.columnId);
}

std::function<Future<DynamicColumnProperty>(Handle)> updateColumnAction(UpdateColumnWork w) {
  return [w](Handle db) { return updateColumnIn(db, w); };
}

Future<void> deleteColumnIn(Handle db, Tsid tableId, Tsid columnId, std::shared_ptr<DynamicTableTriggers> triggers,
                            DynamicDatabaseQueriesBuilder builder) {
  auto column = co_await readColumn(db, columnId);
  if (column.isUnique) {
    UpdateColumnOptions notUnique;
    notUnique.isUnique = false;
    // A named argument: a braced temporary inside co_await is destroyed twice by this compiler.
    UpdateColumnWork work{columnId, true, notUnique, triggers, builder};
    co_await updateColumnIn(db, std::move(work));
  }
  std::string table = dynamicTableName(tableId);
  co_await triggers->unregisterLoggingTriggers(db, table);
  co_await db->customStatement(builder.deleteColumnQuery(tableId, columnId));
  co_await triggers->registerLoggingTriggers(db, table);
  co_await db->remove("DELETE FROM dynamic_database__dynamic_references_mapping WHERE column_id = ?",
                      sqlArgs(columnId.toLong()));
  co_await db->remove("DELETE FROM dynamic_database__dynamic_columns WHERE id = ?", sqlArgs(columnId.toLong()));
  co_await db->remove("DELETE FROM dynamic_database__dynamic_table_properties WHERE id = ?",
                      sqlArgs(column.tablePropertyId.toLong()));
}

}  // namespace

Future<std::pair<DynamicColumnProperty, std::optional<AddedForeignKey>>> DynamicDatabaseManager::addColumn(
    Tsid tableId, std::optional<DynamicColumnType> type, bool isNullable, AddColumnOptions o) {
  if (o.name) checkUserDefinedName(*o.name);
  auto self = shared_from_this();
  Tsid id = o.id ? *o.id : co_await ids_(std::nullopt);
  std::string name = o.name ? *o.name : id.toDecimal();
  Tsid propertyId;
  if (o.tablePropertyId) {
    propertyId = *o.tablePropertyId;
  } else {
    IdentityValues identity = propertyIdentity(name, tableId);
    propertyId = co_await ids_(std::move(identity));
  }
  std::optional<Tsid> foreignKeyId;
  if (o.foreignKeyMeta) foreignKeyId = co_await ids_(std::nullopt);
  DynamicColumnProperty column(ColumnStatus::active, type.value_or(DynamicColumnType::text),
                               o.creationDate.value_or(core::currentDateTime()), id, isNullable, false, name,
                               o.system.value_or(false), tableId, propertyId, o.multipleValues, false);
  std::optional<std::pair<Tsid, Tsid>> reference;
  if (o.foreignKeyMeta) reference = std::make_pair(o.foreignKeyMeta->tableId, o.foreignKeyMeta->idColumnId);
  std::string query = builder_.addColumnQuery(tableId, column, reference);
  auto action = addColumnAction(
      AddColumnWork{tableId, column, o.foreignKeyMeta, foreignKeyId, o.isSchemaColumn, query, triggers_});
  co_return co_await executor_->transaction<std::pair<DynamicColumnProperty, std::optional<AddedForeignKey>>>(
      std::move(action));
}

Future<DynamicColumnProperty> DynamicDatabaseManager::updateColumn(Tsid columnId, bool rebuild,
                                                                   UpdateColumnOptions options) {
  if (options.newName) {
    if (auto refused = refusedName<DynamicColumnProperty>(*options.newName); refused.valid()) return refused;
  }
  return executor_->transaction<DynamicColumnProperty>(
      updateColumnAction(UpdateColumnWork{columnId, rebuild, options, triggers_, builder_}));
}

Future<void> DynamicDatabaseManager::deleteColumn(Tsid tableId, Tsid columnId) {
  auto triggers = triggers_;
  auto builder = builder_;
  return executor_->transaction<bool>([=](Handle db) {
    return deleteColumnIn(db, tableId, columnId, triggers, builder).then([] { return true; });
  }).then([](bool) {});
}

}  // namespace veltra::persistence

namespace veltra::persistence {

// ---- Change-log triggers of user-defined tables -------------------------------------------------------------

namespace {

const std::vector<std::string>& triggerKinds() {
  static const std::vector<std::string> kinds = {"insert", "update", "delete"};
  return kinds;
}

}  // namespace

Future<void> DatabaseTableTriggers::registerLoggingTriggers(std::shared_ptr<DatabaseHandle> db, std::string table) {
  checkedSqlName(table);
  auto rows = co_await db->select("SELECT name, type, pk FROM pragma_table_info(?)", sqlArgs(table));
  std::vector<Database::TableColumn> columns;
  for (const auto& r : rows.rows) {
    Database::TableColumn c{r.text("name").value_or(""), r.text("type").value_or(""), r.integer("pk").value_or(0) > 0};
    // Column names enter the trigger text unquoted.
    checkedSqlName(c.name);
    columns.push_back(std::move(c));
  }
  if (columns.empty()) throw SqlError("no such table: " + table);
  const auto& kinds = triggerKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    std::string statement = Database::generateTriggerQuery(table, kinds[i], columns);
    co_await db->customStatement(std::move(statement));
  }
}

Future<void> DatabaseTableTriggers::unregisterLoggingTriggers(std::shared_ptr<DatabaseHandle> db, std::string table) {
  checkedSqlName(table);
  const auto& kinds = triggerKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    std::string statement = "DROP TRIGGER IF EXISTS '" + table + "_track_" + kinds[i] + "';";
    co_await db->customStatement(std::move(statement));
  }
}

// ---- Read-only guard of caller-composed statements ----------------------------------------------------------

void checkReadOnlySelect(const std::string& sql) {
  auto refuse = [&](const std::string& why) { throw DynamicArgumentError("sql", why, sql); };
  std::vector<std::string> words;
  bool ended = false;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      if (ended) refuse("Only one statement can be run");
      char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == close) {
          if (close != ']' && j + 1 < n && sql[j + 1] == close) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      if (j >= n) refuse("Unterminated quoted text");
      i = j + 1;
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      auto end = sql.find("*/", i + 2);
      if (end == std::string::npos) refuse("Unterminated comment");
      i = end + 2;
      continue;
    }
    if (c == ';') {
      ended = true;
      ++i;
      continue;
    }
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '_') {
      if (ended) refuse("Only one statement can be run");
      std::string word;
      while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i])));
        ++i;
      }
      words.push_back(std::move(word));
      continue;
    }
    if (ended && !std::isspace(u)) refuse("Only one statement can be run");
    ++i;
  }
  if (words.empty() || (words[0] != "select" && words[0] != "with")) refuse("Only a SELECT statement can be run");
  static const std::set<std::string> writes = {"insert", "update", "delete",  "drop",     "alter",   "create",
                                               "attach", "detach", "pragma",  "vacuum",   "reindex", "begin",
                                               "commit", "rollback", "savepoint", "release", "analyze"};
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (writes.count(words[k])) refuse("Only a SELECT statement can be run");
    // REPLACE is also a text function; only REPLACE INTO writes.
    if (words[k] == "replace" && k + 1 < words.size() && words[k + 1] == "into")
      refuse("Only a SELECT statement can be run");
  }
}

// ---- Metadata lookups --------------------------------------------------------------------------------------

namespace {

Future<std::vector<DynamicTable>> readTables(Handle db, std::string where, SqlArgs args) {
  std::string query = "SELECT * FROM dynamic_database__dynamic_tables" + where;
  auto rows = co_await db->select(std::move(query), std::move(args));
  std::vector<DynamicTable> out;
  for (const auto& r : rows.rows) out.push_back(readTable(r));
  co_return out;
}

Future<std::vector<DynamicTable>> readTablesByIds(Handle db, std::vector<Tsid> tableIds) {
  if (tableIds.empty()) co_return std::vector<DynamicTable>{};
  std::string where = " WHERE id IN (" + placeholders(tableIds.size()) + ")";
  co_return co_await readTables(db, std::move(where), idArgs(tableIds));
}

Future<std::vector<DynamicRelationProperty>> readRelations(Handle db, std::string where, SqlArgs args) {
  return readModels<DynamicRelationProperty>(db, "dynamic_relation_properties", std::move(where), std::move(args));
}

Future<DynamicRelationProperty> readRelation(Handle db, Tsid relationId) {
  std::string where = " WHERE id = ? LIMIT 1";
  auto found = co_await readRelations(db, std::move(where), sqlArgs(relationId.toLong()));
  if (found.empty()) throw std::invalid_argument("The relation doesn't exist: " + relationId.toDecimal());
  co_return found.front();
}

Future<std::vector<DynamicTableForeignKey>> readForeignKeys(Handle db, std::vector<Tsid> relationIds) {
  std::string query = "SELECT * FROM dynamic_database__dynamic_table_foreign_keys WHERE relation_id IN (" +
                      placeholders(relationIds.size()) + ")";
  auto rows = co_await db->select(std::move(query), idArgs(relationIds));
  DynamicTableForeignKeysTable table;
  std::vector<DynamicTableForeignKey> out;
  for (const auto& r : rows.rows) out.push_back(table.map(toRow(r)));
  co_return out;
}

Future<std::map<Tsid, std::string>> readColumnNames(Handle db, std::vector<Tsid> tableIds,
                                                    DynamicDatabaseQueriesBuilder builder) {
  std::map<Tsid, std::string> out;
  if (tableIds.empty()) co_return out;
  auto rows = co_await db->select(builder.columnsNamesQuery(tableIds.size()), idArgs(tableIds));
  for (const auto& r : rows.rows) {
    auto id = r.integer("id");
    auto name = r.text("name");
    if (id && name) out.emplace(Tsid(*id), *name);
  }
  co_return out;
}

Future<bool> primaryKeyColumnIn(Handle db, DynamicColumnProperty column) {
  auto table = co_await readTableRow(db, column.tableId);
  if (!table) throw std::invalid_argument("The table doesn't exist: " + column.tableId.toDecimal());
  if (!table->system) co_return false;
  // A junction table carries the identifier of its relation; all its columns form the key.
  auto relation = co_await db->select("SELECT 1 FROM dynamic_database__dynamic_relations WHERE id = ? LIMIT 1",
                                      sqlArgs(column.tableId.toLong()));
  co_return !relation.empty();
}

Future<bool> renamePropertyIn(Handle db, Tsid propertyId, std::string name) {
  co_await db->update("UPDATE dynamic_database__dynamic_table_properties SET name = ? WHERE id = ?",
                      sqlArgs(name, propertyId.toLong()));
  co_return true;
}

Future<std::int64_t> maxElementsIn(Handle db, std::string query) {
  auto rows = co_await db->select(std::move(query));
  const SqlValue* v = rows.empty() || rows.rows[0].values.empty() ? nullptr : &rows.rows[0].values[0];
  if (!v || !std::holds_alternative<std::int64_t>(*v)) throw std::logic_error("The column holds no value");
  co_return std::get<std::int64_t>(*v);
}

// ---- Selects composed outside ---------------------------------------------------------------------------

// Outside selects running at once in the process: one fewer than the readers of a database, so that a slow one
// never holds up every other read.
class OutsideSelectGate {
 public:
  class Permit {
   public:
    explicit Permit(OutsideSelectGate& gate) : gate_(gate) {}
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit() { gate_.release(); }

   private:
    OutsideSelectGate& gate_;
  };
  using PermitPtr = std::shared_ptr<Permit>;

  static OutsideSelectGate& instance() {
    static OutsideSelectGate gate(std::max(1, kReaderWorkers - 1));
    return gate;
  }

  // Completes on the calling loop once a select may run; the permit lets the next one in when it is dropped.
  Future<PermitPtr> enter() {
    std::lock_guard lock(mutex_);
    if (free_ > 0) {
      --free_;
      return Future<PermitPtr>::value(std::make_shared<Permit>(*this));
    }
    platform::async::Completer<PermitPtr> waiter;
    waiting_.push_back({platform::async::Loop::current().ref(), waiter});
    return waiter.future();
  }

 private:
  struct Waiter {
    platform::async::LoopRef loop;
    platform::async::Completer<PermitPtr> completer;
  };

  explicit OutsideSelectGate(int slots) : free_(slots) {}

  void release() {
    Waiter next;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        ++free_;
        return;
      }
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // The slot passes to the next waiter; should its loop be gone, the dropped task drops the permit, which
    // passes the slot on again.
    auto permit = std::make_shared<Permit>(*this);
    next.loop.post([completer = next.completer, permit]() mutable { completer.complete(std::move(permit)); });
  }

  std::mutex mutex_;
  int free_;
  std::deque<Waiter> waiting_;
};

struct OutsideSelectGuard {
  std::chrono::steady_clock::time_point deadline;
  // The engine names a view it reads as well as the tables behind it; the tables decide.
  const std::set<std::string>& views;
  bool timedOut = false;
  std::string refused;  // what the authorizer refused
};

bool isUserTableName(std::string_view name) {
  constexpr std::string_view prefix = "dynamic_database__dynamic_";
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Reads of user-defined tables (a view's reads are those of its tables) and the JSON table functions their list
// columns need; nothing of the schema, the metadata or the session tables, and no statement but the select.
int authorizeOutsideSelect(void* context, int action, const char* first, const char* second, const char*,
                           const char*) {
  auto* guard = static_cast<OutsideSelectGuard*>(context);
  auto refuse = [&](std::string what) {
    if (guard->refused.empty()) guard->refused = std::move(what);
    return SQLITE_DENY;
  };
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ: {
      std::string_view table = first ? first : "";
      static constexpr std::array<std::string_view, 4> jsonTables = {"json_each", "json_tree", "jsonb_each",
                                                                     "jsonb_tree"};
      if (isUserTableName(table) || std::find(jsonTables.begin(), jsonTables.end(), table) != jsonTables.end() ||
          guard->views.count(std::string(table))) {
        return SQLITE_OK;
      }
      return refuse("table " + std::string(table));
    }
    case SQLITE_FUNCTION: {
      std::string_view name = second ? second : "";
      std::string lowerName(name);
      for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lowerName == "load_extension" || lowerName.rfind("sqlcipher", 0) == 0 || lowerName == "fts3_tokenizer") {
        return refuse("function " + std::string(name));
      }
      return SQLITE_OK;
    }
    default:
      return refuse("an operation other than reading");
  }
}

int stopPastDeadline(void* context) {
  auto* guard = static_cast<OutsideSelectGuard*>(context);
  if (std::chrono::steady_clock::now() < guard->deadline) return 0;
  guard->timedOut = true;
  return 1;
}


// What one outside select may return: no value longer than this (the engine stops the statement that would make
// one), and no more rows. The rows are mapped as the engine steps them and held once; both bound their memory.
constexpr int kMaxOutsideValueBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxOutsideRows = 100000;
constexpr std::size_t kMaxOutsideAnswerBytes = 64 * 1024 * 1024;

// Result columns are named after the column they read, whatever alias the text gave them, so a value of one
// table can never come back labelled as another's column. An expression keeps its name unless that name is
// a bare column's: it does not read that column. Read from the running statement, so they always match its cells.
std::shared_ptr<const std::vector<std::string>> originNames(const platform::sql::Connection::Cells& cells) {
  auto names = std::make_shared<std::vector<std::string>>();
  names->reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const char* origin = cells.originName(i);
    const char* declared = cells.declaredName(i);
    std::string name = declared ? declared : "";
    if (origin) {
      name = origin;
    } else if (auto id = HostSqlTypesMapper::extractColumnIdFromName(name); id && name == "column_" + id->toDecimal()) {
      name = "expression " + std::to_string(i);
    }
    names->push_back(std::move(name));
  }
  return names;
}

// What a connection keeps for outside selects. The authorizer stays installed once set, and lets everything pass
// while no outside select runs: setting or removing it makes the engine prepare every kept statement of the
// connection again, the outside select's own included. A kept outside statement was authorized when it was
// prepared, and is prepared again (authorized again) whenever the schema changed. The views' names are read again
// only once the schema changed: reading the schema table for every select cost more than most selects.
class OutsideSelectState {
 public:
  static OutsideSelectState& of(platform::sql::Connection& connection) {
    sqlite3* db = connection.handle();
    auto* kept = static_cast<OutsideSelectState*>(sqlite3_get_clientdata(db, kKey));
    if (!kept) {
      kept = new OutsideSelectState;
      if (sqlite3_set_clientdata(db, kKey, kept, [](void* p) { delete static_cast<OutsideSelectState*>(p); }) !=
          SQLITE_OK) {
        delete kept;
        throw SqlError("The connection could not keep its outside select state");
      }
      sqlite3_set_authorizer(db, &authorizeWhileGuarded, kept);
    }
    return *kept;
  }

  const std::set<std::string>& views(platform::sql::Connection& connection) {
    const std::int64_t version = connection.select("PRAGMA schema_version").front().readInt("schema_version");
    if (!read_ || version_ != version) {
      views_.clear();
      for (const auto& row : connection.select("SELECT name FROM sqlite_schema WHERE type = 'view'")) {
        views_.insert(row.readString("name"));
      }
      version_ = version;
      read_ = true;
    }
    return views_;
  }

  OutsideSelectGuard* active = nullptr;

 private:
  static int authorizeWhileGuarded(void* context, int action, const char* first, const char* second,
                                   const char* database, const char* inner) {
    auto* state = static_cast<OutsideSelectState*>(context);
    if (!state->active) return SQLITE_OK;
    return authorizeOutsideSelect(state->active, action, first, second, database, inner);
  }

  static constexpr const char* kKey = "veltra.outside_select";
  std::set<std::string> views_;
  std::int64_t version_ = 0;
  bool read_ = false;
};

// Opens the texts of outside selects, so that their kept statements are apart from every other text. The token
// differs in every run: no text of ours can be kept under it without the authorizer.
const std::string& outsideStatementMark() {
  static const std::string mark = [] {
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) token += std::to_string(random());
    return "/* outside select " + token + " */ ";
  }();
  return mark;
}

struct OutsideRows {
  std::vector<DynamicTableRow> rows;
  std::chrono::steady_clock::time_point deadline;
};

[[noreturn]] void outOfTime(const std::string& sql, std::chrono::milliseconds budget) {
  throw DynamicArgumentError(
      "sql", "The query ran longer than its time budget of " + std::to_string(budget.count()) + " ms and was stopped",
      sql);
}

struct TooManyOutsideRows {};
struct TooLargeOutsideAnswer {};
struct OutsideOutOfTime {};

// Runs on the database worker: the statement under the authorizer's guard, the length limit and the time budget,
// all lifted afterwards. The budget counts from here to the end of the call, the rows' mapping included. Each row
// is mapped by the tables' columns straight from the engine's cells, without the values of the hidden tables: no
// result of SQL values is built and mapped again after.
OutsideRows guardedSelect(platform::sql::Connection& connection, const std::string& sql, const SqlArgs& args,
                          std::chrono::milliseconds budget, const DynamicColumnsById& byId,
                          const std::set<Tsid>& hidden) {
  sqlite3* db = connection.handle();
  if (!db) throw SqlError("The database connection is closed");
  auto& state = OutsideSelectState::of(connection);
  OutsideSelectGuard guard{std::chrono::steady_clock::now() + budget, state.views(connection), false, {}};
  struct Restore {
    sqlite3* db;
    OutsideSelectState& state;
    int length;
    ~Restore() {
      sqlite3_progress_handler(db, 0, nullptr, nullptr);
      state.active = nullptr;
      sqlite3_limit(db, SQLITE_LIMIT_LENGTH, length);
    }
  } restore{db, state, sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxOutsideValueBytes)};
  state.active = &guard;
  sqlite3_progress_handler(db, 1000, &stopPastDeadline, &guard);
  OutsideRows out{{}, guard.deadline};
  std::size_t bytes = 0;
  try {
    const std::string marked = outsideStatementMark() + sql;
    std::shared_ptr<const std::vector<std::string>> names;
    DynamicRowMapper mapper(byId);
    connection.each(marked, toSqlArgs(args), [&](const platform::sql::Connection::Cells& cells) {
      if (!names) names = originNames(cells);
      if (out.rows.size() >= kMaxOutsideRows) throw TooManyOutsideRows{};
      if (std::chrono::steady_clock::now() >= guard.deadline) throw OutsideOutOfTime{};
      for (std::size_t i = 0; i < cells.size(); ++i) bytes += sizeof(SqlValue) + cells.bytes(i);
      if (bytes > kMaxOutsideAnswerBytes) throw TooLargeOutsideAnswer{};
      auto& row = out.rows.emplace_back(mapper.map(cells, *names));
      for (Tsid t : hidden) row.values.erase(t);
    });
  } catch (const TooManyOutsideRows&) {
    throw DynamicArgumentError("sql", "The query returned more than " + std::to_string(kMaxOutsideRows) +
                                          " rows and was stopped", sql);
  } catch (const TooLargeOutsideAnswer&) {
    throw DynamicArgumentError("sql", "The query's answer is larger than " + std::to_string(kMaxOutsideAnswerBytes) +
                                          " bytes and was stopped", sql);
  } catch (const OutsideOutOfTime&) {
    outOfTime(sql, budget);
  } catch (const platform::sql::SqlError& e) {
    if (guard.timedOut) outOfTime(sql, budget);
    if (!guard.refused.empty()) {
      throw DynamicArgumentError(
          "sql", "The query may read only user-defined tables and views over them, not " + guard.refused, sql);
    }
    if ((e.code() & 0xff) == SQLITE_TOOBIG) {
      throw DynamicArgumentError("sql", "The query made a value larger than " + std::to_string(kMaxOutsideValueBytes) +
                                            " bytes and was stopped", sql);
    }
    throw;
  }
  return out;
}

// The rows mapped by the tables' columns, without the values of the system tables among them.
Future<std::vector<DynamicTableRow>> customRowsIn(Handle db, std::string sql, std::vector<Tsid> tableIds,
                                                  SqlArgs variables, std::chrono::milliseconds budget) {
  // The tables' columns first, so that the rows are mapped on the worker as they are read.
  auto columns = co_await readColumns(db, tableIds);
  auto byId = std::make_shared<DynamicColumnsById>();
  for (auto& c : columns) byId->emplace(c.id, std::move(c));
  auto tables = co_await readTablesByIds(db, tableIds);
  auto systemTables = std::make_shared<std::set<Tsid>>();
  for (const auto& t : tables)
    if (t.system) systemTables->insert(t.id);
  auto permit = co_await OutsideSelectGate::instance().enter();
  std::function<OutsideRows(const std::shared_ptr<platform::sql::QueryExecutor>&)> job =
      [sql, variables, budget, byId, systemTables](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
        return guardedSelect(*q->connection(), sql, variables, budget, *byId, *systemTables);
      };
  OutsideRows answer = co_await db->read<OutsideRows>(std::move(job));
  permit.reset();
  if (std::chrono::steady_clock::now() >= answer.deadline) outOfTime(sql, budget);
  co_return std::move(answer.rows);
}

}  // namespace

Future<std::vector<DynamicTable>> DynamicDatabaseManager::getTables(std::vector<Tsid> tableIds) {
  return executor_->select<std::vector<DynamicTable>>([tableIds](Handle db) { return readTablesByIds(db, tableIds); });
}

Future<std::vector<DynamicTable>> DynamicDatabaseManager::getAllTables() {
  return executor_->select<std::vector<DynamicTable>>([](Handle db) { return readTables(db, "", {}); });
}

Future<std::vector<DynamicTable>> DynamicDatabaseManager::getNonSystemTables(bool activeOnly) {
  return executor_->select<std::vector<DynamicTable>>([activeOnly](Handle db) {
    if (activeOnly) return readTables(db, " WHERE system = 0 AND status = ?", sqlArgs(std::string("ACTIVE")));
    return readTables(db, " WHERE system = 0", {});
  });
}

Future<std::vector<DynamicColumnProperty>> DynamicDatabaseManager::getColumnsByColumnIds(std::vector<Tsid> columnIds) {
  if (columnIds.empty()) return Future<std::vector<DynamicColumnProperty>>::value({});
  return executor_->select<std::vector<DynamicColumnProperty>>([columnIds](Handle db) {
    return readColumnsWhere(db, " WHERE id IN (" + placeholders(columnIds.size()) + ")", idArgs(columnIds));
  });
}

Future<std::optional<DynamicColumnProperty>> DynamicDatabaseManager::getColumn(Tsid columnId) {
  auto self = shared_from_this();
  std::vector<Tsid> ids(1, columnId);
  auto columns = co_await self->getColumnsByColumnIds(std::move(ids));
  if (columns.empty()) co_return std::nullopt;
  co_return columns.front();
}

Future<std::map<Tsid, std::string>> DynamicDatabaseManager::getColumnsNamesFromSelect(std::vector<Tsid> tableIds) {
  auto builder = builder_;
  return executor_->select<std::map<Tsid, std::string>>(
      [tableIds, builder](Handle db) { return readColumnNames(db, tableIds, builder); });
}

Future<std::vector<DynamicRelationProperty>> DynamicDatabaseManager::getRelations(bool activeOnly) {
  return executor_->select<std::vector<DynamicRelationProperty>>([activeOnly](Handle db) {
    if (!activeOnly) return readRelations(db, "", {});
    return readRelations(db, " WHERE status = ?",
                         sqlArgs(std::string(EnumTraits<ColumnStatus>::stored(ColumnStatus::active))));
  });
}

Future<DynamicRelationProperty> DynamicDatabaseManager::getRelation(Tsid relationId) {
  return executor_->select<DynamicRelationProperty>([relationId](Handle db) { return readRelation(db, relationId); });
}

Future<std::vector<DynamicRelationProperty>> DynamicDatabaseManager::getTableRelations(Tsid tableId) {
  return executor_->select<std::vector<DynamicRelationProperty>>([tableId](Handle db) {
    return readRelations(db, " WHERE source_table_id = ? OR target_table_id = ?",
                         sqlArgs(tableId.toLong(), tableId.toLong()));
  });
}

Future<std::vector<DynamicTableForeignKey>> DynamicDatabaseManager::getForeignKeysByRelationIds(
    std::vector<Tsid> relationIds) {
  if (relationIds.empty()) return Future<std::vector<DynamicTableForeignKey>>::value({});
  return executor_->select<std::vector<DynamicTableForeignKey>>(
      [relationIds](Handle db) { return readForeignKeys(db, relationIds); });
}

Future<std::vector<DynamicTableRow>> DynamicDatabaseManager::customSelectRows(std::string sql,
                                                                              std::vector<Tsid> tableIds,
                                                                              SqlArgs variables) {
  try {
    checkReadOnlySelect(sql);
  } catch (...) {
    return Future<std::vector<DynamicTableRow>>::error(std::current_exception());
  }
  auto budget = customSelectBudget_;
  return executor_->select<std::vector<DynamicTableRow>>([sql, tableIds, variables, budget](Handle db) {
    return customRowsIn(db, sql, tableIds, variables, budget);
  });
}

Future<bool> DynamicDatabaseManager::columnExistsByName(Tsid tableId, std::string name) {
  return executor_->select<bool>([tableId, name](Handle db) {
    return anyRow(db, "SELECT 1 FROM dynamic_column_properties WHERE table_id = ? AND name = ? LIMIT 1",
                  sqlArgs(tableId.toLong(), name));
  });
}

Future<bool> DynamicDatabaseManager::shouldBePrimaryKeyColumn(DynamicColumnProperty column) {
  if (column.system && column.name == "id") return Future<bool>::value(true);
  return executor_->select<bool>([column](Handle db) { return primaryKeyColumnIn(db, column); });
}

Future<void> DynamicDatabaseManager::updateProperty(Tsid propertyId, std::string name) {
  if (auto refused = refusedName<void>(name); refused.valid()) return refused;
  // A write: it takes the transaction path, so that its change is committed and stamped like any other.
  return executor_->transaction<bool>([propertyId, name](Handle db) {
    return renamePropertyIn(db, propertyId, name);
  }).then([](bool) {});
}

Future<std::int64_t> DynamicDatabaseManager::getMaxMultipleValueElements(Tsid tableId, Tsid columnId) {
  std::string q = builder_.getMaxMultipleValueElementsQuery(tableId, columnId);
  return executor_->select<std::int64_t>([q](Handle db) { return maxElementsIn(db, q); });
}

// ---- Joined writes -----------------------------------------------------------------------------------------

namespace {

std::string describeValues(const DynamicColumnValues& values) {
  std::string out = "{";
  for (const auto& [id, v] : values) out += (out.size() > 1 ? ", " : "") + id.toDecimal() + ": " + describe(v);
  return out + "}";
}

std::string describeRow(const DynamicTableRow& row) {
  std::string out = "{";
  for (const auto& [id, values] : row.values)
    out += (out.size() > 1 ? ", " : "") + id.toDecimal() + ": " + describeValues(values);
  return out + "}";
}

std::vector<Tsid> walk(const JoinDependencyTree& tree, TreeTraversalMode mode) {
  std::vector<Tsid> out;
  for (const auto& item : tree.treeTraversal(mode)) out.push_back(item.node->data);
  return out;
}

std::set<Tsid> joinColumnsOf(const JoinMetadata& joins) {
  std::set<Tsid> out;
  for (const auto& top : joins.nodes)
    for (const auto& node : top.getAllNodes()) out.insert(node.sourceProperty);
  return out;
}

// The "id" column of each table that has one.
Future<std::map<Tsid, Tsid>> idColumnsIn(Handle db, std::vector<Tsid> tables) {
  auto columns = co_await readColumns(db, tables);
  std::map<Tsid, Tsid> out;
  for (const auto& c : columns)
    if (c.system && c.name == "id") out.emplace(c.tableId, c.id);
  co_return out;
}

// The table of a write without joins: the only participant, or the only table of the row.
Tsid singleTable(const DynamicTableRow& row, const JoinMetadata& joins, const std::string& argument) {
  if (joins.participantTablesIds.size() == 1) return joins.participantTablesIds.front();
  if (row.values.size() == 1) return row.values.begin()->first;
  throw DynamicArgumentError(argument, "Missing row data", describeRow(row));
}

struct JoinedInsert {
  DynamicTableRow row;
  std::vector<Tsid> order;  // referenced tables before the tables that reference them, the root last
  std::set<Tsid> joinColumns;  // the foreign-key columns that the joins follow
  IdSource ids;
  DynamicDatabaseQueriesBuilder builder;
};

Future<DynamicTableRow> joinedInsertIn(Handle db, JoinedInsert w) {
  std::set<Tsid> walked(w.order.begin(), w.order.end());
  for (const auto& [t, values] : w.row.values)
    if (!walked.count(t)) throw DynamicArgumentError("row", "The table is not one of the joined tables", t.toDecimal());
  auto idColumns = co_await idColumnsIn(db, w.order);
  std::string foreignKeysQuery =
      "SELECT source_column_id, source_table_id, target_table_id FROM dynamic_columns_with_foreign_keys WHERE "
      "foreign_key_id IS NOT NULL AND source_table_id IN (" + placeholders(w.order.size()) + ")";
  auto foreignKeys = co_await db->select(std::move(foreignKeysQuery), idArgs(w.order));
  std::map<Tsid, Tsid> existing;
  DynamicTableValues inserted;
  for (std::size_t i = 0; i < w.order.size(); ++i) {
    Tsid t = w.order[i];
    bool isRoot = i + 1 == w.order.size();
    auto given = w.row.values.find(t);
    DynamicColumnValues values;
    if (given != w.row.values.end()) values = given->second;
    auto idColumn = idColumns.find(t);
    if (values.size() == 1 && idColumn != idColumns.end() && values.begin()->first == idColumn->second) {
      if (isRoot) throw DynamicFormatError("1-to-1 relations can't have multiple rows pointing to the same");
      const DynamicValue& id = values.begin()->second;
      if (!id.is<Tsid>()) throw DynamicArgumentError("row", "Missing row id", describeValues(values));
      existing[t] = id.get<Tsid>();
      continue;
    }
    bool anyForeignKey = false;
    for (const auto& fk : foreignKeys.rows) {
      auto source = fk.integer("source_table_id");
      auto target = fk.integer("target_table_id");
      auto column = fk.integer("source_column_id");
      // Only the references that the joins follow are filled; others stay as the row gives them.
      if (!source || !target || !column || Tsid(*source) != t || !walked.count(Tsid(*target)) ||
          !w.joinColumns.count(Tsid(*column)))
        continue;
      Tsid referenced(*target);
      std::optional<Tsid> rowId;
      if (auto e = existing.find(referenced); e != existing.end()) rowId = e->second;
      else if (auto r = inserted.find(referenced); r != inserted.end()) {
        auto idOf = idColumns.find(referenced);
        if (idOf != idColumns.end()) {
          auto v = r->second.find(idOf->second);
          if (v != r->second.end() && v->second.is<Tsid>()) rowId = v->second.get<Tsid>();
        }
      }
      if (!rowId)
        throw DynamicArgumentError("row", "The referenced row is neither given nor inserted", referenced.toDecimal());
      values[Tsid(*column)] = *rowId;
      anyForeignKey = true;
    }
    if (given == w.row.values.end() && !anyForeignKey)
      throw DynamicArgumentError("row", "Missing row data", t.toDecimal());
    OneTableInsert one{t, w.row.createdByArtifactCoordinateId, std::move(values), false, false, w.ids, w.builder};
    auto written = co_await insertOneIn(db, std::move(one));
    inserted[t] = written.values[t];
  }
  co_return DynamicTableRow(std::move(inserted), w.row.createdByArtifactCoordinateId);
}

std::function<Future<DynamicTableRow>(Handle)> joinedInsertAction(JoinedInsert w) {
  return [w](Handle db) { return joinedInsertIn(db, w); };
}

// One table's row, found by its "id" value: system values, foreign keys and deleted columns guarded.
Future<DynamicTableRow> updateOneIn(Handle db, Tsid tableId, DynamicColumnValues values,
                                    DynamicDatabaseQueriesBuilder builder) {
  std::vector<Tsid> tables(1, tableId);
  auto columns = co_await readColumns(db, tables);
  DynamicColumnsById byId;
  std::map<std::string, Tsid> systemByName;
  for (const auto& c : columns) {
    byId.emplace(c.id, c);
    if (c.system) systemByName.emplace(c.name, c.id);
  }
  auto foreignKeys = co_await db->select(
      "SELECT source_column_id FROM dynamic_columns_with_foreign_keys WHERE source_table_id = ? AND foreign_key_id "
      "IS NOT NULL",
      sqlArgs(tableId.toLong()));
  std::set<Tsid> notUpdatable;
  for (const auto& r : foreignKeys.rows)
    if (auto id = r.integer("source_column_id")) notUpdatable.insert(Tsid(*id));
  static const std::vector<std::string> systemValues = {"created_at", "updated_at",
                                                        "created_by_artifact_coordinate_id"};
  for (std::size_t i = 0; i < systemValues.size(); ++i)
    if (auto found = systemByName.find(systemValues[i]); found != systemByName.end())
      notUpdatable.insert(found->second);
  bool onlySystem = true;
  std::string keys;
  for (const auto& [id, v] : values) {
    keys += (keys.empty() ? "" : ", ") + id.toDecimal();
    if (!notUpdatable.count(id)) onlySystem = false;
  }
  if (onlySystem) throw DynamicArgumentError("objects", "The system columns can't be updated.", keys);
  auto idColumn = systemByName.find("id");
  auto updatedAt = systemByName.find("updated_at");
  if (idColumn == systemByName.end() || updatedAt == systemByName.end())
    throw std::logic_error("The table has no \"id\" and \"updated_at\" columns: " + tableId.toDecimal());

  auto keyColumns = co_await keyColumnsIn(db, tableId, builder.getPrimaryKeyQuery(tableId));
  std::vector<std::pair<Tsid, DynamicValue>> keyValues;
  bool anyKey = false;
  for (const auto& k : keyColumns) {
    auto found = values.find(k.id);
    DynamicValue v = found == values.end() ? DynamicValue{} : found->second;
    anyKey = anyKey || !v.isNull();
    keyValues.emplace_back(k.id, std::move(v));
  }
  // Deleted columns are never written: the stored value may come back unchanged, nothing else.
  auto remaining = values;
  if (anyKey) {
    std::string where = builder.buildPrimaryKeyWhereClause(keyValues);
    std::vector<JoinNode> noJoins;
    std::optional<std::vector<Tsid>> allTables;
    SqlArgs noVariables;
    auto stored = co_await selectRowsIn(db, tableId, where, noJoins, allTables, builder, noVariables);
    if (!stored.empty()) {
      for (const auto& c : columns) {
        if (c.columnStatus != ColumnStatus::deleted) continue;
        auto entry = remaining.find(c.id);
        if (entry == remaining.end()) continue;
        if (!(entry->second == stored.front().read(tableId, c.id))) throw InvalidColumnStatusException();
        remaining.erase(entry);
      }
    }
  }
  SqlArgs args;
  args.push_back(HostSqlTypesMapper::mapToSqlVariable(DynamicValue(core::currentDateTime())));
  std::vector<Tsid> setIds;
  for (const auto& [id, v] : remaining) {
    auto column = byId.find(id);
    if (column == byId.end())
      throw DynamicArgumentError("values", "The column doesn't belong to the table", id.toDecimal());
    validateDynamicValue(v, column->second);
    setIds.push_back(id);
    args.push_back(dynamicVariable(v));
  }
  auto rowIdEntry = values.find(idColumn->second);
  DynamicValue rowId = rowIdEntry == values.end() ? DynamicValue{} : rowIdEntry->second;
  args.push_back(HostSqlTypesMapper::mapToSqlVariable(rowId));
  auto rows = co_await db->select(builder.updateRowQuery(tableId, updatedAt->second, setIds, idColumn->second),
                                  std::move(args));
  if (rows.empty()) throw DynamicArgumentError("rowId", "The row doesn't exist", describe(rowId));
  co_return HostSqlTypesMapper::mapToDynamicTableRow(rows.rows[0], byId);
}

struct JoinedUpdate {
  DynamicTableRow row;
  JoinMetadata joins;
  DynamicDatabaseQueriesBuilder builder;
};

Future<DynamicTableRow> joinedUpdateIn(Handle db, JoinedUpdate w) {
  if (w.joins.nodes.empty()) {
    Tsid t = singleTable(w.row, w.joins, "row");
    auto found = w.row.values.find(t);
    if (found == w.row.values.end()) throw DynamicArgumentError("row", "Missing row data", describeRow(w.row));
    co_return co_await updateOneIn(db, t, found->second, w.builder);
  }
  std::vector<Tsid> tables = w.joins.participantTablesIds;
  for (const auto& [t, values] : w.row.values)
    if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
  auto idColumns = co_await idColumnsIn(db, tables);
  DynamicTableValues updated;
  for (const auto& [t, values] : w.row.values) {
    auto idColumn = idColumns.find(t);
    const DynamicValue* id = nullptr;
    if (idColumn != idColumns.end())
      if (auto v = values.find(idColumn->second); v != values.end()) id = &v->second;
    if (!id || !id->is<Tsid>()) throw DynamicArgumentError("row", "Missing row id", describeValues(values));
    auto stored = co_await updateOneIn(db, t, values, w.builder);
    updated[t] = stored.values[t];
  }
  co_return DynamicTableRow(std::move(updated));
}

std::function<Future<DynamicTableRow>(Handle)> joinedUpdateAction(JoinedUpdate w) {
  return [w](Handle db) { return joinedUpdateIn(db, w); };
}

struct JoinedDelete {
  DynamicTableRow row;
  std::vector<Tsid> order;  // the root first
  DynamicDatabaseQueriesBuilder builder;
};

Future<DynamicTableRow> joinedDeleteIn(Handle db, JoinedDelete w) {
  DynamicTableValues deleted;
  for (Tsid t : w.order) {
    auto found = w.row.values.find(t);
    if (found == w.row.values.end()) throw DynamicArgumentError("rowData", "Missing row data", t.toDecimal());
    auto stored = co_await deleteOneIn(db, t, found->second, w.builder);
    deleted[t] = stored.values[t];
  }
  co_return DynamicTableRow(std::move(deleted));
}

std::function<Future<DynamicTableRow>(Handle)> joinedDeleteAction(JoinedDelete w) {
  return [w](Handle db) { return joinedDeleteIn(db, w); };
}

}  // namespace

Future<DynamicTableRow> DynamicDatabaseManager::insertRow(DynamicTableRow row, JoinMetadata joins) {
  auto self = shared_from_this();
  if (joins.nodes.empty()) {
    if (row.values.size() != 1) throw DynamicArgumentError("row", "Missing row data", describeRow(row));
    Tsid t = row.values.begin()->first;
    DynamicColumnValues values = row.values.begin()->second;
    co_return co_await insertRowIntoOneTable(t, row.createdByArtifactCoordinateId, std::move(values), false);
  }
  std::vector<Tsid> order = walk(joins.buildDependenciesTree(), TreeTraversalMode::postOrder);
  std::set<Tsid> joinColumns = joinColumnsOf(joins);
  auto action = joinedInsertAction(JoinedInsert{std::move(row), std::move(order), std::move(joinColumns), ids_, builder_});
  co_return co_await executor_->transaction<DynamicTableRow>(std::move(action));
}

Future<DynamicTableRow> DynamicDatabaseManager::updateRow(DynamicTableRow row, JoinMetadata joins) {
  return executor_->transaction<DynamicTableRow>(joinedUpdateAction(JoinedUpdate{std::move(row), std::move(joins), builder_}));
}

Future<DynamicTableRow> DynamicDatabaseManager::deleteRow(DynamicTableRow row, JoinMetadata joins) {
  auto self = shared_from_this();
  if (joins.nodes.empty()) {
    Tsid t = singleTable(row, joins, "rowData");
    auto found = row.values.find(t);
    if (found == row.values.end()) throw DynamicArgumentError("rowData", "Missing row data", describeRow(row));
    DynamicColumnValues values = found->second;
    co_return co_await deleteRowFromOneTable(t, std::move(values));
  }
  std::vector<Tsid> order = walk(joins.buildDependenciesTree(), TreeTraversalMode::preOrder);
  auto action = joinedDeleteAction(JoinedDelete{std::move(row), std::move(order), builder_});
  co_return co_await executor_->transaction<DynamicTableRow>(std::move(action));
}

}  // namespace veltra::persistence
