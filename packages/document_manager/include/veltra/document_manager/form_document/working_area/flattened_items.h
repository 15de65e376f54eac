#pragma once
// The form's tables as the data-views area lists them: one item per table shown in line, one per tab group of the
// tables hung off a parent through the relations of a ramification, ordered by display index alone.

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "veltra/document_manager/form_document/models/form_path.h"
#include "veltra/persistence/models/tree/tree.h"

namespace veltra::document_manager {

// A form path with its display order.
struct FormPathWithUI {
  FormPath path;
  std::int64_t index = 0;
  friend bool operator==(const FormPathWithUI&, const FormPathWithUI&) = default;
};

using FormPathNode = persistence::TreeNodePtr<FormPathWithUI>;
// Relation -> the child nodes reached through it, relations in first-seen order: one entry per tab.
using RamificationMap = std::vector<std::pair<DataSourceRelation, std::vector<FormPathNode>>>;

struct DataViewFlatItem {
  FormPathNode node;
};
struct RamificationFlatItem {
  RamificationMap ramifications;
  bool isTopLevel = true;
};
using FlattenedItem = std::variant<DataViewFlatItem, RamificationFlatItem>;

std::vector<FlattenedItem> flattenNodes(const std::vector<FormPathNode>& nodes, bool isTopLevel);
// The smallest index among the nodes the map lists directly; 0 when it lists none.
std::int64_t minIndexOfRamification(const RamificationMap& map);
// One tab's nodes by index, flattened as a tab's contents.
std::vector<FlattenedItem> flattenTabContents(std::vector<FormPathNode> nodes);

}  // namespace veltra::document_manager
