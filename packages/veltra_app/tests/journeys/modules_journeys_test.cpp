// The modules other than match analysis as a user works them, in the assembled application.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {
namespace {

// On the user management's roles tab: a role named `name` made from its create button, waited for in the list.
void createRole(Journey& j, const std::string& name) {
  j.click(namedFrom("usermgmt_create"), 30000);
  j.clickToType(namedFrom("role_creation_name"));
  j.type(name);
  j.click(namedFrom("role_creation_create"));
  j.waitGone(namedFrom("role_creation_name"));
  j.waitFor(label(name), 30000);
}

// The divider's permissions page from its card's menu, once its table lists the owner.
void openDividerPermissions(Journey& j, const std::string& divider) {
  j.click(namedFrom("dossier_divider_menu:" + divider), 30000);
  j.click(namedFrom("dossier_divider_menu_share"));
  j.waitUntil("the table lists the owner", [&] { return permissionsRow(j, "", "Dev User").has_value(); }, 30000);
}

// The permissions the club's data holds for the role named `role`, a row for each artifact it was given one on.
std::vector<std::vector<std::string>> storedRolePermissions(Journey& j, const std::string& role) {
  return j.standInRows(
      "SELECT p.permissions FROM authentication_controller__artifact_permissions p JOIN "
      "authentication_controller__functional_roles r ON r.id = p.target_id WHERE r.name = '" + role + "' AND "
      "p.target_type = 'ROLE'");
}

}  // namespace

// A role's page opened from the roles' menu, its name put in edit, then left by its back arrow: the tabs come back
// and the application goes on.
TEST(ModulesJourney, ARolesPageEditedAndLeft) {
  Journey j("a-roles-page-edited-and-left");
  j.start();
  j.signIn();
  j.step("open the user management from the rail");
  j.click(label("User management"));
  j.click(namedFrom("usermgmt_tab_roles"), 30000);
  j.step("create a role");
  createRole(j, "Coach");
  j.step("a role's menu: see details");
  j.click(namedFrom("usermgmt_row_menu:"), 30000);
  j.click(namedFrom("usermgmt_details:"));
  j.step("edit the role's name");
  j.click(namedFrom("details_edit"), 30000);
  j.waitFor(namedFrom("details_name_field"));
  j.step("back to the tabs");
  j.click(namedFrom("details_back"));
  j.waitFor(namedFrom("usermgmt_tab_roles"), 30000);
  j.waitUntil("the application goes on", [&] { return j.applicationRunning(); });
  j.step("back on the roles, the page once more");
  // The page comes back on the tab it was left from, with the role listed.
  j.waitUntil("the roles tab is the one shown", [&] {
    auto tab = j.findNow(namedFrom("usermgmt_tab_roles"));
    return tab && tab->active().value_or(false);
  }, 30000);
  j.waitFor(label("Coach"), 30000);
  j.click(namedFrom("usermgmt_row_menu:"), 30000);
  j.click(namedFrom("usermgmt_details:"));
  j.waitFor(namedFrom("details_edit"), 30000);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// Two tables made in the database designer, the first renamed before the second is added: each "Add" opens a new
// table, and the club's data holds both.
TEST(ModulesJourney, TwoTablesInTheDesigner) {
  Journey j("two-tables-in-the-designer");
  j.start();
  j.signIn();
  j.step("open the database designer from the rail");
  j.click(label("Database"));
  j.waitFor(namedFrom("ddm_create_table_button"), 30000, true);
  j.step("add the first table");
  j.click(namedFrom("ddm_create_table_button"));
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 1")), 30000);
  // The table's page, not only its title: a new table says it has no columns yet.
  j.waitFor(label("Empty table"), 30000);
  j.step("rename it");
  j.click(namedFrom("ddm_table_rename"));
  j.clickToType(inside(namedFrom("ddm_table_name"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type("Squad");
  j.key("Return");
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Squad")), 30000);
  j.step("back to the tables, and add the second");
  j.click(namedFrom("ddm_table_back"));
  j.click(namedFrom("ddm_create_table_button"), 30000);
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 2")), 30000);
  j.step("the club's data holds both tables");
  j.waitUntil("the stand-in holds both", [&] {
    return j.standInRows("SELECT name FROM dynamic_database__dynamic_tables WHERE name IN ('Squad', 'Table 2')").size() == 2;
  }, 60000);
  EXPECT_FALSE(j.applicationLog().find("UNIQUE constraint") != std::string::npos);
  j.finish();
}

// An exercises project created from the home: "+", a name, "Create".
TEST(ModulesJourney, AnExercisesProjectCreated) {
  Journey j("an-exercises-project-created");
  j.start();
  j.signIn();
  j.step("open the exercises from the applications");
  j.click(namedFrom("app_card_exercises_editor-exercises-editor"));
  j.waitFor(namedFrom("ex_home"), 30000);
  j.step("a new project: its name");
  j.click(namedFrom("ex_create_project"));
  j.clickToType(namedFrom("ex_project_create_name"), 30000);
  j.type("Pressing drills");
  j.step("create it");
  j.click(namedFrom("ex_project_create_confirm"));
  j.waitFor(inside(namedFrom("ex_project_summary"), label("Pressing drills")), 30000);
  j.finish();
}

// Two tables in the designer, the first with a column of each type (scrolling the rows to reach the last ones
// changes no type), and a relation from the second to the first, chosen from a column's Type list opened with a
// plain click; the graph of tables draws both, and the club's data holds the columns and the relation.
TEST(ModulesJourney, ARelationBetweenTwoTablesInTheDesigner) {
  Journey j("a-relation-between-two-tables");
  j.start();
  j.signIn();
  j.step("open the database designer from the rail");
  j.click(label("Database"));
  j.waitFor(namedFrom("ddm_create_table_button"), 30000, true);
  j.step("add the first table and name it");
  j.click(namedFrom("ddm_create_table_button"));
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 1")), 30000);
  j.click(namedFrom("ddm_table_rename"));
  j.clickToType(inside(namedFrom("ddm_table_name"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type("Squad");
  j.key("Return");
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Squad")), 30000);
  j.step("a column of each type in the first table");
  {
    // The first column comes as text; each next one is the draft row's Type, then its name. Kinds are counted from
    // the list's ends: the relation and, once reference types exist, the reference close it.
    struct Pick { const char* from; const char* step; int steps; const char* name; };
    const Pick picks[] = {{"Home", "Down", 1, "caps"},     {"Home", "Down", 2, "height"}, {"Home", "Down", 3, "fit"},
                          {"Home", "Down", 4, "position"}, {"Home", "Down", 5, "foot"},   {"Home", "Down", 6, "roles"},
                          {"End", "Up", 3, "born"},        {"End", "Up", 2, "signed"}};
    j.click(namedFrom("ddm_add_column"), 30000);
    j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
    int row = 1;
    for (const auto& pick : picks) {
      j.click(namedFrom("ddm_column_type:", row));
      j.waitFor(namedFrom("gtk-combobox-popup-menu"));
      j.key(pick.from);
      for (int i = 0; i < pick.steps; ++i) j.key(pick.step);
      j.key("Return");
      j.waitGone(namedFrom("gtk-combobox-popup-menu"));
      j.clickToType(namedFrom("ddm_column_name:", row));
      j.key("a", {"Control_L"});
      j.type(pick.name);
      j.key("Return");
      ++row;
      j.waitFor(namedFrom("ddm_column_type:", row), 30000);
    }
    // A saved column's Type, on a row not selected, opens at the first press too.
    j.click(namedFrom("ddm_column_type:", 2));
    j.waitFor(namedFrom("gtk-combobox-popup-menu"), 5000);
    j.screenshot("a-saved-columns-type-list");
    j.key("Escape");
    j.waitGone(namedFrom("gtk-combobox-popup-menu"));
    j.waitUntil("the club's data holds a column of each type", [&] {
      return j.standInRows("SELECT DISTINCT c.column_type FROM dynamic_database__dynamic_columns c "
                           "JOIN dynamic_database__dynamic_table_properties p ON p.id = c.table_property_id "
                           "JOIN dynamic_database__dynamic_tables t ON t.id = p.table_id "
                           "WHERE t.name = 'Squad' AND c.system = 0").size() == 9;
    }, 60000);
  }
  j.step("back to the tables, and add the second");
  j.click(namedFrom("ddm_table_back"));
  j.click(namedFrom("ddm_create_table_button"), 30000);
  j.waitFor(inside(namedFrom("ddm_table_title"), label("Table 2")), 30000);
  j.step("a first column");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:"), 30000);
  j.step("a plain click on the new column's Type opens the list, and it stays open");
  // The rows: the first column, then the draft of the next.
  j.click(namedFrom("ddm_column_type:", 1));
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.step("the list still open: choose Relation, the entry before the last");
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key("End");
  j.key("Up");
  j.key("Return");
  j.waitGone(namedFrom("gtk-combobox-popup-menu"));
  j.step("the relation's dialog: to the first table");
  j.click(namedFrom("relationTargetSelect"), 30000);
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key("Down");
  j.key("Return");
  j.waitGone(namedFrom("gtk-combobox-popup-menu"));
  j.clickToType(namedFrom("ddm_relation_name"));
  j.type("team");
  j.click(namedFrom("ddm_relation_confirm"), 20000);
  j.waitGone(namedFrom("ddm_relation_confirm"));
  j.step("the draft's name stores the relation");
  j.clickToType(namedFrom("ddm_column_name:", 1));
  j.type("players");
  j.key("Return");
  j.waitUntil("the stand-in holds the relation", [&] {
    return !j.standInRows("SELECT id FROM dynamic_database__dynamic_relations").empty();
  }, 60000);
  j.step("the graph of tables draws both");
  j.click(namedFrom("ddm_table_back"));
  j.waitFor(namedFrom("ddm_graph"), 30000);
  j.finish();
}

// A role and a group made in the user management, then given to the signed-in user from the user's profile: the
// role's page and the group's page list the user; taken away again, they list nobody.
TEST(ModulesJourney, MembersOfARoleAndAGroup) {
  Journey j("members-of-a-role-and-a-group");
  j.start();
  j.signIn();
  j.step("open the user management from the rail");
  j.click(label("User management"));
  j.click(namedFrom("usermgmt_tab_roles"), 30000);
  j.step("create a role");
  createRole(j, "Coach");
  j.step("create a group");
  j.click(namedFrom("usermgmt_tab_groups"));
  j.click(namedFrom("usermgmt_create"), 30000);
  j.clickToType(namedFrom("group_creation_name"));
  j.type("Staff");
  j.click(namedFrom("group_creation_create"));
  j.waitGone(namedFrom("group_creation_name"));
  j.waitFor(label("Staff"), 30000);
  j.step("the user's profile from the users");
  j.click(namedFrom("usermgmt_tab_users"));
  j.click(namedFrom("usermgmt_row_menu:"), 30000);
  // The profile loaded, its roles' chooser shown.
  j.waitFor(namedFrom("string_table_dropdown:0"), 30000);
  j.step("the profile's roles: give the user the new role");
  j.click(namedFrom("string_table_dropdown:0"), 30000);
  j.click(label("Coach"));
  j.waitFor(namedFrom("string_table_delete:"), 30000);
  // The role's page lists those who hold it outside every group.
  j.step("the role's page lists the user");
  j.click(namedFrom("profile_back"), 30000);
  j.click(namedFrom("usermgmt_tab_roles"), 30000);
  j.click(namedFrom("usermgmt_row_menu:"), 30000);
  j.click(namedFrom("usermgmt_details:"));
  j.waitFor(inside(namedFrom("details_row:0"), label("Dev User")), 30000);
  j.step("taken away from the role, the page lists nobody");
  j.click(namedFrom("details_remove:0"));
  j.click(namedFrom("details_remove_dialog_confirm"));
  j.waitGone(namedFrom("details_row:0"), 30000);
  const std::string coachHolders =
      "SELECT a.user_id FROM authentication_controller__user_to_functional_roles a JOIN "
      "authentication_controller__functional_roles r ON r.id = a.functional_role_id WHERE r.name = 'Coach'";
  j.waitUntil("the stand-in holds nobody as a coach", [&] { return j.standInRows(coachHolders).empty(); }, 60000);
  j.step("the role's Add gives the user the role again");
  j.click(namedFrom("details_add"));
  j.click(namedFrom("add_user_user"), 30000);
  j.click(label("Dev User"), 30000);
  j.waitUntil("the sheet's Confirm is offered", [&] {
    auto confirm = j.findNow(namedFrom("add_user_confirm"));
    return confirm && confirm->sensitive();
  }, 30000);
  j.screenshot("the-role-add-user-sheet-with-the-user-chosen");
  j.click(namedFrom("add_user_confirm"));
  j.waitGone(namedFrom("add_user_confirm"), 30000);
  j.waitFor(inside(namedFrom("details_row:0"), label("Dev User")), 30000);
  j.waitUntil("the stand-in holds the user as a coach", [&] { return !j.standInRows(coachHolders).empty(); }, 60000);
  j.screenshot("the-role-lists-the-added-user");
  j.click(namedFrom("details_remove:0"));
  j.click(namedFrom("details_remove_dialog_confirm"));
  j.waitGone(namedFrom("details_row:0"), 30000);
  j.step("the profile's groups: the user is a coach in the group");
  j.click(namedFrom("details_back"));
  j.click(namedFrom("usermgmt_tab_users"), 30000);
  j.click(namedFrom("usermgmt_row_menu:"), 30000);
  j.click(label("Groups"), 30000);
  j.click(namedFrom("string_table_dropdown:0"), 30000);
  j.click(label("Staff"));
  j.click(namedFrom("string_table_dropdown:1"));
  j.click(label("Coach"));
  j.waitFor(namedFrom("string_table_delete:"), 30000);
  j.step("the group's page lists the user as a coach");
  j.click(namedFrom("profile_back"), 30000);
  j.click(namedFrom("usermgmt_tab_groups"), 30000);
  j.click(namedFrom("usermgmt_row_menu:"), 30000);
  j.click(namedFrom("usermgmt_details:"));
  j.waitFor(inside(namedFrom("details_row:0"), label("Dev User")), 30000);
  j.waitFor(inside(namedFrom("details_row:0"), label("Coach")));
  j.step("taken away from the group, the page lists nobody");
  j.click(namedFrom("details_options:0"));
  j.click(namedFrom("details_remove_from_group"));
  j.click(namedFrom("details_remove_dialog_confirm"));
  j.waitGone(namedFrom("details_row:0"), 30000);
  j.finish();
}

// An event created from a slot of the week's calendar, seen in its slot, kept across a week forward and back, and
// deleted after the question.
TEST(ModulesJourney, ACalendarEventCreatedAndDeleted) {
  Journey j("a-calendar-event");
  j.start();
  j.signIn();
  j.step("open the calendar from the applications");
  j.click(namedFrom("app_card_calendar-calendar"));
  j.waitFor(namedFrom("calendar_slot_add:"), 30000);
  j.step("a slot's add button: the events dialog");
  j.click(namedFrom("calendar_slot_add:"));
  j.waitFor(namedFrom("calendar_create_event"), 30000);
  j.step("create an event: the form at the slot");
  j.click(namedFrom("calendar_create_event"));
  j.clickToType(namedFrom("calendar_card_title"), 30000);
  j.type("Recovery session");
  // Nothing lies over the form the slot's button opened.
  if (auto tip = j.findNow(ofType("GtkTooltipWindow")); tip && tip->width() > 0) j.fail("a tooltip covers the form");
  j.click(namedFrom("calendar_card_color:"));
  j.click(namedFrom("calendar_card_save"));
  j.step("the event in its slot, and in the club's data");
  j.waitFor(namedFrom("calendar_event:"), 30000);
  j.waitFor(label("Recovery session"));
  j.waitUntil("the stand-in holds the event", [&] {
    return !j.standInRows("SELECT id FROM calendar__calendar_events WHERE name = 'Recovery session'").empty();
  }, 60000);
  j.step("a week forward and back: the event again");
  j.click(namedFrom("calendar_week_next"));
  j.waitGone(namedFrom("calendar_event:"), 30000);
  j.click(namedFrom("calendar_week_prev"));
  j.waitFor(namedFrom("calendar_event:"), 30000);
  j.step("delete it from its menu, after the question");
  j.click(namedFrom("calendar_event_menu:"));
  j.click(namedFrom("calendar_event_option_delete"));
  j.click(namedFrom("calendar_delete_confirm"));
  j.waitGone(namedFrom("calendar_event:"), 30000);
  j.waitUntil("the stand-in holds the event as deleted", [&] {
    return !j.standInRows("SELECT id FROM calendar__calendar_events WHERE name = 'Recovery session' AND "
                          "status = 'DELETED'").empty();
  }, 60000);
  j.finish();
}

// The PIN set with the keyboard alone: typed, Tab to the repetition, typed again, Enter.
TEST(ModulesJourney, ThePinIsSetWithTheKeyboard) {
  Journey j("the-pin-set-with-the-keyboard");
  j.start();
  j.step("sign in through the browser");
  j.click(label("Login"), 60000);
  j.waitUntil("the club or the PIN code is asked for", [&] {
    return j.findNow(label("Set PIN code")) || j.findNow(label("Veltra Dev Club"));
  }, 60000);
  if (!j.findNow(label("Set PIN code"))) j.click(label("Veltra Dev Club"));
  j.step("the PIN, Tab, and the PIN again");
  j.waitFor(label("Set PIN code"), 30000);
  j.clickToType(ofType("GtkEntry", 0));
  j.type("13579");
  j.key("Tab");
  j.waitUntil("the repetition has the keyboard focus", [&] {
    auto repeat = j.findNow(ofType("GtkEntry", 1));
    return repeat && repeat->data.value("focus", false);
  }, 10000);
  j.type("13579");
  j.step("Enter sets it");
  j.key("Return");
  j.click(label("Enter application"), 30000);
  j.waitFor(label("Applications"), 90000);
  j.waitUntil("the first synchronisation has ended", [&] { return !j.findNow(ofType("GtkSpinner")); }, 90000);
  j.finish();
}

namespace {

// The exercises home, and a project of that name made from it: ends on its summary.
void createExercisesProject(Journey& j, const std::string& name) {
  j.step("open the exercises from the applications");
  j.click(namedFrom("app_card_exercises_editor-exercises-editor"));
  j.waitFor(namedFrom("ex_home"), 30000);
  j.step("a new project: its name");
  j.click(namedFrom("ex_create_project"));
  j.clickToType(namedFrom("ex_project_create_name"), 30000);
  j.type(name);
  j.click(namedFrom("ex_project_create_confirm"));
  j.waitFor(inside(namedFrom("ex_project_summary"), label(name)), 30000);
}

// A point of the pitch's canvas, as fractions of its width and height.
void clickPitch(Journey& j, double fx, double fy) {
  Seen canvas = j.waitFor(namedFrom("ex_field_canvas"));
  j.clickAt(canvas, static_cast<int>(fx * canvas.width()), static_cast<int>(fy * canvas.height()));
}

}  // namespace

// An exercise drawn on the pitch: an area made an animation from its bar's "Animation", two players, a ball and a
// cone in it, the players moved over three steps; played back, the area moves and then stands on the last frame;
// the last frame cut back; the project left and opened again shows the same, and the club's data holds it.
TEST(ModulesJourney, AnAnimatedExerciseKeptAcrossReopening) {
  Journey j("an-animated-exercise-kept");
  j.start();
  j.signIn();
  createExercisesProject(j, "Pressing drills");
  j.step("open the project's pitch");
  j.click(namedFrom("ex_project_open"));
  j.waitFor(namedFrom("ex_field_canvas"), 30000);
  j.step("an exercise area on the pitch");
  // The area hangs from where it is placed, its tools in a bar above it.
  j.click(namedFrom("ex_tool_exercise"));
  clickPitch(j, 0.3, 0.35);
  j.waitFor(namedFrom("ex_shape_animation:"), 30000);
  j.step("two players, a ball and a cone in it");
  j.click(namedFrom("ex_tool_player"));
  clickPitch(j, 0.4, 0.5);
  clickPitch(j, 0.6, 0.6);
  // The ball at the first player's feet: he carries it.
  j.click(namedFrom("ex_tool_ball"));
  {
    Seen canvas = j.waitFor(namedFrom("ex_field_canvas"));
    j.clickAt(canvas, static_cast<int>(0.4 * canvas.width()) + 10, static_cast<int>(0.5 * canvas.height()));
  }
  j.click(namedFrom("ex_objects_strip_toggle"));
  j.click(namedFrom("ex_tool_cone"));
  clickPitch(j, 0.5, 0.58);
  j.key("Escape");
  j.step("the area becomes an animation from its bar's Animation");
  {
    // Found by its word at the default size.
    const Seen animation = j.waitFor(namedFrom("ex_shape_animation:"));
    if (!j.findNow(inside(namedFrom("ex_shape_animation:"), label("ANIMATION"))))
      j.fail("the area's bar does not read ANIMATION");
    if (animation.width() < 60) j.fail("the area's Animation button is " + std::to_string(animation.width()) + " px wide");
  }
  j.screenshot("the-area-and-its-bar");
  j.click(namedFrom("ex_shape_animation:"));
  j.waitFor(namedFrom("ex_frame:"), 30000);
  j.step("edition on: three steps recorded, each player moved in each");
  j.click(namedFrom("ex_exercise_edition:"));
  Seen canvas = j.waitFor(namedFrom("ex_field_canvas"));
  auto at = [&](double fx, double fy) {
    return std::pair{canvas.x() + static_cast<int>(fx * canvas.width()), canvas.y() + static_cast<int>(fy * canvas.height())};
  };
  struct Move {
    double fromX, fromY, toX, toY;
  };
  // Where each player stands at a step's start is where he ended the step before.
  const std::vector<std::pair<Move, Move>> steps{{{0.4, 0.5, 0.45, 0.6}, {0.6, 0.6, 0.55, 0.45}},
                                                 {{0.45, 0.6, 0.5, 0.56}, {0.55, 0.45, 0.5, 0.47}},
                                                 {{0.5, 0.56, 0.42, 0.52}, {0.5, 0.47, 0.58, 0.54}}};
  for (std::size_t n = 0; n < steps.size(); ++n) {
    for (const Move& m : {steps[n].first, steps[n].second}) {
      auto [ax, ay] = at(m.fromX, m.fromY);
      auto [bx, by] = at(m.toX, m.toY);
      j.drag(ax, ay, bx, by);
    }
    // The step closed opens the next frame.
    j.waitFor(namedFrom("ex_frame:", static_cast<int>(n) + 1), 30000);
  }
  j.screenshot("three-steps-recorded");
  j.step("played back: the area moves, then stands on the last frame until paused");
  {
    const auto [left, top] = at(0.35, 0.4);
    const auto [right, bottom] = at(0.65, 0.65);
    auto area = [&, left = left, top = top, right = right, bottom = bottom] {
      return j.screenArea(left, top, right - left, bottom - top).rgb;
    };
    const auto before = area();
    j.click(namedFrom("ex_exercise_play:"));
    j.waitFor(namedFrom("ex_exercise_pause:"), 20000);
    const auto started = std::chrono::steady_clock::now();
    auto after = [&](std::chrono::milliseconds t) {
      j.waitUntil("the playback has run a while", [&] { return std::chrono::steady_clock::now() - started >= t; }, 30000);
    };
    after(std::chrono::milliseconds(1000));
    const auto early = area();
    j.screenshot("playing-the-first-step");
    after(std::chrono::milliseconds(3000));
    const auto middle = area();
    // Three steps of two seconds each; then the last frame stands.
    after(std::chrono::milliseconds(7500));
    const auto end = area();
    after(std::chrono::milliseconds(8500));
    const auto still = area();
    j.screenshot("played-to-the-end");
    if (early == before) j.fail("the playback drew the same as the editing view");
    if (middle == early) j.fail("the players stood still from the first step to the second");
    if (end == middle) j.fail("the players stood still from the second step to the end");
    if (still != end) j.fail("the end of the playback kept moving");
    j.click(namedFrom("ex_exercise_pause:"));
    j.waitFor(namedFrom("ex_exercise_play:"), 20000);
  }
  j.step("the last frame cut back");
  j.waitFor(namedFrom("ex_frame:", 3));
  j.click(namedFrom("ex_frame_remove:"));
  j.waitGone(namedFrom("ex_frame:", 3), 20000);
  j.waitFor(namedFrom("ex_frame:", 2));
  j.step("save the exercise under a name");
  j.click(namedFrom("ex_exercise_save:"));
  j.clickToType(namedFrom("generic_input_field_0"), 30000);
  j.type("High press");
  j.screenshot("the-name-dialog");
  j.click(namedFrom("generic_input_confirm"));
  j.waitGone(namedFrom("generic_input_field_0"));
  j.step("the club's data holds the exercise, its frames and its objects");
  auto count = [&](const std::string& table) {
    auto rows = j.standInRows("SELECT count(*) FROM " + table);
    return rows.empty() ? 0 : std::stoi(rows[0][0]);
  };
  j.waitUntil("the stand-in holds the saved exercise", [&] {
    return !j.standInRows("SELECT id FROM exercises_editor__exercise_containers WHERE name = 'High press'").empty();
  }, 60000);
  j.waitUntil("the stand-in holds two frames of the exercise", [&] { return count("exercises_editor__frames") >= 2; },
              60000);
  const int objects = count("exercises_editor__container_objects");
  j.step("leave the project for the applications, and open it again");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_exercises_editor-exercises-editor"), 30000);
  j.click(inside(namedFrom("ex_home_dossier"), label("Pressing drills")), 30000);
  j.click(namedFrom("ex_project_open"), 30000);
  j.waitFor(namedFrom("ex_field_canvas"), 30000);
  j.step("the pitch shows the same exercise: its frames and its tools");
  j.waitFor(namedFrom("ex_frame:", 1), 30000);
  j.waitFor(namedFrom("ex_exercise_play:"));
  EXPECT_EQ(count("exercises_editor__container_objects"), objects) << "reopening changed what the project holds";
  j.finish();
}

// An animated exercise's goal turned by the rotate control a tap on it shows, and one of its cones dragged to another
// place: both are plain changes of the objects, and the club's data holds the goal's angle and the cone's place.
TEST(ModulesJourney, AGoalTurnedAndAConeMovedInAnAnimatedExercise) {
  Journey j("a-goal-turned-and-a-cone-moved");
  j.start();
  j.signIn();
  createExercisesProject(j, "Finishing");
  j.step("open the project's pitch: an exercise area with a goal and a cone");
  j.click(namedFrom("ex_project_open"));
  j.waitFor(namedFrom("ex_field_canvas"), 30000);
  j.click(namedFrom("ex_tool_exercise"));
  clickPitch(j, 0.3, 0.35);
  j.waitFor(namedFrom("ex_shape_animation:"), 30000);
  j.click(namedFrom("ex_objects_strip_toggle"));
  j.click(namedFrom("ex_tool_goal1"));
  clickPitch(j, 0.45, 0.45);
  j.click(namedFrom("ex_tool_cone"));
  clickPitch(j, 0.55, 0.55);
  j.key("Escape");
  j.step("the area becomes an animation");
  j.click(namedFrom("ex_shape_animation:"));
  j.waitFor(namedFrom("ex_frame:"), 30000);
  // A stored object's place or metadata, unwrapped from its digest.
  auto unwrapped = [](const std::string& text) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_object() && value.contains("value")) value = value["value"];
    return value;
  };
  // The objects once they are the animated exercise's own.
  std::string exercise;
  j.waitUntil("the stand-in holds the animated exercise", [&] {
    auto rows = j.standInRows("SELECT exercise_id FROM exercises_editor__animations");
    if (rows.size() != 1) return false;
    exercise = rows[0][0];
    return true;
  }, 60000);
  const std::string ofExercise = " AND container_id = " + exercise;
  auto goalAngle = [&]() -> std::optional<double> {
    auto rows = j.standInRows("SELECT json(metadata) FROM exercises_editor__container_objects WHERE type = 'GOAL'" +
                              ofExercise);
    if (rows.size() != 1) return std::nullopt;
    auto metadata = unwrapped(rows[0][0]);
    if (!metadata.is_object() || !metadata.contains("angle") || !metadata["angle"].is_number()) return 0.0;
    return metadata["angle"].get<double>();
  };
  auto cones = [&] {
    std::map<std::string, std::pair<double, double>> out;
    for (const auto& row : j.standInRows("SELECT id, json(pos) FROM exercises_editor__container_objects WHERE "
                                         "type = 'CONE'" + ofExercise)) {
      auto pos = unwrapped(row[1]);
      if (pos.is_array() && pos.size() == 2) out[row[0]] = {pos[0].get<double>(), pos[1].get<double>()};
    }
    return out;
  };
  j.waitUntil("the stand-in holds the exercise's goal", [&] { return goalAngle().has_value(); }, 60000);
  j.waitUntil("the stand-in holds the exercise's cones", [&] { return cones().size() >= 5; }, 60000);
  const double angleBefore = *goalAngle();
  const auto conesBefore = cones();

  j.step("a tap on the goal shows its rotate control; dragged round, the goal turns");
  Seen canvas = j.waitFor(namedFrom("ex_field_canvas"));
  const int gx = canvas.x() + static_cast<int>(0.45 * canvas.width());
  const int gy = canvas.y() + static_cast<int>(0.45 * canvas.height());
  clickPitch(j, 0.45, 0.45);
  j.screenshot("the-goals-rotate-control");
  // The control sits just below the goal's centre; dragged to the goal's right, it turns the goal a quarter back.
  j.drag(gx, gy + 3, gx + 70, gy + 3);
  j.waitUntil("the stand-in holds the goal's new angle", [&] {
    auto angle = goalAngle();
    return angle && std::abs(*angle - angleBefore) > 1;
  }, 60000);
  j.screenshot("the-goal-turned");

  j.step("the cone dragged to another place of the exercise");
  const int cx = canvas.x() + static_cast<int>(0.55 * canvas.width());
  const int cy = canvas.y() + static_cast<int>(0.55 * canvas.height());
  j.drag(cx, cy, cx - 40, cy + 20);
  std::string moved;
  j.waitUntil("the stand-in holds the cone at its new place", [&] {
    int changed = 0;
    for (const auto& [id, pos] : cones()) {
      auto before = conesBefore.find(id);
      if (before == conesBefore.end()) continue;
      if (std::abs(before->second.first - pos.first) > 1e-3 || std::abs(before->second.second - pos.second) > 1e-3) {
        ++changed;
        moved = id;
      }
    }
    return changed == 1;
  }, 60000);
  j.screenshot("the-cone-moved");
  if (cones().size() != conesBefore.size()) j.fail("moving the cone changed how many cones the exercise holds");
  j.finish();
}

// A static exercise made in the project it was opened from, with a goal and a text typed into its box right after
// placing it; the whole field saved as a project of its own besides; the project left and opened again counts the
// exercise and shows its text, and the club's data holds the goal and the text.
TEST(ModulesJourney, AnExerciseWithAGoalAndATextKeptInItsProject) {
  Journey j("an-exercise-with-a-goal-and-a-text");
  j.start();
  j.signIn();
  createExercisesProject(j, "Set pieces");
  j.step("open the project's pitch: an exercise area");
  j.click(namedFrom("ex_project_open"));
  j.waitFor(namedFrom("ex_field_canvas"), 30000);
  j.click(namedFrom("ex_tool_exercise"));
  clickPitch(j, 0.3, 0.35);
  j.waitFor(namedFrom("ex_shape_static:"), 30000);
  j.step("a goal from the strip, placed in the area by a click");
  j.click(namedFrom("ex_objects_strip_toggle"));
  j.click(namedFrom("ex_tool_goal1"));
  clickPitch(j, 0.42, 0.5);
  j.waitUntil("the stand-in holds the goal", [&] {
    return !j.standInRows("SELECT id FROM exercises_editor__container_objects WHERE type = 'GOAL'").empty();
  }, 60000);
  j.step("a text box, typed into at once");
  j.click(namedFrom("ex_tool_text"));
  clickPitch(j, 0.55, 0.58);
  j.waitFor(namedFrom("ex_text:"), 30000);
  // The box shows before it is made editable: keys sent in between would go to the pitch.
  j.waitUntil("the text box has the keyboard focus", [&] {
    auto box = j.findNow(namedFrom("ex_text:"));
    return box && box->data.value("focus", false);
  }, 30000);
  j.type("Wall pass");
  j.key("Escape");
  j.step("the area becomes a static exercise of the project");
  j.click(namedFrom("ex_shape_static:"));
  j.waitFor(namedFrom("ex_exercise_save:"), 30000);
  j.step("the whole field saved as a project of its own");
  j.click(namedFrom("ex_save_menu"));
  j.click(namedFrom("ex_save_entire_field"), 30000);
  j.waitFor(label("Static exercise saved"), 30000);
  j.waitUntil("the stand-in holds the new project", [&] {
    return !j.standInRows("SELECT id FROM exercises_editor__projects WHERE name = 'Entire field'").empty();
  }, 60000);
  if (j.applicationLog().find("No project found") != std::string::npos) j.fail("saving a new project logged a failure");
  j.step("leave the project for the applications, and open it again");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_exercises_editor-exercises-editor"), 30000);
  j.click(inside(namedFrom("ex_home_dossier"), label("Set pieces")), 30000);
  Seen count = j.waitFor(namedFrom("ex_project_exercises_count"), 30000);
  if (count.text() != "1 Exercise") j.fail("the project counts \"" + count.text() + "\", not its one exercise");
  j.click(namedFrom("ex_project_open"), 30000);
  j.waitFor(namedFrom("ex_field_canvas"), 30000);
  j.step("the pitch shows the exercise with its text, and the club's data holds the goal and the text");
  j.waitFor(namedFrom("ex_exercise_save:"), 30000);
  j.waitUntil("the text box reads what was typed", [&] {
    for (const auto& box : j.findAll(namedFrom("ex_text:")))
      if (box.text() == "Wall pass") return true;
    return false;
  }, 30000);
  j.waitUntil("the stand-in holds the text", [&] {
    return !j.standInRows("SELECT id FROM exercises_editor__container_objects WHERE type = 'TEXT' AND "
                          "json(metadata) LIKE '%Wall pass%'").empty();
  }, 60000);
  j.finish();
}

// End session pressed while the browser has not answered yet: the wait says so and can be left by Escape and by its
// Cancel button, each time leaving the user signed in on the page he was.
TEST(ModulesJourney, EndSessionCancelled) {
  Journey j("end-session-cancelled");
  j.start();
  j.signIn();
  {
    std::ofstream stays(j.home() + "/journey-browser-stays");
    stays << "1\n";
  }
  for (const char* how : {"Escape", "Cancel"}) {
    j.step(std::string("end the session, then stop it with ") + how);
    j.click(namedFrom("nav_rail_end_session"), 30000);
    j.waitFor(namedFrom("end_session_wait_dialog"), 30000);
    j.waitFor(namedFrom("end_session_cancel"));
    j.screenshot(std::string("the-wait-before-") + how);
    if (std::string(how) == "Escape") {
      j.key("Escape");
    } else {
      j.click(namedFrom("end_session_cancel"));
    }
    j.waitGone(namedFrom("end_session_wait_dialog"), 30000);
    j.waitFor(namedFrom("nav_rail_end_session"), 30000);
    if (j.findNow(label("Login"))) j.fail("stopping the sign-out showed the login");
  }
  j.step("the session goes on: the applications open");
  j.click(label("Applications"));
  j.waitFor(namedFrom("app_card_exercises_editor-exercises-editor"), 30000);
  if (j.applicationLog().find("The user stopped the sign-out") == std::string::npos) j.fail("the stop was not logged");
  j.finish();
}

// An exercises project filed by drag into a folder of a divider the user made: the folder lists it, and the club's
// data holds the link.
TEST(ModulesJourney, AProjectFiledIntoADividerByDrag) {
  Journey j("a-project-filed-by-drag");
  j.start();
  j.signIn();
  createExercisesProject(j, "Pressing drills");
  j.step("open the dossier from the applications");
  openDossier(j);
  j.step("a divider of the user's: its name");
  const std::string season = createDivider(j, "Season");
  j.step("a folder in it, from its menu");
  j.click(namedFrom("dossier_divider_menu:" + season));
  j.click(namedFrom("dossier_divider_menu_manage_folders"));
  j.click(namedFrom("dossier_folder_hierarchy_create"), 30000);
  j.clickToType(namedFrom("dossier_folder_create_name"), 30000);
  j.type("Week 1");
  j.key("Return");
  j.waitGone(namedFrom("dossier_folder_create_name"), 30000);
  // The sheet lists the folder once it has slid all the way in, its close button inside the window.
  j.waitUntil("the hierarchy shows the folder, the sheet fully in", [&] {
    const auto window = j.findNow(ofType("GtkApplicationWindow"));
    const auto close = j.findNow(namedFrom("dossier_folder_hierarchy_close"));
    return window && close && j.findNow(inside(namedFrom("dossier_folder_hierarchy_body"), label("Week 1"))) &&
           close->x() + close->width() <= window->x() + window->width();
  }, 30000);
  j.screenshot("the-folder-in-the-hierarchy");
  j.click(namedFrom("dossier_folder_hierarchy_close"), 30000);
  // The step's picture once the sheet has slid away.
  j.waitGone(namedFrom("dossier_folder_hierarchy_body"), 30000);
  j.step("the divider opened: its folder");
  j.waitFor(inside(namedFrom("dossier_divider:" + season), label("Season")), 30000);
  if (!j.findNow(inside(namedFrom("dossier_divider:" + season), namedFrom("dossier_folder_row:")))) {
    j.click(namedFrom("dossier_divider_row:" + season));
  }
  const Seen folder = j.waitFor(inside(namedFrom("dossier_divider:" + season), namedFrom("dossier_folder_row:")), 30000);
  const std::string folderId = folder.data.value("name", "").substr(std::string("dossier_folder_row:").size());
  j.step("the project among the artifacts in no divider");
  auto project = inside(namedFrom("dossier_artifact:"), label("Pressing drills"));
  if (!j.findNow(project)) j.click(namedFrom("dossier_unorganized_row"), 30000);
  Seen from = j.waitFor(project, 30000);
  j.step("drag the project onto the folder");
  // The dragged row leaves its list while it is carried: the folder moves up under the pointer.
  j.dragOnto(from, 20, from.height() / 2, namedFrom("dossier_folder_row:" + folderId));
  j.step("the folder lists it, and the club's data holds the link");
  j.waitUntil("the stand-in holds the project in the folder", [&] {
    return !j.standInRows("SELECT id FROM dossier__folder_to_artifacts WHERE folder_id = " + folderId)
                .empty();
  }, 60000);
  j.waitFor(inside(namedFrom("dossier_folder:" + folderId), label("Pressing drills")), 30000);
  j.finish();
}


// The right to view a divider given to a role that the signed-in user holds, on the divider's permissions page:
// saved, the club's data keeps it and the page opened again shows it; the view alone cannot be taken from it, the
// role's bin takes the role off and, saved, its permission is gone.
TEST(ModulesJourney, APermissionGivenThroughARole) {
  Journey j("a-permission-given-through-a-role");
  j.start();
  j.signIn();
  j.step("open the user management from the rail");
  j.click(label("User management"));
  j.click(namedFrom("usermgmt_tab_roles"), 30000);
  j.step("create a role");
  createRole(j, "Analyst");
  j.step("the user's profile: give the user the role");
  j.click(namedFrom("usermgmt_tab_users"));
  j.click(namedFrom("usermgmt_row_menu:"), 30000);
  j.click(namedFrom("string_table_dropdown:0"), 30000);
  j.click(label("Analyst"));
  j.waitFor(namedFrom("string_table_delete:"), 30000);
  j.click(namedFrom("profile_back"), 30000);
  j.step("a divider in the dossier");
  openDossier(j);
  const std::string scouting = createDivider(j, "Scouting");
  j.step("the divider's permissions from its menu: its owner alone");
  openDividerPermissions(j, scouting);
  // The page is the dossier's moment: the rail stays on the applications, not on the user management.
  auto lit = [&](const char* key) {
    const Seen entry = j.waitFor(namedFrom(key));
    return colourDistance(j.pixelAt(entry.x() + entry.width() - 16, entry.y() + entry.height() / 2), 0x000000) > 24;
  };
  if (lit("nav_rail_user_management")) j.fail("the rail highlights the user management on a divider's permissions");
  if (!lit("nav_rail_applications")) j.fail("the rail highlights no entry on a divider's permissions");
  const std::size_t view = j.waitFor(namedFrom("permissions_table")).column("View");
  if (permissionsRow(j, "", "Analyst")) j.fail("the role is a receiver before it was added");
  j.step("the role among the receivers: it may view the divider");
  j.click(namedFrom("permissions_tab_roles"));
  addPermissionReceiver(j, "Analyst");
  j.waitUntil("the role's view box is ticked", [&] {
    auto role = permissionsRow(j, "", "Analyst");
    return role && role->active(view).value_or(false) && role->sensitive(view);
  });
  j.step("saved: the club's data holds the role's permission");
  j.click(namedFrom("permissions_save"));
  j.waitUntil("the stand-in holds the role's view", [&] {
    auto rows = storedRolePermissions(j, "Analyst");
    return !rows.empty() && rows[0][0].find("VIEW") != std::string::npos;
  }, 60000);
  j.step("the page left and opened again: the role may still view");
  j.click(namedFrom("permissions_back"));
  openDividerPermissions(j, scouting);
  j.click(namedFrom("permissions_tab_roles"), 30000);
  j.waitUntil("the role's view box is ticked", [&] {
    auto role = permissionsRow(j, "", "Analyst");
    return role && role->active(view).value_or(false);
  }, 30000);
  j.step("the view cannot be unticked alone: a snack bar says how to take the role's access away");
  j.clickCell(*permissionsRow(j, "", "Analyst"), view);
  j.waitFor(label("Cannot remove permission \"View\" from role \"Analyst\". To remove access for this role, use "
                  "the delete option."));
  if (!permissionsRow(j, "", "Analyst")->active(view).value_or(false)) j.fail("the role's view box was unticked");
  j.step("the delete option: the role's bin asks, and takes the role off");
  const std::size_t bin = j.waitFor(namedFrom("permissions_table")).columns().size() - 1;
  j.clickCell(*permissionsRow(j, "", "Analyst"), bin);
  j.waitFor(label("Remove permission from role \"Analyst\""), 20000);
  j.screenshot("the-removal-question");
  j.click(namedFrom("permissions_remove_confirm"));
  j.waitUntil("the table lists the role no more", [&] { return !permissionsRow(j, "", "Analyst").has_value(); });
  j.step("saved: the club's data holds no permission of the role");
  j.click(namedFrom("permissions_save"));
  j.waitUntil("the stand-in holds no permission of the role",
              [&] { return storedRolePermissions(j, "Analyst").empty(); }, 60000);
  j.waitUntil("the save is done", [&] { return !j.waitFor(namedFrom("permissions_save")).sensitive(); });
  j.click(namedFrom("permissions_tab_users"));
  j.waitUntil("the owner stays", [&] { return permissionsRow(j, "", "Dev User").has_value(); });
  j.finish();
}

// Who may use a module and who may open a divider: the access button of the dossier's card opens its "Manage access"
// sheet (the dossier stays closed), where a user is found by name and given a permission; the divider's permissions
// page takes a user and a role, a changed right and the role removed again, and the club's data holds the outcome.
TEST(ModulesJourney, TheAccessOfADividerAndOfAModule) {
  Journey j("the-access-of-a-divider-and-of-a-module");
  j.start();
  j.signIn("sam@veltra.test");
  j.signOut();
  j.signIn();
  j.step("the dossier card's access button: the sheet lists the club's users");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_share:dossier-dossier"), 30000);
  j.waitFor(label("Manage access"), 20000);
  j.waitFor(inside(namedFrom("module_permissions_list"), label("Sam Reed")), 30000);
  if (j.findNow(namedFrom("dossier_create_divider_button"))) j.fail("the access button opened the dossier");
  j.step("a user found by name, given the write permission");
  j.clickToType(namedFrom("module_permissions_add_field"));
  j.type("sam");
  j.click(namedFrom("module_permissions_suggestion:0"), 20000);
  j.waitUntil("the field names the user", [&] {
    return j.waitFor(namedFrom("module_permissions_add_field")).text() == "Sam Reed";
  });
  j.click(namedFrom("module_permissions_add_options"));
  j.click(namedFrom("module_permissions_write"));
  j.waitFor(inside(namedFrom("module_permissions_add_options"), label("Write")));
  j.click(namedFrom("module_permissions_add_button"));
  j.screenshot("the-module-access-sheet");
  j.click(namedFrom("module_permissions_close"));
  j.waitGone(label("Manage access"));

  j.step("a role in the user management");
  j.click(label("User management"));
  j.click(namedFrom("usermgmt_tab_roles"), 30000);
  createRole(j, "Analyst");
  j.step("a divider's permissions from its menu");
  openDossier(j);
  const std::string scouting = createDivider(j, "Scouting");
  openDividerPermissions(j, scouting);
  j.waitFor(inside(namedFrom("permissions_title"), label("Access permissions \"Scouting\"")));
  j.waitFor(label("Users with access"));
  const std::size_t view = j.waitFor(namedFrom("permissions_table")).column("View");
  const std::size_t edit = j.waitFor(namedFrom("permissions_table")).column("Edit");
  j.step("the member added: he may view; then edit as well");
  addPermissionReceiver(j, "Sam Reed\nsam@veltra.test");
  waitForViewAlone(j, "Sam Reed", view, edit);
  j.clickCell(*permissionsRow(j, "", "Sam Reed"), edit);
  j.waitUntil("the member's edit box is ticked", [&] {
    auto member = permissionsRow(j, "", "Sam Reed");
    return member && member->active(edit).value_or(false);
  });
  j.step("the role added on its tab, then removed after the question");
  j.click(namedFrom("permissions_tab_roles"));
  j.waitFor(label("No roles added"));
  addPermissionReceiver(j, "Analyst");
  j.waitUntil("the role may view", [&] {
    auto role = permissionsRow(j, "", "Analyst");
    return role && role->active(view).value_or(false);
  });
  const std::size_t bin = j.waitFor(namedFrom("permissions_table")).columns().size() - 1;
  j.clickCell(*permissionsRow(j, "", "Analyst"), bin);
  j.waitFor(label("Remove permission from role \"Analyst\""), 20000);
  j.click(namedFrom("permissions_remove_confirm"));
  j.waitUntil("the table lists the role no more", [&] { return !permissionsRow(j, "", "Analyst").has_value(); });
  j.step("saved: the club's data holds the member's view and edit, and nothing of the role");
  j.click(namedFrom("permissions_tab_users"));
  j.click(namedFrom("permissions_save"));
  j.waitUntil("the stand-in holds the member's rights", [&] {
    const auto rows = storedPermissionsOf(j, "sam@veltra.test");
    return rows.size() == 1 && rows[0][0].find("VIEW") != std::string::npos &&
           rows[0][0].find("EDIT") != std::string::npos && rows[0][0].find("SHARE") == std::string::npos;
  }, 60000);
  if (!j.standInRows("SELECT p.id FROM authentication_controller__artifact_permissions p JOIN "
                     "authentication_controller__functional_roles r ON r.id = p.target_id WHERE r.name = 'Analyst'")
           .empty()) {
    j.fail("the removed role holds a permission");
  }
  j.waitUntil("the save is done", [&] { return !j.waitFor(namedFrom("permissions_save")).sensitive(); });
  j.screenshot("the-divider-permissions-saved");
  j.finish();
}

// The data importer from its rail entry: its page bears the module's name, and follows the window's language.
TEST(ModulesJourney, TheDataImporterFromTheRail) {
  Journey j("the-data-importer-from-the-rail");
  j.start();
  j.signIn();
  j.step("the rail's Data Importer opens its page");
  j.click(label("Data Importer"));
  j.waitFor(inside(namedFrom("data_importer_page"), label("Data Importer")), 30000);
  j.step("in Portuguese, the rail and the page say it in Portuguese");
  j.click(namedFrom("nav_rail_language_selector"));
  j.click(namedFrom("nav_rail_language_option:pt"), 10000);
  j.waitFor(inside(namedFrom("data_importer_page"), label("Importador de Dados")), 30000);
  j.waitFor(label("Importador de Dados", 1));
  j.step("back in English");
  j.click(namedFrom("nav_rail_language_selector"));
  j.click(namedFrom("nav_rail_language_option:en"), 10000);
  j.waitFor(inside(namedFrom("data_importer_page"), label("Data Importer")), 30000);
  j.finish();
}

namespace {

// The id that ends the name of the row (`prefix` + id) whose rectangle holds the label `text`.
std::string idOfRowShowing(Journey& j, const std::string& prefix, const std::string& text) {
  std::string found;
  j.waitUntil("a row shows " + text, [&] {
    for (const auto& shown : j.findAll(label(text))) {
      for (const auto& row : j.findAll(namedFrom(prefix))) {
        if (shown.x() >= row.x() && shown.y() >= row.y() && shown.x() < row.x() + row.width() &&
            shown.y() < row.y() + row.height()) {
          found = row.data.value("name", "").substr(prefix.size());
          return true;
        }
      }
    }
    return false;
  }, 30000);
  return found;
}

// The dossier from the applications, its dividers listed (or the page that says there are none).
void openMembersDossier(Journey& j) {
  openDossier(j);
  j.waitUntil("the dividers are listed", [&] {
    return j.findNow(namedFrom("dossier_unorganized_row")) ||
           j.findNow(label("To add a divider, just click the create button"));
  }, 30000);
}

}  // namespace

// A divider its owner shares with a role is seen by a plain member of the club only once he holds the role: signed
// in himself, he does not see it; the administrator gives him the role from his profile; signed in again, he sees
// it.
TEST(ModulesJourney, ADividerSeenByAMemberOnlyThroughARole) {
  Journey j("a-divider-seen-through-a-role");
  j.start();
  j.signIn();
  j.step("a role in the user management");
  j.click(label("User management"));
  j.click(namedFrom("usermgmt_tab_roles"), 30000);
  createRole(j, "Analyst");
  j.step("a divider in the dossier, which the role may view");
  openDossier(j);
  const std::string scouting = createDivider(j, "Scouting");
  openDividerPermissions(j, scouting);
  const std::size_t view = j.waitFor(namedFrom("permissions_table")).column("View");
  j.click(namedFrom("permissions_tab_roles"));
  addPermissionReceiver(j, "Analyst");
  j.waitUntil("the role's view box is ticked", [&] {
    auto role = permissionsRow(j, "", "Analyst");
    return role && role->active(view).value_or(false);
  });
  j.click(namedFrom("permissions_save"));
  j.waitUntil("the stand-in holds the role's view", [&] {
    auto rows = storedRolePermissions(j, "Analyst");
    return !rows.empty() && rows[0][0].find("VIEW") != std::string::npos;
  }, 60000);
  j.click(namedFrom("permissions_back"));
  j.waitFor(namedFrom("dossier_divider_menu:" + scouting), 30000);
  j.signOut();

  j.signIn("sam@veltra.test");
  j.step("the member's dossier: no divider of another's");
  openMembersDossier(j);
  // The club's data is on the device: the divider and its permission came with the first synchronisation.
  if (j.findNow(label("Scouting"))) j.fail("the member sees the divider without the role");
  j.signOut();

  j.signIn();
  j.step("the member's profile: the administrator gives him the role");
  j.click(label("User management"));
  j.click(namedFrom("usermgmt_tab_users"), 30000);
  const std::string member = idOfRowShowing(j, "usermgmt_row:", "sam@veltra.test");
  j.click(namedFrom("usermgmt_row_menu:" + member));
  j.click(namedFrom("string_table_dropdown:0"), 30000);
  j.click(label("Analyst"));
  j.waitFor(namedFrom("string_table_delete:"), 30000);
  j.waitUntil("the stand-in holds the member's role", [&] {
    return !j.standInRows("SELECT a.id FROM authentication_controller__user_to_functional_roles a JOIN "
                          "authentication_controller__functional_roles r ON r.id = a.functional_role_id JOIN "
                          "authentication_controller__users u ON u.id = a.user_id WHERE r.name = 'Analyst' AND "
                          "u.email = 'sam@veltra.test'").empty();
  }, 60000);
  j.click(namedFrom("profile_back"), 30000);
  j.signOut();

  j.signIn("sam@veltra.test");
  j.step("the member's dossier: the divider the role may view");
  openMembersDossier(j);
  dividerCardOf(j, "Scouting");
  j.finish();
}

namespace {

// What the club's data holds of an exercise's balls and players in its first two frames.
struct FramedObject {
  std::string type;
  int frame = 0;
  double x = 0, y = 0;
  std::string partner;
};

std::map<std::string, std::vector<FramedObject>> framedObjects(Journey& j) {
  std::map<std::string, std::vector<FramedObject>> out;
  for (const auto& row : j.standInRows(
           "SELECT o.id, o.type, fr.number, json(f.pos), COALESCE(f.relation_object_id, '') FROM "
           "exercises_editor__frame_objects f JOIN exercises_editor__frames fr ON fr.id = f.frame_id JOIN "
           "exercises_editor__container_objects o ON o.id = f.object_id WHERE o.type IN ('BALL', 'PLAYER') AND "
           "fr.number IN (1, 2) "
           "ORDER BY o.id, fr.number")) {
    // A position is kept as [x, y] beside its digest.
    auto pos = nlohmann::json::parse(row[3], nullptr, false);
    if (pos.is_object() && pos.contains("value")) pos = pos["value"];
    if (!pos.is_array() || pos.size() != 2) j.fail("a frame's position reads " + row[3]);
    FramedObject o{row[1], std::stoi(row[2]), pos[0].get<double>(), pos[1].get<double>(), row[4]};
    out[row[0]].push_back(o);
  }
  return out;
}

}  // namespace

// A ball at a player's feet and a ball on its own in an animated exercise: the players moved into the second frame,
// the first takes his ball with him and the other ball stays where it lay; the club's data holds both frames so.
TEST(ModulesJourney, ACarriedAndAFreeBallInTheSecondFrame) {
  Journey j("a-carried-and-a-free-ball");
  j.start();
  j.signIn();
  createExercisesProject(j, "Passing drills");
  j.step("open the project's pitch: an exercise area");
  j.click(namedFrom("ex_project_open"));
  j.waitFor(namedFrom("ex_field_canvas"), 30000);
  j.click(namedFrom("ex_tool_exercise"));
  clickPitch(j, 0.3, 0.35);
  j.waitFor(namedFrom("ex_shape_animation:"), 30000);
  j.step("two players, a ball at the first one's feet and a ball on its own");
  j.click(namedFrom("ex_tool_player"));
  clickPitch(j, 0.4, 0.5);
  clickPitch(j, 0.55, 0.6);
  j.click(namedFrom("ex_tool_ball"));
  {
    Seen canvas = j.waitFor(namedFrom("ex_field_canvas"));
    j.clickAt(canvas, static_cast<int>(0.4 * canvas.width()) + 10, static_cast<int>(0.5 * canvas.height()));
  }
  clickPitch(j, 0.48, 0.44);
  j.key("Escape");
  j.step("the area becomes an animation; in its frame the players run");
  j.click(namedFrom("ex_shape_animation:"));
  j.waitFor(namedFrom("ex_frame:"), 30000);
  j.click(namedFrom("ex_exercise_edition:"));
  {
    Seen canvas = j.waitFor(namedFrom("ex_field_canvas"));
    auto at = [&](double fx, double fy) {
      return std::pair{canvas.x() + static_cast<int>(fx * canvas.width()), canvas.y() + static_cast<int>(fy * canvas.height())};
    };
    auto [ax, ay] = at(0.4, 0.5);
    auto [bx, by] = at(0.45, 0.6);
    j.drag(ax, ay, bx, by);
    auto [cx, cy] = at(0.55, 0.6);
    auto [dx, dy] = at(0.58, 0.47);
    j.drag(cx, cy, dx, dy);
  }
  j.waitFor(namedFrom("ex_frame:", 1), 30000);
  j.step("saved under a name");
  j.click(namedFrom("ex_exercise_save:"));
  j.clickToType(namedFrom("generic_input_field_0"), 30000);
  j.type("Carry and pass");
  j.click(namedFrom("generic_input_confirm"));
  j.waitGone(namedFrom("generic_input_field_0"));
  j.step("the club's data: the carried ball went with its player, the other stayed");
  // Saving keeps a copy of the exercise under its name: each copy holds the two players and the two balls.
  std::map<std::string, std::vector<FramedObject>> objects;
  j.waitUntil("the stand-in holds both frames of the balls and players", [&] {
    objects = framedObjects(j);
    int balls = 0;
    for (const auto& [id, frames] : objects) balls += frames.size() == 2 && frames[0].type == "BALL" ? 1 : 0;
    return balls >= 4;
  }, 60000);
  std::string held;
  for (const auto& [id, frames] : objects) {
    for (const auto& f : frames) {
      held += id + " " + f.type + " in frame " + std::to_string(f.frame) + " at (" + std::to_string(f.x) + ", " +
              std::to_string(f.y) + ")" + (f.partner.empty() ? "" : " with " + f.partner) + "\n";
    }
  }
  SCOPED_TRACE(held);
  int carried = 0, free = 0;
  for (const auto& [id, frames] : objects) {
    ASSERT_EQ(frames.size(), 2u) << id;
    const FramedObject& first = frames[0];
    const FramedObject& second = frames[1];
    ASSERT_EQ(first.frame, 1);
    ASSERT_EQ(second.frame, 2);
    const bool moved = std::abs(second.x - first.x) > 1e-3 || std::abs(second.y - first.y) > 1e-3;
    if (first.type == "PLAYER") {
      EXPECT_TRUE(moved) << "player " << id << " ran in the second frame";
      continue;
    }
    EXPECT_EQ(second.partner, first.partner) << "ball " << id << " keeps its holder";
    if (first.partner.empty()) {
      ++free;
      EXPECT_FALSE(moved) << "the free ball " << id << " stays where it lay";
      continue;
    }
    ++carried;
    ASSERT_TRUE(objects.count(first.partner)) << "ball " << id << " is held by one of the players";
    const auto& holder = objects.at(first.partner);
    EXPECT_EQ(holder[0].partner, id) << "the holder holds this ball";
    EXPECT_TRUE(moved) << "the carried ball " << id << " went with its player";
    // At the holder's feet in both frames.
    EXPECT_NEAR(second.x - holder[1].x, first.x - holder[0].x, 1e-6);
    EXPECT_NEAR(second.y - holder[1].y, first.y - holder[0].y, 1e-6);
  }
  EXPECT_GE(carried, 1);
  EXPECT_GE(free, 1);
  j.finish();
}

}  // namespace veltra::app::journeys
