// The calendar on a real encrypted file: events found by overlap with a range, their updates and soft
// deletes, event actions, and system-calendar actions filed under the oldest live system calendar.

#include "veltra/persistence/database/daos/calendar/calendar_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {


DateTime at(int hour, int minute = 0) {
  return DateTime(std::chrono::hours(24 * 20000 + hour) + std::chrono::minutes(minute));
}

EventValues event(std::int64_t id, DateTime start, DateTime end, std::optional<std::string> description = std::nullopt) {
  return EventValues{Color::fromArgb(0xff112233), std::move(description), end, Tsid(id), "event " + std::to_string(id),
                     start};
}

class CalendarDaoTest : public ModuleDaoTest {
 protected:
  void addEvent(EventValues v) {
    transaction<CalendarDao>([v](auto dao) { return dao->createEvent(v, Tsid(7)); });
  }
};

TEST_F(CalendarDaoTest, EventsOverlappingARangeComeEarliestFirst) {
  struct Case {
    std::int64_t id;
    DateTime start, end;
    bool inRange;
  };
  std::vector<Case> cases{{1, at(11), at(13), true},     {2, at(9), at(10), true},  {3, at(12), at(14), true},
                          {4, at(8), at(20), true},      {5, at(12, 1), at(13), false},
                          {6, at(7), at(9, 59), false},  {7, at(10, 30), at(11), true}};
  for (const auto& c : cases) addEvent(event(c.id, c.start, c.end));
  transaction<CalendarDao>([](auto dao) { return dao->deleteEvent(Tsid(7)); });
  auto found = read<CalendarDao>([](auto dao) { return dao->getEventsByDateRange(at(10), at(12)); });
  std::vector<std::int64_t> ids;
  for (const auto& e : found) ids.push_back(e.id.toLong());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 2, 1, 3})) << "by start; the deleted event 7 is left out";
  EXPECT_EQ(found.at(0).colorRgb, Color::fromArgb(0xff112233));
}

TEST_F(CalendarDaoTest, UpdatesKeepALeftOutDescriptionAndWorkOnDeletedEvents) {
  addEvent(event(1, at(1), at(2)));
  EXPECT_EQ(read<CalendarDao>([](auto dao) { return dao->getEventsByDateRange(at(0), at(3)); }).at(0).description, std::nullopt);
  auto described = transaction<CalendarDao>([](auto dao) { return dao->updateEvent(event(1, at(1), at(3), "kick-off")); });
  EXPECT_EQ(described.description, "kick-off");
  auto kept = transaction<CalendarDao>([](auto dao) { return dao->updateEvent(event(1, at(2), at(3))); });
  EXPECT_EQ(kept.description, "kick-off");
  EXPECT_EQ(kept.startTime, at(2));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(transaction<CalendarDao>([](auto dao) { return dao->deleteEvent(Tsid(1)); }).status, "DELETED");
  EXPECT_EQ(transaction<CalendarDao>([](auto dao) { return dao->updateEvent(event(1, at(4), at(5))); }).status, "DELETED");
  using Op = std::function<Future<CalendarEvent>(std::shared_ptr<CalendarDao>)>;
  for (const Op& op : std::vector<Op>{[](auto dao) { return dao->deleteEvent(Tsid(9)); },
                                      [](auto dao) { return dao->updateEvent(event(9, at(1), at(2))); }}) {
    EXPECT_EQ(failureOf([&] { transaction<CalendarDao>([op](auto dao) { return op(dao); }); }),
              "Expected to update one and only one event");
  }
  EXPECT_EQ(kinds("calendar__calendar_events"), (std::vector<std::string>{"INSERT", "UPDATE", "UPDATE", "UPDATE", "UPDATE", "UPDATE"}));
}

TEST_F(CalendarDaoTest, ActionsOpenTheirArtifactAndGoToTheFirstSystemCalendar) {
  addEvent(event(1, at(1), at(2)));
  addReference(50);
  addReference(51);
  auto action = transaction<CalendarDao>([](auto dao) { return dao->createEventToAction(Tsid(50), Tsid(1), Tsid(5)); });
  EXPECT_EQ(action.actionIdentifier, "open");
  EXPECT_THROW(transaction<CalendarDao>([](auto dao) { return dao->createEventToAction(Tsid(50), Tsid(9), Tsid(6)); }), SqlError);
  transaction<CalendarDao>([](auto dao) { return dao->deleteEvent(Tsid(1)); });
  EXPECT_EQ(read<CalendarDao>([](auto dao) { return dao->getEventToActionsByEventId(Tsid(1)); }).size(), 1u)
      << "a deleted event keeps its actions";

  SystemCalendarActionMetadata metadata;
  // Without a live calendar (none, or only a deleted one) nothing is posted.
  for (const char* rows : {"", "INSERT INTO calendar__system_calendars (id, name, status, creation_date) VALUES (10, 'gone', 'DELETED', 0)"}) {
    if (*rows) sql(rows);
    EXPECT_EQ(read<CalendarDao>([](auto dao) { return dao->getSystemCalendarId(); }), std::nullopt) << rows;
    EXPECT_EQ(failureOf([&] {
                transaction<CalendarDao>([metadata](auto dao) { return dao->createSystemCalendarToAction("a", Tsid(50), Tsid(7), metadata); });
              }),
              "No system calendar found");
    EXPECT_EQ(count("calendar__system_calendar_to_actions"), 0);
  }
  sql("INSERT INTO calendar__system_calendars (id, name, creation_date) VALUES (30, 'first', 0), (20, 'second', 0)");
  auto first = *read<CalendarDao>([](auto dao) { return dao->getSystemCalendarId(); });
  EXPECT_EQ(first, Tsid(20)) << "the oldest live calendar, whatever order the rows came in";
  for (std::int64_t id : {7, 8}) {
    auto filed = transaction<CalendarDao>(
        [metadata, id](auto dao) { return dao->createSystemCalendarToAction("training", Tsid(51), Tsid(id), metadata); });
    EXPECT_EQ(filed.systemCalendarId, first);
  }
  EXPECT_EQ(read<CalendarDao>([](auto dao) { return dao->getSystemCalendarToActionsByActionIdentifier("training"); }).size(), 2u);
  EXPECT_TRUE(transaction<CalendarDao>([metadata](auto dao) { return dao->updateSystemCalendarToActionMetadata(Tsid(7), metadata); }).has_value());
  EXPECT_EQ(transaction<CalendarDao>([metadata](auto dao) { return dao->updateSystemCalendarToActionMetadata(Tsid(99), metadata); }),
            std::nullopt);
  EXPECT_EQ(transaction<CalendarDao>([](auto dao) { return dao->deleteSystemCalendarToAction(Tsid(8)); }), 1);
  // Removing the artifact reference removes the actions that open it.
  sql("DELETE FROM references_manager__artifact_references WHERE id IN (50, 51)");
  EXPECT_TRUE(read<CalendarDao>([](auto dao) { return dao->getAllSystemCalendarToActions(); }).empty());
  EXPECT_TRUE(read<CalendarDao>([](auto dao) { return dao->getEventToActionsByEventId(Tsid(1)); }).empty());
}

}  // namespace
}  // namespace veltra::persistence::testing
