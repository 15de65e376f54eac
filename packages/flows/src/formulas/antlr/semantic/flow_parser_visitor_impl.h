#pragma once
// The evaluating visitor: one instance per evaluation. Every visit gives a result at once or pending; semantic
// problems are recorded, never thrown.

#include <functional>
#include <optional>
#include <unordered_map>

#include "antlr/parsing.h"
#include "veltra/core/shared/models/formulas/formula_values.h"
#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/flows/formulas/evaluation_result.h"

namespace veltra::flows::detail {

// A result now, or one still waiting for data.
struct Eval {
  std::optional<EvaluationResult> now;
  Future<EvaluationResult> later;

  Eval() : now(EvaluationResult()) {}
  Eval(EvaluationResult r) : now(std::move(r)) {}
  Eval(Future<EvaluationResult> f) : later(std::move(f)) {}
  bool ready() const { return now.has_value(); }
};

using Results = std::vector<EvaluationResult>;
using Continuation = std::function<Eval(Results)>;
// One side of an arithmetic operation, read once.
struct Operand;
using ArithmeticContinuation = std::function<Eval(Operand, Operand)>;

class FlowParserVisitorImpl final : public antlr::FlowParserBaseVisitor {
 public:
  FlowParserVisitorImpl(const std::vector<FormulaAlias>& aliases, std::shared_ptr<DataReferenceResolver> resolver,
                        bool editing, const FlowsLocalizations& texts);

  Eval evaluate(FlowParser::ProgramContext* program);
  // What the tree and this visitor live in: every pending step holds it, so that a caller that gives up early
  // (a failed evaluation) cannot free them under a step still waiting for data.
  void setOwner(std::weak_ptr<void> owner) { owner_ = std::move(owner); }
  const std::vector<SemanticError>& errors() const { return errors_; }

  // Hands the results to `then` at once when none is pending, else when all have finished.
  Eval thenAll(std::vector<Eval> values, Continuation then);

  antlrcpp::Any visitProgram(FlowParser::ProgramContext* ctx) override;
  antlrcpp::Any visitStatement(FlowParser::StatementContext* ctx) override;
  antlrcpp::Any visitAtomExpression(FlowParser::AtomExpressionContext* ctx) override;
  antlrcpp::Any visitAtom(FlowParser::AtomContext* ctx) override;
  antlrcpp::Any visitParenthesizedExpression(FlowParser::ParenthesizedExpressionContext* ctx) override;
  antlrcpp::Any visitLiteral(FlowParser::LiteralContext* ctx) override;
  antlrcpp::Any visitBooleanLiteral(FlowParser::BooleanLiteralContext* ctx) override;
  antlrcpp::Any visitNumberLiteral(FlowParser::NumberLiteralContext* ctx) override;
  antlrcpp::Any visitStringLiteral(FlowParser::StringLiteralContext* ctx) override;
  antlrcpp::Any visitListLiteral(FlowParser::ListLiteralContext* ctx) override;
  antlrcpp::Any visitParameterList(FlowParser::ParameterListContext* ctx) override;
  antlrcpp::Any visitOrExpression(FlowParser::OrExpressionContext* ctx) override;
  antlrcpp::Any visitAndExpression(FlowParser::AndExpressionContext* ctx) override;
  antlrcpp::Any visitXorExpression(FlowParser::XorExpressionContext* ctx) override;
  antlrcpp::Any visitNotExpression(FlowParser::NotExpressionContext* ctx) override;
  antlrcpp::Any visitIsNullExpression(FlowParser::IsNullExpressionContext* ctx) override;
  antlrcpp::Any visitIsNaNExpression(FlowParser::IsNaNExpressionContext* ctx) override;
  antlrcpp::Any visitUnaryPlusOrMinusExpression(FlowParser::UnaryPlusOrMinusExpressionContext* ctx) override;
  antlrcpp::Any visitAdditionOrSubtractionExpression(FlowParser::AdditionOrSubtractionExpressionContext* ctx) override;
  antlrcpp::Any visitMultiplicationOrDivisionOrModuloExpression(
      FlowParser::MultiplicationOrDivisionOrModuloExpressionContext* ctx) override;
  antlrcpp::Any visitPowerExpression(FlowParser::PowerExpressionContext* ctx) override;
  antlrcpp::Any visitListIndexExpression(FlowParser::ListIndexExpressionContext* ctx) override;
  antlrcpp::Any visitComparisonExpressions(FlowParser::ComparisonExpressionsContext* ctx) override;
  antlrcpp::Any visitConditionalFunctionInvocation(FlowParser::ConditionalFunctionInvocationContext* ctx) override;
  antlrcpp::Any visitScalarFunctionInvocation(FlowParser::ScalarFunctionInvocationContext* ctx) override;
  antlrcpp::Any visitAggregationFunctionInvocation(FlowParser::AggregationFunctionInvocationContext* ctx) override;
  antlrcpp::Any visitSupportedAggregationFunctions(FlowParser::SupportedAggregationFunctionsContext* ctx) override;
  antlrcpp::Any visitReference(FlowParser::ReferenceContext* ctx) override;
  antlrcpp::Any visitContextualReference(FlowParser::ContextualReferenceContext* ctx) override;

 private:
  Eval run(antlr4::tree::ParseTree* node);
  antlrcpp::Any give(Eval e) {
    out_ = std::move(e);
    return antlrcpp::Any();
  }
  std::vector<Eval> runAll(const std::vector<FlowParser::ExpressionContext*>& nodes);

  void addError(SemanticErrorCode code, std::string message, antlr4::ParserRuleContext* node);
  bool gate() const { return !errors_.empty(); }
  void validateBooleanType(const EvaluationResult& r, antlr4::ParserRuleContext* node);
  void validateNumericType(const EvaluationResult& r, antlr4::ParserRuleContext* node);
  void validateNumericListOrScalar(const EvaluationResult& r, antlr4::ParserRuleContext* node);
  void validateListType(const EvaluationResult& r, antlr4::ParserRuleContext* node);
  void validateNotMultiValue(const EvaluationResult& r, antlr4::ParserRuleContext* node);

  Eval logical(antlr4::ParserRuleContext* ctx, FlowParser::ExpressionContext* l, FlowParser::ExpressionContext* r,
               std::function<std::optional<bool>(std::optional<bool>, std::optional<bool>)> op);
  // Both operands checked as numbers or numeric lists; `combine` runs past the error gate.
  Eval arithmetic(FlowParser::ExpressionContext* l, FlowParser::ExpressionContext* r, ArithmeticContinuation combine);
  Eval compare(const EvaluationResult& l, const EvaluationResult& r, FlowParser::ComparisonExpressionsContext* ctx);

  // Aggregations.
  bool rejectMixedArguments(antlr4::ParserRuleContext* call, const std::string& name, const Results& results,
                            bool countDataReferencesAsScalars);
  Eval aggregate(antlr4::ParserRuleContext* call, std::string name, Results results,
                 std::vector<FlowParser::ExpressionContext*> nodes);
  Future<EvaluationResult> aggregateDataReference(std::string name, DataReference reference,
                                                  FlowParser::ExpressionContext* node);
  EvaluationResult aggregateAll(const std::string& name, const Results& results,
                                const std::vector<FlowParser::ExpressionContext*>& nodes);

  // References.
  Future<EvaluationResult> referenceFlow(DataReference reference, FlowParser::ReferenceContext* ctx,
                                         bool inAggregation);
  Future<EvaluationResult> resolveReference(DataReference reference, antlr4::ParserRuleContext* node);
  EvaluationResult recordReferenceFailure(antlr4::ParserRuleContext* node, const std::exception& e, bool fine,
                                          const std::string& logMessage);

  std::vector<SemanticError> errors_;
  std::optional<core::AggregateFunction> currentAggregation_;
  std::shared_ptr<DataReferenceResolver> resolver_;
  bool editing_;
  const FlowsLocalizations& texts_;
  std::vector<FormulaAlias> aliases_;
  std::unordered_map<std::string, std::size_t> aliasIndex_;
  Future<EvaluationResult> awaitAll(std::vector<Eval> values, Continuation then);

  Eval out_;
  std::weak_ptr<void> owner_;
};

// The key of a path in the alias map: the identities of its components in order.
std::string aliasKeyOf(const std::vector<core::PathComponentPtr>& path);
// The same appended to `key`, so that a caller comparing keys can reuse one buffer.
void appendAliasKey(const std::vector<core::PathComponentPtr>& path, std::string& key);

}  // namespace veltra::flows::detail
