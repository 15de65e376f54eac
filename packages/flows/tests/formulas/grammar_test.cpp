// The grammar's fixed numbers and the shapes of its trees.

#include <gtest/gtest.h>

#include "antlr/parsing.h"
#include "veltra/flows/formulas/formula_text.h"

namespace veltra::flows {
namespace {

using detail::FlowLexer;
using detail::FlowParser;

TEST(FlowGrammar, TokenTypesVocabularyAndRuleIndicesAreTheFixedOnes) {
  const std::vector<std::string> tokens{
      "OR",  "XOR", "AND", "NOT", "IS", "NULL", "NAN", "TRUE", "FALSE", "SUM", "AVG", "MIN", "MAX", "STDDEV", "COUNT",
      "NUMBERVALUE", "DATEVALUE", "EXACT", "ASSIGN", "EQ", "NE", "LT", "LE", "GT", "GE", "PLUS", "MINUS", "MULT",
      "DIV", "MOD", "POW", "SIGIL", "OP", "CP", "OB", "CB", "DOT", "COMMA", "COLON", "IF", "NUMBER", "STRING",
      "REFERENCE", "IDENTIFIER", "WHITESPACE"};
  const std::vector<std::string> literals{"=", "==", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/",
                                          "%", "^", "$", "(", ")", "[", "]", ".", ",", ":"};
  antlr4::ANTLRInputStream input{std::string()};
  FlowLexer lexer(&input);
  antlr4::CommonTokenStream stream(&lexer);
  FlowParser parser(&stream);
  const auto& vocabulary = parser.getVocabulary();
  ASSERT_EQ(vocabulary.getMaxTokenType(), 45u);
  for (std::size_t type = 1; type <= 45; ++type) {
    EXPECT_EQ(vocabulary.getSymbolicName(type), tokens[type - 1]) << type;
    if (type >= 19 && type <= 39) {
      EXPECT_EQ(vocabulary.getLiteralName(type), "'" + literals[type - 19] + "'") << type;
    } else {
      EXPECT_EQ(vocabulary.getLiteralName(type), "") << type;
    }
  }
  EXPECT_EQ(FlowLexer::IF, 40);
  EXPECT_EQ(FlowLexer::WHITESPACE, 45);
  EXPECT_EQ(lexer.getRuleNames().size(), 57u);
  EXPECT_EQ(lexer.getRuleNames()[45], "ESCAPE_SEQUENCE");
  EXPECT_EQ(lexer.getRuleNames()[56], "REFERENCE_ESCAPE");

  const std::vector<std::string> rules{
      "program", "statement", "expression", "atom", "aggregationFunctionInvocation", "supportedAggregationFunctions",
      "scalarFunctionInvocation", "supportedScalarFunctions", "parameterList", "conditionalFunctionInvocation",
      "parenthesizedExpression", "literal", "booleanLiteral", "numberLiteral", "stringLiteral", "listLiteral",
      "reference", "referenceRest", "referencePartWithNames", "referencePartWithTsids", "referencePartWithIndex",
      "contextualReference"};
  EXPECT_EQ(parser.getRuleNames(), rules);
  EXPECT_EQ(FlowParser::RuleContextualReference, 21u);
}

TEST(FlowGrammar, KeywordsInAnyCaseAreOneTokenAndIdentifiersKeepTheirCase) {
  struct Case {
    const char* text;
    std::vector<int> types;
  } cases[] = {
      {"sum Sum SUM", {FlowLexer::SUM, FlowLexer::SUM, FlowLexer::SUM}},
      {"x Is Not NaN", {FlowLexer::IDENTIFIER, FlowLexer::IS, FlowLexer::NOT, FlowLexer::NAN_}},
      {"iF nUmBeRvAlUe dateValue exact stddev", {FlowLexer::IF, FlowLexer::NUMBERVALUE, FlowLexer::DATEVALUE,
                                                 FlowLexer::EXACT, FlowLexer::STDDEV}},
      {"sums _x1 'sum'", {FlowLexer::IDENTIFIER, FlowLexer::IDENTIFIER, FlowLexer::REFERENCE}},
      {"1.5e-3 .5 1E10", {FlowLexer::NUMBER, FlowLexer::NUMBER, FlowLexer::NUMBER}},
      {"1e", {FlowLexer::NUMBER, FlowLexer::IDENTIFIER}},
      {"\"a\\x41\" \"tab\there\"", {FlowLexer::STRING, FlowLexer::STRING}},
      {"'it\\'s' 'a\\\\b'", {FlowLexer::REFERENCE, FlowLexer::REFERENCE}},
      {"== != <= >= < > = ^ % $", {FlowLexer::EQ, FlowLexer::NE, FlowLexer::LE, FlowLexer::GE, FlowLexer::LT,
                                   FlowLexer::GT, FlowLexer::ASSIGN, FlowLexer::POW, FlowLexer::MOD, FlowLexer::SIGIL}},
  };
  for (const auto& c : cases) {
    std::vector<int> types;
    for (const auto& t : detail::lexAll(c.text)) types.push_back(static_cast<int>(t->getType()));
    EXPECT_EQ(types, c.types) << c.text;
  }
  // A string keeps its escapes as written.
  auto tokens = detail::lexAll("\"a\\x41\"");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0]->getText(), "\"a\\x41\"");
}

// The tree written with brackets around every operator node, to show grouping.
std::string shape(antlr4::tree::ParseTree* node) {
  if (auto* t = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
    return t->getSymbol()->getType() == antlr4::Token::EOF ? "" : t->getText();
  }
  std::string inner;
  for (auto* child : node->children) inner += shape(child);
  const bool op = dynamic_cast<FlowParser::ExpressionContext*>(node) &&
                  !dynamic_cast<FlowParser::AtomExpressionContext*>(node);
  return op ? "{" + inner + "}" : inner;
}

TEST(FlowGrammar, PrecedenceAndGrouping) {
  struct Case {
    const char* text;
    const char* shape;
  } cases[] = {
      {"=1+2*3", "={1+{2*3}}"},
      {"=(1+2)*3", "={({1+2})*3}"},
      {"=2^3^2", "={{2^3}^2}"},
      {"=-2^2", "={{-2}^2}"},
      {"=2^-1", "={2^{-1}}"},
      {"=-a[1]", "={-{a[1]}}"},
      {"=a+b[0]", "={a+{b[0]}}"},
      {"=a < b < c", "={{a<b}<c}"},
      {"=NOT a == b", "={NOT{a==b}}"},
      {"=NOT a AND b", "={{NOTa}ANDb}"},
      {"=a OR b AND c", "={aOR{bANDc}}"},
      {"=a XOR b OR c", "={{aXORb}ORc}"},
      {"=x IS NOT NULL", "={xISNOTNULL}"},
      {"=x is nan", "={xisnan}"},
      {"=a.b[2]", "=a.b[2]"},        // an index part of the reference
      {"=a.b[1:3]", "={a.b[1:3]}"},  // slicing of the whole expression
      {"=a[1]", "={a[1]}"},
      {"=[1,2][0:1]", "={[1,2][0:1]}"},
      {"=AND(a, b) AND OR(c)", "={AND(a,b)ANDOR(c)}"},
  };
  for (const auto& c : cases) {
    auto parsed = detail::parseWithErrors(c.text, flowsLocalizationsEn());
    ASSERT_NE(parsed->tree, nullptr) << c.text << ": " << (parsed->errors.empty() ? "" : parsed->errors[0].toString());
    EXPECT_EQ(shape(parsed->tree), c.shape) << c.text;
  }
  auto parens = detail::parseWithErrors("=(1+2)*3", flowsLocalizationsEn());
  auto* mult = dynamic_cast<FlowParser::MultiplicationOrDivisionOrModuloExpressionContext*>(
      parens->tree->statement()->expression());
  ASSERT_NE(mult, nullptr);
  auto* left = dynamic_cast<FlowParser::AtomExpressionContext*>(mult->expression(0));
  ASSERT_NE(left, nullptr);
  EXPECT_NE(left->atom()->parenthesizedExpression(), nullptr);
  EXPECT_EQ(mult->op->getText(), "*");
}

TEST(FlowGrammar, WhatParsesAndWhatIsASyntaxError) {
  const char* good[] = {"1+1", "=[]", "=[1, 2, 3]", "=SUM()", "=EXACT()", "='sum'", "=Table.'My column'[i:2]",
                        "=Table.ac_id:123", "=1.5e-3", "=.5", "=1E10", "=$row.x", "=IF(a, 1, 2)", "=x Is Not NaN"};
  for (const char* text : good) EXPECT_TRUE(parsesWithoutErrors(text)) << text;
  const char* bad[] = {"=", "=1 2", "=a = b", "=IF(a, 1)", "=sum", "=1.", "=1e", "=\"a\\nb\"", "=(1", "=#", "=a..b"};
  for (const char* text : bad) EXPECT_FALSE(parsesWithoutErrors(text)) << text;
}

TEST(FlowGrammar, ReferencesParseIntoPaths) {
  auto referenceOf = [](const std::string& text) {
    auto parsed = detail::parseWithErrors(text, flowsLocalizationsEn());
    auto* atom = dynamic_cast<FlowParser::AtomExpressionContext*>(parsed->tree->statement()->expression());
    return detail::parseDataReference(atom->atom()->reference());
  };
  EXPECT_EQ(referenceOf("=Table.'My column'[i:2]").toFormulaString(), "Table.'My column'[i:2]");
  EXPECT_EQ(referenceOf("=Sales.ac_id:5.id:7").toFormulaString(), "Sales.ac_id:5.id:7");
  EXPECT_EQ(referenceOf("=Doc.Total[k:3]").toFormulaString(), "Doc.Total[i:3]");
  EXPECT_EQ(referenceOf("='it\\'s'.x").path.size(), 2u);
  auto quoted = referenceOf("='it\\'s'");
  EXPECT_EQ(dynamic_cast<const core::NamedPathComponent&>(*quoted.path[0]).name(), "it's");
  auto failure = [&](const std::string& text) {
    try {
      referenceOf(text);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  EXPECT_EQ(failure("=Document.ac_id:5.Total"), "Path cannot have both named and TSID components");
  EXPECT_EQ(failure("=Document.i:2.Total"), "Path cannot have both named and TSID components");
  EXPECT_EQ(failure("=Document.x:5"), "Unsupported namespace: x");
  EXPECT_EQ(failure("=Document.AC_ID:5"), "Unsupported namespace: AC_ID");
  EXPECT_EQ(failure("=Document.id:5.5"), "Path component only support TSIDs");
}

}  // namespace
}  // namespace veltra::flows
