#pragma once
// The plain values a formula computes with and that resolvers hand to it.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/core/shared/models/formulas/path_component.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::flows {

using platform::tsid::Tsid;

// One option of an option column.
struct MultipleOptionEntry {
  Tsid id;
  std::string value;
  friend bool operator==(const MultipleOptionEntry&, const MultipleOptionEntry&) = default;
};

// The parsed path of one data reference.
struct DataReference {
  std::vector<core::PathComponentPtr> path;

  // The path as a formula writes it; the empty text for an empty path.
  std::string toFormulaString() const;
  friend bool operator==(const DataReference& a, const DataReference& b);
};

class FormulaValue;
using FormulaList = std::vector<FormulaValue>;

// The element-wise result of arithmetic on lists: single-precision numbers.
struct NumericVector {
  std::vector<float> values;
  friend bool operator==(const NumericVector&, const NumericVector&) = default;
};

// A raw value: none, integer, double, text, truth value, calendar date, moment, list, option, identifier,
// unresolved data reference or numeric vector. Lists are shared, never changed after they are built.
class FormulaValue {
 public:
  using Variant = std::variant<std::monostate, std::int64_t, double, std::string, bool, core::Date, core::DateTime,
                               std::shared_ptr<const FormulaList>, MultipleOptionEntry, Tsid, DataReference,
                               NumericVector>;

  FormulaValue() = default;
  FormulaValue(std::nullptr_t) {}
  FormulaValue(std::int64_t v) : v_(v) {}
  FormulaValue(int v) : v_(static_cast<std::int64_t>(v)) {}
  FormulaValue(double v) : v_(v) {}
  FormulaValue(std::string v) : v_(std::move(v)) {}
  FormulaValue(const char* v) : v_(std::string(v)) {}
  FormulaValue(bool v) : v_(v) {}
  FormulaValue(core::Date v) : v_(v) {}
  FormulaValue(core::DateTime v) : v_(v) {}
  FormulaValue(FormulaList v) : v_(std::make_shared<const FormulaList>(std::move(v))) {}
  FormulaValue(std::shared_ptr<const FormulaList> v) : v_(std::move(v)) {}
  FormulaValue(MultipleOptionEntry v) : v_(std::move(v)) {}
  FormulaValue(Tsid v) : v_(v) {}
  FormulaValue(DataReference v) : v_(std::move(v)) {}
  FormulaValue(NumericVector v) : v_(std::move(v)) {}

  const Variant& variant() const { return v_; }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(v_);
  }
  bool isNull() const { return is<std::monostate>(); }
  bool isNumber() const { return is<std::int64_t>() || is<double>(); }
  bool isList() const { return is<std::shared_ptr<const FormulaList>>(); }
  const FormulaList& list() const { return *as<std::shared_ptr<const FormulaList>>(); }
  double toDouble() const { return is<double>() ? as<double>() : static_cast<double>(as<std::int64_t>()); }
  bool isNaN() const { return is<double>() && std::isnan(as<double>()); }

  // A short text for diagnostics: numbers in decimal, texts as they are, lists "[a, b]", none "null".
  std::string toString() const;

  friend bool operator==(const FormulaValue& a, const FormulaValue& b);

 private:
  Variant v_;
};

}  // namespace veltra::flows
