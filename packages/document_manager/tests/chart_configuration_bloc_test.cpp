#include <gtest/gtest.h>

#include "chart_test_support.h"
#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/chart_configuration_bloc.h"
#include "veltra/platform/async/loop.h"

namespace veltra::document_manager {
namespace {

using namespace chart_testing;
using persistence::ColumnType;
namespace cc = chart_configuration;
using K = ChartConfigurationStateKind;

cds::FlatDataViewColumn configFlat(const cds::DataSourceColumnPtr& c) { return {c, chartColumnData(c).columnPath}; }

class ChartConfigurationTest : public ::testing::Test {
 protected:
  ChartConfigurationTest() {
    for (const auto& c : {name, goals, score, when, team}) view->flatColumns.push_back(configFlat(c));
    other->flatColumns = {configFlat(team), configFlat(goals)};
  }
  CellElement cell(Json metadata, bool bound) {
    CellElement::InitArgs args;
    args.id = Tsid(101);
    args.type = CellType::chart;
    args.metadata = JsonObject(std::move(metadata));
    if (bound) {
      DataViewDetails d;
      d.dmDataViewId = Tsid(30);
      args.dataViewDetails = d;
    }
    return CellElement::init(args);
  }
  std::shared_ptr<ChartConfigurationBloc> make(const CellElement& c) {
    platform::async::Loop::Scope scope(loop);
    auto bloc = ChartConfigurationBloc::create(c, [this](Tsid id) -> Future<cds::DataViewPtr> {
      asked.push_back(id);
      if (hold) {
        auto completer = std::make_shared<platform::async::Completer<cds::DataViewPtr>>();
        held.emplace_back(id, completer);
        return completer->future();
      }
      if (id == Tsid(31)) return Future<cds::DataViewPtr>::value(other);
      if (id == Tsid(32)) return Future<cds::DataViewPtr>::value(nullptr);
      return Future<cds::DataViewPtr>::value(view);
    });
    bloc->stream().listen([this](ChartConfigurationState s) { kinds.push_back(s.kind); });
    blocs.push_back(bloc);
    return bloc;
  }
  template <class E, class... A>
  void send(ChartConfigurationBloc& b, A&&... a) {
    platform::async::Loop::Scope scope(loop);
    b.add<E>(std::forward<A>(a)...);
    loop.runUntilIdle();
  }
  void TearDown() override {
    platform::async::Loop::Scope scope(loop);
    for (auto& b : blocs) b->close().ignore();
    loop.runUntilIdle();
  }
  DataViewDetails picked(std::int64_t id) {
    DataViewDetails d;
    d.dmDataViewId = Tsid(id);
    return d;
  }

  platform::async::Loop loop;
  std::vector<std::shared_ptr<ChartConfigurationBloc>> blocs;
  std::shared_ptr<FakeChartDataView> view = std::make_shared<FakeChartDataView>();
  std::shared_ptr<FakeChartDataView> other = std::make_shared<FakeChartDataView>();
  cds::DataSourceColumnPtr name = chartColumn(1, "Name", ColumnType::text);
  cds::DataSourceColumnPtr goals = chartColumn(2, "Goals", ColumnType::number);
  cds::DataSourceColumnPtr score = chartColumn(4, "Score", ColumnType::artifactCoordinateId);
  cds::DataSourceColumnPtr when = chartColumn(5, "When", ColumnType::date);
  cds::DataSourceColumnPtr team = chartColumn(6, "Team", ColumnType::singleSelect);
  std::vector<Tsid> asked;
  std::vector<K> kinds;
  bool hold = false;
  std::vector<std::pair<Tsid, std::shared_ptr<platform::async::Completer<cds::DataViewPtr>>>> held;
};

TEST_F(ChartConfigurationTest, ANewChartWalksThroughTheStepsAndSubmitsOnce) {
  auto bloc = make(cell(Json{{"chart_type", nullptr}}, false));
  send<cc::LoadChartData>(*bloc);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(bloc->state().m().currentStep, ConfigureChartFormStep::chooseDataView);
  EXPECT_FALSE(chartNextRuleHolds(bloc->state().m()));
  send<cc::GoNextStep>(*bloc);
  EXPECT_EQ(bloc->state().m().currentStep, ConfigureChartFormStep::chooseDataView);

  send<cc::UpdateDataViewDetails>(*bloc, picked(30));
  EXPECT_EQ(bloc->state().kind, K::dataViewUpdated);
  EXPECT_EQ(view->closes, 1);  // read for its columns, then closed
  const auto& m = bloc->state().m();
  ASSERT_EQ(m.availableColumns.size(), 5u);
  std::vector<std::string> values, labels;
  for (const auto& c : m.valueCandidateColumns()) values.push_back(c.name());
  for (const auto& c : m.labelCandidateColumns()) labels.push_back(c.name());
  EXPECT_EQ(values, (std::vector<std::string>{"Goals", "Score"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"Name", "Team"}));
  EXPECT_TRUE(chartNextRuleHolds(m));

  send<cc::GoNextStep>(*bloc);
  EXPECT_FALSE(chartNextRuleHolds(bloc->state().m()));  // no chart type yet
  send<cc::UpdateChartType>(*bloc, ChartType::radar);
  EXPECT_EQ(bloc->state().m().cellChartMetadata->kind(), CellChartMetadata::Kind::plain);
  send<cc::GoNextStep>(*bloc);
  EXPECT_EQ(bloc->state().m().currentStep, ConfigureChartFormStep::configureChart);
  EXPECT_FALSE(chartApplyRuleHolds(bloc->state().m()));
  send<cc::SubmitChartConfiguration>(*bloc);
  EXPECT_NE(bloc->state().kind, K::changesSubmitted);

  // The radar panel's record: two value columns are not enough, three are.
  const auto cands = bloc->state().m().availableColumns;
  auto radar = std::make_shared<const RadarChartMetadata>(
      ChartType::radar, std::nullopt, cands[0].toChartDataViewColumnData(),
      std::vector{chartColumnData(goals), chartColumnData(score)}, RadarAppearance{}, true);
  send<cc::UpdateCellChartMetadata>(*bloc, radar);
  EXPECT_FALSE(chartApplyRuleHolds(bloc->state().m()));
  send<cc::UpdateCellChartMetadata>(*bloc, radar->copyWith({}, {}, {}, std::vector{chartColumnData(goals), chartColumnData(score), chartColumnData(goals)}));
  EXPECT_TRUE(chartApplyRuleHolds(bloc->state().m()));
  kinds.clear();
  send<cc::SubmitChartConfiguration>(*bloc);
  send<cc::SubmitChartConfiguration>(*bloc);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::changesSubmitted), 1);
  const Json stored = ChartConfigurationBloc::settingsJson(bloc->state().m());
  EXPECT_EQ(stored.begin().key(), "chart_type");
  // What is stored reads back as the same settings.
  EXPECT_EQ(CellChartMetadata::fromJson(stored)->toJson().dump(), stored.dump());

  // Back leads to the chart type step and then to the data view step, keeping everything.
  send<cc::GoBackStep>(*bloc);
  send<cc::GoBackStep>(*bloc);
  send<cc::GoBackStep>(*bloc);
  EXPECT_EQ(bloc->state().m().currentStep, ConfigureChartFormStep::chooseDataView);
  EXPECT_EQ(bloc->state().m().availableColumns.size(), 5u);
  EXPECT_EQ(bloc->state().m().dataViewDetails->dmDataViewId, Tsid(30));
}

TEST_F(ChartConfigurationTest, TheApplyRuleNeedsARecordOfItsTypesKindWithItsColumns) {
  const auto label = chartColumnData(name);
  const auto value = chartColumnData(goals);
  struct Case {
    const char* what;
    CellChartMetadataPtr record;
    bool applies;
  };
  auto bar = std::make_shared<const BarChartMetadata>(ChartType::bar, std::nullopt, std::vector{label}, std::vector{value},
                                                      BarsAppearance{}, true, true);
  const Case cases[] = {
      {"a plain record with a type", std::make_shared<const CellChartMetadata>(ChartType::bar), false},
      {"a complete bar", bar, true},
      {"a bar without values", bar->copyWith({}, {}, {}, std::vector<ChartDataViewColumnData>{}), false},
      {"a bar without label", bar->copyWith({}, {}, std::vector<ChartDataViewColumnData>{}), false},
      {"a complete bar turned to pie", bar->updateChartType(ChartType::pie), false},
      {"a pie with both columns",
       std::make_shared<const PieChartMetadata>(ChartType::pie, std::nullopt, label, value, PieAppearance{}, true), true},
      {"a pie without a value column",
       std::make_shared<const PieChartMetadata>(ChartType::pie, std::nullopt, label, std::nullopt, PieAppearance{}, true), false},
      {"a radar with three values",
       std::make_shared<const RadarChartMetadata>(ChartType::radar, std::nullopt, label, std::vector{value, value, value},
                                                  RadarAppearance{}, true),
       true},
      {"a radar without a label",
       std::make_shared<const RadarChartMetadata>(ChartType::radar, std::nullopt, std::nullopt,
                                                  std::vector{value, value, value}, RadarAppearance{}, true),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChartConfigurationBlocModel m;
    m.cellChartMetadata = c.record;
    EXPECT_EQ(chartApplyRuleHolds(m), c.applies);
  }
}

TEST_F(ChartConfigurationTest, TheLastDataViewPickedWinsAndEveryViewReadIsClosed) {
  auto bloc = make(cell(Json{{"chart_type", nullptr}}, false));
  hold = true;
  send<cc::UpdateDataViewDetails>(*bloc, picked(30));
  send<cc::UpdateDataViewDetails>(*bloc, picked(31));
  ASSERT_EQ(held.size(), 2u);
  {
    platform::async::Loop::Scope scope(loop);
    held[1].second->complete(other);
    loop.runUntilIdle();
    held[0].second->complete(view);
    loop.runUntilIdle();
  }
  EXPECT_EQ(bloc->state().m().dataViewDetails->dmDataViewId, Tsid(31));
  ASSERT_EQ(bloc->state().m().availableColumns.size(), 2u);
  EXPECT_EQ(bloc->state().m().availableColumns[0].name(), "Team");
  EXPECT_EQ(view->closes, 1);
  EXPECT_EQ(other->closes, 1);

  // A view that cannot be read or is gone leaves the columns as they were; one that was opened is closed.
  hold = false;
  send<cc::UpdateDataViewDetails>(*bloc, picked(30));
  ASSERT_EQ(bloc->state().m().availableColumns.size(), 5u);
  other->failReads = true;
  send<cc::UpdateDataViewDetails>(*bloc, picked(31));
  EXPECT_EQ(bloc->state().m().availableColumns.size(), 5u);
  EXPECT_EQ(other->closes, 2);
  send<cc::UpdateDataViewDetails>(*bloc, picked(32));
  EXPECT_EQ(bloc->state().m().availableColumns.size(), 5u);
  EXPECT_EQ(bloc->state().m().dataViewDetails->dmDataViewId, Tsid(32));
}

TEST_F(ChartConfigurationTest, ABoundChartOpensOnItsSettingsAndValueColumnsTakeTheNextFreeColour) {
  const auto stored = std::make_shared<const BarChartMetadata>(ChartType::bar, "Goals", std::vector{chartColumnData(name)},
                                                               std::vector{chartColumnData(goals, 0xFF00AA00)},
                                                               BarsAppearance{}, true, true);
  auto bloc = make(cell(stored->toJson(), true));
  send<cc::LoadChartData>(*bloc);
  EXPECT_EQ(kinds, (std::vector{K::initial, K::columnsLoading, K::dataLoaded}));
  const auto& m = bloc->state().m();
  EXPECT_EQ(m.currentStep, ConfigureChartFormStep::configureChart);
  EXPECT_TRUE(chartApplyRuleHolds(m));
  const auto candidates = m.valueCandidateColumns();
  auto bar = std::dynamic_pointer_cast<const BarChartMetadata>(m.cellChartMetadata);
  ASSERT_TRUE(bar);
  EXPECT_EQ(storedSingleColumn(m.labelCandidateColumns(), bar->labelsColumns.front())->name(), "Name");
  auto selected = storedValueColumns(candidates, bar->valuesColumns);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].color, Color(0xFF00AA00));

  std::vector<ChartColumnWithColor> chosen;
  chosen = toggleChartColumn(chosen, candidates[0]);
  chosen = toggleChartColumn(chosen, candidates[1]);
  EXPECT_EQ(chosen[0].color, Color(0xFF1F4FD8));
  EXPECT_EQ(chosen[1].color, Color(0xFF0F6CBD));
  chosen = toggleChartColumn(chosen, candidates[0]);
  ASSERT_EQ(chosen.size(), 1u);
  chosen = toggleChartColumn(chosen, candidates[0]);
  EXPECT_EQ(chosen[1].color, Color(0xFF1F4FD8));  // the first free colour again
  chosen = updateChartColumn(chosen, candidates[1].column.path, std::nullopt, std::string());
  EXPECT_EQ(chosen[0].toChartDataViewColumnData().displayName, "");  // a cleared name stays empty
  EXPECT_EQ(chosen[1].effectiveDisplayName(), "Goals");

  std::vector<ChartColumnWithColor> full;
  for (Color c : defaultChartColorPalette()) full.push_back({candidates[0], c, std::nullopt});
  seedChartColors(7);
  const Color a = nextDefaultChartColor(full);
  seedChartColors(7);
  EXPECT_EQ(nextDefaultChartColor(full), a);  // one seeded generator
  EXPECT_EQ(a.alpha(), 0xFF);

  // A value column stored from another data view is not shown.
  EXPECT_TRUE(storedValueColumns({}, bar->valuesColumns).empty());
}

}  // namespace
}  // namespace veltra::document_manager
