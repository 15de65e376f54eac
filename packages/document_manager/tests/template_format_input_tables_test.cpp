// Input tables on a real encrypted file: placed with their empty cells and undone; sizes a table cannot have
// refused with a message; columns and rows added and removed with their cells stored, undone and redone; events
// queued behind another change acting on the column or row the user had selected, or on nothing once it is gone.

#include <gtest/gtest.h>

#include "cf_scripted_formula_service.h"
#include "local_references.h"
#include "free_document_test_service.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "template_format_outcome_wait.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;

const Tsid kItUser(81);
constexpr std::int64_t kItDoc = 1, kItRoot = 10;

struct ItShow final : TemplateFormatEvent {
  explicit ItShow(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "ItShow"; }
};

class ItEditor : public TemplateFormatBloc {
 public:
  ItEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
           std::shared_ptr<flows::FormulaService> formulas)
      : TemplateFormatBloc({}, {}, Tsid(kItDoc),
                           {.documentService = std::move(window), .service = std::move(service),
                            .formulaService = std::move(formulas)}) {
    onSync<ItShow>([](const ItShow& e, TemplateFormatEmitter& emit) { emit(TemplateFormatState::formatting(e.model)); });
  }
};

class TemplateFormatInputTablesTest : public DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TemplateFormatInputTablesTest() {
    references = testing::localReferences(host, locator, kItUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    FreeDocument d = testing::a4TestTemplate(Tsid(kItDoc), kItUser, Tsid(kItRoot), {true});
    d.logicalPixelsSize = d.computedLogicalPixelsSize();
    ElementContainer root;
    root.id = Tsid(kItRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, d); }), Tsid(kItDoc));
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kItDoc)); });
    EXPECT_TRUE(stored.has_value());
    auto model = std::make_shared<const FormatBlocModel>(
        FormatBlocModel::withMigration({}, containers, {}, {}, root.id, stored ? *stored : d, {}));
    async::Loop::Scope scope(host.loop);
    editor = std::make_unique<ItEditor>(window, service, formulas);
    editor->add<ItShow>(model);
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    DaoTest::TearDown();
  }

  void send(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
    settle();
  }
  const TableElement* shown() {
    if (!editor->state().isEditing()) return nullptr;
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) return static_cast<const TableElement*>(e.ptr.get());
    return nullptr;
  }
  // A table placed and its stack cleared.
  Tsid place(std::int64_t columns, std::int64_t rows) {
    EXPECT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    send([&] { editor->add<AddInputTable>(Point{300, 300}, columns, rows); });
    EXPECT_TRUE(pumpUntil([&] { return shown() != nullptr; }));
    window->changeStack().clear();
    return shown() ? shown()->id : Tsid(0);
  }
  // The cell at (row, column) tapped: its table, row and column selected.
  void tap(std::size_t row, std::size_t column) {
    const TableElement* t = shown();
    const Tsid cell = t->rows.at(row).cells.at(column).id;
    const Tsid id = t->id;
    send([&] {
      editor->add<selection::ChangeSelectedCellElement>(cell, static_cast<std::int64_t>(row),
                                                        static_cast<std::int64_t>(column), id);
    });
    ASSERT_TRUE(pumpUntil([&] { return editor->state().selectedCellElementId() == cell; }));
  }
  std::vector<std::string> storedRows() {
    std::vector<std::string> out;
    for (const auto& row : sql("SELECT id, type, rect FROM document_manager__free_doc_elements ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    return out;
  }
  // The document holds no other elements than the table and its cells.
  std::size_t storedCells(Tsid table) {
    return sql("SELECT id FROM document_manager__free_doc_elements WHERE id <> " + table.toDecimal()).rows.size();
  }
  std::string message() {
    const auto& m = editor->state().snackbarMessage();
    return m ? m->text : "";
  }
  // A table of `columns` x `rows` placed and its first cell tapped; a column (or a row) added is refused.
  void refusedPastTheBound(std::int64_t columns, std::int64_t rows, bool column) {
    place(columns, rows);
    ASSERT_NE(shown(), nullptr);
    tap(0, 0);
    const auto before = storedRows();
    send([&] {
      if (column) {
        editor->add<AddColumnToRightOrLeft>(true);
      } else {
        editor->add<AddRowOnBottomOrTop>(true);
      }
    });
    EXPECT_TRUE(pumpUntil([&] { return !message().empty(); }));
    EXPECT_EQ(message(), "The table is too large: a table holds at most 1,000 rows and 100 columns.");
    EXPECT_EQ(shown()->columns.size(), static_cast<std::size_t>(columns));
    EXPECT_EQ(shown()->rows.size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(storedRows(), before);
    EXPECT_FALSE(window->changeStack().canUndo());
  }
  static std::vector<Tsid> firstCells(const TableElement& t) {
    std::vector<Tsid> out;
    for (const auto& row : t.rows) out.push_back(row.cells.at(0).id);
    return out;
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::unique_ptr<ItEditor> editor;
  std::int64_t lastId = 9000;
};

TEST_F(TemplateFormatInputTablesTest, ATableIsPlacedWithItsEmptyCellsAndUndone) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto before = storedRows();
  send([&] { editor->add<AddInputTable>(Point{300, 300}, 3, 4); });
  ASSERT_TRUE(pumpUntil([&] { return shown() != nullptr || !message().empty(); }));
  ASSERT_NE(shown(), nullptr) << message();
  const TableElement& t = *shown();
  EXPECT_DOUBLE_EQ(t.rect.width(), 375);
  EXPECT_DOUBLE_EQ(t.rect.height(), 192);
  EXPECT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.cellMap.size(), 12u);
  EXPECT_FALSE(t.dmDataViewId());
  EXPECT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{t.id});
  EXPECT_EQ(storedCells(t.id), 12u);
  const auto after = storedRows();

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return shown() == nullptr && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(storedRows(), before);
  EXPECT_FALSE(window->changeStack().canUndo());
  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntil([&] { return shown() != nullptr && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(storedRows(), after);
}

// The file refuses the table's row: nothing is shown or recorded, and the user is told, not left wondering why the
// button did nothing.
TEST_F(TemplateFormatInputTablesTest, ATableTheFileRefusesIsNotShownAndTheUserIsTold) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto before = storedRows();
  plainStatement("CREATE TRIGGER it_refusal BEFORE INSERT ON document_manager__free_doc_elements "
                 "BEGIN SELECT RAISE(ABORT, 'the file refused the write'); END");
  send([&] { editor->add<AddInputTable>(Point{300, 300}, 2, 2); });
  ASSERT_TRUE(pumpUntil([&] { return !message().empty(); }, testing::kOutcomeWait));
  EXPECT_EQ(message(), "An error occurred in the intended operation.");
  EXPECT_EQ(shown(), nullptr);
  EXPECT_EQ(storedRows(), before);
  EXPECT_FALSE(window->changeStack().canUndo());
  plainStatement("DROP TRIGGER it_refusal");
}

TEST_F(TemplateFormatInputTablesTest, SizesATableCannotHaveAreRefused) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto before = storedRows();
  const std::pair<std::int64_t, std::int64_t> sizes[] = {{0, 3}, {3, 0}, {-2, 4}, {101, 100}};
  for (const auto& [columns, rows] : sizes) {
    send([&] { editor->add<ItShow>(editor->state().sharedModel()); });
    send([&] { editor->add<AddInputTable>(Point{300, 300}, columns, rows); });
    EXPECT_TRUE(pumpUntil([&] { return !message().empty(); })) << columns << "x" << rows;
    EXPECT_EQ(message(), "A table needs at least one row and one column, and at most 10,000 cells.");
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(storedRows(), before);
    EXPECT_FALSE(window->changeStack().canUndo());
  }
}

TEST_F(TemplateFormatInputTablesTest, AColumnAddedLeftKeepsTheSelectedColumnAndIsUndoneWithItsCells) {
  const Tsid id = place(2, 3);
  tap(0, 1);
  const Tsid selected = shown()->columns[1];
  const double width = *widthOf(shown()->headersWidths, selected);
  const auto before = storedRows();

  send([&] { editor->add<AddColumnToRightOrLeft>(false); });
  ASSERT_TRUE(pumpUntil([&] { return shown()->columns.size() == 3; }));
  const TableElement& t = *shown();
  EXPECT_EQ(t.columns[2], selected);
  EXPECT_EQ(t.selectedColumnIndex, 2);
  EXPECT_DOUBLE_EQ(*widthOf(t.headersWidths, t.columns[1]), width);
  EXPECT_DOUBLE_EQ(t.rect.width(), 375);
  for (const auto& row : t.rows) EXPECT_EQ(row.cells.size(), 3u);
  EXPECT_EQ(storedCells(id), 9u);
  const auto after = storedRows();

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shown()->columns.size() == 2 && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(storedCells(id), 6u);
  EXPECT_EQ(storedRows(), before);
  send([&] { window->requestRedo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shown()->columns.size() == 3 && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(storedRows(), after);
}

TEST_F(TemplateFormatInputTablesTest, RowsQueuedForOneRowBothGoBelowItAndAreUndone) {
  const Tsid id = place(2, 3);
  tap(1, 0);
  const auto original = firstCells(*shown());
  const double height = shown()->rect.height();
  const auto before = storedRows();

  // Sent together: the second finds the row again by its first cell.
  send([&] {
    editor->add<AddRowOnBottomOrTop>(true);
    editor->add<AddRowOnBottomOrTop>(true);
  });
  ASSERT_TRUE(pumpUntil([&] { return shown()->rows.size() == 5; }));
  const auto rows = firstCells(*shown());
  EXPECT_EQ(rows[0], original[0]);
  EXPECT_EQ(rows[1], original[1]);
  EXPECT_EQ(rows[4], original[2]);
  EXPECT_DOUBLE_EQ(shown()->rect.height(), height + 2 * 48);
  EXPECT_EQ(storedCells(id), 10u);

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shown()->rows.size() == 4 && testing::editorIdle(editor); }, testing::kOutcomeWait));
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shown()->rows.size() == 3 && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(firstCells(*shown()), original);
  EXPECT_EQ(storedCells(id), 6u);
  EXPECT_EQ(storedRows(), before);
}

// A table at its bounds takes no further column or row: the editor says why, and nothing is stored or stacked.
TEST_F(TemplateFormatInputTablesTest, ATableAtItsColumnBoundTakesNoFurtherColumn) { refusedPastTheBound(100, 1, true); }
TEST_F(TemplateFormatInputTablesTest, ATableAtItsRowBoundTakesNoFurtherRow) { refusedPastTheBound(1, 1000, false); }

TEST_F(TemplateFormatInputTablesTest, DeletingColumnsDownToNoneRemovesTheTableAndAGoneColumnIsLeftAlone) {
  const Tsid id = place(2, 2);
  tap(0, 0);
  const auto before = storedRows();
  // Sent together for the same column: the second finds it gone and does nothing.
  send([&] {
    editor->add<DeleteSelectedColumn>();
    editor->add<DeleteSelectedColumn>();
  });
  ASSERT_TRUE(pumpUntil([&] { return shown() && shown()->columns.size() == 1; }));
  settle();
  ASSERT_NE(shown(), nullptr);
  EXPECT_EQ(shown()->columns.size(), 1u);
  EXPECT_EQ(storedCells(id), 2u);
  const auto oneColumn = storedRows();

  tap(0, 0);
  send([&] { editor->add<DeleteSelectedColumn>(); });
  ASSERT_TRUE(pumpUntil([&] { return shown() == nullptr; }));
  EXPECT_EQ(storedCells(id), 0u);

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return shown() != nullptr && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(storedRows(), oneColumn);
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shown()->columns.size() == 2 && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(storedRows(), before);
  EXPECT_FALSE(window->changeStack().canUndo());
}

}  // namespace
}  // namespace veltra::document_manager
