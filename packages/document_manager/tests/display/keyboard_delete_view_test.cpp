// The Delete key, pressed through the X server, in the open document over live views of user-defined tables on a
// real encrypted file: a data-view table whose removal leaves another table without a way to the main table asks
// "Remove table" first; a data-row value or a text box that formulas read asks the removal warning naming where
// they are. Escape keeps everything, Enter removes, Ctrl+Z brings back the stored rows and the live view's columns.
// Snapshots of both questions are kept.

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../table_fixtures.h"
#include "../template_format_live_view_fixture.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/services/keyboard_shortcuts_service.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/document_manager/document/dm_format_view.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_views_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/widgets/dependent_formulas_warning.h"
#include "veltra/document_manager/free_document/working_area/delete_actions.h"
#include "veltra/platform/ui/real_keys.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace kdv = platform::ui::testing;
using namespace live_testing;

const Tsid kKeysView(30), kKeysPlayersTable(501), kKeysClubsTable(502), kKeysFormulaTable(8800);

// The product's editor: the removal warning is the real dialog over the open document.
class KeyedDeleteEditor : public TemplateFormatBloc {
 public:
  KeyedDeleteEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
                    std::shared_ptr<flows::FormulaService> formulas,
                    std::shared_ptr<artifacts_references::ReferencesService> references, Gtk::Widget& context)
      : TemplateFormatBloc({},
                           [references, view = &context](const std::vector<DependentFormula>& dependents,
                                                         const FormatBlocModel& model) {
                             DependentFormulasWarningServices services;
                             services.references = references;
                             services.texts = *lookupDocumentManagerLocalizations(core::Locale("en"));
                             return showDependentFormulasWarning(*view, dependents, model, std::move(services));
                           },
                           kLvDoc, {.documentService = std::move(window), .service = std::move(service),
                                    .formulaService = std::move(formulas)}) {
    onSync<LvShow>([](const LvShow& e, TemplateFormatEmitter& emit) { emit(TemplateFormatState::formatting(e.model)); });
    on<LvAddTables>([this](const LvAddTables& e, TemplateFormatEmitter& emit) {
      auto tables = e.tables;
      return lock().synchronized([this, tables, emit] {
        return addTables(emit, tables, {.recordUndo = true}).then([this] { ++added; });
      });
    });
  }
  int added = 0;
};

std::vector<Gtk::Dialog*> openQuestions() {
  std::vector<Gtk::Dialog*> out;
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_mapped()) out.push_back(d);
  return out;
}

std::optional<JsonObject> keysRuleMetadata(Tsid formulaCoordinate) {
  ConditionalFormattingRule rule;
  rule.id = "K";
  rule.type = ConditionalFormattingRuleType::formula;
  rule.scope = ConditionalFormattingScope::self;
  rule.formulaArtifactCoordinateId = formulaCoordinate;
  ConditionalFormattingRuleSet set;
  set.rules = {rule};
  return set.writeToMetadata(std::nullopt);
}

class KeyboardDeleteView : public LiveViewEditorTest {
 protected:
  static void SetUpTestSuite() {
    kdv::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  KeyboardDeleteView() {
    // The fixture's own editor answers from a list; this screen's editor asks the user.
    async::Loop::Scope scope(host.loop);
    editor->close().ignore();
    editor.reset();
  }
  void TearDown() override {
    async::Loop::Scope scope(host.loop);
    for (auto* d : openQuestions()) d->response(Gtk::RESPONSE_CANCEL);
    window_.remove();
    view.reset();
    provider.reset();
    keyed.reset();
    kdv::drain();
    host.loop.runUntilIdle();
  }

  DocumentBlocDependencies frame() {
    DocumentBlocDependencies d;
    d.documents = window;
    d.load = [this](DocumentLoadRequest r) {
      return service->getActiveFreeDocumentForSetupById(r.id).then([](std::optional<FreeDocument> found) {
        LoadedDocument loaded;
        if (found) loaded.document = OpenDocument(*found);
        return loaded;
      });
    };
    d.permitted = [](Tsid, DocumentType, persistence::ArtifactPermissionType) { return Future<bool>::value(true); };
    d.coordinateOf = [this](Tsid id, std::string type) { return service->getCoordinateIdByArtifactId(id, std::move(type)); };
    d.followTemplates = [this] {
      service->initSynchronizationEventListenersForFeature(DocManagerFeatures::templates);
      return service->templateUIStream();
    };
    d.stopFollowingTemplates = [this] { service->closeSynchronizationEventListenersForFeature(DocManagerFeatures::templates); };
    return d;
  }

  // The open document with its keys, its editor showing the stored template with the DM data source.
  void showDocument() {
    async::Loop::Scope scope(host.loop);
    auto broker = core::makeEventBroker();
    auto texts = std::make_shared<core::LoadedLocalizations>();
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en", "GB")));
    provider = std::make_unique<core::KeyboardShortcutsProvider>(std::make_shared<core::KeyboardShortcutsService>(broker),
                                                                 texts);
    DMFormatViewDependencies deps;
    deps.documentBloc = [this] { return frame(); };
    deps.localizations = texts;
    DocumentOpening opening;
    opening.documentId = kLvDoc;
    view = std::make_unique<DMFormatView>(opening, std::move(deps), [this](Gtk::Widget& context) {
      keyed = std::make_shared<KeyedDeleteEditor>(window, service, formulaService, references, context);
      return keyed;
    });
    keyed->add<LvShow>(firstModel);
    window_.set_default_size(1280, 900);
    provider->add(*view);
    window_.add(*provider);
    window_.show_all();
    ASSERT_TRUE(until([&] { return view->showsDocument() && view->workingArea(); }));
    settle(std::chrono::milliseconds(300));
  }
  bool until(kdv::Condition done) { return kdv::iterateWithUntil([this] { return host.loop.runOnce(); }, done, 20000); }
  const FormatBlocModel& shown() { return keyed->state().model(); }
  std::string keyedMessage() {
    const auto& m = keyed->state().snackbarMessage();
    return m ? m->text : "";
  }
  void showModel(FormatBlocModel model) {
    send([&] { keyed->add<LvShow>(std::make_shared<const FormatBlocModel>(std::move(model))); });
    ASSERT_TRUE(until([&] { return keyed->state().isFormatting(); }));
  }
  void addTables(std::vector<TableAndCells> tables) {
    const int before = keyed->added;
    send([&] { keyed->add<LvAddTables>(std::move(tables)); });
    ASSERT_TRUE(until([&] { return keyed->added > before && testing::editorIdle(*keyed); }));
    settle(std::chrono::milliseconds(200));
  }
  void select(Tsid id) {
    send([&] { keyed->add<selection::ChangeSelectedElement>(id); });
    ASSERT_TRUE(until([&] { return keyed->state().selectedElementId() == std::optional<Tsid>(id); }));
  }
  // A key through the X server into the document, its focus inside the working area as a click leaves it.
  void pressInDocument(guint key, GdkModifierType modifiers = GdkModifierType(0)) {
    kdv::focusForRealKeys(window_);
    auto* inside = view->workingArea();
    inside->set_can_focus(true);
    inside->grab_focus();
    // The document's keys are bound once the focus is seen inside it, on a later frame.
    ASSERT_TRUE(until([&] { return keyTaken(key, modifiers); })) << "the document does not take the key";
    async::Loop::Scope scope(host.loop);
    kdv::realKey(key, modifiers);
  }
  // The window has the focus, inside the document, and the document's own binding takes the key as the window
  // would handle it now: the window-wide one takes Delete too and does nothing.
  bool keyTaken(guint key, GdkModifierType modifiers) {
    if (!window_.has_toplevel_focus()) return false;
    bool inside = false;
    for (Gtk::Widget* w = window_.get_focus(); w && !inside; w = w->get_parent()) inside = w == view->workingArea();
    if (!inside) return false;
    const core::KeyboardState state{core::isUserTyping(window_.get_focus())};
    core::KeyEvent event;
    event.key = gdk_keyval_to_lower(key);
    if (const gunichar c = gdk_keyval_to_unicode(key)) event.character = static_cast<char32_t>(c);
    event.modifiers.control = (modifiers & GDK_CONTROL_MASK) != 0;
    event.modifiers.shift = (modifiers & GDK_SHIFT_MASK) != 0;
    for (const auto& [activator, intent] : provider->service().shortcutMap()) {
      if (!activator->accepts(event, state)) continue;
      const auto bindings = provider->service().bindingsOf(*activator);
      return !bindings.empty() && bindings.back().scopeId != "Core";
    }
    return false;
  }
  // The question the key opened, answered by a key of its own.
  Gtk::Dialog* waitForQuestion() {
    Gtk::Dialog* shownQuestion = nullptr;
    EXPECT_TRUE(until([&] {
      const auto open = openQuestions();
      shownQuestion = open.size() == 1 ? open.front() : nullptr;
      return shownQuestion != nullptr;
    })) << "no question was asked";
    if (shownQuestion) kdv::iterateFrames(*shownQuestion, 3);
    return shownQuestion;
  }
  // The question answered by a key, then waited on until `outcome` shows: a confirmed removal is checked against
  // the formulas once more before it reaches the editor, so an idle editor alone does not mean it is done.
  void answer(Gtk::Dialog& question, guint key, const std::function<bool()>& outcome) {
    kdv::focusForRealKeys(question);
    {
      async::Loop::Scope scope(host.loop);
      kdv::realKey(key);
    }
    ASSERT_TRUE(until([] { return openQuestions().empty(); }));
    ASSERT_TRUE(until([&] { return outcome() && testing::editorIdle(*keyed); }));
    settle(std::chrono::milliseconds(300));
  }
  void keep(Gtk::Dialog& question, const std::string& name) {
    const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/keyboard-delete";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(kdv::snapshot(question, dir + "/" + name + ".png"));
  }
  std::vector<Tsid> tableIds() {
    std::vector<Tsid> out;
    for (const auto& e : shown().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) out.push_back(e->id);
    return out;
  }
  std::vector<const CellElement*> rowValues() {
    std::vector<const CellElement*> out;
    for (const auto& e : shown().topLevelElements.values()) {
      if (!e.ptr || e->kind() != ElementKind::cell) continue;
      const auto* c = static_cast<const CellElement*>(e.ptr.get());
      if (c->dataViewDetails && !c->dataViewDetails->isHeader) out.push_back(c);
    }
    return out;
  }
  // A table of `sourceTable` in the DM data view, one header per column, named as its table is.
  TableAndCells viewTable(Tsid id, Tsid sourceTable, std::string name, std::vector<Tsid> viewColumns, double top) {
    TableElement t;
    t.id = id;
    t.containerId = kLvRoot;
    t.configs = GeneralConfigs::table(false);
    t.dmDataViewIdField = kKeysView;
    t.sourceTableId = sourceTable;
    t.sourceTableName = std::move(name);
    t.listing = TableListing::dynamic;
    t.rect = Rect::fromLTWH(40, top, 300, 80);
    std::map<Tsid, Tsid> byViewColumn;
    NestedElements cells;
    for (std::size_t c = 0; c < viewColumns.size(); ++c) {
      Tsid column(id.toLong() * 10 + static_cast<std::int64_t>(c) + 1);
      byViewColumn[viewColumns[c]] = column;
      t.columns.push_back(column);
      t.headersWidths.emplace_back(column, 150);
      CellElement header = CellElement::init({.containerId = kLvRoot, .id = Tsid(column.toLong() + 1000)});
      t.headersMap.put(header.id, Shared<CellElement>(header));
      cells.put(header.id, Shared<CellElement>(header));
    }
    t.dmColumnIdByDataViewColumnId = byViewColumn;
    return {std::make_shared<const TableElement>(std::move(t)), std::move(cells)};
  }

  // Two formulas read `element` by its id: one in the cell at row 2, column 3 of the table "Jogadores", one in that
  // table's formatting rule. The table is shown, not stored: only where the formulas are is read from it.
  void readByTwoFormulas(Tsid element) {
    const Tsid cellFormula(9101), ruleFormula(9102);
    formulaService->stored[cellFormula] = "id:" + element.toDecimal() + " * 2";
    formulaService->stored[ruleFormula] = "id:" + element.toDecimal() + " > 3";
    const Tsid cellFormulaCoordinate =
        run([&] { return references->createArtifactCoordinate(cellFormula, "flows", "formula", "/", false); }).id;
    const Tsid ruleFormulaCoordinate =
        run([&] { return references->createArtifactCoordinate(ruleFormula, "flows", "formula", "/", false); }).id;
    TableElement table = test_tables::grid({120, 120, 120}, 2);
    table.id = kKeysFormulaTable;
    table.containerId = kLvRoot;
    table.sourceTableName = "Jogadores";
    table.rect = Rect::fromLTWH(40, 400, 360, 60);
    table.metadata = keysRuleMetadata(ruleFormulaCoordinate);
    const Tsid formulaCell(112);  // row 2, column 3
    CellElement withFormula = *table.cellMap.find(formulaCell)->get();
    artifacts_references::ArtifactReferenceDto toFormula;
    toFormula.destinationArtifactCoordinateId = cellFormulaCoordinate;
    withFormula.reference = toFormula;
    table.cellMap.put(formulaCell, Shared<CellElement>(withFormula));
    TopLevelElements top = shown().topLevelElements;
    top.put(table.id,
            Shared<TemplateElement>(std::shared_ptr<const TemplateElement>(std::make_shared<const TableElement>(table))));
    showModel(shown().copyWith({.topLevelElements = top}));
  }
  // The removal warning the two formulas give, in English.
  static constexpr const char* kTwoFormulasWarning =
      "By removing this, the following formulas will no longer be able to read it:\n\n"
      "\u2022 Cell at row 2, column 3 \u2014 Table \u201cJogadores\u201d\n"
      "\u2022 Conditional formatting \u2014 Table \u201cJogadores\u201d";

  Gtk::Window window_;
  std::unique_ptr<core::KeyboardShortcutsProvider> provider;
  std::unique_ptr<DMFormatView> view;
  std::shared_ptr<KeyedDeleteEditor> keyed;
};

TEST_F(KeyboardDeleteView, DeleteOnADataViewTableThatOrphansAnotherAsksRemoveTableAndTakesBothOnlyWhenConfirmed) {
  showDocument();
  ASSERT_FALSE(HasFatalFailure());
  // The DM data view over the players, stored and live; a table of its players and one of their clubs.
  auto live = run([&] { return source->createDataView({}, {playerName, goalsColumn}, documentCoordinate, "Doc", false, false); });
  openedViews.push_back(live);
  auto coordinate = run([&] { return live->getArtifactCoordinateId(); });
  auto reference = run([&] { return references->createReference(*coordinate, documentCoordinate, std::nullopt, false); });
  DMDataView dmView;
  dmView.id = kKeysView;
  dmView.artifactReferenceId = reference.id;
  dmView.dmDataSourceId = kLvSource;
  dmView.selectedColumns.put(players, {playerName, goalsColumn});
  ASSERT_TRUE(run([&] { return documents->createOrUpdateDMDataView(dmView, kLvDoc, kLvSource); }));
  showModel(shown().replaceTemplate(shown().templateDocument.addOrUpdateDMDataView(dmView))
                .addDataViewsByDMDataViewIdEntry(live, kKeysView));
  ASSERT_FALSE(HasFatalFailure());
  addTables({viewTable(kKeysPlayersTable, players, "Players", {playerName, goalsColumn}, 60)});
  addTables({viewTable(kKeysClubsTable, clubs, "Clubs", {clubName}, 300)});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(tableIds(), (std::vector<Tsid>{kKeysPlayersTable, kKeysClubsTable}));
  const auto withTables = storedRows();
  const auto columnsWithTables = liveColumns(shown().getDataViewByDMDataViewId(kKeysView));

  select(kKeysPlayersTable);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(working_area::keyboardDeleteRouteOf(keyed->state()), working_area::KeyboardDeleteRoute::dataViewTable);

  struct Step {
    const char* what;
    guint answerKey;
    std::vector<Tsid> tablesAfter;
  };
  const std::vector<Step> steps{
      {"Escape keeps both tables", GDK_KEY_Escape, {kKeysPlayersTable, kKeysClubsTable}},
      {"Enter removes the table and the one it orphans", GDK_KEY_Return, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    pressInDocument(GDK_KEY_Delete);
    Gtk::Dialog* question = waitForQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(kdv::showsText(*question, "Remove table"));
    EXPECT_TRUE(kdv::showsText(*question,
                               "By removing this table, you are also removing the following tables:\n\n\u2022 Clubs"));
    if (step.answerKey == GDK_KEY_Escape) keep(*question, "remove-table-question");
    answer(*question, step.answerKey, [&] { return tableIds() == step.tablesAfter; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(tableIds(), step.tablesAfter);
    if (!step.tablesAfter.empty()) {
      EXPECT_EQ(storedRows(), withTables) << "nothing stored changed";
      select(kKeysPlayersTable);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_elements WHERE id IN (501, 502)"), 0);
  EXPECT_EQ(keyedMessage(), "");

  // Ctrl+Z brings both back, stored as they were.
  pressInDocument(GDK_KEY_z, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return tableIds().size() == 2 && testing::editorIdle(*keyed); }));
  settle(std::chrono::milliseconds(300));
  EXPECT_EQ(storedRows(), withTables);
  EXPECT_EQ(liveColumns(shown().getDataViewByDMDataViewId(kKeysView)), columnsWithTables);
}

TEST_F(KeyboardDeleteView, DeleteOnADataRowValueFormulasReadWarnsWhereTheyAreAndCtrlZBringsItsColumnBack) {
  showDocument();
  ASSERT_FALSE(HasFatalFailure());
  // A data row of the players' names and goals.
  auto create = std::make_shared<CreateDMDataView>();
  create->dataSource = dataSource;
  create->displayType = DataViewDisplayType::entry;
  create->position = {40, 60};
  create->selectedColumns.emplace_back(
      tableNamed(players),
      std::vector<lvds::DataSourceColumnPtr>{columnOf(players, playerName), columnOf(players, goalsColumn)});
  send([&] { keyed->add(std::static_pointer_cast<const TemplateFormatEvent>(create)); });
  ASSERT_TRUE(until([&] { return shown().templateDocument.dmDataViews.size() == 1 && rowValues().size() == 2; }));
  ASSERT_TRUE(until([&] { return testing::editorIdle(*keyed); }));
  settle(std::chrono::milliseconds(300));
  const Tsid rowView = shown().templateDocument.dmDataViews.values()[0].id;
  const CellElement* goals = rowValues()[1];
  ASSERT_EQ(goals->dataViewDetails->dataViewColumnId, goalsColumn);
  const Tsid goalsCell = goals->id;

  readByTwoFormulas(goalsCell);
  ASSERT_FALSE(HasFatalFailure());

  const auto before = storedRows();
  const std::vector<Tsid> bothColumns{playerName, goalsColumn};
  ASSERT_EQ(liveColumns(shown().getDataViewByDMDataViewId(rowView)), bothColumns);
  select(goalsCell);
  ASSERT_FALSE(HasFatalFailure());

  const std::string body = kTwoFormulasWarning;
  struct Step {
    const char* what;
    guint answerKey;
    std::size_t valuesAfter;
    std::vector<Tsid> columnsAfter;
  };
  const std::vector<Step> steps{
      {"Escape keeps the value and its column", GDK_KEY_Escape, 2, bothColumns},
      {"Enter removes the value and drops its column from the live view", GDK_KEY_Return, 1, {playerName}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    pressInDocument(GDK_KEY_Delete);
    Gtk::Dialog* question = waitForQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(kdv::showsText(*question, "Remove elements"));
    EXPECT_TRUE(kdv::showsText(*question, body)) << ::testing::PrintToString(kdv::labelsUnder(*question));
    if (step.answerKey == GDK_KEY_Escape) keep(*question, "dependent-formulas-warning");
    answer(*question, step.answerKey, [&] { return rowValues().size() == step.valuesAfter; });
    ASSERT_FALSE(HasFatalFailure());
    // The live view takes its columns after the editor shows the row: waited on, as a loaded machine is slow.
    EXPECT_TRUE(until([&] { return liveColumns(shown().getDataViewByDMDataViewId(rowView)) == step.columnsAfter; }));
    EXPECT_EQ(rowValues().size(), step.valuesAfter);
    EXPECT_EQ(liveColumns(shown().getDataViewByDMDataViewId(rowView)), step.columnsAfter);
    if (step.valuesAfter == 2) {
      EXPECT_EQ(storedRows(), before) << "nothing stored changed";
      select(goalsCell);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  EXPECT_NE(storedRows(), before);
  EXPECT_EQ(keyedMessage(), "");

  // Ctrl+Z: the value, its column in the live view and the stored rows as they were.
  pressInDocument(GDK_KEY_z, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return rowValues().size() == 2 && testing::editorIdle(*keyed); }));
  EXPECT_TRUE(until([&] { return liveColumns(shown().getDataViewByDMDataViewId(rowView)) == bothColumns; }));
  settle(std::chrono::milliseconds(300));
  EXPECT_EQ(liveColumns(shown().getDataViewByDMDataViewId(rowView)), bothColumns);
  EXPECT_EQ(storedRows(), before);
}

TEST_F(KeyboardDeleteView, DeleteOnATextBoxAFormulaReadsWarnsWhereItIsAndCtrlZRestoresTheSameRows) {
  showDocument();
  ASSERT_FALSE(HasFatalFailure());
  CellElement box = CellElement::init({.containerId = kLvRoot, .id = Tsid(8700), .rect = Rect::fromLTWH(40, 60, 160, 40),
                                       .pageIndex = 0});
  ASSERT_TRUE(run([&] { return service->createCellElement(box, true); }).has_value());
  TopLevelElements top = shown().topLevelElements;
  top.put(box.id, Shared<TemplateElement>(std::shared_ptr<const TemplateElement>(std::make_shared<const CellElement>(box))));
  showModel(shown().copyWith({.topLevelElements = top}));
  ASSERT_FALSE(HasFatalFailure());
  readByTwoFormulas(box.id);
  ASSERT_FALSE(HasFatalFailure());
  const auto before = storedRows();
  ASSERT_EQ(count("SELECT id FROM document_manager__free_doc_elements WHERE id = 8700"), 1);
  select(box.id);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(working_area::keyboardDeleteRouteOf(keyed->state()), working_area::KeyboardDeleteRoute::selectedElements);

  for (const guint key : {GDK_KEY_Escape, GDK_KEY_Return}) {
    const bool confirmed = key == GDK_KEY_Return;
    SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
    pressInDocument(GDK_KEY_Delete);
    Gtk::Dialog* question = waitForQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(kdv::showsText(*question, kTwoFormulasWarning)) << ::testing::PrintToString(kdv::labelsUnder(*question));
    answer(*question, key, [&] { return shown().topLevelElements.contains(box.id) == !confirmed; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(shown().topLevelElements.contains(box.id), !confirmed);
    EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_elements WHERE id = 8700"), confirmed ? 0 : 1);
    if (!confirmed) {
      EXPECT_EQ(storedRows(), before);
      select(box.id);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  EXPECT_EQ(keyedMessage(), "");

  pressInDocument(GDK_KEY_z, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return shown().topLevelElements.contains(box.id) && testing::editorIdle(*keyed); }));
  settle(std::chrono::milliseconds(300));
  EXPECT_EQ(storedRows(), before);
}

}  // namespace
}  // namespace veltra::document_manager
