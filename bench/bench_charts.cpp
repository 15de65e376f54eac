// Charts: a bar chart loaded from a data view of 10,000 players (the view opened, every row read, a label and a
// number taken from each) beside the same view opened and its rows read alone; and a 500-group bar chart, a
// 200-section pie and a 12-axis radar of 10 data sets painted at 800 x 600 through the charts layer beside a bare
// Cairo and Pango loop drawing the same shapes and labels, in the same run.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "ddm_view_bench_support.h"
#include "veltra/document_manager/free_document/widgets/charts/chart_views.h"
#include "veltra/document_manager/free_document/widgets/charts/helpers/chart_data_loader.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace {

using namespace veltra::bench::ddm;
namespace ddm = veltra::dynamic_database_manager;
namespace ds = veltra::persistence::data_sources;
namespace dm = veltra::document_manager;
namespace pc = veltra::platform::chart;

constexpr std::int64_t kChartPlayers = 10000;

struct ChartEnvironment {
  BenchDatabase db{Medium::tmpfs, "charts"};
  std::shared_ptr<ddm::DynamicTablesDataSource> source;
  std::vector<Tsid> viewColumns;
  Tsid nick, goals, playerId;
  std::int64_t nextId = 60000000;

  ChartEnvironment() {
    async::Loop::Scope scope(db.loop);
    auto squad = makeSquad(db, kChartPlayers, 100);
    nick = squad.columns.nick;
    goals = squad.columns.goals;
    playerId = squad.columns.playerId;
    source = std::make_shared<ddm::DynamicTablesDataSource>(squadSourceServices(squad, db.broker));
    viewColumns = {nick, goals, squad.columns.clubName};
  }
  ddm::DynamicTableDataViewPtr open() {
    ddm::DynamicDataViewDefinition d;
    d.id = Tsid(nextId++);
    d.columnIds = viewColumns;
    d.transient = true;
    return wait(db.loop, ddm::DynamicTableDataView::build(source, d, false));
  }
  std::shared_ptr<const dm::BarChartMetadata> metadata() const {
    auto column = [](Tsid id, const char* name) {
      dm::ChartDataViewColumnData c;
      c.columnPath.elements = {{kPlayersTable, ds::PathElementType::table, "Players"},
                               {id, ds::PathElementType::column, name}};
      c.displayName = name;
      c.color = veltra::core::Color(0xFF1F4FD8);
      return c;
    };
    return std::make_shared<const dm::BarChartMetadata>(dm::ChartType::bar, "Goals", std::vector{column(nick, "nick")},
                                                        std::vector{column(goals, "goals")}, dm::BarsAppearance{}, true,
                                                        false);
  }
};

void BM_BarChartLoad(benchmark::State& state) {
  ChartEnvironment env;
  async::Loop::Scope scope(env.db.loop);
  const auto metadata = env.metadata();
  veltra::bench::SideBySide timing;
  std::size_t groups = 0, rows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto view = env.open();
      auto loader = dm::ChartDataviewDataLoader::fromMetadata(metadata, view, {});
      auto data = std::dynamic_pointer_cast<const dm::BarChartData>(wait(env.db.loop, loader->loadData()));
      groups = data->groups.size();
      benchmark::DoNotOptimize(data);
      view->close();
    });
    timing.bare([&] {
      auto view = env.open();
      auto result = wait(env.db.loop, view->getTabularRows());
      rows = result.size();
      benchmark::DoNotOptimize(result);
      view->close();
    });
  }
  if (groups != static_cast<std::size_t>(kChartPlayers) || rows != groups) state.SkipWithError("not every row was read");
  timing.report(state, static_cast<double>(groups), "rows/s");
}
BENCHMARK(BM_BarChartLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// ---- painting

dm::ChartDataPtr barData() {
  auto data = std::make_shared<dm::BarChartData>();
  data->series = {{"Home", veltra::core::Color(0xFF1F4FD8)}, {"Away", veltra::core::Color(0xFFC30000)}};
  for (int i = 0; i < 500; ++i) data->groups.push_back({"P" + std::to_string(i), std::nullopt, {double(i % 37), double(i % 23)}});
  dm::BarsAppearance a;
  a.barChartType = dm::BarChartType::grouped;
  a.barWidth = 1;
  a.betweenSpace = 0;
  data->metadata = std::make_shared<const dm::BarChartMetadata>(dm::ChartType::bar, "Goals", std::vector<dm::ChartDataViewColumnData>{},
                                                                std::vector<dm::ChartDataViewColumnData>{}, a, true, false);
  return data;
}

dm::ChartDataPtr pieData() {
  auto data = std::make_shared<dm::PieChartData>();
  for (int i = 0; i < 200; ++i)
    data->sections.push_back({"S" + std::to_string(i), std::nullopt, double(1 + i % 9), dm::defaultChartColorPalette()[i % 15]});
  dm::PieAppearance a;
  a.showLegend = false;
  data->metadata = std::make_shared<const dm::PieChartMetadata>(dm::ChartType::pie, "Minutes", std::nullopt, std::nullopt, a, false);
  return data;
}

dm::ChartDataPtr radarData() {
  auto data = std::make_shared<dm::RadarChartData>();
  for (int j = 0; j < 12; ++j) data->axisLabels.push_back("Axis " + std::to_string(j));
  for (int i = 0; i < 10; ++i) {
    dm::RadarDataSet set{"Set " + std::to_string(i), std::nullopt, {}, dm::defaultChartColorPalette()[i], dm::defaultChartColorPalette()[i].withAlpha(77)};
    for (int j = 0; j < 12; ++j) set.values.push_back(1 + (i * 7 + j * 3) % 10);
    data->dataSets.push_back(set);
  }
  dm::RadarAppearance a;
  data->metadata = std::make_shared<const dm::RadarChartMetadata>(dm::ChartType::radar, "Profile", std::nullopt,
                                                                  std::vector<dm::ChartDataViewColumnData>{}, a, false);
  return data;
}

void bareText(cairo_t* cr, PangoLayout* layout, const std::string& text, double x, double y, double rotation = 0) {
  pango_layout_set_text(layout, text.c_str(), -1);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (rotation != 0) cairo_rotate(cr, rotation);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

// The same shapes and labels as the layer draws, straight through Cairo and Pango.
void bareChart(cairo_t* cr, int kind) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 8px");
  pango_layout_set_font_description(layout, font);
  cairo_set_source_rgb(cr, 0, 0, 0);
  bareText(cr, layout, "Title", 16, 16);
  if (kind == 0) {
    const double dash[] = {4, 8};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1);
    for (int i = 0; i <= 5; ++i) {
      cairo_move_to(cr, 60, 100 + i * 80);
      cairo_line_to(cr, 784, 100 + i * 80);
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    for (int i = 0; i <= 5; ++i) bareText(cr, layout, std::to_string(i * 8), 20, 100 + i * 80);
    for (int g = 0; g < 500; ++g) {
      for (int r = 0; r < 2; ++r) {
        const double x = 60 + g * 1.44 + r, h = (g % 37) * 10;
        cairo_new_path(cr);
        cairo_arc(cr, x + 0.5, 500 - h + 0.5, 0.5, M_PI, 1.5 * M_PI);
        cairo_arc(cr, x + 0.5, 500 - h + 0.5, 0.5, 1.5 * M_PI, 2 * M_PI);
        cairo_arc(cr, x + 0.5, 499.5, 0.5, 0, 0.5 * M_PI);
        cairo_arc(cr, x + 0.5, 499.5, 0.5, 0.5 * M_PI, M_PI);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, r ? 0.76 : 0.12, r ? 0 : 0.3, r ? 0 : 0.85);
        cairo_fill(cr);
        bareText(cr, layout, std::to_string(g % 37), x, 490 - h);
      }
      bareText(cr, layout, "P" + std::to_string(g), 60 + g * 1.44, 520);
    }
  } else if (kind == 1) {
    double a = -M_PI / 2;
    for (int i = 0; i < 200; ++i) {
      const double sweep = (1 + i % 9) / 1000.0 * 2 * M_PI;
      cairo_new_path(cr);
      cairo_move_to(cr, 400, 330);
      cairo_arc(cr, 400, 330, 250, a, a + sweep);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, (i % 15) / 15.0, 0.3, 0.6);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      bareText(cr, layout, "1.0%", 400 + std::cos(a + sweep / 2) * 125, 330 + std::sin(a + sweep / 2) * 125);
      a += sweep;
    }
  } else {
    const int n = 12;
    auto pt = [&](int j, double r) {
      const double ang = j * 2 * M_PI / n - M_PI / 2;
      return std::pair{400 + std::cos(ang) * r, 330 + std::sin(ang) * r};
    };
    cairo_set_line_width(cr, 1);
    for (int k = 1; k <= 5; ++k) {
      for (int j = 0; j <= n; ++j) {
        auto [x, y] = pt(j % n, 200.0 * k / 5);
        j ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y);
      }
      cairo_stroke(cr);
      bareText(cr, layout, std::to_string(k * 2), 404, 330 - 40 * k);
    }
    for (int j = 0; j < n; ++j) {
      auto [x, y] = pt(j, 200);
      cairo_move_to(cr, 400, 330);
      cairo_line_to(cr, x, y);
      cairo_stroke(cr);
      auto [tx, ty] = pt(j, 240);
      bareText(cr, layout, "Axis " + std::to_string(j), tx, ty, j * 2 * M_PI / n);
    }
    for (int i = 0; i < 10; ++i) {
      cairo_new_path(cr);
      for (int j = 0; j < n; ++j) {
        auto [x, y] = pt(j, 20.0 * (1 + (i * 7 + j * 3) % 10));
        j ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y);
      }
      cairo_close_path(cr);
      cairo_set_source_rgba(cr, 0.1, 0.3, 0.8, 0.3);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      for (int j = 0; j < n; ++j) {
        auto [x, y] = pt(j, 20.0 * (1 + (i * 7 + j * 3) % 10));
        cairo_arc(cr, x, y, 3, 0, 2 * M_PI);
        cairo_fill(cr);
      }
    }
  }
  pango_font_description_free(font);
  g_object_unref(layout);
}

void paintBenchmark(benchmark::State& state, int kind) {
  const dm::ChartDataPtr data = kind == 0 ? barData() : kind == 1 ? pieData() : radarData();
  const auto type = kind == 0 ? dm::ChartType::bar : kind == 1 ? dm::ChartType::pie : dm::ChartType::radar;
  const auto frame = dm::chartFrameFor(data, type);
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
  veltra::bench::SideBySide timing;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto* cr = cairo_create(surface);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      pc::paintFrame(cr, frame, {0, 0, 800, 600});
      cairo_destroy(cr);
      cairo_surface_flush(surface);
    });
    timing.bare([&] {
      auto* cr = cairo_create(surface);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      bareChart(cr, kind);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
    });
  }
  cairo_surface_destroy(surface);
  timing.report(state, 1, "charts/s");
}

void BM_PaintBar500Groups(benchmark::State& state) { paintBenchmark(state, 0); }
void BM_PaintPie200Sections(benchmark::State& state) { paintBenchmark(state, 1); }
void BM_PaintRadar12Axes10Sets(benchmark::State& state) { paintBenchmark(state, 2); }
BENCHMARK(BM_PaintBar500Groups)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPie200Sections)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintRadar12Axes10Sets)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
