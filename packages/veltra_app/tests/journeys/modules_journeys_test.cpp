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

// Two tables in the designer and a relation from the second to the first, chosen from a column's Type list opened
// with a plain click; the graph of tables draws both, and the club's data holds the relation.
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
  j.step("the list still open: choose Relation, its last entry");
  j.waitFor(namedFrom("gtk-combobox-popup-menu"));
  j.key("End");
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

// An exercise drawn on the pitch: an area made an animation, two players, a ball and a cone in it, the players
// moved into a second frame; the project left and opened again shows the same, and the club's data holds it.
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
  j.step("the area becomes an animation");
  j.click(namedFrom("ex_shape_animation:"));
  j.waitFor(namedFrom("ex_frame:"), 30000);
  j.step("edit the frame: each player moved");
  j.click(namedFrom("ex_exercise_edition:"));
  {
    Seen canvas = j.waitFor(namedFrom("ex_field_canvas"));
    auto at = [&](double fx, double fy) {
      return std::pair{canvas.x() + static_cast<int>(fx * canvas.width()), canvas.y() + static_cast<int>(fy * canvas.height())};
    };
    auto [ax, ay] = at(0.4, 0.5);
    auto [bx, by] = at(0.45, 0.6);
    j.drag(ax, ay, bx, by);
    auto [cx, cy] = at(0.6, 0.6);
    auto [dx, dy] = at(0.55, 0.45);
    j.drag(cx, cy, dx, dy);
  }
  j.waitFor(namedFrom("ex_frame:", 1), 30000);
  j.step("save the exercise under a name");
  j.click(namedFrom("ex_exercise_save:"));
  j.clickToType(namedFrom("generic_input_field_0"), 30000);
  j.type("High press");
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
  j.step("the pitch shows the same exercise: its two frames and its tools");
  j.waitFor(namedFrom("ex_frame:", 1), 30000);
  j.waitFor(namedFrom("ex_exercise_play:"));
  EXPECT_EQ(count("exercises_editor__container_objects"), objects) << "reopening changed what the project holds";
  j.finish();
}

}  // namespace veltra::app::journeys
