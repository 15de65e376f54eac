#include "veltra/persistence/models/calendar/event_metadata.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"
#include "utils/local_time.h"

namespace veltra::persistence {

using namespace json_model;
using namespace std::chrono;

namespace {

std::string pad(std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return (value < 0 ? "-" : "") + digits;
}

}  // namespace

std::string toIso8601(const ZonedDateTime& value) {
  const auto micros = value.instant.time_since_epoch().count();
  std::int64_t seconds = micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
  const std::int64_t fraction = micros - seconds * 1'000'000;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (value.zone == core::DateTimeZone::utc) {
    const sys_seconds s{std::chrono::seconds(seconds)};
    const auto dayPoint = floor<days>(s);
    const year_month_day ymd{dayPoint};
    const hh_mm_ss hms{s - dayPoint};
    year = static_cast<int>(ymd.year());
    month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    hour = static_cast<int>(hms.hours().count());
    minute = static_cast<int>(hms.minutes().count());
    second = static_cast<int>(hms.seconds().count());
  } else {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    year = tm.tm_year + 1900;
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
    hour = tm.tm_hour;
    minute = tm.tm_min;
    second = tm.tm_sec;
  }
  std::string out = (year >= 0 && year <= 9999) ? pad(year, 4) : (year < 0 ? "-" + pad(-year, 6) : "+" + pad(year, 6));
  out += "-" + pad(month, 2) + "-" + pad(day, 2) + "T" + pad(hour, 2) + ":" + pad(minute, 2) + ":" + pad(second, 2);
  out += "." + pad(fraction / 1000, 3);
  if (fraction % 1000 != 0) out += pad(fraction % 1000, 3);
  if (value.zone == core::DateTimeZone::utc) out += "Z";
  return out;
}

ZonedDateTime parseIso8601(std::string_view text) {
  std::size_t pos = 0;
  auto fail = [&]() -> ZonedDateTime { throw std::invalid_argument("Invalid date format: " + std::string(text)); };
  auto digits = [&](std::size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text[pos + i];
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    pos += count;
    return true;
  };
  int sign = 1;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    sign = text[pos] == '-' ? -1 : 1;
    ++pos;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const std::size_t yearStart = pos;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  const std::size_t yearDigits = pos - yearStart;
  // The length is checked before the digits are added up, so a long run of them cannot overflow.
  if (yearDigits != 4 && yearDigits != 6) return fail();
  for (std::size_t i = yearStart; i < pos; ++i) year = year * 10 + (text[i] - '0');
  year *= sign;
  // The calendar types hold years up to 32767 either way; a larger one would wrap into another date.
  if (year > 32767 || year < -32767) return fail();
  const bool dashed = pos < text.size() && text[pos] == '-';
  if (dashed) ++pos;
  if (!digits(2, month)) return fail();
  if (dashed) {
    if (pos >= text.size() || text[pos] != '-') return fail();
    ++pos;
  }
  if (!digits(2, day)) return fail();
  std::int64_t micros = 0;
  bool hasZone = false;
  std::int64_t offsetSeconds = 0;
  if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
    ++pos;
    if (!digits(2, hour)) return fail();
    const bool colon = pos < text.size() && text[pos] == ':';
    if (colon) ++pos;
    if (!digits(2, minute)) return fail();
    if (pos < text.size() && (text[pos] == ':' || std::isdigit(static_cast<unsigned char>(text[pos])))) {
      if (text[pos] == ':') ++pos;
      if (!digits(2, second)) return fail();
      if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        std::int64_t scale = 100'000;
        std::size_t count = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
          if (scale > 0) micros += (text[pos] - '0') * scale;
          scale /= 10;
          ++pos;
          ++count;
        }
        if (count == 0) return fail();
      }
    }
    if (pos < text.size()) {
      if (text[pos] == 'Z' || text[pos] == 'z') {
        hasZone = true;
        ++pos;
      } else if (text[pos] == '+' || text[pos] == '-') {
        const int offsetSign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!digits(2, oh)) return fail();
        if (pos < text.size() && text[pos] == ':') ++pos;
        if (pos < text.size()) {
          if (!digits(2, om)) return fail();
        }
        hasZone = true;
        offsetSeconds = offsetSign * (oh * 3600 + om * 60);
      }
    }
  }
  if (pos != text.size()) return fail();
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) return fail();
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return fail();
  std::int64_t epochSeconds = 0;
  if (hasZone) {
    epochSeconds = sys_days{ymd}.time_since_epoch().count() * 86'400 + hour * 3600 + minute * 60 + second - offsetSeconds;
  } else {
    epochSeconds = detail::localWallClockToEpochSeconds(year, month, day, hour, minute, second);
  }
  ZonedDateTime out;
  out.instant = core::DateTime{std::chrono::microseconds(epochSeconds * 1'000'000 + micros)};
  out.zone = hasZone ? core::DateTimeZone::utc : core::DateTimeZone::local;
  return out;
}

EventRepetitionMetadata EventRepetitionMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "EventRepetitionMetadata";
  requireObject(json, model);
  EventRepetitionMetadata m;
  m.frequency = field(model, json, "frequency", [](const Json* v) {
    if (isAbsent(v)) return RepetitionFrequency::none;
    const std::string text = requireString(v);
    if (auto member = core::enumMemberByName<RepetitionFrequency>(text)) return *member;
    std::string supported;
    for (const auto& [member, name] : core::EnumMembers<RepetitionFrequency>::members) {
      supported += (supported.empty() ? "" : ", ") + std::string(name);
    }
    throw std::invalid_argument("\"" + text + "\" is not one of the supported values: " + supported);
  });
  m.daysOfWeek = field(model, json, "daysOfWeek", [](const Json* v) {
    std::vector<std::int64_t> out;
    if (isAbsent(v)) return out;
    for (const auto& item : requireArray(v)) out.push_back(requireTruncatedInt(&item));
    return out;
  });
  m.endDate = field(model, json, "endDate", [](const Json* v) -> std::optional<ZonedDateTime> {
    if (isAbsent(v)) return std::nullopt;
    return parseIso8601(requireString(v));
  });
  m.numberOfOccurrences = field(model, json, "numberOfOccurrences", optionalTruncatedInt);
  return m;
}

nlohmann::ordered_json EventRepetitionMetadata::toJson() const {
  Json days = Json::array();
  for (auto d : daysOfWeek) days.push_back(d);
  return Json{{"frequency", std::string(core::enumMemberName(frequency))},
              {"daysOfWeek", std::move(days)},
              {"endDate", endDate ? Json(toIso8601(*endDate)) : Json(nullptr)},
              {"numberOfOccurrences", optionalToJson(numberOfOccurrences)}};
}

std::string EventRepetitionMetadata::toString() const {
  std::string days;
  for (auto d : daysOfWeek) days += (days.empty() ? "" : ", ") + std::to_string(d);
  return "EventRepetitionMetadata(frequency: " + core::enumText(frequency) + ", daysOfWeek: [" + days +
         "], endDate: " + (endDate ? toIso8601(*endDate) : "null") +
         ", numberOfOccurrences: " + (numberOfOccurrences ? std::to_string(*numberOfOccurrences) : "null") + ")";
}

EventLocationMetadata EventLocationMetadata::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "EventLocationMetadata";
  requireObject(json, model);
  EventLocationMetadata m;
  m.latitude = field(model, json, "latitude", optionalReal);
  m.longitude = field(model, json, "longitude", optionalReal);
  m.address = field(model, json, "address", optionalString);
  return m;
}

nlohmann::ordered_json EventLocationMetadata::toJson() const {
  return Json{{"latitude", optionalToJson(latitude)},
              {"longitude", optionalToJson(longitude)},
              {"address", optionalToJson(address)}};
}

std::string EventLocationMetadata::toString() const { return "EventLocationMetadata(" + toJson().dump() + ")"; }

}  // namespace veltra::persistence
