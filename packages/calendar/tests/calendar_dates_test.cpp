// Calendar-day arithmetic on the Lisbon wall clock across both daylight-saving changes of 2025 and New Year, the
// views' ranges, the half-day split and the localised names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "veltra/calendar/calendar_dates.h"

namespace veltra::calendar {
namespace {

class LisbonTime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "Europe/Lisbon", 1);
    tzset();
  }
  static LocalDateTime local(DateTime t) { return localFieldsOf(t); }
  static LocalDateTime fields(std::int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return LocalDateTime{y, mo, d, h, mi, s, us};
  }
};

TEST_F(LisbonTime, DaysWeeksAndMonthsKeepTheWallClockAcrossDaylightSavingAndNewYear) {
  using Step = DateTime (*)(DateTime);
  struct Case {
    const char* what;
    LocalDateTime from;
    Step step;
    LocalDateTime to;
  };
  std::vector<Case> cases{
      // Summer time begins on 30 March 2025 at 01:00 and ends on 26 October at 02:00.
      {"week over the spring change, late evening", fields(2025, 3, 24, 23, 30), [](DateTime t) { return addWeeks(t); },
       fields(2025, 3, 31, 23, 30)},
      {"week over the spring change, just after midnight", fields(2025, 3, 24, 0, 15),
       [](DateTime t) { return addWeeks(t); }, fields(2025, 3, 31, 0, 15)},
      {"week back over the spring change", fields(2025, 3, 31, 0, 30), [](DateTime t) { return subtractWeeks(t); },
       fields(2025, 3, 24, 0, 30)},
      {"week over the autumn change, late evening", fields(2025, 10, 20, 23, 30),
       [](DateTime t) { return addWeeks(t); }, fields(2025, 10, 27, 23, 30)},
      {"week back over the autumn change", fields(2025, 10, 27, 0, 30), [](DateTime t) { return subtractWeeks(t); },
       fields(2025, 10, 20, 0, 30)},
      {"one day onto the spring change's day", fields(2025, 3, 29, 23, 59, 59, 999999),
       [](DateTime t) { return addDays(t, 1); }, fields(2025, 3, 30, 23, 59, 59, 999999)},
      {"one day off the autumn change's day", fields(2025, 10, 26, 0, 0), [](DateTime t) { return addDays(t, 1); },
       fields(2025, 10, 27, 0, 0)},
      {"week over New Year", fields(2025, 12, 29, 10, 0), [](DateTime t) { return addWeeks(t); },
       fields(2026, 1, 5, 10, 0)},
      {"week back over New Year", fields(2026, 1, 1, 20, 0), [](DateTime t) { return subtractWeeks(t); },
       fields(2025, 12, 25, 20, 0)},
      {"month clamped to February", fields(2025, 1, 31, 9, 30), [](DateTime t) { return addMonths(t, 1); },
       fields(2025, 2, 28, 9, 30)},
      {"month back into a leap February", fields(2024, 3, 31, 23, 30), [](DateTime t) { return subtractMonths(t); },
       fields(2024, 2, 29, 23, 30)},
      {"month over New Year", fields(2025, 12, 15, 0, 30), [](DateTime t) { return addMonths(t, 1); },
       fields(2026, 1, 15, 0, 30)},
      {"month onto the autumn change", fields(2025, 9, 26, 1, 30), [](DateTime t) { return addMonths(t, 1); },
       fields(2025, 10, 26, 1, 30)},
  };
  for (const auto& c : cases) {
    DateTime start = fromLocalFields(c.from);
    ASSERT_EQ(local(start), c.from) << c.what;
    EXPECT_EQ(local(c.step(start)), c.to) << c.what;
  }
}

TEST_F(LisbonTime, ViewRangesRunFromLocalMidnightToTheLastMicrosecond) {
  struct Case {
    const char* what;
    CalendarViewType view;
    LocalDateTime date;
    LocalDateTime start, end;
  };
  std::vector<Case> cases{
      {"a Sunday's week", CalendarViewType::weekly, fields(2025, 3, 16, 12), fields(2025, 3, 10),
       fields(2025, 3, 16, 23, 59, 59, 999999)},
      {"the week of the spring change", CalendarViewType::weekly, fields(2025, 3, 30, 12), fields(2025, 3, 24),
       fields(2025, 3, 30, 23, 59, 59, 999999)},
      {"the week after the spring change", CalendarViewType::weekly, fields(2025, 3, 31, 0, 5), fields(2025, 3, 31),
       fields(2025, 4, 6, 23, 59, 59, 999999)},
      {"the week of the autumn change", CalendarViewType::weekly, fields(2025, 10, 26, 23, 30), fields(2025, 10, 20),
       fields(2025, 10, 26, 23, 59, 59, 999999)},
      {"the week over New Year", CalendarViewType::weekly, fields(2026, 1, 1), fields(2025, 12, 29),
       fields(2026, 1, 4, 23, 59, 59, 999999)},
      {"31 January's month", CalendarViewType::monthly, fields(2025, 1, 31, 18), fields(2025, 1, 1),
       fields(2025, 1, 31, 23, 59, 59, 999999)},
      {"a leap February", CalendarViewType::monthly, fields(2024, 2, 10), fields(2024, 2, 1),
       fields(2024, 2, 29, 23, 59, 59, 999999)},
      {"a year", CalendarViewType::yearly, fields(2025, 7, 1), fields(2025, 1, 1),
       fields(2025, 12, 31, 23, 59, 59, 999999)},
  };
  for (const auto& c : cases) {
    auto range = getDateRange(c.view, fromLocalFields(c.date));
    EXPECT_EQ(local(range.start), c.start) << c.what;
    EXPECT_EQ(local(range.end), c.end) << c.what;
  }
  // The spring week lasts an hour less than seven times 24 hours, the autumn one an hour more.
  auto spring = getDateRange(CalendarViewType::weekly, localDateTime(2025, 3, 26));
  auto autumn = getDateRange(CalendarViewType::weekly, localDateTime(2025, 10, 22));
  EXPECT_EQ(spring.end - spring.start + std::chrono::microseconds(1), std::chrono::hours(7 * 24 - 1));
  EXPECT_EQ(autumn.end - autumn.start + std::chrono::microseconds(1), std::chrono::hours(7 * 24 + 1));
}

TEST_F(LisbonTime, WeekDaysHalfDaysAndClockTexts) {
  for (auto [day, monday] : std::vector<std::pair<int, int>>{{10, 10}, {16, 10}, {30, 24}, {31, 31}}) {
    auto days = weekDays(localDateTime(2025, 3, day, 23, 30));
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(local(days.front()).day, monday) << day;
    for (std::size_t i = 0; i < days.size(); ++i) {
      EXPECT_EQ(local(days[i]).hour, 23) << "day " << i << " of the week of " << day;
      EXPECT_EQ(isoWeekday(Date(local(days[i]).year, local(days[i]).month, local(days[i]).day)),
                static_cast<int>(i) + 1);
    }
  }
  EXPECT_EQ(timesOfTheDayFromDateTime(localDateTime(2025, 3, 4, 13, 59)), TimesOfTheDay::morning);
  EXPECT_EQ(timesOfTheDayFromDateTime(localDateTime(2025, 3, 4, 14, 0)), TimesOfTheDay::afternoon);
  EXPECT_EQ(toHourMinuteString(localDateTime(2025, 3, 4, 9, 5)), "09:05");
  EXPECT_EQ(toHourMinuteString(localDateTime(2025, 3, 4)), "00:00");
  // The ends of 64 bits, as a stored or synced instant may hold them: outside the calendar, with a clock text.
  for (std::int64_t micros : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min() + 1,
                              std::numeric_limits<std::int64_t>::max()}) {
    const DateTime instant{std::chrono::microseconds(micros)};
    EXPECT_FALSE(withinStoredYears(instant)) << micros;
    EXPECT_EQ(toHourMinuteString(instant).size(), 5u) << micros;
    const auto f = local(instant);
    EXPECT_TRUE(f.microsecond >= 0 && f.microsecond < 1000000) << micros;
  }
  EXPECT_TRUE(isSameDay(localDateTime(2025, 3, 30, 0, 0), localDateTime(2025, 3, 30, 23, 59)));
  EXPECT_FALSE(isSameDay(localDateTime(2025, 3, 30, 23, 59), localDateTime(2025, 3, 31, 0, 0)));
  EXPECT_EQ(local(updateTime(localDateTime(2025, 3, 30, 9, 30, 12, 5), {15, 0})), fields(2025, 3, 30, 15, 0));
}

TEST(CalendarNames, MonthsAndWeekdaysComeFromTheLocaleData) {
  core::Locale en("en", "GB"), pt("pt", "PT");
  EXPECT_EQ(localizedFullMonthName(3, en), "March");
  EXPECT_EQ(localizedFullMonthName(3, pt), "março");
  EXPECT_EQ(localizedFullWeekDayName(1, en), "Monday");
  EXPECT_EQ(localizedFullWeekDayName(7, en), "Sunday");
  EXPECT_EQ(localizedSingleWordWeekDayName(1, en), "Monday");
  EXPECT_EQ(localizedFullWeekDayName(1, pt), "segunda-feira");
  EXPECT_EQ(localizedSingleWordWeekDayName(1, pt), "segunda");
  EXPECT_EQ(localizedSingleWordWeekDayName(6, pt), "sábado");
  EXPECT_EQ(singleWordWeekDayPattern(en), std::nullopt);
}

}  // namespace
}  // namespace veltra::calendar
