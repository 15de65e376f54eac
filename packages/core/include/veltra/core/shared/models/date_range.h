#pragma once
// A range of date-times with an optional start and an optional end; the empty range has neither.

#include <optional>

#include "veltra/core/shared/models/date_time.h"

namespace veltra::core {

struct DateRange {
  std::optional<DateTime> start;
  std::optional<DateTime> end;

  bool isEmpty() const { return !start && !end; }
  friend bool operator==(const DateRange&, const DateRange&) = default;
};

}  // namespace veltra::core
