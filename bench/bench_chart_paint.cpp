// Chart painting: a 500-group bar chart (two rods each with value labels, category labels, value titles and a
// dashed grid), a 200-section pie with section titles and a 12-axis radar of 10 data sets, each laid out and painted
// at 800 x 600 through the charts layer, beside a bare Cairo and Pango loop drawing the same shapes and labels in the
// same run.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "veltra/platform/chart/chart.h"

namespace {

namespace pc = veltra::platform::chart;
constexpr double kPi = std::numbers::pi;

pc::Label text(std::string s, double size, pc::Argb colour = 0xff000000) {
  return pc::Label{pc::TextBlock{std::move(s), pc::TextStyle{"Sans", size, 400, colour}}};
}

pc::ChartFrame barFrame() {
  pc::BarChartInput input;
  input.maxY = 36;
  input.barsSpace = 0;
  for (int g = 0; g < 500; ++g) {
    pc::BarGroup group{double(g), {{0, double(g % 37), 0.6, 0xff1f4fd8, 0.3}, {0, double(g % 23), 0.6, 0xffc30000, 0.3}}, {0, 1}};
    input.groups.push_back(group);
  }
  input.valueLabels.builder = [](std::size_t, std::size_t, const pc::BarRod& r) {
    return std::optional<pc::Label>(text(std::to_string(int(r.toY)), 8));
  };
  input.bottom = pc::AxisTitles{true, 30, 20, 0, [](double v) {
                                 char name[16];
                                 std::snprintf(name, sizeof name, "P%d", int(v));
                                 auto l = text(name, 10);
                                 l.block.maxLines = 1;
                                 l.block.maxWidth = 1.5;
                                 return std::optional<pc::Label>(l);
                               }};
  input.left = pc::AxisTitles{true, 24, 8, 0, [](double v) { return std::optional<pc::Label>(text(std::to_string(int(v)), 10)); }};
  input.grid = pc::GridLines{true, 10, nullptr, 0xffcac4d0, 1, {4, 8}};
  pc::ChartFrame frame;
  frame.title = "Goals";
  frame.showLegend = true;
  frame.legend = {{"Home", 0xff1f4fd8}, {"Away", 0xffc30000}};
  frame.chart = input;
  return frame;
}

pc::ChartFrame pieFrame() {
  pc::PieChartInput input;
  for (int i = 0; i < 200; ++i) {
    pc::PieSection s;
    s.value = 1 + i % 9;
    s.colour = 0xff000000u | (0x1f4fd8u + i * 977u);
    s.radius = 250;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f%%", s.value / 10.0);
    s.title = text(buf, 12, 0xffffffff);
    input.sections.push_back(s);
  }
  pc::ChartFrame frame;
  frame.title = "Minutes";
  frame.chart = input;
  return frame;
}

pc::ChartFrame radarFrame() {
  pc::RadarChartInput input;
  input.axisCount = 12;
  input.tickCount = 5;
  for (int i = 0; i < 10; ++i) {
    pc::RadarDataSet d;
    for (int j = 0; j < 12; ++j) d.values.push_back(1 + (i * 7 + j * 3) % 10);
    d.fill = 0x4d1f4fd8;
    d.border = 0xff1f4fd8;
    d.borderWidth = 2;
    d.entryRadius = 3;
    input.dataSets.push_back(d);
  }
  input.titleBuilder = [](std::size_t i, double angle) {
    auto l = text("Axis " + std::to_string(i), 12);
    l.rotation = angle * kPi / 180;
    return std::optional<pc::Label>(l);
  };
  pc::ChartFrame frame;
  frame.title = "Profile";
  frame.chart = input;
  return frame;
}

struct Bare {
  cairo_t* cr;
  PangoLayout* layout;
  PangoFontDescription* font = nullptr;
  explicit Bare(cairo_t* c) : cr(c), layout(pango_cairo_create_layout(c)) {}
  ~Bare() {
    if (font) pango_font_description_free(font);
    g_object_unref(layout);
  }
  void size(double px) {
    if (font) pango_font_description_free(font);
    font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
  }
  void show(const std::string& t, double x, double y, double rotation = 0) {
    pango_layout_set_text(layout, t.c_str(), -1);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    if (rotation != 0) cairo_rotate(cr, rotation);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
  }
};

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
  cairo_close_path(cr);
}

void bareBar(cairo_t* cr) {
  Bare t(cr);
  t.size(16);
  cairo_set_source_rgb(cr, 0, 0, 0);
  t.show("Goals", 16, 16);
  t.size(11);
  t.show("Home", 30, 45);
  t.show("Away", 90, 45);
  const double dash[] = {4, 8};
  cairo_set_line_width(cr, 1);
  cairo_set_dash(cr, dash, 2, 0);
  for (int i = 0; i <= 3; ++i) {
    cairo_move_to(cr, 40, 530 - i * 130);
    cairo_line_to(cr, 784, 530 - i * 130);
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  t.size(10);
  for (int i = 0; i <= 4; ++i) t.show(std::to_string(i * 10), 16, 530 - i * 130);
  for (int g = 0; g < 500; ++g) {
    const double x = 40 + g * 1.488;
    for (int r = 0; r < 2; ++r) {
      const double h = (r ? g % 23 : g % 37) * 11.0;
      rounded(cr, x + r * 0.6, 530 - h, 0.6, std::max(0.6, h), 0.3);
      cairo_set_source_rgb(cr, r ? 0.76 : 0.12, r ? 0 : 0.3, r ? 0 : 0.85);
      cairo_fill(cr);
      t.size(8);
      t.show(std::to_string(int(h / 11)), x, 520 - h);
    }
    t.size(10);
    char name[16];
    std::snprintf(name, sizeof name, "P%d", g);
    t.show(name, x, 550);
  }
}

void barePie(cairo_t* cr) {
  Bare t(cr);
  t.size(16);
  cairo_set_source_rgb(cr, 0, 0, 0);
  t.show("Minutes", 16, 16);
  t.size(12);
  double a = -kPi / 2;
  for (int i = 0; i < 200; ++i) {
    const double sweep = (1 + i % 9) / 1000.0 * 2 * kPi;
    cairo_move_to(cr, 400, 320);
    cairo_arc(cr, 400, 320, 250, a, a + sweep);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, (i % 15) / 15.0, 0.3, 0.6);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f%%", (1 + i % 9) / 10.0);
    t.show(buf, 400 + std::cos(a + sweep / 2) * 125, 320 + std::sin(a + sweep / 2) * 125);
    a += sweep;
  }
}

void bareRadar(cairo_t* cr) {
  Bare t(cr);
  t.size(16);
  cairo_set_source_rgb(cr, 0, 0, 0);
  t.show("Profile", 16, 16);
  const int n = 12;
  auto pt = [&](int j, double r) {
    const double ang = j * 2 * kPi / n - kPi / 2;
    return std::pair{400 + std::cos(ang) * r, 330 + std::sin(ang) * r};
  };
  cairo_set_line_width(cr, 1);
  t.size(10);
  for (int k = 1; k <= 5; ++k) {
    for (int j = 0; j <= n; ++j) {
      auto [x, y] = pt(j % n, 200.0 * k / 5);
      if (j) cairo_line_to(cr, x, y);
      else cairo_move_to(cr, x, y);
    }
    cairo_stroke(cr);
    t.show(std::to_string(k * 2), 404, 330 - 40 * k);
  }
  t.size(12);
  for (int j = 0; j < n; ++j) {
    auto [x, y] = pt(j, 200);
    cairo_move_to(cr, 400, 330);
    cairo_line_to(cr, x, y);
    cairo_stroke(cr);
    auto [tx, ty] = pt(j, 240);
    t.show("Axis " + std::to_string(j), tx, ty, j * 2 * kPi / n);
  }
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < n; ++j) {
      auto [x, y] = pt(j, 20.0 * (1 + (i * 7 + j * 3) % 10));
      if (j) cairo_line_to(cr, x, y);
      else cairo_move_to(cr, x, y);
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.12, 0.3, 0.85, 0.3);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.12, 0.3, 0.85);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    for (int j = 0; j < n; ++j) {
      auto [x, y] = pt(j, 20.0 * (1 + (i * 7 + j * 3) % 10));
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, 3, 0, 2 * kPi);
    }
    cairo_fill(cr);
  }
}

// The layer's time and the bare loop's, each painting onto a fresh white page; the ratio is the layer's speed as
// a share of the bare loop's (1: as fast).
void sideBySide(benchmark::State& state, const pc::ChartFrame& frame, void (*bare)(cairo_t*)) {
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
  using Clock = std::chrono::steady_clock;
  double engine = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      auto* cr = cairo_create(surface);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      pc::paintFrame(cr, frame, {0, 0, 800, 600});
      cairo_destroy(cr);
      cairo_surface_flush(surface);
    }
    auto t1 = Clock::now();
    {
      auto* cr = cairo_create(surface);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      bare(cr);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
    }
    auto t2 = Clock::now();
    const double e = std::chrono::duration<double>(t1 - t0).count();
    engine += e;
    reference += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);
  }
  cairo_surface_destroy(surface);
  const double n = static_cast<double>(state.iterations());
  state.counters["layer_ms"] = engine / n * 1e3;
  state.counters["bare_ms"] = reference / n * 1e3;
  state.counters["ratio"] = engine > 0 ? reference / engine : 0;
}

void BM_PaintBar500Groups(benchmark::State& state) { sideBySide(state, barFrame(), bareBar); }
void BM_PaintPie200Sections(benchmark::State& state) { sideBySide(state, pieFrame(), barePie); }
void BM_PaintRadar12Axes10Sets(benchmark::State& state) { sideBySide(state, radarFrame(), bareRadar); }
BENCHMARK(BM_PaintBar500Groups)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPie200Sections)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintRadar12Axes10Sets)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
