#include "veltra/persistence/data_sources/filters/filter_raw_value.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace veltra::persistence::data_sources {

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::string dateTimeText(core::DateTime t) {
  using namespace std::chrono;
  auto days = floor<std::chrono::days>(t);
  year_month_day ymd{days};
  hh_mm_ss<microseconds> hms{t - days};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%06ldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()), static_cast<long>(hms.subseconds().count()));
  return buf;
}

}  // namespace

std::string optionEntryText(const MultipleOptionEntry& e) {
  return "MultipleOptionEntry(id: " + e.id.toDecimal() + ", value: " + e.value + ")";
}

std::string formatReal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

const char* FilterRawValue::typeName() const {
  return std::visit(Overload{[](const std::string&) { return "String"; }, [](std::int64_t) { return "int"; },
                             [](double) { return "double"; }, [](bool) { return "bool"; },
                             [](core::DateTime) { return "DateTime"; }, [](const core::Date&) { return "Date"; },
                             [](platform::tsid::Tsid) { return "Tsid"; },
                             [](const MultipleOptionEntry&) { return "MultipleOptionEntry"; },
                             [](const List&) { return "List"; }},
                    v_);
}

std::string FilterRawValue::toString() const {
  return std::visit(Overload{[](const std::string& s) { return s; },
                             [](std::int64_t i) { return std::to_string(i); },
                             [](double d) { return formatReal(d); },
                             [](bool b) { return std::string(b ? "true" : "false"); },
                             [](core::DateTime t) { return dateTimeText(t); },
                             [](const core::Date& d) { return d.toString(); },
                             [](platform::tsid::Tsid id) { return id.toDecimal(); },
                             [](const MultipleOptionEntry& e) { return optionEntryText(e); },
                             [](const List& l) {
                               std::string out = "[";
                               for (std::size_t i = 0; i < l.size(); ++i) {
                                 if (i) out += ", ";
                                 out += l[i].toString();
                               }
                               return out + "]";
                             }},
                    v_);
}

std::size_t FilterRawValue::hash() const {
  if (isNumber()) return std::hash<double>{}(number());
  std::size_t seed = v_.index();
  std::size_t h = std::visit(Overload{[](const std::string& s) { return std::hash<std::string>{}(s); },
                                      [](std::int64_t) { return std::size_t{0}; },
                                      [](double) { return std::size_t{0}; },
                                      [](bool b) { return std::hash<bool>{}(b); },
                                      [](core::DateTime t) { return std::hash<std::int64_t>{}(t.time_since_epoch().count()); },
                                      [](const core::Date& d) { return std::hash<core::Date>{}(d); },
                                      [](platform::tsid::Tsid id) { return std::hash<platform::tsid::Tsid>{}(id); },
                                      [](const MultipleOptionEntry& e) {
                                        return std::hash<platform::tsid::Tsid>{}(e.id) * 31 +
                                               std::hash<std::string>{}(e.value);
                                      },
                                      [](const List& l) {
                                        std::size_t x = 17;
                                        for (const auto& e : l) x = x * 31 + e.hash();
                                        return x;
                                      }},
                             v_);
  return seed * 1000003u ^ h;
}

bool operator==(const FilterRawValue& a, const FilterRawValue& b) {
  if (a.isNumber() && b.isNumber()) {
    if (a.isInteger() && b.isInteger()) return a.integer() == b.integer();
    return a.number() == b.number();
  }
  return a.v_ == b.v_;
}

}  // namespace veltra::persistence::data_sources
