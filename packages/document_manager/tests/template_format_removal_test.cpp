// Removing a selection on a real encrypted file: what each selection takes (a data cell takes its label, a table its
// cells), one entry whose undo gives back the stored rows and root order of before and whose redo those of after,
// and the selections that remove nothing or more than was confirmed, which change no row and record nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include "cf_scripted_formula_service.h"
#include "template_format_data_view_fixture.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_shortcuts.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/free_document_delete_actions.h"
#include "veltra/document_manager/free_document/working_area/delete_actions.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "template_format_outcome_wait.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using namespace dv_testing;

class TemplateFormatRemovalTest : public DataViewEditorTest {
 protected:
  TemplateFormatRemovalTest() : DataViewEditorTest(true) {}
};

CellElementPtr rmtCell(std::int64_t id, double top, std::optional<DataViewDetails> details = std::nullopt,
                       std::optional<std::int64_t> header = std::nullopt) {
  CellElement c = CellElement::init({.containerId = Tsid(kDvRoot), .id = Tsid(id), .rect = Rect::fromLTWH(10, top, 100, 30)});
  c.dataViewDetails = details;
  if (header) c.headerId = Tsid(*header);
  return std::make_shared<const CellElement>(std::move(c));
}

DataViewDetails rmtBound(bool header) {
  return DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110), .isHeader = header};
}

std::vector<std::pair<std::string, std::string>> rmtTitles() { return {{"k0", "Name"}, {"k1", "Goals"}}; }
std::vector<QueryResult> rmtRows() {
  std::vector<QueryResult> out;
  for (std::int64_t r = 0; r < 2; ++r)
    out.push_back({{"k0", DynamicValue(r)}, {"k1", DynamicValue(r + 10)}});
  return out;
}

TEST_F(TemplateFormatRemovalTest, EachSelectionTakesWhatGoesWithItAsOneEntryUndoneAndRedone) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  // Two free text boxes, a data cell (value 202 with its shown label 203) and a query table.
  auto first = rmtCell(201, 10), value = rmtCell(202, 50, rmtBound(false), 203), label = rmtCell(203, 90, rmtBound(true)),
       second = rmtCell(204, 130);
  send([&] {
    editor->add<DvAddGroup>(std::vector<CellElementPtr>{first, value, label, second}, std::vector<CellElementPtr>{});
  });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  send([&] { editor->add<AddLLMQueryTable>(Point{300, 400}, rmtTitles(), rmtRows()); });
  ASSERT_TRUE(pumpUntil([&] { return dvTables().size() == 1; }));
  settle();
  const Tsid table = dvTables().front()->id;
  std::vector<Tsid> tableCells;
  for (const auto& c : dvTables().front()->cellMap.values()) tableCells.push_back(c->id);
  ASSERT_FALSE(tableCells.empty());
  const auto& model = [&]() -> const FormatBlocModel& { return editor->state().model(); };
  auto present = [&](Tsid id) { return model().topLevelElements.contains(id) || model().nestedOrHiddenElements.contains(id); };

  // The stored row of the DM data view the data cell and its label show.
  auto viewStored = [&] { return !sql("SELECT id FROM document_manager__free_doc_data_views WHERE id = 30").rows.empty(); };

  struct Case {
    const char* what;
    std::vector<Tsid> selection;
    std::vector<Tsid> gone, kept;
    bool viewGoes = false;
    bool checked = true;
  };
  const Case cases[] = {
      {"one text box", {Tsid(204)}, {Tsid(204)}, {Tsid(201), Tsid(202), Tsid(203), table}},
      {"a data cell takes its unselected label", {Tsid(202)}, {Tsid(202), Tsid(203)}, {Tsid(201), Tsid(204), table}, true},
      {"a text box, the table and a data cell together",
       {Tsid(201), table, Tsid(202)},
       {Tsid(201), table, Tsid(202), Tsid(203), tableCells.front()},
       {Tsid(204)},
       true},
      {"a data cell nobody confirmed still takes the data view nothing shows any more",
       {Tsid(202)},
       {Tsid(202), Tsid(203)},
       {Tsid(201), Tsid(204), table},
       true,
       false},
  };
  for (const auto& c : cases) {
    const auto rowsBefore = storedRows();
    const auto orderBefore = model().orderedIds();
    const auto entries = window->changeStack().undoQueue().size();
    ASSERT_TRUE(viewStored()) << c.what;
    send([&] {
      editor->add<RemoveSelectedElements>(
          c.selection, c.checked ? std::optional<RemovalScope>(removalScopeWith(model(), c.selection, true)) : std::nullopt);
    });
    ASSERT_TRUE(pumpUntil([&] { return !present(c.gone.front()); })) << c.what;
    settle();
    for (Tsid id : c.gone) EXPECT_FALSE(present(id)) << c.what << ": " << id.toString();
    for (Tsid id : c.kept) EXPECT_TRUE(present(id)) << c.what << ": " << id.toString();
    EXPECT_EQ(viewStored(), !c.viewGoes) << c.what;
    EXPECT_TRUE(editor->state().selectedElementIds().empty()) << c.what;
    EXPECT_EQ(window->changeStack().undoQueue().size(), entries + 1) << c.what;
    const auto rowsAfter = storedRows();
    EXPECT_NE(rowsAfter, rowsBefore) << c.what;

    send([&] { window->requestUndo(); });
    ASSERT_TRUE(
        pumpUntil([&] { return present(c.gone.front()) && testing::editorIdle(editor); }, testing::kOutcomeWait))
        << c.what;
    settle();
    for (Tsid id : c.gone) EXPECT_TRUE(present(id)) << c.what << ": " << id.toString();
    EXPECT_EQ(storedRows(), rowsBefore) << c.what;
    EXPECT_EQ(model().orderedIds(), orderBefore) << c.what;

    send([&] { window->requestRedo(); });
    ASSERT_TRUE(
        pumpUntil([&] { return !present(c.gone.front()) && testing::editorIdle(editor); }, testing::kOutcomeWait))
        << c.what;
    settle();
    EXPECT_EQ(storedRows(), rowsAfter) << c.what;
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(
        pumpUntil([&] { return present(c.gone.front()) && testing::editorIdle(editor); }, testing::kOutcomeWait))
        << c.what;
    settle();
    EXPECT_EQ(storedRows(), rowsBefore) << c.what;
  }
}

// The undo of a removal whose restore the file refuses half way (the table comes back, the text box is refused):
// the entry stays to undo, and once the file takes it the undo gives back the rows of before, each once.
TEST_F(TemplateFormatRemovalTest, AnUndoRefusedHalfWayCanBeUndoneAgainOnceTheFileTakesIt) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto box = rmtCell(201, 10);
  send([&] { editor->add<DvAddGroup>(std::vector<CellElementPtr>{box}, std::vector<CellElementPtr>{}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  send([&] { editor->add<AddLLMQueryTable>(Point{300, 400}, rmtTitles(), rmtRows()); });
  ASSERT_TRUE(pumpUntil([&] { return dvTables().size() == 1; }));
  settle();
  const Tsid table = dvTables().front()->id;
  const auto& model = [&]() -> const FormatBlocModel& { return editor->state().model(); };
  auto present = [&](Tsid id) { return model().topLevelElements.contains(id); };
  const auto rowsBefore = storedRows();
  const std::vector<Tsid> selection{Tsid(201), table};
  send([&] { editor->add<RemoveSelectedElements>(selection, removalScopeWith(model(), selection, true)); });
  ASSERT_TRUE(pumpUntil([&] { return !present(table) && !present(Tsid(201)) && testing::editorIdle(editor); }));
  settle();
  const auto entries = window->changeStack().undoQueue().size();

  plainStatement("CREATE TRIGGER rmt_refusal BEFORE INSERT ON document_manager__free_doc_elements WHEN NEW.id = 201 BEGIN SELECT RAISE(ABORT, 'refused'); END");
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value() && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
  settle();
  EXPECT_EQ(window->changeStack().undoQueue().size(), entries) << "the entry is still to undo";
  plainStatement("DROP TRIGGER rmt_refusal");
  send([&] { editor->add<ClearSnackbarMessage>(); });

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return present(table) && testing::editorIdle(editor); }, testing::kOutcomeWait));
  settle();
  EXPECT_TRUE(present(Tsid(201)));
  EXPECT_FALSE(editor->state().snackbarMessage().has_value());
  EXPECT_EQ(storedRows(), rowsBefore);

  // Redone and undone again, the whole selection comes back once more.
  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntil([&] { return !present(table) && !present(Tsid(201)) && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return present(table) && present(Tsid(201)) && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
  settle();
  EXPECT_EQ(storedRows(), rowsBefore);
}

TEST_F(TemplateFormatRemovalTest, SelectionsThatRemoveNothingOrMoreThanConfirmedChangeNoRow) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto box = rmtCell(201, 10), value = rmtCell(202, 50, rmtBound(false), 203), label = rmtCell(203, 90, rmtBound(true));
  send([&] { editor->add<DvAddGroup>(std::vector<CellElementPtr>{box, value, label}, std::vector<CellElementPtr>{}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  settle();
  const auto& model = [&]() -> const FormatBlocModel& { return editor->state().model(); };

  struct Case {
    const char* what;
    std::vector<Tsid> selection;
    std::optional<RemovalScope> confirmed;
    std::string message;
  };
  // Confirmed for the text box alone: the data cell would take its label and column too.
  const RemovalScope boxOnly = removalScopeWith(model(), {Tsid(201)}, true);
  const Case cases[] = {
      {"no ids", {}, std::nullopt, ""},
      {"an id naming no element", {Tsid(999)}, std::nullopt, ""},
      {"a column label alone", {Tsid(203)}, std::nullopt, ""},
      {"more than the warning checked", {Tsid(201), Tsid(202)}, boxOnly, "An error occurred in the intended operation."},
      {"nothing checked at all", {Tsid(202)}, RemovalScope{}, "An error occurred in the intended operation."},
  };
  for (const auto& c : cases) {
    const auto rowsBefore = storedRows();
    const auto entries = window->changeStack().undoQueue().size();
    send([&] { editor->add<RemoveSelectedElements>(c.selection, c.confirmed); });
    settle();
    EXPECT_EQ(message(), c.message) << c.what;
    EXPECT_EQ(storedRows(), rowsBefore) << c.what;
    EXPECT_EQ(window->changeStack().undoQueue().size(), entries) << c.what;
    for (std::int64_t id : {201, 202, 203}) EXPECT_TRUE(model().topLevelElements.contains(Tsid(id))) << c.what;
  }
}

// A write refused half way (the element's row is no longer there) undoes every write of the removal before it, shows
// the document as it was, records nothing and names what could not be deleted.
TEST_F(TemplateFormatRemovalTest, AWriteRefusedHalfWayLeavesEveryRowAsItWasAndNamesWhatFailed) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto first = rmtCell(201, 10), value = rmtCell(202, 50, rmtBound(false), 203), label = rmtCell(203, 90, rmtBound(true)),
       second = rmtCell(204, 130), unlabelled = rmtCell(205, 170, rmtBound(false));
  send([&] {
    editor->add<DvAddGroup>(std::vector<CellElementPtr>{first, value, label, second, unlabelled},
                            std::vector<CellElementPtr>{});
  });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  send([&] { editor->add<AddLLMQueryTable>(Point{300, 400}, rmtTitles(), rmtRows()); });
  ASSERT_TRUE(pumpUntil([&] { return dvTables().size() == 1; }));
  settle();
  const Tsid table = dvTables().front()->id;
  const Tsid tableCell = dvTables().front()->cellMap.values().front()->id;
  const auto& model = [&]() -> const FormatBlocModel& { return editor->state().model(); };
  std::vector<std::string> severe;
  const auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.level.name == std::string("SEVERE")) severe.push_back(r.message + " " + r.error.value_or(""));
  });

  struct Case {
    const char* what;
    std::vector<Tsid> selection;
    Tsid refused;  // its row is deleted beforehand, so its delete answers that nothing was deleted
    std::string named;
  };
  // The table is always deleted first: each refusal comes after a write that must not stay.
  const Case cases[] = {
      {"a text box", {table, Tsid(204)}, Tsid(204), "Failed to delete textbox "},
      {"the unselected label of a data cell", {table, Tsid(202)}, Tsid(203), "Failed to delete header cell "},
      {"a data cell", {table, Tsid(205)}, Tsid(205), "Failed to delete data cell "},
      {"a cell of the table", {Tsid(201), table}, tableCell, "Failed to delete table cell "},
  };
  for (const auto& c : cases) {
    sql("DELETE FROM document_manager__free_doc_elements WHERE id = ?", persistence::sqlArgs(c.refused.toLong()));
    const auto rowsBefore = storedRows();
    const auto shownBefore = model().orderedIds();
    const auto entries = window->changeStack().undoQueue().size();
    severe.clear();
    send([&] { editor->add<RemoveSelectedElements>(c.selection, removalScopeWith(model(), c.selection, true)); });
    ASSERT_TRUE(pumpUntil([&] { return !message().empty(); })) << c.what;
    settle();
    EXPECT_EQ(message(), "An error occurred in the intended operation.") << c.what;
    EXPECT_EQ(storedRows(), rowsBefore) << c.what;
    EXPECT_EQ(model().orderedIds(), shownBefore) << c.what;
    for (Tsid id : c.selection) EXPECT_TRUE(model().topLevelElements.contains(id)) << c.what << ": " << id.toString();
    EXPECT_EQ(window->changeStack().undoQueue().size(), entries) << c.what;
    const std::string named = c.named + c.refused.toString();
    EXPECT_TRUE(std::any_of(severe.begin(), severe.end(), [&](const std::string& s) { return s.find(named) != s.npos; }))
        << c.what << ": " << named;
    send([&] { editor->add<DvShow>(std::make_shared<const FormatBlocModel>(model())); });
  }
  platform::logging::LogHub::instance().removeListener(listener);
}

DataViewDetails rmtValue(std::int64_t index) {
  DataViewDetails d = rmtBound(false);
  d.multiValueIndex = index;
  return d;
}

TEST(FreeDocumentDeleteActions, WhichSelectionsMayBeDeleted) {
  // A text box, a chart, a single data value with its label (the whole row of its view), three values of one column
  // of another view with their label, and a data-view table.
  CellElement chart = *rmtCell(2, 50);
  chart.type = CellType::chart;
  TableElement viewTable;
  viewTable.id = Tsid(9);
  viewTable.containerId = Tsid(kDvRoot);
  viewTable.dmDataViewIdField = Tsid(31);
  std::vector<TemplateElementPtr> elements{rmtCell(1, 10), std::make_shared<const CellElement>(chart),
                                           rmtCell(3, 90, rmtBound(false), 4), rmtCell(4, 130, rmtBound(true))};
  for (std::int64_t i = 0; i < 3; ++i) {
    DataViewDetails d = rmtValue(i);
    d.dmDataViewId = Tsid(32);
    d.dataViewColumnId = Tsid(120);
    elements.push_back(rmtCell(5 + i, 170 + 40 * i, d, 8));
  }
  DataViewDetails label = rmtBound(true);
  label.dmDataViewId = Tsid(32);
  label.dataViewColumnId = Tsid(120);
  elements.push_back(rmtCell(8, 300, label));
  elements.push_back(std::make_shared<const TableElement>(viewTable));
  ElementContainer root;
  root.id = Tsid(kDvRoot);
  OrderedMap<ElementContainer> containers;
  containers.put(root.id, root);
  FreeDocument d = testing::a4TestTemplate(Tsid(kDvDoc), kDvUser, Tsid(kDvRoot), {true});
  auto model = std::make_shared<const FormatBlocModel>(
      FormatBlocModel::withMigration({}, containers, {}, {}, root.id, d, {}).addTemplateElements(elements));

  struct Case {
    const char* what;
    bool presentation;
    std::vector<std::int64_t> selection;
    bool deletable;
  };
  const Case cases[] = {
      {"nothing selected", false, {}, false},
      {"a text box", false, {1}, true},
      {"a text box in an instance", true, {1}, true},
      {"a chart in an instance", true, {2}, true},
      {"an id naming nothing", false, {77}, true},
      {"ids naming nothing, several", false, {77, 78}, false},
      {"a single data value in an instance", true, {3}, false},
      {"a whole data row in a template", false, {3}, true},
      {"a data-view table with a text box", false, {9, 1}, false},
      {"one of three values in an instance", true, {5, 1}, true},
      {"every value of a column in an instance", true, {5, 6, 7}, false},
      {"two values with their label in an instance", true, {5, 6, 8}, true},
      {"a label without a value of its column in an instance", true, {8, 1}, false},
      {"several data cells in a template", false, {3, 5, 1}, true},
  };
  for (const auto& c : cases) {
    TemplateFormatState::EditingArgs args;
    for (auto id : c.selection) args.selectedElementIds.push_back(Tsid(id));
    const auto state = c.presentation ? TemplateFormatState::presentation(model, {}, std::nullopt, args)
                                      : TemplateFormatState::formatting(model, args);
    EXPECT_EQ(canDeleteSelectedElements(state), c.deletable) << c.what;
  }
  EXPECT_FALSE(canDeleteSelectedElements(TemplateFormatState::initial()));
}

TEST(FreeDocumentDeleteActions, TheDeleteKeyTakesTheRouteOfWhatIsSelected) {
  // A text box, a chart bound to a view, a data row of view 30 (value 3 with label 4), a single value of view 33
  // with one related cell, three values of one column of view 32 with their label, a data-view table of view 31
  // (stored with its data source), one of view 34 whose data source is gone and one of a view never stored.
  CellElement chart = *rmtCell(2, 50, rmtBound(false));
  chart.type = CellType::chart;
  std::vector<TemplateElementPtr> elements{rmtCell(1, 10), std::make_shared<const CellElement>(chart),
                                           rmtCell(3, 90, rmtBound(false), 4), rmtCell(4, 130, rmtBound(true))};
  for (std::int64_t i = 0; i < 3; ++i) {
    DataViewDetails d = rmtValue(i);
    d.dmDataViewId = Tsid(32);
    d.dataViewColumnId = Tsid(120);
    elements.push_back(rmtCell(5 + i, 170 + 40 * i, d, 8));
  }
  DataViewDetails label = rmtBound(true);
  label.dmDataViewId = Tsid(32);
  label.dataViewColumnId = Tsid(120);
  elements.push_back(rmtCell(8, 300, label));
  DataViewDetails lone = rmtValue(0);
  lone.dmDataViewId = Tsid(33);
  lone.dataViewColumnId = Tsid(130);
  elements.push_back(rmtCell(12, 340, lone));
  for (const auto& [id, view] : {std::pair{9, 31}, std::pair{10, 34}, std::pair{11, 35}}) {
    TableElement table;
    table.id = Tsid(id);
    table.containerId = Tsid(kDvRoot);
    table.dmDataViewIdField = Tsid(view);
    elements.push_back(std::make_shared<const TableElement>(table));
  }
  ElementContainer root;
  root.id = Tsid(kDvRoot);
  OrderedMap<ElementContainer> containers;
  containers.put(root.id, root);
  FreeDocument d = testing::a4TestTemplate(Tsid(kDvDoc), kDvUser, Tsid(kDvRoot), {true});
  DMDataSource source;
  source.id = Tsid(20);
  source.mainTable = Tsid(40);
  source.tables = {Tsid(40)};
  DMDataView withSource, orphan;
  withSource.id = Tsid(31);
  withSource.dmDataSourceId = source.id;
  orphan.id = Tsid(34);
  orphan.dmDataSourceId = Tsid(21);
  d = d.addOrUpdateDMDataSource(source).addOrUpdateDMDataView(withSource).addOrUpdateDMDataView(orphan);
  auto model = std::make_shared<const FormatBlocModel>(
      FormatBlocModel::withMigration({}, containers, {}, {}, root.id, d, {}).addTemplateElements(elements));
  FreeDocument lockedInstance = d;
  lockedInstance.locked = true;
  lockedInstance.artifactType = FreeDocumentArtifactType::instance;
  auto locked = std::make_shared<const FormatBlocModel>(model->replaceTemplate(lockedInstance));

  using Route = working_area::KeyboardDeleteRoute;
  struct Case {
    const char* what;
    bool presentation;
    std::vector<std::int64_t> selection;
    Route route;
  };
  const Case cases[] = {
      {"nothing selected", false, {}, Route::selectedElements},
      {"several elements", false, {1, 3}, Route::selectedElements},
      {"an id naming nothing", false, {77}, Route::selectedElements},
      {"a text box", false, {1}, Route::selectedElements},
      {"a chart bound to a view", true, {2}, Route::selectedElements},
      {"a single data value in a template", false, {3}, Route::selection},
      {"a single data value in an instance", true, {3}, Route::nothing},
      {"a data row's label in a template", false, {4}, Route::individualCell},
      {"a data row's label in an instance", true, {4}, Route::nothing},
      {"one of three values in a template", false, {6}, Route::individualCell},
      {"one of three values in an instance", true, {6}, Route::individualCell},
      {"a value alone in its column", false, {12}, Route::selection},
      {"a data-view table", false, {9}, Route::dataViewTable},
      {"a table whose data source went", false, {10}, Route::nothing},
      {"a table whose view went", false, {11}, Route::nothing},
  };
  for (const auto& c : cases) {
    TemplateFormatState::EditingArgs args;
    for (auto id : c.selection) args.selectedElementIds.push_back(Tsid(id));
    const auto state = c.presentation ? TemplateFormatState::presentation(model, {}, std::nullopt, args)
                                      : TemplateFormatState::formatting(model, args);
    EXPECT_EQ(working_area::keyboardDeleteRouteOf(state), c.route) << c.what;
  }
  // A locked instance's layout takes nothing, whatever is selected; a state without a model neither.
  for (std::int64_t id : {1, 6, 9}) {
    TemplateFormatState::EditingArgs args;
    args.selectedElementIds = {Tsid(id)};
    EXPECT_EQ(working_area::keyboardDeleteRouteOf(TemplateFormatState::presentation(locked, {}, std::nullopt, args)),
              Route::nothing)
        << id;
  }
  EXPECT_EQ(working_area::keyboardDeleteRouteOf(TemplateFormatState::initial()), Route::nothing);
}

TEST_F(TemplateFormatRemovalTest, TheDeleteKeyRemovesTheSelectionAndCtrlZBringsItBack) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto box = rmtCell(201, 10), other = rmtCell(202, 50);
  send([&] { editor->add<DvAddGroup>(std::vector<CellElementPtr>{box, other}, std::vector<CellElementPtr>{}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  settle();
  core::KeyboardShortcutsService keys;
  const auto bindings = templateFormatShortcuts(*editor);
  keys.registerModule(bindings.actions, "free-document", bindings.shortcuts);
  auto press = [&](std::uint32_t key, bool control) {
    core::KeyEvent event;
    event.key = key;
    event.modifiers.control = control;
    const auto actions = keys.rawActionMap();
    for (const auto& [activator, intent] : keys.shortcutMap()) {
      if (!activator->accepts(event, {})) continue;
      send([&] { actions.at(intent->type())(); });
      return;
    }
    ADD_FAILURE() << "no binding for key " << key;
  };
  const auto& model = [&]() -> const FormatBlocModel& { return editor->state().model(); };
  const auto rowsBefore = storedRows();
  send([&] { editor->add<DvShow>(std::make_shared<const FormatBlocModel>(model())); });
  // Nothing selected: the key does nothing.
  press(core::keys::del, false);
  settle();
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_TRUE(model().topLevelElements.contains(Tsid(201)));

  send([&] { editor->add<selection::SelectMultipleElements>(std::vector<Tsid>{Tsid(201)}); });
  ASSERT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{Tsid(201)});
  const auto entries = window->changeStack().undoQueue().size();
  press(core::keys::del, false);
  ASSERT_TRUE(pumpUntil([&] { return !model().topLevelElements.contains(Tsid(201)); }));
  settle();
  EXPECT_TRUE(model().topLevelElements.contains(Tsid(202)));
  EXPECT_EQ(window->changeStack().undoQueue().size(), entries + 1);
  press('z', true);
  ASSERT_TRUE(pumpUntil([&] { return model().topLevelElements.contains(Tsid(201)); }));
  settle();
  EXPECT_EQ(storedRows(), rowsBefore);
}

// The formulas that might read the selection cannot be read: nothing is removed, and the user is told so rather
// than seeing the key do nothing.
TEST_F(TemplateFormatRemovalTest, ADeleteWhoseFormulaCheckFailsRemovesNothingAndSaysSo) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto box = rmtCell(201, 10);
  send([&] { editor->add<DvAddGroup>(std::vector<CellElementPtr>{box}, std::vector<CellElementPtr>{}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  settle();
  send([&] { editor->add<selection::SelectMultipleElements>(std::vector<Tsid>{Tsid(201)}); });
  const auto rowsBefore = storedRows();
  const auto entries = window->changeStack().undoQueue().size();
  formulas->textsFailWith = "the formulas cannot be read";
  send([&] { editor->deleteSelection().ignore(); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value(); }));
  settle();
  EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
  EXPECT_EQ(editor->state().snackbarMessage()->type, core::SnackBarType::error);
  EXPECT_TRUE(editor->state().model().topLevelElements.contains(Tsid(201)));
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_EQ(window->changeStack().undoQueue().size(), entries);

  // Once the formulas can be read again, the same delete goes through.
  formulas->textsFailWith.reset();
  send([&] { editor->deleteSelection().ignore(); });
  ASSERT_TRUE(pumpUntil([&] { return !editor->state().model().topLevelElements.contains(Tsid(201)); }));
}

}  // namespace
}  // namespace veltra::document_manager
