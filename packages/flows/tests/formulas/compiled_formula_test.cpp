// The compiled program against the visitor: over every row of the evaluation table and over generated formulas, the
// program either gives exactly the visitor's result or leaves the formula to the visitor.

#include <gtest/gtest.h>

#include <random>

#include "antlr/semantic/compiled_formula.h"
#include "antlr/semantic/flow_parser_visitor_impl.h"
#include "evaluation_cases.h"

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

TEST(CompiledFormula, CoversTheFormulasWithoutDataAndLeavesTheRest) {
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
      {"=Data.Sales * 2", false},
      {"=$v + 1", false},
      {"=1 + Data.Sales", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.formula);
    auto parsed = detail::parseWithErrors(row.formula, flowsLocalizationsEn());
    ASSERT_NE(parsed->tree, nullptr);
    EXPECT_EQ(CompiledFormula::compile(parsed->tree).has_value(), row.compiles);
  }
}

// Formulas over the constructs the program covers, typed so that texts never meet a comparison; now and then an
// operand of the wrong kind, a NULL or a zero divisor brings in the errors.
class FormulaGenerator {
 public:
  explicit FormulaGenerator(unsigned seed) : rng_(seed) {}

  std::string any(int depth) {
    switch (pick(4)) {
      case 0: return number(depth);
      case 1: return boolean(depth);
      case 2: return pick(2) ? "\"abc\"" : "\"\"";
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
    static const char* const leaves[] = {"0",   "1",    "2",   "3",     "7",   "-1",  "0.0",
                                         ".5",  "2.5",  "1e3", "1e400", "NaN", "NULL",
                                         "12",  "9223372036854775807"};
    return leaves[pick(sizeof leaves / sizeof *leaves)];
  }
  unsigned pick(std::size_t n) { return static_cast<unsigned>(rng_() % n); }

  std::mt19937 rng_;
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

}  // namespace
}  // namespace veltra::flows
