#include "veltra/persistence/models/dynamic_database/dynamic_query_model.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace veltra::persistence {
namespace {

Tsid id(std::int64_t v) { return Tsid(v); }

// A join from table `from` to table `to`; the foreign key and columns are derived so that nodes differ.
JoinNode join(std::int64_t from, std::int64_t to, std::vector<JoinNode> next = {}) {
  return JoinNode{id(from * 100 + to), id(from * 1000 + to), id(from),       id(to),
                  id(from * 10),       id(to * 10),          std::move(next)};
}

// The tree's shape as text: "1[2[3],4]".
std::string shape(const TreeNodePtr<Tsid>& node) {
  std::string out = node->data.toDecimal();
  if (node->children.empty()) return out;
  out += "[";
  for (std::size_t i = 0; i < node->children.size(); ++i) out += (i ? "," : "") + shape(node->children[i]);
  return out + "]";
}

std::vector<Tsid> walk(const JoinDependencyTree& tree, TreeTraversalMode mode) {
  std::vector<Tsid> out;
  for (const auto& item : tree.treeTraversal(mode)) out.push_back(item.node->data);
  return out;
}

struct TreeCase {
  const char* name;
  JoinMetadata joins;
  std::string expected;
};

TEST(JoinMetadataTest, DependencyTreeFollowsTheJoinsFromTheSingleRoot) {
  const std::vector<TreeCase> cases = {
      {"no joins", {{}, {id(1)}}, "1"},
      {"chain", {{join(1, 2, {join(2, 3)})}, {id(1), id(2), id(3)}}, "1[2[3]]"},
      {"chain given flat", {{join(1, 2), join(2, 3)}, {id(1), id(2), id(3)}}, "1[2[3]]"},
      {"siblings in join order", {{join(1, 3), join(1, 2)}, {id(1), id(3), id(2)}}, "1[3,2]"},
      {"diamond", {{join(1, 2, {join(2, 4)}), join(1, 3, {join(3, 4)})}, {id(1), id(2), id(4), id(3)}}, "1[2[4],3]"},
      // Two relations between the same pair of tables, or two tables referring to a third: each table is written
      // once.
      {"repeated pair", {{join(1, 2), join(1, 2)}, {id(1), id(2)}}, "1[2]"},
      {"two roots, one participant", {{join(1, 3), join(2, 3)}, {id(7)}}, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape(c.joins.buildDependenciesTree().root()), c.expected);
  }
}

TEST(JoinMetadataTest, DependencyTreeRefusesPlansWithoutARootOrWithACycle) {
  JoinMetadata twoRoots{{join(1, 3), join(2, 3)}, {id(1), id(2), id(3)}};
  EXPECT_THROW(twoRoots.buildDependenciesTree(), JoinMetadataStateError);
  JoinMetadata noJoinsTwoTables{{}, {id(1), id(2)}};
  EXPECT_THROW(noJoinsTwoTables.buildDependenciesTree(), JoinMetadataStateError);
  JoinMetadata cycle{{join(1, 2), join(2, 3), join(3, 2)}, {id(1), id(2), id(3)}};
  EXPECT_THROW(cycle.buildDependenciesTree(), JoinMetadataStateError);
}

TEST(JoinMetadataTest, WritingOrdersVisitChildrenBeforeOrAfterTheirParent) {
  JoinMetadata joins{{join(1, 2, {join(2, 4)}), join(1, 3)}, {id(1), id(2), id(4), id(3)}};
  auto tree = joins.buildDependenciesTree();
  EXPECT_EQ(walk(tree, TreeTraversalMode::preOrder), (std::vector<Tsid>{id(1), id(2), id(4), id(3)}));
  EXPECT_EQ(walk(tree, TreeTraversalMode::postOrder), (std::vector<Tsid>{id(4), id(2), id(3), id(1)}));
}

TEST(JoinNodeTest, AllNodesAreListedDepthFirst) {
  JoinNode root = join(1, 2, {join(2, 3, {join(3, 4)}), join(2, 5)});
  std::vector<Tsid> targets;
  for (const auto& n : root.getAllNodes()) targets.push_back(n.targetTable);
  EXPECT_EQ(targets, (std::vector<Tsid>{id(2), id(3), id(4), id(5)}));
}

TEST(JoinNodeTest, OwnershipAndMembershipAreByTable) {
  JoinNode n = join(1, 2);
  EXPECT_TRUE(n.isOwner(id(1)));
  EXPECT_FALSE(n.isOwner(id(2)));
  EXPECT_TRUE(n.belongsTo(id(1), id(2)));
  EXPECT_TRUE(n.belongsTo(id(2), id(1)));
  EXPECT_FALSE(n.belongsTo(id(1), id(3)));
  EXPECT_EQ(n, join(1, 2));
  EXPECT_NE(n, join(1, 2, {join(2, 3)}));
}

TEST(JoinNodeTest, JsonCarriesIdentifiersAsNumbersInKeyOrder) {
  const std::int64_t big = INT64_MAX;
  JoinNode n{id(big), id(2), id(3), id(4), id(5), id(6), {join(4, 7)}};
  auto j = n.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"foreignKeyId", "relationId", "sourceTable", "targetTable",
                                            "sourceProperty", "targetProperty", "next"}));
  EXPECT_EQ(j.dump().substr(0, 36), "{\"foreignKeyId\":9223372036854775807,");
  ASSERT_EQ(j["next"].size(), 1u);
  EXPECT_EQ(j["next"][0]["targetTable"], 7);
  EXPECT_TRUE(j["next"][0]["next"].is_array());

  JoinMetadata m{{n}, {id(3), id(-4)}};
  auto mj = m.toJson();
  EXPECT_EQ(mj.begin().key(), "nodes");
  EXPECT_EQ(mj["participantTablesIds"].dump(), "[3,-4]");
}

TEST(QueryValuesTest, SortingAndProjectionsCompareByValue) {
  EXPECT_TRUE(SortBy::fromColumnsAsc({}).isEmpty());
  auto sort = SortBy::fromColumnsAsc({id(5), id(2)});
  ASSERT_EQ(sort.columns.size(), 2u);
  EXPECT_EQ(sort.columns[0], SortColumn::asc(id(5)));
  EXPECT_EQ(sort.columns[1].columnId, id(2));
  EXPECT_EQ(sort.columns[1].order, SortOrder::asc);

  ColumnsProjection all{};
  ColumnsProjection some{std::vector<Tsid>{id(1)}};
  EXPECT_NE(all, some);
  EXPECT_EQ(some, ColumnsProjection{std::vector<Tsid>{id(1)}});
  EXPECT_EQ(hashValue(some), hashValue(ColumnsProjection{std::vector<Tsid>{id(1)}}));
  RowByIndexProjection row{3, std::vector<Tsid>{id(1)}};
  EXPECT_EQ(row, (RowByIndexProjection{3, std::vector<Tsid>{id(1)}}));
  EXPECT_NE(row, (RowByIndexProjection{4, std::vector<Tsid>{id(1)}}));
  EXPECT_EQ(hashValue(ColumnValuesProjection{id(9)}), hashValue(ColumnValuesProjection{id(9)}));
  SelectProjection p = ColumnValuesProjection{id(9)};
  EXPECT_TRUE(std::holds_alternative<ColumnValuesProjection>(p));
}

}  // namespace
}  // namespace veltra::persistence
