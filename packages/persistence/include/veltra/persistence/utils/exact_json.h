#pragma once
// JSON as the backend and the digests need it: reals in one fixed text form on every device, and integers that
// are never rounded on the way in.

#include <string>
#include <string_view>

#include "veltra/persistence/database/converters/json.h"

namespace veltra::persistence {

// The shortest decimal digits that read back as the same double, laid out in plain notation for magnitudes
// from 1e-6 up to below 1e21 (an integral value keeps ".0": 2.0, -0.0, 0.000001) and in exponent notation
// otherwise (1e+21, 1.5e-7); "NaN", "Infinity" and "-Infinity" for the non-finite values.
std::string realText(double value);

// Parses JSON text keeping member order. Every integer literal is kept exactly: one that does not fit in 64
// bits fails with JsonFormatError instead of turning into a rounded real, and so does text whose lists and maps
// nest deeper than platform::json::kMaxNesting levels (found without recursion, before anything is parsed).
Json parseExactJson(std::string_view text);

}  // namespace veltra::persistence
