// The annotation timeline and the chroma-key compositor beside plain work on the same data, measured in the same
// run so the ratios hold on a busy machine: a full timeline paint (ruler, 13 rows, 500 bars, 50 pauses, playhead,
// trim brackets, overview) against a bare Cairo loop of the same rectangles and texts; a 1920 x 1080 keyed frame
// against a bare Cairo OVER of the same three images; and keyed frames per second at 1280 x 720. Each reports
// ours, the reference and their ratio (reference time / our time: 1 means as fast as the bare work).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_painters.h"
#include "annotate_video_cut/widgets/shader_compositor/shader_compositor.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/platform/video/video_player.h"

namespace {

using namespace veltra::match_analysis;
using namespace veltra::match_analysis::annotate;
namespace sc = veltra::platform::scene;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(benchmark::State& state, double ours, double reference) {
  state.counters["ours_ms"] = ours * 1000;
  state.counters["reference_ms"] = reference * 1000;
  state.counters["ratio"] = ours > 0 ? reference / ours : 0;
}

constexpr int kRows = 13;
constexpr int kBars = 500;
constexpr int kPauses = 50;
constexpr double kWidth = 1920;

struct Timeline {
  std::unique_ptr<TimelineScene> scene;
  std::vector<std::vector<TimelineBarValues>> rows;
};

// 400 s of video, the cut from 20 to 380 s, 50 half-second pauses inside it; 500 bars of 9.5 s over 13 rows.
Timeline makeTimeline(const TimelineTheme& theme) {
  std::vector<TimelinePauseRef> pauses;
  for (int i = 0; i < kPauses; ++i) {
    pauses.push_back(std::make_shared<const TimelinePause>(veltra::platform::tsid::Tsid(i + 1), 25.0 + i * 7, 0.5));
  }
  Timeline t;
  t.scene = std::make_unique<TimelineScene>(CutTimeline(std::move(pauses), 20, 380, 400), 1);
  t.scene->setWidth(kWidth - theme.metrics.headerWidth);
  t.scene->fitCut();
  t.rows.resize(kRows);
  const Argb colours[] = {0xFFE04040, 0xFF40A0E0, 0xFFE0C040, 0xFF60C060, 0xFFB060D0};
  for (int i = 0; i < kBars; ++i) {
    TimelineBarValues barValues;
    int row = i % kRows;
    barValues.start = 10 + (i / kRows) * 10.25 + row * 0.3;
    barValues.end = barValues.start + 9.5;
    barValues.color = colours[i % 5];
    barValues.label = "Annotation " + std::to_string(i + 1);
    barValues.selected = i == 7;
    t.rows[static_cast<std::size_t>(row)].push_back(barValues);
  }
  return t;
}

void paintTimeline(cairo_t* cr, const Timeline& t, const TimelineTheme& theme, const TimelineStrings& strings) {
  const auto& m = theme.metrics;
  double trackWidth = kWidth - m.headerWidth;
  static const std::unordered_set<veltra::platform::tsid::Tsid> none;
  cairo_save(cr);
  cairo_translate(cr, m.headerWidth, m.topPadding);
  TimelineOverviewPainter::paint(cr, {trackWidth, m.overviewHeight}, *t.scene, theme, strings);
  cairo_translate(cr, 0, m.overviewHeight + m.overviewGap);
  TimelineRulerPainter::paint(cr, {trackWidth, m.rulerHeight}, *t.scene, theme, strings, none);
  cairo_save(cr);
  cairo_translate(cr, 0, m.rulerHeight + m.rulerGap);
  TimelineRowsBackgroundPainter::paint(cr, {trackWidth, m.rowHeight * kRows}, *t.scene, theme, 0);
  for (const auto& row : t.rows) {
    for (const auto& bar : row) TimelineBarPainter::paint(cr, {trackWidth, m.rowHeight}, *t.scene, theme, bar);
    cairo_translate(cr, 0, m.rowHeight);
  }
  cairo_restore(cr);
  double tracksHeight = m.rulerHeight + m.rulerGap + m.rowHeight * kRows;
  TimelineTrimOverlayPainter::paint(cr, {trackWidth, tracksHeight}, *t.scene, theme, strings);
  TimelinePlayheadPainter::paint(cr, {trackWidth, tracksHeight}, *t.scene, theme, strings, std::chrono::seconds(100));
  cairo_restore(cr);
}

// The same rectangles and texts drawn straight: each bar, chip, stripe and tick a Cairo rectangle, each label a
// Pango layout made and shown.
struct BareText {
  std::string text;
  double x, y, size;
  int weight;
};
struct BareRect {
  double x, y, w, h;
  Argb colour;
};

struct BareTimeline {
  std::vector<BareRect> rects;
  std::vector<BareText> texts;
};

BareTimeline bareOf(const Timeline& t, const TimelineTheme& theme) {
  BareTimeline b;
  const auto& m = theme.metrics;
  const auto& s = *t.scene;
  double rowsTop = m.topPadding + m.overviewHeight + m.overviewGap + m.rulerHeight + m.rulerGap;
  double rulerTop = m.topPadding + m.overviewHeight + m.overviewGap;
  b.rects.push_back({m.headerWidth, m.topPadding, kWidth - m.headerWidth, m.overviewHeight, theme.rowAlternateBackground});
  b.rects.push_back({m.headerWidth, rulerTop, kWidth - m.headerWidth, m.rulerHeight, theme.rulerBackground});
  for (int r = 0; r < kRows; ++r) {
    b.rects.push_back({m.headerWidth, rowsTop + r * m.rowHeight, kWidth - m.headerWidth, m.rowHeight,
                       r % 2 ? theme.rowAlternateBackground : theme.rowBackground});
  }
  for (const auto& tick : TimelineTickPlanner::plan(s.timeline(), s.pixelsPerSecond(), s.viewStart(), s.viewEnd())) {
    double x = m.headerWidth + s.xOf(tick.time);
    b.rects.push_back({x, rulerTop + m.rulerHeight - 5, 1, 5, theme.tickColor});
    if (tick.label) b.texts.push_back({*tick.label, x + 3, rulerTop + 2, m.rulerFontSize, 500});
  }
  for (const auto& p : s.timeline().pauses()) {
    double x = m.headerWidth + s.xOf(p->start());
    b.rects.push_back({x, rulerTop + 16, std::max(16.0, p->duration() * s.pixelsPerSecond()), m.pauseChipHeight,
                       theme.pauseAccent});
    b.texts.push_back({"0.5s", x + 10, rulerTop + 16, 8, 600});
  }
  for (int r = 0; r < kRows; ++r) {
    for (const auto& bar : t.rows[static_cast<std::size_t>(r)]) {
      double x = m.headerWidth + s.xOf(bar.start);
      double w = (bar.end - bar.start) * s.pixelsPerSecond();
      double y = rowsTop + r * m.rowHeight + 3;
      b.rects.push_back({x, y, w, m.barHeight, bar.color});
      if (w >= 40) b.texts.push_back({bar.label, x + 5, y + 2, m.barLabelFontSize, 600});
    }
  }
  b.rects.push_back({m.headerWidth + s.xOf(100), rulerTop, 1.5, m.rulerHeight + m.rowHeight * kRows, theme.playheadColor});
  b.texts.push_back({"1:20.0  01:40.0", m.headerWidth + s.xOf(100) - 40, rulerTop + 1, m.rulerFontSize, 700});
  return b;
}

void drawBare(cairo_t* cr, const BareTimeline& b) {
  for (const auto& r : b.rects) {
    sc::setSourceArgb(cr, r.colour);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.07, 0.07, 0.08);
  for (const auto& t : b.texts) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_absolute_size(font, t.size * PANGO_SCALE);
    pango_font_description_set_weight(font, static_cast<PangoWeight>(t.weight));
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, t.text.c_str(), -1);
    cairo_move_to(cr, t.x, t.y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
}

void BM_TimelinePaint(benchmark::State& state) {
  auto theme = TimelineTheme::dark();
  auto strings = TimelineStrings::of(lookupMatchAnalysisLocalizations(veltra::core::Locale("en")));
  auto timeline = makeTimeline(theme);
  auto bare = bareOf(timeline, theme);
  int height = static_cast<int>(theme.metrics.panelHeightFor(kRows));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth), height);
  cairo_t* cr = cairo_create(surface);
  double ours = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    paintTimeline(cr, timeline, theme, strings);
    cairo_surface_flush(surface);
    auto t1 = Clock::now();
    drawBare(cr, bare);
    cairo_surface_flush(surface);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  report(state, ours / state.iterations(), reference / state.iterations());
  state.counters["bars"] = kBars;
  state.counters["texts"] = static_cast<double>(bare.texts.size());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// A frame of pitch green with a few players in other colours.
veltra::platform::video::Frame pitchFrame(int w, int h) {
  veltra::platform::video::Frame f;
  f.width = w;
  f.height = h;
  f.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      bool player = ((x / 40) % 7 == 3) && ((y / 90) % 3 == 1);
      p[0] = player ? 200 : 30 + (x % 17);
      p[1] = player ? 40 : 150 + (y % 23);
      p[2] = player ? 50 : 40;
      p[3] = 255;
    }
  }
  return f;
}

void annotations(cairo_t* cr, sc::Vec2 size, int seed) {
  for (int i = 0; i < 12; ++i) {
    double x = std::fmod(97.0 * (i + seed), size.x - 200), y = std::fmod(61.0 * (i * 3 + seed), size.y - 120);
    cairo_set_source_rgba(cr, (i % 3) / 2.0, 0.3, 1 - (i % 2), 0.8);
    if (i % 2) {
      cairo_rectangle(cr, x, y, 180, 100);
    } else {
      cairo_arc(cr, x + 80, y + 50, 50, 0, 2 * M_PI);
    }
    cairo_fill(cr);
  }
}

struct Keyed {
  std::shared_ptr<ShaderCompositor> compositor;
  veltra::platform::video::Frame frame;
  cairo_surface_t* video;
};

Keyed keyed(int w, int h) {
  ChromaKeyConfig config{veltra::persistence::Color::fromArgb(0xFF28A028), 0.15, 0.08, false};
  static int source = 0;
  Keyed k{ShaderCompositor::create(nullptr, config, &source, {double(w), double(h)}), pitchFrame(w, h), nullptr};
  k.compositor->updateAffectedAnnotations([](cairo_t* cr, sc::Vec2 size) { annotations(cr, size, 1); });
  k.compositor->updateUnaffectedAnnotations([](cairo_t* cr, sc::Vec2 size) { annotations(cr, size, 5); });
  // The reference's video: the same frame as a Cairo image.
  k.video = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  auto* data = cairo_image_surface_get_data(k.video);
  int stride = cairo_image_surface_get_stride(k.video);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &k.frame.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4) = 0xff000000u | (p[0] << 16) | (p[1] << 8) | p[2];
    }
  }
  cairo_surface_mark_dirty(k.video);
  return k;
}

void BM_CompositorFrame(benchmark::State& state) {
  auto k = keyed(1920, 1080);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
  cairo_t* cr = cairo_create(out);
  double ours = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto keyedFrame = k.compositor->compose(k.frame);
    benchmark::DoNotOptimize(keyedFrame.get());
    auto t1 = Clock::now();
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (cairo_surface_t* layer : {k.video, k.compositor->affectedImage().get(), k.compositor->unaffectedImage().get()}) {
      cairo_set_source_surface(cr, layer, 0, 0);
      cairo_paint(cr);
    }
    cairo_surface_flush(out);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  report(state, ours / state.iterations(), reference / state.iterations());
  cairo_destroy(cr);
  cairo_surface_destroy(out);
  cairo_surface_destroy(k.video);
}

void BM_CompositorFramesPerSecond720p(benchmark::State& state) {
  auto k = keyed(1280, 720);
  double ours = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto keyedFrame = k.compositor->compose(k.frame);
    benchmark::DoNotOptimize(keyedFrame.get());
    ours += seconds(Clock::now() - t0);
  }
  double perFrame = ours / state.iterations();
  state.counters["ours_ms"] = perFrame * 1000;
  state.counters["fps"] = perFrame > 0 ? 1 / perFrame : 0;
  cairo_surface_destroy(k.video);
}

BENCHMARK(BM_TimelinePaint)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CompositorFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CompositorFramesPerSecond720p)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
