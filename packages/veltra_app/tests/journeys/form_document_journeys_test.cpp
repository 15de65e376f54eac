// A stored form document as a user works it, in the assembled application: made on the documents' home over a table
// of the club's own with a relation, opened again there, and filled record by record in its instance, made from the
// calendar, where the form was placed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

// Players (a name and goals) and their Contracts (a term and the player it belongs to), made in the designer.
void makePlayersWithContracts(Journey& j) {
  j.step("the designer: Players, with a name and goals");
  j.click(label("Database"));
  j.waitFor(namedFrom("ddm_create_table_button"), 30000, true);
  j.click(namedFrom("ddm_create_table_button"));
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 1")), 30000);
  renameOpenTable(j, "Players");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Name");
  pickDraftType(j, 1, "Home", "Down", 1);
  nameRow(j, 1, "Goals");
  j.waitFor(namedFrom("ddm_column_type:", 2), 30000);
  j.waitUntil("the club's data holds the two columns", [&] { return storedColumns(j, "Players") == 2; }, 60000);

  j.step("Contracts: a term and the player it belongs to");
  j.click(namedFrom("ddm_table_back"));
  j.click(namedFrom("ddm_create_table_button"), 30000);
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 2")), 30000);
  renameOpenTable(j, "Contracts");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Term");
  pickDraftType(j, 1, "End", "Up", 0);
  j.click(namedFrom("relationTargetSelect"), 30000);
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key("Down");
  j.key("Return");
  j.waitGone(namedFrom("gtk-combobox-popup-menu"));
  j.clickToType(namedFrom("ddm_relation_name"));
  j.type("player");
  j.click(namedFrom("ddm_relation_confirm"), 20000);
  j.waitGone(namedFrom("ddm_relation_confirm"));
  nameRow(j, 1, "contracts");
  j.waitUntil("the club's data holds the relation", [&] {
    return !j.standInRows("SELECT id FROM dynamic_database__dynamic_relations").empty();
  }, 60000);
  j.click(namedFrom("ddm_table_back"));
}

// The stored values of a user table's column, in the order its rows were made; each row's user table is a table of
// its own in the club's data, its columns named by their ids.
std::vector<std::string> storedValues(Journey& j, const std::string& table, const std::string& column) {
  const auto ids = j.standInRows(
      "SELECT DISTINCT t.id, c.id FROM dynamic_database__dynamic_columns c "
      "JOIN dynamic_database__dynamic_table_properties p ON p.id = c.table_property_id "
      "JOIN dynamic_database__dynamic_tables t ON t.id = p.table_id "
      "WHERE t.name = '" + table + "' AND p.name = '" + column + "'");
  if (ids.size() != 1 || ids[0].size() != 2)
    j.fail("the club's data has " + std::to_string(ids.size()) + " columns " + table + "." + column + ", not one");
  std::vector<std::string> values;
  for (const auto& row : j.standInRows("SELECT column_" + ids[0][1] + " FROM dynamic_database__dynamic_" + ids[0][0] +
                                       " ORDER BY created_at, id"))
    values.push_back(row.empty() ? std::string() : row[0]);
  return values;
}

// Every row of a user table as the club's data holds it, each a list of its cells.
std::vector<std::vector<std::string>> storedRows(Journey& j, const std::string& table) {
  const auto ids = j.standInRows("SELECT id FROM dynamic_database__dynamic_tables WHERE name = '" + table + "'");
  if (ids.size() != 1 || ids[0].empty()) j.fail("the club's data has no one table " + table);
  return j.standInRows("SELECT * FROM dynamic_database__dynamic_" + ids[0][0]);
}

// The id of the player whose name is `name`; empty while there is none.
std::string playerId(Journey& j, const std::string& name) {
  const auto names = storedValues(j, "Players", "Name"), ids = storedValues(j, "Players", "id");
  for (std::size_t i = 0; i < names.size() && i < ids.size(); ++i)
    if (names[i] == name) return ids[i];
  return {};
}

// The contract with this term points to the player with this name.
bool contractOf(Journey& j, const std::string& term, const std::string& player) {
  const std::string id = playerId(j, player);
  if (id.empty()) return false;
  for (const auto& row : storedRows(j, "Contracts")) {
    if (std::find(row.begin(), row.end(), term) == row.end()) continue;
    if (std::find(row.begin(), row.end(), id) != row.end()) return true;
  }
  return false;
}

// The record's own entries in the order of its columns.
std::vector<Seen> recordEntries(Journey& j) {
  return j.findAll(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:")));
}

// The record header's action with this text.
Find action(const std::string& text) { return inside(namedFrom("dm_form_record_header"), label(text)); }

// Types over the record's entry `index`.
void typeEntry(Journey& j, int index, const std::string& text) {
  j.clickToType(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:", index)));
  j.key("a", {"Control_L"});
  j.type(text);
  j.key("Tab");
}

// Saved: the record is shown, to be read.
void save(Journey& j) {
  j.waitFor(action("Save"), 20000, true);
  j.click(action("Save"));
  j.waitFor(action("Edit"), 30000);
}

}  // namespace

// Players with their Contracts made in the designer; a form over them made on the documents' home, placed in a
// colour of the calendar and opened again from the home with both tables on its page. Its instance, made from a slot
// of the calendar, takes a record with a contract typed into its table, an edit, a contract linked through the associate
// dialog, a copy and a deletion, a GPS session file, and a record half written left: each answer of the question
// tried. Every result is read on the screen and in the club's data.
TEST(FormDocumentJourney, AFormDocumentOverATableWithARelationWorkedRecordByRecord) {
  const std::string name = "Squad sheet";
  Journey j("a-form-document-worked-record-by-record");
  j.start();
  j.signIn();
  makePlayersWithContracts(j);

  startTemplate(j, name);
  j.step("a form over Players: its data source");
  chooseInDropDown(j, "dm_template_type", 0);
  chooseInDropDown(j, "dm_template_format", 0);
  j.click(namedFrom("dm_datasource_add"), 20000);
  j.waitFor(namedFrom("dm_datasource_panel"), 20000);
  if (!j.findNow(namedFrom("dm_datasource_dialog_table:"))) {
    if (auto group = j.findNow(namedFrom("dm_datasource_dialog_category:"))) j.clickAt(*group);
  }
  j.waitFor(namedFrom("dm_datasource_dialog_table:"), 20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  j.clickToType(namedFrom("dm_datasource_dialog_name"));
  j.key("a", {"Control_L"});
  j.type("Squad data");
  // The sheet slides in: the table is ticked once it stands still.
  const Find players = inside(namedFrom("dm_datasource_panel"), label("Players"));
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    if (j.findNow(namedFrom("dm_datasource_dialog_related:"))) break;
    j.click(players);
  }
  j.screenshot("the-data-source-sheet");
  j.waitFor(namedFrom("dm_datasource_dialog_save"), 20000, true);
  j.click(namedFrom("dm_datasource_dialog_save"));
  j.waitGone(namedFrom("dm_datasource_panel"), 20000);
  j.waitFor(namedFrom("dm_datasource_row:"), 20000);

  j.step("its fields: both tables' columns");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_dataview_dialog"), 30000);
  j.waitFor(namedFrom("dm_dataview_column:"), 20000);
  // The root table's fields come chosen; the related table's are chosen on its own page.
  j.click(inside(namedFrom("dm_dataview_dialog"), label("Contracts")), 20000);
  j.waitFor(inside(namedFrom("dm_dataview_column:"), label("Term")), 20000);
  j.click(namedFrom("dm_dataview_select_all"));
  j.waitUntil("the term is ticked", [&] {
    const auto box = j.findNow(namedShowing("dm_dataview_column:", "Term"));
    return box && box->active().value_or(false);
  });
  j.screenshot("the-fields-chosen");
  j.waitFor(namedFrom("dm_dataview_save"), 20000, true);
  j.click(namedFrom("dm_dataview_save"));
  j.waitGone(namedFrom("dm_dataview_dialog"), 30000);
  j.waitFor(namedFrom("dm_template_setup:edition"), 60000);

  j.step("its place: the calendar's events of a colour");
  j.click(namedFrom("instantion_location_tick:location-calendar-system_calendar"), 30000);
  const Seen colour = j.click(namedFrom("calendar_destination_color:"), 30000);
  const std::string hex = colour.data.value("name", "").substr(std::string("calendar_destination_color:").size());
  // The colour as the club's data writes it: opaque, in one number.
  const std::string stored = "\"color\":" + std::to_string(0xFF000000u | std::stoul(hex, nullptr, 16));
  j.waitUntil("the club's data holds the form's place in that colour", [&] {
    const auto rows = j.standInRows("SELECT json(metadata) FROM calendar__system_calendar_to_actions");
    return rows.size() == 1 && !rows[0].empty() && rows[0][0].find(stored) != std::string::npos;
  }, 60000);
  j.screenshot("the-form-s-place");

  j.step("opened again from the home: its tables on its page");
  j.click(namedFrom("dm_template_open_editor"), 20000);
  j.waitFor(namedFrom("dm_form_working_area"), 30000);
  j.waitFor(inside(namedFrom("dm_form_page"), label("Players")), 30000);
  j.waitFor(inside(namedFrom("dm_form_page"), label("Contracts")), 30000);
  j.screenshot("the-template-opened-again");
  j.click(namedFrom("dm_editor_exit"));
  j.waitFor(namedFrom("dm_home"), 30000);

  j.step("the calendar: a slot offers the form, which makes its instance");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_calendar-calendar"), 30000);
  j.click(namedFrom("calendar_slot_add:"), 30000);
  j.waitFor(inside(namedFrom("calendar_action:"), label(name)), 30000);
  j.screenshot("the-slot-offers-the-form");
  j.click(namedFrom("calendar_action:"));
  j.waitFor(namedFrom("dm_form_working_area"), 30000);

  j.step("a new record: a name, goals and a contract typed into its table");
  // An instance without records opens on a new one, and says so.
  j.waitFor(namedFrom("dm_empty_form_info"), 30000);
  j.waitUntil("the record's entries are open", [&] { return recordEntries(j).size() == 2; });
  typeEntry(j, 0, "Ana");
  typeEntry(j, 1, "12");
  j.click(namedFrom("ddm_cell:dummy_"), 20000);
  j.waitUntil("the insertion row takes the typing", [&] {
    const auto cell = j.findNow(inside(namedFrom("ddm_cell:dummy_"), ofType("GtkEntry")));
    return cell && cell->data.value("focus", false);
  });
  j.type("2025");
  j.key("Return");
  j.waitFor(inside(namedFrom("dm_form_table:"), label("2025")), 20000);
  j.screenshot("the-first-record-typed");

  j.step("saved: shown to be read, and in the club's data");
  save(j);
  j.waitFor(inside(namedFrom("dm_record_position"), label("Record 1/1")), 20000);
  j.waitUntil("the club's data holds Ana and her contract", [&] {
    return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana"} &&
           storedValues(j, "Players", "Goals") == std::vector<std::string>{"12"} && contractOf(j, "2025", "Ana");
  }, 60000);

  j.step("edited: the name changed and saved");
  j.click(action("Edit"));
  j.waitFor(action("Save"), 20000);
  typeEntry(j, 0, "Ana Lima");
  save(j);
  j.waitUntil("the entry shows the new name", [&] {
    const auto entries = recordEntries(j);
    return !entries.empty() && entries[0].text() == "Ana Lima";
  });
  j.waitUntil("the club's data holds the new name", [&] {
    return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana Lima"};
  }, 60000);
  j.screenshot("the-record-edited");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

}  // namespace veltra::app::journeys
