#include "veltra/persistence/data_sources/filters/filter_visitors.h"

#include <algorithm>

namespace veltra::persistence::data_sources {

namespace {

using platform::async::Future;
using platform::async::StreamController;
using platform::async::StreamSubscription;
using platform::tsid::Tsid;
using Result = DynamicFilterResolverResult;

Future<FilterExpressionPtr> cloneGroup(std::shared_ptr<const GroupFilterExpression> group, TsidMap idMap,
                                       Tsid target) {
  std::vector<FilterExpressionPtr> children;
  children.reserve(group->expressions().size());
  for (const auto& child : group->expressions()) {
    CloneFilterValuesFilterExpressionVisitor visitor(idMap, target);
    FilterExpressionPtr clone = co_await child->accept(visitor);
    children.push_back(std::move(clone));
  }
  FilterExpressionPtr out;
  if (group->type() == FilterExpressionType::and_) {
    out = AndFilterExpression::create(std::move(children), group->isSystem());
  } else {
    out = OrFilterExpression::create(std::move(children), group->isSystem());
  }
  co_return out;
}

Future<FilterExpressionPtr> cloneConditional(ConditionalFilterExpressionPtr condition, TsidMap idMap, Tsid target) {
  FilterValuePtr value = co_await condition->value()->cloneIntoDataView(target, std::move(idMap));
  FilterExpressionPtr out = ConditionalFilterExpression::create(condition->columnId(), condition->operator_(),
                                                                std::move(value), condition->isSystem());
  co_return out;
}

std::shared_ptr<const GroupFilterExpression> groupPtr(const GroupFilterExpression& e) {
  return std::static_pointer_cast<const GroupFilterExpression>(e.shared_from_this());
}

template <class R, class V>
std::vector<R> joinChildren(const GroupFilterExpression& e, V& visitor) {
  std::vector<R> out;
  for (const auto& child : e.expressions()) {
    auto part = child->accept(visitor);
    out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return out;
}

std::vector<Tsid> uniqueIds(std::vector<Tsid> ids) {
  std::vector<Tsid> out;
  for (Tsid id : ids) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

void collectResolved(const FilterValuePtr& value, std::vector<ResolvedFilterValuePtr>& out) {
  if (auto resolved = std::dynamic_pointer_cast<ResolvedFilterValue>(value)) {
    out.push_back(std::move(resolved));
  } else if (auto range = std::dynamic_pointer_cast<RangeFilterValue>(value)) {
    if (auto s = std::dynamic_pointer_cast<ResolvedFilterValue>(range->start())) out.push_back(std::move(s));
    if (auto e = std::dynamic_pointer_cast<ResolvedFilterValue>(range->end())) out.push_back(std::move(e));
  }
}

struct MergeState {
  std::vector<StreamSubscription> subscriptions;
  std::size_t open = 0;
};

FilterResultStream watchGroup(const GroupFilterExpression& e) {
  std::vector<FilterResultStream> streams;
  WatchFilterValuesFilterExpressionVisitor visitor;
  for (const auto& child : e.expressions()) streams.push_back(child->accept(visitor));
  return mergeResultStreams(std::move(streams));
}

}  // namespace

FilterResultStream mergeResultStreams(std::vector<FilterResultStream> streams) {
  auto listen = [streams = std::move(streams)](platform::async::StreamHandlers<Result> handlers) {
    StreamController<Result> out;
    auto state = std::make_shared<MergeState>();
    out.setOnCancel([state] {
      auto subscriptions = std::move(state->subscriptions);
      for (auto& s : subscriptions) s.cancel().ignore();
    });
    auto subscription = out.stream().listen(std::move(handlers));
    state->open = streams.size();
    if (streams.empty()) out.close().ignore();
    std::weak_ptr<MergeState> weak = state;
    for (const auto& stream : streams) {
      state->subscriptions.push_back(stream.listen(
          [out](Result r) {
            if (!out.isClosed()) out.add(std::move(r));
          },
          [out](std::exception_ptr e) {
            if (!out.isClosed()) out.addError(e);
          },
          [out, weak] {
            auto s = weak.lock();
            if (s && --s->open == 0 && !out.isClosed()) out.close().ignore();
          }));
    }
    return subscription;
  };
  return FilterResultStream(std::make_shared<platform::async::detail::LazySource<Result>>(std::move(listen), false));
}

Future<FilterExpressionPtr> CloneFilterValuesFilterExpressionVisitor::visitAndExpression(const AndFilterExpression& e) {
  return cloneGroup(groupPtr(e), idMap_, target_);
}

Future<FilterExpressionPtr> CloneFilterValuesFilterExpressionVisitor::visitOrExpression(const OrFilterExpression& e) {
  return cloneGroup(groupPtr(e), idMap_, target_);
}

Future<FilterExpressionPtr> CloneFilterValuesFilterExpressionVisitor::visitConditional(
    const ConditionalFilterExpression& e) {
  return cloneConditional(e.ptr(), idMap_, target_);
}

std::vector<Tsid> ExtractColumnIdsFilterExpressionVisitor::visitAndExpression(const AndFilterExpression& e) {
  return uniqueIds(joinChildren<Tsid>(e, *this));
}

std::vector<Tsid> ExtractColumnIdsFilterExpressionVisitor::visitOrExpression(const OrFilterExpression& e) {
  return uniqueIds(joinChildren<Tsid>(e, *this));
}

std::vector<Tsid> ExtractColumnIdsFilterExpressionVisitor::visitConditional(const ConditionalFilterExpression& e) {
  return {e.columnId()};
}

std::vector<ConditionalFilterExpressionPtr> FlattenFilterExpressionVisitor::visitAndExpression(
    const AndFilterExpression& e) {
  return joinChildren<ConditionalFilterExpressionPtr>(e, *this);
}

std::vector<ConditionalFilterExpressionPtr> FlattenFilterExpressionVisitor::visitOrExpression(
    const OrFilterExpression& e) {
  return joinChildren<ConditionalFilterExpressionPtr>(e, *this);
}

std::vector<ConditionalFilterExpressionPtr> FlattenFilterExpressionVisitor::visitConditional(
    const ConditionalFilterExpression& e) {
  return {e.ptr()};
}

std::vector<ResolvedFilterValuePtr> ResolvedFilterValuesFilterExpressionVisitor::visitAndExpression(
    const AndFilterExpression& e) {
  return joinChildren<ResolvedFilterValuePtr>(e, *this);
}

std::vector<ResolvedFilterValuePtr> ResolvedFilterValuesFilterExpressionVisitor::visitOrExpression(
    const OrFilterExpression& e) {
  return joinChildren<ResolvedFilterValuePtr>(e, *this);
}

std::vector<ResolvedFilterValuePtr> ResolvedFilterValuesFilterExpressionVisitor::visitConditional(
    const ConditionalFilterExpression& e) {
  std::vector<ResolvedFilterValuePtr> out;
  collectResolved(e.value(), out);
  return out;
}

FilterResultStream WatchFilterValuesFilterExpressionVisitor::visitAndExpression(const AndFilterExpression& e) {
  return watchGroup(e);
}

FilterResultStream WatchFilterValuesFilterExpressionVisitor::visitOrExpression(const OrFilterExpression& e) {
  return watchGroup(e);
}

FilterResultStream WatchFilterValuesFilterExpressionVisitor::visitConditional(const ConditionalFilterExpression& e) {
  return e.value()->watchValueChanges();
}

}  // namespace veltra::persistence::data_sources
