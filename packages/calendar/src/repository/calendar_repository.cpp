#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "veltra/calendar/calendar_service.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/database/converters/stored_json.h"
#include "veltra/persistence/database/helpers/date_range.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/sql/cell_value.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::calendar {

using persistence::CalendarDao;
using persistence::DatabaseHandle;

namespace {

using Db = std::shared_ptr<DatabaseHandle>;

constexpr const char* kEventsTable = "calendar__calendar_events";
constexpr const char* kEventActionsTable = "calendar__calendar_event_to_actions";
constexpr const char* kSystemActionsTable = "calendar__system_calendar_to_actions";
constexpr std::size_t kEventIdsPerStatement = 10000;

using platform::sql::Connection;
using platform::sql::SqlValue;
using platform::sql::cellValue;

SqlValue requiredCell(const Connection::Cells& cells, std::size_t i, const char* column) {
  SqlValue v = cellValue(cells, i);
  if (platform::sql::isNull(v)) persistence::throwNullInRequiredColumn(kEventsTable, column);
  return v;
}

std::string textOf(SqlValue&& v, const char* column) {
  if (auto* text = std::get_if<std::string>(&v)) return std::move(*text);
  return platform::sql::asString(v, column);
}

// The event columns in the table's order, then the coordinate's id.
constexpr const char* kEventsWithCoordinates =
    "SELECT e.id, e.name, e.color_rgb, e.start_time, e.end_time, e.description, e.repetition, e.location, e.status, "
    "e.creation_date, e.owner_id, c.id FROM calendar__calendar_events AS e CROSS JOIN "
    "references_manager__artifact_coordinates AS c WHERE c.module = 'calendar' AND c.module_artifact_type = 'event' "
    "AND c.artifact_id = e.id AND e.status = 'ACTIVE' AND (";

// The links of events to actions with their references' destinations and those destinations' coordinates, in the
// order the event's first link is taken in; a link whose reference is gone is left out.
constexpr const char* kLinksWithDestinations =
    "SELECT a.id, a.calendar_event_id, a.action_identifier, a.artifact_reference_id, a.creation_date, "
    "r.destination_artifact_coordinate_id, d.id, d.creation_date, d.path, d.module, d.module_artifact_type, d.type, "
    "d.artifact_id FROM calendar__calendar_event_to_actions AS a CROSS JOIN references_manager__artifact_references "
    "AS r ON r.id = a.artifact_reference_id LEFT JOIN references_manager__artifact_coordinates AS d ON d.id = "
    "CAST(r.destination_artifact_coordinate_id AS INTEGER) WHERE a.calendar_event_id IN (";

// A number cell as the references' reader takes it: a fraction truncated, anything else 0.
std::int64_t looseInteger(const Connection::Cells& cells, std::size_t i) {
  switch (cells.type(i)) {
    case Connection::Cells::Type::integer: return cells.integer(i);
    case Connection::Cells::Type::real: return static_cast<std::int64_t>(cells.real(i));
    default: return 0;
  }
}

// A text cell as the references' reader takes it: a number in its text form, null as empty.
std::string looseText(const Connection::Cells& cells, std::size_t i) {
  switch (cells.type(i)) {
    case Connection::Cells::Type::text: return std::string(cells.text(i));
    case Connection::Cells::Type::null: return {};
    case Connection::Cells::Type::integer: return persistence::sqlValueText(persistence::SqlValue(cells.integer(i)));
    case Connection::Cells::Type::real: return persistence::sqlValueText(persistence::SqlValue(cells.real(i)));
    default: {
      auto b = cells.blob(i);
      return persistence::sqlValueText(persistence::SqlValue(persistence::SqlBlob(b.begin(), b.end())));
    }
  }
}

// The destination's coordinate from the columns after the destination, read as the references' reader reads one.
std::optional<persistence::ArtifactCoordinateDto> coordinateOf(const Connection::Cells& cells, std::size_t first,
                                                               Tsid destination) {
  if (cells.type(first) == Connection::Cells::Type::null) return std::nullopt;
  persistence::ArtifactCoordinate c{
      Tsid(looseInteger(cells, first)),
      core::DateTime(std::chrono::microseconds(looseInteger(cells, first + 1))),
      looseText(cells, first + 2),
      looseText(cells, first + 3),
      looseText(cells, first + 4),
      looseText(cells, first + 5) == "SYSTEM" ? core::ArtifactCoordinateType::system
                                               : core::ArtifactCoordinateType::module,
      Tsid(looseInteger(cells, first + 6))};
  // The join casts what the reader would not take as this id (text, null): not the destination's coordinate.
  if (c.id != destination) return std::nullopt;
  return persistence::ArtifactCoordinateDto(c);
}

// One row of kLinksWithDestinations, as the table's mapping reads a link; the destination as the references'
// reader takes it (a fraction truncated, anything else 0).
LinkedAction linkOf(const Connection::Cells& cells) {
  using Table = persistence::CalendarEventToActionsTable;
  LinkedAction out;
  auto required = [&cells](std::size_t i, const char* column) {
    SqlValue v = cellValue(cells, i);
    if (platform::sql::isNull(v)) persistence::throwNullInRequiredColumn(kEventActionsTable, column);
    return v;
  };
  out.link.id = Table::converterid().fromSql(required(0, "id"));
  out.link.calendarEventId = Table::convertercalendarEventId().fromSql(required(1, "calendar_event_id"));
  out.link.actionIdentifier = textOf(required(2, "action_identifier"), "action_identifier");
  out.link.artifactReferenceId = Table::converterartifactReferenceId().fromSql(required(3, "artifact_reference_id"));
  out.link.creationDate = Table::convertercreationDate().fromSql(required(4, "creation_date"));
  out.destination = Tsid(looseInteger(cells, 5));
  out.destinationCoordinate = coordinateOf(cells, 6, out.destination);
  return out;
}

// The links of the events, in statements of at most kEventIdsPerStatement events, answers in their order.
void appendLinks(Connection& connection, const std::vector<Tsid>& ids, std::vector<LinkedAction>& out) {
  for (std::size_t from = 0; from < ids.size(); from += kEventIdsPerStatement) {
    std::size_t to = std::min(ids.size(), from + kEventIdsPerStatement);
    std::string sql = kLinksWithDestinations;
    platform::sql::Args args;
    args.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      sql += i > from ? ", ?" : "?";
      args.emplace_back(ids[i].toLong());
    }
    sql += ") ORDER BY a.calendar_event_id, a.creation_date";
    connection.each(sql, args, [&out](const Connection::Cells& cells) { out.push_back(linkOf(cells)); });
  }
}

// Cells of the types the columns hold are read straight; any other goes through the column's converter, which
// fails as the table's mapping fails.
using CellType = Connection::Cells::Type;

template <class Converter>
auto integerCell(const Connection::Cells& cells, std::size_t i, const char* column, const Converter& converter) {
  using Out = decltype(converter.fromSql(SqlValue{}));
  if (cells.type(i) == CellType::integer) {
    if constexpr (std::is_same_v<Out, Tsid>) return Tsid(cells.integer(i));
    else if constexpr (std::is_same_v<Out, DateTime>) return DateTime(std::chrono::microseconds(cells.integer(i)));
    else return converter.fromSql(SqlValue(cells.integer(i)));
  }
  return converter.fromSql(requiredCell(cells, i, column));
}

std::string textCell(const Connection::Cells& cells, std::size_t i, const char* column) {
  if (cells.type(i) == CellType::text) return std::string(cells.text(i));
  return textOf(requiredCell(cells, i, column), column);
}

// A row whose repetition cannot be read: one such row (from another device, say) must not hide every other event.
class UnreadableRepetition : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of kEventsWithCoordinates read as the table's mapping reads an event, straight into the screen's value.
void appendEvent(const Connection::Cells& cells, std::vector<CalendarEventDto>& out) {
  using Table = persistence::CalendarEventsTable;
  CalendarEventDto& e = out.emplace_back();
  e.id = integerCell(cells, 0, "id", Table::converterid());
  e.name = textCell(cells, 1, "name");
  e.colorRgb = toCoreColor(integerCell(cells, 2, "color_rgb", Table::convertercolorRgb()));
  e.startTime = integerCell(cells, 3, "start_time", Table::converterstartTime());
  e.endTime = integerCell(cells, 4, "end_time", Table::converterendTime());
  switch (cells.type(5)) {
    case CellType::null: break;
    case CellType::text: e.description = std::string(cells.text(5)); break;
    default: e.description = textOf(cellValue(cells, 5), "description");
  }
  if (cells.type(6) != CellType::null) {
    try {
      e.repetition = persistence::modelFromStoredJson<persistence::EventRepetitionMetadata>(cellValue(cells, 6));
    } catch (const std::exception& error) {
      throw UnreadableRepetition("Calendar event " + e.id.toString() + " is left out: its repetition cannot be read: " +
                                 error.what());
    }
  }
  if (cells.type(7) != CellType::null) {
    e.location = persistence::modelFromStoredJson<persistence::EventLocationMetadata>(cellValue(cells, 7));
  }
  e.status = textCell(cells, 8, "status");
  e.creationDate = integerCell(cells, 9, "creation_date", Table::convertercreationDate());
  e.ownerId = integerCell(cells, 10, "owner_id", Table::converterownerId());
  e.artifactCoordinateId = cells.type(11) == CellType::integer
                               ? Tsid(cells.integer(11))
                               : Tsid(platform::sql::asInt(cellValue(cells, 11), "identifier"));
}

// The rows of a range's events, mapped on the worker as the engine steps them: no result rows in between. The
// statement reads them in key order, which the table's scan gives without a sort; ordered by start here, events
// that start together stay in key order, as the engine's own sort of that scan leaves them.
std::vector<CalendarEventDto> readEvents(Connection& connection, const std::string& sql, const platform::sql::Args& args) {
  std::vector<CalendarEventDto> out;
  out.reserve(64);
  connection.each(sql, args, [&out](const Connection::Cells& cells) {
    try {
      appendEvent(cells, out);
    } catch (const UnreadableRepetition& e) {
      out.pop_back();
      platform::logging::Logger("CalendarRepository").warning(e.what());
    }
  });
  auto earlier = [](const CalendarEventDto& a, const CalendarEventDto& b) { return a.startTime < b.startTime; };
  if (!std::is_sorted(out.begin(), out.end(), earlier)) std::stable_sort(out.begin(), out.end(), earlier);
  return out;
}

// The reads the landed access object has no form for: several events' actions at once, one event by id.
class CalendarBatchDao final : public CalendarDao {
 public:
  using CalendarDao::CalendarDao;
  Future<std::vector<persistence::CalendarEventToAction>> getEventToActionsByEventIds(std::vector<Tsid> ids) const {
    return list(selectWhere(calendarEventToActions(), persistence::isIn("calendar_event_id", ids),
                            "ORDER BY calendar_event_id, creation_date"));
  }
  Future<std::optional<persistence::CalendarEvent>> getEventById(Tsid id) const {
    return singleOrNull(selectWhere(calendarEvents(), persistence::where("id = ?", id)));
  }
  Future<std::vector<LinkedAction>> getLinkedActionsByEventIds(std::vector<Tsid> ids) const {
    return read<std::vector<LinkedAction>>([ids = std::move(ids)](Executor& q) {
      std::vector<LinkedAction> out;
      appendLinks(*q.connection(), ids, out);
      return out;
    });
  }
  // Mapped on the worker as the engine steps the rows: no result rows in between.
  Future<std::vector<CalendarEventDto>> getEventsWithCoordinatesByDateRange(DateTime start, DateTime end) const {
    auto [sql, args] = eventsOfRange(start, end);
    return read<std::vector<CalendarEventDto>>([sql = std::move(sql), args = std::move(args)](Executor& q) {
      return readEvents(*q.connection(), sql, args);
    });
  }
  // The links are read right after the events, on the same connection: one trip to the worker.
  Future<EventsWithLinks> getEventsWithLinksByDateRange(DateTime start, DateTime end) const {
    auto [sql, args] = eventsOfRange(start, end);
    return read<EventsWithLinks>([sql = std::move(sql), args = std::move(args)](Executor& q) {
      EventsWithLinks out;
      auto& connection = *q.connection();
      out.events = readEvents(connection, sql, args);
      if (out.events.empty()) return out;
      std::vector<Tsid> ids;
      ids.reserve(out.events.size());
      for (const auto& e : out.events) ids.push_back(e.id);
      try {
        appendLinks(connection, ids, out.links);
      } catch (...) {
        out.links.clear();
        out.linksFailure = std::current_exception();
      }
      return out;
    });
  }

 private:
  static std::pair<std::string, platform::sql::Args> eventsOfRange(DateTime start, DateTime end) {
    auto overlap = persistence::DateRangeHelper::buildDateRangeExpression(
        "e.start_time", "e.end_time", start.time_since_epoch().count(), end.time_since_epoch().count());
    return {kEventsWithCoordinates + overlap.sql + ") ORDER BY e.id", std::move(overlap.args)};
  }
};

template <class R, class F>
std::function<Future<R>(Db)> withDao(F f) {
  return [f](Db db) -> Future<R> { return f(db->accessObject<CalendarDao>()); };
}
template <class R, class F>
std::function<Future<R>(Db)> withBatchDao(F f) {
  return [f](Db db) -> Future<R> { return f(db->accessObject<CalendarBatchDao>()); };
}

Future<persistence::CalendarEvent> storeNewEvent(CalendarRepository* self, std::shared_ptr<persistence::IdGenerator> ids,
                                                 persistence::EventValues values, Tsid owner) {
  values.id = co_await ids->getTsid(std::nullopt, false);
  std::vector<persistence::ArtifactCoordinateDto> coordinates;
  coordinates.emplace_back(values.id, kModuleName, kEventArtifactType, "/");
  auto insertRow =
      withDao<persistence::CalendarEvent>([values, owner](auto dao) { return dao->createEvent(values, owner); });
  auto row =
      co_await self->insertWithArtifact<persistence::ArtifactCoordinateDto, persistence::CalendarEvent>(coordinates,
                                                                                                      insertRow);
  self->announce(kEventsTable, row.id);
  co_return row;
}

Future<persistence::CalendarEvent> deleteSteps(CalendarRepository* self, Tsid id) {
  co_await self->refuseWhileStillReferenced(id);
  // Named: lambda temporaries inside a co_await expression are not kept reliably by the compiler.
  auto mark = withDao<persistence::CalendarEvent>([id](auto dao) { return dao->deleteEvent(id); });
  auto row = co_await self->update<persistence::CalendarEvent>(mark);
  self->announce(kEventsTable, id);
  co_return row;
}

// Every batch is asked before any answer is awaited; the answers are joined in batch order.
template <class Row, class Read>
Future<std::vector<Row>> inBatches(CalendarRepository* self, std::vector<Tsid> ids, Read read) {
  std::vector<Future<std::vector<Row>>> batches;
  for (std::size_t from = 0; from < ids.size(); from += kEventIdsPerStatement) {
    std::vector<Tsid> part(ids.begin() + static_cast<std::ptrdiff_t>(from),
                           ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + kEventIdsPerStatement)));
    auto job = withBatchDao<std::vector<Row>>([part, read](auto dao) { return read(*dao, part); });
    batches.push_back(self->select<std::vector<Row>>(job));
  }
  auto reading = platform::async::whenAll(std::move(batches));
  auto parts = co_await std::move(reading);
  if (parts.size() == 1) co_return std::move(parts.front());
  std::vector<Row> out;
  for (auto& rows : parts) out.insert(out.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  co_return out;
}

}  // namespace

CalendarRepository::CalendarRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                       std::shared_ptr<persistence::IdGenerator> ids,
                                       platform::locator::Locator* mainLocator, std::function<Tsid()> currentUserId,
                                       std::shared_ptr<core::EventBroker> broker)
    : BaseRepository(std::move(executor), {}, mainLocator),
      ids_(std::move(ids)),
      currentUserId_(std::move(currentUserId)),
      broker_(std::move(broker)) {}

void CalendarRepository::announce(const char* table, Tsid id) const {
  if (!broker_) return;
  broker_->notify(std::make_shared<persistence::TableUpdateEvent>(
      persistence::TableUpdateEventData::forTable(table, persistence::TableUpdateAction::update, {{"id", id}})));
}

Future<std::vector<persistence::CalendarEvent>> CalendarRepository::getEventsByDateRange(DateTime start, DateTime end) {
  return select<std::vector<persistence::CalendarEvent>>(withDao<std::vector<persistence::CalendarEvent>>(
      [start, end](auto dao) { return dao->getEventsByDateRange(start, end); }));
}

Future<std::vector<CalendarEventDto>> CalendarRepository::getEventsWithCoordinatesByDateRange(DateTime start,
                                                                                             DateTime end) {
  return select<std::vector<CalendarEventDto>>(withBatchDao<std::vector<CalendarEventDto>>(
      [start, end](auto dao) { return dao->getEventsWithCoordinatesByDateRange(start, end); }));
}

Future<EventsWithLinks> CalendarRepository::getEventsWithLinksByDateRange(DateTime start, DateTime end) {
  return select<EventsWithLinks>(withBatchDao<EventsWithLinks>(
      [start, end](auto dao) { return dao->getEventsWithLinksByDateRange(start, end); }));
}

Future<std::optional<persistence::CalendarEvent>> CalendarRepository::getEventById(Tsid id) {
  return select<std::optional<persistence::CalendarEvent>>(
      withBatchDao<std::optional<persistence::CalendarEvent>>([id](auto dao) { return dao->getEventById(id); }));
}

Future<persistence::CalendarEvent> CalendarRepository::createEvent(core::Color color, DateTime endTime, std::string name,
                                                                   DateTime startTime,
                                                                   std::optional<std::string> description) {
  persistence::EventValues values{toStoredColor(color), std::move(description), endTime, Tsid(0), std::move(name),
                                  startTime};
  return storeNewEvent(this, ids_, std::move(values), currentOwnerId());
}

Future<persistence::CalendarEvent> CalendarRepository::updateEvent(core::Color color,
                                                                   std::optional<std::string> description,
                                                                   DateTime endTime, Tsid id, std::string name,
                                                                   DateTime startTime) {
  persistence::EventValues values{toStoredColor(color), std::move(description), endTime, id, std::move(name), startTime};
  auto written = update<persistence::CalendarEvent>(
      withDao<persistence::CalendarEvent>([values](auto dao) { return dao->updateEvent(values); }));
  auto broker = broker_;
  return written.then([this, id](persistence::CalendarEvent row) {
    announce(kEventsTable, id);
    return row;
  });
}

Future<persistence::CalendarEvent> CalendarRepository::deleteEvent(Tsid id) { return deleteSteps(this, id); }

Future<std::optional<Tsid>> CalendarRepository::getSystemCalendarId() {
  return select<std::optional<Tsid>>(withDao<std::optional<Tsid>>([](auto dao) { return dao->getSystemCalendarId(); }));
}

Future<std::vector<persistence::SystemCalendarToAction>> CalendarRepository::getAllSystemCalendarToActions() {
  return select<std::vector<persistence::SystemCalendarToAction>>(
      withDao<std::vector<persistence::SystemCalendarToAction>>(
          [](auto dao) { return dao->getAllSystemCalendarToActions(); }));
}

Future<std::vector<persistence::SystemCalendarToAction>>
CalendarRepository::getSystemCalendarToActionsByActionIdentifier(std::string actionIdentifier) {
  return select<std::vector<persistence::SystemCalendarToAction>>(
      withDao<std::vector<persistence::SystemCalendarToAction>>([actionIdentifier](auto dao) {
        return dao->getSystemCalendarToActionsByActionIdentifier(actionIdentifier);
      }));
}

Future<std::optional<persistence::SystemCalendarToAction>> CalendarRepository::getSystemCalendarToActionById(Tsid id) {
  return select<std::optional<persistence::SystemCalendarToAction>>(
      withDao<std::optional<persistence::SystemCalendarToAction>>(
          [id](auto dao) { return dao->getSystemCalendarToActionById(id); }));
}

Future<persistence::SystemCalendarToAction> CalendarRepository::createSystemCalendarToAction(
    std::string actionIdentifier, Tsid referenceId, core::Color color) {
  Tsid id = co_await ids_->getTsid(std::nullopt, false);
  persistence::SystemCalendarActionMetadata metadata{toStoredColor(color)};
  auto store = withDao<persistence::SystemCalendarToAction>([actionIdentifier, referenceId, id, metadata](auto dao) {
    return dao->createSystemCalendarToAction(actionIdentifier, referenceId, id, metadata);
  });
  auto row = co_await insert<persistence::SystemCalendarToAction>(store);
  announce(kSystemActionsTable, row.id);
  co_return row;
}

Future<std::optional<persistence::SystemCalendarToAction>> CalendarRepository::updateSystemCalendarToActionMetadata(
    Tsid id, core::Color color) {
  persistence::SystemCalendarActionMetadata metadata{toStoredColor(color)};
  auto store = withDao<std::optional<persistence::SystemCalendarToAction>>(
      [id, metadata](auto dao) { return dao->updateSystemCalendarToActionMetadata(id, metadata); });
  auto row = co_await update<std::optional<persistence::SystemCalendarToAction>>(store);
  if (row) announce(kSystemActionsTable, id);
  co_return row;
}

Future<void> CalendarRepository::deleteSystemCalendarToAction(Tsid id) {
  auto remove = withDao<std::int64_t>([id](auto dao) { return dao->deleteSystemCalendarToAction(id); });
  co_await update<std::int64_t>(remove);
  announce(kSystemActionsTable, id);
}

Future<std::vector<persistence::CalendarEventToAction>> CalendarRepository::getEventToActionsByEventId(Tsid eventId) {
  return select<std::vector<persistence::CalendarEventToAction>>(
      withDao<std::vector<persistence::CalendarEventToAction>>(
          [eventId](auto dao) { return dao->getEventToActionsByEventId(eventId); }));
}

Future<std::vector<persistence::CalendarEventToAction>> CalendarRepository::getEventToActionsByEventIds(
    std::vector<Tsid> eventIds) {
  return inBatches<persistence::CalendarEventToAction>(
      this, std::move(eventIds),
      [](const CalendarBatchDao& dao, std::vector<Tsid> part) { return dao.getEventToActionsByEventIds(std::move(part)); });
}

Future<std::vector<LinkedAction>> CalendarRepository::getLinkedActionsByEventIds(std::vector<Tsid> eventIds) {
  if (eventIds.empty()) return Future<std::vector<LinkedAction>>::value({});
  return select<std::vector<LinkedAction>>(withBatchDao<std::vector<LinkedAction>>(
      [eventIds = std::move(eventIds)](auto dao) { return dao->getLinkedActionsByEventIds(eventIds); }));
}

Future<persistence::CalendarEventToAction> CalendarRepository::createEventToAction(Tsid referenceId, Tsid eventId) {
  Tsid id = co_await ids_->getTsid(std::nullopt, false);
  auto store = withDao<persistence::CalendarEventToAction>(
      [referenceId, eventId, id](auto dao) { return dao->createEventToAction(referenceId, eventId, id); });
  auto row = co_await insert<persistence::CalendarEventToAction>(store);
  announce(kEventActionsTable, row.id);
  co_return row;
}

}  // namespace veltra::calendar
