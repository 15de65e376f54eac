#pragma once
// Reading the ISO 8601 texts of older stored dates and instants.

#include <optional>
#include <string_view>

#include "veltra/core/shared/models/date_time.h"

namespace veltra::persistence::data_sources::detail {

// A date ("2024-02-01"), or a date with a time of day ("T" or a space, hours and minutes, optional seconds and
// fraction), either optionally followed by "Z" or an offset (+01:00, +0100, +01). Without zone the fields are the
// local wall clock. Absent when the text is not of this form.
std::optional<core::DateTime> parseIsoDateTime(std::string_view text);

}  // namespace veltra::persistence::data_sources::detail
