#include "veltra/persistence/models/dynamic_database/column_types.h"


namespace veltra::persistence {

namespace {

using D = DynamicColumnType;
using C = ColumnType;
using Op = ConditionalFilterExpressionOperator;

const std::string kEmptyText = "\"\"";
const std::string kZero = "0";
const std::string kCurrentDate = "(strftime('%s', CURRENT_DATE) * 1000000)";
const std::string kCurrentTimestamp = "(strftime('%s', CURRENT_TIMESTAMP) * 1000000)";

// Characters (code points) of a UTF-8 text, and the byte length of its first n characters.
std::size_t characterCount(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string firstCharacters(const std::string& text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == n) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

// An optional "-", then digits, with at most one "." among them when `decimal` (the empty text included).
bool isSignedNumber(const std::string& text, bool decimal) {
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if (decimal && c == '.' && !point) {
      point = true;
      continue;
    }
    return false;
  }
  return true;
}

// Anything that is not a plain integer passes (the other filters judge it); an integer must fit 64 signed bits.
bool fitsInt64(const std::string& text) {
  std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  std::string digits = text.substr(start);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return true;
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return true;
  digits = digits.substr(first);
  const std::string limit = start ? "9223372036854775808" : "9223372036854775807";
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

}  // namespace

bool isAOption(DynamicColumnType type) {
  switch (toColumnType(type)) {
    case C::singleSelect:
    case C::exclusiveSelect:
    case C::multiSelect:
      return true;
    default:
      return false;
  }
}

const std::string& defaultValue(DynamicColumnType type) {
  switch (type) {
    case D::text:
    case D::singleSelect:
    case D::exclusiveSelect:
    case D::multiSelect:
      return kEmptyText;
    case D::number:
    case D::decimalNumber:
    case D::boolean:
      return kZero;
    case D::date:
      return kCurrentDate;
    case D::dateTime:
      return kCurrentTimestamp;
    case D::artifactReferenceId:
      throw UnsupportedColumnOperationError("artifactReferenceId don't has a default value.");
    case D::artifactCoordinateId:
      throw UnsupportedColumnOperationError("artifactCoordinateId don't has a default value.");
    case D::tsid:
      throw UnsupportedColumnOperationError("tsid don't has a default value.");
  }
  throw UnsupportedColumnOperationError("unknown column type");
}

ColumnType toColumnType(DynamicColumnType type) {
  switch (type) {
    case D::text:
      return C::text;
    case D::number:
      return C::number;
    case D::decimalNumber:
      return C::decimalNumber;
    case D::boolean:
      return C::boolean;
    case D::singleSelect:
      return C::singleSelect;
    case D::exclusiveSelect:
      return C::exclusiveSelect;
    case D::multiSelect:
      return C::multiSelect;
    case D::artifactReferenceId:
      return C::artifactCoordinateId;
    case D::artifactCoordinateId:
      return C::artifactCoordinateId;
    case D::date:
      return C::date;
    case D::dateTime:
      return C::dateTime;
    case D::tsid:
      return C::tsid;
  }
  return C::text;
}

HostSqlType hostSqlType(DynamicColumnType type) {
  switch (type) {
    case D::text:
      return HostSqlType::string;
    case D::number:
      return HostSqlType::int_;
    case D::decimalNumber:
      return HostSqlType::double_;
    case D::boolean:
      return HostSqlType::bool_;
    case D::singleSelect:
    case D::exclusiveSelect:
    case D::multiSelect:
      return HostSqlType::json;
    case D::artifactReferenceId:
    case D::artifactCoordinateId:
    case D::tsid:
      return HostSqlType::tsid;
    case D::date:
      return HostSqlType::date;
    case D::dateTime:
      return HostSqlType::dateTime;
  }
  return HostSqlType::string;
}

const char* valueTypeName(ValueType type) {
  switch (type) {
    case ValueType::text:
      return "text";
    case ValueType::string:
      return "string";
    case ValueType::datetime:
      return "datetime";
    case ValueType::number:
      return "number";
    case ValueType::decimalNumber:
      return "decimalNumber";
    case ValueType::boolean:
      return "boolean";
    case ValueType::date:
      return "date";
    case ValueType::dateTime:
      return "dateTime";
    case ValueType::list:
      return "list";
    case ValueType::tsid:
      return "tsid";
  }
  return "unknown";
}

const char* operatorName(ConditionalFilterExpressionOperator op) {
  switch (op) {
    case Op::equals:
      return "equals";
    case Op::notEquals:
      return "notEquals";
    case Op::isIn:
      return "isIn";
    case Op::isNotIn:
      return "isNotIn";
    case Op::like:
      return "like";
    case Op::greaterThan:
      return "greaterThan";
    case Op::greaterOrEqualsThan:
      return "greaterOrEqualsThan";
    case Op::lessThan:
      return "lessThan";
    case Op::lessOrEqualsThan:
      return "lessOrEqualsThan";
    case Op::between:
      return "between";
  }
  return "unknown";
}

ColumnTypeArgumentError::ColumnTypeArgumentError(std::string name, ColumnType invalidValue)
    : std::invalid_argument(name), name_(std::move(name)), invalidValue_(invalidValue) {}

std::string typeName(ColumnType type, std::string_view languageCode) {
  bool portuguese;
  if (languageCode == "pt") {
    portuguese = true;
  } else if (languageCode == "en") {
    portuguese = false;
  } else {
    throw std::invalid_argument("Unsupported locale for the persistence texts: " + std::string(languageCode));
  }
  auto pick = [&](const char* en, const char* pt) { return std::string(portuguese ? pt : en); };
  switch (type) {
    case C::text:
      return pick("Text", "Texto");
    case C::number:
      return pick("Number", "Número");
    case C::decimalNumber:
      return pick("Decimal number", "Número decimal");
    case C::boolean:
      return pick("Boolean", "Booleano");
    case C::singleSelect:
      return pick("Single select", "Seleção única");
    case C::exclusiveSelect:
      return pick("Exclusive select", "Seleção exclusiva");
    case C::multiSelect:
      return pick("Multi select", "Seleção múltipla");
    case C::artifactCoordinateId:
      return pick("Reference", "Referência");
    case C::date:
      return pick("Date", "Data");
    case C::dateTime:
      return pick("Date and time", "Data e hora");
    case C::tsid:
      throw ColumnTypeArgumentError("Tsid type does not have a name", type);
    case C::dynamic:
      return pick("Dynamic", "Dinâmico");
  }
  throw ColumnTypeArgumentError("Unknown column type", type);
}

std::vector<ConditionalFilterExpressionOperator> availableConditionalOperators(ColumnType type) {
  switch (type) {
    case C::text:
      return {Op::like};
    case C::number:
    case C::decimalNumber:
      return {Op::equals,   Op::notEquals,        Op::greaterThan, Op::greaterOrEqualsThan,
              Op::lessThan, Op::lessOrEqualsThan, Op::between};
    case C::boolean:
      return {Op::equals};
    case C::singleSelect:
    case C::exclusiveSelect:
    case C::multiSelect:
      return {Op::isIn, Op::isNotIn};
    case C::date:
    case C::dateTime:
      return {Op::equals, Op::between};
    case C::artifactCoordinateId:
    case C::tsid:
    case C::dynamic:
      return {};
  }
  return {};
}

ValueType toValueType(ColumnType type) {
  switch (type) {
    case C::text:
      return ValueType::text;
    case C::number:
      return ValueType::number;
    case C::decimalNumber:
      return ValueType::decimalNumber;
    case C::boolean:
      return ValueType::boolean;
    case C::singleSelect:
    case C::exclusiveSelect:
    case C::multiSelect:
      return ValueType::list;
    case C::artifactCoordinateId:
      return ValueType::tsid;
    case C::date:
      return ValueType::date;
    case C::dateTime:
      return ValueType::dateTime;
    case C::tsid:
      return ValueType::tsid;
    case C::dynamic:
      throw ColumnTypeArgumentError("Dynamic columns have no value type", type);
  }
  throw ColumnTypeArgumentError("Unknown column type", type);
}

std::string TextInputFormatter::format(const std::string& oldText, const std::string& newText) const {
  switch (kind) {
    case Kind::digitsOnly:
      return isSignedNumber(newText, false) ? newText : oldText;
    case Kind::decimalDigitsOnly:
      return isSignedNumber(newText, true) ? newText : oldText;
    case Kind::lengthLimit:
      return characterCount(newText) <= maxLength ? newText : firstCharacters(newText, maxLength);
    case Kind::int64Range:
      return fitsInt64(newText) ? newText : oldText;
  }
  return oldText;
}

std::optional<std::vector<TextInputFormatter>> inputFormatters(ColumnType type) {
  switch (type) {
    case C::number:
      return std::vector{TextInputFormatter::digitsOnly(), TextInputFormatter::lengthLimit(19),
                         TextInputFormatter::int64Range()};
    case C::decimalNumber:
      return std::vector{TextInputFormatter::decimalDigitsOnly(), TextInputFormatter::lengthLimit(17)};
    default:
      return std::nullopt;
  }
}

std::string applyInputFormatters(const std::vector<TextInputFormatter>& formatters, const std::string& oldText,
                                 const std::string& newText) {
  std::string text = newText;
  for (const auto& f : formatters) text = f.format(oldText, text);
  return text;
}

}  // namespace veltra::persistence
