#pragma once
// A parse tree turned once into a flat postfix program over plain numbers, truth values and texts, run without the
// parse tree, per-node dispatch through the runtime or heap allocation.
//
// It covers what formulas without data are mostly made of: literals, arithmetic, comparisons, logic, the IS tests
// and IF. Everything else (references, lists, the other functions) is left to the visitor, and so is any run that
// would record an error: the visitor is the one place that words errors and places them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "antlr/parsing.h"

namespace veltra::flows::detail {

class CompiledFormula {
 public:
  // The program for an error-free tree; none when the tree holds anything the program does not cover. With `fold`,
  // operations on literals are done once here; without, every one is run on each evaluation.
  static std::optional<CompiledFormula> compile(FlowParser::ProgramContext* tree, bool fold = true);

  // The result the visitor would give, or none when the visitor has to evaluate instead (the run would record an
  // error, or compares a text).
  std::optional<EvaluationResult> evaluate() const;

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
  };

  // One value on the program's stack. The type is the one the visitor's result would carry. Left uninitialised
  // by default: the stack is not cleared before each run.
  struct Slot {
    enum class Payload : std::uint8_t { none, integer, decimal, truth, text };
    FlowExpressionType type;
    Payload payload;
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
  static bool run(const Instruction* begin, const Instruction* end, Slot* stack);

  std::vector<Instruction> code_;
  std::vector<std::string> texts_;
  std::size_t stackSize_ = 0;
};

}  // namespace veltra::flows::detail
