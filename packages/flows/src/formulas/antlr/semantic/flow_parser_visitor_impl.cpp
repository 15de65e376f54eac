#include "antlr/semantic/flow_parser_visitor_impl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "antlr/semantic/flow_arithmetic.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/flows/formulas/value_parsing.h"
#include "utils/text_case.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::flows::detail {
namespace {

using T = FlowExpressionType;
using Ctx = antlr4::ParserRuleContext;

std::string typeName(const EvaluationResult& r) { return std::string(flowExpressionTypeName(r.type())); }

std::optional<core::AggregateFunction> parseAggregateFunction(const std::string& name) {
  using A = core::AggregateFunction;
  if (name == "SUM") return A::sum;
  if (name == "AVG") return A::average;
  if (name == "MIN") return A::min;
  if (name == "MAX") return A::max;
  if (name == "STDDEV") return A::stddev;
  if (name == "COUNT") return A::count;
  if (name == "AND") return A::and_;
  if (name == "OR") return A::or_;
  return std::nullopt;
}

const platform::logging::Logger& visitorLogger() {
  static const platform::logging::Logger logger("FlowParserVisitorImpl");
  return logger;
}

std::optional<bool> truthOf(const EvaluationResult& r) {
  if (r.value().is<bool>()) return r.value().as<bool>();
  return std::nullopt;
}

EvaluationResult listResult(FormulaList list) {
  return EvaluationResult(ExpressionTypeInfo{T::list, true}, FormulaValue(std::move(list)));
}

}  // namespace

std::string aliasKeyOf(const std::vector<core::PathComponentPtr>& path) {
  std::string key;
  appendAliasKey(path, key);
  return key;
}

void appendAliasKey(const std::vector<core::PathComponentPtr>& path, std::string& key) {
  for (const auto& c : path) {
    if (const auto* n = dynamic_cast<const core::NamedPathComponent*>(c.get())) {
      // Appended piece by piece: g++ 12 reports a false overflow for a literal put before a temporary string.
      key.append("n").append(std::to_string(n->name().size())).append(":").append(n->name());
    } else if (const auto* i = dynamic_cast<const core::IndexPathComponent*>(c.get())) {
      key.append("i").append(std::to_string(i->index())).append(";");
    } else if (const auto* a = dynamic_cast<const core::ArtifactCoordinatePathComponent*>(c.get())) {
      key.append("a").append(std::to_string(a->key().toLong())).append(";");
    } else if (const auto* t = dynamic_cast<const core::TsidPathComponent*>(c.get())) {
      key.append("t").append(std::to_string(t->key().toLong())).append(";");
    } else {
      throw std::logic_error("A path component of this kind cannot be an alias key");
    }
  }
}

FlowParserVisitorImpl::FlowParserVisitorImpl(const std::vector<FormulaAlias>& aliases,
                                             std::shared_ptr<DataReferenceResolver> resolver, bool editing,
                                             const FlowsLocalizations& texts)
    : resolver_(std::move(resolver)), editing_(editing), texts_(texts) {
  for (const auto& alias : aliases) {
    const auto key = aliasKeyOf(alias.path);
    if (auto it = aliasIndex_.find(key); it != aliasIndex_.end()) {
      aliases_[it->second] = alias;
    } else {
      aliasIndex_.emplace(key, aliases_.size());
      aliases_.push_back(alias);
    }
  }
}

Eval FlowParserVisitorImpl::run(antlr4::tree::ParseTree* node) {
  if (!node) return Eval();
  out_ = Eval();
  node->accept(this);
  return std::move(out_);
}

std::vector<Eval> FlowParserVisitorImpl::runAll(const std::vector<FlowParser::ExpressionContext*>& nodes) {
  std::vector<Eval> out;
  out.reserve(nodes.size());
  for (auto* n : nodes) out.push_back(run(n));
  return out;
}

Future<EvaluationResult> FlowParserVisitorImpl::awaitAll(std::vector<Eval> values, Continuation then) {
  const auto owner = owner_.lock();
  Results results;
  results.reserve(values.size());
  std::exception_ptr failure;
  for (auto& v : values) {
    if (v.now) {
      results.push_back(std::move(*v.now));
      continue;
    }
    try {
      results.push_back(co_await std::move(v.later));
    } catch (...) {
      if (!failure) failure = std::current_exception();
      results.push_back(EvaluationResult());
    }
  }
  if (failure) std::rethrow_exception(failure);
  Eval next = then(std::move(results));
  if (next.now) co_return std::move(*next.now);
  co_return co_await std::move(next.later);
}

Eval FlowParserVisitorImpl::thenAll(std::vector<Eval> values, Continuation then) {
  bool ready = true;
  for (const auto& v : values) ready = ready && v.ready();
  if (ready) {
    Results results;
    results.reserve(values.size());
    for (auto& v : values) results.push_back(std::move(*v.now));
    return then(std::move(results));
  }
  return Eval(awaitAll(std::move(values), std::move(then)));
}

Eval FlowParserVisitorImpl::evaluate(FlowParser::ProgramContext* program) {
  errors_.clear();
  return run(program);
}

void FlowParserVisitorImpl::addError(SemanticErrorCode code, std::string message, Ctx* node) {
  errors_.push_back(SemanticError{code, std::move(message), positionOf(node),
                                  node ? std::optional<std::string>(sourceTextOf(node)) : std::nullopt});
}

void FlowParserVisitorImpl::validateBooleanType(const EvaluationResult& r, Ctx* node) {
  if (r.type() != T::boolean) addError(SemanticErrorCode::nonBooleanType, texts_.nonBooleanType(typeName(r)), node);
}

void FlowParserVisitorImpl::validateNumericType(const EvaluationResult& r, Ctx* node) {
  if (isNonNumeric(r.type())) addError(SemanticErrorCode::nonNumericType, texts_.nonNumericType(typeName(r)), node);
}

void FlowParserVisitorImpl::validateNumericListOrScalar(const EvaluationResult& r, Ctx* node) {
  if (isNonNumeric(r.type()) && !r.isNumericMultiValue()) {
    addError(SemanticErrorCode::nonNumericType, texts_.nonNumericType(typeName(r)), node);
  }
}

void FlowParserVisitorImpl::validateListType(const EvaluationResult& r, Ctx* node) {
  if (r.type() != T::list) addError(SemanticErrorCode::nonListType, texts_.nonListType(typeName(r)), node);
}

void FlowParserVisitorImpl::validateNotMultiValue(const EvaluationResult& r, Ctx* node) {
  if (r.isMultiValue()) addError(SemanticErrorCode::requiresAggregation, texts_.requiresAggregation(), node);
}

// ---- Structure and literals ----

antlrcpp::Any FlowParserVisitorImpl::visitProgram(FlowParser::ProgramContext* ctx) {
  return give(run(ctx->statement()));
}

antlrcpp::Any FlowParserVisitorImpl::visitStatement(FlowParser::StatementContext* ctx) {
  return give(run(ctx->expression()));
}

antlrcpp::Any FlowParserVisitorImpl::visitAtomExpression(FlowParser::AtomExpressionContext* ctx) {
  return give(run(ctx->atom()));
}

antlrcpp::Any FlowParserVisitorImpl::visitAtom(FlowParser::AtomContext* ctx) {
  return give(ctx->children.empty() ? Eval() : run(ctx->children.front()));
}

antlrcpp::Any FlowParserVisitorImpl::visitParenthesizedExpression(FlowParser::ParenthesizedExpressionContext* ctx) {
  return give(run(ctx->expression()));
}

antlrcpp::Any FlowParserVisitorImpl::visitLiteral(FlowParser::LiteralContext* ctx) {
  if (ctx->NULL_()) return give(EvaluationResult(ExpressionTypeInfo{T::nullType, false}, FormulaValue()));
  if (ctx->NAN_()) return give(EvaluationResult(ExpressionTypeInfo{T::nanType, false}, FormulaValue(std::nan(""))));
  return give(ctx->children.empty() ? Eval() : run(ctx->children.front()));
}

antlrcpp::Any FlowParserVisitorImpl::visitBooleanLiteral(FlowParser::BooleanLiteralContext* ctx) {
  return give(EvaluationResult::boolean(ctx->TRUE_() != nullptr));
}

antlrcpp::Any FlowParserVisitorImpl::visitNumberLiteral(FlowParser::NumberLiteralContext* ctx) {
  const std::string text = ctx->getText();
  auto value = numberLiteralValue(text);
  if (!value) throw FormulaFormatError("Invalid number " + text);
  return give(EvaluationResult(ExpressionTypeInfo{value->is<double>() ? T::decimalNumber : T::number, false},
                               std::move(*value)));
}

antlrcpp::Any FlowParserVisitorImpl::visitStringLiteral(FlowParser::StringLiteralContext* ctx) {
  const std::string text = ctx->getText();
  return give(EvaluationResult(ExpressionTypeInfo{T::text, false},
                               FormulaValue(text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string())));
}

antlrcpp::Any FlowParserVisitorImpl::visitListLiteral(FlowParser::ListLiteralContext* ctx) {
  return give(thenAll(runAll(ctx->expression()), [](Results rs) -> Eval {
    FormulaList list;
    list.reserve(rs.size());
    for (auto& r : rs) list.push_back(r.value());
    return listResult(std::move(list));
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitParameterList(FlowParser::ParameterListContext* ctx) {
  return give(thenAll(runAll(ctx->expression()), [](Results rs) -> Eval {
    FormulaList list;
    for (auto& r : rs) list.push_back(r.value());
    return listResult(std::move(list));
  }));
}

// ---- Logic and tests ----

Eval FlowParserVisitorImpl::logical(Ctx*, FlowParser::ExpressionContext* l, FlowParser::ExpressionContext* r,
                                    std::function<std::optional<bool>(std::optional<bool>, std::optional<bool>)> op) {
  std::vector<Eval> operands;
  operands.push_back(run(l));
  operands.push_back(run(r));
  return thenAll(std::move(operands), [this, l, r, op](Results rs) -> Eval {
    validateBooleanType(rs[0], l);
    validateBooleanType(rs[1], r);
    if (gate()) return Eval();
    return EvaluationResult::boolean(op(truthOf(rs[0]), truthOf(rs[1])));
  });
}

antlrcpp::Any FlowParserVisitorImpl::visitOrExpression(FlowParser::OrExpressionContext* ctx) {
  return give(logical(ctx, ctx->expression(0), ctx->expression(1), [](auto a, auto b) -> std::optional<bool> {
    if (a == true || b == true) return true;
    if (!a || !b) return std::nullopt;
    return false;
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitAndExpression(FlowParser::AndExpressionContext* ctx) {
  return give(logical(ctx, ctx->expression(0), ctx->expression(1), [](auto a, auto b) -> std::optional<bool> {
    if (a == false || b == false) return false;
    if (!a || !b) return std::nullopt;
    return true;
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitXorExpression(FlowParser::XorExpressionContext* ctx) {
  return give(logical(ctx, ctx->expression(0), ctx->expression(1), [](auto a, auto b) -> std::optional<bool> {
    if (!a || !b) return std::nullopt;
    return *a != *b;
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitNotExpression(FlowParser::NotExpressionContext* ctx) {
  auto* operand = ctx->expression();
  std::vector<Eval> operands;
  operands.push_back(run(operand));
  return give(thenAll(std::move(operands), [this, operand](Results rs) -> Eval {
    validateBooleanType(rs[0], operand);
    if (gate()) return Eval();
    auto v = truthOf(rs[0]);
    return EvaluationResult::boolean(v ? std::optional<bool>(!*v) : std::nullopt);
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitIsNullExpression(FlowParser::IsNullExpressionContext* ctx) {
  const bool negated = ctx->NOT() != nullptr;
  std::vector<Eval> operands;
  operands.push_back(run(ctx->expression()));
  return give(thenAll(std::move(operands), [negated](Results rs) -> Eval {
    const bool isNull = rs[0].value().isNull() || rs[0].type() == T::nullType;
    return EvaluationResult::boolean(isNull != negated);
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitIsNaNExpression(FlowParser::IsNaNExpressionContext* ctx) {
  const bool negated = ctx->NOT() != nullptr;
  std::vector<Eval> operands;
  operands.push_back(run(ctx->expression()));
  return give(thenAll(std::move(operands), [negated](Results rs) -> Eval {
    const bool isNaN = rs[0].type() == T::nanType || rs[0].value().isNaN();
    return EvaluationResult::boolean(isNaN != negated);
  }));
}

// ---- Arithmetic ----

antlrcpp::Any FlowParserVisitorImpl::visitUnaryPlusOrMinusExpression(FlowParser::UnaryPlusOrMinusExpressionContext* ctx) {
  const bool minus = ctx->MINUS() != nullptr;
  std::vector<Eval> operands;
  operands.push_back(run(ctx->expression()));
  return give(thenAll(std::move(operands), [this, ctx, minus](Results rs) -> Eval {
    validateNumericType(rs[0], ctx);
    if (gate()) return Eval();
    if (!minus) return std::move(rs[0]);
    const auto& v = rs[0].value();
    if (v.is<std::int64_t>()) return EvaluationResult::number(wrapSub(0, v.as<std::int64_t>()));
    return EvaluationResult::number(-v.toDouble());
  }));
}

// A number, or the single-precision numbers of a list (shared with an element-wise result, never changed).
struct Operand {
  bool isVector = false;
  std::shared_ptr<const std::vector<float>> vector;
  FormulaValue number;

  // The numbers of a list are checked and read in one pass; null when one is no number.
  static Operand of(const EvaluationResult& e) {
    Operand o;
    if (e.isMultiValue()) {
      o.isVector = true;
      o.vector = e.allNumbersAsFloats();
    } else {
      o.number = e.value();
    }
    return o;
  }
};

namespace {

// Vectors of different lengths padded with the neutral value.
void padOperands(Operand& a, Operand& b, float neutral) {
  if (!a.isVector || !b.isVector || a.vector->size() == b.vector->size()) return;
  const auto n = std::max(a.vector->size(), b.vector->size());
  for (auto* o : {&a, &b}) {
    auto padded = std::make_shared<std::vector<float>>(*o->vector);
    padded->resize(n, neutral);
    o->vector = std::move(padded);
  }
}

template <class F>
EvaluationResult combine(const Operand& a, const Operand& b, F f) {
  std::vector<float> out;
  if (a.isVector && b.isVector) {
    const auto &x = *a.vector, &y = *b.vector;
    out.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = f(x[i], y[i]);
  } else if (a.isVector) {
    const auto& x = *a.vector;
    const auto n = static_cast<float>(b.number.toDouble());
    out.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = f(x[i], n);
  } else {
    const auto& y = *b.vector;
    const auto n = static_cast<float>(a.number.toDouble());
    out.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) out[i] = f(n, y[i]);
  }
  return EvaluationResult::fromNumbers(std::move(out));
}

bool isZero(const Operand& o) {
  if (o.isVector) return std::any_of(o.vector->begin(), o.vector->end(), [](float f) { return f == 0.0f; });
  return o.number.toDouble() == 0.0;
}

}  // namespace

Eval FlowParserVisitorImpl::arithmetic(FlowParser::ExpressionContext* l, FlowParser::ExpressionContext* r,
                                       ArithmeticContinuation combine) {
  std::vector<Eval> operands;
  operands.push_back(run(l));
  operands.push_back(run(r));
  return thenAll(std::move(operands), [this, l, r, combine](Results rs) -> Eval {
    Operand a = Operand::of(rs[0]), b = Operand::of(rs[1]);
    // The check of validateNumericListOrScalar, on the numbers already read.
    auto check = [this](const EvaluationResult& result, const Operand& operand, Ctx* node) {
      if (isNonNumeric(result.type()) && !operand.vector) {
        addError(SemanticErrorCode::nonNumericType, texts_.nonNumericType(typeName(result)), node);
      }
    };
    check(rs[0], a, l);
    check(rs[1], b, r);
    if (gate()) return Eval();
    // Only a multi-valued result of a numeric type passes without its numbers: its numbers are read leaving out
    // what is no number.
    auto complete = [](Operand& o, const EvaluationResult& result) {
      if (o.isVector && !o.vector) o.vector = std::make_shared<const std::vector<float>>(result.numericValuesAsFloats());
    };
    complete(a, rs[0]);
    complete(b, rs[1]);
    return combine(std::move(a), std::move(b));
  });
}

antlrcpp::Any FlowParserVisitorImpl::visitAdditionOrSubtractionExpression(
    FlowParser::AdditionOrSubtractionExpressionContext* ctx) {
  auto* l = ctx->expression(0);
  auto* r = ctx->expression(1);
  const std::string op = ctx->op ? ctx->op->getText() : std::string();
  return give(arithmetic(l, r, [this, ctx, op](Operand a, Operand b) -> Eval {
    if (op != "+" && op != "-") {
      addError(SemanticErrorCode::unknownOperator, texts_.unexpectedOperator(op), ctx);
      return Eval();
    }
    const bool plus = op == "+";
    padOperands(a, b, 0.0f);
    if (a.isVector || b.isVector) {
      return plus ? combine(a, b, [](float x, float y) { return x + y; })
                  : combine(a, b, [](float x, float y) { return x - y; });
    }
    if (a.number.is<std::int64_t>() && b.number.is<std::int64_t>()) {
      const auto x = a.number.as<std::int64_t>(), y = b.number.as<std::int64_t>();
      return EvaluationResult::fromResolvedValue(plus ? wrapAdd(x, y) : wrapSub(x, y));
    }
    const double x = a.number.toDouble(), y = b.number.toDouble();
    return EvaluationResult::fromResolvedValue(plus ? x + y : x - y);
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitMultiplicationOrDivisionOrModuloExpression(
    FlowParser::MultiplicationOrDivisionOrModuloExpressionContext* ctx) {
  auto* l = ctx->expression(0);
  auto* r = ctx->expression(1);
  const std::string op = ctx->op ? ctx->op->getText() : std::string();
  return give(arithmetic(l, r, [this, ctx, op](Operand a, Operand b) -> Eval {
    padOperands(a, b, 1.0f);
    if ((op == "/" || op == "%") && isZero(b)) {
      addError(SemanticErrorCode::divisionByZero, texts_.divisionByZero(), ctx);
      return EvaluationResult(ExpressionTypeInfo{T::nanType, false}, FormulaValue(std::nan("")));
    }
    const bool vectors = a.isVector || b.isVector;
    if (op == "*") {
      if (vectors) return combine(a, b, [](float x, float y) { return x * y; });
      if (a.number.is<std::int64_t>() && b.number.is<std::int64_t>()) {
        return EvaluationResult::fromResolvedValue(wrapMul(a.number.as<std::int64_t>(), b.number.as<std::int64_t>()));
      }
      return EvaluationResult::fromResolvedValue(a.number.toDouble() * b.number.toDouble());
    }
    if (op == "/") {
      if (vectors) return combine(a, b, [](float x, float y) { return x / y; });
      return EvaluationResult::fromResolvedValue(a.number.toDouble() / b.number.toDouble());
    }
    if (op == "%") {
      if (vectors) return combine(a, b, euclidF);
      if (a.number.is<std::int64_t>() && b.number.is<std::int64_t>()) {
        return EvaluationResult::fromResolvedValue(euclidInt(a.number.as<std::int64_t>(), b.number.as<std::int64_t>()));
      }
      return EvaluationResult::fromResolvedValue(euclid(a.number.toDouble(), b.number.toDouble()));
    }
    return Eval();
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitPowerExpression(FlowParser::PowerExpressionContext* ctx) {
  auto* l = ctx->expression(0);
  auto* r = ctx->expression(1);
  std::vector<Eval> operands;
  operands.push_back(run(l));
  operands.push_back(run(r));
  return give(thenAll(std::move(operands), [this, l, r](Results rs) -> Eval {
    validateNumericListOrScalar(rs[0], l);
    validateNumericType(rs[1], r);
    validateNotMultiValue(rs[1], r);
    if (gate()) return Eval();
    const auto& exponent = rs[1].value();
    if (rs[0].isMultiValue()) {
      const auto e = static_cast<float>(exponent.toDouble());
      const auto bases = rs[0].numericValuesAsFloats();
      std::vector<float> out(bases.size());
      for (std::size_t i = 0; i < bases.size(); ++i) out[i] = std::pow(bases[i], e);
      return EvaluationResult::fromNumbers(std::move(out));
    }
    const auto& base = rs[0].value();
    if (base.is<std::int64_t>() && exponent.is<std::int64_t>() && exponent.as<std::int64_t>() >= 0) {
      return EvaluationResult::number(integerPower(base.as<std::int64_t>(), exponent.as<std::int64_t>()));
    }
    return EvaluationResult::number(std::pow(base.toDouble(), exponent.toDouble()));
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitListIndexExpression(FlowParser::ListIndexExpressionContext* ctx) {
  auto nodes = ctx->expression();
  const bool range = ctx->COLON() != nullptr && nodes.size() >= 3;
  return give(thenAll(runAll(nodes), [this, ctx, nodes, range](Results rs) -> Eval {
    if (rs.size() < 2) return Eval();
    validateListType(rs[0], nodes[0]);
    validateNumericType(rs[1], nodes[1]);
    validateNotMultiValue(rs[1], nodes[1]);
    if (range) {
      validateNumericType(rs[2], nodes[2]);
      validateNotMultiValue(rs[2], nodes[2]);
    }
    if (gate()) return Eval();
    const auto& list = rs[0].value().list();
    const auto length = static_cast<std::int64_t>(list.size());
    auto toIndex = [](const FormulaValue& v) -> std::optional<std::int64_t> {
      if (v.is<std::int64_t>()) return wrapSub(v.as<std::int64_t>(), 1);
      const double d = std::trunc(v.toDouble());
      if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
      return static_cast<std::int64_t>(d) - 1;
    };
    auto start = toIndex(rs[1].value());
    std::optional<std::int64_t> end = range ? toIndex(rs[2].value()) : start;
    const bool inside = start && *start >= 0 && *start < length && end && *end >= 0 && *end < length;
    if (!inside) {
      addError(SemanticErrorCode::indexOutOfBounds, texts_.indexOutOfBounds(), ctx);
      return Eval();
    }
    FormulaList slice;
    for (std::int64_t i = *start; i <= *end; ++i) slice.push_back(list[static_cast<std::size_t>(i)]);
    return EvaluationResult::fromResolvedValue(FormulaValue(std::move(slice)));
  }));
}

// ---- Comparisons ----

namespace {

struct ComparisonOperand {
  FormulaValue value;
  std::optional<FormulaValue> number;
  std::optional<std::string> text;
  std::optional<FormulaTemporal> temporal;
  bool isDateShaped = false;

  static ComparisonOperand of(const EvaluationResult& r) {
    ComparisonOperand o;
    o.value = r.value();
    if (r.value().isNumber()) {
      o.number = r.value();
      o.text = r.sourceText();
    } else if (r.value().is<std::string>()) {
      o.text = r.value().as<std::string>();
      o.temporal = parseFormulaTemporal(*o.text);
      o.isDateShaped = isFormulaDateShaped(*o.text);
    } else {
      o.temporal = formulaTemporalOf(r.value());
    }
    return o;
  }
  std::optional<core::Date> day() const {
    if (!temporal) return std::nullopt;
    if (auto* d = std::get_if<FormulaDay>(&*temporal)) return d->date;
    return core::Date::fromDateTime(std::get<FormulaMoment>(*temporal).dateTime, core::DateTimeZone::local);
  }
  std::optional<core::DateTime> instant() const {
    if (!temporal) return std::nullopt;
    if (auto* m = std::get_if<FormulaMoment>(&*temporal)) return m->dateTime;
    return std::nullopt;
  }
  bool isNonFinite() const { return number && !std::isfinite(number->toDouble()); }
  bool isWrittenDay() const { return text && (day() || isDateShaped); }
};

bool isEquality(const std::string& op) { return op == "==" || op == "!="; }

EvaluationResult fromComparison(int sign, const std::string& op) {
  if (op == "==") return EvaluationResult::boolean(sign == 0);
  if (op == "!=") return EvaluationResult::boolean(sign != 0);
  if (op == "<") return EvaluationResult::boolean(sign < 0);
  if (op == "<=") return EvaluationResult::boolean(sign <= 0);
  if (op == ">") return EvaluationResult::boolean(sign > 0);
  if (op == ">=") return EvaluationResult::boolean(sign >= 0);
  throw std::logic_error("_fromComparison got a non-comparison operator: " + op);
}

EvaluationResult compareTexts(const std::string& a, const std::string& b, const std::string& op) {
  const int c = core::compareByCodeUnits(core::unicodeLower(a), core::unicodeLower(b));
  return fromComparison(c < 0 ? -1 : (c > 0 ? 1 : 0), op);
}

template <class V>
int signOf(const V& a, const V& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

antlrcpp::Any FlowParserVisitorImpl::visitComparisonExpressions(FlowParser::ComparisonExpressionsContext* ctx) {
  auto* l = ctx->expression(0);
  auto* r = ctx->expression(1);
  std::vector<Eval> operands;
  operands.push_back(run(l));
  operands.push_back(run(r));
  return give(thenAll(std::move(operands), [this, ctx, l, r](Results rs) -> Eval {
    validateNotMultiValue(rs[0], l);
    validateNotMultiValue(rs[1], r);
    if (gate()) return Eval();
    return compare(rs[0], rs[1], ctx);
  }));
}

Eval FlowParserVisitorImpl::compare(const EvaluationResult& left, const EvaluationResult& right,
                                    FlowParser::ComparisonExpressionsContext* ctx) {
  const std::string op = ctx->op ? ctx->op->getText() : std::string();
  const auto L = ComparisonOperand::of(left), R = ComparisonOperand::of(right);
  const auto nullBoolean = [] { return EvaluationResult::boolean(std::nullopt); };
  if (L.isWrittenDay() && R.isWrittenDay()) {
    if (isEquality(op)) return compareTexts(*L.text, *R.text, op);
    addError(SemanticErrorCode::ambiguousDateOrdering, texts_.ambiguousDateOrdering(), ctx);
    return Eval();
  }
  if (!isEquality(op) && (L.isNonFinite() || R.isNonFinite())) return nullBoolean();
  if (L.number && R.number) {
    if (L.isNonFinite() || R.isNonFinite()) {
      if (op == "==") return EvaluationResult::boolean(false);
      if (op == "!=") return EvaluationResult::boolean(true);
      return nullBoolean();
    }
    int sign;
    if (L.number->is<std::int64_t>() && R.number->is<std::int64_t>()) {
      sign = signOf(L.number->as<std::int64_t>(), R.number->as<std::int64_t>());
    } else {
      sign = signOf(L.number->toDouble(), R.number->toDouble());
    }
    return fromComparison(sign, op);
  }
  const auto ld = L.day(), rd = R.day();
  if (!ld || !rd) {
    if (L.text && R.text) return compareTexts(*L.text, *R.text, op);
    if (!isEquality(op)) return nullBoolean();
    const bool equal = L.value == R.value && !L.value.isNaN();
    return EvaluationResult::boolean(op == "==" ? equal : !equal);
  }
  const auto li = L.instant(), ri = R.instant();
  if (!li || !ri) return fromComparison(signOf(*ld, *rd), op);
  return fromComparison(signOf(*li, *ri), op);
}

// ---- Functions ----

antlrcpp::Any FlowParserVisitorImpl::visitConditionalFunctionInvocation(
    FlowParser::ConditionalFunctionInvocationContext* ctx) {
  auto nodes = ctx->expression();
  return give(thenAll(runAll(nodes), [this, nodes](Results rs) -> Eval {
    if (rs.size() < 3) return Eval();
    validateBooleanType(rs[0], nodes[0]);
    if (gate()) return Eval();
    auto condition = truthOf(rs[0]);
    if (!condition) {
      addError(SemanticErrorCode::nonBooleanType, texts_.ifConditionMustBeBoolean(), nodes[0]);
      return Eval();
    }
    return std::move(rs[*condition ? 1 : 2]);
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitScalarFunctionInvocation(FlowParser::ScalarFunctionInvocationContext* ctx) {
  const std::string name = asciiUpper(ctx->supportedScalarFunctions() ? ctx->supportedScalarFunctions()->getText() : "");
  if (name != "EXACT" && name != "DATEVALUE" && name != "NUMBERVALUE") {
    throw std::logic_error("visitScalarFunctionInvocation: unexpected scalar function " + name);
  }
  std::vector<FlowParser::ExpressionContext*> nodes;
  if (ctx->parameterList()) nodes = ctx->parameterList()->expression();
  return give(thenAll(runAll(nodes), [this, ctx, nodes, name](Results rs) -> Eval {
    if (gate()) return Eval();
    auto requireText = [&](std::size_t i) -> std::optional<std::string> {
      if (rs[i].value().is<std::string>()) return rs[i].value().as<std::string>();
      if (rs[i].sourceText()) return rs[i].sourceText();
      addError(SemanticErrorCode::invalidArgumentValue, texts_.functionExpectsText(name, typeName(rs[i])), nodes[i]);
      return std::nullopt;
    };
    if (name == "EXACT") {
      if (rs.size() != 2) {
        addError(SemanticErrorCode::invalidArgumentCount, texts_.invalidArgumentCount("EXACT(a, b)"), ctx);
        return Eval();
      }
      auto a = requireText(0);
      auto b = requireText(1);
      if (!a || !b) return Eval();
      return EvaluationResult::boolean(*a == *b);
    }
    if (name == "DATEVALUE") {
      if (rs.size() != 1) {
        addError(SemanticErrorCode::invalidArgumentCount, texts_.invalidArgumentCount("DATEVALUE(text)"), ctx);
        return Eval();
      }
      auto text = requireText(0);
      if (!text) return Eval();
      auto date = parseFormulaDate(*text);
      if (!date) {
        addError(SemanticErrorCode::invalidArgumentValue, texts_.isNotADate(*text), ctx);
        return Eval();
      }
      return EvaluationResult(ExpressionTypeInfo{T::date, false}, FormulaValue(*date));
    }
    if (rs.empty() || rs.size() > 3) {
      addError(SemanticErrorCode::invalidArgumentCount,
               texts_.invalidArgumentCount("NUMBERVALUE(text, [decimal], [group])"), ctx);
      return Eval();
    }
    auto text = requireText(0);
    if (!text) return Eval();
    NumberSeparators separators;
    if (rs.size() >= 2) {
      auto decimal = requireText(1);
      if (!decimal) return Eval();
      separators.decimal = *decimal;
    }
    if (rs.size() == 3) {
      auto group = requireText(2);
      if (!group) return Eval();
      separators.group = *group;
    }
    auto number = parseFormulaNumber(*text, separators);
    if (!number) {
      addError(SemanticErrorCode::invalidArgumentValue, texts_.isNotANumber(*text), ctx);
      return Eval();
    }
    return EvaluationResult::number(*number);
  }));
}

antlrcpp::Any FlowParserVisitorImpl::visitSupportedAggregationFunctions(FlowParser::SupportedAggregationFunctionsContext*) {
  return give(Eval());
}

antlrcpp::Any FlowParserVisitorImpl::visitAggregationFunctionInvocation(
    FlowParser::AggregationFunctionInvocationContext* ctx) {
  const auto saved = currentAggregation_;
  const std::string name =
      asciiUpper(ctx->supportedAggregationFunctions() ? ctx->supportedAggregationFunctions()->getText() : "");
  std::vector<FlowParser::ExpressionContext*> nodes;
  if (ctx->parameterList()) nodes = ctx->parameterList()->expression();
  if (nodes.empty()) {
    addError(SemanticErrorCode::invalidArgumentCount, texts_.requiresAtLeastOneArgument(name), ctx);
    return give(Eval());
  }
  // A reference reads the current aggregation when its visit starts, which is while the arguments are visited.
  currentAggregation_ = parseAggregateFunction(name);
  std::vector<Eval> arguments;
  try {
    arguments = runAll(nodes);
  } catch (...) {
    currentAggregation_ = saved;
    throw;
  }
  currentAggregation_ = saved;
  return give(thenAll(std::move(arguments), [this, ctx, name, nodes](Results rs) -> Eval {
    return aggregate(ctx, name, std::move(rs), nodes);
  }));
}

bool FlowParserVisitorImpl::rejectMixedArguments(Ctx* call, const std::string& name, const Results& results,
                                                 bool countDataReferencesAsScalars) {
  const bool anyMulti = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.isMultiValue(); });
  if (!anyMulti) return false;
  const bool anyScalar = std::any_of(results.begin(), results.end(), [&](const auto& r) {
    return !r.isMultiValue() && (countDataReferencesAsScalars || r.type() != T::dataReference);
  });
  if (anyScalar) {
    addError(SemanticErrorCode::invalidArgumentCount, texts_.cannotMixListAndScalar(name), call);
    return true;
  }
  if (results.size() >= 2) {
    addError(SemanticErrorCode::invalidArgumentCount, texts_.onlySingleListArgument(name), call);
    return true;
  }
  return false;
}

Eval FlowParserVisitorImpl::aggregate(Ctx* call, std::string name, Results results,
                                      std::vector<FlowParser::ExpressionContext*> nodes) {
  if (rejectMixedArguments(call, name, results, false)) return Eval();
  if (results.size() == 1 && results[0].type() == T::dataReference) {
    return Eval(aggregateDataReference(name, results[0].value().as<DataReference>(), nodes[0]));
  }
  const bool anyReference =
      std::any_of(results.begin(), results.end(), [](const auto& r) { return r.type() == T::dataReference; });
  if (!anyReference) return aggregateAll(name, results, nodes);
  std::vector<Eval> resolved;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].type() == T::dataReference) {
      resolved.emplace_back(resolveReference(results[i].value().as<DataReference>(), nodes[i]));
    } else {
      resolved.emplace_back(std::move(results[i]));
    }
  }
  return thenAll(std::move(resolved), [this, call, name, nodes](Results rs) -> Eval {
    if (rejectMixedArguments(call, name, rs, true)) return Eval();
    return aggregateAll(name, rs, nodes);
  });
}

Future<EvaluationResult> FlowParserVisitorImpl::aggregateDataReference(std::string name, DataReference reference,
                                                                        FlowParser::ExpressionContext* node) {
  const auto owner = owner_.lock();
  bool supported = false;
  FormulaValue aggregated;
  try {
    supported = co_await resolver_->supportsAggregate(reference);
    if (supported) aggregated = co_await resolver_->resolveAggregate(reference);
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& e) {
    co_return recordReferenceFailure(node, e, false, "Unexpected exception");
  }
  if (supported) co_return EvaluationResult::fromResolvedValue(aggregated);
  EvaluationResult resolved = co_await resolveReference(reference, node);
  Results one;
  one.push_back(std::move(resolved));
  std::vector<FlowParser::ExpressionContext*> nodes;
  nodes.push_back(node);
  co_return aggregateAll(name, one, nodes);
}

namespace {

// One argument of SUM, AVG, MIN, MAX or STDDEV, kept as an integer or a double as it came.
struct AggregatedNumber {
  bool isInteger = false;
  std::int64_t integer = 0;
  double decimal = 0;

  double toDouble() const { return isInteger ? static_cast<double>(integer) : decimal; }
  FormulaValue value() const { return isInteger ? FormulaValue(integer) : FormulaValue(decimal); }
  static std::optional<AggregatedNumber> of(const FormulaValue& v) {
    if (v.is<std::int64_t>()) return AggregatedNumber{true, v.as<std::int64_t>(), 0};
    if (v.is<double>()) return AggregatedNumber{false, 0, v.as<double>()};
    return std::nullopt;
  }
  // A list element: none counts as NaN, a numeric text as its number.
  static std::optional<AggregatedNumber> ofElement(const FormulaValue& v) {
    // The kinds a column of numbers holds, read from the variant's index at once.
    if (const auto* i = std::get_if<std::int64_t>(&v.variant())) return AggregatedNumber{true, *i, 0};
    if (const auto* d = std::get_if<double>(&v.variant())) return AggregatedNumber{false, 0, *d};
    if (v.isNull()) return AggregatedNumber{false, 0, std::nan("")};
    if (v.is<std::string>()) {
      if (auto n = parseFormulaNumber(v.as<std::string>())) return of(*n);
    }
    return std::nullopt;
  }
};

// Adds the list's elements from `i` on while they are numbers; the index of the first that is not. Apart, and
// without a call inside, so that the running values stay in registers.
[[gnu::noinline]] std::size_t addNumbers(const FormulaList& elements, std::size_t i, bool& integers,
                                         std::int64_t& isum, double& dsum) {
  bool ints = integers;
  std::int64_t is = isum;
  double ds = dsum;
  const std::size_t count = elements.size();
  for (; i < count && ints; ++i) {
    const auto& v = elements[i].variant();
    if (const auto* k = std::get_if<std::int64_t>(&v)) {
      is = wrapAdd(is, *k);
    } else if (const auto* d = std::get_if<double>(&v)) {
      ds = static_cast<double>(is) + *d;
      ints = false;
    } else {
      break;
    }
  }
  // Once a decimal came, the rest adds as decimals: a loop with nothing but the additions.
  for (; i < count && !ints; ++i) {
    const auto& v = elements[i].variant();
    if (const auto* d = std::get_if<double>(&v)) {
      ds += *d;
    } else if (const auto* k = std::get_if<std::int64_t>(&v)) {
      ds += static_cast<double>(*k);
    } else {
      break;
    }
  }
  integers = ints;
  isum = is;
  dsum = ds;
  return i;
}

// A sum in the order of its values: integers while every value is one, then decimals.
struct RunningSum {
  bool integers = true;
  std::int64_t isum = 0;
  double dsum = 0;

  void add(const AggregatedNumber& v) {
    if (v.isInteger && integers) {
      isum = wrapAdd(isum, v.integer);
    } else {
      if (integers) dsum = static_cast<double>(isum);
      integers = false;
      dsum += v.toDouble();
    }
  }
  // Adds every element of a list, or nothing (false) when one is not a number. The running values stay in
  // locals, so that a long column adds at the speed of a plain loop.
  bool addAll(const FormulaList& elements) {
    bool ints = integers;
    std::int64_t is = isum;
    double ds = dsum;
    const std::size_t count = elements.size();
    std::size_t i = 0;
    while (i < count) {
      i = addNumbers(elements, i, ints, is, ds);
      if (i == count) break;
      // None or a text.
      const auto n = AggregatedNumber::ofElement(elements[i++]);
      if (!n) return false;
      if (n->isInteger && ints) {
        is = wrapAdd(is, n->integer);
      } else {
        if (ints) ds = static_cast<double>(is);
        ints = false;
        ds += n->toDouble();
      }
    }
    integers = ints;
    isum = is;
    dsum = ds;
    return true;
  }
  EvaluationResult result() const { return integers ? EvaluationResult::number(isum) : EvaluationResult::number(dsum); }
};

EvaluationResult aggregateNumbers(const std::string& name, const std::vector<AggregatedNumber>& values) {
  if (values.empty()) return EvaluationResult::number(std::int64_t{0});
  if (name == "SUM") {
    RunningSum sum;
    for (const auto& v : values) sum.add(v);
    return sum.result();
  }
  double sum = 0;
  for (const auto& v : values) sum += v.toDouble();
  const auto n = static_cast<double>(values.size());
  if (name == "AVG") return EvaluationResult::number(sum / n);
  if (name == "MIN" || name == "MAX") {
    const bool anyNaN = std::any_of(values.begin(), values.end(), [](const auto& v) { return std::isnan(v.toDouble()); });
    if (anyNaN) return EvaluationResult::number(std::nan(""));
    const AggregatedNumber* best = &values.front();
    for (const auto& v : values) {
      if (name == "MIN" ? v.toDouble() < best->toDouble() : v.toDouble() > best->toDouble()) best = &v;
    }
    return EvaluationResult::number(best->value());
  }
  if (name == "STDDEV") {
    if (values.size() < 2) return EvaluationResult::number(0.0);
    const double mean = sum / n;
    double squares = 0;
    for (const auto& v : values) squares += (v.toDouble() - mean) * (v.toDouble() - mean);
    return EvaluationResult::number(std::sqrt(squares / (n - 1)));
  }
  return EvaluationResult();
}

}  // namespace

EvaluationResult FlowParserVisitorImpl::aggregateAll(const std::string& name, const Results& results,
                                                     const std::vector<FlowParser::ExpressionContext*>& nodes) {
  const bool boolean = name == "AND" || name == "OR";
  const bool numeric = !boolean && name != "COUNT";
  FormulaList values;  // COUNT, AND and OR
  std::vector<AggregatedNumber> numbers;  // the others but SUM
  // SUM adds as it reads: a column's numbers are not gathered first.
  std::optional<RunningSum> running;
  if (name == "SUM") running.emplace();
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    Ctx* node = i < nodes.size() ? nodes[i] : nullptr;
    if (r.isMultiValue()) {
      // A column can be long: its elements are read in place, not copied first.
      const FormulaList single = r.value().isList() ? FormulaList() : r.asList();
      const FormulaList& elements = r.value().isList() ? r.value().list() : single;
      if (numeric) {
        const auto before = numbers.size();
        bool ok = true;
        if (running) {
          ok = running->addAll(elements);
        } else {
          numbers.reserve(before + elements.size());
          for (const auto& e : elements) {
            auto n = AggregatedNumber::ofElement(e);
            if (!n) {
              ok = false;
              break;
            }
            numbers.push_back(*n);
          }
        }
        if (!ok) {
          numbers.resize(before);
          addError(SemanticErrorCode::aggregationNonNumeric, texts_.nonNumericInList(name), node);
          continue;
        }
      } else if (boolean) {
        if (!std::all_of(elements.begin(), elements.end(), [](const auto& e) { return e.template is<bool>(); })) {
          addError(SemanticErrorCode::aggregationNonBoolean, texts_.nonBooleanInList(name), node);
          continue;
        }
        values.insert(values.end(), elements.begin(), elements.end());
      } else {
        values.insert(values.end(), elements.begin(), elements.end());
      }
    } else if (numeric) {
      const auto n = isNonNumeric(r.type()) ? std::nullopt : AggregatedNumber::of(r.value());
      if (!n) {
        addError(SemanticErrorCode::aggregationNonNumeric, texts_.nonNumericArgument(name, typeName(r)), node);
        continue;
      }
      if (running) {
        running->add(*n);
      } else {
        numbers.push_back(*n);
      }
    } else if (boolean) {
      if (r.type() != T::boolean) {
        addError(SemanticErrorCode::aggregationNonBoolean, texts_.nonBooleanArgument(name, typeName(r)), node);
        continue;
      }
      values.push_back(r.value());
    } else {
      values.push_back(r.value());
    }
  }
  if (running) return running->result();
  if (numeric) return aggregateNumbers(name, numbers);
  if (values.empty()) return EvaluationResult::number(std::int64_t{0});
  if (name == "COUNT") return EvaluationResult::number(static_cast<std::int64_t>(values.size()));
  const bool isAnd = name == "AND";
  bool anyNull = false;
  for (const auto& v : values) {
    if (!v.is<bool>()) {
      anyNull = true;
    } else if (v.as<bool>() != isAnd) {
      return EvaluationResult::boolean(!isAnd);
    }
  }
  return anyNull ? EvaluationResult::boolean(std::nullopt) : EvaluationResult::boolean(isAnd);
}

// ---- References ----

antlrcpp::Any FlowParserVisitorImpl::visitReference(FlowParser::ReferenceContext* ctx) {
  // A path the user wrote wrongly (mixed or unknown parts) is an error of this formula, not a failure of the
  // evaluation.
  DataReference reference;
  try {
    reference = parseDataReference(ctx);
  } catch (const std::exception& e) {
    addError(SemanticErrorCode::unresolvedReference, e.what(), ctx);
    return give(Eval());
  }
  return give(Eval(referenceFlow(std::move(reference), ctx, currentAggregation_.has_value())));
}

Future<EvaluationResult> FlowParserVisitorImpl::referenceFlow(DataReference reference,
                                                              FlowParser::ReferenceContext* ctx, bool inAggregation) {
  const auto owner = owner_.lock();
  std::optional<std::string> message;
  bool circular = false, keep = false;
  try {
    if (!resolver_) throw std::runtime_error("No resolver for data references");
    message = co_await resolver_->validate(reference, editing_);
    if (!message) circular = co_await resolver_->hasCircularReference(reference);
    if (!message && !circular && inAggregation) keep = co_await resolver_->supportsAggregate(reference);
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& e) {
    co_return recordReferenceFailure(ctx, e, false, "Unexpected exception");
  }
  if (message) {
    addError(SemanticErrorCode::unresolvedReference, *message, ctx);
    co_return EvaluationResult();
  }
  if (circular) {
    addError(SemanticErrorCode::circularReference, texts_.circularReference(), ctx);
    co_return EvaluationResult();
  }
  if (keep) co_return EvaluationResult(ExpressionTypeInfo{T::dataReference, false}, FormulaValue(reference));
  co_return co_await resolveReference(std::move(reference), ctx);
}

Future<EvaluationResult> FlowParserVisitorImpl::resolveReference(DataReference reference, Ctx* node) {
  const auto owner = owner_.lock();
  try {
    if (!resolver_) throw std::runtime_error("No resolver for data references");
    FormulaValue value = co_await resolver_->resolve(std::move(reference));
    co_return EvaluationResult::fromResolvedValue(value);
  } catch (const FormulaUnresolvedException& e) {
    std::string log = "Reference resolved to unknown, errors: ";
    for (const auto& error : e.errors()) log += error.toString() + " ";
    co_return recordReferenceFailure(node, e, true, log);
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& e) {
    co_return recordReferenceFailure(node, e, false, "Unexpected exception");
  }
}

EvaluationResult FlowParserVisitorImpl::recordReferenceFailure(Ctx* node, const std::exception& e, bool fine,
                                                               const std::string& logMessage) {
  if (fine) {
    visitorLogger().fine(logMessage, std::string(e.what()));
  } else {
    visitorLogger().warning(logMessage, std::string(e.what()));
  }
  addError(SemanticErrorCode::unresolvedReference, texts_.referencedValueUnreadable(), node);
  return EvaluationResult();
}

antlrcpp::Any FlowParserVisitorImpl::visitContextualReference(FlowParser::ContextualReferenceContext* ctx) {
  if (!ctx->reference()) return give(Eval());
  DataReference reference;
  try {
    reference = parseDataReference(ctx->reference());
  } catch (const std::exception& e) {
    addError(SemanticErrorCode::unresolvedReference, e.what(), ctx);
    return give(Eval());
  }
  if (auto it = aliasIndex_.find(aliasKeyOf(reference.path)); it != aliasIndex_.end()) {
    return give(EvaluationResult::fromResolvedValue(aliases_[it->second].value));
  }
  addError(SemanticErrorCode::unresolvedReference, texts_.unresolvedContextualReference(ctx->getText()), ctx);
  return give(Eval());
}

}  // namespace veltra::flows::detail
