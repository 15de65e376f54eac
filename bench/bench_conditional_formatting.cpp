// Conditional formatting, two cases.
// Cold: 1,000 distinct cell values asked of a cold evaluator until every answer has settled, beside 1,000 direct
// evaluations of the same comparison on the same engine, each awaited by its caller as the evaluator awaits its own.
// Drawn: a 10,000-cell column under three rules with warm caches, each cell evaluated, its format laid over its
// configs and drawn with Pango, beside a bare Cairo and Pango loop drawing the same cells in their final colours.
// Each ratio is the reference's time over the formatted side's (1 when the formatting costs nothing).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <string>
#include <vector>

#include "../packages/document_manager/tests/cf_scripted_formula_service.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_rendering.h"
#include "veltra/document_manager/free_document/models/general_configs.h"
#include "veltra/document_manager/utils/json_converters.h"

using namespace veltra;
using namespace veltra::document_manager;

namespace {

constexpr int kValues = 1000;

ConditionalFormattingRuleSet comparisonRule() {
  return ConditionalFormattingRuleSet::fromJson(Json::parse(
      R"({"rules":[{"id":"A","scope":"self","condition":{"operator":"greaterThan","values":["500"],"valueType":"number"}}]})"));
}

double coldUntilSettled(platform::async::Loop& loop, const std::shared_ptr<cf_testing::ScriptedFormulaService>& service,
                        const ConditionalFormattingRuleSet& set) {
  auto start = std::chrono::steady_clock::now();
  ConditionalFormattingEvaluator evaluator(service);
  int matched = 0;
  for (int v = 0; v < kValues; ++v) (void)evaluator.evaluateCell("K", set, ConditionalFormattingValueSource::dataBound(flows::FormulaValue(v)));
  loop.runUntilIdle();
  for (int v = 0; v < kValues; ++v) {
    matched += evaluator.evaluateCell("K", set, ConditionalFormattingValueSource::dataBound(flows::FormulaValue(v)))
                   .matchedRule.has_value();
  }
  benchmark::DoNotOptimize(matched);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

platform::async::Future<bool> awaitedComparison(std::shared_ptr<cf_testing::ScriptedFormulaService> service, int v) {
  flows::FormulaAlias a, value;
  a.path.push_back(std::make_shared<core::NamedPathComponent>("a"));
  a.value = flows::FormulaValue(std::int64_t{500});
  value.path.push_back(std::make_shared<core::NamedPathComponent>("v"));
  value.value = flows::FormulaValue(v);
  std::string text = "$v > $a";
  std::vector<flows::FormulaAlias> aliases{a, value};
  auto outcome = co_await service->evaluate(text, aliases);
  const auto& r = outcome.result.value();
  co_return r.is<bool>() && r.as<bool>();
}

double direct(platform::async::Loop& loop, const std::shared_ptr<cf_testing::ScriptedFormulaService>& service) {
  auto start = std::chrono::steady_clock::now();
  std::vector<platform::async::Future<bool>> answers;
  for (int v = 0; v < kValues; ++v) answers.push_back(awaitedComparison(service, v));
  loop.runUntilIdle();
  int matched = 0;
  for (const auto& answer : answers) matched += answer.result();
  benchmark::DoNotOptimize(matched);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CfColdValuesBesideDirectEvaluations(benchmark::State& state) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  auto service = std::make_shared<cf_testing::ScriptedFormulaService>();
  service->record = false;
  auto set = comparisonRule();
  double cold = 0, reference = 0;
  for (auto _ : state) {
    cold += coldUntilSettled(loop, service, set);
    reference += direct(loop, service);
  }
  state.counters["evaluator_ms"] = cold * 1000 / static_cast<double>(state.iterations());
  state.counters["direct_ms"] = reference * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = reference / cold;
}
BENCHMARK(BM_CfColdValuesBesideDirectEvaluations)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr int kCells = 10000;
constexpr int kCellWidth = 120, kCellHeight = 20;

// Low values red, high ones green and bold, the middle band's text blue; most cells match one rule.
ConditionalFormattingRuleSet threeRules() {
  return ConditionalFormattingRuleSet::fromJson(Json::parse(R"({"rules":[
    {"id":"LOW","scope":"self","condition":{"operator":"lessThan","values":["100"],"valueType":"number"},
     "format":{"backgroundColorHex":"#F8D0D0"}},
    {"id":"HIGH","scope":"self","condition":{"operator":"greaterThan","values":["900"],"valueType":"number"},
     "format":{"backgroundColorHex":"#D0F8D0","bold":true}},
    {"id":"MID","scope":"self","condition":{"operator":"between","values":["400","600"],"valueType":"number"},
     "format":{"textColorHex":"#2040C0"}}]})"));
}

struct CellLook {
  double bg[3];
  double fg[3];
  bool bold;
};

void channels(Color c, double out[3]) {
  out[0] = c.red() / 255.0;
  out[1] = c.green() / 255.0;
  out[2] = c.blue() / 255.0;
}

struct Painter {
  cairo_surface_t* surface;
  cairo_t* cr;
  PangoLayout* layout;
  PangoFontDescription* regular;
  PangoFontDescription* bold;
  Painter()
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCellWidth, kCellHeight * 50)),
        cr(cairo_create(surface)),
        layout(pango_cairo_create_layout(cr)),
        regular(pango_font_description_from_string("Sans 10")),
        bold(pango_font_description_from_string("Sans Bold 10")) {}
  ~Painter() {
    pango_font_description_free(regular);
    pango_font_description_free(bold);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Rows wrap over a 50-cell strip, so the surface stays small and every cell still reaches the pixels.
  void draw(int row, const CellLook& look, const std::string& text) {
    double y = (row % 50) * kCellHeight;
    cairo_set_source_rgb(cr, look.bg[0], look.bg[1], look.bg[2]);
    cairo_rectangle(cr, 0, y, kCellWidth, kCellHeight);
    cairo_fill(cr);
    pango_layout_set_font_description(layout, look.bold ? bold : regular);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    cairo_set_source_rgb(cr, look.fg[0], look.fg[1], look.fg[2]);
    cairo_move_to(cr, 4, y + 2);
    pango_cairo_show_layout(cr, layout);
  }
};

CellLook lookOf(const GeneralConfigs& configs) {
  CellLook look{};
  channels(configs.backgroundColor.value_or(Color(0xFFFFFFFFu)), look.bg);
  const auto& style = configs.textStyle;
  channels(style && style->colorHex ? colorFromHex(*style->colorHex) : Color(0xFF000000u), look.fg);
  look.bold = style && style->bold.value_or(false);
  return look;
}

void BM_CfDrawnColumnBesideBareDrawing(benchmark::State& state) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  auto service = std::make_shared<cf_testing::ScriptedFormulaService>();
  service->record = false;
  auto set = threeRules();
  ConditionalFormattingEvaluator evaluator(service);
  std::vector<std::string> texts;
  std::vector<ConditionalFormattingValueSource> sources;
  for (int row = 0; row < kCells; ++row) {
    int v = (row * 37) % 1000;
    texts.push_back(std::to_string(v));
    sources.push_back(ConditionalFormattingValueSource::dataBound(flows::FormulaValue(v)));
  }
  GeneralConfigs own = GeneralConfigs::dvCell(std::nullopt, true).copyWith(Wrapped<Color>(Color(0xFFFFFFFFu)));
  // Warm the caches, then take each cell's final look for the bare loop.
  for (const auto& source : sources) (void)evaluator.evaluateCell("K", set, source);
  loop.runUntilIdle();
  std::vector<CellLook> finals;
  int formatted = 0;
  for (const auto& source : sources) {
    auto evaluation = evaluator.evaluateCell("K", set, source);
    formatted += evaluation.matchedRule.has_value();
    finals.push_back(lookOf(applyConditionalFormattingToConfigs(
        own, evaluation.matchedRule ? std::optional(evaluation.matchedRule->format) : std::nullopt)));
  }
  if (formatted == 0 || evaluator.hasPendingWork()) {
    state.SkipWithError("the caches did not warm");
    return;
  }
  Painter painter;
  double withRules = 0, bare = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int row = 0; row < kCells; ++row) {
      auto evaluation = evaluator.evaluateCell("K", set, sources[row]);
      auto configs = applyConditionalFormattingToConfigs(
          own, evaluation.matchedRule ? std::optional(evaluation.matchedRule->format) : std::nullopt);
      painter.draw(row, lookOf(configs), texts[row]);
    }
    cairo_surface_flush(painter.surface);
    auto middle = std::chrono::steady_clock::now();
    for (int row = 0; row < kCells; ++row) painter.draw(row, finals[row], texts[row]);
    cairo_surface_flush(painter.surface);
    auto end = std::chrono::steady_clock::now();
    withRules += std::chrono::duration<double>(middle - start).count();
    bare += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["formatted_ms"] = withRules * 1000 / static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bare * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = bare / withRules;
  state.counters["formatted_cells"] = formatted;
}
BENCHMARK(BM_CfDrawnColumnBesideBareDrawing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
