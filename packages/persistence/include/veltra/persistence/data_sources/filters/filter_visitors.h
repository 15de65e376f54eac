#pragma once
// The walks over a filter: its column ids, its conditions as a flat list, its resolved values, the merged stream of
// its values' changes, and a copy with its values cloned into another data view.

#include <memory>
#include <vector>

#include "veltra/persistence/data_sources/filters/filter_expression.h"

namespace veltra::persistence::data_sources {

class CloneFilterValuesFilterExpressionVisitor final
    : public FilterExpressionVisitor<platform::async::Future<FilterExpressionPtr>> {
 public:
  CloneFilterValuesFilterExpressionVisitor(TsidMap idMap, platform::tsid::Tsid targetCoordinateId)
      : idMap_(std::move(idMap)), target_(targetCoordinateId) {}
  platform::async::Future<FilterExpressionPtr> visitAndExpression(const AndFilterExpression& e) override;
  platform::async::Future<FilterExpressionPtr> visitOrExpression(const OrFilterExpression& e) override;
  platform::async::Future<FilterExpressionPtr> visitConditional(const ConditionalFilterExpression& e) override;

 private:
  TsidMap idMap_;
  platform::tsid::Tsid target_;
};

// Each id once, in order of first appearance.
class ExtractColumnIdsFilterExpressionVisitor final
    : public FilterExpressionVisitor<std::vector<platform::tsid::Tsid>> {
 public:
  std::vector<platform::tsid::Tsid> visitAndExpression(const AndFilterExpression& e) override;
  std::vector<platform::tsid::Tsid> visitOrExpression(const OrFilterExpression& e) override;
  std::vector<platform::tsid::Tsid> visitConditional(const ConditionalFilterExpression& e) override;
};

class FlattenFilterExpressionVisitor final
    : public FilterExpressionVisitor<std::vector<ConditionalFilterExpressionPtr>> {
 public:
  std::vector<ConditionalFilterExpressionPtr> visitAndExpression(const AndFilterExpression& e) override;
  std::vector<ConditionalFilterExpressionPtr> visitOrExpression(const OrFilterExpression& e) override;
  std::vector<ConditionalFilterExpressionPtr> visitConditional(const ConditionalFilterExpression& e) override;
};

using ResolvedFilterValuePtr = std::shared_ptr<ResolvedFilterValue>;

// In tree order; a range gives its resolved bounds, start first.
class ResolvedFilterValuesFilterExpressionVisitor final
    : public FilterExpressionVisitor<std::vector<ResolvedFilterValuePtr>> {
 public:
  std::vector<ResolvedFilterValuePtr> visitAndExpression(const AndFilterExpression& e) override;
  std::vector<ResolvedFilterValuePtr> visitOrExpression(const OrFilterExpression& e) override;
  std::vector<ResolvedFilterValuePtr> visitConditional(const ConditionalFilterExpression& e) override;
};

// Every event of every value as it comes; ends when all values' streams have ended.
class WatchFilterValuesFilterExpressionVisitor final : public FilterExpressionVisitor<FilterResultStream> {
 public:
  FilterResultStream visitAndExpression(const AndFilterExpression& e) override;
  FilterResultStream visitOrExpression(const OrFilterExpression& e) override;
  FilterResultStream visitConditional(const ConditionalFilterExpression& e) override;
};

// One stream of all events of the given streams, ending when the last of them ends.
FilterResultStream mergeResultStreams(std::vector<FilterResultStream> streams);

}  // namespace veltra::persistence::data_sources
