#include "veltra/persistence/data_sources/filters/filter_references.h"

#include <algorithm>
#include <set>

namespace veltra::persistence::data_sources {

namespace {

using platform::async::Future;
using platform::async::Zone;
using platform::tsid::Tsid;

std::vector<ResolvedFilterValuePtr> resolvedValuesIn(const FilterExpressionPtr& filter) {
  if (!filter) return {};
  ResolvedFilterValuesFilterExpressionVisitor visitor;
  return filter->accept(visitor);
}

using WithCoordinate = std::pair<ResolvedFilterValuePtr, std::optional<Tsid>>;

Future<std::vector<WithCoordinate>> withCoordinates(std::vector<ResolvedFilterValuePtr> values) {
  std::vector<WithCoordinate> out;
  for (auto& v : values) {
    std::optional<Tsid> coordinate = co_await v->resolveCoordinateId();
    out.emplace_back(v, coordinate);
  }
  co_return out;
}

Future<ResolvedFilterValuesDiffResult> diffOf(FilterExpressionPtr oldFilter, FilterExpressionPtr newFilter) {
  auto oldValues = co_await withCoordinates(resolvedValuesIn(oldFilter));
  auto newValues = co_await withCoordinates(resolvedValuesIn(newFilter));
  std::set<Tsid> oldIds, newIds;
  for (const auto& [v, c] : oldValues) {
    if (c) oldIds.insert(*c);
  }
  for (const auto& [v, c] : newValues) {
    if (c) newIds.insert(*c);
  }
  ResolvedFilterValuesDiffResult result;
  for (const auto& [v, c] : oldValues) {
    if (!c || !newIds.count(*c)) result.removed.push_back(v);
  }
  for (const auto& [v, c] : newValues) {
    if (!c || !oldIds.count(*c)) result.added.push_back(v);
  }
  co_return result;
}

Future<void> lifecycle(FilterExpressionPtr newFilter, FilterExpressionPtr oldFilter, bool transient,
                       std::function<Future<std::optional<Tsid>>()> viewCoordinateId) {
  ResolvedFilterValuesDiffResult diff = co_await ResolvedFilterValuesDiff::diff(oldFilter, newFilter);
  if (transient) co_return;
  std::optional<Tsid> view = co_await viewCoordinateId();
  // What each touched value held before, to put back if a later step fails.
  std::vector<std::pair<ResolvedFilterValuePtr, std::optional<Tsid>>> touched;
  std::exception_ptr failure;
  try {
    for (auto& v : diff.removed) {
      touched.emplace_back(v, v->artifactReferenceId());
      co_await v->deleteReference();
    }
    for (auto& v : diff.added) {
      touched.emplace_back(v, v->artifactReferenceId());
      if (!view) throw std::runtime_error("No coordinate id found for the created dataView.");
      Tsid source = *view;
      co_await v->createReference(source);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    for (auto& [v, reference] : touched) v->setArtifactReferenceId(reference);
    std::rethrow_exception(failure);
  }
}

}  // namespace

Future<ResolvedFilterValuesDiffResult> ResolvedFilterValuesDiff::diff(FilterExpressionPtr oldFilter,
                                                                      FilterExpressionPtr newFilter) {
  return diffOf(std::move(oldFilter), std::move(newFilter));
}

Future<void> runFilterReferenceLifecycle(FilterExpressionPtr newFilter, FilterExpressionPtr oldFilter, bool transient,
                                         std::function<Future<std::optional<Tsid>>()> viewCoordinateId) {
  return lifecycle(std::move(newFilter), std::move(oldFilter), transient, std::move(viewCoordinateId));
}

std::shared_ptr<FilterValueWatcher> FilterValueWatcher::create(std::function<void()> onChange) {
  return std::make_shared<FilterValueWatcher>(std::move(onChange));
}

std::size_t FilterValueWatcher::startingCalls(const FilterExpressionPtr& filter) {
  if (!filter) return 0;
  FlattenFilterExpressionVisitor flatten;
  std::size_t calls = 0;
  for (const auto& condition : filter->accept(flatten))
    calls += std::dynamic_pointer_cast<const RangeFilterValue>(condition->value()) ? 2 : 1;
  return calls;
}

Future<void> FilterValueWatcher::watch(FilterExpressionPtr filter) {
  auto previous = std::exchange(subscription_, {});
  // Not waited for: the old subscription delivers nothing once cancelled, and the new one is in place before this
  // returns, so two watches in a row never leave two subscriptions listening.
  previous.cancel().ignore();
  if (filter) {
    auto fresh = std::make_shared<const Zone>(Zone::root(), Zone::Values{}, nullptr);
    Zone::Enter enter(fresh);
    WatchFilterValuesFilterExpressionVisitor visitor;
    auto stream = filter->accept(visitor);
    std::weak_ptr<FilterValueWatcher> weak = weak_from_this();
    subscription_ = stream.listen(
        [weak](DynamicFilterResolverResult) {
          if (auto self = weak.lock()) self->onChange_();
        },
        [weak](std::exception_ptr) {
          if (auto self = weak.lock()) self->onChange_();
        });
  }
  return Future<void>::value();
}

Future<void> FilterValueWatcher::close() {
  auto previous = std::exchange(subscription_, {});
  return previous.cancel();
}

}  // namespace veltra::persistence::data_sources
