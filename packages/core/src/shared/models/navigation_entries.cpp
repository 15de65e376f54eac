#include "veltra/core/shared/models/navigation_entries.h"

#include <algorithm>

namespace veltra::core {

NavigationRailEntry::NavigationRailEntry() = default;
NavigationRailEntry::NavigationRailEntry(const NavigationRailEntry&) = default;
NavigationRailEntry::NavigationRailEntry(NavigationRailEntry&&) noexcept = default;
NavigationRailEntry& NavigationRailEntry::operator=(const NavigationRailEntry&) = default;
NavigationRailEntry& NavigationRailEntry::operator=(NavigationRailEntry&&) noexcept = default;
NavigationRailEntry::~NavigationRailEntry() = default;

bool operator==(const NavigationRailEntry&, const NavigationRailEntry&) = default;

bool showsInRail(const NavigationRailEntry& entry) {
  return entry.type == NavigationRailEntryType::menu || entry.type == NavigationRailEntryType::both;
}

bool showsInApplicationsGrid(const NavigationRailEntry& entry) {
  if (entry.id == kApplicationsEntryId) return false;
  return entry.type == NavigationRailEntryType::application || entry.type == NavigationRailEntryType::both;
}

std::vector<NavigationRailEntry> orderedEntries(std::vector<NavigationRailEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const NavigationRailEntry& a, const NavigationRailEntry& b) { return a.order < b.order; });
  return entries;
}

nlohmann::json NavigationEntryConfigurations::toJson() const {
  return nlohmann::json{{"submenuBehavior", std::string(enumMemberName(submenuBehavior))}};
}

NavigationEntryConfigurations NavigationEntryConfigurations::fromJson(const nlohmann::json& json) {
  static const std::string record = "NavigationEntryConfigurations";
  static const std::string key = "submenuBehavior";
  if (!json.is_object()) throw JsonReadError(record, key, "cannot be read from a value that is not a map");
  auto found = json.find(key);
  if (found == json.end()) throw JsonReadError(record, key, "is missing");
  if (!found->is_string()) throw JsonReadError(record, key, "is not a text");
  auto member = enumMemberByName<NavigationDisplayBehavior>(found->get<std::string>());
  if (!member) {
    throw JsonReadError(record, key, "has the unknown value \"" + found->get<std::string>() +
                                         "\" (expected collapsed or expanded)");
  }
  return NavigationEntryConfigurations{*member};
}

}  // namespace veltra::core
