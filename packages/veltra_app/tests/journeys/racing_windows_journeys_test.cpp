// Two windows of one user (his laptop and the club's PC, each on a data folder of its own against one club) edit
// the same row of a module at once. The laptop's change is held at the club's server until the PC's has been
// taken, so the laptop's edit, made against the row both started from, is refused: the laptop says so in one
// line, and both windows end showing the PC's value, their lists and detail panes alike.

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "journey.h"

namespace veltra::app::journeys {
namespace {

const std::string kNotice = "Your edit was not saved: another device's change was kept.";

// The laptop's next send of a transaction held at the club's server until the faults are cleared.
void holdNextSend(Journey& j) {
  j.standInControl("PUT", "/control/faults",
                   {{"rules", nlohmann::json::array({{{"kind", "hold"},
                                                      {"path", "/r/v1/database/transactions/online"},
                                                      {"count", 1}}})}});
}
void waitUntilHeld(Journey& j) {
  httplib::Client control("127.0.0.1", j.backend().port());
  j.waitUntil("the laptop's edit is held", [&] {
    auto state = control.Get("/control/state");
    if (!state || state->status != 200) return false;
    auto rules = nlohmann::json::parse(state->body)["faults"].value("rules", nlohmann::json::array());
    return !rules.empty() && rules[0].value("count", 1) == 0;
  }, 30000);
}
// Once the refusal was followed by a whole synchronisation, the window's lock gone.
void waitForTheRunAfterTheRefusal(Journey& j, std::size_t refusalsBefore) {
  j.waitUntil("the window has synchronised again since the refusal", [&] {
    const std::string log = j.applicationLog();
    std::size_t at = 0, seen = 0, last = std::string::npos;
    while ((at = log.find("The backend refused transaction", at)) != std::string::npos) {
      ++seen;
      last = at++;
    }
    return seen > refusalsBefore && log.find("Online Initial Sync is complete", last) != std::string::npos;
  }, 90000);
  j.waitGone(namedFrom("veltra-sync-lock-dialog"), 60000);
}
std::size_t refusalsLogged(Journey& j) {
  const std::string log = j.applicationLog();
  std::size_t at = 0, seen = 0;
  while ((at = log.find("The backend refused transaction", at)) != std::string::npos) ++seen, ++at;
  return seen;
}

// The calendar opened from the applications, the week of today shown.
void openCalendar(Journey& j) {
  j.click(namedFrom("nav_rail_applications"), 30000);
  j.click(namedFrom("app_card_calendar-calendar"), 30000);
  j.waitFor(namedFrom("calendar_slot_add:"), 30000);
}
// The event's form from its menu, its title typed over, saved.
void retitleEvent(Journey& j, const std::string& title) {
  j.click(namedFrom("calendar_event_menu:"), 30000);
  j.click(namedFrom("calendar_event_option_edit"), 20000);
  j.clickToType(namedFrom("calendar_card_title"), 30000);
  j.key("a", {"Control_L"});
  j.type(title);
  j.click(namedFrom("calendar_card_save"));
  j.waitGone(namedFrom("calendar_card_save"), 30000);
}
Find eventShowing(const std::string& title) { return inside(namedFrom("calendar_event:"), label(title)); }
std::string storedEventName(Journey& j) {
  auto rows = j.standInRows("SELECT name FROM calendar__calendar_events WHERE status = 'ACTIVE'");
  return rows.size() == 1 ? rows[0][0] : std::string();
}

TEST(RacingWindowsJourney, TheSameRowsEditedInTwoWindowsEndTheSameAndTheLoserIsTold) {
  Journey laptop("the-same-rows-edited-in-two-windows");
  laptop.start();
  laptop.signIn();

  laptop.step("the laptop: an event in the calendar");
  openCalendar(laptop);
  laptop.click(namedFrom("calendar_slot_add:"));
  laptop.click(namedFrom("calendar_create_event"), 30000);
  laptop.clickToType(namedFrom("calendar_card_title"), 30000);
  laptop.type("Recovery session");
  laptop.click(namedFrom("calendar_card_color:"));
  laptop.click(namedFrom("calendar_card_save"));
  laptop.waitFor(eventShowing("Recovery session"), 30000);
  laptop.waitUntil("the club's data holds the event", [&] { return storedEventName(laptop) == "Recovery session"; },
                   60000);

  Journey pc("club-pc", laptop);
  pc.start();
  pc.signIn();
  pc.step("the club PC: the calendar shows the laptop's event");
  openCalendar(pc);
  pc.waitFor(eventShowing("Recovery session"), 60000);

  laptop.step("the laptop's new title held at the club's server");
  const auto refusalsBefore = refusalsLogged(laptop);
  holdNextSend(laptop);
  retitleEvent(laptop, "Recovery at ten");
  waitUntilHeld(laptop);

  pc.step("the PC's new title of the same event, taken while the laptop's is held");
  retitleEvent(pc, "Recovery at eleven");
  pc.waitUntil("the club's data holds the PC's title", [&] { return storedEventName(pc) == "Recovery at eleven"; },
               30000);

  laptop.step("the laptop's title let go and refused: the laptop says the other device's change was kept");
  laptop.standInControl("DELETE", "/control/faults");
  laptop.waitFor(label(kNotice), 60000);
  laptop.screenshot("the-laptop-says-its-event-title-was-not-saved");
  waitForTheRunAfterTheRefusal(laptop, refusalsBefore);
  EXPECT_EQ(storedEventName(laptop), "Recovery at eleven");

  laptop.step("the laptop's week shows the PC's title");
  laptop.waitFor(eventShowing("Recovery at eleven"), 60000);
  EXPECT_FALSE(laptop.findNow(eventShowing("Recovery at ten")));
  pc.step("the PC's week shows its title, and no notice");
  pc.waitFor(eventShowing("Recovery at eleven"), 30000);
  EXPECT_FALSE(pc.findNow(label(kNotice))) << "the PC's edit was kept";
  pc.finish();
  laptop.finish();
}

}  // namespace
}  // namespace veltra::app::journeys
