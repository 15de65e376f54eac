#pragma once
// The one way the program makes conditions from a column, an operator and a value, and the checks of a condition
// against a column's type.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/models/dynamic_database/column_enums.h"

namespace veltra::persistence::data_sources {

class DataSourceColumn;

class BaseFilterExpressionBuilder {
 public:
  using Tsid = platform::tsid::Tsid;
  using Op = ConditionalFilterExpressionOperator;

  virtual ~BaseFilterExpressionBuilder() = default;

  FilterExpressionPtr and_(std::vector<FilterExpressionPtr> expressions, bool isSystem = false) const;
  FilterExpressionPtr or_(std::vector<FilterExpressionPtr> expressions) const;
  ConditionalFilterExpressionPtr equals(Tsid columnId, const FilterValuePtr& value, bool isSystem = false) const;
  ConditionalFilterExpressionPtr notEquals(Tsid columnId, const FilterValuePtr& value) const;
  ConditionalFilterExpressionPtr isIn(Tsid columnId, const FilterValuePtr& value) const;
  ConditionalFilterExpressionPtr isNotIn(Tsid columnId, const FilterValuePtr& value) const;
  ConditionalFilterExpressionPtr like(Tsid columnId, const FilterValuePtr& value) const;
  ConditionalFilterExpressionPtr greaterThan(Tsid columnId, const FilterValuePtr& value) const;
  ConditionalFilterExpressionPtr greaterOrEqualsThan(Tsid columnId, const FilterValuePtr& value) const;
  ConditionalFilterExpressionPtr lessThan(Tsid columnId, const FilterValuePtr& value) const;
  ConditionalFilterExpressionPtr lessOrEqualsThan(Tsid columnId, const FilterValuePtr& value) const;
  ConditionalFilterExpressionPtr between(Tsid columnId, const FilterValuePtr& start, const FilterValuePtr& end) const;

  // The condition for the operator: isIn and isNotIn get a list value, like a text value, between needs a range.
  platform::async::Future<ConditionalFilterExpressionPtr> conditionalExpression(Tsid columnId, Op op,
                                                                                FilterValuePtr value) const;
  // The values a user may pick for the column; none here.
  virtual platform::async::Future<std::vector<FilterRawValue>> getAvailableValues(Tsid columnId) const;
  // The filter that selects the row whose row id (as text) is `rowId`. A builder whose rows have no such identity
  // fails with std::logic_error.
  virtual FilterExpressionPtr byRowId(const std::string& rowId) const;

  // Option entries become their ids, lists are copied; resolved values pass as they are.
  static FilterValuePtr normalizeValue(const FilterValuePtr& value);
  static FilterValuePtr asStringFilterValue(const FilterValuePtr& value);
  static platform::async::Future<FilterValuePtr> asListFilterValue(FilterValuePtr value);

 private:
  static ConditionalFilterExpressionPtr createConditional(Tsid columnId, std::optional<bool> isSystem, Op op,
                                                          const FilterValuePtr& value);
};

// "LiteralFilterValue<int>", "RangeFilterValue", "ResolvedFilterValue<List>": the kind of a value in messages.
std::string filterValueTypeName(const FilterValue& value);

// Validation against a column's type.
bool supportsOperator(ColumnType columnType, ConditionalFilterExpressionOperator op);
bool isValueValid(ColumnType columnType, const FilterRawValue& value, ConditionalFilterExpressionOperator op);
bool isValidFor(const ConditionalFilterExpression& condition, ColumnType columnType);
// The same checks against a data-source column, by its column type.
bool supportsOperator(const DataSourceColumn& column, ConditionalFilterExpressionOperator op);
bool isValueValid(const DataSourceColumn& column, const FilterRawValue& value, ConditionalFilterExpressionOperator op);
bool isValidFor(const ConditionalFilterExpression& condition, const DataSourceColumn& column);
// False only for a between of two number literals whose start is greater than its end.
bool hasOrderedRange(const ConditionalFilterExpression& condition);

// A condition as the filter lists of data views hand it to the screens.
class DisplayableConditionalFilter {
 public:
  ConditionalFilterExpressionPtr filter;
  bool isEditable = true;

  std::string toString() const;
  // The same condition object and the same flag.
  friend bool operator==(const DisplayableConditionalFilter& a, const DisplayableConditionalFilter& b) {
    return a.filter == b.filter && a.isEditable == b.isEditable;
  }
};

}  // namespace veltra::persistence::data_sources

template <>
struct std::hash<veltra::persistence::data_sources::DisplayableConditionalFilter> {
  std::size_t operator()(const veltra::persistence::data_sources::DisplayableConditionalFilter& d) const noexcept {
    return std::hash<const void*>{}(d.filter.get()) * 31 + std::hash<bool>{}(d.isEditable);
  }
};
