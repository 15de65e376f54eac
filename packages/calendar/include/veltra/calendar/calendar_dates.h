#pragma once
// Local date-times as the calendar moves through them: whole calendar days, weeks from Monday and months clamped to
// the month's end, always rebuilt on the local wall clock so that a daylight-saving change never shifts a day; the
// two halves of a day; the views' date ranges; the names of months and weekdays.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/date_time.h"

namespace veltra::calendar {

using core::Date;
using core::DateTime;

// The earliest and latest moments the calendar stores: local years 1 to 9999.
inline constexpr std::int64_t kFirstYear = 1;
inline constexpr std::int64_t kLastYear = 9999;

// A local wall-clock reading of an instant.
struct LocalDateTime {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

LocalDateTime localFieldsOf(DateTime instant);
// The instant of a local reading; a day or month beyond its range carries into the next, a reading that the clock
// skips (the hour lost in spring) moves forward by the gap.
DateTime fromLocalFields(const LocalDateTime& fields);
DateTime localDateTime(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                       int microsecond = 0);

// Days after (negative: before) the date, across month and year ends.
Date addDaysToDate(const Date& date, std::int64_t days);
// 1 = Monday to 7 = Sunday.
int isoWeekday(const Date& date);
int daysInMonthOf(std::int64_t year, int month);

// The same wall-clock time on a date `n` calendar days later: steps of a fixed 24 hours would put a time near
// midnight on a neighbouring day across a daylight-saving change, and a week could show one day twice.
DateTime addDays(DateTime instant, std::int64_t n);
inline DateTime subtractDays(DateTime instant, std::int64_t n) { return addDays(instant, -n); }
inline DateTime addWeeks(DateTime instant, std::int64_t n = 1) { return addDays(instant, 7 * n); }
inline DateTime subtractWeeks(DateTime instant, std::int64_t n = 1) { return addDays(instant, -7 * n); }
// The same day `n` calendar months later, clamped to the target month's last day, the time of day kept.
DateTime addMonths(DateTime instant, std::int64_t n);
inline DateTime subtractMonths(DateTime instant, std::int64_t n = 1) { return addMonths(instant, -n); }
// The date's day at the given hour and minute, seconds and below zero.
DateTime updateTime(DateTime instant, TimeOfDay time);
bool isSameDay(DateTime a, DateTime b);
bool isToday(DateTime instant);
// Monday of the instant's week and the six days after it, each at the instant's time of day.
std::vector<DateTime> weekDays(DateTime instant);
// "09:05".
std::string toHourMinuteString(DateTime instant);
// Whether the local year lies within the years the calendar stores.
bool withinStoredYears(DateTime instant);

enum class TimesOfTheDay { morning, afternoon };
inline constexpr int kAfternoonStartHour = 14;
const char* nameOf(TimesOfTheDay t);  // "morning", "afternoon"
std::optional<TimesOfTheDay> timesOfTheDayFromName(const std::string& name);
TimesOfTheDay timesOfTheDayFromDateTime(DateTime instant);
// Where a new event of the half-day starts: 10:00 and 20:00.
TimeOfDay defaultStartOf(TimesOfTheDay t);

enum class CalendarViewType { weekly, monthly, yearly };
const char* nameOf(CalendarViewType v);  // "weekly", "monthly", "yearly"
std::optional<CalendarViewType> calendarViewTypeFromName(const std::string& name);
inline std::vector<CalendarViewType> orderedCalendarViewTypes() {
  return {CalendarViewType::weekly, CalendarViewType::monthly, CalendarViewType::yearly};
}

struct CalendarDateRange {
  DateTime start;
  DateTime end;  // inclusive: one microsecond before the next range's start
  friend bool operator==(const CalendarDateRange&, const CalendarDateRange&) = default;
};

// Weekly: Monday 00:00 to Sunday 23:59:59.999999 of the date's week; monthly and yearly alike for the date's
// month and year. All in local time.
CalendarDateRange getDateRange(CalendarViewType view, DateTime date);

// Names in a language ("en", "pt", ...) from the locale data.
std::string localizedFullMonthName(int month, const core::Locale& locale);
std::string localizedFullWeekDayName(int weekday, const core::Locale& locale);
// The part of the weekday name before the first hyphen in Portuguese ("segunda" of "segunda-feira").
std::string localizedSingleWordWeekDayName(int weekday, const core::Locale& locale);
std::optional<std::string> singleWordWeekDayPattern(const core::Locale& locale);

}  // namespace veltra::calendar
