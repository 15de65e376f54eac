#include "veltra/platform/intl/intl.h"

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/plurrule.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <ctime>
#include <map>
#include <mutex>

namespace veltra::platform::intl {
namespace {

icu::Locale toLocale(std::string_view name) {
  std::string text(name);
  icu::Locale locale;
  if (text.find('-') != std::string::npos) {
    UErrorCode status = U_ZERO_ERROR;
    locale = icu::Locale::forLanguageTag(text, status);
    if (U_FAILURE(status)) locale.setToBogus();
  } else {
    locale = icu::Locale::createCanonical(text.c_str());
  }
  if (text.empty() || locale.isBogus()) throw IntlError("Unknown locale \"" + text + "\"");
  return locale;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw IntlError(std::string(what) + ": " + u_errorName(status));
}

// Days from 1970-01-01 of a proleptic Gregorian date; months outside 1..12 carry into the year.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y += (m > 0 ? (m - 1) / 12 : (m - 12) / 12);
  m = ((m - 1) % 12 + 12) % 12 + 1;
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr double kMillisPerDay = 86'400'000.0;

// ICU writes unknown pattern letters as nothing and an open quote as literal text; both are mistakes here.
void checkPattern(const icu::UnicodeString& pattern, std::string_view original) {
  const icu::UnicodeString letters(icu::DateFormatSymbols::getPatternUChars());
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    char16_t c = pattern.charAt(i);
    if (c == u'\'') {
      quoted = !quoted;
    } else if (!quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) && letters.indexOf(c) < 0) {
      throw IntlError("Bad date pattern \"" + std::string(original) + "\": unknown field letter");
    }
  }
  if (quoted) throw IntlError("Bad date pattern \"" + std::string(original) + "\": unclosed quote");
}

}  // namespace

struct NumberFormat::Impl {
  icu::number::LocalizedNumberFormatter formatter;
};

NumberFormat NumberFormat::decimal(std::string_view locale, int maxFractionDigits) {
  auto f = icu::number::NumberFormatter::withLocale(toLocale(locale))
               .precision(icu::number::Precision::maxFraction(maxFractionDigits));
  return NumberFormat(std::make_shared<const Impl>(Impl{std::move(f)}));
}

NumberFormat NumberFormat::percent(std::string_view locale, int maxFractionDigits) {
  auto f = icu::number::NumberFormatter::withLocale(toLocale(locale))
               .unit(icu::NoUnit::percent())
               .scale(icu::number::Scale::powerOfTen(2))
               .precision(icu::number::Precision::maxFraction(maxFractionDigits));
  return NumberFormat(std::make_shared<const Impl>(Impl{std::move(f)}));
}

NumberFormat NumberFormat::compact(std::string_view locale) {
  auto f = icu::number::NumberFormatter::withLocale(toLocale(locale))
               .notation(icu::number::Notation::compactShort());
  return NumberFormat(std::make_shared<const Impl>(Impl{std::move(f)}));
}

std::string NumberFormat::format(double value) const {
  UErrorCode status = U_ZERO_ERROR;
  auto formatted = impl_->formatter.formatDouble(value, status);
  check(status, "Cannot format number");
  auto text = formatted.toString(status);
  check(status, "Cannot format number");
  return utf8(text);
}

std::string NumberFormat::format(std::int64_t value) const {
  UErrorCode status = U_ZERO_ERROR;
  auto formatted = impl_->formatter.formatInt(value, status);
  check(status, "Cannot format number");
  auto text = formatted.toString(status);
  check(status, "Cannot format number");
  return utf8(text);
}

struct DateFormat::Impl {
  std::mutex mutex;  // SimpleDateFormat is not safe to share between threads
  std::unique_ptr<icu::SimpleDateFormat> formatter;

  // The fields are written as read on a UTC clock, so the result never depends on ICU's own zone cache.
  std::string formatUtcMillis(double millis) {
    std::lock_guard lock(mutex);
    icu::UnicodeString out;
    formatter->format(millis, out);
    return utf8(out);
  }
};

DateFormat::DateFormat(std::string_view pattern, std::string_view locale) : impl_(std::make_shared<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  checkPattern(text, pattern);
  impl_->formatter = std::make_unique<icu::SimpleDateFormat>(text, toLocale(locale), status);
  if (U_FAILURE(status)) {
    throw IntlError("Bad date pattern \"" + std::string(pattern) + "\": " + u_errorName(status));
  }
  // A proleptic Gregorian calendar on UTC, like the dates it formats.
  auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createTimeZone("Etc/UTC"), toLocale(locale),
                                                           status);
  check(status, "Cannot make a calendar");
  calendar->setGregorianChange(-1e300, status);
  check(status, "Cannot make a calendar");
  impl_->formatter->adoptCalendar(calendar.release());
}

std::string DateFormat::format(Instant instant, TimeBase base) const {
  auto micros = instant.time_since_epoch().count();
  auto seconds = micros / 1'000'000 - (micros % 1'000'000 < 0 ? 1 : 0);
  double millis = static_cast<double>(seconds) * 1000.0 + static_cast<double>((micros - seconds * 1'000'000) / 1000);
  if (base == TimeBase::local) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) throw IntlError("Cannot read the local time of an instant");
    millis += static_cast<double>(local.tm_gmtoff) * 1000.0;
  }
  return impl_->formatUtcMillis(millis);
}

std::string DateFormat::formatFields(std::int64_t year, int month, int day, int hour, int minute, int second) const {
  double millis = static_cast<double>(daysFromCivil(year, month, day)) * kMillisPerDay +
                  ((hour * 60.0 + minute) * 60.0 + second) * 1000.0;
  return impl_->formatUtcMillis(millis);
}

std::string bestPattern(std::string_view skeleton, std::string_view locale) {
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size())));
  // Only field letters make a skeleton: literal text or quotes would be dropped or misread without a word.
  const icu::UnicodeString letters(icu::DateFormatSymbols::getPatternUChars());
  for (int32_t i = 0; i < text.length(); ++i) {
    if (letters.indexOf(text.charAt(i)) < 0) {
      throw IntlError("Bad date skeleton \"" + std::string(skeleton) + "\": only field letters are allowed");
    }
  }
  if (text.isEmpty()) throw IntlError("Bad date skeleton: it is empty");
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(toLocale(locale), status));
  check(status, "Cannot load date patterns");
  auto pattern = generator->getBestPattern(text, status);
  check(status, "Cannot find a date pattern");
  return utf8(pattern);
}

DateFormat DateFormat::fromSkeleton(std::string_view skeleton, std::string_view locale) {
  return DateFormat(bestPattern(skeleton, locale), locale);
}

namespace {

struct PluralRulesCache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<icu::PluralRules>> rules;
};

}  // namespace

PluralCategory pluralCategory(std::string_view locale, double count) {
  static PluralRulesCache cache;
  std::string key(locale);
  std::shared_ptr<icu::PluralRules> rules;
  std::lock_guard lock(cache.mutex);
  auto it = cache.rules.find(key);
  if (it != cache.rules.end()) {
    rules = it->second;
  } else {
    UErrorCode status = U_ZERO_ERROR;
    rules.reset(icu::PluralRules::forLocale(toLocale(locale), status));
    check(status, "Cannot load plural rules");
    cache.rules.emplace(key, rules);
  }
  auto keyword = utf8(rules->select(count));
  if (keyword == "zero") return PluralCategory::zero;
  if (keyword == "one") return PluralCategory::one;
  if (keyword == "two") return PluralCategory::two;
  if (keyword == "few") return PluralCategory::few;
  if (keyword == "many") return PluralCategory::many;
  return PluralCategory::other;
}

std::string_view pluralKeyword(PluralCategory category) {
  switch (category) {
    case PluralCategory::zero: return "zero";
    case PluralCategory::one: return "one";
    case PluralCategory::two: return "two";
    case PluralCategory::few: return "few";
    case PluralCategory::many: return "many";
    case PluralCategory::other: break;
  }
  return "other";
}

std::vector<std::string> monthNames(std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(toLocale(locale), status);
  check(status, "Cannot load date symbols");
  int32_t count = 0;
  const icu::UnicodeString* months =
      symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  std::vector<std::string> names;
  for (int32_t i = 0; i < count && i < 12; ++i) names.push_back(utf8(months[i]));
  return names;
}

}  // namespace veltra::platform::intl
