// Formulas with their expected values and errors, in both languages of the error texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

#include "antlr/semantic/flow_parser_visitor_impl.h"
#include "evaluation_cases.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::flows {
namespace {


// Data behind references, keyed by the reference's text; every answer waits a turn of the loop, as real data does.
class TableResolver final : public DataReferenceResolver {
 public:
  std::map<std::string, FormulaValue> values{
      {"Data.Sales", FormulaValue(FormulaList{"1", "2", "3"})},
      {"Data.Code", FormulaValue("007")},
      {"Data.ac_id:5.id:7", FormulaValue(12)},
      {"Data.Sales[i:2]", FormulaValue(2)},
      {"Data.'Total sales'", FormulaValue(2.5)},
      {"Data.Flags", FormulaValue(FormulaList{true, true})},
      {"Data.Day", FormulaValue(core::Date(2024, 1, 5))},
      {"Agg.Total", FormulaValue(5)},
  };

  Future<std::optional<std::string>> validate(DataReference reference, bool) override {
    co_await Future<void>::value();
    if (reference.path.empty()) co_return std::optional<std::string>("Path is empty");
    const std::string text = reference.toFormulaString();
    if (text.rfind("Bad", 0) == 0) co_return std::optional<std::string>("No resolver found for path " + text);
    co_return std::nullopt;
  }
  Future<bool> hasCircularReference(DataReference reference) override {
    co_await Future<void>::value();
    co_return reference.toFormulaString().rfind("Self", 0) == 0;
  }
  Future<bool> supportsAggregate(DataReference reference) override {
    co_await Future<void>::value();
    co_return reference.toFormulaString().rfind("Agg", 0) == 0;
  }
  Future<FormulaValue> resolve(DataReference reference) override {
    co_await Future<void>::value();
    const std::string text = reference.toFormulaString();
    if (text == "Broken.Value") throw std::runtime_error("the store is closed");
    if (text == "Unresolved.Formula") throw FormulaUnresolvedException({});
    auto it = values.find(text);
    if (it == values.end()) throw std::runtime_error("nothing at " + text);
    co_return it->second;
  }
  Future<FormulaValue> resolveAggregate(DataReference) override {
    co_await Future<void>::value();
    co_return FormulaValue(42);
  }
  Future<DataReference> replaceTsidPathComponents(DataReference reference, std::map<Tsid, Tsid>) override {
    co_return reference;
  }
  Future<DataReference> resolveToTsidPath(DataReference reference, FormulaContexts) override { co_return reference; }
  Future<DataReference> resolveFromTsidPath(DataReference reference, FormulaContexts) override { co_return reference; }
};

std::string describe(const EvaluationResult& r) {
  return std::string(flowExpressionTypeName(r.type())) + (r.isMultiValue() ? "*" : "") + ":" + r.value().toString();
}

std::string describe(const std::vector<SemanticError>& errors) {
  std::string out;
  for (const auto& e : errors) out += (out.empty() ? "" : "; ") + std::string(semanticErrorCodeName(e.code)) + ": " + e.message;
  return out;
}

struct EvaluationTable : platform::async::testing::LoopFixture {
  EvaluationOutcome run(const std::string& formula, const FlowsLocalizations& texts) {
    EvaluationOptions options;
    options.resolver = std::make_shared<TableResolver>();
    options.texts = &texts;
    FormulaAlias v;
    v.path.push_back(std::make_shared<const core::NamedPathComponent>("v"));
    v.value = FormulaValue(41);
    FormulaAlias row;
    row.path.push_back(std::make_shared<const core::NamedPathComponent>("Row"));
    row.path.push_back(std::make_shared<const core::NamedPathComponent>("x y"));
    row.value = FormulaValue("3");
    options.aliases = {v, row};
    return await(evaluateFormula(formula, std::move(options)));
  }
};

TEST_F(EvaluationTable, EveryOperatorFunctionLiteralReferenceAndError) {
  // Rows whose Portuguese column is empty repeat their English errors in the other language's words below.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.formula);
    const auto en = run(c.formula, flowsLocalizationsEn());
    EXPECT_EQ(describe(en.result), c.result);
    EXPECT_EQ(describe(en.errors), c.english);
    if (*c.portuguese || !*c.english) {
      const auto pt = run(c.formula, flowsLocalizationsPt());
      EXPECT_EQ(describe(pt.result), c.result);
      EXPECT_EQ(describe(pt.errors), c.portuguese);
    }
  }
}

// Texts of cells are read as days after Unicode white space is trimmed (a pasted cell often ends in a no-break
// space); only a one-line text looks like a date (what follows a time may not start another line); and a text of
// the ISO form whose six-digit year lies past the range of a date-time is a text like any other.
TEST_F(EvaluationTable, TextsReadAsDaysAfterAnyWhiteSpaceOnOneLineAndWithinTheRangeOfADateTime) {
  const struct {
    const char* formula;
    const char* result;
    const char* errors;
  } cases[] = {
      {"=\"2024-01-05\u00A0\"==DATEVALUE(\"2024-01-05\")", "boolean:true", ""},
      {"=\"\u3000 31/12/2023\u202F\"<DATEVALUE(\"2024-01-01\")", "boolean:true", ""},
      {"=\"\uFEFF29/02/2024\"==DATEVALUE(\"2024-02-29\")", "boolean:true", ""},
      {"=DATEVALUE(\"2024-12-31\u2003\")", "date:31/12/2024", ""},
      {"=\"2024-01-05 10:30\nA\"<\"2024-01-06 10:30\nB\"", "boolean:true", ""},
      {"=\"05/01/2024 10:30\u2028x\">=\"06/01/2024 10:30\u2028y\"", "boolean:false", ""},
      {"=\"+275761-01-01T00:00\"==\"+275761-01-01t00:00\"", "boolean:true", ""},
      {"=\"-271821-04-19T00:00\"<\"x\"", "boolean:true", ""},
      {"=DATEVALUE(\"275761-01-01 00:00\")", "unknown:null",
       "invalidArgumentValue: \"275761-01-01 00:00\" is not a date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    const auto outcome = run(c.formula, flowsLocalizationsEn());
    EXPECT_EQ(describe(outcome.result), c.result);
    EXPECT_EQ(describe(outcome.errors), c.errors);
  }
}

// An element-wise result fed on into further operators, indexing, aggregation and comparison of results.
TEST_F(EvaluationTable, ElementWiseResultsChainLikeLiteralLists) {
  const std::pair<const char*, const char*> cases[] = {
      {"=[1,2]*2+1", "list*:[3.0, 5.0]"},
      {"=([1,NULL]+1)*2", "list*:[4.0, NaN]"},
      {"=([1,2]*[3,4,5])^2", "list*:[9.0, 64.0, 25.0]"},
      {"=([1,2]*2+1)[2]", "list*:[5.0]"},
      {"=SUM([1,2]*2+1)", "decimalNumber:8.0"},
      {"=([0.1]+0)/2", "list*:[0.05000000074505806]"},
  };
  for (const auto& [formula, result] : cases) {
    SCOPED_TRACE(formula);
    const auto outcome = run(formula, flowsLocalizationsEn());
    EXPECT_EQ(describe(outcome.result), result);
    EXPECT_TRUE(outcome.errors.empty()) << describe(outcome.errors);
  }
  // Two element-wise results are equal when their lists are, however each was built.
  EXPECT_EQ(run("=[1,2]*2", flowsLocalizationsEn()).result, run("=[2,4]+0", flowsLocalizationsEn()).result);
  EXPECT_EQ(run("=[1,2]*2", flowsLocalizationsEn()).result.value(), FormulaValue(FormulaList{2.0, 4.0}));
}

// List operands are checked and read in one pass. Each element must still become the float of its double (an
// integer past 2^53 rounds twice), a null NaN and a numeric text its number, and the floats stay single precision
// through three operators.
TEST_F(EvaluationTable, ListOperandsGiveTheFloatsOfTheirElementsThroughChainedOperators) {
  struct Case {
    const char* list;
    std::vector<double> elements;  // as numbers, NaN for none
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"[]", {}},
      {"[1, NULL, 3]", {1, nan, 3}},
      {"[\"2\", \"0.5\", 4]", {2, 0.5, 4}},
      {"[0.1, -2.5, 0.3]", {0.1, -2.5, 0.3}},
      // 2^60 + 2^36 + 1: straight to a float it would round up, through its double it ties and rounds to even.
      {"[1152921573326323713, 9223372036854775807]", {1152921573326323713.0, 9223372036854775807.0}},
  };
  for (const auto& c : cases) {
    const std::string formula = std::string("=(") + c.list + " * 3 + 0.1) / 7";
    SCOPED_TRACE(formula);
    FormulaList expected;
    for (double e : c.elements) {
      // One rounding to a float per operator, as the engine stores each step.
      volatile float x = static_cast<float>(e);
      x = x * 3.0f;
      x = x + 0.1f;
      x = x / 7.0f;
      expected.emplace_back(static_cast<double>(x));
    }
    const auto outcome = run(formula, flowsLocalizationsEn());
    EXPECT_TRUE(outcome.errors.empty()) << describe(outcome.errors);
    EXPECT_EQ(describe(outcome.result), "list*:" + FormulaValue(expected).toString());
    EXPECT_EQ(outcome.result.numericValuesAsFloats().size(), c.elements.size());
  }
  // A text that is no number fails the operator it meets first, and only it; the operators above see an unknown.
  const auto text = run("=([1, \"a\"] * 3 + 0.1) / 7", flowsLocalizationsEn());
  EXPECT_EQ(describe(text.result), "unknown:null");
  ASSERT_FALSE(text.errors.empty());
  EXPECT_EQ(describe(std::vector<SemanticError>{text.errors[0]}), kNonNumericListEn);
  EXPECT_EQ(text.errors[0].sourceText, "[1,\"a\"]");
  // Division by zero is found in a list read this way, and in an element-wise result.
  for (const char* formula : {"=1 / [2, 0]", "=1 / ([2, 1] - 1)"}) {
    const auto zero = run(formula, flowsLocalizationsEn());
    EXPECT_EQ(describe(zero.result), "nanType:NaN") << formula;
    ASSERT_EQ(zero.errors.size(), 1u) << formula;
    EXPECT_EQ(zero.errors[0].code, SemanticErrorCode::divisionByZero);
  }
}

// The one-pass reading agrees with the checks and readings it stands for, on every kind of multi-valued result.
TEST(ResultTyping, AllNumbersAsFloatsIsTheFloatsOfANumericMultiValue) {
  const EvaluationResult results[] = {
      EvaluationResult::fromResolvedValue(FormulaValue(FormulaList{})),
      EvaluationResult::fromResolvedValue(FormulaValue(FormulaList{1, 2.5, FormulaValue(), "3"})),
      EvaluationResult::fromResolvedValue(FormulaValue(FormulaList{1, "x", 2})),
      EvaluationResult::fromResolvedValue(FormulaValue(FormulaList{true})),
      EvaluationResult::fromResolvedValue(FormulaValue(FormulaList{MultipleOptionEntry{Tsid(1), "Red"}})),
      EvaluationResult::fromResolvedValue(FormulaValue(NumericVector{{1.5f, -2.0f}})),
      EvaluationResult::fromNumbers({0.25f}),
      EvaluationResult({FlowExpressionType::list, true}, FormulaValue(4)),
      EvaluationResult({FlowExpressionType::list, true}, FormulaValue("no")),
      EvaluationResult::number(3),
  };
  for (const auto& r : results) {
    SCOPED_TRACE(r.toString());
    const auto numbers = r.allNumbersAsFloats();
    ASSERT_EQ(numbers != nullptr, r.isNumericMultiValue());
    if (numbers) {
      const auto read = r.numericValuesAsFloats();
      EXPECT_TRUE(std::equal(numbers->begin(), numbers->end(), read.begin(), read.end(), [](float a, float b) {
        return a == b || (std::isnan(a) && std::isnan(b));
      })) << ::testing::PrintToString(*numbers) << " against " << ::testing::PrintToString(read);
    }
  }
  // An element-wise result gives its own numbers, and a result made from them equals one made from a vector.
  const auto made = EvaluationResult::fromNumbers({1.5f, 2.0f});
  EXPECT_EQ(made.allNumbersAsFloats(), made.allNumbersAsFloats());
  EXPECT_EQ(made, EvaluationResult::fromResolvedValue(FormulaValue(NumericVector{{1.5f, 2.0f}})));
}

// Values destroy only what they hold: every kind copied, moved and assigned over every other, each freed once
// (the sanitizers see a leak or a double free).
TEST(FormulaValues, EveryKindCopiedMovedAndAssignedOverEveryOther) {
  auto reference = [] {
    DataReference r;
    r.path.push_back(std::make_shared<const core::NamedPathComponent>("a long name that is kept on the heap"));
    return r;
  };
  const std::vector<FormulaValue> kinds{
      FormulaValue(),
      FormulaValue(std::int64_t{7}),
      FormulaValue(2.5),
      FormulaValue(std::string("a text long enough to live on the heap")),
      FormulaValue(true),
      FormulaValue(core::Date(2024, 1, 5)),
      FormulaValue(core::DateTime(std::chrono::microseconds(5))),
      FormulaValue(FormulaList{1, "two on the heap, as a long text", FormulaList{3.0}}),
      FormulaValue(MultipleOptionEntry{Tsid(1), "an option named at length, on the heap"}),
      FormulaValue(Tsid(9)),
      FormulaValue(reference()),
      FormulaValue(NumericVector{{1.0f, 2.0f}}),
  };
  ASSERT_EQ(kinds.size(), std::variant_size_v<FormulaValue::Variant>);
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i].variant().index(), i);
  for (const auto& a : kinds) {
    for (const auto& b : kinds) {
      FormulaValue copy = a;
      copy = b;
      EXPECT_EQ(copy, b);
      FormulaValue moved = std::move(copy);
      EXPECT_EQ(moved, b);
      moved = FormulaValue(a);
      EXPECT_EQ(moved, a);
      FormulaList list{a, b};
      list.push_back(std::move(moved));
      EXPECT_EQ(list.back(), a);
    }
  }
}

TEST_F(EvaluationTable, AnOperandBreakingTwoRulesRecordsBothInOrder) {
  for (const char* formula : {"=2^[1,2]", "=[1,2][[1]]"}) {
    const auto pt = run(formula, flowsLocalizationsPt());
    EXPECT_EQ(describe(pt.errors), std::string(kNonNumericListPt) + "; " + kAggregationPt) << formula;
  }
  const auto en = run("=NOT 1 OR NOT 2", flowsLocalizationsEn());
  ASSERT_EQ(en.errors.size(), 4u);  // each NOT's operand, then OR's two unknown operands
  EXPECT_EQ(en.errors[0].position, (SourcePosition{1, 5, 5, 5}));
  EXPECT_EQ(en.errors[1].position, (SourcePosition{1, 14, 14, 14}));
  EXPECT_EQ(en.errors[1].sourceText, "2");
}

TEST_F(EvaluationTable, ErrorsCarryPositionsAndTheirTextForms) {
  const auto outcome = run("=(3 / 0)", flowsLocalizationsEn());
  ASSERT_EQ(outcome.errors.size(), 1u);
  const auto& e = outcome.errors[0];
  EXPECT_EQ(e.position, (SourcePosition{1, 2, 2, 6}));
  EXPECT_EQ(e.toString(), "[E006] [line 1, column 2]: Division by zero near \"3/0\"");
  EXPECT_EQ(ValidationError::fromSemantic(e).toString(), "[E006] [line 1, column 2]: Division by zero near \"3/0\"");
  auto noCode = ValidationError::fromSemantic(e);
  noCode.code.reset();
  EXPECT_EQ(noCode.toString(), "[Semantic] [line 1, column 2]: Division by zero near \"3/0\"");
  const auto syntax = run("=SUM(", flowsLocalizationsEn());
  EXPECT_EQ(syntax.errors[0].position, (SourcePosition{1, 0, 0, 0}));
  EXPECT_EQ(syntax.errors[0].sourceText, std::nullopt);
}

TEST_F(EvaluationTable, FormulasWithoutReferencesCompleteAtOnce) {
  EvaluationOptions options;
  auto future = evaluateFormula("=SUM([1,2]) * IF(1 < 2, 3, 4)", options);
  ASSERT_TRUE(future.isCompleted());
  EXPECT_EQ(describe(future.result().result), "number:9");
  EvaluationOptions withResolver;
  withResolver.resolver = std::make_shared<TableResolver>();
  auto pending = evaluateFormula("=Agg.Total", withResolver);
  EXPECT_FALSE(pending.isCompleted());
  EXPECT_EQ(describe(await(pending).result), "number:5");
}

TEST_F(EvaluationTable, AnUnknownAdditiveOperatorIsRecorded) {
  // The grammar admits only "+" and "-"; a tree whose operator token was changed shows the guard.
  auto parsed = detail::parseWithErrors("=1+2", flowsLocalizationsPt());
  auto* sum = dynamic_cast<detail::FlowParser::AdditionOrSubtractionExpressionContext*>(
      parsed->tree->statement()->expression());
  ASSERT_NE(sum, nullptr);
  dynamic_cast<antlr4::CommonToken*>(sum->op)->setText("&");
  detail::FlowParserVisitorImpl visitor({}, nullptr, false, flowsLocalizationsPt());
  auto result = visitor.evaluate(parsed->tree);
  ASSERT_TRUE(result.ready());
  EXPECT_EQ(describe(visitor.errors()), "unknownOperator: Operador inesperado \"&\"");
  detail::FlowParserVisitorImpl english({}, nullptr, false, flowsLocalizationsEn());
  (void)english.evaluate(parsed->tree);
  EXPECT_EQ(describe(english.errors()), "unknownOperator: Unexpected operator \"&\"");
}

TEST_F(EvaluationTable, ValidationGivesSyntaxErrorsOrTheSemanticOnes) {
  EvaluationOptions options;
  options.resolver = std::make_shared<TableResolver>();
  auto syntax = await(validateFormula("=(1", options));
  ASSERT_FALSE(syntax.empty());
  EXPECT_EQ(syntax[0].type, ValidationErrorType::syntax);
  auto semantic = await(validateFormula("=Self.Loop + 1/0", options));
  ASSERT_EQ(semantic.size(), 4u);
  EXPECT_EQ(semantic[0].code, SemanticErrorCode::divisionByZero);  // recorded at once
  EXPECT_EQ(semantic[1].code, SemanticErrorCode::circularReference);  // recorded when the resolver answered
  EXPECT_TRUE(await(validateFormula("=1+1", options)).empty());
}

TEST(ResultTyping, PlainValuesAndColumnTypes) {
  auto typed = [](const FormulaValue& v) { return describe(EvaluationResult::fromResolvedValue(v)); };
  EXPECT_EQ(typed(FormulaValue("12")), "number:12");
  EXPECT_EQ(EvaluationResult::fromResolvedValue(FormulaValue("1.50")).sourceText(), "1.50");
  EXPECT_EQ(typed(FormulaValue("1.50")), "decimalNumber:1.5");
  EXPECT_EQ(typed(FormulaValue("1,5")), "text:1,5");
  EXPECT_EQ(typed(FormulaValue(FormulaList{})), "multipleOptionEntry*:[]");
  EXPECT_EQ(typed(FormulaValue(std::nan(""))), "nanType:NaN");
  EXPECT_EQ(typed(FormulaValue(Tsid(5))), "artifactReference:5");
  EXPECT_EQ(typed(FormulaValue(MultipleOptionEntry{Tsid(1), "Red"})), "multipleOptionEntry:Red");
  using C = FormulaColumnType;
  EXPECT_EQ(EvaluationResult::fromResolvedValue(FormulaValue(FormulaList{})).toColumnType(), C::multiSelect);
  EXPECT_EQ(EvaluationResult::fromResolvedValue(FormulaValue(MultipleOptionEntry{})).toColumnType(), C::singleSelect);
  EXPECT_EQ(EvaluationResult::fromResolvedValue(FormulaValue()).toColumnType(), C::text);
  EXPECT_EQ(EvaluationResult::fromResolvedValue(FormulaValue(FormulaList{1})).toColumnType(), C::dynamic);
  EXPECT_THROW((void)EvaluationResult().toColumnType(), std::logic_error);
  EXPECT_EQ(EvaluationResult::number(3).typeInfo().toString(), "ExpressionTypeInfo(type: FlowExpressionType.number)");
  EXPECT_EQ(semanticErrorCodeId(SemanticErrorCode::typeMismatch), "E001");
  EXPECT_EQ(semanticErrorCodeId(SemanticErrorCode::unknownOperator), "E015");
}

TEST(AliasKeys, CompareNamesExactlyAndKeepTheLaterValue) {
  auto named = [](const char* n) { return std::make_shared<const core::NamedPathComponent>(n); };
  FormulaAlias lower{{named("v")}, FormulaValue(1)};
  FormulaAlias upper{{named("V")}, FormulaValue(2)};
  FormulaAlias again{{named("v")}, FormulaValue(3)};
  auto parsed = detail::parseWithErrors("=$v * 10 + $V", flowsLocalizationsEn());
  detail::FlowParserVisitorImpl visitor({lower, upper, again}, nullptr, false, flowsLocalizationsEn());
  auto result = visitor.evaluate(parsed->tree);
  ASSERT_TRUE(result.ready());
  EXPECT_EQ(describe(*result.now), "number:32");
}

}  // namespace
}  // namespace veltra::flows
