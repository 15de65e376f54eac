// The compiled program against the visitor: over every row of the evaluation table and over generated formulas, with
// and without data references and contextual values, the program either gives exactly the visitor's result or
// leaves the formula to the visitor.

#include <gtest/gtest.h>

#include <random>

#include "antlr/semantic/compiled_formula.h"
#include "antlr/semantic/flow_parser_visitor_impl.h"
#include "evaluation_cases.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::flows {
namespace {

using detail::CompiledFormula;

struct VisitorRun {
  std::optional<EvaluationResult> result;  // none while waiting for data
  std::vector<SemanticError> errors;
  bool threw = false;
};

VisitorRun runVisitor(detail::FlowParser::ProgramContext* tree) {
  VisitorRun run;
  detail::FlowParserVisitorImpl visitor({}, nullptr, false, flowsLocalizationsEn());
  try {
    auto e = visitor.evaluate(tree);
    run.result = std::move(e.now);
  } catch (...) {
    run.threw = true;
  }
  run.errors = visitor.errors();
  return run;
}

// Equal type, value and source text, with the sign of zero and NaN told apart by the text form.
::testing::AssertionResult sameResult(const EvaluationResult& compiled, const EvaluationResult& visited) {
  if (compiled == visited && compiled.value().toString() == visited.value().toString()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "compiled " << compiled.toString() << ", visitor " << visited.toString();
}

// What the program did with one formula.
enum class Outcome { notCompiled, leftToVisitor, evaluated };

Outcome compareProgram(const CompiledFormula& program, const VisitorRun& visited, bool mayCompareTexts) {
  EXPECT_FALSE(visited.threw);
  const auto result = program.evaluate();
  if (!result) {
    // Only an error or a comparison with a text sends a compiled formula back to the visitor.
    if (!mayCompareTexts) {
      EXPECT_FALSE(visited.errors.empty()) << "left to the visitor without an error";
    }
    return Outcome::leftToVisitor;
  }
  if (!visited.errors.empty()) {
    ADD_FAILURE() << "the visitor recorded " << visited.errors.front().toString();
  } else if (!visited.result) {
    ADD_FAILURE() << "the visitor waits for data";
  } else {
    EXPECT_TRUE(sameResult(*result, *visited.result));
  }
  return Outcome::evaluated;
}

// The program with its literal operations done at compile time and without: both agree with the visitor.
Outcome compareOne(const std::string& formula, bool mayCompareTexts) {
  SCOPED_TRACE(formula);
  auto parsed = detail::parseWithErrors(formula, flowsLocalizationsEn());
  if (!parsed->tree) return Outcome::notCompiled;
  const auto folded = CompiledFormula::compile(parsed->tree);
  const auto unfolded = CompiledFormula::compile(parsed->tree, false);
  EXPECT_EQ(folded.has_value(), unfolded.has_value());
  if (!folded || !unfolded) return Outcome::notCompiled;
  // A formula that reads data is compared through evaluations with their data (WithData below).
  if (!folded->references().empty()) return Outcome::notCompiled;
  const auto visited = runVisitor(parsed->tree);
  const auto outcome = compareProgram(*unfolded, visited, mayCompareTexts);
  EXPECT_EQ(compareProgram(*folded, visited, mayCompareTexts), outcome) << "folded and unfolded differ";
  return outcome;
}

TEST(CompiledFormula, AgreesWithTheVisitorOnEveryRowOfTheTable) {
  int evaluated = 0, rows = 0;
  for (const auto& c : kCases) {
    ++rows;
    const std::string formula = c.formula;
    if (compareOne(formula, formula.find('"') != std::string::npos) == Outcome::evaluated) ++evaluated;
  }
  // The rows without data, lists or functions other than IF and without errors: a third of the table.
  EXPECT_GE(evaluated * 3, rows) << evaluated << " of " << rows;
}

TEST(CompiledFormula, CoversFormulasAndTheDataTheyReadAndLeavesTheRest) {
  struct Row {
    const char* formula;
    bool compiles;
  };
  const Row rows[] = {
      {"=1+2*3-4/5%6^7", true},
      {"=-(+1.5)", true},
      {"=IF(1 < 2 AND NOT FALSE, \"yes\", NULL)", true},
      {"=NaN IS NOT NAN XOR 1 IS NULL OR TRUE", true},
      {"=(1 == 2) != (3 >= 4)", true},
      {"=99999999999999999999", false},  // a format failure the visitor reports
      {"=[1, 2]", false},
      {"=[1, 2][1]", false},
      {"=SUM(1, 2)", false},
      {"=EXACT(\"a\", \"b\")", false},
      {"=Data.Sales * 2", true},
      {"=$v + 1", true},
      {"=IF($Row.'x y' > 1, Data.ac_id:5.id:7, -Data.Sales[i:2])", true},
      {"=SUM(Data.Sales)", false},
      {"=Data.Sales[1]", true},  // an index inside the path
      {"=[Data.Sales][1]", false},
      {"=Data.x.ac_id:5", false},  // a path mixing names and identifiers is the visitor's error to word
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.formula);
    auto parsed = detail::parseWithErrors(row.formula, flowsLocalizationsEn());
    ASSERT_NE(parsed->tree, nullptr);
    const auto program = CompiledFormula::compile(parsed->tree);
    EXPECT_EQ(program.has_value(), row.compiles);
    // A program that reads data gives nothing until its references are bound.
    if (program && !program->references().empty()) {
      EXPECT_FALSE(program->evaluate().has_value());
    }
  }
}

// Formulas over the constructs the program covers, typed so that texts never meet a comparison; now and then an
// operand of the wrong kind, a NULL or a zero divisor brings in the errors.
class FormulaGenerator {
 public:
  // With `data`, leaves also read references and contextual values of every kind, some that cannot be read.
  explicit FormulaGenerator(unsigned seed, bool data = false) : rng_(seed), data_(data) {}

  std::string any(int depth) {
    switch (pick(4)) {
      case 0: return number(depth);
      case 1: return boolean(depth);
      case 2:
        if (data_ && pick(2)) {
          static const char* const leaves[] = {"Data.t", "$w", "Data.day", "Data.list", "Data.z", "$missing", "Data.n"};
          return leaves[pick(sizeof leaves / sizeof *leaves)];
        }
        return pick(2) ? "\"abc\"" : "\"\"";
      default: return "IF(" + boolean(depth - 1) + ", " + any(depth - 1) + ", " + any(depth - 1) + ")";
    }
  }

  std::string number(int depth) {
    if (depth <= 0 || pick(4) == 0) return numberLeaf();
    if (pick(12) == 0) return boolean(depth - 1);
    static const char* const ops[] = {" + ", " - ", " * ", " / ", " % ", " ^ "};
    switch (pick(5)) {
      case 0: return (pick(2) ? "-" : "+") + number(depth - 1);
      case 1: return "(" + number(depth - 1) + ")";
      case 2: return "IF(" + boolean(depth - 1) + ", " + number(depth - 1) + ", " + number(depth - 1) + ")";
      default: return number(depth - 1) + ops[pick(6)] + number(depth - 1);
    }
  }

  std::string boolean(int depth) {
    if (depth <= 0 || pick(4) == 0) {
      if (data_ && pick(3) == 0) {
        static const char* const leaves[] = {"Data.b", "$flag", "Data.z", "Data.b", "Bad.b", "Self.b"};
        return leaves[pick(sizeof leaves / sizeof *leaves)];
      }
      static const char* const leaves[] = {"TRUE", "FALSE", "(1 < NULL)", "true"};
      return leaves[pick(4)];
    }
    if (pick(12) == 0) return number(depth - 1);
    static const char* const comparisons[] = {" == ", " != ", " < ", " <= ", " > ", " >= "};
    static const char* const logic[] = {" AND ", " OR ", " XOR "};
    switch (pick(6)) {
      case 0: return "NOT " + boolean(depth - 1);
      case 1: return "(" + any(depth - 1) + (pick(2) ? " IS " : " IS NOT ") + (pick(2) ? "NULL" : "NAN") + ")";
      case 2: return "(" + boolean(depth - 1) + ")";
      case 3: {
        const bool numbers = pick(3) != 0;
        auto side = [&] { return numbers || pick(2) ? number(depth - 1) : boolean(depth - 1); };
        return "(" + side() + comparisons[pick(6)] + side() + ")";
      }
      default: return "(" + boolean(depth - 1) + logic[pick(3)] + boolean(depth - 1) + ")";
    }
  }

 private:
  std::string numberLeaf() {
    if (data_ && pick(2)) {
      static const char* const leaves[] = {"Data.i", "Data.d", "Data.n", "Data.zero", "Data.notANumber", "$v",
                                           "Data.i",  "Data.d", "$v",     "Broken.x",  "Data.'a b'"};
      return leaves[pick(sizeof leaves / sizeof *leaves)];
    }
    static const char* const leaves[] = {"0",   "1",    "2",   "3",     "7",   "-1",  "0.0",
                                         ".5",  "2.5",  "1e3", "1e400", "NaN", "NULL",
                                         "12",  "9223372036854775807"};
    return leaves[pick(sizeof leaves / sizeof *leaves)];
  }
  unsigned pick(std::size_t n) { return static_cast<unsigned>(rng_() % n); }

  std::mt19937 rng_;
  bool data_ = false;
};

TEST(CompiledFormula, AgreesWithTheVisitorOnGeneratedFormulas) {
  FormulaGenerator generate(7);
  int evaluated = 0, left = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string formula = "=" + generate.any(1 + i % 5);
    const auto outcome = compareOne(formula, false);
    EXPECT_NE(outcome, Outcome::notCompiled) << formula;
    evaluated += outcome == Outcome::evaluated;
    left += outcome == Outcome::leftToVisitor;
    if (::testing::Test::HasFailure()) break;
  }
  // Both sides of the boundary are exercised.
  EXPECT_GT(evaluated, 1000);
  EXPECT_GT(left, 500);
}

TEST(CompiledFormula, DeepFormulasRunOnALargerStack) {
  for (int depth : {31, 32, 33, 100}) {
    std::string formula = "=";
    for (int i = 0; i < depth; ++i) formula += "1.5 - (";
    formula += "2";
    formula += std::string(static_cast<std::size_t>(depth), ')');
    EXPECT_EQ(compareOne(formula, false), Outcome::evaluated) << depth;
  }
}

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

// Data behind the generated references, keyed by their text; at once, or each answer after a turn of the loop as
// stored data comes.
class GeneratedData final : public PathsAsTheyAre {
 public:
  explicit GeneratedData(bool waits) : waits_(waits) {}

  Future<std::optional<std::string>> validate(DataReference reference, bool) override {
    const std::string text = reference.toFormulaString();
    return answer<std::optional<std::string>>(
        text.rfind("Bad", 0) == 0 ? std::optional<std::string>("No resolver found for path " + text) : std::nullopt);
  }
  Future<bool> hasCircularReference(DataReference reference) override {
    return answer<bool>(reference.toFormulaString().rfind("Self", 0) == 0);
  }
  Future<bool> supportsAggregate(DataReference) override { return answer<bool>(false); }
  Future<FormulaValue> resolve(DataReference reference) override {
    const std::string text = reference.toFormulaString();
    if (text.rfind("Broken", 0) == 0) {
      return later(Future<FormulaValue>::error(std::make_exception_ptr(std::runtime_error("the store is closed"))));
    }
    static const std::map<std::string, FormulaValue> values{
        {"Data.i", FormulaValue(7)},
        {"Data.d", FormulaValue(2.5)},
        {"Data.n", FormulaValue("12")},
        {"Data.t", FormulaValue("abc")},
        {"Data.b", FormulaValue(true)},
        {"Data.z", FormulaValue()},
        {"Data.zero", FormulaValue(0)},
        {"Data.notANumber", FormulaValue(std::nan(""))},
        {"Data.day", FormulaValue(core::Date(2024, 1, 5))},
        {"Data.list", FormulaValue(FormulaList{1, 2})},
        {"Data.'a b'", FormulaValue(-3)},
    };
    const auto it = values.find(text);
    if (it == values.end()) {
      return later(Future<FormulaValue>::error(std::make_exception_ptr(std::runtime_error("nothing at " + text))));
    }
    return answer<FormulaValue>(it->second);
  }
  Future<FormulaValue> resolveAggregate(DataReference) override { return answer<FormulaValue>(FormulaValue(42)); }

 private:
  template <class T>
  Future<T> answer(T value) {
    return later(Future<T>::value(std::move(value)));
  }
  template <class T>
  Future<T> later(Future<T> now) {
    if (!waits_) return now;
    return afterATurn(std::move(now));
  }
  template <class T>
  static Future<T> afterATurn(Future<T> now) {
    co_await Future<void>::value();
    co_return co_await std::move(now);
  }
  bool waits_;
};

FormulaAlias alias(const char* name, FormulaValue value) {
  FormulaAlias a;
  a.path.push_back(std::make_shared<const core::NamedPathComponent>(name));
  a.value = std::move(value);
  return a;
}

struct Evaluated {
  EvaluationOutcome outcome;
  bool threw = false;
  bool atOnce = false;  // complete when the call returned
  bool unparsed = false;
};

struct WithData : platform::async::testing::LoopFixture {
  EvaluationOptions options(bool waits) {
    EvaluationOptions o;
    o.resolver = std::make_shared<GeneratedData>(waits);
    // An earlier alias of the same path is replaced by the later one.
    o.aliases = {alias("v", FormulaValue(1)), alias("w", FormulaValue("x")), alias("flag", FormulaValue(false)),
                 alias("v", FormulaValue(41))};
    return o;
  }

  template <class F>
  Evaluated settle(F start) {
    Evaluated e;
    try {
      auto f = start();
      e.atOnce = f.isCompleted();
      e.outcome = await(f);
    } catch (const std::exception&) {
      e.threw = true;
    }
    return e;
  }

  // As evaluations ran before formulas that read data were compiled: the tree walked by a new visitor.
  Evaluated byTheVisitor(const std::string& formula, const EvaluationOptions& o) {
    auto parsed = std::shared_ptr<detail::ParsedFormula>(detail::parseWithErrors(formula, flowsLocalizationsEn()));
    if (!parsed->tree) return Evaluated{{}, false, false, true};
    auto visitor = std::make_shared<detail::FlowParserVisitorImpl>(o.aliases, o.resolver, false, flowsLocalizationsEn());
    visitor->setOwner(parsed);
    return settle([&] {
      auto e = visitor->evaluate(parsed->tree);
      if (e.ready()) return Future<EvaluationOutcome>::value(EvaluationOutcome{visitor->errors(), std::move(*e.now)});
      // keep holds the parsed formula in the coroutine's frame while the visitor still reads its tree.
      return [](std::shared_ptr<detail::FlowParserVisitorImpl> v,
                [[maybe_unused]] std::shared_ptr<detail::ParsedFormula> keep,
                Future<EvaluationResult> later) -> Future<EvaluationOutcome> {
        auto r = co_await std::move(later);
        co_return EvaluationOutcome{v->errors(), std::move(r)};
      }(visitor, parsed, std::move(e.later));
    });
  }
};

std::string describeErrors(const std::vector<SemanticError>& errors) {
  std::string out;
  for (const auto& e : errors) out += e.toString() + "; ";
  return out;
}

TEST_F(WithData, EvaluationsThatReadDataGiveTheVisitorsResultsAndErrors) {
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "data after a turn" : "data at once");
    FormulaGenerator generate(11, true);
    int compiled = 0, errors = 0, same = 0;
    for (int i = 0; i < 3000; ++i) {
      const std::string formula = "=" + generate.any(1 + i % 4);
      SCOPED_TRACE(formula);
      const auto o = options(waits);
      const auto visited = byTheVisitor(formula, o);
      ASSERT_FALSE(visited.unparsed);
      const auto evaluated = settle([&] { return evaluateFormula(formula, o); });
      ASSERT_EQ(evaluated.threw, visited.threw);
      if (visited.threw) continue;
      EXPECT_EQ(describeErrors(evaluated.outcome.errors), describeErrors(visited.outcome.errors));
      EXPECT_TRUE(sameResult(evaluated.outcome.result, visited.outcome.result));
      errors += !visited.outcome.errors.empty();
      // The visitor always waits a turn for a reference; the program not, when the data is there at once.
      const bool readsData = formula.find_first_of(".$") != std::string::npos;
      if (readsData && evaluated.atOnce && !waits) ++compiled;
      same += readsData;
      if (::testing::Test::HasFailure()) return;
    }
    // Formulas that read data and run compiled, and errors worded by the visitor, are both many.
    if (!waits) {
      EXPECT_GT(compiled, 300) << "of " << same;
    }
    EXPECT_GT(errors, 300);
  }
}

// The rows of the evaluation table that read data, run with their data at once: compiled or not, each gives what
// the visitor gives.
TEST_F(WithData, EvaluationTableRowsGiveTheVisitorsOutcome) {
  for (const auto& c : kCases) {
    const std::string formula = c.formula;
    if (formula.find_first_of("$") == std::string::npos && formula.find("Data.") == std::string::npos) continue;
    SCOPED_TRACE(formula);
    const auto o = options(false);
    const auto visited = byTheVisitor(formula, o);
    if (visited.unparsed) continue;
    const auto evaluated = settle([&] { return evaluateFormula(formula, o); });
    ASSERT_EQ(evaluated.threw, visited.threw);
    if (visited.threw) continue;
    EXPECT_EQ(describeErrors(evaluated.outcome.errors), describeErrors(visited.outcome.errors));
    EXPECT_TRUE(sameResult(evaluated.outcome.result, visited.outcome.result));
  }
}

// Answers every reference with 7, but only after evaluating more other formulas than evaluations keep parsed, as
// a resolver does that evaluates the formulas a reference leads to.
class EvaluatingData final : public PathsAsTheyAre {
 public:
  explicit EvaluatingData(bool waits) : waits_(waits) {}

  Future<std::optional<std::string>> validate(DataReference, bool) override {
    return Future<std::optional<std::string>>::value(std::nullopt);
  }
  Future<bool> hasCircularReference(DataReference) override { return Future<bool>::value(false); }
  Future<bool> supportsAggregate(DataReference) override { return Future<bool>::value(false); }
  Future<FormulaValue> resolve(DataReference) override {
    for (int k = 0; k < 40; ++k) {
      auto other = evaluateFormula("=" + std::to_string(k) + " * 3 + 1", EvaluationOptions());
      EXPECT_EQ(other.result().result.value(), FormulaValue(k * 3 + 1));
    }
    if (!waits_) return Future<FormulaValue>::value(FormulaValue(7));
    return [](Future<FormulaValue> now) -> Future<FormulaValue> {
      co_await Future<void>::value();
      co_return co_await std::move(now);
    }(Future<FormulaValue>::value(FormulaValue(7)));
  }
  Future<FormulaValue> resolveAggregate(DataReference r) override { return resolve(std::move(r)); }

 private:
  bool waits_;
};

// The evaluations its data runs push the formula out of those kept parsed: it still runs on its own program.
TEST_F(WithData, AnEvaluationKeepsItsProgramWhileItsDataEvaluatesOtherFormulas) {
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "data after a turn" : "data at once");
    EvaluationOptions o;
    o.resolver = std::make_shared<EvaluatingData>(waits);
    o.aliases = {alias("v", FormulaValue(2))};
    for (int round = 0; round < 2; ++round) {
      const auto evaluated = settle([&] { return evaluateFormula("=IF(Data.i > $v, Data.i * $v + Data.i, 0)", o); });
      ASSERT_FALSE(evaluated.threw);
      EXPECT_EQ(evaluated.atOnce, !waits);
      EXPECT_EQ(describeErrors(evaluated.outcome.errors), "");
      EXPECT_TRUE(sameResult(evaluated.outcome.result, EvaluationResult::number(FormulaValue(21))));
    }
  }
}

}  // namespace
}  // namespace veltra::flows
