#pragma once
// What a data view does with the resolved values of its filter: which ones a new filter adds and removes, the
// references it keeps to their artifacts, and the watcher that tells it when any value of its filter changes.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/persistence/data_sources/filters/filter_visitors.h"

namespace veltra::persistence::data_sources {

struct ResolvedFilterValuesDiffResult {
  std::vector<ResolvedFilterValuePtr> added;
  std::vector<ResolvedFilterValuePtr> removed;
};

class ResolvedFilterValuesDiff {
 public:
  // Values are matched by their artifact coordinate only; one whose coordinate cannot be found counts as removed
  // (old) and added (new). Either filter may be absent.
  static platform::async::Future<ResolvedFilterValuesDiffResult> diff(FilterExpressionPtr oldFilter,
                                                                      FilterExpressionPtr newFilter);
};

// The references of a filter change: those of dropped values are deleted, new ones created from the view's
// coordinate. A transient view keeps none. On failure the values get back the reference ids they had, so that the
// old filter can still be written; the caller runs this and stores the filter in one transaction, so the rows
// roll back with it.
platform::async::Future<void> runFilterReferenceLifecycle(
    FilterExpressionPtr newFilter, FilterExpressionPtr oldFilter, bool transient,
    std::function<platform::async::Future<std::optional<platform::tsid::Tsid>>()> viewCoordinateId);

class FilterValueWatcher : public std::enable_shared_from_this<FilterValueWatcher> {
 public:
  static std::shared_ptr<FilterValueWatcher> create(std::function<void()> onChange);
  // How many calls a fresh watch of the filter makes before any value changes: one for each literal and each
  // resolved value's first result, so two for a range.
  static std::size_t startingCalls(const FilterExpressionPtr& filter);

  // Stops watching the previous filter, then (for a filter) listens to all its values in a fresh zone under the
  // root, so nothing of the caller's zone (an open transaction, an error handler) applies to it.
  platform::async::Future<void> watch(FilterExpressionPtr filter);
  platform::async::Future<void> close();
  bool isWatching() const { return static_cast<bool>(subscription_); }

  explicit FilterValueWatcher(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

 private:
  std::function<void()> onChange_;
  platform::async::StreamSubscription subscription_;
};

}  // namespace veltra::persistence::data_sources
