// The documents module as a user works it, in the assembled application.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

double luminance(std::uint32_t rgb) {
  auto channel = [](std::uint32_t c) {
    const double v = static_cast<double>(c & 0xffu) / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

// How far the most distinct pixel of a label stands from the colour behind it, as a contrast ratio.
double textContrast(Journey& j, const Seen& text, std::uint32_t background) {
  const double behind = luminance(background);
  double best = 1;
  for (int y = text.y(); y < text.y() + text.height(); ++y) {
    for (int x = text.x(); x < text.x() + text.width(); x += 2) {
      const double l = luminance(j.pixelAt(x, y));
      best = std::max(best, (std::max(l, behind) + 0.05) / (std::min(l, behind) + 0.05));
    }
  }
  return best;
}

// Opens a divider's card in the dossier unless it is open. The page is drawn again whenever its data changes, so a
// click that lands on a row the page is replacing is lost: it is given again until what the card holds shows.
void openDividerCard(Journey& j, const std::string& divider, const Find& content) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    for (int look = 0; look < 10; ++look) {
      const auto seen = j.findSettled(content);
      if (seen && seen->width() > 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    j.click(namedFrom("dossier_divider_row:" + divider));
  }
}

}  // namespace

// A free template made from the documents' card: named and created, its editor opens in its frame with the name in
// the header, a text box goes in and takes typing; back on the home it is duplicated into a "(Copy)" row, and the
// copy is deleted once the question is answered.
TEST(DocumentsJourney, AFreeTemplateCreatedEditedDuplicatedAndDeleted) {
  const std::string name = "Match report";
  Journey j("a-free-template-created-edited-duplicated-deleted");
  j.start();
  j.signIn();
  j.step("open the documents from the applications");
  j.click(namedFrom("app_card_document_manager-setup"));
  j.waitFor(namedFrom("dm_home"), 30000);
  j.waitFor(namedFrom("dm_no_template_selected"), 30000);
  EXPECT_TRUE(templateNames(j).empty());

  j.step("a new template: its name");
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  // The field comes with a proposed name: replaced by the user's.
  const Seen field = j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  EXPECT_FALSE(field.text().empty());
  j.key("a", {"Control_L"});
  j.type(name);
  j.waitFor(inside(namedFrom("dm_template_name_field"), label(name)));

  j.step("Escape asks before the creation is given up; no keeps it");
  j.key("Escape");
  j.waitFor(namedFrom("dm_template_cancel_creation_cancel"), 20000);
  j.click(namedFrom("dm_template_cancel_creation_cancel"));
  j.waitGone(namedFrom("dm_template_cancel_creation_cancel"), 20000);
  j.waitFor(inside(namedFrom("dm_template_name_field"), label(name)));

  j.step("create it: its editor opens in its frame");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedShowing("dm_editor_name", name), 30000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);

  j.step("insert a text box from the toolbar");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen element = j.waitFor(namedFrom("dm_element:"), 30000);
  EXPECT_GT(element.width(), 0);
  EXPECT_GT(element.height(), 0);

  j.step("type into it");
  // A double tap opens the box for typing.
  openForTyping(j, element);
  const Seen box = j.waitFor(namedFrom("dm_text_box:"), 20000);
  EXPECT_EQ(box.data.value("name", "").substr(std::string("dm_text_box:").size()),
            element.data.value("name", "").substr(std::string("dm_element:").size()));
  j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")));
  // The click placed the caret inside the box's first text: all of it is typed over.
  j.key("a", {"Control_L"});
  j.type("Kick-off 15:00");
  j.waitFor(inside(namedFrom("dm_text_box:"), label("Kick-off 15:00")));

  j.step("leave the box by a click on the page beside it");
  // Above the box and the menu floating over it, still on the page.
  leaveBoxAbove(j, element);
  j.waitFor(namedFrom("dm_element:"));

  j.step("open the box again: it holds what was typed");
  openForTyping(j, element);
  j.waitFor(inside(namedFrom("dm_text_box:"), label("Kick-off 15:00")), 20000);
  leaveBoxAbove(j, element);

  j.step("back to the home");
  j.click(namedFrom("dm_editor_exit"));
  j.waitGone(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.waitUntil("the home lists the template", [&] { return templateNames(j) == std::vector<std::string>{name}; });

  j.step("duplicate it from its menu");
  j.click(inside(namedFrom("dm_template_row:", 0), namedFrom("dm_template_menu:")), 20000);
  j.click(namedFrom("dm_template_menu_duplicate"));
  const std::string copy = name + " (Copy)";
  j.waitUntil("the copy's row follows the original", [&] {
    return templateNames(j) == std::vector<std::string>{name, copy};
  }, 60000);
  j.waitGone(namedFrom("dm_template_duplicating"), 30000);
  // The copy is the chosen one: its row stays readable.
  const Seen copyRow = j.waitFor(namedFrom("dm_template_row:", 1));
  // Its pixels read once the application has drawn a frame after all it had to do: the row paints its name a
  // moment after it is listed.
  j.findSettled(namedFrom("dm_template_row:", 1));
  const auto copyName = nameLabel(j, 1);
  ASSERT_TRUE(copyName.has_value());
  EXPECT_GE(textContrast(j, *copyName, j.pixelAt(copyRow.x() + 2, copyRow.y() + 2)), 4.5);
  // Its setup is its own, with the places to instantiate it.
  j.waitFor(namedFrom("instantion_location:location-"), 30000);

  j.step("rename the copy: the header follows once the field is left");
  const std::string renamed = "Away report";
  j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type(renamed);
  j.key("Tab");
  // The header's own label, not the field's entry.
  Find header = namedShowing("dm_template_name", renamed);
  header.type = "GtkLabel";
  j.waitFor(header, 20000);
  j.waitUntil("the list shows the new name", [&] { return templateNames(j) == std::vector<std::string>{name, renamed}; },
              20000);

  j.step("delete the copy: the question first");
  j.click(inside(namedFrom("dm_template_row:", 1), namedFrom("dm_template_menu:")), 20000);
  j.click(namedFrom("dm_template_menu_delete"), 20000);
  j.waitFor(namedFrom("dm_template_delete_confirm"), 20000);
  // Still there while the question is open.
  EXPECT_EQ(templateNames(j), (std::vector<std::string>{name, renamed}));

  j.step("answer it: only the original stays");
  j.click(namedFrom("dm_template_delete_confirm"));
  j.waitGone(namedFrom("dm_template_delete_confirm"));
  j.waitUntil("the copy's row is gone", [&] { return templateNames(j) == std::vector<std::string>{name}; }, 30000);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// The dossier as the place a template is instantiated from: a divider made in the dossier, ticked on the template's
// setup; the divider's card then offers the template, whose action makes an instance, opens it and files it in the
// divider, where the dossier lists it.
TEST(DocumentsJourney, AnInstanceMadeFromADividerIsFiledInIt) {
  const std::string name = "Scouting report";
  Journey j("an-instance-made-from-a-divider-is-filed-in-it");
  j.start();
  j.signIn();
  j.step("a divider of the user's, made in the dossier");
  openDossier(j);
  const std::string scouting = createDivider(j, "Scouting");

  startTemplate(j, name);
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedShowing("dm_editor_name", name), 30000);
  j.click(namedFrom("dm_editor_exit"));
  j.waitFor(namedFrom("dm_home"), 30000);

  j.step("its place: the dossier, offered beside the calendar, and the divider ticked");
  j.click(namedFrom("dm_template_row:", 0), 30000);
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.waitFor(namedFrom("instantion_location_tick:location-calendar-system_calendar"), 30000);
  j.click(namedFrom("instantion_location_tick:location-dossier-divider"), 30000);
  j.click(inside(namedFrom("dossier_divider_selection"), label("Scouting")), 30000);
  j.waitUntil("the club's data holds the template's place in the divider", [&] {
    return !j.standInRows("SELECT id FROM dossier__divider_to_actions WHERE action_identifier = 'instantiate' AND "
                          "divider_id = " + scouting).empty();
  }, 60000);
  j.screenshot("the-template-s-place-in-the-dossier");

  j.step("the divider's card offers the template; its action makes the instance and opens it");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_dossier-dossier"), 30000);
  j.waitFor(namedFrom("dossier_divider_row:" + scouting), 30000);
  openDividerCard(j, scouting, namedFrom("dossier_divider_action:"));
  j.click(inside(namedFrom("dossier_divider_actions:" + scouting), namedFrom("dossier_divider_action:")), 30000);
  j.waitFor(namedShowing("dm_editor_name", name + " - 0"), 30000);
  j.waitFor(namedFrom("dm_page:0"), 30000);
  j.waitUntil("the club's data files the instance in the divider", [&] {
    return !j.standInRows("SELECT id FROM dossier__divider_to_artifacts WHERE divider_id = " + scouting).empty();
  }, 60000);
  j.screenshot("the-instance-made-from-the-divider");

  j.step("the dossier lists the instance in the divider");
  j.click(namedFrom("dm_editor_exit"));
  j.click(label("Applications"));
  j.click(namedFrom("app_card_dossier-dossier"), 30000);
  j.waitFor(namedFrom("dossier_divider_row:" + scouting), 30000);
  openDividerCard(j, scouting, namedFrom("dossier_unorganized_row:" + scouting));
  // Outside the divider's folders, in its own group.
  j.click(namedFrom("dossier_unorganized_row:" + scouting), 30000);
  j.waitFor(inside(namedFrom("dossier_unorganized:" + scouting), label(name + " - 0")), 30000);
  j.screenshot("the-instance-in-the-divider");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// A rule written on a text box through its menu's rule manager: a new template, a box holding 12, a rule "Equals
// 12" with a red fill added and saved in the manager; once the manager is closed the box is drawn red, and a box
// that does not hold 12 is not.
TEST(DocumentsJourney, ARuleAddedThroughTheManagerRecoloursTheBox) {
  Journey j("a-rule-added-through-the-manager-recolours-the-box");
  j.start();
  j.signIn();
  j.step("open the documents and create a template");
  j.click(namedFrom("app_card_document_manager-setup"));
  j.waitFor(namedFrom("dm_home"), 30000);
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type("Ruled report");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);

  j.step("a text box holding 12");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen element = j.waitFor(namedFrom("dm_element:"), 30000);
  openForTyping(j, element);
  j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
  j.key("a", {"Control_L"});
  j.type("12");
  j.waitFor(inside(namedFrom("dm_text_box:"), label("12")));
  leaveBoxAbove(j, element);
  // Its own colour before any rule, a little inside its border and away from its text, where the box stands once the
  // page has settled (on a loaded machine it can still move after the insert).
  const Seen box = whereItStands(j, element);
  const int insideX = box.x() + 6, insideY = box.y() + box.height() / 2;
  const std::uint32_t plain = j.pixelAt(insideX, insideY);

  j.step("select it: its menu offers the rules");
  j.clickAt(whereItStands(j, element));
  j.click(namedFrom("cf_manage_rules_button"), 20000);
  j.waitFor(namedFrom("cf_add_rule_button"), 20000);
  j.waitFor(namedFrom("cf_no_rules_text"));

  j.step("add a rule: equals 12, filled red");
  j.click(namedFrom("cf_add_rule_button"));
  j.waitFor(namedFrom("cf_rule_editor_dialog"), 20000);
  j.clickToType(namedFrom("cf_value_input_1"));
  j.type("12");
  j.click(namedFrom("cf_bg_color_picker"));
  j.click(namedFrom("color_swatch_FFF44336"), 20000);
  j.click(namedFrom("color_picker_apply"));
  j.waitGone(namedFrom("color_picker_apply"));
  j.screenshot("the-rule-editor");
  j.waitFor(namedFrom("cf_save_rule_button"), 20000, true);
  j.click(namedFrom("cf_save_rule_button"));
  j.waitGone(namedFrom("cf_rule_editor_dialog"));

  j.step("the manager lists the rule");
  j.waitFor(namedFrom("cf_rule_card_"), 20000);
  j.waitFor(inside(namedFrom("cf_rule_summary_0"), label("Equals 12")));
  j.screenshot("the-rule-manager");
  j.click(namedFrom("cf_close_button"));
  j.waitGone(namedFrom("cf_add_rule_button"));

  j.step("the box is drawn red");
  j.waitUntil("the box takes the rule's fill", [&] {
    return colourDistance(j.pixelAt(insideX, insideY), 0xF44336) < 24;
  }, 20000);
  EXPECT_GT(colourDistance(plain, 0xF44336), 60) << "the box was not red before";

  j.step("it holds 13: plain again");
  openForTyping(j, element);
  j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
  j.key("a", {"Control_L"});
  j.type("13");
  leaveBoxAbove(j, element);
  j.waitUntil("the box loses the rule's fill", [&] {
    return colourDistance(j.pixelAt(insideX, insideY), plain) < 24;
  }, 20000);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

namespace {

// A user table "Squad" made in the database designer, with a first column named `column`.
void makeSquadTable(Journey& j, const std::string& column) {
  j.step("a table for the template's data: Squad, in the database designer");
  makeFirstDesignerTable(j, "Squad");
  j.step("its first column: " + column);
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:"), 30000);
  j.clickToType(namedFrom("ddm_column_name:", 0));
  j.key("a", {"Control_L"});
  j.type(column);
  j.key("Return");
  j.waitUntil("the club's data holds the table", [&] {
    return j.standInRows("SELECT name FROM dynamic_database__dynamic_tables WHERE name = 'Squad'").size() == 1;
  }, 60000);
  j.click(namedFrom("ddm_table_back"));
}

// The text a size field of the setup shows.
std::string sizeText(Journey& j, const std::string& key) {
  const auto shown = j.findNow(inside(namedFrom(key), ofType("GtkEntry")));
  return shown ? shown->text() : std::string();
}

// The open template's "Created at ..." line; empty while none shows.
std::string createdLine(Journey& j) {
  const auto shown = j.findNow(namedFrom("dm_template_created"));
  return shown ? shown->text() : std::string();
}

}  // namespace

// A free template set up before it is made: its name, an A3 page, the Squad table as its data source; leaving the
// creation asks first and keeps what was filled in when the user stays. Created, its editor opens in its frame with
// the data source in its panel, and back on the home the template is listed and shows its format.
TEST(DocumentsJourney, AFreeTemplateSetUpWithAFormatAndADataSource) {
  const std::string name = "Season plan";
  Journey j("a-free-template-set-up-with-a-format-and-a-data-source");
  j.start();
  j.signIn();
  // A table is offered only with a column of its own.
  makeSquadTable(j, "Player");
  startTemplate(j, name);

  j.step("an A3 page: its sizes follow");
  EXPECT_EQ(sizeText(j, "dm_template_width"), "210");
  chooseInDropDown(j, "dm_template_format", 0);
  j.waitUntil("the sizes are A3's", [&] {
    return sizeText(j, "dm_template_width") == "297" && sizeText(j, "dm_template_height") == "420";
  });

  addSquadDataSource(j);
  EXPECT_TRUE(j.findNow(inside(namedFrom("dm_datasource_row:"), label("1  table"))).has_value());

  j.step("leaving asks first");
  j.click(namedFrom("dm_template_creation_cancel"));
  j.waitFor(namedFrom("dm_template_cancel_creation_cancel"), 20000);
  j.waitFor(label("Cancel template creation"));

  j.step("staying keeps all that was filled in");
  j.click(namedFrom("dm_template_cancel_creation_cancel"));
  j.waitGone(namedFrom("dm_template_cancel_creation_cancel"));
  j.waitFor(inside(namedFrom("dm_template_name_field"), label(name)));
  EXPECT_EQ(sizeText(j, "dm_template_height"), "420");
  j.waitFor(namedFrom("dm_datasource_row:"));

  j.step("create it: its editor opens with the data source in its panel");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedShowing("dm_editor_name", name), 30000);
  j.waitFor(label("Players"), 30000);

  j.step("back on the home: listed, and opened it shows its A3 page");
  j.click(namedFrom("dm_editor_exit"));
  j.waitFor(namedFrom("dm_home"), 30000);
  j.waitUntil("the home lists the template", [&] { return templateNames(j) == std::vector<std::string>{name}; });
  j.click(namedFrom("dm_template_row:", 0));
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.waitFor(inside(namedFrom("dm_datasource_row:"), label("Players")), 20000);
  j.waitUntil("the creation line names its page", [&] { return createdLine(j).ends_with(" \u2022 A3"); });
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// A form template: its kind, name and page, its one data source, and its fields chosen in the dialog that "Create"
// opens; closing that dialog creates nothing, choosing the field creates the form, listed on the home and shown.
// Opened in its frame, its preview hides the form's structure until the user goes back; the home in a window under
// 1000 px asks for a larger one and lists the form again once the window is wide.
TEST(DocumentsJourney, AFormTemplateSetUpAndCreatedWithItsFields) {
  const std::string name = "Squad sheet";
  Journey j("a-form-template-set-up-and-created-with-its-fields");
  j.start();
  j.signIn();
  makeSquadTable(j, "Player");
  startTemplate(j, name);

  j.step("a form: it needs its one data source before it can be made");
  chooseInDropDown(j, "dm_template_type", 0);
  j.waitUntil("the form takes a device's page", [&] { return sizeText(j, "dm_template_width") != "210"; });
  const auto create = j.waitFor(namedFrom("dm_template_creation_create"));
  EXPECT_FALSE(create.sensitive());
  // The first entry of a form's pages, whatever it is.
  chooseInDropDown(j, "dm_template_format", 0);
  addSquadDataSource(j);
  j.waitFor(namedFrom("dm_template_creation_create"), 20000, true);

  j.step("create opens the fields: closing them makes nothing");
  j.click(namedFrom("dm_template_creation_create"));
  j.waitFor(namedFrom("dm_dataview_dialog"), 30000);
  j.click(namedFrom("dm_dataview_dialog_close"));
  j.waitGone(namedFrom("dm_dataview_dialog"));
  j.waitFor(namedFrom("dm_template_setup:creation"));
  EXPECT_TRUE(templateNames(j).empty());

  j.step("create again: the table's one field comes chosen");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_dataview_dialog"), 30000);
  j.waitFor(inside(namedFrom("dm_dataview_column:"), label("Player")), 20000);
  j.waitUntil("the field is ticked", [&] {
    const auto box = j.findNow(namedFrom("dm_dataview_column:"));
    return box && box->active().value_or(false);
  });
  j.waitFor(namedFrom("dm_dataview_save"), 20000, true);
  // A note, when one shows, is read in full: never an empty band.
  if (j.findNow(namedFrom("dm_dataview_warning"))) {
    const auto texts = j.findAll(inside(namedFrom("dm_dataview_warning"), ofType("GtkLabel")));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const Seen& t) { return t.text().size() > 3; }));
  }
  j.click(namedFrom("dm_dataview_save"));
  j.waitGone(namedFrom("dm_dataview_dialog"), 30000);

  j.step("the form is made: listed, and opened it shows its kind and data source");
  j.waitUntil("the home lists the form", [&] { return templateNames(j) == std::vector<std::string>{name}; }, 60000);
  if (!j.findNow(namedFrom("dm_template_setup:edition"))) j.click(namedFrom("dm_template_row:", 0));
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.waitUntil("the creation line names a form", [&] { return createdLine(j).find(" \u2022 Form \u2022 ") != std::string::npos; }, 30000);
  j.waitFor(namedFrom("dm_datasource_row:"), 20000);

  j.step("opened in its frame, the form is laid out with its structure");
  j.click(namedFrom("dm_template_open_editor"), 20000);
  j.waitFor(namedShowing("dm_editor_name", name), 30000);
  j.waitFor(namedShowing("dm_editor_preview", "Preview"), 30000, true);
  j.waitFor(namedFrom("dm_form_structure"), 30000);

  j.step("its preview: the form as it is filled in, the structure gone");
  j.click(namedFrom("dm_editor_preview"));
  j.waitFor(namedShowing("dm_editor_preview", "Back"), 20000);
  j.waitGone(namedFrom("dm_form_structure"), 20000);
  // The form's field is still shown, the header still names it, and Back is the only way out while it lasts.
  j.waitFor(label("Player"), 20000);
  j.waitFor(namedShowing("dm_editor_name", name));
  EXPECT_FALSE(j.findNow(namedFrom("dm_editor_exit")).has_value());

  j.step("back from the preview: laid out again, and out to the home");
  j.click(namedFrom("dm_editor_preview"));
  j.waitFor(namedShowing("dm_editor_preview", "Preview"), 20000);
  j.waitFor(namedFrom("dm_form_structure"), 20000);
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.waitUntil("the home lists the form again", [&] { return templateNames(j) == std::vector<std::string>{name}; });

  j.step("a window under 1000 px: the home asks for a larger window");
  j.resizeWindow(900, 700);
  j.waitFor(label("Maximise the window to continue"), 20000);
  j.waitGone(namedFrom("dm_template_list"), 20000);
  // The help line under the title is drawn whole: text in its upper half too, not cut off above its descenders.
  const Seen help = j.waitFor(label("If you need help, contact support."));
  j.waitUntil("the help line is drawn", [&] {
    const Picture upper = j.screenArea(help.x(), help.y(), help.width(), help.height() / 2);
    const std::uint32_t behind = upper.at(0, 0);
    int ink = 0;
    for (int y = 0; y < upper.height; ++y) {
      for (int x = 0; x < upper.width; ++x) ink += colourDistance(upper.at(x, y), behind) > 60;
    }
    return ink > 20;
  });
  // The title, wrapped onto two lines, stays centred: as much room left of its text as right of it.
  const Seen title = j.waitFor(label("Maximise the window to continue"));
  const Picture titleArea = j.screenArea(title.x(), title.y(), title.width(), title.height());
  int firstInk = titleArea.width, lastInk = -1;
  for (int y = 0; y < titleArea.height; ++y) {
    for (int x = 0; x < titleArea.width; ++x) {
      if (colourDistance(titleArea.at(x, y), titleArea.at(0, 0)) <= 60) continue;
      firstInk = std::min(firstInk, x);
      lastInk = std::max(lastInk, x);
    }
  }
  ASSERT_GE(lastInk, 0) << "the title is not drawn";
  EXPECT_NEAR(firstInk, titleArea.width - 1 - lastInk, 12) << "the title's text is not centred in its place";
  j.screenshot("the-home-in-a-narrow-window");

  j.step("wide again: the list is back as it was");
  j.resizeWindow(1280, 720);
  j.waitGone(label("Maximise the window to continue"), 20000);
  j.waitUntil("the home lists the form in the wide window", [&] {
    return templateNames(j) == std::vector<std::string>{name};
  });
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// A formula rule on a text box: "$value > 10" typed in the rule editor's formula field, tried while typing and
// saved once it gives true or false; the box holding 12 is drawn red, holding 5 plain again.
TEST(DocumentsJourney, AFormulaRuleAddedThroughTheManagerRecoloursTheBox) {
  Journey j("a-formula-rule-on-a-box");
  j.start();
  j.signIn();
  j.step("open the documents and create a template");
  createTemplateNamed(j, "Formula report");

  j.step("a text box holding 12");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_0"));
  const Seen element = j.waitFor(namedFrom("dm_element:"), 30000);
  typeIntoBox(j, element, "12");
  // Sampled where the box stands once the page has settled, not where it was inserted.
  const Seen box = whereItStands(j, element);
  const int insideX = box.x() + 6, insideY = box.y() + box.height() / 2;
  const std::uint32_t plain = j.pixelAt(insideX, insideY);

  j.step("its manager, a new rule given by a formula");
  j.clickAt(whereItStands(j, element));
  j.click(namedFrom("cf_manage_rules_button"), 20000);
  j.click(namedFrom("cf_add_rule_button"), 20000);
  j.waitFor(namedFrom("cf_rule_editor_dialog"), 20000);
  j.click(inside(namedFrom("cf_rule_type_toggle"), label("Formula")));
  j.waitFor(namedFrom("cf_formula_field"), 20000);

  j.step("a formula that is no true or false cannot be saved");
  j.clickToType(inside(namedFrom("cf_formula_field"), ofType("GtkTextView")), 20000);
  j.type("$value + 1");
  j.waitFor(inside(namedFrom("cf_formula_message"), label("Formula must result in true/false")), 20000);
  EXPECT_FALSE(j.waitFor(namedFrom("cf_save_rule_button")).sensitive());

  j.step("one that is: saved with a red fill");
  j.key("a", {"Control_L"});
  j.type("$value > 10");
  pickRedFill(j);
  j.waitFor(namedFrom("cf_save_rule_button"), 20000, true);
  j.screenshot("the-formula-rule-editor");
  j.click(namedFrom("cf_save_rule_button"));
  j.waitGone(namedFrom("cf_rule_editor_dialog"), 30000);
  j.waitFor(namedFrom("cf_rule_card_"), 20000);
  j.screenshot("the-manager-with-the-formula-rule");
  j.click(namedFrom("cf_close_button"));
  j.waitGone(namedFrom("cf_add_rule_button"));

  j.step("12 is more than 10: the box is drawn red");
  j.waitUntil("the box takes the rule's fill", [&] {
    return colourDistance(j.pixelAt(insideX, insideY), kRuleRed) < 24;
  }, 30000);
  EXPECT_GT(colourDistance(plain, kRuleRed), 60) << "the box was not red before";

  j.step("5 is not: plain again");
  typeIntoBox(j, element, "5");
  j.waitUntil("the box loses the rule's fill", [&] {
    return colourDistance(j.pixelAt(insideX, insideY), plain) < 24;
  }, 30000);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// A rule on a table's first column, "Is blank" filled red, written in the table's manager: the column's empty cells
// are drawn red and the other column's are not; Ctrl+Z takes the rule back as one edit and Ctrl+Shift+Z brings it
// again.
TEST(DocumentsJourney, ATableRuleColoursItsColumnAndIsUndoneAndRedone) {
  Journey j("a-table-rule-undone");
  j.start();
  j.signIn();
  j.step("open the documents and create a template");
  createTemplateNamed(j, "Ruled table");

  j.step("a table from the toolbar");
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  const Seen table = j.waitFor(namedFrom("dm_element:"), 30000);
  // The table's frame scanned across, half-way down, found again each time (the page moves as the side panels
  // come and go): where the rule's red begins and ends in it, -1 for none.
  struct RedRun {
    int from = -1, to = -1, width = 0;
  };
  auto redRun = [&] {
    const Seen now = j.waitFor(namedFrom("dm_element:"));
    RedRun run;
    run.width = now.width();
    const int y = now.y() + now.height() / 2;
    for (int dx = 0; dx < now.width(); dx += 2) {
      if (colourDistance(j.pixelAt(now.x() + dx, y), kRuleRed) >= 24) continue;
      if (run.from < 0) run.from = dx;
      run.to = dx;
    }
    return run;
  };
  // One column red, one cell wide, and the second column beside it not.
  auto firstColumnRed = [&] {
    const RedRun run = redRun();
    return run.from >= 0 && run.to - run.from >= 60 && run.width - run.to > 40;
  };
  auto noRed = [&] { return redRun().from < 0; };
  EXPECT_TRUE(noRed()) << "no cell is red before";

  j.step("its manager: a rule for its first column");
  if (!j.findNow(namedFrom("cf_manage_rules_button"))) j.clickAt(table, table.width() / 2, 4);
  j.click(namedFrom("cf_manage_rules_button"), 20000);
  j.click(namedFrom("cf_add_rule_button"), 20000);
  j.waitFor(namedFrom("cf_rule_editor_dialog"), 20000);
  j.waitFor(namedFrom("cf_scope_selector"), 20000);
  j.click(namedFrom("cf_operator_dropdown"));
  j.click(label("Is blank"), 20000);
  j.waitUntil("the operator is chosen", [&] {
    return j.findNow(inside(namedFrom("cf_operator_dropdown"), label("Is blank"))).has_value();
  });
  pickRedFill(j);
  j.waitFor(namedFrom("cf_save_rule_button"), 20000, true);
  j.screenshot("the-table-rule-editor");
  j.click(namedFrom("cf_save_rule_button"));
  j.waitGone(namedFrom("cf_rule_editor_dialog"), 30000);
  j.waitFor(inside(namedFrom("cf_rule_summary_0"), label("Column 1 Is blank")), 20000);
  j.screenshot("the-table-rule-manager");
  j.click(namedFrom("cf_close_button"));
  j.waitGone(namedFrom("cf_add_rule_button"));

  j.step("the first column's empty cells are drawn red, the second column's are not");
  j.waitUntil("the first column alone takes the fill", firstColumnRed, 30000);

  j.step("Ctrl+Z takes the rule back");
  // Beside the table, on the page: the editor has the keys, no cell's text.
  const Seen selected = j.waitFor(namedFrom("dm_element:"));
  j.clickScreen(selected.x() + selected.width() / 2, selected.y() - 120);
  j.waitGone(namedFrom("cf_manage_rules_button"));
  j.waitUntil("the first column stays red once the table is left", firstColumnRed);
  j.key("z", {"Control_L"});
  j.waitUntil("no cell is red again", noRed, 30000);

  j.step("Ctrl+Shift+Z brings it again");
  j.key("z", {"Control_L", "Shift_L"});
  j.waitUntil("the first column alone is red again", firstColumnRed, 30000);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// Three templates made one after the other, each given its own colour in the calendar while it is created: every
// creation starts with no place ticked, and the calendar offers each of them afterwards.
TEST(DocumentsJourney, ThreeTemplatesMadeInARowEachKeepTheirCalendarPlace) {
  const std::vector<std::string> names{"Warm-up plan", "Set pieces", "Recovery day"};
  Journey j("three-templates-made-in-a-row-each-keep-their-calendar-place");
  j.start();
  j.signIn();
  const std::string tick = "instantion_location_tick:location-calendar-system_calendar";
  for (std::size_t i = 0; i < names.size(); ++i) {
    startTemplate(j, names[i]);
    j.step("the creation of " + names[i] + " starts fresh: the calendar is not ticked");
    const Seen box = j.waitFor(namedFrom(tick), 30000);
    EXPECT_EQ(box.active(), std::optional<bool>(false)) << names[i];
    EXPECT_FALSE(j.findNow(namedFrom("calendar_destination_color:"))) << names[i];
    j.screenshot("a-fresh-creation-" + std::to_string(i + 1));

    j.step("its calendar place: ticked, with a colour of its own");
    j.click(namedFrom(tick));
    // Each template another circle of the palette's first row; the circles slide in under the tick, and are aimed
    // at once they stand still.
    const Seen colour =
        whereItStands(j, j.waitFor(namedFrom("calendar_destination_color:", static_cast<int>(i)), 30000));
    j.clickAt(colour);
    j.waitUntil("the circle is the chosen one", [&] {
      const auto now = j.findNow(namedFrom("calendar_destination_color:", static_cast<int>(i)));
      return now && now->active() == std::optional<bool>(true);
    });
    if (i == 0) j.screenshot("the-calendar-colours-on-their-panel");
    j.click(namedFrom("dm_template_creation_create"), 20000);
    j.waitFor(namedShowing("dm_editor_name", names[i]), 30000);
    j.waitUntil("the club's data holds a place for every template made so far", [&] {
      return j.standInRows("SELECT id FROM calendar__system_calendar_to_actions WHERE action_identifier = "
                           "'instantiate'").size() == i + 1;
    }, 60000);
    j.click(namedFrom("dm_editor_exit"));
    j.waitFor(namedFrom("dm_home"), 30000);
  }
  // One colour each.
  EXPECT_EQ(j.standInRows("SELECT DISTINCT hex(metadata) FROM calendar__system_calendar_to_actions").size(),
            names.size());

  j.step("the calendar's slot offers the three templates");
  j.click(label("Applications"));
  j.click(namedFrom("app_card_calendar-calendar"), 30000);
  j.click(namedFrom("calendar_slot_add:"), 30000);
  for (const auto& name : names) {
    Find offered = label(name);
    offered.window = "Events";
    j.waitFor(offered, 30000);
  }
  EXPECT_EQ(j.findAll(namedFrom("calendar_action:")).size(), names.size());
  j.screenshot("the-calendar-offers-the-three-templates");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

}  // namespace veltra::app::journeys
