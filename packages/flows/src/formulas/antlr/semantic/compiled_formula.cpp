#include "antlr/semantic/compiled_formula.h"

#include <algorithm>
#include <cmath>

#include "antlr/semantic/flow_arithmetic.h"
#include "antlr/semantic/flow_parser_visitor_impl.h"

namespace veltra::flows::detail {
namespace {

using T = FlowExpressionType;
using Op = CompiledFormula::Op;
using Slot = CompiledFormula::Slot;
using Payload = Slot::Payload;

Slot noneSlot(FlowExpressionType type) {
  Slot s;
  s.type = type;
  s.payload = Payload::none;
  s.bound = 0;
  s.integer = 0;
  return s;
}

Slot integerSlot(std::int64_t v) {
  Slot s;
  s.type = T::number;
  s.payload = Payload::integer;
  s.bound = 0;
  s.integer = v;
  return s;
}

// A double typed as a number result is: decimalNumber.
Slot decimalSlot(double v) {
  Slot s;
  s.type = T::decimalNumber;
  s.payload = Payload::decimal;
  s.bound = 0;
  s.decimal = v;
  return s;
}

// A double typed as a resolved value is: NaN has its own type.
Slot resolvedDecimalSlot(double v) {
  Slot s = decimalSlot(v);
  if (std::isnan(v)) s.type = T::nanType;
  return s;
}

Slot truthSlot(std::optional<bool> v) {
  Slot s = noneSlot(T::boolean);
  if (v) {
    s.payload = Payload::truth;
    s.truth = *v;
  }
  return s;
}

bool slotIsNumeric(const Slot& s) { return s.type == T::number || s.type == T::decimalNumber; }
bool slotHoldsNumber(const Slot& s) { return s.payload == Payload::integer || s.payload == Payload::decimal; }
double slotDouble(const Slot& s) { return s.payload == Payload::integer ? static_cast<double>(s.integer) : s.decimal; }
bool bothIntegers(const Slot& a, const Slot& b) {
  return a.payload == Payload::integer && b.payload == Payload::integer;
}

std::optional<bool> slotTruth(const Slot& s) {
  if (s.payload == Payload::truth) return s.truth;
  return std::nullopt;
}

// The slot of a value the visitor's reference gave; none for a kind whose type and value the program does not tell
// apart as the visitor does (then the visitor evaluates).
std::optional<Slot> boundSlot(const EvaluationResult& r, std::size_t index) {
  Slot s = noneSlot(r.type());
  s.bound = static_cast<std::uint16_t>(index + 1);
  const FormulaValue& v = r.value();
  if (r.isMultiValue()) {
    s.payload = Payload::other;
  } else if (const auto* i = std::get_if<std::int64_t>(&v.variant())) {
    s.payload = Payload::integer;
    s.integer = *i;
  } else if (const auto* d = std::get_if<double>(&v.variant())) {
    s.payload = Payload::decimal;
    s.decimal = *d;
  } else if (const auto* b = std::get_if<bool>(&v.variant())) {
    s.payload = Payload::truth;
    s.truth = *b;
  } else if (v.isNull()) {
    s.payload = Payload::none;
  } else if (v.is<std::string>()) {
    s.payload = Payload::text;
  } else {
    s.payload = Payload::other;
  }
  // What the operations read from the type must be in the payload: numbers hold a number, truth values a truth
  // value or none, nothing else claims a number's or a truth value's type.
  const bool number = s.payload == Payload::integer || s.payload == Payload::decimal;
  if (slotIsNumeric(s) != (number && s.type != T::nanType)) return std::nullopt;
  if (number && s.type != T::number && s.type != T::decimalNumber && s.type != T::nanType) return std::nullopt;
  if ((s.type == T::boolean) != (s.payload == Payload::truth) && !(s.type == T::boolean && s.payload == Payload::none))
    return std::nullopt;
  if (s.payload == Payload::none && s.type != T::nullType && s.type != T::boolean) return std::nullopt;
  if (s.payload == Payload::text && s.type != T::text) return std::nullopt;
  return s;
}

// The slot of a value taken as it is: what boundSlot gives for the result the visitor's reference makes of it.
Slot plainSlot(const FormulaValue& v, std::size_t index) {
  Slot s = noneSlot(T::nullType);
  s.bound = static_cast<std::uint16_t>(index + 1);
  if (const auto* i = std::get_if<std::int64_t>(&v.variant())) {
    s.type = T::number;
    s.payload = Payload::integer;
    s.integer = *i;
  } else if (const auto* d = std::get_if<double>(&v.variant())) {
    s.type = std::isnan(*d) ? T::nanType : T::decimalNumber;
    s.payload = Payload::decimal;
    s.decimal = *d;
  } else if (const auto* b = std::get_if<bool>(&v.variant())) {
    s.type = T::boolean;
    s.payload = Payload::truth;
    s.truth = *b;
  }
  return s;
}

// Ordering and equality of two values that are not texts, as the visitor's comparison gives them.
std::optional<Slot> compareSlots(Op op, const Slot& l, const Slot& r) {
  if (l.payload == Payload::text || r.payload == Payload::text) return std::nullopt;
  // Dates, lists and the other kinds compare by the visitor's own rules.
  if (l.payload == Payload::other || r.payload == Payload::other) return std::nullopt;
  const bool equality = op == Op::equal || op == Op::notEqual;
  const bool lNumber = slotHoldsNumber(l), rNumber = slotHoldsNumber(r);
  const bool nonFinite = (lNumber && !std::isfinite(slotDouble(l))) || (rNumber && !std::isfinite(slotDouble(r)));
  if (!equality && nonFinite) return truthSlot(std::nullopt);
  int sign = 0;
  if (lNumber && rNumber) {
    if (nonFinite) return truthSlot(op == Op::notEqual);
    if (bothIntegers(l, r)) {
      sign = l.integer < r.integer ? -1 : (r.integer < l.integer ? 1 : 0);
    } else {
      const double a = slotDouble(l), b = slotDouble(r);
      sign = a < b ? -1 : (b < a ? 1 : 0);
    }
  } else {
    if (!equality) return truthSlot(std::nullopt);
    // Values of different kinds are never equal; none equals none.
    const bool equal = l.payload == r.payload && (l.payload != Payload::truth || l.truth == r.truth);
    return truthSlot(op == Op::equal ? equal : !equal);
  }
  switch (op) {
    case Op::equal: return truthSlot(sign == 0);
    case Op::notEqual: return truthSlot(sign != 0);
    case Op::less: return truthSlot(sign < 0);
    case Op::lessOrEqual: return truthSlot(sign <= 0);
    case Op::greater: return truthSlot(sign > 0);
    default: return truthSlot(sign >= 0);
  }
}

std::optional<Op> additiveOp(const std::string& text) {
  if (text == "+") return Op::add;
  if (text == "-") return Op::subtract;
  return std::nullopt;
}

std::optional<Op> multiplicativeOp(const std::string& text) {
  if (text == "*") return Op::multiply;
  if (text == "/") return Op::divide;
  if (text == "%") return Op::modulo;
  return std::nullopt;
}

std::optional<Op> comparisonOp(const std::string& text) {
  if (text == "==") return Op::equal;
  if (text == "!=") return Op::notEqual;
  if (text == "<") return Op::less;
  if (text == "<=") return Op::lessOrEqual;
  if (text == ">") return Op::greater;
  if (text == ">=") return Op::greaterOrEqual;
  return std::nullopt;
}

}  // namespace

// One visit per node; a node of any kind not handled here makes the tree one for the visitor.
class CompiledFormula::Compiler final : public antlr::FlowParserBaseVisitor {
 public:
  Compiler(CompiledFormula& out, bool fold) : out_(out), fold_(fold) {}

  bool emit(antlr4::tree::ParseTree* node) {
    if (!node || !ok_) return false;
    node->accept(this);
    return ok_;
  }

  antlrcpp::Any visitChildren(antlr4::tree::ParseTree*) override { return refuse(); }
  antlrcpp::Any visitTerminal(antlr4::tree::TerminalNode*) override { return refuse(); }
  antlrcpp::Any visitErrorNode(antlr4::tree::ErrorNode*) override { return refuse(); }

  antlrcpp::Any visitProgram(FlowParser::ProgramContext* c) override { return done(emit(c->statement())); }
  antlrcpp::Any visitStatement(FlowParser::StatementContext* c) override { return done(emit(c->expression())); }
  antlrcpp::Any visitAtomExpression(FlowParser::AtomExpressionContext* c) override { return done(emit(c->atom())); }
  antlrcpp::Any visitAtom(FlowParser::AtomContext* c) override {
    return done(!c->children.empty() && emit(c->children.front()));
  }
  antlrcpp::Any visitParenthesizedExpression(FlowParser::ParenthesizedExpressionContext* c) override {
    return done(emit(c->expression()));
  }
  antlrcpp::Any visitLiteral(FlowParser::LiteralContext* c) override { return done(literal(c)); }
  antlrcpp::Any visitBooleanLiteral(FlowParser::BooleanLiteralContext* c) override {
    return done(push(truthSlot(c->TRUE_() != nullptr)));
  }
  antlrcpp::Any visitNumberLiteral(FlowParser::NumberLiteralContext* c) override { return done(number(c)); }
  antlrcpp::Any visitStringLiteral(FlowParser::StringLiteralContext* c) override { return done(text(c)); }
  antlrcpp::Any visitUnaryPlusOrMinusExpression(FlowParser::UnaryPlusOrMinusExpressionContext* c) override {
    return done(unary(c->expression(), c->MINUS() ? Op::negate : Op::plus));
  }
  antlrcpp::Any visitNotExpression(FlowParser::NotExpressionContext* c) override {
    return done(unary(c->expression(), Op::not_));
  }
  antlrcpp::Any visitIsNullExpression(FlowParser::IsNullExpressionContext* c) override {
    return done(unary(c->expression(), c->NOT() ? Op::isNotNull : Op::isNull));
  }
  antlrcpp::Any visitIsNaNExpression(FlowParser::IsNaNExpressionContext* c) override {
    return done(unary(c->expression(), c->NOT() ? Op::isNotNaN : Op::isNaN));
  }
  antlrcpp::Any visitPowerExpression(FlowParser::PowerExpressionContext* c) override {
    return done(binary(c->expression(0), c->expression(1), Op::power));
  }
  antlrcpp::Any visitAdditionOrSubtractionExpression(FlowParser::AdditionOrSubtractionExpressionContext* c) override {
    return done(binary(c->expression(0), c->expression(1), c->op ? additiveOp(c->op->getText()) : std::nullopt));
  }
  antlrcpp::Any visitMultiplicationOrDivisionOrModuloExpression(
      FlowParser::MultiplicationOrDivisionOrModuloExpressionContext* c) override {
    return done(binary(c->expression(0), c->expression(1), c->op ? multiplicativeOp(c->op->getText()) : std::nullopt));
  }
  antlrcpp::Any visitComparisonExpressions(FlowParser::ComparisonExpressionsContext* c) override {
    return done(binary(c->expression(0), c->expression(1), c->op ? comparisonOp(c->op->getText()) : std::nullopt));
  }
  antlrcpp::Any visitAndExpression(FlowParser::AndExpressionContext* c) override {
    return done(binary(c->expression(0), c->expression(1), Op::and_));
  }
  antlrcpp::Any visitOrExpression(FlowParser::OrExpressionContext* c) override {
    return done(binary(c->expression(0), c->expression(1), Op::or_));
  }
  antlrcpp::Any visitXorExpression(FlowParser::XorExpressionContext* c) override {
    return done(binary(c->expression(0), c->expression(1), Op::xor_));
  }
  antlrcpp::Any visitConditionalFunctionInvocation(FlowParser::ConditionalFunctionInvocationContext* c) override {
    // Every argument is evaluated, the branch not taken too: its errors count.
    const auto arguments = c->expression();
    if (arguments.size() != 3) return refuse();
    for (auto* a : arguments) {
      if (!emit(a)) return refuse();
    }
    return done(instruction(Op::if_, -2));
  }
  antlrcpp::Any visitReference(FlowParser::ReferenceContext* c) override {
    // A path written wrongly is an error the visitor words.
    try {
      return done(load(CompiledFormula::Reference{parseDataReference(c), false, {}}));
    } catch (...) {
      return refuse();
    }
  }
  antlrcpp::Any visitContextualReference(FlowParser::ContextualReferenceContext* c) override {
    if (!c->reference()) return refuse();
    try {
      auto reference = parseDataReference(c->reference());
      std::string key = aliasKeyOf(reference.path);
      return done(load(CompiledFormula::Reference{std::move(reference), true, std::move(key)}));
    } catch (...) {
      return refuse();
    }
  }

 private:
  antlrcpp::Any refuse() {
    ok_ = false;
    return {};
  }
  antlrcpp::Any done(bool ok) {
    if (!ok) ok_ = false;
    return {};
  }

  bool literal(FlowParser::LiteralContext* c) {
    if (c->NULL_()) return push(noneSlot(T::nullType));
    if (c->NAN_()) {
      Slot s = decimalSlot(std::nan(""));
      s.type = T::nanType;
      return push(s);
    }
    return !c->children.empty() && emit(c->children.front());
  }

  bool number(FlowParser::NumberLiteralContext* c) {
    // An integer beyond 64 bits is a format failure the visitor reports.
    const auto value = numberLiteralValue(c->getText());
    if (!value) return false;
    return push(value->is<double>() ? decimalSlot(value->as<double>()) : integerSlot(value->as<std::int64_t>()));
  }

  bool text(FlowParser::StringLiteralContext* c) {
    const std::string raw = c->getText();
    Slot s = noneSlot(T::text);
    s.payload = Payload::text;
    s.text = static_cast<std::uint32_t>(out_.texts_.size());
    out_.texts_.push_back(raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : std::string());
    return push(s);
  }

  bool load(CompiledFormula::Reference reference) {
    if (out_.references_.size() >= 0xffff) return false;
    Slot index = noneSlot(T::unknown);
    index.integer = static_cast<std::int64_t>(out_.references_.size());
    out_.references_.push_back(std::move(reference));
    out_.code_.push_back(Instruction{Op::load, index});
    depth_ += 1;
    out_.stackSize_ = std::max(out_.stackSize_, depth_);
    return true;
  }

  bool unary(FlowParser::ExpressionContext* operand, Op op) { return emit(operand) && instruction(op, 0); }

  bool binary(FlowParser::ExpressionContext* l, FlowParser::ExpressionContext* r, std::optional<Op> op) {
    return op && emit(l) && emit(r) && instruction(*op, -1);
  }

  bool push(Slot s) {
    out_.code_.push_back(Instruction{Op::push, s});
    depth_ += 1;
    out_.stackSize_ = std::max(out_.stackSize_, depth_);
    return true;
  }

  bool instruction(Op op, int change) {
    auto& code = out_.code_;
    code.push_back(Instruction{op, noneSlot(T::unknown)});
    depth_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(depth_) + change);
    // An operation on literals only is done now, unless it would record an error: that is the visitor's to word.
    const auto operands = static_cast<std::size_t>(1 - change);
    if (!fold_ || code.size() < operands + 1) return true;
    const auto first = code.end() - 1 - static_cast<std::ptrdiff_t>(operands);
    if (!std::all_of(first, code.end() - 1, [](const Instruction& i) { return i.op == Op::push; })) return true;
    Slot stack[3];
    if (!CompiledFormula::run(&*first, code.data() + code.size(), stack)) return true;
    code.erase(first, code.end());
    code.push_back(Instruction{Op::push, stack[0]});
    return true;
  }

  CompiledFormula& out_;
  bool fold_;
  bool ok_ = true;
  std::size_t depth_ = 0;
};

std::optional<CompiledFormula> CompiledFormula::compile(FlowParser::ProgramContext* tree, bool fold) {
  CompiledFormula program;
  Compiler compiler(program, fold);
  if (!tree || !compiler.emit(tree)) return std::nullopt;
  return program;
}

bool CompiledFormula::run(const Instruction* begin, const Instruction* end, Slot* stack, std::span<const Slot> bound) {
  Slot* top = stack;  // one past the topmost value
  for (const Instruction* at = begin; at != end; ++at) {
    const Instruction& in = *at;
    switch (in.op) {
      case Op::push:
        *top++ = in.literal;
        continue;
      case Op::load:
        *top++ = bound[static_cast<std::size_t>(in.literal.integer)];
        continue;
      case Op::negate: {
        Slot& a = top[-1];
        if (!slotIsNumeric(a)) return false;
        a = a.payload == Payload::integer ? integerSlot(wrapSub(0, a.integer)) : decimalSlot(-a.decimal);
        continue;
      }
      case Op::plus:
        if (!slotIsNumeric(top[-1])) return false;
        continue;
      case Op::not_: {
        Slot& a = top[-1];
        if (a.type != T::boolean) return false;
        const auto v = slotTruth(a);
        a = truthSlot(v ? std::optional<bool>(!*v) : std::nullopt);
        continue;
      }
      case Op::isNull:
      case Op::isNotNull: {
        Slot& a = top[-1];
        const bool isNull = a.payload == Payload::none || a.type == T::nullType;
        a = truthSlot(isNull != (in.op == Op::isNotNull));
        continue;
      }
      case Op::isNaN:
      case Op::isNotNaN: {
        Slot& a = top[-1];
        const bool isNaN = a.type == T::nanType || (a.payload == Payload::decimal && std::isnan(a.decimal));
        a = truthSlot(isNaN != (in.op == Op::isNotNaN));
        continue;
      }
      case Op::if_: {
        const Slot& condition = top[-3];
        if (condition.type != T::boolean || condition.payload != Payload::truth) return false;
        top[-3] = condition.truth ? top[-2] : top[-1];
        top -= 2;
        continue;
      }
      default:
        break;
    }

    // Two operands.
    Slot& a = top[-2];
    const Slot& b = top[-1];
    --top;
    switch (in.op) {
      case Op::add:
      case Op::subtract:
      case Op::multiply:
        if (!slotIsNumeric(a) || !slotIsNumeric(b)) return false;
        if (bothIntegers(a, b)) {
          a = integerSlot(in.op == Op::add        ? wrapAdd(a.integer, b.integer)
                          : in.op == Op::subtract ? wrapSub(a.integer, b.integer)
                                                  : wrapMul(a.integer, b.integer));
        } else {
          const double x = slotDouble(a), y = slotDouble(b);
          a = resolvedDecimalSlot(in.op == Op::add ? x + y : in.op == Op::subtract ? x - y : x * y);
        }
        break;
      case Op::divide:
      case Op::modulo:
        if (!slotIsNumeric(a) || !slotIsNumeric(b) || slotDouble(b) == 0.0) return false;
        if (in.op == Op::divide) {
          a = resolvedDecimalSlot(slotDouble(a) / slotDouble(b));
        } else if (bothIntegers(a, b)) {
          a = integerSlot(euclidInt(a.integer, b.integer));
        } else {
          a = resolvedDecimalSlot(euclid(slotDouble(a), slotDouble(b)));
        }
        break;
      case Op::power:
        if (!slotIsNumeric(a) || !slotIsNumeric(b)) return false;
        if (bothIntegers(a, b) && b.integer >= 0) {
          a = integerSlot(integerPower(a.integer, b.integer));
        } else {
          a = decimalSlot(std::pow(slotDouble(a), slotDouble(b)));
        }
        break;
      case Op::and_:
      case Op::or_:
      case Op::xor_: {
        if (a.type != T::boolean || b.type != T::boolean) return false;
        const auto x = slotTruth(a), y = slotTruth(b);
        std::optional<bool> v;
        if (in.op == Op::and_) {
          v = (x == false || y == false) ? std::optional<bool>(false) : (!x || !y) ? std::nullopt : std::optional<bool>(true);
        } else if (in.op == Op::or_) {
          v = (x == true || y == true) ? std::optional<bool>(true) : (!x || !y) ? std::nullopt : std::optional<bool>(false);
        } else if (x && y) {
          v = *x != *y;
        }
        a = truthSlot(v);
        break;
      }
      default: {
        auto compared = compareSlots(in.op, a, b);
        if (!compared) return false;
        a = *compared;
        break;
      }
    }
  }

  return true;
}

std::optional<EvaluationResult> CompiledFormula::evaluate() const {
  if (!references_.empty()) return std::nullopt;
  // A program folded to one value (a formula of literals) needs no stack.
  if (code_.size() == 1 && code_.front().op == Op::push) return result(code_.front().literal, {});
  // Formulas without references are the most evaluated: no bound slots to set up.
  constexpr std::size_t kInlineSlots = 32;
  Slot inlineStack[kInlineSlots];
  std::vector<Slot> deepStack;
  Slot* stack = inlineStack;
  if (stackSize_ > kInlineSlots) {
    deepStack.resize(stackSize_);
    stack = deepStack.data();
  }
  if (!run(code_.data(), code_.data() + code_.size(), stack)) return std::nullopt;
  return result(stack[0], {});
}

std::optional<EvaluationResult> CompiledFormula::evaluate(std::span<const EvaluationResult> bound) const {
  constexpr std::size_t kInline = 8;
  const EvaluationResult* inlinePointers[kInline];
  std::vector<const EvaluationResult*> manyPointers;
  if (bound.size() > kInline) manyPointers.resize(bound.size());
  const EvaluationResult** pointers = bound.size() > kInline ? manyPointers.data() : inlinePointers;
  for (std::size_t i = 0; i < bound.size(); ++i) pointers[i] = &bound[i];
  return evaluate(std::span<const EvaluationResult* const>(pointers, bound.size()));
}

std::optional<EvaluationResult> CompiledFormula::evaluate(std::span<const EvaluationResult* const> bound) const {
  constexpr std::size_t kInline = 8;
  BoundValue inlineValues[kInline];
  std::vector<BoundValue> manyValues;
  if (bound.size() > kInline) manyValues.resize(bound.size());
  BoundValue* values = bound.size() > kInline ? manyValues.data() : inlineValues;
  for (std::size_t i = 0; i < bound.size(); ++i) values[i] = BoundValue{&bound[i]->value(), bound[i]};
  return evaluate(std::span<const BoundValue>(values, bound.size()));
}

bool CompiledFormula::takesAsItIs(const FormulaValue& value) {
  return value.isNull() || value.is<std::int64_t>() || value.is<double>() || value.is<bool>();
}

std::optional<EvaluationResult> CompiledFormula::evaluate(std::span<const BoundValue> bound) const {
  if (bound.size() != references_.size()) return std::nullopt;
  constexpr std::size_t kInlineSlots = 32;
  Slot inlineStack[kInlineSlots];
  std::vector<Slot> deepStack;
  Slot* stack = inlineStack;
  if (stackSize_ > kInlineSlots) {
    deepStack.resize(stackSize_);
    stack = deepStack.data();
  }
  constexpr std::size_t kInlineBound = 8;
  Slot inlineBound[kInlineBound];
  std::vector<Slot> manyBound;
  Slot* boundSlots = inlineBound;
  if (bound.size() > kInlineBound) {
    manyBound.resize(bound.size());
    boundSlots = manyBound.data();
  }
  for (std::size_t i = 0; i < bound.size(); ++i) {
    const BoundValue& b = bound[i];
    if (b.result) {
      const auto slot = boundSlot(*b.result, i);
      if (!slot) return std::nullopt;
      boundSlots[i] = *slot;
    } else if (b.value && takesAsItIs(*b.value)) {
      boundSlots[i] = plainSlot(*b.value, i);
    } else {
      return std::nullopt;
    }
  }
  const std::span<const Slot> slots(boundSlots, bound.size());
  if (!run(code_.data(), code_.data() + code_.size(), stack, slots)) return std::nullopt;
  return result(stack[0], bound);
}

std::optional<EvaluationResult> CompiledFormula::result(const Slot& r, std::span<const BoundValue> bound) const {
  // A bound value passed on unchanged is the visitor's result as its reference gave it.
  if (r.bound) {
    const BoundValue& b = bound[r.bound - 1u];
    return b.result ? *b.result : EvaluationResult::fromResolvedValue(*b.value);
  }
  // The value made where the result holds it, not made empty and assigned.
  const ExpressionTypeInfo info{r.type, false};
  switch (r.payload) {
    case Payload::integer: return std::optional<EvaluationResult>(std::in_place, info, FormulaValue(r.integer));
    case Payload::decimal: return std::optional<EvaluationResult>(std::in_place, info, FormulaValue(r.decimal));
    case Payload::truth: return std::optional<EvaluationResult>(std::in_place, info, FormulaValue(r.truth));
    case Payload::text: return std::optional<EvaluationResult>(std::in_place, info, FormulaValue(texts_[r.text]));
    case Payload::none: return std::optional<EvaluationResult>(std::in_place, info, FormulaValue());
    case Payload::other: break;
  }
  return std::nullopt;
}

}  // namespace veltra::flows::detail
