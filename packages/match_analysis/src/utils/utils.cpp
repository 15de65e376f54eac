#include "veltra/match_analysis/utils.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::match_analysis {

namespace {
std::string twoDigits(std::int64_t n) {
  std::string s = std::to_string(n);
  if (n >= 0 && s.size() < 2) s = "0" + s;
  return s;
}
std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\n\r\f\v");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(begin, end - begin + 1);
}
}  // namespace

double inSecondsWithMillisecondsPrecision(Microseconds d) {
  return static_cast<double>(d.count() / 1000) / 1000.0;
}

Microseconds durationBySecondsWithMillisecondsPrecision(double seconds) {
  if (!std::isfinite(seconds)) throw std::invalid_argument("seconds must be finite");
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::round(seconds * 1000.0)));
}

std::string toMmss(Microseconds d) {
  std::int64_t seconds = d.count() / 1'000'000;
  std::int64_t minutes = seconds / 60;
  return twoDigits(minutes) + ":" + twoDigits(std::llabs(seconds % 60));
}

std::string toMss(Microseconds d) {
  std::int64_t seconds = d.count() / 1'000'000;
  std::int64_t minutes = seconds / 60;
  return std::to_string(minutes) + ":" + twoDigits(std::llabs(seconds % 60));
}

std::string toHhmmss(Microseconds d) {
  std::int64_t seconds = d.count() / 1'000'000;
  std::int64_t hours = seconds / 3600;
  return twoDigits(hours) + ":" + twoDigits(std::llabs((seconds / 60) % 60)) + ":" + twoDigits(std::llabs(seconds % 60));
}

std::string toStringWithComma(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string s = buffer;
  if (auto dot = s.find('.'); dot != std::string::npos) s[dot] = ',';
  return s;
}

std::string sequentialName(const std::string& name, std::int64_t number, const std::string& separator) {
  if (number == 0) return name;
  return name + separator + std::to_string(number);
}

std::string replaceSpacesWithUnderscores(const std::string& text) {
  std::string out = trimmed(text);
  for (auto& c : out) {
    if (c == ' ') c = '_';
  }
  return out;
}

bool searchFilter(const std::string& value, const std::string& query) {
  if (query.empty()) return true;
  return core::normalize(value).find(core::normalize(query)) != std::string::npos;
}

std::optional<std::string> mandatoryFieldValidator(const std::optional<std::string>& value,
                                                   const MatchAnalysisLocalizations& texts) {
  if (value && !trimmed(*value).empty()) return std::nullopt;
  return texts.mandatoryField();
}

TextValue NumericInRange::formatEditUpdate(const TextValue& oldValue, const TextValue& newValue) const {
  // The "0" of an emptied field stands for nothing typed: digits typed beside it replace it, wherever the caret was
  // (typing 5 into the shown 0 gives 5, not 50).
  if (oldValue.text == "0" && newValue.text.size() > 1) {
    std::size_t added = newValue.text.size() - 1;
    std::size_t at = newValue.caret >= added ? newValue.caret - added : 0;
    std::string rest = newValue.text;
    rest.erase(at, added);
    if (rest == "0") return formatEditUpdate(oldValue, TextValue{newValue.text.substr(at, added), added});
  }
  if (newValue.text.empty()) {
    std::string m = std::to_string(min_);
    return {m, m.size()};
  }
  for (char c : newValue.text) {
    if (c < '0' || c > '9') return oldValue;
  }
  std::int64_t n = 0;
  bool overflow = false;
  for (char c : newValue.text) {
    if (n > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
      overflow = true;
      break;
    }
    n = n * 10 + (c - '0');
  }
  // Too long for a number: past any maximum.
  if (overflow || n > max_) {
    std::string m = std::to_string(max_);
    return {m, m.size()};
  }
  if (n < min_) {
    std::string m = std::to_string(min_);
    return {m, m.size()};
  }
  std::string normal = std::to_string(n);
  if (newValue.text == normal) return newValue;
  std::int64_t caret = static_cast<std::int64_t>(newValue.caret) + static_cast<std::int64_t>(normal.size()) -
                       static_cast<std::int64_t>(newValue.text.size());
  if (caret < 0) caret = 0;
  return {normal, std::min(normal.size(), static_cast<std::size_t>(caret))};
}

}  // namespace veltra::match_analysis
