#include "veltra/persistence/data_sources/filters/value_type.h"

#include <array>

#include "veltra/persistence/data_sources/filters/filter_errors.h"

namespace veltra::persistence::data_sources {

namespace {

using Op = ConditionalFilterExpressionOperator;

constexpr std::array kValueTypes{ValueType::text,     ValueType::string, ValueType::number, ValueType::boolean,
                                 ValueType::dateTime, ValueType::datetime, ValueType::date, ValueType::tsid,
                                 ValueType::list,     ValueType::decimalNumber};

}  // namespace

const char* filterExpressionTypeName(FilterExpressionType type) {
  switch (type) {
    case FilterExpressionType::conditional:
      return "conditional";
    case FilterExpressionType::and_:
      return "and";
    case FilterExpressionType::or_:
      return "or";
  }
  return "conditional";
}

FilterExpressionType filterExpressionTypeFromString(const std::string& text) {
  for (auto t : {FilterExpressionType::conditional, FilterExpressionType::and_, FilterExpressionType::or_}) {
    if (text == filterExpressionTypeName(t)) return t;
  }
  throw FilterArgumentError("Invalid FilterExpression Value " + text);
}

const char* filterValueKindName(FilterValueKind kind) {
  switch (kind) {
    case FilterValueKind::literal:
      return "literal";
    case FilterValueKind::resolved:
      return "resolved";
    case FilterValueKind::range:
      return "range";
  }
  return "literal";
}

std::string filterValueKindStored(FilterValueKind kind) {
  switch (kind) {
    case FilterValueKind::literal:
      return "LITERAL";
    case FilterValueKind::resolved:
      return "RESOLVED";
    case FilterValueKind::range:
      return "RANGE";
  }
  return "LITERAL";
}

const std::vector<Op>& allOperators() {
  static const std::vector<Op> all{Op::equals,      Op::notEquals,           Op::isIn,     Op::isNotIn,
                                   Op::like,        Op::greaterThan,         Op::greaterOrEqualsThan,
                                   Op::lessThan,    Op::lessOrEqualsThan,    Op::between};
  return all;
}

Op operatorFromString(const std::string& text) {
  for (Op op : allOperators()) {
    if (text == operatorName(op)) return op;
  }
  throw FilterArgumentError("Invalid operator: " + text);
}

ValueType valueTypeFromString(const std::string& text) {
  for (ValueType t : kValueTypes) {
    if (text == valueTypeName(t)) return t;
  }
  throw FilterArgumentError("Invalid ValueType: " + text);
}

bool accepts(ValueType type, const FilterRawValue& value) {
  switch (type) {
    case ValueType::text:
    case ValueType::string:
      return value.isText();
    case ValueType::number:
    case ValueType::decimalNumber:
      return value.isNumber();
    case ValueType::boolean:
      return value.isBool();
    case ValueType::date:
      return value.isDate();
    case ValueType::dateTime:
    case ValueType::datetime:
      return value.isDateTime();
    case ValueType::tsid:
      return value.isTsid();
    case ValueType::list:
      return value.isList();
  }
  return false;
}

bool acceptCast(ValueType type, const FilterRawValue& value) {
  if (type == ValueType::text || type == ValueType::string) return value.isNumber();
  return accepts(type, value);
}

FilterRawValue cast(ValueType type, const FilterRawValue& value) {
  if ((type == ValueType::text || type == ValueType::string) && value.isNumber()) return value.toString();
  return value;
}

ValueType inferValueType(const FilterRawValue& value) {
  if (value.isText()) return ValueType::text;
  if (value.isBool()) return ValueType::boolean;
  if (value.isNumber()) return ValueType::number;
  if (value.isDateTime()) return ValueType::dateTime;
  if (value.isDate()) return ValueType::date;
  if (value.isTsid()) return ValueType::tsid;
  if (value.isList()) return ValueType::list;
  throw FilterUnsupportedError(std::string("Unsupported value type: ") + value.typeName());
}

}  // namespace veltra::persistence::data_sources
