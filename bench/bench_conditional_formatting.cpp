// Conditional formatting: 1,000 distinct cell values asked of a cold evaluator until every answer has settled,
// beside 1,000 direct evaluations of the same comparison on the same engine, each awaited by its caller as the
// evaluator awaits its own. The ratio is the direct side's time over the evaluator's (1 when the caches, keys and
// scheduling cost nothing).
#include <benchmark/benchmark.h>

#include <chrono>

#include "../packages/document_manager/tests/cf_scripted_formula_service.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"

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

}  // namespace

BENCHMARK_MAIN();
