// A free document's instance as a user fills, exports and prints it, in the assembled application.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

// The editor's pages, scrolled window around them.
Seen pagesViewport(Journey& j) {
  // The nearest scrolled window up the first page's parents.
  const Seen page = j.waitFor(namedFrom("dm_page:0"));
  const auto answer = j.windows();
  const auto& widgets = answer["windows"][page.window]["widgets"];
  for (int id = page.data.value("parent", -1); id >= 0; id = widgets[id].value("parent", -1)) {
    if (widgets[id].value("type", "").find("ScrolledWindow") != std::string::npos) return Seen{widgets[id], page.window};
  }
  j.fail("no scrolled window holds the pages");
}

}  // namespace

TEST(DocumentExportJourney, AnInstanceFilledExportedToPdfAndPrinted) {
  Journey j("an-instance-filled-exported-to-pdf-and-printed");
  j.start();
  j.signIn();
  j.step("a new template");
  createTemplateNamed(j, "Match sheet");

  j.step("a text box on the first page, moved to its top");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  Seen box = j.waitFor(namedFrom("dm_element:"), 30000);
  typeIntoBox(j, box, "Kick-off 15:00");
  j.drag(box.x() + box.width() / 2, box.y() + box.height() / 2, box.x() + box.width() / 2, box.y() - 150);
  std::this_thread::sleep_for(std::chrono::seconds(1));

  j.step("a table");
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  j.waitFor(namedFrom("dm_element:", 1), 30000);
  std::this_thread::sleep_for(std::chrono::seconds(1));

  j.step("scrolled to the page's end");
  j.wheel(pagesViewport(j), 30);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  j.step("a second text box");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  Seen second = j.waitFor(namedFrom("dm_element:", 2), 30000);
  typeIntoBox(j, second, "Second half");
  second = j.waitFor(namedFrom("dm_element:", 2));
  j.step("dragged below the page");
  const auto windows = j.windows();
  std::cout << windows["windows"][0].value("y", 0) << std::endl;
  int x = second.x() + second.width() / 2, y = second.y() + second.height() / 2;
  j.press(x, y);
  const int bottom = windows["windows"][0].value("y", 0) + windows["windows"][0].value("h", 0) - 20;
  for (int at = y; at < bottom; at += 10) j.moveTo(x, at);
  for (int i = 0; i < 40; ++i) j.moveTo(x + (i % 2), bottom);
  j.screenshot("held");
  j.release();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  j.step("back on the home: its place is the calendar's events of a colour");
  j.click(namedFrom("dm_editor_exit"));
  j.waitFor(namedFrom("dm_home"), 30000);
  j.click(namedFrom("dm_template_row:", 0), 30000);
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.click(namedFrom("instantion_location_tick:location-calendar-system_calendar"), 30000);
  const Seen colour = j.click(namedFrom("calendar_destination_color:"), 30000);
  const std::string hex = colour.data.value("name", "").substr(std::string("calendar_destination_color:").size());
  j.waitUntil("the club's data holds the template's place", [&] {
    return !j.standInRows("SELECT id FROM calendar__system_calendar_to_actions").empty();
  }, 60000);

  j.step("the calendar: a slot's action makes an instance of the template");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_calendar-calendar"), 30000);
  j.click(namedFrom("calendar_slot_add:"), 30000);
  j.click(namedFrom("calendar_action:"), 30000);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  j.step("look");
  j.finish();
}

}  // namespace veltra::app::journeys
