#pragma once
// A parse tree turned once into a flat postfix program over plain numbers, truth values and texts, run without the
// parse tree, per-node dispatch through the runtime or heap allocation.
//
// It covers what formulas are mostly made of: literals, arithmetic, comparisons, logic, the IS tests, IF, and the
// data references and contextual values they read, each a slot bound to its value when the formula is evaluated.
// Everything else (lists, aggregations, the other functions) is left to the visitor, and so is any run that would
// record an error or meets a value the program does not hold (a list, a date): the visitor is the one place that
// words errors and places them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "antlr/parsing.h"

namespace veltra::flows::detail {

class CompiledFormula {
 public:
  // The program for an error-free tree; none when the tree holds anything the program does not cover. With `fold`,
  // operations on literals are done once here; without, every one is run on each evaluation.
  static std::optional<CompiledFormula> compile(FlowParser::ProgramContext* tree, bool fold = true);

  // What the program reads: a data reference, resolved as the visitor resolves one outside an aggregation, or a
  // contextual value, taken from the evaluation's aliases by its key.
  struct Reference {
    DataReference reference;
    bool contextual = false;
    std::string aliasKey;  // for a contextual value
  };
  const std::vector<Reference>& references() const { return references_; }

  // The result the visitor would give, or none when the visitor has to evaluate instead (the run would record an
  // error, or compares a text). A program that reads references gives none here.
  std::optional<EvaluationResult> evaluate() const;
  // The same with each reference bound to its value, in the order of references(): a value is what the visitor's
  // reference gives (EvaluationResult::fromResolvedValue of the resolved or alias value).
  std::optional<EvaluationResult> evaluate(std::span<const EvaluationResult> bound) const;
  // The same with the values where their binder keeps them.
  std::optional<EvaluationResult> evaluate(std::span<const EvaluationResult* const> bound) const;

  // A reference bound where its binder keeps it: the value it read (the resolver's answer or the alias's value),
  // and, for a value the program does not take as it is (see takesAsItIs), what the visitor's reference makes of it.
  struct BoundValue {
    const FormulaValue* value = nullptr;
    const EvaluationResult* result = nullptr;
  };
  // None, a number or a truth value: its slot is read off the value, with no result made for it.
  static bool takesAsItIs(const FormulaValue& value);
  std::optional<EvaluationResult> evaluate(std::span<const BoundValue> bound) const;

  enum class Op : std::uint8_t {
    push,
    add,
    subtract,
    multiply,
    divide,
    modulo,
    power,
    negate,
    plus,
    not_,
    and_,
    or_,
    xor_,
    isNull,
    isNotNull,
    isNaN,
    isNotNaN,
    equal,
    notEqual,
    less,
    lessOrEqual,
    greater,
    greaterOrEqual,
    if_,
    load,  // pushes the bound value of reference `literal.integer`
  };

  // One value on the program's stack. The type is the one the visitor's result would carry. Left uninitialised
  // by default: the stack is not cleared before each run. A value passed on unchanged from a bound reference keeps
  // where it came from (`bound`, its index + 1), so that the result is the visitor's own, source text included;
  // `other` is a bound value the program does not hold (a list, a date, ...), which no operation takes.
  struct Slot {
    enum class Payload : std::uint8_t { none, integer, decimal, truth, text, other };
    FlowExpressionType type;
    Payload payload;
    std::uint16_t bound;
    union {
      std::int64_t integer;
      double decimal;
      bool truth;
      std::uint32_t text;  // index into the program's texts
    };
  };

  struct Instruction {
    Op op;
    Slot literal;  // for push
  };

 private:
  class Compiler;
  // Runs the instructions on the stack; false when the visitor has to evaluate instead. The result is stack[0].
  static bool run(const Instruction* begin, const Instruction* end, Slot* stack, std::span<const Slot> bound = {});
  std::optional<EvaluationResult> result(const Slot& top, std::span<const BoundValue> bound) const;

  std::vector<Instruction> code_;
  std::vector<Reference> references_;
  std::vector<std::string> texts_;
  std::size_t stackSize_ = 0;
};

}  // namespace veltra::flows::detail
