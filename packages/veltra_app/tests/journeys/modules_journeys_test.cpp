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

}  // namespace veltra::app::journeys
