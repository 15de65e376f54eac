#pragma once
// Number rules shared by the visitor and the compiled program: integers wrap on overflow, remainders take the
// divisor's magnitude.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "veltra/flows/formulas/formula_value.h"

namespace veltra::flows::detail {

inline std::int64_t wrapAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapSub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapMul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

inline std::int64_t integerPower(std::int64_t base, std::int64_t exponent) {
  std::uint64_t result = 1, b = static_cast<std::uint64_t>(base);
  auto e = static_cast<std::uint64_t>(exponent);
  while (e) {
    if (e & 1) result *= b;
    b *= b;
    e >>= 1;
  }
  return static_cast<std::int64_t>(result);
}

inline double euclid(double a, double b) {
  double r = std::fmod(a, b);
  if (r < 0) r += std::fabs(b);
  return r;
}

inline float euclidF(float a, float b) {
  float r = std::fmod(a, b);
  if (r < 0) r += std::fabs(b);
  return r;
}

inline std::int64_t euclidInt(std::int64_t a, std::int64_t b) {
  if (b == -1) return 0;
  std::int64_t r = a % b;
  if (r < 0) r = b < 0 ? r - b : r + b;
  return r;
}

// A number literal's value: a double when written with a point or an exponent, else a 64-bit integer; none for an
// integer that does not fit.
inline std::optional<FormulaValue> numberLiteralValue(const std::string& text) {
  if (text.find_first_of(".eE") != std::string::npos) return FormulaValue(std::strtod(text.c_str(), nullptr));
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return FormulaValue(v);
}

}  // namespace veltra::flows::detail
