// A number cell's filtering controller in the rich-text editor, driven by real key presses and a real paste.

#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "veltra/document_manager/utils/filtered_quill_controller.h"
#include "veltra/platform/ui/rich_text_editor.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using Json = nlohmann::ordered_json;

struct NumberCellEditor : ::testing::Test {
  static void SetUpTestSuite() { ut::initToolkit(); }

  NumberCellEditor() {
    editor.set_size_request(420, -1);
    window.add(editor);
    window.show_all();
    ut::activate(window);
    ut::iterateUntil([&] { return editor.textView().get_mapped(); });
    editor.textView().grab_focus();
    ut::drain();
  }
  ~NumberCellEditor() override { window.hide(); }

  void type(const std::string& ascii) {
    for (char c : ascii) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
    ut::drain();
  }
  std::string shown() { return editor.textView().get_buffer()->get_text(true).raw(); }

  std::shared_ptr<FilteredQuillController> controller = std::make_shared<FilteredQuillController>(inputFormattersFor(CellType::number));
  Gtk::Window window;
  platform::ui::RichTextEditor editor{controller, 0, {}, platform::ui::FontSizeUnit::logicalPixels};
};

TEST_F(NumberCellEditor, RefusesLettersAndAPasteHoldingOneAndKeepsTheRememberedBold) {
  // The cell's text box remembers bold at the caret.
  controller->lastStyleAttributes = Json{{"bold", true}};
  type("4x5");
  EXPECT_EQ(shown(), "45");
  auto buffer = editor.textView().get_buffer();
  buffer->place_cursor(buffer->get_iter_at_offset(1));
  ut::drain();
  type("y");
  EXPECT_EQ(shown(), "45") << "a letter inside the number is refused";

  buffer->place_cursor(buffer->end());
  ut::drain();
  // A paste that would not leave a number is refused whole; one of digits is taken.
  Gtk::Clipboard::get()->set_text("12a3");
  ut::pressKey(window, GDK_KEY_v, GDK_CONTROL_MASK);
  ut::iterateUntil([&] { return shown().size() > 2; }, 1000);
  EXPECT_EQ(shown(), "45") << "a paste with a letter";
  Gtk::Clipboard::get()->set_text("123");
  ut::pressKey(window, GDK_KEY_v, GDK_CONTROL_MASK);
  ASSERT_TRUE(ut::iterateUntil([&] { return shown().size() > 2; }, 30000));
  EXPECT_EQ(shown(), "45123");
  EXPECT_EQ(controller->document().toJsonText(),
            R"([{"insert":"45123","attributes":{"bold":true}},{"insert":"\n","attributes":{"align":"left"}}])");
  EXPECT_EQ(controller->selection(), platform::ui::rich_text::TextSelection::caret(5));

  // The buffer shows the bold it was given.
  bool bold = false;
  for (const auto& tag : buffer->get_iter_at_offset(4).get_tags()) {
    bold = bold || (tag->property_weight_set() && tag->property_weight().get_value() == Pango::WEIGHT_BOLD);
  }
  EXPECT_TRUE(bold);

  const std::string png = ::testing::TempDir() + "number_cell_editor.png";
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 4);
}

}  // namespace
}  // namespace veltra::document_manager
