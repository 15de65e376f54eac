#include "veltra/persistence/utils/exact_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "veltra/platform/json/nesting.h"
#include "veltra/platform/json/ordered_objects.h"

namespace veltra::persistence {

std::string realText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string sign = std::signbit(value) ? "-" : "";
  double magnitude = std::fabs(value);
  if (magnitude == 0) return sign + "0.0";
  // Shortest round-trip digits, read off the scientific form d.ddde±x.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  auto e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  int n = static_cast<int>(digits.size());
  if (magnitude >= 1e-6 && magnitude < 1e21) {
    int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (point >= n) return sign + digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
    return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  std::string mantissa = digits.substr(0, 1);
  if (n > 1) mantissa += "." + digits.substr(1);
  return sign + mantissa + "e" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

namespace {

// The tree builder, refusing integer literals that only a real could hold.
class ExactSax : public platform::json::OrderedDomBuilder<Json> {
 public:
  using OrderedDomBuilder::OrderedDomBuilder;
  bool number_float(double value, const std::string& literal) {
    if (literal.find_first_of(".eE") == std::string::npos) {
      throw JsonFormatError("The integer " + literal + " does not fit in 64 bits");
    }
    return OrderedDomBuilder::number_float(value, literal);
  }
};

}  // namespace

Json parseExactJson(std::string_view text) {
  // Looked at before the parse: a value deeper than the bound would overflow the stack of whatever copies or
  // writes it next.
  if (platform::json::textTooDeep(text)) {
    throw JsonFormatError("Not JSON text: lists and maps nest deeper than " +
                          std::to_string(platform::json::kMaxNesting) + " levels");
  }
  Json out;
  ExactSax sax(out);
  Json::sax_parse(text.begin(), text.end(), &sax);
  return out;
}

}  // namespace veltra::persistence
