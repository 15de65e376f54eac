#pragma once
// Readers of stored and outside values that refuse what does not fit instead of reading it wrongly.

#include <cstdint>
#include <string>
#include <string_view>

#include "veltra/persistence/database/converters/value_converters.h"

namespace veltra::persistence {

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or code points past U+10FFFF.
bool isValidUtf8(std::string_view text);

// A stored JSON text: JsonFormatError for text that is not JSON or that nests lists and maps deeper than
// platform::json::kMaxNesting levels (the next copy or write of such a value would overflow the stack).
Json parseJsonText(const std::string& text);

// A number of milliseconds as a duration; JsonRangeError (a number outside the range its form holds) when it has
// no microsecond value in 64 bits.
Duration durationFromMilliseconds(std::int64_t milliseconds);

}  // namespace veltra::persistence
