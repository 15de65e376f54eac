#include "veltra/flows/formulas/evaluation_result.h"

#include <array>

#include "veltra/flows/formulas/value_parsing.h"

namespace veltra::flows {

std::string_view flowExpressionTypeName(FlowExpressionType type) {
  static constexpr std::array<std::string_view, 13> names{
      "number", "decimalNumber",       "text",        "boolean",    "date",      "dateTime", "list",
      "dataReference", "artifactReference", "multipleOptionEntry", "nullType", "nanType", "unknown"};
  return names[static_cast<std::size_t>(type)];
}

bool isNonNumeric(FlowExpressionType type) {
  return type != FlowExpressionType::number && type != FlowExpressionType::decimalNumber;
}

std::string ExpressionTypeInfo::toString() const {
  return "ExpressionTypeInfo(type: FlowExpressionType." + std::string(flowExpressionTypeName(type)) +
         (isMultiValue ? ", multi-value" : "") + ")";
}

EvaluationResult EvaluationResult::number(FormulaValue value) {
  const auto type = value.is<std::int64_t>() ? FlowExpressionType::number : FlowExpressionType::decimalNumber;
  return EvaluationResult({type, false}, std::move(value));
}

EvaluationResult EvaluationResult::numberReadFromText(FormulaValue value, std::string text) {
  auto r = number(std::move(value));
  r.sourceText_ = std::move(text);
  return r;
}

EvaluationResult EvaluationResult::boolean(std::optional<bool> value) {
  return EvaluationResult({FlowExpressionType::boolean, false}, value ? FormulaValue(*value) : FormulaValue());
}

EvaluationResult EvaluationResult::fromResolvedValue(const FormulaValue& value) {
  using T = FlowExpressionType;
  if (value.isNull()) return EvaluationResult({T::nullType, false}, {});
  if (value.is<std::int64_t>()) return EvaluationResult({T::number, false}, value);
  if (value.is<double>()) {
    return EvaluationResult({value.isNaN() ? T::nanType : T::decimalNumber, false}, value);
  }
  if (value.is<std::string>()) {
    if (auto n = parseFormulaNumber(value.as<std::string>())) return numberReadFromText(*n, value.as<std::string>());
    return EvaluationResult({T::text, false}, value);
  }
  if (value.is<bool>()) return EvaluationResult({T::boolean, false}, value);
  if (value.is<core::DateTime>()) return EvaluationResult({T::dateTime, false}, value);
  if (value.is<core::Date>()) return EvaluationResult({T::date, false}, value);
  if (value.isList()) {
    const auto& list = value.list();
    const bool options =
        std::all_of(list.begin(), list.end(), [](const FormulaValue& v) { return v.is<MultipleOptionEntry>(); });
    return EvaluationResult({options ? T::multipleOptionEntry : T::list, true}, value);
  }
  if (value.is<NumericVector>()) return fromNumbers(value.as<NumericVector>().values);
  if (value.is<MultipleOptionEntry>()) return EvaluationResult({T::multipleOptionEntry, false}, value);
  if (value.is<Tsid>()) return EvaluationResult({T::artifactReference, false}, value);
  return EvaluationResult({T::unknown, false}, value);
}

EvaluationResult EvaluationResult::fromNumbers(std::vector<float> numbers) {
  EvaluationResult r({FlowExpressionType::list, true}, {});
  r.elementwise_ = std::make_shared<const Elementwise>(std::move(numbers));
  return r;
}

const FormulaValue& EvaluationResult::Elementwise::list() const {
  // Each element is made in place from its float, widened to a double, with no growth check per element.
  std::call_once(built_, [this] { list_ = FormulaValue(FormulaList(numbers_.begin(), numbers_.end())); });
  return list_;
}

FormulaList EvaluationResult::asList() const {
  if (value().isList()) return value().list();
  return FormulaList{value()};
}

namespace {

std::optional<double> numericElement(const FormulaValue& v) {
  // The kinds a column of numbers holds, read from the variant's index at once.
  if (const auto* d = std::get_if<double>(&v.variant())) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v.variant())) return static_cast<double>(*i);
  if (v.isNull()) return std::nan("");
  if (v.is<std::string>()) {
    if (auto n = parseFormulaNumber(v.as<std::string>())) return n->toDouble();
  }
  return std::nullopt;
}

// The list's elements as numbers, written from `out` on; how many were written. An element that is no number
// is left out, or ends the reading when `stopAtOther`.
template <class Number>
std::size_t readNumbers(const FormulaList& list, Number* out, bool stopAtOther) {
  std::size_t n = 0;
  for (const auto& v : list) {
    if (auto x = numericElement(v)) {
      out[n++] = static_cast<Number>(*x);
    } else if (stopAtOther) {
      break;
    }
  }
  return n;
}

template <class Number>
std::vector<Number> numbersOf(const FormulaValue& value) {
  std::vector<Number> out;
  if (value.isList()) {
    const auto& list = value.list();
    out.resize(list.size());
    out.resize(readNumbers(list, out.data(), false));
  } else if (auto n = numericElement(value)) {
    out.push_back(static_cast<Number>(*n));
  }
  return out;
}

}  // namespace

std::vector<double> EvaluationResult::numericValues() const {
  if (elementwise_) return {elementwise_->numbers().begin(), elementwise_->numbers().end()};
  return numbersOf<double>(value_);
}

std::vector<float> EvaluationResult::numericValuesAsFloats() const {
  if (elementwise_) return elementwise_->numbers();
  return numbersOf<float>(value_);
}

bool EvaluationResult::isNumericMultiValue() const {
  if (!isMultiValue()) return false;
  if (elementwise_) return true;
  if (!value_.isList()) return numericElement(value_).has_value();
  const auto& list = value_.list();
  return std::all_of(list.begin(), list.end(), [](const FormulaValue& v) { return numericElement(v).has_value(); });
}

std::shared_ptr<const std::vector<float>> EvaluationResult::allNumbersAsFloats() const {
  if (!isMultiValue()) return nullptr;
  if (elementwise_) return {elementwise_, &elementwise_->numbers()};
  if (!value_.isList()) {
    const auto n = numericElement(value_);
    return n ? std::make_shared<const std::vector<float>>(1, static_cast<float>(*n)) : nullptr;
  }
  // Checked and read in the same pass: a column is long, and reading it twice cost as much as the arithmetic.
  const auto& list = value_.list();
  auto numbers = std::make_shared<std::vector<float>>(list.size());
  if (readNumbers(list, numbers->data(), true) != list.size()) return nullptr;
  return numbers;
}

FormulaColumnType toColumnType(FlowExpressionType type, bool isMultiValue) {
  using T = FlowExpressionType;
  using C = FormulaColumnType;
  switch (type) {
    case T::number: return C::number;
    case T::decimalNumber: return C::decimalNumber;
    case T::text: return C::text;
    case T::multipleOptionEntry: return isMultiValue ? C::multiSelect : C::singleSelect;
    case T::artifactReference: return C::artifactCoordinateId;
    case T::date: return C::date;
    case T::dateTime: return C::dateTime;
    case T::boolean: return C::boolean;
    case T::nullType: return C::text;
    case T::nanType: return C::decimalNumber;
    case T::list: return C::dynamic;
    case T::dataReference:
      throw std::logic_error("Flow expression type data reference cannot be converted to column type");
    case T::unknown:
      break;
  }
  throw std::logic_error("Unknown flow expression type cannot be converted to column type");
}

FormulaColumnType EvaluationResult::toColumnType() const { return flows::toColumnType(type(), isMultiValue()); }

std::string EvaluationResult::toString() const {
  return "EvaluationResult(" + typeInfo_.toString() + ", value: " + value().toString() + ")";
}

std::string SourcePosition::toString() const {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string_view semanticErrorCodeName(SemanticErrorCode code) {
  static constexpr std::array<std::string_view, 15> names{
      "typeMismatch",     "unresolvedReference",   "invalidArgumentCount",  "invalidArgumentValue",
      "circularReference", "divisionByZero",       "aggregationNonBoolean", "aggregationNonNumeric",
      "nonBooleanType",   "ambiguousDateOrdering", "indexOutOfBounds",      "nonListType",
      "nonNumericType",   "requiresAggregation",   "unknownOperator"};
  return names[static_cast<std::size_t>(code)];
}

std::string semanticErrorCodeId(SemanticErrorCode code) {
  const std::string number = std::to_string(static_cast<int>(code) + 1);
  // Appended: g++ 12 reports a false overflow for a literal put before a temporary string.
  return std::string("E").append(3 - std::min<std::size_t>(3, number.size()), '0').append(number);
}

namespace {
std::string nearPart(const std::optional<std::string>& text) { return text ? " near \"" + *text + "\"" : ""; }
}  // namespace

std::string SemanticError::toString() const {
  return std::string("[") + semanticErrorCodeId(code) + "] [" + position.toString() + "]: " + message +
         nearPart(sourceText);
}

std::string SyntaxError::toString() const {
  return std::string("Syntax Error [") + position.toString() + "]: " + message + nearPart(offendingText);
}

ValidationError ValidationError::fromSyntax(const SyntaxError& e) {
  return ValidationError{ValidationErrorType::syntax, e.message, e.position, e.offendingText, std::nullopt};
}

ValidationError ValidationError::fromSemantic(const SemanticError& e) {
  return ValidationError{ValidationErrorType::semantic, e.message, e.position, e.sourceText, e.code};
}

std::string ValidationError::toString() const {
  std::string head = type == ValidationErrorType::syntax ? "Syntax"
                     : code                              ? std::string("[") + semanticErrorCodeId(*code) + "]"
                                                         : "[Semantic]";
  return head + " [" + position.toString() + "]: " + message + nearPart(sourceText);
}

namespace {
std::string errorsText(const std::vector<SemanticError>& errors) {
  std::string out = "[";
  for (std::size_t i = 0; i < errors.size(); ++i) out += (i ? ", " : "") + errors[i].toString();
  return out + "]";
}
}  // namespace

FormulaUnresolvedException::FormulaUnresolvedException(std::vector<SemanticError> errors)
    : std::runtime_error("FormulaUnresolvedException: " + errorsText(errors)), errors_(std::move(errors)) {}

}  // namespace veltra::flows
