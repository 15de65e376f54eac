// Who sees and changes a document: its owner, a member who may only view it, and the same member before he may.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

const std::string kReport = "Scouting report";

// The documents home from the applications.
void openDocumentsHome(Journey& j) {
  j.click(label("Applications"));
  j.click(namedFrom("app_card_document_manager-setup"), 30000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.waitFor(namedFrom("dm_template_create"), 30000);
}

// The home's list fills once the templates are read: where it is to stay empty, a moment for it, as a user looks.
void letTheListFill() { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }

// What the club's data holds of the report's page: its elements' configurations and places, in one text.
std::string storedReport(Journey& j) {
  std::string out;
  for (const auto& row : j.standInRows(
           "SELECT e.id, hex(e.config), hex(e.rect), d.name, d.last_modification_date FROM "
           "document_manager__free_doc_elements e JOIN document_manager__free_containers c ON c.id = e.container_id "
           "JOIN document_manager__free_documents d ON d.id = c.document_id WHERE d.name = '" + kReport +
           "' ORDER BY e.id")) {
    for (const auto& cell : row) out += cell + "|";
    out += "\n";
  }
  return out;
}

// The member's permissions on the coordinate of the template named `name`, as the club's data holds them.
std::vector<std::vector<std::string>> membersPermissionsOn(Journey& j, const std::string& name) {
  return j.standInRows(
      "SELECT json(p.permissions) FROM authentication_controller__artifact_permissions p JOIN "
      "references_manager__artifact_coordinates c ON c.id = p.artifact_coordinate_id JOIN "
      "document_manager__free_documents d ON d.id = c.artifact_id JOIN authentication_controller__users u ON "
      "u.id = p.target_id WHERE d.name = '" + name + "' AND p.target_type = 'USER' AND u.email = 'sam@veltra.test'");
}

// A new template `name`, a text box from its toolbar with `text` typed into it; answers the box.
Seen templateWithATextBox(Journey& j, const std::string& name, const std::string& text) {
  createTemplateNamed(j, name);
  j.click(namedFrom("dm_toolbar_insert_button"), 30000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen box = j.waitFor(namedFrom("dm_element:"), 30000);
  typeIntoBox(j, box, text);
  return box;
}

// From the home's row to the report's editor.
void openReport(Journey& j, const std::string& name = kReport) {
  j.waitUntil("the home lists the report", [&] { return templateNames(j) == std::vector<std::string>{name}; },
              30000);
  j.click(namedFrom("dm_template_row:", 0));
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.click(namedFrom("dm_template_open_editor"), 30000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedFrom("dm_element:"), 30000);
}

}  // namespace

// The owner makes a free template; a member who may not view it finds it nowhere. Given the view alone from the
// document's share button, the member finds it listed and opened, but only to read: no editing tools, a double tap
// opens no text, typing, undo and the delete key change nothing the club's data holds, the list's menu offers no
// delete, and the delete key on the home is refused with the home's message.
TEST(DocumentRightsJourney, ADocumentSharedForViewingOpensReadOnlyAndIsHiddenWithoutTheRight) {
  Journey j("a-document-shared-for-viewing");
  j.start();
  j.signIn();
  j.step("the owner's template: a text box typed in");
  openDocumentsHome(j);
  letTheListFill();
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type(kReport);
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.click(namedFrom("dm_toolbar_insert_button"), 30000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen element = j.waitFor(namedFrom("dm_element:"), 30000);
  // Where it stands once the page has made room for its side panel, given again while the box does not open.
  openForTyping(j, element);
  j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
  j.key("a", {"Control_L"});
  j.type("Kick-off 15:00");
  j.waitFor(inside(namedFrom("dm_text_box:"), label("Kick-off 15:00")));
  leaveBoxAbove(j, element);
  j.waitUntil("the club's data holds the typed box", [&] {
    return storedReport(j).find("4B69636B2D6F66662031353A3030") != std::string::npos;  // "Kick-off 15:00"
  }, 60000);
  j.step("the owner may share it: the header's share is offered");
  j.waitFor(namedFrom("dm_editor_share"), 20000, true);
  j.click(namedFrom("dm_editor_exit"));
  j.waitFor(namedFrom("dm_home"), 30000);
  j.signOut();

  j.signIn("sam@veltra.test");
  j.step("the member without a right: the home lists nothing");
  openDocumentsHome(j);
  letTheListFill();
  if (!templateNames(j).empty()) j.fail("the member sees a template nobody shared with him");
  if (j.findNow(label(kReport))) j.fail("the member sees the report's name");
  j.signOut();

  j.signIn();
  j.step("the owner opens the report's permissions from its header");
  openDocumentsHome(j);
  openReport(j);
  j.click(namedFrom("dm_editor_share"), 20000);
  j.waitUntil("the table lists the owner", [&] { return permissionsRow(j, "", "Dev User").has_value(); }, 30000);
  const Seen table = j.waitFor(namedFrom("permissions_table"));
  const std::size_t view = table.column("View"), edit = table.column("Edit");
  if (permissionsRow(j, "", "Sam Reed")) j.fail("the member is a receiver before he was added");
  j.step("the member among the receivers: he may view, not edit");
  // The picker names a user over his address.
  addPermissionReceiver(j, "Sam Reed\nsam@veltra.test");
  waitForViewAlone(j, "Sam Reed", view, edit);
  j.step("saved: the club's data holds the member's view and nothing more");
  j.click(namedFrom("permissions_save"));
  j.waitUntil("the stand-in holds the member's view", [&] {
    auto rows = membersPermissionsOn(j, kReport);
    return !rows.empty() && rows[0][0].find("VIEW") != std::string::npos;
  }, 60000);
  {
    const auto held = membersPermissionsOn(j, kReport).at(0).at(0);
    if (held.find("EDIT") != std::string::npos || held.find("SHARE") != std::string::npos)
      j.fail("the member holds more than the view: " + held);
  }
  j.click(namedFrom("permissions_back"));
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.signOut();

  j.signIn("sam@veltra.test");
  j.step("the member with the view: the report is listed, its menu offers no delete");
  openDocumentsHome(j);
  j.waitUntil("the home lists the report", [&] { return templateNames(j) == std::vector<std::string>{kReport}; },
              30000);
  j.click(inside(namedFrom("dm_template_row:", 0), namedFrom("dm_template_menu:")), 20000);
  j.waitFor(namedFrom("dm_template_menu_duplicate"), 20000);
  // The menu asks whether the user may change the template before it offers the delete.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (j.findNow(namedFrom("dm_template_menu_delete"))) j.fail("the menu offers the member the delete");
  j.screenshot("the-members-menu");
  j.key("Escape");
  j.waitGone(namedFrom("dm_template_menu_duplicate"));

  const std::string before = storedReport(j);
  if (before.empty()) j.fail("the club's data holds no element of the report");
  j.step("opened: the editor offers no tools and shows the typed box");
  openReport(j);
  j.waitFor(namedFrom("dm_toolbar"), 30000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (j.findNow(namedFrom("dm_toolbar_insert_button"))) j.fail("the toolbar offers the member its insertions");
  if (j.waitFor(namedFrom("dm_editor_share")).sensitive()) j.fail("the member may open the permissions");
  j.step("a double tap opens no text for typing");
  const Seen shown = whereItStands(j, j.waitFor(namedFrom("dm_element:")));
  j.doubleClickAt(shown);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  if (j.findNow(namedFrom("dm_text_box:"))) j.fail("the member's double tap opened the box for typing");
  j.step("typing, undo and the delete key change nothing stored");
  j.type("Changed");
  j.key("z", {"Control_L"});
  j.clickAt(shown);
  j.key("Delete");
  std::this_thread::sleep_for(std::chrono::seconds(4));
  j.waitFor(namedFrom("dm_element:"));
  EXPECT_EQ(storedReport(j), before) << "the member's keys changed the stored report";
  j.step("back on the home, the delete key is refused with the home's message");
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.click(namedFrom("dm_template_row:", 0));
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  // The screen offers the member nothing to change: the name is not typed into, no data source is added.
  j.waitUntil("the template's name is not offered for typing", [&] {
    const auto name = j.findNow(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
    return name && !name->sensitive();
  }, 20000);
  if (j.findNow(namedFrom("dm_datasource_add"))) j.fail("the member is offered to add a data source");
  j.key("Delete");
  j.waitFor(label("You do not have permission to change this template."), 20000);
  if (j.findNow(namedFrom("dm_template_delete_confirm"))) j.fail("the member is asked to confirm a delete he may not do");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(templateNames(j), std::vector<std::string>{kReport});
  EXPECT_EQ(storedReport(j), before);
  j.signOut();

  j.signIn();
  j.step("the owner makes an instance of the report from the calendar and shares it with the member, to view");
  openDocumentsHome(j);
  openReport(j);
  placeFirstTemplateInTheCalendar(j);
  const std::string instance = kReport + " - 0";
  instanceFromTheCalendar(j, instance);
  j.waitFor(namedFrom("dm_element:"), 30000);
  j.click(namedFrom("dm_editor_share"), 20000);
  j.waitUntil("the table lists the owner", [&] { return permissionsRow(j, "", "Dev User").has_value(); }, 30000);
  addPermissionReceiver(j, "Sam Reed\nsam@veltra.test");
  waitForViewAlone(j, "Sam Reed", view, edit);
  j.click(namedFrom("permissions_save"));
  j.waitUntil("the stand-in holds the member's view of the instance", [&] {
    const auto rows = membersPermissionsOn(j, instance);
    return rows.size() == 1 && rows[0][0].find("VIEW") != std::string::npos &&
           rows[0][0].find("EDIT") == std::string::npos;
  }, 60000);
  j.click(namedFrom("permissions_back"));
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitGone(namedFrom("dm_format_view"), 30000);
  j.signOut();

  j.signIn("sam@veltra.test");
  j.step("the member opens the shared instance by a tap on its row in his dossier: to read only");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_dossier-dossier"), 30000);
  j.waitFor(namedFrom("dossier_list"), 30000);
  tapDossierRow(j, instance);
  j.waitFor(inside(namedFrom("dm_editor_name"), label(instance)), 30000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);
  const Seen box = j.waitFor(namedFrom("dm_element:"), 30000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (j.findNow(namedFrom("dm_toolbar_insert_button"))) j.fail("the toolbar offers the member its insertions");
  if (j.waitFor(namedFrom("dm_editor_share")).sensitive()) j.fail("the member may open the instance's permissions");
  j.doubleClickAt(whereItStands(j, box));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  if (j.findNow(namedFrom("dm_text_box:"))) j.fail("the member's double tap opened the instance's box for typing");
  j.screenshot("the-shared-instance-opened-from-its-row");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// The owner and a member, each in his own window: the member has the owner's template open to read when the owner
// gives him the edit, and his open editor offers its tools at once, without reopening; when the owner takes the
// edit away, the tools go again. The member never holds the share, so the header's share stays off throughout.
TEST(DocumentRightsJourney, AnEditRightGivenAndTakenReachesTheMembersOpenDocumentAtOnce) {
  const std::string plan = "Match plan";
  Journey owner("an-edit-right-given-and-taken");
  owner.start();
  owner.signIn();
  owner.step("the owner's template with a text box, shared with the member to view");
  const Seen box = templateWithATextBox(owner, plan, "Kick-off 15:00");
  owner.click(namedFrom("dm_editor_share"), 20000);
  owner.waitUntil("the table lists the owner", [&] { return permissionsRow(owner, "", "Dev User").has_value(); },
                  30000);
  const Seen table = owner.waitFor(namedFrom("permissions_table"));
  const std::size_t view = table.column("View"), edit = table.column("Edit");
  addPermissionReceiver(owner, "Sam Reed\nsam@veltra.test");
  waitForViewAlone(owner, "Sam Reed", view, edit);
  owner.click(namedFrom("permissions_save"));
  auto holds = [&](const std::string& right) {
    auto rows = membersPermissionsOn(owner, plan);
    return rows.size() == 1 && rows[0][0].find(right) != std::string::npos;
  };
  owner.waitUntil("the stand-in holds the member's view", [&] { return holds("VIEW") && !holds("EDIT"); }, 60000);

  Journey member("member", owner);
  member.start();
  member.signIn("sam@veltra.test");
  member.step("the member opens the template: to read only");
  openDocumentsHome(member);
  openReport(member, plan);
  member.waitFor(namedFrom("dm_toolbar"), 30000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (member.findNow(namedFrom("dm_toolbar_insert_button"))) member.fail("the toolbar offers a viewer its insertions");
  if (member.waitFor(namedFrom("dm_editor_share")).sensitive()) member.fail("a viewer may open the permissions");
  member.screenshot("the-view-alone");

  owner.step("the owner gives the member the edit");
  owner.clickCell(*permissionsRow(owner, "", "Sam Reed"), edit);
  owner.waitUntil("the member's edit box is ticked",
                  [&] { return permissionsRow(owner, "", "Sam Reed")->active(edit).value_or(false); });
  owner.click(namedFrom("permissions_save"));
  owner.waitUntil("the stand-in holds the member's edit", [&] { return holds("EDIT"); }, 60000);

  member.step("the member's open template offers its tools at once");
  member.waitFor(namedFrom("dm_toolbar_insert_button"), 60000);
  if (member.waitFor(namedFrom("dm_editor_share")).sensitive()) member.fail("the edit gave the member the share");
  member.screenshot("the-edit-given");
  member.step("the member's change of the box is the club's");
  typeIntoBox(member, member.waitFor(namedFrom("dm_element:"), 30000), "Kick-off 16:00");
  member.waitUntil("the club's data holds the member's text",
                   [&] { return storedInDocument(member, plan, "Kick-off 16:00"); }, 60000);

  owner.step("the owner takes the edit away again");
  owner.clickCell(*permissionsRow(owner, "", "Sam Reed"), edit);
  owner.waitUntil("the member's edit box is cleared",
                  [&] { return !permissionsRow(owner, "", "Sam Reed")->active(edit).value_or(true); });
  owner.click(namedFrom("permissions_save"));
  owner.waitUntil("the stand-in holds the member's view alone", [&] { return holds("VIEW") && !holds("EDIT"); },
                  60000);

  member.step("the member's open template is read-only again");
  member.waitGone(namedFrom("dm_toolbar_insert_button"), 60000);
  member.waitFor(namedFrom("dm_element:"), 30000);
  member.screenshot("the-edit-taken");
  EXPECT_TRUE(member.applicationRunning());
  member.finish();
  owner.finish();
}

// A member who may edit the owner's template types into its box; before he leaves the box the owner, from his
// tablet, takes his edit away. What he was typing is not kept, and his window says so in one line; his Undo is off
// while he may only read.
TEST(DocumentRightsJourney, TypingCutShortByTheEditRightTakenIsSaidAndUndoIsOff) {
  const std::string plan = "Training plan";
  const std::string notice = "You may no longer edit this document: what you were typing was not saved.";
  Journey owner("typing-cut-short-by-the-edit-right-taken");
  owner.start();
  owner.signIn();
  owner.step("the owner's template with a text box");
  const Seen box = templateWithATextBox(owner, plan, "Warm-up 10 min");
  auto stored = [&](const std::string& text) { return storedInDocument(owner, plan, text); };
  owner.waitUntil("the club's data holds the owner's text", [&] { return stored("Warm-up 10 min"); }, 60000);

  // The owner's tablet gives and takes the member's rights: nothing on this screen changes its windows' focus.
  auto one = [&](const std::string& sql) {
    auto rows = owner.standInRows(sql);
    if (rows.size() != 1 || rows[0].empty()) owner.fail("the stand-in does not hold one row for: " + sql);
    return std::stoll(rows[0][0]);
  };
  const long long coordinate = one("SELECT c.id FROM references_manager__artifact_coordinates c JOIN "
                                   "document_manager__free_documents d ON d.id = c.artifact_id WHERE d.name = '" + plan +
                                   "'");
  const long long memberId = one("SELECT id FROM authentication_controller__users WHERE email = 'sam@veltra.test'");
  const long long ownerId = one("SELECT id FROM authentication_controller__users WHERE email = 'dev@veltra.test'");
  const long long permission = 7'600'000'000'101;
  auto grant = [&](const char* kind, nlohmann::json rights) {
    owner.sendFromAnotherDevice("device-owner-tablet",
                                {rowOperation(kind, "authentication_controller__artifact_permissions", {{"id", permission}},
                                              {{"artifact_coordinate_id", coordinate},
                                               {"target_type", "USER"},
                                               {"target_id", memberId},
                                               {"permissions", std::move(rights)},
                                               {"updated_by_user_id", ownerId}})});
  };
  auto holds = [&](const std::string& right) {
    auto rows = membersPermissionsOn(owner, plan);
    return rows.size() == 1 && rows[0][0].find(right) != std::string::npos;
  };
  grant("INSERT", nlohmann::json::array({"VIEW", "EDIT"}));
  owner.waitUntil("the stand-in holds the member's edit", [&] { return holds("EDIT"); }, 30000);

  Journey member("member", owner);
  member.start();
  member.signIn("sam@veltra.test");
  member.step("the member opens the template and changes the box: his Undo is on");
  openDocumentsHome(member);
  openReport(member, plan);
  member.waitFor(namedFrom("dm_toolbar_insert_button"), 60000);
  typeIntoBox(member, member.waitFor(namedFrom("dm_element:"), 30000), "Warm-up 15 min");
  member.waitUntil("the club's data holds the member's text", [&] { return stored("Warm-up 15 min"); },
                   60000);  // "Warm-up 15 min"
  member.waitFor(namedFrom("dm_editor_undo"), 20000, true);

  member.step("the member types into the box again and stays in it");
  openForTyping(member, member.waitFor(namedFrom("dm_element:"), 30000));
  member.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
  member.key("End", {"Control_L"});
  member.type(" and stretching");
  member.waitFor(inside(namedFrom("dm_text_box:"), label("Warm-up 15 min and stretching")), 20000);

  member.step("the owner's tablet takes the edit away while the member types");
  grant("UPDATE", nlohmann::json::array({"VIEW"}));
  owner.waitUntil("the stand-in holds the member's view alone", [&] { return holds("VIEW") && !holds("EDIT"); },
                  30000);

  member.step("the member is told his typing was not saved, and his Undo is off");
  member.waitFor(label(notice), 60000);
  member.screenshot("the-member-told-his-typing-was-not-saved");
  member.waitGone(namedFrom("dm_toolbar_insert_button"), 60000);
  member.waitGone(namedFrom("dm_text_box:"), 30000);
  if (member.waitFor(namedFrom("dm_editor_undo")).sensitive()) member.fail("a reader's Undo is on");
  member.key("z", {"Control_L"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(stored("Warm-up 15 min")) << "the reader's key undid the stored text";
  EXPECT_FALSE(stored("and stretching")) << "the refused typing reached the club's data";
  EXPECT_TRUE(member.applicationRunning());
  member.finish();
  owner.finish();
}

}  // namespace veltra::app::journeys
