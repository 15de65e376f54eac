#pragma once
// A view's filter without the conditions on columns that left the view.

#include <veltra/persistence/data_sources/filters/filter_expression.h>

#include <set>

namespace veltra::dynamic_database_manager {

// A condition on a removed column gives nothing; a group keeps its remaining children, disappears into its only
// child, or gives nothing when none is left. Rebuilt groups are not system groups.
class DynamicRemoveColumnFilterExpressionVisitor final
    : public persistence::data_sources::FilterExpressionVisitor<persistence::data_sources::FilterExpressionPtr> {
 public:
  explicit DynamicRemoveColumnFilterExpressionVisitor(std::set<platform::tsid::Tsid> removed)
      : removed_(std::move(removed)) {}

  persistence::data_sources::FilterExpressionPtr visitAndExpression(
      const persistence::data_sources::AndFilterExpression& e) override;
  persistence::data_sources::FilterExpressionPtr visitOrExpression(
      const persistence::data_sources::OrFilterExpression& e) override;
  persistence::data_sources::FilterExpressionPtr visitConditional(
      const persistence::data_sources::ConditionalFilterExpression& e) override;

 private:
  std::vector<persistence::data_sources::FilterExpressionPtr> remaining(
      const persistence::data_sources::GroupFilterExpression& e);
  std::set<platform::tsid::Tsid> removed_;
};

}  // namespace veltra::dynamic_database_manager
