#pragma once
// Reading numbers, days and moments written as text, in fixed shapes that do not depend on the user's language.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/core/shared/models/formulas/formula_values.h"
#include "veltra/flows/formulas/formula_value.h"

namespace veltra::flows {

struct NumberSeparators {
  std::string decimal = ".";
  std::optional<std::string> group;
};

// An integer (when it is one that fits in 64 bits) or a double; none when the text is no number.
std::optional<FormulaValue> parseFormulaNumber(std::string_view text, const NumberSeparators& separators = {});

using core::FormulaDay;
// A moment: an instant, read from a text with a zone (UTC) or without one (local time).
struct FormulaMoment {
  core::DateTime dateTime;
  bool isUtc = false;
  friend bool operator==(const FormulaMoment&, const FormulaMoment&) = default;
};
using FormulaTemporal = std::variant<FormulaDay, FormulaMoment>;

std::optional<FormulaTemporal> parseFormulaTemporal(std::string_view text);
// The day of a text; for a moment its calendar date in local time.
std::optional<core::Date> parseFormulaDate(std::string_view text);
std::optional<core::DateTime> parseFormulaInstant(std::string_view text);
// A Date gives a day, a moment value a moment, anything else none.
std::optional<FormulaTemporal> formulaTemporalOf(const FormulaValue& value);
// Whether the trimmed text looks like a day or a moment, read or not.
bool isFormulaDateShaped(std::string_view text);

// The instant of a local wall-clock time.
core::DateTime localDateTime(const core::Date& date, int hours, int minutes, int seconds = 0, std::int64_t micros = 0);

}  // namespace veltra::flows
