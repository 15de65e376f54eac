// A stored form document as a user works it, in the assembled application: made on the documents' home over a table
// of the club's own with a relation, opened again there, and filled record by record in its instance, made from the
// calendar, where the form was placed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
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

  makeContractsTable(j);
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
                                       " ORDER BY rowid"))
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

// What the club's data holds of the players and their contracts, for a failure's message.
std::string storedSquad(Journey& j) {
  std::string out = "players:";
  for (const auto& row : storedRows(j, "Players")) {
    out += " [";
    for (const auto& cell : row) out += cell + ",";
    out += "]";
  }
  out += " contracts:";
  for (const auto& row : storedRows(j, "Contracts")) {
    out += " [";
    for (const auto& cell : row) out += cell + ",";
    out += "]";
  }
  return out;
}

// Waits until the club's data holds what `holds` looks for; a failure tells what it held.
void waitStored(Journey& j, const std::string& what, const std::function<bool()>& holds) {
  try {
    j.waitUntil(what, holds, 60000);
  } catch (const JourneyFailure&) {
    j.fail("the club's data never held " + what + "; it holds " + storedSquad(j));
  }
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
// of the calendar, takes a record with a contract typed into its table and an edit; a second record is refused
// another player's contract through the associate dialog and takes its own; a copy and its deletion; a GPS session
// file the form cannot take; and a record half written left: each answer of the question tried. Every result is read
// on the screen and in the club's data.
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
  j.waitFor(namedShowing("dm_record_position", "Record 1/1"), 20000);
  waitStored(j, "Ana and her contract", [&] {
    return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana"} &&
           storedValues(j, "Players", "Goals") == std::vector<std::string>{"12"} && contractOf(j, "2025", "Ana");
  });

  j.step("edited: the name changed and saved");
  j.click(action("Edit"));
  j.waitFor(action("Save"), 20000);
  typeEntry(j, 0, "Ana Lima");
  save(j);
  j.waitUntil("the entry shows the new name", [&] {
    const auto entries = recordEntries(j);
    return !entries.empty() && entries[0].text() == "Ana Lima";
  });
  waitStored(j, "the new name", [&] {
    return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana Lima"};
  });
  j.screenshot("the-record-edited");

  j.step("a second record, Bea: the associate dialog offers Ana's contract");
  j.click(action("Create"));
  j.waitFor(action("Save"), 20000);
  j.waitUntil("the new record's entries are empty", [&] {
    const auto entries = recordEntries(j);
    return entries.size() == 2 && entries[0].text().empty();
  });
  typeEntry(j, 0, "Bea");
  j.click(namedFrom("dm_form_table_associate"), 20000);
  j.waitFor(namedFrom("dm_record_selection_table"), 30000);
  j.waitUntil("the dialog lists the contract", [&] {
    const auto table = j.findNow(namedFrom("dm_record_selection_table"));
    return table && !table->rows().empty();
  });
  j.screenshot("the-associate-dialog");
  {
    const Seen table = j.waitFor(namedFrom("dm_record_selection_table"));
    const auto rows = table.rows();
    // The first column holds the choice, the next the term (its title is drawn with a filter's icon).
    auto contract = std::find_if(rows.begin(), rows.end(), [&](const SeenRow& r) { return r.text(1) == "2025"; });
    if (contract == rows.end()) j.fail("the associate dialog does not list the contract 2025");
    j.clickCell(*contract, 0);
  }
  j.waitUntil("the contract is ticked", [&] {
    const auto table = j.findNow(namedFrom("dm_record_selection_table"));
    if (!table) return false;
    for (const auto& r : table->rows())
      if (r.text(1) == "2025") return r.active(0).value_or(false);
    return false;
  });
  j.waitFor(namedFrom("dm_record_selection_apply"), 20000, true);
  j.click(namedFrom("dm_record_selection_apply"));
  j.waitGone(namedFrom("dm_record_selection_table"), 20000);

  j.step("a contract is one player's: linking Ana's to Bea is refused and says why");
  j.waitUntil("the form says the contract is Ana's", [&] {
    for (const auto& text : j.findAll(ofType("GtkLabel")))
      if (text.text().starts_with("Row ") && text.text().find(" is already related to row ") != std::string::npos &&
          text.text().find("Ana Lima") != std::string::npos)
        return true;
    return false;
  }, 20000);
  j.screenshot("the-link-refused");
  EXPECT_FALSE(j.findNow(inside(namedFrom("dm_form_table:"), label("2025"))).has_value());

  j.step("Bea's own contract typed into the table, and saved");
  j.click(namedFrom("ddm_cell:dummy_"), 20000);
  j.waitUntil("the insertion row takes the typing", [&] {
    const auto cell = j.findNow(inside(namedFrom("ddm_cell:dummy_"), ofType("GtkEntry")));
    return cell && cell->data.value("focus", false);
  });
  j.type("2026");
  j.key("Return");
  j.waitFor(inside(namedFrom("dm_form_table:"), label("2026")), 20000);
  save(j);
  j.waitFor(namedShowing("dm_record_position", "Record 2/2"), 20000);
  waitStored(j, "Bea with her contract, Ana with hers", [&] {
    return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana Lima", "Bea"} &&
           contractOf(j, "2026", "Bea") && contractOf(j, "2025", "Ana Lima");
  });

  j.step("duplicated: a copy of Bea, the last record");
  j.click(action("Duplicate"));
  j.waitFor(namedShowing("dm_record_position", "Record 3/3"), 30000);
  waitStored(j, "the copy", [&] {
    return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana Lima", "Bea", "Bea"};
  });
  j.screenshot("the-record-duplicated");

  j.step("the copy deleted once the question is answered");
  j.click(action("Delete"));
  const Find question = ofType("GtkDialog");
  j.waitFor(inside(question, label("Are you sure you want to delete the record?")), 20000);
  j.screenshot("the-delete-question");
  j.click(inside(question, label("Confirm")));
  j.waitGone(question, 20000);
  j.waitUntil("two records are left", [&] {
    const auto position = j.findNow(namedFrom("dm_record_position"));
    return position && position->text().ends_with("/2");
  }, 30000);
  waitStored(j, "no copy", [&] {
    return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana Lima", "Bea"};
  });

  j.step("a new record half written takes a GPS session file: the form says what it lacks");
  // A session of the player numbered 7, as the trackers' export writes it.
  const std::string session = j.home() + "/session.json";
  std::ofstream(session) << R"([{"Date": 46000, "Player Name": "Bea 7", "Session Title": "Training", )"
                            R"("Split Name": "all", "Sprints": 9, "Duration": 3600}])";
  j.click(action("Create"));
  j.waitFor(action("Import GPS"), 20000);
  typeEntry(j, 0, "Cris");
  j.click(action("Import GPS"));
  const Find chooser = ofType("GtkFileChooserDialog");
  j.waitFor(chooser, 30000);
  j.typeLocation(chooser, session);
  j.click(inside(chooser, label("_Open")));
  j.waitGone(chooser, 20000);
  // The players, their training loads and GPS data are tables of their own that this form does not have.
  j.waitUntil("the form names the table it lacks", [&] {
    for (const auto& text : j.findAll(ofType("GtkLabel")))
      if (text.text().starts_with("Error importing JSON file: ") && text.text().ends_with("Jogadores")) return true;
    return false;
  }, 30000);
  j.screenshot("the-import-refused");
  j.waitFor(action("Save"));
  EXPECT_EQ(recordEntries(j).at(0).text(), "Cris") << "the refused import keeps what was typed";

  j.step("leaving with the record half written asks first: staying keeps it");
  j.click(namedFrom("dm_editor_exit"));
  j.waitFor(namedFrom("dm_leave_record_dismiss"), 20000);
  j.waitFor(label("Are you sure you want to leave?"));
  j.screenshot("the-leave-question");
  j.click(namedFrom("dm_leave_record_dismiss"));
  j.waitGone(namedFrom("dm_leave_record_dismiss"), 20000);
  j.waitFor(action("Save"));
  EXPECT_EQ(recordEntries(j).at(0).text(), "Cris");

  j.step("asked again and left: nothing of it is kept");
  j.click(namedFrom("dm_editor_exit"));
  j.click(namedFrom("dm_leave_record_confirm"), 20000);
  j.waitGone(namedFrom("dm_form_working_area"), 30000);
  j.waitFor(namedFrom("calendar_slot_add:"), 30000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(storedValues(j, "Players", "Name"), (std::vector<std::string>{"Ana Lima", "Bea"}));
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

}  // namespace veltra::app::journeys
