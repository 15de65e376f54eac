#pragma once
// Declarations of tables and views (columns, keys, constraints, defaults), the absent-or-present holder of
// partial rows, the integrity check, conditions, navigation joins, and the statements that tables and their
// query managers run.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "veltra/platform/sql/value.h"

namespace veltra::platform::sql {

class QueryExecutor;

// A field of a partial row: absent, or present with a value (for a nullable field the value may be null).
template <class T>
class Value {
 public:
  Value() = default;
  template <class U>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, Value>)
  Value(U&& v) : v_(std::in_place, std::forward<U>(v)) {}  // NOLINT: implicit, so a field reads `.name = "x"`
  static Value absent() { return Value(); }

  bool present() const { return v_.has_value(); }
  const T& value() const { return *v_; }
  // The value when present, else `fallback`.
  T valueOr(T fallback) const { return v_ ? *v_ : std::move(fallback); }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::optional<T> v_;
};

enum class DefaultKind { none, expression, constant };

// A column as a table declares it (static data, shared by every instance of the table).
struct ColumnLayout {
  const char* name;     // SQL name
  const char* field;    // the row type's field name
  const char* sqlType;  // INTEGER, TEXT, REAL, BLOB
  bool nullable;
  bool requiredOnInsert;
  DefaultKind defaultKind;
  const char* defaultSql;  // the expression (written in parentheses) or the constant as an SQL literal
  const char* constraint;  // written after the column's definition, may be empty
  bool hasConverter;
};

struct TableLayout {
  const char* name;
  std::vector<ColumnLayout> columns;
  std::vector<std::string> primaryKey;
  std::vector<std::string> constraints;
  bool withoutRowId = false;
  const char* viewQuery = nullptr;  // set for views: the CREATE VIEW statement
};

// A column of one table instance: qualified by the instance's alias when it has one.
struct ColumnDeclaration {
  const ColumnLayout* layout;
  std::string tableName;

  const char* name() const { return layout->name; }
  bool nullable() const { return layout->nullable; }
  // "table"."column"
  std::string qualified() const;
  // The definition inside CREATE TABLE: quoted name, type, NULL / NOT NULL, DEFAULT, constraint.
  std::string definition() const;
};

std::string quoteIdentifier(std::string_view name);
// "?, ?, ?": n parameter marks for an IN list or VALUES.
std::string placeholders(std::size_t n);

class TableInfo {
 public:
  TableInfo(const TableLayout& layout, std::optional<std::string> alias);
  virtual ~TableInfo() = default;

  const std::string& actualTableName() const { return actual_; }
  // The alias when one is set, else the SQL name.
  const std::string& aliasedName() const { return alias_ ? *alias_ : actual_; }
  const std::optional<std::string>& alias() const { return alias_; }
  bool isView() const { return layout_->viewQuery != nullptr; }
  const TableLayout& layout() const { return *layout_; }
  const std::vector<ColumnDeclaration>& columns() const { return columns_; }
  const std::vector<std::string>& primaryKey() const { return layout_->primaryKey; }
  const ColumnDeclaration* column(std::string_view name) const;
  // CREATE TABLE IF NOT EXISTS ... for a table, the view's own statement for a view.
  std::string createStatement() const;
  // "table" AS "alias" for an aliased instance, "table" otherwise.
  const std::string& fromClause() const { return from_; }

 private:
  const TableLayout* layout_;
  std::string actual_;
  std::optional<std::string> alias_;
  std::vector<ColumnDeclaration> columns_;
  std::string from_;  // made once: every statement on the table starts with it
};

// Integrity check of the values a write binds: only columns without a converter are checked.
// Throws InvalidDataError with the message that names every failing field; `textForm` is the written object's.
void validateIntegrity(const TableInfo& table, const ColumnValues& values, bool isInserting,
                       const std::string& textForm);

// A boolean SQL expression with its bound arguments.
struct Expression {
  std::string sql;
  Args args;

  friend Expression operator&&(Expression a, Expression b);
  friend Expression operator||(Expression a, Expression b);
  friend Expression operator!(Expression a);
};

// Joins that navigations along foreign keys record, one per alias.
class JoinSet {
 public:
  void add(const std::string& alias, std::string sql);
  bool empty() const { return joins_.empty(); }
  std::size_t size() const { return joins_.size(); }
  std::string sql() const;  // " LEFT OUTER JOIN ..." for each, in the order recorded
  void merge(const JoinSet& other);

 private:
  std::vector<std::pair<std::string, std::string>> joins_;
};

[[noreturn]] void throwNullConversion(const std::string& column);

// The conditions of one column; the value goes through the column's converter.
template <class T>
class ColumnFilters {
 public:
  using ToSql = std::function<SqlValue(const T&)>;
  ColumnFilters(std::string qualified, ToSql toSql) : column_(std::move(qualified)), toSql_(std::move(toSql)) {}

  Expression equals(const T& v) const { return {column_ + " = ?", {convert(v)}}; }
  Expression isIn(const std::vector<T>& values) const {
    Expression e{column_ + " IN (", {}};
    for (std::size_t i = 0; i < values.size(); ++i) {
      e.sql += i ? ", ?" : "?";
      e.args.push_back(convert(values[i]));
    }
    e.sql += ")";
    return e;
  }
  Expression isNotIn(const std::vector<T>& values) const { return !isIn(values); }
  Expression isNull() const { return {column_ + " IS NULL", {}}; }
  Expression isNotNull() const { return {column_ + " IS NOT NULL", {}}; }
  const std::string& column() const { return column_; }

 private:
  SqlValue convert(const T& v) const {
    SqlValue s = toSql_(v);
    if (sql::isNull(s)) throwNullConversion(column_);
    return s;
  }
  std::string column_;
  ToSql toSql_;
};

// What every filter composer holds: the table instance it reads and the joins of the root composer.
struct ComposerState {
  std::shared_ptr<const TableInfo> table;
  std::shared_ptr<JoinSet> joins;

  std::string column(std::string_view name) const;
  // Records the navigation join from `column` of this table to `refColumn` of `refTable` and returns the alias
  // under which the referenced table is joined.
  std::string navigate(std::string_view column, std::string_view refTable, std::string_view refColumn) const;
};

enum class InsertMode { insert, insertOrReplace, insertOrIgnore, insertOrAbort, insertOrRollback, insertOrFail };

// Statements of one table.
std::string insertStatement(const TableInfo& table, const ColumnValues& values, InsertMode mode, bool returning);
std::int64_t insertValues(QueryExecutor& executor, const TableInfo& table, const ColumnValues& values,
                          InsertMode mode);
Row insertValuesReturning(QueryExecutor& executor, const TableInfo& table, const ColumnValues& values,
                          InsertMode mode);
// Replaces the stored row with the same key; true when a row was replaced.
bool replaceRow(QueryExecutor& executor, const TableInfo& table, const ColumnValues& values);

// The state of a query manager: table, condition, joins, distinct flag.
class TableManagerCore {
 public:
  TableManagerCore(std::shared_ptr<QueryExecutor> executor, std::shared_ptr<const TableInfo> table);

  // A new state whose condition is the old one AND `condition`, with the joins it needs.
  TableManagerCore filtered(Expression condition, const JoinSet& joins) const;
  TableManagerCore distinct(bool on = true) const;
  ComposerState composer() const;

  std::string selectStatement(std::optional<int> limit) const;
  std::vector<Row> select(std::optional<int> limit = std::nullopt) const;
  bool exists() const;
  int update(const ColumnValues& values) const;
  int remove() const;

  const std::shared_ptr<QueryExecutor>& executor() const { return executor_; }
  const std::shared_ptr<const TableInfo>& table() const { return table_; }
  const std::optional<Expression>& condition() const { return where_; }
  const JoinSet& joins() const { return joins_; }

 private:
  std::string targetCondition(Args& args) const;
  std::shared_ptr<QueryExecutor> executor_;
  std::shared_ptr<const TableInfo> table_;
  std::optional<Expression> where_;
  JoinSet joins_;
  bool distinct_ = false;
};

// The one row of a read that must give exactly one ("Expected exactly one row, got N").
const Row& singleRow(const std::vector<Row>& rows);
// None or one row; several fail.
const Row* singleRowOrNull(const std::vector<Row>& rows);

}  // namespace veltra::platform::sql
