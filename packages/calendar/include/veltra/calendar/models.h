#pragma once
// The values the calendar's service hands to its state container and screens: events with their coordinate and
// linked action, actions that other modules posted to the system calendar, and the record handed to such an
// action when it is run from a time slot.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/calendar/calendar_dates.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/models/color.h"
#include "veltra/persistence/database/daos/calendar/calendar_dao.h"
#include "veltra/persistence/models/calendar/event_metadata.h"

namespace veltra::calendar {

using platform::tsid::Tsid;

inline constexpr const char* kModuleName = "calendar";
inline constexpr const char* kEventArtifactType = "event";
inline constexpr const char* kSystemCalendarArtifactType = "system_calendar";
inline constexpr std::size_t kMaxTitleLength = 100;
inline constexpr std::uint32_t kDefaultCalendarColor = 0xFF4285F4;
// The colours offered for events and for system-calendar actions, in display order.
const std::vector<core::Color>& calendarPalette();

class CalendarException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The signed-in user may not see or change the event; nothing was changed.
class CalendarAccessDeniedException : public CalendarException {
 public:
  CalendarAccessDeniedException() : CalendarException("The current user may not change this calendar event") {}
};
// Input refused before anything was stored; the message names what was wrong.
class InvalidCalendarInputException : public CalendarException {
 public:
  using CalendarException::CalendarException;
};

core::Color toCoreColor(const persistence::Color& c);
persistence::Color toStoredColor(core::Color c);

struct CalendarEventToActionDto {
  Tsid id;
  Tsid calendarEventId;
  std::string actionIdentifier;
  Tsid artifactReferenceId;
  DateTime creationDate;
  core::ActionModel action;        // the linked artifact's primary action
  core::ArtifactMetadata metadata;  // the linked artifact's name, icon and the like
  friend bool operator==(const CalendarEventToActionDto&, const CalendarEventToActionDto&) = default;
};

// An event's linked action, or none. Immutable and shared by the copies of the event: a busy week's list is copied
// for every state of the screen, and the action is most of an event's size.
class EventAction {
 public:
  EventAction() = default;
  EventAction(std::nullopt_t) {}
  EventAction(CalendarEventToActionDto value) : value_(std::make_shared<const CalendarEventToActionDto>(std::move(value))) {}
  EventAction(std::optional<CalendarEventToActionDto> value) {
    if (value) value_ = std::make_shared<const CalendarEventToActionDto>(std::move(*value));
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const CalendarEventToActionDto& operator*() const { return value(); }
  const CalendarEventToActionDto* operator->() const { return &value(); }
  const CalendarEventToActionDto& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  friend bool operator==(const EventAction& a, const EventAction& b) {
    return a.value_ == b.value_ || (a.value_ && b.value_ && *a.value_ == *b.value_);
  }

 private:
  std::shared_ptr<const CalendarEventToActionDto> value_;
};

struct CalendarEventDto {
  Tsid id;
  Tsid artifactCoordinateId;
  std::string name;
  core::Color colorRgb;
  DateTime startTime;
  DateTime endTime;
  std::optional<std::string> description;
  std::optional<persistence::EventRepetitionMetadata> repetition;
  std::optional<persistence::EventLocationMetadata> location;
  EventAction action;
  std::string status;
  DateTime creationDate;
  Tsid ownerId;

  static CalendarEventDto fromCalendarEvent(Tsid artifactCoordinateId, const persistence::CalendarEvent& row,
                                            EventAction action = {});
  // The same, taking the row's texts and metadata over.
  static CalendarEventDto fromCalendarEvent(Tsid artifactCoordinateId, persistence::CalendarEvent&& row,
                                            EventAction action = {});
  CalendarEventDto withAction(EventAction a) const {
    CalendarEventDto copy = *this;
    copy.action = std::move(a);
    return copy;
  }
  friend bool operator==(const CalendarEventDto&, const CalendarEventDto&) = default;
};

struct SystemCalendarToActionDto {
  Tsid id;
  Tsid systemCalendarId;
  Tsid systemCalendarCoordinateId;
  std::string actionIdentifier;
  Tsid artifactReferenceId;
  core::Color color;  // of the stored metadata
  DateTime creationDate;
  core::ActionModel action;  // the other module's action

  static SystemCalendarToActionDto fromSystemCalendarToAction(core::ActionModel action, Tsid systemCalendarCoordinateId,
                                                              const persistence::SystemCalendarToAction& row);
  // The action's display name in the locale.
  std::string name(const core::Locale& locale) const { return action.getName(locale); }
  friend bool operator==(const SystemCalendarToActionDto&, const SystemCalendarToActionDto&) = default;
};

// Handed to another module's action run from a time slot, and back to the calendar when that module has created
// its artifact.
struct CreateRelatedArtifactForSystemCalendarMetadata {
  Tsid systemCalendarToActionId;
  DateTime date;
  TimesOfTheDay timeOfDay = TimesOfTheDay::morning;

  nlohmann::json toJson() const;
  core::MetadataMap toMetadata() const;
  // Exactly the three keys; throws CalendarException naming the class and the key otherwise.
  static CreateRelatedArtifactForSystemCalendarMetadata fromJson(const nlohmann::json& json);
  static CreateRelatedArtifactForSystemCalendarMetadata fromMetadata(const core::MetadataMap& metadata);
  friend bool operator==(const CreateRelatedArtifactForSystemCalendarMetadata&,
                         const CreateRelatedArtifactForSystemCalendarMetadata&) = default;
};

// What an event's menu entry acts on.
struct EventActionModel {
  Tsid eventId;
  Tsid artifactCoordinateId;
  std::string name;
  friend bool operator==(const EventActionModel&, const EventActionModel&) = default;
};

// The title as stored: blanks trimmed, cut to 100 characters without splitting one.
std::string limitTitle(const std::string& text);
std::string trimmed(const std::string& text);

}  // namespace veltra::calendar
