// One user's laptop and club PC, two windows on two data folders against one club. The PC is switched to offline
// mode and adds to a page while the laptop adds to the same page online; once the PC is online again both additions
// are on both screens and in the club's data, each element listed in its page's order. Then the PC, offline,
// deletes a box the laptop edits online: the laptop's edit was taken first, so the box stays, shown on both.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "journey.h"

namespace veltra::app::journeys {
namespace {

const std::string kKeptNotice = "Your edit was not saved: another device's change was kept.";

// The window's forced offline mode set from the rail's connectivity tile, and the dialog closed.
void switchOffline(Journey& j, bool offline) {
  j.click(namedFrom("nav_rail_offline_toggle"), 30000);
  const Seen shown = j.waitFor(namedFrom("connectivity_force_offline"), 20000);
  if (shown.active() != offline) j.click(namedFrom("connectivity_force_offline"));
  j.waitUntil("the switch shows the mode", [&] {
    auto now = j.findNow(namedFrom("connectivity_force_offline"));
    return now && now->active() == offline;
  }, 30000);
  // The synchronisation that a change of mode starts locks the window for a moment: Close is pressed after it,
  // again if a press went to the lock.
  j.waitUntil("the dialog is closed", [&] {
    if (!j.findNow(namedFrom("connectivity_force_offline"))) return true;
    j.click(namedFrom("connectivity_close"));
    const auto pressed = std::chrono::steady_clock::now();
    while (j.findNow(namedFrom("connectivity_force_offline")) &&
           std::chrono::steady_clock::now() - pressed < std::chrono::seconds(3)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }, 60000);
}

// The names of the page's elements the window shows.
std::set<std::string> shownElements(Journey& j) {
  std::set<std::string> out;
  for (const auto& e : j.findAll(namedFrom("dm_element:"))) out.insert(e.data.value("name", ""));
  return out;
}

// A text box from the toolbar, typed into; answers the element's widget name.
std::string addTextBox(Journey& j, const std::string& text) {
  const auto before = shownElements(j);
  if (!before.empty()) j.clickAt(j.waitFor(namedFrom("dm_page:0"), 20000), 40, 40);
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  std::string added;
  j.waitUntil("the new box is on the page", [&] {
    for (const auto& name : shownElements(j)) {
      if (!before.count(name)) added = name;
    }
    return !added.empty();
  }, 30000);
  typeIntoBox(j, j.waitFor(namedFrom(added)), text);
  return added;
}

// The texts of the club's data's text boxes.
std::set<std::string> storedTexts(Journey& j) {
  std::set<std::string> out;
  for (const auto& row : j.standInRows("SELECT json(config) FROM document_manager__free_doc_elements")) {
    auto config = nlohmann::json::parse(row.at(0), nullptr, false);
    if (config.is_object() && config.contains("value")) config = config["value"];
    if (!config.is_object() || !config.contains("quill_controller") || !config["quill_controller"].is_string()) continue;
    const auto ops = nlohmann::json::parse(config["quill_controller"].get<std::string>(), nullptr, false);
    if (!ops.is_array()) continue;
    std::string text;
    for (const auto& op : ops) {
      if (op.contains("insert") && op["insert"].is_string()) text += op["insert"].get<std::string>();
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    out.insert(text);
  }
  return out;
}

// Each element of the club's data that stands on a page, and whether its page's order lists it.
std::map<std::string, bool> storedPlaces(Journey& j) {
  std::map<std::string, std::set<std::string>> orders;
  for (const auto& row : j.standInRows("SELECT id, json(ordered_ids) FROM document_manager__free_containers")) {
    auto order = nlohmann::json::parse(row.at(1), nullptr, false);
    if (order.is_object() && order.contains("value")) order = order["value"];
    if (!order.is_object() || !order.contains("ids")) continue;
    for (const auto& id : order["ids"]) orders[row.at(0)].insert(id.is_string() ? id.get<std::string>() : id.dump());
  }
  std::map<std::string, bool> out;
  for (const auto& row : j.standInRows(
           "SELECT id, container_id FROM document_manager__free_doc_elements WHERE parent_element IS NULL")) {
    out[row.at(0)] = orders[row.at(1)].count(row.at(0)) > 0;
  }
  return out;
}
void expectEveryElementListed(Journey& j) {
  for (const auto& [id, listed] : storedPlaces(j)) EXPECT_TRUE(listed) << "the element " << id << " is not in its page's order";
}

// Back from the editor on the documents home, where the rail is.
void leaveEditor(Journey& j) {
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitFor(namedFrom("dm_home"), 30000);
}

// The PC opens the laptop's template from the documents home and shows its elements.
void openTemplateOnPc(Journey& pc, const std::string& name, std::size_t elements) {
  pc.click(namedFrom("nav_rail_applications"), 30000);
  pc.click(namedFrom("app_card_document_manager-setup"), 30000);
  pc.waitFor(namedFrom("dm_home"), 30000);
  pc.waitUntil("the home lists the template", [&] { return templateNames(pc) == std::vector<std::string>{name}; }, 60000);
  pc.click(namedFrom("dm_template_row:", 0));
  pc.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  pc.click(namedFrom("dm_template_open_editor"), 30000);
  pc.waitFor(namedFrom("dm_format_view"), 30000);
  pc.waitUntil("the page shows the template's elements", [&] { return shownElements(pc).size() == elements; }, 60000);
}

TEST(OfflineAdditionsJourney, ABoxAddedOfflineAndOneAddedOnlineToOnePageAreBothKept) {
  Journey laptop("a-box-added-offline-and-one-online");
  laptop.setConfiguration("/backend/connectivityCheckInterval", 2);
  laptop.start();
  laptop.signIn();
  laptop.step("the laptop: a new free template with a text box");
  createTemplateNamed(laptop, "Team sheet");
  const std::string first = addTextBox(laptop, "Line-up");
  laptop.waitUntil("the club's data holds the box", [&] { return storedTexts(laptop).count("Line-up") > 0; }, 30000);

  Journey pc("club-pc", laptop);
  pc.setConfiguration("/backend/connectivityCheckInterval", 2);
  pc.start();
  pc.signIn();
  pc.step("the club PC switched to offline mode from the rail, then the same template open");
  switchOffline(pc, true);
  pc.waitFor(label("Disconnected access"), 30000);
  openTemplateOnPc(pc, "Team sheet", 1);
  pc.waitFor(namedFrom(first), 60000);
  pc.step("the PC, offline: a box of its own on the page");
  const std::string onPc = addTextBox(pc, "Substitutes");
  pc.screenshot("the-pc-offline-with-its-box");

  laptop.step("the laptop, online: another box on the same page");
  const std::string onLaptop = addTextBox(laptop, "Set pieces");
  laptop.waitUntil("the club's data holds the laptop's box", [&] { return storedTexts(laptop).count("Set pieces") > 0; },
                   30000);
  if (storedTexts(laptop).count("Substitutes")) laptop.fail("the PC's box reached the club's data while it was offline");

  pc.step("the PC online again: its box goes out and the laptop's comes in");
  leaveEditor(pc);
  switchOffline(pc, false);
  pc.waitUntil("the club's data holds both boxes", [&] {
    const auto texts = storedTexts(pc);
    return texts.count("Substitutes") && texts.count("Set pieces") && texts.count("Line-up");
  }, 120000);
  pc.waitGone(label("Disconnected access"), 60000);
  openTemplateOnPc(pc, "Team sheet", 3);
  pc.waitFor(namedFrom(onLaptop), 30000);
  pc.waitFor(namedFrom(onPc), 30000);
  pc.screenshot("the-pc-shows-both-boxes");
  EXPECT_FALSE(pc.findNow(label(kKeptNotice))) << "two additions do not conflict";

  laptop.step("the laptop shows the PC's box beside its own");
  laptop.waitUntil("the laptop shows three boxes", [&] { return shownElements(laptop).size() == 3; }, 90000);
  laptop.waitFor(namedFrom(onPc), 30000);
  laptop.screenshot("the-laptop-shows-both-boxes");
  expectEveryElementListed(laptop);
  EXPECT_EQ(storedPlaces(laptop).size(), 3u);

  pc.step("the PC, offline again, deletes the first box while the laptop edits it online");
  leaveEditor(pc);
  switchOffline(pc, true);
  pc.waitFor(label("Disconnected access"), 30000);
  openTemplateOnPc(pc, "Team sheet", 3);
  {
    const Seen box = whereItStands(pc, pc.waitFor(namedFrom(first), 30000));
    pc.clickAt(box);
    pc.key("Delete");
  }
  pc.waitGone(namedFrom(first), 30000);
  laptop.step("the laptop edits the box the PC deleted");
  typeIntoBox(laptop, laptop.waitFor(namedFrom(first), 30000), "Line-up, changed");
  laptop.waitUntil("the club's data holds the edit", [&] { return storedTexts(laptop).count("Line-up, changed") > 0; },
                   30000);

  pc.step("the PC online again: its delete lost to the edit, and it says so");
  leaveEditor(pc);
  switchOffline(pc, false);
  pc.waitFor(label(kKeptNotice), 120000);
  pc.screenshot("the-pc-says-its-delete-was-not-kept");
  pc.waitGone(label("Disconnected access"), 60000);
  pc.step("the PC's page shows the box again, with the laptop's text");
  pc.waitGone(namedFrom("veltra-sync-lock-dialog"), 60000);
  openTemplateOnPc(pc, "Team sheet", 3);
  pc.waitFor(namedFrom(first), 30000);
  pc.screenshot("the-pc-shows-the-edited-box");
  laptop.step("the laptop still shows the box, and the club's data lists it");
  laptop.waitFor(namedFrom(first), 30000);
  EXPECT_EQ(shownElements(laptop).size(), 3u);
  EXPECT_TRUE(storedTexts(laptop).count("Line-up, changed"));
  expectEveryElementListed(laptop);
  EXPECT_EQ(storedPlaces(laptop).size(), 3u);
  laptop.screenshot("the-laptop-shows-the-edited-box");
  pc.finish();
  laptop.finish();
}

}  // namespace

namespace {

// A folder in the divider from its menu's hierarchy sheet, the sheet closed again.
void addFolder(Journey& j, const std::string& divider, const std::string& name) {
  j.click(namedFrom("dossier_divider_menu:" + divider), 30000);
  j.click(namedFrom("dossier_divider_menu_manage_folders"));
  j.click(namedFrom("dossier_folder_hierarchy_create"), 30000);
  j.clickToType(namedFrom("dossier_folder_create_name"), 30000);
  j.type(name);
  j.key("Return");
  j.waitGone(namedFrom("dossier_folder_create_name"), 30000);
  j.waitUntil("the hierarchy shows the folder, the sheet fully in", [&] {
    const auto window = j.findNow(ofType("GtkApplicationWindow"));
    const auto close = j.findNow(namedFrom("dossier_folder_hierarchy_close"));
    return window && close && j.findNow(inside(namedFrom("dossier_folder_hierarchy_body"), label(name))) &&
           close->x() + close->width() <= window->x() + window->width();
  }, 30000);
  j.click(namedFrom("dossier_folder_hierarchy_close"), 30000);
  j.waitGone(namedFrom("dossier_folder_hierarchy_body"), 30000);
}
// The divider's folders as its opened row lists them.
bool dividerShowsFolder(Journey& j, const std::string& divider, const std::string& name) {
  if (!j.findNow(inside(namedFrom("dossier_divider:" + divider), namedFrom("dossier_folder_row:")))) {
    j.click(namedFrom("dossier_divider_row:" + divider));
  }
  return j.findNow(inside(namedFrom("dossier_divider:" + divider), label(name))).has_value();
}
std::set<std::string> storedFolders(Journey& j, const std::string& divider) {
  std::set<std::string> out;
  for (const auto& row : j.standInRows("SELECT name FROM dossier__folder WHERE divider_id = " + divider)) out.insert(row.at(0));
  return out;
}

// A row of the open table's page, added by "add column" (which keeps the page's draft row as a new column) and
// renamed.
void addDesignerRow(Journey& j, const std::string& name) {
  auto stored = [&] {
    std::set<std::string> out;
    for (const auto& row : j.findAll(namedFrom("ddm_column_name:"))) {
      if (row.data.value("name", "") != "ddm_column_name:0") out.insert(row.data.value("name", ""));
    }
    return out;
  };
  const auto before = stored();
  j.click(namedFrom("ddm_add_column"), 30000);
  std::string added;
  j.waitUntil("the page shows the new row", [&] {
    for (const auto& row : stored()) {
      if (!before.count(row)) added = row;
    }
    return !added.empty();
  }, 30000);
  const auto rows = j.findAll(namedFrom("ddm_column_name:"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].data.value("name", "") == added) nameRow(j, static_cast<int>(i), name);
  }
}
bool pageShowsRow(Journey& j, const std::string& name) {
  for (const auto& entry : j.findAll(namedFrom("ddm_column_name:"))) {
    if (entry.text() == name) return true;
  }
  return false;
}

}  // namespace

// The same with a folder of one divider of the dossier, and then with a row of one table's page in the designer.
TEST(OfflineAdditionsJourney, AFolderAndADesignerRowAddedOfflineAndOnlineAreBothKept) {
  Journey laptop("a-folder-and-a-designer-row-added-offline-and-online");
  laptop.setConfiguration("/backend/connectivityCheckInterval", 2);
  laptop.start();
  laptop.signIn();
  laptop.step("the laptop: a divider in the dossier");
  openDossier(laptop);
  const std::string season = createDivider(laptop, "Season");
  laptop.waitUntil("the club's data holds the divider", [&] {
    return laptop.standInRows("SELECT id FROM dossier__divider WHERE id = " + season).size() == 1;
  }, 60000);

  Journey pc("club-pc", laptop);
  pc.setConfiguration("/backend/connectivityCheckInterval", 2);
  pc.start();
  pc.signIn();
  pc.step("the club PC: the dossier shows the divider");
  openDossier(pc);
  pc.waitFor(inside(namedFrom("dossier_divider:" + season), label("Season")), 60000);

  pc.step("the PC offline: a folder in the divider");
  switchOffline(pc, true);
  pc.waitFor(label("Disconnected access"), 30000);
  addFolder(pc, season, "Week 1");
  laptop.step("the laptop online: another folder in the same divider");
  addFolder(laptop, season, "Week 2");
  laptop.waitUntil("the club's data holds the laptop's folder", [&] { return storedFolders(laptop, season).count("Week 2") > 0; },
                   30000);

  pc.step("the PC online again: both folders in the club's data and on both screens");
  switchOffline(pc, false);
  pc.waitUntil("the club's data holds both folders",
               [&] { return storedFolders(pc, season) == std::set<std::string>{"Week 1", "Week 2"}; }, 120000);
  pc.waitUntil("the PC's divider lists both folders",
               [&] { return dividerShowsFolder(pc, season, "Week 1") && dividerShowsFolder(pc, season, "Week 2"); }, 90000);
  pc.screenshot("the-pc-lists-both-folders");
  laptop.step("the laptop's divider lists both folders");
  laptop.waitUntil("the laptop's divider lists both folders", [&] {
    return dividerShowsFolder(laptop, season, "Week 1") && dividerShowsFolder(laptop, season, "Week 2");
  }, 90000);
  laptop.screenshot("the-laptop-lists-both-folders");
  EXPECT_FALSE(pc.findNow(label(kKeptNotice)));

  laptop.step("the laptop: a table in the designer");
  makeFirstDesignerTable(laptop, "Squad");
  laptop.waitUntil("the club's data holds the table", [&] {
    return laptop.standInRows("SELECT id FROM dynamic_database__dynamic_tables WHERE name = 'Squad'").size() == 1;
  }, 60000);
  const std::size_t rowsBefore = storedColumns(laptop, "Squad");
  pc.step("the PC: the table's page open");
  openOnlyTable(pc, "Squad");
  pc.waitFor(namedFrom("ddm_add_column"), 30000, true);

  pc.step("the PC offline: a row on the table's page");
  switchOffline(pc, true);
  pc.waitFor(label("Disconnected access"), 30000);
  pc.waitFor(tableTitleShowing("Squad"), 30000);
  addDesignerRow(pc, "Height");
  laptop.step("the laptop online: another row on the same page");
  addDesignerRow(laptop, "Weight");
  laptop.waitUntil("the club's data holds the laptop's row", [&] { return storedColumns(laptop, "Squad") == rowsBefore + 1; },
                   30000);

  pc.step("the PC online again: both rows in the club's data and on both pages");
  switchOffline(pc, false);
  pc.waitUntil("the club's data holds both rows", [&] { return storedColumns(pc, "Squad") == rowsBefore + 2; }, 120000);
  pc.waitUntil("the PC's page shows both rows", [&] { return pageShowsRow(pc, "Height") && pageShowsRow(pc, "Weight"); },
               90000);
  pc.screenshot("the-pc-shows-both-rows");
  laptop.step("the laptop's page shows both rows");
  laptop.waitUntil("the laptop's page shows both rows",
                   [&] { return pageShowsRow(laptop, "Height") && pageShowsRow(laptop, "Weight"); }, 90000);
  laptop.screenshot("the-laptop-shows-both-rows");
  EXPECT_FALSE(pc.findNow(label(kKeptNotice)));
  pc.finish();
  laptop.finish();
}

}  // namespace veltra::app::journeys
