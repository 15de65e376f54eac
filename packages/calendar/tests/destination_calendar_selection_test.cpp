// The colour chooser of a template's calendar destination: manual choosers keep a pending colour until the broker's
// submission stores the action in it; automatic ones find or create the action and store each change at once.

#include <gtest/gtest.h>

#include "veltra/calendar/destination_calendar_selection.h"
#include "veltra/calendar/testing/calendar_test_window.h"

namespace veltra::calendar {
namespace {

using testing::CalendarTestWindow;

class DestinationCalendarSelectionTest : public CalendarTestWindow {
 protected:
  ~DestinationCalendarSelectionTest() override {
    platform::async::Loop::Scope scope(host.loop);
    if (bloc) bloc->close().ignore();
    settle(std::chrono::milliseconds(20));
  }
  DestinationCalendarSelectionBloc& start(ArtifactSelectionParameters parameters) {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc = std::make_shared<DestinationCalendarSelectionBloc>(calendar, storage);
      bloc->add<DestinationCalendarSelectionInitializer>(parameters);
    }
    EXPECT_TRUE(pumpUntil([&] { return bloc->state().isLoaded(); }, std::chrono::seconds(30)));
    return *bloc;
  }
  // Picks the colour and waits until the chooser shows `shown`.
  void pick(core::Color c, std::optional<core::Color> shown) {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->add<ChangedColorSelection>(c);
    }
    ASSERT_TRUE(pumpUntil([&] { return shownColor() == shown; }, std::chrono::seconds(30)));
  }
  void publish(Tsid coordinate) {
    std::optional<Future<void>> done;
    {
      platform::async::Loop::Scope scope(host.loop);
      done.emplace(core::LocationActionsManualPersistenceBroker::instance().publish({coordinate, "open"}));
    }
    ASSERT_TRUE(pumpUntil([&] { return done->isCompleted(); }, std::chrono::seconds(30)));
    done->result();
  }
  std::optional<core::Color> shownColor() { return bloc->state().model.color(); }

  std::shared_ptr<platform::bloc::MemoryHydratedStorage> storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  std::shared_ptr<DestinationCalendarSelectionBloc> bloc;
};

TEST(DestinationCalendarCheck, TheCheckIsBlackOnLightColoursAndWhiteOnDarkOnes) {
  const struct {
    std::uint32_t colour;
    std::uint32_t ink;
  } cases[] = {
      {0xFFFFFFFF, 0xFF000000}, {0xFF000000, 0xFFFFFFFF},  // the ends
      {0xFFFFD600, 0xFF000000},                            // the palette's yellow
      {0xFF4285F4, 0xFFFFFFFF},                            // the default blue
      {0xFFBCBCBC, 0xFF000000},                            // a grey just above half the luminance
      {0xFFBBBBBB, 0xFFFFFFFF},                            // and one just below it
  };
  for (const auto& c : cases) EXPECT_EQ(checkInkOn(core::Color(c.colour)).value, c.ink) << std::hex << c.colour;
}

TEST_F(DestinationCalendarSelectionTest, AManualChooserStoresItsPendingColourWhenTheTemplateIsSubmitted) {
  systemCalendar();
  start(ArtifactSelectionParameters::manual());
  EXPECT_EQ(shownColor(), core::Color(kDefaultCalendarColor));
  pick(core::Color(0xFFE91E63), core::Color(0xFFE91E63));
  EXPECT_EQ(storage->read("DestinationCalendarSelectionBloc"), (nlohmann::json{{"pendingColor", 0xFFE91E63}}));
  EXPECT_EQ(count("calendar__system_calendar_to_actions"), 0) << "nothing stored before the template exists";
  Tsid templateCoordinate = documentTemplate(300, "Weekly plan");
  publish(templateCoordinate);
  auto stored = run([&] { return calendar->getCalendarActionsByArtifactAndIdentifier(templateCoordinate, "open"); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].color, core::Color(0xFFE91E63));
  EXPECT_FALSE(bloc->state().model.pendingColor.has_value());
  EXPECT_EQ(shownColor(), core::Color(0xFFE91E63));
  // Nothing pending is left for the next template's creation.
  const auto saved = storage->read("DestinationCalendarSelectionBloc");
  EXPECT_TRUE(!saved || !saved->contains("pendingColor")) << saved->dump();
}

TEST_F(DestinationCalendarSelectionTest, ARestoredColourOutsideThePaletteIsKeptAndSubmitted) {
  systemCalendar();
  storage->write("DestinationCalendarSelectionBloc", nlohmann::json{{"pendingColor", 0xFF123456}});
  start(ArtifactSelectionParameters::manual());
  EXPECT_EQ(shownColor(), core::Color(0xFF123456));
  Tsid templateCoordinate = documentTemplate(300, "Weekly plan");
  publish(templateCoordinate);
  auto stored = run([&] { return calendar->getCalendarActionsByArtifactAndIdentifier(templateCoordinate, "open"); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].color, core::Color(0xFF123456));
}

TEST_F(DestinationCalendarSelectionTest, AnAutomaticChooserFindsOrCreatesTheActionAndStoresEachChange) {
  systemCalendar();
  Tsid templateCoordinate = documentTemplate(300, "Weekly plan");
  start(ArtifactSelectionParameters::automatic(templateCoordinate, "open"));
  EXPECT_EQ(shownColor(), core::Color(kDefaultCalendarColor)) << "created in the default colour";
  EXPECT_EQ(count("calendar__system_calendar_to_actions"), 1);
  pick(core::Color(0xFF00BCD4), core::Color(0xFF00BCD4));
  auto stored = run([&] { return calendar->getCalendarActionsByArtifactAndIdentifier(templateCoordinate, "open"); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].color, core::Color(0xFF00BCD4));
  publish(templateCoordinate);
  EXPECT_EQ(count("calendar__system_calendar_to_actions"), 1) << "a submission stores nothing in automatic mode";

  // A second chooser for the same template shows the stored colour and creates nothing.
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  settle(std::chrono::milliseconds(20));
  start(ArtifactSelectionParameters::automatic(templateCoordinate, "open"));
  EXPECT_EQ(shownColor(), core::Color(0xFF00BCD4));
  EXPECT_EQ(count("calendar__system_calendar_to_actions"), 1);
}

TEST_F(DestinationCalendarSelectionTest, WithoutASystemCalendarAnAutomaticChooserShowsNoPalette) {
  Tsid templateCoordinate = documentTemplate(300, "Weekly plan");
  start(ArtifactSelectionParameters::automatic(templateCoordinate, "open"));
  EXPECT_FALSE(shownColor().has_value());
  pick(core::Color(0xFF00BCD4), std::nullopt);
  EXPECT_EQ(count("calendar__system_calendar_to_actions"), 0);
}

// A creation's chooser left behind by an earlier screen does not keep the submissions: the newest chooser takes them,
// and the old one going does not take them from it.
TEST_F(DestinationCalendarSelectionTest, TheNewestManualChooserTakesTheSubmissionWhileAnOlderOneLives) {
  systemCalendar();
  start(ArtifactSelectionParameters::manual());
  pick(core::Color(0xFFE91E63), core::Color(0xFFE91E63));
  Tsid firstTemplate = documentTemplate(300, "Weekly plan");
  publish(firstTemplate);
  // The first chooser stays alive, as a screen nobody let go of.
  auto older = bloc;
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc = std::make_shared<DestinationCalendarSelectionBloc>(calendar, storage);
    bloc->add<DestinationCalendarSelectionInitializer>(ArtifactSelectionParameters::manual());
  }
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().isLoaded(); }, std::chrono::seconds(30)));
  pick(core::Color(0xFF3F51B5), core::Color(0xFF3F51B5));
  Tsid secondTemplate = documentTemplate(301, "Match plan");
  publish(secondTemplate);
  auto stored = run([&] { return calendar->getCalendarActionsByArtifactAndIdentifier(secondTemplate, "open"); });
  ASSERT_EQ(stored.size(), 1u) << "the second template's colour went to the older chooser";
  EXPECT_EQ(stored[0].color, core::Color(0xFF3F51B5));

  // The older one goes: the newer one still takes the next submission.
  {
    platform::async::Loop::Scope scope(host.loop);
    older->close().ignore();
  }
  settle(std::chrono::milliseconds(20));
  pick(core::Color(0xFF009688), core::Color(0xFF009688));
  Tsid thirdTemplate = documentTemplate(302, "Recovery plan");
  publish(thirdTemplate);
  stored = run([&] { return calendar->getCalendarActionsByArtifactAndIdentifier(thirdTemplate, "open"); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].color, core::Color(0xFF009688));
}

}  // namespace
}  // namespace veltra::calendar
