#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "veltra/calendar/calendar_service.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::calendar {

using artifacts_references::ArtifactReferenceDto;
using artifacts_references::ArtifactsAndModulesActions;
using persistence::ArtifactPermissionType;

namespace {

// Thrown inside a transaction to undo it: the system-calendar action's link would lead to no action.
struct NoActionFound : std::runtime_error {
  NoActionFound() : std::runtime_error("No action found for the system calendar action") {}
};

std::string describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown failure";
  }
}

// In order of first appearance.
std::vector<Tsid> distinct(const std::vector<Tsid>& v) {
  std::vector<Tsid> out;
  out.reserve(v.size());
  std::unordered_set<std::int64_t> seen;
  seen.reserve(v.size());
  for (auto x : v) {
    if (seen.insert(x.toLong()).second) out.push_back(x);
  }
  return out;
}

// The first action of the destination's list of the type, else the first module list's.
std::optional<core::ActionModel> firstAction(const ArtifactsAndModulesActions& actions, Tsid destination,
                                             core::ArtifactActionType type) {
  auto artifact = actions.artifacts.find(destination);
  if (artifact != actions.artifacts.end()) {
    auto list = artifact->second.find(type);
    if (list != artifact->second.end()) {
      if (list->second.empty()) return std::nullopt;
      return list->second.front();
    }
  }
  for (const auto& [module, list] : actions.modules) {
    if (!list.empty()) return list.front();
    break;
  }
  return std::nullopt;
}

// Action identifiers with the destination each was linked to, in the order of the links.
using LinkedDestinations = std::vector<std::pair<std::string, Tsid>>;

// Asks the actions of some destinations for one action identifier.
using AskActions =
    std::function<Future<ArtifactsAndModulesActions>(const std::vector<Tsid>& destinations, const std::string& identifier)>;

// For the identifiers in order of first appearance: the actions of their distinct destinations, merged (a later
// identifier's artifact entry replaces an earlier one).
Future<ArtifactsAndModulesActions> actionsOfDestinations(AskActions ask, std::shared_ptr<const LinkedDestinations> shared) {
  const auto& links = *shared;
  std::vector<std::string> identifiers;
  for (const auto& [identifier, destination] : links) {
    if (std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end()) identifiers.push_back(identifier);
  }
  ArtifactsAndModulesActions merged;
  for (const auto& identifier : identifiers) {
    std::unordered_set<std::int64_t> seen;
    std::vector<Tsid> destinations;
    for (const auto& [linkIdentifier, destination] : links) {
      if (linkIdentifier != identifier) continue;
      if (seen.insert(destination.toLong()).second) destinations.push_back(destination);
    }
    auto answer = co_await ask(destinations, identifier);
    // The first answer is the merge so far (most links have one identifier).
    if (merged.artifacts.empty() && merged.modules.empty()) {
      merged = std::move(answer);
      continue;
    }
    for (auto& [id, byType] : answer.artifacts) merged.artifacts[id] = std::move(byType);
    for (auto& [module, list] : answer.modules) {
      auto& target = merged.modules[module];
      target.insert(target.end(), list.begin(), list.end());
    }
  }
  co_return merged;
}

// The same for rows holding a reference: rows whose reference is unknown lead nowhere.
template <class Row>
Future<ArtifactsAndModulesActions> groupedActionLookup(std::shared_ptr<artifacts_references::ReferencesService> refs,
                                                       const std::vector<Row>& rows,
                                                       const std::map<Tsid, ArtifactReferenceDto>& references) {
  auto links = std::make_shared<LinkedDestinations>();
  for (const auto& r : rows) {
    auto found = references.find(r.artifactReferenceId);
    if (found != references.end()) links->emplace_back(r.actionIdentifier, found->second.destinationArtifactCoordinateId);
  }
  AskActions ask = [refs](const std::vector<Tsid>& destinations, const std::string& identifier) {
    return refs->getActionsForArtifactCoordinatesIds(destinations, identifier);
  };
  return actionsOfDestinations(std::move(ask), std::move(links));
}

std::map<Tsid, ArtifactReferenceDto> byId(std::vector<ArtifactReferenceDto> references) {
  std::map<Tsid, ArtifactReferenceDto> out;
  for (auto& r : references) out.emplace(r.id, std::move(r));
  return out;
}

void checkEventInput(const std::string& title, core::Color color, DateTime start, DateTime end) {
  if (title.empty()) throw InvalidCalendarInputException("A calendar event needs a title");
  if (color.alpha() != 0xFF) throw InvalidCalendarInputException("Unknown colour value for a calendar event");
  if (!withinStoredYears(start) || !withinStoredYears(end)) {
    throw InvalidCalendarInputException("A calendar event must lie within the years 1 to 9999");
  }
  if (end < start) throw InvalidCalendarInputException("A calendar event cannot end before it starts");
}

}  // namespace

CalendarServicePrivate::CalendarServicePrivate(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      changes_(std::make_shared<platform::async::StreamController<int>>(true)) {}

CalendarServicePrivate::~CalendarServicePrivate() { closeSynchronizationEventListeners(); }

core::Locale CalendarServicePrivate::locale() const {
  if (deps_.configuredLocale) {
    if (auto l = deps_.configuredLocale()) return *l;
  }
  return core::Locale("en", "GB");
}

// ---- events -------------------------------------------------------------------------------------------------

Future<std::map<Tsid, Tsid>> CalendarServicePrivate::getEventsArtifactsCoordinatesByArtifactsIds(
    std::vector<Tsid> eventIds) {
  std::map<Tsid, Tsid> out;
  if (eventIds.empty()) co_return out;
  co_return co_await deps_.references->getArtifactCoordinateIdsOfArtifacts(kModuleName, kEventArtifactType,
                                                                            std::move(eventIds));
}

Future<std::optional<Tsid>> CalendarServicePrivate::getEventCoordinateId(Tsid eventId) {
  std::vector<Tsid> ids{eventId};
  auto found = co_await getEventsArtifactsCoordinatesByArtifactsIds(ids);
  auto it = found.find(eventId);
  if (it == found.end()) co_return std::nullopt;
  co_return it->second;
}

Future<std::vector<CalendarEventDto>> CalendarServicePrivate::visibleOnly(std::vector<CalendarEventDto> events) {
  Tsid user = deps_.currentUserId();
  std::vector<Tsid> othersCoordinates;
  for (const auto& e : events) {
    if (e.ownerId != user) othersCoordinates.push_back(e.artifactCoordinateId);
  }
  // Only the user's own events: every one stays.
  if (othersCoordinates.empty()) co_return events;
  Granted granted;
  if (deps_.effectivePermissions) granted = co_await deps_.effectivePermissions(othersCoordinates);
  std::vector<CalendarEventDto> out;
  out.reserve(events.size());
  for (auto& e : events) {
    if (e.ownerId != user) {
      auto g = granted.find(e.artifactCoordinateId);
      if (g == granted.end() ||
          (!g->second.count(ArtifactPermissionType::view) && !g->second.count(ArtifactPermissionType::edit))) {
        continue;
      }
    }
    out.push_back(std::move(e));
  }
  co_return out;
}

Future<void> CalendarServicePrivate::getEventsForView(DateTime date, EventsCallback events,
                                                      EventsCallback enrichedEvents, CalendarViewType viewType) {
  try {
    auto range = getDateRange(viewType, date);
    auto read = co_await deps_.repository->getEventsWithLinksByDateRange(range.start, range.end);
    auto shown = co_await visibleOnly(std::move(read.events));
    // The first callback takes a copy; the list itself goes on to be enriched.
    co_await events(shown);
    std::vector<CalendarEventDto> enriched;
    if (read.linksFailure) {
      logger_.severe("Error enriching events with actions: " + describe(read.linksFailure));
      enriched = std::move(shown);
    } else {
      enriched = co_await enrichWithLinks(std::move(shown), std::move(read.links));
    }
    co_await enrichedEvents(std::move(enriched));
  } catch (...) {
    logger_.severe("Error retrieving events for view: " + describe(std::current_exception()));
    throw;
  }
}

Future<persistence::CalendarEvent> CalendarServicePrivate::createEvent(core::Color color,
                                                                       std::optional<std::string> description,
                                                                       DateTime endTime, std::string name,
                                                                       DateTime startTime) {
  std::string title = limitTitle(name);
  checkEventInput(title, color, startTime, endTime);
  return deps_.repository->createEvent(color, endTime, title, startTime, std::move(description));
}

Future<void> CalendarServicePrivate::requireMayChange(Tsid eventId) {
  auto row = co_await deps_.repository->getEventById(eventId);
  // A missing event fails at the write, with the access object's message.
  if (!row) co_return;
  if (row->ownerId == deps_.currentUserId()) co_return;
  auto coordinate = co_await getEventCoordinateId(eventId);
  if (coordinate && deps_.effectivePermissions) {
    std::vector<Tsid> asked{*coordinate};
    auto granted = co_await deps_.effectivePermissions(asked);
    auto g = granted.find(*coordinate);
    if (g != granted.end() && g->second.count(ArtifactPermissionType::edit)) co_return;
  }
  throw CalendarAccessDeniedException();
}

Future<persistence::CalendarEvent> CalendarServicePrivate::updateEvent(core::Color color,
                                                                       std::optional<std::string> description,
                                                                       DateTime endTime, Tsid id, std::string name,
                                                                       DateTime startTime) {
  std::string title = limitTitle(name);
  checkEventInput(title, color, startTime, endTime);
  co_await requireMayChange(id);
  co_return co_await deps_.repository->updateEvent(color, std::move(description), endTime, id, title, startTime);
}

EventFields EventFields::of(const CalendarEventDto& event) {
  return EventFields{event.name, event.colorRgb, event.startTime, event.endTime, event.description};
}

MergedEventEdit mergeEventEdit(const EventFields& base, const EventFields& mine, const EventFields& stored) {
  MergedEventEdit out{stored, false};
  auto take = [&out](const auto& from, const auto& edited, const auto& now, auto& into, auto same) {
    if (same(edited, from)) return;                       // not changed on the form: the stored value stands
    if (!same(now, from) && !same(now, edited)) {         // changed elsewhere too, to something else
      out.otherChangeKept = true;
      return;
    }
    into = edited;
  };
  auto equal = [](const auto& a, const auto& b) { return a == b; };
  // No description and an empty one read the same on the form.
  auto sameText = [](const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.value_or("") == b.value_or("");
  };
  take(base.name, mine.name, stored.name, out.fields.name, equal);
  take(base.color, mine.color, stored.color, out.fields.color, equal);
  take(base.startTime, mine.startTime, stored.startTime, out.fields.startTime, equal);
  take(base.endTime, mine.endTime, stored.endTime, out.fields.endTime, equal);
  take(base.description, mine.description, stored.description, out.fields.description, sameText);
  return out;
}

Future<CalendarServicePrivate::EventUpdate> CalendarServicePrivate::updateEventFrom(EventFields base, Tsid id,
                                                                                   EventFields mine) {
  auto self = shared_from_this();
  auto reading = deps_.repository->getEventById(id);
  auto stored = co_await reading;
  if (!stored) {
    auto writing = updateEvent(mine.color, mine.description, mine.endTime, id, mine.name, mine.startTime);
    co_return EventUpdate{co_await writing, false};
  }
  const EventFields now = EventFields::of(CalendarEventDto::fromCalendarEvent(Tsid(0), *stored));
  MergedEventEdit merged = mergeEventEdit(base, mine, now);
  if (merged.otherChangeKept) {
    logger_.warning("The form of event " + id.toDecimal() +
                    " was saved against a version another device had changed: that device's change is kept");
  }
  if (merged.fields == now) {
    // Nothing of the form's is left to write; the right to change the event is still asked.
    auto asking = requireMayChange(id);
    co_await asking;
    co_return EventUpdate{std::move(*stored), merged.otherChangeKept};
  }
  const EventFields& f = merged.fields;
  auto writing = updateEvent(f.color, f.description, f.endTime, id, f.name, f.startTime);
  co_return EventUpdate{co_await writing, merged.otherChangeKept};
}

Future<void> CalendarServicePrivate::deleteEvent(Tsid id) {
  co_await requireMayChange(id);
  co_await deps_.repository->deleteEvent(id);
}

// ---- actions of other modules --------------------------------------------------------------------------------

Future<std::optional<Tsid>> CalendarServicePrivate::getSystemCalendarCoordinateId() {
  try {
    auto calendar = co_await deps_.repository->getSystemCalendarId();
    if (!calendar) co_return std::nullopt;
    persistence::ArtifactCoordinateIdentity identity{*calendar, kSystemCalendarArtifactType, kModuleName};
    auto coordinate = co_await deps_.references->getArtifactCoordinate(identity);
    if (!coordinate) co_return std::nullopt;
    co_return coordinate->id;
  } catch (...) {
    logger_.severe("Error retrieving system calendar coordinate ID: " + describe(std::current_exception()));
  }
  co_return std::nullopt;
}

Future<std::optional<core::ActionModel>> CalendarServicePrivate::actionFromReference(
    std::optional<std::string> actionIdentifier, ArtifactReferenceDto reference) {
  std::vector<Tsid> destinations{reference.destinationArtifactCoordinateId};
  auto actions = co_await deps_.references->getActionsForArtifactCoordinatesIds(destinations, actionIdentifier);
  co_return firstAction(actions, reference.destinationArtifactCoordinateId, core::ArtifactActionType::global);
}

Future<std::vector<SystemCalendarToActionDto>> CalendarServicePrivate::getSystemCalendarActions() {
  std::vector<SystemCalendarToActionDto> out;
  try {
    auto rows = co_await deps_.repository->getAllSystemCalendarToActions();
    if (rows.empty()) co_return out;
    auto coordinate = co_await getSystemCalendarCoordinateId();
    if (!coordinate) {
      logger_.warning("System calendar coordinate ID not found");
      co_return out;
    }
    std::vector<Tsid> referenceIds;
    for (const auto& r : rows) referenceIds.push_back(r.artifactReferenceId);
    auto references = byId(co_await deps_.references->getReferences(distinct(referenceIds)));
    auto actions = co_await groupedActionLookup(deps_.references, rows, references);
    std::map<Tsid, core::ActionModel> byReference;
    for (const auto& [id, reference] : references) {
      auto artifact = actions.artifacts.find(reference.destinationArtifactCoordinateId);
      if (artifact == actions.artifacts.end()) continue;
      auto global = artifact->second.find(core::ArtifactActionType::global);
      if (global == artifact->second.end() || global->second.empty()) continue;
      byReference.emplace(id, global->second.front());
    }
    for (const auto& r : rows) {
      auto action = byReference.find(r.artifactReferenceId);
      if (action == byReference.end()) continue;
      out.push_back(SystemCalendarToActionDto::fromSystemCalendarToAction(action->second, *coordinate, r));
    }
  } catch (...) {
    logger_.severe("Error retrieving system calendar actions: " + describe(std::current_exception()));
    out.clear();
  }
  co_return out;
}

Future<std::optional<SystemCalendarToActionDto>> CalendarServicePrivate::createSystemCalendarToAction(
    std::string actionIdentifier, core::Color color, Tsid artifactCoordinateId) {
  auto coordinate = co_await getSystemCalendarCoordinateId();
  if (!coordinate) co_return std::nullopt;
  auto self = shared_from_this();
  Tsid systemCoordinate = *coordinate;
  std::function<Future<SystemCalendarToActionDto>()> body =
      [self, actionIdentifier, color, artifactCoordinateId, systemCoordinate]() -> Future<SystemCalendarToActionDto> {
    auto reference = co_await self->deps_.references->createReference(artifactCoordinateId, systemCoordinate);
    auto row = co_await self->deps_.repository->createSystemCalendarToAction(actionIdentifier, reference.id, color);
    auto action = co_await self->actionFromReference(actionIdentifier, reference);
    // Undone: a link that leads to no action would stay stored and never be offered.
    if (!action) throw NoActionFound();
    co_return SystemCalendarToActionDto::fromSystemCalendarToAction(*action, systemCoordinate, row);
  };
  try {
    co_return co_await deps_.repository->inTransaction<SystemCalendarToActionDto>(body);
  } catch (const NoActionFound&) {
    logger_.warning("No action \"" + actionIdentifier + "\" on " + artifactCoordinateId.toDecimal() +
                    ": nothing linked to the calendar");
  }
  co_return std::nullopt;
}

Future<std::optional<SystemCalendarToActionDto>> CalendarServicePrivate::updateSystemCalendarActionColor(
    Tsid id, core::Color color) {
  try {
    auto row = co_await deps_.repository->updateSystemCalendarToActionMetadata(id, color);
    if (!row) co_return std::nullopt;
    auto coordinate = co_await getSystemCalendarCoordinateId();
    if (!coordinate) co_return std::nullopt;
    auto reference = co_await deps_.references->getArtifactReferenceById(row->artifactReferenceId);
    if (!reference) co_return std::nullopt;
    auto action = co_await actionFromReference(row->actionIdentifier, *reference);
    if (!action) co_return std::nullopt;
    co_return SystemCalendarToActionDto::fromSystemCalendarToAction(*action, *coordinate, *row);
  } catch (...) {
    logger_.severe("Error updating system calendar action color: " + describe(std::current_exception()));
  }
  co_return std::nullopt;
}

namespace {
struct KeptRows {
  std::vector<persistence::SystemCalendarToAction> rows;
  std::vector<ArtifactReferenceDto> references;
  std::optional<Tsid> systemCoordinate;
};

Future<KeptRows> rowsOfArtifact(CalendarServicePrivate* self, std::string actionIdentifier, Tsid artifactCoordinateId) {
  KeptRows kept;
  const auto& deps = self->dependencies();
  auto rows = co_await deps.repository->getSystemCalendarToActionsByActionIdentifier(actionIdentifier);
  if (rows.empty()) co_return kept;
  kept.systemCoordinate = co_await self->getSystemCalendarCoordinateId();
  if (!kept.systemCoordinate) co_return kept;
  std::vector<Tsid> ids;
  for (const auto& r : rows) ids.push_back(r.artifactReferenceId);
  auto references = byId(co_await deps.references->getReferences(distinct(ids)));
  for (const auto& r : rows) {
    auto ref = references.find(r.artifactReferenceId);
    if (ref == references.end() || ref->second.destinationArtifactCoordinateId != artifactCoordinateId) continue;
    kept.rows.push_back(r);
    kept.references.push_back(ref->second);
  }
  co_return kept;
}
}  // namespace

Future<std::vector<SystemCalendarToActionDto>> CalendarServicePrivate::getCalendarActionsByArtifactAndIdentifier(
    Tsid artifactCoordinateId, std::string actionIdentifier) {
  std::vector<SystemCalendarToActionDto> out;
  auto kept = co_await rowsOfArtifact(this, actionIdentifier, artifactCoordinateId);
  if (kept.rows.empty() || !kept.systemCoordinate) co_return out;
  std::vector<Tsid> destinations{artifactCoordinateId};
  auto actions = co_await deps_.references->getActionsForArtifactCoordinatesIds(destinations, actionIdentifier);
  auto action = firstAction(actions, artifactCoordinateId, core::ArtifactActionType::global);
  if (!action) co_return out;
  for (const auto& r : kept.rows) {
    out.push_back(SystemCalendarToActionDto::fromSystemCalendarToAction(*action, *kept.systemCoordinate, r));
  }
  co_return out;
}

Future<bool> CalendarServicePrivate::hasSystemCalendarToActionsForExternalCoordinate(std::string actionIdentifier,
                                                                                    Tsid artifactCoordinateId) {
  auto kept = co_await rowsOfArtifact(this, actionIdentifier, artifactCoordinateId);
  co_return !kept.rows.empty();
}

Future<void> CalendarServicePrivate::deleteAllSysCalendarToActionsByExtModuleArtCoordIdAndActionIdentifier(
    Tsid artifactCoordinateId, std::string actionIdentifier) {
  auto values = co_await getCalendarActionsByArtifactAndIdentifier(artifactCoordinateId, actionIdentifier);
  if (values.empty()) co_return;
  auto self = shared_from_this();
  std::function<Future<void>()> body = [self, values]() -> Future<void> {
    for (const auto& v : values) {
      co_await self->deps_.repository->deleteSystemCalendarToAction(v.id);
      co_await self->deps_.references->deleteReferenceById(v.artifactReferenceId);
    }
  };
  co_await deps_.repository->inTransaction<void>(body);
}

Future<CalendarEventDto> CalendarServicePrivate::onCreateRelatedArtifactForSystemCalendar(
    core::MetadataMap metadata, Tsid createdArtifactCoordinateId) {
  auto record = CreateRelatedArtifactForSystemCalendarMetadata::fromMetadata(metadata);
  auto texts = this->texts();
  auto row = co_await deps_.repository->getSystemCalendarToActionById(record.systemCalendarToActionId);
  if (!row) {
    logger_.warning("System calendar to action not found: " + record.systemCalendarToActionId.toDecimal());
    throw core::ActionException(texts->errorCreatingCalendarEvent());
  }
  auto reference = co_await deps_.references->getArtifactReferenceById(row->artifactReferenceId);
  std::optional<core::ActionModel> action;
  if (reference) action = co_await actionFromReference(std::nullopt, *reference);
  if (!action) {
    logger_.warning("Action not found for identifier: " + row->actionIdentifier);
    throw core::ActionException(texts->errorCreatingCalendarEvent());
  }
  auto day = localFieldsOf(record.date);
  auto at = defaultStartOf(record.timeOfDay);
  DateTime start = localDateTime(day.year, day.month, day.day, at.hour, at.minute);
  DateTime end = start + std::chrono::hours(1);
  core::Color color = toCoreColor(row->metadata.color);
  std::string name = limitTitle(action->getName(locale()));
  if (name.empty()) name = row->actionIdentifier;
  checkEventInput(name, color.alpha() == 0xFF ? color : color.withAlpha(0xFF), start, end);
  auto self = shared_from_this();
  std::function<Future<CalendarEventDto>()> body = [self, color, end, name, start, createdArtifactCoordinateId,
                                                    texts]() -> Future<CalendarEventDto> {
    auto event = co_await self->deps_.repository->createEvent(color, end, name, start, std::nullopt);
    if (self->afterEventInsertForTesting) self->afterEventInsertForTesting();
    auto coordinate = co_await self->getEventCoordinateId(event.id);
    if (!coordinate) {
      self->logger_.warning("Event artifact coordinate not found for event: " + event.id.toDecimal());
      throw core::ActionException(texts->errorCreatingCalendarEvent());
    }
    auto reference = co_await self->deps_.references->createReference(createdArtifactCoordinateId, *coordinate);
    co_await self->deps_.repository->createEventToAction(reference.id, event.id);
    co_return CalendarEventDto::fromCalendarEvent(*coordinate, event);
  };
  auto created = co_await deps_.repository->inTransaction<CalendarEventDto>(body);
  deps_.repository->announce("calendar__calendar_events", created.id);
  co_return created;
}

Future<std::vector<CalendarEventDto>> CalendarServicePrivate::enrichEventsWithActions(
    std::vector<CalendarEventDto> events) {
  if (events.empty()) co_return events;
  std::vector<LinkedAction> linked;
  try {
    std::vector<Tsid> ids;
    ids.reserve(events.size());
    for (const auto& e : events) ids.push_back(e.id);
    linked = co_await deps_.repository->getLinkedActionsByEventIds(std::move(ids));
  } catch (...) {
    logger_.severe("Error enriching events with actions: " + describe(std::current_exception()));
    co_return events;
  }
  co_return co_await enrichWithLinks(std::move(events), std::move(linked));
}

// The links read with a range may name events the user does not see: those lead nowhere.
Future<std::vector<CalendarEventDto>> CalendarServicePrivate::enrichWithLinks(std::vector<CalendarEventDto> events,
                                                                              std::vector<LinkedAction> linked) {
  if (events.empty()) co_return events;
  try {
    {
      std::vector<std::int64_t> shown;
      shown.reserve(events.size());
      for (const auto& e : events) shown.push_back(e.id.toLong());
      std::sort(shown.begin(), shown.end());
      std::erase_if(linked, [&shown](const LinkedAction& l) {
        return !std::binary_search(shown.begin(), shown.end(), l.link.calendarEventId.toLong());
      });
    }
    if (linked.empty()) co_return events;
    auto links = std::make_shared<LinkedDestinations>();
    links->reserve(linked.size());
    // The destinations' coordinates came with the links: by id, as the references' own read orders them.
    auto coordinates = std::make_shared<std::map<Tsid, persistence::ArtifactCoordinateDto>>();
    for (const auto& l : linked) {
      links->emplace_back(l.link.actionIdentifier, l.destination);
      if (l.destinationCoordinate) coordinates->emplace(l.destination, *l.destinationCoordinate);
    }
    std::vector<persistence::ArtifactCoordinateDto> all;
    all.reserve(coordinates->size());
    for (const auto& [id, c] : *coordinates) all.push_back(c);
    AskActions ask = [refs = deps_.references, coordinates](const std::vector<Tsid>& destinations,
                                                             const std::string& identifier) {
      std::vector<Tsid> ordered = destinations;
      std::sort(ordered.begin(), ordered.end());
      std::vector<persistence::ArtifactCoordinateDto> some;
      some.reserve(ordered.size());
      for (Tsid d : ordered) {
        if (auto c = coordinates->find(d); c != coordinates->end()) some.push_back(c->second);
      }
      return refs->getActionsForArtifactCoordinates(std::move(some), identifier);
    };
    // Both are asked before either answer is awaited.
    auto askingMetadata = deps_.references->getArtifactMetadataOfCoordinates(std::move(all));
    auto askingActions = actionsOfDestinations(std::move(ask), std::move(links));
    std::exception_ptr failed;
    core::ArtifactMetadataById metadata;
    ArtifactsAndModulesActions actions;
    try {
      metadata = co_await std::move(askingMetadata);
    } catch (...) {
      failed = std::current_exception();
    }
    try {
      actions = co_await std::move(askingActions);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
    if (failed) std::rethrow_exception(failed);
    // The links still to come per destination: the last one takes its action and metadata over, copied otherwise.
    std::unordered_map<std::int64_t, std::size_t> uses;
    for (const auto& l : linked) ++uses[l.destination.toLong()];
    std::unordered_map<std::int64_t, EventAction> firstOfEvent;
    firstOfEvent.reserve(linked.size());
    for (const auto& l : linked) {
      const auto& r = l.link;
      Tsid destination = l.destination;
      bool last = --uses[destination.toLong()] == 0;
      if (firstOfEvent.count(r.calendarEventId.toLong())) continue;
      auto meta = metadata.find(destination);
      if (meta == metadata.end()) continue;
      auto artifact = actions.artifacts.find(destination);
      if (artifact == actions.artifacts.end()) continue;
      auto primary = artifact->second.find(core::ArtifactActionType::primaryAction);
      if (primary == artifact->second.end() || primary->second.empty()) continue;
      auto& action = primary->second.front();
      firstOfEvent.emplace(r.calendarEventId.toLong(),
                           CalendarEventToActionDto{r.id, r.calendarEventId, r.actionIdentifier, r.artifactReferenceId,
                                                    r.creationDate, last ? std::move(action) : action,
                                                    last ? std::move(meta->second) : meta->second});
    }
    for (auto& e : events) {
      auto found = firstOfEvent.find(e.id.toLong());
      if (found != firstOfEvent.end()) e.action = std::move(found->second);
    }
  } catch (...) {
    logger_.severe("Error enriching events with actions: " + describe(std::current_exception()));
  }
  co_return events;
}

// ---- changes from elsewhere ----------------------------------------------------------------------------------

void CalendarServicePrivate::initSynchronizationEventListeners() {
  if (!listeners_.empty() || !deps_.broker) return;
  std::weak_ptr<platform::async::StreamController<int>> weak = changes_;
  auto onUpdate = [weak] {
    if (auto c = weak.lock()) c->add(1);
  };
  persistence::data_sources::SynchronizationEventListenerOptions options;
  options.onDatabaseUpdateEvent = onUpdate;
  listeners_.push_back(std::make_unique<persistence::data_sources::SynchronizationEventListener>(
      deps_.broker, [onUpdate](const persistence::TableUpdateEventData&) { onUpdate(); },
      std::set<persistence::SchemaEntity>{persistence::SchemaEntity::calendarEvents,
                                          persistence::SchemaEntity::calendarEventToActions,
                                          persistence::SchemaEntity::systemCalendars,
                                          persistence::SchemaEntity::systemCalendarToActions},
      kModuleName, "calendar__weekly_view__changes", options));
}

void CalendarServicePrivate::closeSynchronizationEventListeners() {
  auto listeners = std::move(listeners_);
  listeners_.clear();
  for (auto& l : listeners) l->cancel();
}

// ---- location --------------------------------------------------------------------------------------------------

Future<void> CalendarLocationThatSupportsActionsForRelatedArtifacts::onCreateRelatedArtifact(
    std::optional<core::MetadataMap> metadata, std::string, Tsid createdArtifactCoordinateId, std::optional<Tsid>) {
  if (!metadata) throw std::runtime_error("Metadata is required for this action");
  co_await service_->onCreateRelatedArtifactForSystemCalendar(*metadata, createdArtifactCoordinateId);
}

Future<void> CalendarLocationThatSupportsActionsForRelatedArtifacts::removeAllRelatedArtifactsForArtifactCoordinateId(
    Tsid artifactCoordinateId, std::string actionIdentifier) {
  return service_->deleteAllSysCalendarToActionsByExtModuleArtCoordIdAndActionIdentifier(artifactCoordinateId,
                                                                                          std::move(actionIdentifier));
}

Future<bool> CalendarLocationThatSupportsActionsForRelatedArtifacts::hasRelatedArtifactsForArtifactCoordinateId(
    Tsid artifactCoordinateId, std::string actionIdentifier) {
  return service_->hasSystemCalendarToActionsForExternalCoordinate(std::move(actionIdentifier), artifactCoordinateId);
}

}  // namespace veltra::calendar
