#pragma once
// Small helpers the module's screens share: durations and numbers written the module's way, names, search, a
// mandatory-field check, a number input kept within a range, and the debounce of state-container events.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "veltra/match_analysis/localizations.h"
#include "veltra/platform/async/stream.h"

namespace veltra::match_analysis {

using Microseconds = std::chrono::microseconds;

double inSecondsWithMillisecondsPrecision(Microseconds d);
// Fails (std::invalid_argument) for a number that is not finite.
Microseconds durationBySecondsWithMillisecondsPrecision(double seconds);
std::string toMmss(Microseconds d);
std::string toMss(Microseconds d);
std::string toHhmmss(Microseconds d);
std::string toStringWithComma(double value);

std::string sequentialName(const std::string& name, std::int64_t number, const std::string& separator = " ");
std::string replaceSpacesWithUnderscores(const std::string& text);
bool searchFilter(const std::string& value, const std::string& query);
// Nothing when valid; else the text of the texts' language.
std::optional<std::string> mandatoryFieldValidator(const std::optional<std::string>& value,
                                                   const MatchAnalysisLocalizations& texts);

// What a text field shows: its text and the caret.
struct TextValue {
  std::string text;
  std::size_t caret = 0;
  friend bool operator==(const TextValue&, const TextValue&) = default;
};
// Digits only, within [min, max]; anything else keeps the old value.
class NumericInRange {
 public:
  NumericInRange(std::int64_t min, std::int64_t max) : min_(min), max_(max) {}
  TextValue formatEditUpdate(const TextValue& oldValue, const TextValue& newValue) const;

 private:
  std::int64_t min_, max_;
};

// Events closer together than `d` collapse to the last; the last pending one is still handed on when the input
// ends (closing a screen keeps its last change).
template <class E>
std::function<platform::async::Stream<E>(platform::async::Stream<E>)> debounce(std::chrono::microseconds d) {
  return [d](platform::async::Stream<E> events) { return events.debounce(d); };
}

}  // namespace veltra::match_analysis
