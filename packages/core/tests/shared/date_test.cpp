#include "veltra/core/shared/models/date.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

#include "tz_guard.h"
#include "veltra/core/shared/range_error.h"

namespace veltra::core {
namespace {

using namespace std::chrono;
using testing_support::TimeZoneGuard;

TEST(Date, FormatsDayMonthAndUnpaddedYear) {
  struct Case {
    Date date;
    const char* text;
  };
  const Case cases[] = {
      {Date(2024, 3, 5), "05/03/2024"}, {Date(987, 12, 31), "31/12/987"}, {Date(12345, 1, 1), "01/01/12345"},
      {Date(-44, 3, 15), "15/03/-44"},  {Date(0, 10, 10), "10/10/0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.date.format(), c.text);
    EXPECT_EQ(c.date.toString(), c.text);
  }
}

TEST(Date, MicrosecondsAreReadInUtc) {
  TimeZoneGuard zone("Asia/Tokyo");  // a local reading would move these to the next day
  EXPECT_EQ(Date::fromMicrosecondsSinceEpoch(-1), Date(1969, 12, 31));
  EXPECT_EQ(Date::fromMicrosecondsSinceEpoch(0), Date(1970, 1, 1));
  EXPECT_EQ(Date::fromMicrosecondsSinceEpoch(86'400'000'000 - 1), Date(1970, 1, 1));
  EXPECT_EQ(Date::fromMicrosecondsSinceEpoch(253402300799999999), Date(9999, 12, 31));
  EXPECT_EQ(Date::fromMicrosecondsSinceEpoch(-62135596800000000), Date(1, 1, 1));
}

TEST(Date, RoundTripsThroughMicroseconds) {
  const Date dates[] = {Date(2024, 2, 29), Date(2000, 2, 29), Date(1900, 3, 1), Date(1600, 2, 29), Date(1969, 12, 31),
                        Date(0, 1, 1),     Date(-1, 3, 1),    Date(-4713, 11, 24), Date(275760, 9, 13),
                        Date(-271821, 4, 20)};
  for (const auto& d : dates) {
    EXPECT_EQ(Date::fromMicrosecondsSinceEpoch(d.toMicrosecondsSinceEpoch()), d) << d;
    EXPECT_EQ(d.toDateTime().time_since_epoch().count() % 86'400'000'000, 0) << d;
  }
  EXPECT_EQ(Date(1970, 1, 2).toMicrosecondsSinceEpoch(), 86'400'000'000);
  EXPECT_EQ(Date(2024, 3, 5).toDateTime(), DateTime(sys_days(2024y / March / 5)));
}

TEST(Date, MonthsAndDaysBeyondTheirRangeCarryOver) {
  struct Case {
    Date given;
    Date same;
  };
  const Case cases[] = {
      {Date(2023, 13, 1), Date(2024, 1, 1)},  {Date(2024, 2, 30), Date(2024, 3, 1)},
      {Date(2024, 0, 1), Date(2023, 12, 1)},  {Date(2024, 1, 0), Date(2023, 12, 31)},
      {Date(2024, -11, 1), Date(2023, 1, 1)}, {Date(2023, 25, 1), Date(2025, 1, 1)},
      {Date(2023, 1, 366), Date(2024, 1, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.given.toDateTime(), c.same.toDateTime()) << c.given;
  }
  // No check is made when a date is built; equality is field by field.
  EXPECT_NE(Date(2023, 13, 1), Date(2024, 1, 1));
}

TEST(Date, InstantsBeyondTheDateTimeRangeAreRefused) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  for (const auto& d : {Date(275760, 9, 14), Date(-271821, 4, 19), Date(kMax, 1, 1), Date(kMin, 1, 1),
                        Date(2024, kMax, 1), Date(2024, 1, kMin)}) {
    EXPECT_THROW(d.toDateTime(), RangeError) << d;
    EXPECT_THROW(d.toMicrosecondsSinceEpoch(), RangeError) << d;
  }
}

TEST(Date, FromDateTimeKeepsTheLocalDay) {
  TimeZoneGuard zone("Asia/Tokyo");
  // 00:30 on 5 March in Tokyo is still 4 March in UTC.
  DateTime halfPastMidnight = sys_days(2024y / March / 4) + 15h + 30min;
  EXPECT_EQ(Date::fromDateTime(halfPastMidnight), Date(2024, 3, 5));
  EXPECT_EQ(Date::fromDateTime(halfPastMidnight, DateTimeZone::utc), Date(2024, 3, 4));
  zone.set("America/Sao_Paulo");
  DateTime lateEvening = sys_days(2024y / March / 5) + 1h;  // 22:00 on 4 March there
  EXPECT_EQ(Date::fromDateTime(lateEvening), Date(2024, 3, 4));
  EXPECT_EQ(Date::fromDateTime(DateTime(-1us), DateTimeZone::utc), Date(1969, 12, 31));
}

TEST(Date, ComparesByYearThenMonthThenDay) {
  EXPECT_LT(Date(2023, 12, 1), Date(2024, 1, 1));
  EXPECT_LT(Date(2024, 1, 31), Date(2024, 2, 1));
  EXPECT_LT(Date(2024, 2, 1), Date(2024, 2, 2));
  EXPECT_EQ(Date(2023, 12, 1).compareTo(Date(2024, 1, 1)), -1);
  EXPECT_EQ(Date(2024, 1, 1).compareTo(Date(2023, 12, 1)), 1);
  EXPECT_EQ(Date(2024, 1, 1).compareTo(Date(2024, 1, 1)), 0);
  std::vector<Date> dates{Date(2024, 1, 1), Date(2023, 12, 31), Date(2024, 1, 1), Date(-5, 6, 7)};
  std::sort(dates.begin(), dates.end());
  EXPECT_EQ(dates, (std::vector<Date>{Date(-5, 6, 7), Date(2023, 12, 31), Date(2024, 1, 1), Date(2024, 1, 1)}));
}

TEST(Date, EqualDatesHashAlike) {
  std::unordered_set<Date> set{Date(2024, 3, 5), Date(2024, 3, 5), Date(2024, 5, 3), Date(5, 3, 2024)};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(std::hash<Date>{}(Date(2024, 3, 5)), std::hash<Date>{}(Date(2024, 3, 5)));
}

}  // namespace
}  // namespace veltra::core
