#pragma once

#include <string>
#include <string_view>

#include "veltra/core/shared/models/date_time.h"

namespace veltra::core {

// Portuguese whatever the user's language: "5 março" and "5 de março 2024".
std::string formatDateShort(DateTime dateTime, DateTimeZone zone = DateTimeZone::local);
std::string formatDateLong(DateTime dateTime, DateTimeZone zone = DateTimeZone::local);

// The decimal separator that number fields show.
inline constexpr std::string_view kDisplayDecimalSeparator = ".";

// A number text as shown to the user, with "." as its decimal separator.
std::string canonicalNumberText(std::string_view text);

}  // namespace veltra::core
