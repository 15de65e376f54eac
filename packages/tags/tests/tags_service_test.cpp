// The tags service on a real encrypted file: the name rules (duplicates, restores, renames), the right to change
// a shared tag, refusals that leave the store as it was, hierarchies, metadata and live updates.

#include <gtest/gtest.h>

#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::tags {
namespace {

using testing::TagsTestWindow;

class TagsService : public TagsTestWindow {
 protected:
  std::int64_t activeTags() { return count("tags__tags", "status = 'ACTIVE'"); }
  ArtifactCoordinateDto otherArtifact(std::int64_t id, std::string module = "documents") {
    return run([&] { return references->createArtifactCoordinate(Tsid(id), module, "document", "/", false); });
  }
};

TEST_F(TagsService, ANameAnActiveTagHasInAnyCaseOrAccentIsRefusedAndNothingIsStored) {
  TagDto first = newTag("Árvore");
  EXPECT_EQ(first.displayName, "Árvore");
  EXPECT_NE(first.artifactCoordinateId, Tsid(0));
  for (std::string name : {"arvore", "  ARVORE ", "Arvoré"}) {
    EXPECT_THROW(newTag(name), DuplicatedTagNameException) << name;
  }
  EXPECT_EQ(count("tags__tags"), 1);
  EXPECT_EQ(count("references_manager__artifact_coordinates", "module = 'tags'"), 1);
}

TEST_F(TagsService, CreatingTheNameOfADeletedTagRestoresItUnderItsOldNameAndIdentity) {
  TagDto old = newTag("Defence");
  auto deleted = run([&] { return service->deleteTag(old.id); });
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(activeTags(), 0);
  auto restored = run([&] { return service->getOrCreateByName(" defence "); });
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->id, old.id);
  EXPECT_EQ(restored->displayName, "Defence");
  EXPECT_EQ(restored->color, old.color);
  EXPECT_EQ(count("tags__tags"), 1);
  // An active one is found, spaces alone give nothing.
  EXPECT_EQ(run([&] { return service->getOrCreateByName("DEFENCE"); })->id, old.id);
  EXPECT_FALSE(run([&] { return service->getOrCreateByName("   "); }).has_value());
  EXPECT_EQ(count("tags__tags"), 1);
}

TEST_F(TagsService, ARenameMayNotTakeTheNameOfAnotherTagDeletedOrNot) {
  TagDto kept = newTag("Attack");
  TagDto gone = newTag("Midfield");
  run([&] { return service->deleteTag(gone.id); });
  TagDto renamed = newTag("Set pieces");
  EXPECT_THROW(run([&] { return service->updateTag(renamed.id, std::nullopt, std::string("attack")); }),
               DuplicatedTagNameException);
  EXPECT_THROW(run([&] { return service->updateTag(renamed.id, std::nullopt, std::string("MIDFIELD")); }),
               DuplicatedTagNameException);
  EXPECT_EQ(run([&] { return service->getTag(renamed.id); }).displayName, "Set pieces");
  // Its own name in another case is fine, and the deleted one can still be restored by name.
  auto recased = run([&] { return service->updateTag(renamed.id, 0xFF112233, std::string("SET PIECES")); });
  EXPECT_EQ(recased.displayName, "SET PIECES");
  EXPECT_EQ(recased.normalizedName, "set pieces");
  EXPECT_EQ(recased.color, core::Color(0xFF112233));
  EXPECT_EQ(run([&] { return service->getOrCreateByName("midfield"); })->id, gone.id);
  EXPECT_EQ(kept.displayName, "Attack");
}

TEST_F(TagsService, AnotherUserChangesATagOnlyWithAnEditPermission) {
  TagDto tag = newTag("Pressing");
  user = Tsid(555);
  EXPECT_THROW(run([&] { return service->updateTag(tag.id, 0xFF000000, std::nullopt); }), TagEditNotAllowedException);
  EXPECT_THROW(run([&] { return service->deleteTag(tag.id); }), TagEditNotAllowedException);
  EXPECT_EQ(activeTags(), 1);
  EXPECT_EQ(run([&] { return service->getTag(tag.id); }).color, tag.color);

  persistence::ArtifactPermission everyone;
  everyone.id = Tsid(31);
  everyone.artifactCoordinateId = tag.artifactCoordinateId;
  everyone.targetType = persistence::PermissionTargetType::all;
  everyone.permissions = {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit};
  transaction<persistence::PermissionsDao>([everyone](auto dao) { return dao->createArtifactPermission(everyone); });
  EXPECT_EQ(run([&] { return service->updateTag(tag.id, 0xFF000000, std::nullopt); }).color, core::Color(0xFF000000));
}

TEST_F(TagsService, AReferencedTagIsNotDeletedAndItsLinksAreReportedByTheirOtherEnd) {
  TagDto tag = newTag("Transition");
  auto doc = otherArtifact(70);
  auto doc2 = otherArtifact(71);
  run([&] { return references->createReference(tag.artifactCoordinateId, doc.id, core::ArtifactReferenceType::association); });
  run([&] { return references->createReference(tag.artifactCoordinateId, doc2.id, core::ArtifactReferenceType::association); });
  EXPECT_THROW(run([&] { return service->deleteTag(tag.id); }), persistence::ArtifactHasReferencesException);
  EXPECT_EQ(activeTags(), 1);

  auto all = run([&] { return service->getAllTags(); });
  ASSERT_EQ(all.size(), 1u);
  std::vector<Tsid> linked = all[0].associatedArtifactsCoordinatesIds;
  std::sort(linked.begin(), linked.end());
  EXPECT_EQ(linked, (std::vector<Tsid>{doc.id, doc2.id}));
  EXPECT_EQ(run([&] { return service->getTag(tag.id); }).associatedArtifactsCoordinatesIds.size(), 2u);
}

TEST_F(TagsService, OnlineTheBackendIssuesTheIdentifierOfTheNormalisedName) {
  ids->online = true;
  TagDto tag = newTag("Zona");
  EXPECT_EQ(tag.id, Tsid(9000000));
  ASSERT_FALSE(ids->asked.empty());
  EXPECT_EQ(ids->asked.front().table, "tags__tags");
  EXPECT_EQ(std::get<std::string>(ids->asked.front().columns.at(0).second), "zona");
  ids->online = false;
  EXPECT_NE(newTag("Other").id, Tsid(9000001));
}

TEST_F(TagsService, NameValidationInBothLanguages) {
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> en;
    std::optional<std::string> pt;
  };
  const std::string empty = "Tag name cannot be empty", emptyPt = "O nome da etiqueta não pode estar vazio";
  const std::string longEn = "Tag name must be at most 30 characters",
                    longPt = "O nome da etiqueta deve ter no máximo 30 caracteres";
  std::vector<Case> cases{{std::nullopt, empty, emptyPt},
                          {"", empty, emptyPt},
                          {"   ", empty, emptyPt},
                          {std::string(30, 'a'), std::nullopt, std::nullopt},
                          {"  " + std::string(30, 'a') + "  ", std::nullopt, std::nullopt},
                          {std::string(31, 'a'), longEn, longPt},
                          // 30 accented letters are 30 code units, not 60 bytes.
                          {[] { std::string s; for (int i = 0; i < 30; ++i) s += "é"; return s; }(), std::nullopt,
                           std::nullopt}};
  auto validate = service->validateTagName();
  for (const auto& c : cases) EXPECT_EQ(validate(c.name), c.en) << c.name.value_or("<none>");
  configuredLocale = core::Locale("pt", "PT");
  for (const auto& c : cases) EXPECT_EQ(validate(c.name), c.pt) << c.name.value_or("<none>");
  EXPECT_EQ(service->getModuleShortName(core::Locale("pt", "PT")), "Etiquetas");
  EXPECT_EQ(service->getModuleShortName(core::Locale("en")), "Tags");
  EXPECT_THROW(service->getModuleShortName(core::Locale("fr")), core::UnsupportedLocaleError);
  EXPECT_EQ(limitTagName(std::string(40, 'b')), std::string(30, 'b'));
}

class TagHierarchies : public TagsService {
 protected:
  struct Fixture {
    TagDto root, a, b, c;
  };
  Fixture tags() { return {newTag("Root"), newTag("A"), newTag("B"), newTag("C")}; }
  std::vector<std::int64_t> childrenOf(const TagHierarchy& h, std::int64_t id) {
    std::vector<std::int64_t> out;
    for (const auto& c : h.hierarchy.getNode(id)->children) out.push_back(c->data);
    return out;
  }
  std::int64_t mappingRows(Tsid hierarchy) {
    return count("tags__tags_hierarchies_mapping", "hierarchy_id = " + hierarchy.toDecimal());
  }
};

TEST_F(TagHierarchies, NewHierarchiesAreNamedInTurnAndStartWithTheirRoot) {
  auto t = tags();
  auto first = run([&] { return service->createTagHierarchy(t.root.artifactCoordinateId); });
  auto second = run([&] { return service->createTagHierarchy(t.a.artifactCoordinateId); });
  EXPECT_EQ(first.hierarchy.name, "Tags hierarchy 1");
  EXPECT_EQ(second.hierarchy.name, "Tags hierarchy 2");
  EXPECT_EQ(first.rootTagPositionInHierarchy, 1);
  EXPECT_EQ(first.hierarchy.tagTreeIdsMapping(),
            (std::vector<std::pair<std::int64_t, Tsid>>{{1, t.root.artifactCoordinateId}}));
  EXPECT_EQ(mappingRows(first.hierarchy.id), 1);
  EXPECT_EQ(count("tags__tags_hierarchies_mapping",
                  "internal_id = 1 AND parent_internal_id IS NULL AND tag_id = " + t.root.id.toDecimal()),
            1);
  configuredLocale = core::Locale("pt");
  EXPECT_EQ(run([&] { return service->createTagHierarchy(t.b.artifactCoordinateId); }).hierarchy.name,
            "Hierarquia de etiquetas 1");
}

TEST_F(TagHierarchies, AdditionsThatBreakTheTreeAreRefusedAndChangeNothing) {
  auto t = tags();
  auto h = run([&] { return service->createTagHierarchy(t.root.artifactCoordinateId); }).hierarchy;
  auto added = run([&] { return service->addTagToHierarchy(h.artifactCoordinateId, 1, t.a.artifactCoordinateId); });
  EXPECT_EQ(added.positionInHierarchy, 2);
  // The same tag twice under one parent, and a parent the tree does not have.
  EXPECT_THROW(run([&] { return service->addTagToHierarchy(h.artifactCoordinateId, 1, t.a.artifactCoordinateId); }),
               persistence::TagHierarchyTreeNodeViolations);
  EXPECT_THROW(run([&] { return service->addTagToHierarchy(h.artifactCoordinateId, 42, t.b.artifactCoordinateId); }),
               TagsException);
  auto now = run([&] { return service->getTagHierarchy(h.id); });
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->tagTreeIdsMapping().size(), 2u);
  EXPECT_EQ(childrenOf(*now, 1), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(mappingRows(h.id), 2);
}

TEST_F(TagHierarchies, SubtreesAddedInOneWriteMatchAddingTheirTagsOneByOneAndARefusalStoresNothing) {
  auto t = tags();
  using veltra::tags::TagSubtree;
  // Root -> A -> (B, C); Root -> B -> A; Root -> C: a tag may come back on another path.
  auto shape = [&] {
    return std::vector<TagSubtree>{
        {t.a.artifactCoordinateId, {{t.b.artifactCoordinateId, {}}, {t.c.artifactCoordinateId, {}}}},
        {t.b.artifactCoordinateId, {{t.a.artifactCoordinateId, {}}}},
        {t.c.artifactCoordinateId, {}}};
  };
  auto links = [&](Tsid hierarchy) {
    std::vector<std::string> out;
    for (const auto& r : sql("SELECT tag_id, internal_id, parent_internal_id FROM tags__tags_hierarchies_mapping WHERE "
                             "hierarchy_id = " + hierarchy.toDecimal() + " ORDER BY internal_id")
                             .rows) {
      out.push_back(std::to_string(*r.integer("tag_id")) + "@" + std::to_string(*r.integer("internal_id")) + "<" +
                    std::to_string(r.integer("parent_internal_id").value_or(0)));
    }
    return out;
  };
  auto json = [](const TagHierarchy& h) { return h.hierarchy.toJson([](std::int64_t v) { return v; }).dump(); };
  auto bulk = run([&] { return service->createTagHierarchy(t.root.artifactCoordinateId); }).hierarchy;
  auto single = run([&] { return service->createTagHierarchy(t.root.artifactCoordinateId); }).hierarchy;
  auto added = run([&] { return service->addTagTreesToHierarchy(bulk.artifactCoordinateId, 1, shape()); });
  // The interface's own form adds the tags one by one through addTagToHierarchy.
  auto oneByOne = run([&] {
    return service->veltra::tags::TagsService::addTagTreesToHierarchy(single.artifactCoordinateId, 1, shape());
  });
  EXPECT_EQ(added.positionsInHierarchy, (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(oneByOne.positionsInHierarchy, added.positionsInHierarchy);
  auto storedBulk = run([&] { return service->getTagHierarchy(bulk.id); });
  auto storedSingle = run([&] { return service->getTagHierarchy(single.id); });
  ASSERT_TRUE(storedBulk && storedSingle);
  EXPECT_EQ(json(*storedBulk), json(*storedSingle));
  EXPECT_EQ(json(added.hierarchy), json(*storedBulk));
  EXPECT_EQ(storedBulk->tagTreeIdsMapping(), storedSingle->tagTreeIdsMapping());
  EXPECT_EQ(added.hierarchy.tagTreeIdsMapping(), storedBulk->tagTreeIdsMapping());
  EXPECT_EQ(childrenOf(*storedBulk, 2), (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(links(bulk.id), links(single.id));
  EXPECT_EQ(links(bulk.id).size(), 7u);

  // A tag twice below one node, a parent the tree lacks, a coordinate that is no tag's: refused, nothing stored.
  std::vector<TagSubtree> twice{{t.a.artifactCoordinateId, {{t.b.artifactCoordinateId, {}}, {t.b.artifactCoordinateId, {}}}}};
  EXPECT_THROW(run([&] { return service->addTagTreesToHierarchy(bulk.artifactCoordinateId, 7, twice); }),
               persistence::TagHierarchyTreeNodeViolations);
  EXPECT_THROW(run([&] { return service->addTagTreesToHierarchy(bulk.artifactCoordinateId, 42, shape()); }),
               TagsException);
  std::vector<TagSubtree> unknown{{t.a.artifactCoordinateId, {{Tsid(987654321), {}}}}};
  EXPECT_THROW(run([&] { return service->addTagTreesToHierarchy(bulk.artifactCoordinateId, 7, unknown); }),
               TagsException);
  auto after = run([&] { return service->getTagHierarchy(bulk.id); });
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(json(*after), json(*storedBulk));
  EXPECT_EQ(links(bulk.id).size(), 7u);
}

TEST_F(TagHierarchies, RemovingANodeLiftsItsChildrenAndMergesThoseThatMeetTheirTagAgain) {
  auto t = tags();
  auto h = run([&] { return service->createTagHierarchy(t.root.artifactCoordinateId); }).hierarchy;
  auto add = [&](std::int64_t parent, const TagDto& tag) {
    return run([&] { return service->addTagToHierarchy(h.artifactCoordinateId, parent, tag.artifactCoordinateId); })
        .positionInHierarchy;
  };
  EXPECT_EQ(add(1, t.a), 2);
  EXPECT_EQ(add(1, t.b), 3);
  EXPECT_EQ(add(3, t.a), 4);  // B -> A
  EXPECT_EQ(add(3, t.c), 5);  // B -> C
  auto removed = run([&] { return service->removeTagFromHierarchyWithMergeInfo(h.artifactCoordinateId, 3); });
  // A (4) meets A (2) under the root and merges into it; C (5) stays.
  EXPECT_EQ(removed.mergedTags, (std::map<std::int64_t, std::int64_t>{{4, 2}}));
  EXPECT_EQ(childrenOf(removed.hierarchy, 1), (std::vector<std::int64_t>{2, 5}));
  EXPECT_EQ(mappingRows(h.id), 3);
  EXPECT_EQ(count("tags__tags_hierarchies_mapping", "hierarchy_id = " + h.id.toDecimal() + " AND internal_id IN (3, 4)"), 0);
  // The highest internal id is given out again once it is gone.
  EXPECT_EQ(add(1, t.b), 6);
  run([&] { return service->removeTagFromHierarchyWithMergeInfo(h.artifactCoordinateId, 6); });
  EXPECT_EQ(add(1, t.b), 6);
  EXPECT_THROW(run([&] { return service->removeTagFromHierarchyWithMergeInfo(h.artifactCoordinateId, 1); }),
               TagsException);
}

TEST_F(TagHierarchies, DeletingAGoneOrReferencedHierarchyIsRefusedAndChangesNothing) {
  auto t = tags();
  auto h = run([&] { return service->createTagHierarchy(t.root.artifactCoordinateId); }).hierarchy;
  auto doc = otherArtifact(80);
  run([&] { return references->createReference(h.artifactCoordinateId, doc.id); });
  EXPECT_THROW(run([&] { return service->deleteTagHierarchy(h.id); }), persistence::ArtifactHasReferencesException);
  EXPECT_EQ(mappingRows(h.id), 1);
  EXPECT_EQ(count("tags__tags_hierarchies", "status = 'ACTIVE'"), 1);

  auto free = run([&] { return service->createTagHierarchy(t.a.artifactCoordinateId); }).hierarchy;
  auto deleted = run([&] { return service->deleteTagHierarchy(free.id); });
  EXPECT_EQ(deleted.artifactCoordinateId, free.artifactCoordinateId);
  EXPECT_EQ(mappingRows(free.id), 0);
  try {
    run([&] { return service->deleteTagHierarchy(free.id); });
    ADD_FAILURE() << "a deleted hierarchy was deleted again";
  } catch (const TagsException& e) {
    EXPECT_EQ(std::string(e.what()), "Error deleting tag hierarchy (id: " + free.id.toDecimal() + ").");
  }
  EXPECT_FALSE(run([&] { return service->getTagHierarchy(free.id); }).has_value());
}

TEST_F(TagHierarchies, ArtifactsAndMetadataByCoordinateKeepBothKindsAndLeaveOutTheRest) {
  auto t = tags();
  auto h = run([&] { return service->createTagHierarchy(t.root.artifactCoordinateId); }).hierarchy;
  run([&] { return service->deleteTag(t.c.id); });
  auto doc = otherArtifact(90);
  std::vector<Tsid> ids{t.a.artifactCoordinateId, h.artifactCoordinateId, t.c.artifactCoordinateId, doc.id};
  auto metadata = run([&] { return service->getArtifactMetadataByCoordinatesIds(ids); });
  ASSERT_EQ(metadata.size(), 2u);
  EXPECT_EQ(metadata.at(t.a.artifactCoordinateId).name(), "A");
  EXPECT_EQ(metadata.at(t.a.artifactCoordinateId).icon().codePoint, 0xE893u);
  EXPECT_EQ(metadata.at(h.artifactCoordinateId).name(), "Tags hierarchy 1");
  EXPECT_EQ(metadata.at(h.artifactCoordinateId).icon().codePoint, 0xE97Au);

  auto artifacts = run([&] { return service->getArtifactsByCoordinatesIds(ids); });
  ASSERT_EQ(artifacts.size(), 2u);
  EXPECT_EQ(std::get<TagDto>(artifacts.at(t.a.artifactCoordinateId)).id, t.a.id);
  EXPECT_EQ(std::get<TagHierarchy>(artifacts.at(h.artifactCoordinateId)).id, h.id);

  EXPECT_FALSE(run([&] { return service->getArtifactByCoordinateId(Tsid(123456)); }).has_value());
  EXPECT_THROW(run([&] { return service->getArtifactByCoordinateId(doc.id); }), std::logic_error);
  auto one = run([&] { return service->getArtifactByCoordinateId(t.b.artifactCoordinateId); });
  EXPECT_EQ(artifactAs<TagDto>(one)->displayName, "B");
  EXPECT_THROW(artifactAs<TagHierarchy>(one), std::bad_variant_access);
}

TEST_F(TagsService, LiveUpdatesFollowTheTagTableOnlyAndOneListenerSetAtATime) {
  std::vector<std::size_t> received;
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(host.loop);
    service->initSynchronizationEventListeners();
    sub = service->tagsUIStream().listen([&](TagsSynchronizationUpdateEvent e) { received.push_back(e.tags.size()); });
  }
  EXPECT_THROW(service->initSynchronizationEventListeners(), TagsException);
  TagDto tag = newTag("Live");
  ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received.back(), 1u);
  received.clear();
  run([&] { return service->createTagHierarchy(tag.artifactCoordinateId); });
  settle();
  EXPECT_TRUE(received.empty());

  service->closeSynchronizationEventListeners();
  newTag("Quiet");
  settle();
  EXPECT_TRUE(received.empty());
  {
    platform::async::Loop::Scope scope(host.loop);
    service->initSynchronizationEventListeners();
  }
  newTag("Again");
  ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received.back(), 3u);
  service->closeSynchronizationEventListeners();
  platform::async::Loop::Scope scope(host.loop);
  sub.cancel().ignore();
}

TEST_F(TagsService, RenamesBesideCreationsAndDeletionsAllFinish) {
  TagDto a = newTag("One");
  TagDto b = newTag("Two");
  std::vector<Future<TagDto>> renames;
  std::optional<Future<TagDto>> created;
  std::optional<Future<std::optional<TagDto>>> deleted;
  {
    platform::async::Loop::Scope scope(host.loop);
    renames.push_back(service->updateTag(a.id, std::nullopt, std::string("One renamed")));
    created.emplace(service->createTag(Tag::init("Three", user)));
    deleted.emplace(service->deleteTag(b.id));
    renames.push_back(service->updateTag(a.id, 0xFF101010, std::nullopt));
  }
  ASSERT_TRUE(pumpUntil([&] {
    return created->isCompleted() && deleted->isCompleted() &&
           std::all_of(renames.begin(), renames.end(), [](auto& f) { return f.isCompleted(); });
  }));
  EXPECT_FALSE(created->hasError());
  EXPECT_FALSE(deleted->hasError());
  EXPECT_EQ(run([&] { return service->getTag(a.id); }).displayName, "One renamed");
  EXPECT_EQ(activeTags(), 2);
}

}  // namespace
}  // namespace veltra::tags
