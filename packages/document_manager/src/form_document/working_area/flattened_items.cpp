#include "veltra/document_manager/form_document/working_area/flattened_items.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace veltra::document_manager {

namespace {

struct Collected {
  FormPathNode node;
  RamificationMap ramifications;
};

void collectNodes(const std::vector<FormPathNode>& nodes, std::vector<Collected>& out) {
  for (const auto& node : nodes) {
    out.push_back({node, {}});
    std::size_t at = out.size() - 1;
    std::vector<FormPathNode> inLine;
    RamificationMap groups;
    for (const auto& child : node->children) {
      const auto& relation = child->data.path.ramificationRelation;
      if (!relation) {
        inLine.push_back(child);
        continue;
      }
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == *relation; });
      if (group == groups.end()) {
        groups.emplace_back(*relation, std::vector<FormPathNode>{child});
      } else {
        group->second.push_back(child);
      }
    }
    collectNodes(inLine, out);
    out[at].ramifications = std::move(groups);
  }
}

}  // namespace

std::int64_t minIndexOfRamification(const RamificationMap& map) {
  std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
  for (const auto& [relation, nodes] : map) {
    for (const auto& node : nodes) smallest = std::min(smallest, node->data.index);
  }
  return smallest == std::numeric_limits<std::int64_t>::max() ? 0 : smallest;
}

std::vector<FlattenedItem> flattenNodes(const std::vector<FormPathNode>& nodes, bool isTopLevel) {
  std::vector<Collected> collected;
  collectNodes(nodes, collected);
  std::vector<std::pair<std::int64_t, FlattenedItem>> keyed;
  for (auto& c : collected) {
    keyed.emplace_back(c.node->data.index, DataViewFlatItem{c.node});
    if (!c.ramifications.empty()) {
      std::int64_t key = minIndexOfRamification(c.ramifications);
      keyed.emplace_back(key, RamificationFlatItem{std::move(c.ramifications), isTopLevel});
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FlattenedItem> out;
  out.reserve(keyed.size());
  for (auto& [key, item] : keyed) out.push_back(std::move(item));
  return out;
}

std::vector<FlattenedItem> flattenTabContents(std::vector<FormPathNode> nodes) {
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const FormPathNode& a, const FormPathNode& b) { return a->data.index < b->data.index; });
  return flattenNodes(nodes, false);
}

}  // namespace veltra::document_manager
