#pragma once
// Timeline orders are handed out 1024 apart so that a move writes only the moved rows, placed in the gap between
// their new neighbours; only when a run no longer fits is the whole scope renumbered.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace veltra::match_analysis::annotate {

struct TimelineOrderSpacing {
  static constexpr std::int64_t kStep = 1024;

  static std::int64_t aboveTop(const std::vector<std::int64_t>& orders) {
    return orders.empty() ? 0 : *std::min_element(orders.begin(), orders.end()) - kStep;
  }
  static std::int64_t belowBottom(const std::vector<std::int64_t>& orders) {
    return orders.empty() ? 0 : *std::max_element(orders.begin(), orders.end()) + kStep;
  }

  // The orders of a run of `count` rows between two optional bounds; none when the bounds leave no room.
  static std::optional<std::vector<std::int64_t>> placeRun(std::optional<std::int64_t> lower,
                                                           std::optional<std::int64_t> upper, std::size_t count);

  // `items` is the whole scope in its wanted order, top first. Gives the items whose order changes, with their
  // new order, in list order.
  template <class T>
  static std::vector<std::pair<T, std::int64_t>> ordersToWrite(const std::vector<T>& items,
                                                               const std::function<bool(const T&)>& isMoved,
                                                               const std::function<std::int64_t(const T&)>& orderOf);
};

struct TimelineDropIndex {
  // `index` kept within the list; none when the row would stay where it is.
  static std::optional<std::int64_t> of(std::int64_t index, std::int64_t count, std::int64_t current) {
    auto clamped = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(count - 1, 0));
    if (clamped == current) return std::nullopt;
    return clamped;
  }
};

template <class T>
std::vector<std::pair<T, std::int64_t>> TimelineOrderSpacing::ordersToWrite(
    const std::vector<T>& items, const std::function<bool(const T&)>& isMoved,
    const std::function<std::int64_t(const T&)>& orderOf) {
  const std::size_t n = items.size();
  std::vector<std::optional<std::int64_t>> work(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!isMoved(items[i])) work[i] = orderOf(items[i]);
  }
  bool renumber = false;
  for (std::size_t j = 0; j < n && !renumber;) {
    if (work[j]) {
      ++j;
      continue;
    }
    std::size_t k = j;
    while (k < n && !work[k]) ++k;
    std::optional<std::int64_t> lower = j > 0 ? work[j - 1] : std::nullopt;
    std::optional<std::int64_t> upper = k < n ? work[k] : std::nullopt;
    std::vector<std::int64_t> sequence;
    if (lower) sequence.push_back(*lower);
    for (std::size_t i = j; i < k; ++i) sequence.push_back(orderOf(items[i]));
    if (upper) sequence.push_back(*upper);
    bool increasing = std::adjacent_find(sequence.begin(), sequence.end(),
                                         [](std::int64_t a, std::int64_t b) { return a >= b; }) == sequence.end();
    if (increasing) {
      for (std::size_t i = j; i < k; ++i) work[i] = orderOf(items[i]);
    } else if (auto placed = placeRun(lower, upper, k - j)) {
      for (std::size_t i = j; i < k; ++i) work[i] = (*placed)[i - j];
    } else {
      renumber = true;
    }
    j = k;
  }
  std::vector<std::pair<T, std::int64_t>> changes;
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t order = renumber ? static_cast<std::int64_t>(i) * kStep : *work[i];
    if (order != orderOf(items[i])) changes.emplace_back(items[i], order);
  }
  return changes;
}

}  // namespace veltra::match_analysis::annotate
