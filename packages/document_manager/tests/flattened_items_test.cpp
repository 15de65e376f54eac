// The form's tables flattened for the data-views area: in-line tables by display index, tab groups placed by their
// first-level tables' lowest index, and tab contents flattened on their own.

#include "veltra/document_manager/form_document/working_area/flattened_items.h"

#include <gtest/gtest.h>

namespace veltra::document_manager {
namespace {

FormPathNode flatNode(std::int64_t table, std::int64_t index, std::optional<std::int64_t> relation = std::nullopt,
                      std::vector<FormPathNode> children = {}) {
  auto t = std::make_shared<persistence::data_sources::PlainDataSourceTable>(
      Tsid(table), "t" + std::to_string(table), std::vector<persistence::data_sources::DataSourceColumnPtr>{});
  std::optional<DataSourceRelation> r;
  if (relation) {
    r.emplace();
    r->id = Tsid(*relation);
  }
  return std::make_shared<persistence::TreeNode<FormPathWithUI>>(FormPathWithUI{FormPath(0, r, t), index},
                                                                  std::move(children));
}

// "3" for a table item, "[q1:3,q2:4]" for a tab group.
std::vector<std::string> described(const std::vector<FlattenedItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    if (const auto* table = std::get_if<DataViewFlatItem>(&item)) {
      out.push_back(std::to_string(table->node->data.path.tableId().toLong()));
      continue;
    }
    std::string text = "[";
    for (const auto& [relation, nodes] : std::get<RamificationFlatItem>(item).ramifications) {
      for (const auto& n : nodes) {
        if (text.size() > 1) text += ",";
        text += "q" + std::to_string(relation.id.toLong()) + ":" + std::to_string(n->data.path.tableId().toLong());
      }
    }
    out.push_back(text + "]");
  }
  return out;
}

TEST(FlattenedItems, OrderedByDisplayIndexWithTabGroups) {
  struct Case {
    const char* what;
    std::vector<FormPathNode> nodes;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one root", {flatNode(1, 0)}, {"1"}},
      {"in-line children by index", {flatNode(1, 0, {}, {flatNode(2, 2), flatNode(3, 1)})}, {"1", "3", "2"}},
      {"a tab group placed by its lowest index, tabs in first-seen order",
       {flatNode(1, 0, {}, {flatNode(2, 3, 1), flatNode(3, 1, 2)})},
       {"1", "[q1:2,q2:3]"}},
      {"a grandchild with the root's index follows the root", {flatNode(1, 0, {}, {flatNode(2, 0)})}, {"1", "2"}},
      {"a table inside a tab is not listed at the top",
       {flatNode(1, 0, {}, {flatNode(2, 1, 1, {flatNode(4, 2)}), flatNode(3, 5, 2)})},
       {"1", "[q1:2,q2:3]"}},
      {"a child with a lower index than its parent comes first", {flatNode(1, 4, {}, {flatNode(2, 1)})}, {"2", "1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(described(flattenNodes(c.nodes, true)), c.items) << c.what;

  auto tab = flattenTabContents({flatNode(5, 3), flatNode(2, 1, {}, {flatNode(4, 2)})});
  EXPECT_EQ(described(tab), (std::vector<std::string>{"2", "4", "5"}));
  auto group = flattenNodes({flatNode(1, 0, {}, {flatNode(2, 7, 1)})}, false);
  EXPECT_FALSE(std::get<RamificationFlatItem>(group[1]).isTopLevel);
  EXPECT_EQ(minIndexOfRamification({{DataSourceRelation{}, {}}}), 0);
}

}  // namespace
}  // namespace veltra::document_manager
