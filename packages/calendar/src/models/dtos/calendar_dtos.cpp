#include <cmath>

#include "veltra/calendar/models.h"
#include "veltra/persistence/models/calendar/event_metadata.h"

namespace veltra::calendar {

const std::vector<core::Color>& calendarPalette() {
  static const std::vector<core::Color> palette{
      core::Color(0xFFFF6B00), core::Color(0xFFFFB800), core::Color(0xFFFFD600), core::Color(0xFF00C853),
      core::Color(0xFF00BCD4), core::Color(0xFF4285F4), core::Color(0xFF7C4DFF), core::Color(0xFFE91E63),
      core::Color(0xFFF44336), core::Color(0xFF9E9E9E)};
  return palette;
}

core::Color toCoreColor(const persistence::Color& c) { return core::Color(c.toArgb()); }
persistence::Color toStoredColor(core::Color c) { return persistence::Color::fromArgb(c.value); }

CalendarEventDto CalendarEventDto::fromCalendarEvent(Tsid artifactCoordinateId, const persistence::CalendarEvent& row,
                                                     EventAction action) {
  return CalendarEventDto{row.id,         artifactCoordinateId, row.name,        toCoreColor(row.colorRgb),
                          row.startTime,  row.endTime,          row.description, row.repetition,
                          row.location,   std::move(action),    row.status,      row.creationDate,
                          row.ownerId};
}

CalendarEventDto CalendarEventDto::fromCalendarEvent(Tsid artifactCoordinateId, persistence::CalendarEvent&& row,
                                                     EventAction action) {
  return CalendarEventDto{row.id,
                          artifactCoordinateId,
                          std::move(row.name),
                          toCoreColor(row.colorRgb),
                          row.startTime,
                          row.endTime,
                          std::move(row.description),
                          std::move(row.repetition),
                          std::move(row.location),
                          std::move(action),
                          std::move(row.status),
                          row.creationDate,
                          row.ownerId};
}

SystemCalendarToActionDto SystemCalendarToActionDto::fromSystemCalendarToAction(
    core::ActionModel action, Tsid systemCalendarCoordinateId, const persistence::SystemCalendarToAction& row) {
  return SystemCalendarToActionDto{row.id,
                                   row.systemCalendarId,
                                   systemCalendarCoordinateId,
                                   row.actionIdentifier,
                                   row.artifactReferenceId,
                                   toCoreColor(row.metadata.color),
                                   row.creationDate,
                                   std::move(action)};
}

namespace {

constexpr const char* kMetadataClass = "CreateRelatedArtifactForSystemCalendarMetadata";

[[noreturn]] void refuse(const std::string& key, const std::string& why) {
  throw CalendarException(std::string("Could not read ") + kMetadataClass + ": \"" + key + "\" " + why);
}

const nlohmann::json& member(const nlohmann::json& json, const char* key) {
  if (!json.is_object()) throw CalendarException(std::string("Could not read ") + kMetadataClass + ": not an object");
  auto found = json.find(key);
  if (found == json.end() || found->is_null()) refuse(key, "is missing");
  return *found;
}

}  // namespace

nlohmann::json CreateRelatedArtifactForSystemCalendarMetadata::toJson() const {
  persistence::ZonedDateTime local{date, core::DateTimeZone::local};
  return nlohmann::json{{"system_calendar_to_action_id", systemCalendarToActionId.toLong()},
                        {"date", persistence::toIso8601(local)},
                        {"time_of_day", nameOf(timeOfDay)}};
}

core::MetadataMap CreateRelatedArtifactForSystemCalendarMetadata::toMetadata() const {
  core::MetadataMap out;
  auto json = toJson();
  for (const auto& [key, value] : json.items()) out.emplace(key, value);
  return out;
}

CreateRelatedArtifactForSystemCalendarMetadata CreateRelatedArtifactForSystemCalendarMetadata::fromJson(
    const nlohmann::json& json) {
  CreateRelatedArtifactForSystemCalendarMetadata out;
  const auto& id = member(json, "system_calendar_to_action_id");
  if (id.is_number_integer()) {
    out.systemCalendarToActionId = Tsid(id.get<std::int64_t>());
  } else if (id.is_string()) {
    try {
      out.systemCalendarToActionId = Tsid::fromDecimal(id.get<std::string>());
    } catch (const std::exception&) {
      refuse("system_calendar_to_action_id", "is not a decimal identifier");
    }
  } else {
    refuse("system_calendar_to_action_id", "is not an integer");
  }
  const auto& date = member(json, "date");
  if (!date.is_string()) refuse("date", "is not text");
  try {
    out.date = persistence::parseIso8601(date.get<std::string>()).instant;
  } catch (const std::exception&) {
    refuse("date", "is not an ISO-8601 date");
  }
  if (!withinStoredYears(out.date)) refuse("date", "is outside the years 1 to 9999");
  const auto& time = member(json, "time_of_day");
  if (!time.is_string()) refuse("time_of_day", "is not text");
  auto half = timesOfTheDayFromName(time.get<std::string>());
  if (!half) refuse("time_of_day", "is neither \"morning\" nor \"afternoon\"");
  out.timeOfDay = *half;
  return out;
}

CreateRelatedArtifactForSystemCalendarMetadata CreateRelatedArtifactForSystemCalendarMetadata::fromMetadata(
    const core::MetadataMap& metadata) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : metadata) json[key] = value;
  return fromJson(json);
}

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string limitTitle(const std::string& text) {
  std::string t = trimmed(text);
  std::size_t chars = 0, i = 0;
  while (i < t.size() && chars < kMaxTitleLength) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    i += len;
    ++chars;
  }
  return trimmed(t.substr(0, std::min(i, t.size())));
}

}  // namespace veltra::calendar
