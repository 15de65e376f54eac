#pragma once
// The plain value a filter compares with: text, a number, a boolean, an instant, a calendar date, an identifier,
// an option entry (before the builder turns it into its id) or a list of such values.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/persistence/data_sources/filters/multiple_option_entry.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence::data_sources {

class FilterRawValue {
 public:
  using List = std::vector<FilterRawValue>;
  using Variant = std::variant<std::string, std::int64_t, double, bool, core::DateTime, core::Date,
                               platform::tsid::Tsid, MultipleOptionEntry, List>;

  FilterRawValue() : v_(std::string()) {}
  FilterRawValue(std::string v) : v_(std::move(v)) {}
  FilterRawValue(const char* v) : v_(std::string(v)) {}
  FilterRawValue(std::int64_t v) : v_(v) {}
  FilterRawValue(int v) : v_(static_cast<std::int64_t>(v)) {}
  FilterRawValue(double v) : v_(v) {}
  FilterRawValue(bool v) : v_(v) {}
  FilterRawValue(core::DateTime v) : v_(v) {}
  FilterRawValue(core::Date v) : v_(v) {}
  FilterRawValue(platform::tsid::Tsid v) : v_(v) {}
  FilterRawValue(MultipleOptionEntry v) : v_(std::move(v)) {}
  FilterRawValue(List v) : v_(std::move(v)) {}

  bool isText() const { return std::holds_alternative<std::string>(v_); }
  bool isInteger() const { return std::holds_alternative<std::int64_t>(v_); }
  bool isReal() const { return std::holds_alternative<double>(v_); }
  bool isNumber() const { return isInteger() || isReal(); }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isDateTime() const { return std::holds_alternative<core::DateTime>(v_); }
  bool isDate() const { return std::holds_alternative<core::Date>(v_); }
  bool isTsid() const { return std::holds_alternative<platform::tsid::Tsid>(v_); }
  bool isOption() const { return std::holds_alternative<MultipleOptionEntry>(v_); }
  bool isList() const { return std::holds_alternative<List>(v_); }

  const std::string& text() const { return std::get<std::string>(v_); }
  std::int64_t integer() const { return std::get<std::int64_t>(v_); }
  double real() const { return std::get<double>(v_); }
  // Either kind of number as a real.
  double number() const { return isInteger() ? static_cast<double>(integer()) : real(); }
  bool boolean() const { return std::get<bool>(v_); }
  core::DateTime dateTime() const { return std::get<core::DateTime>(v_); }
  const core::Date& date() const { return std::get<core::Date>(v_); }
  platform::tsid::Tsid tsid() const { return std::get<platform::tsid::Tsid>(v_); }
  const MultipleOptionEntry& option() const { return std::get<MultipleOptionEntry>(v_); }
  const List& list() const { return std::get<List>(v_); }

  const Variant& variant() const { return v_; }

  // The name of the value's kind in messages: "String", "int", "double", "bool", "DateTime", "Date", "Tsid",
  // "MultipleOptionEntry", "List".
  const char* typeName() const;
  // Text as it is, numbers in their shortest form (a whole real with ".0"), lists as "[a, b]".
  std::string toString() const;
  std::size_t hash() const;

  // Numbers compare by value whatever their kind (5 equals 5.0); everything else by kind and value.
  friend bool operator==(const FilterRawValue& a, const FilterRawValue& b);

 private:
  Variant v_;
};

std::string optionEntryText(const MultipleOptionEntry& entry);

// The shortest decimal text that reads back as the same number; a whole number gets ".0".
std::string formatReal(double value);

}  // namespace veltra::persistence::data_sources

template <>
struct std::hash<veltra::persistence::data_sources::FilterRawValue> {
  std::size_t operator()(const veltra::persistence::data_sources::FilterRawValue& v) const noexcept {
    return v.hash();
  }
};
