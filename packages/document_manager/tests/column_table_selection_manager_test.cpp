// The field-selection rules over a small schema:
//   M (main) <- A <- B, M <- E <- B (two ways to B), M <- C -> D, C requires D and an unoffered table X.
#include "veltra/document_manager/document_setup/column_table_selection_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "../../persistence/tests/data_sources/schema_source.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

namespace ctsm = persistence::data_sources;
using ctsm::DataSourceColumnPtr;
using ctsm::DataSourceTablePtr;

// Mandatory relationships by table id; tables listed in `failing` raise instead, as the derived source does.
class RequiringSource : public ctsm::testing::SchemaSource {
 public:
  std::map<std::int64_t, std::vector<DataSourceTablePtr>> required;
  std::set<std::int64_t> failing;
  std::map<std::int64_t, int> asked;

  platform::async::Future<std::vector<DataSourceTablePtr>> getMandatoryRelationships(DataSourceTablePtr table) override {
    auto id = table->id().toLong();
    ++asked[id];
    if (failing.count(id))
      return platform::async::Future<std::vector<DataSourceTablePtr>>::failWith(
          ctsm::UnimplementedError("Mandatory relationships are not supported for derived data views"));
    return platform::async::Future<std::vector<DataSourceTablePtr>>::value(required[id]);
  }
};

class OneSourceService : public ctsm::DataSourceService {
 public:
  explicit OneSourceService(ctsm::DataSourcePtr source) : source_(std::move(source)) {}
  ctsm::DataSourcePtr getDataSource(const std::string& name) override {
    if (name != source_->dataSourceName()) throw ctsm::DataSourceStateError("no source " + name);
    return source_;
  }
  std::vector<std::pair<std::string, std::vector<ctsm::DataSourcePtr>>> getAllDataSources() override { return {}; }
  std::vector<ctsm::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {}; }

 private:
  ctsm::DataSourcePtr source_;
};

DataSourceColumnPtr col(std::int64_t id, std::int64_t table, std::string name, bool nullable = true,
                        bool active = true) {
  return std::make_shared<ctsm::DataSourceColumn>(Tsid(id), Tsid(table), ctsm::DataSourceColumnType{},
                                                  std::move(name), nullable, std::nullopt, false, active);
}

// Table id to its column ids, in order; the comparable shape of a selection.
using Shape = std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>;

Shape shapeOf(const FieldSelection& selection) {
  Shape out;
  for (const auto& [table, list] : selection) {
    std::vector<std::int64_t> ids;
    for (const auto& c : list) ids.push_back(c->id.toLong());
    out.emplace_back(table->id().toLong(), ids);
  }
  return out;
}

class SelectionManagerTest : public platform::async::testing::LoopFixture {
 protected:
  SelectionManagerTest() {
    auto m = col(101, 1, "code", false);
    columns = {{101, m}, {102, col(102, 1, "label")}, {103, col(103, 1, "notes")},
               {201, col(201, 2, "a one")}, {202, col(202, 2, "a two")},
               {301, col(301, 3, "b key", false)}, {302, col(302, 3, "b note")},
               {303, col(303, 3, "b old key", false, false)},
               {401, col(401, 4, "c one")}, {501, col(501, 5, "d one")}, {502, col(502, 5, "d two")},
               {601, col(601, 6, "e one")}};
    build(ctsm::kActiveStatus);
  }

  void build(const std::string& mainStatus) {
    auto cols = [&](std::vector<std::int64_t> ids) {
      std::vector<DataSourceColumnPtr> out;
      for (auto id : ids) out.push_back(columns.at(id));
      return out;
    };
    tables.clear();
    tables[1] = ctsm::testing::table(1, "M", cols({101, 102, 103}), mainStatus);
    tables[2] = ctsm::testing::table(2, "A", cols({201, 202}));
    tables[3] = ctsm::testing::table(3, "B", cols({301, 302, 303}));
    tables[4] = ctsm::testing::table(4, "C", cols({401}));
    tables[5] = ctsm::testing::table(5, "D", cols({501, 502}));
    tables[6] = ctsm::testing::table(6, "E", cols({601}));
    source = std::make_shared<RequiringSource>();
    source->relations = {ctsm::testing::relation(11, 2, 1), ctsm::testing::relation(12, 3, 2),
                         ctsm::testing::relation(13, 4, 1), ctsm::testing::relation(14, 4, 5),
                         ctsm::testing::relation(15, 6, 1), ctsm::testing::relation(16, 3, 6)};
    source->required[4] = {tables[5], ctsm::testing::table(8, "X")};
  }

  std::unique_ptr<ColumnTableSelectionManager> manager(
      std::int64_t main = 1, DataViewActionType action = DataViewActionType::readAndWrite,
      std::optional<DataViewDisplayType> display = DataViewDisplayType::list,
      std::optional<core::Locale> locale = std::nullopt) {
    std::vector<DataSourceTablePtr> offered;
    DMDataSource dm;
    dm.sourceName = source->dataSourceName();
    dm.mainTable = Tsid(main);
    for (const auto& [id, table] : tables) {
      offered.push_back(table);
      dm.tables.push_back(Tsid(id));
    }
    auto made = std::make_unique<ColumnTableSelectionManager>(action, offered, dm, display,
                                                              std::make_shared<OneSourceService>(source), locale);
    await(made->initializeMandatoryRelationshipsCache());
    return made;
  }

  FieldSelection selection(const Shape& shape) {
    FieldSelection out;
    for (const auto& [table, ids] : shape) {
      std::vector<DataSourceColumnPtr> list;
      for (auto id : ids) list.push_back(columns.at(id));
      out.emplace_back(tables.at(table), list);
    }
    return out;
  }

  std::map<std::int64_t, DataSourceColumnPtr> columns;
  std::map<std::int64_t, DataSourceTablePtr> tables;
  std::shared_ptr<RequiringSource> source;
};

TEST_F(SelectionManagerTest, PreselectionTakesDefaultColumnsAndOfferedRequiredTables) {
  struct Case {
    std::int64_t main;
    Shape expected;
  };
  const std::vector<Case> cases = {
      {1, {{1, {101}}}},                  // mandatory columns only
      {2, {{2, {201, 202}}}},             // no mandatory column: every active one
      {3, {{3, {301}}}},                  // the inactive mandatory column is left out
      {4, {{4, {401}}, {5, {501, 502}}}}  // the required D comes along; X is not offered
  };
  for (const auto& c : cases) {
    auto m = manager(c.main);
    auto result = await(m->preselectColumns());
    EXPECT_TRUE(result.changed) << c.main;
    EXPECT_FALSE(result.message) << c.main;
    EXPECT_EQ(shapeOf(result.selection), c.expected) << "main " << c.main;
  }
}

TEST_F(SelectionManagerTest, SelectingAColumnBringsMandatoryColumnsAndJoiningTables) {
  struct Case {
    const char* what;
    std::int64_t table;
    std::int64_t column;
    Shape before;
    Shape expected;
  };
  const std::vector<Case> cases = {
      {"optional-only table adds the column alone", 2, 202, {{1, {101}}}, {{1, {101}}, {2, {202}}}},
      {"mandatory columns come along, inactive included", 3, 302, {{1, {101}}, {2, {201}}},
       {{1, {101}}, {2, {201}}, {3, {302, 301, 303}}}},
      {"a table already joined through E needs nothing", 3, 301, {{1, {101}}, {6, {601}}},
       {{1, {101}}, {6, {601}}, {3, {301, 303}}}},
      {"a required table comes along", 4, 401, {{1, {101}}}, {{1, {101}}, {4, {401}}, {5, {501, 502}}}},
      {"a direct relation adds nothing between", 6, 601, {{1, {101}}}, {{1, {101}}, {6, {601}}}},
      {"a column already held is not doubled", 1, 101, {{1, {101}}}, {{1, {101}}}},
  };
  auto m = manager();
  for (const auto& c : cases) {
    auto before = selection(c.before);
    auto result = await(m->selectColumn(columns.at(c.column), tables.at(c.table), before));
    EXPECT_TRUE(result.changed) << c.what;
    EXPECT_EQ(shapeOf(result.selection), c.expected) << c.what;
    EXPECT_EQ(shapeOf(before), c.before) << "the caller's selection changed: " << c.what;
  }
}

TEST_F(SelectionManagerTest, ATableTwoRelationsAwayGetsExactlyOneTableBetween) {
  auto m = manager();
  auto result = await(m->selectColumn(columns.at(302), tables.at(3), selection({{1, {101}}})));
  auto shape = shapeOf(result.selection);
  ASSERT_EQ(shape.size(), 3u);
  EXPECT_EQ(shape[1].first, 3);
  // Either way to B is as short; the table between gets its default columns.
  const Shape viaA = {{2, {201, 202}}};
  const Shape viaE = {{6, {601}}};
  EXPECT_TRUE(Shape{shape[2]} == viaA || Shape{shape[2]} == viaE);
}

TEST_F(SelectionManagerTest, TheWayThroughTablesAlreadyHoldingColumnsIsTaken) {
  struct Case {
    const char* what;
    Shape before;
    std::set<std::int64_t> filled;  // tables holding columns afterwards
    std::size_t entries;
  };
  const std::vector<Case> cases{
      {"through E when E holds a column", {{1, {101}}, {6, {601}}}, {1, 6, 3}, 3},
      {"through A when A holds a column", {{1, {101}}, {2, {202}}}, {1, 2, 3}, 3},
      {"an empty entry counts as missing", {{1, {101}}, {6, {}}, {2, {201}}}, {1, 2, 3}, 4},
  };
  auto m = manager();
  for (const auto& c : cases) {
    auto result = await(m->selectColumn(columns.at(302), tables.at(3), selection(c.before)));
    std::set<std::int64_t> filled;
    for (const auto& [table, list] : shapeOf(result.selection))
      if (!list.empty()) filled.insert(table);
    EXPECT_TRUE(result.changed) << c.what;
    EXPECT_EQ(filled, c.filled) << c.what;
    EXPECT_EQ(result.selection.size(), c.entries) << c.what;
  }
}

TEST_F(SelectionManagerTest, DeselectingAColumnFollowsTheLocksAndRemovals) {
  struct Case {
    const char* what;
    std::int64_t table;
    std::int64_t column;
    Shape before;
    bool changed;
    std::optional<std::string> message;
    Shape expected;
  };
  const std::string mainMandatory = "Cannot deselect mandatory columns from the main table.";
  const std::string optionalHeld = "Cannot deselect mandatory columns when optional columns are selected.";
  const std::vector<Case> cases = {
      {"optional column leaves the rest", 1, 102, {{1, {101, 102}}}, true, std::nullopt, {{1, {101}}}},
      {"mandatory main column", 1, 101, {{1, {101, 102}}}, false, mainMandatory, {{1, {101, 102}}}},
      {"sole optional main column", 1, 102, {{1, {102}}}, false, optionalHeld, {{1, {102}}}},
      {"mandatory column beside an optional one", 3, 301, {{1, {101}}, {2, {201}}, {3, {301, 302}}}, false,
       optionalHeld, {{1, {101}}, {2, {201}}, {3, {301, 302}}}},
      {"last mandatory column takes the table out", 3, 301, {{1, {101}}, {2, {201}}, {3, {301}}}, true, std::nullopt,
       {{1, {101}}, {2, {201}}}},
      {"a required table keeps its last column", 5, 501, {{1, {101}}, {4, {401}}, {5, {501}}}, false, optionalHeld,
       {{1, {101}}, {4, {401}}, {5, {501}}}},
      {"removing A cuts B off", 2, 201, {{1, {101}}, {2, {201}}, {3, {301}}}, true, std::nullopt, {{1, {101}}}},
      {"B stays when E still joins it", 2, 201, {{1, {101}}, {2, {201}}, {6, {601}}, {3, {301}}}, true, std::nullopt,
       {{1, {101}}, {6, {601}}, {3, {301}}}},
  };
  auto m = manager();
  for (const auto& c : cases) {
    auto result = await(m->deselectColumn(columns.at(c.column), tables.at(c.table), selection(c.before),
                                          [](const FieldSelection&, const DataSourceTablePtr&) { return true; }));
    EXPECT_EQ(result.changed, c.changed) << c.what;
    EXPECT_EQ(result.message, c.message) << c.what;
    EXPECT_EQ(shapeOf(result.selection), c.expected) << c.what;
    EXPECT_EQ(m->isColumnDisabledSync(columns.at(c.column), tables.at(c.table), selection(c.before)),
              c.message.has_value())
        << "the checkbox lock disagrees: " << c.what;
  }
}

TEST_F(SelectionManagerTest, RemovalThatCutsOffATableTheMainRequiresIsRefused) {
  source->required[1] = {tables.at(3)};
  auto m = manager();
  auto before = selection({{1, {101}}, {2, {201}}, {3, {301}}});
  auto result = await(m->deselectColumn(columns.at(201), tables.at(2), before, nullptr));
  EXPECT_FALSE(result.changed);
  EXPECT_EQ(result.message, std::optional<std::string>(
                                "At least one column from table \"B\" must remain selected to continue, because it "
                                "has a mandatory relationship with table \"M\"."));
  EXPECT_EQ(shapeOf(result.selection), shapeOf(before));
}

TEST_F(SelectionManagerTest, ARefusingValidatorKeepsTheCallersSelection) {
  auto m = manager();
  auto before = selection({{1, {101, 102}}});
  int calls = 0;
  auto result = await(m->deselectColumn(columns.at(102), tables.at(1), before,
                                        [&](const FieldSelection& proposed, const DataSourceTablePtr& table) {
                                          ++calls;
                                          EXPECT_EQ(shapeOf(proposed), (Shape{{1, {101}}}));
                                          EXPECT_EQ(table->id(), Tsid(1));
                                          return false;
                                        }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(result.changed);
  EXPECT_FALSE(result.message);
  EXPECT_EQ(shapeOf(result.selection), shapeOf(before));
}

TEST_F(SelectionManagerTest, DeselectAllKeepsRequiredColumnsThenSelectsAll) {
  struct Case {
    const char* what;
    std::int64_t main;
    std::int64_t table;
    Shape before;
    Shape expected;
  };
  const std::vector<Case> cases = {
      {"main keeps its mandatory column", 1, 1, {{1, {101, 103}}}, {{1, {101}}}},
      {"main already reduced selects all", 1, 1, {{1, {101}}}, {{1, {101, 102, 103}}}},
      {"main without mandatory keeps its smallest id", 2, 2, {{2, {202, 201}}}, {{2, {201}}}},
      {"a required table keeps one column", 1, 5, {{1, {101}}, {4, {401}}, {5, {502, 501}}},
       {{1, {101}}, {4, {401}}, {5, {501}}}},
      {"a required table at its one column selects all", 1, 5, {{1, {101}}, {4, {401}}, {5, {501}}},
       {{1, {101}}, {4, {401}}, {5, {501, 502}}}},
      {"a free table leaves", 1, 6, {{1, {101}}, {6, {601}}}, {{1, {101}}}},
  };
  for (const auto& c : cases) {
    auto m = manager(c.main);
    auto result = await(m->deselectAllColumnsForTable(tables.at(c.table), selection(c.before), nullptr, true));
    EXPECT_TRUE(result.changed) << c.what;
    EXPECT_FALSE(result.message) << c.what;
    EXPECT_EQ(shapeOf(result.selection), c.expected) << c.what;
  }
}

TEST_F(SelectionManagerTest, AnInactiveMainTableIsNotRestricted) {
  build("DELETED");
  auto m = manager();
  EXPECT_FALSE(m->isColumnDisabledSync(columns.at(101), tables.at(1), selection({{1, {101}}, {2, {201}}})));
  auto result = await(m->deselectColumn(columns.at(101), tables.at(1), selection({{1, {101}}, {2, {201}}}), nullptr));
  EXPECT_TRUE(result.changed);
  EXPECT_TRUE(result.selection.empty()) << "removing the main table empties the selection";
  EXPECT_TRUE(m->validateMainTableSelection({}, tables.at(1)));
}

TEST_F(SelectionManagerTest, SelectAllRefusesUnavailableTables) {
  build("DELETED");
  auto m = manager(2);
  auto before = selection({{2, {201}}});
  auto inactive = await(m->selectAllColumnsForTable(tables.at(1), before, true));
  EXPECT_EQ(inactive.message,
            std::optional<std::string>("This table is no longer available. These columns cannot be modified."));
  auto unreachable = await(m->selectAllColumnsForTable(tables.at(6), before, false));
  EXPECT_EQ(unreachable.message, std::optional<std::string>("This table is affected by a broken or missing relation."));
  auto fine = await(m->selectAllColumnsForTable(tables.at(2), before, true));
  EXPECT_EQ(shapeOf(fine.selection), (Shape{{2, {201, 202}}}));
  for (const auto* r : {&inactive, &unreachable}) {
    EXPECT_FALSE(r->changed);
    EXPECT_EQ(shapeOf(r->selection), shapeOf(before));
  }
}

TEST_F(SelectionManagerTest, SingleEntryViewModeAndTheApplyGuard) {
  struct Mode {
    DataViewActionType action;
    std::optional<DataViewDisplayType> display;
    bool relaxed;
    bool oneTableOnly;
  };
  const std::vector<Mode> modes = {
      {DataViewActionType::readOnly, DataViewDisplayType::entry, true, true},
      {DataViewActionType::readAndWrite, DataViewDisplayType::entry, false, false},
      {DataViewActionType::readOnly, DataViewDisplayType::list, false, false},
      {DataViewActionType::readOnly, std::nullopt, false, false},
  };
  for (const auto& mode : modes) {
    auto m = manager(1, mode.action, mode.display);
    EXPECT_EQ(m->shouldRelaxMainTableRestriction(tables.at(1)), mode.relaxed);
    EXPECT_EQ(m->shouldRestrictMultipleTableSelection(), mode.oneTableOnly);
    EXPECT_EQ(m->isColumnDisabledSync(columns.at(101), tables.at(1), selection({{1, {101}}})), !mode.relaxed);
  }

  for (auto& r : source->relations) r.relationType = persistence::RelationType::oneToOne;
  auto oneToOne = manager(1, DataViewActionType::readOnly, DataViewDisplayType::entry);
  EXPECT_TRUE(oneToOne->hasOnlyOneToOneRelations());
  EXPECT_FALSE(oneToOne->shouldRestrictMultipleTableSelection());

  auto m = manager();
  auto gone = ctsm::testing::table(2, "A", {columns.at(201)}, "DELETED");
  auto emptied = ctsm::testing::table(6, "E", {col(601, 6, "e one", true, false)});
  struct Guard {
    const char* what;
    FieldSelection selection;
    std::optional<std::vector<DataSourceTablePtr>> viewTables;
    bool restricted;
  };
  const std::vector<Guard> guards = {
      {"a new data view", {}, std::nullopt, false},
      {"main table dropped", selection({{2, {201}}}), std::vector<DataSourceTablePtr>{tables.at(1)}, true},
      {"main table kept", selection({{1, {101}}}), std::vector<DataSourceTablePtr>{tables.at(1)}, false},
      {"a deleted table still listed", FieldSelection{{tables.at(1), {columns.at(101)}}, {gone, {}}},
       std::vector<DataSourceTablePtr>{tables.at(1), gone}, true},
      {"a deleted table let go", selection({{1, {101}}}), std::vector<DataSourceTablePtr>{tables.at(1), gone}, false},
      {"a table of deleted columns still selected", FieldSelection{{tables.at(1), {columns.at(101)}}, {emptied, {columns.at(601)}}},
       std::vector<DataSourceTablePtr>{tables.at(1), emptied}, true},
  };
  for (const auto& g : guards) EXPECT_EQ(m->shouldRestrictApply(g.selection, g.viewTables), g.restricted) << g.what;
}

TEST_F(SelectionManagerTest, MandatoryRelationshipsAreAskedOncePerTableAndFailuresCountAsNone) {
  source->failing = {4};
  auto m = manager();
  for (int i = 0; i < 3; ++i) {
    await(m->selectColumn(columns.at(401), tables.at(4), selection({{1, {101}}})));
    await(m->getMandatoryRelationships(tables.at(4)));
  }
  for (const auto& [id, table] : tables) EXPECT_EQ(source->asked[id], 1) << "table " << id;
  auto result = await(m->selectColumn(columns.at(401), tables.at(4), selection({{1, {101}}})));
  EXPECT_EQ(shapeOf(result.selection), (Shape{{1, {101}}, {4, {401}}})) << "a failed lookup requires nothing";
  EXPECT_TRUE(m->getMandatoryRelationshipsSync(tables.at(4)).empty());
}

TEST_F(SelectionManagerTest, MessagesFollowTheConfiguredLocale) {
  struct Case {
    std::optional<core::Locale> locale;
    std::string mainMessage;
    std::string missingColumn;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "Cannot deselect mandatory columns from the main table.",
       "Mandatory column \"b key\" must be selected when other columns are selected in table \"B\"."},
      {core::Locale("pt"), "Não é possível desselecionar colunas obrigatórias da tabela principal.",
       "A coluna obrigatória \"b key\" deve ser selecionada quando outras colunas estão selecionadas na tabela \"B\"."},
  };
  for (const auto& c : cases) {
    auto m = manager(1, DataViewActionType::readAndWrite, DataViewDisplayType::list, c.locale);
    auto result = await(m->deselectColumn(columns.at(101), tables.at(1), selection({{1, {101, 102}}}), nullptr));
    EXPECT_EQ(result.message, std::optional<std::string>(c.mainMessage));
    auto broken = selection({{1, {101}}, {3, {302}}, {2, {201}}});
    EXPECT_EQ(m->getMandatoryColumnViolations(broken), std::vector<std::string>{c.missingColumn});
  }
}

TEST_F(SelectionManagerTest, AMainTableThatIsNotOfferedAnswersTheGenericError) {
  auto m = manager(99);
  EXPECT_THROW(m->mainTable(), std::logic_error);
  auto preselected = await(m->preselectColumns());
  EXPECT_FALSE(preselected.changed);
  EXPECT_EQ(preselected.message, std::optional<std::string>("An error occurred."));
  auto before = selection({{2, {201}}});
  auto selected = await(m->selectColumn(columns.at(202), tables.at(2), before));
  EXPECT_EQ(selected.message, std::optional<std::string>("An error occurred."));
  EXPECT_EQ(shapeOf(selected.selection), shapeOf(before));
  EXPECT_TRUE(m->shouldRestrictApply(before, std::vector<DataSourceTablePtr>{tables.at(2)}));
}

}  // namespace
}  // namespace veltra::document_manager
