// An editor closed while an insertion or its redo, a cell's new reference, or a column label shown again still waits
// on the file: what was asked lands (or stops before its first write), and nothing of the editor is touched after it
// went: no log, no history, no state.

#include <gtest/gtest.h>

#include "template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_cell_groups_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_rows_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"

namespace veltra::document_manager {
namespace {

using editor_testing::EditorFileTest;

class TemplateFormatClosedMidwayTest : public EditorFileTest {
 protected:
  std::int64_t storedElements() {
    return static_cast<std::int64_t>(sql("SELECT id FROM document_manager__free_doc_elements").rows.size());
  }
  // Shows `shownModel` in a new editor.
  void reopenWith(std::shared_ptr<const FormatBlocModel> shownModel) {
    send([&] { editor.reset(); });
    model = std::move(shownModel);
    openEditor();
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  }
  // Sends `act`, lets it reach the file behind a held transaction, closes the editor and lets the file go on.
  void closeWhileWaiting(const std::function<void()>& act) {
    const auto gate = holdTransactions();
    send(act);
    ASSERT_TRUE(pumpUntil([&] { return editor->lock().locked(); }));
    settle();
    closeEditor();
    send([&] { gate->complete(true); });
    awaitEarlierWrites();
    settle();
  }
  void closeEditor() {
    send([&] {
      editor->close().ignore();
      editor.reset();
    });
  }
};

TEST_F(TemplateFormatClosedMidwayTest, AnEditorClosedWhileAnInsertionOrItsRedoWaitsOnTheFileIsLeftAlone) {
  enum class Step { insertion, redo };
  struct Case {
    const char* what;
    Step closedDuring;
    // Where the box goes: on the first page, or below the last one (a page is added first).
    Point position;
  };
  const Case cases[] = {
      {"a box inserted on the first page", Step::insertion, {200, 200}},
      {"the redo of a box on the first page", Step::redo, {200, 200}},
      {"the redo of a box below the last page", Step::redo, {200, 5000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!editor) {
      openEditor();
      ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    }
    const auto before = storedElements();
    if (c.closedDuring == Step::redo) {
      send([&] { editor->add<AddTextBox>(c.position); });
      ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, kOutcomeWait));
      undo();
      ASSERT_EQ(storedElements(), before);
    }
    // A transaction held open keeps the insertion's writes queued behind it.
    const auto gate = holdTransactions();
    if (c.closedDuring == Step::redo) {
      send([&] { window->requestRedo(); });
      ASSERT_TRUE(pumpUntil([&] { return entries() == 1; })) << "the redo has begun";
    } else {
      send([&] { editor->add<AddTextBox>(c.position); });
      ASSERT_TRUE(pumpUntil([&] { return editor->lock().locked(); }));
    }
    settle();
    closeEditor();
    send([&] { gate->complete(true); });
    awaitEarlierWrites();
    settle();
    EXPECT_EQ(storedElements(), before + 1) << "the box asked for is stored";
    EXPECT_EQ(entries(), 0u) << "a closed editor records nothing";
    EXPECT_FALSE(window->changeStack().canRedo());
  }
}

TEST_F(TemplateFormatClosedMidwayTest, AnEditorClosedWhileACellsReferenceOrALabelWaitsOnTheFileIsLeftAlone) {
  const auto target = run([&] { return references->createArtifactCoordinate(Tsid(42), "flows", "formula", "", false); });
  const auto document =
      run([&] { return service->getCoordinateIdByArtifactId(Tsid(editor_testing::kFixtureDoc), kFreeTemplateArtifactType); });
  ASSERT_TRUE(document.has_value());
  reopenWith(std::make_shared<const FormatBlocModel>(model->copyWith({.documentArtifactCoordinateId = *document})));
  auto referencesTo = [&] {
    return sql("SELECT id FROM references_manager__artifact_references WHERE destination_artifact_coordinate_id = " +
               target.id.toDecimal()).rows.size();
  };
  closeWhileWaiting([&] {
    UpdateCellReference e;
    e.cellId = Tsid(101);
    e.artifactCoordinateId = target.id;
    editor->add<UpdateCellReference>(e);
  });
  EXPECT_EQ(referencesTo(), 1u) << "the reference asked for is made";
  EXPECT_EQ(entries(), 0u);

  // A label the editor holds hidden, shown again: the root's list takes it.
  NestedElements hidden;
  hidden.put(Tsid(103), Shared<CellElement>(std::make_shared<const CellElement>(
                            editor_testing::fixtureCell(103, Rect::fromLTWH(10, 80, 100, 30), 0))));
  reopenWith(std::make_shared<const FormatBlocModel>(model->addOrReplaceExistingCellElements(hidden)));
  closeWhileWaiting([&] { editor->add<ToggleVisibilityOfColumnLabel>(Tsid(103), true); });
  const auto listed = sql("SELECT ordered_ids FROM document_manager__free_containers WHERE id = " +
                          std::to_string(editor_testing::kFixtureRoot)).rows;
  ASSERT_EQ(listed.size(), 1u);
  const std::string list = testing::storedValueText(listed[0].values[0]);
  EXPECT_TRUE(list.find(Tsid(103).toString()) != std::string::npos || list.find("103") != std::string::npos) << list;
  EXPECT_EQ(entries(), 0u);
  EXPECT_FALSE(window->changeStack().canRedo());
}

}  // namespace
}  // namespace veltra::document_manager
