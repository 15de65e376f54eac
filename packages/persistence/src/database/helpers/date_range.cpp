#include "veltra/persistence/database/helpers/date_range.h"

namespace veltra::persistence {

platform::sql::Expression DateRangeHelper::buildDateRangeExpression(const std::string& startColumn,
                                                                    const std::string& endColumn,
                                                                    std::int64_t rangeStart, std::int64_t rangeEnd) {
  using platform::sql::Expression;
  Expression startWithin{startColumn + " >= ? AND " + startColumn + " <= ?", {rangeStart, rangeEnd}};
  Expression endWithin{endColumn + " >= ? AND " + endColumn + " <= ?", {rangeStart, rangeEnd}};
  Expression encloses{startColumn + " < ? AND " + endColumn + " > ?", {rangeStart, rangeEnd}};
  return (std::move(startWithin) || std::move(endWithin)) || std::move(encloses);
}

bool DateRangeHelper::isEventInDateRange(core::DateTime eventStart, core::DateTime eventEnd,
                                         core::DateTime rangeStart, core::DateTime rangeEnd) {
  bool startWithin = eventStart >= rangeStart && eventStart <= rangeEnd;
  bool endWithin = eventEnd >= rangeStart && eventEnd <= rangeEnd;
  bool encloses = eventStart < rangeStart && eventEnd > rangeEnd;
  return startWithin || endWithin || encloses;
}

}  // namespace veltra::persistence
