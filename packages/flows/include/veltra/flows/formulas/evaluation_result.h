#pragma once
// What an evaluation gives: typed results, positions and the errors it records.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/flows/formulas/formula_value.h"

namespace veltra::flows {

enum class FlowExpressionType {
  number,
  decimalNumber,
  text,
  boolean,
  date,
  dateTime,
  list,
  dataReference,
  artifactReference,
  multipleOptionEntry,
  nullType,
  nanType,
  unknown,
};

// The value's name as written in messages: "number", "decimalNumber", ...
std::string_view flowExpressionTypeName(FlowExpressionType type);
// Every kind but number and decimalNumber.
bool isNonNumeric(FlowExpressionType type);

// The column types a result is shown in.
enum class FormulaColumnType {
  number,
  decimalNumber,
  text,
  singleSelect,
  multiSelect,
  artifactCoordinateId,
  date,
  dateTime,
  boolean,
  dynamic,
};

struct ExpressionTypeInfo {
  FlowExpressionType type = FlowExpressionType::unknown;
  bool isMultiValue = false;

  // "ExpressionTypeInfo(type: FlowExpressionType.number)", with ", multi-value" for multi-valued results.
  std::string toString() const;
  friend bool operator==(const ExpressionTypeInfo&, const ExpressionTypeInfo&) = default;
};

class EvaluationResult {
 public:
  EvaluationResult() = default;
  EvaluationResult(ExpressionTypeInfo typeInfo, FormulaValue value) : typeInfo_(typeInfo), value_(std::move(value)) {}

  static EvaluationResult unknown() { return {}; }
  // `number` for an integer, `decimalNumber` for a double (NaN and the infinities included).
  static EvaluationResult number(FormulaValue value);
  // A number read from a text: keeps the text for the text functions and comparisons.
  static EvaluationResult numberReadFromText(FormulaValue value, std::string text);
  static EvaluationResult fromResolvedValue(const FormulaValue& value);
  // An element-wise result of arithmetic, as fromResolvedValue makes of a NumericVector, taking the numbers over.
  static EvaluationResult fromNumbers(std::vector<float> numbers);
  static EvaluationResult boolean(std::optional<bool> value);

  const ExpressionTypeInfo& typeInfo() const { return typeInfo_; }
  FlowExpressionType type() const { return typeInfo_.type; }
  bool isMultiValue() const { return typeInfo_.isMultiValue; }
  // A list computed element-wise is built from its numbers on the first read.
  const FormulaValue& value() const { return elementwise_ ? elementwise_->list() : value_; }
  // The text a number was read from, when it was.
  const std::optional<std::string>& sourceText() const { return sourceText_; }

  // The value if it is a list, else a one-element list holding it.
  FormulaList asList() const;
  // Elements as numbers: none becomes NaN, numeric texts are read, anything else is dropped.
  std::vector<double> numericValues() const;
  // The same as single-precision numbers, as element-wise arithmetic reads them.
  std::vector<float> numericValuesAsFloats() const;
  bool isNumericMultiValue() const;
  // The elements as single-precision numbers, read in one pass, when isNumericMultiValue(); null otherwise. An
  // element-wise result hands out its own numbers, not a copy.
  std::shared_ptr<const std::vector<float>> allNumbersAsFloats() const;

  // Throws std::logic_error for dataReference and unknown results.
  FormulaColumnType toColumnType() const;

  std::string toString() const;
  friend bool operator==(const EvaluationResult& a, const EvaluationResult& b) {
    return a.typeInfo_ == b.typeInfo_ && a.value() == b.value() && a.sourceText_ == b.sourceText_;
  }

 private:
  // The numbers of an element-wise result, shared by its copies. Arithmetic chained on a column reads them
  // directly, so no intermediate list of 10,000 values is built and freed between two operators.
  class Elementwise {
   public:
    explicit Elementwise(std::vector<float> numbers) : numbers_(std::move(numbers)) {}
    const std::vector<float>& numbers() const { return numbers_; }
    const FormulaValue& list() const;

   private:
    std::vector<float> numbers_;
    mutable std::once_flag built_;
    mutable FormulaValue list_;
  };

  ExpressionTypeInfo typeInfo_;
  FormulaValue value_;
  std::shared_ptr<const Elementwise> elementwise_;
  std::optional<std::string> sourceText_;
};

FormulaColumnType toColumnType(FlowExpressionType type, bool isMultiValue);

struct SourcePosition {
  std::int64_t line = 1;
  std::int64_t column = 0;
  std::int64_t startIndex = 0;
  std::int64_t stopIndex = 0;

  // "line 1, column 3".
  std::string toString() const;
  friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
  friend auto operator<=>(const SourcePosition&, const SourcePosition&) = default;
};

enum class SemanticErrorCode {
  typeMismatch,
  unresolvedReference,
  invalidArgumentCount,
  invalidArgumentValue,
  circularReference,
  divisionByZero,
  aggregationNonBoolean,
  aggregationNonNumeric,
  nonBooleanType,
  ambiguousDateOrdering,
  indexOutOfBounds,
  nonListType,
  nonNumericType,
  requiresAggregation,
  unknownOperator,
};

std::string_view semanticErrorCodeName(SemanticErrorCode code);
// "E001" to "E015".
std::string semanticErrorCodeId(SemanticErrorCode code);

struct SemanticError {
  SemanticErrorCode code;
  std::string message;
  SourcePosition position;
  std::optional<std::string> sourceText;

  // "[E006] [line 1, column 3]: Division by zero near "1/0"".
  std::string toString() const;
  friend bool operator==(const SemanticError&, const SemanticError&) = default;
};

struct SyntaxError {
  std::string message;
  SourcePosition position;
  std::optional<std::string> offendingText;

  // "Syntax Error [line 1, column 3]: Missing ")" near "x"".
  std::string toString() const;
  friend bool operator==(const SyntaxError&, const SyntaxError&) = default;
};

enum class ValidationErrorType { syntax, semantic };

struct ValidationError {
  ValidationErrorType type;
  std::string message;
  SourcePosition position;
  std::optional<std::string> sourceText;
  std::optional<SemanticErrorCode> code;

  static ValidationError fromSyntax(const SyntaxError& error);
  static ValidationError fromSemantic(const SemanticError& error);
  std::string toString() const;
  friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

// The value of a contextual reference ("$v"), bound by the caller of an evaluation.
struct FormulaAlias {
  std::vector<core::PathComponentPtr> path;
  FormulaValue value;
};

// What one evaluation gives.
struct EvaluationOutcome {
  std::vector<SemanticError> errors;
  EvaluationResult result;
  friend bool operator==(const EvaluationOutcome&, const EvaluationOutcome&) = default;
};

// A referenced formula could not be evaluated; carries its errors.
class FormulaUnresolvedException : public std::runtime_error {
 public:
  explicit FormulaUnresolvedException(std::vector<SemanticError> errors);
  const std::vector<SemanticError>& errors() const { return errors_; }

 private:
  std::vector<SemanticError> errors_;
};

}  // namespace veltra::flows
