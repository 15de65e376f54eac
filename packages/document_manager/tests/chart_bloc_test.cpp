#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"

namespace veltra::document_manager {
namespace {

using namespace chart_testing;

const Tsid kChartDmView(30);

class ChartBlocTest : public ChartFixture {
 protected:
  ChartBlocTest() {
    addRow("Ana", 1, DynamicValue(3.0), formulaCell("=1+2"));
    addRow("Rui", 2, DynamicValue(5.0));
  }
  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      for (auto& b : blocs) b->close().ignore();
      blocs.clear();
    }
    settle();
    ChartFixture::TearDown();
  }

  CellElement cell(std::optional<Json> metadata, bool bound = true) {
    CellElement::InitArgs args;
    args.id = Tsid(101);
    args.type = CellType::chart;
    if (metadata) args.metadata = JsonObject(*metadata);
    if (bound) {
      DataViewDetails details;
      details.dmDataViewId = kChartDmView;
      args.dataViewDetails = details;
    }
    return CellElement::init(args);
  }
  Json barSettings() {
    return std::make_shared<const BarChartMetadata>(ChartType::bar, std::nullopt, std::vector{chartColumnData(name)},
                                                    std::vector{chartColumnData(goals), chartColumnData(score)},
                                                    BarsAppearance{}, true, true)
        ->toJson();
  }
  // Each fetch answers the current view (a new open of it) or, when held, waits until released.
  std::shared_ptr<ChartBloc> make(const CellElement& c) {
    ChartBloc::Dependencies deps;
    deps.dataViews = [this](Tsid id) -> Future<cds::DataViewPtr> {
      asked.push_back(id);
      if (missing) return Future<cds::DataViewPtr>::value(nullptr);
      if (holdFetch) {
        auto completer = std::make_shared<platform::async::Completer<cds::DataViewPtr>>();
        held.push_back(completer);
        return completer->future();
      }
      return Future<cds::DataViewPtr>::value(view);
    };
    deps.services = {references, formulas};
    deps.locale = [this] { return locale; };
    platform::async::Loop::Scope scope(host.loop);
    auto bloc = ChartBloc::create(c, std::move(deps));
    bloc->stream().listen([this](ChartState s) { kinds.push_back(s.kind); });
    blocs.push_back(bloc);
    return bloc;
  }
  void send(const std::function<void()>& act) {
    {
      platform::async::Loop::Scope scope(host.loop);
      act();
    }
    settle();
  }
  double firstValue(const ChartBloc& b) {
    auto data = std::dynamic_pointer_cast<const BarChartData>(b.state().model->chartData);
    return data && !data->groups.empty() ? data->groups[0].values[0] : -1;
  }

  std::vector<std::shared_ptr<ChartBloc>> blocs;
  std::vector<Tsid> asked;
  std::vector<ChartStateKind> kinds;
  std::vector<std::shared_ptr<platform::async::Completer<cds::DataViewPtr>>> held;
  bool missing = false;
  bool holdFetch = false;
  std::optional<core::Locale> locale;
};

TEST_F(ChartBlocTest, CellsThatCannotLoadShowTheirStateAndFetchNothingTheyDoNotNeed) {
  using K = ChartStateKind;
  struct Case {
    const char* what;
    std::optional<Json> metadata;
    bool bound;
    bool missingView;
    std::optional<core::Locale> locale;
    K kind;
    const char* message;
    std::size_t fetches;
  };
  const Case cases[] = {
      {"a new chart cell", Json{{"chart_type", nullptr}}, true, false, {}, K::withoutConfiguration, "", 0},
      {"a cell without metadata", std::nullopt, true, false, {}, K::withoutConfiguration, "", 0},
      {"damaged settings", Json{{"chart_type", "line"}}, true, false, {}, K::error, "Error loading", 0},
      {"a pie with bar keys", Json{{"chart_type", "pie"}, {"labels_columns", Json::array()}}, true, false,
       core::Locale("pt"), K::error, "Erro ao carregar", 0},
      {"an unbound cell", barSettings(), false, false, {}, K::error, "Error loading", 0},
      {"a deleted data view", barSettings(), true, true, {}, K::error, "Error loading", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    missing = c.missingView;
    locale = c.locale;
    auto bloc = make(cell(c.metadata, c.bound));
    EXPECT_EQ(bloc->state().kind, K::initial);
    send([&] { bloc->add<LoadChartData>(); });
    EXPECT_EQ(bloc->state().kind, c.kind);
    EXPECT_EQ(bloc->state().message, c.message);
    EXPECT_EQ(asked.size(), c.fetches);
    EXPECT_FALSE(bloc->watchesDataView());
  }
  EXPECT_EQ(view->closes, 0);  // nothing was opened
}

TEST_F(ChartBlocTest, LoadsWatchesItsViewAndFormulasAndLetsGoOfEverythingOnClose) {
  auto bloc = make(cell(barSettings()));
  send([&] { bloc->add<LoadChartData>(); });
  ASSERT_EQ(bloc->state().kind, ChartStateKind::loaded);
  EXPECT_EQ(firstValue(*bloc), 3);
  EXPECT_EQ(kinds, (std::vector{ChartStateKind::initial, ChartStateKind::loading, ChartStateKind::loaded}));
  EXPECT_TRUE(bloc->watchesDataView());
  EXPECT_EQ(bloc->formulaSubscriptions(), 1u);
  EXPECT_EQ(asked.size(), 1u);

  // A row edit reloads from the same view without fetching it again.
  std::dynamic_pointer_cast<FakeChartRow>(view->rows[0])->cellList[1] = std::make_shared<FakeChartCell>(goals, DynamicValue(9.0));
  send([&] { view->events.add(nullptr); });
  EXPECT_EQ(bloc->state().kind, ChartStateKind::loaded);
  EXPECT_EQ(firstValue(*bloc), 9);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(view->reads, 2);

  // A formula edit reloads from the start: a new fetch, closed again since the first view is the watched one.
  const Tsid coordinate = formulas->formulaWatches.at(0).first;
  send([&] { formulas->changeFormula(coordinate, "=40+2"); });
  ASSERT_EQ(bloc->state().kind, ChartStateKind::loaded);
  EXPECT_EQ(std::dynamic_pointer_cast<const BarChartData>(bloc->state().model->chartData)->groups[0].values[1], 42);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(view->closes, 1);
  EXPECT_EQ(formulas->listenedWatches(), 1u);  // the earlier watch was replaced

  // A failed reload keeps the data shown before and the formula watches.
  view->failReads = true;
  send([&] { view->events.add(nullptr); });
  EXPECT_EQ(bloc->state().kind, ChartStateKind::error);
  EXPECT_EQ(firstValue(*bloc), 9);
  EXPECT_EQ(formulas->listenedWatches(), 1u);
  view->failReads = false;

  // After close nothing is watched, the watched view is closed, later changes send nothing.
  const int reads = view->reads;
  send([&] { bloc->close().ignore(); });
  EXPECT_EQ(view->closes, 2);
  EXPECT_EQ(formulas->listenedWatches(), 0u);
  EXPECT_FALSE(bloc->watchesDataView());
  send([&] {
    view->events.add(nullptr);
    formulas->changeFormula(coordinate, "=1");
  });
  EXPECT_EQ(view->reads, reads);
}

TEST_F(ChartBlocTest, TheNewestOfOverlappingLoadsIsShownAndLateLoadsLeaveNothingOpen) {
  auto bloc = make(cell(barSettings()));
  holdFetch = true;
  send([&] {
    bloc->add<LoadChartData>();
    bloc->add<LoadChartData>();
  });
  ASSERT_EQ(held.size(), 2u);
  // The newer load ends first with 3; the older one then ends with other rows and is dropped.
  auto older = std::make_shared<FakeChartDataView>(*view);
  older->rows = {};
  older->events = StreamController<cds::DataViewEventPtr>::broadcast();
  send([&] { held[1]->complete(view); });
  send([&] { held[0]->complete(older); });
  EXPECT_EQ(bloc->state().kind, ChartStateKind::loaded);
  EXPECT_EQ(firstValue(*bloc), 3);
  EXPECT_EQ(older->closes, 1);
  EXPECT_EQ(view->closes, 0);  // the watched one

  // A load still fetching when the cell goes subscribes nothing and closes what it fetched.
  auto late = make(cell(barSettings()));
  held.clear();
  send([&] { late->add<LoadChartData>(); });
  ASSERT_EQ(held.size(), 1u);
  auto lateView = std::make_shared<FakeChartDataView>(*view);
  lateView->closes = 0;
  lateView->events = StreamController<cds::DataViewEventPtr>::broadcast();
  const std::size_t watches = formulas->listenedWatches();
  send([&] { late->close().ignore(); });
  send([&] { held[0]->complete(lateView); });
  EXPECT_FALSE(late->watchesDataView());
  EXPECT_EQ(late->formulaSubscriptions(), 0u);
  EXPECT_EQ(formulas->listenedWatches(), watches);
  EXPECT_EQ(lateView->closes, 1);
}

TEST_F(ChartBlocTest, AFormulaListedTwiceIsWatchedTwiceAndItsFirstValueLoadsNothing) {
  const auto shared = formulaCell("=2");
  std::dynamic_pointer_cast<FakeChartRow>(view->rows[0])->cellList[3] = std::make_shared<FakeChartCell>(score, shared);
  std::dynamic_pointer_cast<FakeChartRow>(view->rows[1])->cellList[3] = std::make_shared<FakeChartCell>(score, shared);
  auto bloc = make(cell(barSettings()));
  send([&] { bloc->add<LoadChartData>(); });
  EXPECT_EQ(bloc->formulaSubscriptions(), 2u);
  EXPECT_EQ(view->reads, 1);  // the current formulas given on watching reloaded nothing
  const Tsid coordinate = formulas->formulaWatches.at(0).first;
  send([&] { formulas->changeFormula(coordinate, "=3"); });
  EXPECT_EQ(view->reads, 3);  // one load per watch
  EXPECT_EQ(bloc->state().kind, ChartStateKind::loaded);
}

// A formula edited after the load read it and before its watch began: the watch's first value is that edit, and
// the chart loads again instead of keeping the value of the text it read.
TEST_F(ChartBlocTest, AFormulaEditedWhileTheChartLoadsIsLoadedAgainWhenItsWatchBegins) {
  auto bloc = make(cell(barSettings()));
  bool edited = false;
  formulas->afterLoad = [&](Tsid id) {
    if (edited) return;
    edited = true;
    formulas->stored[id] = "=40+2";  // written elsewhere, its notice not out yet
  };
  send([&] { bloc->add<LoadChartData>(); });
  ASSERT_TRUE(edited);
  ASSERT_EQ(bloc->state().kind, ChartStateKind::loaded);
  EXPECT_EQ(std::dynamic_pointer_cast<const BarChartData>(bloc->state().model->chartData)->groups[0].values[1], 42);
  EXPECT_EQ(bloc->formulaSubscriptions(), 1u);
  // The reload's watch begins on the text it read: its first value loads nothing more.
  EXPECT_EQ(formulas->loads, 2);
  formulas->afterLoad = nullptr;
}

}  // namespace
}  // namespace veltra::document_manager
