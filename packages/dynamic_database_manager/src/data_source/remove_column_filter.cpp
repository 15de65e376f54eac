#include "veltra/dynamic_database_manager/data_source/remove_column_filter.h"

namespace veltra::dynamic_database_manager {

namespace ds = persistence::data_sources;

std::vector<ds::FilterExpressionPtr> DynamicRemoveColumnFilterExpressionVisitor::remaining(
    const ds::GroupFilterExpression& e) {
  std::vector<ds::FilterExpressionPtr> out;
  for (const auto& child : e.expressions())
    if (auto kept = child->accept(*this)) out.push_back(std::move(kept));
  return out;
}

ds::FilterExpressionPtr DynamicRemoveColumnFilterExpressionVisitor::visitAndExpression(const ds::AndFilterExpression& e) {
  auto kept = remaining(e);
  if (kept.empty()) return nullptr;
  if (kept.size() == 1) return kept.front();
  return ds::AndFilterExpression::create(std::move(kept), false);
}

ds::FilterExpressionPtr DynamicRemoveColumnFilterExpressionVisitor::visitOrExpression(const ds::OrFilterExpression& e) {
  auto kept = remaining(e);
  if (kept.empty()) return nullptr;
  if (kept.size() == 1) return kept.front();
  return ds::OrFilterExpression::create(std::move(kept), false);
}

ds::FilterExpressionPtr DynamicRemoveColumnFilterExpressionVisitor::visitConditional(
    const ds::ConditionalFilterExpression& e) {
  if (removed_.count(e.columnId())) return nullptr;
  return e.ptr();
}

}  // namespace veltra::dynamic_database_manager
