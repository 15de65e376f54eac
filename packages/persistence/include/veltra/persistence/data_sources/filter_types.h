#pragma once
// The filter model's types as the contracts name them; defined with the filter model (data_sources/filters).

#include <memory>

namespace veltra::persistence::data_sources {

class FilterExpression;
class ConditionalFilterExpression;
class DisplayableConditionalFilter;
class BaseFilterExpressionBuilder;

using FilterExpressionPtr = std::shared_ptr<const FilterExpression>;
using ConditionalFilterExpressionPtr = std::shared_ptr<const ConditionalFilterExpression>;
using DisplayableConditionalFilterPtr = std::shared_ptr<const DisplayableConditionalFilter>;

}  // namespace veltra::persistence::data_sources
