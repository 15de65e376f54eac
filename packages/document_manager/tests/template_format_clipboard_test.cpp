// Copy, paste and duplicate on a real encrypted file: where the copies go and what they are called, one entry per
// paste whose undo brings back the rows before it (pages and references included) and whose redo those after it,
// references shared by the cells of one artifact, what is never copied, and the editor's keys.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "template_format_editor_fixture.h"
#include "veltra/core/shared/widgets/shortcut_activators.h"
#include "veltra/document_manager/free_document/bloc/template_format_clipboard_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_shortcuts.h"
#include "veltra/document_manager/free_document/utils/internal_template_clipboard.h"

namespace veltra::document_manager {
namespace {

using editor_testing::EditorFileTest;
using editor_testing::fixtureCell;

class TemplateFormatClipboardTest : public EditorFileTest {
 protected:
  // Where a stored rectangle lies on the canvas, the way the working area stacks the pages.
  Rect clipboardCanvasRect(const CellElement& cell) {
    PageExtents pages;
    for (const auto& p : editor->state().model().pages) pages.push_back({p.width, p.height});
    return pageToGlobalCoordinatesWithGridAlignment(static_cast<int>(cell.pageIndex), cell.rect, pages,
                                                    editor->state().gridSpacing(), kPageGap);
  }
  void select(std::vector<Tsid> ids) {
    send([&] { editor->add<selection::SelectMultipleElements>(ids); });
    ASSERT_TRUE(pumpUntil([&] { return editor->state().selectedElementIds() == ids; }));
  }
  void show(const FormatBlocModel& m) {
    auto shared = std::make_shared<const FormatBlocModel>(m);
    send([&] { editor->add<editor_testing::ShowFixtureModel>(shared); });
    ASSERT_TRUE(pumpUntil([&] { return editor->state().sharedModel() == shared; }));
  }
  // Sends the event and waits for the entry it records.
  template <class E>
  void recorded() {
    const auto before = entries();
    send([&] { editor->add<E>(); });
    ASSERT_TRUE(pumpUntil([&] { return entries() == before + 1 && editorIdle(); }, kOutcomeWait));
    settle();
  }
  std::vector<const CellElement*> selectedCells() {
    std::vector<const CellElement*> out;
    for (Tsid id : editor->state().selectedElementIds()) out.push_back(shownCell(id.toLong()));
    return out;
  }
  Point centreOf(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

TEST_F(TemplateFormatClipboardTest, DuplicateAndPastePlaceNewCellsAsOneGroupTakenBackAndRedoneTogether) {
  const Rect box = shownCell(101)->rect;
  const Rect second = shownCell(102)->rect;
  const Point pointer{300, 400};
  struct Case {
    const char* what;
    std::vector<Tsid> selected;
    std::function<void()> act;
    // Each copy's canvas rectangle, in the order of the selection, as the originals' moved by this much, or
    // centred on the pointer.
    std::optional<Point> moved;
    std::optional<Point> centredOn;
    std::vector<std::int64_t> pages;
  };
  const Case cases[] = {
      {"a duplicate of two cells on two pages: each 20 px right and down on its own page",
       {Tsid(101), Tsid(102)}, [&] { recorded<DuplicateTextBox>(); }, Point{20, 20}, std::nullopt, {0, 1}},
      {"a paste centred on the pointer",
       {Tsid(101)},
       [&] {
         send([&] { editor->add<CopySelectedElements>(); });
         editor->setPointerPosition(pointer);
         recorded<PasteElements>();
       },
       std::nullopt, pointer, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    select(c.selected);
    const auto rowsBefore = storedRows();
    const std::int64_t firstId = lastId + 1;
    c.act();
    EXPECT_EQ(entries(), 1u) << "one entry for the whole group";
    const auto copies = selectedCells();
    ASSERT_EQ(copies.size(), c.selected.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
      ASSERT_TRUE(copies[i]);
      const CellElement& original = *shownCell(c.selected[i].toLong());
      EXPECT_EQ(copies[i]->id, Tsid(firstId + static_cast<std::int64_t>(i)));
      EXPECT_EQ(copies[i]->pageIndex, c.pages[i]);
      EXPECT_EQ(copies[i]->configs, original.configs);
      EXPECT_EQ(copies[i]->type, original.type);
      if (c.moved) {
        EXPECT_EQ(copies[i]->rect, translated(original.rect, *c.moved));
      } else {
        EXPECT_EQ(centreOf(clipboardCanvasRect(*copies[i])), *c.centredOn);
      }
    }
    EXPECT_EQ(shownCell(101)->rect, box) << "the originals stay";
    EXPECT_EQ(shownCell(102)->rect, second);
    const auto rowsAfter = storedRows();
    EXPECT_NE(rowsAfter, rowsBefore);
    const auto shownAfter = editor->state().model().topLevelElements;

    undo();
    for (std::size_t i = 0; i < c.selected.size(); ++i)
      EXPECT_EQ(shown(firstId + static_cast<std::int64_t>(i)), nullptr);
    EXPECT_EQ(storedRows(), rowsBefore);
    redo();
    EXPECT_EQ(storedRows(), rowsAfter);
    EXPECT_EQ(editor->state().model().topLevelElements, shownAfter);
    EXPECT_EQ(editor->state().selectedElementIds().size(), c.selected.size()) << "the copies are selected again";
    undo();
    EXPECT_EQ(storedRows(), rowsBefore);
  }
}

TEST_F(TemplateFormatClipboardTest, PastesAtOnePointerDriftAndAMovedPointerCentresAgain) {
  select({Tsid(101)});
  send([&] { editor->add<CopySelectedElements>(); });
  struct Step {
    std::optional<Point> pointer;
    Point expectedCentre;
  };
  const Point first{300, 400}, moved{500, 700};
  const Step steps[] = {
      {first, first},
      {first, first + Point{20, 20}},
      {first, first + Point{40, 40}},
      {moved, moved},
      {moved, moved + Point{20, 20}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("paste " + std::to_string(i + 1));
    editor->setPointerPosition(steps[i].pointer);
    recorded<PasteElements>();
    const auto copies = selectedCells();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(centreOf(clipboardCanvasRect(*copies[0])), steps[i].expectedCentre);
  }
  // Without any pointer the first paste after a copy goes the fixed 20 px and one repeat further.
  editor->setPointerPosition(std::nullopt);
  send([&] { editor->add<CopySelectedElements>(); });
  const Rect copied = shownCell(lastId)->rect;
  recorded<PasteElements>();
  EXPECT_EQ(selectedCells().at(0)->rect, translated(copied, Point{40, 40}));
}

TEST_F(TemplateFormatClipboardTest, TheClipboardOutlivesTheEditorAndTheOriginals) {
  select({Tsid(101)});
  const CellElement original = *shownCell(101);
  send([&] { editor->add<CopySelectedElements>(); });
  // The editor closes and the original is deleted; an editor opened later in the window pastes the copy.
  send([&] { editor.reset(); });
  sql("DELETE FROM document_manager__free_doc_elements WHERE id = 101");
  openEditor();
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  editor->setPointerPosition(std::nullopt);
  recorded<PasteElements>();
  const auto copies = selectedCells();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0]->id, original.id);
  EXPECT_EQ(copies[0]->configs, original.configs);
  EXPECT_EQ(sql("SELECT id FROM document_manager__free_doc_elements WHERE id = " + copies[0]->id.toDecimal()).rows.size(),
            1u);
}

TEST_F(TemplateFormatClipboardTest, CopiesTakeFreeReferenceNamesWithinOnePasteToo) {
  FormatBlocModel named = *model;
  TopLevelElements top = named.topLevelElements;
  for (auto [id, name] : {std::pair{101, "Base"}, std::pair{102, "Base (2)"}}) {
    CellElement cell = static_cast<const CellElement&>(*top.at(Tsid(id)).ptr);
    cell.referenceName = name;
    top.put(cell.id, Shared<TemplateElement>(std::make_shared<const CellElement>(cell)));
  }
  show(named.replaceAllTemplateElements(top));
  select({Tsid(101), Tsid(102)});
  recorded<DuplicateTextBox>();
  std::vector<std::string> names;
  for (const auto* cell : selectedCells()) names.push_back(cell->referenceName.value_or("none"));
  // The first copy's "Base (2)" is the second cell's name already.
  EXPECT_EQ(names, (std::vector<std::string>{"Base (3)", "Base (4)"}));
}

TEST_F(TemplateFormatClipboardTest, AThousandElementsPasteAsOneEntry) {
  FormatBlocModel many = *model;
  std::vector<Tsid> ids;
  for (std::int64_t i = 0; i < 1000; ++i) {
    const CellElement cell = fixtureCell(2000 + i, Rect::fromLTWH(static_cast<double>(i % 20) * 30, 300 + (i / 20) * 10, 25, 8), 0);
    many = many.addTemplateElement(std::make_shared<const CellElement>(cell));
    ids.push_back(cell.id);
  }
  show(many);
  select(ids);
  send([&] { editor->add<CopySelectedElements>(); });
  editor->setPointerPosition(Point{300, 500});
  const auto rowsBefore = storedRows();
  send([&] { editor->add<PasteElements>(); });
  ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, std::chrono::seconds(120)));
  settle();
  EXPECT_EQ(editor->state().selectedElementIds().size(), 1000u);
  EXPECT_EQ(sql("SELECT id FROM document_manager__free_doc_elements").rows.size(), 1002u);
  EXPECT_EQ(editor->state().model().orderedIds().size(), 2002u) << "the shown originals and their copies";
  // The copies come last, in the order they were copied.
  const std::vector<Tsid> shownOrder = editor->state().model().orderedIds();
  EXPECT_EQ(shownOrder.back(), editor->state().selectedElementIds().back());
  undo();
  EXPECT_EQ(storedRows(), rowsBefore);
}

TEST(UniqueDuplicateReferenceNameTest, AFreeNameWithinTheLimit) {
  const std::string quoted300 = "\"" + std::string(298, 'q') + "\"";
  struct Case {
    const char* what;
    std::string name;
    std::set<std::string> taken;
    std::string expected;
  };
  const Case cases[] = {
      {"no number", "Total", {}, "Total (2)"},
      {"a bracketed number is raised", "Total (2)", {}, "Total (3)"},
      {"taken candidates are passed over", "Total (2)", {"Total (3)", "Total (4)"}, "Total (5)"},
      {"no blank before the bracket", "Total(7)", {}, "Total (8)"},
      {"blanks after the bracket: no number at the end", "Total (2) ", {}, "Total (2) (2)"},
      {"a number too large to count on", "Total (99999999999999999999)", {}, "Total (2)"},
      {"a long quoted name is cut to fit with its suffix", quoted300, {}, "\"" + std::string(70, 'q') + " (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(uniqueDuplicateReferenceName(c.name, c.taken), c.expected);
  }
  // Two-byte characters: 71 of them fit beside " (2)", none split.
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
  const std::string cut = uniqueDuplicateReferenceName(accented, {});
  std::string expected;
  for (int i = 0; i < 71; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(cut, expected + " (2)");
  // A taken result moves the number on, and every candidate stays within the limit.
  std::set<std::string> taken;
  std::string last;
  for (int i = 0; i < 12; ++i) {
    last = uniqueDuplicateReferenceName(quoted300, taken);
    EXPECT_EQ(last.size(), kMaxReferenceNameLength);
    EXPECT_TRUE(taken.insert(last).second);
  }
  EXPECT_EQ(last, "\"" + std::string(69, 'q') + " (13)") << "the base is cut shorter for a longer suffix";
}

TEST_F(TemplateFormatClipboardTest, BoundCellsAreNeverPastedAndThePagesTheirPlacesNeededGoAgain) {
  FormatBlocModel withBound = *model;
  CellElement bound = fixtureCell(103, Rect::fromLTWH(10, 200, 100, 30), 1);
  bound.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(77), .dataViewColumnId = Tsid(78)};
  show(withBound.addTemplateElement(std::make_shared<const CellElement>(bound)));
  select({Tsid(103)});
  send([&] { editor->add<CopySelectedElements>(); });
  const auto rowsBefore = storedRows();
  struct Case {
    const char* what;
    std::optional<Point> pointer;
  };
  const Case cases[] = {{"on a page", Point{300, 400}}, {"far below the last page", Point{300, 1e7}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    editor->setPointerPosition(c.pointer);
    send([&] { editor->add<PasteElements>(); });
    settle();
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_EQ(shownPages(), 2u);
    EXPECT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{Tsid(103)});
  }
}

// What a paste leaves out because it is bound to data is named in one line, in the user's language; the rest of the
// group is pasted, and a group with nothing bound says nothing.
TEST_F(TemplateFormatClipboardTest, APasteSaysWhichElementsBoundToDataItLeftOut) {
  TableElement bound;
  bound.id = Tsid(500);
  bound.containerId = Tsid(editor_testing::kFixtureRoot);
  bound.rect = Rect::fromLTWH(150, 300, 200, 60);
  bound.configs = GeneralConfigs::table(false);
  bound.dmDataViewIdField = Tsid(77);
  FormatBlocModel shownModel = model->addTable(std::make_shared<const TableElement>(bound), {});
  for (std::int64_t id : {103, 104}) {
    CellElement cell = fixtureCell(id, Rect::fromLTWH(10, 100 + 40.0 * static_cast<double>(id - 103), 100, 30), 0);
    cell.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(78), .dataViewColumnId = Tsid(79)};
    shownModel = shownModel.addTemplateElement(std::make_shared<const CellElement>(cell));
  }
  struct Case {
    const char* what;
    std::optional<core::Locale> locale;
    std::vector<Tsid> copied;
    std::size_t pasted;
    std::optional<std::string> told;
  };
  const Case cases[] = {
      {"a text box and a bound table", core::Locale("en", "GB"), {Tsid(101), Tsid(500)}, 1,
       "1 table bound to data was not copied."},
      {"a bound table and two bound cells", core::Locale("en", "GB"), {Tsid(500), Tsid(103), Tsid(104)}, 0,
       "1 table and 2 cells bound to data were not copied."},
      {"the same in Portuguese", core::Locale("pt", "PT"), {Tsid(101), Tsid(500), Tsid(103), Tsid(104)}, 1,
       "1 tabela e 2 células ligadas a dados não foram copiadas."},
      {"one bound cell in Portuguese", core::Locale("pt", "PT"), {Tsid(103)}, 0,
       "1 célula ligada a dados não foi copiada."},
      {"nothing bound", core::Locale("en", "GB"), {Tsid(101), Tsid(102)}, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    openEditor({}, c.locale);
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    show(shownModel);
    select(c.copied);
    send([&] { editor->add<CopySelectedElements>(); });
    editor->setPointerPosition(Point{300, 400});
    const auto before = entries();
    send([&] { editor->add<PasteElements>(); });
    if (c.pasted) {
      ASSERT_TRUE(pumpUntil([&] { return entries() == before + 1 && editorIdle(); }, kOutcomeWait));
    }
    settle();
    const auto& message = editor->state().snackbarMessage();
    EXPECT_EQ(message ? std::optional<std::string>(message->text) : std::nullopt, c.told);
    if (message) {
      EXPECT_EQ(message->type, core::SnackBarType::info);
    }
    if (c.pasted) {
      EXPECT_EQ(editor->state().selectedElementIds().size(), c.pasted) << "the free elements are pasted";
    } else {
      EXPECT_EQ(entries(), before) << "nothing pasted, nothing recorded";
    }
    window->changeStack().clear();
  }
}

// A table of two rows and two columns on the first page, bound to no data view, as an input table is.
TableElement clipboardInputTable() {
  TableElement table;
  table.id = Tsid(400);
  table.containerId = Tsid(editor_testing::kFixtureRoot);
  table.pageIndex = 0;
  table.rect = Rect::fromLTWH(150, 60, 250, 90);
  table.configs = GeneralConfigs::table(false);
  table.listing = TableListing::manual;
  table.columns = {Tsid(410), Tsid(411)};
  table.headersWidths = {{Tsid(410), 100.0}, {Tsid(411), 150.0}};
  const std::vector<std::vector<std::string>> texts{{"Silva", "90"}, {"Costa", "45"}};
  for (std::size_t r = 0; r < 2; ++r) {
    TableElementRow row;
    for (std::size_t c = 0; c < 2; ++c) {
      const Tsid id(420 + static_cast<std::int64_t>(r * 2 + c));
      row.cells.push_back({id, table.columns[c], std::nullopt, std::nullopt});
      table.cellMap.put(id, Shared<CellElement>(CellElement::init(
                                {.containerId = Tsid(editor_testing::kFixtureRoot),
                                 .id = id,
                                 .configs = GeneralConfigs::tableCells(false, texts[r][c])})));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

// A group of a text box and a table typed into: the paste carries both, the table with cells of its own that say
// what the original's say; a paste near the page's right edge keeps the group inside the page. One entry takes the
// whole group back and puts it again.
TEST_F(TemplateFormatClipboardTest, AGroupWithATablePastesWholeAndInsideThePage) {
  const TableElement table = clipboardInputTable();
  NestedElements cells;
  for (const auto& c : table.cellMap.values()) cells.put(c->id, c);
  show(model->addTable(std::make_shared<const TableElement>(table), cells));
  const double pageWidth = editor->state().model().pages.front().width;
  struct Case {
    const char* where;
    Point pointer;
  };
  const Case cases[] = {{"in the middle of the page", Point{400, 300}},
                        {"at the page's right edge", Point{pageWidth - 5, 300}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    select({Tsid(101), Tsid(400)});
    send([&] { editor->add<CopySelectedElements>(); });
    editor->setPointerPosition(c.pointer);
    const auto rowsBefore = storedRows();
    recorded<PasteElements>();
    EXPECT_EQ(entries(), 1u) << "one entry for the whole group";
    const auto selected = editor->state().selectedElementIds();
    ASSERT_EQ(selected.size(), 2u) << "the text box and the table";
    const TableElement* copy = nullptr;
    const CellElement* box = nullptr;
    for (Tsid id : selected) {
      auto e = shown(id.toLong());
      ASSERT_TRUE(e);
      EXPECT_NE(id, Tsid(400));
      EXPECT_NE(id, Tsid(101));
      if (e->kind() == ElementKind::table) copy = static_cast<const TableElement*>(e.get());
      else box = static_cast<const CellElement*>(e.get());
    }
    ASSERT_TRUE(copy);
    ASSERT_TRUE(box);
    EXPECT_FALSE(copy->dmDataViewId());
    // Cells and columns of its own, each cell under one of its columns, saying what the original's cell says.
    ASSERT_EQ(copy->rows.size(), 2u);
    ASSERT_EQ(copy->columns.size(), 2u);
    std::set<Tsid> ids;
    for (std::size_t r = 0; r < 2; ++r) {
      ASSERT_EQ(copy->rows[r].cells.size(), 2u);
      for (std::size_t c = 0; c < 2; ++c) {
        const auto& cell = copy->rows[r].cells[c];
        ids.insert(cell.id);
        EXPECT_FALSE(table.cellMap.find(cell.id)) << "a cell of the original";
        EXPECT_EQ(cell.columnId, copy->columns[c]);
        const auto* element = copy->cellMap.find(cell.id);
        ASSERT_TRUE(element && element->get());
        EXPECT_EQ(element->get()->configs.quillController, table.cellMap.at(table.rows[r].cells[c].id)->configs.quillController);
      }
    }
    EXPECT_EQ(ids.size(), 4u);
    for (std::size_t c = 0; c < 2; ++c) {
      EXPECT_NE(copy->columns[c], table.columns[c]);
      EXPECT_EQ(widthOf(copy->headersWidths, copy->columns[c]), widthOf(table.headersWidths, table.columns[c]));
    }
    // The group keeps its layout, and stands on the page, nothing past its right edge.
    EXPECT_DOUBLE_EQ(copy->rect.left - box->rect.left, table.rect.left - shownCell(101)->rect.left)
        << "table " << copy->rect.left << "," << copy->rect.top << " " << copy->rect.width() << " box " << box->rect.left
        << "," << box->rect.top << " " << box->rect.width() << " page " << pageWidth << " pages " << copy->pageIndex
        << box->pageIndex;
    EXPECT_DOUBLE_EQ(copy->rect.top - box->rect.top, table.rect.top - shownCell(101)->rect.top);
    for (const TemplateElement* e : {static_cast<const TemplateElement*>(copy), static_cast<const TemplateElement*>(box)}) {
      EXPECT_GE(e->rect.left, 0);
      EXPECT_LE(e->rect.right, pageWidth + 1e-6);
    }
    EXPECT_EQ(shownPages(), 2u);
    const auto rowsAfter = storedRows();
    EXPECT_NE(rowsAfter, rowsBefore);
    const auto shownAfter = editor->state().model().topLevelElements;

    undo();
    for (Tsid id : selected) EXPECT_EQ(shown(id.toLong()), nullptr);
    EXPECT_EQ(storedRows(), rowsBefore);
    redo();
    EXPECT_EQ(storedRows(), rowsAfter);
    EXPECT_EQ(editor->state().model().topLevelElements, shownAfter);
    undo();
    EXPECT_EQ(storedRows(), rowsBefore);
    window->changeStack().clear();
  }
}

// A group whose table the file refuses after its text box was stored, below the last page: the box stays on the
// page made for it (the page is not taken back from under it) and one undo takes box and page back.
TEST_F(TemplateFormatClipboardTest, APastedBoxStoredBeforeItsTableWasRefusedKeepsItsPageAndItsUndo) {
  const TableElement table = clipboardInputTable();
  NestedElements cells;
  for (const auto& c : table.cellMap.values()) cells.put(c->id, c);
  show(model->addTable(std::make_shared<const TableElement>(table), cells));
  select({Tsid(101), Tsid(400)});
  send([&] { editor->add<CopySelectedElements>(); });
  const auto rowsBefore = storedRows();
  const auto pagesBefore = shownPages();
  plainStatement("CREATE TRIGGER clip_refusal BEFORE INSERT ON document_manager__free_doc_elements "
                 "WHEN NEW.type = 'TABLE' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  editor->setPointerPosition(Point{300, 1e7});
  send([&] { editor->add<PasteElements>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value() && editorIdle(); }, kOutcomeWait));
  settle();
  plainStatement("DROP TRIGGER clip_refusal");
  EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
  const CellElement* box = nullptr;
  for (const auto& e : editor->state().model().topLevelElements.values())
    if (e.ptr->id != Tsid(101) && e.ptr->kind() == ElementKind::cell) box = static_cast<const CellElement*>(e.ptr.get());
  ASSERT_TRUE(box) << "the stored copy is shown";
  EXPECT_GT(shownPages(), pagesBefore);
  EXPECT_LT(box->pageIndex, static_cast<std::int64_t>(shownPages())) << "on a page that exists";
  EXPECT_EQ(entries(), 1u);
  undo();
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_EQ(shownPages(), pagesBefore);
}

// The redo of a pasted box and table whose table the file refuses after the box came back: the entry stays to
// redo, and once the file takes it the redo gives back the rows of the paste, each once. The same for an undo whose
// box the file refuses after the table went.
TEST_F(TemplateFormatClipboardTest, AReplayRefusedHalfWayCanBeRunAgainOnceTheFileTakesIt) {
  const TableElement table = clipboardInputTable();
  NestedElements cells;
  for (const auto& c : table.cellMap.values()) cells.put(c->id, c);
  show(model->addTable(std::make_shared<const TableElement>(table), cells));
  select({Tsid(101), Tsid(400)});
  send([&] { editor->add<CopySelectedElements>(); });
  editor->setPointerPosition(Point{400, 300});
  recorded<PasteElements>();
  const auto rowsAfter = storedRows();
  const auto pasted = editor->state().selectedElementIds();
  ASSERT_EQ(pasted.size(), 2u);
  undo();
  const auto rowsUndone = storedRows();
  plainStatement("CREATE TRIGGER clip_refusal BEFORE INSERT ON document_manager__free_doc_elements "
                 "WHEN NEW.type = 'TABLE' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value() && editorIdle(); }, kOutcomeWait));
  settle();
  plainStatement("DROP TRIGGER clip_refusal");
  EXPECT_EQ(entries(), 0u) << "the entry is still to redo";
  send([&] { editor->add<ClearSnackbarMessage>(); });
  redo();
  EXPECT_FALSE(editor->state().snackbarMessage().has_value());
  for (Tsid id : pasted) EXPECT_TRUE(shown(id.toLong())) << id.toString();
  EXPECT_EQ(storedRows(), rowsAfter);

  Tsid box;
  for (Tsid id : pasted)
    if (shownCell(id.toLong())) box = id;
  plainStatement("CREATE TRIGGER clip_refusal BEFORE DELETE ON document_manager__free_doc_elements WHEN OLD.id = " +
                 std::to_string(box.toLong()) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value() && editorIdle(); }, kOutcomeWait));
  settle();
  plainStatement("DROP TRIGGER clip_refusal");
  EXPECT_EQ(entries(), 1u) << "the entry is still to undo";
  undo();
  for (Tsid id : pasted) EXPECT_FALSE(shown(id.toLong())) << id.toString();
  EXPECT_EQ(storedRows(), rowsUndone);
}

TEST_F(TemplateFormatClipboardTest, APasteThatCannotBeStoredChangesNoRowAndRecordsNothing) {
  select({Tsid(101)});
  send([&] { editor->add<CopySelectedElements>(); });
  const auto rowsBefore = storedRows();
  for (const std::optional<Point> pointer : {std::optional<Point>(), std::optional<Point>(Point{300, 1e7})}) {
    SCOPED_TRACE(pointer ? "below the last page" : "without a pointer");
    editor->setPointerPosition(pointer);
    // The next id is that of a stored box.
    lastId = 100;
    const auto messageBefore = editor->state().snackbarMessage();
    send([&] { editor->add<PasteElements>(); });
    ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage() != messageBefore && editorIdle(); }, kOutcomeWait));
    settle();
    EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_EQ(shownPages(), 2u);
  }
}

TEST_F(TemplateFormatClipboardTest, CellsOfOneArtifactShareItsReferenceUntilTheLastOfThemGoes) {
  const Tsid artifact =
      run([&] { return references->createArtifactCoordinate(Tsid(900), "flows", "formula", "", false); }).id;
  const auto rowsBefore = storedRows();
  const std::int64_t insertedId = lastId + 1;
  send([&] { editor->add<AddDynamicArtifacts>(std::vector<Tsid>{artifact}); });
  ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, kOutcomeWait));
  settle();
  ASSERT_TRUE(shownCell(insertedId) && shownCell(insertedId)->reference);
  const Tsid reference = shownCell(insertedId)->reference->id;
  auto referenceRows = [&] { return sql("SELECT id FROM references_manager__artifact_references").rows.size(); };

  recorded<DuplicateTextBox>();
  const auto copies = selectedCells();
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_TRUE(copies[0]->reference);
  EXPECT_EQ(copies[0]->reference->id, reference) << "one reference per artifact and document";
  const auto rowsAfter = storedRows();
  EXPECT_EQ(referenceRows(), 1u);

  undo();
  EXPECT_EQ(referenceRows(), 1u) << "the inserted cell still holds it";
  redo();
  EXPECT_EQ(storedRows(), rowsAfter);
  undo();
  undo();
  EXPECT_EQ(storedRows(), rowsBefore) << "the last cell takes the reference with it";
  EXPECT_EQ(referenceRows(), 0u);
  redo();
  redo();
  EXPECT_EQ(storedRows(), rowsAfter) << "both come back holding one reference again";
  EXPECT_EQ(referenceRows(), 1u);
}

TEST_F(TemplateFormatClipboardTest, TheEditorsKeysCopyPasteDuplicateUndoAndRedo) {
  core::KeyboardShortcutsService keys;
  const auto bindings = templateFormatShortcuts(*editor);
  keys.registerModule(bindings.actions, "free-document", bindings.shortcuts);
  auto press = [&](std::uint32_t key, bool shift = false) {
    core::KeyEvent event;
    event.key = key;
    event.modifiers.control = true;
    event.modifiers.shift = shift;
    const auto actions = keys.rawActionMap();
    for (const auto& [activator, intent] : keys.shortcutMap()) {
      if (!activator->accepts(event, {})) continue;
      send([&] { actions.at(intent->type())(); });
      return;
    }
    ADD_FAILURE() << "no binding for key " << key;
  };
  select({Tsid(101)});
  struct Step {
    const char* what;
    std::uint32_t key;
    bool shift;
    std::size_t entries;
    std::size_t elements;
  };
  const Step steps[] = {
      {"Ctrl+C copies", 'c', false, 0, 2},     {"Ctrl+V pastes", 'v', false, 1, 3},
      {"Ctrl+D duplicates", 'd', false, 2, 4}, {"Ctrl+Z undoes", 'z', false, 1, 3},
      {"Ctrl+Shift+Z redoes", 'z', true, 2, 4}, {"Ctrl+Z again", 'z', false, 1, 3},
      {"Ctrl+Y redoes", 'y', false, 2, 4},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    press(s.key, s.shift);
    // Each key's edit or replay writes to the file, which a loaded machine makes slow: the wait is for its outcome.
    ASSERT_TRUE(pumpUntil(
        [&] {
          return entries() == s.entries && editor->state().model().topLevelElements.size() == s.elements &&
                 editorIdle();
        },
        kOutcomeWait));
    settle();
    EXPECT_EQ(entries(), s.entries);
    EXPECT_EQ(editor->state().model().topLevelElements.size(), s.elements);
  }
}

TEST(InternalTemplateClipboardTest, ClaimsWhatTheCopiesStillPointAt) {
  auto referenced = [](std::int64_t id, std::int64_t reference) {
    CellElement cell = fixtureCell(id, Rect::fromLTWH(0, 0, 10, 10), 0);
    cell.reference = artifacts_references::ArtifactReferenceDto{Tsid(reference), Tsid(1), Tsid(2)};
    return std::make_shared<const CellElement>(cell);
  };
  TableElement table;
  table.id = Tsid(300);
  table.cellMap.put(Tsid(301), Shared<CellElement>(referenced(301, 31)));
  table.headersMap.put(Tsid(302), Shared<CellElement>(referenced(302, 32)));
  InternalTemplateClipboard board;
  board.copy({referenced(200, 20), std::make_shared<const TableElement>(table)});
  EXPECT_EQ(board.claims().claimedReferenceIds, (std::set<Tsid>{Tsid(20), Tsid(31), Tsid(32)}));
  // An empty copy keeps what was there.
  board.copy({});
  EXPECT_EQ(board.copiedElements.size(), 2u);
}

}  // namespace
}  // namespace veltra::document_manager
