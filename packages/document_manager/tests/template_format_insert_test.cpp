// Inserting elements on a real encrypted file: what each insertion stores and shows, the rows back as before after
// its undo and as after it after its redo (pages and references included), and failed saves that record nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/utils/rect_placement.h"

namespace veltra::document_manager {
namespace {

using editor_testing::EditorFileTest;
using Json = nlohmann::ordered_json;

class TemplateFormatInsertTest : public EditorFileTest {
 protected:
  // Where a stored rectangle lies on the canvas, the way the working area stacks the pages.
  Rect onCanvas(const CellElement& cell) {
    PageExtents pages;
    for (const auto& p : editor->state().model().pages) pages.push_back({p.width, p.height});
    return pageToGlobalCoordinatesWithGridAlignment(static_cast<int>(cell.pageIndex), cell.rect, pages,
                                                    editor->state().gridSpacing(), kPageGap);
  }
};

TEST_F(TemplateFormatInsertTest, EachInsertionStoresSelectsAndIsTakenBackAndRedone) {
  struct Case {
    const char* what;
    std::function<void()> add;
    CellType type;
    std::optional<Json> metadata;
    std::int64_t page;
    std::optional<Rect> canvasRect;  // none: checked against the new page's bottom
    std::size_t pages;
  };
  const Json formula{{"isFormula", true}, {"moduleName", "flows"}, {"artifactType", "formula"}};
  const Case cases[] = {
      {"a text box at its default place", [&] { editor->add<AddTextBox>(); }, CellType::text, std::nullopt, 0,
       Rect{300, 200, 500, 250}, 2},
      {"a formula centred on the point", [&] { editor->add<AddFormula>(Point{400, 225}); },
       CellType::artifactReference, formula, 0, Rect{300, 200, 500, 250}, 2},
      {"a chart without a type yet", [&] { editor->add<AddChart>(); }, CellType::chart, Json{{"chart_type", nullptr}},
       0, Rect{200, 300, 550, 650}, 2},
      {"a text box far below the last page: one page more, the box at its bottom",
       [&] { editor->add<AddTextBox>(Point{400, 1e7}); }, CellType::text, std::nullopt, 2, std::nullopt, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rowsBefore = storedRows();
    const auto entriesBefore = entries();
    const std::int64_t id = lastId + 1;
    send(c.add);
    ASSERT_TRUE(pumpUntil([&] { return entries() == entriesBefore + 1 && editorIdle(); }, kOutcomeWait));
    settle();
    ASSERT_TRUE(shownCell(id));
    const CellElement inserted = *shownCell(id);
    const CellElement* cell = &inserted;
    EXPECT_EQ(cell->type, c.type);
    EXPECT_EQ(cell->metadata.has_value(), c.metadata.has_value());
    if (c.metadata && cell->metadata) {
      EXPECT_EQ(*cell->metadata, JsonObject(*c.metadata));
    }
    EXPECT_EQ(cell->pageIndex, c.page);
    EXPECT_EQ(cell->containerId, Tsid(editor_testing::kFixtureRoot));
    EXPECT_EQ(shownPages(), c.pages);
    if (c.canvasRect) {
      EXPECT_EQ(onCanvas(*cell), *c.canvasRect);
    } else {
      EXPECT_EQ(cell->rect.bottom, editor->state().model().pages.at(static_cast<std::size_t>(c.page)).height);
      EXPECT_EQ(cell->rect.height(), 50);
    }
    EXPECT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{Tsid(id)});
    EXPECT_FALSE(editor->state().formatElementId());
    EXPECT_EQ(editor->state().model().orderedIds().back(), Tsid(id));
    const auto rowsAfter = storedRows();
    EXPECT_NE(rowsAfter, rowsBefore);

    undo();
    EXPECT_EQ(shown(id), nullptr);
    EXPECT_EQ(shownPages(), 2u);
    EXPECT_EQ(storedRows(), rowsBefore);
    redo();
    ASSERT_TRUE(shownCell(id));
    EXPECT_EQ(*shownCell(id), *cell) << "the same cell comes back";
    EXPECT_EQ(shownPages(), c.pages);
    EXPECT_EQ(storedRows(), rowsAfter);
    undo();
  }
}

TEST_F(TemplateFormatInsertTest, DynamicArtifactsGetOneCellReferenceAndEntryEach) {
  auto coordinate = [&](std::int64_t artifact) {
    return run([&] { return references->createArtifactCoordinate(Tsid(artifact), "flows", "formula", "", false); }).id;
  };
  const Tsid first = coordinate(900), second = coordinate(901);
  const auto rowsBefore = storedRows();
  const std::int64_t firstId = lastId + 1;
  // Far below the last page: the page is added once, not once per artifact, and no reference is left loose.
  send([&] { editor->add<AddDynamicArtifacts>(std::vector<Tsid>{first, second}, Point{400, 1e7}); });
  ASSERT_TRUE(pumpUntil([&] { return entries() == 2 && editorIdle(); }, kOutcomeWait));
  settle();
  EXPECT_EQ(shownPages(), 3u);
  for (std::int64_t id : {firstId, firstId + 1}) {
    const CellElement* cell = shownCell(id);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->type, CellType::artifactReference);
    EXPECT_EQ(cell->pageIndex, 2);
    ASSERT_TRUE(cell->reference);
    // The document holds the artifact.
    EXPECT_EQ(cell->reference->destinationArtifactCoordinateId, id == firstId ? first : second);
  }
  EXPECT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{Tsid(firstId + 1)});
  const auto rowsAfter = storedRows();
  EXPECT_EQ(sql("SELECT id FROM references_manager__artifact_references").rows.size(), 2u);

  undo();
  undo();
  EXPECT_EQ(storedRows(), rowsBefore) << "the references go with their cells, and the page with them";
  redo();
  redo();
  EXPECT_EQ(storedRows(), rowsAfter) << "each cell comes back with a reference to its artifact";
  undo();
  undo();
  EXPECT_EQ(storedRows(), rowsBefore);
}

TEST_F(TemplateFormatInsertTest, AnInsertionThatCannotBeStoredChangesNoRowAndRecordsNothing) {
  struct Case {
    const char* what;
    std::function<void()> add;
    bool message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      // The next id is that of a stored box.
      {"a taken id", [&] { lastId = 100; editor->add<AddTextBox>(); }, true},
      {"a taken id for a cell below the last page: the added page goes again",
       [&] { lastId = 100; editor->add<AddFormula>(Point{400, 1e7}); }, true},
      {"a position that is not a number", [&] { editor->add<AddChart>(Point{nan, 10}); }, false},
      {"an infinite position", [&] { editor->add<AddTextBox>(Point{10, std::numeric_limits<double>::infinity()}); },
       false},
  };
  const auto rowsBefore = storedRows();
  const auto shownBefore = editor->state().sharedModel();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto messageBefore = editor->state().snackbarMessage();
    send(c.add);
    if (c.message) {
      ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage() != messageBefore && editorIdle(); }, kOutcomeWait));
    }
    settle();
    if (c.message) {
      EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
    }
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_EQ(editor->state().model().topLevelElements, shownBefore->topLevelElements);
    EXPECT_EQ(shownPages(), 2u);
  }
}

TEST_F(TemplateFormatInsertTest, AnUndoThatCannotDeleteKeepsItsEntryAndShowsWhy) {
  const std::int64_t id = lastId + 1;
  send([&] { editor->add<AddTextBox>(); });
  ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, kOutcomeWait));
  settle();
  // Gone behind the editor's back: the undo's delete finds no row.
  sql("DELETE FROM document_manager__free_doc_elements WHERE id = " + std::to_string(id));
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value() && editorIdle(); }, kOutcomeWait));
  settle();
  EXPECT_EQ(entries(), 1u);
  EXPECT_FALSE(window->changeStack().canRedo());
  EXPECT_TRUE(shownCell(id));
}

// A new text box reads its first word in the user's language, and a second one inserted at the same place goes
// beside the first instead of over it.
TEST_F(TemplateFormatInsertTest, ANewTextBoxAndTableSpeakTheUsersLanguageAndASecondBoxGoesBesideTheFirst) {
  struct Case {
    const char* what;
    std::optional<core::Locale> locale;
    std::string word;
    std::string tableWord;
  };
  const std::vector<Case> cases{
      {"Portuguese", core::Locale("pt", "PT"), "Texto", "Tabela"},
      {"English", core::Locale("en", "GB"), "Text", "Table"},
      {"no language: English", std::nullopt, "Text", "Table"},
  };
  // The own text of the table on the page, none while there is none.
  auto tableText = [&]() -> std::optional<std::string> {
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table)
        return extractStoredDeltaPlainText(e->configs.quillController, "test").value_or("");
    return std::nullopt;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    openEditor({}, c.locale);
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    const std::int64_t first = lastId + 1;
    const auto entriesBefore = entries();
    send([&] { editor->add<AddTextBox>(Point{400, 225}); });
    ASSERT_TRUE(pumpUntil([&] { return entries() == entriesBefore + 1 && editorIdle(); }, kOutcomeWait));
    ASSERT_TRUE(shownCell(first));
    EXPECT_EQ(extractStoredDeltaPlainText(shownCell(first)->configs.quillController, "test"), c.word);
    EXPECT_TRUE(shownCell(first)->holdsSeedWord());
    const Rect firstRect = shownCell(first)->rect;

    const std::int64_t second = lastId + 1;
    send([&] { editor->add<AddTextBox>(Point{400, 225}); });
    ASSERT_TRUE(pumpUntil([&] { return entries() == entriesBefore + 2 && editorIdle(); }, kOutcomeWait));
    ASSERT_TRUE(shownCell(second));
    const Rect secondRect = shownCell(second)->rect;
    EXPECT_EQ(shownCell(second)->pageIndex, shownCell(first)->pageIndex);
    EXPECT_EQ(secondRect.width(), firstRect.width());
    EXPECT_EQ(secondRect.height(), firstRect.height());
    EXPECT_FALSE(secondRect.left < firstRect.right && firstRect.left < secondRect.right &&
                 secondRect.top < firstRect.bottom && firstRect.top < secondRect.bottom)
        << rectText(firstRect) << " and " << rectText(secondRect);
    // Beside it: the same top, to its right.
    EXPECT_EQ(secondRect.top, firstRect.top);
    EXPECT_GT(secondRect.left, firstRect.right);
    undo();
    undo();
    settle();

    // A new table from the toolbar reads the user's language too.
    send([&] { editor->add<AddInputTable>(Point{300, 300}, 2, 2); });
    ASSERT_TRUE(pumpUntil([&] { return tableText().has_value() && editorIdle(); }, kOutcomeWait));
    EXPECT_EQ(tableText(), c.tableWord);
    undo();
    settle();
  }
}

}  // namespace
}  // namespace veltra::document_manager
