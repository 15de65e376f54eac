#include "veltra/platform/sql/table.h"

#include "veltra/platform/sql/executor.h"

namespace veltra::platform::sql {

std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string placeholders(std::size_t n) {
  std::string out;
  out.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

std::string ColumnDeclaration::qualified() const { return quoteIdentifier(tableName) + "." + quoteIdentifier(layout->name); }

std::string ColumnDeclaration::definition() const {
  std::string out = quoteIdentifier(layout->name) + " " + layout->sqlType + (layout->nullable ? " NULL" : " NOT NULL");
  if (layout->defaultKind == DefaultKind::expression) {
    out += std::string(" DEFAULT (") + layout->defaultSql + ")";
  } else if (layout->defaultKind == DefaultKind::constant) {
    out += std::string(" DEFAULT ") + layout->defaultSql;
  }
  if (layout->constraint && *layout->constraint) out += std::string(" ") + layout->constraint;
  return out;
}

TableInfo::TableInfo(const TableLayout& layout, std::optional<std::string> alias)
    : layout_(&layout), actual_(layout.name), alias_(std::move(alias)) {
  columns_.reserve(layout.columns.size());
  for (const auto& c : layout.columns) columns_.push_back(ColumnDeclaration{&c, aliasedName()});
  from_ = alias_ ? quoteIdentifier(actual_) + " AS " + quoteIdentifier(*alias_) : quoteIdentifier(actual_);
}

const ColumnDeclaration* TableInfo::column(std::string_view name) const {
  for (const auto& c : columns_) {
    if (name == c.name()) return &c;
  }
  return nullptr;
}

std::string TableInfo::createStatement() const {
  if (isView()) return layout_->viewQuery;
  std::string out = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(actual_) + " (";
  bool first = true;
  for (const auto& c : layout_->columns) {
    if (!first) out += ", ";
    first = false;
    out += ColumnDeclaration{&c, actual_}.definition();
  }
  if (!layout_->primaryKey.empty()) {
    out += ", PRIMARY KEY (";
    for (std::size_t i = 0; i < layout_->primaryKey.size(); ++i) {
      if (i) out += ", ";
      out += quoteIdentifier(layout_->primaryKey[i]);
    }
    out += ")";
  }
  for (const auto& c : layout_->constraints) out += ", " + c;
  out += ")";
  if (layout_->withoutRowId) out += " WITHOUT ROWID";
  out += ";";
  return out;
}

void validateIntegrity(const TableInfo& table, const ColumnValues& values, bool isInserting,
                       const std::string& textForm) {
  std::string failures;
  for (const auto& c : table.layout().columns) {
    if (c.hasConverter) continue;
    const SqlValue* v = nullptr;
    for (const auto& [name, value] : values) {
      if (name == c.name) {
        v = &value;
        break;
      }
    }
    const char* message = nullptr;
    if (v) {
      if (isNull(*v) && !c.nullable) {
        message = "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
      }
    } else if (isInserting && c.requiredOnInsert) {
      message = "This value was required, but isn't present";
    }
    if (message) failures += std::string("\u2022 ") + c.field + ": " + message + "\n";
  }
  if (!failures.empty()) {
    throw InvalidDataError("Sorry, " + textForm + " cannot be used for that because: \n" + failures);
  }
}

Expression operator&&(Expression a, Expression b) {
  Expression e{"(" + a.sql + ") AND (" + b.sql + ")", std::move(a.args)};
  e.args.insert(e.args.end(), b.args.begin(), b.args.end());
  return e;
}

Expression operator||(Expression a, Expression b) {
  Expression e{"(" + a.sql + ") OR (" + b.sql + ")", std::move(a.args)};
  e.args.insert(e.args.end(), b.args.begin(), b.args.end());
  return e;
}

Expression operator!(Expression a) { return {"NOT (" + a.sql + ")", std::move(a.args)}; }

void JoinSet::add(const std::string& alias, std::string sql) {
  for (const auto& j : joins_) {
    if (j.first == alias) return;
  }
  joins_.emplace_back(alias, std::move(sql));
}

std::string JoinSet::sql() const {
  std::string out;
  for (const auto& j : joins_) out += " " + j.second;
  return out;
}

void JoinSet::merge(const JoinSet& other) {
  for (const auto& j : other.joins_) add(j.first, j.second);
}

void throwNullConversion(const std::string& column) {
  throw std::invalid_argument("The converter of " + column + " gave null for a value that is not null");
}

std::string ComposerState::column(std::string_view name) const {
  return quoteIdentifier(table->aliasedName()) + "." + quoteIdentifier(name);
}

std::string ComposerState::navigate(std::string_view col, std::string_view refTable, std::string_view refColumn) const {
  std::string alias = table->aliasedName() + "__" + std::string(col) + "__" + std::string(refTable) + "__" +
                      std::string(refColumn);
  joins->add(alias, "LEFT OUTER JOIN " + quoteIdentifier(refTable) + " AS " + quoteIdentifier(alias) + " ON " +
                        column(col) + " = " + quoteIdentifier(alias) + "." + quoteIdentifier(refColumn));
  return alias;
}

namespace {
const char* insertVerb(InsertMode mode) {
  switch (mode) {
    case InsertMode::insertOrReplace: return "INSERT OR REPLACE INTO ";
    case InsertMode::insertOrIgnore: return "INSERT OR IGNORE INTO ";
    case InsertMode::insertOrAbort: return "INSERT OR ABORT INTO ";
    case InsertMode::insertOrRollback: return "INSERT OR ROLLBACK INTO ";
    case InsertMode::insertOrFail: return "INSERT OR FAIL INTO ";
    default: return "INSERT INTO ";
  }
}

Args argsOf(const ColumnValues& values) {
  Args args;
  args.reserve(values.size());
  for (const auto& [name, v] : values) args.push_back(v);
  return args;
}
}  // namespace

std::string insertStatement(const TableInfo& table, const ColumnValues& values, InsertMode mode, bool returning) {
  std::string sql = insertVerb(mode) + quoteIdentifier(table.actualTableName());
  if (values.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string names, marks;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) {
        names += ", ";
        marks += ", ";
      }
      names += quoteIdentifier(values[i].first);
      marks += "?";
    }
    sql += " (" + names + ") VALUES (" + marks + ")";
  }
  if (returning) sql += " RETURNING *";
  return sql + ";";
}

std::int64_t insertValues(QueryExecutor& executor, const TableInfo& table, const ColumnValues& values,
                          InsertMode mode) {
  return executor.runInsert(insertStatement(table, values, mode, false), argsOf(values));
}

Row insertValuesReturning(QueryExecutor& executor, const TableInfo& table, const ColumnValues& values,
                          InsertMode mode) {
  auto rows = executor.runSelect(insertStatement(table, values, mode, true), argsOf(values));
  if (rows.empty()) throw SqlError("The insert gave no row back");
  return rows.front();
}

bool replaceRow(QueryExecutor& executor, const TableInfo& table, const ColumnValues& values) {
  if (table.primaryKey().empty()) throw SqlError("A row can only be replaced in a table with a primary key");
  std::string sets, where;
  Args args, keyArgs;
  for (const auto& [name, v] : values) {
    if (!sets.empty()) sets += ", ";
    sets += quoteIdentifier(name) + " = ?";
    args.push_back(v);
  }
  for (const auto& key : table.primaryKey()) {
    const SqlValue* found = nullptr;
    for (const auto& [name, v] : values) {
      if (name == key) found = &v;
    }
    if (!found) throw SqlError("The row to replace has no value for its key column " + key);
    if (!where.empty()) where += " AND ";
    where += quoteIdentifier(key) + " = ?";
    keyArgs.push_back(*found);
  }
  args.insert(args.end(), keyArgs.begin(), keyArgs.end());
  return executor.runUpdate("UPDATE " + quoteIdentifier(table.actualTableName()) + " SET " + sets + " WHERE " + where +
                                ";",
                            args) > 0;
}

TableManagerCore::TableManagerCore(std::shared_ptr<QueryExecutor> executor, std::shared_ptr<const TableInfo> table)
    : executor_(std::move(executor)), table_(std::move(table)) {}

TableManagerCore TableManagerCore::filtered(Expression condition, const JoinSet& joins) const {
  TableManagerCore next = *this;
  next.where_ = where_ ? (*where_ && std::move(condition)) : std::move(condition);
  next.joins_.merge(joins);
  return next;
}

TableManagerCore TableManagerCore::distinct(bool on) const {
  TableManagerCore next = *this;
  next.distinct_ = on;
  return next;
}

ComposerState TableManagerCore::composer() const {
  auto joins = std::make_shared<JoinSet>(joins_);
  return ComposerState{table_, joins};
}

std::string TableManagerCore::selectStatement(std::optional<int> limit) const {
  std::string sql = std::string("SELECT ") + (distinct_ ? "DISTINCT " : "") + quoteIdentifier(table_->aliasedName()) +
                    ".* FROM " + table_->fromClause() + joins_.sql();
  if (where_) sql += " WHERE " + where_->sql;
  if (limit) sql += " LIMIT " + std::to_string(*limit);
  return sql + ";";
}

std::vector<Row> TableManagerCore::select(std::optional<int> limit) const {
  return executor_->runSelect(selectStatement(limit), where_ ? where_->args : Args{});
}

bool TableManagerCore::exists() const {
  std::string inner = "SELECT 1 FROM " + table_->fromClause() + joins_.sql();
  if (where_) inner += " WHERE " + where_->sql;
  auto rows = executor_->runSelect("SELECT EXISTS (" + inner + ") AS e;", where_ ? where_->args : Args{});
  return !rows.empty() && rows[0].readInt("e") != 0;
}

std::string TableManagerCore::targetCondition(Args& args) const {
  if (!where_) return {};
  if (joins_.empty()) {
    args.insert(args.end(), where_->args.begin(), where_->args.end());
    return " WHERE " + where_->sql;
  }
  // With joins the target rows are chosen by key through a sub-select per key column.
  std::string out;
  const auto& keys = table_->primaryKey().empty() ? std::vector<std::string>{"rowid"} : table_->primaryKey();
  for (const auto& key : keys) {
    out += out.empty() ? " WHERE " : " AND ";
    out += quoteIdentifier(key) + " IN (SELECT " + quoteIdentifier(table_->aliasedName()) + "." + quoteIdentifier(key) +
           " FROM " + table_->fromClause() + joins_.sql() + " WHERE " + where_->sql + ")";
    args.insert(args.end(), where_->args.begin(), where_->args.end());
  }
  return out;
}

int TableManagerCore::update(const ColumnValues& values) const {
  if (values.empty()) return 0;
  std::string sets;
  Args args;
  for (const auto& [name, v] : values) {
    if (!sets.empty()) sets += ", ";
    sets += quoteIdentifier(name) + " = ?";
    args.push_back(v);
  }
  std::string where = targetCondition(args);
  return executor_->runUpdate("UPDATE " + quoteIdentifier(table_->actualTableName()) + " SET " + sets + where + ";",
                              args);
}

int TableManagerCore::remove() const {
  Args args;
  std::string where = targetCondition(args);
  return executor_->runDelete("DELETE FROM " + quoteIdentifier(table_->actualTableName()) + where + ";", args);
}

const Row& singleRow(const std::vector<Row>& rows) {
  if (rows.size() != 1) {
    throw SqlError("Expected exactly one row, got " + std::to_string(rows.size()));
  }
  return rows.front();
}

const Row* singleRowOrNull(const std::vector<Row>& rows) {
  if (rows.size() > 1) throw SqlError("Expected one row or none, got " + std::to_string(rows.size()));
  return rows.empty() ? nullptr : &rows.front();
}

}  // namespace veltra::platform::sql
