// A form over the club's own tables as a user works it, in the assembled application.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

// The record's own entries in the order of its columns.
std::vector<Seen> textEntries(Journey& j) { return j.findAll(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:"))); }

}  // namespace

// The club's Players (a name, goals, fit, a position of two options) with their Contracts, made in the designer;
// the form over Players opened from its card: a new record typed with one entry of each kind and a contract typed
// into its table's insertion row, saved; left and opened again, the form reads all of it back from the file.
TEST(FormsJourney, ARecordTypedIntoTheFormOfATableIsReadBackOnceOpenedAgain) {
  Journey j("a-record-typed-into-the-form-of-a-table");
  j.start();
  j.signIn();

  j.step("the designer: Players, with a name, goals, fit and a position");
  j.click(label("Database"));
  j.waitFor(namedFrom("ddm_create_table_button"), 30000, true);
  j.click(namedFrom("ddm_create_table_button"));
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 1")), 30000);
  renameOpenTable(j, "Players");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  // The first column comes as text.
  nameRow(j, 0, "Name");
  struct Pick {
    int steps;
    const char* name;
  };
  int row = 1;
  for (const Pick& pick : {Pick{1, "Goals"}, Pick{3, "Fit"}, Pick{4, "Position"}}) {
    pickDraftType(j, row, "Home", "Down", pick.steps);
    nameRow(j, row, pick.name);
    ++row;
    j.waitFor(namedFrom("ddm_column_type:", row), 30000);
  }
  j.waitUntil("the club's data holds the four columns", [&] { return storedColumns(j, "Players") == 4; }, 60000);

  j.step("the position's options: Keeper and Striker");
  // The column's own dialog; the table's side panel behind it holds the same controls.
  auto inDialog = [](Find f) {
    f.window = "Options list";
    return f;
  };
  j.click(namedFrom("ddm_column_options:", 0), 30000);
  j.click(inDialog(namedFrom("ddm_option_set_add")), 30000);
  j.clickToType(inDialog(namedFrom("ddm_option_set_name")), 20000);
  j.type("Positions");
  j.clickToType(inDialog(namedFrom("ddm_option:0")), 20000);
  j.type("Keeper");
  j.clickToType(inDialog(namedFrom("ddm_option:1")), 20000);
  j.type("Striker");
  j.screenshot("the-options-of-the-position");
  j.waitFor(inDialog(namedFrom("ddm_option_set_save")), 20000, true);
  j.click(inDialog(namedFrom("ddm_option_set_save")));
  j.waitFor(inDialog(namedFrom("ddm_option_set:")), 30000);
  j.screenshot("the-options-list-saved");
  j.click(inDialog(namedFrom("ddm_option_set:")));
  if (j.findNow(inDialog(namedFrom("ddm_option_set_close")))) j.click(inDialog(namedFrom("ddm_option_set_close")));
  j.waitGone(namedFrom("ddm_option_set_dialog"), 30000);
  j.waitFor(namedShowing("ddm_column_options:", "Positions"), 30000);
  j.waitUntil("the club's data holds the options", [&] {
    return !j.standInRows("SELECT id FROM dynamic_database__dynamic_multiple_options").empty();
  }, 60000);

  makeContractsTable(j);

  j.step("the form of Players from its card");
  openFormOf(j, "Players");
  j.screenshot("the-empty-form");

  j.step("a new record: a name, goals, fit and a position");
  // A table without records opens on a new one, and says so.
  j.waitFor(namedFrom("dm_empty_form_info"), 30000);
  j.waitFor(namedFrom("ddm_edit_save"), 30000);
  j.waitUntil("the record's entries are open", [&] { return textEntries(j).size() == 2; });
  j.clickToType(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:", 0)));
  j.type("Ana");
  j.clickToType(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:", 1)));
  j.type("12");
  j.key("Tab");
  j.click(inside(namedFrom("dm_entry_bool:"), ofType("GtkCheckButton")));
  j.waitUntil("fit is ticked", [&] {
    const auto box = j.findNow(inside(namedFrom("dm_entry_bool:"), ofType("GtkCheckButton")));
    return box && box->active().value_or(false);
  });
  j.click(namedFrom("dm_entry_select:"));
  j.click(label("Striker"), 20000);
  j.waitFor(inside(namedFrom("dm_entry_select:"), label("Striker")), 20000);

  j.step("a contract typed into the table's insertion row");
  // The table sits below the record's entries, past the bottom of their list: the page itself is as high as the
  // window, and the click wheels the entries' own list until the insertion row is in view.
  j.click(namedFrom("ddm_cell:dummy_"), 20000);
  j.waitUntil("the insertion row takes the typing", [&] {
    const auto cell = j.findNow(inside(namedFrom("ddm_cell:dummy_"), ofType("GtkEntry")));
    return cell && cell->data.value("focus", false);
  });
  j.type("2025");
  j.key("Return");
  j.waitFor(inside(namedFrom("dm_form_table:"), label("2025")), 20000);
  j.screenshot("the-record-typed");

  j.step("saved: the record is shown to be read");
  // The header with the record's actions stays in view above the scrolled entries.
  j.waitFor(namedFrom("ddm_edit_save"), 20000, true);
  j.click(namedFrom("ddm_edit_save"));
  j.waitFor(namedFrom("ddm_detail_edit"), 30000);
  j.waitGone(namedFrom("ddm_edit_save"), 30000);

  j.step("left and opened again: all of it read back");
  j.click(namedFrom("ddm_back"));
  j.waitGone(namedFrom("ddm_form_transient"), 30000);
  openFormOf(j, "Players");
  j.waitUntil("the record's name and goals", [&] {
    const auto entries = textEntries(j);
    return entries.size() == 2 && entries[0].text() == "Ana" && entries[1].text() == "12";
  }, 30000);
  const auto fit = j.waitFor(inside(namedFrom("dm_entry_bool:"), ofType("GtkCheckButton")));
  EXPECT_TRUE(fit.active().value_or(false));
  j.waitFor(inside(namedFrom("dm_entry_select:"), label("Striker")), 20000);
  j.waitFor(inside(namedFrom("dm_form_table:"), label("2025")), 20000);
  j.waitFor(inside(namedFrom("ddm_form_root_rows"), label("Ana")), 20000);
  j.waitFor(inside(namedFrom("ddm_form_root_rows"), namedFrom("ddm_root_box:ticked")), 20000);
  j.screenshot("the-record-read-back");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// Matches and Players made in the designer, one match having many players (the players' table points at the
// matches'); a player typed into the form of Players and saved, with no match yet: the club's data keeps him, and
// the form reads him back after the application is started again and on a new device of the user.
TEST(FormsJourney, ARowOfRelatedTablesKeptAcrossARestartAndOnANewDevice) {
  Journey j("a-row-of-related-tables-kept");
  j.start();
  j.signIn();

  j.step("the designer: Matches, with an opponent");
  j.click(label("Database"));
  j.waitFor(namedFrom("ddm_create_table_button"), 30000, true);
  j.click(namedFrom("ddm_create_table_button"));
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 1")), 30000);
  renameOpenTable(j, "Matches");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Opponent");
  j.waitUntil("the club's data holds the opponent", [&] { return storedColumns(j, "Matches") == 1; }, 60000);

  j.step("Players: a name, and the match each belongs to");
  j.click(namedFrom("ddm_table_back"));
  j.click(namedFrom("ddm_create_table_button"), 30000);
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 2")), 30000);
  renameOpenTable(j, "Players");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Name");
  pickDraftType(j, 1, "End", "Up", 1);
  j.click(namedFrom("relationTargetSelect"), 30000);
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key("Down");
  j.key("Return");
  j.waitGone(namedFrom("gtk-combobox-popup-menu"));
  j.clickToType(namedFrom("ddm_relation_name"));
  j.type("players");
  j.click(namedFrom("ddm_relation_confirm"), 20000);
  j.waitGone(namedFrom("ddm_relation_confirm"));
  nameRow(j, 1, "match");
  j.waitUntil("the club's data holds the relation", [&] {
    return !j.standInRows("SELECT id FROM dynamic_database__dynamic_relations").empty();
  }, 60000);
  j.click(namedFrom("ddm_table_back"));

  j.step("the form of Players: a player typed and saved");
  openFormOf(j, "Players");
  j.waitFor(namedFrom("ddm_edit_save"), 30000);
  j.waitUntil("the record's entries are open", [&] { return !textEntries(j).empty(); });
  j.clickToType(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:", 0)));
  j.type("Ana");
  j.key("Tab");
  j.waitFor(namedFrom("ddm_edit_save"), 20000, true);
  j.click(namedFrom("ddm_edit_save"));
  j.waitFor(namedFrom("ddm_detail_edit"), 30000);

  j.step("the club's data keeps the player");
  const auto players = j.standInRows("SELECT id FROM dynamic_database__dynamic_tables WHERE name = 'Players'");
  if (players.size() != 1) j.fail("the club's data holds no table Players");
  const std::string table = "dynamic_database__dynamic_" + players[0][0];
  j.waitUntil("the club's data holds the player", [&] {
    return j.standInRows("SELECT COUNT(*) FROM " + table)[0][0] == "1";
  }, 60000);
  EXPECT_EQ(j.applicationLog().find("no such table"), std::string::npos);

  // Read back where it was typed, after a restart, and on a new device that starts from the club's data.
  for (bool asANewDevice : {false, true}) {
    j.step(asANewDevice ? "a new device of the user" : "the application started again");
    j.restartApplication(asANewDevice);
    j.comeBack();
    j.step(asANewDevice ? "the new device's form of Players reads the player" : "the form of Players reads the player");
    j.click(label("Database"));
    j.waitFor(namedFrom("ddm_graph"), 60000);
    openFormOf(j, "Players");
    j.waitFor(inside(namedFrom("ddm_form_root_rows"), label("Ana")), 30000);
  }
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

}  // namespace veltra::app::journeys
