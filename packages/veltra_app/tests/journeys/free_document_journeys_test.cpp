// A free document built, undone, redone and opened again, as a user works it in the assembled application.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

// The element that `first` showed, found again by its name: the page moves as panels come and go.
Seen boxOf(Journey& j, const Seen& first) {
  return j.waitFor(namedFrom(first.data.value("name", "")));
}

// The pixels inside a box's frame that `counts` takes, every other column of them (enough to compare strokes).
int pixelsIn(Journey& j, const Seen& box, const std::function<bool(std::uint32_t)>& counts) {
  int n = 0;
  for (int y = box.y() + 3; y < box.y() + box.height() - 3; ++y)
    for (int x = box.x() + 3; x < box.x() + box.width() - 3; x += 2)
      if (counts(j.pixelAt(x, y))) ++n;
  return n;
}

int colourChannel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xffu); }

// Text drawn in any colour: well off the white page.
int inkIn(Journey& j, const Seen& box) {
  return pixelsIn(j, box, [](std::uint32_t c) { return std::min({colourChannel(c, 16), colourChannel(c, 8), colourChannel(c, 0)}) < 150; });
}

// Text drawn red: a strong red over weak green and blue.
int redIn(Journey& j, const Seen& box) {
  return pixelsIn(j, box, [](std::uint32_t c) {
    return colourChannel(c, 16) > 170 && colourChannel(c, 8) < 140 && colourChannel(c, 0) < 140 && colourChannel(c, 16) - colourChannel(c, 8) > 60;
  });
}

// The text of the box open for typing in a cell; none while no box is open there.
std::optional<std::string> typedInCell(Journey& j, const GridCell& cell) {
  for (const auto& view : j.findAll(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")))) {
    const int cx = view.x() + view.width() / 2, cy = view.y() + view.height() / 2;
    if (cx > cell.x && cx < cell.x + cell.w && cy > cell.y && cy < cell.y + cell.h) return view.text();
  }
  return std::nullopt;
}

// Whether anything is drawn inside a cell: its text, once no box is open in it.
bool inkedCell(Journey& j, const GridCell& cell) {
  for (int y = cell.y + 4; y < cell.y + cell.h - 4; y += 2)
    for (int x = cell.x + 6; x < cell.x + cell.w - 6; x += 2) {
      const auto c = j.pixelAt(x, y);
      if (std::min({colourChannel(c, 16), colourChannel(c, 8), colourChannel(c, 0)}) < 150) return true;
    }
  return false;
}

// Every run of text that the stand-in's copy of the document's elements holds, with its attributes.
std::map<std::string, nlohmann::json> storedRuns(Journey& j) {
  std::map<std::string, nlohmann::json> runs;
  for (const auto& row : j.standInRows("SELECT json(config) FROM document_manager__free_doc_elements")) {
    auto config = nlohmann::json::parse(row.at(0), nullptr, false);
    if (config.is_object() && config.contains("value")) config = config["value"];
    if (!config.is_object() || !config.contains("quill_controller") || !config["quill_controller"].is_string()) continue;
    const auto ops = nlohmann::json::parse(config["quill_controller"].get<std::string>(), nullptr, false);
    if (!ops.is_array()) continue;
    for (const auto& op : ops) {
      if (!op.contains("insert") || !op["insert"].is_string() || op["insert"] == "\n") continue;
      runs[op["insert"].get<std::string>()] = op.value("attributes", nlohmann::json::object());
    }
  }
  return runs;
}

}  // namespace

TEST(FreeDocumentJourney, ATextBoxAndATableBuiltUndoneRedoneAndReopened) {
  const std::string name = "Matchday sheet";
  Journey j("a-free-document-built-undone-redone-and-reopened");
  j.start();
  j.signIn();

  j.step("the documents from the rail's applications");
  j.click(namedFrom("nav_rail_applications"), 30000);
  j.click(namedFrom("app_card_document_manager-setup"), 30000);
  j.waitFor(namedFrom("dm_home"), 30000);

  j.step("a new free template, named, on an A4 page");
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type(name);
  j.waitFor(inside(namedFrom("dm_template_name_field"), label(name)));

  j.step("created: its editor opens");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedShowing("dm_editor_name", name), 30000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);

  j.step("a text box from the toolbar, typed into");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen element = j.waitFor(namedFrom("dm_element:"), 30000);
  openForTyping(j, element);
  j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
  j.key("a", {"Control_L"});
  j.type("Kick-off 15:00");
  j.waitFor(inside(namedFrom("dm_text_box:"), label("Kick-off 15:00")));
  leaveBoxAbove(j, element);

  j.step("the box selected, bold from the toolbar");
  const int plainInk = inkIn(j, boxOf(j, element));
  j.clickAt(whereItStands(j, element));
  j.waitFor(namedFrom("dm_toolbar_delete"), 20000);
  j.click(namedFrom("dm_toolbar_bold"), 20000);
  j.waitUntil("the box's text is drawn bold", [&] { return inkIn(j, boxOf(j, element)) > plainInk * 5 / 4; }, 20000);

  j.step("a red text colour from the toolbar");
  j.click(namedFrom("dm_toolbar_text_color"), 20000);
  j.click(namedFrom("color_swatch_FFF44336"), 20000);
  j.click(namedFrom("color_picker_apply"));
  j.waitGone(namedFrom("color_picker_apply"));
  j.waitUntil("the box's text is drawn red", [&] { return redIn(j, boxOf(j, element)) > plainInk / 2; }, 20000);
  // Bold and red as the page draws it, to find again once the document is opened again.
  const int boldRedInk = inkIn(j, boxOf(j, element)), boldRed = redIn(j, boxOf(j, element));

  j.step("the box dragged to the page's top, out of the table's way");
  {
    const Seen now = boxOf(j, element);
    j.drag(now.x() + now.width() / 2, now.y() + now.height() / 2, now.x() + now.width() / 2, now.y() - 180);
    j.waitUntil("the box stands higher", [&] { return boxOf(j, element).y() < now.y() - 120; });
  }

  j.step("a table of 3 by 3 from the toolbar");
  // A click on the empty page below the box, where the box stands now, clears the selection; on a loaded machine
  // the first one can come while the drop is still being taken, so it is given again until the insert tools show.
  auto insertToolsShown = [&] {
    const auto button = j.findNow(namedFrom("dm_toolbar_table_button"));
    return button && button->width() > 0;
  };
  for (int attempt = 0; attempt < 3 && !insertToolsShown(); ++attempt) {
    const Seen box = whereItStands(j, element);
    j.clickScreen(box.x() + box.width() / 2, box.y() + box.height() + 200);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!insertToolsShown() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  j.waitFor(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_columns_increase"), 20000);
  j.click(namedFrom("dm_toolbar_table_rows_increase"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  j.waitUntil("the page holds the box and the table", [&] { return j.findAll(namedFrom("dm_element:")).size() == 2; }, 30000);
  const Seen table = j.waitFor(namedFrom("dm_element:", 1));
  const Find tableFrame = namedFrom(table.data.value("name", ""));
  auto cellsNow = [&] { return tableCells(j, j.waitFor(tableFrame)); };
  auto threeByThree = [&] {
    const auto rows = cellsNow();
    return rows.size() == 3 && std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.size() == 3; });
  };
  j.waitUntil("the table shows 3 rows of 3 cells", threeByThree, 20000);

  const std::vector<std::vector<std::string>> values{
      {"Player", "Goals", "Assists"}, {"Silva", "12", "7"}, {"Costa", "9", "11"}};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      j.step("cell " + std::to_string(r + 1) + "," + std::to_string(c + 1) + " typed: " + values[r][c]);
      const GridCell cell = cellsNow().at(r).at(c);
      // One click, as a user gives it: the cell takes the typing at the first.
      j.clickScreen(cell.centreX(), cell.centreY());
      j.waitUntil("the cell takes typing", [&] { return typedInCell(j, cell).has_value(); });
      j.type(values[r][c]);
      j.waitUntil("the cell shows what was typed", [&] { return typedInCell(j, cell) == values[r][c]; });
    }
  }
  j.step("the table left by a click on the page below it");
  {
    const Seen now = j.waitFor(tableFrame);
    j.clickScreen(now.x() + now.width() / 2, now.y() + now.height() + 60);
  }
  j.waitGone(namedFrom("dm_text_box:"));

  // Which cells show text: the typed ones, given as how many of the nine in typing order.
  auto shownUpTo = [&](std::size_t typed) {
    const auto rows = cellsNow();
    if (rows.size() != 3) return false;
    for (std::size_t i = 0; i < 9; ++i) {
      if (rows[i / 3].size() != 3 || inkedCell(j, rows[i / 3][i % 3]) != (i < typed)) return false;
    }
    return true;
  };
  j.step("the nine values on the page");
  j.waitUntil("the nine cells show their values", [&] { return shownUpTo(9); });

  for (std::size_t k = 1; k <= 3; ++k) {
    j.step("undo " + std::to_string(k) + " from the header");
    j.click(namedFrom("dm_editor_undo"), 20000);
    j.waitUntil("the last " + std::to_string(k) + " typed cells are empty again", [&] { return shownUpTo(9 - k); }, 20000);
    EXPECT_TRUE(j.waitFor(namedFrom("dm_editor_redo"), 20000, true).sensitive());
  }
  // The keys go to the document once the page has the focus.
  {
    const Seen now = j.waitFor(tableFrame);
    j.clickScreen(now.x() + now.width() / 2, now.y() + now.height() + 60);
  }
  for (std::size_t k = 1; k <= 3; ++k) {
    j.step("redo " + std::to_string(k) + " with Ctrl+Shift+Z");
    j.key("z", {"Control_L", "Shift_L"});
    j.waitUntil("the cell comes back", [&] { return shownUpTo(6 + k); }, 20000);
  }
  j.waitUntil("nothing is left to redo", [&] {
    const auto redo = j.findNow(namedFrom("dm_editor_redo"));
    return redo && !redo->sensitive();
  });

  j.step("the stand-in holds what the page shows");
  j.waitUntil("the stand-in has the nine values and the box's bold red text", [&] {
    const auto runs = storedRuns(j);
    auto has = [&](const std::string& text) { return runs.count(text) > 0; };
    for (const auto& row : values)
      for (const auto& v : row)
        if (!has(v)) return false;
    if (!has("Kick-off 15:00")) return false;
    const auto& box = runs.at("Kick-off 15:00");
    return box.value("bold", false) && box.value("color", "") == "#fff44336";
  }, 60000);

  j.step("the document closed: back on the home");
  j.click(namedFrom("dm_editor_exit"));
  j.waitGone(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.waitUntil("the home lists the template", [&] { return templateNames(j) == std::vector<std::string>{name}; });

  j.step("opened again from its row");
  j.click(namedFrom("dm_template_row:", 0));
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.click(namedFrom("dm_template_open_editor"), 30000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedShowing("dm_editor_name", name), 30000);
  j.waitFor(tableFrame, 30000);

  j.step("the box is still bold and red");
  {
    int ink = 0, red = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const Seen box = boxOf(j, element);
      ink = inkIn(j, box);
      red = redIn(j, box);
      if (ink >= boldRedInk * 17 / 20 && red >= boldRed * 17 / 20) break;
      if (std::chrono::steady_clock::now() > limit)
        j.fail("the box is not drawn as before: " + std::to_string(ink) + " drawn and " + std::to_string(red) +
               " red pixels against " + std::to_string(boldRedInk) + " and " + std::to_string(boldRed) +
               " (plain: " + std::to_string(plainInk) + ")");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  EXPECT_FALSE(j.waitFor(namedFrom("dm_editor_undo")).sensitive()) << "a document opened again starts a new history";

  j.step("the table still shows its nine values");
  j.waitUntil("the table shows 3 rows of 3 cells", threeByThree, 30000);
  j.waitUntil("the nine cells show their values", [&] { return shownUpTo(9); }, 30000);
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      const GridCell cell = cellsNow().at(r).at(c);
      // One click, as a user gives it: the cell takes the typing at the first.
      j.clickScreen(cell.centreX(), cell.centreY());
      j.waitUntil("cell " + std::to_string(r + 1) + "," + std::to_string(c + 1) + " holds " + values[r][c],
                  [&] { return typedInCell(j, cell) == values[r][c]; });
    }
  }
  {
    const Seen now = j.waitFor(tableFrame);
    j.clickScreen(now.x() + now.width() / 2, now.y() + now.height() + 60);
  }
  j.waitGone(namedFrom("dm_text_box:"));
  j.waitUntil("the nine cells still show their values", [&] { return shownUpTo(9); });
  EXPECT_FALSE(j.waitFor(namedFrom("dm_editor_undo")).sensitive()) << "reading the cells changed nothing";
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

namespace {
// The window takes the club's rows again a moment after a refused edit, behind its synchronisation dialog: until
// that has ended the box may be built again and keys typed meanwhile go to the dialog.
void waitForTheSynchronisationAfterTheRefusal(Journey& j) {
  j.waitUntil("the window has synchronised again since the refusal", [&] {
    const std::string log = j.applicationLog();
    const auto refused = log.find("The backend refused transaction");
    return refused != std::string::npos && log.find("Online Initial Sync is complete", refused) != std::string::npos;
  }, 60000);
  j.waitGone(namedFrom("veltra-sync-lock-dialog"), 60000);
}
}  // namespace

// The same text box edited on this window and on the user's tablet at once: the tablet's change reaches the club's
// data first, so this window's edit, made against the text both started from, is refused. The window says that
// the other device's change was kept, ends showing the tablet's text, and its next edit goes through.
TEST(FreeDocumentJourney, AnEditLostToTheSameUsersTabletIsSaidAndTheTabletsTextShown) {
  Journey j("an-edit-lost-to-the-same-users-tablet");
  j.start();
  j.signIn();

  j.step("a new free template with a text box typed into");
  j.click(namedFrom("nav_rail_applications"), 30000);
  j.click(namedFrom("app_card_document_manager-setup"), 30000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type("Race sheet");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen element = j.waitFor(namedFrom("dm_element:"), 30000);
  typeIntoBox(j, element, "Kick-off 15:00");
  j.waitUntil("the club's data holds the text", [&] { return storedRuns(j).count("Kick-off 15:00") > 0; }, 30000);

  // The row as the club's data holds it, and the tablet's text for it.
  std::string elementId;
  nlohmann::json tabletConfig;
  for (const auto& row : j.standInRows("SELECT id, json(config) FROM document_manager__free_doc_elements")) {
    if (row.at(1).find("Kick-off 15:00") == std::string::npos) continue;
    elementId = row.at(0);
    auto stored = nlohmann::json::parse(row.at(1));
    auto value = stored.value("value", nlohmann::json::object());
    auto quill = value["quill_controller"].get<std::string>();
    quill.replace(quill.find("15:00"), 5, "16:30");
    value["quill_controller"] = quill;
    tabletConfig = {{"digest", "tablet-" + std::to_string(std::hash<std::string>{}(value.dump()))}, {"value", value}};
  }
  if (elementId.empty()) j.fail("the club's data holds no text box with the text");

  j.step("this window's edit held up on its way, the tablet's change taken meanwhile");
  httplib::Client control("127.0.0.1", j.backend().port());
  const nlohmann::json slow = {{"rules", nlohmann::json::array({{{"kind", "delay"},
                                                                  {"path", "/r/v1/database/transactions/online"},
                                                                  {"delayMs", 5000},
                                                                  {"count", 1}}})}};
  auto put = control.Put("/control/faults", slow.dump(), "application/json");
  if (!put || put->status != 200) j.fail("the stand-in's faults could not be set");
  typeIntoBox(j, element, "Kick-off 15:30");
  j.waitUntil("the window's edit is on its way", [&] {
    auto state = control.Get("/control/state");
    if (!state || state->status != 200) return false;
    auto rules = nlohmann::json::parse(state->body)["faults"].value("rules", nlohmann::json::array());
    return !rules.empty() && rules[0].value("count", 1) == 0;
  }, 30000);
  j.sendFromAnotherDevice("device-tablet", {rowOperation("UPDATE", "document_manager__free_doc_elements",
                                                         {{"id", std::stoll(elementId)}},
                                                         {{"config", tabletConfig.dump()}})});

  j.step("refused: the window says the tablet's change was kept");
  j.waitFor(label("Your edit was not saved: another device's change was kept."), 30000);
  control.Delete("/control/faults");
  j.waitUntil("the club's data holds the tablet's text only", [&] {
    auto runs = storedRuns(j);
    return runs.count("Kick-off 16:30") && !runs.count("Kick-off 15:30");
  }, 30000);

  j.step("the window shows the tablet's text");
  waitForTheSynchronisationAfterTheRefusal(j);
  j.waitUntil("the box holds the tablet's text", [&] {
    openForTyping(j, j.waitFor(namedFrom(element.data.value("name", "")), 30000));
    auto box = j.findNow(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")));
    bool shown = box && box->text() == "Kick-off 16:30";
    if (box) leaveBoxAbove(j, j.waitFor(namedFrom(element.data.value("name", ""))));
    return shown;
  }, 60000);

  j.step("the next edit of the window goes through");
  typeIntoBox(j, j.waitFor(namedFrom(element.data.value("name", ""))), "Kick-off 17:00");
  j.waitUntil("the club's data holds the window's new text", [&] { return storedRuns(j).count("Kick-off 17:00") > 0; },
              30000);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

namespace {
// The text of the box of `element` as the window shows it, read from the box opened for typing and left again.
std::string textOfBox(Journey& j, const Seen& element) {
  const Find same = namedFrom(element.data.value("name", ""));
  openForTyping(j, j.waitFor(same, 30000));
  auto box = j.findNow(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")));
  std::string text = box ? box->text() : std::string();
  if (box) leaveBoxAbove(j, j.waitFor(same));
  return text;
}
}  // namespace

// One user's laptop and club PC, two windows on two data folders against one club, edit the same text box of one
// document at once. The laptop's change is held at the club's server until the PC's has been taken, so the laptop's
// edit, made against the text both started from, is refused: the laptop says so, and both windows end showing the
// PC's text.
TEST(FreeDocumentJourney, TwoWindowsOfOneUserEditTheSameTextBoxAndEndShowingTheSameText) {
  const std::string notice = "Your edit was not saved: another device's change was kept.";
  Journey laptop("two-windows-of-one-user-edit-the-same-text-box");
  laptop.start();
  laptop.signIn();

  laptop.step("the laptop: a new free template with a text box typed into");
  createTemplateNamed(laptop, "Race sheet");
  laptop.click(namedFrom("dm_toolbar_insert_button"), 20000);
  laptop.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen onLaptop = laptop.waitFor(namedFrom("dm_element:"), 30000);
  typeIntoBox(laptop, onLaptop, "Kick-off 15:00");
  laptop.waitUntil("the club's data holds the text", [&] { return storedRuns(laptop).count("Kick-off 15:00") > 0; },
                   30000);

  Journey pc("club-pc", laptop);
  pc.start();
  pc.signIn();
  pc.step("the club PC: the same document opened from the documents home");
  pc.click(namedFrom("nav_rail_applications"), 30000);
  pc.click(namedFrom("app_card_document_manager-setup"), 30000);
  pc.waitFor(namedFrom("dm_home"), 30000);
  pc.waitUntil("the home lists the template", [&] { return templateNames(pc) == std::vector<std::string>{"Race sheet"}; },
               60000);
  pc.click(namedFrom("dm_template_row:", 0));
  pc.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  pc.click(namedFrom("dm_template_open_editor"), 30000);
  pc.waitFor(namedFrom("dm_format_view"), 30000);
  const Seen onPc = pc.waitFor(namedFrom(onLaptop.data.value("name", "")), 30000);
  pc.waitUntil("the PC's box holds the laptop's text", [&] { return textOfBox(pc, onPc) == "Kick-off 15:00"; }, 60000);

  laptop.step("the laptop's edit held at the club's server");
  laptop.standInControl("PUT", "/control/faults",
                        {{"rules", nlohmann::json::array({{{"kind", "hold"},
                                                           {"path", "/r/v1/database/transactions/online"},
                                                           {"count", 1}}})}});
  typeIntoBox(laptop, onLaptop, "Kick-off 15:30");
  httplib::Client control("127.0.0.1", laptop.backend().port());
  laptop.waitUntil("the laptop's edit is held", [&] {
    auto state = control.Get("/control/state");
    if (!state || state->status != 200) return false;
    auto rules = nlohmann::json::parse(state->body)["faults"].value("rules", nlohmann::json::array());
    return !rules.empty() && rules[0].value("count", 1) == 0;
  }, 30000);
  if (storedRuns(laptop).count("Kick-off 15:30")) laptop.fail("another request was held: the laptop's edit went through");

  pc.step("the PC's edit of the same box, taken while the laptop's is held");
  typeIntoBox(pc, onPc, "Kick-off 16:30");
  pc.waitUntil("the club's data holds the PC's text", [&] { return storedRuns(pc).count("Kick-off 16:30") > 0; },
               30000);

  laptop.step("the laptop's edit let go and refused: the laptop says the other device's change was kept");
  laptop.standInControl("DELETE", "/control/faults");
  laptop.waitFor(label(notice), 30000);
  laptop.screenshot("the-laptop-says-its-edit-was-not-saved");
  laptop.waitUntil("the club's data holds the PC's text only", [&] {
    auto runs = storedRuns(laptop);
    return runs.count("Kick-off 16:30") && !runs.count("Kick-off 15:30");
  }, 30000);

  laptop.step("the laptop shows the PC's text");
  waitForTheSynchronisationAfterTheRefusal(laptop);
  laptop.waitUntil("the laptop's box holds the PC's text",
                   [&] { return textOfBox(laptop, onLaptop) == "Kick-off 16:30"; }, 60000);

  pc.step("the PC shows its own text, and no notice");
  pc.waitUntil("the PC's box holds its text", [&] { return textOfBox(pc, onPc) == "Kick-off 16:30"; }, 30000);
  EXPECT_FALSE(pc.findNow(label(notice))) << "the PC's edit was kept";
  EXPECT_TRUE(pc.applicationRunning());
  EXPECT_TRUE(laptop.applicationRunning());
  pc.finish();
  laptop.finish();
}

// Two text boxes inserted one after the other from the toolbar: the second goes beside the first instead of over it,
// and a new box reads "Text" in the English program.
TEST(FreeDocumentJourney, ASecondTextBoxInsertedGoesBesideTheFirst) {
  Journey j("a-second-text-box-inserted-goes-beside-the-first");
  j.start();
  j.signIn();
  j.step("a new template, and a text box from the toolbar");
  createTemplateNamed(j, "Line-ups");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen first = j.waitFor(namedFrom("dm_element:"), 30000);
  const std::string firstName = first.data.value("name", "");

  j.step("a second text box from the toolbar, the first left by a click on the empty page");
  {
    const Seen page = j.waitFor(namedFrom("dm_page:0"), 20000);
    j.clickAt(page, 40, 40);
  }
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  j.waitUntil("two boxes are on the page", [&] { return j.findAll(namedFrom("dm_element:")).size() == 2; }, 30000);
  std::optional<Seen> second;
  for (const auto& e : j.findAll(namedFrom("dm_element:")))
    if (e.data.value("name", "") != firstName) second = e;
  ASSERT_TRUE(second.has_value());
  const Seen a = whereItStands(j, first), b = whereItStands(j, *second);
  const bool overlap = a.x() < b.x() + b.width() && b.x() < a.x() + a.width() && a.y() < b.y() + b.height() &&
                       b.y() < a.y() + a.height();
  EXPECT_FALSE(overlap) << "the second box at " << b.x() << "," << b.y() << " covers the first at " << a.x() << ","
                        << a.y();
  // Beside it: level with it, on its right.
  EXPECT_EQ(b.y(), a.y());
  EXPECT_GT(b.x(), a.x() + a.width() - 1);
  j.screenshot("the-second-box-beside-the-first");

  j.step("the new box reads Text");
  openForTyping(j, b);
  j.waitFor(inside(namedFrom("dm_text_box:"), label("Text")), 20000);
  EXPECT_FALSE(j.findNow(label("Texto")).has_value());
  leaveBoxAbove(j, b);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}


// Text typed into a box and the window closed while the box is still open: the text is stored on the way out, and
// the template opened after the application is started again shows it; the club's data holds it too.
TEST(FreeDocumentJourney, TextTypedIntoABoxIsKeptWhenTheWindowIsClosed) {
  const std::string text = "Team talk at 14:00";
  Journey j("text-typed-into-a-box-is-kept-when-the-window-is-closed");
  j.start();
  j.signIn();
  j.step("a new template, a text box typed into and left open");
  createTemplateNamed(j, "Team talk");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen box = j.waitFor(namedFrom("dm_element:"), 30000);
  openForTyping(j, box);
  j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
  j.key("a", {"Control_L"});
  j.type(text);
  j.waitFor(inside(namedFrom("dm_text_box:"), label(text)), 20000);
  j.screenshot("typed-and-still-open");

  j.step("the window closed from its title bar");
  j.closeWindow();
  EXPECT_NE(j.applicationLog().find("init: UpdateFormattingConfigs"), std::string::npos)
      << "nothing stored the typing on the way out";

  j.step("started again: the template's box reads the text");
  j.restartApplication();
  j.comeBack();
  j.click(label("Applications"));
  j.click(namedFrom("app_card_document_manager-setup"), 30000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.waitUntil("the home lists the template", [&] { return templateNames(j) == std::vector<std::string>{"Team talk"}; },
              30000);
  j.click(namedFrom("dm_template_row:", 0));
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.click(namedFrom("dm_template_open_editor"), 30000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  const Seen reopened = j.waitFor(namedFrom("dm_element:"), 30000);
  openForTyping(j, reopened);
  j.waitFor(inside(namedFrom("dm_text_box:"), label(text)), 20000);
  j.waitUntil("the club's data holds the text", [&] { return storedInDocument(j, "Team talk", text); }, 60000);
  leaveBoxAbove(j, reopened);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// The template popped out into a window of its own from the window menu; there a box is typed into and, still open,
// the popped-out window is closed from its own title bar: the text is stored on the way out, the club's data holds
// it, the main window stays, and the template opened again there shows it in the box.
TEST(FreeDocumentJourney, TextTypedInAPoppedOutWindowIsKeptWhenThatWindowIsClosed) {
  const std::string text = "Corners at the near post";
  Journey j("text-typed-in-a-popped-out-window-is-kept");
  j.start();
  j.signIn();
  j.step("a new template with a text box");
  createTemplateNamed(j, "Set pieces");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  j.waitFor(namedFrom("dm_element:"), 30000);
  leaveBoxAbove(j, j.waitFor(namedFrom("dm_element:")));

  j.step("the template popped out into a window of its own");
  const int main = j.waitFor(namedFrom("dm_format_view")).window;
  j.click(namedFrom("in_window_menu_window"), 20000);
  j.click(namedFrom("in_window_menu_open_in_new_window"), 20000);
  auto inPopped = [&](const Find& what) -> std::optional<Seen> {
    for (const auto& seen : j.findAll(what))
      if (seen.window != main) return seen;
    return std::nullopt;
  };
  j.waitUntil("a second window shows the template's box", [&] { return inPopped(namedFrom("dm_element:")).has_value(); },
              60000);
  j.screenshot("the-popped-out-window");

  j.step("the box typed into there and left open");
  // The main window shows the same box, under the popped-out one: found in the popped-out window each time.
  j.waitUntil("the box opens for typing", [&] {
    const auto box = inPopped(namedFrom("dm_element:"));
    if (box && !inPopped(namedFrom("dm_text_box:"))) j.doubleClickAt(*box);
    for (int i = 0; i < 30 && !inPopped(namedFrom("dm_text_box:")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return inPopped(namedFrom("dm_text_box:")).has_value();
  }, 30000);
  j.waitUntil("the box's text takes the keys", [&] {
    const auto view = inPopped(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")));
    if (view && !view->data.value("focus", false)) j.clickAt(*view);
    const auto now = inPopped(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")));
    return now && now->data.value("focus", false);
  });
  j.key("a", {"Control_L"});
  j.type(text);
  j.waitUntil("the popped-out box shows the text", [&] {
    return inPopped(inside(namedFrom("dm_text_box:"), label(text))).has_value();
  });
  j.screenshot("typed-and-still-open");

  j.step("the popped-out window closed from its own title bar");
  j.closePoppedOutWindow();
  j.waitUntil("the club's data holds the text", [&] { return storedInDocument(j, "Set pieces", text); }, 60000);
  EXPECT_EQ(j.windows()["windows"].size(), 1u) << "the main window went with the popped-out one";
  // The main window's editor, open since before the pop-out, does not follow a change made in another window of
  // the same computer: the template is opened again there, as a user would.
  j.step("the template opened again in the main window: its box reads the text");
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitFor(namedFrom("dm_home"), 30000);
  openFirstTemplate(j);
  const Seen mainBox = j.waitFor(namedFrom("dm_element:"), 30000);
  openForTyping(j, mainBox);
  j.waitFor(inside(namedFrom("dm_text_box:"), label(text)), 30000);
  j.screenshot("the-main-window-after-the-pop-out-closed");
  leaveBoxAbove(j, mainBox);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// A table inserted from the toolbar and its first cell clicked the moment the table shows on the page, where the
// cell is drawn, then typed into at once, as a user does: the first click takes the typing (no second click
// needed), and so does the next cell's.
TEST(FreeDocumentJourney, AJustInsertedTablesFirstCellTakesTypingAtTheFirstClick) {
  Journey j("a-just-inserted-tables-first-cell-takes-typing");
  j.start();
  j.signIn();
  j.step("a new template and a table of 2 by 2 from the toolbar");
  createTemplateNamed(j, "Line-up");
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  std::optional<Seen> shown;
  j.waitUntil("the table shows on the page", [&] {
    shown = j.findNow(namedFrom("dm_element:"));
    return shown && shown->width() > 40 && shown->height() > 20;
  }, 30000);

  j.step("its first cell clicked at once, where it is drawn, and typed into");
  // Two columns and two rows without a header: the first cell is the top left quarter.
  j.clickScreen(shown->x() + shown->width() / 4, shown->y() + shown->height() / 4);
  j.type("Keeper");
  const Find tableFrame = namedFrom(shown->data.value("name", ""));
  auto cellsNow = [&] { return tableCells(j, j.waitFor(tableFrame)); };
  j.waitUntil("the table shows 2 rows of 2 cells", [&] {
    const auto rows = cellsNow();
    return rows.size() == 2 && rows[0].size() == 2 && rows[1].size() == 2;
  }, 20000);
  j.waitUntil("the first cell holds the typing", [&] { return typedInCell(j, cellsNow().at(0).at(0)) == "Keeper"; },
              20000);
  j.screenshot("the-first-cell-typed-at-the-first-click");

  j.step("the next cell clicked once and typed into");
  {
    const GridCell next = cellsNow().at(1).at(1);
    j.clickScreen(next.centreX(), next.centreY());
    j.type("Wing");
    j.waitUntil("the next cell holds the typing", [&] { return typedInCell(j, cellsNow().at(1).at(1)) == "Wing"; },
                20000);
  }
  j.step("the table left: both cells show their words");
  {
    const Seen now = j.waitFor(tableFrame);
    j.clickScreen(now.x() + now.width() / 2, now.y() + now.height() + 60);
  }
  j.waitGone(namedFrom("dm_text_box:"));
  j.waitUntil("both cells show text once left", [&] {
    const auto rows = cellsNow();
    return rows.size() == 2 && inkedCell(j, rows[0][0]) && inkedCell(j, rows[1][1]) && !inkedCell(j, rows[0][1]);
  }, 20000);
  j.screenshot("both-cells-typed");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// A table's cell typed into while a row is added from the toolbar: the typed text stays in its cell, the new row
// comes below, and undo takes back the row first and then the typing, as they were made.
TEST(FreeDocumentJourney, ACellTypedWhileARowIsAddedKeepsItsText) {
  Journey j("a-cell-typed-while-a-row-is-added-keeps-its-text");
  j.start();
  j.signIn();
  j.step("a new template with a table of 2 by 2 from the toolbar");
  createTemplateNamed(j, "Minutes played");
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  const Seen table = j.waitFor(namedFrom("dm_element:"), 30000);
  const Find tableFrame = namedFrom(table.data.value("name", ""));
  auto cellsNow = [&] { return tableCells(j, j.waitFor(tableFrame)); };
  auto rowsShown = [&](std::size_t n) {
    const auto rows = cellsNow();
    return rows.size() == n && std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.size() == 2; });
  };
  j.waitUntil("the table shows 2 rows of 2 cells", [&] { return rowsShown(2); }, 20000);

  j.step("the first row's second cell typed into: 90");
  {
    const GridCell cell = cellsNow().at(0).at(1);
    // One click, as a user gives it: the cell takes the typing at the first.
    j.clickScreen(cell.centreX(), cell.centreY());
    j.waitUntil("the cell takes typing", [&] { return typedInCell(j, cell).has_value(); });
    j.type("90");
    j.waitUntil("the cell shows 90", [&] { return typedInCell(j, cell) == "90"; });
  }

  j.step("a row added below from the toolbar while the cell is still being typed");
  j.click(namedFrom("dm_toolbar_add_row_below"), 20000);
  j.waitUntil("the table shows 3 rows", [&] { return rowsShown(3); }, 20000);
  auto ninetyAt = [&](std::size_t r, std::size_t c) {
    const auto rows = cellsNow();
    if (rows.size() <= r || rows[r].size() <= c) return false;
    const auto typed = typedInCell(j, rows[r][c]);
    return typed ? *typed == "90" : inkedCell(j, rows[r][c]);
  };
  j.waitUntil("the typed cell still shows 90", [&] { return ninetyAt(0, 1); }, 20000);
  j.screenshot("the-row-added-and-the-typing-kept");

  j.step("the table left: the club's data holds 90");
  {
    const Seen now = j.waitFor(tableFrame);
    j.clickScreen(now.x() + now.width() / 2, now.y() + now.height() + 60);
  }
  j.waitGone(namedFrom("dm_text_box:"));
  j.waitUntil("the cell shows 90 once left", [&] { return ninetyAt(0, 1); }, 20000);
  j.waitUntil("the club's data holds 90", [&] { return storedRuns(j).count("90") > 0; }, 60000);

  j.step("undo once: the added row goes, the typing stays");
  j.click(namedFrom("dm_editor_undo"), 20000);
  j.waitUntil("the table shows 2 rows again", [&] { return rowsShown(2); }, 20000);
  j.waitUntil("the cell still shows 90", [&] { return ninetyAt(0, 1); }, 20000);

  j.step("undo again: the typing goes");
  j.click(namedFrom("dm_editor_undo"), 20000);
  j.waitUntil("the cell is empty", [&] {
    const auto rows = cellsNow();
    return rows.size() == 2 && !inkedCell(j, rows[0][1]);
  }, 20000);
  EXPECT_TRUE(rowsShown(2));
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}


// A table and a chart moved by the pointer, as a text box is: pressed on and dragged, each lands where it was
// dropped on its page, and the page itself stays where it was while a table is selected and left.
TEST(FreeDocumentJourney, ATableAndAChartMovedByPointer) {
  Journey j("a-table-and-a-chart-moved-by-pointer");
  j.start();
  j.signIn();
  j.step("a new template with a table of 2 by 2 from the toolbar");
  createTemplateNamed(j, "Set pieces");
  // Where the page stands once the panels beside it have slid into place.
  const Seen pageAtStart = whereItStands(j, j.waitFor(namedFrom("dm_page:0"), 20000));
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  const Seen table = j.waitFor(namedFrom("dm_element:"), 30000);
  // Where an element stands on its page: the page may move as the panels beside it come and go.
  auto onPage = [&](const Seen& element) {
    const Seen page = j.waitFor(namedFrom("dm_page:0"));
    const Seen now = whereItStands(j, element);
    return std::pair<int, int>{now.x() - page.x(), now.y() - page.y()};
  };
  // Waits until the element stands (dx, dy) from where it stood on its page; fails naming where it stands.
  auto movedBy = [&](const Seen& element, std::pair<int, int> before, int dx, int dy, const std::string& what) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const auto after = onPage(element);
      // The page's grid is on: a move lands on its nearest grid step (5 mm, 19 px).
      if (std::abs(after.first - before.first - dx) <= 19 && std::abs(after.second - before.second - dy) <= 19) return;
      if (std::chrono::steady_clock::now() > limit)
        j.fail(what + " stands at " + std::to_string(after.first) + "," + std::to_string(after.second) +
               " on its page, from " + std::to_string(before.first) + "," + std::to_string(before.second));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  };

  j.step("the table left by a click on the empty page: the page stands where it stood");
  {
    const Seen page = j.waitFor(namedFrom("dm_page:0"));
    j.clickAt(page, 40, 40);
    j.waitGone(namedFrom("dm_toolbar_add_row_below"), 20000);
    EXPECT_EQ(whereItStands(j, page).x(), pageAtStart.x()) << "the page moved sideways when the table was left";
  }

  j.step("the table dragged by its cells, 140 left and 120 down");
  const auto tableBefore = onPage(table);
  {
    const Seen now = whereItStands(j, table);
    const int x = now.x() + now.width() / 3, y = now.y() + now.height() / 2;
    j.drag(x, y, x - 140, y + 120);
  }
  // Read back once left: a table selected alone stands a little to the left, room for its row handles.
  j.clickAt(j.waitFor(namedFrom("dm_page:0")), 40, 40);
  j.waitGone(namedFrom("dm_toolbar_add_row_below"), 20000);
  movedBy(table, tableBefore, -140, 120, "the table");
  j.screenshot("the-table-moved");
  j.step("the table selected by a click and left again: the page does not move");
  {
    const Seen page = whereItStands(j, j.waitFor(namedFrom("dm_page:0")));
    const Seen now = whereItStands(j, table);
    j.clickScreen(now.x() + now.width() / 3, now.y() + now.height() / 2);
    j.waitFor(namedFrom("dm_toolbar_add_row_below"), 20000);
    EXPECT_EQ(whereItStands(j, j.waitFor(namedFrom("dm_page:0"))).x(), page.x()) << "the page moved when the table was selected";
    j.screenshot("the-table-selected");
    j.clickAt(j.waitFor(namedFrom("dm_page:0")), 40, 40);
    j.waitGone(namedFrom("dm_toolbar_add_row_below"), 20000);
    EXPECT_EQ(whereItStands(j, j.waitFor(namedFrom("dm_page:0"))).x(), page.x()) << "the page moved when the table was left";
  }

  j.step("a chart from the insert menu");
  {
    const Seen page = j.waitFor(namedFrom("dm_page:0"));
    j.clickAt(page, 40, 40);
  }
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_2"), 20000);
  const Seen chart = j.waitFor(namedFrom("dm_chart:"), 30000);
  std::optional<Seen> chartElement;
  for (const auto& e : j.findAll(namedFrom("dm_element:")))
    if (e.data.value("name", "") != table.data.value("name", "")) chartElement = e;
  ASSERT_TRUE(chartElement.has_value());

  j.step("the chart dragged by its face, 120 left and 100 up");
  const auto chartBefore = onPage(*chartElement);
  {
    // Pressed near its top: a pointer near the view's edge scrolls the view under it, and the chart with it.
    const Seen now = whereItStands(j, chart);
    const int x = now.x() + now.width() / 2, y = now.y() + 60;
    j.drag(x, y, x - 120, y - 100);
  }
  j.clickAt(j.waitFor(namedFrom("dm_page:0")), 40, 40);
  movedBy(*chartElement, chartBefore, -120, -100, "the chart");
  j.screenshot("the-chart-moved");

  j.step("the chart carried over the table, then dragged off it by its face: the table stays");
  {
    const Seen now = whereItStands(j, chart);
    const Seen under = whereItStands(j, table);
    const int x = now.x() + 40, y = now.y() + 40;
    const int tx = under.x() + under.width() / 2, ty = under.y() + under.height() / 2;
    const auto before = onPage(*chartElement);
    j.drag(x, y, tx, ty);
    j.clickAt(j.waitFor(namedFrom("dm_page:0")), 40, 40);
    movedBy(*chartElement, before, tx - x, ty - y, "the chart carried over the table");
  }
  {
    const auto tableStood = onPage(table);
    const auto chartStood = onPage(*chartElement);
    const Seen under = whereItStands(j, table);
    // Pressed where both lie, the chart drawn over the table.
    const int x = under.x() + under.width() / 2, y = under.y() + under.height() / 2;
    j.drag(x, y, x + 150, y);
    j.clickAt(j.waitFor(namedFrom("dm_page:0")), 40, 40);
    movedBy(*chartElement, chartStood, 150, 0, "the chart dragged over the table");
    EXPECT_EQ(onPage(table), tableStood) << "the table under the chart moved";
  }
  j.screenshot("the-chart-dragged-alone");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}


// A text box and a table selected together by a band, copied and pasted: the paste carries both, the table with
// its cells; pasted again with the pointer at the page's right edge, the group comes back inside the page, which
// keeps its width.
TEST(FreeDocumentJourney, AGroupCopiedAndPastedWhole) {
  Journey j("a-group-copied-and-pasted-whole");
  j.start();
  j.signIn();
  j.step("a new template with a text box typed into and a table beside it");
  createTemplateNamed(j, "Corners");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen box = j.waitFor(namedFrom("dm_element:"), 30000);
  typeIntoBox(j, box, "Near post");
  j.waitUntil("the club's data holds the text", [&] { return storedRuns(j).count("Near post") > 0; }, 30000);
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  j.waitUntil("the page holds the box and the table", [&] { return j.findAll(namedFrom("dm_element:")).size() == 2; }, 30000);
  auto storedCount = [&](const std::string& where) {
    const auto rows = j.standInRows("SELECT count(*) FROM document_manager__free_doc_elements WHERE " + where);
    return rows.empty() ? 0 : std::stoi(rows.front().front());
  };
  const std::string tables = "lower(type) LIKE '%table%'";
  j.waitUntil("the club's data holds the table", [&] { return storedCount(tables) == 1; }, 30000);
  const Seen page = whereItStands(j, j.waitFor(namedFrom("dm_page:0")));
  j.clickAt(page, 40, 40);
  j.waitGone(namedFrom("dm_toolbar_add_row_below"), 20000);

  j.step("both taken by a band drawn around them on the page");
  const Band band = elementsBand(j);
  const int left = band.left, top = band.top, right = band.right, bottom = band.bottom;
  j.drag(left - 20, top - 20, right + 20, bottom + 20);
  j.waitUntil("two elements are selected", [&] { return j.findNow(namedFrom("dm_toolbar_delete")).has_value(); });

  j.step("copied, and pasted with the pointer on the page below them");
  j.key("c", {"Control_L"});
  j.moveTo(left + 60, bottom + 160);
  j.moveTo(left + 62, bottom + 162);
  j.key("v", {"Control_L"});
  j.waitUntil("the page holds two boxes and two tables", [&] { return j.findAll(namedFrom("dm_element:")).size() == 4; }, 30000);
  j.waitUntil("the club's data holds the second table and the second box",
              [&] { return storedCount(tables) == 2 && storedCount("config LIKE '%Near post%'") == 2; }, 30000);
  j.screenshot("the-group-pasted");

  j.step("pasted again with the pointer at the page's right edge: inside the page, which keeps its width");
  {
    const Seen now = whereItStands(j, j.waitFor(namedFrom("dm_page:0")));
    j.moveTo(now.x() + now.width() - 6, bottom + 60);
    j.moveTo(now.x() + now.width() - 4, bottom + 62);
  }
  j.key("v", {"Control_L"});
  j.waitUntil("the page holds three boxes and three tables", [&] { return j.findAll(namedFrom("dm_element:")).size() == 6; }, 30000);
  {
    const Seen now = whereItStands(j, j.waitFor(namedFrom("dm_page:0")));
    EXPECT_EQ(now.width(), page.width()) << "the page grew with the paste";
    for (const auto& e : j.findAll(namedFrom("dm_element:"))) {
      const Seen shown = whereItStands(j, e);
      EXPECT_LE(shown.x() + shown.width(), now.x() + now.width() + 14) << "an element past the page's right edge";
    }
  }
  j.waitUntil("the club's data holds the third table", [&] { return storedCount(tables) == 3; }, 30000);
  j.screenshot("the-group-pasted-at-the-edge");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// A formula typed with typos in a new template's formula cell: the editor names each typo and where it stands, a
// click on the greyed-out Apply changes nothing, and the mended formula is applied and its result shown in the cell.
TEST(FreeDocumentJourney, AFormulaTypoIsNamedAndTheMendedFormulaApplied) {
  Journey j("a-formula-typo-is-named-and-the-mended-formula-applied");
  j.start();
  j.signIn();
  j.step("a new template and a formula cell from the toolbar's insert menu");
  createTemplateNamed(j, "Goal tally");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_1"));
  j.click(label("Enter formula"), 30000);
  j.waitFor(namedFrom("cf_formula_text_field"), 20000);

  j.step("a function's name mistyped: SUMM");
  j.clickToType(inside(namedFrom("cf_formula_text_field"), ofType("GtkTextView")), 20000);
  j.type("SUMM(1, 2)");
  j.waitFor(label("Unknown function \"SUMM\""), 20000);
  j.waitFor(label("at line 1, column 1"));
  const Seen apply = j.waitFor(namedFrom("cf_formula_apply"));
  EXPECT_FALSE(apply.sensitive());
  j.screenshot("the-unknown-function-named");
  // Pressed all the same: the editor stays open with its message.
  j.clickAt(apply);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(j.findNow(namedFrom("cf_formula_text_field")).has_value());
  EXPECT_TRUE(j.findNow(label("Unknown function \"SUMM\"")).has_value());

  j.step("a reference that names nothing: Goalz");
  j.key("a", {"Control_L"});
  j.type("Goalz + 1");
  j.waitFor(label("Unknown reference \"Goalz\""), 20000);
  EXPECT_FALSE(j.waitFor(namedFrom("cf_formula_apply")).sensitive());
  j.screenshot("the-unknown-reference-named");

  j.step("the formula mended and applied: the cell shows 3");
  j.key("a", {"Control_L"});
  j.type("SUM(1, 2)");
  j.waitFor(namedFrom("cf_formula_apply"), 20000, true);
  j.click(namedFrom("cf_formula_apply"));
  j.waitGone(namedFrom("cf_formula_text_field"), 20000);
  j.waitFor(namedShowing("dm_formula_result:", "3"), 30000);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// The fill colour, pressed once, opens its picker and fills what is selected: a text box just inserted, the same box
// while it is typed into (its long text ends in an ellipsis once left), and a table's cell being typed into, whose
// text stands where the idle cells' texts stand, alone: its row's other cells keep their white.
TEST(FreeDocumentJourney, AFillColourPressedOnceFillsTheBoxOrTheCell) {
  Journey j("a-fill-colour-pressed-once-fills-the-box-or-the-cell");
  j.start();
  j.signIn();
  auto redCount = [&](const Seen& box) {
    return pixelsIn(j, box, [](std::uint32_t c) {
      return colourChannel(c, 16) > 200 && colourChannel(c, 8) < 110 && colourChannel(c, 0) < 110;
    });
  };
  // One press on the fill colour: its picker must be there, without a second press.
  auto fillRedAtOnePress = [&] {
    const Seen fill = j.waitFor(namedFrom("dm_toolbar_fill_color"), 20000, true);
    j.clickAt(fill);
    j.waitFor(namedFrom("color_swatch_FFF44336"), 5000);
    j.click(namedFrom("color_swatch_FFF44336"));
    j.click(namedFrom("color_picker_apply"));
    j.waitGone(namedFrom("color_picker_apply"));
  };

  j.step("a new template and a text box from the toolbar, the fill colour pressed once at once: red");
  createTemplateNamed(j, "Half-time notes");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen box = j.waitFor(namedFrom("dm_element:"), 30000);
  fillRedAtOnePress();
  j.waitUntil("the box is red", [&] { return redCount(whereItStands(j, box)) > 200; }, 20000);
  j.screenshot("the-new-box-filled-red");

  j.step("a text longer than the box: it ends in an ellipsis");
  typeIntoBox(j, box,
              "The second half starts with the same eleven, pressing high from the kick-off on, as agreed at half-time, "
              "with both wingers wide and the full-backs joining in.");
  j.screenshot("the-long-text-ends-in-an-ellipsis");

  j.step("the box typed into, the fill colour pressed once: white again");
  openForTyping(j, box);
  {
    const Seen fill = j.waitFor(namedFrom("dm_toolbar_fill_color"), 20000, true);
    j.clickAt(fill);
    j.waitFor(namedFrom("color_swatch_FFFFFFFF"), 5000);
    j.screenshot("the-picker-over-the-box-typed-into");
    j.click(namedFrom("color_swatch_FFFFFFFF"));
    j.click(namedFrom("color_picker_apply"));
    j.waitGone(namedFrom("color_picker_apply"));
  }
  j.waitUntil("the box is no longer red", [&] { return redCount(whereItStands(j, box)) < 20; }, 20000);
  leaveBoxAbove(j, box);

  j.step("a table of 2 by 2, a cell typed into: its text stays where it stands");
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  j.waitUntil("a table beside the box", [&] { return j.findAll(namedFrom("dm_element:")).size() == 2; }, 30000);
  std::optional<Seen> table;
  for (const auto& e : j.findAll(namedFrom("dm_element:")))
    if (e.data.value("name", "") != box.data.value("name", "")) table = e;
  ASSERT_TRUE(table.has_value());
  const Find tableFrame = namedFrom(table->data.value("name", ""));
  j.waitUntil("the table shows its cells", [&] { return tableCells(j, j.waitFor(tableFrame)).size() == 2; }, 20000);
  const GridCell cell = tableCells(j, j.waitFor(tableFrame)).at(0).at(0);
  j.clickScreen(cell.centreX(), cell.centreY());
  j.waitFor(namedFrom("dm_text_box:"), 20000);
  j.type("Goals");
  j.screenshot("the-cell-typed-into");

  j.step("the cell typed into, the fill colour pressed once: that cell red, its row's other cell not");
  auto redInCell = [&](std::size_t row, std::size_t column) {
    const GridCell now = tableCells(j, j.waitFor(tableFrame)).at(row).at(column);
    int red = 0;
    for (int y = now.y + 3; y < now.y + now.h - 3; y += 2)
      for (int x = now.x + 3; x < now.x + now.w - 3; x += 2) {
        const auto c = j.pixelAt(x, y);
        if (colourChannel(c, 16) > 200 && colourChannel(c, 8) < 110 && colourChannel(c, 0) < 110) ++red;
      }
    return red;
  };
  fillRedAtOnePress();
  j.waitUntil("the cell is red", [&] { return redInCell(0, 0) > 100; }, 20000);
  j.screenshot("the-cell-filled-red");
  EXPECT_LT(redInCell(0, 1), 5) << "the fill went to the typed cell's row";
  EXPECT_LT(redInCell(1, 0), 5);

  j.step("the table left: the typed cell stays red alone");
  {
    const Seen now = whereItStands(j, j.waitFor(tableFrame));
    j.clickScreen(now.x() + now.width() / 2, now.y() + now.height() + 60);
  }
  j.waitGone(namedFrom("dm_text_box:"), 20000);
  j.waitUntil("the cell is still red once left", [&] { return redInCell(0, 0) > 100; }, 20000);
  EXPECT_LT(redInCell(0, 1), 5);
  j.screenshot("the-table-left-with-one-red-cell");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

}  // namespace veltra::app::journeys
