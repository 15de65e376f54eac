// Annotation shapes beside a bare Cairo and Pango loop drawing the same in the same run, so the ratio holds on a
// busy machine: a 1920 x 1080 frame of 100 texts, 100 player identifiers, 100 rings, 100 light beams, 100 fields
// of view in their reveal and 100 striped polygons. The bare loop lays each text out once per frame, as any painter
// of changing words must. Reports ours, the reference and their ratio (reference time / our time: 1 means as fast
// as the bare drawing). A second frame draws 100 connectors of three rings each, half of them with dashed lines,
// beside the same rings and fading lines drawn with bare Cairo.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "annotate_video_cut/game/annotations/field_of_view/field_of_view.h"
#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"
#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "veltra/platform/scene/paint.h"

namespace {

using namespace veltra::match_analysis::game;
namespace sc = veltra::platform::scene;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

AnalysisGameCallbacks quiet() {
  AnalysisGameCallbacks c;
  c.getPosition = [] { return std::chrono::microseconds(0); };
  return c;
}

sc::Vec2 spot(int i, int a, int b) { return {60.0 + (i * a) % 1780, 60.0 + (i * b) % 960}; }

// What the bare loop draws for each shape, taken from the shapes once.
struct BareText {
  sc::Vec2 at;
  std::string words;
  double width, size;
};
struct BareLabel {
  sc::Vec2 at;
  std::string number, name;
  sc::Path outline;
  sc::Vec2 offset;
};
struct BareRing {
  sc::Vec2 at, size;
};
struct BareBeam {
  sc::Vec2 at, size;
  sc::Path column;
};
struct BareCone {
  sc::Vec2 at;
  FieldOfViewGeometry geometry;
};
struct BarePolygon {
  sc::Vec2 at;
  sc::Path outline;
};

PangoLayout* layoutOf(cairo_t* cr, const std::string& text, double size, int weight, double width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, "Montserrat");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_line_spacing(layout, 1.2f);
  if (width > 0) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return layout;
}

void ellipseArc(cairo_t* cr, sc::Vec2 c, double rx, double ry, double a0, double a1) {
  cairo_save(cr);
  cairo_translate(cr, c.x, c.y);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, a0, a1);
  cairo_restore(cr);
}

void drawBare(cairo_t* cr, const std::vector<BareText>& texts, const std::vector<BareLabel>& labels,
              const std::vector<BareRing>& rings, const std::vector<BareBeam>& beams,
              const std::vector<BareCone>& cones, const std::vector<BarePolygon>& polygons, double angle) {
  for (auto& t : texts) {
    PangoLayout* l = layoutOf(cr, t.words, t.size, 400, t.width);
    cairo_move_to(cr, t.at.x, t.at.y);
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_show_layout(cr, l);
    g_object_unref(l);
  }
  for (auto& b : labels) {
    cairo_save(cr);
    cairo_translate(cr, b.at.x - b.offset.x, b.at.y - b.offset.y);
    cairo_new_path(cr);
    b.outline.appendTo(cr);
    sc::setSourceArgb(cr, 0xFF1E1E1E);
    cairo_fill(cr);
    PangoLayout* number = layoutOf(cr, b.number, 16, 500, 0);
    PangoLayout* name = layoutOf(cr, b.name, 16, 400, 0);
    int nw, nh;
    pango_layout_get_pixel_size(number, &nw, &nh);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 12, 8);
    pango_cairo_show_layout(cr, number);
    cairo_move_to(cr, 12 + nw + 21, 8);
    pango_cairo_show_layout(cr, name);
    cairo_move_to(cr, 12 + nw + 10, 8);
    cairo_rel_line_to(cr, 0, 24);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    g_object_unref(number);
    g_object_unref(name);
    cairo_restore(cr);
  }
  double gap = 0.7, sweep = (2 * std::numbers::pi - 3 * gap) / 3;
  for (auto& r : rings) {
    cairo_save(cr);
    cairo_translate(cr, r.at.x, r.at.y);
    cairo_new_path(cr);
    ellipseArc(cr, r.size * 0.5, (r.size.x - 6) / 2, (r.size.y - 6) / 2, 0, 2 * std::numbers::pi);
    sc::setSourceArgb(cr, 0xFF660000);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    sc::Vec2 c = r.size * 0.5;
    double rx = (r.size.x + 6) / 2, ry = (r.size.y + 6) / 2, a = angle;
    cairo_set_line_width(cr, 6);
    for (int i = 0; i < 3; ++i) {
      auto g = sc::linearGradient(c + sc::Vec2{std::cos(a) * rx, std::sin(a) * ry},
                                  c + sc::Vec2{std::cos(a + sweep) * rx, std::sin(a + sweep) * ry},
                                  {{0, 0xFFFFFFFF}, {1, 0x00FFFFFF}});
      cairo_new_path(cr);
      ellipseArc(cr, c, rx, ry, a, a + sweep);
      cairo_set_source(cr, g.get());
      cairo_stroke(cr);
      a += gap + sweep;
    }
    cairo_restore(cr);
  }
  for (auto& b : beams) {
    cairo_save(cr);
    cairo_translate(cr, b.at.x, b.at.y);
    cairo_new_path(cr);
    b.column.appendTo(cr);
    auto glow = sc::radialGradient({b.size.x / 2, b.size.y - 13}, b.size.y, {{0, 0x7EFFFFFF}, {0.85, 0x00FFFFFF}});
    cairo_set_source(cr, glow.get());
    cairo_fill(cr);
    cairo_new_path(cr);
    ellipseArc(cr, {b.size.x / 2, b.size.y - 13}, b.size.x / 2, 13, -0.4 * std::numbers::pi, 1.4 * std::numbers::pi);
    auto shade = sc::linearGradient({b.size.x / 2, b.size.y - 26}, {b.size.x / 2, b.size.y},
                                    {{0, 0x46FFFFFF}, {1, 0xFFFFFFFF}});
    cairo_set_source(cr, shade.get());
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  for (auto& c : cones) {
    cairo_save(cr);
    cairo_translate(cr, c.at.x, c.at.y);
    auto g = c.geometry.scaled(0.5);
    double r = std::max(g.lengthA, g.lengthB);
    cairo_new_path(cr);
    g.wedgePath().appendTo(cr);
    auto fill = sc::radialGradient({0, 0}, r, {{0, 0x3EFF0000}, {1, 0x00FF0000}});
    cairo_set_source(cr, fill.get());
    cairo_fill(cr);
    cairo_new_path(cr);
    for (sc::Vec2 e : {g.rayA(), g.rayB()}) {
      cairo_move_to(cr, 0, 0);
      cairo_line_to(cr, e.x, e.y);
    }
    auto border = sc::radialGradient({0, 0}, r, {{0, 0xFFFF0000}, {1, 0x00FF0000}});
    cairo_set_source(cr, border.get());
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  for (auto& p : polygons) {
    cairo_save(cr);
    cairo_translate(cr, p.at.x, p.at.y);
    AngleStripePattern{0, 0x3EFF0000, 50, 15, -0.7853981633974483}.paintOnPath(cr, p.outline);
    cairo_new_path(cr);
    p.outline.appendTo(cr);
    sc::setSourceArgb(cr, 0xFFFF0000);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

void BM_ShapesFrame(benchmark::State& state) {
  AnalysisGame game({1920, 1080}, quiet());
  game.load();
  game.setCanvasSize({1920, 1080});
  std::vector<BareText> texts;
  std::vector<BareLabel> labels;
  std::vector<BareRing> rings;
  std::vector<BareBeam> beams;
  std::vector<BareCone> cones;
  std::vector<BarePolygon> polygons;
  const char* words[] = {"Press high", "Overlap on the left wing", "Goal", "Cover the pass lane to the pivot"};
  for (int i = 0; i < 100; ++i) {
    auto t = Text::init("t", Tsid(i + 1), 0, 100, 1);
    Json m = t->metadataToJson();
    m["text"] = std::string(words[i % 4]) + " " + std::to_string(i);
    m["size"] = Vector2JsonConverter::toJson({140, 40});
    m["position"] = KeyframesMapConverter::toJson({{0.0, spot(i, 37, 53)}});
    t->populateMetadataFromJson(m);
    texts.push_back({t->position(), t->text(), 140, 24});

    auto id = ID::init("id", Tsid(1000 + i), 0, 100, 1);
    id->renderPosition(spot(i, 41, 29));
    auto info = id->painterInfo();
    labels.push_back({id->position(), std::to_string(id->playerNumber()), id->playerName(), info.containerPath,
                      info.drawingOffset});

    auto r = Ring::init("r", Tsid(2000 + i), 0, 100, 1);
    r->renderPosition(spot(i, 59, 31));
    rings.push_back({r->position(), r->size()});

    auto b = LightBeam::init("b", Tsid(3000 + i), 0, 100, 1);
    b->renderPosition(spot(i, 23, 47));
    beams.push_back({b->position(), b->size(), b->columnPath()});

    auto f = FieldOfView::init("f", Tsid(4000 + i), 0, 100, 1);
    f->keyframedProperties()[0]->addOrUpdateKeyframe(spot(i, 31, 43), 0);
    f->setPosition(spot(i, 31, 43));
    cones.push_back({f->position(), f->geometry()});

    auto p = Polygon::init("p", Tsid(5000 + i), 0, 100, 1);
    Json pm = p->metadataToJson();
    pm["vertices"] = Json::array();
    for (sc::Vec2 v : {sc::Vec2{0, 0}, sc::Vec2{120, 10}, sc::Vec2{140, 90}, sc::Vec2{60, 130}, sc::Vec2{-10, 70}}) {
      pm["vertices"].push_back({{"offset", Vector2JsonConverter::toJson(v)}});
    }
    pm["position"] = KeyframesMapConverter::toJson({{0.0, spot(i, 47, 19)}});
    pm["fill_type"] = "diagonalStripes";
    p->populateMetadataFromJson(pm);
    polygons.push_back({p->position(), p->outlinePath()});
    game.addAnnotations({t, id, r, b, f, p});
  }
  game.stepOnce(0);
  game.stepOnce(0.15);  // the cones halfway through their reveal
  GamePlayback(game).seekTo(std::chrono::seconds(1));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
  cairo_t* cr = cairo_create(surface);
  double ours = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    game.render(cr);
    cairo_surface_flush(surface);
    auto t1 = Clock::now();
    drawBare(cr, texts, labels, rings, beams, cones, polygons, -0.5);
    cairo_surface_flush(surface);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  state.counters["ours_ms"] = ours / state.iterations() * 1000;
  state.counters["reference_ms"] = reference / state.iterations() * 1000;
  state.counters["ratio"] = ours > 0 ? reference / ours : 0;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_ShapesFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One connector as the bare loop draws it: ring boxes and centres, the line's look.
struct BareChain {
  std::vector<sc::Vec2> topLefts, centres, sizes;
  sc::Vec2 gap;
  std::array<std::uint32_t, 3> line;
  double width;
  bool dashed;
};

void drawBareChains(cairo_t* cr, const std::vector<BareChain>& chains, double angle) {
  static const double dash[] = {20, 5};
  double gap = 0.7, sweep = (2 * std::numbers::pi - 3 * gap) / 3;
  for (auto& c : chains) {
    cairo_save(cr);
    cairo_set_line_width(cr, c.width);
    if (c.dashed) cairo_set_dash(cr, dash, 2, 0);
    for (std::size_t i = 1; i < c.centres.size(); ++i) {
      sc::Vec2 a = c.centres[i - 1], b = c.centres[i];
      double h = c.sizes[i - 1].y, d = (b - a).length();
      sc::Vec2 step = (b - a) * (h / d);
      auto g = sc::linearGradient(a + step, b - step, {{0.0465, c.line[0]}, {0.495, c.line[1]}, {0.95, c.line[2]}});
      cairo_new_path(cr);
      cairo_move_to(cr, a.x, a.y);
      cairo_line_to(cr, b.x, b.y);
      cairo_set_source(cr, g.get());
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    for (std::size_t i = 0; i < c.centres.size(); ++i) {
      sc::Vec2 size = c.sizes[i];
      cairo_save(cr);
      cairo_translate(cr, c.topLefts[i].x, c.topLefts[i].y);
      sc::Vec2 inner = size - c.gap;
      cairo_new_path(cr);
      ellipseArc(cr, c.gap * 0.5 + inner * 0.5, inner.x / 2, inner.y / 2, 0, 2 * std::numbers::pi);
      sc::setSourceArgb(cr, 0xFF660000);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      double rx = (size.x + 6) / 2, ry = (size.y + 6) / 2, a = angle;
      sc::Vec2 centre = sc::Vec2{-3, -3} + sc::Vec2{rx, ry};
      cairo_set_line_width(cr, 6);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      for (int k = 0; k < 3; ++k) {
        auto g = sc::linearGradient(centre + sc::Vec2{std::cos(a) * rx, std::sin(a) * ry},
                                    centre + sc::Vec2{std::cos(a + sweep) * rx, std::sin(a + sweep) * ry},
                                    {{0, 0xFFFFFFFF}, {1, 0x00FFFFFF}});
        cairo_new_path(cr);
        ellipseArc(cr, centre, rx, ry, a, sweep + a);
        cairo_set_source(cr, g.get());
        cairo_stroke(cr);
        a += gap + sweep;
      }
      cairo_restore(cr);
    }
  }
}

void BM_ConnectorsFrame(benchmark::State& state) {
  AnalysisGame game({1920, 1080}, quiet());
  game.load();
  game.setCanvasSize({1920, 1080});
  std::vector<BareChain> chains;
  std::vector<std::shared_ptr<Connector>> connectors;
  for (int i = 0; i < 100; ++i) {
    auto c = Connector::init("c", Tsid(6000 + i), 0, 100, 1);
    Json m = c->metadataToJson();
    m["reference_points"] = Json::array();
    for (sc::Vec2 centre : {spot(i, 37, 53), spot(i + 7, 41, 29), spot(i + 13, 59, 31)}) {
      m["reference_points"].push_back({{"position", KeyframesMapConverter::toJson({{0.0, centre - sc::Vec2{57, 17}}})},
                                       {"size", Vector2JsonConverter::toJson({114, 34})},
                                       {"associated_track_id", nullptr}});
    }
    m["position"] = Vector2JsonConverter::toJson({0, 0});
    m["line_fill_type"] = i % 2 ? "dashed" : "solid";
    c->populateMetadataFromJson(m);
    connectors.push_back(c);
    game.addAnnotations({c});
  }
  game.stepOnce(0);
  GamePlayback(game).seekTo(std::chrono::seconds(1));
  for (auto& c : connectors) {
    BareChain chain{{}, {}, {}, c->connectorRings()[0]->ovalAndSegmentsGap(), c->lineGradientColors(), c->lineWidth(),
                    c->lineFillType() == LineFillType::dashed};
    for (auto& r : c->connectorRings()) {
      chain.topLefts.push_back(c->position() + r->position());
      chain.centres.push_back(c->position() + r->centre());
      chain.sizes.push_back(r->size());
    }
    chains.push_back(std::move(chain));
  }
  double angle = connectors[0]->connectorRings()[0]->segmentAngle();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
  cairo_t* cr = cairo_create(surface);
  double ours = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    game.render(cr);
    cairo_surface_flush(surface);
    auto t1 = Clock::now();
    drawBareChains(cr, chains, angle);
    cairo_surface_flush(surface);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  state.counters["ours_ms"] = ours / state.iterations() * 1000;
  state.counters["reference_ms"] = reference / state.iterations() * 1000;
  state.counters["ratio"] = ours > 0 ? reference / ours : 0;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_ConnectorsFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
