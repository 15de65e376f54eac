// The designer's graph of 200 tables and 400 relations: one layout step plus one frame drawn into an image
// surface, beside a bare Cairo loop that draws the same cards, names and connectors at the same places; and how
// many frames and how long the layout takes to come to rest.

#include <benchmark/benchmark.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <pangomm/init.h>
#include <pangomm/layout.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <veltra/platform/ui/force_graph.h>
#include <veltra/platform/ui/force_graph_view.h>

#include "veltra/dynamic_database_manager/designer/table_graph.h"
#include "veltra/dynamic_database_manager/designer/table_graph_painting.h"

namespace {

using namespace veltra::platform::ui;
namespace ddm = veltra::dynamic_database_manager;

constexpr int kTables = 200;
constexpr int kRelations = 400;
constexpr int kWidth = 1920, kHeight = 1080;

std::shared_ptr<ForceGraphController> makeGraph() {
  auto graph = ForceGraphController::create(nullptr);
  for (int i = 0; i < kTables; ++i) graph->addNode(i);
  std::uint64_t state = 42;
  int added = 0;
  while (added < kRelations) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    int a = static_cast<int>((state >> 33) % kTables), b = static_cast<int>((state >> 13) % kTables);
    if (graph->addEdge(a, b)) ++added;
  }
  for (int i = 0; i < kTables; ++i) graph->setSize(i, 240, ddm::kTableCardHeight);
  graph->setScale(0.5);
  return graph;
}

struct Scene {
  Cairo::RefPtr<Cairo::ImageSurface> surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
  Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(surface);
  std::vector<Glib::RefPtr<Pango::Layout>> names;
  Glib::RefPtr<Pango::Layout> icons;
  Scene() {
    Pango::init();
    Pango::FontDescription font("Sans 16");
    for (int i = 0; i < kTables; ++i) {
      auto layout = Pango::Layout::create(cr);
      layout->set_text("table_" + std::to_string(i));
      layout->set_font_description(font);
      names.push_back(layout);
    }
    icons = Pango::Layout::create(cr);
    icons->set_text("\xee\xa2\xb8");
    icons->set_font_description(Pango::FontDescription("Material Symbols Outlined 24"));
  }
  void clear() {
    cr->set_source_rgb(0.97, 0.97, 0.98);
    cr->paint();
  }
};

void BM_GraphViewStepAndFrame(benchmark::State& st) {
  Scene scene;
  auto graph = makeGraph();
  graph->notify();
  for (auto _ : st) {
    graph->step();
    scene.clear();
    paintForceGraph(
        scene.cr, *graph, kWidth, kHeight,
        [&](const Cairo::RefPtr<Cairo::Context>& cr, const ForceGraphNode& n) {
          ddm::paintTableCard(cr, scene.names[n.key], scene.icons, n.width, n.key == 0);
        },
        [&](const Cairo::RefPtr<Cairo::Context>& cr, const ForceGraphEdge& e, GraphPoint from, GraphPoint to) {
          ddm::paintConnector(cr, from, to, e.touches(0));
        });
    scene.surface->flush();
    // Keep the layout moving: a resting graph would measure drawing only.
    if (graph->atRest()) graph->notify();
  }
  st.counters["frames/s"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GraphViewStepAndFrame)->Unit(benchmark::kMillisecond);

// The same shapes with plain Cairo calls at fixed positions: no controller, no painters, no layout step.
void BM_BareCairoFrame(benchmark::State& st) {
  Scene scene;
  auto graph = makeGraph();
  std::vector<GraphPoint> at(kTables);
  for (const auto& n : graph->nodes()) at[n.key] = graphToScreen(n.position, kWidth, kHeight, graph->scale());
  std::vector<std::pair<int, int>> edges;
  for (const auto& e : graph->edges()) edges.emplace_back(static_cast<int>(e.a), static_cast<int>(e.b));
  const double s = graph->scale();
  auto& cr = scene.cr;
  for (auto _ : st) {
    scene.clear();
    cr->set_line_width(2.5 * s);
    cr->set_source_rgb(0.75, 0.78, 0.8);
    for (auto [a, b] : edges) {
      double ax = at[a].x, ay = at[a].y, bx = at[b].x, by = at[b].y;
      if (bx < ax) std::swap(ax, bx), std::swap(ay, by);
      double my = (ay + by) / 2;
      double sy = by > ay ? 1 : by < ay ? -1 : 0;
      double r = std::min({(bx - ax) / 2, 20 * s, std::abs(by - ay) / 2});
      cr->move_to(ax, ay);
      cr->line_to(ax, my - sy * r);
      cr->curve_to(ax, my - sy * r / 3, ax + r / 3, my, ax + r, my);
      cr->line_to(bx - r, my);
      cr->curve_to(bx - r / 3, my, bx, my + sy * r / 3, bx, my + sy * r);
      cr->line_to(bx, by);
      cr->stroke();
    }
    const double w = 240 * s, h = ddm::kTableCardHeight * s, rr = 4 * s;
    for (int i = 0; i < kTables; ++i) {
      double x = at[i].x - w / 2, y = at[i].y - h / 2;
      cr->begin_new_sub_path();
      cr->arc(x + w - rr, y + rr, rr, -M_PI / 2, 0);
      cr->arc(x + w - rr, y + h - rr, rr, 0, M_PI / 2);
      cr->arc(x + rr, y + h - rr, rr, M_PI / 2, M_PI);
      cr->arc(x + rr, y + rr, rr, M_PI, 3 * M_PI / 2);
      cr->close_path();
      cr->set_source_rgb(0.9, 0.9, 0.92);
      cr->fill();
      cr->set_source_rgb(0.1, 0.1, 0.12);
      cr->save();
      cr->translate(at[i].x, at[i].y);
      cr->scale(s, s);
      int tw = 0, th = 0;
      scene.names[i]->get_pixel_size(tw, th);
      cr->move_to(-120 + 16, -th / 2.0);
      scene.names[i]->show_in_cairo_context(cr);
      scene.icons->get_pixel_size(tw, th);
      cr->move_to(120 - 16 - tw, -th / 2.0);
      scene.icons->show_in_cairo_context(cr);
      cr->restore();
    }
    scene.surface->flush();
  }
  st.counters["frames/s"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareCairoFrame)->Unit(benchmark::kMillisecond);

// From the seeded start to rest, with no drawing.
void BM_LayoutUntilRest(benchmark::State& st) {
  int frames = 0;
  for (auto _ : st) {
    auto graph = makeGraph();
    graph->notify();
    frames = 0;
    while (!graph->atRest()) {
      graph->step();
      ++frames;
    }
    benchmark::DoNotOptimize(graph->nodes().data());
  }
  st.counters["frames"] = frames;
}
BENCHMARK(BM_LayoutUntilRest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
