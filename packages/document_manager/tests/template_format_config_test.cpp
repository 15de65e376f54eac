// Formatting elements on a real encrypted file: each recorded edit stores its rows, its undo stores the rows of
// before and its redo those of after; requests that change nothing are dropped whole; several elements are
// stored all or none.

#include <gtest/gtest.h>

#include "template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"

namespace veltra::document_manager {
namespace {

using editor_testing::EditorFileTest;
namespace async = platform::async;

constexpr std::int64_t kCfgTable = 300, kCfgCellA = 301, kCfgCellB = 302;
const Color kCfgRed{0xFFFF0000};

class TemplateFormatConfigTest : public EditorFileTest {
 protected:
  // A data-row cell 402 shown with its hidden header 401, both bound to a stored data view of the document.
  void showHiddenHeader() {
    // A DM data view for the data-row cell and its hidden header to be bound to.
    DMDataSource source;
    source.id = Tsid(20);
    source.name = "Squad";
    source.sourceName = "dynamic_database";
    source.mainTable = Tsid(900);
    source.tables = {Tsid(900)};
    source.numberOfTables = 1;
    ASSERT_TRUE(run([&] { return service->createDMDataSource(source, Tsid(editor_testing::kFixtureDoc)); }));
    const auto plan = run([&] { return service->getCoordinateIdByArtifactId(Tsid(editor_testing::kFixtureDoc), kFreeTemplateArtifactType); });
    ASSERT_TRUE(plan);
    const Tsid viewCoordinate =
        run([&] { return references->createArtifactCoordinate(Tsid(700), "dynamic_database", "data_view", "/", false); }).id;
    DMDataView view;
    view.id = Tsid(30);
    view.artifactReferenceId = run([&] { return references->createReference(viewCoordinate, *plan, std::nullopt, false); }).id;
    view.dmDataSourceId = source.id;
    view.selectedColumns.put(Tsid(900), {Tsid(901)});
    ASSERT_TRUE(run([&] { return service->createOrUpdateDV(view, source.id, Tsid(editor_testing::kFixtureDoc)); }));

    DataViewDetails headerBinding;
    headerBinding.dmDataViewId = Tsid(30);
    headerBinding.dataViewColumnId = Tsid(901);
    headerBinding.isHeader = true;
    DataViewDetails valueBinding = headerBinding;
    valueBinding.isHeader = false;
    auto header = CellElement::init({.containerId = Tsid(editor_testing::kFixtureRoot),
                                     .id = Tsid(401),
                                     .configs = GeneralConfigs::dataRowLabel("Nome"),
                                     .dataViewDetails = headerBinding});
    auto cell = CellElement::init({.containerId = Tsid(editor_testing::kFixtureRoot),
                                   .id = Tsid(402),
                                   .rect = Rect::fromLTWH(10, 100, 100, 30),
                                   .configs = GeneralConfigs::dvCell(quillInitialConfigs("Nome"), false),
                                   .dataViewDetails = valueBinding});
    cell.headerId = header.id;
    ASSERT_TRUE(run([&] { return service->createCellElement(header, false); }).has_value());
    ASSERT_TRUE(run([&] { return service->createCellElement(cell, true); }).has_value());
    NestedElements hidden;
    hidden.put(header.id, Shared<CellElement>(header));
    send([&] {
      editor->add<editor_testing::ShowFixtureModel>(std::make_shared<const FormatBlocModel>(
          model->addTemplateElement(std::make_shared<const CellElement>(cell)).addOrReplaceExistingCellElements(hidden)));
    });
    settle();
  }
  // A stored table without a data view, one row of two cells, shown beside the two boxes.
  void showTable() {
    TableElement t;
    t.id = Tsid(kCfgTable);
    t.containerId = Tsid(editor_testing::kFixtureRoot);
    t.configs = GeneralConfigs::table(false);
    t.listing = TableListing::manual;
    t.columns = {Tsid(901), Tsid(902)};
    t.headersWidths = {{Tsid(901), 100}, {Tsid(902), 100}};
    NestedElements cells;
    // Two rows: cells 301, 302 and 303, 304.
    for (std::int64_t r = 0; r < 2; ++r) {
      TableElementRow row;
      for (std::int64_t c = 0; c < 2; ++c) {
        Tsid id(kCfgCellA + r * 2 + c);
        row.cells.push_back({id, t.columns[static_cast<std::size_t>(c)], std::nullopt, std::nullopt});
        auto cell = CellElement::init({.containerId = Tsid(editor_testing::kFixtureRoot),
                                       .id = id,
                                       .configs = GeneralConfigs::tableCells(false, "c")});
        t.cellMap.put(id, Shared<CellElement>(cell));
        cells.put(id, Shared<CellElement>(cell));
      }
      t.rows.push_back(std::move(row));
    }
    t.rect = Rect::fromLTWH(10, 300, 200, 60);
    ASSERT_TRUE(run([&] { return service->createTable(t); }).has_value());
    // Stored once more: the table's mark that it was ever changed stays set after any edit, undone or not.
    ASSERT_TRUE(run([&] { return service->updateTemplateElement(std::make_shared<const TableElement>(t)); }));
    auto shownModel = std::make_shared<const FormatBlocModel>(model->addTable(std::make_shared<const TableElement>(t), cells));
    send([&] { editor->add<editor_testing::ShowFixtureModel>(shownModel); });
    settle();
  }
  const TableElement& shownTable() { return static_cast<const TableElement&>(*shown(kCfgTable)); }
  // The shown table with `row` selected, or with its second row gone.
  void showTableWith(std::optional<std::int64_t> row, bool secondRowGone = false) {
    TableElement t = shownTable().changeSelectedRowIndex(row);
    if (secondRowGone) t.rows.resize(1);
    auto m = editor->state().model().replaceTemplateElement(std::make_shared<const TableElement>(t));
    send([&] { editor->add<editor_testing::ShowFixtureModel>(std::make_shared<const FormatBlocModel>(m)); });
    settle();
  }
  GeneralConfigs configsOf(std::int64_t id) {
    if (auto top = shown(id)) return top->configs;
    const auto* nested = editor->state().model().nestedOrHiddenElements.find(Tsid(id));
    return nested ? (*nested)->configs : GeneralConfigs{};
  }
};

TEST_F(TemplateFormatConfigTest, EachRecordedEditIsStoredTakenBackAndRedone) {
  showTable();
  const GeneralConfigs box = configsOf(101);
  const GeneralConfigs tableCell = configsOf(kCfgCellA);
  struct Case {
    const char* what;
    std::function<void()> send;
    std::int64_t id;
    std::function<bool(const GeneralConfigs&)> shows;
  };
  const std::string hello = quillInitialConfigs("Olá");
  const Case cases[] = {
      {"a new text", [&] { editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(101), .quillController = hello}); },
       101, [&](const GeneralConfigs& c) { return c.quillController == hello; }},
      // One unchanged property does not drop the others.
      {"a new text with the background it has",
       [&] {
         editor->add<UpdateFormattingConfigs>(FormattingChange{
             .elementId = Tsid(101), .quillController = hello, .backgroundColor = box.backgroundColor});
       },
       101, [&](const GeneralConfigs& c) { return c.quillController == hello; }},
      {"a border", [&] { editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(102), .borderWidth = 3, .borderColor = kCfgRed}); },
       102, [&](const GeneralConfigs& c) { return c.border.width == 3 && c.border.color == kCfgRed; }},
      {"a box's whole configs", [&] { editor->add<UpdateConfigs>(box.copyWith({}, {}, {}, {}, {}, {}, {}, VerticalAlignment::bottom), Tsid(101)); },
       101, [&](const GeneralConfigs& c) { return c.vAlignment == VerticalAlignment::bottom; }},
      {"a table cell's look, saved with its table",
       [&] {
         editor->add<UpdateFormattingConfigs>(FormattingChange{
             .elementId = Tsid(kCfgCellA), .backgroundColor = kCfgRed, .tableId = Tsid(kCfgTable)});
       },
       kCfgCellA, [&](const GeneralConfigs& c) { return c.backgroundColor == kCfgRed; }},
      {"a table cell's text from its editor",
       [&] { editor->add<UpdateConfigs>(tableCell.copyWith({}, {}, {}, {}, hello), Tsid(kCfgCellB), Tsid(kCfgTable)); },
       kCfgCellB, [&](const GeneralConfigs& c) { return c.quillController == hello; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rowsBefore = storedRows();
    const GeneralConfigs before = configsOf(c.id);
    ASSERT_EQ(entries(), 0u);
    send(c.send);
    ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, kOutcomeWait));
    settle();
    EXPECT_TRUE(c.shows(configsOf(c.id)));
    EXPECT_FALSE(editor->state().snackbarMessage());
    const auto rowsAfter = storedRows();
    EXPECT_NE(rowsAfter, rowsBefore);
    undo();
    EXPECT_EQ(configsOf(c.id), before);
    EXPECT_EQ(storedRows(), rowsBefore);
    redo();
    EXPECT_TRUE(c.shows(configsOf(c.id)));
    EXPECT_EQ(storedRows(), rowsAfter);
    undo();
    EXPECT_EQ(storedRows(), rowsBefore);
    send([&] { window->changeStack().clear(); });
  }
}

TEST_F(TemplateFormatConfigTest, ARequestThatChangesNothingIsDroppedWhole) {
  showTable();
  const GeneralConfigs box = configsOf(101);
  struct Case {
    const char* what;
    std::function<void()> send;
  };
  const Case cases[] = {
      {"the stored text", [&] { editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(101), .quillController = box.quillController}); }},
      {"the stored text and background",
       [&] {
         editor->add<UpdateFormattingConfigs>(FormattingChange{
             .elementId = Tsid(101), .quillController = box.quillController, .backgroundColor = box.backgroundColor});
       }},
      {"nothing at all", [&] { editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(101)}); }},
      {"the same whole configs", [&] { editor->add<UpdateConfigs>(box, Tsid(101)); }},
      {"a cell no table holds", [&] { editor->add<UpdateConfigs>(box.copyWith(Wrapped<Color>(kCfgRed)), Tsid(kCfgCellA), Tsid(101)); }},
  };
  const auto rowsBefore = storedRows();
  const auto shownBefore = editor->state();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    send(c.send);
    settle();
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_EQ(editor->state(), shownBefore);
  }
}

TEST_F(TemplateFormatConfigTest, SeveralElementsAreStoredAllOrNone) {
  const auto rowsBefore = storedRows();
  // Both stored boxes and an id that names nothing: the two are stored, the unknown one passed over.
  send([&] {
    editor->add<UpdateMultipleFormattingConfigs>(
        MultipleFormattingChange{.elementIds = {Tsid(101), Tsid(999), Tsid(102)}, .backgroundColor = kCfgRed});
  });
  ASSERT_TRUE(pumpUntil([&] { return configsOf(102).backgroundColor == kCfgRed; }));
  settle();
  EXPECT_EQ(configsOf(101).backgroundColor, kCfgRed);
  const auto rowsBoth = storedRows();
  EXPECT_NE(rowsBoth, rowsBefore);

  // A box shown but not stored: its refused save takes the other back, and the editor shows what is stored.
  auto ghost = std::make_shared<const CellElement>(editor_testing::fixtureCell(998, Rect::fromLTWH(0, 0, 5, 5), 0));
  auto withGhost = std::make_shared<const FormatBlocModel>(editor->state().model().addTemplateElement(ghost));
  send([&] { editor->add<editor_testing::ShowFixtureModel>(withGhost); });
  settle();
  const auto messageBefore = editor->state().snackbarMessage();
  send([&] {
    editor->add<UpdateMultipleFormattingConfigs>(
        MultipleFormattingChange{.elementIds = {Tsid(101), Tsid(998)}, .borderWidth = 7});
  });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage() != messageBefore && editorIdle(); }, kOutcomeWait));
  settle();
  EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
  EXPECT_EQ(storedRows(), rowsBoth);
  EXPECT_NE(configsOf(101).border.width, 7);
  EXPECT_EQ(entries(), 0u);
}

TEST_F(TemplateFormatConfigTest, AFailedSaveRecordsNothingAndKeepsWhatIsShown) {
  showTable();
  // The file refuses every write of box 101 and of the table's first cell.
  sql("CREATE TRIGGER refuse_cfg BEFORE UPDATE ON document_manager__free_doc_elements WHEN OLD.id IN (101, 301) "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  struct Case {
    const char* what;
    std::function<void()> send;
    std::int64_t id;
  };
  const Case cases[] = {
      {"a text box's whole configs", [&] { editor->add<UpdateConfigs>(configsOf(101).copyWith(Wrapped<Color>(kCfgRed)), Tsid(101)); }, 101},
      {"a text box's text",
       [&] { editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(101), .quillController = quillInitialConfigs("x")}); },
       101},
      {"a table cell's look: the table is not stored either",
       [&] {
         editor->add<UpdateFormattingConfigs>(FormattingChange{
             .elementId = Tsid(kCfgCellA), .backgroundColor = kCfgRed, .tableId = Tsid(kCfgTable)});
       },
       kCfgCellA},
      {"an id that names nothing",
       [&] { editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(999), .backgroundColor = kCfgRed}); },
       999},
  };
  const auto rowsBefore = storedRows();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GeneralConfigs before = configsOf(c.id);
    const auto messageBefore = editor->state().snackbarMessage();
    send(c.send);
    ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage() != messageBefore && editorIdle(); },
                          kOutcomeWait));
    settle();
    EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_EQ(configsOf(c.id), before);
  }
}

TEST_F(TemplateFormatConfigTest, ATableFormatsTheRowSelectedWhenTheRequestCame) {
  showTable();
  struct Case {
    const char* what;
    bool secondRowGone;
  };
  const Case cases[] = {{"the selection moved to the first row meanwhile", false},
                        {"the row was removed meanwhile: nothing happens", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    showTableWith(1);
    const auto rowsBefore = storedRows();
    // The editor is busy while the request waits, and the selection changes under it.
    async::Completer<void> busy;
    send([&] { editor->lock().synchronized([f = busy.future()] { return f; }).ignore(); });
    send([&] {
      editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(kCfgTable), .backgroundColor = kCfgRed});
    });
    showTableWith(0, c.secondRowGone);
    send([&] { busy.complete(); });
    // The waiting request runs once the lock frees, and holds it until its last emit.
    ASSERT_TRUE(pumpUntil([&] { return editorIdle(); }, kOutcomeWait));
    settle();
    const auto& rows = shownTable().rows;
    EXPECT_FALSE(rows[0].configs && rows[0].configs->backgroundColor == kCfgRed);
    if (c.secondRowGone) {
      EXPECT_EQ(entries(), 0u);
      EXPECT_EQ(storedRows(), rowsBefore);
    } else {
      ASSERT_EQ(entries(), 1u);
      ASSERT_TRUE(rows[1].configs);
      EXPECT_EQ(rows[1].configs->backgroundColor, kCfgRed);
      EXPECT_NE(storedRows(), rowsBefore);
      undo();
      EXPECT_EQ(storedRows(), rowsBefore);
      send([&] { window->changeStack().clear(); });
    }
  }
}

TEST_F(TemplateFormatConfigTest, AHiddenHeaderRenamedRelabelsItsCellAndIsTakenBack) {
  showHiddenHeader();
  auto nestedHeader = [&] { return **editor->state().model().nestedOrHiddenElements.find(Tsid(401)); };
  const CellElement header = nestedHeader();
  auto plain = [](const GeneralConfigs& c) { return extractStoredDeltaPlainText(c.quillController, "test").value_or("?"); };

  struct Case {
    const char* what;
    std::string text;
    std::string shownByCell;
    bool overridden;
  };
  // The label's own look with another text, then the same text in another look.
  const Case cases[] = {{"a new name", updateTextInController(*header.configs.quillController, "Idade"), "Idade", true},
                        {"a new look only", quillInitialConfigs("Nome"), "Nome", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rowsBefore = storedRows();
    const CellElement headerBefore = nestedHeader();
    const GeneralConfigs cellBefore = configsOf(402);
    send([&] { editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(401), .quillController = c.text}); });
    ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, kOutcomeWait));
    settle();
    EXPECT_EQ(nestedHeader().configs.quillController, c.text);
    EXPECT_EQ(nestedHeader().overridden, c.overridden);
    EXPECT_EQ(plain(configsOf(402)), c.shownByCell);
    const auto rowsAfter = storedRows();
    EXPECT_NE(rowsAfter, rowsBefore);
    undo();
    EXPECT_EQ(nestedHeader(), headerBefore);
    EXPECT_EQ(configsOf(402), cellBefore);
    EXPECT_EQ(storedRows(), rowsBefore);
    redo();
    EXPECT_EQ(storedRows(), rowsAfter);
    undo();
    send([&] { window->changeStack().clear(); });
  }
}

// What a locked layout refuses: a change of look or declaration, never a text, value or overridden flag alone.
TEST(TemplateFormatConfigEvents, OnlyAChangeOfLookIsALayoutChange) {
  const struct {
    const char* what;
    FormattingChange change;
    bool layout;
  } cases[] = {
      {"a text", {.quillController = "[]"}, false},
      {"a text written to the data view", {.quillController = "[]", .valueWrittenToDataView = true}, false},
      {"the overridden flag", {.overridden = true}, false},
      {"a background", {.backgroundColor = kCfgRed}, true},
      {"a text and a border width", {.quillController = "[]", .borderWidth = 2}, true},
      {"a text style", {.textStyle = ElementTextStyle::defaultStyle()}, true},
      {"a declaration removed", {.declaredContentType = Wrapped<CellType>()}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateFormattingConfigs(c.change).changesLayout(), c.layout) << c.what;
}

// The editor closed while a hidden header's save waits on the file: the save lands, nothing of the editor is touched.
TEST_F(TemplateFormatConfigTest, AHiddenHeaderSavedAfterItsEditorWentLeavesItAlone) {
  showHiddenHeader();
  const auto rowsBefore = storedRows();
  // A transaction held open keeps the header's save queued behind it.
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
  const std::string renamed = quillInitialConfigs("Idade");
  send([&] { editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(401), .quillController = renamed}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->lock().locked(); }));
  settle();
  ASSERT_EQ(entries(), 0u) << "the save waits behind the held transaction";
  send([&] {
    editor->close().ignore();
    editor.reset();
  });
  send([&] { gate.complete(true); });
  // Transactions run in turn: once a later one ran, the header's save has ended and its coroutine went on.
  std::function<Future<bool>()> after = [] { return Future<bool>::value(true); };
  ASSERT_TRUE(run([&] { return service->transaction<bool>(after); }));
  settle();
  EXPECT_NE(storedRows(), rowsBefore) << "the save still lands";
  EXPECT_EQ(entries(), 0u) << "a closed editor records nothing";
}

}  // namespace
}  // namespace veltra::document_manager
