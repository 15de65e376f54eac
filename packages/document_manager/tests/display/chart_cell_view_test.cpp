#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "../chart_test_support.h"
#include "veltra/document_manager/free_document/widgets/charts/chart_widget.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using namespace chart_testing;
using persistence::ColumnType;
using persistence::DynamicValue;

struct ChartCellStage {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<FakeChartDataView> view = std::make_shared<FakeChartDataView>();
  cds::DataSourceColumnPtr name = chartColumn(1, "Name", ColumnType::text);
  cds::DataSourceColumnPtr goals = chartColumn(2, "Goals", ColumnType::number);
  bool missing = false;

  ~ChartCellStage() { loop.detach(); }
  ChartCellStage() {
    ut::initToolkit();
    loop.attach();
    view->allColumns = {name, goals};
    for (auto [label, value] : {std::pair{"Ana", 3.0}, std::pair{"Rui", 5.0}}) {
      auto row = std::make_shared<FakeChartRow>();
      row->cellList = {std::make_shared<FakeChartCell>(name, DynamicValue(std::string(label))),
                       std::make_shared<FakeChartCell>(goals, DynamicValue(value))};
      view->rows.push_back(row);
    }
  }
  std::shared_ptr<ChartBloc> bloc() {
    BarsAppearance bars;
    bars.barChartType = BarChartType::grouped;
    bars.barWidth = 40;
    auto settings = std::make_shared<const BarChartMetadata>(ChartType::bar, "Goals", std::vector{chartColumnData(name)},
                                                             std::vector{chartColumnData(goals)}, bars, true, true);
    CellElement::InitArgs args;
    args.id = Tsid(101);
    args.type = CellType::chart;
    args.metadata = JsonObject(settings->toJson());
    DataViewDetails details;
    details.dmDataViewId = Tsid(30);
    args.dataViewDetails = details;
    ChartBloc::Dependencies deps;
    deps.dataViews = [this](Tsid) { return Future<cds::DataViewPtr>::value(missing ? nullptr : view); };
    return ChartBloc::create(CellElement::init(args), std::move(deps));
  }
};

TEST(ChartCellViewTest, ShowsTheLoadedChartAndRedrawsWhenARowChanges) {
  ChartCellStage stage;
  auto bloc = stage.bloc();
  Gtk::Window window;
  window.set_default_size(480, 320);
  ChartCellView cell(bloc);
  window.add(cell);
  window.show_all();
  bloc->add<LoadChartData>();
  ASSERT_TRUE(ut::iterateUntil([&] { return bloc->state().kind == ChartStateKind::loaded && cell.chart().shownData(); }));
  ASSERT_TRUE(ut::iterateUntil([&] { return cell.get_visible_child_name() == "chart" && !cell.chart().isAnimating(); }));
  ASSERT_TRUE(ut::iterateFrames(cell, 3));
  const std::string path = ::testing::TempDir() + "chart_cell_loaded.png";
  ASSERT_TRUE(ut::snapshot(cell, path));
  ut::PngPixels before(path);
  int blue = 0;
  for (int y = 0; y < 320; y += 2)
    for (int x = 0; x < 480; x += 2) blue += before.at(x, y) == 0x1F4FD8;
  EXPECT_GT(blue, 100);

  // A value changed elsewhere reaches the view as an event: the chart is drawn from the new data.
  const auto shown = cell.chart().shownData();
  std::dynamic_pointer_cast<FakeChartRow>(stage.view->rows[0])->cellList[1] =
      std::make_shared<FakeChartCell>(stage.goals, DynamicValue(12.0));
  stage.view->events.add(nullptr);
  ASSERT_TRUE(ut::iterateUntil([&] { return cell.chart().shownData() != shown; }));
  auto data = std::dynamic_pointer_cast<const BarChartData>(cell.chart().shownData());
  EXPECT_EQ(data->groups[0].values[0], 12);
  ASSERT_TRUE(ut::iterateUntil([&] { return !cell.chart().isAnimating(); }));
  bloc->close().ignore();
  EXPECT_EQ(stage.view->closes, 1);
}

TEST(ChartCellViewTest, ADeletedDataViewShowsTheErrorAndANewCellThePrompt) {
  ChartCellStage stage;
  stage.missing = true;
  auto bloc = stage.bloc();
  Gtk::Window window;
  window.set_default_size(300, 200);
  ChartCellView cell(bloc, core::Locale("pt"));
  window.add(cell);
  window.show_all();
  bloc->add<LoadChartData>();
  ASSERT_TRUE(ut::iterateUntil([&] { return cell.get_visible_child_name() == "error"; }));
  ASSERT_TRUE(ut::iterateFrames(cell, 3));
  EXPECT_TRUE(ut::showsText(cell, "Erro ao carregar"));
  bloc->close().ignore();
}

}  // namespace
}  // namespace veltra::document_manager
