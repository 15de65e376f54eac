// The filter dialog's model: per-table filter edits that leave the old value untouched, the selection of filtered
// columns, change detection and the apply rule; and the offered tables over a real encrypted file (Contracts ->
// Players2 -> Clubs, plus Leagues behind Clubs and a table related to nothing).
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filter_configuration_model.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "data_view_fixture.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"

namespace veltra::document_manager {
namespace {

namespace dvfc = persistence::data_sources;
using DvfcOp = persistence::ConditionalFilterExpressionOperator;
using DvfcType = persistence::ColumnType;
using DvfcMeta = dvfc::DynamicFilterResolverMetadata;

dvfc::DataSourceColumnPtr dvfcColumn(Tsid id, Tsid table, DvfcType type) {
  dvfc::DataSourceColumnType columnType;
  columnType.columnType = type;
  return std::make_shared<const dvfc::DataSourceColumn>(id, table, columnType, "c" + id.toDecimal());
}

DataViewTableColumnFilter dvfcLiteral(Tsid column, DvfcOp op, dvfc::FilterRawValue v, bool editable = true) {
  DataViewTableColumnFilter f = DataViewTableColumnFilter::createNew(column, op);
  f.value = dvfc::LiteralFilterValue::fromObject(std::move(v));
  f.isEditable = editable;
  return f;
}

DvfcMeta dvfcMeta(bool valid) { return DvfcMeta{"formula", Json::object(), valid, std::nullopt}; }

// Table 1: text 11, number 12, multi-select 13, boolean 14, tsid 15 (not filterable). Table 2: date 21.
DataViewFilterConfigurationBlocModel dvfcModel() {
  DataViewFilterTableData a{Tsid(1), "Players", {}, {}};
  const std::vector<std::pair<Tsid, DvfcType>> aColumns{{Tsid(11), DvfcType::text},
                                                        {Tsid(12), DvfcType::number},
                                                        {Tsid(13), DvfcType::multiSelect},
                                                        {Tsid(14), DvfcType::boolean},
                                                        {Tsid(15), DvfcType::tsid}};
  for (const auto& [id, type] : aColumns) a.columns.put(id, dvfcColumn(id, a.id, type));
  DataViewFilterTableData b{Tsid(2), "Clubs", {}, {}};
  b.columns.put(Tsid(21), dvfcColumn(Tsid(21), b.id, DvfcType::date));
  b = b.updateFilter(Tsid(21), dvfcLiteral(Tsid(21), DvfcOp::equals, "2024-01-01", false));
  DataViewFilterConfigurationBlocModel m;
  m.dataViewCoordinateId = Tsid(500);
  return m.setDataViewTables({a, b});
}

// Columns made for many tables at once, across the edges of the blocks they share: each reads only its own table's
// filterable columns, copies share what was read, a write stays with the writer, and each outlives the others.
TEST(DataViewFilterModelTest, ColumnsMadeForManyTablesReadEachTableAloneAndOutliveTheirNeighbours) {
  for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(21), std::size_t(22), std::size_t(23),
                                  std::size_t(26), std::size_t(27), std::size_t(28), std::size_t(45), std::size_t(54),
                                  std::size_t(55), std::size_t(70)}) {
    std::vector<dvfc::DataSourceTablePtr> tables;
    for (std::size_t t = 0; t < count; ++t) {
      const Tsid table(static_cast<std::int64_t>(1000 + t));
      std::vector<dvfc::DataSourceColumnPtr> columns;
      // A table's own number of columns, one of them not filterable.
      for (std::size_t c = 0; c < 1 + t % 3; ++c)
        columns.push_back(dvfcColumn(Tsid(static_cast<std::int64_t>(100000 + t * 10 + c)), table, DvfcType::text));
      columns.push_back(dvfcColumn(Tsid(static_cast<std::int64_t>(100000 + t * 10 + 9)), table, DvfcType::tsid));
      tables.push_back(std::make_shared<const dvfc::PlainDataSourceTable>(table, "T" + std::to_string(t), columns));
    }
    auto made = DataViewTableColumns::ofEach(tables);
    ASSERT_EQ(made.size(), count);
    auto copies = made;
    // Kept alone: one table's columns outlive the list of tables and every other table's columns.
    std::optional<DataViewTableColumns> last;
    if (count > 0) last = made.back();
    std::vector<std::vector<Tsid>> expected;
    for (const auto& t : tables) {
      std::vector<Tsid> ids;
      for (const auto& c : t->displayColumns())
        if (c->type.columnType != DvfcType::tsid) ids.push_back(c->id);
      expected.push_back(ids);
    }
    for (std::size_t t = 0; t < count; ++t) {
      EXPECT_FALSE(copies[t].isRead()) << count << " tables, table " << t;
      EXPECT_EQ(made[t].keys(), expected[t]) << count << " tables, table " << t;
      EXPECT_TRUE(copies[t].isRead()) << "a copy shares what was read";
      EXPECT_TRUE(copies[t] == made[t]);
    }
    if (count >= 2) {
      made[0].put(Tsid(7), dvfcColumn(Tsid(7), tables[0]->id(), DvfcType::number));
      EXPECT_EQ(made[0].size(), expected[0].size() + 1);
      EXPECT_EQ(copies[0].keys(), expected[0]) << "the copy keeps its columns";
      EXPECT_EQ(made[1].keys(), expected[1]) << "a neighbour in the same block keeps its columns";
      EXPECT_FALSE(copies[0] == made[0]);
    }
    tables.clear();
    made.clear();
    copies.clear();
    if (last) {
      const std::size_t t = count - 1;
      EXPECT_EQ(last->keys(), expected[t]);
      ASSERT_NE(last->find(expected[t].front()), nullptr);
      EXPECT_EQ((*last->find(expected[t].front()))->id, expected[t].front());
    }
  }
}

TEST(DataViewFilterModelTest, EditsLeaveTheOldModelAndOtherTablesUntouched) {
  const auto initial = dvfcModel();
  const auto f = dvfcLiteral(Tsid(12), DvfcOp::greaterThan, 3);
  const auto added = initial.addFilter(Tsid(12), f, Tsid(1));
  EXPECT_TRUE(initial.getTableById(Tsid(1))->filters.empty()) << "the old value keeps its filters";
  ASSERT_EQ(added.getTableById(Tsid(1))->filters.size(), 1u);
  EXPECT_EQ(*added.getTableById(Tsid(1))->filters.find(Tsid(12)), f);
  EXPECT_EQ(added.getTableById(Tsid(2))->filters.size(), 1u);
  EXPECT_EQ(added.initialTables.at(Tsid(1)).filters.size(), 0u) << "the loaded configuration stays as loaded";

  // A table the model does not hold changes nothing.
  for (const auto& edited : {initial.addFilter(Tsid(12), f, Tsid(99)), initial.removeFilter(Tsid(21), Tsid(99)),
                             initial.removeAllFiltersForTable(Tsid(99)),
                             initial.updateSelectedFilters(Tsid(99), {Tsid(11)})}) {
    EXPECT_EQ(edited.tables, initial.tables);
    EXPECT_FALSE(edited.hasChanges());
  }
  EXPECT_TRUE(initial.removeAllFiltersForTable(Tsid(2)).getTableById(Tsid(2))->filters.empty());
  EXPECT_EQ(initial.getColumnById(Tsid(21))->tableId, Tsid(2));
  EXPECT_EQ(initial.getColumnById(Tsid(77)), nullptr);
  EXPECT_FALSE(initial.getTableById(Tsid(77)));

  // Of two tables with one id the later wins; of two filters on one column too.
  DataViewFilterTableData again{Tsid(1), "Renamed", {}, {}};
  const auto replaced = initial.setDataViewTables({*initial.getTableById(Tsid(1)), again});
  ASSERT_EQ(replaced.tablesList().size(), 1u);
  EXPECT_EQ(replaced.tablesList()[0].name, "Renamed");
  const auto twice = again.addFilters({dvfcLiteral(Tsid(11), DvfcOp::like, "a"), dvfcLiteral(Tsid(11), DvfcOp::like, "b")});
  ASSERT_EQ(twice.filters.size(), 1u);
  EXPECT_EQ(*twice.filters.at(Tsid(11)).value, *dvfc::LiteralFilterValue::fromObject("b"));
}

TEST(DataViewFilterModelTest, SelectedColumnsGetTheFirstOperatorOfTheirTypeAndOthersLoseTheirFilter) {
  // A filter on a column the table does not offer (16) is neither counted nor removed.
  auto start = dvfcModel().updateFilter(Tsid(12), dvfcLiteral(Tsid(12), DvfcOp::lessThan, 9), Tsid(1))
                   .updateFilter(Tsid(16), dvfcLiteral(Tsid(16), DvfcOp::equals, 1), Tsid(1));
  struct Case {
    std::set<Tsid> selected;
    std::map<Tsid, DvfcOp> expected;
  };
  const std::vector<Case> cases{
      {{Tsid(11), Tsid(13), Tsid(14)},
       {{Tsid(11), DvfcOp::like}, {Tsid(13), DvfcOp::isIn}, {Tsid(14), DvfcOp::equals}, {Tsid(16), DvfcOp::equals}}},
      // The kept filter keeps its operator and value; an unknown id and an unfilterable type get nothing.
      {{Tsid(12), Tsid(15), Tsid(88)}, {{Tsid(12), DvfcOp::lessThan}, {Tsid(16), DvfcOp::equals}}},
      {{}, {{Tsid(16), DvfcOp::equals}}},
  };
  for (const auto& c : cases) {
    const auto table = *start.updateSelectedFilters(Tsid(1), c.selected).getTableById(Tsid(1));
    std::map<Tsid, DvfcOp> got;
    for (const auto& f : table.filters.values()) got[f.columnId] = f.operator_;
    EXPECT_EQ(got, c.expected);
    for (const auto& f : table.filters.values())
      if (f.columnId != Tsid(12) && f.columnId != Tsid(16)) {
        EXPECT_EQ(f.value, nullptr);
        EXPECT_TRUE(f.isEditable);
      }
  }
  const auto kept = start.updateSelectedFilters(Tsid(1), {Tsid(12)});
  EXPECT_EQ(kept.getTableById(Tsid(1))->filters.at(Tsid(12)), start.getTableById(Tsid(1))->filters.at(Tsid(12)));
  EXPECT_EQ(kept.getTableById(Tsid(1))->columnsInFilter().size(), 1u) << "16 is not among the columns";
}

TEST(DataViewFilterModelTest, ChangesAndApplyFollowTheFiltersWhateverTheirOrder) {
  const auto loaded = dvfcModel().updateFilter(Tsid(11), dvfcLiteral(Tsid(11), DvfcOp::like, "x"), Tsid(1))
                          .updateFilter(Tsid(12), dvfcLiteral(Tsid(12), DvfcOp::equals, 4), Tsid(1));
  const auto base = loaded.copyWith(std::nullopt, std::nullopt, loaded.tables);
  const auto readded = base.removeFilter(Tsid(11), Tsid(1))
                           .addFilter(Tsid(11), dvfcLiteral(Tsid(11), DvfcOp::like, "x"), Tsid(1));
  const auto pendingInvalid = base.updateFilter(
      Tsid(12),
      base.getTableById(Tsid(1))->filters.at(Tsid(12)).copyWith(DvfcOp::equals, std::nullopt,
                                                                  core::Wrapped<std::string>("formula"),
                                                                  core::Wrapped<DvfcMeta>(dvfcMeta(false))),
      Tsid(1));
  const auto pendingValid = base.updateFilter(
      Tsid(12),
      DataViewTableColumnFilter::createNew(Tsid(12), DvfcOp::equals)
          .copyWith(DvfcOp::equals, std::nullopt, core::Wrapped<std::string>("formula"),
                    core::Wrapped<DvfcMeta>(dvfcMeta(true))),
      Tsid(1));
  const auto betweenHalf = pendingValid.updateFilter(
      Tsid(12), pendingValid.getTableById(Tsid(1))->filters.at(Tsid(12)).copyWith(DvfcOp::between), Tsid(1));
  const auto betweenEndInvalid = base.updateFilter(
      Tsid(12),
      betweenHalf.getTableById(Tsid(1))->filters.at(Tsid(12)).copyWith(
          DvfcOp::between, core::Wrapped<dvfc::FilterValuePtr>(dvfc::LiteralFilterValue::fromObject(1)), std::nullopt,
          std::nullopt, core::Wrapped<DvfcMeta>(dvfcMeta(false))),
      Tsid(1));
  auto fewerTables = base;
  fewerTables.tables.erase(Tsid(2));
  struct Case {
    const char* what;
    DataViewFilterConfigurationBlocModel model;
    bool changes, canApply;
  };
  const std::vector<Case> cases{
      {"as loaded", base, false, false},
      {"removed and added back", readded, false, false},
      {"the only filter of a table removed", base.removeAllFiltersForTable(Tsid(2)), true, true},
      {"a new filter without a value", base.updateSelectedFilters(Tsid(1), {Tsid(11), Tsid(12), Tsid(14)}), true, false},
      {"a changed value", base.updateFilter(Tsid(12), dvfcLiteral(Tsid(12), DvfcOp::equals, 5), Tsid(1)), true, true},
      {"pending and not valid though a value is stored", pendingInvalid, true, false},
      {"pending and valid without a stored value", pendingValid, true, true},
      // Between without its end is not pending: it falls back to the stored value, which is absent.
      {"between without its end", betweenHalf, true, false},
      {"between whose end is not valid", betweenEndInvalid, true, false},
      {"a table fewer", fewerTables, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.model.hasChanges(), c.changes) << c.what;
    EXPECT_EQ(c.model.canApplyFilters(), c.canApply) << c.what;
  }
  // Read-only filters never block applying, and are never among the editable ones.
  auto readOnlyNoValue = base.getTableById(Tsid(2))->filters.at(Tsid(21));
  readOnlyNoValue.value = nullptr;
  const auto withReadOnly = base.updateFilter(Tsid(21), readOnlyNoValue, Tsid(2))
                                .updateFilter(Tsid(12), dvfcLiteral(Tsid(12), DvfcOp::equals, 6), Tsid(1));
  EXPECT_TRUE(withReadOnly.canApplyFilters());
  std::vector<Tsid> editable;
  for (const auto& f : pendingInvalid.addFilter(Tsid(13), DataViewTableColumnFilter::createNew(Tsid(13), DvfcOp::isIn),
                                                Tsid(1))
                           .getEditableFilters())
    editable.push_back(f.columnId);
  EXPECT_EQ(editable, std::vector<Tsid>{Tsid(11)}) << "without a value or read-only: left out";
}

TEST(DataViewFilterModelTest, CopyWithSetsAbsentOnlyThroughAWrappedHolder) {
  const auto meta = dvfcMeta(true);
  auto full = dvfcLiteral(Tsid(11), DvfcOp::like, "x").copyWith(DvfcOp::like, std::nullopt, core::Wrapped<std::string>("r"),
                                                                core::Wrapped<DvfcMeta>(meta), core::Wrapped<DvfcMeta>(meta));
  const auto kept = full.copyWith(DvfcOp::notEquals);
  EXPECT_EQ(kept.operator_, DvfcOp::notEquals);
  EXPECT_EQ(kept.copyWith(DvfcOp::like), full);
  const auto cleared = full.copyWith(DvfcOp::like, core::Wrapped<dvfc::FilterValuePtr>(), core::Wrapped<std::string>(),
                                     core::Wrapped<DvfcMeta>(), core::Wrapped<DvfcMeta>());
  EXPECT_EQ(cleared, DataViewTableColumnFilter::createNew(Tsid(11), DvfcOp::like));
  EXPECT_NE(cleared, full);
  // Equal values in different objects are equal filters.
  EXPECT_EQ(dvfcLiteral(Tsid(11), DvfcOp::like, "x"), dvfcLiteral(Tsid(11), DvfcOp::like, "x"));
  EXPECT_NE(dvfcLiteral(Tsid(11), DvfcOp::like, "x"), dvfcLiteral(Tsid(11), DvfcOp::like, "x", false));

  dvfc::DisplayableConditionalFilter shown{
      dvfc::ConditionalFilterExpression::create(Tsid(12), DvfcOp::greaterThan, dvfc::LiteralFilterValue::fromObject(2)),
      false};
  const auto read = DataViewTableColumnFilter::fromDisplayable(shown);
  EXPECT_EQ(read, dvfcLiteral(Tsid(12), DvfcOp::greaterThan, 2, false));

  const auto m = dvfcModel();
  const auto noView = m.copyWith(std::nullopt, DataViewFilterTables{});
  EXPECT_TRUE(noView.tables.empty());
  EXPECT_EQ(noView.initialTables, m.initialTables) << "absent arguments keep the old values";
  EXPECT_EQ(noView.dataViewCoordinateId, m.dataViewCoordinateId);
}

namespace dvfc_fixture = dynamic_database_manager::test_support;

class DvfcFailingPending final : public DataViewFiltersService {
 public:
  platform::async::Future<DataSourcePtr> dataSource() const override {
    return platform::async::Future<DataSourcePtr>::error(std::make_exception_ptr(std::runtime_error("offline")));
  }
  const std::optional<DMDataSource>& dmDataSource() const override { return none_; }
  std::shared_ptr<dvfc::DataSourceService> dataSourceService() const override { return nullptr; }

 private:
  std::optional<DMDataSource> none_;
};

class DataViewFiltersServiceTest : public dvfc_fixture::DataViewTest {
 protected:
  DataViewFiltersServiceTest() {
    relate(persistence::RelationType::manyToOne, clubs, leagues, true, "league");
    listener = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      if (r.loggerName == "DataViewFiltersService" && r.level == platform::logging::Level::WARNING)
        warnings.push_back(r.message);
    });
  }
  ~DataViewFiltersServiceTest() override { platform::logging::LogHub::instance().removeListener(listener); }

  std::vector<Tsid> offered(std::optional<std::vector<Tsid>> dmTables, dvfc::DataViewPtr view = nullptr) {
    std::optional<DMDataSource> dm;
    if (dmTables) {
      dm.emplace();
      dm->tables = *dmTables;
      dm->mainTable = dmTables->empty() ? Tsid(0) : dmTables->front();
      dm->sourceName = source->dataSourceName();
    }
    DocumentManagerServiceDataViewFiltersServiceAdapter adapter(
        platform::async::Future<dvfc::DataSourcePtr>::value(source), dm, nullptr);
    std::vector<Tsid> ids;
    for (const auto& t : run([&] { return adapter.getRelatedTables(view); })) ids.push_back(t->id());
    return ids;
  }

  Tsid leagues = newTable("Leagues");
  Tsid lonely = newTable("Lonely");
  Tsid missing = Tsid(987654);
  platform::logging::ListenerId listener = 0;
  std::vector<std::string> warnings;
};

TEST_F(DataViewFiltersServiceTest, StartTablesComeFirstThenEveryTableReachedFromThemOnce) {
  // Contracts -> Players2 -> Clubs -> Leagues; Lonely is related to nothing.
  struct Case {
    std::vector<Tsid> dm;
    std::vector<Tsid> starts;
    std::set<Tsid> reached;
  };
  const std::vector<Case> cases{
      {{contracts}, {contracts}, {players, clubs, leagues}},
      {{clubs, contracts}, {clubs, contracts}, {players, leagues}},
      {{lonely}, {lonely}, {}},
      {{lonely, leagues}, {lonely, leagues}, {clubs, players, contracts}},
  };
  for (const auto& c : cases) {
    const auto ids = offered(c.dm);
    ASSERT_GE(ids.size(), c.starts.size());
    EXPECT_EQ(std::vector<Tsid>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(c.starts.size())), c.starts);
    const std::set<Tsid> rest(ids.begin() + static_cast<std::ptrdiff_t>(c.starts.size()), ids.end());
    EXPECT_EQ(rest, c.reached);
    EXPECT_EQ(rest.size() + c.starts.size(), ids.size()) << "each table once";
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(DataViewFiltersServiceTest, ATableTheSchemaLacksIsLoggedAndLeadsNowhere) {
  const auto ids = offered(std::vector<Tsid>{missing, lonely});
  EXPECT_EQ(ids, std::vector<Tsid>{lonely});
  EXPECT_EQ(warnings, std::vector<std::string>{"Table " + missing.toDecimal() + " from DMDataSource not found in schema"});
}

TEST_F(DataViewFiltersServiceTest, OverAWideSchemaEachReachedTableIsOfferedOnceAfterTheStartTables) {
  // A hub related to 30 spokes: with the fixture's tables the schema holds well over the index's first room.
  const Tsid hub = newTable("Hub");
  std::vector<Tsid> spokes;
  for (int i = 0; i < 30; ++i) {
    spokes.push_back(newTable("Spoke " + std::to_string(i)));
    relate(persistence::RelationType::manyToOne, spokes.back(), hub, true, "hub" + std::to_string(i));
  }
  const auto ids = offered(std::vector<Tsid>{spokes[7], missing, hub, spokes[7]});
  ASSERT_EQ(ids.size(), spokes.size() + 1);
  EXPECT_EQ(ids[0], spokes[7]);
  EXPECT_EQ(ids[1], hub);
  std::set<Tsid> expected(spokes.begin(), spokes.end());
  expected.insert(hub);
  EXPECT_EQ(std::set<Tsid>(ids.begin(), ids.end()), expected) << "each once, nothing outside the hub's reach";
  EXPECT_EQ(warnings, std::vector<std::string>{"Table " + missing.toDecimal() + " from DMDataSource not found in schema"});
  // The last spoke made, and the fixture's first table, are found the same way.
  const auto fromLast = offered(std::vector<Tsid>{spokes.back(), lonely});
  ASSERT_GE(fromLast.size(), 2u);
  EXPECT_EQ(fromLast[0], spokes.back());
  EXPECT_EQ(fromLast[1], lonely);
  EXPECT_EQ(fromLast.size(), spokes.size() + 2);
}

TEST_F(DataViewFiltersServiceTest, WithoutADocumentSourceTheViewsOwnTablesStart) {
  auto shown = view({playerName, goalsColumn});
  const auto ids = offered(std::nullopt, shown);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), players);
  EXPECT_EQ(std::set<Tsid>(ids.begin(), ids.end()), (std::set<Tsid>{players, contracts, clubs, leagues}));
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_TRUE(std::find(ids.begin(), ids.end(), lonely) == ids.end());
  const auto withView = DataViewFilterConfigurationBlocModel{}.setDataView(shown);
  EXPECT_EQ(withView.dataView, shown);
  EXPECT_EQ(withView.copyWith(core::Wrapped<dvfc::DataViewPtr>()).dataView, nullptr);
  shown->close();

  DocumentManagerServiceDataViewFiltersServiceAdapter adapter(
      platform::async::Future<dvfc::DataSourcePtr>::value(source), std::nullopt, nullptr);
  EXPECT_EQ(run([&] { return adapter.getDataView(Tsid(424242)); }), nullptr) << "no stored view has it";
}

TEST_F(DataViewFiltersServiceTest, AFailingSourceReachesTheCaller) {
  DvfcFailingPending failing;
  EXPECT_THROW(run([&] { return failing.getRelatedTables(nullptr); }), std::runtime_error);
  EXPECT_THROW(run([&] { return failing.getDataView(Tsid(1)); }), std::runtime_error);
}

}  // namespace
}  // namespace veltra::document_manager
