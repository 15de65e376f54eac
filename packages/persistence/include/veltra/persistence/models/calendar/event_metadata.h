#pragma once
// The repetition and the location of a calendar event, kept in the event's JSON columns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/models/date_time.h"
#include "veltra/core/shared/models/enum_members.h"

namespace veltra::persistence {

// Stored in JSON under the member's own name.
enum class RepetitionFrequency { none, daily, weekly, everyWeekday, monthly, yearly, custom };

// A date and time with the zone it was given in: a text with "Z" or an offset reads as UTC, one without as local.
struct ZonedDateTime {
  core::DateTime instant{};
  core::DateTimeZone zone = core::DateTimeZone::local;
  friend bool operator==(const ZonedDateTime&, const ZonedDateTime&) = default;
};

// ISO 8601: year-month-day "T" hours:minutes:seconds, a point and three digits of milliseconds, three more digits
// when the microseconds are not zero, "Z" for a UTC value.
std::string toIso8601(const ZonedDateTime& value);
// A general ISO 8601 reader (date, optional time with fraction, optional "Z" or offset); throws on other text.
ZonedDateTime parseIso8601(std::string_view text);

struct EventRepetitionMetadata {
  RepetitionFrequency frequency = RepetitionFrequency::none;
  std::vector<std::int64_t> daysOfWeek;
  std::optional<ZonedDateTime> endDate;
  std::optional<std::int64_t> numberOfOccurrences;

  static EventRepetitionMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const EventRepetitionMetadata&, const EventRepetitionMetadata&) = default;
};

struct EventLocationMetadata {
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::string> address;

  static EventLocationMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const EventLocationMetadata&, const EventLocationMetadata&) = default;
};

}  // namespace veltra::persistence

template <>
struct veltra::core::EnumMembers<veltra::persistence::RepetitionFrequency> {
  using E = veltra::persistence::RepetitionFrequency;
  static constexpr std::string_view name = "RepetitionFrequency";
  static constexpr std::array<std::pair<E, std::string_view>, 7> members = {{
      {E::none, "none"},
      {E::daily, "daily"},
      {E::weekly, "weekly"},
      {E::everyWeekday, "everyWeekday"},
      {E::monthly, "monthly"},
      {E::yearly, "yearly"},
      {E::custom, "custom"},
  }};
};
