// The field-selection step's rules over a real encrypted file: Contracts -> Players2 -> Clubs, and Kits which
// cannot exist without a player. An edited view's columns come back with each formula column's stored formula;
// the warning line, the markers and the apply guard follow the selection.
#include "veltra/document_manager/document_setup/columns_body_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "cf_scripted_formula_service.h"
#include "formula_view_fixture.h"
#include "veltra/document_manager/document_setup/create_data_view_dialog.h"

namespace veltra::document_manager {
namespace {

namespace cbr_fixture = dynamic_database_manager::test_support;
namespace cbr = persistence::data_sources;

class CbrSources : public cbr::DataSourceService {
 public:
  explicit CbrSources(cbr::DataSourcePtr source) : source_(std::move(source)) {}
  cbr::DataSourcePtr getDataSource(const std::string& name) override {
    if (name != source_->dataSourceName()) throw cbr::DataSourceStateError("no data source " + name);
    return source_;
  }
  std::vector<std::pair<std::string, std::vector<cbr::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<cbr::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  cbr::DataSourcePtr source_;
};

using CbrShape = std::vector<std::pair<Tsid, std::set<Tsid>>>;

CbrShape cbrShape(const FieldSelection& selection) {
  CbrShape out;
  for (const auto& [table, columns] : selection) {
    std::set<Tsid> ids;
    for (const auto& c : columns) ids.insert(c->id);
    out.emplace_back(table->id(), ids);
  }
  return out;
}

class ColumnsStepRulesTest : public cbr_fixture::FormulaViewTest {
 protected:
  ColumnsStepRulesTest() {
    relate(persistence::RelationType::manyToOne, kits, players, false, "owner");
    sources = std::make_shared<CbrSources>(source);
    dm.sourceName = source->dataSourceName();
    dm.mainTable = players;
    dm.tables = {players, clubs, contracts, kits};
  }
  cbr::DataSourceTablePtr tableOf(Tsid id) {
    for (const auto& t : schemaTables())
      if (t->id() == id) return t;
    ADD_FAILURE() << "no table " << id.toDecimal();
    return nullptr;
  }
  cbr::DataSourceColumnPtr columnOf(const cbr::DataSourceTablePtr& table, Tsid id) {
    for (const auto& c : table->columns())
      if (c->id == id) return c;
    ADD_FAILURE() << "no column " << id.toDecimal();
    return nullptr;
  }
  std::unique_ptr<ColumnTableSelectionManager> manager() {
    std::vector<cbr::DataSourceTablePtr> offered;
    for (Tsid id : dm.tables) offered.push_back(tableOf(id));
    auto made = std::make_unique<ColumnTableSelectionManager>(DataViewActionType::readAndWrite, offered, dm,
                                                              std::nullopt, sources);
    run([&] { return made->initializeMandatoryRelationshipsCache(); });
    return made;
  }

  Tsid kits = newTable("Kits");
  Tsid kitSize = textColumn(kits, "size");
  std::shared_ptr<CbrSources> sources;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulaTexts = std::make_shared<cf_testing::ScriptedFormulaService>();
  DMDataSource dm;
};

TEST_F(ColumnsStepRulesTest, AnEditedViewComesBackWithItsColumnsAndOnlyItsStoredFormulaIsWrittenBack) {
  auto view = storedView({playerName, goalsColumn, clubName});
  subject = view;
  const Tsid formula = goalsTimes(2);
  const Tsid doubled = addColumn(view, "double", formula)->id;
  const std::string stored = "=ac_id:" + formula.toDecimal() + ".goals * 2";
  formulaTexts->stored[formula] = stored;
  formulaTexts->readable[stored] = "=Players2.goals * 2";

  auto fields = run([&] { return prepareDataViewFields(sources, dm, view, references, formulaTexts); });
  const CbrShape expected{{players, {playerName, goalsColumn}}, {clubs, {clubName}}};
  CbrShape got = cbrShape(fields.selectedColumns);
  std::sort(got.begin(), got.end());
  CbrShape sortedExpected = expected;
  std::sort(sortedExpected.begin(), sortedExpected.end());
  EXPECT_EQ(got, sortedExpected);

  ASSERT_EQ(fields.virtualColumns.size(), 1u);
  EXPECT_EQ(fields.virtualColumns[0].first->id(), players);
  ASSERT_EQ(fields.virtualColumns[0].second.size(), 1u);
  const FormulaVirtualColumn restored = fields.virtualColumns[0].second[0];
  EXPECT_EQ(restored.id, doubled);
  EXPECT_EQ(restored.formulaCoordinateId, formula);
  EXPECT_EQ(restored.name, "double");
  EXPECT_EQ(restored.formula, stored) << "the stored form is what a write takes";
  EXPECT_EQ(restored.shownFormula(), "Players2.goals * 2");

  // The editor over the restored column: a rename keeps the stored formula; a formula the editor reported
  // replaces it and drops the readable text it no longer matches.
  struct Edit {
    std::string name;
    std::optional<std::string> reported;
    std::string formula;
    std::string shown;
  };
  const std::vector<Edit> edits{
      {"  twice ", std::nullopt, stored, "Players2.goals * 2"},
      {"twice", stored, stored, "Players2.goals * 2"},
      {"triple", "=ac_id:" + formula.toDecimal() + ".goals * 3", "=ac_id:" + formula.toDecimal() + ".goals * 3",
       "ac_id:" + formula.toDecimal() + ".goals * 3"},
  };
  for (const auto& edit : edits) {
    auto draft = VirtualColumnDraft::open(restored);
    EXPECT_FALSE(draft.canSave()) << "nothing reported yet";
    draft.nameTyped(edit.name);
    if (edit.reported) draft.formulaReported(*edit.reported);
    ASSERT_TRUE(draft.canSave()) << edit.name;
    const auto saved = draft.saved();
    EXPECT_EQ(saved.name, "twice" == edit.name || "  twice " == edit.name ? "twice" : edit.name);
    EXPECT_EQ(saved.formula, edit.formula) << edit.name;
    EXPECT_EQ(saved.shownFormula(), edit.shown) << edit.name;
    EXPECT_EQ(saved.id, doubled);
    EXPECT_EQ(saved.formulaCoordinateId, formula);
    auto columns = fields.virtualColumns;
    ASSERT_TRUE(replaceVirtualColumn(columns, fields.virtualColumns[0].first, restored, saved));
    EXPECT_EQ(columns[0].second, std::vector<FormulaVirtualColumn>{saved});
  }

  // What stops the preparation: the formula gone, the data source unknown.
  formulaTexts->stored.erase(formula);
  EXPECT_THROW(run([&] { return prepareDataViewFields(sources, dm, view, references, formulaTexts); }),
               cbr::DataSourceStateError);
  DMDataSource elsewhere = dm;
  elsewhere.sourceName = "derivedDataSource-document_manager";
  EXPECT_ANY_THROW(run([&] { return prepareDataViewFields(sources, elsewhere, view, references, formulaTexts); }));
}

TEST_F(ColumnsStepRulesTest, TheWarningLineFollowsTheFocusedTableAndTheTablesThatRequireIt) {
  auto m = manager();
  const auto& en = columnsBodyTexts(false);
  const auto& pt = columnsBodyTexts(true);
  auto p = tableOf(players), c = tableOf(clubs), k = tableOf(kits);
  const auto name = columnOf(p, playerName), goals = columnOf(p, goalsColumn), club = columnOf(c, clubName),
             size = columnOf(k, kitSize);
  struct Case {
    const char* what;
    cbr::DataSourceTablePtr focused;
    FieldSelection selection;
    const ColumnsBodyTexts* texts;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"no focus", nullptr, {{p, {name}}}, &en, std::nullopt},
      {"the main table's only column", p, {{p, {name}}}, &en, en.oneColumn},
      {"the main table with two columns", p, {{p, {name, goals}}}, &en, std::nullopt},
      {"a table that no selected table requires", c, {{p, {name}}, {c, {club}}}, &en, std::nullopt},
      {"players kept by the kits that need them", p, {{p, {name, goals}}, {k, {size}}}, &en, std::nullopt},
      {"clubs with nothing chosen", c, {{p, {name, goals}}, {k, {size}}}, &en, std::nullopt},
      {"kits require players", p, {{k, {size}}, {p, {}}}, &pt,
       pt.mandatoryRelation("Players2", "Kits")},
      {"kits require players, English", p, {{k, {size}}, {p, {}}}, &en,
       "At least one column from table \"Players2\" must remain selected to continue, because it has a mandatory "
       "relationship with table \"Kits\"."},
  };
  for (const auto& c : cases) {
    const auto warning = columnsBodyWarning(c.focused, c.selection, m.get(), players, *c.texts);
    std::optional<std::string> message = warning.message;
    if (warning.askRelations)
      message = run([&] { return mandatoryRelationWarning(c.focused, c.selection, source, *c.texts); });
    EXPECT_EQ(message, c.expected) << c.what;
  }
}

TEST_F(ColumnsStepRulesTest, BrokenTablesAndColumnsAreMarkedAndKeepApplyDisabled) {
  auto m = manager();
  const auto& en = columnsBodyTexts(false);
  auto p = tableOf(players), c = tableOf(clubs);
  const auto name = columnOf(p, playerName), club = columnOf(c, clubName);
  auto gone = std::make_shared<cbr::DataSourceColumn>(Tsid(9901), players, cbr::DataSourceColumnType{}, "old", true,
                                                      std::nullopt, false, false);
  auto cols = p->columns(), display = p->displayColumns();
  cols.push_back(gone);
  display.push_back(gone);
  auto withGone = std::make_shared<cbr::PlainDataSourceTable>(players, p->name(), cols, cbr::kActiveStatus, display);
  auto deleted = std::make_shared<cbr::PlainDataSourceTable>(clubs, c->name(), c->columns(), "DELETED");
  const std::set<Tsid> reachable{players, clubs, contracts, kits};

  struct Case {
    const char* what;
    cbr::DataSourceTablePtr table;
    FieldSelection selection;
    bool reachable;
    bool problem;
    std::optional<std::string> tooltip;
    bool apply;
  };
  const std::vector<Case> cases{
      {"a sound table", p, {{p, {name}}}, true, false, std::nullopt, true},
      {"a deleted column still chosen", withGone, {{withGone, {name, gone}}}, true, true, en.deletedColumn, false},
      {"a deleted table", deleted, {{p, {name}}}, true, true, en.deletedTable, true},
      {"cut off from the main table", c, {{p, {name}}, {c, {club}}}, false, true, en.brokenRelationTable, false},
  };
  for (const auto& k : cases) {
    const auto marks = tableMarks(k.table, k.selection, k.reachable, en);
    EXPECT_EQ(marks.problem, k.problem) << k.what;
    EXPECT_EQ(marks.tooltip, k.tooltip) << k.what;
    std::set<Tsid> reach = reachable;
    if (!k.reachable) reach.erase(k.table->id());
    EXPECT_EQ(applyEnabled(k.selection, reach, m.get(), std::nullopt), k.apply) << k.what;
  }

  // A deleted column can be cleared, not chosen; a column of a deleted table says so.
  struct ColumnCase {
    const char* what;
    cbr::DataSourceColumnPtr column;
    bool tableActive, reachable, selected;
    bool locked;
    std::optional<std::string> tooltip;
  };
  const std::vector<ColumnCase> columnCases{
      {"sound", name, true, true, false, false, std::nullopt},
      {"deleted, chosen", gone, true, true, true, false, en.deletedColumnFromModel},
      {"deleted, not chosen", gone, true, true, false, true, en.deletedColumnFromModel},
      {"table deleted", name, false, true, false, true, en.unavailableTable},
      {"unreachable, chosen", name, true, false, true, false, en.brokenRelationColumn},
  };
  for (const auto& k : columnCases) {
    const auto marks = columnMarks(k.column, k.tableActive, k.reachable, k.selected, false, en);
    EXPECT_EQ(marks.locked, k.locked) << k.what;
    EXPECT_EQ(marks.tooltip, k.tooltip) << k.what;
  }

  // The right column lists the deleted column only when it is kept, and its select-all box follows the list.
  EXPECT_EQ(shownColumns(withGone, {}).size(), p->displayColumns().size());
  EXPECT_EQ(shownColumns(withGone, {{players, {gone->id}}}).size(), p->displayColumns().size() + 1);
  const auto shown = shownColumns(p, {});
  const std::vector<cbr::DataSourceColumnPtr> one{name};
  EXPECT_EQ(selectAllState(shown, nullptr), SelectAllState::unticked);
  EXPECT_EQ(selectAllState(shown, &one), shown.size() == 1 ? SelectAllState::ticked : SelectAllState::mixed);
  EXPECT_EQ(selectAllState(shown, &shown), SelectAllState::ticked);
  EXPECT_TRUE(selectAllSelects(SelectAllState::unticked));
  EXPECT_FALSE(selectAllSelects(SelectAllState::mixed));
}

TEST_F(ColumnsStepRulesTest, OfferedVisibleAndFocusedTablesFollowReachAndTheEditedView) {
  auto all = schemaTables();
  auto p = tableOf(players), c = tableOf(clubs);
  const std::set<Tsid> reachable{players, clubs, kits, contracts};
  auto deletedClubs = std::make_shared<cbr::PlainDataSourceTable>(clubs, c->name(), c->columns(), "DELETED");
  std::vector<cbr::DataSourceTablePtr> withDeleted;
  for (const auto& t : all) withDeleted.push_back(t->id() == clubs ? deletedClubs : t);

  auto ids = [](const std::vector<cbr::DataSourceTablePtr>& tables) {
    std::set<Tsid> out;
    for (const auto& t : tables) out.insert(t->id());
    return out;
  };
  // New view: active, reachable tables of the data source; an edited one also keeps the deleted table it used.
  const auto newOffered = offeredTables(withDeleted, false, reachable, {}, false, players);
  EXPECT_EQ(ids(visibleTables(newOffered, dm.tables, {})), (std::set<Tsid>{players, kits, contracts}));
  const ColumnIdsByTable used{{clubs, {clubName}}};
  const auto editOffered = offeredTables(withDeleted, true, reachable, used, false, players);
  EXPECT_EQ(ids(visibleTables(editOffered, dm.tables, used)), (std::set<Tsid>{players, clubs, kits, contracts}));
  EXPECT_EQ(ids(visibleTables(editOffered, dm.tables, {})), (std::set<Tsid>{players, kits, contracts}));
  EXPECT_EQ(ids(offeredTables(all, false, reachable, {}, true, players)), (std::set<Tsid>{players}));
  const std::set<Tsid> onlyPlayers{players};
  EXPECT_EQ(ids(offeredTables(all, false, onlyPlayers, {}, false, players)), (std::set<Tsid>{players}));

  const auto visible = visibleTables(editOffered, dm.tables, used);
  EXPECT_EQ(initialFocus(visible, true, clubs, {})->id(), clubs);
  EXPECT_EQ(initialFocus(visible, true, Tsid(1), {}), visible.front());
  EXPECT_EQ(initialFocus(visible, false, std::nullopt, {{deletedClubs, {}}})->id(), clubs);
  EXPECT_EQ(initialFocus(visible, false, std::nullopt, {{c, {}}}), nullptr) << "the first key is not shown";
  EXPECT_EQ(initialFocus(visible, false, std::nullopt, {}), visible.front());

  // Restoring: every visible table gets an entry; only selected, still shown plain columns come back, once.
  auto view = storedView({playerName, clubName});
  FieldSelection selection{{p, {columnOf(p, playerName)}}};
  auto viewColumns = view->columns();
  restoreDataViewColumns(selection, visible, viewColumns, view->columnIds);
  std::map<Tsid, std::set<Tsid>> byTable;
  for (const auto& [t, list] : selection) {
    auto& set = byTable[t->id()];
    for (const auto& col : list) EXPECT_TRUE(set.insert(col->id).second) << "column listed twice";
  }
  EXPECT_EQ(byTable.size(), visible.size());
  EXPECT_EQ(byTable[players], (std::set<Tsid>{playerName}));
  EXPECT_EQ(byTable[clubs], (std::set<Tsid>{clubName}));
  EXPECT_TRUE(byTable[kits].empty());
}

}  // namespace
}  // namespace veltra::document_manager
