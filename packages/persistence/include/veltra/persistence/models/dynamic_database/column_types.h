#pragma once
// What the column types of the user-defined database mean beyond their stored names: the option kinds, the SQL
// defaults of physical columns, the display type of each stored type, and what filters and editors of each display
// type offer.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/persistence/models/dynamic_database/column_enums.h"
#include "veltra/persistence/models/dynamic_database/host_sql_type.h"

namespace veltra::persistence {

// A column type that has no SQL default.
class UnsupportedColumnOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// True for the three select kinds, whose cells hold lists of option identifiers.
bool isAOption(DynamicColumnType type);
// The SQL default of a non-nullable physical column of the type.
const std::string& defaultValue(DynamicColumnType type);
// The display type of cells of a column of this type.
ColumnType toColumnType(DynamicColumnType type);
// How values of the type are held and stored.
HostSqlType hostSqlType(DynamicColumnType type);

// The value kinds and operators of data-view filters, in their list order. text and string both mean plain text,
// dateTime and datetime both an instant: each keeps its own name when read and written.
enum class ValueType { text, string, number, boolean, dateTime, datetime, date, tsid, list, decimalNumber };
enum class ConditionalFilterExpressionOperator {
  equals,
  notEquals,
  isIn,
  isNotIn,
  like,
  greaterThan,
  greaterOrEqualsThan,
  lessThan,
  lessOrEqualsThan,
  between
};
const char* valueTypeName(ValueType type);
const char* operatorName(ConditionalFilterExpressionOperator op);

// A display type asked for something it does not have; name() says what, invalidValue() which type.
class ColumnTypeArgumentError : public std::invalid_argument {
 public:
  ColumnTypeArgumentError(std::string name, ColumnType invalidValue);
  const std::string& name() const { return name_; }
  ColumnType invalidValue() const { return invalidValue_; }

 private:
  std::string name_;
  ColumnType invalidValue_;
};

// The type's name in the language of the persistence texts: "pt" gives Portuguese, "en" English; other languages
// have no texts and fail with std::invalid_argument.
std::string typeName(ColumnType type, std::string_view languageCode);
// A new list on every call, in a fixed order; empty for types that cannot be filtered.
std::vector<ConditionalFilterExpressionOperator> availableConditionalOperators(ColumnType type);
ValueType toValueType(ColumnType type);

// One filter of an editor's text: an edit that a filter refuses keeps the previous text.
struct TextInputFormatter {
  // int64Range keeps the previous text when the new one is an integer outside the signed 64-bit range, which the
  // stored column cannot hold.
  enum class Kind { digitsOnly, decimalDigitsOnly, lengthLimit, int64Range };
  Kind kind;
  std::size_t maxLength = 0;  // characters, for lengthLimit

  static TextInputFormatter digitsOnly() { return {Kind::digitsOnly, 0}; }
  static TextInputFormatter decimalDigitsOnly() { return {Kind::decimalDigitsOnly, 0}; }
  static TextInputFormatter lengthLimit(std::size_t n) { return {Kind::lengthLimit, n}; }
  static TextInputFormatter int64Range() { return {Kind::int64Range, 0}; }

  // The editor's text after an edit from oldText to newText.
  std::string format(const std::string& oldText, const std::string& newText) const;
  friend bool operator==(const TextInputFormatter&, const TextInputFormatter&) = default;
};

// The formatters of the type's editor, applied in order; none for types without a numeric editor.
std::optional<std::vector<TextInputFormatter>> inputFormatters(ColumnType type);
// The text after running an edit through the formatters in order.
std::string applyInputFormatters(const std::vector<TextInputFormatter>& formatters, const std::string& oldText,
                                 const std::string& newText);

}  // namespace veltra::persistence
