// A stored form document as a user works it, in the assembled application: made on the documents' home over a table
// of the club's own with a relation, opened again there, and filled record by record in its instance, made from the
// calendar, where the form was placed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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


// A form made on the documents' home over a table of the club's own and the tables related to it.
struct FormOver {
  std::string name;
  std::string source;
  std::string root;
  // Each related table with a column of it, the fields chosen on its own page.
  std::vector<std::pair<std::string, std::string>> related;
};

// The form made, its fields chosen, placed in a colour of the calendar and opened again from the home with every
// table on its page.
void formPlacedInTheCalendar(Journey& j, const FormOver& form) {
  startTemplate(j, form.name);
  j.step("a form over " + form.root + ": its data source");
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
  j.type(form.source);
  // The sheet slides in: the table is ticked once it stands still.
  const Find root = inside(namedFrom("dm_datasource_panel"), label(form.root));
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    if (j.findNow(namedFrom("dm_datasource_dialog_related:"))) break;
    // A table without relations shows none: its own box tells.
    if (form.related.empty() && j.waitFor(namedFrom("dm_datasource_dialog_table:")).active().value_or(false)) break;
    j.click(root);
  }
  j.screenshot("the-data-source-sheet");
  j.waitFor(namedFrom("dm_datasource_dialog_save"), 20000, true);
  j.click(namedFrom("dm_datasource_dialog_save"));
  j.waitGone(namedFrom("dm_datasource_panel"), 20000);
  j.waitFor(namedFrom("dm_datasource_row:"), 20000);

  j.step("its fields: every table's columns");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_dataview_dialog"), 30000);
  j.waitFor(namedFrom("dm_dataview_column:"), 20000);
  // The root table's fields come chosen; a related table's are chosen on its own page.
  for (const auto& [table, column] : form.related) {
    j.click(inside(namedFrom("dm_dataview_dialog"), label(table)), 20000);
    j.waitFor(namedShowing("dm_dataview_column:", column), 20000);
    j.click(namedFrom("dm_dataview_select_all"));
    j.waitUntil(column + " is ticked", [&] {
      const auto box = j.findNow(namedShowing("dm_dataview_column:", column));
      return box && box->active().value_or(false);
    });
  }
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
  j.waitFor(inside(namedFrom("dm_form_page"), label(form.root)), 30000);
  for (const auto& related : form.related) j.waitFor(inside(namedFrom("dm_form_page"), label(related.first)), 30000);
  j.screenshot("the-template-opened-again");
  j.click(namedFrom("dm_editor_exit"));
  j.waitFor(namedFrom("dm_home"), 30000);
}

// The calendar's slot offers the form placed there; its action makes the form's instance, opened.
void instanceFromTheSlot(Journey& j, const std::string& name) {
  j.step("the calendar: a slot offers the form, which makes its instance");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_calendar-calendar"), 30000);
  j.click(namedFrom("calendar_slot_add:"), 30000);
  j.waitFor(inside(namedFrom("calendar_action:"), label(name)), 30000);
  j.screenshot("the-slot-offers-the-form");
  j.click(namedFrom("calendar_action:"));
  j.waitFor(namedFrom("dm_form_working_area"), 30000);
}


// A column made in the designer after a table's first one (text): its Type counted from an end of the list, or a
// relation to another table, which knows it by `otherSide`.
struct DesignedColumn {
  std::string name;
  const char* from = "Home";
  const char* step = "Down";
  int steps = 0;
  std::string relatedTo = {};
  std::string otherSide = {};
  // A reference column: the kind of artifact it links to, chosen in the dialog that the Type opens.
  std::string referenceType = {};
};

// The designer's table `number` made and named, its first column named `first` and the others after it.
void designTable(Journey& j, int number, const std::string& name, const std::string& first,
                 const std::vector<DesignedColumn>& columns) {
  j.step("the designer: " + name);
  if (number == 1) {
    j.click(label("Database"));
    j.waitFor(namedFrom("ddm_create_table_button"), 30000, true);
  } else {
    j.click(namedFrom("ddm_table_back"));
  }
  j.click(namedFrom("ddm_create_table_button"), 30000);
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table " + std::to_string(number))), 30000);
  renameOpenTable(j, name);
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, first);
  std::size_t plain = 1, relations = 0;
  const auto storedRelations = [&] {
    return j.standInRows("SELECT id FROM dynamic_database__dynamic_relations").size();
  };
  const std::size_t relationsBefore = storedRelations();
  int row = 1;
  for (const auto& column : columns) {
    if (column.relatedTo.empty()) {
      pickDraftType(j, row, column.from, column.step, column.steps);
      if (!column.referenceType.empty()) {
        // The kind is chosen in the dialog's drop-down menu.
        j.click(namedFrom("ddm_reference_choice"), 20000);
        j.waitFor(namedFrom("ddm_reference_type:" + column.referenceType), 20000, true);
        j.click(namedFrom("ddm_reference_type:" + column.referenceType));
        j.click(namedFrom("ddm_reference_confirm"), 20000);
        j.waitGone(namedFrom("ddm_reference_confirm"));
      }
      nameRow(j, row, column.name);
      ++plain;
    } else {
      // The relation is the entry before the list's last, "Reference".
      pickDraftType(j, row, "End", "Up", 1);
      j.click(namedFrom("relationTargetSelect"), 30000);
      j.waitFor(namedFrom("gtk-combobox-popup-menu"));
      j.click(inside(namedFrom("gtk-combobox-popup-menu"), label(column.relatedTo)));
      j.waitGone(namedFrom("gtk-combobox-popup-menu"));
      // Many of this table to one of the other: "one <other> can have many <this>".
      j.click(namedFrom("ddm_relation_source_type"), 20000);
      j.waitFor(namedFrom("gtk-combobox-popup-menu"));
      j.key("Home");
      j.key("Down");
      j.key("Return");
      j.waitGone(namedFrom("gtk-combobox-popup-menu"));
      j.clickToType(namedFrom("ddm_relation_name"));
      j.key("a", {"Control_L"});
      j.type(column.otherSide);
      j.click(namedFrom("ddm_relation_confirm"), 20000);
      j.waitGone(namedFrom("ddm_relation_confirm"));
      nameRow(j, row, column.name);
      ++relations;
    }
    ++row;
    if (&column != &columns.back()) j.waitFor(namedFrom("ddm_column_type:", row), 30000);
  }
  j.waitUntil("the club's data holds " + name + "'s columns and relations", [&] {
    return storedColumns(j, name) >= plain && storedRelations() == relationsBefore + relations;
  }, 60000);
}

// An id of the club's data, a decimal number, as the window's widgets write it: in Crockford's base 32, 13 digits.
std::string idText(const std::string& decimal) {
  std::uint64_t number = std::stoull(decimal);
  static constexpr char kDigits[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string text(13, '0');
  for (int i = 12; i >= 0; --i, number >>= 5) text[static_cast<std::size_t>(i)] = kDigits[number & 31u];
  return text;
}

// The id of a user table's column, by their names, as the widgets write it.
std::string columnIdOf(Journey& j, const std::string& table, const std::string& column) {
  const auto ids = j.standInRows(
      "SELECT c.id FROM dynamic_column_properties c JOIN dynamic_database__dynamic_tables t ON t.id = c.table_id "
      "WHERE t.name = '" + table + "' AND c.name = '" + column + "'");
  if (ids.size() != 1 || ids[0].empty()) j.fail("the club's data has no one column " + table + "." + column);
  return idText(ids[0][0]);
}

// The form page's section of a user table (the first way the form reaches it).
Find sectionOf(Journey& j, const std::string& table) {
  const auto ids = j.standInRows("SELECT id FROM dynamic_database__dynamic_tables WHERE name = '" + table + "'");
  if (ids.size() != 1 || ids[0].empty()) j.fail("the club's data has no one table " + table);
  const std::string end = "&" + idText(ids[0][0]);
  std::string name;
  j.waitUntil("the form shows " + table, [&] {
    for (const auto& section : j.findAll(namedFrom("dm_dataview_table:"))) {
      name = section.data.value("name", "");
      if (name.ends_with(end)) return true;
    }
    return false;
  });
  return namedFrom(name);
}

// The texts a section shows, top to bottom and left to right as the probe lists them: its labels' and the texts its
// cells paint themselves.
std::vector<std::string> textsIn(Journey& j, const Find& section) {
  std::vector<std::string> texts;
  for (const auto& shown : j.findAll(inside(section, Find{}))) {
    if (!shown.text().empty()) texts.push_back(shown.text());
  }
  return texts;
}

// The cells a form's tables show in the column `columnId`, in the order of their rows; the insertion row's left out.
std::vector<Seen> columnCells(Journey& j, const std::string& columnId) {
  std::vector<Seen> cells;
  for (const auto& cell : j.findAll(namedFrom("ddm_cell:"))) {
    const std::string name = cell.data.value("name", "");
    if (name.rfind("ddm_cell:dummy_", 0) == 0 || !name.ends_with("_" + columnId)) continue;
    cells.push_back(cell);
  }
  return cells;
}

// Types into a table cell, the insertion row's or a row's, and leaves it with Return.
void typeCell(Journey& j, const Find& cell, const std::string& text) {
  j.click(cell, 20000);
  j.waitUntil("the cell takes the typing", [&] {
    const auto entry = j.findNow(inside(cell, ofType("GtkEntry")));
    return entry && entry->data.value("focus", false);
  });
  j.key("a", {"Control_L"});
  j.type(text);
  j.key("Return");
}

}  // namespace

// Players with their Contracts made in the designer; a form over them made on the documents' home, placed in a
// colour of the calendar and opened again from the home with both tables on its page. Its instance, made from a slot
// of the calendar, takes a record with a contract typed into its table and an edit; a second record is refused
// another player's contract through the associate dialog and takes its own; a copy and its deletion; no GPS import
// offered by a form that cannot take a session file; and a record half written left: each answer of the question
// tried. Every result is read on the screen and in the club's data.
TEST(FormDocumentJourney, AFormDocumentOverATableWithARelationWorkedRecordByRecord) {
  const std::string name = "Squad sheet";
  Journey j("a-form-document-worked-record-by-record");
  j.start();
  j.signIn();
  makePlayersWithContracts(j);

  const FormOver form{name, "Squad data", "Players", {{"Contracts", "Term"}}};
  formPlacedInTheCalendar(j, form);
  instanceFromTheSlot(j, name);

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

  j.step("edited: the name typed over, and Exit clicked while it is still in its entry: the question first");
  j.click(action("Edit"));
  j.waitFor(action("Save"), 20000);
  j.clickToType(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:", 0)));
  j.key("a", {"Control_L"});
  j.type("Ana Lima");
  j.click(namedFrom("dm_editor_exit"));
  j.waitFor(namedFrom("dm_leave_record_dismiss"), 20000);
  j.waitFor(label("Are you sure you want to leave?"));
  j.screenshot("the-leave-question-while-typing");
  j.click(namedFrom("dm_leave_record_dismiss"));
  j.waitGone(namedFrom("dm_leave_record_dismiss"), 20000);
  j.waitUntil("the entry keeps what was typed", [&] {
    const auto entries = recordEntries(j);
    return !entries.empty() && entries[0].text() == "Ana Lima";
  });

  j.step("the new name saved");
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

  j.step("a new record half written: a form without the players' training loads and GPS data offers no GPS import");
  j.click(action("Create"));
  j.waitFor(action("Save"), 20000);
  typeEntry(j, 0, "Cris");
  j.waitFor(action("Save"), 20000, true);
  EXPECT_FALSE(j.findNow(action("Import GPS"))) << "a form that cannot take a session file offers its import";
  j.screenshot("no-gps-import-offered");
  j.waitFor(action("Save"));
  EXPECT_EQ(recordEntries(j).at(0).text(), "Cris");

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

// What `what` finds in one window of several, in the order of its tree.
std::vector<Seen> inWindow(Journey& j, const Find& what, int window) {
  std::vector<Seen> out;
  for (auto& seen : j.findAll(what))
    if (seen.window == window) out.push_back(seen);
  return out;
}

// A record saved in the main window, its instance popped out into a window of its own from the window menu. There
// the record is edited: the name typed over and Save clicked once, while the cursor is still in the name. The first
// click saves: the popped-out window shows the record to be read with the new name, the club's data holds it, and the
// main window's record follows. Then the contract's term is typed over in its table cell and Save clicked once, the
// cursor still in the cell: that click keeps the new term too, and the main window's table shows it.
TEST(FormDocumentJourney, ARecordEditedInThePoppedOutWindowIsKeptAtTheFirstSave) {
  const std::string name = "Squad sheet";
  Journey j("a-record-edited-in-the-popped-out-window");
  j.start();
  j.signIn();
  makePlayersWithContracts(j);
  formPlacedInTheCalendar(j, FormOver{name, "Squad data", "Players", {{"Contracts", "Term"}}});
  instanceFromTheSlot(j, name);

  j.step("a record saved in the main window");
  j.waitFor(namedFrom("dm_empty_form_info"), 30000);
  j.waitUntil("the record's entries are open", [&] { return recordEntries(j).size() == 2; });
  typeEntry(j, 0, "Ana");
  typeEntry(j, 1, "12");
  typeCell(j, namedFrom("ddm_cell:dummy_"), "2025");
  j.waitFor(inside(namedFrom("dm_form_table:"), label("2025")), 20000);
  save(j);
  waitStored(j, "Ana with her contract", [&] {
    return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana"} && contractOf(j, "2025", "Ana");
  });

  j.step("the instance popped out into a window of its own");
  const int main = j.waitFor(action("Edit")).window;
  j.click(namedFrom("in_window_menu_window"), 20000);
  j.click(namedFrom("in_window_menu_open_in_new_window"), 20000);
  int popped = -1;
  j.waitUntil("a second window shows the record to be read", [&] {
    for (const auto& edit : j.findAll(action("Edit")))
      if (edit.window != main) popped = edit.window;
    return popped >= 0;
  }, 60000);
  auto poppedEntries = [&] { return inWindow(j, inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:")), popped); };
  j.waitUntil("the popped-out window shows Ana and her contract", [&] {
    const auto entries = poppedEntries();
    return entries.size() == 2 && entries[0].text() == "Ana" &&
           !inWindow(j, inside(namedFrom("dm_form_table:"), label("2025")), popped).empty();
  }, 30000);
  j.screenshot("the-popped-out-window");

  j.step("edited there: the name typed over and Save clicked once, the cursor still in the name");
  j.clickAt(inWindow(j, action("Edit"), popped).at(0));
  j.waitUntil("the popped-out window offers Save", [&] { return !inWindow(j, action("Save"), popped).empty(); });
  j.clickAt(poppedEntries().at(0));
  j.key("a", {"Control_L"});
  j.type("Ana Lima");
  j.waitUntil("the popped-out name holds the typing", [&] {
    const auto entries = poppedEntries();
    return !entries.empty() && entries[0].text() == "Ana Lima";
  });
  j.waitUntil("Save is offered for the typed name", [&] {
    const auto saves = inWindow(j, action("Save"), popped);
    return !saves.empty() && saves[0].sensitive();
  });
  j.clickAt(inWindow(j, action("Save"), popped).at(0));
  j.waitUntil("one click saved: the popped-out record is shown to be read", [&] {
    return !inWindow(j, action("Edit"), popped).empty();
  }, 20000);
  waitStored(j, "the new name", [&] {
    return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana Lima"};
  });
  j.waitUntil("the popped-out window shows the saved name", [&] {
    const auto entries = poppedEntries();
    return !entries.empty() && entries[0].text() == "Ana Lima";
  }, 20000);
  j.waitUntil("the main window's record follows", [&] {
    for (const auto& entry : j.findAll(inside(namedFrom("dm_data_row:"), namedFrom("dm_entry:"))))
      if (entry.window == main) return entry.text() == "Ana Lima";
    return false;
  }, 30000);
  j.screenshot("the-first-save-kept");

  j.step("the contract's term typed over in its cell and Save clicked once, the cursor still in the cell");
  j.clickAt(inWindow(j, action("Edit"), popped).at(0));
  j.waitUntil("the popped-out window offers Save", [&] { return !inWindow(j, action("Save"), popped).empty(); });
  // The contract's own row, not the row that makes a new one.
  auto termCell = [&]() -> std::optional<Seen> {
    for (const auto& cell : inWindow(j, namedFrom("ddm_cell:"), popped))
      if (cell.data.value("name", "").rfind("ddm_cell:dummy_", 0) != 0) return cell;
    return std::nullopt;
  };
  j.waitUntil("the contract's cell takes input", [&] { return termCell().has_value(); }, 20000);
  j.clickAt(*termCell());
  auto cellEditor = [&]() -> std::optional<Seen> {
    for (const auto& entry : inWindow(j, inside(namedFrom("ddm_cell:"), ofType("GtkEntry")), popped))
      if (entry.data.value("focus", false)) return entry;
    return std::nullopt;
  };
  j.waitUntil("the cell takes the typing", [&] { return cellEditor().has_value(); });
  j.key("a", {"Control_L"});
  j.type("2026");
  j.waitUntil("the cell holds the typing and the cursor", [&] {
    const auto editor = cellEditor();
    return editor && editor->text() == "2026";
  });
  j.waitUntil("Save is offered for the typed cell", [&] {
    const auto saves = inWindow(j, action("Save"), popped);
    return !saves.empty() && saves[0].sensitive();
  });
  j.screenshot("the-cell-typed-before-save");
  j.clickAt(inWindow(j, action("Save"), popped).at(0));
  j.waitUntil("one click saved: the popped-out record is shown to be read", [&] {
    return !inWindow(j, action("Edit"), popped).empty();
  }, 20000);
  waitStored(j, "the new term of Ana's contract", [&] { return contractOf(j, "2026", "Ana Lima"); });
  if (contractOf(j, "2025", "Ana Lima")) j.fail("the old term is still stored beside the new one");
  j.waitUntil("the popped-out table shows the saved term", [&] {
    return !inWindow(j, inside(namedFrom("dm_form_table:"), label("2026")), popped).empty();
  }, 20000);
  j.waitUntil("the main window's table follows", [&] {
    return !inWindow(j, inside(namedFrom("dm_form_table:"), label("2026")), main).empty() &&
           inWindow(j, inside(namedFrom("dm_form_table:"), label("2025")), main).empty();
  }, 30000);
  j.screenshot("the-cell-s-first-save-kept");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// The owner's instance with a saved record, shared from its header with a member who may only view it. The member
// finds it in his dossier and opens it from its menu: the record is shown, and the header offers him no Edit,
// Delete, Duplicate or Create, nor a Save.
TEST(FormDocumentJourney, AViewOnlyMemberIsOfferedNoEdit) {
  const std::string name = "Squad sheet";
  Journey j("a-view-only-member-offered-no-edit");
  j.start();
  j.signIn();
  makePlayersWithContracts(j);
  formPlacedInTheCalendar(j, FormOver{name, "Squad data", "Players", {{"Contracts", "Term"}}});
  instanceFromTheSlot(j, name);

  j.step("the owner's record, saved: he is offered its changes");
  j.waitFor(namedFrom("dm_empty_form_info"), 30000);
  j.waitUntil("the record's entries are open", [&] { return recordEntries(j).size() == 2; });
  typeEntry(j, 0, "Ana");
  typeEntry(j, 1, "12");
  save(j);
  waitStored(j, "Ana", [&] { return storedValues(j, "Players", "Name") == std::vector<std::string>{"Ana"}; });
  for (const char* offered : {"Edit", "Delete", "Duplicate", "Create"}) j.waitFor(action(offered), 20000);
  const std::string instance = j.waitFor(namedFrom("dm_editor_name")).text();
  if (instance.empty()) j.fail("the instance shows no name");

  j.step("shared from its header with the member, to view");
  j.click(namedFrom("dm_editor_share"), 20000);
  j.waitUntil("the table lists the owner", [&] { return permissionsRow(j, "", "Dev User").has_value(); }, 30000);
  const Seen table = j.waitFor(namedFrom("permissions_table"));
  const std::size_t view = table.column("View"), edit = table.column("Edit");
  addPermissionReceiver(j, "Sam Reed\nsam@veltra.test");
  waitForViewAlone(j, "Sam Reed", view, edit);
  j.click(namedFrom("permissions_save"));
  j.waitUntil("the stand-in holds the member's view and nothing more", [&] {
    const auto rows = storedPermissionsOf(j, "sam@veltra.test");
    return rows.size() == 1 && rows[0][0].find("VIEW") != std::string::npos &&
           rows[0][0].find("EDIT") == std::string::npos;
  }, 60000);
  j.click(namedFrom("permissions_back"));
  j.waitFor(namedFrom("dm_form_working_area"), 30000);
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitGone(namedFrom("dm_form_working_area"), 30000);
  j.signOut();

  j.step("the member finds the instance in his dossier and opens it from its menu");
  j.signIn("sam@veltra.test");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_dossier-dossier"), 30000);
  j.waitFor(namedFrom("dossier_list"), 30000);
  const Find shared = inside(namedFrom("dossier_artifact:"), label(instance));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (int group = 0; !j.findNow(shared) && group < 6; ++group) {
    // Its group may be folded: each is unfolded in turn until the instance shows.
    const auto groups = j.findAll(namedFrom("dossier_unorganized_row"));
    if (group >= static_cast<int>(groups.size())) break;
    j.clickAt(groups[static_cast<std::size_t>(group)]);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  j.waitFor(shared, 30000);
  // The artifact's row whose name it shows carries its coordinate in its own name.
  std::string id;
  const auto artifacts = j.findAll(namedFrom("dossier_artifact:"));
  for (std::size_t i = 0; i < artifacts.size() && id.empty(); ++i)
    if (j.findNow(inside(namedFrom("dossier_artifact:", static_cast<int>(i)), label(instance))))
      id = artifacts[i].data.value("name", "").substr(std::string("dossier_artifact:").size());
  if (id.empty()) j.fail("no artifact row of the dossier shows " + instance);
  j.click(namedFrom("dossier_artifact_menu:" + id), 20000);
  j.click(namedFrom("dossier_artifact_menu_open"), 20000);
  j.waitFor(namedFrom("dm_form_working_area"), 30000);
  j.waitFor(namedShowing("dm_record_position", "Record 1/1"), 30000);
  j.waitUntil("the member is shown the owner's record", [&] {
    const auto entries = recordEntries(j);
    return entries.size() == 2 && entries[0].text() == "Ana";
  }, 30000);

  j.step("the header offers him no change of the records");
  // The header asks whether he may change the form before it offers anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  for (const char* refused : {"Edit", "Delete", "Duplicate", "Create", "Save"})
    if (j.findNow(action(refused))) j.fail(std::string("the member is offered ") + refused);
  if (j.waitFor(namedFrom("dm_editor_share")).sensitive()) j.fail("the member may open the instance's permissions");
  j.screenshot("the-member-offered-no-edit");
  EXPECT_EQ(storedValues(j, "Players", "Name"), std::vector<std::string>{"Ana"});
  // Back from the instance's permissions, the owner's page showed the instance again and made nothing more.
  EXPECT_EQ(j.standInRows("SELECT id FROM calendar__calendar_events").size(), 1u);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// A team's form over the tables a GPS session file goes into, made in the designer as the import expects them: the
// team (the form's root), its players with their numbers, their training loads by date and the GPS figures of each
// load. A record of the team takes two players typed into its table, then a session file through "Import GPS" and
// the file chooser: the numbered player's whole session becomes a training load of its date and a row of figures,
// shown in the form's tables and stored with the record.
TEST(FormDocumentJourney, AGpsSessionFileImportedIntoATeamRecord) {
  const std::string name = "Team sessions";
  Journey j("a-gps-session-file-imported-into-a-record");
  j.start();
  j.signIn();
  designTable(j, 1, "Equipa", "Nome", {});
  // The players' numbers, the column the import reads them from.
  designTable(j, 2, "Jogadores", "Nome", {{"Nº", "Home", "Down", 1}, {"equipa", "", "", 0, "Equipa", "jogadores"}});
  // A date, the entry before the dates' own with times, which come before the relation and the reference.
  designTable(j, 3, "Carga de Treino", "Sessao",
              {{"Data", "End", "Up", 3}, {"jogador", "", "", 0, "Jogadores", "cargas"},
               {"equipa", "", "", 0, "Equipa", "cargas"}});
  // The duration's column written without its accent.
  designTable(j, 4, "Dados GPS", "Notas",
              {{"Sprints", "Home", "Down", 1}, {"Duracao", "Home", "Down", 1},
               {"carga", "", "", 0, "Carga de Treino", "dados"}});
  j.click(namedFrom("ddm_table_back"));

  const FormOver form{name, "Team data", "Equipa",
                      {{"Jogadores", "Nº"}, {"Carga de Treino", "Data"}, {"Dados GPS", "Sprints"}}};
  formPlacedInTheCalendar(j, form);
  instanceFromTheSlot(j, name);

  j.step("a team's record with two players typed into its table");
  j.waitUntil("the record's entries are open", [&] { return !recordEntries(j).empty(); });
  typeEntry(j, 0, "Sub-19");
  const std::string playerName = columnIdOf(j, "Jogadores", "Nome"), playerNumber = columnIdOf(j, "Jogadores", "Nº");
  const Find newPlayer = namedFrom("ddm_cell:dummy_" + playerName + "_");
  // Bea carries the number the file names, Rui one whose sessions hold no whole one.
  const std::vector<std::pair<std::string, std::string>> squad{{"Bea", "7"}, {"Rui", "9"}};
  for (std::size_t i = 0; i < squad.size(); ++i) {
    typeCell(j, newPlayer, squad[i].first);
    j.waitUntil("the player's row is made", [&] { return columnCells(j, playerNumber).size() == i + 1; });
    const std::string numberCell = columnCells(j, playerNumber)[i].data.value("name", "");
    typeCell(j, namedFrom(numberCell), squad[i].second);
    j.waitFor(inside(namedFrom(numberCell), label(squad[i].second)), 20000);
  }
  j.screenshot("the-team-record");
  save(j);
  waitStored(j, "the two players of the team", [&] {
    return storedValues(j, "Jogadores", "Nome") == std::vector<std::string>{"Bea", "Rui"} &&
           storedValues(j, "Jogadores", "Nº") == std::vector<std::string>{"7", "9"};
  });

  j.step("edited, the record takes a session file through Import GPS and the file chooser");
  // Bea's whole session of day 46000 and a split of it; Rui's sessions without a whole one, which are skipped.
  constexpr int kSessionDay = 46000;
  const std::string session = j.home() + "/session.json";
  {
    nlohmann::json sessions = nlohmann::json::array();
    sessions.push_back({{"Date", kSessionDay}, {"Player Name", "Bea 7"}, {"Session Title", "Training"},
                        {"Split Name", "all"}, {"Sprints", 9}, {"Duration", 3600.9}});
    sessions.push_back({{"Date", kSessionDay}, {"Player Name", "Bea 7"}, {"Session Title", "Training"},
                        {"Split Name", "First half"}, {"Sprints", 4}, {"Duration", 1800}});
    sessions.push_back({{"Date", kSessionDay}, {"Player Name", "Rui 9"}, {"Session Title", "Training"},
                        {"Split Name", "All"}, {"Sprints", 30}, {"Duration", 3000}});
    std::ofstream(session) << sessions.dump(2);
  }
  j.click(action("Edit"));
  j.waitFor(action("Import GPS"), 20000, true);
  j.click(action("Import GPS"));
  const Find chooser = ofType("GtkFileChooserDialog");
  j.waitFor(chooser, 30000);
  j.typeLocation(chooser, session);
  j.screenshot("the-session-file-chosen");
  j.click(inside(chooser, label("_Open")));
  j.waitGone(chooser, 20000);

  j.step("the import saves the record: a training load of the day and its figures");
  j.waitFor(action("Edit"), 30000);
  waitStored(j, "one training load and one row of figures", [&] {
    return storedValues(j, "Dados GPS", "Sprints") == std::vector<std::string>{"9"} &&
           storedValues(j, "Dados GPS", "Duracao") == std::vector<std::string>{"3600"} &&
           storedValues(j, "Carga de Treino", "Data").size() == 1;
  });
  // The day as the club's data keeps it (midnight, in microseconds) and as the form writes it.
  using namespace std::chrono;
  const year_month_day date{sys_days{year{1899} / December / 30} + days{kSessionDay}};
  const auto sinceEpoch = duration_cast<microseconds>(sys_days{date}.time_since_epoch()).count();
  EXPECT_EQ(storedValues(j, "Carga de Treino", "Data"), std::vector<std::string>{std::to_string(sinceEpoch)});
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  const unsigned dayOfMonth = static_cast<unsigned>(date.day());
  const std::string shownDate = std::string(dayOfMonth < 10 ? "0" : "") + std::to_string(dayOfMonth) + " " +
                                kMonths[static_cast<unsigned>(date.month()) - 1] + " " +
                                std::to_string(static_cast<int>(date.year()));

  // Bea's training loads are shown once her row is chosen, the load's figures once the load is.
  const Find players = sectionOf(j, "Jogadores"), loads = sectionOf(j, "Carga de Treino"),
             figures = sectionOf(j, "Dados GPS");
  j.click(inside(players, label("Bea")));
  // The loads lie below the window's edge: the page is wheeled down to them, beside its sheet, as a user brings
  // them into sight.
  {
    const Seen page = j.waitFor(namedFrom("dm_form_scroll"));
    j.wheel(page, 6, page.width() - 20, page.height() / 2);
  }
  j.click(inside(loads, label(shownDate)), 20000);
  j.waitUntil("the load's figures are shown", [&] {
    const auto texts = textsIn(j, figures);
    return std::find(texts.begin(), texts.end(), "9") != texts.end() &&
           std::find(texts.begin(), texts.end(), "3600") != texts.end();
  }, 20000);
  // The page scrolled down to the figures, to be seen: the wheel beside the tables, which scroll sideways.
  {
    const Seen page = j.waitFor(namedFrom("dm_form_scroll"));
    j.wheel(page, 6, page.width() - 80, page.height() / 2);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  j.screenshot("the-session-imported");

  j.step("Rui's sessions hold no whole one: he has no training load");
  j.click(inside(players, label("Rui")));
  j.waitFor(inside(loads, label("No data")), 20000);
  EXPECT_FALSE(j.findNow(inside(loads, label(shownDate))).has_value());
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// An exercise drawn in a project of the exercises and saved under a name; a form over a table whose column links to
// an exercise. A record of the form takes the exercise through its reference entry and the dialog it opens (the
// project, then a press on the exercise's picture); the entry draws it, and the club's data holds in the record a
// reference to the exercise once saved.
TEST(FormDocumentJourney, AnExerciseChosenForTheReferenceEntryOfARecord) {
  const std::string name = "Session plans";
  Journey j("an-exercise-chosen-for-a-reference-entry");
  j.start();
  j.signIn();
  j.step("an exercises project with an exercise drawn on its pitch and saved as High press");
  j.click(namedFrom("app_card_exercises_editor-exercises-editor"));
  j.waitFor(namedFrom("ex_home"), 30000);
  j.click(namedFrom("ex_create_project"));
  j.clickToType(namedFrom("ex_project_create_name"), 30000);
  j.type("Pressing drills");
  j.click(namedFrom("ex_project_create_confirm"));
  j.waitFor(inside(namedFrom("ex_project_summary"), label("Pressing drills")), 30000);
  j.click(namedFrom("ex_project_open"));
  j.click(namedFrom("ex_tool_exercise"), 30000);
  {
    const Seen pitch = j.waitFor(namedFrom("ex_field_canvas"), 30000);
    j.clickAt(pitch, pitch.width() * 3 / 10, pitch.height() * 35 / 100);
  }
  // A static exercise: the area's tools then offer its save.
  j.click(namedFrom("ex_shape_static:"), 30000);
  j.click(namedFrom("ex_exercise_save:"), 20000);
  j.clickToType(namedFrom("generic_input_field_0"), 30000);
  j.type("High press");
  j.click(namedFrom("generic_input_confirm"));
  j.waitGone(namedFrom("generic_input_field_0"));
  std::string exercise;
  j.waitUntil("the club's data holds the exercise", [&] {
    const auto rows = j.standInRows("SELECT id FROM exercises_editor__exercise_containers WHERE name = 'High press'");
    if (rows.size() != 1 || rows[0].empty()) return false;
    exercise = rows[0][0];
    return true;
  }, 60000);

  designTable(j, 1, "Sessoes", "Tema",
              {{"Plano", "End", "Up", 0, "", "", "exercises_editor__container_container"}});
  j.click(namedFrom("ddm_table_back"));
  formPlacedInTheCalendar(j, FormOver{name, "Session data", "Sessoes", {}});
  instanceFromTheSlot(j, name);

  j.step("a record: its theme typed, its plan chosen through the reference entry");
  j.waitUntil("the record's entries are open", [&] { return !recordEntries(j).empty(); });
  typeEntry(j, 0, "Pressing");
  const std::string plan = columnIdOf(j, "Sessoes", "Plano");
  // The entry draws the exercise it links to; empty, it draws none.
  const Find drawnExercise = inside(namedFrom("dm_entry_reference:" + plan), namedFrom("ex_static_exercise"));
  EXPECT_FALSE(j.findNow(drawnExercise).has_value());
  j.click(namedFrom("dm_entry_reference:" + plan), 20000);
  j.waitFor(namedFrom("dm_cell_reference_dialog"), 30000);
  // The exercise saved under a name is filed in a project of its own, named after it.
  j.click(inside(namedFrom("dm_cell_reference_categories"), label("From: High press")), 30000);
  // A press on its picture, as a hand chooses it.
  j.click(inside(namedFrom("dm_cell_reference_items"), namedFrom("ex_static_exercise")), 30000);
  j.screenshot("the-exercise-chosen");
  j.waitFor(namedFrom("dm_cell_reference_add"), 20000, true);
  j.click(namedFrom("dm_cell_reference_add"));
  j.waitGone(namedFrom("dm_cell_reference_dialog"), 20000);
  j.waitFor(drawnExercise, 20000);
  j.screenshot("the-reference-entry");

  j.step("saved: the record holds a reference to the exercise, and draws it");
  save(j);
  const auto stored = [&] {
    std::string out;
    for (const auto& row : storedRows(j, "Sessoes")) {
      out += " [";
      for (const auto& cell : row) out += cell + ",";
      out += "]";
    }
    return out;
  };
  try {
    j.waitUntil("the club's data holds the plan's link to the exercise", [&] {
      // The cell holds a reference whose destination is the exercise's coordinate.
      const auto links = j.standInRows(
          "SELECT r.id FROM references_manager__artifact_references r JOIN references_manager__artifact_coordinates c "
          "ON c.id = r.destination_artifact_coordinate_id WHERE c.module = 'exercises_editor' AND c.artifact_id = " +
          exercise);
      std::vector<std::string> ids;
      for (const auto& link : links) ids.push_back(link.empty() ? std::string() : link[0]);
      const auto plans = storedValues(j, "Sessoes", "Plano");
      return storedValues(j, "Sessoes", "Tema") == std::vector<std::string>{"Pressing"} && plans.size() == 1 &&
             std::find(ids.begin(), ids.end(), plans[0]) != ids.end();
    }, 60000);
  } catch (const JourneyFailure&) {
    j.fail("the club's data never held the link to the exercise " + exercise + "; it holds" + stored());
  }
  j.waitFor(drawnExercise, 20000);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

}  // namespace veltra::app::journeys
