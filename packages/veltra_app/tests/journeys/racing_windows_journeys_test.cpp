// Two windows of one user (his laptop and the club's PC, each on a data folder of its own against one club) edit
// the same row of a module at once. The laptop's change is held at the club's server until the PC's has been
// taken, so the laptop's edit, made against the row both started from, is refused: the laptop says so in one
// line, and both windows end showing the PC's value, their lists and detail panes alike.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
// Twice in a row, once the window is idle: every transaction it sent has had its answer, so a hold set now waits
// for another window's send.
void waitUntilSendsAnswered(Journey& j) {
  const std::string path = "/r/v1/database/transactions/online";
  int quiet = 0;
  j.waitUntil("the window's sends have had their answers", [&] {
    j.findSettled(namedFrom("nav_rail_database"));
    std::istringstream log(j.applicationLog());
    std::size_t asked = 0, answered = 0;
    for (std::string line; std::getline(log, line);) {
      if (line.find(path) == std::string::npos) continue;
      if (line.find(" : REQ POST ") != std::string::npos) ++asked;
      if (line.find(" : RES ") != std::string::npos) ++answered;
    }
    quiet = asked == answered ? quiet + 1 : 0;
    return quiet >= 2;
  }, 30000);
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

// On the week shown: an event titled `title` made from a slot, waited for in the week and in the club's data.
void addEvent(Journey& j, const std::string& title) {
  j.click(namedFrom("calendar_slot_add:"));
  j.click(namedFrom("calendar_create_event"), 30000);
  j.clickToType(namedFrom("calendar_card_title"), 30000);
  j.type(title);
  j.click(namedFrom("calendar_card_color:"));
  j.click(namedFrom("calendar_card_save"));
  j.waitFor(eventShowing(title), 30000);
  j.waitUntil("the club's data holds the event", [&] { return storedEventName(j) == title; }, 60000);
}

void renameDivider(Journey& j, const std::string& id, const std::string& name) {
  j.click(namedFrom("dossier_divider_menu:" + id), 30000);
  j.click(namedFrom("dossier_divider_menu_edit"), 20000);
  j.clickToType(namedFrom("dossier_edit_divider_name"), 30000);
  j.key("a", {"Control_L"});
  j.type(name);
  j.click(namedFrom("dossier_edit_divider_save"));
  j.waitGone(namedFrom("dossier_edit_divider_name"), 30000);
}
Find dividerShowing(const std::string& name) { return inside(namedFrom("dossier_divider_row:"), label(name)); }
std::string storedDividerName(Journey& j, const std::string& id) {
  auto rows = j.standInRows("SELECT name FROM dossier__divider WHERE id = " + id);
  return rows.size() == 1 ? rows[0][0] : std::string();
}

std::string storedTableName(Journey& j, const std::string& id) {
  auto rows = j.standInRows("SELECT name FROM dynamic_database__dynamic_tables WHERE id = " + id);
  return rows.size() == 1 ? rows[0][0] : std::string();
}
TEST(RacingWindowsJourney, TheSameRowsEditedInTwoWindowsEndTheSameAndTheLoserIsTold) {
  Journey laptop("the-same-rows-edited-in-two-windows");
  // Each window notices that the club's server is back at its next status poll: every two seconds here.
  laptop.setConfiguration("/backend/connectivityCheckInterval", 2);
  laptop.start();
  laptop.signIn();

  laptop.step("the laptop: an event in the calendar");
  openCalendar(laptop);
  addEvent(laptop, "Recovery session");

  Journey pc("club-pc", laptop);
  pc.setConfiguration("/backend/connectivityCheckInterval", 2);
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

  laptop.step("the laptop: a divider in the dossier");
  laptop.waitGone(label(kNotice), 60000);
  openDossier(laptop);
  const std::string divider = createDivider(laptop, "Away days");
  laptop.waitUntil("the club's data holds the divider", [&] { return storedDividerName(laptop, divider) == "Away days"; },
                   60000);
  pc.step("the PC: the dossier shows the laptop's divider");
  openDossier(pc);
  pc.waitFor(dividerShowing("Away days"), 60000);

  laptop.step("the club's server away: both windows rename the divider offline");
  const int port = laptop.backend().port();
  laptop.backend().stop();
  laptop.waitFor(label("Disconnected access"), 30000);
  pc.waitFor(label("Disconnected access"), 30000);
  laptop.waitGone(label("Synchronizing data"), 60000);
  pc.waitGone(label("Synchronizing data"), 60000);
  renameDivider(laptop, divider, "Away days, laptop");
  laptop.waitFor(dividerShowing("Away days, laptop"), 30000);
  pc.step("the PC renames it too, offline");
  renameDivider(pc, divider, "Away days, PC");
  pc.waitFor(dividerShowing("Away days, PC"), 30000);

  laptop.step("the club's server back: one rename kept, the other window says its rename was not");
  const auto laptopRefusals = refusalsLogged(laptop), pcRefusals = refusalsLogged(pc);
  laptop.backend().start(port);
  laptop.waitUntil("the club's data holds one of the two names", [&] {
    const auto name = storedDividerName(laptop, divider);
    return name == "Away days, laptop" || name == "Away days, PC";
  }, 90000);
  // Whichever came back first keeps its name; the other is refused once both have sent.
  laptop.waitUntil("the window whose rename lost has heard of it", [&] {
    return refusalsLogged(laptop) > laptopRefusals || refusalsLogged(pc) > pcRefusals;
  }, 90000);
  const bool laptopLost = refusalsLogged(laptop) > laptopRefusals;
  Journey& lost = laptopLost ? laptop : pc;
  Journey& kept = laptopLost ? pc : laptop;
  const std::string keptName = laptopLost ? "Away days, PC" : "Away days, laptop";
  const std::string lostName = laptopLost ? "Away days, laptop" : "Away days, PC";
  EXPECT_EQ(storedDividerName(laptop, divider), keptName);
  lost.step("the window whose rename lost says so and shows the kept name");
  lost.waitFor(label(kNotice), 60000);
  lost.screenshot("the-window-says-its-divider-name-was-not-saved");
  waitForTheRunAfterTheRefusal(lost, laptopLost ? laptopRefusals : pcRefusals);
  lost.waitFor(dividerShowing(keptName), 60000);
  EXPECT_FALSE(lost.findNow(dividerShowing(lostName)));
  kept.step("the window whose rename was kept shows it, and no notice");
  kept.waitFor(dividerShowing(keptName), 60000);
  EXPECT_FALSE(kept.findNow(label(kNotice)));

  laptop.step("the laptop: a table in the designer");
  lost.waitGone(label(kNotice), 60000);
  makeFirstDesignerTable(laptop, "Squad");
  std::string table;
  laptop.waitUntil("the club's data holds the table", [&] {
    auto rows = laptop.standInRows("SELECT id FROM dynamic_database__dynamic_tables WHERE name = 'Squad'");
    if (rows.size() == 1) table = rows[0][0];
    return !table.empty();
  }, 60000);
  pc.step("the PC: the designer shows the laptop's table, open on its page");
  openOnlyTable(pc, "Squad");
  // What opening the page stored on the PC goes out before the laptop's next send is held.
  waitUntilSendsAnswered(pc);

  laptop.step("the laptop's new table name held at the club's server");
  const auto designerRefusals = refusalsLogged(laptop);
  holdNextSend(laptop);
  renameOpenTable(laptop, "Squad, laptop");
  waitUntilHeld(laptop);
  if (storedTableName(laptop, table) == "Squad, laptop") laptop.fail("another send was held: the laptop's rename went through");
  pc.step("the PC renames the same table while the laptop's is held");
  renameOpenTable(pc, "Squad, PC");
  pc.waitUntil("the club's data holds the PC's name", [&] { return storedTableName(pc, table) == "Squad, PC"; }, 30000);

  laptop.step("the laptop's name let go and refused: the laptop says so and shows the PC's name");
  laptop.standInControl("DELETE", "/control/faults");
  laptop.waitFor(label(kNotice), 60000);
  laptop.screenshot("the-laptop-says-its-table-name-was-not-saved");
  waitForTheRunAfterTheRefusal(laptop, designerRefusals);
  laptop.waitFor(tableTitleShowing("Squad, PC"), 60000);
  EXPECT_FALSE(laptop.findNow(tableTitleShowing("Squad, laptop")));
  EXPECT_EQ(storedTableName(laptop, table), "Squad, PC");
  laptop.step("the laptop's graph, back from the page, shows the same name");
  laptop.click(namedFrom("ddm_table_back"));
  laptop.waitFor(namedFrom("ddm_graph"), 30000);
  laptop.waitUntil("the graph shows the table's card", [&] { return !tableCards(laptop).empty(); }, 30000);
  laptop.screenshot("the-laptops-graph-names-the-table-as-the-pc");
  pc.step("the PC's page shows its name, and no notice");
  pc.waitFor(tableTitleShowing("Squad, PC"), 30000);
  EXPECT_FALSE(pc.findNow(label(kNotice))) << "the PC's rename was kept";
  pc.finish();
  laptop.finish();
}

// The laptop's form of an event opened, the PC's new title of the same event saved meanwhile, then the laptop's form
// saved with a title of its own: the PC's save stands, the laptop says its title was not saved, and both weeks and
// the event's card on each window show the PC's title.
TEST(RacingWindowsJourney, AnEventTitleSavedWhileTheOtherWindowsFormIsOpenStandsAndTheLaterFormIsTold) {
  Journey laptop("an-event-title-saved-while-the-other-windows-form-is-open");
  laptop.start();
  laptop.signIn();
  laptop.step("the laptop: an event in the calendar");
  openCalendar(laptop);
  addEvent(laptop, "Video session");

  Journey pc("club-pc", laptop);
  pc.start();
  pc.signIn();
  pc.step("the club PC: the calendar shows the laptop's event");
  openCalendar(pc);
  pc.waitFor(eventShowing("Video session"), 60000);

  laptop.step("the laptop opens the event's form");
  laptop.click(namedFrom("calendar_event_menu:"), 30000);
  laptop.click(namedFrom("calendar_event_option_edit"), 20000);
  laptop.waitFor(namedFrom("calendar_card_title"), 30000);

  pc.step("the PC saves a new title of the same event");
  retitleEvent(pc, "Video at nine");
  pc.waitUntil("the club's data holds the PC's title", [&] { return storedEventName(pc) == "Video at nine"; }, 30000);
  // Long enough for the PC's change to reach the laptop's own copy of the club's rows; the week behind the open form
  // is drawn again once the form closes.
  std::this_thread::sleep_for(std::chrono::seconds(4));

  laptop.step("the laptop's form saved with its own title: the laptop says the other change was kept");
  laptop.clickToType(namedFrom("calendar_card_title"), 30000);
  laptop.key("a", {"Control_L"});
  laptop.type("Video at ten");
  laptop.click(namedFrom("calendar_card_save"));
  laptop.waitFor(label(kNotice), 30000);
  laptop.screenshot("the-laptop-says-its-title-was-not-saved");
  EXPECT_NE(laptop.applicationLog().find("was saved against a version another device had changed"), std::string::npos)
      << "the laptop's own copy had the PC's title when its form was saved";
  laptop.waitGone(namedFrom("calendar_card_save"), 30000);
  laptop.waitFor(eventShowing("Video at nine"), 30000);
  EXPECT_FALSE(laptop.findNow(eventShowing("Video at ten")));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(storedEventName(laptop), "Video at nine");

  laptop.step("the laptop's card of the event shows the PC's title");
  laptop.click(namedFrom("calendar_event_menu:"), 30000);
  laptop.click(namedFrom("calendar_event_option_edit"), 20000);
  EXPECT_EQ(laptop.waitFor(namedFrom("calendar_card_title"), 30000).text(), "Video at nine");
  laptop.key("Escape");
  pc.step("the PC's week shows its title, and no notice");
  pc.waitFor(eventShowing("Video at nine"), 30000);
  EXPECT_FALSE(pc.findNow(eventShowing("Video at ten")));
  EXPECT_FALSE(pc.findNow(label(kNotice))) << "the PC's save was the first";
  pc.finish();
  laptop.finish();
}

// The record's entries of the form, in the order of its columns.
std::vector<Seen> squadFormEntries(Journey& j) {
  return j.findAll(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:")));
}
std::string storedPlayer(Journey& j, const DesignerTable& squad) {
  auto rows = j.standInRows("SELECT " + squad.column("Player") + " FROM " + squad.table);
  return rows.size() == 1 ? rows[0][0] : std::string();
}
// The form's record put into writing and its player typed over, left unsaved.
void typePlayer(Journey& j, const std::string& name) {
  j.click(namedFrom("ddm_detail_edit"), 30000);
  j.waitFor(namedFrom("ddm_edit_save"), 30000);
  j.clickToType(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:", 0)), 20000);
  j.key("a", {"Control_L"});
  j.type(name);
}

// A record of the designer's Squad open in the form of both windows, put into writing on both: the PC saves its
// player's name first. The laptop's unsaved name gives way to it as it arrives: the laptop says its edit was not
// saved, and on both windows the form's list of records and the record's entries show the PC's name.
TEST(RacingWindowsJourney, ARecordEditedInTwoWindowsEndsTheSameInListAndFormAndTheLoserIsTold) {
  Journey laptop("a-record-edited-in-two-windows");
  laptop.start();
  laptop.signIn();
  makeSquadWithPlayerAndGoals(laptop, "Squad");
  writeSquadRecords(laptop, 1, [](int) { return std::string("Ana"); }, [](int n) { return 7000 + n; });
  const DesignerTable squad = squadTable(laptop);

  Journey pc("club-pc", laptop);
  pc.start();
  pc.signIn();
  pc.step("the club PC: the form of Squad lists Ana");
  pc.click(namedFrom("nav_rail_database"), 30000);
  openFormOf(pc, "Squad");
  pc.waitFor(inside(namedFrom("ddm_form_root_rows"), label("Ana")), 60000);
  laptop.step("the laptop: the form of Squad lists Ana");
  laptop.waitFor(namedFrom("ddm_graph"), 30000);
  openFormOf(laptop, "Squad");
  laptop.waitFor(inside(namedFrom("ddm_form_root_rows"), label("Ana")), 60000);

  laptop.step("the laptop types a new name for Ana and has not saved it yet");
  typePlayer(laptop, "Ana Lopes");
  pc.step("the PC types its own name for her and saves it");
  typePlayer(pc, "Ana Silva");
  pc.click(namedFrom("ddm_edit_save"));
  pc.waitFor(namedFrom("ddm_detail_edit"), 30000);
  pc.waitUntil("the club's data holds the PC's name", [&] { return storedPlayer(pc, squad) == "Ana Silva"; }, 30000);
  pc.waitFor(inside(namedFrom("ddm_form_root_rows"), label("Ana Silva")), 30000);

  laptop.step("the PC's name reaches the laptop's record being written: the laptop says its edit was lost");
  laptop.waitFor(label(kNotice), 60000);
  laptop.screenshot("the-laptop-says-its-record-edit-was-not-saved");
  EXPECT_NE(laptop.applicationLog().find("being written was changed elsewhere meanwhile"), std::string::npos)
      << "the PC's name reached the laptop's record while it was written";
  laptop.waitUntil("the laptop's entry shows the PC's name", [&] {
    const auto entries = squadFormEntries(laptop);
    return !entries.empty() && entries[0].text() == "Ana Silva";
  }, 30000);
  laptop.step("the laptop saves what its record shows now");
  laptop.click(namedFrom("ddm_edit_save"));
  laptop.waitFor(namedFrom("ddm_detail_edit"), 30000);
  laptop.waitUntil("the laptop's entry shows the PC's name", [&] {
    const auto entries = squadFormEntries(laptop);
    return !entries.empty() && entries[0].text() == "Ana Silva";
  }, 60000);
  laptop.waitFor(inside(namedFrom("ddm_form_root_rows"), label("Ana Silva")), 30000);
  EXPECT_FALSE(laptop.findNow(inside(namedFrom("ddm_form_root_rows"), label("Ana Lopes"))));
  EXPECT_FALSE(laptop.findNow(inside(namedFrom("ddm_form_root_rows"), label("Ana"))));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(storedPlayer(laptop, squad), "Ana Silva");

  pc.step("the PC's list and entry show its name, and no notice");
  pc.waitFor(inside(namedFrom("ddm_form_root_rows"), label("Ana Silva")), 30000);
  EXPECT_FALSE(pc.findNow(inside(namedFrom("ddm_form_root_rows"), label("Ana"))));
  const auto entries = squadFormEntries(pc);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].text(), "Ana Silva");
  EXPECT_FALSE(pc.findNow(label(kNotice))) << "the PC's save was the first";
  pc.finish();
  laptop.finish();
}

}  // namespace
}  // namespace veltra::app::journeys
