#pragma once
// A 64-bit time-sorted identifier. Text forms: the signed decimal value (JSON and SQL) and the 13-character
// upper-case Crockford base-32 text (log lines, messages, keys), whose first character carries the top 4 bits.

#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltra::platform::tsid {

class TsidError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text is not an identifier in the form asked for.
class TsidFormatError : public TsidError {
 public:
  using TsidError::TsidError;
};

// Decimal text of an integer that does not fit in 64 signed bits.
class TsidRangeError : public TsidError {
 public:
  using TsidError::TsidError;
};

class Tsid {
 public:
  static constexpr std::size_t kTextLength = 13;

  constexpr Tsid() = default;
  constexpr explicit Tsid(std::int64_t value) : value_(value) {}

  static constexpr Tsid fromNumber(std::int64_t value) { return Tsid(value); }
  // The 13-character text, in either case.
  static Tsid fromString(std::string_view text);
  // A decimal integer with an optional sign; surrounding white space is ignored.
  static Tsid fromDecimal(std::string_view text);

  constexpr std::int64_t toLong() const { return value_; }
  std::string toString() const;
  std::string toDecimal() const;

  friend constexpr bool operator==(Tsid, Tsid) = default;
  friend constexpr std::strong_ordering operator<=>(Tsid a, Tsid b) { return a.value_ <=> b.value_; }

 private:
  std::int64_t value_ = 0;
};

std::ostream& operator<<(std::ostream& out, Tsid id);

}  // namespace veltra::platform::tsid

template <>
struct std::hash<veltra::platform::tsid::Tsid> {
  std::size_t operator()(veltra::platform::tsid::Tsid id) const noexcept {
    return std::hash<std::int64_t>{}(id.toLong());
  }
};

// The containers of identifiers that most packages use are compiled once, in the identifier library.
#include "veltra/platform/tsid/instances.h"
