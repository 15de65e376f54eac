#include "veltra/persistence/models/tree/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::persistence {
namespace {

using IntTree = Tree<std::int64_t>;
using Node = TreeNodePtr<std::int64_t>;

Node leaf(std::int64_t v) { return TreeNode<std::int64_t>::init(v); }
Node node(std::int64_t v, std::vector<Node> children) {
  return std::make_shared<TreeNode<std::int64_t>>(v, std::move(children));
}

// 1 -> (2 -> 4), 3
IntTree sample() { return IntTree(node(1, {node(2, {leaf(4)}), leaf(3)})); }

struct Walked {
  std::vector<std::int64_t> data;
  std::vector<int> levels;
  std::vector<std::int64_t> parents;  // -1 for none
};

Walked walk(const IntTree& tree, TreeTraversalMode mode) {
  Walked out;
  for (const auto& item : tree.treeTraversal(mode)) {
    out.data.push_back(item.node->data);
    out.levels.push_back(item.level);
    out.parents.push_back(item.parent ? item.parent->data : -1);
  }
  return out;
}

TEST(TreeTraversalTest, ModesDeliverEveryNodeInTheirOrder) {
  struct Case {
    TreeTraversalMode mode;
    std::vector<std::int64_t> data;
    std::vector<int> levels;
    std::vector<std::int64_t> parents;
  };
  const std::vector<Case> cases = {
      {TreeTraversalMode::preOrder, {1, 2, 4, 3}, {0, 1, 2, 1}, {-1, 1, 2, 1}},
      {TreeTraversalMode::postOrder, {4, 2, 3, 1}, {2, 1, 1, 0}, {2, 1, 1, -1}},
      {TreeTraversalMode::levelOrder, {1, 2, 3, 4}, {0, 1, 1, 2}, {-1, 1, 1, 2}},
  };
  const IntTree tree = sample();
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.mode));
    const Walked w = walk(tree, c.mode);
    EXPECT_EQ(w.data, c.data);
    EXPECT_EQ(w.levels, c.levels);
    EXPECT_EQ(w.parents, c.parents);
  }
}

TEST(TreeTraversalTest, SingleNodeTreeAndLazyRewalk) {
  IntTree single(leaf(7));
  for (auto mode : {TreeTraversalMode::preOrder, TreeTraversalMode::postOrder, TreeTraversalMode::levelOrder}) {
    const Walked w = walk(single, mode);
    EXPECT_EQ(w.data, std::vector<std::int64_t>{7});
    EXPECT_EQ(w.parents, std::vector<std::int64_t>{-1});
  }
  EXPECT_FALSE(single.root()->hasChildren());
  EXPECT_EQ(single.getNode(7), single.root());
  EXPECT_EQ(single.getParentNode(7), nullptr);
  EXPECT_EQ(single.removeNode(7), nullptr);
  EXPECT_EQ(single.toString(), "|7\n");

  // A sequence walks the tree again in its current state; the walker is lazy, so a child added to the node just
  // delivered is seen in pre-order.
  IntTree tree = sample();
  auto traversal = tree.treeTraversal(TreeTraversalMode::preOrder);
  auto walker = traversal.walker();
  auto first = walker.next();
  ASSERT_TRUE(first);
  first->node->children.push_back(leaf(9));
  std::vector<std::int64_t> rest;
  while (auto item = walker.next()) rest.push_back(item->node->data);
  EXPECT_EQ(rest, (std::vector<std::int64_t>{2, 4, 3, 9}));
  tree.addNode(3, 5);
  std::vector<std::int64_t> again;
  for (const auto& item : traversal) again.push_back(item.node->data);
  EXPECT_EQ(again, (std::vector<std::int64_t>{1, 2, 4, 3, 5, 9}));
}

TEST(TreeSearchTest, FirstMatchInPreOrderWithDuplicates) {
  // root 0 -> A(10) -> C(v), B(v)
  const std::int64_t v = 42;
  Node c = leaf(v);
  Node a = node(10, {c});
  Node b = leaf(v);
  IntTree tree(node(0, {a, b}));
  EXPECT_EQ(tree.getNode(v), c);
  EXPECT_EQ(tree.getParentNode(v), a);
  EXPECT_EQ(tree.removeNode(v), c);
  EXPECT_TRUE(a->children.empty());
  EXPECT_EQ(tree.removeNode(v), b);
  EXPECT_EQ(tree.root()->children.size(), 1u);
  EXPECT_EQ(tree.removeNode(v), nullptr);

  // The root holding the value too: getNode finds the root, parent and removal act on the descendant.
  Node d = leaf(5);
  Node mid = node(6, {d});
  IntTree same(node(5, {mid}));
  EXPECT_EQ(same.getNode(5), same.root());
  EXPECT_EQ(same.getParentNode(5), mid);
  EXPECT_EQ(same.removeNode(5), d);
  EXPECT_EQ(same.root()->data, 5);
}

TEST(TreeSearchTest, AddingAndRemovingKeepOrderAndSubtrees) {
  IntTree tree = sample();
  EXPECT_EQ(tree.addNode(99, 5), nullptr);
  EXPECT_EQ(walk(tree, TreeTraversalMode::preOrder).data, (std::vector<std::int64_t>{1, 2, 4, 3}));

  auto five = tree.addNode(1, 5);
  auto six = tree.addNode(1, 6);
  ASSERT_TRUE(five && six);
  const auto& rootChildren = tree.root()->children;
  ASSERT_EQ(rootChildren.size(), 4u);
  EXPECT_EQ(rootChildren[2], five);
  EXPECT_EQ(rootChildren[3], six);

  // An attached node is the very object given: later changes to it show in the tree.
  Node given = leaf(20);
  EXPECT_EQ(tree.addTreeNode(4, given), given);
  given->children.push_back(leaf(21));
  EXPECT_NE(tree.getNode(21), nullptr);

  // Removing an inner node detaches its whole subtree with it.
  Node removed = tree.removeNode(2);
  ASSERT_NE(removed, nullptr);
  ASSERT_EQ(removed->children.size(), 1u);
  EXPECT_EQ(removed->children[0]->data, 4);
  for (std::int64_t gone : {2, 4, 20, 21}) EXPECT_EQ(tree.getNode(gone), nullptr) << gone;
  EXPECT_EQ(walk(tree, TreeTraversalMode::preOrder).data, (std::vector<std::int64_t>{1, 3, 5, 6}));
}

TEST(TreeTextTest, IndentsByLevelAndClosesEachChildBlock) {
  EXPECT_EQ(sample().toString(), "|1\n|-2\n|---4\n\n\n|-3\n\n");
  IntTree flat(node(1, {leaf(2), leaf(3)}));
  EXPECT_EQ(flat.toString(), "|1\n|-2\n\n|-3\n\n");
}

nlohmann::ordered_json writeInt(const std::int64_t& v) { return v; }
std::int64_t readInt(const nlohmann::ordered_json& j) {
  if (!j.is_number_integer()) throw std::invalid_argument("not an integer");
  return j.get<std::int64_t>();
}

TEST(TreeJsonTest, RoundTripKeepsChildOrder) {
  const IntTree tree = sample();
  const nlohmann::ordered_json json = tree.toJson(writeInt);
  EXPECT_EQ(json, nlohmann::ordered_json::parse(R"({"_root":{"data":1,"children":[
      {"data":2,"children":[{"data":4,"children":[]}]},{"data":3,"children":[]}]}})"));
  nlohmann::ordered_json extra = json;
  extra["other"] = true;
  extra["_root"]["note"] = "x";
  IntTree back = IntTree::fromJson(extra, readInt);
  EXPECT_EQ(walk(back, TreeTraversalMode::preOrder).data, (std::vector<std::int64_t>{1, 2, 4, 3}));
  EXPECT_FALSE(back.getNode(3)->hasChildren());
  EXPECT_TRUE(back == tree) << "trees compare by content";
  back.addNode(3, 8);
  EXPECT_FALSE(back == tree);
}

TEST(TreeJsonTest, FailuresNameTypeKeyAndInnermostObject) {
  struct Case {
    const char* json;
    const char* type;
    const char* key;
    const char* object;
  };
  const std::vector<Case> cases = {
      {R"({})", "Tree", "_root", R"({})"},
      {R"({"_root":[1]})", "Tree", "_root", R"({"_root":[1]})"},
      {R"({"_root":{"data":1}})", "TreeNode", "children", R"({"data":1})"},
      {R"({"_root":{"data":1,"children":{}}})", "TreeNode", "children", R"({"data":1,"children":{}})"},
      {R"({"_root":{"data":1,"children":[{"data":2,"children":[3]}]}})", "TreeNode", "children",
       R"({"data":2,"children":[3]})"},
      {R"({"_root":{"data":1,"children":[{"data":"2","children":[]}]}})", "TreeNode", "data",
       R"({"data":"2","children":[]})"},
      {R"({"_root":{"children":[]}})", "TreeNode", "data", R"({"children":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      (void)IntTree::fromJson(nlohmann::ordered_json::parse(c.json), readInt);
      ADD_FAILURE() << "read succeeded";
    } catch (const TreeJsonError& e) {
      EXPECT_EQ(e.typeName(), c.type);
      EXPECT_EQ(e.key(), c.key);
      EXPECT_EQ(e.object(), nlohmann::ordered_json::parse(c.object));
    }
  }
}

TEST(TreeViolationTest, MessageFollowsTheLanguage) {
  const auto parent = TreeHierarchyNodeViolations::duplicatedNodeDataWithSameParentNode();
  const TreeHierarchyNodeViolations branch(TreeHierarchyNodeViolationsTypes::duplicatedNodeDataInSameBranch);
  EXPECT_EQ(parent.type(), TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode);
  EXPECT_EQ(parent.l10nErrorMessage(std::nullopt),
            "Reordering was not possible, as a folder cannot be associated as a sub-folder more than once to the same "
            "folder.");
  EXPECT_EQ(branch.l10nErrorMessage("en_GB"), "Unable to reorder, because a folder cannot be below itself in the hierarchy.");
  EXPECT_EQ(parent.l10nErrorMessage("pt_BR"),
            "A reordenação não foi possível, pois uma pasta não pode ser associada como sub-pasta mais do que uma vez "
            "à mesma pasta.");
  EXPECT_EQ(branch.l10nErrorMessage("pt"),
            "Não foi possível reordenar, porque uma pasta não pode ficar abaixo de si própria na hierarquia.");
  try {
    (void)parent.l10nErrorMessage("de");
    ADD_FAILURE() << "German accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("DossierLocalizations.delegate failed to load unsupported locale", 0), 0u);
  }
  EXPECT_EQ(toString(branch.type()), "Duplicated node data in the same branch");
  EXPECT_STREQ(parent.what(), "Duplicated node data within the children of the same node");
}

}  // namespace
}  // namespace veltra::persistence
