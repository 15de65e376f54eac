#pragma once
// The plain values a formula computes with and that resolvers hand to it.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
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

namespace detail {

// Bit i set when alternative i is trivially destructible.
template <class... Ts>
constexpr std::uint32_t triviallyDestructibleAlternatives(const std::variant<Ts...>*) {
  std::uint32_t mask = 0, bit = 1;
  ((mask |= std::is_trivially_destructible_v<Ts> ? bit : 0u, bit <<= 1), ...);
  return mask;
}

}  // namespace detail

// A raw value: none, integer, double, text, truth value, calendar date, moment, list, option, identifier,
// unresolved data reference or numeric vector. Lists are shared, never changed after they are built.
class FormulaValue {
 public:
  using Variant = std::variant<std::monostate, std::int64_t, double, std::string, bool, core::Date, core::DateTime,
                               std::shared_ptr<const FormulaList>, MultipleOptionEntry, Tsid, DataReference,
                               NumericVector>;

  FormulaValue() : v_() {}
  FormulaValue(std::nullptr_t) : v_() {}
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

  // A number or a truth value, what most evaluations give, is copied as itself: the variant's own copy and move
  // dispatch through a table of functions.
  FormulaValue(const FormulaValue& other) {
    if (!copyPlain(other)) std::construct_at(&v_, other.v_);
  }
  FormulaValue(FormulaValue&& other) noexcept(std::is_nothrow_move_constructible_v<Variant>) {
    if (!copyPlain(other)) std::construct_at(&v_, std::move(other.v_));
  }
  FormulaValue& operator=(const FormulaValue& other) {
    v_ = other.v_;
    return *this;
  }
  FormulaValue& operator=(FormulaValue&& other) noexcept(std::is_nothrow_move_assignable_v<Variant>) {
    v_ = std::move(other.v_);
    return *this;
  }
  // A value holding a number, a truth value, a date or an identifier has nothing to destroy. The variant's own
  // destructor would still dispatch through a table of functions, once per element of a long list.
  ~FormulaValue() {
    const std::size_t index = v_.index();
    if (index >= kAlternatives || !((kPlainAlternatives >> index) & 1u)) v_.~Variant();
  }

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
  static constexpr std::size_t kAlternatives = std::variant_size_v<Variant>;
  static_assert(kAlternatives <= 32);
  static constexpr std::uint32_t kPlainAlternatives =
      detail::triviallyDestructibleAlternatives(static_cast<const Variant*>(nullptr));

  // Constructs v_ as a copy of a number, a truth value or none; false (v_ left unconstructed) for the rest.
  bool copyPlain(const FormulaValue& other) noexcept {
    switch (other.v_.index()) {
      case 0:
        std::construct_at(&v_);
        return true;
      case 1:
        std::construct_at(&v_, std::in_place_index<1>, *std::get_if<1>(&other.v_));
        return true;
      case 2:
        std::construct_at(&v_, std::in_place_index<2>, *std::get_if<2>(&other.v_));
        return true;
      case 4:
        std::construct_at(&v_, std::in_place_index<4>, *std::get_if<4>(&other.v_));
        return true;
      default:
        return false;
    }
  }
  static_assert(std::is_same_v<std::variant_alternative_t<1, Variant>, std::int64_t> &&
                std::is_same_v<std::variant_alternative_t<2, Variant>, double> &&
                std::is_same_v<std::variant_alternative_t<4, Variant>, bool>);

  // Destroyed by ~FormulaValue, only when its alternative needs it.
  union {
    Variant v_;
  };
};

}  // namespace veltra::flows
