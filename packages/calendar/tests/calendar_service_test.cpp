// The calendar's service on a real encrypted file under Lisbon time: events read by week, month and year across both
// daylight-saving changes of 2025, New Year and midnight; changes and the access check; another module's action
// linked, run and calling back; a failure inside the callback's transaction; inputs refused with nothing stored.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "veltra/calendar/testing/calendar_test_window.h"
#include "veltra/platform/json/generated_inputs.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::calendar {
namespace {

using test_support::failureOf;
using testing::CalendarTestWindow;

class CalendarServiceTest : public CalendarTestWindow {
 protected:
  static DateTime at(std::int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return localDateTime(y, mo, d, h, mi, s, us);
  }
};

TEST_F(CalendarServiceTest, ViewsFindTheEventsTheirRangesTouchOnTheLocalClock) {
  newEvent("spring sunday late", at(2025, 3, 30, 23, 30), at(2025, 3, 31, 0, 30));
  newEvent("spring monday early", at(2025, 3, 31, 0, 15), at(2025, 3, 31, 1, 15));
  newEvent("autumn sunday late", at(2025, 10, 26, 23, 0), at(2025, 10, 27, 0, 0));
  newEvent("autumn monday midnight", at(2025, 10, 27, 0, 0), at(2025, 10, 27, 1, 0));
  newEvent("over new year", at(2025, 12, 30, 20, 0), at(2026, 1, 2, 10, 0));
  newEvent("ends at week start", at(2025, 3, 23, 23, 0), at(2025, 3, 24, 0, 0));
  newEvent("ends just before", at(2025, 3, 23, 22, 0), at(2025, 3, 23, 23, 59, 59, 999999));
  struct Case {
    const char* what;
    CalendarViewType view;
    DateTime date;
    std::vector<std::string> names;
  };
  std::vector<Case> cases{
      {"the week of the spring change", CalendarViewType::weekly, at(2025, 3, 26, 12),
       {"ends at week start", "spring sunday late"}},
      {"the week after it, seen from its Sunday", CalendarViewType::weekly, at(2025, 4, 6, 23, 30),
       {"spring sunday late", "spring monday early"}},
      {"the week of the autumn change", CalendarViewType::weekly, at(2025, 10, 26, 1, 30),
       {"autumn sunday late"}},
      {"the week after the autumn change", CalendarViewType::weekly, at(2025, 10, 27, 0, 0),
       {"autumn sunday late", "autumn monday midnight"}},
      {"the week over New Year", CalendarViewType::weekly, at(2026, 1, 1), {"over new year"}},
      {"December", CalendarViewType::monthly, at(2025, 12, 31), {"over new year"}},
      {"January", CalendarViewType::monthly, at(2026, 1, 31, 23, 59), {"over new year"}},
      {"March", CalendarViewType::monthly, at(2025, 3, 1),
       {"ends just before", "ends at week start", "spring sunday late", "spring monday early"}},
      {"2026", CalendarViewType::yearly, at(2026, 6, 1), {"over new year"}},
      {"2025", CalendarViewType::yearly, at(2025, 2, 1),
       {"ends just before", "ends at week start", "spring sunday late", "spring monday early", "autumn sunday late",
        "autumn monday midnight", "over new year"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(view(c.view, c.date)), c.names) << c.what;
}

// The events of a range are read together with their coordinates, straight into the screen's values: each one is
// what the table's own mapping gives for its row, and a damaged row fails the read as that mapping fails it.
TEST_F(CalendarServiceTest, EventsReadWithTheirCoordinatesAreTheRowsTheTableMapsAndFailAsItFails) {
  newEvent("Training", at(2025, 3, 4, 10), at(2025, 3, 4, 11), std::string("Bring the cones"));
  auto repeated = newEvent("Weekly meeting", at(2025, 3, 5, 9), at(2025, 3, 5, 10));
  newEvent("Late", at(2025, 3, 3, 23, 30), at(2025, 3, 4, 0, 30), std::string());
  othersEvent(901, Tsid(777001), at(2025, 3, 6, 9), "Their meeting");
  // Starting with another: after it, in the order of their keys.
  newEvent("Training too", at(2025, 3, 4, 10), at(2025, 3, 4, 12));
  // No coordinate: left out, as the service leaves it out.
  persistence::EventValues orphan{persistence::Color::fromArgb(0xFF00C853), std::nullopt, at(2025, 3, 7, 11), Tsid(902),
                                  "Without coordinate", at(2025, 3, 7, 10)};
  transaction<persistence::CalendarDao>([orphan, owner = user](auto dao) { return dao->createEvent(orphan, owner); });
  persistence::EventRepetitionMetadata repetition;
  repetition.frequency = persistence::RepetitionFrequency::weekly;
  repetition.daysOfWeek = {1, 3};
  repetition.numberOfOccurrences = 8;
  persistence::EventLocationMetadata location;
  location.latitude = 38.7;
  location.longitude = -9.1;
  location.address = "Estádio";
  auto blob = [](const platform::sql::SqlValue& v) { return persistence::SqlBlob(std::get<platform::sql::Blob>(v)); };
  sql("UPDATE calendar__calendar_events SET repetition = ?, location = ? WHERE id = ?",
      persistence::sqlArgs(blob(persistence::CalendarEventsTable::converterrepetition().toSql(repetition)),
                           blob(persistence::CalendarEventsTable::converterlocation().toSql(location)),
                           repeated.id.toLong()));

  auto range = getDateRange(CalendarViewType::weekly, at(2025, 3, 5));
  auto expected = [&] {
    auto rows = run([&] { return calendarRepository->getEventsByDateRange(range.start, range.end); });
    std::vector<Tsid> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    auto coordinates = run([&] { return calendar->getEventsArtifactsCoordinatesByArtifactsIds(ids); });
    std::vector<CalendarEventDto> out;
    for (const auto& r : rows) {
      if (auto c = coordinates.find(r.id); c != coordinates.end()) out.push_back(CalendarEventDto::fromCalendarEvent(c->second, r));
    }
    return out;
  };
  auto read = [&] { return run([&] { return calendarRepository->getEventsWithCoordinatesByDateRange(range.start, range.end); }); };
  auto got = read();
  EXPECT_EQ(names(got), (std::vector<std::string>{"Late", "Training", "Training too", "Weekly meeting", "Their meeting"}));
  EXPECT_TRUE(got == expected());
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[3].repetition, repetition);
  EXPECT_EQ(got[3].location, location);
  EXPECT_EQ(got[0].description, std::string());
  EXPECT_EQ(got[4].ownerId, Tsid(777001));

  struct Damage {
    const char* what;
    const char* assignment;
  };
  std::vector<Damage> damages{
      {"a start that is text", "start_time = 'soon'"},
      {"an owner that is text", "owner_id = 'nobody'"},
      {"a colour that is a fraction", "color_rgb = 0.5"},
  };
  for (const auto& d : damages) {
    sql(std::string("UPDATE calendar__calendar_events SET ") + d.assignment + " WHERE id = 901");
    std::string mapped = failureOf([&] { expected(); });
    EXPECT_NE(mapped, "") << d.what;
    EXPECT_EQ(failureOf([&] { read(); }), mapped) << d.what;
    sql("UPDATE calendar__calendar_events SET name = 'Their meeting', start_time = ?, owner_id = 777001, "
        "color_rgb = 4288585374, repetition = NULL WHERE id = 901",
        persistence::sqlArgs(at(2025, 3, 6, 9).time_since_epoch().count()));
  }
  EXPECT_TRUE(read() == got);
}

// One row of another device whose repetition cannot be read hid every event of the range shown.
TEST_F(CalendarServiceTest, AnEventWhoseRepetitionCannotBeReadIsLeftOutAndLoggedAndTheOthersShow) {
  newEvent("Training", at(2025, 3, 4, 10), at(2025, 3, 4, 11));
  newEvent("Match", at(2025, 3, 6, 15), at(2025, 3, 6, 17));
  const Tsid synced = newEvent("Meeting", at(2025, 3, 5, 9), at(2025, 3, 5, 10)).id;
  std::vector<std::string> logged;
  auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "CalendarRepository") logged.push_back(r.message);
  });
  struct Damage {
    const char* what;
    const char* repetition;
  };
  const std::vector<Damage> damages{
      {"an invalid date", "jsonb('{\"frequency\": \"weekly\", \"endDate\": \"2025-02-30T10:00:00Z\"}')"},
      {"an unknown frequency", "jsonb('{\"frequency\": \"fortnightly\"}')"},
      {"a list", "jsonb('[1, 2, 3]')"},
      {"a digest that is no text", "jsonb('{\"digest\": 5, \"value\": {}}')"},
  };
  for (const auto& d : damages) {
    sql(std::string("UPDATE calendar__calendar_events SET repetition = ") + d.repetition + " WHERE id = ?",
        persistence::sqlArgs(synced.toLong()));
    logged.clear();
    for (auto type : {CalendarViewType::weekly, CalendarViewType::monthly, CalendarViewType::yearly}) {
      EXPECT_EQ(names(view(type, at(2025, 3, 5))), (std::vector<std::string>{"Training", "Match"})) << d.what;
    }
    ASSERT_FALSE(logged.empty()) << d.what;
    EXPECT_NE(logged.front().find("Calendar event " + synced.toString() + " is left out"), std::string::npos)
        << logged.front();
  }
  sql("UPDATE calendar__calendar_events SET repetition = NULL WHERE id = ?", persistence::sqlArgs(synced.toLong()));
  EXPECT_EQ(names(view(CalendarViewType::weekly, at(2025, 3, 5))),
            (std::vector<std::string>{"Training", "Meeting", "Match"}));
  platform::logging::LogHub::instance().removeListener(listener);
}

std::size_t repetitionFuzzInputs() {
  const char* n = std::getenv("VELTRA_FUZZ_INPUTS");
  return n && std::atol(n) > 0 ? static_cast<std::size_t>(std::atol(n)) : 2000;
}

// Repetitions as a broken or hostile device would sync them, many rows in one range: each is read or left out
// alone, and the read itself never fails.
TEST_F(CalendarServiceTest, GeneratedRepetitionsAreReadOrLeftOutRowByRow) {
  platform::json::testing::GeneratedJson inputs(
      7003, {"frequency", "daysOfWeek", "endDate", "numberOfOccurrences", "digest", "value", "weekly", "daily"});
  std::atomic<std::size_t> leftOut{0};
  auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "CalendarRepository" && r.message.find(" is left out") != std::string::npos) ++leftOut;
  });
  const std::size_t count = repetitionFuzzInputs();
  const std::int64_t start = at(2025, 3, 5, 9).time_since_epoch().count();
  // One event and its coordinate per row; a repetition the store itself refuses (its triggers read the column as
  // JSON) never reaches a device, so that row is not made.
  auto insertRows = [&](std::size_t from, std::size_t to, const std::vector<std::string>& texts) {
    std::string events = "INSERT INTO calendar__calendar_events (id, name, color_rgb, start_time, end_time, repetition, "
                         "status, creation_date, owner_id) VALUES ";
    std::string coordinates = "INSERT INTO references_manager__artifact_coordinates (id, artifact_id, module, "
                              "module_artifact_type, path, type, creation_date) VALUES ";
    persistence::SqlArgs eventArgs, coordinateArgs;
    for (std::size_t i = from; i < to; ++i) {
      const std::int64_t id = 6'000'000 + static_cast<std::int64_t>(i);
      events += std::string(i > from ? ", " : "") + "(?, 'e', 4288585374, ?, ?, jsonb(?), 'ACTIVE', 0, ?)";
      coordinates += std::string(i > from ? ", " : "") + "(?, ?, 'calendar', 'event', '/', 'MODULE', 0)";
      eventArgs.emplace_back(id);
      eventArgs.emplace_back(start);
      eventArgs.emplace_back(start + 3'600'000'000LL);
      eventArgs.emplace_back(texts[i - from]);
      eventArgs.emplace_back(user.toLong());
      coordinateArgs.emplace_back(id + 1'000'000);
      coordinateArgs.emplace_back(id);
    }
    sql(events, eventArgs);
    sql(coordinates, coordinateArgs);
  };
  std::size_t stored = 0;
  constexpr std::size_t kRowsPerStatement = 100;
  for (std::size_t from = 0; from < count; from += kRowsPerStatement) {
    const std::size_t to = std::min(count, from + kRowsPerStatement);
    std::vector<std::string> texts;
    for (std::size_t i = from; i < to; ++i) {
      std::string text = inputs.validText(0);
      if (i % 3 == 0) text = R"({"frequency": "weekly", "daysOfWeek": )" + text + R"(, "endDate": )" + inputs.validText(0) + "}";
      if (i % 3 == 1) text = R"({"frequency": )" + text + R"(, "numberOfOccurrences": )" + inputs.edgeNumber() + "}";
      texts.push_back(std::move(text));
    }
    try {
      insertRows(from, to, texts);
      stored += to - from;
    } catch (const std::exception&) {
      for (std::size_t i = from; i < to; ++i) {
        try {
          insertRows(i, i + 1, {texts[i - from]});
          ++stored;
        } catch (const std::exception&) {
        }
      }
    }
  }
  auto range = getDateRange(CalendarViewType::weekly, at(2025, 3, 5));
  auto got = run([&] { return calendarRepository->getEventsWithCoordinatesByDateRange(range.start, range.end); });
  platform::logging::LogHub::instance().removeListener(listener);
  EXPECT_EQ(got.size() + leftOut, stored);
  EXPECT_GT(stored, count / 2);
  EXPECT_GT(leftOut, 0u);
  std::printf("repetition rows: %zu read, %zu left out\n", got.size(), leftOut.load());
}

TEST_F(CalendarServiceTest, EventsAreChangedAndDeletedAndTheirDescriptionsClearedOnRequest) {
  auto row = newEvent("Training", at(2025, 3, 4, 10), at(2025, 3, 4, 11), std::string("Bring the cones"));
  auto shown = view(CalendarViewType::weekly, at(2025, 3, 4));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].description, "Bring the cones");
  EXPECT_EQ(shown[0].ownerId, user);
  EXPECT_EQ(shown[0].colorRgb, core::Color(0xFF4285F4));

  auto kept = run([&] {
    return calendar->updateEvent(core::Color(0xFFE91E63), std::nullopt, at(2025, 3, 4, 16), row.id, "  Match  ",
                                 at(2025, 3, 4, 15));
  });
  EXPECT_EQ(kept.description, "Bring the cones") << "no description keeps the stored one";
  EXPECT_EQ(kept.name, "Match");
  auto cleared = run([&] {
    return calendar->updateEvent(core::Color(0xFFE91E63), std::string(), at(2025, 3, 4, 16), row.id, "Match",
                                 at(2025, 3, 4, 15));
  });
  EXPECT_EQ(cleared.description, std::string()) << "an emptied description is stored as empty";
  shown = view(CalendarViewType::weekly, at(2025, 3, 4));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(localFieldsOf(shown[0].startTime).hour, 15);
  EXPECT_EQ(shown[0].colorRgb, core::Color(0xFFE91E63));

  run([&] { return calendar->deleteEvent(row.id); });
  EXPECT_TRUE(view(CalendarViewType::weekly, at(2025, 3, 4)).empty());
  EXPECT_EQ(count("calendar__calendar_events", "status = 'DELETED'"), 1) << "the row stays, marked";
}

// A form opened on an event (base), another change stored meanwhile (stored), the form saved (mine): what stands.
TEST(CalendarEventEditMerge, AFieldChangedOnBothSidesKeepsTheStoredChangeAndTheRestIsMerged) {
  const DateTime nine = localDateTime(2025, 3, 4, 9, 0), ten = localDateTime(2025, 3, 4, 10, 0),
                 eleven = localDateTime(2025, 3, 4, 11, 0);
  const core::Color blue(0xFF4285F4), pink(0xFFE91E63), green(0xFF00C853);
  const EventFields base{"Recovery", blue, nine, ten, std::nullopt};
  struct Case {
    const char* what;
    EventFields mine, stored, stands;
    bool otherChangeKept;
  };
  const std::vector<Case> cases{
      {"the same title changed on both: the stored one stands", {"Mine", blue, nine, ten, std::string()},
       {"Theirs", blue, nine, ten, std::nullopt}, {"Theirs", blue, nine, ten, std::nullopt}, true},
      {"both changed it to the same title: no race", {"Same", blue, nine, ten, std::nullopt},
       {"Same", blue, nine, ten, std::nullopt}, {"Same", blue, nine, ten, std::nullopt}, false},
      {"different fields: both kept", {"Recovery", pink, nine, ten, std::string("Cones")},
       {"Theirs", blue, ten, eleven, std::nullopt}, {"Theirs", pink, ten, eleven, std::string("Cones")}, false},
      {"the time on both, the title on the form only: the title goes, the time stays theirs",
       {"Mine", blue, ten, eleven, std::nullopt}, {"Recovery", blue, eleven, localDateTime(2025, 3, 4, 12, 0), std::nullopt},
       {"Mine", blue, eleven, localDateTime(2025, 3, 4, 12, 0), std::nullopt}, true},
      {"nothing changed elsewhere: the form's edit stands", {"Mine", green, nine, ten, std::string("Bibs")},
       base, {"Mine", green, nine, ten, std::string("Bibs")}, false},
      {"nothing changed on the form: the stored event stands", {"Recovery", blue, nine, ten, std::string()},
       {"Theirs", pink, nine, ten, std::string("Theirs")}, {"Theirs", pink, nine, ten, std::string("Theirs")}, false},
  };
  for (const auto& c : cases) {
    const MergedEventEdit merged = mergeEventEdit(base, c.mine, c.stored);
    EXPECT_EQ(merged.fields.name, c.stands.name) << c.what;
    EXPECT_EQ(merged.fields.color, c.stands.color) << c.what;
    EXPECT_EQ(merged.fields.startTime, c.stands.startTime) << c.what;
    EXPECT_EQ(merged.fields.endTime, c.stands.endTime) << c.what;
    EXPECT_EQ(merged.fields.description.value_or(""), c.stands.description.value_or("")) << c.what;
    EXPECT_EQ(merged.otherChangeKept, c.otherChangeKept) << c.what;
  }
}

// The service reads what is stored when the form is saved: another window's change since the form opened stays.
TEST_F(CalendarServiceTest, AFormSavedAfterAnotherChangeOfTheSameTitleKeepsThatChange) {
  auto row = newEvent("Recovery", at(2025, 3, 4, 10), at(2025, 3, 4, 11));
  const auto opened = view(CalendarViewType::weekly, at(2025, 3, 4));
  ASSERT_EQ(opened.size(), 1u);
  const EventFields base = EventFields::of(opened[0]);
  run([&] {
    return calendar->updateEvent(base.color, base.description, base.endTime, row.id, "Recovery at eleven",
                                 base.startTime);
  });
  EventFields mine = base;
  mine.name = "Recovery at ten";
  mine.description = std::string("Bring the bibs");
  auto update = run([&] { return calendar->updateEventFrom(base, row.id, mine); });
  EXPECT_TRUE(update.otherChangeKept);
  EXPECT_EQ(update.row.name, "Recovery at eleven");
  EXPECT_EQ(update.row.description, "Bring the bibs") << "the form's other change still goes";
  EXPECT_EQ(count("calendar__calendar_events", "name = 'Recovery at eleven' AND description = 'Bring the bibs'"), 1);

  // A later form, opened on what is stored now, saves its title.
  const EventFields now = EventFields::of(view(CalendarViewType::weekly, at(2025, 3, 4))[0]);
  mine = now;
  mine.name = "Recovery at noon";
  update = run([&] { return calendar->updateEventFrom(now, row.id, mine); });
  EXPECT_FALSE(update.otherChangeKept);
  EXPECT_EQ(count("calendar__calendar_events", "name = 'Recovery at noon'"), 1);
}

TEST_F(CalendarServiceTest, OthersEventsAreSeenWithViewAndChangedOnlyWithEdit) {
  Tsid other(777001);
  Tsid id = othersEvent(901, other, at(2025, 3, 5, 9), "Their meeting");
  newEvent("Mine", at(2025, 3, 5, 10), at(2025, 3, 5, 11));
  EXPECT_EQ(names(view(CalendarViewType::weekly, at(2025, 3, 5))), std::vector<std::string>{"Mine"});
  using Op = std::function<void()>;
  std::vector<std::pair<const char*, Op>> writes{
      {"update",
       [&] {
         run([&] {
           return calendar->updateEvent(core::Color(0xFF00C853), std::nullopt, at(2025, 3, 5, 13), id, "Taken",
                                        at(2025, 3, 5, 12));
         });
       }},
      {"delete", [&] { run([&] { return calendar->deleteEvent(id); }); }},
  };
  for (const auto& [what, op] : writes) {
    EXPECT_EQ(failureOf(op), "The current user may not change this calendar event") << what;
  }

  // Shared for viewing: shown, still not changed.
  auto coordinate = run([&] { return calendar->getEventCoordinateId(id); });
  ASSERT_TRUE(coordinate.has_value());
  auto grant = [&](std::vector<persistence::ArtifactPermissionType> permissions) {
    sql("DELETE FROM authentication_controller__artifact_permissions WHERE artifact_coordinate_id = ?",
        persistence::sqlArgs(coordinate->toLong()));
    persistence::ArtifactPermission p;
    p.id = Tsid(8000 + static_cast<std::int64_t>(permissions.size()));
    p.artifactCoordinateId = *coordinate;
    p.targetType = persistence::PermissionTargetType::user;
    p.targetId = user;
    p.permissions = permissions;
    transaction<persistence::PermissionsDao>([p](auto dao) { return dao->createOwnerPermission(p); });
  };
  grant({persistence::ArtifactPermissionType::view});
  EXPECT_EQ(names(view(CalendarViewType::weekly, at(2025, 3, 5))), (std::vector<std::string>{"Their meeting", "Mine"}));
  for (const auto& [what, op] : writes) {
    EXPECT_EQ(failureOf(op), "The current user may not change this calendar event") << what << " with view only";
  }
  EXPECT_EQ(count("calendar__calendar_events", "id = 901 AND name = 'Their meeting' AND status = 'ACTIVE'"), 1);

  grant({persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit});
  EXPECT_EQ(failureOf(writes[0].second), "");
  EXPECT_EQ(count("calendar__calendar_events", "id = 901 AND name = 'Taken'"), 1);
}

TEST_F(CalendarServiceTest, AnotherModulesActionIsLinkedRunAndCallsBackWithOneLinkedEvent) {
  systemCalendar();
  Tsid templateCoordinate = documentTemplate(300, "Match report");
  auto linked = run([&] { return calendar->createSystemCalendarToAction("open", core::Color(0xFFE91E63), templateCoordinate); });
  ASSERT_TRUE(linked.has_value());
  EXPECT_EQ(linked->color, core::Color(0xFFE91E63));
  EXPECT_TRUE(run([&] { return calendar->hasSystemCalendarToActionsForExternalCoordinate("open", templateCoordinate); }));
  auto offered = run([&] { return calendar->getSystemCalendarActions(); });
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].name(core::Locale("en")), "Open Match report");

  // Run from the afternoon slot of 4 March 2025, as the slot's dialog runs it.
  CreateRelatedArtifactForSystemCalendarMetadata metadata{offered[0].id, at(2025, 3, 4, 8, 45), TimesOfTheDay::afternoon};
  const auto& action = offered[0].action;
  run([&] {
    return action.callback(*action.artifactCoordinateId, offered[0].name(core::Locale("en")), nullptr,
                           offered[0].systemCalendarCoordinateId, metadata.toMetadata());
  });
  auto shown = view(CalendarViewType::weekly, at(2025, 3, 4));
  ASSERT_EQ(shown.size(), 1u);
  const auto& event = shown[0];
  EXPECT_EQ(event.name, "Open Match report");
  EXPECT_EQ(event.colorRgb, core::Color(0xFFE91E63));
  EXPECT_EQ(localFieldsOf(event.startTime), (LocalDateTime{2025, 3, 4, 20, 0, 0, 0}));
  EXPECT_EQ(event.endTime - event.startTime, std::chrono::hours(1));
  ASSERT_TRUE(event.action.has_value()) << "the created document's primary action is attached";
  EXPECT_EQ(event.action->metadata.name(), "Open Match report document");
  EXPECT_EQ(count("calendar__calendar_event_to_actions"), 1);

  // Removing the template's calendar link leaves the event and its own link.
  run([&] { return calendar->deleteAllSysCalendarToActionsByExtModuleArtCoordIdAndActionIdentifier(templateCoordinate, "open"); });
  EXPECT_FALSE(run([&] { return calendar->hasSystemCalendarToActionsForExternalCoordinate("open", templateCoordinate); }));
  EXPECT_EQ(view(CalendarViewType::weekly, at(2025, 3, 4)).size(), 1u);
}

// The first list comes before the actions are known; the enriched one gives each shown event its own. A first
// callback that fails ends the load with its failure, the enriched list never delivered.
TEST_F(CalendarServiceTest, TheFirstListComesWithoutActionsAndTheEnrichedOneWithThem) {
  systemCalendar();
  Tsid templateCoordinate = documentTemplate(300, "Match report");
  auto linked = run([&] { return calendar->createSystemCalendarToAction("open", core::Color(0xFFE91E63), templateCoordinate); });
  ASSERT_TRUE(linked.has_value());
  auto offered = run([&] { return calendar->getSystemCalendarActions(); });
  ASSERT_EQ(offered.size(), 1u);
  CreateRelatedArtifactForSystemCalendarMetadata metadata{offered[0].id, at(2025, 3, 4, 8, 45), TimesOfTheDay::afternoon};
  const auto& action = offered[0].action;
  run([&] {
    return action.callback(*action.artifactCoordinateId, offered[0].name(core::Locale("en")), nullptr,
                           offered[0].systemCalendarCoordinateId, metadata.toMetadata());
  });
  newEvent("Mine", at(2025, 3, 4, 9), at(2025, 3, 4, 10));
  othersEvent(901, Tsid(777001), at(2025, 3, 4, 11), "Their meeting");

  std::vector<std::vector<CalendarEventDto>> delivered;
  EventsCallback keep = [&delivered](std::vector<CalendarEventDto> list) {
    delivered.push_back(std::move(list));
    return Future<void>::value();
  };
  run([&] { return calendar->getEventsForView(at(2025, 3, 4), keep, keep, CalendarViewType::weekly); });
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(names(delivered[0]), (std::vector<std::string>{"Mine", "Open Match report"}));
  EXPECT_EQ(names(delivered[1]), names(delivered[0]));
  for (const auto& e : delivered[0]) EXPECT_FALSE(e.action.has_value()) << e.name;
  EXPECT_FALSE(delivered[1][0].action.has_value());
  ASSERT_TRUE(delivered[1][1].action.has_value());
  EXPECT_EQ(delivered[1][1].action->metadata.name(), "Open Match report document");

  delivered.clear();
  EventsCallback failing = [](std::vector<CalendarEventDto>) {
    return Future<void>::failWith(std::runtime_error("The week could not be shown"));
  };
  EXPECT_EQ(failureOf([&] {
              run([&] { return calendar->getEventsForView(at(2025, 3, 4), failing, keep, CalendarViewType::weekly); });
            }),
            "The week could not be shown");
  EXPECT_TRUE(delivered.empty());
}

// The links of a week are read beside its events: an event the user may not see gets no action, and its linked
// document's actions are not asked of its module.
TEST_F(CalendarServiceTest, TheLinksOfEventsTheUserMayNotSeeLeadNowhere) {
  Tsid mine = newEvent("Mine", at(2025, 3, 4, 9), at(2025, 3, 4, 10)).id;
  Tsid theirs = othersEvent(901, Tsid(777001), at(2025, 3, 4, 11), "Their meeting");
  Tsid myReport = run([&] { return documents->makeDocument("My report"); });
  Tsid theirReport = run([&] { return documents->makeDocument("Their report"); });
  auto link = [&](Tsid event, Tsid document) {
    auto coordinate = run([&] { return calendar->getEventCoordinateId(event); });
    ASSERT_TRUE(coordinate.has_value());
    auto reference = run([&] { return references->createReference(document, *coordinate); });
    run([&] { return calendarRepository->createEventToAction(reference.id, event); });
  };
  link(mine, myReport);
  link(theirs, theirReport);
  documents->asked.clear();
  auto shown = view(CalendarViewType::weekly, at(2025, 3, 4));
  ASSERT_EQ(names(shown), std::vector<std::string>{"Mine"});
  ASSERT_TRUE(shown[0].action.has_value());
  EXPECT_EQ(shown[0].action->metadata.name(), "My report");
  EXPECT_EQ(documents->asked, std::vector<Tsid>{myReport});
  // Enriched on their own, the same events get the same action.
  auto again = run([&] { return calendar->enrichEventsWithActions(shown); });
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0] == shown[0]);
}

// A range's links come in the job that reads its events, each with its destination's coordinate as the references
// read it; links that cannot be read leave the events shown, without actions.
TEST_F(CalendarServiceTest, ARangesLinksComeWithItsEventsAndTheirDestinationsCoordinates) {
  Tsid first = newEvent("First", at(2025, 3, 4, 9), at(2025, 3, 4, 10)).id;
  Tsid second = newEvent("Second", at(2025, 3, 5, 9), at(2025, 3, 5, 10)).id;
  Tsid report = run([&] { return documents->makeDocument("Report"); });
  // A destination no module describes, with a path of its own.
  Tsid elsewhere =
      run([&] { return references->createArtifactCoordinate(Tsid(31), "exercises_editor", "exercise", "/a/b", false); }).id;
  auto link = [&](Tsid event, Tsid destination) {
    auto coordinate = run([&] { return calendar->getEventCoordinateId(event); });
    ASSERT_TRUE(coordinate.has_value());
    auto reference = run([&] { return references->createReference(destination, *coordinate); });
    run([&] { return calendarRepository->createEventToAction(reference.id, event); });
  };
  link(first, report);
  link(second, elsewhere);
  link(first, elsewhere);
  auto range = getDateRange(CalendarViewType::weekly, at(2025, 3, 4));
  auto readRange = [&] { return run([&] { return calendarRepository->getEventsWithLinksByDateRange(range.start, range.end); }); };
  auto read = readRange();
  EXPECT_FALSE(read.linksFailure);
  EXPECT_TRUE(read.events == run([&] { return calendarRepository->getEventsWithCoordinatesByDateRange(range.start, range.end); }));
  std::vector<Tsid> ids;
  for (const auto& e : read.events) ids.push_back(e.id);
  auto byIds = run([&] { return calendarRepository->getLinkedActionsByEventIds(ids); });
  ASSERT_EQ(read.links.size(), 3u);
  ASSERT_EQ(byIds.size(), 3u);
  for (std::size_t i = 0; i < read.links.size(); ++i) {
    const auto& l = read.links[i];
    EXPECT_TRUE(l.link == byIds[i].link) << i;
    EXPECT_EQ(l.destination, byIds[i].destination) << i;
    auto stored = run([&] { return references->getArtifactsCoordinatesByIds({l.destination}); });
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(l.destinationCoordinate.has_value()) << i;
    EXPECT_EQ(*l.destinationCoordinate, stored[0]) << i;
    EXPECT_EQ(l.destinationCoordinate->creationDate, stored[0].creationDate) << i;
  }
  EXPECT_EQ(read.links[1].destinationCoordinate->path, "/a/b");
  auto shown = view(CalendarViewType::weekly, at(2025, 3, 4));
  ASSERT_EQ(names(shown), (std::vector<std::string>{"First", "Second"}));
  ASSERT_TRUE(shown[0].action.has_value());
  EXPECT_EQ(shown[0].action->metadata.name(), "Report");
  EXPECT_FALSE(shown[1].action.has_value());

  sql("UPDATE calendar__calendar_event_to_actions SET creation_date = 'later' WHERE calendar_event_id = ?",
      persistence::sqlArgs(second.toLong()));
  std::string message = failureOf([&] { run([&] { return calendarRepository->getLinkedActionsByEventIds(ids); }); });
  EXPECT_NE(message, "");
  auto damaged = readRange();
  ASSERT_TRUE(damaged.linksFailure);
  EXPECT_EQ(failureOf([&] { std::rethrow_exception(damaged.linksFailure); }), message);
  EXPECT_TRUE(damaged.links.empty());
  EXPECT_TRUE(damaged.events == read.events);
  auto withoutActions = view(CalendarViewType::weekly, at(2025, 3, 4));
  EXPECT_EQ(names(withoutActions), names(shown));
  for (const auto& e : withoutActions) EXPECT_FALSE(e.action.has_value()) << e.name;
}

TEST_F(CalendarServiceTest, AFailureAfterTheEventInsertLeavesNoEventReferenceOrLink) {
  systemCalendar();
  Tsid templateCoordinate = documentTemplate(300, "Session plan");
  auto linked = run([&] { return calendar->createSystemCalendarToAction("open", core::Color(0xFF00BCD4), templateCoordinate); });
  ASSERT_TRUE(linked.has_value());
  Tsid document = run([&] { return documents->makeDocument("made"); });
  auto references = count("references_manager__artifact_references");
  auto coordinates = count("references_manager__artifact_coordinates");
  calendar->afterEventInsertForTesting = [] { throw std::runtime_error("disk went away"); };
  CreateRelatedArtifactForSystemCalendarMetadata metadata{linked->id, at(2025, 3, 4), TimesOfTheDay::morning};
  EXPECT_EQ(failureOf([&] { run([&] { return calendar->onCreateRelatedArtifactForSystemCalendar(metadata.toMetadata(), document); }); }),
            "disk went away");
  EXPECT_EQ(count("calendar__calendar_events"), 0);
  EXPECT_EQ(count("calendar__calendar_event_to_actions"), 0);
  EXPECT_EQ(count("references_manager__artifact_references"), references);
  EXPECT_EQ(count("references_manager__artifact_coordinates"), coordinates);

  calendar->afterEventInsertForTesting = nullptr;
  auto created = run([&] { return calendar->onCreateRelatedArtifactForSystemCalendar(metadata.toMetadata(), document); });
  EXPECT_EQ(localFieldsOf(created.startTime).hour, 10);
  EXPECT_EQ(count("calendar__calendar_event_to_actions"), 1);
}

TEST_F(CalendarServiceTest, WithoutASystemCalendarEveryActionOperationGivesItsEmptyResult) {
  Tsid templateCoordinate = documentTemplate(300, "Match report");
  EXPECT_FALSE(run([&] { return calendar->getSystemCalendarCoordinateId(); }).has_value());
  EXPECT_EQ(run([&] { return calendar->createSystemCalendarToAction("open", core::Color(0xFF4285F4), templateCoordinate); }),
            std::nullopt);
  EXPECT_TRUE(run([&] { return calendar->getSystemCalendarActions(); }).empty());
  EXPECT_FALSE(run([&] { return calendar->hasSystemCalendarToActionsForExternalCoordinate("open", templateCoordinate); }));
  EXPECT_TRUE(run([&] { return calendar->getCalendarActionsByArtifactAndIdentifier(templateCoordinate, "open"); }).empty());
  EXPECT_EQ(count("calendar__system_calendar_to_actions"), 0);
  EXPECT_EQ(count("references_manager__artifact_references"), 0);

  // With a system calendar, a template without the action links nothing (nothing left behind).
  systemCalendar();
  EXPECT_EQ(run([&] { return calendar->createSystemCalendarToAction("print", core::Color(0xFF4285F4), templateCoordinate); }),
            std::nullopt);
  EXPECT_EQ(count("calendar__system_calendar_to_actions"), 0);
  EXPECT_EQ(count("references_manager__artifact_references"), 0);
}

TEST_F(CalendarServiceTest, BadInputsAreRefusedClearlyAndStoreNothing) {
  systemCalendar();
  Tsid templateCoordinate = documentTemplate(300, "Match report");
  auto linked = run([&] { return calendar->createSystemCalendarToAction("open", core::Color(0xFFE91E63), templateCoordinate); });
  ASSERT_TRUE(linked.has_value());
  Tsid gone = documentTemplate(301, "Deleted template");
  auto orphan = run([&] { return calendar->createSystemCalendarToAction("open", core::Color(0xFF4285F4), gone); });
  ASSERT_TRUE(orphan.has_value());
  documents->names.erase(gone);
  Tsid document = run([&] { return documents->makeDocument("made"); });
  auto good = CreateRelatedArtifactForSystemCalendarMetadata{linked->id, at(2025, 3, 4), TimesOfTheDay::morning}.toJson();
  auto with = [&](const std::string& key, nlohmann::json value) {
    auto j = good;
    if (value.is_discarded()) j.erase(key);
    else j[key] = value;
    return j;
  };
  nlohmann::json drop = nlohmann::json::value_t::discarded;
  struct Case {
    const char* what;
    nlohmann::json metadata;
    std::string error;
  };
  const std::string cls = "Could not read CreateRelatedArtifactForSystemCalendarMetadata: ";
  std::vector<Case> cases{
      {"no identifier", with("system_calendar_to_action_id", drop), cls + "\"system_calendar_to_action_id\" is missing"},
      {"identifier as a list", with("system_calendar_to_action_id", nlohmann::json::array({1})),
       cls + "\"system_calendar_to_action_id\" is not an integer"},
      {"identifier as words", with("system_calendar_to_action_id", "twelve"),
       cls + "\"system_calendar_to_action_id\" is not a decimal identifier"},
      {"no date", with("date", drop), cls + "\"date\" is missing"},
      {"a date that is not one", with("date", "the fourth of March"), cls + "\"date\" is not an ISO-8601 date"},
      {"a date as a number", with("date", 20250304), cls + "\"date\" is not text"},
      {"an unknown half-day", with("time_of_day", "evening"),
       cls + "\"time_of_day\" is neither \"morning\" nor \"afternoon\""},
      {"a truncated record", nlohmann::json::object({{"date", "2025-03-04T00:00:00.000"}}),
       cls + "\"system_calendar_to_action_id\" is missing"},
      {"an action that was never stored", with("system_calendar_to_action_id", 123456789),
       "Error creating calendar event"},
      {"an action whose artifact is gone", with("system_calendar_to_action_id", orphan->id.toLong()),
       "Error creating calendar event"},
  };
  for (const auto& c : cases) {
    core::MetadataMap m;
    for (const auto& [k, v] : c.metadata.items()) m.emplace(k, v);
    EXPECT_EQ(failureOf([&] { run([&] { return calendar->onCreateRelatedArtifactForSystemCalendar(m, document); }); }),
              c.error)
        << c.what;
  }
  EXPECT_EQ(failureOf([&] {
              run([&] { return documents->location->onCreateRelatedArtifact(std::nullopt, "open", document, std::nullopt); });
            }),
            "Metadata is required for this action");
  // The same through core's interface, as the documents module reaches it.
  core::LocationThatSupportsActionsForRelatedArtifacts& place = *documents->location;
  EXPECT_EQ(failureOf([&] { run([&] { return place.onCreateRelatedArtifact(std::nullopt, "open", document, std::nullopt); }); }),
            "Metadata is required for this action");

  struct EventCase {
    const char* what;
    std::string name;
    core::Color color;
    DateTime start, end;
    std::string error;
  };
  std::vector<EventCase> events{
      {"a blank title", "   ", core::Color(0xFF4285F4), at(2025, 3, 4, 10), at(2025, 3, 4, 11),
       "A calendar event needs a title"},
      {"a transparent colour", "Training", core::Color(0x004285F4), at(2025, 3, 4, 10), at(2025, 3, 4, 11),
       "Unknown colour value for a calendar event"},
      {"an end in the year 10000", "Training", core::Color(0xFF4285F4), at(9999, 12, 31, 23, 30),
       at(9999, 12, 31, 23, 30) + std::chrono::hours(1), "A calendar event must lie within the years 1 to 9999"},
      {"an end before the start", "Training", core::Color(0xFF4285F4), at(2025, 3, 4, 11), at(2025, 3, 4, 10),
       "A calendar event cannot end before it starts"},
  };
  for (const auto& c : events) {
    EXPECT_EQ(failureOf([&] { newEvent(c.name, c.start, c.end, std::nullopt, c.color); }), c.error) << c.what;
  }
  EXPECT_EQ(count("calendar__calendar_events"), 0);

  // A pasted title of 10,000 characters is cut to 100; the last day of the year 9999 still takes an event.
  auto pasted = newEvent(std::string(10000, 'x'), at(9999, 12, 31, 10), at(9999, 12, 31, 11));
  EXPECT_EQ(pasted.name, std::string(100, 'x'));
  std::string accentedTitle(60, 'x');
  for (int i = 0; i < 60; ++i) accentedTitle += "ã";
  auto accented = newEvent(accentedTitle, at(2025, 3, 4, 10), at(2025, 3, 4, 11));
  EXPECT_EQ(accented.name.size(), 60u + 40u * 2u) << "cut at 100 characters, none split";
  EXPECT_EQ(names(view(CalendarViewType::yearly, at(9999, 6, 1))), std::vector<std::string>{std::string(100, 'x')});
}

}  // namespace
}  // namespace veltra::calendar
