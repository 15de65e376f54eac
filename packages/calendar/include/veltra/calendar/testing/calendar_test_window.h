#pragma once
// For tests of the calendar: the tags test window (one encrypted file with the whole schema, references, owner
// permissions) with the users module's access check, a stand-in "documents" module whose templates can be linked to
// the system calendar and whose action, run from a slot, makes a document and calls the calendar back, and the
// calendar's private service of the host window.

#include <cstdlib>
#include <ctime>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/calendar/calendar_service.h"
#include "veltra/persistence/database/daos/calendar/calendar_dao.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::calendar::testing {

// Documents made from templates: a template's "open" action, run from a calendar slot, makes a document and tells
// the place that asked (the calendar's location) about it; a document's "open" action is its primary one.
class Documents final : public tags::testing::StandInDocuments {
 public:
  // `names` holds templates and documents.
  Documents() : StandInDocuments(core::IconData{0xE873, core::kOutlinedSymbolsFont, std::nullopt}) {}
  std::vector<Tsid> opened;
  std::vector<core::MetadataMap> runs;
  std::vector<Tsid> asked;  // every coordinate whose actions were asked for
  std::function<Future<Tsid>(std::string)> makeDocument;  // the new document's coordinate
  std::shared_ptr<CalendarLocationThatSupportsActionsForRelatedArtifacts> location;
  std::optional<std::string> failWith;  // the action fails with this message

  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string> actionId,
                                                     std::vector<Tsid> coordinateIds) override {
    core::ArtifactsActions out;
    asked.insert(asked.end(), coordinateIds.begin(), coordinateIds.end());
    for (Tsid id : coordinateIds) {
      if (!names.count(id) || (actionId && *actionId != "open")) continue;
      std::string name = names.at(id);
      core::ActionModel open(
          core::IconData{0xE873, core::kOutlinedSymbolsFont, std::nullopt},
          core::IconData{0xE873, core::kOutlinedSymbolsFont, std::nullopt}, core::ArtifactActionType::global, "open",
          [name](const core::Locale& l) { return (l.languageCode == "pt" ? "Abrir " : "Open ") + name; },
          [this](Tsid coordinate, std::optional<std::string> shownName, core::ViewContext*, std::optional<Tsid> trigger,
                 std::optional<core::MetadataMap> metadata) {
            return run(coordinate, shownName.value_or(""), trigger, metadata);
          },
          id);
      out[id][core::ArtifactActionType::global].push_back(open);
      auto primary = open;
      primary.actionType = core::ArtifactActionType::primaryAction;
      out[id][core::ArtifactActionType::primaryAction].push_back(primary);
    }
    return Future<core::ArtifactsActions>::value(out);
  }
  std::vector<std::string> handledArtifactTypes() const override { return {"document", "template"}; }

 private:
  Future<void> run(Tsid coordinate, std::string shownName, std::optional<Tsid> trigger,
                   std::optional<core::MetadataMap> metadata) {
    opened.push_back(coordinate);
    if (metadata) runs.push_back(*metadata);
    if (failWith) throw core::ActionException(*failWith);
    // Run from a calendar slot: a new document, and the calendar told about it.
    if (trigger && metadata && makeDocument && location) {
      Tsid document = co_await makeDocument(shownName + " document");
      co_await location->onCreateRelatedArtifact(metadata, "open", document, trigger);
    }
  }
};

inline Future<Tsid> makeDocumentIn(std::shared_ptr<artifacts_references::ReferencesService> refs, Documents* docs,
                                   std::int64_t id, std::string name) {
  auto coordinate = co_await refs->createArtifactCoordinate(Tsid(id), "documents", "document", "/", false);
  docs->names[coordinate.id] = name;
  co_return coordinate.id;
}

class CalendarTestWindow : public tags::testing::TagsTestWindow {
 protected:
  CalendarTestWindow() {
    setenv("TZ", "Europe/Lisbon", 1);
    tzset();
    locator.registerSingleton<core::BaseServiceWithArtifacts>(documents, "service-documents");
    locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(
        documents, core::ServiceWithActionsAvailableForExternalModules::getInstanceNameForModuleName("documents"));
    // By value: the closing window's last database answers still reach the service after this fixture's members go.
    Tsid signedIn = user;
    calendarRepository =
        std::make_shared<CalendarRepository>(host.logged, ids, &locator, [signedIn] { return signedIn; }, host.broker);
    authentication_controller::AuthenticationManagementServicePrivate::Dependencies access;
    access.executor = host.logged;
    access.userProfile = [signedIn] {
      return Future<std::optional<authentication_controller::UserProfile>>::value(
          authentication_controller::UserProfile{signedIn, "First", "Last", "user@club.test", std::nullopt, std::nullopt});
    };
    access.identitySubject = [signedIn] { return std::optional<std::string>("subject-" + signedIn.toDecimal()); };
    access.isAdministrator = [] { return false; };
    management = std::make_shared<authentication_controller::AuthenticationManagementServicePrivate>(std::move(access));
    CalendarServicePrivate::Dependencies deps;
    deps.repository = calendarRepository;
    deps.references = references;
    deps.broker = host.broker;
    deps.currentUserId = [signedIn] { return signedIn; };
    deps.configuredLocale = [locale = configuredLocale] { return locale; };
    deps.effectivePermissions = [management = management](std::vector<Tsid> coordinates) {
      return management->getEffectivePermissionsForArtifacts(std::move(coordinates));
    };
    calendar = std::make_shared<CalendarServicePrivate>(std::move(deps));
    documents->location = std::make_shared<CalendarLocationThatSupportsActionsForRelatedArtifacts>(calendar);
    documents->makeDocument = [refs = references, docs = documents.get(), next = &nextDocument](std::string name) {
      return makeDocumentIn(refs, docs, (*next)++, name);
    };
  }

  // The system calendar row and its coordinate, as whoever seeds them will store them.
  Tsid systemCalendar(std::int64_t id = 700) {
    sql("INSERT INTO calendar__system_calendars (id, name, creation_date) VALUES (?, 'System', 0)",
        persistence::sqlArgs(id));
    run([&] { return references->createArtifactCoordinate(Tsid(id), kModuleName, kSystemCalendarArtifactType, "/", false); });
    return Tsid(id);
  }
  // A template of the stand-in module; its coordinate id.
  Tsid documentTemplate(std::int64_t id, const std::string& name) {
    auto coordinate = run([&] { return references->createArtifactCoordinate(Tsid(id), "documents", "template", "/", false); });
    documents->names[coordinate.id] = name;
    return coordinate.id;
  }
  // An event stored by another user, with its coordinate; its id.
  Tsid othersEvent(std::int64_t id, Tsid owner, DateTime start, const std::string& name) {
    persistence::EventValues values{persistence::Color::fromArgb(0xFF9E9E9E), std::nullopt,
                                    start + std::chrono::hours(1), Tsid(id), name, start};
    transaction<persistence::CalendarDao>([values, owner](auto dao) { return dao->createEvent(values, owner); });
    auto coordinate =
        run([&] { return references->createArtifactCoordinate(Tsid(id), kModuleName, kEventArtifactType, "/", false); });
    // Only its owner's: the signed-in user of this window holds nothing on it.
    sql("DELETE FROM authentication_controller__artifact_permissions WHERE artifact_coordinate_id = ?",
        persistence::sqlArgs(coordinate.id.toLong()));
    return Tsid(id);
  }
  persistence::CalendarEvent newEvent(const std::string& name, DateTime start, DateTime end,
                                      std::optional<std::string> description = std::nullopt,
                                      core::Color color = core::Color(0xFF4285F4)) {
    return run([&] { return calendar->createEvent(color, description, end, name, start); });
  }
  // The events of a view, as the screen receives them after the enrichment.
  std::vector<CalendarEventDto> view(CalendarViewType type, DateTime date) {
    auto got = std::make_shared<std::vector<CalendarEventDto>>();
    EventsCallback first = [](std::vector<CalendarEventDto>) { return Future<void>::value(); };
    EventsCallback enriched = [got](std::vector<CalendarEventDto> e) {
      *got = std::move(e);
      return Future<void>::value();
    };
    run([&] { return calendar->getEventsForView(date, first, enriched, type); });
    return *got;
  }
  static std::vector<std::string> names(const std::vector<CalendarEventDto>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }

  std::shared_ptr<authentication_controller::AuthenticationManagementServicePrivate> management;
  std::shared_ptr<Documents> documents = std::make_shared<Documents>();
  std::shared_ptr<CalendarRepository> calendarRepository;
  std::shared_ptr<CalendarServicePrivate> calendar;
  std::int64_t nextDocument = 5000;
};

}  // namespace veltra::calendar::testing
