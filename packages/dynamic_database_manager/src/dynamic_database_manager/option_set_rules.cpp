#include "veltra/dynamic_database_manager/designer/option_set_rules.h"

#include <algorithm>
#include <map>
#include <set>

namespace veltra::dynamic_database_manager {

std::optional<OptionSource> optionSourceOf(const DynamicMultipleOption& set) {
  const bool manual = set.listingOptions.has_value();
  const bool external = set.targetColumnId.has_value();
  if (manual == external) return std::nullopt;
  return manual ? OptionSource::manual : OptionSource::external;
}

std::vector<ManualListingOption> manualOptionsOf(const std::vector<std::pair<Tsid, std::string>>& rows) {
  std::vector<ManualListingOption> options;
  for (const auto& [id, text] : rows)
    if (!text.empty()) options.push_back({id, static_cast<std::int64_t>(options.size()), text});
  return options;
}

bool optionSetSavable(const DynamicMultipleOption& edited, const DynamicMultipleOption& given) {
  const bool source = (edited.listingOptions && !edited.listingOptions->empty()) || edited.targetColumnId.has_value();
  return !edited.name.empty() && source && !(edited == given);
}

std::optional<std::vector<std::pair<Tsid, std::string>>> mergeStoredOptions(
    const std::vector<std::pair<Tsid, std::string>>& rows, const std::vector<ManualListingOption>& previous,
    const std::vector<ManualListingOption>& next) {
  std::set<Tsid> before, after;
  for (const auto& o : previous) before.insert(o.id);
  for (const auto& o : next) after.insert(o.id);
  bool changed = before != after;
  if (!changed) {
    auto byPosition = [](std::vector<ManualListingOption> list) {
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
      std::vector<Tsid> ids;
      for (const auto& o : list) ids.push_back(o.id);
      return ids;
    };
    changed = byPosition(previous) != byPosition(next);
  }
  if (!changed) return std::nullopt;
  std::vector<std::pair<Tsid, std::string>> merged;
  std::set<Tsid> shown;
  for (const auto& row : rows) {
    // Taken out on the other device: only rows of options the previous set held can be.
    if (before.count(row.first) && !after.count(row.first)) continue;
    merged.push_back(row);
    shown.insert(row.first);
  }
  for (const auto& o : next)
    if (!before.count(o.id) && !shown.count(o.id)) merged.emplace_back(o.id, o.option);
  std::map<Tsid, std::int64_t> positions;
  for (const auto& o : next) positions[o.id] = o.position;
  std::stable_sort(merged.begin(), merged.end(), [&](const auto& a, const auto& b) {
    auto pa = positions.find(a.first), pb = positions.find(b.first);
    if (pa == positions.end()) return false;
    if (pb == positions.end()) return true;
    return pa->second < pb->second;
  });
  return merged;
}

}  // namespace veltra::dynamic_database_manager
