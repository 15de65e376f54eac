#include "veltra/platform/tsid/tsid.h"

#include <charconv>
#include <limits>
#include <ostream>

namespace veltra::platform::tsid {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

int alphabetValue(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

Tsid Tsid::fromString(std::string_view text) {
  if (text.size() != kTextLength) {
    throw TsidFormatError("Invalid TSID text " + quoted(text) + ": expected 13 characters");
  }
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kTextLength; ++i) {
    int v = alphabetValue(text[i]);
    // The first character holds only the top 4 bits.
    if (v < 0 || (i == 0 && v > 15)) {
      throw TsidFormatError("Invalid TSID text " + quoted(text));
    }
    bits = (bits << 5) | static_cast<std::uint64_t>(v);
  }
  return Tsid(static_cast<std::int64_t>(bits));
}

Tsid Tsid::fromDecimal(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) {
    throw TsidFormatError("Invalid TSID decimal text " + quoted(text));
  }
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (ec == std::errc::result_out_of_range || magnitude > kMax + (negative ? 1 : 0)) {
    throw TsidRangeError("TSID decimal text " + quoted(text) + " is outside the signed 64-bit range");
  }
  if (ec != std::errc() || end != s.data() + s.size()) {
    throw TsidFormatError("Invalid TSID decimal text " + quoted(text));
  }
  if (negative) {
    // Two's complement negation also covers the smallest value, whose magnitude has no positive form.
    return Tsid(static_cast<std::int64_t>(~magnitude + 1));
  }
  return Tsid(static_cast<std::int64_t>(magnitude));
}

std::string Tsid::toString() const {
  auto bits = static_cast<std::uint64_t>(value_);
  std::string out(kTextLength, '0');
  out[0] = kAlphabet[(bits >> 60) & 0xF];
  for (std::size_t i = 1; i < kTextLength; ++i) {
    out[i] = kAlphabet[(bits >> (60 - 5 * i)) & 0x1F];
  }
  return out;
}

std::string Tsid::toDecimal() const { return std::to_string(value_); }

std::ostream& operator<<(std::ostream& out, Tsid id) { return out << id.toString(); }

}  // namespace veltra::platform::tsid
