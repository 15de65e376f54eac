// A free document bound to the club's own table, as a user works it in the assembled application, while another
// device changes the table's records.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

// The Squad's records as the fixture writes them: "Player 01" to "Player 50", each with as many goals as its number.
constexpr int kRecords = 50;
// The rule colours a total above this; the records' total (1275) is below it until another device changes them.
constexpr int kTotalThreshold = 1300;
// The goals another device gives a record in the instance.
constexpr int kNewGoals = 88;
// The rule on the table colours goals above this: of the records the instance shows first, only those whose goals
// another device raised.
constexpr int kGoalsThreshold = 45;

std::string playerName(int number) {
  return std::string("Player ") + (number < 10 ? "0" : "") + std::to_string(number);
}

// A record's key, the id its device gave it.
std::int64_t recordId(int number) { return 7'500'000'000'000 + number; }

// Clicks what `what` finds once it has stood still for a moment: menus and dialogs slide and grow into place.
Seen whenStill(Journey& j, const Find& what) {
  std::optional<Seen> before;
  j.waitUntil("it stands still", [&] {
    const auto now = j.findNow(what);
    const bool still = now && before && now->x() == before->x() && now->y() == before->y() &&
                       now->width() == before->width();
    before = now;
    if (!still) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return still;
  });
  return *before;
}

Seen clickWhenStill(Journey& j, const Find& what) {
  const Seen still = whenStill(j, what);
  j.clickAt(still);
  return still;
}

}  // namespace

// The Squad table made in the database designer, its 50 records written by the fixture through the stand-in; a
// free template over it with the records' table bound on its page and a rule on its goals (a number column, in the
// template too), a formula cell summing the goals, a bar chart of them and a rule colouring the total above 1300.
// Another device then raises one record's goals and deletes another: the open template's total, chart and colouring
// follow. The template placed in the calendar, a slot's action makes its instance, whose table holds the records
// themselves (a template shows placeholder rows) coloured by the template's rule; another device changes and deletes
// records again, and the instance's rows, their colours and its total follow.
TEST(BoundDocumentJourney, ABoundTableWithAFormulaAChartAndARuleFollowsAnotherDevice) {
  Journey j("a-bound-table-follows-another-device");
  j.start();
  j.signIn();

  makeSquadWithPlayerAndGoals(j, "Squad");
  writeSquadRecords(j, kRecords, playerName, recordId);
  const DesignerTable squad = squadTable(j);

  startTemplate(j, "Squad report");
  addSquadDataSource(j);
  j.step("create it: its editor opens with the data source in its panel");
  createWithPlayers(j);

  j.step("the data source dropped on the page: its records as a list");
  // Low on the sheet, so that what the toolbar inserts later, in the middle of the view, stands above the table.
  dropPlayersAsList(j, 1.0 / 3, 3.0 / 4, "the-data-source-dialog-types");
  // The first column comes chosen; the goals are ticked too.
  auto goalsBox = [&]() -> std::optional<Seen> {
    for (const auto& box : j.findAll(namedFrom("dm_dataview_column:")))
      if (box.text() == "Goals" || j.findNow(inside(namedFrom(box.data.value("name", "")), label("Goals")))) return box;
    return std::nullopt;
  };
  // The dialog grows and moves for this step: the box is pressed once it stands still, again if the press missed.
  std::optional<Seen> settled;
  j.waitUntil("the goals box stands still", [&] {
    const auto now = goalsBox();
    const bool still = now && settled && now->x() == settled->x() && now->y() == settled->y();
    settled = now;
    if (!still) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return still;
  });
  for (int attempt = 0; attempt < 3 && !goalsBox()->active().value_or(false); ++attempt) {
    const Seen box = *goalsBox();
    j.clickAt(box, 10, box.height() / 2);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limit && !goalsBox()->active().value_or(false))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  j.waitUntil("the goals are ticked", [&] {
    const auto box = goalsBox();
    return box && box->active().value_or(false);
  });
  j.waitFor(namedFrom("dm_dataview_save"), 20000, true);
  j.screenshot("the-data-source-dialog-columns");
  j.click(namedFrom("dm_dataview_save"));
  j.waitGone(namedFrom("dm_ds_dialog"), 30000);
  // The table is drawn, not built of labels: it is found by its element, and its settings name its two fields.
  j.waitFor(label("2 Columns"), 60000);
  j.waitFor(inside(namedFrom("dm_table_field_types"), label("Number")), 30000);
  const Seen table = j.waitFor(namedFrom("dm_element:"));

  j.step("a rule on the table's goals: above 45, filled red");
  // From the bar of the table just dropped, still selected.
  j.click(namedFrom("cf_manage_rules_button"), 20000);
  j.click(namedFrom("cf_add_rule_button"), 20000);
  j.waitFor(namedFrom("cf_rule_editor_dialog"), 20000);
  // The column the rule reads: the entry below the first, the records' goals.
  j.click(namedFrom("cf_column_picker"), 20000);
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key("Home");
  j.key("Down");
  j.key("Return");
  j.waitGone(namedFrom("gtk-combobox-popup-menu"));
  j.waitFor(inside(namedFrom("cf_column_picker"), label("Goals")), 20000);
  // The goals are numbers, in the template too, whose rows are only placeholders.
  j.click(namedFrom("cf_operator_dropdown"));
  j.click(label("Greater than"), 20000);
  j.waitUntil("the operator is chosen", [&] {
    return j.findNow(inside(namedFrom("cf_operator_dropdown"), label("Greater than"))).has_value();
  });
  j.clickToType(namedFrom("cf_value_input_1"));
  j.type(std::to_string(kGoalsThreshold));
  pickRedFill(j);
  j.waitFor(namedFrom("cf_save_rule_button"), 20000, true);
  j.screenshot("the-rule-on-the-goals");
  j.click(namedFrom("cf_save_rule_button"));
  j.waitGone(namedFrom("cf_rule_editor_dialog"), 30000);
  j.waitFor(namedFrom("cf_rule_card_"), 20000);
  j.click(namedFrom("cf_close_button"));
  j.waitGone(namedFrom("cf_add_rule_button"));

  j.step("a formula cell from the toolbar's insert menu");
  // Nothing selected: a click on the page above the table.
  j.clickScreen(table.x() + table.width() / 2, table.y() - 120);
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  clickWhenStill(j, namedFrom("dm_toolbar_insert_option_1"));
  j.waitUntil("a second element", [&] { return j.findAll(namedFrom("dm_element:")).size() == 2; }, 30000);
  j.click(label("Enter formula"), 30000);
  j.waitFor(namedFrom("cf_formula_text_field"), 20000);

  j.step("the sum of the goals");
  // Typed once: the field turns names into chips as they are typed, and keys that land before it is drawn again
  // (a loaded machine) still make the text typed.
  j.clickToType(inside(namedFrom("cf_formula_text_field"), ofType("GtkTextView")), 20000);
  for (const char* piece : {"SUM(", "'Players-1'", ".Squad", ".Goals", ")"}) j.type(piece);
  j.screenshot("the-formula-typed");
  j.waitFor(namedFrom("cf_formula_apply"), 20000, true);
  j.click(namedFrom("cf_formula_apply"));
  j.waitGone(namedFrom("cf_formula_text_field"), 20000);
  // 1 + 2 + ... + 50.
  j.waitFor(label(std::to_string(kRecords * (kRecords + 1) / 2)), 30000);

  auto formulaCell = [&] {
    const Seen view = j.waitFor(namedFrom("dm_reference_cell:"));
    const std::string id = view.data.value("name", "").substr(std::string("dm_reference_cell:").size());
    return j.waitFor(namedFrom("dm_element:" + id));
  };

  j.step("the formula cell dragged by its frame's band, as any box");
  {
    const Seen cell = formulaCell();
    j.drag(cell.x() + cell.width() / 2, cell.y() + 2, cell.x() + cell.width() / 2 + 60, cell.y() + 2);
    j.waitUntil("the formula cell stands further right", [&] { return formulaCell().x() > cell.x() + 30; }, 20000);
    // The result shown over the cell stays inside its frame's width.
    const Seen frame = formulaCell();
    const Seen shown = j.waitFor(namedFrom("dm_reference_cell:"));
    EXPECT_GE(shown.x(), frame.x());
    EXPECT_LE(shown.x() + shown.width(), frame.x() + frame.width());
  }

  j.step("a rule on the total: above 1300, filled red");
  {
    const Seen cell = formulaCell();
    if (!j.findNow(namedFrom("cf_manage_rules_button"))) j.clickAt(cell, cell.width() / 2, 2);
  }
  j.click(namedFrom("cf_manage_rules_button"), 20000);
  j.click(namedFrom("cf_add_rule_button"), 20000);
  j.waitFor(namedFrom("cf_rule_editor_dialog"), 20000);
  j.click(namedFrom("cf_operator_dropdown"));
  j.click(label("Greater than"), 20000);
  j.waitUntil("the operator is chosen", [&] {
    return j.findNow(inside(namedFrom("cf_operator_dropdown"), label("Greater than"))).has_value();
  });
  j.clickToType(namedFrom("cf_value_input_1"));
  j.type(std::to_string(kTotalThreshold));
  pickRedFill(j);
  j.waitFor(namedFrom("cf_save_rule_button"), 20000, true);
  j.screenshot("the-rule-on-the-total");
  j.click(namedFrom("cf_save_rule_button"));
  j.waitGone(namedFrom("cf_rule_editor_dialog"), 30000);
  j.waitFor(namedFrom("cf_rule_card_"), 20000);
  j.click(namedFrom("cf_close_button"));
  j.waitGone(namedFrom("cf_add_rule_button"));
  // The cell's own fill, in the band of its frame and beside its text.
  auto fillOfTotal = [&] {
    const Seen cell = formulaCell();
    return j.pixelAt(cell.x() + 2, cell.y() + cell.height() / 2);
  };
  auto besideTotal = [&] {
    const Seen cell = formulaCell();
    return j.pixelAt(cell.x() + cell.width() - 12, cell.y() + cell.height() / 2);
  };
  EXPECT_GT(colourDistance(fillOfTotal(), kRuleRed), 60) << "1275 is not above 1300";
  const std::uint32_t plain = besideTotal();

  j.step("a chart from the insert menu, below the table");
  // Inserted in the middle of the view: the page is wheeled up until the table stands clear above that middle.
  const Find canvas = inside(namedFrom("dm_format_view"), ofType("GtkLayout"));
  auto tableNow = [&]() -> std::optional<Seen> {
    for (const auto& element : j.findAll(namedFrom("dm_element:")))
      if (element.data.value("name", "") == table.data.value("name", "")) return element;
    return std::nullopt;
  };
  for (int notch = 0; notch < 40; ++notch) {
    const Seen view = j.waitFor(canvas);
    const auto shown = tableNow();
    if (!shown || shown->y() + shown->height() < view.y() + view.height() / 2 - 190) break;
    j.wheel(view, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  {
    const Seen view = j.waitFor(canvas);
    j.clickScreen(view.x() + 40, view.y() + view.height() - 30);
  }
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  clickWhenStill(j, namedFrom("dm_toolbar_insert_option_2"));
  const Seen chart = j.waitFor(namedFrom("dm_chart:"), 30000);

  j.step("the chart set up: the records' view, bars, the players along and their goals up");
  // On a loaded machine the double click can land while the new chart still settles and open nothing: it is
  // given again, as a user would, until the chart's settings come.
  for (int attempt = 0; attempt < 3; ++attempt) {
    j.doubleClickAt(attempt == 0 ? chart : whenStill(j, namedFrom("dm_chart:")));
    bool shown = false;
    for (int wait = 0; wait < 40 && !shown; ++wait) {
      shown = j.findNow(namedFrom("dm_dataview_selector_row:")).has_value();
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (shown) break;
  }
  j.waitFor(namedFrom("dm_dataview_selector_row:"), 30000);
  clickWhenStill(j, namedFrom("dm_dataview_selector_row:"));
  j.click(label("Next"), 20000);
  clickWhenStill(j, label("Bar chart"));
  j.waitFor(label("Next"), 20000, true);
  j.click(label("Next"));
  j.waitFor(label("Apply"), 20000);
  // In the chart's own window: the label column is its first drop-down (the entry below its hint), the values' one
  // number column its one box.
  const int settings = j.waitFor(label("Apply")).window;
  auto inSettings = [&](const std::string& type) -> Seen {
    std::optional<Seen> found;
    j.waitUntil("the chart's settings show a " + type, [&] {
      for (const auto& shown : j.findAll(ofType(type)))
        if (shown.window == settings) {
          found = shown;
          return true;
        }
      return false;
    });
    return *found;
  };
  j.clickAt(inSettings("GtkComboBoxText"));
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key("Home");
  j.key("Down");
  j.key("Return");
  j.waitGone(namedFrom("gtk-combobox-popup-menu"));
  {
    const Seen box = inSettings("GtkCheckButton");
    j.clickAt(box, 8, box.height() / 2);
  }
  j.waitFor(label("Apply"), 20000, true);
  j.screenshot("the-chart-settings");
  j.click(label("Apply"));
  j.waitGone(label("Apply"), 30000);
  // The bars drawn: the chart's coloured ink, counted on a coarse grid.
  auto barInk = [&] {
    const Seen now = j.waitFor(namedFrom("dm_chart:"));
    int ink = 0;
    for (int y = now.y() + 4; y < now.y() + now.height() - 4; y += 3)
      for (int x = now.x() + 4; x < now.x() + now.width() - 4; x += 3) {
        const std::uint32_t c = j.pixelAt(x, y);
        const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
        if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++ink;
      }
    return ink;
  };
  j.waitUntil("the chart draws its bars", [&] { return barInk() > 200; }, 60000);
  const int inkBefore = barInk();

  j.step("another device: Player 02 scores 99, Player 01 is deleted");
  j.sendFromAnotherDevice("device-tablet", {rowOperation("UPDATE", squad.table, {{squad.column("id"), recordId(2)}},
                                                         {{squad.column("Goals"), 99}}),
                                            rowOperation("DELETE", squad.table, {{squad.column("id"), recordId(1)}})});
  // The total less the two records' old goals, with the new ones.
  const int total = kRecords * (kRecords + 1) / 2 - 1 - 2 + 99;
  j.waitFor(label(std::to_string(total)), 60000);
  // The highest bar is now twice the old highest: every other bar is drawn about half as tall.
  j.waitUntil("the chart follows the records", [&] { return barInk() < inkBefore * 3 / 4; }, 60000);
  j.screenshot("the-chart-followed");

  j.step("up to the total: drawn red");
  for (int notch = 0; notch < 40; ++notch) {
    const Seen view = j.waitFor(canvas);
    if (formulaCell().y() >= view.y() + 60) break;
    j.wheel(view, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  j.waitUntil("the total above 1300 is drawn red", [&] {
    return colourDistance(fillOfTotal(), kRuleRed) < 24 && colourDistance(besideTotal(), kRuleRed) < 24;
  }, 30000);
  EXPECT_GT(colourDistance(plain, kRuleRed), 60);

  j.step("back on the home: the template placed in the calendar");
  placeFirstTemplateInTheCalendar(j);

  j.step("the calendar: a slot's action makes an instance, its table filled with the records");
  instanceFromTheCalendar(j, "Squad report - 0");
  // The rows live in the instance: the records the club's data holds now, Player 02 (99 goals) the first.
  j.waitFor(label(std::to_string(total)), 60000);
  const Find instanceCanvas = inside(namedFrom("dm_format_view"), ofType("GtkLayout"));
  // The instance's table: the element whose grid holds two data columns.
  auto instanceTable = [&]() -> std::optional<Seen> {
    for (const auto& element : j.findAll(namedFrom("dm_element:"))) {
      const auto rows = tableCells(j, element);
      if (!rows.empty() && rows.front().size() == 2) return element;
    }
    return std::nullopt;
  };
  j.waitUntil("the instance shows its table", [&] { return instanceTable().has_value(); }, 30000);
  // The page wheeled until the table stands whole in view, the wheel beside it: over the table it would scroll the
  // table's own rows instead.
  auto tableInView = [&] {
    const Seen view = j.waitFor(instanceCanvas);
    const auto shown = instanceTable();
    return shown && shown->y() >= view.y() && shown->y() + shown->height() <= view.y() + view.height();
  };
  for (int notch = 0; notch < 40 && !tableInView(); ++notch) {
    const Seen view = j.waitFor(instanceCanvas);
    const auto shown = instanceTable();
    j.wheel(view, shown && shown->y() < view.y() ? -1 : 1, 40, view.height() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  j.waitUntil("the instance's table stands in view", tableInView);
  // The goals' cells of the rows shown, top to bottom: how wide the value drawn in each is, and whether the cell is
  // filled red (its left band, beside the centred value).
  struct GoalsCell {
    int ink = 0;
    bool red = false;
  };
  auto goalsCells = [&] {
    std::vector<GoalsCell> cells;
    const auto shown = instanceTable();
    if (!shown) return cells;
    const Seen view = j.waitFor(instanceCanvas);
    for (const auto& row : tableCells(j, *shown)) {
      const GridCell& goals = row.back();
      if (goals.y < view.y() || goals.y + goals.h > view.y() + view.height()) continue;
      GoalsCell cell;
      cell.red = colourDistance(j.pixelAt(goals.x + 4, goals.centreY()), kRuleRed) < 24;
      int left = -1, right = -1;
      for (int x = goals.x + 6; x < goals.x + goals.w - 6; ++x) {
        for (int y = goals.centreY() - 5; y <= goals.centreY() + 5; ++y) {
          const std::uint32_t c = j.pixelAt(x, y);
          if (std::max({(c >> 16) & 0xffu, (c >> 8) & 0xffu, c & 0xffu}) < 110) {
            if (left < 0) left = x;
            right = x;
            break;
          }
        }
      }
      cell.ink = left < 0 ? 0 : right - left + 1;
      cells.push_back(cell);
    }
    return cells;
  };
  // Whether the first records the table shows hold two digits or one (two digits are drawn at least half as wide
  // again as the widest single one), the two-digit ones, all above 45, filled red by the template's rule and the
  // others not.
  auto shows = [&](const std::vector<bool>& twoDigits) {
    const auto cells = goalsCells();
    if (cells.size() < twoDigits.size()) return false;
    int one = 0;
    for (std::size_t i = 0; i < twoDigits.size(); ++i)
      if (!twoDigits[i]) one = std::max(one, cells[i].ink);
    if (one == 0) return false;
    for (std::size_t i = 0; i < twoDigits.size(); ++i)
      if (twoDigits[i] != (cells[i].ink * 2 >= one * 3) || cells[i].red != twoDigits[i]) return false;
    return true;
  };
  auto describeGoals = [&] {
    std::string text;
    for (const auto& cell : goalsCells()) text += " " + std::to_string(cell.ink) + (cell.red ? " red" : "");
    return text;
  };
  // Player 02 (99, red), 03 (3), 04 (4), 05 (5), 06 (6).
  j.waitUntil("the table shows the records from Player 02, its 99 in red", [&] {
    return shows({true, false, false, false, false});
  }, 30000);
  std::cout << "goals drawn:" << describeGoals() << std::endl;
  j.screenshot("the-instance-table");

  j.step("another device: Player 04 scores 88, Player 02 is deleted");
  j.sendFromAnotherDevice("device-tablet", {rowOperation("UPDATE", squad.table, {{squad.column("id"), recordId(4)}},
                                                         {{squad.column("Goals"), kNewGoals}}),
                                            rowOperation("DELETE", squad.table, {{squad.column("id"), recordId(2)}})});
  j.waitFor(label(std::to_string(total - 99 - 4 + kNewGoals)), 60000);
  // Player 03 (3), 04 (88, red), 05, 06, 07: the deleted record gone, the changed one drawn anew and coloured.
  j.waitUntil("the table follows: Player 03 first, Player 04 with 88 in red", [&] {
    return shows({false, true, false, false, false});
  }, 60000);
  // The total, still above 1300, is drawn red in the instance as in its template.
  j.waitUntil("the instance's total is drawn red", [&] { return colourDistance(fillOfTotal(), kRuleRed) < 24; }, 30000);
  std::cout << "goals drawn:" << describeGoals() << std::endl;
  j.screenshot("the-instance-table-followed");

  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}


// A template bound to the designer's Squad table: deleting the table in the designer asks first and names the
// template that reads it; the template opened afterwards says beside its table that the table was deleted.
TEST(BoundDocumentJourney, ABoundTableDeletedInTheDesignerIsNamedFirstAndSaysSoAfter) {
  Journey j("a-bound-table-deleted-in-the-designer");
  j.start();
  j.signIn();

  j.step("the designer: Squad, with a player");
  makeFirstDesignerTable(j, "Squad");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:"), 30000);
  nameRow(j, 0, "Player");
  j.waitUntil("the club's data holds the column", [&] { return squadTable(j).columns.count("Player") > 0; }, 60000);
  j.click(namedFrom("ddm_table_back"));

  startTemplate(j, "Squad report");
  addSquadDataSource(j);
  j.step("created, the data source dropped on its page as a list");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);
  j.waitFor(label("Players"), 30000);
  dropPlayersAsList(j, 1.0 / 3, 1.0 / 2);
  j.waitFor(namedFrom("dm_dataview_save"), 20000, true);
  j.click(namedFrom("dm_dataview_save"));
  j.waitGone(namedFrom("dm_ds_dialog"), 30000);
  j.waitFor(namedFrom("dm_element:"), 60000);
  j.waitUntil("the club's data holds the table on the page", [&] {
    return !j.standInRows("SELECT id FROM document_manager__free_doc_elements WHERE lower(type) LIKE '%table%'").empty();
  }, 60000);
  auto storedCount = [&](const std::string& where) {
    const auto rows = j.standInRows("SELECT count(*) FROM document_manager__free_doc_elements WHERE " + where);
    return rows.empty() ? 0 : std::stoi(rows.front().front());
  };
  const std::string tables = "lower(type) LIKE '%table%'";

  j.step("a text box beside the list; both copied and pasted: the box is pasted, the list is named as left out");
  const Find pageZero = namedFrom("dm_page:0");
  // Nothing selected: the toolbar offers its insertions.
  j.clickAt(whereItStands(j, j.waitFor(pageZero)), 40, 40);
  const int withoutBox = storedCount("1 = 1");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  j.waitUntil("the page holds the list and the box", [&] { return j.findAll(namedFrom("dm_element:")).size() == 2; },
              30000);
  j.waitUntil("the club's data holds the box", [&] { return storedCount("1 = 1") == withoutBox + 1; }, 30000);
  const int elementsBefore = storedCount("1 = 1");
  j.clickAt(whereItStands(j, j.waitFor(pageZero)), 40, 40);
  const Seen view = j.waitFor(inside(namedFrom("dm_format_view"), ofType("GtkLayout")));
  const Band band = elementsBand(j);
  const int left = band.left, top = band.top, right = band.right, bottom = band.bottom;
  // The band ends inside the view: the list may reach under the side panel.
  j.drag(left - 12, top - 12, std::min(right + 12, view.x() + view.width() - 8),
         std::min(bottom + 12, view.y() + view.height() - 8));
  // The band's selection frames both; the toolbar offers no delete for a selection holding a list.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  j.screenshot("the-list-and-the-box-selected");
  j.key("c", {"Control_L"});
  {
    const Seen page = whereItStands(j, j.waitFor(pageZero));
    j.moveTo(page.x() + 150, page.y() + 100);
    j.moveTo(page.x() + 152, page.y() + 102);
  }
  j.key("v", {"Control_L"});
  j.waitFor(label("1 table bound to data was not copied."), 30000);
  j.waitUntil("the page holds the pasted box beside the two", [&] {
    return j.findAll(namedFrom("dm_element:")).size() == 3;
  }, 30000);
  j.screenshot("the-box-pasted-the-list-named-as-left-out");
  j.waitUntil("the club's data holds the pasted box and still one list", [&] {
    return storedCount("1 = 1") == elementsBefore + 1 && storedCount(tables) == 1;
  }, 30000);

  j.step("the template placed in the calendar, and an instance made from its slot");
  placeFirstTemplateInTheCalendar(j);
  instanceFromTheCalendar(j, "Squad report - 0");
  j.waitFor(namedFrom("dm_element:"), 60000);
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitGone(namedFrom("dm_format_view"), 30000);

  j.step("the designer again: Squad opened from its card");
  j.click(label("Database"));
  const Seen graph = j.waitFor(namedFrom("ddm_graph"), 30000);
  // The one card stands where the graph laid it out: it is found by its fill, darker than the graph's ground, and
  // tapped on its last glyph, which opens its details.
  for (int attempt = 0; attempt < 5 && !j.findNow(namedFrom("ddm_table_delete")); ++attempt) {
    const Seen now = whereItStands(j, j.waitFor(namedFrom("ddm_graph")));
    const Picture shown = j.screenArea(now.x(), now.y(), now.width(), now.height());
    const std::uint32_t ground = shown.at(4, 4);
    int minX = shown.width, maxX = -1, minY = shown.height, maxY = -1;
    for (int y = 0; y < shown.height; y += 2)
      for (int x = 0; x < shown.width; x += 2) {
        const std::uint32_t c = shown.at(x, y);
        if (colourDistance(c, ground) < 8 || colourDistance(c, 0xE4E2EA) > 24) continue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    if (maxX < 0) j.fail("no table card on the graph");
    const double scale = (maxY - minY + 2) / 56.0;
    j.clickScreen(now.x() + maxX - static_cast<int>((16 + 12) * scale), now.y() + (minY + maxY) / 2);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limit && !j.findNow(namedFrom("ddm_table_delete")))
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  (void)graph;
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Squad")), 20000);

  j.step("deleting it asks first, naming the template and its instance, which read it");
  j.click(namedFrom("ddm_table_delete"), 20000);
  const std::string question = "Are you sure you want to delete the table \"Squad\"?\n\nThese documents read this table "
                               "and will no longer show its data:\n";
  j.waitUntil("the question names both documents", [&] {
    for (const auto& shown : j.findAll(ofType("GtkLabel"))) {
      const std::string text = shown.text();
      if (text.rfind(question, 0) != 0) continue;
      const std::string listed = text.substr(question.size());
      return listed == "\u2022 Squad report\n\u2022 Squad report - 0" || listed == "\u2022 Squad report - 0\n\u2022 Squad report";
    }
    return false;
  }, 30000);
  j.screenshot("the-question-names-the-template-and-its-instance");
  j.click(namedFrom("ddm_delete_table_confirm"), 20000);
  j.waitUntil("the club's data holds the table as deleted", [&] {
    const auto rows = j.standInRows("SELECT status FROM dynamic_database__dynamic_tables WHERE name = 'Squad'");
    return !rows.empty() && rows.front().front() == "DELETED";
  }, 60000);

  j.step("the template opened: its table says it was deleted");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_document_manager-setup"), 30000);
  j.waitFor(namedFrom("dm_home"), 30000);
  openFirstTemplate(j);
  j.waitFor(label("The table has been deleted from the data model."), 60000);
  j.screenshot("the-template-says-the-table-was-deleted");
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitFor(namedFrom("dm_home"), 30000);

  j.step("the instance opened by a tap on its row in the dossier: its table says so too");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_dossier-dossier"), 30000);
  j.waitFor(namedFrom("dossier_list"), 30000);
  tapDossierRow(j, "Squad report - 0");
  j.waitFor(inside(namedFrom("dm_editor_name"), label("Squad report - 0")), 30000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(label("The table has been deleted from the data model."), 60000);
  j.screenshot("the-instance-says-the-table-was-deleted");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// A bound table's row height raised in its panel and set back: the table grows with its rows, then comes back to
// the height it had, in its place.
TEST(BoundDocumentJourney, ABoundTablesRowHeightRaisedAndSetBack) {
  Journey j("a-bound-tables-row-height-raised-and-set-back");
  j.start();
  j.signIn();
  makeSquadWithPlayerAndGoals(j, "Squad");
  writeSquadRecords(j, 6, playerName, recordId);
  startTemplate(j, "Row heights");
  addSquadDataSource(j);
  j.step("create it: its editor opens with the data source in its panel");
  createWithPlayers(j);
  j.step("the data source dropped on the page: its records as a list");
  dropPlayersAsList(j, 1.0 / 3, 1.0 / 3);
  j.waitFor(namedFrom("dm_dataview_save"), 20000, true);
  j.click(namedFrom("dm_dataview_save"));
  j.waitGone(namedFrom("dm_ds_dialog"), 30000);
  const Seen before = whenStill(j, namedFrom("dm_element:"));
  const Find field = inside(namedFrom("dm_free_data_table_panel"), ofType("GtkEntry"));
  j.waitFor(field, 30000);
  const std::string shown = j.findNow(field)->text();
  const int height = std::stoi(shown);
  auto enter = [&](int value) {
    j.clickToType(field);
    j.key("a", {"Control_L"});
    j.type(std::to_string(value));
    j.key("Return");
  };
  j.step("the row height raised by 20: the table grows with its rows");
  enter(height + 20);
  j.waitUntil("the table grows", [&] {
    const auto now = j.findNow(namedFrom("dm_element:"));
    return now && now->height() > before.height() + 40;
  }, 30000);
  j.screenshot("the-table-with-its-rows-raised");
  j.step("the row height set back: the table is as tall as it was, where it was");
  j.waitFor(field, 30000);
  enter(height);
  j.waitUntil("the table is as tall as before", [&] {
    const auto now = j.findNow(namedFrom("dm_element:"));
    return now && std::abs(now->height() - before.height()) <= 1 && now->y() == before.y() && now->x() == before.x();
  }, 30000);
  j.waitUntil("the panel shows the row height it showed", [&] {
    const auto now = j.findNow(field);
    return now && now->text() == shown;
  }, 30000);
  j.finish();
}

}  // namespace veltra::app::journeys

namespace veltra::app::journeys {

// The Squad with a player and a fit tick; a free template whose page holds one record, written from the document;
// its instance, made from the calendar: the tick on the page is selected by a click and ticked by the next, and the
// club's record holds it, also once the instance is closed.
TEST(BoundDocumentJourney, ATickOnAnInstancesPageIsKeptInItsRecord) {
  Journey j("a-tick-on-an-instances-page-is-kept-in-its-record");
  j.start();
  j.signIn();

  j.step("the designer: Squad, with a player and a fit tick");
  makeFirstDesignerTable(j, "Squad");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Player");
  // The fourth entry of the types is the tick.
  pickDraftType(j, 1, "Home", "Down", 3);
  nameRow(j, 1, "Fit");
  j.waitUntil("the club's data holds both columns", [&] {
    const auto squad = squadTable(j);
    return squad.columns.count("Player") && squad.columns.count("Fit");
  }, 60000);
  j.click(namedFrom("ddm_table_back"));
  const DesignerTable squad = squadTable(j);

  startTemplate(j, "Fitness sheet");
  addSquadDataSource(j);
  j.step("create it: its editor opens with the data source in its panel");
  createWithPlayers(j);

  j.step("the data source dropped on the page as one record, written from the document, with its tick");
  {
    const Find canvas = inside(namedFrom("dm_format_view"), ofType("GtkLayout"));
    for (int attempt = 0; attempt < 3 && !j.findNow(namedFrom("dm_ds_dialog")); ++attempt) {
      const Seen tile = j.waitFor(label("Players"));
      const Seen area = j.waitFor(canvas);
      j.dragOnto(tile, tile.width() / 2, tile.height() / 2, canvas, area.width() / 3, area.height() / 3);
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < limit && !j.findNow(namedFrom("dm_ds_dialog")))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    j.waitFor(namedFrom("dm_ds_dialog"), 30000);
    j.click(namedFrom("dm_dataview_display_entry"));
    j.click(namedFrom("dm_dataview_source_single"));
    j.click(namedFrom("dm_dataview_mode_write"));
    j.waitFor(namedFrom("dm_dataview_next"), 20000, true);
    j.click(namedFrom("dm_dataview_next"));
    j.waitFor(namedFrom("dm_dataview_columns_body"), 30000);
  }
  auto fitBox = [&]() -> std::optional<Seen> {
    for (const auto& box : j.findAll(namedFrom("dm_dataview_column:")))
      if (box.text() == "Fit" || j.findNow(inside(namedFrom(box.data.value("name", "")), label("Fit")))) return box;
    return std::nullopt;
  };
  j.waitUntil("the fit tick is offered", [&] { return fitBox().has_value(); }, 30000);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int attempt = 0; attempt < 3 && !fitBox()->active().value_or(false); ++attempt) {
    const Seen box = *fitBox();
    j.clickAt(box, 10, box.height() / 2);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limit && !fitBox()->active().value_or(false))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  j.waitFor(namedFrom("dm_dataview_save"), 20000, true);
  j.screenshot("the-record-columns");
  j.click(namedFrom("dm_dataview_save"));
  j.waitGone(namedFrom("dm_ds_dialog"), 30000);
  j.waitUntil("the record's cells stand on the page", [&] { return j.findAll(namedFrom("dm_element:")).size() >= 2; },
              60000);
  j.screenshot("the-record-on-the-template");

  j.step("back on the home: its place is the calendar's events of a colour");
  placeFirstTemplateInTheCalendar(j);
  j.step("the calendar: a slot's action makes an instance of the template");
  instanceFromTheCalendar(j, "Fitness sheet - 0");
  j.waitUntil("the instance shows the record's cells", [&] { return j.findAll(namedFrom("dm_element:")).size() >= 2; },
              60000);

  j.step("the tick on the page: shown before it is selected, one click ticks it");
  j.waitUntil("the record's tick shows on the page",
              [&] { return j.findNow(inside(namedFrom("dm_page_value:"), ofType("GtkCheckButton"))).has_value(); },
              30000);
  std::string tickName;
  for (const auto& value : j.findAll(namedFrom("dm_page_value:")))
    if (j.findNow(inside(namedFrom(value.data.value("name", "")), ofType("GtkCheckButton"))))
      tickName = value.data.value("name", "");
  if (tickName.empty()) j.fail("no cell of the page offers its tick");
  const Seen tick = j.waitFor(inside(namedFrom(tickName), ofType("GtkCheckButton")));
  EXPECT_FALSE(tick.active().value_or(false));
  j.screenshot("the-tick-unselected");
  j.clickAt(tick, tick.width() / 2, tick.height() / 2);
  j.waitUntil("the tick shows ticked after one click", [&] {
    const auto shown = j.findNow(inside(namedFrom(tickName), ofType("GtkCheckButton")));
    return shown && shown->active().value_or(false);
  }, 20000);
  // The box's tick is drawn in over a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  j.screenshot("the-tick-ticked");
  auto fitHeld = [&] {
    const auto rows = j.standInRows("SELECT " + squad.column("Fit") + " FROM " + squad.table);
    return rows.size() == 1 && !rows.front().empty() && rows.front().front() == "1";
  };
  j.waitUntil("the club's record holds the tick", fitHeld, 60000);

  j.step("the instance closed: the record still holds it");
  j.click(namedFrom("dm_editor_exit"), 20000);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(fitHeld());
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

}  // namespace veltra::app::journeys
