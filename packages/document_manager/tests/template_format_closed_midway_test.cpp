// An editor closed while an insertion or its redo, a cell's new reference, or a column label shown again still waits
// on the file, or a table's new identifiers are still being read: what was asked lands (or stops before its first
// write), and nothing of the editor is touched after it went: no log, no history, no state.

#include <gtest/gtest.h>

#include "template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_cell_groups_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_clipboard_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_rows_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"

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

// A paste or a duplicate whose editor closes while its copy's identifier is read, or while the copy is written:
// the first stops before it writes, the second lands; neither touches the editor after it went.
TEST_F(TemplateFormatClosedMidwayTest, AnEditorClosedWhileAPasteOrADuplicateWaitsOnTheFileIsLeftAlone) {
  struct Case {
    const char* what;
    bool paste;
    // The copy's identifier is read through the file, behind the held transaction.
    bool idFromFile;
    std::int64_t stored;
  };
  const Case cases[] = {
      {"a paste whose copy is being written", true, false, 1},
      {"a duplicate whose copy is being written", false, false, 1},
      {"a paste whose copy's identifier is being read", true, true, 0},
      {"a duplicate whose copy's identifier is being read", false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!editor) reopenWith(model);
    send([&] { editor->add<selection::SelectMultipleElements>(std::vector<Tsid>{Tsid(101)}); });
    ASSERT_TRUE(pumpUntil([&] { return editor->state().selectedElementIds() == std::vector<Tsid>{Tsid(101)}; }));
    if (c.paste) send([&] { editor->add<CopySelectedElements>(); });
    const auto before = storedElements();
    idsReadFromFile = c.idFromFile ? 1 : 0;
    closeWhileWaiting([&] {
      if (c.paste) editor->add<PasteElements>();
      else editor->add<DuplicateTextBox>();
    });
    EXPECT_EQ(idsReadFromFile, 0);
    EXPECT_EQ(storedElements(), before + c.stored);
    EXPECT_EQ(entries(), 0u) << "a closed editor records nothing";
    EXPECT_FALSE(window->changeStack().canRedo());
  }
}

TEST_F(TemplateFormatClosedMidwayTest, AnEditorClosedWhileATablesNewIdentifiersAreReadStopsBeforeItsFirstWrite) {
  enum class Ask { table, column, row };
  struct Case {
    const char* what;
    Ask ask;
  };
  const Case cases[] = {
      {"a new input table", Ask::table},
      {"a column added to an input table", Ask::column},
      {"a row added to an input table", Ask::row},
  };
  auto shownTable = [&]() -> const TableElement* {
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) return static_cast<const TableElement*>(e.ptr.get());
    return nullptr;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!editor) reopenWith(model);
    if (c.ask != Ask::table) {
      send([&] { editor->add<AddInputTable>(Point{300, 300}, 2, 2); });
      ASSERT_TRUE(pumpUntil([&] { return shownTable() != nullptr && editorIdle(); }, kOutcomeWait));
      const TableElement* t = shownTable();
      const Tsid cell = t->rows.at(0).cells.at(0).id;
      const Tsid table = t->id;
      send([&] { editor->add<selection::ChangeSelectedCellElement>(cell, 0, 0, table); });
      ASSERT_TRUE(pumpUntil([&] { return editor->state().selectedCellElementId() == cell; }));
      window->changeStack().clear();
    }
    const auto before = storedElements();
    // Only the first identifier waits on the file: the rest are asked for once it came, after the editor went.
    idsReadFromFile = 1;
    closeWhileWaiting([&] {
      if (c.ask == Ask::table) editor->add<AddInputTable>(Point{300, 300}, 3, 2);
      else if (c.ask == Ask::column) editor->add<AddColumnToRightOrLeft>(true);
      else editor->add<AddRowOnBottomOrTop>(true);
    });
    EXPECT_EQ(idsReadFromFile, 0) << "the identifier was read through the file";
    EXPECT_EQ(storedElements(), before) << "nothing is stored for a closed editor";
    EXPECT_EQ(entries(), 0u) << "a closed editor records nothing";
    EXPECT_FALSE(window->changeStack().canRedo());
  }
}

}  // namespace
}  // namespace veltra::document_manager
