// The teams tab's pitch as it is painted: the pitch itself, 8 marking lines and 22 numbered tokens, into a 1248 x 900
// image, beside a bare Cairo loop drawing the same shapes (stripes, the pitch's lines and arcs, dashed lines, discs
// and their numbers with Cairo's own text). Reported as frames per second; the ratio is what counts.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>

#include "veltra/pitch/field_layout.h"
#include "veltra/pitch/field_overlay.h"

namespace {

using namespace veltra::pitch;

constexpr double kWidth = 1248, kHeight = 900;

struct Surface {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth), static_cast<int>(kHeight));
  cairo_t* cr = cairo_create(s);
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
};

std::vector<OverlayLine> lines() {
  std::vector<OverlayLine> out;
  for (double p : {0.1375, 0.8625, 0.31875, 0.68125}) out.push_back({true, p, {}});
  for (double p : {0.398, 0.602, 0.276, 0.724}) out.push_back({false, p, {}});
  return out;
}

std::vector<OverlayToken> tokens() {
  std::vector<OverlayToken> out;
  for (int i = 0; i < 22; ++i) {
    out.push_back({0.05 + 0.04 * i, 0.1 + 0.035 * i, std::to_string(i + 1), i < 11 ? 0xFF1A338Cu : 0xFFB60000u});
  }
  return out;
}

void BM_PitchWithMarkingsAndTokens(benchmark::State& state) {
  Surface surface;
  const FieldLayoutConfiguration configuration;
  const auto layout = calculateDimensions(configuration, false, kWidth, kHeight);
  const auto marks = lines();
  const auto players = tokens();
  for (auto _ : state) {
    cairo_save(surface.cr);
    cairo_translate(surface.cr, layout.originX, layout.originY);
    paintField(surface.cr, configuration, layout.fieldWidth, layout.fieldHeight);
    paintFieldOverlay(surface.cr, marks, players, layout.fieldWidth, layout.fieldHeight);
    cairo_restore(surface.cr);
    cairo_surface_flush(surface.s);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PitchWithMarkingsAndTokens)->Unit(benchmark::kMicrosecond);

// The same shapes straight through Cairo: no layout, no Pango.
void BM_BareCairoSameShapes(benchmark::State& state) {
  Surface surface;
  const FieldLayoutConfiguration configuration;
  const auto layout = calculateDimensions(configuration, false, kWidth, kHeight);
  const double w = layout.fieldWidth, h = layout.fieldHeight;
  const auto marks = lines();
  const auto players = tokens();
  cairo_t* cr = surface.cr;
  for (auto _ : state) {
    cairo_save(cr);
    cairo_translate(cr, layout.originX, layout.originY);
    for (int i = 0; i < 18; ++i) {
      cairo_rectangle(cr, w * i / 18.0, 0, w / 18.0, h);
      if (i % 2) {
        cairo_set_source_rgb(cr, 0.42, 0.55, 0.14);
      } else {
        cairo_set_source_rgb(cr, 0.34, 0.49, 0.03);
      }
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_move_to(cr, w / 2, 0);
    cairo_line_to(cr, w / 2, h);
    cairo_stroke(cr);
    cairo_arc(cr, w / 2, h / 2, h * 0.1, 0, 2 * M_PI);
    cairo_stroke(cr);
    for (double x : {0.0, 1.0}) {
      const double dx = x == 0 ? 0 : w;
      const double sign = x == 0 ? 1 : -1;
      cairo_rectangle(cr, dx, h * 0.276, sign * w * 0.1375, h * 0.448);
      cairo_rectangle(cr, dx, h * 0.398, sign * w * 0.046, h * 0.204);
      cairo_stroke(cr);
      cairo_arc(cr, dx + sign * w * 0.0917, h / 2, h * 0.1, -0.9, 0.9);
      cairo_stroke(cr);
      cairo_arc(cr, dx + sign * w * 0.0917, h / 2, 3, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    const double dashes[] = {8, 6};
    cairo_set_dash(cr, dashes, 2, 0);
    for (const auto& l : marks) {
      if (l.vertical) {
        cairo_move_to(cr, l.position * w, 0);
        cairo_line_to(cr, l.position * w, h);
      } else {
        cairo_move_to(cr, 0, l.position * h);
        cairo_line_to(cr, w, l.position * h);
      }
      cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    const double r = overlayTokenRadius(w, h);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, r);
    for (const auto& t : players) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, t.x * w, t.y * h, r, 0, 2 * M_PI);
      cairo_set_source_rgb(cr, 0.1, 0.2, 0.55);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_stroke(cr);
      cairo_move_to(cr, t.x * w - r / 2, t.y * h + r / 3);
      cairo_show_text(cr, t.label.c_str());
    }
    cairo_restore(cr);
    cairo_surface_flush(surface.s);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareCairoSameShapes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
