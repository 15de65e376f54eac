#include <chrono>
#include <cstdio>
#include <ctime>

#include "veltra/calendar/calendar_dates.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/platform/intl/intl.h"
#include "veltra/platform/regex/regex.h"

namespace veltra::calendar {

namespace {

using namespace std::chrono;

sys_days toSysDays(const Date& d) {
  // Normalises a month beyond 1..12 first, then a day beyond the month.
  std::int64_t months = d.year * 12 + (d.month - 1);
  std::int64_t y = months >= 0 ? months / 12 : -((-months + 11) / 12);
  auto m = static_cast<unsigned>(months - y * 12 + 1);
  sys_days first = year_month_day{year(static_cast<int>(y)), month(m), day(1)};
  return first + days(d.day - 1);
}

Date fromSysDays(sys_days d) {
  year_month_day ymd{d};
  return Date(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

std::string languageOf(const core::Locale& locale) { return core::canonicalLanguageCode(locale.languageCode); }

}  // namespace

LocalDateTime localFieldsOf(DateTime instant) {
  const std::int64_t micros = instant.time_since_epoch().count();
  // Floor division without negating: the earliest instant has no positive counterpart.
  std::int64_t secs = micros / 1000000;
  std::int64_t rest = micros % 1000000;
  if (rest < 0) {
    --secs;
    rest += 1000000;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) {
    // Past the years the C library counts: a year as far out as the instant, never one inside the calendar.
    constexpr std::int64_t kSecondsPerYear = 31556952;
    return LocalDateTime{1970LL + secs / kSecondsPerYear, 1, 1, 0, 0, 0, static_cast<int>(rest)};
  }
  return LocalDateTime{tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                       static_cast<int>(rest)};
}

DateTime fromLocalFields(const LocalDateTime& f) {
  Date d = fromSysDays(toSysDays(Date(f.year, f.month, f.day)));
  std::tm tm{};
  tm.tm_year = static_cast<int>(d.year - 1900);
  tm.tm_mon = static_cast<int>(d.month - 1);
  tm.tm_mday = static_cast<int>(d.day);
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  return DateTime(seconds(t)) + microseconds(f.microsecond);
}

DateTime localDateTime(std::int64_t year, int month, int day, int hour, int minute, int second, int microsecond) {
  return fromLocalFields(LocalDateTime{year, month, day, hour, minute, second, microsecond});
}

Date addDaysToDate(const Date& date, std::int64_t n) { return fromSysDays(toSysDays(date) + days(n)); }

int isoWeekday(const Date& date) {
  unsigned w = weekday(toSysDays(date)).iso_encoding();
  return static_cast<int>(w);
}

int daysInMonthOf(std::int64_t y, int m) {
  auto last = year_month_day_last(year(static_cast<int>(y)), month_day_last(month(static_cast<unsigned>(m))));
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

DateTime addDays(DateTime instant, std::int64_t n) {
  LocalDateTime f = localFieldsOf(instant);
  Date d = addDaysToDate(Date(f.year, f.month, f.day), n);
  f.year = d.year;
  f.month = static_cast<int>(d.month);
  f.day = static_cast<int>(d.day);
  return fromLocalFields(f);
}

DateTime addMonths(DateTime instant, std::int64_t n) {
  LocalDateTime f = localFieldsOf(instant);
  std::int64_t total = f.year * 12 + (f.month - 1) + n;
  std::int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
  int m = static_cast<int>(total - y * 12) + 1;
  f.year = y;
  f.month = m;
  f.day = std::min(f.day, daysInMonthOf(y, m));
  return fromLocalFields(f);
}

DateTime updateTime(DateTime instant, TimeOfDay time) {
  LocalDateTime f = localFieldsOf(instant);
  return localDateTime(f.year, f.month, f.day, time.hour, time.minute);
}

bool isSameDay(DateTime a, DateTime b) {
  auto x = localFieldsOf(a);
  auto y = localFieldsOf(b);
  return x.year == y.year && x.month == y.month && x.day == y.day;
}

bool isToday(DateTime instant) { return isSameDay(instant, core::currentDateTime()); }

std::vector<DateTime> weekDays(DateTime instant) {
  LocalDateTime f = localFieldsOf(instant);
  int back = isoWeekday(Date(f.year, f.month, f.day)) - 1;
  std::vector<DateTime> out;
  for (int i = 0; i < 7; ++i) out.push_back(addDays(instant, i - back));
  return out;
}

std::string toHourMinuteString(DateTime instant) {
  auto f = localFieldsOf(instant);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", f.hour, f.minute);
  return text;
}

bool withinStoredYears(DateTime instant) {
  auto y = localFieldsOf(instant).year;
  return y >= kFirstYear && y <= kLastYear;
}

const char* nameOf(TimesOfTheDay t) { return t == TimesOfTheDay::morning ? "morning" : "afternoon"; }

std::optional<TimesOfTheDay> timesOfTheDayFromName(const std::string& name) {
  if (name == "morning") return TimesOfTheDay::morning;
  if (name == "afternoon") return TimesOfTheDay::afternoon;
  return std::nullopt;
}

TimesOfTheDay timesOfTheDayFromDateTime(DateTime instant) {
  return localFieldsOf(instant).hour >= kAfternoonStartHour ? TimesOfTheDay::afternoon : TimesOfTheDay::morning;
}

TimeOfDay defaultStartOf(TimesOfTheDay t) { return t == TimesOfTheDay::morning ? TimeOfDay{10, 0} : TimeOfDay{20, 0}; }

const char* nameOf(CalendarViewType v) {
  switch (v) {
    case CalendarViewType::weekly: return "weekly";
    case CalendarViewType::monthly: return "monthly";
    case CalendarViewType::yearly: return "yearly";
  }
  return "weekly";
}

std::optional<CalendarViewType> calendarViewTypeFromName(const std::string& name) {
  for (auto v : orderedCalendarViewTypes()) {
    if (name == nameOf(v)) return v;
  }
  return std::nullopt;
}

CalendarDateRange getDateRange(CalendarViewType view, DateTime date) {
  LocalDateTime f = localFieldsOf(date);
  Date day(f.year, f.month, f.day);
  Date first = day, next = day;
  switch (view) {
    case CalendarViewType::weekly:
      first = addDaysToDate(day, 1 - isoWeekday(day));
      next = addDaysToDate(first, 7);
      break;
    case CalendarViewType::monthly:
      first = Date(f.year, f.month, 1);
      next = addDaysToDate(first, daysInMonthOf(f.year, f.month));
      break;
    case CalendarViewType::yearly:
      first = Date(f.year, 1, 1);
      next = Date(f.year + 1, 1, 1);
      break;
  }
  auto midnight = [](const Date& d) {
    return localDateTime(d.year, static_cast<int>(d.month), static_cast<int>(d.day));
  };
  return CalendarDateRange{midnight(first), midnight(next) - microseconds(1)};
}

std::string localizedFullMonthName(int month, const core::Locale& locale) {
  return platform::intl::DateFormat("MMMM", languageOf(locale)).formatFields(1970, month, 1);
}

std::string localizedFullWeekDayName(int weekday, const core::Locale& locale) {
  // 1 January 1970 was a Thursday: the 5th is a Monday.
  return platform::intl::DateFormat("EEEE", languageOf(locale)).formatFields(1970, 1, weekday + 4);
}

std::optional<std::string> singleWordWeekDayPattern(const core::Locale& locale) {
  if (languageOf(locale) == "pt") return std::string("^[^-]+");
  return std::nullopt;
}

std::string localizedSingleWordWeekDayName(int weekday, const core::Locale& locale) {
  std::string name = localizedFullWeekDayName(weekday, locale);
  auto pattern = singleWordWeekDayPattern(locale);
  if (!pattern) return name;
  if (auto match = platform::regex::Regex(*pattern).search(name)) return match->str();
  return name;
}

}  // namespace veltra::calendar
