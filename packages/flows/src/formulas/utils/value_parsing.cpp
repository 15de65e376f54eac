#include "veltra/flows/formulas/value_parsing.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "veltra/core/shared/range_error.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::flows {
namespace {

std::string trimmed(std::string_view s) { return core::unicodeTrimmed(s); }

// What "." of a regular expression does not stand for.
bool holdsLineTerminator(std::string_view s) {
  return s.find_first_of("\n\r") != std::string_view::npos || s.find("\u2028") != std::string_view::npos ||
         s.find("\u2029") != std::string_view::npos;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

std::size_t occurrences(const std::string& s, std::string_view part) {
  if (part.empty()) return 0;
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
  return n;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int digitsValue(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::optional<FormulaDay> calendarDayOrNull(std::int64_t day, std::int64_t month, std::int64_t year) {
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  core::DateTime midnight;
  try {
    midnight = core::Date(year, month, day).toDateTime();
  } catch (const core::RangeError&) {
    // A six-digit year of the ISO form can lie beyond the range of a date-time: that text is no date.
    return std::nullopt;
  }
  const core::Date rolled = core::Date::fromDateTime(midnight, core::DateTimeZone::utc);
  if (rolled.year != year || rolled.month != month || rolled.day != day) return std::nullopt;
  return FormulaDay{rolled};
}

// ISO 8601 date and time, with or without separators and zone.
std::optional<FormulaMoment> parseIsoDateTime(std::string_view s) {
  std::size_t i = 0;
  auto take = [&](std::size_t n) -> std::optional<int> {
    if (i + n > s.size() || !allDigits(s.substr(i, n))) return std::nullopt;
    int v = digitsValue(s.substr(i, n));
    i += n;
    return v;
  };
  bool negativeYear = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeYear = s[i++] == '-';
  std::size_t yearDigits = 0;
  while (i + yearDigits < s.size() && s[i + yearDigits] >= '0' && s[i + yearDigits] <= '9') ++yearDigits;
  // The year's digits run into month and day in the compact form.
  bool hyphens = i + yearDigits < s.size() && s[i + yearDigits] == '-';
  std::size_t yearLength = hyphens ? yearDigits : (yearDigits >= 8 ? yearDigits - 4 : 0);
  if (yearLength < 4 || yearLength > 6) return std::nullopt;
  auto year = take(yearLength);
  if (hyphens) ++i;
  auto month = take(2);
  if (!month) return std::nullopt;
  if (hyphens) {
    if (i >= s.size() || s[i] != '-') return std::nullopt;
    ++i;
  }
  auto day = take(2);
  if (!year || !day) return std::nullopt;
  if (i >= s.size() || (s[i] != 'T' && s[i] != 't' && s[i] != ' ')) return std::nullopt;
  ++i;
  auto hour = take(2);
  if (!hour) return std::nullopt;
  int minute = 0, second = 0;
  std::int64_t micros = 0;
  auto colon = [&] {
    if (i < s.size() && s[i] == ':') ++i;
  };
  std::size_t mark = i;
  colon();
  if (auto m = take(2)) {
    minute = *m;
    mark = i;
    colon();
    if (auto sec = take(2)) {
      second = *sec;
      if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        std::size_t digits = 0;
        std::int64_t scale = 100000;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          if (digits < 6) micros += (s[i] - '0') * scale, scale /= 10;
          ++i, ++digits;
        }
        if (digits == 0) return std::nullopt;
      }
    } else {
      i = mark;
    }
  } else {
    i = mark;
  }
  const std::int64_t y = negativeYear ? -*year : *year;
  auto date = calendarDayOrNull(*day, *month, y);
  if (!date || *hour > 23 || minute > 59 || second > 59) return std::nullopt;
  if (i == s.size()) return FormulaMoment{localDateTime(date->date, *hour, minute, second, micros), false};
  std::int64_t offsetMinutes = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    const int sign = s[i++] == '-' ? -1 : 1;
    auto oh = take(2);
    if (!oh) return std::nullopt;
    int om = 0;
    colon();
    if (auto m = take(2)) om = *m;
    offsetMinutes = sign * (*oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  using namespace std::chrono;
  core::DateTime utc = date->date.toDateTime() + hours(*hour) + minutes(minute) + seconds(second) +
                       microseconds(micros) - minutes(offsetMinutes);
  return FormulaMoment{utc, true};
}

}  // namespace

core::DateTime localDateTime(const core::Date& date, int hours, int minutes, int seconds, std::int64_t micros) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(date.year - 1900);
  tm.tm_mon = static_cast<int>(date.month - 1);
  tm.tm_mday = static_cast<int>(date.day);
  tm.tm_hour = hours;
  tm.tm_min = minutes;
  tm.tm_sec = seconds;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return core::DateTime(std::chrono::seconds(t)) + std::chrono::microseconds(micros);
}

namespace {

// [+-]digits[.digits][(e|E)[+-]digits], read in one pass: a regular expression recurses once per character and
// overflows the stack on a text of some thousands of digits.
bool hasNumberShape(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<FormulaValue> parseFormulaNumber(std::string_view text, const NumberSeparators& separators) {
  std::string s(text);
  replaceAll(s, "\u00A0", " ");
  replaceAll(s, "\u202F", " ");
  s = trimmed(s);
  if (s.empty()) return std::nullopt;
  if (separators.group) {
    if (*separators.group == separators.decimal) return std::nullopt;
    replaceAll(s, *separators.group, "");
  }
  if (occurrences(s, separators.decimal) >= 2) return std::nullopt;
  if (separators.decimal != ".") {
    if (s.find('.') != std::string::npos) return std::nullopt;
    if (auto at = s.find(separators.decimal); at != std::string::npos) s.replace(at, separators.decimal.size(), ".");
  }
  if (!hasNumberShape(s)) return std::nullopt;
  if (s.find_first_of(".eE") == std::string::npos) {
    std::int64_t v = 0;
    const char* b = s.data() + (s.front() == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(b, s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size()) return FormulaValue(v);
  }
  // Digits past a double's range would read as infinity, which no text of digits stands for.
  const double v = std::strtod(s.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return FormulaValue(v);
}

std::optional<FormulaTemporal> parseFormulaTemporal(std::string_view text) {
  const std::string s = trimmed(text);
  auto at = [&](std::size_t from, std::size_t n) { return std::string_view(s).substr(from, n); };
  auto digitsAt = [&](std::initializer_list<std::pair<std::size_t, std::size_t>> parts) {
    return std::all_of(parts.begin(), parts.end(), [&](auto p) { return allDigits(at(p.first, p.second)); });
  };
  if (s.size() == 10 && s[4] == '-' && s[7] == '-' && digitsAt({{0, 4}, {5, 2}, {8, 2}})) {
    auto day = calendarDayOrNull(digitsValue(at(8, 2)), digitsValue(at(5, 2)), digitsValue(at(0, 4)));
    if (!day) return std::nullopt;
    return FormulaTemporal(*day);
  }
  if (s.size() == 10 && s[2] == '/' && s[5] == '/' && digitsAt({{0, 2}, {3, 2}, {6, 4}})) {
    auto day = calendarDayOrNull(digitsValue(at(0, 2)), digitsValue(at(3, 2)), digitsValue(at(6, 4)));
    if (!day) return std::nullopt;
    return FormulaTemporal(*day);
  }
  if (s.size() == 16 && s[2] == '/' && s[5] == '/' && s[10] == ' ' && s[13] == ':' &&
      digitsAt({{0, 2}, {3, 2}, {6, 4}, {11, 2}, {14, 2}})) {
    auto day = calendarDayOrNull(digitsValue(at(0, 2)), digitsValue(at(3, 2)), digitsValue(at(6, 4)));
    const int h = digitsValue(at(11, 2)), m = digitsValue(at(14, 2));
    if (!day || h > 23 || m > 59) return std::nullopt;
    return FormulaTemporal(FormulaMoment{localDateTime(day->date, h, m), false});
  }
  if (s.find('T') == std::string::npos && s.find(' ') == std::string::npos) return std::nullopt;
  if (auto moment = parseIsoDateTime(s)) return FormulaTemporal(*moment);
  return std::nullopt;
}

std::optional<core::Date> parseFormulaDate(std::string_view text) {
  auto t = parseFormulaTemporal(text);
  if (!t) return std::nullopt;
  if (auto* day = std::get_if<FormulaDay>(&*t)) return day->date;
  return core::Date::fromDateTime(std::get<FormulaMoment>(*t).dateTime, core::DateTimeZone::local);
}

std::optional<core::DateTime> parseFormulaInstant(std::string_view text) {
  auto t = parseFormulaTemporal(text);
  if (!t) return std::nullopt;
  if (auto* moment = std::get_if<FormulaMoment>(&*t)) return moment->dateTime;
  return std::nullopt;
}

std::optional<FormulaTemporal> formulaTemporalOf(const FormulaValue& value) {
  if (value.is<core::Date>()) return FormulaTemporal(FormulaDay{value.as<core::Date>()});
  if (value.is<core::DateTime>()) return FormulaTemporal(FormulaMoment{value.as<core::DateTime>(), false});
  return std::nullopt;
}

bool isFormulaDateShaped(std::string_view text) {
  // yyyy-m-d or d/m/yyyy, then nothing or a time "[Tt ]h:mm" and anything after it; read in one pass, since a
  // regular expression's ".*" recurses once per character of a long text.
  const std::string s = trimmed(text);
  std::size_t i = 0;
  auto digits = [&](std::size_t least, std::size_t most) {
    std::size_t n = 0;
    while (i < s.size() && n < most && s[i] >= '0' && s[i] <= '9') ++i, ++n;
    return n >= least;
  };
  auto sign = [&](char c) { return i < s.size() && s[i] == c && (++i, true); };
  const bool isoDate = digits(4, 4) && sign('-') && digits(1, 2) && sign('-') && digits(1, 2);
  if (!isoDate) {
    i = 0;
    if (!(digits(1, 2) && sign('/') && digits(1, 2) && sign('/') && digits(4, 4))) return false;
  }
  if (i == s.size()) return true;
  if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return false;
  ++i;
  return digits(1, 2) && sign(':') && digits(2, 2) && !holdsLineTerminator(std::string_view(s).substr(i));
}

}  // namespace veltra::flows
