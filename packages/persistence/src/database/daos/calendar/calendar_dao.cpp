#include "veltra/persistence/database/daos/calendar/calendar_dao.h"

#include "veltra/persistence/database/helpers/date_range.h"

namespace veltra::persistence {

namespace {

constexpr const char* kUpdateEventMessage = "Expected to update one and only one event";

std::int64_t micros(DateTime t) { return static_cast<std::int64_t>(t.time_since_epoch().count()); }

// A deleted calendar takes no new actions, and every device picks the same one (the oldest live one), whatever
// order the rows arrived in.
Query<Tsid> firstSystemCalendar(const std::shared_ptr<const SystemCalendarsTable>& table) {
  return Query<Tsid>{"SELECT id FROM " + table->fromClause() + " WHERE status = 'ACTIVE' ORDER BY id LIMIT 1", {},
                     {table->actualTableName()},
                     [](SqlRowRef r) { return Tsid(r.readInt("id")); }};
}

}  // namespace

Future<std::vector<CalendarEvent>> CalendarDao::getEventsByDateRange(DateTime start, DateTime end) const {
  auto overlap = DateRangeHelper::buildDateRangeExpression("start_time", "end_time", micros(start), micros(end));
  return list(selectWhere(calendarEvents(), where("status = 'ACTIVE'") && overlap, "ORDER BY start_time"));
}

Future<CalendarEvent> CalendarDao::createEvent(EventValues v, Tsid ownerId) const {
  CalendarEventsCompanion row;
  row.id = v.id;
  row.name = v.name;
  row.colorRgb = v.colorRgb;
  row.startTime = v.startTime;
  row.endTime = v.endTime;
  if (v.description) row.description = v.description;
  row.ownerId = ownerId;
  row.creationDate = core::currentDateTime();
  return insertReturning(calendarEvents(), std::move(row));
}

Future<CalendarEvent> CalendarDao::updateEvent(EventValues v) const {
  CalendarEventsCompanion row;
  row.name = v.name;
  row.colorRgb = v.colorRgb;
  row.startTime = v.startTime;
  row.endTime = v.endTime;
  if (v.description) row.description = v.description;
  return updateSingle(calendarEvents(), std::move(row), where("id = ?", v.id), kUpdateEventMessage);
}

Future<CalendarEvent> CalendarDao::deleteEvent(Tsid id) const {
  CalendarEventsCompanion row;
  row.status = std::string("DELETED");
  return updateSingle(calendarEvents(), std::move(row), where("id = ?", id), kUpdateEventMessage);
}

Future<std::vector<CalendarEventToAction>> CalendarDao::getEventToActionsByEventId(Tsid calendarEventId) const {
  return list(selectWhere(calendarEventToActions(), where("calendar_event_id = ?", calendarEventId)));
}

Future<CalendarEventToAction> CalendarDao::createEventToAction(Tsid artifactReferenceId, Tsid calendarEventId,
                                                               Tsid id) const {
  return insertReturning(calendarEventToActions(),
                         CalendarEventToActionsCompanion{id, calendarEventId, std::string(kOpenAction),
                                                         artifactReferenceId, core::currentDateTime()});
}

Future<std::optional<Tsid>> CalendarDao::getSystemCalendarId() const {
  return singleOrNull(firstSystemCalendar(systemCalendars()));
}

Future<std::vector<SystemCalendarToAction>> CalendarDao::getAllSystemCalendarToActions() const {
  return list(selectFrom(systemCalendarToActions()));
}

Future<std::optional<SystemCalendarToAction>> CalendarDao::getSystemCalendarToActionById(Tsid id) const {
  return singleOrNull(selectWhere(systemCalendarToActions(), where("id = ?", id)));
}

Future<std::vector<SystemCalendarToAction>> CalendarDao::getSystemCalendarToActionsByActionIdentifier(
    std::string actionIdentifier) const {
  return list(selectWhere(systemCalendarToActions(), where("action_identifier = ?", std::move(actionIdentifier))));
}

Future<SystemCalendarToAction> CalendarDao::createSystemCalendarToAction(std::string actionIdentifier,
                                                                         Tsid artifactReferenceId, Tsid id,
                                                                         SystemCalendarActionMetadata metadata) const {
  auto calendars = systemCalendars();
  auto actions = systemCalendarToActions();
  // The read and the insert in one job.
  return write<SystemCalendarToAction>([=](Executor& q) {
    auto calendar = runSingleOrNull(q, firstSystemCalendar(calendars));
    if (!calendar) throw std::runtime_error("No system calendar found");
    return actions->insertReturning(q, SystemCalendarToActionsCompanion{id, *calendar, actionIdentifier,
                                                                        artifactReferenceId, metadata,
                                                                        core::currentDateTime()});
  });
}

Future<std::optional<SystemCalendarToAction>> CalendarDao::updateSystemCalendarToActionMetadata(
    Tsid id, SystemCalendarActionMetadata metadata) const {
  SystemCalendarToActionsCompanion row;
  row.metadata = std::move(metadata);
  return firstOf(updateReturning(systemCalendarToActions(), std::move(row), where("id = ?", id)));
}

Future<std::int64_t> CalendarDao::deleteSystemCalendarToAction(Tsid id) const {
  return remove(systemCalendarToActions(), where("id = ?", id));
}

}  // namespace veltra::persistence
