#pragma once
// The enumerations of filter expressions and what each value type accepts.

#include <string>
#include <string_view>

#include "veltra/persistence/data_sources/filters/filter_raw_value.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"

namespace veltra::persistence::data_sources {

enum class FilterExpressionType { conditional, and_, or_ };
enum class FilterValueKind { literal, resolved, range };

// "conditional", "and", "or".
const char* filterExpressionTypeName(FilterExpressionType type);
// The first type whose name is exactly the text; FilterArgumentError "Invalid FilterExpression Value " otherwise.
FilterExpressionType filterExpressionTypeFromString(const std::string& text);

// "literal", "resolved", "range".
const char* filterValueKindName(FilterValueKind kind);
// "LITERAL", "RESOLVED", "RANGE".
std::string filterValueKindStored(FilterValueKind kind);

// The first operator whose name is exactly the text; FilterArgumentError "Invalid operator: " otherwise.
ConditionalFilterExpressionOperator operatorFromString(const std::string& text);
const std::vector<ConditionalFilterExpressionOperator>& allOperators();

// The first value type whose name is exactly the text; FilterArgumentError "Invalid ValueType: " otherwise.
ValueType valueTypeFromString(const std::string& text);

// Whether the raw value is of the type as it stands.
bool accepts(ValueType type, const FilterRawValue& value);
// For the text types, whether the value is a number (which cast makes text); else the same as accepts.
bool acceptCast(ValueType type, const FilterRawValue& value);
// For the text types a number becomes its shortest text (5, 5.0); everything else passes unchanged.
FilterRawValue cast(ValueType type, const FilterRawValue& value);
// text, boolean, number (never decimalNumber), dateTime, date, tsid or list; FilterUnsupportedError
// "Unsupported value type: " for anything else.
ValueType inferValueType(const FilterRawValue& value);

}  // namespace veltra::persistence::data_sources
