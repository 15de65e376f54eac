#pragma once
// The calendar's store access (repository), its private service (events, actions of other modules, the event
// actions they leave behind), its public service and its location for artifacts created from a time slot.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/calendar/calendar_localizations.h"
#include "veltra/calendar/models.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/models/permissions/permission_types.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {
class EventBroker;
}
namespace veltra::persistence::data_sources {
class SynchronizationEventListener;
}

namespace veltra::calendar {

using platform::async::Future;

// An event's link to an action with the destination of the link's reference and that destination's coordinate,
// when there is one.
struct LinkedAction {
  persistence::CalendarEventToAction link;
  Tsid destination;
  std::optional<persistence::ArtifactCoordinateDto> destinationCoordinate;
};

// A range's events with their links, read in one job. A failed read of the links is kept for the enrichment, so
// the events are still shown, without actions.
struct EventsWithLinks {
  std::vector<CalendarEventDto> events;
  std::vector<LinkedAction> links;
  std::exception_ptr linksFailure;
};

// The module's only access to its tables; every write runs in one transaction of the executor and is announced
// on the broker (when given) as a table update.
class CalendarRepository : public persistence::BaseRepository {
 public:
  CalendarRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                     std::shared_ptr<persistence::IdGenerator> ids, platform::locator::Locator* mainLocator,
                     std::function<Tsid()> currentUserId, std::shared_ptr<core::EventBroker> broker = nullptr);

  Tsid currentOwnerId() const { return currentUserId_(); }

  Future<std::vector<persistence::CalendarEvent>> getEventsByDateRange(DateTime start, DateTime end);
  // The same events with their artifact coordinates, read together; an event without a coordinate is left out.
  Future<std::vector<CalendarEventDto>> getEventsWithCoordinatesByDateRange(DateTime start, DateTime end);
  // Those events and their links as getLinkedActionsByEventIds gives them, read in one job.
  Future<EventsWithLinks> getEventsWithLinksByDateRange(DateTime start, DateTime end);
  Future<std::optional<persistence::CalendarEvent>> getEventById(Tsid id);
  // The row and the event's artifact coordinate with the owner's permissions, in one transaction.
  Future<persistence::CalendarEvent> createEvent(core::Color color, DateTime endTime, std::string name,
                                                 DateTime startTime, std::optional<std::string> description);
  // A description of none keeps the stored one.
  Future<persistence::CalendarEvent> updateEvent(core::Color color, std::optional<std::string> description,
                                                 DateTime endTime, Tsid id, std::string name, DateTime startTime);
  // Refused with ArtifactHasReferencesException while a live artifact references the event.
  Future<persistence::CalendarEvent> deleteEvent(Tsid id);

  Future<std::optional<Tsid>> getSystemCalendarId();
  Future<std::vector<persistence::SystemCalendarToAction>> getAllSystemCalendarToActions();
  Future<std::vector<persistence::SystemCalendarToAction>> getSystemCalendarToActionsByActionIdentifier(
      std::string actionIdentifier);
  Future<std::optional<persistence::SystemCalendarToAction>> getSystemCalendarToActionById(Tsid id);
  Future<persistence::SystemCalendarToAction> createSystemCalendarToAction(std::string actionIdentifier,
                                                                          Tsid referenceId, core::Color color);
  Future<std::optional<persistence::SystemCalendarToAction>> updateSystemCalendarToActionMetadata(Tsid id,
                                                                                                 core::Color color);
  Future<void> deleteSystemCalendarToAction(Tsid id);

  Future<std::vector<persistence::CalendarEventToAction>> getEventToActionsByEventId(Tsid eventId);
  // Of all the events at once, in one statement per few hundred events.
  Future<std::vector<persistence::CalendarEventToAction>> getEventToActionsByEventIds(std::vector<Tsid> eventIds);
  // The same with each link's reference read beside it; links whose reference is gone are left out.
  Future<std::vector<LinkedAction>> getLinkedActionsByEventIds(std::vector<Tsid> eventIds);
  Future<persistence::CalendarEventToAction> createEventToAction(Tsid referenceId, Tsid eventId);

  template <class R>
  Future<R> inTransaction(std::function<Future<R>()> body) {
    return transaction<R>(std::move(body));
  }
  // Announces a change of one of the module's tables.
  void announce(const char* table, Tsid id) const;

 private:
  std::shared_ptr<persistence::IdGenerator> ids_;
  std::function<Tsid()> currentUserId_;
  std::shared_ptr<core::EventBroker> broker_;
};

// An event's fields as its form shows them.
struct EventFields {
  std::string name;
  core::Color color;
  DateTime startTime;
  DateTime endTime;
  std::optional<std::string> description;

  static EventFields of(const CalendarEventDto& event);
  friend bool operator==(const EventFields&, const EventFields&) = default;
};

// A form's fields written over what is stored now. A field the form changed since it opened (`base`) takes the
// form's value, unless the stored one changed meanwhile too, to another value: that one stays, the form's edit of it
// lost (otherChangeKept). A field the form left as it found it takes the stored value.
struct MergedEventEdit {
  EventFields fields;
  bool otherChangeKept = false;
};
MergedEventEdit mergeEventEdit(const EventFields& base, const EventFields& mine, const EventFields& stored);

// Events of a view's range, first without and then with their actions.
using EventsCallback = std::function<Future<void>(std::vector<CalendarEventDto>)>;

class CalendarServicePrivate : public std::enable_shared_from_this<CalendarServicePrivate> {
 public:
  using Granted = std::map<Tsid, std::set<persistence::ArtifactPermissionType>>;
  struct Dependencies {
    std::shared_ptr<CalendarRepository> repository;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::shared_ptr<core::EventBroker> broker;
    // The signed-in user's id; throws when nobody is signed in.
    std::function<Tsid()> currentUserId;
    // The application's configured locale, or none.
    std::function<std::optional<core::Locale>()> configuredLocale;
    // What the signed-in user may do on each coordinate; without it only the owner's events are visible.
    std::function<Future<Granted>(std::vector<Tsid>)> effectivePermissions;
  };
  explicit CalendarServicePrivate(Dependencies dependencies);
  virtual ~CalendarServicePrivate();

  // The window's one private service, made on first use from the main locator.
  static std::shared_ptr<CalendarServicePrivate> instance(platform::locator::Locator& mainLocator);

  // Events.
  Future<void> getEventsForView(DateTime date, EventsCallback events, EventsCallback enrichedEvents,
                                CalendarViewType viewType);
  // The title trimmed and cut to 100 characters; refused (InvalidCalendarInputException) without a title, with a
  // colour that is not opaque, an end before the start or a moment outside the years 1 to 9999.
  Future<persistence::CalendarEvent> createEvent(core::Color color, std::optional<std::string> description,
                                                 DateTime endTime, std::string name, DateTime startTime);
  // Refused (CalendarAccessDeniedException) unless the user owns the event or may edit it.
  Future<persistence::CalendarEvent> updateEvent(core::Color color, std::optional<std::string> description,
                                                 DateTime endTime, Tsid id, std::string name, DateTime startTime);
  // The form's edit of an event it showed as `base`, merged over the stored event (mergeEventEdit); nothing is
  // written when the merge leaves the stored event as it is.
  struct EventUpdate {
    persistence::CalendarEvent row;
    bool otherChangeKept = false;
  };
  Future<EventUpdate> updateEventFrom(EventFields base, Tsid id, EventFields mine);
  Future<void> deleteEvent(Tsid id);

  // References.
  Future<std::map<Tsid, Tsid>> getEventsArtifactsCoordinatesByArtifactsIds(std::vector<Tsid> eventIds);
  Future<std::optional<Tsid>> getEventCoordinateId(Tsid eventId);

  // Actions of other modules.
  Future<std::vector<SystemCalendarToActionDto>> getSystemCalendarActions();
  Future<std::optional<SystemCalendarToActionDto>> createSystemCalendarToAction(std::string actionIdentifier,
                                                                               core::Color color,
                                                                               Tsid artifactCoordinateId);
  Future<std::optional<SystemCalendarToActionDto>> updateSystemCalendarActionColor(Tsid id, core::Color color);
  Future<std::vector<SystemCalendarToActionDto>> getCalendarActionsByArtifactAndIdentifier(Tsid artifactCoordinateId,
                                                                                          std::string actionIdentifier);
  Future<bool> hasSystemCalendarToActionsForExternalCoordinate(std::string actionIdentifier,
                                                               Tsid artifactCoordinateId);
  Future<void> deleteAllSysCalendarToActionsByExtModuleArtCoordIdAndActionIdentifier(Tsid artifactCoordinateId,
                                                                                    std::string actionIdentifier);
  // Creates the event, its reference to the created artifact and its event action in one transaction.
  Future<CalendarEventDto> onCreateRelatedArtifactForSystemCalendar(core::MetadataMap metadata,
                                                                   Tsid createdArtifactCoordinateId);
  // Each event given its linked artifact's primary action, where it has one; never fails.
  Future<std::vector<CalendarEventDto>> enrichEventsWithActions(std::vector<CalendarEventDto> events);
  Future<std::optional<Tsid>> getSystemCalendarCoordinateId();

  // Changes of the module's tables (another window, another device): one listener set at a time.
  void initSynchronizationEventListeners();
  void closeSynchronizationEventListeners();
  platform::async::Stream<int> eventsChanged() const { return changes_->stream(); }

  const Dependencies& dependencies() const { return deps_; }
  core::Locale locale() const;
  std::shared_ptr<const CalendarLocalizations> texts() const { return lookupCalendarLocalizations(locale()); }

  // Seen by tests: a failure thrown inside the creation's transaction after the event's insert.
  std::function<void()> afterEventInsertForTesting;

 private:
  Future<std::optional<core::ActionModel>> actionFromReference(std::optional<std::string> actionIdentifier,
                                                              artifacts_references::ArtifactReferenceDto reference);
  Future<void> requireMayChange(Tsid eventId);
  Future<std::vector<CalendarEventDto>> visibleOnly(std::vector<CalendarEventDto> events);
  Future<std::vector<CalendarEventDto>> enrichWithLinks(std::vector<CalendarEventDto> events,
                                                        std::vector<LinkedAction> linked);

  Dependencies deps_;
  platform::logging::Logger logger_{"CalendarServicePrivate"};
  std::vector<std::unique_ptr<persistence::data_sources::SynchronizationEventListener>> listeners_;
  std::shared_ptr<platform::async::StreamController<int>> changes_;
};

class CalendarService : public core::BaseService {
 public:
  static constexpr const char* serviceName = "service-calendar";
};

class CalendarServicePublic final : public CalendarService {
 public:
  explicit CalendarServicePublic(std::shared_ptr<CalendarServicePrivate> inner) : inner_(std::move(inner)) {}
  std::string moduleName() const override { return kModuleName; }
  std::string getModuleShortName(const core::Locale& locale) const override {
    return lookupCalendarLocalizations(locale)->calendar();
  }
  const std::shared_ptr<CalendarServicePrivate>& privateService() const { return inner_; }

 private:
  std::shared_ptr<CalendarServicePrivate> inner_;
};

// Called back by another module once it has created an artifact from one of the calendar's time slots.
class CalendarLocationThatSupportsActionsForRelatedArtifacts final
    : public core::LocationThatSupportsActionsForRelatedArtifacts {
 public:
  explicit CalendarLocationThatSupportsActionsForRelatedArtifacts(std::shared_ptr<CalendarServicePrivate> service)
      : service_(std::move(service)) {}
  std::string getLocatorInstanceName() const override { return core::kCalendarRelatedArtifactsLocation; }
  std::string label(const core::Locale& locale) const { return lookupCalendarLocalizations(locale)->calendar(); }
  // Fails with "Metadata is required for this action" without metadata.
  Future<void> onCreateRelatedArtifact(std::optional<core::MetadataMap> metadata, std::string actionIdentifier,
                                       Tsid createdArtifactCoordinateId,
                                       std::optional<Tsid> triggerCoordinateId) override;
  Future<void> removeAllRelatedArtifactsForArtifactCoordinateId(Tsid artifactCoordinateId,
                                                                std::string actionIdentifier);
  Future<bool> hasRelatedArtifactsForArtifactCoordinateId(Tsid artifactCoordinateId, std::string actionIdentifier);

 private:
  std::shared_ptr<CalendarServicePrivate> service_;
};

inline constexpr const char* kCalendarRoutePath = "/calendar";
inline constexpr const char* kCalendarRouteName = "calendar-calendar";
inline constexpr const char* kCalendarRailEntryId = "calendar";
inline constexpr std::int64_t kCalendarRailEntryOrder = 13;

// Routes, texts, the services under "service-calendar", the rail entry and the location.
void registerPackage(platform::locator::Locator& mainLocator);

}  // namespace veltra::calendar
