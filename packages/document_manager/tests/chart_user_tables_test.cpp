// A bar chart over a data view of user-defined tables in a real encrypted file: it loads the players' goals, and a
// row written elsewhere reloads it from the view it watches.

#include <gtest/gtest.h>

#include "cf_scripted_formula_service.h"
#include "data_view_fixture.h"
#include "local_references.h"
#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"
#include "veltra/flows/formulas/flows_localizations.h"
#include "veltra/flows/formulas/formula_resolution.h"

namespace veltra::document_manager {
namespace {

namespace ut_fixture = dynamic_database_manager::test_support;
using dynamic_database_manager::ArtifactCoordinateReferencesQueryService;
using dynamic_database_manager::DynamicDataViewDefinition;
using dynamic_database_manager::DynamicTableDataView;
using dynamic_database_manager::DynamicTableRowOperations;
using dynamic_database_manager::DynamicTablesDataSource;
using persistence::DynamicColumnProperty;
using persistence::DynamicColumnType;
using persistence::DynamicReferencesMappingData;

class ChartOnUserTablesTest : public ut_fixture::DataViewTest {};

TEST_F(ChartOnUserTablesTest, ABarChartLoadsFromTheViewAndFollowsARowWrittenElsewhere) {
  const Tsid benfica = club("Benfica");
  const Tsid ana = player("Ana", benfica, 3);
  player("Rui", benfica, 5);
  auto v = view({playerName, goalsColumn});
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
    source->addDataView(v);  // opened once for the chart, as the source opens a view for its caller
  }
  ASSERT_EQ(source->usageCount(v->id), 1);
  auto columnOf = [&](Tsid id, const char* name) {
    ChartDataViewColumnData c;
    c.columnPath.elements = {{players, persistence::data_sources::PathElementType::table, "Players2"},
                             {id, persistence::data_sources::PathElementType::column, name}};
    c.displayName = name;
    c.color = Color(0xFF1F4FD8);
    return c;
  };
  auto settings = std::make_shared<const BarChartMetadata>(ChartType::bar, "Goals", std::vector{columnOf(playerName, "player")},
                                                           std::vector{columnOf(goalsColumn, "goals")}, BarsAppearance{},
                                                           true, true);
  CellElement::InitArgs args;
  args.id = Tsid(101);
  args.type = CellType::chart;
  args.metadata = JsonObject(settings->toJson());
  DataViewDetails details;
  details.dmDataViewId = Tsid(30);
  args.dataViewDetails = details;
  int fetches = 0;
  ChartBloc::Dependencies deps;
  deps.dataViews = [&](Tsid) {
    ++fetches;
    return Future<persistence::data_sources::DataViewPtr>::value(v);
  };
  std::shared_ptr<ChartBloc> bloc;
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc = ChartBloc::create(CellElement::init(args), std::move(deps));
    bloc->add<LoadChartData>();
  }
  auto values = [&] {
    std::vector<std::pair<std::string, double>> out;
    if (auto data = std::dynamic_pointer_cast<const BarChartData>(bloc->state().model->chartData))
      for (const auto& g : data->groups) out.emplace_back(g.label, g.values.at(0));
    return out;
  };
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().kind == ChartStateKind::loaded; }));
  EXPECT_EQ(values(), (std::vector<std::pair<std::string, double>>{{"Ana", 3}, {"Rui", 5}}));
  EXPECT_TRUE(bloc->watchesDataView());

  // Another window's write, announced once it has committed.
  persistence::DynamicTableValues t;
  t[players] = {{idColumnOf(players), DynamicValue(ana)}, {goalsColumn, DynamicValue(std::int64_t(9))}};
  persistence::JoinMetadata alone{{}, {players}};
  run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t), alone); });
  ASSERT_TRUE(pumpUntil([&] { return !values().empty() && values()[0].second == 9; }));
  EXPECT_EQ(bloc->state().kind, ChartStateKind::loaded);
  EXPECT_EQ(fetches, 1);  // reloaded from the view it watches

  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  settle();
  EXPECT_FALSE(bloc->watchesDataView());
  EXPECT_EQ(bloc->formulaSubscriptions(), 0u);
  EXPECT_EQ(source->usageCount(v->id), std::nullopt) << "close() leaves the view it watched open";
}

// The same with a formula column: its cells hold references from the players' rows to stored formulas, and the data
// source reads them through the references service as the product's does, so that a cell hands over the formula's
// coordinate. The number and the formula column both load, two records of one name stay apart; a formula changed
// elsewhere reloads the chart, and close() lets go of the view (the source keeps none open) and of every formula watch.
TEST_F(ChartOnUserTablesTest, AChartOverANumberAndAFormulaColumnLoadsAndFollowsTheFormula) {
  platform::locator::Locator locator, empty;
  auto references = testing::localReferences(host, locator, Tsid(91));
  auto formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  {
    flows::TextsSource texts = []() -> const flows::FlowsLocalizations& { return flows::flowsLocalizationsEn(); };
    auto resolver = flows::makeDataReferenceResolver(
        Tsid(1), flows::pathResolversFromLocator(&empty),
        [](Tsid) { return Future<std::optional<std::string>>::value(std::nullopt); }, texts);
    platform::async::Loop::Scope scope(host.loop);
    formulas->evaluationOrchestrator =
        flows::FormulaResolutionOrchestrator::create([resolver](Tsid) { return resolver; }, texts);
  }
  DynamicColumnProperty ratingColumn(persistence::ColumnStatus::active, DynamicColumnType::artifactReferenceId,
                                     core::currentDateTime(), Tsid(1), true, false, "rating", false, players, Tsid(1));
  const Tsid rating =
      run([&] { return service->addColumn(ratingColumn, DynamicReferencesMappingData{Tsid(0), "flows", "formula", "ARTIFACT"}); })
          .id;
  const Tsid owner = run([&] { return references->createArtifactCoordinate(Tsid(600), "document_manager", "free_template", "", false); }).id;
  std::int64_t artifact = 700;
  auto formulaFor = [&](Tsid player, std::string text) {
    const auto coordinate = run([&] { return references->createArtifactCoordinate(Tsid(++artifact), "flows", "formula", "", false); });
    formulas->stored[coordinate.id] = std::move(text);
    const auto reference = run([&] { return references->createReference(coordinate.id, owner, std::nullopt, false); });
    execute("UPDATE dynamic_database__dynamic_" + players.toDecimal() + " SET column_" + rating.toDecimal() + " = " +
            reference.id.toDecimal() + " WHERE " + sqlColumn(players, "id") + " = " + player.toDecimal());
    return coordinate.id;
  };
  const Tsid benfica = club("Benfica");
  const Tsid ana = player("Ana", benfica, 3), rui = player("Rui", benfica, 5);
  const Tsid anaFormula = formulaFor(ana, "=2*3");
  formulaFor(rui, "=10-1");
  // Another record of the same name, its formula cell empty: the chart groups by label, so the first Ana's bar
  // stands for both.
  player("Ana", benfica, 1);

  // A data source whose rows' reference cells are read through the references service.
  auto readingServices = services;
  readingServices.rows = std::make_shared<DynamicTableRowOperations>(
      service->repository(), options,
      std::make_shared<ArtifactCoordinateReferencesQueryService>(
          service->repository(), [references](std::vector<Tsid> ids) { return references->getReferences(std::move(ids)); },
          references),
      host.broker);
  auto reading = std::make_shared<DynamicTablesDataSource>(readingServices);
  DynamicDataViewDefinition d;
  d.id = Tsid(31);
  d.columnIds = {playerName, goalsColumn, rating};
  d.transient = true;
  auto v = run([&] { return DynamicTableDataView::build(reading, d, true); });
  {
    platform::async::Loop::Scope scope(host.loop);
    reading->addDataView(v);
  }
  ASSERT_EQ(reading->usageCount(v->id), 1);

  auto columnOf = [&](Tsid id, const char* name) {
    ChartDataViewColumnData c;
    c.columnPath.elements = {{players, persistence::data_sources::PathElementType::table, "Players2"},
                             {id, persistence::data_sources::PathElementType::column, name}};
    c.displayName = name;
    c.color = Color(0xFF1F4FD8);
    return c;
  };
  auto settings = std::make_shared<const BarChartMetadata>(
      ChartType::bar, "Form", std::vector{columnOf(playerName, "player")},
      std::vector{columnOf(goalsColumn, "goals"), columnOf(rating, "rating")}, BarsAppearance{}, true, true);
  CellElement::InitArgs args;
  args.id = Tsid(102);
  args.type = CellType::chart;
  args.metadata = JsonObject(settings->toJson());
  DataViewDetails details;
  details.dmDataViewId = Tsid(31);
  args.dataViewDetails = details;
  ChartBloc::Dependencies deps;
  deps.dataViews = [v](Tsid) { return Future<persistence::data_sources::DataViewPtr>::value(v); };
  deps.services = {references, formulas};
  std::shared_ptr<ChartBloc> bloc;
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc = ChartBloc::create(CellElement::init(args), std::move(deps));
    bloc->add<LoadChartData>();
  }
  using Values = std::vector<std::pair<std::string, std::vector<double>>>;
  auto values = [&] {
    Values out;
    if (auto data = std::dynamic_pointer_cast<const BarChartData>(bloc->state().model->chartData))
      for (const auto& g : data->groups) out.emplace_back(g.label, g.values);
    return out;
  };
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().kind == ChartStateKind::loaded; }));
  EXPECT_EQ(values(), (Values{{"Ana", {3, 6}}, {"Rui", {5, 9}}}));
  EXPECT_EQ(bloc->formulaSubscriptions(), 2u);

  {
    platform::async::Loop::Scope scope(host.loop);
    formulas->changeFormula(anaFormula, "=20+1");
  }
  ASSERT_TRUE(pumpUntil([&] { return !values().empty() && values()[0].second == std::vector<double>{3, 21}; }));
  EXPECT_EQ(values()[1].second, (std::vector<double>{5, 9}));

  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  settle();
  EXPECT_FALSE(bloc->watchesDataView());
  EXPECT_EQ(bloc->formulaSubscriptions(), 0u);
  EXPECT_EQ(formulas->listenedWatches(), 0u);
  EXPECT_EQ(reading->usageCount(v->id), std::nullopt) << "close() leaves the view it watched open";
  {
    platform::async::Loop::Scope scope(host.loop);
    if (reading->usageCount(v->id)) v->close();
    reading->onLoggedOut();
    formulas->evaluationOrchestrator.reset();
  }
}

}  // namespace
}  // namespace veltra::document_manager
