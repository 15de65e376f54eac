// The tags access object on a real encrypted file: the catalogue with its normalised names, hierarchies with
// their tree check and default names, and the node mapping.

#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/persistence/database/daos/tags/tags_dao.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::persistence::testing {
namespace {

using HierarchyTree = TagsDao::HierarchyTree;
using Node = TreeNode<std::int64_t>;

Tag tag(std::int64_t id, std::string name, std::string status = "ACTIVE") {
  return Tag{Tsid(id), name, core::normalize(name), 0x123456, core::DateTime(std::chrono::microseconds(id)), status,
             Tsid(7)};
}

// root 1 with children; each child given as (data, grandchildren data).
HierarchyTree treeOf(std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> children) {
  std::vector<TreeNodePtr<std::int64_t>> nodes;
  for (auto& [data, below] : children) {
    std::vector<TreeNodePtr<std::int64_t>> leaves;
    for (auto b : below) leaves.push_back(Node::init(b));
    nodes.push_back(std::make_shared<Node>(data, std::move(leaves)));
  }
  return HierarchyTree(std::make_shared<Node>(1, std::move(nodes)));
}

class TagsDaoTest : public DaoTest {};

// The tree written through the accessor's general update of a partial row, the form the access object's own write
// must store and log alike.
class GeneralTreeWrite : public TagsDao {
 public:
  using TagsDao::TagsDao;
  Future<std::int64_t> writeTree(Tsid id, HierarchyTree tree, IntTsidMap mapping) const {
    return update(tagsHierarchies(), TagsHierarchiesCompanion{.tree = std::move(tree), .tagTreeIdsMapping = std::move(mapping)},
                  where("id = ?", id));
  }
};

TEST_F(TagsDaoTest, TagsAreReadActiveAndUpdatedWithTheirNormalisedName) {
  transaction<TagsDao>([](auto dao) -> Future<void> {
    co_await dao->createTag(tag(1, "Attack"));
    co_await dao->createTag(tag(2, "Defence"));
    co_await dao->createTag(tag(3, "Old", "DELETED"));
  });
  EXPECT_EQ(read<TagsDao>([](auto dao) { return dao->getAllTags(); }).size(), 2u);
  EXPECT_EQ(read<TagsDao>([](auto dao) { return dao->getTags({Tsid(1), Tsid(3)}); }).size(), 1u);
  EXPECT_THROW(read<TagsDao>([](auto dao) { return dao->getTag(Tsid(3)); }), SqlError);
  EXPECT_TRUE(read<TagsDao>([](auto dao) { return dao->getTagByNormalizedName("old", false); }).has_value());
  EXPECT_FALSE(read<TagsDao>([](auto dao) { return dao->getTagByNormalizedName("old", true); }).has_value());
  auto meta = read<TagsDao>([](auto dao) { return dao->getTagsMetadata({Tsid(1), Tsid(2), Tsid(3)}); });
  ASSERT_EQ(meta.size(), 2u);
  EXPECT_TRUE(meta[0].name == "Attack" || meta[1].name == "Attack") << "the display name";

  auto coloured = transaction<TagsDao>([](auto dao) { return dao->updateTag(Tsid(1), 0xabcdef, std::nullopt); });
  EXPECT_EQ(coloured.displayName, "Attack");
  EXPECT_EQ(coloured.colorRGB, 0xabcdef);
  auto renamed = transaction<TagsDao>([](auto dao) { return dao->updateTag(Tsid(1), std::nullopt, "  Ávila "); });
  EXPECT_EQ(renamed.displayName, "  Ávila ");
  EXPECT_EQ(renamed.normalizedName, "avila");
  EXPECT_THROW(transaction<TagsDao>([](auto dao) { return dao->updateTag(Tsid(2), std::nullopt, "  Ávila "); }),
               SqlError)
      << "display names are unique";

  struct Case {
    const char* name;
    std::function<Future<Tag>(std::shared_ptr<TagsDao>)> run;
    const char* error;
  };
  std::vector<Case> cases{
      {"restore an active tag", [](auto dao) { return dao->restoreTag(Tsid(2)); }, nullptr},
      {"delete", [](auto dao) { return dao->deleteTag(Tsid(2)); }, nullptr},
      {"delete unknown", [](auto dao) { return dao->deleteTag(Tsid(9)); }, "Expected to update one and only one tag"},
      {"update without values", [](auto dao) { return dao->updateTag(Tsid(2), std::nullopt, std::nullopt); },
       "This method is intended to update one and only one row."},
      {"update unknown", [](auto dao) { return dao->updateTag(Tsid(9), 1, std::nullopt); },
       "This method is intended to update one and only one row."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.error) {
      EXPECT_EQ(transaction<TagsDao>(c.run).id, Tsid(2));
      continue;
    }
    try {
      transaction<TagsDao>(c.run);
      ADD_FAILURE() << "no failure";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  EXPECT_EQ(count("tags__tags", "status = 'DELETED'"), 2);
}

TEST_F(TagsDaoTest, TheTreeCheckRefusesATagTwiceOnAPathOrUnderOneNode) {
  // Tags 100.., nodes 1.. of the hierarchy.
  struct Case {
    const char* name;
    HierarchyTree tree;
    IntTsidMap mapping;
    bool accepted;
  };
  std::vector<Case> cases{
      {"distinct tags", treeOf({{2, {3}}, {4, {}}}), {{1, Tsid(100)}, {2, Tsid(101)}, {3, Tsid(102)}, {4, Tsid(103)}},
       true},
      {"one tag under two parents", treeOf({{2, {4}}, {3, {5}}}),
       {{1, Tsid(100)}, {2, Tsid(101)}, {3, Tsid(102)}, {4, Tsid(103)}, {5, Tsid(103)}}, true},
      {"twice under one parent", treeOf({{2, {}}, {3, {}}}), {{1, Tsid(100)}, {2, Tsid(101)}, {3, Tsid(101)}}, false},
      {"below itself", treeOf({{2, {3}}}), {{1, Tsid(100)}, {2, Tsid(101)}, {3, Tsid(101)}}, false},
      {"below the root's tag", treeOf({{2, {}}}), {{1, Tsid(100)}, {2, Tsid(100)}}, false},
  };
  transaction<TagsDao>([](auto dao) { return dao->createTagHierachy(Tsid(100), Tsid(1), Tsid(7), "hierarchy"); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.accepted) {
      EXPECT_EQ(transaction<TagsDao>([c](auto dao) { return dao->updateHierarchy(Tsid(1), c.tree, c.mapping); }), 1);
      auto stored = read<TagsDao>([](auto dao) { return dao->getTagHierachy(Tsid(1)); });
      EXPECT_EQ(stored->tagTreeIdsMapping, c.mapping);
    } else {
      auto before = read<TagsDao>([](auto dao) { return dao->getTagHierachy(Tsid(1)); });
      EXPECT_THROW(transaction<TagsDao>([c](auto dao) { return dao->updateHierarchy(Tsid(1), c.tree, c.mapping); }),
                   TagHierarchyTreeNodeViolations);
      EXPECT_EQ(read<TagsDao>([](auto dao) { return dao->getTagHierachy(Tsid(1)); })->tagTreeIdsMapping,
                before->tagTreeIdsMapping);
    }
  }
  EXPECT_THROW(TagsDao::checkHierarchyTree(treeOf({{2, {}}}), {{1, Tsid(100)}}), std::invalid_argument)
      << "every node needs a tag";
  EXPECT_EQ(transaction<TagsDao>([](auto dao) {
              return dao->updateHierarchy(Tsid(9), treeOf({}), IntTsidMap{{1, Tsid(100)}});
            }),
            0);
}

TEST_F(TagsDaoTest, ATreeWriteStoresAndLogsWhatTheGeneralUpdateDoes) {
  const std::vector<std::pair<HierarchyTree, IntTsidMap>> trees{
      {treeOf({{2, {3, 5}}, {4, {}}}),
       {{1, Tsid(100)}, {2, Tsid(101)}, {3, Tsid(102)}, {4, Tsid(103)}, {5, Tsid(104)}}},
      {treeOf({}), {{1, Tsid(100)}}},
  };
  for (std::int64_t id : {1, 2}) {
    transaction<TagsDao>([id](auto dao) { return dao->createTagHierachy(Tsid(100), Tsid(id), Tsid(7), "Plays"); });
  }
  const char* table = "tags__tags_hierarchies";
  for (std::size_t i = 0; i < trees.size(); ++i) {
    SCOPED_TRACE(i);
    const auto before = changeLogs(table).size();
    auto [tree, mapping] = trees[i];
    EXPECT_EQ(transaction<TagsDao>([&](auto dao) { return dao->updateHierarchy(Tsid(1), tree, mapping); }), 1);
    EXPECT_EQ(transaction<GeneralTreeWrite>([&](auto dao) { return dao->writeTree(Tsid(2), tree, mapping); }), 1);
    // Every stored column but the key, as the file holds it.
    auto rows = sql(std::string("SELECT name, tree, tag_tree_ids_mapping, status, owner_id FROM ") + table +
                    " WHERE id IN (1, 2) ORDER BY id")
                    .rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].values, rows[1].values);
    const auto logs = changeLogs(table);
    ASSERT_EQ(logs.size(), before + 2);
    auto ours = logs[logs.size() - 2];
    auto general = logs.back();
    EXPECT_EQ(ours.kind, "UPDATE");
    EXPECT_EQ(ours.kind, general.kind);
    EXPECT_EQ(ours.changes.at("id").at("newValue"), 1);
    EXPECT_EQ(general.changes.at("id").at("newValue"), 2);
    // Apart from the key, the logged change is the same, tree digest included.
    ours.changes.erase("id");
    general.changes.erase("id");
    EXPECT_EQ(ours.changes, general.changes);
  }
}

TEST_F(TagsDaoTest, HierarchiesAreCreatedNamedSoftDeletedAndMapped) {
  auto built = transaction<TagsDao>([](auto dao) { return dao->createTagHierachy(Tsid(100), Tsid(1), Tsid(7), "Plays"); });
  EXPECT_EQ(built.tree.root()->data, 1);
  EXPECT_FALSE(built.tree.root()->hasChildren());
  EXPECT_EQ(built.tagTreeIdsMapping, (IntTsidMap{{1, Tsid(100)}}));
  auto stored = read<TagsDao>([](auto dao) { return dao->getTagHierachy(Tsid(1)); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, std::optional<std::string>("ACTIVE"));

  struct Names {
    const char* name;
    std::vector<std::string> names;
    std::string expected;
  };
  for (const auto& c : std::vector<Names>{{"none", {}, "Plays 1"},
                                          {"numbers and a word", {"Plays 1", "Plays 3", "Plays word"}, "Plays 4"},
                                          {"exact and glued names", {"Plays", "Playsa 7"}, "Plays 1"},
                                          {"a negative", {"Plays -2"}, "Plays 1"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TagsDao::nextHierarchyName("Plays", c.names), c.expected);
  }
  transaction<TagsDao>([](auto dao) -> Future<void> {
    co_await dao->createTagHierachy(Tsid(100), Tsid(2), Tsid(7), "Plays 3");
    co_await dao->createTagHierachy(Tsid(100), Tsid(3), Tsid(7), "Plays 8");
    co_await dao->createTagHierachy(Tsid(100), Tsid(4), Tsid(7), "Pl_ys 20");
    co_await dao->deleteTagHierarchy(Tsid(3));
  });
  EXPECT_EQ(read<TagsDao>([](auto dao) { return dao->getNextHierarchyName("Plays"); }), "Plays 4")
      << "deleted ones do not count";
  EXPECT_EQ(read<TagsDao>([](auto dao) { return dao->getNextHierarchyName("Pl_ys"); }), "Pl_ys 21");
  EXPECT_FALSE(read<TagsDao>([](auto dao) { return dao->getTagHierachy(Tsid(3)); }));
  EXPECT_TRUE(read<TagsDao>([](auto dao) { return dao->getTagHierarchiesMetadata({Tsid(3)}); }).empty());
  try {
    transaction<TagsDao>([](auto dao) { return dao->deleteTagHierarchy(Tsid(9)); });
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Expected to update one and only one Tag Hierarchy");
  }

  // The mapping holds the tags' own identifiers, so it needs the tag rows.
  transaction<TagsDao>([](auto dao) -> Future<void> {
    co_await dao->createTag(tag(100, "root"));
    co_await dao->createTag(tag(101, "child"));
    co_await dao->createTag(tag(102, "other"));
    co_await dao->createTagHierarchyMapping(Tsid(1), 1, Tsid(100));
    co_await dao->linkTagToHierarchy(Tsid(1), Tsid(101), 2, 1);
    co_await dao->linkTagToHierarchy(Tsid(1), Tsid(102), 3, 1);
    co_await dao->linkTagToHierarchy(Tsid(1), Tsid(102), 4, 2);
  });
  EXPECT_THROW(transaction<TagsDao>([](auto dao) { return dao->linkTagToHierarchy(Tsid(1), Tsid(999), 5, 1); }), SqlError);
  transaction<TagsDao>([](auto dao) -> Future<void> {
    co_await dao->unlinkTagFromHierarchy(Tsid(1), 4);
  });
  transaction<TagsDao>([](auto dao) { return dao->cleanupOrphanedMappings(Tsid(1), {1, 2}); });
  EXPECT_EQ(count("tags__tags_hierarchies_mapping", "hierarchy_id = 1"), 2);
  EXPECT_EQ(count("tags__tags_hierarchies_mapping", "internal_id = 1 AND parent_internal_id IS NULL"), 1);
  transaction<TagsDao>([](auto dao) { return dao->unlinkAllTagsFromHierarchy(Tsid(1)); });
  EXPECT_EQ(count("tags__tags_hierarchies_mapping"), 0);
  EXPECT_FALSE(changeLogs("tags__tags_hierarchies_mapping").empty());
}

}  // namespace
}  // namespace veltra::persistence::testing
