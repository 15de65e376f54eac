// The data-view formula path resolver over two in-memory views: paths of ids to names and back, reading values,
// validation, id replacement, the shared watch per view, the caches and the name suggestions.

#include <gtest/gtest.h>

#include <stdexcept>

#include "../memory_view.h"
#include "../schema_source.h"
#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/persistence/data_sources/formulas/data_view_data_reference_path_resolver.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::persistence::data_sources::testing {
namespace {

using core::ArtifactCoordinatePathComponent;
using core::IndexPathComponent;
using core::NamedPathComponent;
using core::PathComponentPtr;
using core::TsidPathComponent;
using platform::async::testing::LoopFixture;

const Tsid kSquadCoordinate(900), kFixturesCoordinate(901), kOwner(700), kFormula(555);
const Tsid kSquadView(10), kFixturesView(11), kPlayers(50), kGames(60);
const Tsid kRowId(1), kName(2), kPositions(3), kScore(4), kOpponent(5);

PathComponentPtr ac(Tsid id) { return std::make_shared<const ArtifactCoordinatePathComponent>(id); }
PathComponentPtr id(Tsid id) { return std::make_shared<const TsidPathComponent>(id); }
PathComponentPtr ix(std::int64_t i) { return std::make_shared<const IndexPathComponent>(i); }
PathComponentPtr nm(std::string name) { return std::make_shared<const NamedPathComponent>(std::move(name)); }

std::string text(const Path& path) { return pathText(path); }

class FixedCell : public DataViewCell {
 public:
  FixedCell(Tsid column, CellValue value) : column_(column), value_(std::move(value)) {}
  std::shared_ptr<DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return column_; }
  CellValue value() const override { return value_; }
  Future<std::string> key() const override { return Future<std::string>::value(column_.toDecimal()); }
  Future<DataSourceColumnPtr> columnMetadata() const override { return Future<DataSourceColumnPtr>::value(nullptr); }
  Future<void> updateValue(DynamicValue) override { return Future<void>::value(); }

 private:
  Tsid column_;
  CellValue value_;
};

class FixedTableRow : public DataViewTableRow {
 public:
  FixedTableRow(Tsid table, std::vector<DataViewCellPtr> cells) : table_(table), cells_(std::move(cells)) {}
  std::shared_ptr<DataView> dataView() const override { return nullptr; }
  bool transient() const override { return false; }
  bool autoSave() const override { return false; }
  std::vector<DataViewCellPtr> cells() override { return cells_; }
  std::string rowId() const override { return "row"; }
  DynamicDataViewRowId internalRowId() const override { return {}; }
  Future<void> save() override { return Future<void>::value(); }
  Future<void> remove() override { return Future<void>::value(); }
  Tsid tableId() const override { return table_; }
  Future<void> updateValue(Tsid, DynamicValue) override { return Future<void>::value(); }

 private:
  Tsid table_;
  std::vector<DataViewCellPtr> cells_;
};

// A view whose rows are cells as a user-defined database view hands them out.
class ScopeView : public MemoryView {
 public:
  ScopeView(std::shared_ptr<DataSource> source, Tsid table, std::string tableName, std::vector<DataSourceColumnPtr> columns)
      : MemoryView(std::move(source), table, columns), tableName(std::move(tableName)), table_(table) {}

  std::string tableName;
  std::vector<std::vector<std::pair<Tsid, CellValue>>> cellRows;
  bool invalidFilter = false;
  std::vector<bool> enrichAsked;

  Future<std::vector<DataSourceTablePtr>> tablesSchema() override {
    return Future<std::vector<DataSourceTablePtr>>::value(
        {std::make_shared<PlainDataSourceTable>(table_, tableName, allColumns)});
  }
  Future<DataViewTableRowPtr> getTableDataRowByIndex(Tsid table, std::int64_t index, bool enrich) override {
    enrichAsked.push_back(enrich);
    if (invalidFilter) return Future<DataViewTableRowPtr>::failWith(InvalidDynamicFilterErrorException());
    if (table != table_ || index < 0 || index >= static_cast<std::int64_t>(cellRows.size()))
      return Future<DataViewTableRowPtr>::value(nullptr);
    std::vector<DataViewCellPtr> cells;
    for (const auto& [column, value] : cellRows[static_cast<std::size_t>(index)])
      cells.push_back(std::make_shared<FixedCell>(column, value));
    return Future<DataViewTableRowPtr>::value(std::make_shared<FixedTableRow>(table, std::move(cells)));
  }
  Future<std::vector<CellValue>> fetchColumnValues(Tsid column, FilterExpressionPtr) override {
    if (invalidFilter) return Future<std::vector<CellValue>>::failWith(InvalidDynamicFilterErrorException());
    std::vector<CellValue> out;
    for (const auto& row : cellRows)
      for (const auto& [c, v] : row)
        if (c == column) out.push_back(v);
    return Future<std::vector<CellValue>>::value(out);
  }

 private:
  Tsid table_;
};

class ResolverSource : public SchemaSource {
 public:
  ResolverSource() : SchemaSource(kDynamicTablesDataSourceName, "dynamic_database") {}
  std::map<Tsid, std::shared_ptr<ScopeView>> views;
  int fetches = 0;
  int watchingFetches = 0;
  Future<DataViewPtr> getDataViewByCoordinateId(Tsid c, bool watching) override {
    ++fetches;
    if (watching) ++watchingFetches;
    auto it = views.find(c);
    return Future<DataViewPtr>::value(it == views.end() ? nullptr : it->second);
  }
};

class ResolverRegistry : public DataSourceService {
 public:
  DataSourcePtr source;
  DataSourcePtr getDataSource(const std::string& name) override {
    if (source->dataSourceName() == name) return source;
    throw DataSourceStateError("No data source named " + name);
  }
  std::vector<std::pair<std::string, std::vector<DataSourcePtr>>> getAllDataSources() override { return {}; }
  std::vector<DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {}; }
};

DataSourceColumnPtr columnOf(Tsid id, Tsid table, std::string name, ColumnType type, bool system = false,
                             std::optional<std::int64_t> multiple = std::nullopt) {
  return std::make_shared<DataSourceColumn>(id, table, DataSourceColumnType{type, {}, std::nullopt}, std::move(name),
                                            true, multiple, system);
}

class PathResolverTest : public LoopFixture {
 protected:
  PathResolverTest() {
    VirtualColumnData score{kScore, kSquadView, kPlayers, "Score", ColumnType::dynamic, kFormulaVirtualColumnResolverName,
                            Tsid(77)};
    squad = std::make_shared<ScopeView>(
        source, kPlayers, "Players",
        std::vector<DataSourceColumnPtr>{columnOf(kRowId, kPlayers, "id", ColumnType::tsid, true),
                                         columnOf(kName, kPlayers, "Name", ColumnType::text),
                                         columnOf(kPositions, kPlayers, "Positions", ColumnType::multiSelect, false, 5),
                                         VirtualDataSourceColumn::fromVirtualColumnData(score, kFormula)});
    squad->id = kSquadView;
    squad->name = "Squad list";
    auto shared = [](VirtualColumnResult r) { return std::make_shared<const VirtualColumnResult>(std::move(r)); };
    squad->cellRows = {
        {{kRowId, DynamicValue(Tsid(1))},
         {kName, DynamicValue(std::string("Ana"))},
         {kPositions, std::vector<MultipleOptionEntry>{{Tsid(7), "Left"}, {Tsid(8), "Right"}}},
         {kScore, shared({VirtualColumnValue{ColumnType::number, DynamicValue(std::int64_t(7))}})}},
        {{kRowId, DynamicValue(Tsid(2))},
         {kName, DynamicValue(std::string("Bea"))},
         {kPositions, std::vector<MultipleOptionEntry>{}},
         {kScore, shared({VirtualColumnError{"division by zero"}})}},
    };
    fixtures = std::make_shared<ScopeView>(
        source, kGames, "Games", std::vector<DataSourceColumnPtr>{columnOf(kOpponent, kGames, "Opponent", ColumnType::text)});
    fixtures->id = kFixturesView;
    fixtures->name = "Fixtures";
    source->views = {{kSquadCoordinate, squad}, {kFixturesCoordinate, fixtures}};
    registry->source = source;
  }
  ~PathResolverTest() override {
    if (resolver) resolver->close();
    loop.runUntilIdle();
  }

  std::shared_ptr<DataViewDataReferencePathResolver> make(std::optional<Tsid> owner = std::nullopt) {
    DataViewResolverServices services;
    services.registry = registry;
    services.referencesOf = [this](Tsid) { return Future<std::vector<ArtifactReferenceLink>>::value(references); };
    resolver = DataViewDataReferencePathResolver::create(
        DataViewResolverScope{owner, {kSquadCoordinate, kFixturesCoordinate}, kDynamicTablesDataSourceName}, services);
    return resolver;
  }
  FormulaContexts inside(Tsid coordinate) {
    return {std::make_shared<const DataViewFormulaContext>(coordinate, "Data view")};
  }
  // The message of the PathArgumentError the future fails with, and the argument it names.
  template <class T>
  std::pair<std::string, std::string> failure(Future<T> f) {
    loop.runUntil([&] { return f.isCompleted(); });
    try {
      f.result();
    } catch (const PathArgumentError& e) {
      return {e.what(), e.name()};
    } catch (const std::exception& e) {
      return {std::string("other: ") + e.what(), ""};
    }
    return {"no failure", ""};
  }
  static std::vector<std::string> texts(const std::vector<FormulaAutocompleteOptionPtr>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o->text());
    return out;
  }

  std::shared_ptr<ResolverSource> source = std::make_shared<ResolverSource>();
  std::shared_ptr<ResolverRegistry> registry = std::make_shared<ResolverRegistry>();
  std::shared_ptr<ScopeView> squad;
  std::shared_ptr<ScopeView> fixtures;
  std::vector<ArtifactReferenceLink> references;
  std::shared_ptr<DataViewDataReferencePathResolver> resolver;
};

TEST_F(PathResolverTest, IdPathsAndNamedPathsTranslateBothWays) {
  auto r = make();
  const Path cell{ac(kSquadCoordinate), id(kPlayers), id(kName), ix(0)};
  EXPECT_EQ(text(await(r->resolveFromTsidPath(cell, {}, false, {}))),
            text({nm("Squad list"), nm("Players"), nm("Name"), nm("[1]")}));
  auto inOwnView = await(r->resolveFromTsidPath(cell, inside(kSquadCoordinate), false, {}));
  EXPECT_EQ(text(inOwnView), text({nm("Players"), nm("Name"), nm("[1]")}));
  auto* shownIndex = dynamic_cast<const NamedPathComponent*>(inOwnView.back().get());
  ASSERT_TRUE(shownIndex && shownIndex->origin());
  EXPECT_EQ(shownIndex->origin()->toString(), "IndexPathComponent(0)") << "a shown index carries its index";
  EXPECT_EQ(text(await(r->resolveFromTsidPath(cell, inside(kFixturesCoordinate), false, {}))),
            text({nm("Squad list"), nm("Players"), nm("Name"), nm("[1]")}))
      << "inside another view the path still names its own";

  struct Case {
    const char* name;
    Path named;
    FormulaContexts contexts;
    Path expected;
  };
  const std::vector<Case> cases = {
      {"outside, with the prefix", {nm("DataView"), nm("Squad list"), nm("Players"), nm("Name"), ix(1)}, {},
       {ac(kSquadCoordinate), id(kPlayers), id(kName), ix(0)}},
      {"inside, Portuguese prefix", {nm("Vista de dados"), nm("Players"), nm("Name"), ix(2)}, inside(kSquadCoordinate),
       {ac(kSquadCoordinate), id(kPlayers), id(kName), ix(1)}},
      {"inside, view name repeated", {nm("Squad list"), nm("Players"), ix(1)}, inside(kSquadCoordinate),
       {ac(kSquadCoordinate), id(kPlayers), ix(0)}},
      {"a shown index back to its index", {nm("Fixtures"), nm("Games"), nm("Opponent"), NamedPathComponent::displayNameOf(
                                              std::make_shared<const IndexPathComponent>(3))},
       {}, {ac(kFixturesCoordinate), id(kGames), id(kOpponent), ix(3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(await(r->resolveToTsidPath(c.named, c.contexts, false, {}))), text(c.expected));
  }

  PathOverrides titles;
  titles.add(id(kName), std::make_shared<const NamedPathComponent>("Player name"));
  EXPECT_EQ(text(await(r->resolveFromTsidPath(cell, inside(kSquadCoordinate), false, titles))),
            text({nm("Players"), nm("Player name"), nm("[1]")}));
  EXPECT_EQ(text(await(r->resolveToTsidPath({nm("Players"), nm("Player name"), ix(1)}, inside(kSquadCoordinate), false,
                                            titles))),
            text(cell));
  EXPECT_THROW(titles.add(id(kPositions), std::make_shared<const NamedPathComponent>("Player name")), PathArgumentError)
      << "overrides are one to one";
}

TEST_F(PathResolverTest, BadPathsFailWithTheirTexts) {
  auto r = make();
  await(r->scopeViews());
  struct Case {
    const char* name;
    std::function<Future<Path>()> run;
    std::string message;
    std::string argument;
  };
  const std::vector<Case> cases = {
      {"unknown coordinate", [&] { return r->resolveFromTsidPath({ac(Tsid(902)), id(kPlayers)}, {}, false, {}); },
       "DataView not found for artifact coordinate ID", "path"},
      {"unknown table", [&] { return r->resolveFromTsidPath({ac(kSquadCoordinate), id(kGames)}, {}, false, {}); },
       "Table not found", "path"},
      {"unknown column", [&] { return r->resolveFromTsidPath({ac(kSquadCoordinate), id(kPlayers), id(kOpponent)}, {}, false, {}); },
       "Column not found", "path"},
      {"to ids: empty without context", [&] { return r->resolveToTsidPath({}, {}, false, {}); },
       "DataView not found in context and path is empty", "path"},
      {"to ids: no such view", [&] { return r->resolveToTsidPath({nm("Nope"), nm("Players")}, {}, false, {}); },
       "DataView artifact coordinate ID not found in path", "path"},
      {"to ids: starts with an index", [&] { return r->resolveToTsidPath({ix(1)}, {}, false, {}); },
       "DataView not found in context and path does not start with artifact coordinate", "path"},
      {"to ids: no such table", [&] { return r->resolveToTsidPath({nm("Squad list"), nm("Games")}, {}, false, {}); },
       "Table not found", "path"},
      {"to ids: no such column", [&] { return r->resolveToTsidPath({nm("Players"), nm("Opponent")}, inside(kSquadCoordinate), false, {}); },
       "Column not found", "path"},
      {"replace: empty", [&] { return r->replaceTsidPathComponents({}, {}); }, "Path is empty", "path"},
      {"replace: incomplete", [&] { return r->replaceTsidPathComponents({ac(kSquadCoordinate), id(kPlayers)}, {}); },
       "Path is not complete", "path"},
      {"replace: the view as a plain id", [&] { return r->replaceTsidPathComponents({id(kSquadCoordinate), id(kPlayers), id(kName)}, {}); },
       "DataView not found in the path", "path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.run()), std::make_pair(c.message, c.argument));
  }
  // Parsing rules, seen through the operation that answers with the text instead of failing.
  struct Parse {
    const char* name;
    Path path;
    std::optional<std::string> answer;
  };
  const std::vector<Parse> parses = {
      {"valid cell", {ac(kSquadCoordinate), id(kPlayers), id(kName), ix(0)}, std::nullopt},
      {"valid row", {nm("DataView"), ac(kSquadCoordinate), id(kPlayers), ix(4)}, std::nullopt},
      {"four ids", {ac(kSquadCoordinate), id(kPlayers), id(kName), id(kName)}, "Invalid path"},
      {"three indexes", {ac(kSquadCoordinate), id(kPlayers), ix(0), ix(0), ix(0)}, "Invalid path"},
      {"negative index", {ac(kSquadCoordinate), id(kPlayers), ix(-1)}, "The row index must be greater than or equal to 0"},
      {"a name", {ac(kSquadCoordinate), nm("Players"), id(kName)}, "NamedPathComponent is not supported in TSID path"},
      {"incomplete", {ac(kSquadCoordinate), id(kPlayers)}, "Path is not complete"},
      {"system column", {ac(kSquadCoordinate), id(kPlayers), id(kRowId)}, "Column not found"},
      {"column of another table", {ac(kSquadCoordinate), id(kPlayers), id(kOpponent)}, "Column not found"},
      {"table of another view", {ac(kSquadCoordinate), id(kGames), ix(0)}, "Table not found"},
      {"view not in the source", {ac(Tsid(902)), id(kPlayers), ix(0)}, "DataView not found for artifact coordinate ID"},
  };
  for (const auto& p : parses) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(await(r->validatePath(p.path)), p.answer);
  }
  EXPECT_EQ(await(r->validatePath({ac(Tsid(902)), id(kPlayers), ix(0)}, true)),
            std::optional<std::string>("DataView not found in the scope"));
  auto named = r->getValueForPath({ac(kSquadCoordinate), nm("Players"), id(kName)});
  EXPECT_EQ(failure(named), std::make_pair(std::string("NamedPathComponent is not supported in TSID path"),
                                           std::string("component")));
  EXPECT_FALSE(await(r->supportsAggregate({ac(kSquadCoordinate), id(kPlayers), id(kName)})));
  auto aggregate = r->resolveAggregate({ac(kSquadCoordinate), id(kPlayers), id(kName)});
  loop.runUntil([&] { return aggregate.isCompleted(); });
  EXPECT_THROW(aggregate.result(), UnimplementedError);
}

TEST_F(PathResolverTest, ValuesOfCellsRowsAndColumns) {
  auto r = make();
  auto value = [&](Path p) { return await(r->getValueForPath(std::move(p))); };
  const auto row0 = Path{ac(kSquadCoordinate), id(kPlayers)};
  auto at = [&](std::vector<PathComponentPtr> rest) {
    Path p = row0;
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
  };
  EXPECT_EQ(value(at({id(kName), ix(1)})), DynamicValue(std::string("Bea")));
  EXPECT_EQ(value(at({ix(0), id(kName)})), DynamicValue(std::string("Ana"))) << "the index may stand before the column";
  EXPECT_EQ(value(at({id(kPositions), ix(0), ix(1)})), DynamicValue(std::string("Right")));
  EXPECT_EQ(value(at({id(kPositions), ix(0)})),
            DynamicValue(DynamicList{DynamicValue(std::string("Left")), DynamicValue(std::string("Right"))}));
  EXPECT_EQ(value(at({id(kName), ix(0), ix(0)})), std::nullopt) << "a value index on a single value";
  EXPECT_EQ(value(at({id(kScore), ix(0)})), DynamicValue(std::int64_t(7)));
  EXPECT_EQ(value(at({id(kScore), ix(1)})), std::nullopt) << "a formula error reads as nothing";
  EXPECT_EQ(value(at({id(kName), ix(9)})), std::nullopt) << "no such row";
  EXPECT_EQ(value(at({id(kName)})), DynamicValue(DynamicList{DynamicValue(std::string("Ana")), DynamicValue(std::string("Bea"))}));
  EXPECT_EQ(value(at({ix(1)})), DynamicValue(DynamicList{DynamicValue(Tsid(2)), DynamicValue(std::string("Bea")),
                                                         DynamicValue(DynamicList{}), DynamicValue()}));
  EXPECT_EQ(value({ac(kSquadCoordinate)}), std::nullopt) << "an incomplete path";
  auto past = r->getValueForPath(at({id(kPositions), ix(0), ix(2)}));
  loop.runUntil([&] { return past.isCompleted(); });
  EXPECT_THROW(past.result(), std::out_of_range);

  squad->invalidFilter = true;
  EXPECT_EQ(value(at({id(kName)})), DynamicValue(DynamicList{})) << "an unresolvable filter gives no values";
  EXPECT_EQ(value(at({id(kName), ix(0)})), std::nullopt);
}

TEST_F(PathResolverTest, ViewsReferringToTheOwnerAreReadWithoutFormulaColumns) {
  struct Case {
    const char* name;
    std::optional<Tsid> owner;
    std::vector<ArtifactReferenceLink> references;
    bool enrich;
  };
  const std::vector<Case> cases = {
      {"no owner", std::nullopt, {{kSquadCoordinate, kOwner}}, true},
      {"the view refers to the owner", kOwner, {{kSquadCoordinate, kOwner}}, false},
      {"the owner refers to the view", kOwner, {{kOwner, kSquadCoordinate}}, true},
      {"another view refers to the owner", kOwner, {{kFixturesCoordinate, kOwner}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    references = c.references;
    squad->enrichAsked.clear();
    auto r = make(c.owner);
    await(r->getValueForPath({ac(kSquadCoordinate), id(kPlayers), id(kName), ix(0)}));
    await(r->getValueForPath({ac(kSquadCoordinate), id(kPlayers), ix(1)}));
    EXPECT_EQ(squad->enrichAsked, (std::vector<bool>{c.enrich, c.enrich}));
    r->close();
  }
}

TEST_F(PathResolverTest, IdsAreReplacedAndFormulaColumnsNameTheirFormula) {
  auto r = make();
  const Path cell{ac(kSquadCoordinate), id(kPlayers), id(kName), ix(0)};
  EXPECT_EQ(text(await(r->replaceTsidPathComponents(cell, {{kSquadCoordinate, Tsid(990)}, {kName, Tsid(22)}, {kPlayers, Tsid(55)}}))),
            text({ac(Tsid(990)), id(kPlayers), id(Tsid(22)), ix(0)}))
      << "the view and the column are replaced, the table stays";
  auto same = await(r->replaceTsidPathComponents(cell, {}));
  EXPECT_EQ(text(same), text(cell));
  EXPECT_EQ(await(r->getFormulaArtifactCoordinateIdForPath({ac(kSquadCoordinate), id(kPlayers), id(kScore)})),
            std::optional<Tsid>(kFormula));
  EXPECT_EQ(await(r->getFormulaArtifactCoordinateIdForPath(cell)), std::nullopt);
  EXPECT_EQ(await(r->getFormulaArtifactCoordinateIdForPath({ac(kSquadCoordinate), id(kPlayers), ix(0)})), std::nullopt);
}

TEST_F(PathResolverTest, OneFetchPerViewAndOneWatchPerViewServeEveryPath) {
  auto r = make();
  auto a = r->pathView({ac(kSquadCoordinate)});
  auto b = r->pathView({ac(kSquadCoordinate), id(kPlayers)});
  EXPECT_EQ(await(a), await(b));
  EXPECT_EQ(source->fetches, 1);

  std::vector<std::string> first, second;
  auto describe = [](const ResolverEventPtr& e) {
    return dynamic_cast<const core::UpdatedValueEvent*>(e.get()) ? "value" : "named path";
  };
  auto s1 = r->watchPathComponent({ac(kSquadCoordinate), id(kPlayers), id(kName), ix(0)})
                .listen([&](ResolverEventPtr e) { first.push_back(describe(e)); });
  auto s2 = r->watchPathComponent({ac(kSquadCoordinate), id(kPlayers), ix(1)})
                .listen([&](ResolverEventPtr e) { second.push_back(describe(e)); });
  loop.runUntilIdle();
  EXPECT_EQ(r->runningWatches(), 1u);
  EXPECT_EQ(source->watchingFetches, 1) << "the watch has a watching view of its own";

  squad->announce(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::update, std::string("r")));
  squad->announce(std::make_shared<TableNameUpdatedDataViewEvent>(kPlayers, "Squad"));
  squad->announce(std::make_shared<DataViewUpdatedDataViewEvent>(std::set<DataViewField>{OtherField(DataViewFieldKind::filter)}));
  squad->announce(std::make_shared<DataViewUpdatedDataViewEvent>(std::set<DataViewField>{NameField(), ColumnsField()}));
  squad->announce(std::make_shared<DataViewUpdatedDataViewEvent>(std::set<DataViewField>{OtherField(DataViewFieldKind::other)}));
  squad->announce(std::make_shared<InvalidDataViewStateEvent>());
  loop.runUntilIdle();
  const std::vector<std::string> expected{"value", "named path", "value", "named path", "value"};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);

  std::string error;
  auto s3 = r->watchPathComponent({ac(kSquadCoordinate), id(kPlayers)})
                .listen([](ResolverEventPtr) {}, [&](std::exception_ptr e) {
                  try {
                    std::rethrow_exception(e);
                  } catch (const PathArgumentError& p) {
                    error = p.name() + ": " + p.what();
                  }
                });
  loop.runUntilIdle();
  EXPECT_EQ(error, "pathComponent: Path is not complete");

  const int closesBefore = squad->closes;
  r->close();
  loop.runUntilIdle();
  EXPECT_EQ(squad->closes - closesBefore, 2) << "the cached view and the watching one";
  EXPECT_EQ(r->runningWatches(), 0u);
  squad->announce(std::make_shared<RowsUpdatedDataViewEvent>(DataViewOperationType::update, std::string("r")));
  loop.runUntilIdle();
  EXPECT_EQ(first.size(), expected.size()) << "nothing after close";
  for (auto* s : {&s1, &s2, &s3}) s->cancel().ignore();
}

TEST_F(PathResolverTest, SuggestionsFollowTheTypedPath) {
  auto r = make();
  struct Case {
    const char* name;
    Path typed;
    FormulaContexts contexts;
    bool useContext;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> squadColumns{"1", "Name", "Positions", "Score"};
  const std::vector<Case> cases = {
      {"nothing typed", {}, {}, true, {"Squad list", "Fixtures"}},
      {"the prefix in any case", {nm(" dataview ")}, {}, true, {"Squad list", "Fixtures"}},
      {"the Portuguese prefix without accents", {nm("VISTA DE DADOS")}, {}, true, {"Squad list", "Fixtures"}},
      {"part of a view name", {nm("squ")}, {}, true, {"Squad list"}},
      {"a view", {nm("Squad list")}, {}, true, {"Players"}},
      {"part of a table name", {nm("Squad list"), nm("pla")}, {}, true, {"Players"}},
      {"no such table", {nm("Squad list"), nm("x")}, {}, true, {}},
      {"a table", {nm("Squad list"), nm("Players")}, {}, true, squadColumns},
      {"a table and a row", {nm("Squad list"), nm("Players"), ix(1)}, {}, true, {"Name", "Positions", "Score"}},
      {"part of a column name", {nm("Squad list"), nm("Players"), nm("po")}, {}, true, {"Positions"}},
      {"a multi-valued cell", {nm("Squad list"), nm("Players"), nm("Positions"), ix(1)}, {}, true, {"1"}},
      {"a multi-valued cell with its value", {nm("Squad list"), nm("Players"), nm("Positions"), ix(1), ix(1)}, {}, true, {}},
      {"a single-valued cell", {nm("Squad list"), nm("Players"), nm("Name"), ix(1)}, {}, true, {}},
      {"inside a view the first name is a table", {nm("Players")}, inside(kSquadCoordinate), true, squadColumns},
      {"the context left out", {nm("Players")}, inside(kSquadCoordinate), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(await(r->supportedSubPathsForPath(c.typed, c.contexts, {}, c.useContext))), c.expected);
  }
  auto options = await(r->supportedSubPathsForPath({nm("Squad list"), nm("Players")}, {}, {}));
  ASSERT_EQ(options.size(), 4u);
  EXPECT_TRUE(options[0]->isIndexOption());
  EXPECT_EQ(options[0]->pathComponent()->toString(), "IndexPathComponent(1)");
  const core::Locale english("en", "GB"), portuguese("pt", "PT"), german("de");
  EXPECT_EQ(options[0]->getAutoCompleteCategory(portuguese), "Índices");
  EXPECT_EQ(options[1]->getAutoCompleteCategory(english), "Columns");
  EXPECT_EQ(options[1]->getAutoCompleteCategory(german), "Columns") << "English for any other language";
  EXPECT_EQ(options[1]->pathComponent()->toString(), "NamedPathComponent(Name)");
  auto initial = await(r->supportedInitialPaths());
  ASSERT_EQ(texts(initial), (std::vector<std::string>{"Squad list", "Fixtures"}));
  EXPECT_EQ(initial[0]->getAutoCompleteCategory(portuguese), "Fontes de dados");
  EXPECT_EQ(r->referenceName(portuguese), "Vista de dados");
  EXPECT_EQ(r->getLocalizedFormOfPrefix(german)->name(), "DataView");

  PathOverrides titles;
  titles.add(id(kName), std::make_shared<const NamedPathComponent>("Player name"));
  auto overridden = await(r->supportedSubPathsForPath({nm("Squad list"), nm("Players")}, {}, titles));
  EXPECT_EQ(texts(overridden), (std::vector<std::string>{"1", "Player name", "Positions", "Score"}));
  EXPECT_EQ(overridden[1]->pathComponent()->toString(), "NamedPathComponent(Player name)");

  struct Bad {
    const char* name;
    Path typed;
    std::pair<std::string, std::string> failure;
  };
  const std::vector<Bad> bad = {
      {"four names", {nm("a"), nm("b"), nm("c"), nm("d")}, {"Invalid path", "path"}},
      {"an id", {nm("Squad list"), id(kPlayers)}, {"TsidPathComponent is not supported in this path", "component"}},
      {"a negative index", {nm("Squad list"), ix(-2)}, {"The row index must be greater than or equal to 0", "path"}},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(failure(r->supportedSubPathsForPath(b.typed, {}, {})), b.failure);
  }
}

TEST_F(PathResolverTest, ARenamedTableIsSuggestedAfterItsViewAnnouncesIt) {
  auto r = make();
  EXPECT_EQ(texts(await(r->supportedSubPathsForPath({nm("Squad list")}, {}, {}))), std::vector<std::string>{"Players"});
  auto watching = r->watchPathComponent({ac(kSquadCoordinate), id(kPlayers), ix(0)}).listen([](ResolverEventPtr) {});
  loop.runUntilIdle();
  squad->tableName = "First team";
  EXPECT_EQ(texts(await(r->supportedSubPathsForPath({nm("Squad list")}, {}, {}))), std::vector<std::string>{"Players"})
      << "computed once until a change is announced";
  squad->name = "Renamed list";
  squad->announce(std::make_shared<TableNameUpdatedDataViewEvent>(kPlayers, "First team"));
  loop.runUntilIdle();
  EXPECT_EQ(texts(await(r->supportedSubPathsForPath({nm("Squad list")}, {}, {}))), std::vector<std::string>{"First team"});
  EXPECT_EQ(texts(await(r->supportedInitialPaths()))[0], "Squad list") << "an offered view keeps its first name";
  watching.cancel().ignore();
}

TEST_F(PathResolverTest, TwoViewsOfOneNameAreBothOffered) {
  fixtures->name = "Squad list";
  auto r = make();
  EXPECT_EQ(texts(await(r->supportedInitialPaths())), (std::vector<std::string>{"Squad list", "Squad list"}));
  EXPECT_EQ(texts(await(r->supportedSubPathsForPath({nm("Squad list")}, {}, {}))), std::vector<std::string>{"Players"})
      << "the first view of the name, in scope order";
  EXPECT_EQ(text(await(r->resolveToTsidPath({nm("Squad list"), nm("Players"), nm("Name")}, {}, false, {}))),
            text({ac(kSquadCoordinate), id(kPlayers), id(kName)}));
}

TEST_F(PathResolverTest, AnUnknownDataSourceFailsTheFirstFetch) {
  DataViewResolverServices services;
  services.registry = registry;
  services.referencesOf = [](Tsid) { return Future<std::vector<ArtifactReferenceLink>>::value({}); };
  resolver = DataViewDataReferencePathResolver::create(DataViewResolverScope{std::nullopt, {kSquadCoordinate}, "nowhere"},
                                                       services);
  auto f = resolver->getValueForPath({ac(kSquadCoordinate), id(kPlayers), ix(0)});
  EXPECT_EQ(failure(f), std::make_pair(std::string("other: No data source named nowhere"), std::string()));
}

}  // namespace
}  // namespace veltra::persistence::data_sources::testing
