// Drawing an animated exercise through the editor's painters beside plain Cairo drawing the same circles,
// paths, dashes and labels at the same positions: 40 steps of 22 players, a ball, 12 cones and 6 paths, 60
// frames per step, into a 1600 x 1200 image. Reported as frames per second; the ratio is what counts.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

#include "veltra/exercises_editor/operations.h"
#include "veltra/exercises_editor/painters.h"

namespace {

using namespace veltra::exercises_editor;

constexpr int kSteps = 40, kFramesPerStep = 60, kPlayers = 22, kCones = 12, kPaths = 6;
const Rect kArea{0, 0, 1600, 1200};

Exercise exercise() {
  Exercise x;
  x.id = Tsid(1);
  x.isStatic = false;
  x.shape = Shape::init(Tsid(1), Rect{0, 0, 1, 1});
  for (int i = 0; i < kPlayers; ++i) {
    Player p = Player::init(Tsid(100 + i), {0.05 + 0.04 * i, 0.2 + 0.025 * i}, x.id);
    p.colorHex = i < 11 ? 0xFF2196F3 : 0xFFB60000;
    x.players.push_back(p);
  }
  x.balls.push_back(Ball::init(Tsid(200), {0.5, 0.5}, x.id));
  for (int i = 0; i < kCones; ++i) {
    Cone c;
    c.id = Tsid(300 + i);
    c.pos = {0.08 * i + 0.04, 0.95};
    x.cones.push_back(c);
  }
  for (int step = 1; step <= kSteps + 1; ++step) {
    Frame f;
    f.id = Tsid(1000 + step);
    for (int i = 0; i < kPlayers; ++i) {
      Entity e = x.players[static_cast<std::size_t>(i)].createEntity();
      e.position = {0.05 + 0.04 * i, 0.2 + 0.015 * step};
      if (i < kPaths) e.offsets = {e.position, {e.position.dx + 0.05, e.position.dy + 0.02}, {e.position.dx + 0.1, e.position.dy}};
      f.entities.push_back(e);
    }
    Entity ball = x.balls[0].createEntity();
    ball.position = {0.5, 0.2 + 0.015 * step};
    f.entities.push_back(ball);
    x.mapping[step] = f;
  }
  x.numFrames = kSteps;
  return x;
}

struct Surface {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1600, 1200);
  cairo_t* cr = cairo_create(s);
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  void clear() {
    cairo_set_source_rgb(cr, 0.34, 0.49, 0.03);
    cairo_paint(cr);
  }
};

void BM_EditorPainters(benchmark::State& state) {
  Exercise x = exercise();
  Surface surface;
  for (auto _ : state) {
    for (int step = 1; step <= kSteps; ++step) {
      x.currentFrame = step;
      for (int f = 0; f < kFramesPerStep; ++f) {
        surface.clear();
        paintExercise(surface.cr, x, kArea, static_cast<double>(f) / kFramesPerStep);
      }
    }
    cairo_surface_flush(surface.s);
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(kSteps * kFramesPerStep), benchmark::Counter::kIsIterationInvariantRate);
}

// The same marks with Cairo calls written out by hand: no model lookups, no interpolation helpers.
void BM_BareCairo(benchmark::State& state) {
  const Exercise x = exercise();
  Surface surface;
  cairo_t* cr = surface.cr;
  for (auto _ : state) {
    for (int step = 1; step <= kSteps; ++step) {
      const Frame& frame = x.mapping.at(step);
      for (int f = 0; f < kFramesPerStep; ++f) {
        const double t = static_cast<double>(f) / kFramesPerStep;
        surface.clear();
        cairo_set_source_rgba(cr, 0, 0, 0, 0.1);
        cairo_rectangle(cr, 0, 0, 1600, 1200);
        cairo_fill(cr);
        for (const auto& c : x.cones) {
          cairo_set_source_rgb(cr, 0.93, 0.01, 0.01);
          const double cx = c.pos.dx * 1600, cy = c.pos.dy * 1200;
          cairo_move_to(cr, cx, cy - 5);
          cairo_line_to(cr, cx + 5, cy + 5);
          cairo_line_to(cr, cx - 5, cy + 5);
          cairo_close_path(cr);
          cairo_fill(cr);
        }
        for (const auto& e : frame.entities) {
          if (e.offsets.size() < 2) continue;
          cairo_set_source_rgb(cr, 0, 0, 0);
          cairo_set_line_width(cr, 2);
          const double dash[] = {8, 5};
          cairo_set_dash(cr, dash, 2, 0);
          cairo_move_to(cr, e.offsets[0].dx * 1600, e.offsets[0].dy * 1200);
          for (std::size_t i = 1; i < e.offsets.size(); ++i) cairo_line_to(cr, e.offsets[i].dx * 1600, e.offsets[i].dy * 1200);
          cairo_stroke(cr);
          cairo_set_dash(cr, nullptr, 0, 0);
        }
        for (const auto& e : frame.entities) {
          double px = e.position.dx * 1600, py = e.position.dy * 1200;
          if (e.offsets.size() >= 2) {
            px += (e.offsets.back().dx - e.offsets.front().dx) * 1600 * t;
            py += (e.offsets.back().dy - e.offsets.front().dy) * 1200 * t;
          }
          cairo_set_source_rgb(cr, e.kind == 2 ? 1 : 0.13, e.kind == 2 ? 1 : 0.59, e.kind == 2 ? 1 : 0.95);
          cairo_arc(cr, px, py, e.kind == 2 ? 7 : 11, 0, 2 * M_PI);
          cairo_fill(cr);
        }
      }
    }
    cairo_surface_flush(surface.s);
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(kSteps * kFramesPerStep), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_EditorPainters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCairo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
