// The tag values: the stored colour's packing, which fields take part in equality, copies, and the repair of a
// hierarchy whose siblings came to carry the same tag.

#include <algorithm>
#include <gtest/gtest.h>

#include "veltra/tags/models.h"

namespace veltra::tags {
namespace {

using persistence::TreeNode;
using persistence::TreeNodePtr;

TEST(TagModel, InitTrimsAndNormalisesTheNameAndStartsActiveWithAnOpaqueColour) {
  Tag tag = Tag::init("  Árvore  ", Tsid(9));
  EXPECT_EQ(tag.displayName, "Árvore");
  EXPECT_EQ(tag.normalizedName, "arvore");
  EXPECT_EQ(tag.color.alpha(), 255);
  EXPECT_TRUE(tag.associatedArtifactsCoordinatesIds.empty());
  EXPECT_TRUE(tag.isActive);
  EXPECT_EQ(tag.ownerId, Tsid(9));
  EXPECT_NE(Tag::init("x", Tsid(9)).id, tag.id);
}

TEST(TagModel, TheStoredColourUnpacksToItsChannelsAndPacksBackUnchanged) {
  persistence::Tag row;
  row.id = Tsid(1);
  row.displayName = "A";
  row.normalizedName = "a";
  row.colorRGB = 0xFF336699;
  row.status = "DELETED";
  row.ownerId = Tsid(2);
  Tag tag = Tag::fromRow(row);
  EXPECT_EQ(tag.color.alpha(), 255);
  EXPECT_EQ(tag.color.red(), 51);
  EXPECT_EQ(tag.color.green(), 102);
  EXPECT_EQ(tag.color.blue(), 153);
  EXPECT_FALSE(tag.isActive);
  auto back = tag.toRow();
  EXPECT_EQ(back.colorRGB, 0xFF336699);
  EXPECT_EQ(back.status, std::nullopt);
  EXPECT_TRUE(tag.copyWith().isActive);
}

TEST(TagModel, EqualityLeavesOutWhatTheValueDoesNotOwn) {
  Tag a = Tag::init("Name", Tsid(1));
  Tag b = a;
  b.normalizedName = "other";
  b.isActive = false;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  b.displayName = "Other";
  EXPECT_NE(a, b);

  TagDto d1 = TagDto::fromTag(Tsid(5), a);
  TagDto d2 = d1;
  d2.creationDate += std::chrono::seconds(3);
  EXPECT_EQ(d1, d2);
  d2.artifactCoordinateId = Tsid(6);
  EXPECT_NE(d1, d2);
}

TEST(TagModel, CopiesKeepOrDropTheAssociationList) {
  Tag tag = Tag::init("Name", Tsid(1)).copyWith(std::nullopt, std::vector<Tsid>{Tsid(7)});
  EXPECT_EQ(tag.copyWith().associatedArtifactsCoordinatesIds, std::vector<Tsid>{Tsid(7)});
  EXPECT_EQ(tag.copyWith(Tsid(3)).id, Tsid(3));
  TagDto dto = TagDto::fromTag(Tsid(5), tag);
  EXPECT_EQ(dto.associatedArtifactsCoordinatesIds, std::vector<Tsid>{Tsid(7)});
  EXPECT_TRUE(dto.copyWith().associatedArtifactsCoordinatesIds.empty());
}

TreeNodePtr<std::int64_t> node(std::int64_t v, std::vector<TreeNodePtr<std::int64_t>> children = {}) {
  return std::make_shared<TreeNode<std::int64_t>>(v, std::move(children));
}

std::vector<std::int64_t> childrenOf(const persistence::TagsHierarchy& row, std::int64_t id) {
  std::vector<std::int64_t> out;
  for (const auto& c : row.tree.getNode(id)->children) out.push_back(c->data);
  return out;
}

std::vector<std::int64_t> keys(const persistence::TagsHierarchy& row) {
  std::vector<std::int64_t> out;
  for (const auto& [k, v] : row.tagTreeIdsMapping) out.push_back(k);
  return out;
}

// Root 1 (R) -> 2 (P) -> 3 (A: 7 (C)), 4 (B), 5 (A: 6 (C)).
persistence::TagsHierarchy duplicatedSiblings() {
  const Tsid R(100), P(101), A(102), B(103), C(104);
  persistence::TagsHierarchy row;
  row.id = Tsid(1);
  row.tree = HierarchyTree(node(1, {node(2, {node(3, {node(7)}), node(4), node(5, {node(6)})})}));
  row.tagTreeIdsMapping = {{1, R}, {2, P}, {3, A}, {4, B}, {5, A}, {6, C}, {7, C}};
  return row;
}

TEST(TagHierarchyRepair, DuplicatedSiblingsMergeIntoTheFirstAndTheirChildrenAreMergedInTurn) {
  auto row = duplicatedSiblings();
  auto merged = fixDuplicatedChildrenForNode(row, 2);
  EXPECT_EQ(merged, (std::map<std::int64_t, std::int64_t>{{5, 3}, {6, 7}}));
  EXPECT_EQ(childrenOf(row, 2), (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(childrenOf(row, 3), (std::vector<std::int64_t>{7}));
  EXPECT_EQ(keys(row), (std::vector<std::int64_t>{1, 2, 3, 4, 7}));
}

TEST(TagHierarchyRepair, DistinctChildrenStopTheRepairEvenWithDuplicatesBelow) {
  auto row = duplicatedSiblings();
  // Node 1 has one child: nothing to merge there, and the level below is not visited.
  auto merged = fixDuplicatedChildrenForNode(row, 1);
  EXPECT_TRUE(merged.empty());
  EXPECT_EQ(childrenOf(row, 2), (std::vector<std::int64_t>{3, 4, 5}));
  EXPECT_TRUE(fixDuplicatedChildrenForNode(row, 99).empty());
}

TEST(TagHierarchyRepair, AChildWithoutATagFails) {
  auto row = duplicatedSiblings();
  row.tagTreeIdsMapping.erase(row.tagTreeIdsMapping.begin() + 3);  // node 4
  EXPECT_THROW(fixDuplicatedChildrenForNode(row, 2), std::logic_error);
}

TEST(TagHierarchyRepair, DuplicateValuesAreGroupedInTheOrderOfTheirFirstKey) {
  const Tsid A(1), B(2), C(3);
  EXPECT_EQ(findDuplicateValues({{1, B}, {2, A}, {3, B}, {4, C}, {5, A}, {6, B}}),
            (std::vector<std::vector<std::int64_t>>{{1, 3, 6}, {2, 5}}));
  EXPECT_TRUE(findDuplicateValues({{1, A}, {2, B}}).empty());
}

TEST(TagHierarchyModel, BuildHierarchyMapsEveryNodeAndRefusesAMissingValueUnlessOptional) {
  auto row = duplicatedSiblings();
  TagHierarchy hierarchy = TagHierarchy::fromDatabase(row, Tsid(50), "H");
  std::map<std::int64_t, std::string> names{{1, "r"}, {2, "p"}, {3, "a"}, {4, "b"}, {5, "a2"}, {6, "c2"}, {7, "c"}};
  auto built = hierarchy.buildHierarchy(names);
  EXPECT_EQ(built.root()->data, "r");
  EXPECT_EQ(built.getNode("p")->children.size(), 3u);
  EXPECT_EQ(built.getNode("a2")->children.front()->data, "c2");

  names.erase(6);
  EXPECT_THROW(hierarchy.buildHierarchy(names), std::bad_cast);
  std::map<std::int64_t, std::optional<int>> partial{{1, 10}};
  auto optional = hierarchy.buildHierarchy(partial);
  EXPECT_EQ(optional.root()->data, 10);
  EXPECT_EQ(optional.root()->children.front()->data, std::nullopt);

  persistence::TagsHierarchy onlyRoot;
  onlyRoot.tree = HierarchyTree(node(1));
  auto single = TagHierarchy::fromDatabase(onlyRoot, Tsid(1), "x").buildHierarchy(std::map<std::int64_t, int>{{1, 4}});
  EXPECT_EQ(single.root()->data, 4);
  EXPECT_TRUE(single.root()->children.empty());
}

TEST(TagHierarchyModel, EqualityIsStructuralAndACopyDoesNotShareNodes) {
  auto row = duplicatedSiblings();
  TagHierarchy a = TagHierarchy::fromDatabase(row, Tsid(50), "H");
  TagHierarchy b = TagHierarchy::fromDatabase(duplicatedSiblings(), Tsid(50), "H");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  row.tree.addNode(4, 8);  // the row's tree is not the hierarchy's
  EXPECT_EQ(a, b);
  b.hierarchy.addNode(4, 8);
  EXPECT_FALSE(a == b);
  EXPECT_NE(a.hash(), b.hash());
  // The mapping's order takes no part, its values and the tree's shape do.
  auto reversed = a.tagTreeIdsMapping();
  std::reverse(reversed.begin(), reversed.end());
  TagHierarchy sameEntries(a.id, a.artifactCoordinateId, a.hierarchy, a.name, reversed, a.ownerId);
  EXPECT_EQ(sameEntries, a);
  EXPECT_EQ(sameEntries.hash(), a.hash());
  auto retagged = a.tagTreeIdsMapping();
  retagged.front().second = Tsid(999);
  EXPECT_NE(TagHierarchy(a.id, a.artifactCoordinateId, a.hierarchy, a.name, retagged, a.ownerId).hash(), a.hash());
  HierarchyTree chain(node(1, {node(2, {node(3)})}));
  HierarchyTree siblings(node(1, {node(2), node(3)}));
  EXPECT_NE(TagHierarchy(a.id, a.artifactCoordinateId, chain, a.name, {}, a.ownerId).hash(),
            TagHierarchy(a.id, a.artifactCoordinateId, siblings, a.name, {}, a.ownerId).hash());
  EXPECT_NE(a.toString().find("TagHierarchy(id: 1, artifactCoordinateId: 50"), std::string::npos);
}

}  // namespace
}  // namespace veltra::tags
