#pragma once
// The calendar: the user's events and the artifacts they open, the system calendars and the actions other
// modules post to them.

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/calendar__calendar_event_to_actions.h"
#include "veltra/persistence/tables/calendar__calendar_events.h"
#include "veltra/persistence/tables/calendar__system_calendar_to_actions.h"
#include "veltra/persistence/tables/calendar__system_calendars.h"

namespace veltra::persistence {

inline constexpr const char* kOpenAction = "open";

struct EventValues {
  Color colorRgb;
  std::optional<std::string> description;
  DateTime endTime;
  Tsid id;
  std::string name;
  DateTime startTime;
};

class CalendarDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const CalendarEventsTable> calendarEvents() const { return tables().calendarEvents(); }
  std::shared_ptr<const CalendarEventToActionsTable> calendarEventToActions() const {
    return tables().calendarEventToActions();
  }
  std::shared_ptr<const SystemCalendarsTable> systemCalendars() const { return tables().systemCalendars(); }
  std::shared_ptr<const SystemCalendarToActionsTable> systemCalendarToActions() const {
    return tables().systemCalendarToActions();
  }

  // Events.
  // The active events that overlap [start, end] (bounds included), earliest start first.
  Future<std::vector<CalendarEvent>> getEventsByDateRange(DateTime start, DateTime end) const;
  Future<CalendarEvent> createEvent(EventValues values, Tsid ownerId) const;
  // Whatever the event's status; a description left out keeps the stored one.
  Future<CalendarEvent> updateEvent(EventValues values) const;
  Future<CalendarEvent> deleteEvent(Tsid id) const;

  // Event actions.
  Future<std::vector<CalendarEventToAction>> getEventToActionsByEventId(Tsid calendarEventId) const;
  Future<CalendarEventToAction> createEventToAction(Tsid artifactReferenceId, Tsid calendarEventId, Tsid id) const;

  // System calendars.
  // The first system calendar in the database's order.
  Future<std::optional<Tsid>> getSystemCalendarId() const;
  Future<std::vector<SystemCalendarToAction>> getAllSystemCalendarToActions() const;
  Future<std::optional<SystemCalendarToAction>> getSystemCalendarToActionById(Tsid id) const;
  Future<std::vector<SystemCalendarToAction>> getSystemCalendarToActionsByActionIdentifier(std::string actionIdentifier) const;
  // Filed under the first system calendar; fails with "No system calendar found" when there is none.
  Future<SystemCalendarToAction> createSystemCalendarToAction(std::string actionIdentifier, Tsid artifactReferenceId,
                                                              Tsid id, SystemCalendarActionMetadata metadata) const;
  Future<std::optional<SystemCalendarToAction>> updateSystemCalendarToActionMetadata(
      Tsid id, SystemCalendarActionMetadata metadata) const;
  Future<std::int64_t> deleteSystemCalendarToAction(Tsid id) const;
};

}  // namespace veltra::persistence
