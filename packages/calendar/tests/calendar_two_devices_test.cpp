// The open week on one device of the user while the other device makes an event: the event travels through the
// backend stand-in and its event stream, and the week shown on the first device takes it in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "veltra/artifacts_references/references.h"
#include "veltra/calendar/calendar_bloc.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/tags_service.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::calendar {
namespace {

using persistence::testing::SyncedDevice;

class DeviceIds final : public persistence::IdGenerator {
 public:
  explicit DeviceIds(std::int64_t node) : generator(node, 10) {}
  Future<Tsid> getTsid(std::optional<persistence::IdentityValues>, bool) override {
    return Future<Tsid>::value(generator.next());
  }
  platform::tsid::TsidGenerator generator;
};

// The calendar's services over one device's files, as a window of the application holds them.
struct DeviceCalendar {
  explicit DeviceCalendar(SyncedDevice& d) : ids(std::make_shared<DeviceIds>(d.session.node)) {
    const Tsid user(d.session.userId);
    references = tags::testing::makeWindowReferences(locator, d.logged, d.broker, [user] { return user; });
    CalendarServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<CalendarRepository>(d.logged, ids, &locator, [user] { return user; }, d.broker);
    deps.references = references;
    deps.broker = d.broker;
    deps.currentUserId = [user] { return user; };
    service = std::make_shared<CalendarServicePrivate>(std::move(deps));
  }

  std::shared_ptr<DeviceIds> ids;
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<CalendarServicePrivate> service;
};

class CalendarTwoDevicesTest : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  CalendarTwoDevicesTest() {
    setenv("TZ", "Europe/Lisbon", 1);
    tzset();
  }
  ~CalendarTwoDevicesTest() override {
    if (bloc && b) {
      platform::async::Loop::Scope scope(b->loop);
      bloc->close().ignore();
    }
    if (b) until([] { return false; }, std::chrono::milliseconds(100));
    bloc.reset();
    onA.reset();
    onB.reset();
  }
  std::unique_ptr<DeviceCalendar> onA, onB;
  std::shared_ptr<CalendarBloc> bloc;
};

TEST_F(CalendarTwoDevicesTest, AnEventMadeOnTheOtherDeviceShowsInTheOpenWeek) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<DeviceCalendar>(*a);
  onB = std::make_unique<DeviceCalendar>(*b);
  DateTime wednesday = localDateTime(2025, 10, 22, 12);
  auto storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  storage->write("CalendarBloc", nlohmann::json{{"selectedView", "weekly"},
                                                {"currentDateTime",
                                                 persistence::toIso8601({wednesday, core::DateTimeZone::local})}});
  {
    platform::async::Loop::Scope scope(b->loop);
    bloc = CalendarBloc::provide(onB->service, storage);
  }
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && bloc->state().model.hasSystemCalendar.has_value(); }));
  EXPECT_TRUE(bloc->state().model.events().empty());

  // Sunday night of the autumn change, over midnight: still the open week.
  DateTime start = localDateTime(2025, 10, 26, 23, 30);
  auto create = [&] {
    return onA->service->createEvent(core::Color(0xFF4285F4), std::string("from the laptop"),
                                     start + std::chrono::hours(1), "Away trip", start);
  };
  auto row = await<persistence::CalendarEvent>(*a, create);
  bool arrived = until([&] {
    auto events = bloc->state().model.events();
    return events.size() == 1 && events[0].id == row.id;
  });
  ASSERT_TRUE(arrived) << b->describe() << "; shown " << bloc->state().model.events().size();
  auto shown = bloc->state().model.events().front();
  EXPECT_EQ(shown.name, "Away trip");
  EXPECT_EQ(shown.description, "from the laptop");
  EXPECT_EQ(localFieldsOf(shown.startTime), (LocalDateTime{2025, 10, 26, 23, 30, 0, 0}));
}

}  // namespace
}  // namespace veltra::calendar
