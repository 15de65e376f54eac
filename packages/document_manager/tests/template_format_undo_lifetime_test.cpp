// An editor closed while its undo or redo still waits on the file: the replay finishes without touching the
// editor, and what it wrote stays written.

#include <gtest/gtest.h>

#include "template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"

namespace veltra::document_manager {
namespace {

using editor_testing::EditorFileTest;
namespace async = platform::async;

class TemplateFormatUndoLifetimeTest : public EditorFileTest {
 protected:
  // A new text on the first box, saved and recorded.
  void editText(const std::string& text) {
    const auto before = entries();
    const std::string stored = quillInitialConfigs(text);
    send([&] {
      editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(101), .quillController = stored});
    });
    ASSERT_TRUE(pumpUntil([&] { return entries() == before + 1; }));
    settle();
  }
  // Sends the request and drops the editor before the loop hands back the replay's write.
  void requestThenClose(bool isUndo) {
    const auto undoBefore = entries();
    send([&] {
      if (isUndo)
        window->requestUndo();
      else
        window->requestRedo();
    });
    // The replay has begun once its entry moves to the other side; its write is then on its way to the file.
    ASSERT_TRUE(pumpUntil([&] { return entries() != undoBefore; }));
    send([&] { editor.reset(); });
    settle();
  }
};

TEST_F(TemplateFormatUndoLifetimeTest, AnEditorClosedDuringAnUndoOrRedoLeavesTheReplayWritten) {
  const auto original = storedRows();
  editText("hello");
  const auto edited = storedRows();
  ASSERT_NE(edited, original);

  requestThenClose(true);
  EXPECT_EQ(storedRows(), original) << "the undo's write is kept";
  EXPECT_EQ(entries(), 0u);
  EXPECT_FALSE(window->changeStack().canRedo()) << "a closed editor leaves nothing to redo";

  // A new editor redoes the same edit; closing it mid-redo keeps the redo's write.
  openEditor();
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  editText("hello");
  ASSERT_EQ(storedRows(), edited);
  undo();
  ASSERT_EQ(storedRows(), original);
  requestThenClose(false);
  EXPECT_EQ(storedRows(), edited) << "the redo's write is kept";
  EXPECT_FALSE(window->changeStack().canUndo());
}

}  // namespace
}  // namespace veltra::document_manager
