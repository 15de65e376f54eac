#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"

#include <veltra/persistence/data_sources/derived/derived_rows.h>
#include <veltra/persistence/data_sources/filters/filter_errors.h>
#include <veltra/persistence/data_sources/virtual_columns.h>
#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h>
#include <veltra/persistence/models/dynamic_database/column_types.h>

#include <veltra/platform/sql/case_folding.h>

#include <cmath>
#include <typeinfo>
#include <nlohmann/json.hpp>

namespace veltra::dynamic_database_manager {

namespace ds = persistence::data_sources;
using persistence::ColumnType;
using persistence::SqlValue;
using Op = persistence::ConditionalFilterExpressionOperator;
using platform::sql::foldedSql;

namespace {

[[noreturn]] void unsupported(const std::string& message) { throw ds::FilterUnsupportedError(message); }
[[noreturn]] void badArgument(const std::string& message) { throw ds::FilterArgumentError(message); }

std::string unsupportedType(const FilterRawValue& value) {
  return std::string("Unsupported value type: ") + value.typeName();
}

nlohmann::json jsonOf(const FilterRawValue& value) {
  if (value.isList()) {
    auto out = nlohmann::json::array();
    for (const auto& e : value.list()) out.push_back(jsonOf(e));
    return out;
  }
  SqlValue v = filterSqlValue(value);
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return *d;
  return std::get<std::string>(v);
}

// A filter value holds no null: reading a stored one refuses it ("Value cannot be null") and a formula that gives
// nothing is a resolver error, so neither check below meets an empty bound.
void checkNumber(const FilterRawValue& value) {
  if (!value.isNumber()) badArgument(unsupportedType(value));
}

void checkDate(const FilterRawValue& value) {
  if (!value.isDate() && !value.isDateTime())
    badArgument(std::string("Value must be DateTime or Date, but got ") + value.typeName());
}

void checkPair(const FilterRawValue::List& values) {
  if (values.size() != 2) badArgument("BETWEEN operator requires exactly 2 values");
}

}  // namespace

DynamicDataSourceColumn::DynamicDataSourceColumn(Tsid id, Tsid tableId, persistence::DynamicColumnType columnType,
                                                 std::string name, std::optional<std::int64_t> multipleValues,
                                                 bool isNullable, bool isSystem)
    : DataSourceColumn(id, tableId, ds::DataSourceColumnType{persistence::toColumnType(columnType), {}, std::nullopt},
                       std::move(name), isNullable, multipleValues, isSystem),
      columnType(columnType) {}

SqlValue filterSqlValue(const FilterRawValue& value) {
  return std::visit(
      [&](const auto& v) -> SqlValue {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::int64_t>) return v;
        else if constexpr (std::is_same_v<V, double>) {
          if (!std::isfinite(v)) badArgument("A number must be finite");
          return v;
        } else if constexpr (std::is_same_v<V, bool>) return std::int64_t(v ? 1 : 0);
        else if constexpr (std::is_same_v<V, core::DateTime>) return std::int64_t(v.time_since_epoch().count());
        else if constexpr (std::is_same_v<V, core::Date>) return v.toMicrosecondsSinceEpoch();
        else if constexpr (std::is_same_v<V, Tsid>) return v.toDecimal();
        else if constexpr (std::is_same_v<V, ds::MultipleOptionEntry>) return v.id.toDecimal();
        else return jsonOf(value).dump();
      },
      value.variant());
}

std::string containsPattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// ---- base ----

std::string BaseColumnFilterSqlBuilder::columnSql(const DataSourceColumn& column) {
  return persistence::dynamicColumnName(column.id);
}

SqlCondition BaseColumnFilterSqlBuilder::wrapWithJsonEach(const DataSourceColumn& column, SqlCondition condition) {
  condition.sql = "EXISTS (SELECT 1 FROM json_each(json_extract(" + columnSql(column) + ", '$.value')) WHERE " +
                  condition.sql + ")";
  return condition;
}

SqlCondition BaseColumnFilterSqlBuilder::compare(const DataSourceColumn& column, const std::string& op,
                                                 SqlValue value) {
  if (!column.isMultiValue()) return {columnSql(column) + " " + op + " ?", persistence::sqlArgs(std::move(value))};
  return wrapWithJsonEach(column, {"value " + op + " ?", persistence::sqlArgs(std::move(value))});
}

SqlCondition BaseColumnFilterSqlBuilder::equalsValue(const DataSourceColumn& column, SqlValue value, bool negate,
                                                     bool fold) {
  const std::string placeholder = fold ? foldedSql("?") : "?";
  if (!column.isMultiValue()) {
    const std::string c = fold ? foldedSql(columnSql(column)) : columnSql(column);
    return {c + (negate ? " != " : " = ") + placeholder, persistence::sqlArgs(std::move(value))};
  }
  auto test = wrapWithJsonEach(column, {(fold ? foldedSql("value") : std::string("value")) + " = " + placeholder,
                                        persistence::sqlArgs(std::move(value))});
  if (negate) test.sql = "NOT " + test.sql;
  return test;
}

SqlCondition BaseColumnFilterSqlBuilder::inValues(const DataSourceColumn& column, std::vector<SqlValue> values,
                                                  bool fold) {
  if (values.empty()) return {"1 = 0", {}};
  std::string list;
  for (std::size_t i = 0; i < values.size(); ++i) list += (i ? ", " : "") + (fold ? foldedSql("?") : std::string("?"));
  const std::string subject = column.isMultiValue() ? "value" : columnSql(column);
  SqlCondition c{(fold ? foldedSql(subject) : subject) + " IN (" + list + ")", std::move(values)};
  return column.isMultiValue() ? wrapWithJsonEach(column, std::move(c)) : c;
}

SqlCondition BaseColumnFilterSqlBuilder::equals(const DataSourceColumn& column, const FilterRawValue& value) const {
  return equalsValue(column, filterSqlValue(value), false, false);
}

SqlCondition BaseColumnFilterSqlBuilder::notEquals(const DataSourceColumn& column, const FilterRawValue& value) const {
  return equalsValue(column, filterSqlValue(value), true, false);
}

SqlCondition BaseColumnFilterSqlBuilder::inIn(const DataSourceColumn& column, const FilterRawValue::List& values) const {
  std::vector<SqlValue> bound;
  for (const auto& v : values) bound.push_back(filterSqlValue(v));
  return inValues(column, std::move(bound), false);
}

SqlCondition BaseColumnFilterSqlBuilder::notIn(const DataSourceColumn&, const FilterRawValue::List&) const {
  unsupported("NOT IN operator not supported for this column type");
}

Future<SqlCondition> BaseColumnFilterSqlBuilder::like(const DataSourceColumn&, std::string) const {
  return Future<SqlCondition>::error(
      std::make_exception_ptr(ds::FilterUnsupportedError("LIKE operator not supported for this column type")));
}

SqlCondition BaseColumnFilterSqlBuilder::between(const DataSourceColumn&, const FilterRawValue::List&) const {
  unsupported("Between operator not supported for this column type");
}
SqlCondition BaseColumnFilterSqlBuilder::lessThan(const DataSourceColumn&, const FilterRawValue&) const {
  unsupported("Less than operator not supported for this column type");
}
SqlCondition BaseColumnFilterSqlBuilder::lessOrEqualsThan(const DataSourceColumn&, const FilterRawValue&) const {
  unsupported("Less or equals than operator not supported for this column type");
}
SqlCondition BaseColumnFilterSqlBuilder::greaterThan(const DataSourceColumn&, const FilterRawValue&) const {
  unsupported("Greater than operator not supported for this column type");
}
SqlCondition BaseColumnFilterSqlBuilder::greaterOrEqualsThan(const DataSourceColumn&, const FilterRawValue&) const {
  unsupported("Greater or equals than operator not supported for this column type");
}

// ---- text ----

SqlCondition TextColumnFilterSqlBuilder::equals(const DataSourceColumn& column, const FilterRawValue& value) const {
  return equalsValue(column, filterSqlValue(value), false, true);
}

SqlCondition TextColumnFilterSqlBuilder::notEquals(const DataSourceColumn& column, const FilterRawValue& value) const {
  return equalsValue(column, filterSqlValue(value), true, true);
}

SqlCondition TextColumnFilterSqlBuilder::inIn(const DataSourceColumn& column, const FilterRawValue::List& values) const {
  std::vector<SqlValue> bound;
  for (const auto& v : values) bound.push_back(filterSqlValue(v));
  return inValues(column, std::move(bound), true);
}

Future<SqlCondition> TextColumnFilterSqlBuilder::like(const DataSourceColumn& column, std::string text) const {
  // Both sides folded by the same function: the engine's LIKE alone ignores the case of ASCII letters only.
  const std::string test = " LIKE " + foldedSql("?") + " ESCAPE '\\'";
  SqlCondition c{foldedSql(column.isMultiValue() ? std::string("value") : columnSql(column)) + test,
                 persistence::sqlArgs(containsPattern(text))};
  return Future<SqlCondition>::value(column.isMultiValue() ? wrapWithJsonEach(column, std::move(c)) : std::move(c));
}

// ---- ranges ----

SqlCondition RangeColumnFilterSqlBuilder::range(const DataSourceColumn& column, const char* op,
                                                const FilterRawValue& value) const {
  check(value);
  return compare(column, op, convert(column, value));
}

SqlCondition RangeColumnFilterSqlBuilder::between(const DataSourceColumn& column,
                                                  const FilterRawValue::List& values) const {
  checkPair(values);
  for (const auto& v : values) check(v);
  SqlCondition c{(column.isMultiValue() ? std::string("value") : columnSql(column)) + " BETWEEN ? AND ?",
                 persistence::sqlArgs(convert(column, values[0]), convert(column, values[1]))};
  return column.isMultiValue() ? wrapWithJsonEach(column, std::move(c)) : c;
}

SqlCondition RangeColumnFilterSqlBuilder::lessThan(const DataSourceColumn& column, const FilterRawValue& value) const {
  return range(column, "<", value);
}
SqlCondition RangeColumnFilterSqlBuilder::lessOrEqualsThan(const DataSourceColumn& column,
                                                           const FilterRawValue& value) const {
  return range(column, "<=", value);
}
SqlCondition RangeColumnFilterSqlBuilder::greaterThan(const DataSourceColumn& column,
                                                      const FilterRawValue& value) const {
  return range(column, ">", value);
}
SqlCondition RangeColumnFilterSqlBuilder::greaterOrEqualsThan(const DataSourceColumn& column,
                                                              const FilterRawValue& value) const {
  return range(column, ">=", value);
}

// ---- numbers ----

void NumericColumnFilterSqlBuilder::check(const FilterRawValue& value) const { checkNumber(value); }

SqlValue NumericColumnFilterSqlBuilder::convert(const DataSourceColumn&, const FilterRawValue& value) const {
  return filterSqlValue(value);
}

SqlCondition NumericColumnFilterSqlBuilder::equals(const DataSourceColumn& column, const FilterRawValue& value) const {
  checkNumber(value);
  return BaseColumnFilterSqlBuilder::equals(column, value);
}

SqlCondition NumericColumnFilterSqlBuilder::notEquals(const DataSourceColumn& column,
                                                      const FilterRawValue& value) const {
  checkNumber(value);
  return BaseColumnFilterSqlBuilder::notEquals(column, value);
}

SqlCondition NumericColumnFilterSqlBuilder::inIn(const DataSourceColumn& column,
                                                 const FilterRawValue::List& values) const {
  if (values.empty()) badArgument("Values cannot be empty");
  for (const auto& v : values) checkNumber(v);
  return BaseColumnFilterSqlBuilder::inIn(column, values);
}

Future<SqlCondition> NumericColumnFilterSqlBuilder::like(const DataSourceColumn&, std::string) const {
  return Future<SqlCondition>::error(
      std::make_exception_ptr(ds::FilterUnsupportedError("LIKE operator not supported for numeric columns")));
}

// ---- dates ----

SqlValue DateTimeColumnFilterSqlBuilder::sqlVariable(const DataSourceColumn& column, const FilterRawValue* value) {
  if (!value) return nullptr;
  if (column.type.columnType == ColumnType::date && value->isDateTime())
    return core::Date::fromDateTime(value->dateTime(), core::DateTimeZone::local).toMicrosecondsSinceEpoch();
  return filterSqlValue(*value);
}

void DateTimeColumnFilterSqlBuilder::check(const FilterRawValue& value) const { checkDate(value); }

SqlValue DateTimeColumnFilterSqlBuilder::convert(const DataSourceColumn& column, const FilterRawValue& value) const {
  return sqlVariable(column, &value);
}

SqlCondition DateTimeColumnFilterSqlBuilder::equals(const DataSourceColumn& column, const FilterRawValue& value) const {
  checkDate(value);
  return equalsValue(column, sqlVariable(column, &value), false, false);
}

SqlCondition DateTimeColumnFilterSqlBuilder::notEquals(const DataSourceColumn& column,
                                                       const FilterRawValue& value) const {
  checkDate(value);
  return equalsValue(column, sqlVariable(column, &value), true, false);
}

SqlCondition DateTimeColumnFilterSqlBuilder::inIn(const DataSourceColumn& column,
                                                  const FilterRawValue::List& values) const {
  std::vector<SqlValue> bound;
  for (const auto& v : values) {
    checkDate(v);
    bound.push_back(sqlVariable(column, &v));
  }
  return inValues(column, std::move(bound), false);
}

Future<SqlCondition> DateTimeColumnFilterSqlBuilder::like(const DataSourceColumn&, std::string) const {
  return Future<SqlCondition>::error(
      std::make_exception_ptr(ds::FilterUnsupportedError("LIKE operator not supported for date/datetime columns")));
}

// ---- options ----

std::vector<Tsid> OptionColumnFilterSqlBuilder::normalizeToIds(const FilterRawValue& value) {
  std::vector<Tsid> ids;
  auto add = [&](const FilterRawValue& v) {
    if (v.isOption()) ids.push_back(v.option().id);
    else if (v.isTsid()) ids.push_back(v.tsid());
    else badArgument(unsupportedType(v));
  };
  if (value.isList()) {
    for (const auto& e : value.list()) add(e);
  } else {
    add(value);
  }
  return ids;
}

SqlCondition OptionColumnFilterSqlBuilder::containsAny(const DataSourceColumn& column, const std::vector<Tsid>& ids) {
  auto list = nlohmann::json::array();
  for (const auto& id : ids) list.push_back(id.toDecimal());
  return {"EXISTS (SELECT 1 FROM json_each(json_extract(" + columnSql(column) +
              ", '$.value')) WHERE value IN (SELECT value FROM json_each(?)))",
          persistence::sqlArgs(list.dump())};
}

SqlCondition OptionColumnFilterSqlBuilder::equals(const DataSourceColumn& column, const FilterRawValue& value) const {
  return containsAny(column, normalizeToIds(value));
}

SqlCondition OptionColumnFilterSqlBuilder::notEquals(const DataSourceColumn& column,
                                                     const FilterRawValue& value) const {
  auto c = containsAny(column, normalizeToIds(value));
  c.sql = "NOT (" + c.sql + ")";
  return c;
}

SqlCondition OptionColumnFilterSqlBuilder::inIn(const DataSourceColumn& column,
                                                const FilterRawValue::List& values) const {
  return containsAny(column, normalizeToIds(FilterRawValue(values)));
}

SqlCondition OptionColumnFilterSqlBuilder::notIn(const DataSourceColumn& column,
                                                 const FilterRawValue::List& values) const {
  return notEquals(column, FilterRawValue(values));
}

Future<SqlCondition> OptionColumnFilterSqlBuilder::like(const DataSourceColumn& column, std::string text) const {
  if (!options_) throw ds::FilterStateError("Option names cannot be searched without an option lookup");
  auto options = options_;
  // Written before the wait, so the column need not outlive it.
  SqlCondition condition = containsAny(column, {});
  auto ids = co_await options->optionIdsMatching(column.id, std::move(text));
  condition.args = containsAny(column, ids).args;
  co_return condition;
}

// ---- choice of builder ----

bool isOptionColumn(const DataSourceColumn& column) {
  // A user table's own column is neither virtual nor derived: its type says it, without the two casts that every
  // value of a table's many cells would pay.
  if (typeid(column) == typeid(DynamicDataSourceColumn)) {
    auto type = column.dynamicColumnType();
    return type && persistence::isAOption(*type);
  }
  if (auto* v = dynamic_cast<const ds::VirtualDataSourceColumn*>(&column)) return v->isAnOption();
  if (auto* d = dynamic_cast<const ds::DerivedDataSourceColumn*>(&column)) return d->isAnOption();
  auto type = column.dynamicColumnType();
  return type && persistence::isAOption(*type);
}

ColumnFilterSqlBuilderFactory::ColumnFilterSqlBuilderFactory(std::shared_ptr<OptionNameLookup> options)
    : option_(std::move(options)) {}

const BaseColumnFilterSqlBuilder& ColumnFilterSqlBuilderFactory::forColumn(const DataSourceColumn& column) const {
  const auto type = column.type.columnType;
  if (type == ColumnType::text) return text_;
  if (isOptionColumn(column)) return option_;
  if (type == ColumnType::number || type == ColumnType::decimalNumber) return numeric_;
  if (type == ColumnType::date || type == ColumnType::dateTime) return dateTime_;
  return default_;
}

// ---- the tree ----

namespace {

using State = SqlBuilderFilterExpressionVisitor::State;

Future<SqlCondition> visitNode(std::shared_ptr<const State> state, ds::FilterExpressionPtr node);

Future<SqlCondition> visitGroup(std::shared_ptr<const State> state, std::shared_ptr<const ds::GroupFilterExpression> group,
                                bool isAnd) {
  if (group->expressions().empty()) co_return SqlCondition{isAnd ? "(1 = 1)" : "(1 = 0)", {}};
  std::vector<Future<SqlCondition>> parts;
  for (const auto& child : group->expressions()) parts.push_back(visitNode(state, child));
  SqlCondition out{"(", {}};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto part = co_await std::move(parts[i]);
    if (i) out.sql += isAnd ? " AND " : " OR ";
    out.sql += part.sql;
    for (auto& a : part.args) out.args.push_back(std::move(a));
  }
  out.sql += ")";
  co_return out;
}

FilterRawValue::List asList(FilterRawValue value) {
  if (value.isList()) return value.list();
  return FilterRawValue::List{std::move(value)};
}

Future<SqlCondition> visitCondition(std::shared_ptr<const State> state, ds::ConditionalFilterExpressionPtr condition) {
  auto found = state->columnsById.find(condition->columnId());
  if (found == state->columnsById.end()) co_return SqlCondition{"1 == 0", {}};
  const DataSourceColumnPtr column = found->second;
  const auto& builder = state->factory.forColumn(*column);
  FilterRawValue value = co_await condition->value()->rawValue();
  switch (condition->operator_()) {
    case Op::equals: co_return builder.equals(*column, value);
    case Op::notEquals: co_return builder.notEquals(*column, value);
    case Op::isIn: co_return builder.inIn(*column, asList(std::move(value)));
    case Op::isNotIn: co_return builder.notIn(*column, asList(std::move(value)));
    case Op::like:
      if (!value.isText()) throw ds::FilterTypeError(std::string("LIKE needs a text, got ") + value.typeName());
      co_return co_await builder.like(*column, value.text());
    case Op::greaterThan: co_return builder.greaterThan(*column, value);
    case Op::greaterOrEqualsThan: co_return builder.greaterOrEqualsThan(*column, value);
    case Op::lessThan: co_return builder.lessThan(*column, value);
    case Op::lessOrEqualsThan: co_return builder.lessOrEqualsThan(*column, value);
    case Op::between: co_return builder.between(*column, asList(std::move(value)));
  }
  throw ds::FilterUnsupportedError("Unknown operator");
}

Future<SqlCondition> visitNode(std::shared_ptr<const State> state, ds::FilterExpressionPtr node) {
  switch (node->type()) {
    case ds::FilterExpressionType::and_:
    case ds::FilterExpressionType::or_:
      return visitGroup(std::move(state), std::static_pointer_cast<const ds::GroupFilterExpression>(node),
                        node->type() == ds::FilterExpressionType::and_);
    case ds::FilterExpressionType::conditional: break;
  }
  return visitCondition(std::move(state), std::static_pointer_cast<const ds::ConditionalFilterExpression>(node));
}

}  // namespace

SqlBuilderFilterExpressionVisitor::SqlBuilderFilterExpressionVisitor(std::vector<DataSourceColumnPtr> columns,
                                                                     std::shared_ptr<OptionNameLookup> options) {
  auto state = std::make_shared<State>(State{{}, ColumnFilterSqlBuilderFactory(std::move(options))});
  for (auto& c : columns) state->columnsById[c->id] = c;
  state_ = std::move(state);
}

Future<SqlCondition> SqlBuilderFilterExpressionVisitor::visitAndExpression(const ds::AndFilterExpression& e) {
  return visitNode(state_, e.shared_from_this());
}
Future<SqlCondition> SqlBuilderFilterExpressionVisitor::visitOrExpression(const ds::OrFilterExpression& e) {
  return visitNode(state_, e.shared_from_this());
}
Future<SqlCondition> SqlBuilderFilterExpressionVisitor::visitConditional(const ds::ConditionalFilterExpression& e) {
  return visitNode(state_, e.shared_from_this());
}

Future<SqlCondition> filterSql(ds::FilterExpressionPtr filter, std::vector<DataSourceColumnPtr> columns,
                               std::shared_ptr<OptionNameLookup> options) {
  SqlBuilderFilterExpressionVisitor visitor(std::move(columns), std::move(options));
  return filter->accept(visitor);
}

Future<std::optional<SqlCondition>> optionalFilterSql(ds::FilterExpressionPtr filter,
                                                      std::vector<DataSourceColumnPtr> columns,
                                                      std::shared_ptr<OptionNameLookup> options) {
  if (!filter) co_return std::nullopt;
  co_return co_await filterSql(std::move(filter), std::move(columns), std::move(options));
}

}  // namespace veltra::dynamic_database_manager
