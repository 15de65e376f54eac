#include "veltra/dynamic_database_manager/designer/option_set_rules.h"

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

}  // namespace veltra::dynamic_database_manager
