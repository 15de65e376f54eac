#pragma once
// One player's figures for one session and split, as the GPS trackers' export writes them: a JSON array of objects
// with fixed keys. Dates and times count days from 30 December 1899 on the local calendar.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "veltra/core/shared/models/date_time.h"
#include "veltra/document_manager/utils/json_reading.h"

namespace veltra::document_manager {

// The fields in the file's order.
enum class PlayerSessionField {
  date,
  sessionTitle,
  playerName,
  splitName,
  tags,
  splitStartTime,
  splitEndTime,
  duration,
  distanceKm,
  sprintDistanceM,
  powerPlays,
  accelerations,
  decelerations,
  energyKcal,
  impacts,
  sprints,
  topSpeedKmH,
  sprintsPerMin,
  accelerationsPerMin,
  decelerationsPerMin,
  playerLoad,
  maxDeceleration,
  maxAcceleration,
  distancePerMin,
  distanceInSpeedZone1,
  distanceInSpeedZone2,
  distanceInSpeedZone3,
  distanceInSpeedZone4,
  distanceInSpeedZone5,
  timeInSpeedZone1,
  timeInSpeedZone2,
  timeInSpeedZone3,
  timeInSpeedZone4,
  timeInSpeedZone5,
  impactZones3To5G,
  impactZones5To10G,
  impactZones10To15G,
  impactZones15To20G,
  impactZonesOver20G,
  powerPlayDuration0To25s,
  powerPlayDuration25To5s,
  powerPlayDuration5To75s,
  powerPlayDuration75To10s,
  powerPlayDurationOver10s,
  distanceDecelZone0To1,
  distanceDecelZone1To2,
  distanceDecelZone2To3,
  distanceDecelZone3To4,
  distanceDecelZoneOver4,
  timeDecelZone0To1,
  timeDecelZone1To2,
  timeDecelZone2To3,
  timeDecelZone3To4,
  timeDecelZoneOver4,
  distanceAccelZone0To1,
  distanceAccelZone1To2,
  distanceAccelZone2To3,
  distanceAccelZone3To4,
  distanceAccelZoneOver4,
  timeAccelZone0To1,
  timeAccelZone1To2,
  timeAccelZone2To3,
  timeAccelZone3To4,
  timeAccelZoneOver4,
  distPower0To5,
  distPower5To10,
  distPower10To15,
  distPower15To20,
  distPower20To25,
  distPower25To30,
  distPower30To35,
  distPower35To40,
  distPower40To45,
  distPower45To50,
  distPowerOver50,
  timePower0To5,
  timePower5To10,
  timePower10To15,
  timePower15To20,
  timePower20To25,
  timePower25To30,
  timePower30To35,
  timePower35To40,
  timePower40To45,
  timePower45To50,
  timePowerOver50,
  timeHr0To60,
  timeHr60To75,
  timeHr75To85,
  timeHr85To96,
  timeHr96To100,
  accelCount0To1,
  accelCount1To2,
  accelCount2To3,
  accelCount3To4,
  accelCountOver4,
  decelCount0To1,
  decelCount1To2,
  decelCount2To3,
  decelCount3To4,
  decelCountOver4
};

enum class PlayerSessionValueKind { text, integer, real, dayNumber, dayReal, seconds };

struct PlayerSessionFieldSpec {
  std::string_view key;   // the JSON key, exactly
  std::string_view name;  // the field's name
  PlayerSessionValueKind kind;
};

inline constexpr std::size_t kPlayerSessionFieldCount = 101;
const std::array<PlayerSessionFieldSpec, kPlayerSessionFieldCount>& playerSessionFields();

// Empty, a text, an integer, a real, a local date-time or a duration.
using PlayerSessionValue =
    std::variant<std::monostate, std::string, std::int64_t, double, core::DateTime, std::chrono::microseconds>;

// Days counted on the local calendar from 30 December 1899 at local midnight: a day is a calendar day, whatever
// the zone's offset was then (zones whose offset changed since would otherwise land a day off).
struct ExcelDateConverter {
  std::optional<core::DateTime> fromJson(const Json& value) const;
  Json toJson(const std::optional<core::DateTime>& value) const;
};
// The same with the fraction of a day as local wall-clock time.
struct ExcelTimeConverter {
  std::optional<core::DateTime> fromJson(const Json& value) const;
  Json toJson(const std::optional<core::DateTime>& value) const;
};
struct DurationInSecondsJsonConverter {
  std::optional<std::chrono::microseconds> fromJson(const Json& value) const;
  Json toJson(const std::optional<std::chrono::microseconds>& value) const;
};

class PlayerSessionBuilder;

class PlayerSession {
 public:
  PlayerSession() : props_(kPlayerSessionFieldCount) {}

  // Absent keys and nulls leave fields empty, unknown keys are ignored; a value of the wrong kind fails with
  // DocumentJsonError naming "PlayerSession" and the key.
  static PlayerSession fromJson(const Json& object);
  // All 101 keys in order, empty fields as null.
  Json toJson() const;

  const std::vector<PlayerSessionValue>& props() const { return props_; }
  const PlayerSessionValue& value(PlayerSessionField field) const { return props_[static_cast<std::size_t>(field)]; }
  // None for a key that is not one of the file's.
  std::optional<PlayerSessionValue> getPropertyValueByJsonKey(std::string_view key) const;

  std::optional<std::string> text(PlayerSessionField field) const;
  std::optional<core::DateTime> dateTime(PlayerSessionField field) const;
  std::optional<std::string> playerName() const { return text(PlayerSessionField::playerName); }
  std::optional<std::string> sessionTitle() const { return text(PlayerSessionField::sessionTitle); }
  std::optional<std::string> splitName() const { return text(PlayerSessionField::splitName); }
  std::optional<core::DateTime> date() const { return dateTime(PlayerSessionField::date); }

  friend bool operator==(const PlayerSession&, const PlayerSession&) = default;

 private:
  friend class PlayerSessionBuilder;
  std::vector<PlayerSessionValue> props_;
};

// One session's values gathered key by key as a reader that streams a file meets them, without the object's tree;
// `finish` makes the session `PlayerSession::fromJson` makes of an object of the same keys and values (a repeated
// key's last value counts) and fails as it does. A date already read is not converted again.
class PlayerSessionBuilder {
 public:
  PlayerSessionBuilder();
  // The fields a key fills; empty for a key that is not one of the file's.
  static const std::vector<std::size_t>& fieldsOf(std::string_view key);
  void start();
  void setText(const std::vector<std::size_t>& fields, std::string&& text);
  // Anything but a text: null, a boolean, a number, or an empty list or object standing for a structured value.
  void setValue(const std::vector<std::size_t>& fields, Json value);
  PlayerSession finish();

 private:
  struct Slot {
    bool given = false;
    bool isText = false;
    std::string text;
    Json value;
  };
  std::array<Slot, kPlayerSessionFieldCount> slots_;
  std::optional<std::pair<std::int64_t, core::DateTime>> lastDay_;
};

// The local calendar date and the microseconds since local midnight of an instant.
struct LocalWallClock {
  std::int64_t daysSinceExcelBase = 0;
  std::int64_t microsOfDay = 0;
};
LocalWallClock excelWallClockOf(core::DateTime t);
core::DateTime excelInstantOf(std::int64_t daysSinceExcelBase, std::int64_t microsOfDay);

}  // namespace veltra::document_manager
