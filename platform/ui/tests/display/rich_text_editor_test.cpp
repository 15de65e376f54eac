// The rich-text editor in a real window: typing, toolbar clicks and pasting through the toolkit's event dispatch.

#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>

#include "veltra/platform/ui/rich_text_editor.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::platform::ui {
namespace {

using rich_text::Delta;
using Json = nlohmann::ordered_json;

struct RichTextEditorTest : ::testing::Test {
  static void SetUpTestSuite() { testing::initToolkit(); }

  RichTextEditorTest() {
    editor.set_size_request(640, -1);
    window.add(editor);
    window.show_all();
    testing::activate(window);
    testing::iterateUntil([&] { return editor.get_allocated_width() >= 640 && editor.textView().get_mapped(); });
    editor.textView().grab_focus();
    testing::drain();
  }
  ~RichTextEditorTest() override { window.hide(); }

  void type(const std::string& ascii) {
    for (char c : ascii) testing::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
    testing::drain();
  }
  void press(guint keyval, GdkModifierType modifiers = GdkModifierType(0)) {
    testing::pressKey(window, keyval, modifiers);
    testing::drain();
  }
  void clickTool(const std::string& tooltip) {
    Gtk::Widget* button = editor.toolButton(tooltip);
    ASSERT_NE(button, nullptr) << tooltip;
    testing::click(*button);
    testing::drain();
  }

  Gtk::Window window;
  RichTextEditor editor{21000};
};

TEST_F(RichTextEditorTest, TypedTextTakesStylesFromTheToolbarAndUndoWalksBack) {
  type("plan");
  press(GDK_KEY_Return);
  type("press high");
  EXPECT_EQ(editor.document().toJsonText(), R"([{"insert":"plan\npress high\n"}])");

  // The first line bold, then both lines a bullet list.
  auto buffer = editor.textView().get_buffer();
  buffer->select_range(buffer->begin(), buffer->get_iter_at_offset(4));
  clickTool("Bold");
  buffer->select_range(buffer->begin(), buffer->end());
  clickTool("Unordered list");
  const std::string styled =
      R"([{"insert":"plan","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"bullet"}},)"
      R"({"insert":"press high"},{"insert":"\n","attributes":{"list":"bullet"}}])";
  EXPECT_EQ(editor.document().toJsonText(), styled);

  const std::string png = ::testing::TempDir() + "rich_text_editor.png";
  ASSERT_TRUE(testing::snapshot(window, png));
  EXPECT_GT(testing::imageStats(png).distinctColours, 8);

  clickTool("Undo");
  EXPECT_EQ(editor.document().toJsonText(),
            R"([{"insert":"plan","attributes":{"bold":true}},{"insert":"\npress high\n"}])");
  clickTool("Undo");
  EXPECT_EQ(editor.document().toJsonText(), R"([{"insert":"plan\npress high\n"}])");
  clickTool("Redo");
  clickTool("Redo");
  EXPECT_EQ(editor.document().toJsonText(), styled);
  EXPECT_FALSE(editor.canRedo());

  // Bold again over all of the bold text removes it.
  buffer->select_range(buffer->begin(), buffer->get_iter_at_offset(4));
  clickTool("Bold");
  EXPECT_EQ(editor.document().plainText(), "plan\npress high\n");
  EXPECT_FALSE(editor.document().ops().front().attributes.is_object());
}

TEST_F(RichTextEditorTest, LoadedDocumentKeepsUnknownAttributesAndEmbeds) {
  const std::string stored =
      R"([{"insert":"Zona "},{"insert":"3","attributes":{"bold":true,"x-team":"home"}},)"
      R"({"insert":{"image":"p.png"}},{"insert":"\n","attributes":{"align":"center"}},{"insert":"fim\n"}])";
  editor.setDocument(rich_text::documentFromStored(stored));
  EXPECT_EQ(editor.document().toJsonText(), stored);
  EXPECT_EQ(editor.length(), 12u);
  EXPECT_FALSE(editor.canUndo());

  editor.setReadOnly(true);
  testing::drain();
  EXPECT_FALSE(editor.toolbar().get_visible());
  EXPECT_FALSE(editor.textView().get_editable());
  press(GDK_KEY_a);
  EXPECT_EQ(editor.document().toJsonText(), stored) << "read-only text takes no input";

  editor.copyToClipboard();
  EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), "Zona 3\nfim\n");
}

// n characters of c in lines of 100 (a single line of thousands is slow to lay out).
std::string lines(std::size_t n, char c) {
  std::string text;
  for (std::size_t i = 1; i <= n; ++i) text += i % 100 == 0 ? '\n' : c;
  return text;
}

TEST_F(RichTextEditorTest, PastingPastTheLimitKeepsTheFirstCharactersThatFit) {
  const std::string before = lines(20990, 'x');
  editor.setDocument(Delta().insert(before + "\n"));
  auto buffer = editor.textView().get_buffer();
  buffer->place_cursor(buffer->end());
  Gtk::Clipboard::get()->set_text(lines(21001, 'y'));
  press(GDK_KEY_v, GDK_CONTROL_MASK);
  // The pasted text arrives through the X selection, a round trip away.
  testing::iterateUntil([&] { return editor.length() > 20991; }, 30000);
  EXPECT_EQ(editor.length(), 21000u);
  EXPECT_EQ(editor.document().plainText(), before + std::string(9, 'y') + "\n");

  type("z");
  EXPECT_EQ(editor.length(), 21000u) << "a full document takes no more text";
  press(GDK_KEY_BackSpace);
  type("z");
  EXPECT_EQ(editor.document().plainText(), before + std::string(8, 'y') + "z\n");
  clickTool("Undo");
  clickTool("Undo");
  EXPECT_EQ(editor.length(), 21000u);
  EXPECT_EQ(editor.document().plainText(), before + std::string(9, 'y') + "\n");
}

// Refuses every edit that would insert a digit, the way a filtering controller of a document cell does.
struct DigitRefusingController : rich_text::RichTextController {
  void replaceText(std::size_t index, std::size_t length, const rich_text::InsertData& data,
                   std::optional<rich_text::TextSelection> selection = std::nullopt) override {
    ++edits;
    if (rich_text::insertedText(data).find_first_of("0123456789") != std::string::npos) {
      notifyListeners({rich_text::ControllerChange::Kind::none, {}});
      return;
    }
    RichTextController::replaceText(index, length, data, selection);
  }
  int edits = 0;
};

struct RichTextEditorControllerTest : RichTextEditorTest {
  std::shared_ptr<DigitRefusingController> controller = std::make_shared<DigitRefusingController>();
  RichTextEditor shared{controller, 0, {}, FontSizeUnit::logicalPixels};
  Gtk::Window second;

  RichTextEditorControllerTest() {
    window.hide();
    second.add(shared);
    shared.set_size_request(480, -1);
    second.show_all();
    testing::activate(second);
    testing::iterateUntil([&] { return shared.textView().get_mapped(); });
    shared.textView().grab_focus();
    testing::drain();
  }
  ~RichTextEditorControllerTest() override { second.hide(); }
  void typeHere(const std::string& ascii) {
    for (char c : ascii) testing::pressKey(second, gdk_unicode_to_keyval(static_cast<guint32>(c)));
    testing::drain();
  }
  std::string bufferText() { return shared.textView().get_buffer()->get_text(true).raw(); }
};

TEST_F(RichTextEditorControllerTest, EveryBufferEditGoesThroughTheController) {
  typeHere("a1b2");
  EXPECT_EQ(controller->document().toJsonText(), R"([{"insert":"ab\n"}])");
  EXPECT_EQ(bufferText(), "ab") << "a refused key leaves the buffer as the controller holds it";
  EXPECT_EQ(controller->edits, 4);
  EXPECT_EQ(controller->selection(), rich_text::TextSelection::caret(2));

  testing::pressKey(second, GDK_KEY_BackSpace);
  testing::pressKey(second, GDK_KEY_Left);
  testing::drain();
  EXPECT_EQ(controller->document().plainText(), "a\n");
  EXPECT_EQ(controller->selection(), rich_text::TextSelection::caret(0)) << "cursor moves reach the controller";

  // The owner's edits and formats show in the buffer; typed text continues the style before it.
  controller->replaceText(1, 0, std::string("rm"));
  controller->formatText(0, 3, "bold", true);
  controller->formatText(0, 3, "size", 30);
  controller->updateSelection(rich_text::TextSelection::caret(3));
  testing::drain();
  typeHere("y");
  EXPECT_EQ(bufferText(), "army");
  EXPECT_EQ(controller->document().toJsonText(), R"([{"insert":"army","attributes":{"size":30,"bold":true}},{"insert":"\n"}])");
  auto tags = shared.textView().get_buffer()->get_iter_at_offset(3).get_tags();
  EXPECT_EQ(tags.size(), 2u);

  // A paste that the controller refuses changes nothing; a selection typed over is removed, then filled.
  Gtk::Clipboard::get()->set_text("12");
  testing::pressKey(second, GDK_KEY_v, GDK_CONTROL_MASK);
  testing::iterateUntil([&] { return controller->edits >= 8; }, 30000);
  EXPECT_EQ(bufferText(), "army");
  auto buffer = shared.textView().get_buffer();
  // Over a selection too: one refused edit, and the selected text stays selected.
  buffer->select_range(buffer->get_iter_at_offset(1), buffer->get_iter_at_offset(3));
  testing::drain();
  testing::pressKey(second, GDK_KEY_v, GDK_CONTROL_MASK);
  testing::iterateUntil([&] { return controller->edits >= 9; }, 30000);
  testing::drain();
  EXPECT_EQ(controller->edits, 9) << "the paste reached the controller as more than one edit";
  EXPECT_EQ(bufferText(), "army");
  EXPECT_EQ(controller->document().plainText(), "army\n");
  EXPECT_EQ(controller->selection().start(), 1u);
  EXPECT_EQ(controller->selection().end(), 3u);
  Gtk::TextIter from, to;
  ASSERT_TRUE(buffer->get_selection_bounds(from, to)) << "the selection was lost";
  EXPECT_EQ(from.get_offset(), 1);
  EXPECT_EQ(to.get_offset(), 3);
  buffer->select_range(buffer->get_iter_at_offset(1), buffer->get_iter_at_offset(3));
  typeHere("c");
  EXPECT_EQ(controller->document().plainText(), "acy\n");
  EXPECT_EQ(bufferText(), "acy");
  const std::string png = ::testing::TempDir() + "rich_text_editor_controller.png";
  ASSERT_TRUE(testing::snapshot(second, png));
  shared.undo();
  EXPECT_EQ(controller->document().plainText(), "army\n");
  EXPECT_EQ(bufferText(), "army");
}

}  // namespace
}  // namespace veltra::platform::ui
