// An editor closed while its undo, redo or a new edit still waits on the file: the write finishes without touching
// the editor, and what it wrote stays written.

#include <gtest/gtest.h>

#include "template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_arrangement_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_geometry_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_page_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_removal_events.h"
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
                        {"the file refuses the box's configs", true, true},
                        {"the file refuses the box's text", true, false}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!editor) {
      openEditor();
      ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    }
    if (c.refused)
      sql("CREATE TRIGGER IF NOT EXISTS refuse_gone BEFORE UPDATE ON document_manager__free_doc_elements WHEN OLD.id = 101 "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto rowsBefore = storedRows();
    // A transaction held open keeps the edit's save queued behind it.
    const auto gate = holdTransactions();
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
    send([&] { gate->complete(true); });
    awaitEarlierWrites();
    if (c.refused) EXPECT_EQ(storedRows(), rowsBefore) << "nothing refused is written";
    else EXPECT_NE(storedRows(), rowsBefore) << "the save still lands";
    EXPECT_EQ(entries(), 0u) << "a closed editor records nothing";
  }
}

// A removal, or the undo of one, whose editor is closed while its writes wait on the file: what was asked still
// lands or is refused whole, and nothing of the editor is touched (the history went with it).
TEST_F(TemplateFormatUndoLifetimeTest, AnEditorClosedWhileARemovalOrItsUndoWaitsOnTheFileIsLeftAlone) {
  enum class Step { removal, undo };
  struct Case {
    const char* what;
    Step closedDuring;
    bool refused;
    bool lastPagesBox = false;
  };
  const Case cases[] = {{"the removal's cells wait", Step::removal, false},
                        {"the removal's undo waits", Step::undo, false},
                        {"the file refuses the removal", Step::removal, true},
                        {"the removal empties the last page", Step::removal, false, true}};
  std::int64_t box = 300;
  const auto storedPages = [&] {
    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(editor_testing::kFixtureDoc)); });
    return stored ? stored->pagesPortrait.size() : 0u;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.lastPagesBox) {
      // The fixture's second box is all its second page holds.
      box = 102;
      ASSERT_EQ(storedPages(), 2u);
    } else {
      // A box of its own for each case, stored and shown by a new editor.
      const CellElement cell = editor_testing::fixtureCell(++box, Rect::fromLTWH(10, 200, 100, 30), 0);
      ASSERT_TRUE(run([&] { return service->createCellElement(cell, true); }).has_value());
      std::vector<TemplateElementPtr> added{std::make_shared<const CellElement>(cell)};
      model = std::make_shared<const FormatBlocModel>(model->addTemplateElements(added));
    }
    send([&] { editor.reset(); });
    openEditor();
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting() && shown(box); }));

    const std::vector<Tsid> ids{Tsid(box)};
    auto remove = [&] {
      send([&] { editor->add<RemoveSelectedElements>(ids, removalScopeWith(editor->state().model(), ids, true)); });
    };
    const std::string boxRow = "id = " + std::to_string(box);
    if (c.refused)
      sql("CREATE TRIGGER refuse_removal BEFORE DELETE ON document_manager__free_doc_elements WHEN OLD.id = " +
          std::to_string(box) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto rowsBefore = storedRows();
    if (c.closedDuring == Step::undo) {
      remove();
      ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, kOutcomeWait));
      settle();
      ASSERT_EQ(count("document_manager__free_doc_elements", boxRow), 0);
    }
    const auto gate = holdTransactions();
    if (c.closedDuring == Step::removal) remove();
    else send([&] { window->requestUndo(); });
    ASSERT_TRUE(pumpUntil([&] { return editor->lock().locked(); }));
    settle();
    send([&] {
      editor->close().ignore();
      editor.reset();
    });
    send([&] { gate->complete(true); });
    awaitEarlierWrites();
    settle();
    if (c.refused) EXPECT_EQ(storedRows(), rowsBefore) << "nothing refused is written";
    else
      EXPECT_EQ(count("document_manager__free_doc_elements", boxRow), c.closedDuring == Step::undo ? 1 : 0)
          << "what was asked still lands";
    // The page nothing lies on any more goes with it, as with the editor open.
    if (c.lastPagesBox) EXPECT_EQ(storedPages(), 1u);
    EXPECT_EQ(entries(), 0u) << "a closed editor records nothing";
    EXPECT_FALSE(window->changeStack().canRedo());
  }
}

// Undos of layout edits whose editor is closed while their write waits on the file: the write lands whole (the rows
// are those of before the edit) and nothing of the editor is touched.
TEST_F(TemplateFormatUndoLifetimeTest, AnEditorClosedWhileALayoutUndoWaitsOnTheFileIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"two boxes moved together",
       [&] {
         editor->add<geometry::UpdateMultipleRects>(
             RectsById{{Tsid(101), Rect::fromLTWH(40, 60, 100, 30)}, {Tsid(102), Rect::fromLTWH(50, 1200, 100, 30)}});
       }},
      {"the document locked", [&] { editor->add<ToggleDocumentLock>(); }},
      {"the pages' structure changed", [&] { editor->add<ChangePageStructure>(StructureValue::adjustable, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!editor) {
      openEditor();
      ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    }
    const auto rowsBefore = storedRows();
    send(c.edit);
    ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, kOutcomeWait));
    settle();
    ASSERT_NE(storedRows(), rowsBefore);
    const auto gate = holdTransactions();
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(pumpUntil([&] { return editor->lock().locked(); }));
    settle();
    send([&] {
      editor->close().ignore();
      editor.reset();
    });
    send([&] { gate->complete(true); });
    awaitEarlierWrites();
    settle();
    EXPECT_EQ(storedRows(), rowsBefore) << "the undo's write lands";
    EXPECT_EQ(entries(), 0u);
    EXPECT_FALSE(window->changeStack().canRedo());
  }
}

}  // namespace
}  // namespace veltra::document_manager
