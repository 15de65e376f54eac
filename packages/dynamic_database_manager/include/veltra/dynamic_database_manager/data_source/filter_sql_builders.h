#pragma once
// Filters of data views over user-defined tables turned into the condition of a WHERE clause. Every value leaves
// as a bound parameter, never as text inside the statement; the statement names columns only by their numeric
// ids. Text comparisons fold case on both sides with the connection's Unicode folding (the engine's lower() folds
// ASCII letters only).

#include <veltra/persistence/data_sources/data_source_types.h>
#include <veltra/persistence/data_sources/filters/filter_expression.h>
#include <veltra/persistence/database/database_connection/query_executor.h>
#include <veltra/persistence/views/dynamic_database/dynamic_metadata_views.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

using platform::async::Future;
using platform::tsid::Tsid;
using persistence::data_sources::DataSourceColumn;
using persistence::data_sources::DataSourceColumnPtr;
using persistence::data_sources::FilterRawValue;

// A piece of SQL condition and the values of its placeholders, in placeholder order.
struct SqlCondition {
  std::string sql;
  persistence::SqlArgs args;
};

// A column of a user-defined table as data views see it.
class DynamicDataSourceColumn : public DataSourceColumn {
 public:
  DynamicDataSourceColumn(Tsid id, Tsid tableId, persistence::DynamicColumnType columnType, std::string name,
                          std::optional<std::int64_t> multipleValues = std::nullopt, bool isNullable = true,
                          bool isSystem = false);
  persistence::DynamicColumnType columnType;
  // The option-set record of an option column.
  std::optional<persistence::DynamicColumnMultipleOption> multipleOption;
  std::optional<persistence::DynamicColumnType> dynamicColumnType() const override { return columnType; }
};

// The ids of the options of a column whose name contains a text (every one of them: a cap would drop rows that
// match a later option).
class OptionNameLookup {
 public:
  virtual ~OptionNameLookup() = default;
  virtual Future<std::vector<Tsid>> optionIdsMatching(Tsid columnId, std::string nameFilter) = 0;
};

// The value a placeholder takes for a raw filter value: identifiers as decimal text, dates and instants as
// microseconds since the epoch (a date at its UTC midnight), booleans as 1 and 0, lists as JSON text.
persistence::SqlValue filterSqlValue(const FilterRawValue& value);

// The pattern of a LIKE ... ESCAPE '\' that matches cells containing the text, its own '%', '_' and '\' literal.
std::string containsPattern(const std::string& text);

// Range operators refuse here; equality, in and like are written per kind of column. Builders keep no state.
class BaseColumnFilterSqlBuilder {
 public:
  virtual ~BaseColumnFilterSqlBuilder() = default;

  // "column_<id>"; refused (std::invalid_argument) when the name would not be a plain identifier.
  static std::string columnSql(const DataSourceColumn& column);
  // A test over the elements of a multi-valued cell; inside the condition "value" names one element.
  static SqlCondition wrapWithJsonEach(const DataSourceColumn& column, SqlCondition condition);

  virtual SqlCondition equals(const DataSourceColumn& column, const FilterRawValue& value) const;
  virtual SqlCondition notEquals(const DataSourceColumn& column, const FilterRawValue& value) const;
  virtual SqlCondition inIn(const DataSourceColumn& column, const FilterRawValue::List& values) const;
  virtual SqlCondition notIn(const DataSourceColumn& column, const FilterRawValue::List& values) const;
  virtual Future<SqlCondition> like(const DataSourceColumn& column, std::string text) const;

  virtual SqlCondition between(const DataSourceColumn& column, const FilterRawValue::List& values) const;
  virtual SqlCondition lessThan(const DataSourceColumn& column, const FilterRawValue& value) const;
  virtual SqlCondition lessOrEqualsThan(const DataSourceColumn& column, const FilterRawValue& value) const;
  virtual SqlCondition greaterThan(const DataSourceColumn& column, const FilterRawValue& value) const;
  virtual SqlCondition greaterOrEqualsThan(const DataSourceColumn& column, const FilterRawValue& value) const;

 protected:
  // C <op> ? for a single value, the element test for a multi-valued column.
  static SqlCondition compare(const DataSourceColumn& column, const std::string& op, persistence::SqlValue value);
  // Equality and IN over already converted values; `fold` compares case-folded.
  static SqlCondition equalsValue(const DataSourceColumn& column, persistence::SqlValue value, bool negate,
                                  bool fold);
  static SqlCondition inValues(const DataSourceColumn& column, std::vector<persistence::SqlValue> values, bool fold);
};

class DefaultColumnFilterSqlBuilder : public BaseColumnFilterSqlBuilder {};

class TextColumnFilterSqlBuilder : public BaseColumnFilterSqlBuilder {
 public:
  SqlCondition equals(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition notEquals(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition inIn(const DataSourceColumn& column, const FilterRawValue::List& values) const override;
  Future<SqlCondition> like(const DataSourceColumn& column, std::string text) const override;
};

// The range comparisons of kinds whose values have an order: every value is checked and converted before any
// text is written.
class RangeColumnFilterSqlBuilder : public BaseColumnFilterSqlBuilder {
 public:
  SqlCondition between(const DataSourceColumn& column, const FilterRawValue::List& values) const override;
  SqlCondition lessThan(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition lessOrEqualsThan(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition greaterThan(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition greaterOrEqualsThan(const DataSourceColumn& column, const FilterRawValue& value) const override;

 protected:
  virtual void check(const FilterRawValue& value) const = 0;
  virtual persistence::SqlValue convert(const DataSourceColumn& column, const FilterRawValue& value) const = 0;
  SqlCondition range(const DataSourceColumn& column, const char* op, const FilterRawValue& value) const;
};

class NumericColumnFilterSqlBuilder : public RangeColumnFilterSqlBuilder {
 public:
  SqlCondition equals(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition notEquals(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition inIn(const DataSourceColumn& column, const FilterRawValue::List& values) const override;
  Future<SqlCondition> like(const DataSourceColumn& column, std::string text) const override;

 protected:
  void check(const FilterRawValue& value) const override;
  persistence::SqlValue convert(const DataSourceColumn& column, const FilterRawValue& value) const override;
};

class DateTimeColumnFilterSqlBuilder : public RangeColumnFilterSqlBuilder {
 public:
  SqlCondition equals(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition notEquals(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition inIn(const DataSourceColumn& column, const FilterRawValue::List& values) const override;
  Future<SqlCondition> like(const DataSourceColumn& column, std::string text) const override;

  // Microseconds since the epoch, or null; a date column compares an instant by its local calendar day.
  static persistence::SqlValue sqlVariable(const DataSourceColumn& column, const FilterRawValue* value);

 protected:
  void check(const FilterRawValue& value) const override;
  persistence::SqlValue convert(const DataSourceColumn& column, const FilterRawValue& value) const override;
};

// Option cells hold {"value": [ids]} whatever their number of values; a condition holds when the cell contains
// any of the ids.
class OptionColumnFilterSqlBuilder : public BaseColumnFilterSqlBuilder {
 public:
  explicit OptionColumnFilterSqlBuilder(std::shared_ptr<OptionNameLookup> options) : options_(std::move(options)) {}
  SqlCondition equals(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition notEquals(const DataSourceColumn& column, const FilterRawValue& value) const override;
  SqlCondition inIn(const DataSourceColumn& column, const FilterRawValue::List& values) const override;
  SqlCondition notIn(const DataSourceColumn& column, const FilterRawValue::List& values) const override;
  Future<SqlCondition> like(const DataSourceColumn& column, std::string text) const override;

  // The ids of a value or of each element of a list, in order; nulls skipped.
  static std::vector<Tsid> normalizeToIds(const FilterRawValue& value);
  // The ids travel as one JSON array parameter, so any number of them fits one statement.
  static SqlCondition containsAny(const DataSourceColumn& column, const std::vector<Tsid>& ids);

 private:
  std::shared_ptr<OptionNameLookup> options_;
};

// Whether a column of any kind holds options: a user-defined option column, a virtual select column, or a derived
// column over one of those at any depth.
bool isOptionColumn(const DataSourceColumn& column);

class ColumnFilterSqlBuilderFactory {
 public:
  explicit ColumnFilterSqlBuilderFactory(std::shared_ptr<OptionNameLookup> options = nullptr);
  const BaseColumnFilterSqlBuilder& forColumn(const DataSourceColumn& column) const;

 private:
  DefaultColumnFilterSqlBuilder default_;
  TextColumnFilterSqlBuilder text_;
  NumericColumnFilterSqlBuilder numeric_;
  OptionColumnFilterSqlBuilder option_;
  DateTimeColumnFilterSqlBuilder dateTime_;
};

// Writes a filter tree as one condition. A condition on a column it was not given holds for no row; an empty AND
// holds for every row, an empty OR for none. Any failure fails the whole condition.
class SqlBuilderFilterExpressionVisitor final
    : public persistence::data_sources::FilterExpressionVisitor<Future<SqlCondition>> {
 public:
  explicit SqlBuilderFilterExpressionVisitor(std::vector<DataSourceColumnPtr> columns = {},
                                             std::shared_ptr<OptionNameLookup> options = nullptr);

  Future<SqlCondition> visitAndExpression(const persistence::data_sources::AndFilterExpression& e) override;
  Future<SqlCondition> visitOrExpression(const persistence::data_sources::OrFilterExpression& e) override;
  Future<SqlCondition> visitConditional(const persistence::data_sources::ConditionalFilterExpression& e) override;

  struct State {
    std::map<Tsid, DataSourceColumnPtr> columnsById;
    ColumnFilterSqlBuilderFactory factory;
  };

 private:
  std::shared_ptr<const State> state_;
};

// The whole tree's condition; the expression is kept alive while it is written.
Future<SqlCondition> filterSql(persistence::data_sources::FilterExpressionPtr filter,
                               std::vector<DataSourceColumnPtr> columns,
                               std::shared_ptr<OptionNameLookup> options = nullptr);
// The same, none without a filter.
Future<std::optional<SqlCondition>> optionalFilterSql(persistence::data_sources::FilterExpressionPtr filter,
                                                      std::vector<DataSourceColumnPtr> columns,
                                                      std::shared_ptr<OptionNameLookup> options);

}  // namespace veltra::dynamic_database_manager
