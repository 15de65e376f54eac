// The calendar screen's container over the real service: first load, moves by week and month with only the latest
// answer shown, events created and changed inside and outside the shown week, refused changes reported once and
// reloaded, and the saved snapshot.

#include <gtest/gtest.h>

#include "veltra/calendar/calendar_bloc.h"
#include "veltra/calendar/testing/calendar_test_window.h"
#include "veltra/platform/async/function_ref.h"

namespace veltra::calendar {
namespace {

using testing::CalendarTestWindow;

class CalendarBlocTest : public CalendarTestWindow {
 protected:
  ~CalendarBlocTest() override {
    platform::async::Loop::Scope scope(host.loop);
    subscription.cancel().ignore();
    if (bloc) bloc->close().ignore();
    settle(std::chrono::milliseconds(20));
  }
  static DateTime at(std::int64_t y, int mo, int d, int h = 0, int mi = 0) { return localDateTime(y, mo, d, h, mi); }

  // A container that starts on the given date, as a restored window would.
  CalendarBloc& start(DateTime date, CalendarViewType view = CalendarViewType::weekly) {
    storage->write("CalendarBloc", nlohmann::json{{"selectedView", nameOf(view)},
                                                  {"currentDateTime", persistence::toIso8601({date, core::DateTimeZone::local})}});
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc = CalendarBloc::provide(calendar, storage);
      subscription = bloc->stream().listen([this](CalendarState s) { states.push_back(s); });
    }
    EXPECT_TRUE(pumpUntil([&] { return loadedOnce() && idleLoads(); }, kLimit));
    return *bloc;
  }
  static constexpr std::chrono::seconds kLimit{30};
  bool loadedOnce() { return bloc->state().isLoaded() && bloc->state().model.hasSystemCalendar.has_value(); }
  // No load of the view's events is under way.
  bool idleLoads() { return bloc->loadsFinished() > 0 && !bloc->loading(); }
  // Sends the event and turns the loops until `done` holds.
  template <class E, class... A>
  void sendUntil(platform::async::FunctionRef<bool()> done, A&&... args) {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->add<E>(std::forward<A>(args)...);
    }
    ASSERT_TRUE(pumpUntil(done, kLimit));
  }
  std::vector<std::string> shown() { return names(bloc->state().model.events()); }
  const CalendarBlocModel& model() { return bloc->state().model; }

  std::shared_ptr<platform::bloc::MemoryHydratedStorage> storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  std::shared_ptr<CalendarBloc> bloc;
  platform::async::StreamSubscription subscription;
  std::vector<CalendarState> states;
};

TEST_F(CalendarBlocTest, MovesShowTheEventsOfTheWeekReachedAndTheLatestAnswerWins) {
  newEvent("this week", at(2025, 3, 26, 10), at(2025, 3, 26, 11));
  newEvent("next week", at(2025, 4, 2, 20), at(2025, 4, 2, 21));
  newEvent("in two weeks", at(2025, 4, 9, 20), at(2025, 4, 9, 21));
  start(at(2025, 3, 26, 23, 30));
  EXPECT_EQ(shown(), std::vector<std::string>{"this week"});
  EXPECT_EQ(model().hasSystemCalendar, std::optional<bool>(false));

  // Two quick moves: the first move's answer never replaces the second's.
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<NextWeek>();
    bloc->add<NextWeek>();
  }
  ASSERT_TRUE(pumpUntil([&] { return shown() == std::vector<std::string>{"in two weeks"}; }, kLimit)) << shown().size();
  settle(std::chrono::milliseconds(100));
  EXPECT_EQ(shown(), std::vector<std::string>{"in two weeks"});
  EXPECT_EQ(localFieldsOf(model().currentDateTime), (LocalDateTime{2025, 4, 9, 23, 30, 0, 0}));
  EXPECT_EQ(model().navigationDirection, NavigationDirection::forward);
  // Every delivered list belongs to the week shown with it.
  for (std::size_t i = 1; i < states.size(); ++i) {
    const auto& s = states[i];
    if (!s.isLoaded() || !states[i - 1].isLoaded() || s.model.events() == states[i - 1].model.events()) continue;
    for (const auto& e : s.model.events()) {
      EXPECT_TRUE(s.model.touchesShownRange(e)) << e.name << " delivered for another week";
    }
  }

  sendUntil<PreviousWeek>([&] { return shown() == std::vector<std::string>{"next week"}; });
  EXPECT_EQ(model().navigationDirection, NavigationDirection::backward);
  sendUntil<PreviousMonth>([&] { return localFieldsOf(model().currentDateTime).day == 2 && shown().empty(); });
  EXPECT_EQ(localFieldsOf(model().currentDateTime), (LocalDateTime{2025, 3, 2, 23, 30, 0, 0}));
  sendUntil<ChangeCalendarView>([&] { return model().selectedView == CalendarViewType::weekly; });
}

TEST_F(CalendarBlocTest, CreatedAndChangedEventsFollowTheShownWeek) {
  start(at(2025, 3, 26, 12));
  std::vector<bool> done;
  sendUntil<CreateCalendarEvent>([&] { return done.size() == 1; }, "Late session", core::Color(0xFF00C853),
                                 at(2025, 3, 28), TimeOfDay{23, 30}, std::nullopt, [&](bool ok) { done.push_back(ok); });
  ASSERT_EQ(shown(), std::vector<std::string>{"Late session"});
  const CalendarEventDto created = model().events().front();
  EXPECT_EQ(localFieldsOf(created.endTime), (LocalDateTime{2025, 3, 29, 0, 30, 0, 0}));
  sendUntil<CreateCalendarEvent>([&] { return done.size() == 2; }, "Elsewhere", core::Color(0xFF00C853),
                                 at(2025, 5, 1), TimeOfDay{10, 0}, std::nullopt, [&](bool ok) { done.push_back(ok); });
  EXPECT_EQ(shown(), std::vector<std::string>{"Late session"}) << "stored, not shown";
  EXPECT_EQ(count("calendar__calendar_events"), 2);

  Tsid id = created.id;
  sendUntil<UpdateCalendarEvent>([&] { return done.size() == 3; }, id, "Moved", core::Color(0xFF00C853),
                                 at(2025, 4, 3), TimeOfDay{15, 0}, std::string(), [&](bool ok) { done.push_back(ok); });
  EXPECT_TRUE(shown().empty()) << "moved out of the shown week";
  EXPECT_EQ(done, (std::vector<bool>{true, true, true}));

  // Refused: another user's event. The error is shown once and the week reloaded.
  Tsid theirs = othersEvent(902, Tsid(777001), at(2025, 3, 27, 9), "Theirs");
  sendUntil<UpdateCalendarEvent>([&] { return done.size() == 4 && bloc->state().errorMessage.has_value(); }, theirs,
                                 "Mine now", core::Color(0xFF00C853), at(2025, 3, 27), TimeOfDay{9, 0}, std::nullopt,
                                 [&](bool ok) { done.push_back(ok); });
  EXPECT_EQ(done.back(), false);
  ASSERT_TRUE(bloc->state().errorMessage.has_value());
  EXPECT_EQ(bloc->state().errorMessage->message, "Unable to complete operation");
  auto firstError = bloc->state().errorMessage->time;
  auto loads = bloc->loadsFinished();
  sendUntil<RefreshEvents>([&] { return bloc->loadsFinished() > loads && idleLoads(); });
  EXPECT_EQ(bloc->state().errorMessage->time, firstError) << "the error stays until another one replaces it";
  sendUntil<DeleteCalendarEvent>([&] { return bloc->state().errorMessage->time != firstError && idleLoads(); }, theirs);
  EXPECT_EQ(count("calendar__calendar_events", "id = 902 AND status = 'ACTIVE' AND name = 'Theirs'"), 1);
}

// The form's title saved after another window's title of the same event: the week shows the other title, the form
// is told its save is done, and the screen says in one line that the other change was kept.
TEST_F(CalendarBlocTest, AFormSavedOverAnotherWindowsTitleShowsThatTitleAndSaysSo) {
  start(at(2025, 3, 26, 12));
  std::vector<bool> done;
  sendUntil<CreateCalendarEvent>([&] { return done.size() == 1; }, "Recovery", core::Color(0xFF00C853),
                                 at(2025, 3, 27), TimeOfDay{10, 0}, std::nullopt, [&](bool ok) { done.push_back(ok); });
  const CalendarEventDto opened = model().events().front();
  run([&] {
    return calendar->updateEvent(opened.colorRgb, opened.description, opened.endTime, opened.id, "Recovery at eleven",
                                 opened.startTime);
  });
  sendUntil<UpdateCalendarEvent>([&] { return done.size() == 2 && bloc->state().errorMessage.has_value(); }, opened.id,
                                 "Recovery at ten", opened.colorRgb, opened.startTime, TimeOfDay{10, 0},
                                 std::string(), [&](bool ok) { done.push_back(ok); }, EventFields::of(opened));
  EXPECT_EQ(done.back(), true) << "the form closes: nothing of it is left to save";
  EXPECT_EQ(bloc->state().errorMessage->message, "Your edit was not saved: another device's change was kept.");
  EXPECT_EQ(shown(), std::vector<std::string>{"Recovery at eleven"});
  EXPECT_EQ(count("calendar__calendar_events", "name = 'Recovery at eleven'"), 1);

  // A form opened on that title saves its own without a word.
  const CalendarEventDto now = model().events().front();
  const auto error = bloc->state().errorMessage->time;
  sendUntil<UpdateCalendarEvent>([&] { return done.size() == 3; }, now.id, "Recovery at noon", now.colorRgb,
                                 now.startTime, TimeOfDay{10, 0}, std::string(), [&](bool ok) { done.push_back(ok); },
                                 EventFields::of(now));
  EXPECT_EQ(shown(), std::vector<std::string>{"Recovery at noon"});
  EXPECT_EQ(bloc->state().errorMessage->time, error) << "no new notice";
}

TEST_F(CalendarBlocTest, SnapshotsRestoreTheViewAndDateAndBadOnesAreDropped) {
  newEvent("in March", at(2025, 3, 3, 10), at(2025, 3, 3, 11));
  start(at(2025, 3, 20), CalendarViewType::monthly);
  EXPECT_EQ(model().selectedView, CalendarViewType::monthly);
  EXPECT_EQ(shown(), std::vector<std::string>{"in March"}) << "the month's events";
  auto saved = storage->read("CalendarBloc");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)["selectedView"], "monthly");
  sendUntil<ChangeCalendarView>([&] { return model().selectedView == CalendarViewType::weekly; });
  EXPECT_EQ(shown(), std::vector<std::string>{"in March"}) << "kept until the next reload";
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  settle(std::chrono::milliseconds(20));
  EXPECT_FALSE(storage->read("CalendarBloc").has_value()) << "closing clears the snapshot";

  for (auto bad : {nlohmann::json{{"selectedView", "daily"}, {"currentDateTime", "2025-03-20T00:00:00.000"}},
                   nlohmann::json{{"selectedView", "weekly"}, {"currentDateTime", "soon"}},
                   nlohmann::json{{"selectedView", "weekly"}}}) {
    CalendarBloc fresh(calendar, storage);
    EXPECT_FALSE(fresh.fromJson(bad).has_value()) << bad.dump();
  }
}

}  // namespace
}  // namespace veltra::calendar
