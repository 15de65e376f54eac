// Tokens, formatting, quoting of names and the syntax messages.

#include <gtest/gtest.h>

#include "antlr/parsing.h"
#include "veltra/flows/formulas/formula_text.h"

namespace veltra::flows {
namespace {

using TT = FormulaTokenType;

std::string describe(const std::vector<FormulaToken>& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    out += formulaTokenTypeText(t.type).substr(17) + "'" + t.text + "'" + std::to_string(t.start) + "-" +
           std::to_string(t.end) + " ";
  }
  return out;
}

TEST(FormulaTokenizer, ColoursThePartsOfATextAndCoversItExactly) {
  EXPECT_TRUE(tokenizeFormula("").empty());
  EXPECT_EQ(describe(tokenizeFormula("1")), "number'1'0-0 ");
  EXPECT_EQ(describe(tokenizeFormula("SUM(a.b)")),
            "aggregateOperator'SUM'0-2 scalarOperator'('3-3 pathComponent'a'4-4 referenceSeparator'.'5-5 pathComponent'b'6-6 "
            "scalarOperator')'7-7 ");
  EXPECT_EQ(describe(tokenizeFormula("$x.y + 1")),
            "pathComponent'$x.y'0-3 text' '4-4 scalarOperator'+'5-5 text' '6-6 number'1'7-7 ");
  EXPECT_EQ(describe(tokenizeFormula("IF(x IS NOT NULL, \"a\", TRUE)")),
            "aggregateOperator'IF'0-1 scalarOperator'('2-2 pathComponent'x'3-3 text' '4-4 aggregateOperator'IS'5-6 text' NOT '7-11 "
            "aggregateOperator'NULL'12-15 scalarOperator','16-16 text' '17-17 text'\"a\"'18-20 scalarOperator','21-21 "
            "text' '22-22 text'TRUE'23-26 scalarOperator')'27-27 ");
  // Scalar function names and indexing brackets get no colour of their own.
  EXPECT_EQ(describe(tokenizeFormula("T.'a b'[i:2].ac_id:5")),
            "pathComponent'T'0-0 referenceSeparator'.'1-1 pathComponent''a b''2-6 pathComponent'[i:2]'7-11 "
            "referenceSeparator'.'12-12 pathComponent'ac_id:5'13-19 ");
  EXPECT_EQ(describe(tokenizeFormula("NUMBERVALUE(a)[1]")), "text'NUMBERVALUE('0-11 pathComponent'a'12-12 text')['13-14 number'1'15-15 text']'16-16 ");
  // Code points, not bytes: the quoted name holds two-byte letters.
  EXPECT_EQ(describe(tokenizeFormula("'Média' * 2")),
            "pathComponent''Média''0-6 text' '7-7 scalarOperator'*'8-8 text' '9-9 number'2'10-10 ");

  // Faulty texts still give pieces that cover every character once.
  for (const char* text : {"SUM(1,", "a +", "\"open", "(((", "=1", "x ## y", "IF(a, 1)"}) {
    auto tokens = tokenizeFormula(text);
    std::string joined;
    std::int64_t next = 0;
    for (const auto& t : tokens) {
      EXPECT_EQ(t.start, next) << text;
      next = t.end + 1;
      joined += t.text;
    }
    EXPECT_EQ(joined, text);
  }
}

TEST(FormulaFormatter, WritesCanonicalSpacingAndRefusesAChangedMeaning) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a+b*c ", "a + b * c"},
      {"IF(a>1,'x','y')", "IF(a > 1, 'x', 'y')"},
      {"=x is not null", "x is not null"},
      {"SUM( x ,y )", "SUM(x, y)"},
      {"a AND NOT b", "a AND NOT b"},
      {"-x", "- x"},
      {"[1,2][0:1]", "[1, 2][0:1]"},
      {"$row.'Total sales'>=10", "$row.'Total sales' >= 10"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFormula(c.in), c.out) << c.in;
  EXPECT_THROW(formatFormula("a = b"), FormulaSemanticValidationException);
  try {
    formatFormula("a = b");
  } catch (const FormulaSemanticValidationException& e) {
    EXPECT_EQ(e.original, "a = b");
    EXPECT_EQ(e.formatted, "ab");  // the inner "=" is dropped
  }
}

TEST(ReferenceNames, QuotesWhatIsNotABareIdentifier) {
  for (const char* bare : {"_x1", "abc", "Total"}) EXPECT_EQ(quoteReferencePart(bare), bare);
  EXPECT_EQ(quoteReferencePart("sum"), "'sum'");
  EXPECT_EQ(quoteReferencePart("Count"), "'Count'");
  EXPECT_EQ(quoteReferencePart("IF"), "'IF'");
  EXPECT_EQ(quoteReferencePart("null"), "'null'");
  EXPECT_EQ(quoteReferencePart("Total sales"), "'Total sales'");
  EXPECT_EQ(quoteReferencePart("it's"), "'it\\'s'");
  EXPECT_EQ(quoteReferencePart("a\\b"), "'a\\\\b'");
  EXPECT_EQ(quoteReferencePart("1st"), "'1st'");
  EXPECT_EQ(quoteReferencePart("Média"), "'Média'");
  EXPECT_EQ(quoteReferencePart(""), "''");
  EXPECT_EQ(quoteReferencePart("abc", true), "'abc'");
  for (const char* name : {"it's", "a\\b", "x\\y", "Total sales"}) {
    EXPECT_EQ(unquoteReferencePart(quoteReferencePart(name)), name);
  }
  EXPECT_EQ(unquoteReferencePart("'a\\nb'"), "a\\nb");  // other backslashes stay
}

TEST(FlowTokenTypes, FollowTheLexerNumbers) {
  EXPECT_EQ(lexerTokenOf(FlowTokenType::or_), 1);
  EXPECT_EQ(lexerTokenOf(FlowTokenType::if_), 40);
  EXPECT_EQ(lexerTokenOf(FlowTokenType::whitespace), 45);
  EXPECT_EQ(lexerTokenOf(FlowTokenType::unknown), std::nullopt);
  EXPECT_EQ(toFlowTokenType(-1), FlowTokenType::unknown);
  EXPECT_EQ(toFlowTokenType(44), FlowTokenType::identifier);
  EXPECT_TRUE(isSpaced(FlowTokenType::pow));
  EXPECT_FALSE(isSpaced(FlowTokenType::comma));
  EXPECT_FALSE(isSpaced(FlowTokenType::null_));
}

TEST(SyntaxMessages, TurnTheRuntimeMessagesIntoTheUsersLanguage) {
  const auto& en = flowsLocalizationsEn();
  const auto& pt = flowsLocalizationsPt();
  struct Case {
    std::string message;
    std::optional<std::string> offending;
    std::string english;
    std::string portuguese;
  } cases[] = {
      {"missing ')' at '<EOF>'", std::nullopt, "Missing \")\"", "Falta \")\""},
      {"mismatched input '<EOF>' expecting {NUMBER, STRING, REFERENCE, IDENTIFIER}", std::nullopt,
       "Expected \"NUMBER, STRING, REFERENCE, ...\" but found \"end of formula\"",
       "Esperado \"NUMBER, STRING, REFERENCE, ...\" mas encontrou \"fim da fórmula\""},
      {"extraneous input ')' expecting <EOF>", std::nullopt, "Unexpected input \")\"", "Entrada inesperada \")\""},
      {"no viable alternative at input '=1+'", std::nullopt, "Unexpected expression", "Expressão inválida"},
      {"unwanted token 'x'", std::nullopt, "Unexpected token \"x\"", "Token inesperado \"x\""},
      {"token recognition error at: '#'", std::nullopt, "Unclosed string literal", "Texto não fechado"},
      {"odd message", std::string("\"abc"), "Unclosed string literal", "Texto não fechado"},
      {"rule expression failed predicate: {precpred(_ctx, 3)}?", std::nullopt,
       "rule expression failed predicate: {precpred(_ctx, 3)}?", "rule expression failed predicate: {precpred(_ctx, 3)}?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::localizeSyntaxMessage(c.message, c.offending, en), c.english) << c.message;
    EXPECT_EQ(detail::localizeSyntaxMessage(c.message, c.offending, pt), c.portuguese) << c.message;
  }
}

TEST(SyntaxMessages, ParsesReportPositionsOfTheTextAsParsed) {
  auto errors = syntaxErrorsOf("1 2", flowsLocalizationsEn());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "Unexpected input \"2\"");
  EXPECT_EQ(errors[0].position, (SourcePosition{1, 3, 3, 3}));  // one more than in "1 2": "=" was added
  EXPECT_EQ(errors[0].toString(), "Syntax Error [line 1, column 3]: Unexpected input \"2\" near \"2\"");
  auto empty = syntaxErrorsOf("=", flowsLocalizationsPt());
  ASSERT_FALSE(empty.empty());
  EXPECT_EQ(empty[0].message, "Esperado \"OR, AND, NOT, ...\" mas encontrou \"fim da fórmula\"");
  auto lexer = syntaxErrorsOf("=\"open", flowsLocalizationsEn());
  ASSERT_FALSE(lexer.empty());
  EXPECT_EQ(lexer[0].message, "Unclosed string literal");
  EXPECT_EQ(lexer[0].offendingText, std::nullopt);
  // Invalid UTF-8 and absurd nesting are refused without reaching the runtime's recursion.
  auto broken = syntaxErrorsOf("=\"\xff\xfe\"", flowsLocalizationsPt());
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].message, "Falha ao processar fórmula");
  EXPECT_EQ(syntaxErrorsOf(std::string(5000, '(') + "1", flowsLocalizationsEn())[0].message,
            "Failed to parse formula");
}

// A bare name called as a function the language does not have is named where it stands, in the user's language; a
// known function in any case, a part of a dotted reference and the other errors keep the parser's message.
TEST(SyntaxMessages, ACallOfAnUnknownFunctionNamesIt) {
  struct Case {
    std::string text;
    const FlowsLocalizations* texts;
    std::string message;
    SourcePosition position;  // in the text as parsed, "=" first
  };
  const std::vector<Case> cases{
      {"SUMM(1, 2)", &flowsLocalizationsEn(), "Unknown function \"SUMM\"", {1, 1, 1, 4}},
      {"=1 + Avgg (3)", &flowsLocalizationsPt(), "Função desconhecida \"Avgg\"", {1, 5, 5, 8}},
      {"IFF(TRUE, 1, 2)", &flowsLocalizationsEn(), "Unknown function \"IFF\"", {1, 1, 1, 3}},
      {"sum(1", &flowsLocalizationsEn(), "Missing \")\"", {1, 6, 6, 5}},
      {"Doc.Goals(1)", &flowsLocalizationsEn(), "Expected \"end of formula\" but found \"(\"", {1, 10, 10, 10}},
  };
  for (const auto& c : cases) {
    const auto errors = syntaxErrorsOf(c.text, *c.texts);
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_EQ(errors[0].message, c.message) << c.text;
    EXPECT_EQ(errors[0].position, c.position) << c.text;
  }
  EXPECT_TRUE(syntaxErrorsOf("SUM(1, 2) + Doc.Goals", flowsLocalizationsEn()).empty());
}

}  // namespace
}  // namespace veltra::flows
