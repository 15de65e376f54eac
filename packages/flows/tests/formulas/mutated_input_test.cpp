// Generated, mutated formula texts through the lexer, the parser, the text tools and the evaluator: nothing may
// crash, hang or leak (the test build runs under the sanitizers), and the invariants of each tool hold; a formula
// the compiled program evaluates gives the visitor's result.

#include <gtest/gtest.h>

#include <random>

#include "antlr/parsing.h"
#include "antlr/semantic/compiled_formula.h"
#include "antlr/semantic/flow_parser_visitor_impl.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/flows/formulas/formula_text.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::flows {
namespace {


// Answers every reference from the shape of its text: values of each kind, failures, cycles and aggregates.
class MixedResolver final : public DataReferenceResolver {
 public:
  Future<std::optional<std::string>> validate(DataReference reference, bool) override {
    co_await Future<void>::value();
    if (kind(reference) == 0) co_return std::optional<std::string>("No resolver found for path");
    co_return std::nullopt;
  }
  Future<bool> hasCircularReference(DataReference reference) override { co_return kind(reference) == 1; }
  Future<bool> supportsAggregate(DataReference reference) override { co_return kind(reference) == 2; }
  Future<FormulaValue> resolve(DataReference reference) override {
    co_await Future<void>::value();
    switch (kind(reference)) {
      case 3: throw std::runtime_error("unreadable");
      case 4: throw FormulaUnresolvedException({});
      case 5: co_return FormulaValue(FormulaList{"1", 2, 3.5, nullptr});
      case 6: co_return FormulaValue("2024-01-05");
      case 7: co_return FormulaValue(FormulaList{true, false});
      case 8: co_return FormulaValue(core::Date(2024, 2, 29));
      default: co_return FormulaValue(static_cast<std::int64_t>(reference.path.size()));
    }
  }
  Future<FormulaValue> resolveAggregate(DataReference) override { co_return FormulaValue(7); }
  Future<DataReference> replaceTsidPathComponents(DataReference r, std::map<Tsid, Tsid>) override { co_return r; }
  Future<DataReference> resolveToTsidPath(DataReference r, FormulaContexts) override { co_return r; }
  Future<DataReference> resolveFromTsidPath(DataReference r, FormulaContexts) override { co_return r; }

 private:
  static int kind(const DataReference& r) { return static_cast<int>(std::hash<std::string>{}(r.toFormulaString()) % 10); }
};

const char* const kSeeds[] = {
    "=1+2*3", "=(1+2)*3", "=2^3^2", "=-2^2", "=[1,2,3][2:3]", "=[1,2]+[3]", "=SUM([1,2], 3)", "=AVG(1, 2.5)",
    "=STDDEV([2,4,4,4,5,5,7,9])", "=COUNT([1,NULL])", "=MIN(a.b, 3)", "=MAX(Data.x[i:2])", "=AND(TRUE, x < 1)",
    "=OR([FALSE])", "=IF(a > 1, \"x\", 'y')", "=EXACT(\"a\", \"b\")", "=DATEVALUE(\"05/01/2024\")",
    "=NUMBERVALUE(\"1.234,5\", \",\", \".\")", "=x IS NOT NULL", "=y is nan", "=NOT a == b XOR c OR d",
    "=Table.'My column'[i:2]", "=Doc.ac_id:123.id:45", "=$row.'Total sales' >= 10", "=\"a\\x41\\u{1F600}\"",
    "=1.5e-3 + .5 - 1E10", "=9223372036854775807+1", "=5 % 0", "=[1,NULL]/[2,0]", "='it\\'s' & 1",
    "=IF(1 < NULL, 1, 2)", "=\"2024-01-05\" < \"2024-01-06\"", "=SUM()", "=[]", "=NULL == NULL",
};

const std::string kAlphabet =
    "()[]{},.:;$=!<>+-*/%^\"'\\ \t\nabcxyzSUMIFNOTANDORXORISNULLNANTRUEFALSE0123456789eE_#&@~`|?";

std::string mutate(std::mt19937& rng, const std::string& a, const std::string& b) {
  std::string s = a;
  std::uniform_int_distribution<int> ops(0, 7);
  const int rounds = 1 + static_cast<int>(rng() % 4);
  for (int round = 0; round < rounds; ++round) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (ops(rng)) {
      case 0: s.insert(at, 1, kAlphabet[rng() % kAlphabet.size()]); break;
      case 1: if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 3); break;
      case 2: if (!s.empty() && at < s.size()) s[at] = kAlphabet[rng() % kAlphabet.size()]; break;
      case 3: if (!b.empty()) s.insert(at, b.substr(rng() % b.size(), 1 + rng() % 8)); break;
      case 4: if (at < s.size()) s.insert(at, s.substr(at, 1 + rng() % 6)); break;
      case 5: s.insert(at, 1, static_cast<char>(0x80 + rng() % 0x80)); break;  // stray UTF-8 bytes
      case 6: s.insert(at, "\xC3\xA9"); break;                                     // a letter outside ASCII
      default: if (s.size() > 1) s = s.substr(0, at); break;
    }
  }
  if (s.size() > 160) s.resize(160);
  return s;
}

struct MutatedInputs : platform::async::testing::LoopFixture {
  void runShard(unsigned seed, int count) {
    std::mt19937 rng(seed);
    const std::size_t seeds = sizeof kSeeds / sizeof kSeeds[0];
    auto resolver = std::make_shared<MixedResolver>();
    int parsed = 0, evaluated = 0, compiledRuns = 0;
    std::size_t errors = 0;
    for (int i = 0; i < count; ++i) {
      const std::string text = mutate(rng, kSeeds[rng() % seeds], kSeeds[rng() % seeds]);
      SCOPED_TRACE(text);
      (void)detail::lexAll(text);
      auto tree = detail::parseWithErrors(text, i % 2 ? flowsLocalizationsEn() : flowsLocalizationsPt());
      ASSERT_EQ(tree->tree == nullptr, !tree->errors.empty());
      if (i % 4 == 0) {
        std::int64_t next = 0;
        const std::string body = text.size() > 0 && text[0] == '=' ? text.substr(1) : text;
        for (const auto& token : tokenizeFormula(body)) {
          ASSERT_EQ(token.start, next);
          next = token.end + 1;
        }
      }
      if (i % 16 == 0) {
        try {
          (void)formatFormula(text);
        } catch (const FormulaSemanticValidationException&) {
        }
      }
      if (!tree->tree) continue;
      ++parsed;
      if (const auto program = detail::CompiledFormula::compile(tree->tree)) {
        if (const auto compiled = program->evaluate()) {
          // Compiled formulas read no data: the visitor finishes at once.
          detail::FlowParserVisitorImpl visitor({}, nullptr, false, flowsLocalizationsEn());
          const auto visited = visitor.evaluate(tree->tree);
          ASSERT_TRUE(visited.ready());
          ASSERT_TRUE(visitor.errors().empty());
          ASSERT_EQ(*compiled, *visited.now);
          ++compiledRuns;
        }
      }
      EvaluationOptions options;
      options.resolver = resolver;
      options.texts = i % 2 ? &flowsLocalizationsEn() : &flowsLocalizationsPt();
      auto outcome = evaluateFormula(text, options);
      loop.runUntil([&] { return outcome.isCompleted(); }, std::chrono::seconds(5));
      ASSERT_TRUE(outcome.isCompleted());
      ASSERT_FALSE(outcome.hasError());
      ++evaluated;
      errors += outcome.result().errors.size();
    }
    RecordProperty("parsed", parsed);
    RecordProperty("evaluated", evaluated);
    RecordProperty("compiled", compiledRuns);
    RecordProperty("semanticErrors", static_cast<int>(errors));
    EXPECT_GT(parsed, count / 20);
  }
};

// 100,000 inputs in eight parts, so that the test program's shards run them side by side.
TEST_F(MutatedInputs, PartOne) { runShard(1, 12500); }
TEST_F(MutatedInputs, PartTwo) { runShard(2, 12500); }
TEST_F(MutatedInputs, PartThree) { runShard(3, 12500); }
TEST_F(MutatedInputs, PartFour) { runShard(4, 12500); }
TEST_F(MutatedInputs, PartFive) { runShard(5, 12500); }
TEST_F(MutatedInputs, PartSix) { runShard(6, 12500); }
TEST_F(MutatedInputs, PartSeven) { runShard(7, 12500); }
TEST_F(MutatedInputs, PartEight) { runShard(8, 12500); }

}  // namespace
}  // namespace veltra::flows
