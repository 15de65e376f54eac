#include "store.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string_view>

#include "crypto.h"
#include "rights.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/persistence/http_requests/transaction_bounds.h"
#include "veltra/persistence/sync_controller/initial_sync/snapshot_check.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/table.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::dev_backend {

namespace fs = std::filesystem;
using platform::sql::Args;
using platform::sql::Connection;
using platform::sql::Row;
using platform::sql::SqlValue;

namespace {

// An accepted transaction writes the tenant's file and the control file in one commit. Only rollback journals
// give such a commit one commit point across attached files (the super-journal); with WAL each file commits on
// its own, and a kill between the two would keep the row change but lose its event, its acceptance and its
// version, so the device's resend after the restart would meet its own change. A kill keeps the page cache, so
// synchronous=NORMAL is safe enough here.
// The journal mode is kept in the file, and any other connection may change it: a reader that opens the file
// with WAL switches it for every connection. So it is set on every open, of the file and of the control file
// attached to it, and checked again before every write; a file that cannot be brought back to a rollback journal
// takes no write.
void holdRollbackJournal(Connection& c, const std::string& schema = "main") {
  auto mode = [&] {
    auto rows = c.select("PRAGMA " + schema + ".journal_mode");
    auto text = rows.empty() ? std::string() : rows.front().readString("journal_mode");
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
  };
  if (mode() == "delete") return;
  c.select("PRAGMA " + schema + ".journal_mode=DELETE");
  if (mode() != "delete") {
    throw RequestError(503, 50300, "the store's " + schema + " file cannot be brought back to a rollback journal");
  }
}

std::shared_ptr<Connection> openWithRollbackJournal(const std::string& path) {
  platform::sql::OpenOptions options;
  options.wal = false;
  auto c = Connection::open(path, options);
  holdRollbackJournal(*c);  // a data folder from before may still be in WAL
  c->execute("PRAGMA synchronous=NORMAL");
  return c;
}

constexpr const char* kControlSchema = R"sql(
CREATE TABLE IF NOT EXISTS secrets (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, subject TEXT NOT NULL UNIQUE, email TEXT NOT NULL,
  first_name TEXT NOT NULL, last_name TEXT NOT NULL, pin_code_hash TEXT, known INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tenants (id INTEGER PRIMARY KEY, name TEXT NOT NULL, status TEXT NOT NULL,
  can_open INTEGER NOT NULL, relayed_rows INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS memberships (user_id INTEGER NOT NULL, tenant_id INTEGER NOT NULL,
  authorization_roles TEXT NOT NULL, functional_roles TEXT NOT NULL, PRIMARY KEY (user_id, tenant_id));
CREATE TABLE IF NOT EXISTS devices (user_id INTEGER NOT NULL, device_id TEXT NOT NULL, node INTEGER NOT NULL UNIQUE,
  PRIMARY KEY (user_id, device_id));
CREATE TABLE IF NOT EXISTS database_keys (user_id INTEGER NOT NULL, tenant_id INTEGER NOT NULL, key TEXT NOT NULL,
  PRIMARY KEY (user_id, tenant_id));
CREATE TABLE IF NOT EXISTS refresh_tokens (digest TEXT PRIMARY KEY, subject TEXT NOT NULL, client_id TEXT NOT NULL,
  scope TEXT NOT NULL, expires_at INTEGER NOT NULL, auth_time INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, user_id INTEGER NOT NULL, tenant_id INTEGER NOT NULL,
  device_id TEXT NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accepted_transactions (tenant_id INTEGER NOT NULL, transaction_id INTEGER NOT NULL,
  user_event_id INTEGER NOT NULL, PRIMARY KEY (tenant_id, transaction_id));
CREATE TABLE IF NOT EXISTS user_events (tenant_id INTEGER NOT NULL, id INTEGER NOT NULL, body TEXT NOT NULL,
  PRIMARY KEY (tenant_id, id));
CREATE TABLE IF NOT EXISTS identifiers (tenant_id INTEGER NOT NULL, identity TEXT NOT NULL, id INTEGER NOT NULL,
  PRIMARY KEY (tenant_id, identity));
CREATE TABLE IF NOT EXISTS record_versions (tenant_id INTEGER NOT NULL, table_name TEXT NOT NULL,
  primary_key TEXT NOT NULL, version_hash TEXT NOT NULL, PRIMARY KEY (tenant_id, table_name, primary_key));
CREATE TABLE IF NOT EXISTS version_mismatches (tenant_id INTEGER NOT NULL, transaction_id INTEGER NOT NULL,
  table_name TEXT NOT NULL, primary_key TEXT NOT NULL, received TEXT, held TEXT NOT NULL);
)sql";

std::int64_t epochSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> stringList(const std::string& jsonText) {
  std::vector<std::string> out;
  for (const auto& v : nlohmann::json::parse(jsonText)) out.push_back(v.get<std::string>());
  return out;
}

User readUser(const Row& r) {
  return User{r.readInt("id"),         r.readString("subject"),  r.readString("email"), r.readString("first_name"),
              r.readString("last_name"), r.readNullableString("pin_code_hash"), r.readInt("known") != 0};
}

bool isPlainIdentifier(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool isRelayedTable(const std::string& table) {
  constexpr std::string_view prefix = "dynamic_database__dynamic_";
  if (table.size() <= prefix.size() || !table.starts_with(prefix)) return false;
  return std::all_of(table.begin() + prefix.size(), table.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

[[noreturn]] void malformed(const std::string& what) { throw RequestError(400, 20400, what); }

// A transaction the tenant's data refuses: it becomes an error event instead of changes.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write made against a version of its row that the tenant's file no longer holds (another device's write came
// first), or an insert of a key it already holds: the whole transaction is refused with a version-hash mismatch.
struct StaleWrite {
  std::size_t operation = 0;
  std::optional<std::string> received;
  std::optional<std::string> held;
};

nlohmann::ordered_json fromSql(const SqlValue& v) {
  if (std::holds_alternative<std::int64_t>(v)) return std::get<std::int64_t>(v);
  if (std::holds_alternative<double>(v)) return std::get<double>(v);
  if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
  return nullptr;
}

std::int64_t parseDecimalId(const nlohmann::json& v, const char* what) {
  std::string text;
  if (v.is_string()) text = v.get<std::string>();
  else if (v.is_number_integer()) return v.get<std::int64_t>();
  else malformed(std::string(what) + " must be a decimal text");
  if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    malformed(std::string(what) + " must be a decimal text");
  }
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    malformed(std::string(what) + " is out of range");
  }
}

void restrictToOwner(const std::string& path) { ::chmod(path.c_str(), S_IRUSR | S_IWUSR); }

bool tableExists(Connection& c, const std::string& name) {
  return !c.select("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?", {name}).empty();
}

// A user-defined table of the tenant's file made to match its design rows, as the devices' table manager keeps
// theirs: made when the design holds it and the file does not, rebuilt with the columns both have when its
// columns differ, dropped when the design holds it no more.
void reconcileUserTable(Connection& c, platform::tsid::Tsid tableId, std::set<std::int64_t>& seen);

// The tables a user-defined table's foreign keys point at are made first: a row of one references a table the file
// must hold (the engine refuses the write with "no such table" otherwise), though no row of it came yet.
void reconcileReferencedTables(Connection& c, platform::tsid::Tsid tableId, std::set<std::int64_t>& seen) {
  for (const auto& r : c.select("SELECT DISTINCT target_table_id FROM main.dynamic_columns_with_foreign_keys WHERE "
                                "source_table_id = ? AND foreign_key_id IS NOT NULL AND target_table_id IS NOT NULL "
                                "AND COALESCE(transient, 0) = 0",
                                {tableId.toLong()})) {
    reconcileUserTable(c, platform::tsid::Tsid(r.readInt("target_table_id")), seen);
  }
}

void reconcileUserTable(Connection& c, platform::tsid::Tsid tableId) {
  std::set<std::int64_t> seen;
  reconcileUserTable(c, tableId, seen);
}

void reconcileUserTable(Connection& c, platform::tsid::Tsid tableId, std::set<std::int64_t>& seen) {
  // Tables that point at each other are each made once.
  if (!seen.insert(tableId.toLong()).second) return;
  reconcileReferencedTables(c, tableId, seen);
  const auto name = persistence::dynamicTableName(tableId);
  const bool exists = tableExists(c, name);
  auto design = persistence::userTableDesign(c, tableId, true);
  if (!design) {
    if (exists) c.execute("DROP TABLE " + quoted(name));
    return;
  }
  if (!exists) {
    c.execute(design->createStatement);
    return;
  }
  std::vector<std::string> common;
  std::set<std::string> current;
  for (const auto& r : c.select("SELECT name FROM pragma_table_info(?)", {name})) current.insert(r.readString("name"));
  for (const auto& column : design->columns) {
    if (current.count(column)) common.push_back(column);
  }
  if (common.size() == current.size() && common.size() == design->columns.size()) return;
  auto rebuilt = persistence::userTableDesign(c, tableId, true, std::string("rebuild"));
  c.execute(rebuilt->createStatement);
  if (!common.empty()) {
    std::string list;
    for (const auto& column : common) list += (list.empty() ? "" : ", ") + quoted(column);
    c.execute("INSERT INTO " + quoted(name + "_rebuild") + " (" + list + ") SELECT " + list + " FROM " + quoted(name));
  }
  c.execute("DROP TABLE " + quoted(name));
  c.execute("ALTER TABLE " + quoted(name + "_rebuild") + " RENAME TO " + quoted(name));
}

std::optional<platform::tsid::Tsid> userTableId(const std::string& name) {
  try {
    platform::tsid::Tsid id(std::stoll(name.substr(std::string("dynamic_database__dynamic_").size())));
    if (persistence::dynamicTableName(id) == name) return id;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

struct Store::IdSource {
  platform::tsid::TsidGenerator generator{kServerNode, kNodeBits};
};

struct ColumnMeta {
  bool json = false;  // stored as JSONB
};

struct TableMeta {
  std::map<std::string, ColumnMeta> columns;
  std::vector<std::string> columnOrder;
  std::vector<std::string> primaryKey;
  // Every column in order, JSON columns as their JSON text: what a stored row is read with. Made once per layout,
  // as every operation on the table reads its row.
  std::string selectList;

  void makeSelectList() {
    selectList.clear();
    for (const auto& column : columnOrder) {
      if (!selectList.empty()) selectList += ", ";
      selectList += columns.at(column).json ? "json(" + quoted(column) + ") AS " + quoted(column) : quoted(column);
    }
  }
};

struct Store::TenantFile {
  std::shared_ptr<Connection> connection;
  std::shared_ptr<persistence::AppDatabase> database;
  std::map<std::string, TableMeta> tables;

  // Binds a JSON value for one column: JSON columns take the value's JSON text through jsonb().
  std::string placeholder(const TableMeta& table, const std::string& column, const nlohmann::json& value,
                          Args& args) const {
    const auto& meta = table.columns.at(column);
    if (value.is_null()) {
      args.emplace_back(std::monostate{});
      return "?";
    }
    if (meta.json) {
      // Devices send a JSON column as its JSON text; only a text that is no JSON is kept as a JSON string.
      bool text = value.is_string() && nlohmann::json::accept(value.get<std::string>());
      args.emplace_back(text ? value.get<std::string>() : value.dump());
      return "jsonb(?)";
    }
    if (value.is_boolean()) args.emplace_back(std::int64_t(value.get<bool>() ? 1 : 0));
    else if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      throw Refused("integer out of range in column " + column);
    else if (value.is_number_integer()) args.emplace_back(value.get<std::int64_t>());
    else if (value.is_number_float()) args.emplace_back(value.get<double>());
    else if (value.is_string()) args.emplace_back(value.get<std::string>());
    else args.emplace_back(value.dump());
    return "?";
  }

  std::string keyCondition(const TableMeta& table, const nlohmann::json& key, Args& args) const {
    std::string where;
    for (const auto& [column, value] : key.items()) {
      if (!table.columns.count(column)) throw Refused("unknown key column " + column);
      if (!where.empty()) where += " AND ";
      where += quoted(column) + " = " + placeholder(table, column, value, args);
    }
    if (where.empty()) throw Refused("empty primary key");
    return where;
  }

  // The row as the event carries it (every column but the key, JSON columns as their JSON text) and, when asked,
  // its version hash, from one read of the stored row.
  struct StoredRow {
    nlohmann::ordered_json fields;
    std::optional<std::string> versionHash;
  };
  std::optional<StoredRow> readRow(const std::string& name, const TableMeta& table, const nlohmann::json& key,
                                   bool withVersionHash) const {
    Args args;
    auto where = keyCondition(table, key, args);
    auto rows = connection->select("SELECT " + table.selectList + " FROM " + quoted(name) + " WHERE " + where + " LIMIT 1",
                                   args);
    if (rows.empty()) return std::nullopt;
    StoredRow out{nlohmann::ordered_json::object(), std::nullopt};
    const auto& row = rows.front();
    for (std::size_t i = 0; i < row.size(); ++i) {
      const auto& column = row.names()[i];
      if (std::find(table.primaryKey.begin(), table.primaryKey.end(), column) != table.primaryKey.end()) continue;
      out.fields[column] = fromSql(row[i]);
    }
    if (withVersionHash) out.versionHash = versionHashOf(name, table, row);
    return out;
  }

  // The version hash of a stored row read with every column of its table. Its changes' text is written as the dump
  // of {column: {"oldValue": value}} would be (the columns in name order), without making that object per row.
  static std::string versionHashOf(const std::string& name, const TableMeta& table, const Row& row) {
    const auto& names = row.names();
    std::vector<std::size_t> order(row.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&names](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    std::string changes = "{";
    for (std::size_t i : order) {
      if (changes.size() > 1) changes += ',';
      changes += nlohmann::json(names[i]).dump();
      changes += ":{\"oldValue\":";
      const auto& value = row[i];
      if (const auto* n = std::get_if<std::int64_t>(&value)) changes += std::to_string(*n);
      else if (std::holds_alternative<std::monostate>(value)) changes += "null";
      else changes += fromSql(value).dump();
      changes += '}';
    }
    changes += '}';
    return persistence::versionHashOfChanges(name, changes, [&table](const std::string& column) {
      auto c = table.columns.find(column);
      return c != table.columns.end() && c->second.json;
    });
  }

  // The version hash of the stored row that an operation names, as a device's next change log of that row
  // carries it (every column's value, JSON columns by their digest); none for a row that is not stored here.
  std::optional<std::string> storedVersionHash(const nlohmann::json& op) const {
    if (!op.is_object() || !op.contains("table") || !op["table"].is_string() || !op.contains("primaryKey") ||
        !op["primaryKey"].is_object()) {
      return std::nullopt;
    }
    const auto name = op["table"].get<std::string>();
    std::optional<TableMeta> made;
    const auto* layout = layoutOf(name, made);
    if (!layout) return std::nullopt;
    const auto& table = *layout;
    Args args;
    auto rows = connection->select("SELECT " + table.selectList + " FROM " + quoted(name) + " WHERE " +
                                       keyCondition(table, op["primaryKey"], args) + " LIMIT 1",
                                   args);
    if (rows.empty()) return std::nullopt;
    return versionHashOf(name, table, rows.front());
  }

  // The layout of a table whose rows are held with their versions: one of the application's own tables, or a
  // user-defined table the file holds as it stands (made to match its design only where a write is applied),
  // which is read into `made`.
  const TableMeta* layoutOf(const std::string& name, std::optional<TableMeta>& made) const {
    if (isRelayedTable(name)) {
      made = userTableLayout(name);
      return made ? &*made : nullptr;
    }
    auto found = tables.find(name);
    if (found == tables.end() || persistence::Database::tablesWithoutChangeLog().count(name)) return nullptr;
    return &found->second;
  }

  // Whether the rows an operation names are held with their versions here: the devices log and stamp the rows of
  // user-defined tables as they do the application's own. A row of a table whose design is not here is passed on
  // unchecked.
  bool versioned(const nlohmann::json& op) const {
    if (!op.is_object() || !op.contains("table") || !op["table"].is_string() || !op.contains("primaryKey") ||
        !op["primaryKey"].is_object() || op["primaryKey"].empty()) {
      return false;
    }
    auto name = op["table"].get<std::string>();
    if (isRelayedTable(name)) return tableExists(*connection, name);
    return tables.count(name) && !persistence::Database::tablesWithoutChangeLog().count(name);
  }

  // Whether the stored row already is what an insert or update would make of it, so that a device that made it
  // holds the stored version. A delete always changes what is stored.
  bool changesNothing(const nlohmann::json& op) const {
    if (!versioned(op) || op.value("kind", "") == "DELETE" || !op.contains("changes") || !op["changes"].is_object()) {
      return false;
    }
    const auto name = op["table"].get<std::string>();
    std::optional<TableMeta> made;
    const auto* layout = layoutOf(name, made);
    if (!layout) return false;
    const auto& table = *layout;
    Args args;
    std::string where;
    try {
      where = keyCondition(table, op["primaryKey"], args);
    } catch (const Refused&) {
      return false;
    }
    std::set<std::string> given;
    for (const auto& [column, value] : op["primaryKey"].items()) given.insert(column);
    for (const auto& [column, change] : op["changes"].items()) {
      if (!table.columns.count(column) || !change.is_object() || !change.contains("newValue")) return false;
      given.insert(column);
      const auto& value = change["newValue"];
      if (value.is_null()) {
        where += " AND " + quoted(column) + " IS NULL";
      } else if (table.columns.at(column).json) {
        bool text = value.is_string() && nlohmann::json::accept(value.get<std::string>());
        args.emplace_back(text ? value.get<std::string>() : value.dump());
        where += " AND json(" + quoted(column) + ") IS json(?)";
      } else {
        try {
          where += " AND " + quoted(column) + " IS " + placeholder(table, column, value, args);
        } catch (const Refused&) {
          return false;
        }
      }
    }
    // An insert's change log leaves out the columns it made null.
    if (op.value("kind", "") == "INSERT") {
      for (const auto& column : table.columnOrder) {
        if (!given.count(column)) where += " AND " + quoted(column) + " IS NULL";
      }
    }
    return !connection->select("SELECT 1 FROM " + quoted(name) + " WHERE " + where + " LIMIT 1", args).empty();
  }

  // The layout of a user-defined table, made to match its design rows first; none when the design does not hold it.
  std::optional<TableMeta> storedUserTable(const std::string& name) const {
    auto id = userTableId(name);
    if (!id) return std::nullopt;
    reconcileUserTable(*connection, *id);
    return userTableLayout(name);
  }

  // The layout of a user-defined table as the file holds it now; none when it holds no such table.
  std::optional<TableMeta> userTableLayout(const std::string& name) const {
    if (!userTableId(name) || !tableExists(*connection, name)) return std::nullopt;
    TableMeta meta;
    std::vector<std::pair<std::int64_t, std::string>> key;
    for (const auto& r : connection->select("SELECT name, type, pk FROM pragma_table_info(?)", {name})) {
      auto column = r.readString("name");
      auto type = r.readString("type");
      meta.columns[column] = ColumnMeta{type == "BLOB" || type == "JSONB"};
      meta.columnOrder.push_back(column);
      if (r.readInt("pk") > 0) key.emplace_back(r.readInt("pk"), column);
    }
    std::sort(key.begin(), key.end());
    for (auto& [position, column] : key) meta.primaryKey.push_back(column);
    meta.makeSelectList();
    return meta;
  }

  // Applies one operation and returns its change record; throws Refused when the data refuses it. An insert or
  // update reads its row back for the record: with `versionAfter`, that read also gives the row's version hash
  // (none when no row stands at the key), which is set; otherwise it is left unset.
  nlohmann::ordered_json apply(const nlohmann::json& op, bool& relayed,
                               std::optional<std::optional<std::string>>* versionAfter = nullptr) const {
    if (!op.is_object()) malformed("an operation must be an object");
    auto tableIt = op.find("table");
    auto kindIt = op.find("kind");
    auto keyIt = op.find("primaryKey");
    auto changesIt = op.find("changes");
    if (tableIt == op.end() || !tableIt->is_string()) malformed("an operation needs a text \"table\"");
    if (kindIt == op.end() || !kindIt->is_string()) malformed("an operation needs a text \"kind\"");
    if (keyIt == op.end() || !keyIt->is_object()) malformed("an operation needs an object \"primaryKey\"");
    if (changesIt == op.end() || !changesIt->is_object()) malformed("an operation needs an object \"changes\"");
    const std::string name = tableIt->get<std::string>();
    const std::string kind = kindIt->get<std::string>();
    if (kind != "INSERT" && kind != "UPDATE" && kind != "DELETE") malformed("unknown operation kind " + kind);

    for (const auto& [column, change] : changesIt->items()) {
      if (!change.is_object() || !change.contains("newValue")) malformed("a change needs a \"newValue\"");
    }
    // The written values as the event carries them when the row is not read back.
    auto newValues = [&changesIt] {
      nlohmann::ordered_json values = nlohmann::ordered_json::object();
      for (const auto& [column, change] : changesIt->items()) values[column] = change.at("newValue");
      return values;
    };

    nlohmann::ordered_json record;
    record["table"] = name;
    record["action"] = kind == "DELETE" ? "DELETE" : "UPSERT";
    record["primaryKey"] = *keyIt;

    std::optional<TableMeta> userTable;
    if (isRelayedTable(name)) {
      userTable = storedUserTable(name);
      if (!userTable) {
        // A row whose table's design is not here: pass it on to the devices, whose table manager may know it.
        relayed = true;
        record["fields"] = kind == "DELETE" ? nlohmann::ordered_json::object() : newValues();
        return record;
      }
    }
    auto found = tables.find(name);
    if (!userTable && (found == tables.end() || persistence::Database::tablesWithoutChangeLog().count(name))) {
      throw Refused("unknown table " + name);
    }
    const auto& table = userTable ? *userTable : found->second;
    for (const auto& [column, change] : changesIt->items()) {
      if (!table.columns.count(column)) throw Refused("unknown column " + column + " of " + name);
    }

    Args args;
    if (kind == "INSERT") {
      // The changed columns, a key column taking the key's value, then the key's other columns.
      std::string columns, values;
      auto add = [&](const std::string& column, const nlohmann::json& value) {
        if (!table.columns.count(column)) throw Refused("unknown column " + column + " of " + name);
        if (!columns.empty()) {
          columns += ", ";
          values += ", ";
        }
        columns += quoted(column);
        values += placeholder(table, column, value, args);
      };
      for (const auto& [column, change] : changesIt->items()) {
        auto inKey = keyIt->find(column);
        add(column, inKey != keyIt->end() ? *inKey : change.at("newValue"));
      }
      for (const auto& [column, value] : keyIt->items()) {
        if (!changesIt->contains(column)) add(column, value);
      }
      connection->execute("INSERT INTO " + quoted(name) + " (" + columns + ") VALUES (" + values + ")", args);
    } else if (kind == "UPDATE") {
      std::string set;
      for (const auto& [column, change] : changesIt->items()) {
        if (!set.empty()) set += ", ";
        set += quoted(column) + " = " + placeholder(table, column, change.at("newValue"), args);
      }
      auto where = keyCondition(table, *keyIt, args);
      if (!set.empty() && connection->execute("UPDATE " + quoted(name) + " SET " + set + " WHERE " + where, args) == 0) {
        throw Refused("no such row in " + name);
      }
    } else {
      auto where = keyCondition(table, *keyIt, args);
      connection->execute("DELETE FROM " + quoted(name) + " WHERE " + where, args);
    }

    if (kind == "DELETE") {
      record["fields"] = nlohmann::ordered_json::object();
    } else {
      auto stored = readRow(name, table, *keyIt, versionAfter != nullptr);
      if (versionAfter) *versionAfter = stored ? stored->versionHash : std::nullopt;
      record["fields"] = stored ? std::move(stored->fields) : newValues();
    }
    return record;
  }
};

Store::Store(std::string dataDir, std::size_t maxTransactionBytes)
    : dataDir_(std::move(dataDir)), maxTransactionBytes_(maxTransactionBytes), ids_(std::make_unique<IdSource>()) {
  fs::create_directories(fs::path(dataDir_) / "tenants");
  fs::create_directories(fs::path(dataDir_) / "snapshots");
  ::chmod(dataDir_.c_str(), S_IRWXU);
  auto path = (fs::path(dataDir_) / "backend.sqlite").string();
  control_ = openWithRollbackJournal(path);
  restrictToOwner(path);
  createSchema();
  seed();
}

Store::~Store() {
  for (auto& [id, file] : tenants_) {
    if (file->connection) file->connection->close();
  }
  if (control_) control_->close();
}

void Store::createSchema() {
  // One commit for every statement, not a synced one each.
  control_->execute("BEGIN IMMEDIATE");
  try {
    control_->executeScript(kControlSchema);
    // A data folder from before refresh tokens kept the time of the sign-in they came from.
    bool hasAuthTime = false;
    for (const auto& r : control_->select("SELECT name FROM pragma_table_info('refresh_tokens')", {})) {
      hasAuthTime = hasAuthTime || r.readString("name") == "auth_time";
    }
    if (!hasAuthTime) control_->execute("ALTER TABLE refresh_tokens ADD COLUMN auth_time INTEGER NOT NULL DEFAULT 0", {});
    control_->execute("COMMIT");
  } catch (...) {
    if (control_->inTransaction()) control_->execute("ROLLBACK");
    throw;
  }
}

std::int64_t Store::nextId() { return ids_->generator.next().toLong(); }

void Store::seed() {
  std::lock_guard lock(mutex_);
  if (!control_->select("SELECT 1 FROM users LIMIT 1").empty()) {
    seedMember();
    return;
  }
  control_->execute("BEGIN");
  try {
    auto dev = nextId();
    control_->execute("INSERT INTO users (id, subject, email, first_name, last_name, known) VALUES (?, ?, ?, ?, ?, 1)",
                      {dev, std::string("dev-user"), std::string("dev@veltra.test"), std::string("Dev"),
                       std::string("User")});
    // An identity the provider signs in but the backend does not know.
    control_->execute("INSERT INTO users (id, subject, email, first_name, last_name, known) VALUES (?, ?, ?, ?, ?, 0)",
                      {nextId(), std::string("unknown-user"), std::string("unknown@veltra.test"),
                       std::string("Unknown"), std::string("Person")});
    auto tenant = nextId();
    control_->execute("INSERT INTO tenants (id, name, status, can_open) VALUES (?, ?, 'ACTIVE', 1)",
                      {tenant, std::string("Veltra Dev Club")});
    control_->execute(
        "INSERT INTO memberships (user_id, tenant_id, authorization_roles, functional_roles) VALUES (?, ?, ?, ?)",
        {dev, tenant, std::string(R"(["veltra_admin"])"), std::string(R"(["ANALYST"])")});
    control_->execute("COMMIT");
  } catch (...) {
    control_->execute("ROLLBACK");
    throw;
  }
  seedMember();
}

// A plain member of the club beside its administrator, so that what a role or a group gives can be seen from a
// user who holds nothing else. A data folder made before it gets it too.
void Store::seedMember() {
  if (!control_->select("SELECT 1 FROM users WHERE subject = 'member-user'").empty()) return;
  auto tenants = control_->select("SELECT id FROM tenants WHERE name = ? ORDER BY id LIMIT 1",
                                  {std::string("Veltra Dev Club")});
  if (tenants.empty()) return;
  control_->execute("BEGIN");
  try {
    auto member = nextId();
    control_->execute("INSERT INTO users (id, subject, email, first_name, last_name, known) VALUES (?, ?, ?, ?, ?, 1)",
                      {member, std::string("member-user"), std::string("sam@veltra.test"), std::string("Sam"),
                       std::string("Reed")});
    control_->execute(
        "INSERT INTO memberships (user_id, tenant_id, authorization_roles, functional_roles) VALUES (?, ?, ?, ?)",
        {member, tenants.front().readInt("id"), std::string(R"(["veltra_user"])"), std::string("[]")});
    control_->execute("COMMIT");
  } catch (...) {
    control_->execute("ROLLBACK");
    throw;
  }
}

std::string Store::secret(const std::string& name, const std::function<std::string()>& make) {
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT value FROM secrets WHERE name = ?", {name});
  if (!rows.empty()) return rows.front().readString("value");
  auto value = make();
  control_->execute("INSERT INTO secrets (name, value) VALUES (?, ?)", {name, value});
  return value;
}

std::optional<User> Store::userBySubject(const std::string& subject) {
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT * FROM users WHERE subject = ?", {subject});
  if (rows.empty()) return std::nullopt;
  return readUser(rows.front());
}

std::optional<User> Store::userByLogin(const std::string& login) {
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT * FROM users WHERE email = ? COLLATE NOCASE OR subject = ?", {login, login});
  if (rows.empty()) return std::nullopt;
  return readUser(rows.front());
}

std::optional<User> Store::userById(std::int64_t id) {
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT * FROM users WHERE id = ?", {id});
  if (rows.empty()) return std::nullopt;
  return readUser(rows.front());
}

std::vector<User> Store::identityUsers() {
  std::lock_guard lock(mutex_);
  std::vector<User> out;
  for (const auto& r : control_->select("SELECT * FROM users ORDER BY known DESC, id")) out.push_back(readUser(r));
  return out;
}

std::vector<Tenant> Store::tenantsOf(std::int64_t userId) {
  std::lock_guard lock(mutex_);
  std::vector<Tenant> out;
  auto rows = control_->select(
      "SELECT t.id, t.name, t.status, t.can_open, m.authorization_roles, m.functional_roles FROM tenants t "
      "JOIN memberships m ON m.tenant_id = t.id WHERE m.user_id = ? ORDER BY t.name",
      {userId});
  for (const auto& r : rows) {
    out.push_back(Tenant{r.readInt("id"), r.readString("name"), r.readString("status"), r.readInt("can_open") != 0,
                         stringList(r.readString("authorization_roles")), stringList(r.readString("functional_roles"))});
  }
  return out;
}

bool Store::isMember(std::int64_t userId, std::int64_t tenantId) {
  std::lock_guard lock(mutex_);
  return !control_->select(
                      "SELECT 1 FROM memberships m JOIN tenants t ON t.id = m.tenant_id "
                      "WHERE m.user_id = ? AND m.tenant_id = ? AND t.can_open = 1",
                      {userId, tenantId})
              .empty();
}

bool Store::isTenantAdmin(std::int64_t userId, std::int64_t tenantId) {
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT authorization_roles FROM memberships WHERE user_id = ? AND tenant_id = ?",
                               {userId, tenantId});
  if (rows.empty()) return false;
  auto roles = stringList(rows.front().readString("authorization_roles"));
  return std::find(roles.begin(), roles.end(), "veltra_admin") != roles.end();
}

std::int64_t Store::nodeFor(std::int64_t userId, const std::string& deviceId) {
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT node FROM devices WHERE user_id = ? AND device_id = ?", {userId, deviceId});
  if (!rows.empty()) return rows.front().readInt("node");
  auto next = control_->select("SELECT COALESCE(MAX(node), 0) + 1 AS n FROM devices").front().readInt("n");
  if (next > kMaxDeviceNode) throw RequestError(503, 50310, "no identifier node left for a new device");
  control_->execute("INSERT INTO devices (user_id, device_id, node) VALUES (?, ?, ?)", {userId, deviceId, next});
  return next;
}

std::string Store::databaseKeyFor(std::int64_t userId, std::int64_t tenantId) {
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT key FROM database_keys WHERE user_id = ? AND tenant_id = ?", {userId, tenantId});
  if (!rows.empty()) return rows.front().readString("key");
  auto key = randomHex(32);
  control_->execute("INSERT INTO database_keys (user_id, tenant_id, key) VALUES (?, ?, ?)", {userId, tenantId, key});
  return key;
}

void Store::setPinCodeHash(std::int64_t userId, std::optional<std::string> hash) {
  std::lock_guard lock(mutex_);
  SqlValue value = hash ? SqlValue(*hash) : SqlValue(std::monostate{});
  control_->execute("UPDATE users SET pin_code_hash = ? WHERE id = ?", {value, userId});
}

void Store::saveRefreshToken(const std::string& token, const RefreshGrant& grant, std::int64_t expiresAt) {
  std::lock_guard lock(mutex_);
  control_->execute("DELETE FROM refresh_tokens WHERE expires_at < ?", {epochSeconds()});
  control_->execute(
      "INSERT INTO refresh_tokens (digest, subject, client_id, scope, expires_at, auth_time) VALUES (?, ?, ?, ?, ?, ?)",
      {toHex(sha256(token)), grant.subject, grant.clientId, grant.scope, expiresAt, grant.authTime});
}

std::optional<RefreshGrant> Store::takeRefreshToken(const std::string& token, std::int64_t now) {
  std::lock_guard lock(mutex_);
  auto digest = toHex(sha256(token));
  auto rows = control_->select("SELECT * FROM refresh_tokens WHERE digest = ?", {digest});
  if (rows.empty()) return std::nullopt;
  control_->execute("DELETE FROM refresh_tokens WHERE digest = ?", {digest});
  const auto& r = rows.front();
  if (r.readInt("expires_at") <= now) return std::nullopt;
  return RefreshGrant{r.readString("subject"), r.readString("client_id"), r.readString("scope"), r.readInt("auth_time")};
}

void Store::revokeRefreshTokens(const std::string& subject, const std::string& clientId) {
  std::lock_guard lock(mutex_);
  control_->execute("DELETE FROM refresh_tokens WHERE subject = ? AND client_id = ?", {subject, clientId});
}

void Store::saveSession(const SessionRecord& s) {
  std::lock_guard lock(mutex_);
  control_->execute("DELETE FROM sessions WHERE expires_at < ?", {epochSeconds()});
  control_->execute("INSERT INTO sessions (id, user_id, tenant_id, device_id, expires_at) VALUES (?, ?, ?, ?, ?)",
                    {s.id, s.userId, s.tenantId, s.deviceId, s.expiresAt});
}

std::optional<SessionRecord> Store::session(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT * FROM sessions WHERE id = ?", {id});
  if (rows.empty()) return std::nullopt;
  const auto& r = rows.front();
  return SessionRecord{r.readString("id"), r.readInt("user_id"), r.readInt("tenant_id"), r.readString("device_id"),
                       r.readInt("expires_at")};
}

namespace {
// What the backend holds of a record's version after one operation.
void keepVersionHash(Connection& c, std::int64_t tenantId, const nlohmann::json& op,
                     const std::optional<std::string>& now) {
  const auto table = op["table"].get<std::string>();
  const auto key = op["primaryKey"].dump();
  if (now) {
    c.execute("INSERT INTO ctl.record_versions (tenant_id, table_name, primary_key, version_hash) VALUES (?, ?, ?, ?) "
              "ON CONFLICT (tenant_id, table_name, primary_key) DO UPDATE SET version_hash = excluded.version_hash",
              {tenantId, table, key, *now});
  } else {
    c.execute("DELETE FROM ctl.record_versions WHERE tenant_id = ? AND table_name = ? AND primary_key = ?",
              {tenantId, table, key});
  }
}

// The write an operation makes is made against the version the file holds of its row: an update or delete
// carries the hash of the stored row (or of the row as it stood before this transaction, which its own earlier
// operations may have changed or removed by a cascade), an insert names a key not stored.
bool madeAgainstHeld(const nlohmann::json& op, const std::optional<std::string>& held,
                     const std::optional<std::string>& before) {
  const auto kind = op.value("kind", "");
  if (kind == "INSERT") return !held;
  if (kind != "UPDATE" && kind != "DELETE") return true;
  if (!op.contains("versionHash") || !op["versionHash"].is_string()) return false;
  const auto received = op["versionHash"].get<std::string>();
  return (held && *held == received) || (before && *before == received);
}
}  // namespace

Store::TenantFile& Store::tenantFile(std::int64_t tenantId) {
  auto it = tenants_.find(tenantId);
  if (it != tenants_.end()) return *it->second;
  auto file = std::make_unique<TenantFile>();
  auto path = (fs::path(dataDir_) / "tenants" / (std::to_string(tenantId) + ".sqlite")).string();
  file->connection = openWithRollbackJournal(path);
  restrictToOwner(path);
  file->database = std::make_shared<persistence::AppDatabase>(platform::sql::connectionExecutor(file->connection));
  // The schema and its setup are a few hundred statements: in one commit, the file is not synced after each of
  // them, and a stop part way leaves no half-made schema behind.
  auto& c = *file->connection;
  c.execute("BEGIN IMMEDIATE");
  try {
    file->database->open();
    // The backend's own writes are not the user's changes: no change logs here.
    for (const auto& table : file->database->allTables()) {
      const auto& name = table->actualTableName();
      file->database->unregisterLoggingTriggers(name);
      TableMeta meta;
      for (const auto& column : table->columns()) {
        std::string type = column.layout->sqlType;
        meta.columns[column.name()] = ColumnMeta{type == "BLOB" || type == "JSONB"};
        meta.columnOrder.push_back(column.name());
      }
      meta.primaryKey = table->primaryKey();
      meta.makeSelectList();
      file->tables[name] = std::move(meta);
    }
    for (const auto& r : c.select("SELECT name FROM sqlite_master WHERE type = 'table'")) {
      auto name = r.readString("name");
      if (isRelayedTable(name)) file->database->unregisterLoggingTriggers(name);
    }
    c.execute("COMMIT");
  } catch (...) {
    if (c.inTransaction()) c.execute("ROLLBACK");
    throw;
  }
  // The open setup turns foreign keys on, which the engine ignores inside a transaction.
  c.execute("PRAGMA foreign_keys = ON");
  file->connection->execute("ATTACH DATABASE ? AS ctl", {(fs::path(dataDir_) / "backend.sqlite").string()});
  holdRollbackJournal(*file->connection, "ctl");
  file->connection->execute("PRAGMA ctl.synchronous=NORMAL");
  keepMemberRows(*file, tenantId);
  keepSystemCalendar(*file, tenantId);
  return *tenants_.emplace(tenantId, std::move(file)).first->second;
}

// The tenant's members are rows of the synchronised users table, which the devices' data points to (an owner's
// permission, a role assignment): each one held with its version like any stored row. A folder made before they
// were kept gets them the first time its file is opened.
void Store::keepMemberRows(TenantFile& file, std::int64_t tenantId) {
  auto& c = *file.connection;
  const std::string table = "authentication_controller__users";
  c.execute("BEGIN IMMEDIATE");
  try {
    c.execute("INSERT INTO main.authentication_controller__users (id, email, first_name, last_name, external_id) "
              "SELECT u.id, u.email, u.first_name, u.last_name, u.subject FROM ctl.users u "
              "JOIN ctl.memberships m ON m.user_id = u.id WHERE m.tenant_id = ? AND u.known = 1 "
              "ON CONFLICT (id) DO UPDATE SET email = excluded.email, first_name = excluded.first_name, "
              "last_name = excluded.last_name, external_id = excluded.external_id",
              {tenantId});
    for (const auto& r : c.select("SELECT user_id FROM ctl.memberships WHERE tenant_id = ?", {tenantId})) {
      nlohmann::json row{{"table", table}, {"kind", "INSERT"}, {"primaryKey", {{"id", r.readInt("user_id")}}}};
      if (auto hash = file.storedVersionHash(row)) keepVersionHash(c, tenantId, row, hash);
    }
    c.execute("COMMIT");
  } catch (...) {
    if (c.inTransaction()) c.execute("ROLLBACK");
    throw;
  }
}

// The club's system calendar is the backend's to make, as the club is: the calendar only reads it, and the places
// other modules post their actions to (a form placed on the calendar's events) hang off it. Made once per tenant,
// with its artifact coordinate, both held with their versions like the member rows.
void Store::keepSystemCalendar(TenantFile& file, std::int64_t tenantId) {
  auto& c = *file.connection;
  if (!c.select("SELECT id FROM main.calendar__system_calendars LIMIT 1").empty()) return;
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  const std::int64_t calendar = nextId(), coordinate = nextId();
  c.execute("BEGIN IMMEDIATE");
  try {
    c.execute("INSERT INTO main.calendar__system_calendars (id, name, status, creation_date) VALUES (?, ?, 'ACTIVE', ?)",
              {calendar, std::string("System"), now});
    c.execute("INSERT INTO main.references_manager__artifact_coordinates (id, creation_date, path, module, "
              "module_artifact_type, type, artifact_id) VALUES (?, ?, '/', 'calendar', 'system_calendar', 'SYSTEM', ?)",
              {coordinate, now, calendar});
    for (const auto& [table, id] : {std::pair<std::string, std::int64_t>{"calendar__system_calendars", calendar},
                                    {"references_manager__artifact_coordinates", coordinate}}) {
      nlohmann::json row{{"table", table}, {"kind", "INSERT"}, {"primaryKey", {{"id", id}}}};
      if (auto hash = file.storedVersionHash(row)) keepVersionHash(c, tenantId, row, hash);
    }
    c.execute("COMMIT");
  } catch (...) {
    if (c.inTransaction()) c.execute("ROLLBACK");
    throw;
  }
}

bool Store::isAccepted(std::int64_t tenantId, std::int64_t transactionId) {
  std::lock_guard lock(mutex_);
  return !control_->select("SELECT 1 FROM accepted_transactions WHERE tenant_id = ? AND transaction_id = ?",
                           {tenantId, transactionId})
              .empty();
}

std::optional<std::string> Store::acceptedFromDevice(std::int64_t tenantId, std::int64_t transactionId) {
  std::lock_guard lock(mutex_);
  // The event may be megabytes of rows: the engine reads the one member instead of a parse of it all.
  auto rows = control_->select(
      "SELECT CASE WHEN json_valid(e.body) AND json_type(e.body, '$.header.originDeviceId') = 'text' "
      "THEN json_extract(e.body, '$.header.originDeviceId') ELSE '' END AS device FROM accepted_transactions a "
      "JOIN user_events e ON e.tenant_id = a.tenant_id AND e.id = a.user_event_id "
      "WHERE a.tenant_id = ? AND a.transaction_id = ?",
      {tenantId, transactionId});
  if (rows.empty()) return std::nullopt;
  return rows.front().readString("device");
}

namespace {
RequestError transactionTooLarge(std::int64_t transactionId, std::size_t bytes, std::size_t bound) {
  return RequestError(413, persistence::kTransactionTooLargeCode,
                      "transaction " + std::to_string(transactionId) + " takes " + std::to_string(bytes) +
                          " bytes; a transaction may take at most " + std::to_string(bound));
}
}  // namespace

nlohmann::ordered_json Store::acceptTransaction(const TransactionOrigin& origin, const nlohmann::json& transaction,
                                                const TransactionVerdict& verdict) {
  if (!transaction.is_object() || !transaction.contains("id")) malformed("a transaction needs an \"id\"");
  auto transactionId = parseDecimalId(transaction.at("id"), "the transaction id");
  if (auto bytes = transaction.dump().size(); bytes > maxTransactionBytes_) {
    throw transactionTooLarge(transactionId, bytes, maxTransactionBytes_);
  }
  auto opsIt = transaction.find("operations");
  if (opsIt == transaction.end() || !opsIt->is_array() || opsIt->empty()) {
    malformed("a transaction needs a non-empty list \"operations\"");
  }

  std::lock_guard lock(mutex_);
  auto& file = tenantFile(origin.tenantId);
  auto& c = *file.connection;
  if (verdict.alreadyAccepted ||
      !c.select("SELECT 1 FROM ctl.accepted_transactions WHERE tenant_id = ? AND transaction_id = ?",
                {origin.tenantId, transactionId})
           .empty()) {
    throw RequestError(409, 20180, "transaction " + std::to_string(transactionId) + " was already accepted");
  }

  nlohmann::ordered_json header;
  header["originUserId"] = origin.userId;
  header["originDeviceId"] = origin.deviceId;
  header["originTransactionId"] = transactionId;

  auto append = [&](nlohmann::ordered_json event) {
    auto id = c.select("SELECT COALESCE(MAX(id), 0) + 1 AS n FROM ctl.user_events WHERE tenant_id = ?",
                       {origin.tenantId})
                  .front()
                  .readInt("n");
    nlohmann::ordered_json ordered;
    ordered["header"] = header;
    ordered["userEventId"] = id;
    for (auto& [k, v] : event.items()) ordered[k] = std::move(v);
    auto text = ordered.dump();
    // The event carries whole rows, so it can outgrow its request: past what a device reads, nothing is kept.
    if (text.size() > maxTransactionBytes_) throw transactionTooLarge(transactionId, text.size(), maxTransactionBytes_);
    c.execute("INSERT INTO ctl.user_events (tenant_id, id, body) VALUES (?, ?, ?)",
              {origin.tenantId, id, text});
    c.execute("INSERT INTO ctl.accepted_transactions (tenant_id, transaction_id, user_event_id) VALUES (?, ?, ?)",
              {origin.tenantId, transactionId, id});
    return ordered;
  };
  auto inTransaction = [&](auto&& body) {
    holdRollbackJournal(c);
    holdRollbackJournal(c, "ctl");
    c.execute("BEGIN IMMEDIATE");
    try {
      auto result = body();
      c.execute("COMMIT");
      return result;
    } catch (...) {
      if (c.inTransaction()) c.execute("ROLLBACK");
      throw;
    }
  };

  if (verdict.versionHashMismatch) {
    const auto& first = opsIt->front();
    nlohmann::ordered_json payload;
    payload["tableName"] = first.value("table", "");
    payload["primaryKey"] = first.value("primaryKey", nlohmann::json::object());
    payload["versionHash"] = verdict.versionHash.value_or(
        first.contains("versionHash") && first["versionHash"].is_string() ? first["versionHash"].get<std::string>()
                                                                          : std::string());
    payload["ignorable"] = verdict.ignorable;
    nlohmann::ordered_json event;
    event["eventType"] = "VERSION_HASH_MISMATCH_ERROR";
    event["payload"] = payload;
    return inTransaction([&] { return append(event); });
  }

  // The versions the rows stood at before this transaction; an insert is checked against the row held only.
  std::vector<std::optional<std::string>> before;
  before.reserve(opsIt->size());
  for (const auto& op : *opsIt) {
    const bool insert = op.is_object() && op.value("kind", "") == "INSERT";
    before.push_back(!insert && file.versioned(op) ? file.storedVersionHash(op) : std::nullopt);
  }

  std::string refusal;
  std::optional<StaleWrite> stale;
  try {
    return inTransaction([&] {
      c.execute("PRAGMA defer_foreign_keys = ON");
      TransactionRights rights(c, origin.tenantId, origin.userId);
      rights.beforeApplying(*opsIt);
      nlohmann::ordered_json changes = nlohmann::ordered_json::array();
      bool relayed = false;
      std::size_t index = 0;
      for (const auto& op : *opsIt) {
        try {
          nlohmann::ordered_json change;
          change["header"] = {{"generationSource", "USER"}};
          // A user-defined table is made to match its design first: the device's change log describes the row
          // with the columns its table has after this transaction's earlier design changes.
          if (op.is_object() && op.contains("table") && op["table"].is_string() &&
              isRelayedTable(op["table"].get<std::string>())) {
            file.storedUserTable(op["table"].get<std::string>());
          }
          const bool versioned = file.versioned(op);
          if (versioned) {
            auto held = file.storedVersionHash(op);
            if (!madeAgainstHeld(op, held, before[index])) {
              StaleWrite write{index, std::nullopt, held};
              if (op.contains("versionHash") && op["versionHash"].is_string()) write.received = op["versionHash"];
              throw write;
            }
          }
          std::optional<std::optional<std::string>> after;
          change["payload"] = file.apply(op, relayed, versioned ? &after : nullptr);
          changes.push_back(std::move(change));
          if (versioned) keepVersionHash(c, origin.tenantId, op, after ? *after : file.storedVersionHash(op));
        } catch (const platform::sql::SqlError& e) {
          throw Refused(e.what());
        }
        ++index;
      }
      if (!c.select("PRAGMA foreign_key_check").empty()) throw Refused("a foreign key is left without its row");
      rights.afterApplying(*opsIt);
      if (relayed) c.execute("UPDATE ctl.tenants SET relayed_rows = 1 WHERE id = ?", {origin.tenantId});
      nlohmann::ordered_json event;
      event["eventType"] = "DATABASE_CHANGES";
      event["payload"] = std::move(changes);
      return append(std::move(event));
    });
  } catch (const Refused& e) {
    refusal = e.what();
  } catch (const RightsRefusal& e) {
    refusal = e.what();
  } catch (const StaleWrite& e) {
    stale = e;
  }
  if (stale) {
    // Nothing of it was applied. The device may ignore the refusal only when every row it wrote already stands
    // here as its write left it; it checks that against its own copy of the row.
    const auto& op = (*opsIt)[stale->operation];
    const bool ignorable =
        std::all_of(opsIt->begin(), opsIt->end(), [&](const nlohmann::json& each) { return file.changesNothing(each); });
    std::cerr << "dev_backend: transaction " << transactionId << " refused: its " << op.value("kind", "")
              << " of a row of " << op.value("table", "") << " was made against another version"
              << (ignorable ? " (ignorable)" : "") << std::endl;
    nlohmann::ordered_json payload;
    payload["tableName"] = op["table"];
    payload["primaryKey"] = op["primaryKey"];
    payload["versionHash"] = stale->held.value_or(std::string());
    payload["ignorable"] = ignorable;
    nlohmann::ordered_json event;
    event["eventType"] = "VERSION_HASH_MISMATCH_ERROR";
    event["payload"] = payload;
    return inTransaction([&] {
      c.execute("INSERT INTO ctl.version_mismatches (tenant_id, transaction_id, table_name, primary_key, received, held) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {origin.tenantId, transactionId, op["table"].get<std::string>(), op["primaryKey"].dump(),
                 stale->received ? SqlValue(*stale->received) : SqlValue(std::monostate{}),
                 stale->held.value_or(std::string())});
      return append(event);
    });
  }
  // The reason names tables and columns, never values.
  std::cerr << "dev_backend: transaction " << transactionId << " refused: " << refusal << std::endl;
  nlohmann::ordered_json event;
  event["eventType"] = "GENERAL_ERROR";
  return inTransaction([&] { return append(event); });
}

std::vector<nlohmann::json> Store::eventsBetween(std::int64_t tenantId, std::int64_t start, std::int64_t end) {
  std::lock_guard lock(mutex_);
  std::vector<nlohmann::json> out;
  // One answer holds what one event may hold, and at least the first: the rest comes through the event stream.
  std::size_t bytes = 0;
  for (const auto& r : control_->select(
           "SELECT body FROM user_events WHERE tenant_id = ? AND id >= ? AND id <= ? ORDER BY id", {tenantId, start, end})) {
    auto body = r.readString("body");
    bytes += body.size() + 1;
    if (!out.empty() && bytes > maxTransactionBytes_) break;
    out.push_back(nlohmann::json::parse(body));
  }
  return out;
}

std::vector<std::pair<std::int64_t, std::string>> Store::eventsAfter(std::int64_t tenantId, std::int64_t after,
                                                                     std::size_t limit) {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (const auto& r : control_->select("SELECT id, body FROM user_events WHERE tenant_id = ? AND id > ? ORDER BY id LIMIT ?",
                                        {tenantId, after, static_cast<std::int64_t>(limit)})) {
    out.emplace_back(r.readInt("id"), r.readString("body"));
  }
  return out;
}

std::int64_t Store::lastEventId(std::int64_t tenantId) {
  std::lock_guard lock(mutex_);
  return control_->select("SELECT COALESCE(MAX(id), 0) AS n FROM user_events WHERE tenant_id = ?", {tenantId})
      .front()
      .readInt("n");
}

std::int64_t Store::identifierFor(std::int64_t tenantId, const std::string& table, const nlohmann::json& identityColumns) {
  if (!isPlainIdentifier(table)) malformed("\"table\" must be a table name");
  if (!identityColumns.is_array() || identityColumns.empty()) malformed("\"identityColumns\" must be a non-empty list");
  nlohmann::json identity = nlohmann::json::object();  // keys sorted: the order of the list does not matter
  for (const auto& entry : identityColumns) {
    if (!entry.is_object() || !entry.contains("column") || !entry["column"].is_string() || !entry.contains("value")) {
      malformed("each identity column needs a text \"column\" and a \"value\"");
    }
    identity[entry["column"].get<std::string>()] = entry["value"];
  }
  auto key = table + "|" + identity.dump();
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT id FROM identifiers WHERE tenant_id = ? AND identity = ?", {tenantId, key});
  if (!rows.empty()) return rows.front().readInt("id");
  auto id = nextId();
  control_->execute("INSERT INTO identifiers (tenant_id, identity, id) VALUES (?, ?, ?)", {tenantId, key, id});
  return id;
}

nlohmann::json Store::versionHashes(std::int64_t tenantId) {
  std::lock_guard lock(mutex_);
  nlohmann::json records = nlohmann::json::array();
  for (const auto& r : control_->select(
           "SELECT table_name, primary_key, version_hash FROM record_versions WHERE tenant_id = ? ORDER BY table_name, "
           "primary_key",
           {tenantId})) {
    records.push_back({{"table", r.readString("table_name")},
                       {"primaryKey", nlohmann::json::parse(r.readString("primary_key"))},
                       {"versionHash", r.readString("version_hash")}});
  }
  nlohmann::json mismatches = nlohmann::json::array();
  for (const auto& r : control_->select("SELECT * FROM version_mismatches WHERE tenant_id = ? ORDER BY rowid", {tenantId})) {
    auto received = r.readNullableString("received");
    mismatches.push_back({{"transactionId", r.readInt("transaction_id")},
                          {"table", r.readString("table_name")},
                          {"primaryKey", nlohmann::json::parse(r.readString("primary_key"))},
                          {"received", received ? nlohmann::json(*received) : nlohmann::json()},
                          {"held", r.readString("held").empty() ? nlohmann::json() : nlohmann::json(r.readString("held"))}});
  }
  return {{"records", records}, {"mismatches", mismatches}};
}

bool Store::snapshotsComplete(std::int64_t tenantId) {
  std::lock_guard lock(mutex_);
  auto rows = control_->select("SELECT relayed_rows FROM tenants WHERE id = ?", {tenantId});
  return rows.empty() || rows.front().readInt("relayed_rows") == 0;
}

std::string Store::snapshotFile(std::int64_t tenantId, std::int64_t eventId) {
  std::lock_guard lock(mutex_);
  auto dir = fs::path(dataDir_) / "snapshots";
  auto prefix = std::to_string(tenantId) + "-";
  auto target = dir / (prefix + std::to_string(eventId) + ".sqlite");
  if (fs::exists(target)) return target.string();
  auto& file = tenantFile(tenantId);
  auto last = file.connection->select("SELECT COALESCE(MAX(id), 0) AS n FROM ctl.user_events WHERE tenant_id = ?",
                                      {tenantId})
                  .front()
                  .readInt("n");
  if (last != eventId) throw RequestError(404, 40400, "no snapshot for that event");
  // Every user-defined table as its design stands, so that the devices' check of the snapshot finds each one
  // accounted for.
  std::set<std::int64_t> userTables;
  for (const auto& r : file.connection->select("SELECT id FROM main.dynamic_database__dynamic_tables")) {
    userTables.insert(r.readInt("id"));
  }
  for (const auto& r : file.connection->select("SELECT name FROM main.sqlite_master WHERE type = 'table'")) {
    auto name = r.readString("name");
    if (!isRelayedTable(name)) continue;
    if (auto id = userTableId(name)) userTables.insert(id->toLong());
  }
  for (auto id : userTables) reconcileUserTable(*file.connection, platform::tsid::Tsid(id));
  auto temp = dir / (prefix + std::to_string(eventId) + ".tmp");
  fs::remove(temp);
  file.connection->execute("VACUUM main INTO ?", {temp.string()});
  {
    platform::sql::OpenOptions options;
    options.wal = false;
    auto copy = Connection::open(temp.string(), options);
    copy->execute("UPDATE last_user_sync_events SET user_event_id = ? WHERE id = 1", {eventId});
    copy->execute("DELETE FROM persistence__change_logs");
    // One self-contained file, whatever journal the copy inherited.
    copy->select("PRAGMA journal_mode=DELETE");
    copy->close();
  }
  restrictToOwner(temp.string());
  fs::rename(temp, target);
  // A device may still be downloading one made a moment ago for another device: the newest few stay.
  constexpr std::size_t kKeptSnapshots = 3;
  std::map<std::int64_t, fs::path, std::greater<>> made;
  for (const auto& entry : fs::directory_iterator(dir)) {
    auto name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".sqlite") continue;
    try {
      made.emplace(std::stoll(name.substr(prefix.size())), entry.path());
    } catch (const std::exception&) {
      fs::remove(entry.path());
    }
  }
  std::size_t kept = 0;
  for (const auto& entry : made) {
    if (++kept > kKeptSnapshots) fs::remove(entry.second);
  }
  return target.string();
}

}  // namespace veltra::dev_backend
