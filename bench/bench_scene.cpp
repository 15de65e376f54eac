// The analysis scene beside plain work on the same data, measured in the same run so the ratios hold on a busy
// machine: a 1920 x 1080 frame of 300 arrows and quadrilaterals against a bare Cairo loop drawing the same paths;
// a seek of 300 annotations of 20 keyframes against a bare bisection over the same keyframes, and the same seek with
// the frame it leaves against the bisection and the bare painter; 1,000 metadata
// decodes and encodes against nlohmann parse and dump of the same texts. Each reports ours, the reference and
// their ratio (reference time / our time: 1 means as fast as the bare work).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"
#include "veltra/platform/scene/paint.h"

namespace {

using namespace veltra::match_analysis::game;
namespace sc = veltra::platform::scene;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(benchmark::State& state, double ours, double reference) {
  state.counters["ours_ms"] = ours * 1000;
  state.counters["reference_ms"] = reference * 1000;
  state.counters["ratio"] = ours > 0 ? reference / ours : 0;
}

AnalysisGameCallbacks quiet() {
  AnalysisGameCallbacks c;
  c.getPosition = [] { return std::chrono::microseconds(0); };
  return c;
}

std::shared_ptr<Arrow> makeArrow(int i) {
  auto a = Arrow::init("a", Tsid(i + 1), 0, 100, 1);
  sc::Vec2 at{40.0 + (i * 37) % 1800, 40.0 + (i * 53) % 1000};
  a->keyframedProperties()[0]->addOrUpdateKeyframe(at, 0);
  a->setPosition(at);
  a->setP2({80.0 + i % 60, -30.0 + i % 50});
  if (i % 3 == 0) a->setFillType(ArrowFillType::dashed);
  return a;
}

using Track = std::vector<std::pair<double, sc::Vec2>>;

// Twenty keyed places of arrow i, given to the arrow and kept as the reference's flat track.
Track keyArrow(Arrow& a, int i, sc::Vec2 origin) {
  Track keys;
  for (int k = 0; k < 20; ++k) {
    sc::Vec2 v{origin.x + 10.0 * k + i, origin.y + 5.0 * k};
    a.keyframedProperties()[0]->addOrUpdateKeyframe(v, 0.5 * k);
    keys.emplace_back(0.5 * k, v);
  }
  return keys;
}

// The reference's seek of one track: a bisection of its keys and a linear step between two of them.
sc::Vec2 placeOnTrack(const Track& keys, double t) {
  auto it = std::lower_bound(keys.begin(), keys.end(), t, [](auto& k, double m) { return k.first < m; });
  if (it == keys.begin()) return it->second;
  if (it == keys.end()) return keys.back().second;
  auto& a = *(it - 1);
  return sc::lerp(a.second, it->second, (t - a.first) / (it->first - a.first));
}

std::shared_ptr<Quadrilateral> makeQuad(int i) {
  auto q = Quadrilateral::init("q", Tsid(10000 + i), 0, 100, 1);
  Json m = q->metadataToJson();
  double w = 60 + i % 80, h = 40 + i % 50;
  m["p1"] = Vector2JsonConverter::toJson({0, 0});
  m["p2"] = Vector2JsonConverter::toJson({w, 0});
  m["p3"] = Vector2JsonConverter::toJson({0, h});
  m["p4"] = Vector2JsonConverter::toJson({w, h});
  m["position"] = KeyframesMapConverter::toJson({{0.0, {30.0 + (i * 41) % 1800, 30.0 + (i * 29) % 1000}}});
  if (i % 2) m["fill_type"] = "diagonalStripes";
  if (i % 4 == 1) m["border_type"] = "dashed";
  q->populateMetadataFromJson(m);
  return q;
}

// The same shapes drawn straight with Cairo: what a bare painter would do for each frame.
struct BareShape {
  bool arrow;
  sc::Vec2 at;
  sc::Path body, head, outline, stroke;
  std::uint32_t colour;
  bool stripes;
  bool dashedBody;
};

void drawBare(cairo_t* cr, const std::vector<BareShape>& shapes) {
  for (auto& s : shapes) {
    cairo_save(cr);
    cairo_translate(cr, s.at.x, s.at.y);
    if (s.arrow) {
      auto g = sc::linearGradient({0, 0}, s.body.currentPoint(), {{0, sc::withAlpha(s.colour, 0)}, {1, s.colour}});
      cairo_new_path(cr);
      s.body.appendTo(cr);
      cairo_set_source(cr, g.get());
      cairo_set_line_width(cr, s.dashedBody ? 7 : 4);
      cairo_stroke(cr);
      cairo_new_path(cr);
      s.head.appendTo(cr);
      sc::setSourceArgb(cr, s.colour);
      cairo_fill(cr);
    } else {
      if (s.stripes) {
        AngleStripePattern{0, s.colour, 50, 15, -0.7853981633974483}.paintOnPath(cr, s.outline);
      } else {
        cairo_new_path(cr);
        s.outline.appendTo(cr);
        sc::setSourceArgb(cr, s.colour);
        cairo_fill(cr);
      }
      cairo_new_path(cr);
      s.stroke.appendTo(cr);
      cairo_set_line_width(cr, 2);
      sc::setSourceArgb(cr, 0xFFFF0000);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
  }
}

void BM_Frame(benchmark::State& state) {
  AnalysisGame game({1920, 1080}, quiet());
  game.load();
  game.setCanvasSize({1920, 1080});
  std::vector<BareShape> bare;
  for (int i = 0; i < 150; ++i) {
    auto a = makeArrow(i);
    auto q = makeQuad(i);
    game.addAnnotations({a, q});
    BareShape sa{true, a->position(), {}, {}, {}, {}, a->fillColor(), false, a->fillType() == ArrowFillType::dashed};
    if (sa.dashedBody) {
      sa.body = a->dashedTrail();
    } else {
      sa.body.moveTo(a->p1());
      sa.body.lineTo(*a->headBase());
      sa.head = a->headPath();
    }
    bare.push_back(sa);
    bare.push_back({false, q->position(), {}, {}, q->outlinePath(),
                    q->style().borderType == LineFillType::dashed ? q->dashedOutlinePath() : q->outlinePath(),
                    q->style().fillColor, q->style().fillType == FillType::diagonalStripes, false});
  }
  game.stepOnce(0);
  GamePlayback(game).seekTo(std::chrono::seconds(1));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
  cairo_t* cr = cairo_create(surface);
  double ours = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    game.render(cr);
    cairo_surface_flush(surface);
    auto t1 = Clock::now();
    drawBare(cr, bare);
    cairo_surface_flush(surface);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  report(state, ours / state.iterations(), reference / state.iterations());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_Seek(benchmark::State& state) {
  AnalysisGame game({1920, 1080}, quiet());
  game.load();
  std::vector<Track> tracks;
  for (int i = 0; i < 300; ++i) {
    auto a = makeArrow(i);
    tracks.push_back(keyArrow(*a, i, {0, 0}));
    game.addAnnotations({a});
  }
  game.stepOnce(0);
  double ours = 0, reference = 0, t = 0.3;
  // What a seek must give: every annotation's position and whether it shows at t.
  std::vector<sc::Vec2> positions(tracks.size());
  std::vector<char> shown(tracks.size());
  for (auto _ : state) {
    t = std::fmod(t + 1.37, 9.5);
    auto t0 = Clock::now();
    GamePlayback(game).seekTo(toDuration(t));
    auto t1 = Clock::now();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      positions[i] = placeOnTrack(tracks[i], t);
      shown[i] = t >= 0 && t < 100;
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(shown.data());
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  report(state, ours / state.iterations(), reference / state.iterations());
}

// The part of a seek that the reference skips and no scene can: the values put into the 300 annotations the
// scene draws from (each a component of its own on the heap, set through its setters) rather than into two flat
// arrays. The same bisection as the reference, its positions and visibility set on the arrows; beside the
// reference, as BM_Seek measures it.
void BM_SeekFloor(benchmark::State& state) {
  AnalysisGame game({1920, 1080}, quiet());
  game.load();
  std::vector<Track> tracks;
  std::vector<std::shared_ptr<Arrow>> arrows;
  for (int i = 0; i < 300; ++i) {
    auto a = makeArrow(i);
    tracks.push_back(keyArrow(*a, i, {0, 0}));
    arrows.push_back(a);
    game.addAnnotations({a});
  }
  game.stepOnce(0);
  auto place = [&tracks](std::size_t i, double t) { return placeOnTrack(tracks[i], t); };
  double floor = 0, reference = 0, t = 0.3;
  std::vector<sc::Vec2> positions(tracks.size());
  std::vector<char> shown(tracks.size());
  for (auto _ : state) {
    t = std::fmod(t + 1.37, 9.5);
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < arrows.size(); ++i) {
      arrows[i]->setPosition(place(i, t));
      arrows[i]->setVisible(t >= 0 && t < 100);
    }
    auto t1 = Clock::now();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      positions[i] = place(i, t);
      shown[i] = t >= 0 && t < 100;
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(shown.data());
    floor += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  report(state, floor / state.iterations(), reference / state.iterations());
}

// What the user waits for after a seek: the scene moved to the time and one frame drawn, beside the same 300
// arrows placed at that time by the bisection and drawn by the bare Cairo painter. The positions the seek left
// are checked against the bisection's, outside the timing.
void BM_SeekAndDraw(benchmark::State& state) {
  AnalysisGame game({1920, 1080}, quiet());
  game.load();
  game.setCanvasSize({1920, 1080});
  std::vector<Track> tracks;
  std::vector<std::shared_ptr<Arrow>> arrows;
  std::vector<BareShape> bare;
  for (int i = 0; i < 300; ++i) {
    auto a = makeArrow(i);
    Track keys;
    for (int k = 0; k < 20; ++k) {
      sc::Vec2 v{40.0 + (i * 37) % 1800 + 10.0 * k, 40.0 + (i * 53) % 1000 + 5.0 * k};
      a->keyframedProperties()[0]->addOrUpdateKeyframe(v, 0.5 * k);
      keys.emplace_back(0.5 * k, v);
    }
    tracks.push_back(keys);
    BareShape sa{true, {}, {}, {}, {}, {}, a->fillColor(), false, a->fillType() == ArrowFillType::dashed};
    if (sa.dashedBody) {
      sa.body = a->dashedTrail();
    } else {
      sa.body.moveTo(a->p1());
      sa.body.lineTo(*a->headBase());
      sa.head = a->headPath();
    }
    bare.push_back(sa);
    arrows.push_back(a);
    game.addAnnotations({a});
  }
  game.stepOnce(0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
  cairo_t* cr = cairo_create(surface);
  double ours = 0, reference = 0, t = 0.3;
  bool same = true;
  for (auto _ : state) {
    t = std::fmod(t + 1.37, 9.5);
    auto t0 = Clock::now();
    GamePlayback(game).seekTo(toDuration(t));
    game.render(cr);
    cairo_surface_flush(surface);
    auto t1 = Clock::now();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      bare[i].at = placeOnTrack(tracks[i], t);
    }
    drawBare(cr, bare);
    cairo_surface_flush(surface);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
    for (std::size_t i = 0; i < arrows.size(); ++i) {
      auto d = arrows[i]->position() - bare[i].at;
      same = same && std::abs(d.x) < 1e-6 && std::abs(d.y) < 1e-6 && arrows[i]->isVisible();
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!same) state.SkipWithError("the seek left the arrows elsewhere than the bisection");
  report(state, ours / state.iterations(), reference / state.iterations());
}

void BM_Metadata(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) {
    auto a = makeArrow(i);
    for (int k = 1; k < 6; ++k) a->keyframedProperties()[0]->addOrUpdateKeyframe({1.0 * k, 2.0 * k}, k * 0.25);
    texts.push_back(a->metadataToJsonMap().dump());
  }
  double ours = 0, reference = 0;
  std::size_t sink = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (auto& text : texts) {
      auto m = ArrowMetadata::fromJson(Json::parse(text));
      sink += m.toJson().dump().size();
    }
    auto t1 = Clock::now();
    for (auto& text : texts) sink += Json::parse(text).dump().size();
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(sink);
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  report(state, ours / state.iterations(), reference / state.iterations());
}

}  // namespace

BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Metadata)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
