#pragma once
// The date range of the calendar's queries and views, and the overlap test they share.

#include <cstdint>
#include <optional>
#include <string>

#include "veltra/core/shared/models/date_range.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/platform/sql/table.h"

namespace veltra::persistence {

// The views' date-range picker fills the same value.
using core::DateRange;

struct DateRangeHelper {
  // ((start within) OR (end within)) OR (encloses), on columns of INTEGER microseconds; bounds inclusive.
  // The columns are SQL expressions of ours (qualified column names), the bounds are bound as arguments.
  static platform::sql::Expression buildDateRangeExpression(const std::string& startColumn,
                                                            const std::string& endColumn, std::int64_t rangeStart,
                                                            std::int64_t rangeEnd);
  static bool isEventInDateRange(core::DateTime eventStart, core::DateTime eventEnd, core::DateTime rangeStart,
                                 core::DateTime rangeEnd);
};

}  // namespace veltra::persistence
