#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/refused_resend.h"

#include <veltra/persistence/tables/schema.h>

#include <nlohmann/json.hpp>
#include <cctype>
#include <set>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/database/daos/dynamic_database/dynamic_database_dao.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/database_connection/joined_transaction.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/database/converters/tsid_converters.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"
#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"
#include "veltra/persistence/tables/dynamic_database__dynamic_tables.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/persistence/sync_controller/exceptions/missing_events_exception.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/table.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

using platform::async::Future;
namespace sql = platform::sql;

namespace {

enum class ChangeAction { upsert, remove };

// One change, checked and turned into statements on the loop; the worker only runs them.
struct ChangePlan {
  std::string table;
  ChangeAction action = ChangeAction::upsert;
  // Quoted column names with their placeholders ("?" or "jsonb(?)") and values.
  std::vector<std::string> keyColumns;
  sql::Args keyValues;
  std::vector<std::string> fieldColumns;
  std::vector<std::string> fieldPlaceholders;
  sql::Args fieldValues;
  // Unquoted names, checked against the physical table on the worker (user-defined tables).
  std::vector<std::string> namesToCheck;
  // The key's column names as the event gave them; they must be exactly the table's primary key.
  std::set<std::string> keyNames;
};

const std::set<std::string>& bookkeepingTables() { return Database::tablesWithoutChangeLog(); }

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

bool isSqlName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

sql::SqlValue plainValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return std::monostate{};
    case Json::value_t::boolean: return std::int64_t(value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) refuse("an integer beyond 64 bits");
      return static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::string: return value.get<std::string>();
    default: return value.dump();  // JSON held as text
  }
}

ChangeAction readAction(const Json& record) {
  auto it = record.find("action");
  if (it == record.end() || !it->is_string()) refuse("\"action\" must be \"UPSERT\" or \"DELETE\"");
  const auto& text = it->get_ref<const std::string&>();
  if (text == "UPSERT") return ChangeAction::upsert;
  if (text == "DELETE") return ChangeAction::remove;
  refuse("\"action\" must be \"UPSERT\" or \"DELETE\", not \"" + text + "\"");
}

const Json& requireObjectKey(const Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_object()) refuse(std::string("\"") + key + "\" must be an object");
  return *it;
}

// The record's primary key as identifiers (integers or decimal texts), for the notice.
std::map<std::string, Tsid> noticeKey(const Json& primaryKey) {
  std::map<std::string, Tsid> out;
  for (auto it = primaryKey.begin(); it != primaryKey.end(); ++it) out[it.key()] = TsidJsonConverter{}.fromJson(it.value());
  return out;
}

std::optional<std::vector<Tsid>> coordinateIds(const Json& record) {
  auto it = record.find("artifactCoordinateIds");
  if (it == record.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) refuse("\"artifactCoordinateIds\" must be a list");
  std::vector<Tsid> ids;
  for (const auto& v : *it) ids.push_back(TsidJsonConverter{}.fromJson(v));
  if (ids.empty()) return std::nullopt;
  return ids;
}

// A user-defined table's columns as its design describes them, whatever their status, by physical name.
using UserColumns = std::map<std::string, DynamicColumnProperty>;

// A received value as the SQL value the column reader takes: structured JSON as its text.
SqlValue receivedSqlValue(const Json& value) {
  sql::SqlValue plain = plainValue(value);
  if (std::holds_alternative<std::monostate>(plain)) return nullptr;
  if (const auto* i = std::get_if<std::int64_t>(&plain)) return *i;
  if (const auto* d = std::get_if<double>(&plain)) return *d;
  return std::get<std::string>(plain);
}

// A value of a user-defined table's column, checked the way every read of the table maps it: one the column
// cannot hold would make the whole table unreadable on this device. JSON columns take the received JSON as JSONB,
// digest and all, so the row keeps the version its origin gave it.
sql::SqlValue userColumnValue(const std::string& name, const Json& value, const UserColumns& columns) {
  auto found = columns.find(name);
  if (found == columns.end()) refuse("no column " + name);
  const DynamicColumnProperty& column = found->second;
  HostSqlTypesMapper::mapToHostSqlType(receivedSqlValue(value), column);
  const bool json = column.multipleValues || hostSqlType(column.columnType) == HostSqlType::json;
  if (!json || value.is_null()) return plainValue(value);
  return encodeJsonb(value.is_string() ? parseExactJson(value.get<std::string>()) : value);
}

// `columns`: the design of the user-defined table the record names; the rows it upserts are checked against it.
ChangePlan planOf(const Json& record, const UserColumns* columns = nullptr) {
  ChangePlan plan;
  auto t = record.find("table");
  if (t == record.end() || !t->is_string()) refuse("\"table\" must be a text");
  plan.table = t->get<std::string>();
  if (!isSynchronisedTable(plan.table)) refuse("the table is not synchronised");
  plan.action = readAction(record);
  const Json& key = requireObjectKey(record, "primaryKey");
  const Json& fields = requireObjectKey(record, "fields");
  if (key.empty()) refuse("\"primaryKey\" is empty");

  std::shared_ptr<const sql::TableInfo> info;
  if (!isUserTableName(plan.table)) {
    info = schemaTables().byName(plan.table);
    if (!info || info->isView()) refuse("no such table");
  }
  auto column = [&](const std::string& name) -> const sql::ColumnDeclaration* {
    if (!isSqlName(name)) refuse("the column name " + Json(name).dump() + " is not valid");
    if (!info) {
      plan.namesToCheck.push_back(name);
      return nullptr;
    }
    const auto* c = info->column(name);
    if (!c) refuse("no column " + name);
    return c;
  };
  const bool userRows = !info && columns && plan.action == ChangeAction::upsert;
  for (auto it = key.begin(); it != key.end(); ++it) {
    column(it.key());
    if (it.value().is_null()) refuse("the key column " + it.key() + " is null");
    if (userRows) userColumnValue(it.key(), it.value(), *columns);
    plan.keyColumns.push_back(sql::quoteIdentifier(it.key()));
    plan.keyValues.push_back(plainValue(it.value()));
    plan.keyNames.insert(it.key());
  }
  // Any other column as the key would delete or rewrite every row that shares its value.
  if (info && plan.keyNames != std::set<std::string>(info->primaryKey().begin(), info->primaryKey().end())) {
    refuse("\"primaryKey\" does not name the table's primary key");
  }
  if (plan.action == ChangeAction::upsert) {
    // A key column repeated among the fields is written once, with the key's value, in the field's place.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      const auto* c = column(it.key());
      bool jsonb = c && std::string(c->layout->sqlType) == "BLOB";
      const Json* value = &it.value();
      if (auto k = key.find(it.key()); k != key.end()) value = &*k;
      if (userRows) {
        plan.fieldPlaceholders.push_back("?");
        plan.fieldValues.push_back(userColumnValue(it.key(), *value, *columns));
      } else if (jsonb && value->is_string()) {
        // JSON for a JSONB column comes as text. Text that is not JSON is refused rather than stored: every
        // read of the table would fail on it. The controller sets the event aside and goes on.
        Json parsed;
        try {
          parsed = parseExactJson(value->get<std::string>());
        } catch (const std::exception&) {
          refuse("not a valid JSON string for the JSONB column " + it.key());
        }
        plan.fieldPlaceholders.push_back("?");
        plan.fieldValues.push_back(encodeJsonb(parsed));
      } else if (jsonb && value->is_structured()) {
        plan.fieldPlaceholders.push_back("?");
        plan.fieldValues.push_back(encodeJsonb(*value));
      } else {
        plan.fieldPlaceholders.push_back("?");
        plan.fieldValues.push_back(plainValue(*value));
      }
      plan.fieldColumns.push_back(sql::quoteIdentifier(it.key()));
    }
  }
  return plan;
}

std::string keyCondition(const ChangePlan& plan) {
  std::string out;
  for (std::size_t i = 0; i < plan.keyColumns.size(); ++i) out += (i ? " AND " : "") + plan.keyColumns[i] + " = ?";
  return out;
}

// On the writer, inside the pass's transaction.
TableUpdateAction runPlan(const ChangePlan& plan, sql::QueryExecutor& ex) {
  const std::string table = sql::quoteIdentifier(plan.table);
  if (!plan.namesToCheck.empty()) {
    auto rows = ex.runSelect("SELECT name FROM pragma_table_info(?)", sql::Args{plan.table});
    if (rows.empty()) refuse("no such table");
    std::set<std::string> names;
    for (const auto& r : rows) names.insert(std::get<std::string>(r[0]));
    for (const auto& n : plan.namesToCheck) {
      if (!names.count(n)) refuse("no column " + n);
    }
    std::set<std::string> primaryKey;
    for (const auto& r : ex.runSelect("SELECT name FROM pragma_table_info(?) WHERE pk > 0", sql::Args{plan.table})) {
      primaryKey.insert(std::get<std::string>(r[0]));
    }
    if (plan.keyNames != primaryKey) refuse("\"primaryKey\" does not name the table's primary key");
  }
  const std::string where = keyCondition(plan);
  // A row already gone is no failure, in a user-defined table too: failing would set the whole event aside, and
  // the rest of its changes with it.
  if (plan.action == ChangeAction::remove) {
    ex.runDelete("DELETE FROM " + table + " WHERE " + where, plan.keyValues);
    return TableUpdateAction::delete_;
  }
  bool exists = !ex.runSelect("SELECT 1 FROM " + table + " WHERE " + where + " LIMIT 1", plan.keyValues).empty();
  if (exists) {
    if (!plan.fieldColumns.empty()) {
      std::string set;
      for (std::size_t i = 0; i < plan.fieldColumns.size(); ++i) {
        set += (i ? ", " : "") + plan.fieldColumns[i] + " = " + plan.fieldPlaceholders[i];
      }
      sql::Args args = plan.fieldValues;
      args.insert(args.end(), plan.keyValues.begin(), plan.keyValues.end());
      ex.runUpdate("UPDATE " + table + " SET " + set + " WHERE " + where, args);
    }
    return TableUpdateAction::update;
  }
  std::vector<std::string> columns = plan.fieldColumns;
  std::vector<std::string> placeholders = plan.fieldPlaceholders;
  sql::Args args = plan.fieldValues;
  for (std::size_t i = 0; i < plan.keyColumns.size(); ++i) {
    if (std::find(columns.begin(), columns.end(), plan.keyColumns[i]) != columns.end()) continue;
    columns.push_back(plan.keyColumns[i]);
    placeholders.push_back("?");
    args.push_back(plan.keyValues[i]);
  }
  std::string names, values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", " : "") + columns[i];
    values += (i ? ", " : "") + placeholders[i];
  }
  ex.runInsert("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")", args);
  return TableUpdateAction::insert;
}

nlohmann::json storedJson(const sql::SqlValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return nullptr;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  const auto& b = std::get<sql::Blob>(v);
  return nlohmann::json::binary(std::vector<std::uint8_t>(b.begin(), b.end()));
}


// ---- changes of the user-defined database's design ----------------------------------------------------------

constexpr const char* kDynamicTables = "dynamic_database__dynamic_tables";
constexpr const char* kDynamicProperties = "dynamic_database__dynamic_table_properties";
constexpr const char* kDynamicColumns = "dynamic_database__dynamic_columns";
constexpr const char* kDynamicRelations = "dynamic_database__dynamic_relations";
constexpr const char* kDynamicForeignKeys = "dynamic_database__dynamic_table_foreign_keys";

bool isDynamicMetadataTable(const std::string& table) {
  return table == kDynamicTables || table == kDynamicProperties || table == kDynamicColumns ||
         table == kDynamicRelations || table == kDynamicForeignKeys;
}

// One identifier of a record's object: an integer or its decimal text; it must be there.
Tsid requiredId(const Json& object, const char* key, const char* objectName) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) refuse(std::string("\"") + objectName + "\" has no \"" + key + "\"");
  return TsidJsonConverter{}.fromJson(*it);
}

bool flagOf(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) refuse(std::string("\"fields\" has no \"") + key + "\"");
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number_integer() || it->is_number_unsigned()) return it->get<std::int64_t>() != 0;
  refuse(std::string("\"") + key + "\" must be 0 or 1");
}

// A DELETE of the table's row among the event's later changes: that deletion takes the table's parts with it.
bool tableDeletionFollows(const std::vector<Json>& later, Tsid tableId) {
  const std::string id = tableId.toDecimal();
  for (const auto& r : later) {
    if (!r.is_object() || r.value("table", std::string()) != kDynamicTables) continue;
    if (r.value("action", std::string()) != "DELETE") continue;
    auto key = r.find("primaryKey");
    if (key == r.end() || !key->is_object() || !key->contains("id")) continue;
    const Json& v = (*key)["id"];
    if ((v.is_string() ? v.get<std::string>() : v.dump()) == id) return true;
  }
  return false;
}

Future<TableUpdateAction> executeSchemaTableQuery(std::shared_ptr<DatabaseHandle> db, Json record) {
  ChangePlan plan = planOf(record);
  std::function<TableUpdateAction(const std::shared_ptr<sql::QueryExecutor>&)> job =
      [plan](const std::shared_ptr<sql::QueryExecutor>& ex) { return runPlan(plan, *ex); };
  return db->write<TableUpdateAction>(std::move(job));
}

// A change of the event, planned; `index` is its place in the event.
struct PlannedChange {
  std::size_t index = 0;
  ChangePlan plan;
  std::optional<std::vector<Tsid>> ids;
  std::map<std::string, Tsid> key;
};

// The design of the user-defined table `table` names, as the pass's transaction holds it.
Future<std::shared_ptr<const UserColumns>> userColumnsOf(std::shared_ptr<DatabaseHandle> db, std::string table) {
  const Tsid tableId = Tsid::fromDecimal(table.substr(table.rfind('_') + 1));
  auto columns = co_await db->accessObject<DynamicDatabaseDao>()->getColumnsByTableIds(std::vector<Tsid>{tableId});
  auto out = std::make_shared<UserColumns>();
  for (auto& c : columns) out->emplace(dynamicColumnName(c.id), std::move(c));
  co_return out;
}

// Runs planned changes in one job on the writer, in their order: one hop to the worker for many rows. `done`
// counts those that ran, so that a failure names its change. The job joins the event's transaction: a failed
// change fails the whole event, and a savepoint of its own would keep every page of the batch in the engine's
// statement journal, which each row's logging statement walks again (most of a large event's apply).
Future<std::vector<TableUpdateAction>> runPlans(std::shared_ptr<DatabaseHandle> db,
                                                std::shared_ptr<const std::vector<PlannedChange>> plans,
                                                std::shared_ptr<std::size_t> done) {
  std::function<std::vector<TableUpdateAction>(const std::shared_ptr<sql::QueryExecutor>&)> job =
      [plans, done](const std::shared_ptr<sql::QueryExecutor>& ex) {
        std::vector<TableUpdateAction> actions;
        actions.reserve(plans->size());
        for (const auto& planned : *plans) {
          actions.push_back(runPlan(planned.plan, *ex));
          ++*done;
        }
        return actions;
      };
  return joiningOpenTransaction([&] { return db->write<std::vector<TableUpdateAction>>(std::move(job)); });
}

// The rows of a metadata table or view whose column equals the identifier; the names are our constants.
Future<SqlRows> rowsWhere(std::shared_ptr<DatabaseHandle> db, std::string table, std::string column, Tsid id) {
  return db->select("SELECT * FROM " + table + " WHERE " + column + " = ?", sqlArgs(id.toLong()));
}

DynamicColumnType columnTypeOf(const Json& fields) {
  auto it = fields.find("column_type");
  if (it == fields.end() || !it->is_string()) refuse("\"fields\" has no text \"column_type\"");
  return EnumConverter<DynamicColumnType>{}.fromSql(sql::SqlValue(it->get<std::string>()));
}

Future<std::optional<TableUpdateAction>> applyTableChange(std::shared_ptr<DynamicDatabaseManager> ddm,
                                                          std::shared_ptr<DatabaseHandle> db, Json record,
                                                          ChangeAction action, Tsid id,
                                                          platform::logging::Logger* logger) {
  const Json& fields = requireObjectKey(record, "fields");
  bool exists = co_await ddm->tableExists(id);
  if (action == ChangeAction::remove) {
    // The manager leaves a table that a relation still names, and the change goes on: failing it would fail the
    // whole event, and every later one with it, on each restart. The backend deletes such a relation too.
    Errors errors = co_await ddm->deleteTable(id);
    if (errors != Errors::none && logger) {
      logger->warning("Table " + id.toDecimal() + " is still named by a relation and was not deleted");
    }
    co_return TableUpdateAction::delete_;
  }
  if (!exists) {
    auto name = fields.find("name");
    if (name == fields.end() || !name->is_string()) refuse("\"fields\" has no text \"name\"");
    Tsid owner = requiredId(fields, "owner_id", "fields");
    co_await ddm->createTable(name->get<std::string>(), id, owner, false);
  }
  TableUpdateAction done = co_await executeSchemaTableQuery(db, record);
  co_return done;
}

Future<std::optional<TableUpdateAction>> applyPropertyChange(std::shared_ptr<DatabaseHandle> db, Json record,
                                                             ChangeAction action, std::vector<Json> later) {
  if (action == ChangeAction::remove) {
    Tsid tableId = requiredId(requireObjectKey(record, "fields"), "table_id", "fields");
    if (tableDeletionFollows(later, tableId)) co_return std::nullopt;
  }
  TableUpdateAction done = co_await executeSchemaTableQuery(db, record);
  co_return done;
}

Future<std::optional<TableUpdateAction>> applyColumnChange(std::shared_ptr<DynamicDatabaseManager> ddm,
                                                           std::shared_ptr<DatabaseHandle> db, Json record,
                                                           ChangeAction action, Tsid id, std::vector<Json> later,
                                                           platform::logging::Logger* logger) {
  const Json& key = requireObjectKey(record, "primaryKey");
  const Json& fields = requireObjectKey(record, "fields");
  std::optional<Tsid> tableId;
  auto known = co_await ddm->getColumn(id);
  if (known) {
    tableId = known->tableId;
  } else {
    Tsid propertyId = requiredId(fields, "table_property_id", "fields");
    auto property = co_await rowsWhere(db, kDynamicProperties, "id", propertyId);
    if (property.empty()) {
      logger->info("Table property not found  {property id: " + propertyId.toString() + "}");
      co_return std::nullopt;
    }
    tableId = Tsid(*property.rows.at(0).integer("table_id"));
  }
  if (action == ChangeAction::remove) {
    if (tableDeletionFollows(later, *tableId)) co_return std::nullopt;
    co_await ddm->deleteColumn(*tableId, id);
    co_return TableUpdateAction::delete_;
  }
  bool exists = co_await ddm->columnExists(*tableId, id);
  if (exists) {
    co_await executeSchemaTableQuery(db, record);
    co_await ddm->updateColumn(id, true);
    co_return TableUpdateAction::update;
  }
  // A new column: its metadata row from the key and the fields, its property row already there.
  Json row = key;
  for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
  Tsid propertyId = requiredId(row, "table_property_id", "fields");
  auto properties = co_await rowsWhere(db, kDynamicProperties, "id", propertyId);
  if (properties.size() != 1) refuse("expected one table property " + propertyId.toDecimal());
  const auto& property = properties.rows.at(0);
  AddColumnOptions options;
  options.id = id;
  options.name = property.text("name");
  if (auto m = row.find("multiple_values"); m != row.end() && !m->is_null()) options.multipleValues = m->get<std::int64_t>();
  options.system = flagOf(row, "system");
  options.tablePropertyId = propertyId;
  if (auto c = row.find("creation_date"); c != row.end() && c->is_number_integer()) {
    options.creationDate = core::DateTime(std::chrono::microseconds(c->get<std::int64_t>()));
  }
  options.isSchemaColumn = true;
  auto added = co_await ddm->addColumn(Tsid(*property.integer("table_id")), columnTypeOf(row), flagOf(row, "is_nullable"),
                                       options);
  bool primary = co_await ddm->shouldBePrimaryKeyColumn(added.first);
  if (primary) co_await ddm->updateColumn(id, true);
  if (flagOf(row, "is_unique")) {
    UpdateColumnOptions unique;
    unique.isUnique = true;
    co_await ddm->updateColumn(id, false, unique);
  }
  co_return TableUpdateAction::insert;
}

Future<std::optional<TableUpdateAction>> applyRelationChange(std::shared_ptr<DatabaseHandle> db, Json record,
                                                             ChangeAction action) {
  if (action == ChangeAction::upsert) {
    const Json& fields = requireObjectKey(record, "fields");
    Tsid source = requiredId(fields, "source_property_id", "fields");
    Tsid target = requiredId(fields, "target_property_id", "fields");
    auto sources = co_await rowsWhere(db, kDynamicProperties, "id", source);
    auto targets = co_await rowsWhere(db, kDynamicProperties, "id", target);
    if (sources.empty() || targets.empty()) co_return std::nullopt;
  }
  TableUpdateAction done = co_await executeSchemaTableQuery(db, record);
  co_return done;
}

Future<std::optional<TableUpdateAction>> applyForeignKeyChange(std::shared_ptr<DynamicDatabaseManager> ddm,
                                                               std::shared_ptr<DatabaseHandle> db, Json record,
                                                               ChangeAction action, Tsid id,
                                                               platform::logging::Logger* logger) {
  const Json& fields = requireObjectKey(record, "fields");
  if (action == ChangeAction::remove) {
    std::function<bool(const std::shared_ptr<sql::QueryExecutor>&)> removal =
        [id](const std::shared_ptr<sql::QueryExecutor>& ex) {
          ex->runDelete(std::string("DELETE FROM ") + kDynamicForeignKeys + " WHERE id = ?", sql::Args{id.toLong()});
          return true;
        };
    co_await db->write<bool>(std::move(removal));
    if (!fields.contains("source_property_id")) co_return std::nullopt;
    Tsid source = requiredId(fields, "source_property_id", "fields");
    auto columns = co_await rowsWhere(db, kDynamicColumns, "id", source);
    if (columns.empty()) co_return std::nullopt;
    co_await ddm->updateColumn(source, true);
    co_return TableUpdateAction::delete_;
  }
  Tsid target = requiredId(fields, "target_property_id", "fields");
  Tsid source = requiredId(fields, "source_property_id", "fields");
  auto sources = co_await rowsWhere(db, kDynamicColumns, "id", source);
  auto targets = co_await rowsWhere(db, kDynamicColumns, "id", target);
  if (sources.empty()) {
    logger->info("Source column not found {column id: " + source.toString() + "}");
    co_return std::nullopt;
  }
  if (targets.empty()) {
    // The referenced column is not on this device: the source keeps its values without the reference.
    UpdateColumnOptions options;
    options.transient = true;
    co_await ddm->updateColumn(source, true, options);
    co_return TableUpdateAction::insert;
  }
  TableUpdateAction done = co_await executeSchemaTableQuery(db, record);
  auto links = co_await rowsWhere(db, "dynamic_columns_with_foreign_keys", "foreign_key_id", id);
  if (links.size() != 1) refuse("expected one column with the foreign key " + id.toDecimal());
  co_await ddm->updateColumn(Tsid(*links.rows.at(0).integer("source_column_id")), true);
  co_return done;
}

// Free coroutines rather than capturing lambda coroutines, whose captures the compiler does not keep reliably.
Future<void> storeErrorEventId(std::shared_ptr<DatabaseHandle> db, std::int64_t id) {
  auto dao = db->accessObject<PersistenceDao>();
  const std::int64_t next = (co_await dao->getLastUserSyncEventId()) + 1;
  if (id < next) co_return;
  if (id > next) throw MissingEventsException(next, id - 1);
  co_await dao->updateLastUserEventId(id);
}

using StoredRow = std::optional<std::map<std::string, nlohmann::json>>;

// A JSON column's value as the change logs carry it, the hash of its row being taken over them: the JSON itself, or
// its digest when it holds one. A value that is no JSON stays as stored.
nlohmann::json loggedJson(const sql::SqlValue& stored) {
  nlohmann::json value = storedJson(stored);
  try {
    if (const auto* bytes = std::get_if<sql::Blob>(&stored)) value = decodeJsonb(*bytes);
    else if (const auto* text = std::get_if<std::string>(&stored)) value = nlohmann::json::parse(*text);
    else return value;
  } catch (const std::exception&) {
    return storedJson(stored);
  }
  if (auto digested = DigestedValue::fromJson(value)) return digested->digest;
  return value;
}

bool jsonColumnType(std::string type) {
  for (auto& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return type == "BLOB" || type == "JSONB";
}

Future<std::optional<std::string>> rowHash(std::shared_ptr<DatabaseHandle> db, std::string table, std::string statement,
                                           sql::Args args) {
  std::function<StoredRow(const std::shared_ptr<sql::QueryExecutor>&)> job =
      [table, statement, args](const std::shared_ptr<sql::QueryExecutor>& ex) -> StoredRow {
    auto rows = ex->runSelect(statement, args);
    if (rows.empty()) return std::nullopt;
    std::set<std::string> jsonColumns;
    for (const auto& column : ex->runSelect("SELECT name, type FROM pragma_table_info(?)", {table})) {
      if (jsonColumnType(column.readString("type"))) jsonColumns.insert(column.readString("name"));
    }
    std::map<std::string, nlohmann::json> values;
    const auto& names = rows[0].names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool logged = jsonColumns.count(names[i]) && !std::holds_alternative<std::monostate>(rows[0][i]);
      values[names[i]] = logged ? loggedJson(rows[0][i]) : storedJson(rows[0][i]);
    }
    return values;
  };
  StoredRow values = co_await db->read<StoredRow>(std::move(job));
  if (!values) co_return std::nullopt;
  co_return ChangesHash::calculateChangesHash(*values);
}

// The row with every column as a change log carries it (JSON columns whole, digest and value) and its version.
Future<std::optional<HeldRow>> heldRow(std::shared_ptr<DatabaseHandle> db, std::string table, std::string statement,
                                       sql::Args args) {
  struct Read {
    std::map<std::string, nlohmann::json> hashed;
    Json values = Json::object();
  };
  std::function<std::optional<Read>(const std::shared_ptr<sql::QueryExecutor>&)> job =
      [table, statement, args](const std::shared_ptr<sql::QueryExecutor>& ex) -> std::optional<Read> {
    auto rows = ex->runSelect(statement, args);
    if (rows.empty()) return std::nullopt;
    std::set<std::string> jsonColumns;
    for (const auto& column : ex->runSelect("SELECT name, type FROM pragma_table_info(?)", {table})) {
      if (jsonColumnType(column.readString("type"))) jsonColumns.insert(column.readString("name"));
    }
    Read read;
    const auto& names = rows[0].names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto& stored = rows[0][i];
      const bool json = jsonColumns.count(names[i]) && !std::holds_alternative<std::monostate>(stored);
      read.hashed[names[i]] = json ? loggedJson(stored) : storedJson(stored);
      // In the order the row stores its keys, as a change log of it writes them.
      Json whole = Json::parse(storedJson(stored).dump());
      if (json) {
        try {
          if (const auto* bytes = std::get_if<sql::Blob>(&stored)) whole = decodeJsonb(*bytes);
          else if (const auto* text = std::get_if<std::string>(&stored)) whole = nlohmann::json::parse(*text);
        } catch (const std::exception&) {
        }
      }
      read.values[names[i]] = std::move(whole);
    }
    return read;
  };
  auto read = co_await db->read<std::optional<Read>>(std::move(job));
  if (!read) co_return std::nullopt;
  co_return HeldRow{std::move(read->values), ChangesHash::calculateChangesHash(read->hashed)};
}

// Whether a change's failure lies in its record, so that applying it again fails the same way: a malformed or
// unknown name or value, or one its column's constraints refuse. The database's own failures (busy, closed, full)
// are not.
bool refusedRecord(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const sql::SqlError& e) {
    return (e.code() & 0xff) == 19;  // SQLITE_CONSTRAINT and its extended codes
  } catch (const std::logic_error&) {
    return true;
  } catch (const nlohmann::json::exception&) {
    return true;
  } catch (const DynamicFormatError&) {
    return true;
  } catch (const platform::tsid::TsidError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool isSynchronisedTable(const std::string& tableName) {
  if (bookkeepingTables().count(tableName)) return false;
  return isUserTableName(tableName) || tablesByTableName().count(tableName) > 0;
}

DataSyncProcessor::DataSyncProcessor(Dependencies dependencies, platform::logging::LogHub& logHub)
    : deps_(std::move(dependencies)), logger_("Data Sync Processor", logHub) {}

bool DataSyncProcessor::offlinePass() const { return deps_.databaseExecutor->databaseMode == DatabaseMode::offline; }

bool DataSyncProcessor::shouldSkipChange(const DatabaseUserTransactionChangesEvent& event,
                                         const DatabaseUserChangesEvent& change) const {
  if (!offlinePass() || !initialSyncCompleted_) return false;
  auto me = userId();
  const auto& h = event.header();
  if (!me || !h.originUserId || *h.originUserId != *me) return false;
  if (!h.originDeviceId || *h.originDeviceId != deps_.deviceId) return false;
  return change.header.generationSource == DatabaseUserChangesEventGenerationSource::user;
}

Future<void> DataSyncProcessor::processDatabaseUserChangesEvent(
    std::shared_ptr<const DatabaseUserTransactionChangesEvent> event) {
  auto self = shared_from_this();
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [self, event](std::shared_ptr<DatabaseHandle> db) {
    return self->apply(std::move(db), event);
  };
  co_await deps_.databaseExecutor->transaction<void>(std::move(body));
}

Future<void> DataSyncProcessor::apply(std::shared_ptr<DatabaseHandle> db,
                                      std::shared_ptr<const DatabaseUserTransactionChangesEvent> event) {
  auto dao = db->accessObject<PersistenceDao>();
  const std::int64_t next = (co_await dao->getLastUserSyncEventId()) + 1;
  if (event->userEventId() < next) co_return;
  if (event->userEventId() > next) throw MissingEventsException(next, event->userEventId() - 1);

  std::vector<TableUpdateEventData> notices;
  const auto& changes = event->payload();
  auto tableOf = [](const Json& record) {
    return record.contains("table") && record["table"].is_string() ? record["table"].get<std::string>()
                                                                   : std::string("?");
  };
  auto fail = [&](std::size_t i, std::exception_ptr failure) {
    const Json& record = changes[i].payload;
    const std::string table = tableOf(record);
    std::string cause = platform::logging::errorText(failure);
    // Ids and the table only: the fields are the user's data.
    std::string key = record.contains("primaryKey") ? record["primaryKey"].dump() : std::string("null");
    logger_.warning("Error while processing change[" + std::to_string(i) + "]: table " + table + ", primaryKey " +
                        key + " " + cause);
    throw ServerChangeException(i, table, cause, key, refusedRecord(failure));
  };
  // Rows are planned here and run on the writer in batches; a batch is bounded so that other jobs of the
  // writer still take their turn during a large event.
  constexpr std::size_t kBatch = 512;
  auto batch = std::make_shared<std::vector<PlannedChange>>();
  std::size_t i = 0;
  std::optional<std::pair<std::size_t, std::exception_ptr>> planFailure;
  // The designs of the user-defined tables the event's rows name, read again after a change of a design.
  std::map<std::string, std::shared_ptr<const UserColumns>> designs;
  while (i < changes.size() || !batch->empty() || planFailure) {
    const bool metadata = i < changes.size() && isDynamicMetadataTable(tableOf(changes[i].payload)) &&
                          deps_.dynamicDatabaseManager;
    if (!batch->empty() && (i == changes.size() || metadata || planFailure || batch->size() >= kBatch)) {
      auto done = std::make_shared<std::size_t>(0);
      std::vector<TableUpdateAction> actions;
      std::exception_ptr failure;
      try {
        actions = co_await runPlans(db, batch, done);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) fail((*batch)[*done].index, failure);
      if (offlinePass()) {
        for (std::size_t k = 0; k < batch->size(); ++k) {
          const auto& planned = (*batch)[k];
          notices.push_back(TableUpdateEventData::forTable(planned.plan.table, actions[k], planned.key, planned.ids));
        }
      }
      batch = std::make_shared<std::vector<PlannedChange>>();
      continue;
    }
    if (planFailure) fail(planFailure->first, planFailure->second);
    if (i == changes.size()) break;
    if (shouldSkipChange(*event, changes[i])) {
      logger_.info("Change " + std::to_string(i) + " of event " + std::to_string(event->userEventId()) +
                   " skipped: this device made it");
      ++i;
      continue;
    }
    const Json& record = changes[i].payload;
    std::string table = tableOf(record);
    std::exception_ptr failure;
    try {
      auto ids = coordinateIds(record);
      if (metadata) {
        std::vector<Json> later;
        for (std::size_t j = i + 1; j < changes.size(); ++j) later.push_back(changes[j].payload);
        auto action = co_await applyMetadataChange(db, record, std::move(later));
        designs.clear();
        if (action && offlinePass()) {
          notices.push_back(TableUpdateEventData::forTable(table, *action, noticeKey(record["primaryKey"]), ids));
        }
      } else {
        std::shared_ptr<const UserColumns> design;
        if (isUserTableName(table)) {
          auto& known = designs[table];
          if (!known) known = co_await userColumnsOf(db, table);
          design = known;
        }
        ChangePlan plan = planOf(record, design.get());
        // Read in both passes: a key that is no identifier could not be read back from either database.
        auto key = noticeKey(record["primaryKey"]);
        batch->push_back(PlannedChange{i, std::move(plan), std::move(ids), std::move(key)});
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // The changes planned before it run first: a failure among them is the one reported.
    if (failure) planFailure.emplace(i, failure);
    ++i;
  }
  co_await dao->updateLastUserEventId(event->userEventId());
  if (initialSyncCompleted_ && offlinePass() && deps_.eventBroker) {
    for (auto& n : notices) deps_.eventBroker->notify(std::make_shared<const TableUpdateEvent>(std::move(n)));
  }
}

Future<std::optional<TableUpdateAction>> DataSyncProcessor::applyMetadataChange(std::shared_ptr<DatabaseHandle> db,
                                                                                Json record, std::vector<Json> later) {
  auto self = shared_from_this();
  auto ddm = deps_.dynamicDatabaseManager;
  ChangeAction action = readAction(record);
  Tsid id = requiredId(requireObjectKey(record, "primaryKey"), "id", "primaryKey");
  const std::string table = record["table"].get<std::string>();
  if (!isSynchronisedTable(table)) refuse("the table is not synchronised");
  if (table == kDynamicTables) co_return co_await applyTableChange(ddm, db, record, action, id, &self->logger_);
  if (table == kDynamicProperties) co_return co_await applyPropertyChange(db, record, action, std::move(later));
  if (table == kDynamicColumns) {
    co_return co_await applyColumnChange(ddm, db, record, action, id, std::move(later), &self->logger_);
  }
  if (table == kDynamicRelations) co_return co_await applyRelationChange(db, record, action);
  if (table == kDynamicForeignKeys) co_return co_await applyForeignKeyChange(ddm, db, record, action, id, &self->logger_);
  throw std::invalid_argument("Unexpected table");
}

Future<void> DataSyncProcessor::saveDatabaseErrorUserEventId(std::shared_ptr<const DatabaseUserErrorEvent> event) {
  std::int64_t id = event->userEventId();
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [id](std::shared_ptr<DatabaseHandle> db) {
    return storeErrorEventId(std::move(db), id);
  };
  co_await deps_.databaseExecutor->transaction<void>(std::move(body));
}

Future<void> DataSyncProcessor::setAsideUserEvent(DatabaseMode mode, DatabaseUserEventPtr event) {
  deps_.databaseExecutor->databaseMode = mode;
  std::int64_t id = event->userEventId();
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [id](std::shared_ptr<DatabaseHandle> db) {
    return storeErrorEventId(std::move(db), id);
  };
  return deps_.databaseExecutor->transaction<void>(std::move(body));
}

Future<std::optional<std::string>> DataSyncProcessor::getCurrentRecordVersionHash(std::string tableName,
                                                                                   Json primaryKey) {
  std::optional<std::string> hash;
  std::exception_ptr failure;
  try {
    if (!isSynchronisedTable(tableName)) refuse("not a table of the schema");
    if (!primaryKey.is_object() || primaryKey.empty()) refuse("no key");
    // A user-defined table's columns are the design's: a key column it lacks fails the read, which gives none.
    const bool userTable = isUserTableName(tableName);
    auto info = userTable ? nullptr : schemaTables().byName(tableName);
    if (!userTable && (!info || info->isView())) refuse("no such table");
    std::string where;
    sql::Args args;
    for (auto it = primaryKey.begin(); it != primaryKey.end(); ++it) {
      if (info && !info->column(it.key())) refuse("no column " + it.key());
      where += (where.empty() ? "" : " AND ") + sql::quoteIdentifier(it.key()) + " = ?";
      args.push_back(plainValue(it.value()));
    }
    const std::string statement = "SELECT * FROM " + sql::quoteIdentifier(tableName) + " WHERE " + where + " LIMIT 1";
    std::function<Future<std::optional<std::string>>(std::shared_ptr<DatabaseHandle>)> read =
        [tableName, statement, args](std::shared_ptr<DatabaseHandle> db) {
          return rowHash(std::move(db), tableName, statement, args);
        };
    hash = co_await deps_.databaseExecutor->select<std::optional<std::string>>(std::move(read));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger_.warning("Error retrieving record from database: table=" + tableName + ", primaryKey=" + primaryKey.dump() +
                    ", error=" + platform::logging::errorText(failure));
    co_return std::nullopt;
  }
  co_return hash;
}

Future<std::optional<HeldRow>> DataSyncProcessor::getHeldRow(DatabaseMode mode, std::string tableName, Json primaryKey) {
  deps_.databaseExecutor->databaseMode = mode;
  if (!isSynchronisedTable(tableName) || !primaryKey.is_object() || primaryKey.empty()) {
    throw std::invalid_argument("not a synchronised row: " + tableName);
  }
  std::string where;
  sql::Args args;
  for (auto it = primaryKey.begin(); it != primaryKey.end(); ++it) {
    where += (where.empty() ? "" : " AND ") + sql::quoteIdentifier(it.key()) + " = ?";
    args.push_back(plainValue(it.value()));
  }
  const std::string statement = "SELECT * FROM " + sql::quoteIdentifier(tableName) + " WHERE " + where + " LIMIT 1";
  std::function<Future<std::optional<HeldRow>>(std::shared_ptr<DatabaseHandle>)> read =
      [tableName, statement, args](std::shared_ptr<DatabaseHandle> db) {
        return heldRow(std::move(db), tableName, statement, args);
      };
  co_return co_await deps_.databaseExecutor->select<std::optional<HeldRow>>(std::move(read));
}

Future<void> DataSyncProcessor::inTransactionWithoutForeignKeys(DatabaseMode mode, std::function<Future<void>()> body) {
  deps_.databaseExecutor->databaseMode = mode;
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> action = [body](std::shared_ptr<DatabaseHandle>) {
    return body();
  };
  return deps_.databaseExecutor->transactionWithoutForeignKeys<void>(std::move(action));
}

Future<void> DataSyncProcessor::processDatabaseUserChangesEvent(DatabaseMode mode, DatabaseUserEventPtr event) {
  deps_.databaseExecutor->databaseMode = mode;
  auto changes = std::dynamic_pointer_cast<const DatabaseUserTransactionChangesEvent>(event);
  if (!changes) {
    return Future<void>::failWith(std::invalid_argument("Not a database changes event"));
  }
  return processDatabaseUserChangesEvent(std::move(changes));
}

Future<std::optional<std::string>> DataSyncProcessor::getCurrentRecordVersionHash(DatabaseMode mode, std::string table,
                                                                                   Json primaryKey) {
  deps_.databaseExecutor->databaseMode = mode;
  return getCurrentRecordVersionHash(std::move(table), std::move(primaryKey));
}

Future<void> DataSyncProcessor::saveDatabaseErrorUserEventId(DatabaseMode mode, DatabaseUserEventPtr event) {
  deps_.databaseExecutor->databaseMode = mode;
  auto error = std::dynamic_pointer_cast<const DatabaseUserErrorEvent>(event);
  if (!error) return Future<void>::failWith(std::invalid_argument("Not an error event"));
  return saveDatabaseErrorUserEventId(std::move(error));
}

}  // namespace veltra::persistence
