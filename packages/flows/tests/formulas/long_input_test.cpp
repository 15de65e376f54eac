// Texts far longer than anyone types: numbers of 30,000 digits, tokens of 100,000 characters and nesting of 10,
// 1,000 and 100,000 levels. Each gets the formula's ordinary answer; none may overflow the stack (the test build
// runs under the sanitizers, which report an overflow as a crash).

#include <gtest/gtest.h>

#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/flows/formulas/value_parsing.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::flows {
namespace {

struct LongInputs : platform::async::testing::LoopFixture {
  std::vector<ValidationError> validate(const std::string& text, const FlowsLocalizations& texts) {
    EvaluationOptions options;
    options.texts = &texts;
    return await(validateFormula(text, options));
  }
  EvaluationOutcome evaluate(const std::string& text) { return await(evaluateFormula(text, EvaluationOptions{})); }
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(LongInputs, NumbersOfThousandsOfDigitsAreReadInOnePass) {
  const std::string digits = repeated("1234567890", 3000);
  struct Case {
    std::string text;
    bool number;
  };
  const std::vector<Case> cases = {
      {digits, false},                     // past a double's range
      {digits + "x", false},               // the shape breaks at the very end
      {"1." + digits, true},               // a long fraction is still a number
      {"-" + digits.substr(0, 300), true},  // 300 digits fit a double
      {digits.substr(0, 20) + "e" + digits.substr(0, 4000), false},
      {"1e" + std::string(4000, '0') + "1", true},
      {repeated("1.", 15000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + "... (" + std::to_string(c.text.size()) + ")");
    EXPECT_EQ(parseFormulaNumber(c.text).has_value(), c.number);
    const auto outcome = evaluate("=NUMBERVALUE(\"" + c.text + "\")");
    if (c.number) {
      EXPECT_TRUE(outcome.errors.empty());
    } else {
      ASSERT_EQ(outcome.errors.size(), 1u);
      EXPECT_NE(outcome.errors[0].message.find("is not a number"), std::string::npos);
    }
  }
  // A date shape is looked for in one pass too.
  EXPECT_TRUE(isFormulaDateShaped("2024-01-05T10:00" + std::string(100000, 'x')));
  EXPECT_FALSE(isFormulaDateShaped(digits));
}

TEST_F(LongInputs, ASyntaxErrorOnAVeryLongTokenIsAPlainSyntaxError) {
  const std::string word(100000, 'a');
  struct Case {
    std::string text;
    std::string english;
    std::string portuguese;
  };
  const std::vector<Case> cases = {
      {"=1 " + word + " 2", "Syntax error in formula", "Erro de sintaxe na fórmula"},
      {"=SUM(" + word + " " + word, "Syntax error in formula", "Erro de sintaxe na fórmula"},
      {"=\"" + word, "Syntax error in formula", "Erro de sintaxe na fórmula"},
      // A short token is still quoted.
      {"=1 " + word.substr(0, 20) + " 2", "Expected \"end of formula\" but found \"" + word.substr(0, 20) + "\"",
       "Esperado \"fim da fórmula\" mas encontrou \"" + word.substr(0, 20) + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    const auto english = validate(c.text, flowsLocalizationsEn());
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(english[0].type, ValidationErrorType::syntax);
    EXPECT_EQ(english[0].message, c.english);
    const auto portuguese = validate(c.text, flowsLocalizationsPt());
    ASSERT_FALSE(portuguese.empty());
    EXPECT_EQ(portuguese[0].message, c.portuguese);
  }
}

TEST_F(LongInputs, DeepNestingIsEvaluatedOrRefusedAsUnparsable) {
  for (std::size_t depth : {std::size_t(10), std::size_t(1000), std::size_t(100000)}) {
    SCOPED_TRACE(depth);
    for (const auto& [open, close] : {std::pair<std::string, std::string>{"(", ")"}, {"[", "]"}, {"SUM(", ")"},
                                      {"NOT ", ""}, {"-", ""}}) {
      SCOPED_TRACE(open);
      const std::string text = "=" + repeated(open, depth) + (open == "NOT " ? "TRUE" : "1") + repeated(close, depth);
      const auto errors = validate(text, flowsLocalizationsEn());
      if (depth == 10) {
        EXPECT_TRUE(errors.empty()) << errors[0].message;
      } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, "Failed to parse formula");
      }
    }
  }
}

}  // namespace
}  // namespace veltra::flows
