// The modules other than match analysis as a user works them, in the assembled application.

#include <gtest/gtest.h>

#include "journey.h"

namespace veltra::app::journeys {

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
  j.click(namedFrom("usermgmt_create"), 30000);
  j.clickToType(namedFrom("role_creation_name"));
  j.type("Coach");
  j.click(namedFrom("role_creation_create"));
  j.waitGone(namedFrom("role_creation_name"));
  j.waitFor(label("Coach"), 30000);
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
  j.step("the roles again, and the page once more");
  j.click(namedFrom("usermgmt_tab_roles"));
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

}  // namespace veltra::app::journeys
