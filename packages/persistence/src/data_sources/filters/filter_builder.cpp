#include "veltra/persistence/data_sources/filters/filter_builder.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/persistence/data_sources/filters/filter_errors.h"

namespace veltra::persistence::data_sources {

namespace {

using platform::async::Future;
using platform::tsid::Tsid;
using Op = ConditionalFilterExpressionOperator;
using C = ColumnType;

FilterRawValue normalizeRaw(const FilterRawValue& raw) {
  if (raw.isList()) {
    FilterRawValue::List out;
    out.reserve(raw.list().size());
    for (const auto& e : raw.list()) out.push_back(normalizeRaw(e));
    return out;
  }
  if (raw.isOption()) return raw.option().id;
  return raw;
}

bool validSingle(ColumnType type, const FilterRawValue& v) {
  switch (type) {
    case C::text:
      return v.isText();
    case C::number:
      return v.isInteger();
    case C::decimalNumber:
      return v.isNumber();
    case C::boolean:
      return v.isBool();
    case C::singleSelect:
    case C::exclusiveSelect:
    case C::multiSelect:
      return v.isOption() || v.isTsid();
    case C::date:
      return v.isDate();
    case C::dateTime:
      return v.isDateTime();
    case C::tsid:
      return v.isTsid();
    case C::artifactCoordinateId:
    case C::dynamic:
      return false;
  }
  return false;
}

bool boundValid(ColumnType type, const FilterValuePtr& bound) {
  if (bound->kind() == FilterValueKind::resolved) return true;
  if (bound->kind() == FilterValueKind::range) {
    throw FilterStateError("RangeFilterValue cannot be nested inside another RangeFilterValue");
  }
  return isValueValid(type, static_cast<const LiteralFilterValue&>(*bound).value(), Op::equals);
}

}  // namespace

std::string filterValueTypeName(const FilterValue& value) {
  switch (value.kind()) {
    case FilterValueKind::literal:
      return std::string("LiteralFilterValue<") + static_cast<const LiteralFilterValue&>(value).value().typeName() +
             ">";
    case FilterValueKind::range:
      return "RangeFilterValue";
    case FilterValueKind::resolved:
      break;
  }
  switch (value.declared()) {
    case DeclaredRawType::text:
      return "ResolvedFilterValue<String>";
    case DeclaredRawType::list:
      return "ResolvedFilterValue<List>";
    case DeclaredRawType::any:
      break;
  }
  return "ResolvedFilterValue<dynamic>";
}

FilterValuePtr BaseFilterExpressionBuilder::normalizeValue(const FilterValuePtr& value) {
  if (!value) throw FilterArgumentError("A condition needs a value", "value");
  switch (value->kind()) {
    case FilterValueKind::resolved:
      return value;
    case FilterValueKind::literal: {
      const auto& literal = static_cast<const LiteralFilterValue&>(*value);
      return LiteralFilterValue::create(literal.type(), normalizeRaw(literal.value()));
    }
    case FilterValueKind::range: {
      const auto& range = static_cast<const RangeFilterValue&>(*value);
      return RangeFilterValue::create(normalizeValue(range.start()), normalizeValue(range.end()));
    }
  }
  return value;
}

FilterValuePtr BaseFilterExpressionBuilder::asStringFilterValue(const FilterValuePtr& value) {
  if (value->declared() == DeclaredRawType::text) return value;
  if (auto resolved = std::dynamic_pointer_cast<ResolvedFilterValue>(value)) {
    return resolved->retyped(DeclaredRawType::text);
  }
  if (auto literal = std::dynamic_pointer_cast<LiteralFilterValue>(value); literal && literal->value().isText()) {
    return LiteralFilterValue::create(literal->type(), literal->value(), DeclaredRawType::text);
  }
  throw FilterArgumentError("like requires a FilterValue<String>; got " + filterValueTypeName(*value) + ".", "value");
}

Future<FilterValuePtr> BaseFilterExpressionBuilder::asListFilterValue(FilterValuePtr value) {
  if (value->declared() == DeclaredRawType::list) return Future<FilterValuePtr>::value(value);
  if (auto resolved = std::dynamic_pointer_cast<ResolvedFilterValue>(value)) {
    FilterValuePtr out = resolved->retyped(DeclaredRawType::list);
    return Future<FilterValuePtr>::value(std::move(out));
  }
  if (auto literal = std::dynamic_pointer_cast<LiteralFilterValue>(value)) {
    FilterRawValue raw = literal->value().isList() ? literal->value() : FilterRawValue(FilterRawValue::List{literal->value()});
    FilterValuePtr out = LiteralFilterValue::create(ValueType::list, std::move(raw), DeclaredRawType::list);
    return Future<FilterValuePtr>::value(std::move(out));
  }
  return Future<FilterValuePtr>::failWith(FilterArgumentError(
      "isIn/isNotIn require a FilterValue<List>; got " + filterValueTypeName(*value) +
          ". Construct a ResolvedFilterValue with the explicit <List> generic.",
      "value"));
}

ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::createConditional(Tsid columnId,
                                                                              std::optional<bool> isSystem, Op op,
                                                                              const FilterValuePtr& value) {
  return ConditionalFilterExpression::create(columnId, op, normalizeValue(value), isSystem.value_or(false));
}

FilterExpressionPtr BaseFilterExpressionBuilder::and_(std::vector<FilterExpressionPtr> expressions,
                                                      bool isSystem) const {
  return AndFilterExpression::create(std::move(expressions), isSystem);
}

FilterExpressionPtr BaseFilterExpressionBuilder::or_(std::vector<FilterExpressionPtr> expressions) const {
  return OrFilterExpression::create(std::move(expressions), false);
}

ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::equals(Tsid c, const FilterValuePtr& v,
                                                                   bool isSystem) const {
  return createConditional(c, isSystem, Op::equals, v);
}
ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::notEquals(Tsid c, const FilterValuePtr& v) const {
  return createConditional(c, false, Op::notEquals, v);
}
ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::isIn(Tsid c, const FilterValuePtr& v) const {
  return createConditional(c, false, Op::isIn, v);
}
ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::isNotIn(Tsid c, const FilterValuePtr& v) const {
  return createConditional(c, false, Op::isNotIn, v);
}
ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::like(Tsid c, const FilterValuePtr& v) const {
  return createConditional(c, false, Op::like, v);
}
ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::greaterThan(Tsid c, const FilterValuePtr& v) const {
  return createConditional(c, false, Op::greaterThan, v);
}
ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::greaterOrEqualsThan(Tsid c,
                                                                                const FilterValuePtr& v) const {
  return createConditional(c, false, Op::greaterOrEqualsThan, v);
}
ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::lessThan(Tsid c, const FilterValuePtr& v) const {
  return createConditional(c, false, Op::lessThan, v);
}
ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::lessOrEqualsThan(Tsid c, const FilterValuePtr& v) const {
  return createConditional(c, false, Op::lessOrEqualsThan, v);
}
ConditionalFilterExpressionPtr BaseFilterExpressionBuilder::between(Tsid c, const FilterValuePtr& start,
                                                                    const FilterValuePtr& end) const {
  FilterValuePtr range = RangeFilterValue::create(start, end);
  return createConditional(c, false, Op::between, range);
}

Future<ConditionalFilterExpressionPtr> BaseFilterExpressionBuilder::conditionalExpression(Tsid columnId, Op op,
                                                                                          FilterValuePtr value) const {
  switch (op) {
    case Op::isIn:
    case Op::isNotIn: {
      FilterValuePtr list = co_await asListFilterValue(value);
      co_return createConditional(columnId, false, op, list);
    }
    case Op::like:
      co_return createConditional(columnId, false, op, asStringFilterValue(value));
    case Op::between: {
      auto range = std::dynamic_pointer_cast<RangeFilterValue>(value);
      if (!range) throw FilterTypeError("between requires a RangeFilterValue; got " + filterValueTypeName(*value));
      FilterValuePtr bounds = RangeFilterValue::create(range->start(), range->end());
      co_return createConditional(columnId, false, op, bounds);
    }
    default:
      co_return createConditional(columnId, false, op, value);
  }
}

Future<std::vector<FilterRawValue>> BaseFilterExpressionBuilder::getAvailableValues(Tsid) const {
  return Future<std::vector<FilterRawValue>>::value({});
}

FilterExpressionPtr BaseFilterExpressionBuilder::byRowId(const std::string&) const {
  throw std::logic_error("These rows cannot be selected by their row id");
}

bool supportsOperator(ColumnType columnType, Op op) {
  auto ops = availableConditionalOperators(columnType);
  return std::find(ops.begin(), ops.end(), op) != ops.end();
}

bool isValueValid(ColumnType columnType, const FilterRawValue& value, Op op) {
  switch (op) {
    case Op::isIn:
    case Op::isNotIn:
      if (!value.isList()) return false;
      for (const auto& e : value.list()) {
        if (!validSingle(columnType, e)) return false;
      }
      return true;
    case Op::between:
      return value.isList() && value.list().size() == 2 && validSingle(columnType, value.list()[0]) &&
             validSingle(columnType, value.list()[1]);
    default:
      return validSingle(columnType, value);
  }
}

bool isValidFor(const ConditionalFilterExpression& condition, ColumnType columnType) {
  if (!supportsOperator(columnType, condition.operator_())) return false;
  const auto& value = condition.value();
  switch (value->kind()) {
    case FilterValueKind::resolved:
      return true;
    case FilterValueKind::literal:
      return isValueValid(columnType, static_cast<const LiteralFilterValue&>(*value).value(), condition.operator_());
    case FilterValueKind::range: {
      const auto& range = static_cast<const RangeFilterValue&>(*value);
      return boundValid(columnType, range.start()) && boundValid(columnType, range.end());
    }
  }
  return false;
}

bool supportsOperator(const DataSourceColumn& column, Op op) { return supportsOperator(column.type.columnType, op); }

bool isValueValid(const DataSourceColumn& column, const FilterRawValue& value, Op op) {
  return isValueValid(column.type.columnType, value, op);
}

bool isValidFor(const ConditionalFilterExpression& condition, const DataSourceColumn& column) {
  return isValidFor(condition, column.type.columnType);
}

bool hasOrderedRange(const ConditionalFilterExpression& condition) {
  if (condition.operator_() != Op::between) return true;
  auto range = std::dynamic_pointer_cast<RangeFilterValue>(condition.value());
  if (!range) return true;
  auto start = std::dynamic_pointer_cast<LiteralFilterValue>(range->start());
  auto end = std::dynamic_pointer_cast<LiteralFilterValue>(range->end());
  if (!start || !end || !start->value().isNumber() || !end->value().isNumber()) return true;
  return !(start->value().number() > end->value().number());
}

std::string DisplayableConditionalFilter::toString() const {
  return "DisplayableConditionalFilter(filter: " + (filter ? filter->toString() : std::string("null")) +
         ", isEditable: " + (isEditable ? "true" : "false") + ")";
}

}  // namespace veltra::persistence::data_sources
