#pragma once
// Localised number and date formatting, and plural choice. Locales are named like "en_GB", "pt-PT" or "pt";
// the formatters are immutable once made and may be shared between threads.
//
//   intl::DateFormat::fromSkeleton("yMMMd", "en_GB").formatFields(2024, 3, 5);   // "5 Mar 2024"
//   intl::pluralCategory("pt", 0) == intl::PluralCategory::one;                  // Portuguese: 0 and 1 are "one"

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::platform::intl {

class IntlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Instant = std::chrono::sys_time<std::chrono::microseconds>;

class NumberFormat {
 public:
  // Grouped digits with up to `maxFractionDigits` fraction digits, as the locale writes them.
  static NumberFormat decimal(std::string_view locale, int maxFractionDigits = 3);
  // A ratio as a percentage: 0.25 is written 25%.
  static NumberFormat percent(std::string_view locale, int maxFractionDigits = 0);
  // Short compact form: 1200 is written 1.2K in English.
  static NumberFormat compact(std::string_view locale);

  std::string format(double value) const;
  std::string format(std::int64_t value) const;
  std::string format(int value) const { return format(static_cast<std::int64_t>(value)); }

 private:
  struct Impl;
  explicit NumberFormat(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// Which wall clock an instant is read on.
enum class TimeBase { local, utc };

class DateFormat {
 public:
  // A pattern of date fields such as "d MMMM" or "d 'de' MMMM yyyy". Throws IntlError for a bad pattern.
  DateFormat(std::string_view pattern, std::string_view locale);
  // The locale's own pattern for a skeleton, the fields wanted in any order ("yMMMd": day, short month, year).
  static DateFormat fromSkeleton(std::string_view skeleton, std::string_view locale);

  // Local time follows the TZ setting of the moment.
  std::string format(Instant instant, TimeBase base = TimeBase::local) const;
  // A calendar date and time of day given by its fields.
  std::string formatFields(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The locale's best pattern for a skeleton of date fields; throws IntlError for a bad skeleton.
std::string bestPattern(std::string_view skeleton, std::string_view locale);

// The plural categories of the CLDR rules; most languages use only some of them.
enum class PluralCategory { zero, one, two, few, many, other };

// The category a count takes in the locale's language ("one" for 1 in English, for 0 and 1 in Portuguese).
PluralCategory pluralCategory(std::string_view locale, double count);
// The category's CLDR keyword: "zero", "one", "two", "few", "many", "other".
std::string_view pluralKeyword(PluralCategory category);

// The full month names in the form used inside dates, January first.
std::vector<std::string> monthNames(std::string_view locale);

}  // namespace veltra::platform::intl
