// The size input and the drop-down in a real window: typing, Enter, leaving the field, preview and apply.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/document/panel_inputs.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace pit = platform::ui::testing;

class PanelInputsViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pit::initToolkit(); }
  void show(Gtk::Widget& content) {
    window.add(box);
    box.pack_start(content, Gtk::PACK_SHRINK);
    box.pack_start(other, Gtk::PACK_SHRINK);
    window.set_default_size(320, 160);
    window.show_all();
    pit::activate(window);
    pit::iterateFrames(window);
  }
  void type(Gtk::Entry& entry, const std::string& text) {
    entry.grab_focus();
    entry.set_text("");
    int position = 0;
    entry.insert_text(text, static_cast<int>(text.size()), position);
    pit::drain();
  }
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Entry other;
};

TEST_F(PanelInputsViewTest, SizeReportsOnlyAcceptedSizes) {
  std::vector<int> reported;
  SizeDefinition size(100, persistence::Units::px, [&](int v) { reported.push_back(v); }, 30, 2000,
                      "dm_table_row_height");
  show(size);

  type(size.entry(), "2x0");
  EXPECT_EQ(size.entry().get_text(), "") << "a text with other characters is kept out";

  type(size.entry(), "20");
  EXPECT_EQ(size.errorText(), "Minimum value 30px");
  pit::pressKey(window, GDK_KEY_Return);
  pit::drain();
  EXPECT_TRUE(reported.empty()) << "an out-of-bounds size is never reported";

  type(size.entry(), "2500");
  EXPECT_EQ(size.errorText(), "Maximum value 2Kpx");
  pit::snapshot(window, "/tmp/h78a-size-error.png");

  type(size.entry(), "120");
  EXPECT_EQ(size.errorText(), "");
  other.grab_focus();
  pit::drain();
  EXPECT_EQ(reported, std::vector<int>{120}) << "leaving the field submits";

  type(size.entry(), "");
  pit::pressKey(window, GDK_KEY_Return);
  pit::drain();
  EXPECT_EQ(reported.back(), 100) << "an emptied field reports the current value again";

  size.setValue(640);
  EXPECT_EQ(size.entry().get_text(), "640");
}

TEST_F(PanelInputsViewTest, DropdownPreviewsOrAppliesChoices) {
  const std::vector<DropdownItem<std::string>> items = {{"Portrait", "portrait"}, {"Landscape", "landscape"}};
  std::vector<std::string> changed;
  std::vector<std::string> previewed;
  TemplateDropdownMenu<std::string> preview(
      items, 200, "Orientation", [&](const std::string& v) { changed.push_back(v); }, std::string("portrait"), false,
      false, [&](const std::string& v) { previewed.push_back(v); });
  TemplateDropdownMenu<std::string> direct(items, 200, "Orientation",
                                           [&](const std::string& v) { changed.push_back("direct:" + v); },
                                           std::string("portrait"));
  box.pack_start(direct, Gtk::PACK_SHRINK);
  show(preview);
  pit::snapshot(window, "/tmp/h78a-dropdown.png");

  preview.combo().set_active(1);
  pit::drain();
  EXPECT_EQ(preview.previewValue(), std::optional<std::string>("landscape"));
  EXPECT_EQ(preview.combo().get_active_text(), "Landscape");
  EXPECT_EQ(previewed, std::vector<std::string>{"landscape"});
  EXPECT_TRUE(changed.empty()) << "a preview choice is not applied";
  preview.resetPreview();
  EXPECT_FALSE(preview.previewValue());
  EXPECT_EQ(preview.combo().get_active_text(), "Portrait");

  preview.combo().set_active(1);
  preview.setValue(std::string("landscape"));
  EXPECT_FALSE(preview.previewValue()) << "a new value from the owner clears the preview";

  direct.combo().set_active(1);
  pit::drain();
  direct.combo().set_active(1);
  pit::drain();
  EXPECT_EQ(changed, (std::vector<std::string>{"direct:landscape", "direct:landscape"}))
      << "each choice is applied once, and the shown value stays the owner's";
  EXPECT_EQ(direct.combo().get_active_text(), "Portrait");
  EXPECT_FALSE(direct.previewValue());
}

}  // namespace
}  // namespace veltra::document_manager

namespace veltra::document_manager {
namespace {

TEST_F(PanelInputsViewTest, TextFieldGrowsWithItsErrorAndDefersANewValueWhileEdited) {
  auto rules = [](std::optional<std::string> initial, bool disabled = false) {
    TemplateTextFieldOptions o;
    o.initialValue = std::move(initial);
    o.label = "Name";
    o.disabled = disabled;
    o.validator = [](const std::string& text) -> std::optional<std::string> {
      if (text.size() < 3) return std::string("At least 3 characters");
      return std::nullopt;
    };
    return o;
  };
  int focusLost = 0;
  auto first = rules(std::string("Match report"));
  first.onFocusLost = [&] { ++focusLost; };
  TemplateTextField field(first);
  show(field);
  EXPECT_EQ(field.currentHeight(), 56);

  type(field.entry(), "ab");
  EXPECT_EQ(field.errorText(), "At least 3 characters");
  EXPECT_EQ(field.currentHeight(), 76);
  pit::iterateFrames(window);
  pit::snapshot(window, "/tmp/h78a-text-error.png");
  type(field.entry(), "abc");
  EXPECT_EQ(field.errorText(), "");
  EXPECT_EQ(field.currentHeight(), 56);

  // A new value while focused waits for the focus to leave.
  auto second = rules(std::string("Season plan"));
  second.onFocusLost = [&] { ++focusLost; };
  field.update(second);
  EXPECT_EQ(field.text(), "abc");
  other.grab_focus();
  pit::drain();
  EXPECT_EQ(field.text(), "Season plan");
  EXPECT_GE(focusLost, 1);

  // Typing after the new value arrives keeps the typed text.
  field.entry().grab_focus();
  pit::drain();
  field.update(rules(std::string("Other")));
  type(field.entry(), "Typed");
  other.grab_focus();
  pit::drain();
  EXPECT_EQ(field.text(), "Typed");

  // Not focused: the new value shows at once; disabled: no error ever.
  field.update(rules(std::string("x")));
  EXPECT_EQ(field.text(), "x");
  EXPECT_EQ(field.errorText(), "At least 3 characters");
  field.update(rules(std::string("x"), true));
  EXPECT_EQ(field.errorText(), "");
  EXPECT_EQ(field.currentHeight(), 56);
}

}  // namespace
}  // namespace veltra::document_manager
