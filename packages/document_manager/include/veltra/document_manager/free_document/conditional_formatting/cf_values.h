#pragma once
// What a conditional-formatting rule tests: a cell's value as a data view yields it or as a static text box holds
// it, turned into one resolved value with a canonical text; a condition's operands read by their value type; the
// canonical form that keys the evaluator's caches; and the two local references of rule formulas, "$value" and
// "$row.<column>".

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/flows/formulas/evaluation_result.h"
#include "veltra/flows/formulas/formula_value.h"
#include "veltra/persistence/data_sources/data_view.h"

namespace veltra::document_manager {

class CellElement;
struct DataViewDetails;

// A plain value, or a formula result (the text of a box declared as text).
using CfValue = std::variant<flows::FormulaValue, flows::EvaluationResult>;

struct ConditionalFormattingValueSource {
  bool isDataBound = false;
  flows::FormulaValue boundValue;
  std::optional<std::string> content;
  std::optional<std::string> contentKey;
  std::optional<CellType> declaredContentType;

  static ConditionalFormattingValueSource dataBound(flows::FormulaValue value);
  // A data view's cell value: options become their labels, a formula column's error no value.
  static ConditionalFormattingValueSource dataBound(const persistence::data_sources::CellValue& value);
  static ConditionalFormattingValueSource staticContent(std::optional<std::string> contentKey,
                                                        std::optional<CellType> declaredContentType,
                                                        std::optional<std::string> content);
  static ConditionalFormattingValueSource fromDataViewDetails(const std::optional<DataViewDetails>& details,
                                                              std::optional<std::string> contentKey,
                                                              std::optional<std::string> content,
                                                              std::optional<CellType> declaredContentType = {});
  static ConditionalFormattingValueSource ofCell(const CellElement& cell);
  friend bool operator==(const ConditionalFormattingValueSource&, const ConditionalFormattingValueSource&) = default;
};

struct CfResolvedValue {
  CfValue value;
  std::string text;
  std::optional<std::vector<CfResolvedValue>> members;  // for a list, one per element

  static CfResolvedValue of(const CfValue& raw);
  bool isBlank() const;
  friend bool operator==(const CfResolvedValue&, const CfResolvedValue&) = default;
};

// No-break and narrow no-break spaces as spaces, then trimmed.
std::string cfNormalizeText(std::string_view text);
// The plain value behind an option entry (its label).
flows::FormulaValue cfNormalizeFormulaValue(const flows::FormulaValue& value);
// The value of a data view's cell, unwrapped.
flows::FormulaValue cfFormulaValueOfCell(const persistence::data_sources::CellValue& value);
// None when static rich text does not read.
std::optional<CfResolvedValue> cfValueFromSource(const ConditionalFormattingValueSource& source);
std::optional<std::string> extractCanonicalPlainText(const std::optional<std::string>& content);

// Operand a (index 0) or b (1) read as the condition's value type; none when missing or unreadable.
std::optional<CfValue> conditionOperand(const ConditionalFormattingCondition& condition, std::size_t index);

// What the comparison formulas see as $v.
CfValue cfComparisonSubject(const CfResolvedValue& value);
// The canonical form of a value for cache keys.
Json cfCanonicalForm(const CfValue& value);
// That form written out, as cfCanonicalForm(value).dump() writes it; plain numbers and texts skip the JSON.
std::string cfCanonicalText(const CfValue& value);
// The value as a formula alias binds it: a formula result gives the value it carries.
flows::FormulaValue cfAliasValue(const CfValue& value);
// A value's ordinary text; a moment in UTC ISO-8601 with milliseconds.
std::string cfOrdinaryText(const flows::FormulaValue& value);

bool cfIsValuePath(const flows::FormulaPath& path);
bool cfIsRowPath(const flows::FormulaPath& path);
std::optional<std::string> cfRowColName(const flows::FormulaPath& path);

}  // namespace veltra::document_manager
