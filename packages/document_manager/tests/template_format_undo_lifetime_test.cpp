// An editor closed while its undo, redo or a new edit still waits on the file: the write finishes without touching
// the editor, and what it wrote stays written.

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
    ASSERT_TRUE(pumpUntil([&] { return entries() == before + 1 && editorIdle(); }, kOutcomeWait));
    settle();
  }
  // Transactions run in turn: once a later one ran, every earlier write has ended and its coroutine went on.
  void awaitEarlierWrites() {
    std::function<Future<bool>()> after = [] { return Future<bool>::value(true); };
    ASSERT_TRUE(run([&] { return service->transaction<bool>(after); }));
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
    awaitEarlierWrites();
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

TEST_F(TemplateFormatUndoLifetimeTest, AnEditorClosedWhileAnEditWaitsOnTheFileIsLeftAlone) {
  struct Case {
    const char* what;
    bool refused;
    // true: the box's whole configs; false: its text.
    bool wholeConfigs;
  };
  const Case cases[] = {{"the box's configs are stored", false, true},
                        {"the box's text is stored", false, false},
                        {"the file refuses the box's configs", true, true}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!editor) {
      openEditor();
      ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    }
    if (c.refused)
      sql("CREATE TRIGGER refuse_gone BEFORE UPDATE ON document_manager__free_doc_elements WHEN OLD.id = 101 "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto rowsBefore = storedRows();
    // A transaction held open keeps the edit's save queued behind it.
    async::Completer<bool> gate;
    bool gateRan = false;
    send([&] {
      std::function<Future<bool>()> held = [&gateRan, f = gate.future()] {
        gateRan = true;
        return f;
      };
      service->transaction<bool>(std::move(held)).ignore();
    });
    ASSERT_TRUE(pumpUntil([&] { return gateRan; }));
    const std::string text = quillInitialConfigs("gone " + std::to_string(++round));
    GeneralConfigs configs = shown(101)->configs;
    configs.quillController = text;
    send([&] {
      if (c.wholeConfigs)
        editor->add<UpdateConfigs>(configs, Tsid(101));
      else
        editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(101), .quillController = text});
    });
    ASSERT_TRUE(pumpUntil([&] { return editor->lock().locked(); }));
    settle();
    ASSERT_EQ(entries(), 0u) << "the save waits behind the held transaction";
    send([&] {
      editor->close().ignore();
      editor.reset();
    });
    send([&] { gate.complete(true); });
    awaitEarlierWrites();
    if (c.refused) EXPECT_EQ(storedRows(), rowsBefore) << "nothing refused is written";
    else EXPECT_NE(storedRows(), rowsBefore) << "the save still lands";
    EXPECT_EQ(entries(), 0u) << "a closed editor records nothing";
  }
}

}  // namespace
}  // namespace veltra::document_manager
