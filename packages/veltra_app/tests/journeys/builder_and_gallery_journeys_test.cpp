// The screen builder and the asset library as a user meets them from the rail, in the assembled application.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

// The screen chooser's field names the screen shown (the main screen's name carries its chip's text after it).
void waitForChosenScreen(Journey& j, const std::string& name) {
  j.waitUntil("the screen chooser shows " + name, [&] {
    // The drop-down tells its choice by its accessible name, or through the cell inside it.
    for (const auto& shown : j.findAll(inside(namedFrom("screen_chooser"), Find{}))) {
      for (const auto& [key, value] : shown.data.items()) {
        if (value.is_string() && key != "name" && value.get<std::string>().rfind(name, 0) == 0) return true;
      }
    }
    return false;
  }, 30000);
}

}  // namespace

// From the rail's Apps Builder to its screens: the first screen made with two sections side by side, a module
// placed in one, saved, then left for another module; opened again, the screen comes back with what it holds.
TEST(BuilderJourney, AScreenBuiltSavedLeftAndOpenedAgain) {
  Journey j("a-screen-built-saved-left-and-opened-again");
  j.start();
  j.signIn();
  j.step("the rail's Apps Builder: its page leads to the screens");
  j.click(label("Apps Builder"));
  j.waitFor(namedFrom("apps_builder_open_screens"), 30000);
  j.step("the screens: the invitation to make the first one");
  j.click(namedFrom("apps_builder_open_screens"));
  j.waitFor(namedFrom("add_first_screen"), 30000);
  j.step("Add Screen: a name and the two-sections layout");
  j.click(namedFrom("add_first_screen"));
  j.clickToType(namedFrom("screen_name"), 30000);
  j.type("Match day");
  j.click(namedFrom("layout_1"));
  j.waitUntil("the two-sections layout is the one picked, and only it", [&] {
    auto single = j.findNow(namedFrom("layout_0"));
    auto picked = j.findNow(namedFrom("layout_1"));
    return single && picked && picked->active().value_or(false) && !single->active().value_or(true);
  });
  j.screenshot("the-form-filled");
  j.step("Create: the screen with its two empty sections");
  j.click(namedFrom("screen_form_confirm"), 20000);
  j.waitGone(namedFrom("screen_form_confirm"));
  j.waitFor(namedFrom("add_elements_", 1), 30000);
  waitForChosenScreen(j, "Match day");
  j.step("Add Elements in the first section: the choice of elements");
  j.click(namedFrom("add_elements_"));
  Find choice = namedFrom("element_choice_dialog");
  j.waitFor(choice, 30000);
  j.click(inside(choice, label("Match Analysis")));
  j.waitFor(namedFrom("element_choice_select"), 20000, true);
  j.screenshot("the-module-chosen");
  j.click(namedFrom("element_choice_select"));
  j.waitGone(choice);
  j.step("the module placed in the first section, the second still empty");
  j.waitFor(namedFrom("delete_element_"), 30000);
  j.waitGone(namedFrom("add_elements_", 1));
  j.waitFor(namedFrom("add_elements_"));
  j.step("Save: the club's data holds the screen and its element");
  j.waitFor(namedFrom("save_screen"), 20000, true);
  j.click(namedFrom("save_screen"));
  j.waitUntil("Save has nothing left to save", [&] {
    auto save = j.findNow(namedFrom("save_screen"));
    return save && !save->sensitive();
  }, 30000);
  j.waitUntil("the stand-in holds the screen and its placed element", [&] {
    return !j.standInRows("SELECT id FROM screens__screens WHERE name = 'Match day' AND status = 'ACTIVE'").empty() &&
           !j.standInRows("SELECT id FROM screens__elements WHERE locator_instance_name = "
                           "'matchAnalysisModuleElement'").empty();
  }, 60000);
  j.step("another module, the Gallery: the screens are left without a question");
  j.click(label("Gallery"));
  j.waitGone(namedFrom("screens_page"), 30000);
  if (j.findNow(namedFrom("unsaved_changes_dialog"))) j.fail("a saved screen asks about unsaved changes");
  j.waitFor(namedFrom("gallery_dropzone"), 30000);
  j.step("back to the screens: the screen holds its module");
  j.click(label("Apps Builder"));
  j.click(namedFrom("apps_builder_open_screens"), 30000);
  waitForChosenScreen(j, "Match day");
  j.waitFor(namedFrom("delete_element_"), 30000);
  j.waitFor(namedFrom("add_elements_"));
  if (j.findNow(namedFrom("add_elements_", 1))) j.fail("the placed module was not kept");
  j.waitFor(namedFrom("save_screen"));
  if (j.findNow(namedFrom("save_screen"))->sensitive()) j.fail("the reopened screen says it has unsaved changes");
  j.finish();
}

// From the rail's Gallery: an image from a folder of the user's imported through the add card, seen in the
// gallery, renamed from its card's menu and deleted after the question.
TEST(GalleryJourney, AnImageImportedRenamedAndDeleted) {
  Journey j("an-image-imported-renamed-and-deleted");
  j.start();
  j.signIn();
  std::string folder = j.home() + "/Pictures";
  std::filesystem::create_directories(folder);
  Picture picture;
  picture.width = 160;
  picture.height = 90;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) picture.rgb.push_back(x < 80 ? 0x2E7D32 : 0xFAFAFA);
  }
  std::string image = folder + "/kick.png";
  writePng(picture, image);
  j.step("the rail's Gallery: an empty library with its add card");
  j.click(label("Gallery"));
  j.waitFor(namedFrom("gallery_add_card"), 30000);
  j.step("the add card: the file chooser takes the image");
  j.click(namedFrom("gallery_add_card"));
  Find chooser = ofType("GtkFileChooserDialog");
  j.waitFor(chooser, 30000);
  j.typeLocation(chooser, image);
  j.click(inside(chooser, label("_Open")));
  j.waitGone(chooser);
  j.step("the image in the gallery, and in the club's data");
  j.waitFor(namedFrom("gallery_tile:"), 60000);
  j.waitFor(inside(namedFrom("gallery_tile:"), label("kick.png")), 30000);
  j.waitUntil("the stand-in holds the asset", [&] {
    return !j.standInRows("SELECT id FROM assets_manager__assets WHERE name = 'kick' AND status = 'ACTIVE'").empty();
  }, 60000);
  j.step("Edit name from the card's menu");
  j.click(namedFrom("gallery_tile_menu:"), 30000);
  j.waitFor(namedFrom("assets_action:0"));
  j.screenshot("the-card-menu");
  j.click(namedFrom("assets_action:0"));
  j.clickToType(namedFrom("generic_input_field_0"), 30000);
  j.key("a", {"Control_L"});
  j.type("corner");
  j.waitUntil("the field holds the new name", [&] {
    auto field = j.findNow(namedFrom("generic_input_field_0"));
    return field && field->text() == "corner";
  });
  j.screenshot("the-new-name-typed");
  j.click(label("Confirm"));
  j.waitGone(namedFrom("generic_input_field_0"));
  j.step("the card under its new name, and the club's data too");
  j.waitFor(inside(namedFrom("gallery_tile:"), label("corner.png")), 30000);
  j.waitUntil("the stand-in holds the new name", [&] {
    return !j.standInRows("SELECT id FROM assets_manager__assets WHERE name = 'corner' AND status = 'ACTIVE'").empty();
  }, 60000);
  j.step("Delete from the card's menu: the question names the image");
  j.click(namedFrom("gallery_tile_menu:"), 30000);
  j.click(namedFrom("assets_action:5"));
  j.waitFor(label("Are you sure you want to delete \"corner\"?"), 30000);
  j.step("Delete confirmed: the gallery is empty again");
  j.click(namedFrom("assets_delete_confirm"));
  j.waitGone(namedFrom("gallery_tile:"), 30000);
  j.waitFor(namedFrom("gallery_add_card"), 30000);
  j.waitUntil("the stand-in holds the asset as deleted", [&] {
    return !j.standInRows("SELECT id FROM assets_manager__assets WHERE name = 'corner' AND status = 'DELETED'").empty();
  }, 60000);
  j.finish();
}

}  // namespace veltra::app::journeys
