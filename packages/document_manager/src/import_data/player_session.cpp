#include "veltra/document_manager/import_data/player_session.h"

#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltra::document_manager {

namespace {

using namespace std::chrono;
using Kind = PlayerSessionValueKind;

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr sys_days kExcelBase = sys_days(year(1899) / December / 30);

const std::array<PlayerSessionFieldSpec, kPlayerSessionFieldCount> kFields = {{
    {"Date", "date", Kind::dayNumber},
    {"Session Title", "sessionTitle", Kind::text},
    {"Player Name", "playerName", Kind::text},
    {"Split Name", "splitName", Kind::text},
    {"Tags", "tags", Kind::text},
    {"Split Start Time", "splitStartTime", Kind::dayReal},
    {"Split End Time", "splitEndTime", Kind::dayReal},
    {"Duration", "duration", Kind::seconds},
    {"Distance (km)", "distanceKm", Kind::real},
    {"Sprint Distance (m)", "sprintDistanceM", Kind::real},
    {"Power Plays", "powerPlays", Kind::integer},
    {"Accelerations", "accelerations", Kind::integer},
    {"Decelerations", "decelerations", Kind::integer},
    {"Energy (kcal)", "energyKcal", Kind::real},
    {"Impacts", "impacts", Kind::integer},
    {"Sprints", "sprints", Kind::integer},
    {"Top Speed (km/h)", "topSpeedKmH", Kind::real},
    {"Sprints Per Min", "sprintsPerMin", Kind::real},
    {"Accelerations Per Min", "accelerationsPerMin", Kind::real},
    {"Decelerations Per Min", "decelerationsPerMin", Kind::real},
    {"Player Load", "playerLoad", Kind::real},
    {"Max Deceleration (m/s/s)", "maxDeceleration", Kind::real},
    {"Max Acceleration (m/s/s)", "maxAcceleration", Kind::real},
    {"Distance Per Min (m/min)", "distancePerMin", Kind::real},
    {"Distance in Speed Zone 1  (km)", "distanceInSpeedZone1", Kind::real},
    {"Distance in Speed Zone 2  (km)", "distanceInSpeedZone2", Kind::real},
    {"Distance in Speed Zone 3  (km)", "distanceInSpeedZone3", Kind::real},
    {"Distance in Speed Zone 4  (km)", "distanceInSpeedZone4", Kind::real},
    {"Distance in Speed Zone 5  (km)", "distanceInSpeedZone5", Kind::real},
    {"Time in Speed Zone 1 (secs)", "timeInSpeedZone1", Kind::real},
    {"Time in Speed Zone 2 (secs)", "timeInSpeedZone2", Kind::real},
    {"Time in Speed Zone 3 (secs)", "timeInSpeedZone3", Kind::real},
    {"Time in Speed Zone 4 (secs)", "timeInSpeedZone4", Kind::real},
    {"Time in Speed Zone 5 (secs)", "timeInSpeedZone5", Kind::real},
    {"Impact Zones: 3 - 5 G (Impacts)", "impactZones3To5G", Kind::integer},
    {"Impact Zones: 5 - 10 G (Impacts)", "impactZones5To10G", Kind::integer},
    {"Impact Zones: 10 - 15 G (Impacts)", "impactZones10To15G", Kind::integer},
    {"Impact Zones: 15 - 20 G (Impacts)", "impactZones15To20G", Kind::integer},
    {"Impact Zones: > 20 G (Impacts)", "impactZonesOver20G", Kind::integer},
    {"Power Play Duration Zones: 0 - 2.5 s (Power Plays)", "powerPlayDuration0To25s", Kind::integer},
    {"Power Play Duration Zones: 2.5 - 5 s (Power Plays)", "powerPlayDuration25To5s", Kind::integer},
    {"Power Play Duration Zones: 5 - 7.5 s (Power Plays)", "powerPlayDuration5To75s", Kind::integer},
    {"Power Play Duration Zones: 7.5 - 10 s (Power Plays)", "powerPlayDuration75To10s", Kind::integer},
    {"Power Play Duration Zones: > 10 s (Power Plays)", "powerPlayDurationOver10s", Kind::integer},
    {"Distance in Deceleration Zones: 0 - 1 m/s/s  (km)", "distanceDecelZone0To1", Kind::real},
    {"Distance in Deceleration Zones: 1 - 2 m/s/s  (km)", "distanceDecelZone1To2", Kind::real},
    {"Distance in Deceleration Zones: 2 - 3 m/s/s  (km)", "distanceDecelZone2To3", Kind::real},
    {"Distance in Deceleration Zones: 3 - 4 m/s/s  (km)", "distanceDecelZone3To4", Kind::real},
    {"Distance in Deceleration Zones: > 4 m/s/s  (km)", "distanceDecelZoneOver4", Kind::real},
    {"Time in Deceleration Zones: 0 - 1 m/s/s (secs)", "timeDecelZone0To1", Kind::real},
    {"Time in Deceleration Zones: 1 - 2 m/s/s (secs)", "timeDecelZone1To2", Kind::real},
    {"Time in Deceleration Zones: 2 - 3 m/s/s (secs)", "timeDecelZone2To3", Kind::real},
    {"Time in Deceleration Zones: 3 - 4 m/s/s (secs)", "timeDecelZone3To4", Kind::real},
    {"Time in Deceleration Zones: > 4 m/s/s (secs)", "timeDecelZoneOver4", Kind::real},
    {"Distance in Acceleration Zones: 0 - 1 m/s/s  (km)", "distanceAccelZone0To1", Kind::real},
    {"Distance in Acceleration Zones: 1 - 2 m/s/s  (km)", "distanceAccelZone1To2", Kind::real},
    {"Distance in Acceleration Zones: 2 - 3 m/s/s  (km)", "distanceAccelZone2To3", Kind::real},
    {"Distance in Acceleration Zones: 3 - 4 m/s/s  (km)", "distanceAccelZone3To4", Kind::real},
    {"Distance in Acceleration Zones: > 4 m/s/s  (km)", "distanceAccelZoneOver4", Kind::real},
    {"Time in Acceleration Zones: 0 - 1 m/s/s (secs)", "timeAccelZone0To1", Kind::real},
    {"Time in Acceleration Zones: 1 - 2 m/s/s (secs)", "timeAccelZone1To2", Kind::real},
    {"Time in Acceleration Zones: 2 - 3 m/s/s (secs)", "timeAccelZone2To3", Kind::real},
    {"Time in Acceleration Zones: 3 - 4 m/s/s (secs)", "timeAccelZone3To4", Kind::real},
    {"Time in Acceleration Zones: > 4 m/s/s (secs)", "timeAccelZoneOver4", Kind::real},
    {"Distance in Power Zone: 0 - 5 w/kg  (km)", "distPower0To5", Kind::real},
    {"Distance in Power Zone: 5 - 10 w/kg  (km)", "distPower5To10", Kind::real},
    {"Distance in Power Zone: 10 - 15 w/kg  (km)", "distPower10To15", Kind::real},
    {"Distance in Power Zone: 15 - 20 w/kg  (km)", "distPower15To20", Kind::real},
    {"Distance in Power Zone: 20 - 25 w/kg  (km)", "distPower20To25", Kind::real},
    {"Distance in Power Zone: 25 - 30 w/kg  (km)", "distPower25To30", Kind::real},
    {"Distance in Power Zone: 30 - 35 w/kg  (km)", "distPower30To35", Kind::real},
    {"Distance in Power Zone: 35 - 40 w/kg  (km)", "distPower35To40", Kind::real},
    {"Distance in Power Zone: 40 - 45 w/kg  (km)", "distPower40To45", Kind::real},
    {"Distance in Power Zone: 45 - 50 w/kg  (km)", "distPower45To50", Kind::real},
    {"Distance in Power Zone: > 50 w/kg  (km)", "distPowerOver50", Kind::real},
    {"Time in Power Zone: 0 - 5 w/kg (secs)", "timePower0To5", Kind::real},
    {"Time in Power Zone: 5 - 10 w/kg (secs)", "timePower5To10", Kind::real},
    {"Time in Power Zone: 10 - 15 w/kg (secs)", "timePower10To15", Kind::real},
    {"Time in Power Zone: 15 - 20 w/kg (secs)", "timePower15To20", Kind::real},
    {"Time in Power Zone: 20 - 25 w/kg (secs)", "timePower20To25", Kind::real},
    {"Time in Power Zone: 25 - 30 w/kg (secs)", "timePower25To30", Kind::real},
    {"Time in Power Zone: 30 - 35 w/kg (secs)", "timePower30To35", Kind::real},
    {"Time in Power Zone: 35 - 40 w/kg (secs)", "timePower35To40", Kind::real},
    {"Time in Power Zone: 40 - 45 w/kg (secs)", "timePower40To45", Kind::real},
    {"Time in Power Zone: 45 - 50 w/kg (secs)", "timePower45To50", Kind::real},
    {"Time in Power Zone: > 50 w/kg (secs)", "timePowerOver50", Kind::real},
    {"Time in HR Load Zone 0% - 60% Max HR(secs)", "timeHr0To60", Kind::real},
    {"Time in HR Load Zone 60% - 75% Max HR (secs)", "timeHr60To75", Kind::real},
    {"Time in HR Load Zone 75% - 85% Max HR (secs)", "timeHr75To85", Kind::real},
    {"Time in HR Load Zone 85% - 96% Max HR (secs)", "timeHr85To96", Kind::real},
    {"Time in HR Load Zone 96% - 100% Max HR (secs)", "timeHr96To100", Kind::real},
    {"Accelerations Zone Count: 0 - 1 m/s/s", "accelCount0To1", Kind::integer},
    {"Accelerations Zone Count: 1 - 2 m/s/s", "accelCount1To2", Kind::integer},
    {"Accelerations Zone Count: 2 - 3 m/s/s", "accelCount2To3", Kind::integer},
    {"Accelerations Zone Count: 3 - 4 m/s/s", "accelCount3To4", Kind::integer},
    {"Accelerations Zone Count: > 4 m/s/s", "accelCountOver4", Kind::integer},
    {"Deceleration Zone Count: 0 - 1 m/s/s", "decelCount0To1", Kind::integer},
    {"Deceleration Zone Count: 1 - 2 m/s/s", "decelCount1To2", Kind::integer},
    {"Deceleration Zone Count: 2 - 3 m/s/s", "decelCount2To3", Kind::integer},
    {"Deceleration Zone Count: 3 - 4 m/s/s", "decelCount3To4", Kind::integer},
    {"Deceleration Zone Count: > 4 m/s/s", "decelCountOver4", Kind::integer}}};

[[noreturn]] void wrongKind(std::string_view key, std::string_view expected, const Json& v) {
  throw DocumentJsonError("PlayerSession", key, "must be " + std::string(expected) + ", not " + jsonKind(v));
}

// A JSON number truncated toward zero; numbers beyond 64 bits are refused rather than wrapped.
std::int64_t wholeNumber(std::string_view key, const Json& v) {
  if (!v.is_number()) wrongKind(key, "a number", v);
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw DocumentJsonError("PlayerSession", key, "is too large a number");
    }
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  double d = v.get<double>();
  if (!std::isfinite(d) || std::abs(d) >= 9.2e18) throw DocumentJsonError("PlayerSession", key, "is too large a number");
  return static_cast<std::int64_t>(std::trunc(d));
}

double realNumber(std::string_view key, const Json& v) {
  if (!v.is_number()) wrongKind(key, "a number", v);
  return v.get<double>();
}

// Days since the base within what a date can hold (about a million years either side).
std::int64_t dayCount(std::string_view key, std::int64_t days) {
  if (std::abs(days) > 300'000'000) throw DocumentJsonError("PlayerSession", key, "is too far a date");
  return days;
}

}  // namespace

const std::array<PlayerSessionFieldSpec, kPlayerSessionFieldCount>& playerSessionFields() { return kFields; }

core::DateTime excelInstantOf(std::int64_t days, std::int64_t micros) {
  // Borrow whole days so that the time of day lies within one day.
  std::int64_t extraDays = micros / kMicrosPerDay;
  micros %= kMicrosPerDay;
  if (micros < 0) {
    micros += kMicrosPerDay;
    --extraDays;
  }
  year_month_day date{kExcelBase + sys_days::duration(days + extraDays)};
  std::int64_t seconds = micros / kMicrosPerSecond;
  std::tm wall{};
  wall.tm_year = static_cast<int>(date.year()) - 1900;
  wall.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  wall.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  wall.tm_hour = static_cast<int>(seconds / 3600);
  wall.tm_min = static_cast<int>(seconds / 60 % 60);
  wall.tm_sec = static_cast<int>(seconds % 60);
  wall.tm_isdst = -1;
  std::time_t at = std::mktime(&wall);
  return core::DateTime(std::chrono::seconds(at)) + microseconds(micros % kMicrosPerSecond);
}

LocalWallClock excelWallClockOf(core::DateTime t) {
  auto secondsPart = floor<std::chrono::seconds>(t);
  std::int64_t subSecond = (t - secondsPart).count();
  std::time_t at = static_cast<std::time_t>(secondsPart.time_since_epoch().count());
  std::tm wall{};
  localtime_r(&at, &wall);
  sys_days date = sys_days(year(wall.tm_year + 1900) / month(static_cast<unsigned>(wall.tm_mon + 1)) /
                           day(static_cast<unsigned>(wall.tm_mday)));
  LocalWallClock out;
  out.daysSinceExcelBase = (date - kExcelBase).count();
  out.microsOfDay = (static_cast<std::int64_t>(wall.tm_hour) * 3600 + wall.tm_min * 60 + wall.tm_sec) * kMicrosPerSecond +
                    subSecond;
  return out;
}

std::optional<core::DateTime> ExcelDateConverter::fromJson(const Json& value) const {
  if (value.is_null()) return std::nullopt;
  return excelInstantOf(dayCount("Date", wholeNumber("Date", value)), 0);
}

Json ExcelDateConverter::toJson(const std::optional<core::DateTime>& value) const {
  if (!value) return nullptr;
  auto wall = excelWallClockOf(*value);
  // Truncated toward zero over the wall-clock time elapsed since the base.
  return (wall.daysSinceExcelBase * kMicrosPerDay + wall.microsOfDay) / kMicrosPerDay;
}

std::optional<core::DateTime> ExcelTimeConverter::fromJson(const Json& value) const {
  if (value.is_null()) return std::nullopt;
  double x = realNumber("Split Start Time", value);
  if (!std::isfinite(x) || std::abs(x) > 300'000'000) throw DocumentJsonError("PlayerSession", "Split Start Time", "is too far a date");
  double whole = std::trunc(x);
  auto micros = static_cast<std::int64_t>(std::round((x - whole) * static_cast<double>(kMicrosPerDay)));
  return excelInstantOf(static_cast<std::int64_t>(whole), micros);
}

Json ExcelTimeConverter::toJson(const std::optional<core::DateTime>& value) const {
  if (!value) return nullptr;
  auto wall = excelWallClockOf(*value);
  return static_cast<double>(wall.daysSinceExcelBase * kMicrosPerDay + wall.microsOfDay) /
         static_cast<double>(kMicrosPerDay);
}

std::optional<microseconds> DurationInSecondsJsonConverter::fromJson(const Json& value) const {
  if (value.is_null()) return std::nullopt;
  std::int64_t s = wholeNumber("Duration", value);
  if (std::abs(s) > std::numeric_limits<std::int64_t>::max() / kMicrosPerSecond) {
    throw DocumentJsonError("PlayerSession", "Duration", "is too long a duration");
  }
  return microseconds(s * kMicrosPerSecond);
}

Json DurationInSecondsJsonConverter::toJson(const std::optional<microseconds>& value) const {
  if (!value) return nullptr;
  return value->count() / kMicrosPerSecond;
}

namespace {

const std::unordered_map<std::string_view, std::vector<std::size_t>>& fieldsByKey() {
  static const std::unordered_map<std::string_view, std::vector<std::size_t>> byKey = [] {
    std::unordered_map<std::string_view, std::vector<std::size_t>> out;
    for (std::size_t i = 0; i < kFields.size(); ++i) out[kFields[i].key].push_back(i);
    return out;
  }();
  return byKey;
}

// The last day read and its instant: every session of a file mostly carries the same date, and each conversion asks
// the zone's rules through mktime.
using DayCache = std::optional<std::pair<std::int64_t, core::DateTime>>;

// One field's value read into the session; a null leaves it empty.
void readField(std::vector<PlayerSessionValue>& props, std::size_t i, const Json& v, DayCache& lastDay) {
  if (v.is_null()) return;
  const auto& f = kFields[i];
  // A converter shared by two keys names one of them: its errors are raised again under this field's key.
  try {
    switch (f.kind) {
      case Kind::text:
        if (!v.is_string()) wrongKind(f.key, "a text", v);
        props[i] = v.get<std::string>();
        break;
      case Kind::integer: props[i] = wholeNumber(f.key, v); break;
      case Kind::real: props[i] = realNumber(f.key, v); break;
      case Kind::dayNumber: {
        const std::int64_t days = dayCount("Date", wholeNumber("Date", v));
        if (!lastDay || lastDay->first != days) lastDay.emplace(days, excelInstantOf(days, 0));
        props[i] = lastDay->second;
        break;
      }
      case Kind::dayReal: props[i] = *ExcelTimeConverter{}.fromJson(v); break;
      case Kind::seconds: props[i] = *DurationInSecondsJsonConverter{}.fromJson(v); break;
    }
  } catch (const DocumentJsonError& e) {
    if (e.key() == f.key) throw;
    throw DocumentJsonError("PlayerSession", f.key, "is out of range");
  }
}

}  // namespace

PlayerSession PlayerSession::fromJson(const Json& object) {
  if (!object.is_object()) throw DocumentJsonError("PlayerSession", "", "must be an object, not " + jsonKind(object));
  PlayerSession s;
  // The object's values by field, in one pass over the object: a look-up of each field's key in it cost every
  // session a string and a scan of the object for every field.
  const auto& byKey = fieldsByKey();
  std::array<const Json*, kPlayerSessionFieldCount> given{};
  for (auto it = object.begin(); it != object.end(); ++it) {
    auto fields = byKey.find(std::string_view(it.key()));
    if (fields == byKey.end()) continue;
    for (std::size_t i : fields->second)
      if (!given[i]) given[i] = &it.value();
  }
  DayCache lastDay;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (given[i]) readField(s.props_, i, *given[i], lastDay);
  }
  return s;
}

PlayerSessionBuilder::PlayerSessionBuilder() = default;

const std::vector<std::size_t>& PlayerSessionBuilder::fieldsOf(std::string_view key) {
  static const std::vector<std::size_t> none;
  const auto& byKey = fieldsByKey();
  auto fields = byKey.find(key);
  return fields == byKey.end() ? none : fields->second;
}

void PlayerSessionBuilder::start() {
  for (auto& slot : slots_) slot.given = false;
}

void PlayerSessionBuilder::setText(const std::vector<std::size_t>& fields, std::string&& text) {
  for (std::size_t i : fields) {
    auto& slot = slots_[i];
    slot.given = true;
    slot.isText = true;
    if (&i == &fields.back()) {
      slot.text = std::move(text);
    } else {
      slot.text = text;
    }
  }
}

void PlayerSessionBuilder::setValue(const std::vector<std::size_t>& fields, Json value) {
  for (std::size_t i : fields) {
    auto& slot = slots_[i];
    slot.given = true;
    slot.isText = false;
    slot.value = value;
  }
}

PlayerSession PlayerSessionBuilder::finish() {
  PlayerSession s;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    auto& slot = slots_[i];
    if (!slot.given) continue;
    if (!slot.isText) {
      readField(s.props_, i, slot.value, lastDay_);
    } else if (kFields[i].kind == Kind::text) {
      s.props_[i] = std::move(slot.text);
    } else {
      readField(s.props_, i, Json(slot.text), lastDay_);
    }
  }
  return s;
}

Json PlayerSession::toJson() const {
  Json out = Json::object();
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const auto& f = kFields[i];
    const auto& v = props_[i];
    Json& slot = out[std::string(f.key)];
    if (std::holds_alternative<std::monostate>(v)) {
      slot = nullptr;
    } else if (f.kind == Kind::dayNumber) {
      slot = ExcelDateConverter{}.toJson(std::get<core::DateTime>(v));
    } else if (f.kind == Kind::dayReal) {
      slot = ExcelTimeConverter{}.toJson(std::get<core::DateTime>(v));
    } else if (f.kind == Kind::seconds) {
      slot = DurationInSecondsJsonConverter{}.toJson(std::get<microseconds>(v));
    } else if (const auto* text = std::get_if<std::string>(&v)) {
      slot = *text;
    } else if (const auto* integer = std::get_if<std::int64_t>(&v)) {
      slot = *integer;
    } else {
      slot = std::get<double>(v);
    }
  }
  return out;
}

std::optional<PlayerSessionValue> PlayerSession::getPropertyValueByJsonKey(std::string_view key) const {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i].key == key) return props_[i];
  }
  return std::nullopt;
}

std::optional<std::string> PlayerSession::text(PlayerSessionField field) const {
  if (const auto* t = std::get_if<std::string>(&value(field))) return *t;
  return std::nullopt;
}

std::optional<core::DateTime> PlayerSession::dateTime(PlayerSessionField field) const {
  if (const auto* t = std::get_if<core::DateTime>(&value(field))) return *t;
  return std::nullopt;
}

}  // namespace veltra::document_manager
