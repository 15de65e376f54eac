// Cut-tag lists over the real tags module: trees built, checked and edited, tags deleted and merged with their
// cuts following, roots removed, templates copied into projects, and the lock of a project's list.

#include <gtest/gtest.h>

#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using testing::MatchAnalysisTestWindow;
namespace p = persistence;

class CutTags : public MatchAnalysisTestWindow {
 protected:
  std::shared_ptr<TemplateTagsService> templates() { return ma->templateTags(); }
  Tsid tagOf(const std::string& name) { return newTag(name).artifactCoordinateId; }
  // A template list with one tree: root r, children a (with child c) and b.
  struct Tree {
    Tsid list;
    VideoCutTagHierarchyDto tree;
    VideoCutTagDto r, a, b, c;
  };
  Tree templateTree(std::int64_t rootColor = 0xFF1E88E5) {
    Tree t{Tsid(0), VideoCutTagHierarchyDto{Tsid(0), {}, {}, tags::TagHierarchy(Tsid(0), Tsid(0), {}, "", {}, Tsid(0))}, {}, {}, {}, {}};
    t.list = run([&] { return templates()->createMATemplateTagsHierarchy("Attacking"); }).id;
    t.tree = run([&] { return templates()->createVideoCutTagHierarchy(rootColor, std::nullopt, t.list, t.list, 2s, 1s, tagOf("Attack")); });
    t.r = t.tree.videoCutTags.at(0);
    Tsid treeCoordinate = t.tree.tagHierarchy.artifactCoordinateId;
    t.a = run([&] { return templates()->addVideoCutTag(std::nullopt, t.list, 0, t.r.id, 0s, 0s, tagOf("Cross"), treeCoordinate, t.tree.id); });
    t.b = run([&] { return templates()->addVideoCutTag(std::nullopt, t.list, 1, t.r.id, 0s, 0s, tagOf("Shot"), treeCoordinate, t.tree.id); });
    t.c = run([&] { return templates()->addVideoCutTag(std::nullopt, t.list, 0, t.a.id, 0s, 0s, tagOf("Header"), treeCoordinate, t.tree.id); });
    return t;
  }
};

TEST_F(CutTags, TreesAreBuiltInTheTagsModuleWithLightenedChildColoursAndUniqueRoots) {
  auto t = templateTree(0xFF1E88E5);
  EXPECT_EQ(t.r.tagMetadata.positionInHierarchy, 1);
  EXPECT_EQ(t.a.tagMetadata.positionInHierarchy, 2);
  EXPECT_TRUE(t.r.hasPredefinedCutTime());
  EXPECT_FALSE(t.a.hasPredefinedCutTime());
  // Parent (30, 136, 229): first child (64, 154, 233).
  EXPECT_EQ(t.a.colorRGBValue(), 0xFF409AE9u);
  EXPECT_EQ(getNewVideoCutTagColorByParentColorAndChildrensLength(6, p::Color::fromArgb(0xFF1E88E5)).toArgb(), 0xFFFFFFFFu) << "from the seventh child on";

  auto list = run([&] { return templates()->getTagsHierarchy(t.list); });
  ASSERT_TRUE(list);
  EXPECT_EQ(list->numberOfTags(), 4u);
  auto tree = list->videoCutTagHierarchies.at(0).tree();
  EXPECT_EQ(tree.root()->data.id, t.r.id);
  ASSERT_EQ(tree.root()->children.size(), 2u);
  EXPECT_EQ(tree.root()->children[0]->data.id, t.a.id);
  EXPECT_EQ(tree.root()->children[0]->children.at(0)->data.id, t.c.id);
  // Data hung on the same shape: each tag with its entry, the default where it has none.
  auto counted = list->videoCutTagHierarchies.at(0).buildHierarchy<int>({{t.a.id, 3}, {t.c.id, 1}},
                                                                         [] { return 0; });
  EXPECT_EQ(counted.root()->data.first, 0);
  EXPECT_EQ(counted.root()->data.second.id, t.r.id);
  EXPECT_EQ(counted.root()->children[0]->data.first, 3);
  EXPECT_EQ(counted.root()->children[0]->children.at(0)->data.first, 1);
  EXPECT_EQ(counted.root()->children[1]->data, std::make_pair(0, t.b));

  // A second tree may not start with a root tag the list has; the same tag deeper is fine as a root.
  auto attack = run([&] { return service->getOrCreateByName("Attack"); })->artifactCoordinateId;
  EXPECT_THROW(run([&] { return templates()->createVideoCutTagHierarchy(0xFF000000, std::nullopt, t.list, t.list, 0s, 0s, attack); }),
               RootNodeAlreadyExistsException);
  auto header = run([&] { return service->getOrCreateByName("Header"); })->artifactCoordinateId;
  auto second = run([&] { return templates()->createVideoCutTagHierarchy(0xFF000000, std::nullopt, t.list, t.list, 0s, 0s, header); });
  EXPECT_EQ(run([&] { return templates()->getTagsHierarchy(t.list); })->videoCutTagHierarchies.size(), 2u);
  // A child repeating a sibling's tag is refused by the tags module and leaves nothing.
  auto rows = count("match_analysis__ma_template_video_cut_tags");
  EXPECT_ANY_THROW(run([&] {
    return templates()->addVideoCutTag(std::nullopt, t.list, 2, t.r.id, 0s, 0s,
                                       run([&] { return service->getOrCreateByName("Cross"); })->artifactCoordinateId,
                                       t.tree.tagHierarchy.artifactCoordinateId, t.tree.id);
  }));
  EXPECT_EQ(count("match_analysis__ma_template_video_cut_tags"), rows);
  (void)second;
}

TEST_F(CutTags, WhatCannotBeReadIsLoggedByTheTagsServicesOwnLogger) {
  std::vector<platform::logging::LogRecord> records;
  auto& hub = platform::logging::LogHub::instance();
  const auto listening = hub.addListener([&](const platform::logging::LogRecord& r) { records.push_back(r); });
  EXPECT_FALSE(run([&] { return ma->projectTags()->getInverseVideoCutTag(Tsid(424242)); }));
  hub.removeListener(listening);
  auto line = std::find_if(records.begin(), records.end(), [](const platform::logging::LogRecord& r) {
    return r.message == "Unable to load video cut tag with id: 424242";
  });
  ASSERT_NE(line, records.end());
  EXPECT_EQ(line->loggerName, "MATagsServicePrivate");
  EXPECT_EQ(line->level, platform::logging::Level::SEVERE);
}

TEST_F(CutTags, InversesMayNotCarryTheSameTagAndAGetterOfNoneClearsThem) {
  auto t = templateTree();
  auto second = run([&] {
    return templates()->createVideoCutTagHierarchy(0xFF000000, std::nullopt, t.list, t.list, 0s, 0s,
                                                   run([&] { return service->getOrCreateByName("Cross"); })->artifactCoordinateId);
  });
  Tsid sameTag = second.videoCutTags.at(0).id;
  std::function<std::optional<Tsid>()> toSame = [sameTag] { return std::optional<Tsid>(sameTag); };
  EXPECT_THROW(run([&] { return templates()->updateVideoCutTag(t.a.id, std::nullopt, toSame, std::nullopt, std::nullopt); }),
               SameTagAsInverseNotAllowedException);
  Tsid other = t.b.id;
  std::function<std::optional<Tsid>()> toOther = [other] { return std::optional<Tsid>(other); };
  run([&] { return templates()->updateVideoCutTag(t.a.id, std::nullopt, toOther, std::nullopt, std::nullopt); });
  auto tagsOfTree = run([&] { return templates()->getVideoCutTagsByVideoCutTagHierarchy(t.tree.id); });
  for (const auto& tag : tagsOfTree) {
    if (tag.id == t.a.id) {
      ASSERT_TRUE(tag.inverseTag);
      EXPECT_EQ(tag.inverseTag->id, t.b.id);
      EXPECT_FALSE(tag.inverseTag->inverseTag) << "the inverse comes without its own";
    }
  }
  EXPECT_FALSE(run([&] { return templates()->getVideoCutTag(t.a.id); })->inverseTag) << "read alone";
  run([&] { return templates()->updateVideoCutTag(t.a.id, std::nullopt, nullptr, 5s, std::nullopt); });
  EXPECT_EQ(run([&] { return tagsRepository->getMATemplateVideoCutTag(t.a.id); })->inverseTag, std::optional<Tsid>(t.b.id))
      << "no getter keeps the inverse";
  std::function<std::optional<Tsid>()> none = [] { return std::optional<Tsid>(); };
  run([&] { return templates()->updateVideoCutTag(t.a.id, std::nullopt, none, std::nullopt, std::nullopt); });
  EXPECT_FALSE(run([&] { return tagsRepository->getMATemplateVideoCutTag(t.a.id); })->inverseTag);
}

TEST_F(CutTags, CopiesIntoAProjectFollowedByCutsAndTheLock) {
  auto t = templateTree();
  Tsid other = t.b.id;
  std::function<std::optional<Tsid>()> toB = [other] { return std::optional<Tsid>(other); };
  run([&] { return templates()->updateVideoCutTag(t.a.id, std::nullopt, toB, std::nullopt, std::nullopt); });
  auto project = newProject();
  auto copied = run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, t.list); });
  EXPECT_EQ(copied.name, "Attacking");
  EXPECT_EQ(copied.maProjectId, std::optional<Tsid>(project.id));
  ASSERT_EQ(copied.videoCutTagHierarchies.size(), 1u);
  const auto& tree = copied.videoCutTagHierarchies[0];
  EXPECT_NE(tree.tagHierarchy.id, t.tree.tagHierarchy.id) << "the copy has its own tree in the tags module";
  std::map<std::string, VideoCutTagDto> byName;
  for (const auto& tag : tree.videoCutTags) byName.emplace(tag.tag.displayName, tag);
  ASSERT_EQ(byName.size(), 4u);
  ASSERT_TRUE(byName.at("Cross").inverseTag);
  EXPECT_EQ(byName.at("Cross").inverseTag->id, byName.at("Shot").id) << "the copy's inverse is the inverse's copy";
  EXPECT_FALSE(byName.at("Shot").inverseTag);
  EXPECT_EQ(byName.at("Attack").preTime, Duration(1s));

  // A cut on Header follows to its parent Cross when Header goes; then to Attack when Cross goes.
  auto file = newVideo(project.id, importedAsset());
  auto cut = newCut(project.id, file.id, 0s, 3s);
  run([&] { return ma->updateVideoCutVideoCutTag(cut.id, byName.at("Header").id); });
  EXPECT_THROW(run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, t.list); }),
               ProjectHierarchyLockedException);
  auto projectTags = ma->projectTags();
  EXPECT_THROW(run([&] { return projectTags->deleteMAProjectTagsHierarchy(copied.id); }), ProjectHierarchyLockedException);
  run([&] { return projectTags->deleteVideoCutTag(tree.tagHierarchy.artifactCoordinateId, byName.at("Header")); });
  EXPECT_EQ(run([&] { return ma->getVideoCut(cut.id); })->videoCutTagId, std::optional<Tsid>(byName.at("Cross").id));
  EXPECT_EQ(run([&] { return projectTags->getVideoCutTagParent(byName.at("Cross").id); })->id, byName.at("Attack").id);
  EXPECT_FALSE(run([&] { return projectTags->getVideoCutTagParent(byName.at("Attack").id); }));
  run([&] { return projectTags->deleteVideoCutTag(tree.tagHierarchy.artifactCoordinateId, byName.at("Cross")); });
  EXPECT_EQ(run([&] { return ma->getVideoCut(cut.id); })->videoCutTagId, std::optional<Tsid>(byName.at("Attack").id));

  // Removing the root keeps its one subtree as a tree and untags the root's cuts.
  auto split = run([&] { return projectTags->deleteVideoCutTagHierarchy(tree.id, copied.id); });
  ASSERT_TRUE(split);
  ASSERT_EQ(split->size(), 1u);
  EXPECT_EQ(split->at(0).videoCutTags.at(0).id, byName.at("Shot").id) << "moved tags keep their ids";
  EXPECT_FALSE(run([&] { return ma->getVideoCut(cut.id); })->videoCutTagId);

  // With no cut the list can be replaced; the old one goes with its trees.
  run([&] { return ma->deleteVideoCut(cut.id); });
  auto again = run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, t.list); });
  EXPECT_NE(again.id, copied.id);
  EXPECT_EQ(count("match_analysis__ma_project_ma_tags_hierarchies"), 1);

  // A deleted template is no longer read, copied or listed.
  run([&] { return templates()->deleteMATemplateTagsHierarchy(t.list); });
  EXPECT_FALSE(run([&] { return templates()->getTagsHierarchy(t.list); }));
  EXPECT_TRUE(run([&] { return templates()->getAllTemplateMATagsHierarchies(); }).empty());
  EXPECT_FALSE(run([&] { return templates()->copyMATagsHierarchy(t.list, project.id); }));
}

// A copy that fails after writing rows leaves the project as it was: the list it replaced is back and nothing of
// the copy stays, neither its rows nor its tree in the tags module, references or owner permission.
TEST_F(CutTags, ACopyThatFailsPartwayLeavesTheProjectAsItWas) {
  auto t = templateTree();
  auto project = newProject();
  auto first = run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, t.list); });
  // An inverse outside the template: known only once every tree is written, so the copy fails late.
  auto other = run([&] { return templates()->createMATemplateTagsHierarchy("Other"); });
  auto otherTree = run([&] {
    return templates()->createVideoCutTagHierarchy(0xFF43A047, std::nullopt, other.id, other.id, 0s, 0s, tagOf("Pass"));
  });
  sql("UPDATE match_analysis__ma_template_video_cut_tags SET inverse_tag = ? WHERE id = ?",
      {otherTree.videoCutTags.at(0).id.toLong(), t.a.id.toLong()});
  const std::vector<std::string> tables{
      "match_analysis__ma_project_ma_tags_hierarchies", "match_analysis__ma_project_video_cut_tag_hierarchies",
      "match_analysis__ma_project_video_cut_tags",      "tags__tags_hierarchies",
      "tags__tags_hierarchies_mapping",                 "references_manager__artifact_coordinates",
      "references_manager__artifact_references",        "authentication_controller__artifact_permissions"};
  std::map<std::string, std::int64_t> before;
  for (const auto& table : tables) before[table] = count(table);

  EXPECT_THROW(run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, t.list); }),
               MatchAnalysisStateError);
  for (const auto& table : tables) EXPECT_EQ(count(table), before[table]) << table;
  auto kept = run([&] { return ma->getProjectHierarchy(project.id); });
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->id, first.id);
  EXPECT_EQ(kept->numberOfTags(), 4u);
}

// The copy's tags go to the worker together: each copied tag is still announced once as an insert, after the
// commit, and logged once with the values its row holds, as a copy one row at a time did.
TEST_F(CutTags, ACopyAnnouncesAndLogsEachCopiedTagOnce) {
  auto t = templateTree();
  auto project = newProject();
  std::vector<p::TableUpdateEventData> notices;
  platform::async::StreamSubscription listening;
  {
    platform::async::Loop::Scope scope(host.loop);
    listening = host.broker->subscribe("test", "cut-tags", core::eventTypes<p::TableUpdateEvent>(), false)
                    .listen([&](core::EventPtr e) {
                      if (auto* u = dynamic_cast<const p::TableUpdateEvent*>(e.get())) notices.push_back(*u->payload);
                    });
  }
  const char* kTags = "match_analysis__ma_project_video_cut_tags";
  const auto logsBefore = changeLogs(kTags).size();
  auto copied = run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, t.list); });
  ASSERT_EQ(copied.videoCutTagHierarchies.size(), 1u);
  const auto& tags = copied.videoCutTagHierarchies[0].videoCutTags;
  ASSERT_EQ(tags.size(), 4u);
  settle();

  std::map<Tsid, int> announced;
  for (const auto& n : notices) {
    if (n.tableName != kTags) continue;
    EXPECT_EQ(n.action, p::TableUpdateAction::insert);
    ++announced[n.primaryKey.at("id")];
  }
  EXPECT_EQ(announced.size(), tags.size());
  for (const auto& tag : tags) EXPECT_EQ(announced[tag.id], 1) << tag.tag.displayName;

  EXPECT_EQ(changeLogs(kTags).size(), logsBefore + tags.size());
  for (const auto& tag : tags) {
    SCOPED_TRACE(tag.tag.displayName);
    const std::string id = std::to_string(tag.id.toLong());
    const std::string logged = "\"table\" = '" + std::string(kTags) + "' AND kind = 'INSERT' AND "
                               "json_extract(object_primary_key, '$.id') = " + id;
    EXPECT_EQ(count("persistence__change_logs", logged), 1);
    // Every column the log carries is the stored one.
    for (const char* column : {"pre_time", "post_time", "allow_cuts", "color_r_g_b", "tag_artifact_reference_id",
                               "video_cut_tag_hierarchy_id"}) {
      SCOPED_TRACE(column);
      EXPECT_EQ(count("persistence__change_logs",
                      logged + " AND json_extract(changes, '$." + column + ".newValue') IS (SELECT " + column +
                          " FROM " + kTags + " WHERE id = " + id + ")"),
                1);
    }
    EXPECT_EQ(count("persistence__change_logs",
                    logged + " AND json(json_extract(changes, '$.tag_metadata.newValue')) IS (SELECT json(tag_metadata) FROM " +
                        kTags + " WHERE id = " + id + ")"),
              1);
  }
  platform::async::Loop::Scope scope(host.loop);
  platform::async::unawaited(listening.cancel());
}

TEST_F(CutTags, DeletingATagWhoseChildRepeatsASiblingsTagMergesThem) {
  auto t = templateTree();
  // Under a: a child carrying b's tag ("Shot").
  auto shot = run([&] { return service->getOrCreateByName("Shot"); })->artifactCoordinateId;
  auto y = run([&] {
    return templates()->addVideoCutTag(std::nullopt, t.list, 1, t.a.id, 0s, 0s, shot, t.tree.tagHierarchy.artifactCoordinateId, t.tree.id);
  });
  auto after = run([&] { return templates()->deleteVideoCutTag(t.tree.tagHierarchy.artifactCoordinateId, t.a); });
  auto ids = run([&] { return templates()->getVideoCutTagsByVideoCutTagHierarchy(t.tree.id); });
  std::set<Tsid> left;
  for (const auto& tag : ids) left.insert(tag.id);
  EXPECT_EQ(left, (std::set<Tsid>{t.r.id, t.b.id, t.c.id})) << "a goes, y merges into b";
  EXPECT_FALSE(run([&] { return tagsRepository->getMATemplateVideoCutTag(y.id); }));
  EXPECT_TRUE(run([&] { return references->getArtifactReferenceById(t.b.tagArtifactReference.id); }))
      << "the shared reference stays for b";
  (void)after;
}

}  // namespace
}  // namespace veltra::match_analysis
