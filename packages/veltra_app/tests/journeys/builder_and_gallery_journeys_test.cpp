// The screen builder and the asset library as a user meets them from the rail, in the assembled application.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// A picture of two colours written where the user keeps his pictures; answers its path.
std::string pictureInHome(Journey& j, const std::string& name, std::uint32_t left) {
  std::string folder = j.home() + "/Pictures";
  std::filesystem::create_directories(folder);
  Picture picture;
  picture.width = 160;
  picture.height = 90;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) picture.rgb.push_back(x < 80 ? left : 0xFAFAFA);
  }
  std::string path = folder + "/" + name;
  writePng(picture, path);
  return path;
}

// The add card's file chooser takes the file; its card shows.
void importThroughTheAddCard(Journey& j, const std::string& path) {
  j.click(namedFrom("gallery_add_card"), 30000);
  Find chooser = ofType("GtkFileChooserDialog");
  j.waitFor(chooser, 30000);
  j.typeLocation(chooser, path);
  j.click(inside(chooser, label("_Open")));
  j.waitGone(chooser);
  j.waitFor(inside(namedFrom("gallery_tile:"), label(path.substr(path.rfind('/') + 1))), 60000);
}

// The asset's id in the club's data, by its name.
std::string assetId(Journey& j, const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  j.waitUntil("the stand-in holds " + name, [&] {
    rows = j.standInRows("SELECT id FROM assets_manager__assets WHERE name = '" + name + "' AND status = 'ACTIVE'");
    return !rows.empty();
  }, 60000);
  return rows[0][0];
}

// Item `n` of the menu of the card of `id` (every card's when empty), chosen once the menu offers it.
void chooseFromCardMenu(Journey& j, int n, const std::string& id = "") {
  Find button = namedFrom("gallery_tile_menu:" + id);
  j.waitFor(button, 30000, true);
  j.click(button);
  j.waitFor(namedFrom("assets_action:" + std::to_string(n)), 20000, true);
  j.click(namedFrom("assets_action:" + std::to_string(n)));
  j.waitGone(namedFrom("assets_action:"), 20000);
}

// The card of `id` tells this state.
void cardInState(Journey& j, const std::string& id, const std::string& state) {
  j.waitFor(inside(namedFrom("gallery_tile:" + id), label(state)), 60000);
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

// The screen builder's "Modules" group offers the exercise editor beside match analysis: placed in a screen, its
// section shows the editor's home, and the club's data holds the element.
TEST(BuilderJourney, TheExerciseEditorPlacedFromTheModulesGroup) {
  Journey j("the-exercise-editor-placed-from-the-modules-group");
  j.start();
  j.signIn();
  j.step("the screens of the Apps Builder: a first screen of one section");
  j.click(label("Apps Builder"));
  j.click(namedFrom("apps_builder_open_screens"), 30000);
  j.click(namedFrom("add_first_screen"), 30000);
  j.clickToType(namedFrom("screen_name"), 30000);
  j.type("Training");
  j.click(namedFrom("layout_0"));
  j.click(namedFrom("screen_form_confirm"), 20000);
  j.waitGone(namedFrom("screen_form_confirm"));
  waitForChosenScreen(j, "Training");
  j.step("Add Elements: the Modules group holds the exercise editor and match analysis");
  j.click(namedFrom("add_elements_"), 30000);
  Find choice = namedFrom("element_choice_dialog");
  j.waitFor(choice, 30000);
  j.waitFor(inside(choice, label("Modules")), 20000);
  j.waitFor(inside(choice, label("Match Analysis")), 20000);
  j.click(inside(choice, label("Exercise editor")));
  j.waitFor(namedFrom("element_choice_select"), 20000, true);
  j.screenshot("the-exercise-editor-chosen");
  j.click(namedFrom("element_choice_select"));
  j.waitGone(choice);
  j.step("the section shows the editor's home");
  j.waitFor(namedFrom("delete_element_"), 30000);
  j.waitFor(namedFrom("ex_home"), 30000);
  j.screenshot("the-exercise-editor-in-its-section");
  j.step("Save: the club's data holds the element");
  j.waitFor(namedFrom("save_screen"), 20000, true);
  j.click(namedFrom("save_screen"));
  j.waitUntil("the stand-in holds the placed exercise editor", [&] {
    return !j.standInRows("SELECT id FROM screens__elements WHERE locator_instance_name = "
                          "'exercisesEditorModuleElement'").empty();
  }, 60000);
  j.finish();
}

// From the rail's Gallery: an image from a folder of the user's imported through the add card, then every item of
// its card's menu: uploaded to the club's storage, removed from the device and downloaded again, export offered but
// off, renamed, and deleted after the question.
TEST(GalleryJourney, AnImageThroughEveryItemOfItsCardsMenu) {
  Journey j("an-image-through-every-item-of-its-cards-menu");
  j.start();
  j.signIn();
  std::string image = pictureInHome(j, "kick.png", 0x2E7D32);
  j.step("the rail's Gallery: an empty library with its add card");
  j.click(label("Gallery"));
  j.waitFor(namedFrom("gallery_add_card"), 30000);
  j.step("the add card: the file chooser takes the image");
  importThroughTheAddCard(j, image);
  const std::string id = assetId(j, "kick");
  cardInState(j, id, "Local");
  j.step("Upload from the card's menu: the file reaches the club's storage");
  j.click(namedFrom("gallery_tile_menu:" + id), 30000);
  j.waitFor(namedFrom("assets_action:1"), 20000, true);
  if (j.findNow(namedFrom("assets_action:3"))->sensitive()) j.fail("Export can be chosen");
  j.screenshot("the-card-menu");
  j.click(namedFrom("assets_action:1"));
  j.waitUntil("the stand-in has the file", [&] {
    return !j.standInRows("SELECT id FROM assets_manager__assets WHERE id = " + id + " AND uploaded_to_cloud = 1").empty();
  }, 60000);
  cardInState(j, id, "Local e Remote");
  if (!j.applicationRunning()) j.fail("the window closed");
  j.step("Remove from device from the card's menu: the file is only in the storage");
  chooseFromCardMenu(j, 4, id);
  cardInState(j, id, "Remote");
  j.step("Download from the card's menu: the file is here again");
  chooseFromCardMenu(j, 2, id);
  cardInState(j, id, "Local e Remote");
  j.step("Edit name from the card's menu");
  chooseFromCardMenu(j, 0, id);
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
  chooseFromCardMenu(j, 5, id);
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

// Two computers of one user: on the laptop two images imported and one of them uploaded from its card's menu; on the
// club PC the uploaded one is downloaded from its card's menu and its file is there, and the other says it is on
// another device.
TEST(GalleryJourney, AnUploadedImageDownloadedOnTheSecondComputerAndTheOtherExplained) {
  Journey laptop("an-uploaded-image-downloaded-on-the-second-computer");
  laptop.start();
  laptop.signIn();
  laptop.step("the laptop: two images imported, one uploaded");
  laptop.click(label("Gallery"));
  laptop.waitFor(namedFrom("gallery_add_card"), 30000);
  importThroughTheAddCard(laptop, pictureInHome(laptop, "kick.png", 0x2E7D32));
  importThroughTheAddCard(laptop, pictureInHome(laptop, "corner.png", 0x1565C0));
  const std::string kick = assetId(laptop, "kick");
  const std::string corner = assetId(laptop, "corner");
  chooseFromCardMenu(laptop, 1, kick);
  laptop.waitUntil("the stand-in has the uploaded file", [&] {
    return !laptop.standInRows("SELECT id FROM assets_manager__assets WHERE id = " + kick + " AND uploaded_to_cloud = 1")
                .empty();
  }, 60000);
  cardInState(laptop, kick, "Local e Remote");
  const auto digest = laptop.standInRows("SELECT content_hash FROM assets_manager__assets WHERE id = " + kick)[0][0];

  Journey pc("club-pc", laptop);
  pc.start();
  pc.signIn();
  pc.step("the club PC's gallery: one image in the storage, the other only on the laptop");
  pc.click(label("Gallery"));
  cardInState(pc, kick, "Remote");
  cardInState(pc, corner, "On another device");
  pc.waitFor(inside(namedFrom("gallery_tile:" + corner),
                    label("This file is not available. Please check another device.")), 30000);
  pc.waitUntil("the never uploaded image offers no Download", [&] {
    pc.click(namedFrom("gallery_tile_menu:" + corner), 30000);
    pc.waitFor(namedFrom("assets_action:0"), 20000);
    const bool offered = pc.findNow(namedFrom("assets_action:2")).has_value();
    pc.key("Escape");
    pc.waitGone(namedFrom("assets_action:"), 20000);
    return !offered;
  });
  const auto devicesBefore = pc.standInRows("SELECT device_ids FROM assets_manager__assets WHERE id = " + kick)[0][0];
  pc.step("Download from the uploaded image's menu: its file is on the club PC");
  chooseFromCardMenu(pc, 2, kick);
  cardInState(pc, kick, "Local e Remote");
  pc.waitUntil("the file is in the PC's asset folder", [&] {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(pc.home(), ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->path().filename() == digest + ".png") return true;
    }
    return false;
  }, 30000);
  pc.waitUntil("the club's data lists the PC among the asset's devices", [&] {
    auto rows = pc.standInRows("SELECT device_ids FROM assets_manager__assets WHERE id = " + kick);
    // The laptop's list with one more device in it.
    return !rows.empty() && rows[0][0] != devicesBefore && rows[0][0].size() > devicesBefore.size();
  }, 60000);
  pc.finish();
  laptop.finish();
}

}  // namespace veltra::app::journeys
