// Tables entering and leaving a template on a real encrypted file: a query table placed, its undo and redo
// storing the rows of before and after; results past the bounds or empty refused with a message and nothing
// stored; a table removal held to the scope the user confirmed, its undo, and its redo asked about again; a table
// removed with the tables it leaves, as one step whose undo brings them back from the last removed to the first.

#include <gtest/gtest.h>

#include <algorithm>

#include "cf_scripted_formula_service.h"
#include "local_references.h"
#include "logged_lines.h"
#include "free_document_test_service.h"
#include "table_fixtures.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/persistence/tables/document_manager__free_containers.h"
#include "template_format_live_view_fixture.h"
#include "template_format_outcome_wait.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using test_tables::queryResults;
using test_tables::queryTitles;

const Tsid kTbUser(78);

bool logHas(const testing::LoggedLines& logged, const std::string& line) {
  const auto lines = logged.lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
constexpr std::int64_t kTbDoc = 1, kTbRoot = 10;

struct TbShow final : TemplateFormatEvent {
  explicit TbShow(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "TbShow"; }
};

// Answers the dependents warning as told, and counts what it was asked.
struct TbAnswers {
  std::vector<bool> answers;
  std::size_t asked = 0;
};

class TbEditor : public TemplateFormatBloc {
 public:
  TbEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
           std::shared_ptr<flows::FormulaService> formulas, TbAnswers& answers,
           std::optional<core::Locale> locale = std::nullopt)
      : TemplateFormatBloc({},
                           [&answers](const std::vector<DependentFormula>&, const FormatBlocModel&) {
                             const bool yes = answers.asked < answers.answers.size() && answers.answers[answers.asked];
                             ++answers.asked;
                             return Future<bool>::value(yes);
                           },
                           Tsid(kTbDoc),
                           {.documentService = std::move(window), .service = std::move(service),
                            .formulaService = std::move(formulas), .locale = std::move(locale)}) {
    onSync<TbShow>([](const TbShow& e, TemplateFormatEmitter& emit) { emit(TemplateFormatState::formatting(e.model)); });
  }
};

class TemplateFormatTablesTest : public DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TemplateFormatTablesTest() {
    references = testing::localReferences(host, locator, kTbUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });

    FreeDocument d = testing::a4TestTemplate(Tsid(kTbDoc), kTbUser, Tsid(kTbRoot), {true});
    d.logicalPixelsSize = d.computedLogicalPixelsSize();
    ElementContainer root;
    root.id = Tsid(kTbRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, d); }), Tsid(kTbDoc));
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kTbDoc)); });
    EXPECT_TRUE(stored.has_value());
    auto model = std::make_shared<const FormatBlocModel>(
        FormatBlocModel::withMigration({}, containers, {}, {}, root.id, stored ? *stored : d, {}));
    async::Loop::Scope scope(host.loop);
    editor = std::make_unique<TbEditor>(window, service, formulas, answers);
    editor->add<TbShow>(model);
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    DaoTest::TearDown();
  }

  std::vector<std::string> storedRows() {
    std::vector<std::string> out;
    for (const auto& row : sql("SELECT id, type, rect, metadata FROM document_manager__free_doc_elements ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    for (const auto& row : sql("SELECT pages FROM document_manager__free_documents WHERE id = 1").rows)
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    return out;
  }
  void send(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
    settle();
  }
  std::vector<const TableElement*> shownTables() {
    std::vector<const TableElement*> out;
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) out.push_back(static_cast<const TableElement*>(e.ptr.get()));
    return out;
  }
  std::size_t pageCount() { return editor->state().model().templateDocument.pagesPortrait.size(); }
  std::string message() {
    const auto& m = editor->state().snackbarMessage();
    return m ? m->text : "";
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  TbAnswers answers;
  std::unique_ptr<TbEditor> editor;
  std::int64_t lastId = 5000;
};

TEST_F(TemplateFormatTablesTest, AQueryTableIsPlacedStoredAndUndoneWithItsPage) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto rowsBefore = storedRows();
  const double pageHeight = editor->state().model().templateDocument.logicalPixelsSize.height;
  // Centred on the second page, which the table brings.
  send([&] {
    editor->add<AddLLMQueryTable>(Point{500, pageHeight + 32 + 300}, queryTitles(4, "<b>Col "), queryResults(10, 4));
  });
  ASSERT_TRUE(pumpUntil([&] { return shownTables().size() == 1 || !message().empty(); }));
  ASSERT_EQ(shownTables().size(), 1u) << message();
  const TableElement& table = *shownTables()[0];
  EXPECT_EQ(table.rect.width(), 800);
  EXPECT_EQ(table.rect.height(), 440);
  EXPECT_EQ(table.pageIndex, 1);
  EXPECT_EQ(table.rect.top, 300 - 220);
  EXPECT_EQ(table.rows.size(), 11u);
  EXPECT_EQ(table.maxNumberOfVisibleRows, 11);
  EXPECT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{table.id});
  EXPECT_EQ(pageCount(), 2u);
  const auto rowsAfter = storedRows();
  EXPECT_NE(rowsAfter, rowsBefore);
  // The title is kept as text, its markup included.
  const CellElement& title = *table.cellMap.at(table.rows[0].cells[0].id);
  EXPECT_EQ(extractStoredDeltaPlainText(title.configs.quillController, "title").value_or(""), "<b>Col 0");

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return shownTables().empty() && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(pageCount(), 1u);
  EXPECT_EQ(storedRows(), rowsBefore);

  auto logged = testing::LoggedLines::of("TemplateFormatTableMixin");
  send([&] { window->requestRedo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shownTables().size() == 1 && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(pageCount(), 2u);
  EXPECT_EQ(storedRows(), rowsAfter);
  EXPECT_TRUE(logHas(logged, "AddTable: Restoring original template with 2 pages (current: 1)"));
}

TEST_F(TemplateFormatTablesTest, QueryResultsPastTheBoundsOrEmptyPlaceNothing) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto rowsBefore = storedRows();
  const std::string bound = "The query result has more than 1,000 rows or 100 columns; no table was created.";
  struct Case {
    const char* what;
    std::size_t rows, columns;
    std::string message;
  };
  const Case cases[] = {
      {"no rows", 0, 3, "Error creating table from query results"},
      {"1,001 rows", 1001, 2, bound},
      {"101 columns", 2, 101, bound},
  };
  for (const auto& c : cases) {
    send([&] { editor->add<TbShow>(editor->state().sharedModel()); });
    send([&] {
      editor->add<AddLLMQueryTable>(std::nullopt, queryTitles(c.columns, "<b>Col "), queryResults(c.rows, c.columns));
    });
    EXPECT_TRUE(pumpUntil([&] { return !message().empty(); })) << c.what;
    EXPECT_EQ(message(), c.message) << c.what;
    EXPECT_TRUE(shownTables().empty()) << c.what;
    EXPECT_EQ(storedRows(), rowsBefore) << c.what;
    EXPECT_FALSE(window->changeStack().canUndo()) << c.what;
  }
  // At the bounds the table is placed.
  send([&] { editor->add<TbShow>(editor->state().sharedModel()); });
  send([&] {
    editor->add<AddLLMQueryTable>(std::nullopt, queryTitles(100, "<b>Col "), queryResults(1, 100));
  });
  EXPECT_TRUE(pumpUntil([&] { return shownTables().size() == 1 || !message().empty(); }));
  EXPECT_EQ(shownTables().size(), 1u) << message();
  EXPECT_EQ(shownTables()[0]->columns.size(), 100u);
}

// A query result that cannot be placed is told in the same words in every language, and logged.
TEST_F(TemplateFormatTablesTest, AQueryTableThatCannotBeMadeIsToldAlikeInEveryLanguage) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto shown = editor->state().sharedModel();
  for (const char* language : {"en", "pt"}) {
    SCOPED_TRACE(language);
    {
      async::Loop::Scope scope(host.loop);
      editor = std::make_unique<TbEditor>(window, service, formulas, answers, core::Locale(language, "PT"));
      editor->add<TbShow>(shown);
    }
    settle();
    auto logged = testing::LoggedLines::of("TemplateFormatTableMixin", true);
    send([&] { editor->add<AddLLMQueryTable>(std::nullopt, queryTitles(3, "<b>Col "), queryResults(0, 3)); });
    EXPECT_TRUE(pumpUntil([&] { return !message().empty(); }));
    EXPECT_EQ(message(), "Error creating table from query results");
    EXPECT_TRUE(logHas(logged, "Error creating LLM query table: Cannot create table from empty query results"));
  }
}

TEST_F(TemplateFormatTablesTest, ARemovalTakesNoMoreThanConfirmedAndItsRedoIsAskedAgain) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  send([&] {
    editor->add<AddLLMQueryTable>(Point{300, 200}, queryTitles(2, "<b>Col "), queryResults(3, 2));
  });
  ASSERT_TRUE(pumpUntil([&] { return shownTables().size() == 1; }));
  const Tsid id = shownTables()[0]->id;
  const auto withTable = storedRows();
  window->changeStack().clear();

  // A scope short of what the removal takes changes nothing and says so.
  auto logged = testing::LoggedLines::of("TemplateFormatTableMixin", true);
  send([&] { editor->add<RemoveTable>(id, std::vector<Tsid>{}, RemovalScope{}); });
  EXPECT_TRUE(pumpUntil([&] { return !message().empty(); }));
  EXPECT_EQ(shownTables().size(), 1u);
  EXPECT_EQ(message(), "An error occurred in the intended operation.");
  EXPECT_TRUE(logHas(logged, "Error in RemoveTable: _removeTable: the formula warning did not check all the removal "
                             "takes"));
  EXPECT_EQ(storedRows(), withTable);
  EXPECT_FALSE(window->changeStack().canUndo());

  // Not a table: nothing.
  send([&] { editor->add<RemoveTable>(Tsid(kTbRoot), std::vector<Tsid>{}, RemovalScope{}); });
  EXPECT_EQ(shownTables().size(), 1u);

  const RemovalScope confirmed = removalScopeWith(editor->state().model(), {id}, true);
  send([&] { editor->add<RemoveTable>(id, std::vector<Tsid>{}, confirmed); });
  ASSERT_TRUE(pumpUntil([&] { return shownTables().empty(); }));
  const auto without = storedRows();
  EXPECT_NE(without, withTable);

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shownTables().size() == 1 && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{id});
  EXPECT_EQ(storedRows(), withTable);

  // Meanwhile a formula came to read the table: the redo asks; declined, the table stays.
  formulas->stored[Tsid(9001)] = "id:" + id.toDecimal() + " + 1";
  answers.answers = {false, true};
  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntil([&] { return answers.asked == 1 && testing::editorIdle(editor); }, testing::kOutcomeWait));
  settle();
  EXPECT_EQ(shownTables().size(), 1u);
  EXPECT_EQ(storedRows(), withTable);
  EXPECT_TRUE(window->changeStack().canRedo(editor->editorKey()));

  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntil([&] { return shownTables().empty() && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(answers.asked, 2u);
  EXPECT_EQ(storedRows(), without);
}

TEST_F(TemplateFormatTablesTest, ATableAndTheTablesItLeavesGoTogetherAndComeBackLastFirst) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  for (double y : {100.0, 400.0, 700.0}) {
    const std::size_t before = shownTables().size();
    send([&] { editor->add<AddLLMQueryTable>(Point{300, y}, queryTitles(2, "Col "), queryResults(2, 2)); });
    ASSERT_TRUE(pumpUntil([&] { return shownTables().size() == before + 1; }));
  }
  std::vector<Tsid> placed;
  for (const auto* t : shownTables()) placed.push_back(t->id);
  const auto withTables = storedRows();
  window->changeStack().clear();
  const std::vector<Tsid> others{placed[2], placed[1]};

  // Short of the three: nothing goes, and the failure names the removal of several.
  auto logged = testing::LoggedLines::of("TemplateFormatTableMixin", true);
  send([&] { editor->add<RemoveTable>(placed[0], others, removalScopeWith(editor->state().model(), {placed[0]}, true)); });
  EXPECT_TRUE(pumpUntil([&] { return !message().empty(); }));
  EXPECT_EQ(shownTables().size(), 3u);
  EXPECT_EQ(storedRows(), withTables);
  EXPECT_TRUE(logHas(logged, "Error in RemoveTable: _removeMultipleTables: the formula warning did not check all "
                             "the removal takes"));

  // Removed as one step; its undo stores and shows them from the last removed to the first, selected in the order
  // they were removed.
  const std::vector<Tsid> removalOrder{placed[0], placed[2], placed[1]};
  send([&] {
    editor->add<RemoveTable>(placed[0], others, removalScopeWith(editor->state().model(), removalOrder, true));
  });
  ASSERT_TRUE(pumpUntil([&] { return shownTables().empty() && testing::editorIdle(editor); }, testing::kOutcomeWait));
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shownTables().size() == 3 && testing::editorIdle(editor); }, testing::kOutcomeWait));
  std::vector<Tsid> shown;
  for (const auto* t : shownTables()) shown.push_back(t->id);
  EXPECT_EQ(shown, (std::vector<Tsid>{placed[1], placed[2], placed[0]}));
  EXPECT_EQ(editor->state().selectedElementIds(), removalOrder);
  EXPECT_EQ(storedRows(), withTables);
  EXPECT_FALSE(window->changeStack().canUndo());
}

const Tsid kTbvRoot = live_testing::kLvRoot, kTbvView(30);

// Data-view tables over players and clubs of one DM data view, on the user-defined tables of a real file.
class TemplateFormatDataViewTablesTest : public live_testing::LiveViewEditorTest {
 protected:
  TemplateFormatDataViewTablesTest() { view = showStoredView(kTbvView, players, {playerName, goalsColumn}); }

  // A table showing `sourceTable` of the DM data view, one header per column.
  TableAndCells viewTable(std::int64_t id, Tsid sourceTable, std::vector<Tsid> viewColumns) {
    TableElement t;
    t.id = Tsid(id);
    t.containerId = kTbvRoot;
    t.configs = GeneralConfigs::table(false);
    t.dmDataViewIdField = kTbvView;
    t.sourceTableId = sourceTable;
    t.listing = TableListing::dynamic;
    t.rect = Rect::fromLTWH(0, static_cast<double>(id % 10) * 100, 300, 80);
    std::map<Tsid, Tsid> byViewColumn;
    NestedElements cells;
    for (std::size_t c = 0; c < viewColumns.size(); ++c) {
      Tsid column(id * 10 + static_cast<std::int64_t>(c) + 1);
      byViewColumn[viewColumns[c]] = column;
      t.columns.push_back(column);
      t.headersWidths.emplace_back(column, 150);
      CellElement header = CellElement::init({.containerId = kTbvRoot, .id = Tsid(column.toLong() + 1000)});
      t.headersMap.put(header.id, Shared<CellElement>(header));
      cells.put(header.id, Shared<CellElement>(header));
    }
    t.dmColumnIdByDataViewColumnId = byViewColumn;
    return {std::make_shared<const TableElement>(std::move(t)), std::move(cells)};
  }
  std::vector<Tsid> shownColumns() { return liveColumns(view); }

  live_testing::lvds::DataViewPtr view;
};

TEST_F(TemplateFormatDataViewTablesTest, AFurtherTableWidensTheViewAndRemovalsNarrowOrDeferItEachUndone) {
  ASSERT_TRUE(pumpUntilOutcome([&] { return editor->state().isFormatting(); }));
  send([&] { editor->add<live_testing::LvAddTables>(std::vector<TableAndCells>{viewTable(501, players, {playerName, goalsColumn})}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->added == 1; }));
  ASSERT_EQ(model().getTableElementsByDMDataViewId(kTbvView).size(), 1u);
  const auto oneTable = storedRows();
  const auto columnsBefore = shownColumns();

  // A table of the clubs: the view gains them, stored, and the live view shows the club column too.
  send([&] { editor->add<live_testing::LvAddTables>(std::vector<TableAndCells>{viewTable(502, clubs, {clubName})}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->added == 2; }));
  const DMDataView& widened = *model().templateDocument.dmDataViews.find(kTbvView);
  EXPECT_EQ(widened.selectedColumns.keys(), (std::vector<Tsid>{players, clubs}));
  EXPECT_EQ(shownColumns(), (std::vector<Tsid>{playerName, goalsColumn, clubName}));
  const auto twoTables = storedRows();
  EXPECT_NE(twoTables, oneTable);

  // Its undo narrows the view back, in the file and live.
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil(
      [&] { return model().getTableElementsByDMDataViewId(kTbvView).size() == 1 && testing::editorIdle(editor); }));
  settle();
  EXPECT_EQ(storedRows(), oneTable);
  EXPECT_EQ(shownColumns(), columnsBefore);
  EXPECT_EQ(model().templateDocument.dmDataViews.find(kTbvView)->selectedColumns.keys(), std::vector<Tsid>{players});

  // The last table, its removal confirmed: the view waits on the to-delete list and its row goes.
  const RemovalScope confirmed = removalScopeWith(model(), {Tsid(501)}, true);
  send([&] { editor->add<RemoveTable>(Tsid(501), std::vector<Tsid>{}, confirmed); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return model().getTableElementsByDMDataViewId(kTbvView).empty(); }));
  settle();
  EXPECT_TRUE(model().dmDataViewsToDelete.contains(kTbvView));
  EXPECT_TRUE(sql("SELECT id FROM document_manager__free_doc_data_views").rows.empty());

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil(
      [&] { return model().getTableElementsByDMDataViewId(kTbvView).size() == 1 && testing::editorIdle(editor); }));
  settle();
  EXPECT_EQ(storedRows(), oneTable);
  EXPECT_FALSE(model().dmDataViewsToDelete.contains(kTbvView));
  EXPECT_EQ(shownColumns(), columnsBefore);
}

}  // namespace
}  // namespace veltra::document_manager
