// Formulas: parsing and evaluating 10,000 arithmetic formulas beside muparser on the same expressions; one formula
// over 10,000 data-view rows beside a plain loop and muparser over the same values; and formulas that read a row's
// values, evaluated for each of 1,000 rows as a view's formula columns are, beside muparser's compiled expressions
// over the same values bound to its variables (ratio) and beside the floor (floor_ratio): those evaluations plus
// the resolver's answers every reference needs, asked for alone.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <chrono>
#include <cmath>
#include <random>

#include "antlr/parsing.h"
#include "antlr/semantic/compiled_formula.h"
#include "antlr/semantic/flow_parser_visitor_impl.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/platform/async/async.h"

using namespace veltra::flows;

namespace {

// Expressions both languages read the same way: + - * / and parentheses over small numbers.
std::string expression(std::mt19937& rng, int depth) {
  if (depth == 0 || rng() % 4 == 0) {
    const int v = 1 + static_cast<int>(rng() % 9);  // small enough that no integer product overflows
    return rng() % 3 == 0 ? std::to_string(v) + ".5" : std::to_string(v);
  }
  static const char* ops[] = {"+", "-", "*", "/"};
  std::string left = expression(rng, depth - 1), right = expression(rng, depth - 1);
  std::string e = left + ops[rng() % 4] + right;
  return rng() % 2 ? "(" + e + ")" : e;
}

const std::vector<std::string>& formulas() {
  static const std::vector<std::string> all = [] {
    std::mt19937 rng(42);
    std::vector<std::string> out;
    mu::Parser parser;
    // Expressions that divide by zero anywhere are left out: the two languages answer them differently on purpose.
    while (out.size() < 10000) {
      std::string e = expression(rng, 4);
      parser.SetExpr(e);
      if (!std::isfinite(parser.Eval())) continue;
      auto parsed = detail::parseWithErrors(e, flowsLocalizationsEn());
      detail::FlowParserVisitorImpl visitor({}, nullptr, false, flowsLocalizationsEn());
      (void)visitor.evaluate(parsed->tree);
      if (visitor.errors().empty()) out.push_back(std::move(e));
    }
    return out;
  }();
  return all;
}

double asDouble(const EvaluationResult& r) { return r.value().isNumber() ? r.value().toDouble() : std::nan(""); }

bool agrees(double got, double expected) {
  return std::fabs(got - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)) || (std::isinf(got) && std::isinf(expected));
}

// Every side gives the same values before anything is timed: the visitor, the compiled program and muparser.
std::string firstDifference() {
  mu::Parser parser;
  for (const auto& f : formulas()) {
    parser.SetExpr(f);
    const double expected = parser.Eval();
    auto parsed = detail::parseWithErrors(f, flowsLocalizationsEn());
    detail::FlowParserVisitorImpl visitor({}, nullptr, false, flowsLocalizationsEn());
    auto r = visitor.evaluate(parsed->tree);
    const double got = r.now ? asDouble(*r.now) : std::nan("");
    if (!agrees(got, expected)) return f + " gives " + std::to_string(got) + ", muparser " + std::to_string(expected);
    const auto compiled = detail::CompiledFormula::compile(parsed->tree);
    const auto run = compiled ? compiled->evaluate() : std::nullopt;
    if (!run) return f + " is not run by the compiled program";
    if (!agrees(asDouble(*run), expected)) {
      return f + " compiled gives " + std::to_string(asDouble(*run)) + ", muparser " + std::to_string(expected);
    }
  }
  return {};
}

// The formulas are made (and the parser's shared prediction tables filled) before anything is timed.
void BM_FlowsParse(benchmark::State& state) {
  (void)formulas();
  for (auto _ : state) {
    for (const auto& f : formulas()) benchmark::DoNotOptimize(detail::parseWithErrors(f, flowsLocalizationsEn()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(formulas().size()));
}
BENCHMARK(BM_FlowsParse)->Unit(benchmark::kMillisecond);

// muparser compiles on its first evaluation: its parse is SetExpr plus that first Eval.
void BM_MuparserParse(benchmark::State& state) {
  (void)formulas();
  for (auto _ : state) {
    for (const auto& f : formulas()) {
      mu::Parser parser;
      parser.SetExpr(f);
      benchmark::DoNotOptimize(parser.Eval());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(formulas().size()));
}
BENCHMARK(BM_MuparserParse)->Unit(benchmark::kMillisecond);

// The tree walked by the visitor, as evaluation ran before formulas were compiled.
void BM_FlowsEvaluateParsedVisitor(benchmark::State& state) {
  if (const auto difference = firstDifference(); !difference.empty()) {
    state.SkipWithError(("results differ: " + difference).c_str());
    return;
  }
  std::vector<std::unique_ptr<detail::ParsedFormula>> trees;
  for (const auto& f : formulas()) trees.push_back(detail::parseWithErrors(f, flowsLocalizationsEn()));
  for (auto _ : state) {
    for (const auto& t : trees) {
      detail::FlowParserVisitorImpl visitor({}, nullptr, false, flowsLocalizationsEn());
      benchmark::DoNotOptimize(visitor.evaluate(t->tree));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(formulas().size()));
}
BENCHMARK(BM_FlowsEvaluateParsedVisitor)->Unit(benchmark::kMillisecond);

std::vector<detail::CompiledFormula> compiledFormulas(bool fold) {
  std::vector<detail::CompiledFormula> programs;
  for (const auto& f : formulas()) {
    programs.push_back(*detail::CompiledFormula::compile(detail::parseWithErrors(f, flowsLocalizationsEn())->tree, fold));
  }
  return programs;
}

void evaluateCompiled(benchmark::State& state, bool fold) {
  if (const auto difference = firstDifference(); !difference.empty()) {
    state.SkipWithError(("results differ: " + difference).c_str());
    return;
  }
  const auto programs = compiledFormulas(fold);
  for (auto _ : state) {
    for (const auto& p : programs) benchmark::DoNotOptimize(p.evaluate());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(formulas().size()));
}

// Parsed and compiled once, evaluated many times, operations on literals done at compile time as muparser's
// default optimiser does: the counterpart of BM_MuparserEvaluateCompiled.
void BM_FlowsEvaluateCompiled(benchmark::State& state) { evaluateCompiled(state, true); }
BENCHMARK(BM_FlowsEvaluateCompiled)->Unit(benchmark::kMillisecond);

void evaluateMuparser(benchmark::State& state, bool optimise) {
  std::vector<std::unique_ptr<mu::Parser>> parsers;
  for (const auto& f : formulas()) {
    parsers.push_back(std::make_unique<mu::Parser>());
    parsers.back()->EnableOptimizer(optimise);
    parsers.back()->SetExpr(f);
    (void)parsers.back()->Eval();
  }
  for (auto _ : state) {
    for (const auto& p : parsers) benchmark::DoNotOptimize(p->Eval());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(formulas().size()));
}

void BM_MuparserEvaluateCompiled(benchmark::State& state) { evaluateMuparser(state, true); }
BENCHMARK(BM_MuparserEvaluateCompiled)->Unit(benchmark::kMillisecond);

// Every operation run on each evaluation, on both sides.
void BM_FlowsEvaluateCompiledUnfolded(benchmark::State& state) { evaluateCompiled(state, false); }
BENCHMARK(BM_FlowsEvaluateCompiledUnfolded)->Unit(benchmark::kMillisecond);

void BM_MuparserEvaluateUnoptimised(benchmark::State& state) { evaluateMuparser(state, false); }
BENCHMARK(BM_MuparserEvaluateUnoptimised)->Unit(benchmark::kMillisecond);

void BM_FlowsEvaluateText(benchmark::State& state) {
  (void)formulas();
  for (auto _ : state) {
    for (const auto& f : formulas()) benchmark::DoNotOptimize(evaluateFormula(f, EvaluationOptions()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(formulas().size()));
}
BENCHMARK(BM_FlowsEvaluateText)->Unit(benchmark::kMillisecond);

// Data whose references name their rows as they are: no id paths to translate.
class PathsAsTheyAre : public DataReferenceResolver {
 public:
  Future<DataReference> replaceTsidPathComponents(DataReference r, std::map<Tsid, Tsid>) override {
    return Future<DataReference>::value(r);
  }
  Future<DataReference> resolveToTsidPath(DataReference r, FormulaContexts) override {
    return Future<DataReference>::value(r);
  }
  Future<DataReference> resolveFromTsidPath(DataReference r, FormulaContexts) override {
    return Future<DataReference>::value(r);
  }
};

// A column of 10,000 rows behind one reference.
class ColumnResolver final : public PathsAsTheyAre {
 public:
  explicit ColumnResolver(FormulaValue column) : column_(std::move(column)) {}
  Future<std::optional<std::string>> validate(DataReference, bool) override {
    return Future<std::optional<std::string>>::value(std::nullopt);
  }
  Future<bool> hasCircularReference(DataReference) override { return Future<bool>::value(false); }
  Future<bool> supportsAggregate(DataReference) override { return Future<bool>::value(false); }
  Future<FormulaValue> resolve(DataReference) override { return Future<FormulaValue>::value(column_); }
  Future<FormulaValue> resolveAggregate(DataReference) override { return Future<FormulaValue>::value(column_); }

 private:
  FormulaValue column_;
};

std::vector<double> rows() {
  std::vector<double> out;
  for (int i = 0; i < 10000; ++i) out.push_back(i * 0.5);
  return out;
}

void BM_FlowsColumnSumAndScale(benchmark::State& state) {
  FormulaList column;
  for (double v : rows()) column.emplace_back(v);
  EvaluationOptions options;
  options.resolver = std::make_shared<ColumnResolver>(FormulaValue(std::move(column)));
  veltra::platform::async::Loop loop;
  veltra::platform::async::Loop::Scope scope(loop);
  for (auto _ : state) {
    auto sum = evaluateFormula("=SUM(Data.col)", options);
    auto scaled = evaluateFormula("=Data.col * 2 + 1", options);
    loop.runUntilIdle();
    benchmark::DoNotOptimize(sum.result());
    // The scaled column read as a list, as a data view shows it.
    benchmark::DoNotOptimize(scaled.result().result.value().list().size());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FlowsColumnSumAndScale)->Unit(benchmark::kMicrosecond);

// The same work written by hand: the floor for any formula engine.
void BM_PlainLoopColumnSumAndScale(benchmark::State& state) {
  const auto values = rows();
  std::vector<double> scaled(values.size());
  for (auto _ : state) {
    double sum = 0;
    for (double v : values) sum += v;
    for (std::size_t i = 0; i < values.size(); ++i) scaled[i] = values[i] * 2 + 1;
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(scaled.data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PlainLoopColumnSumAndScale)->Unit(benchmark::kMicrosecond);

// muparser evaluating one compiled expression per row, summing as it goes (its bulk mode runs on several threads,
// which would not compare).
void BM_MuparserColumnSumAndScale(benchmark::State& state) {
  const auto values = rows();
  std::vector<double> scaled(values.size());
  double x = 0;
  mu::Parser parser;
  parser.DefineVar("x", &x);
  parser.SetExpr("x*2+1");
  for (auto _ : state) {
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      x = values[i];
      sum += x;
      scaled[i] = parser.Eval();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(scaled.data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MuparserColumnSumAndScale)->Unit(benchmark::kMicrosecond);

// ---- Formulas that read data ----

// Six formula columns over two values of the row and one contextual value, written in each language. Both evaluate
// each formula once per row with that row's values bound: ours through the evaluation users' formulas take (its
// parse kept from the first row on), muparser's compiled once with its variables pointing at the row's values.
struct ReadingFormula {
  const char* ours;
  const char* muparser;
};
const ReadingFormula kReadingFormulas[] = {
    {"=Row.a * 2 + Row.b", "a*2+b"},
    {"=(Row.a + Row.b) / 2", "(a+b)/2"},
    {"=Row.a - Row.b * $v", "a-b*v"},
    {"=IF(Row.a > Row.b, Row.a, Row.b)", "a>b?a:b"},
    {"=(Row.a * Row.a + Row.b * Row.b) ^ 0.5", "(a*a+b*b)^0.5"},
    {"=IF(Row.b <= $v AND Row.a >= 0, Row.a / (Row.b + 1), 0 - Row.a)", "(b<=v&&a>=0)?a/(b+1):0-a"},
};
constexpr int kReadRows = 1000;

struct ReadRow {
  double a, b, v;
};

std::vector<ReadRow> readRows() {
  std::vector<ReadRow> out;
  for (int i = 0; i < kReadRows; ++i) out.push_back({i * 0.5 - 100, (i % 37) * 1.25, 1.0 + i % 5});
  return out;
}

// The row being evaluated, answering at once as a view's rows held in memory do.
class RowResolver final : public PathsAsTheyAre {
 public:
  const ReadRow* row = nullptr;
  Future<std::optional<std::string>> validate(DataReference, bool) override {
    return Future<std::optional<std::string>>::value(std::nullopt);
  }
  Future<bool> hasCircularReference(DataReference) override { return Future<bool>::value(false); }
  Future<bool> supportsAggregate(DataReference) override { return Future<bool>::value(false); }
  Future<FormulaValue> resolve(DataReference reference) override {
    const auto* last = dynamic_cast<const veltra::core::NamedPathComponent*>(reference.path.back().get());
    return Future<FormulaValue>::value(FormulaValue(last && last->name() == "a" ? row->a : row->b));
  }
  Future<FormulaValue> resolveAggregate(DataReference r) override { return resolve(r); }
};

struct ReadingSides {
  std::vector<ReadRow> rows = readRows();
  std::shared_ptr<RowResolver> resolver = std::make_shared<RowResolver>();
  EvaluationOptions options;
  double a = 0, b = 0, v = 0;
  std::vector<std::unique_ptr<mu::Parser>> parsers;
  veltra::platform::async::Loop loop;

  ReadingSides() {
    options.resolver = resolver;
    FormulaAlias alias;
    alias.path.push_back(std::make_shared<const veltra::core::NamedPathComponent>("v"));
    options.aliases.push_back(alias);
    for (const auto& f : kReadingFormulas) {
      parsers.push_back(std::make_unique<mu::Parser>());
      parsers.back()->DefineVar("a", &a);
      parsers.back()->DefineVar("b", &b);
      parsers.back()->DefineVar("v", &v);
      parsers.back()->SetExpr(f.muparser);
      (void)parsers.back()->Eval();
    }
  }

  // Every formula over every row; the sum of the results, so that neither side's work can be left out.
  double ours() {
    veltra::platform::async::Loop::Scope scope(loop);
    double sum = 0;
    for (const auto& row : rows) {
      resolver->row = &row;
      options.aliases[0].value = FormulaValue(row.v);
      for (const auto& f : kReadingFormulas) {
        auto outcome = evaluateFormula(f.ours, options);
        // A formula whose data comes at once gives its outcome at once; otherwise the loop turns until it does.
        if (!outcome.isCompleted()) loop.runUntil([&] { return outcome.isCompleted(); }, std::chrono::seconds(10));
        const auto& r = outcome.result();
        sum += r.errors.empty() ? asDouble(r.result) : std::nan("");
      }
    }
    return sum;
  }
  double bare() {
    double sum = 0;
    for (const auto& row : rows) {
      a = row.a;
      b = row.b;
      v = row.v;
      for (const auto& p : parsers) sum += p->Eval();
    }
    return sum;
  }
  // What any evaluation through the resolver must ask of it for each reference of each formula, and nothing else:
  // validated, checked for circularity and read, each answer a future. The references are found once, before.
  // Finding the program by the formula's text, binding the contextual value and handing the outcome over as a
  // future are ours alone: the overhead this floor leaves out.
  std::vector<std::vector<DataReference>> references;
  double protocol() {
    if (references.empty())
      for (const auto& f : kReadingFormulas) references.push_back(detail::dataReferencesOf(f.ours).value());
    double sum = 0;
    for (const auto& row : rows) {
      resolver->row = &row;
      for (const auto& formula : references) {
        for (const auto& r : formula) {
          auto valid = resolver->validate(r, false);
          auto circular = resolver->hasCircularReference(r);
          auto value = resolver->resolve(r);
          if (!valid.result() && !circular.result()) sum += value.result().toDouble();
        }
      }
    }
    return sum;
  }
};

void BM_FlowsEvaluateReadingData(benchmark::State& state) {
  ReadingSides sides;
  const double expected = sides.bare(), got = sides.ours();
  if (!agrees(got, expected)) {
    state.SkipWithError(("results differ: " + std::to_string(got) + ", muparser " + std::to_string(expected)).c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  double ours = 0, bare = 0, protocol = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(sides.ours());
    const double d = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(d);
    ours += d;
    t0 = Clock::now();
    benchmark::DoNotOptimize(sides.bare());
    bare += std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    benchmark::DoNotOptimize(sides.protocol());
    protocol += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  const double evaluations = static_cast<double>(kReadRows) * static_cast<double>(std::size(kReadingFormulas));
  // ratio: muparser's time / ours (1: as fast).
  state.counters["bare_us"] = bare / n * 1e6;
  state.counters["ratio"] = ours > 0 ? bare / ours : 0;
  state.counters["us_per_formula"] = ours / n / evaluations * 1e6;
  // The floor: muparser's evaluations plus the resolver's answers any evaluation of these formulas must ask for.
  state.counters["protocol_us"] = protocol / n * 1e6;
  state.counters["floor_ratio"] = ours > 0 ? (bare + protocol) / ours : 0;
  state.counters["evaluations/s"] = ours > 0 ? evaluations * n / ours : 0;
}
BENCHMARK(BM_FlowsEvaluateReadingData)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
