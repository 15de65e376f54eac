// Folder trees on a real encrypted file: the sibling-name rule, moves and copies (never into the folder itself or
// below it), drops that reorder a level, and the removal of a folder that merges its contents into its parent.

#include <gtest/gtest.h>

#include "veltra/dossier/testing/dossier_test_window.h"

namespace veltra::dossier {
namespace {

using persistence::TreeHierarchyNodeViolations;
using persistence::TreeHierarchyNodeViolationsTypes;
using testing::DossierTestWindow;

class Folders : public DossierTestWindow {
 protected:
  // The names of a level of the divider in their order, with their positions.
  std::vector<std::pair<std::string, std::int64_t>> level(Tsid dividerId, std::optional<Tsid> parent) {
    std::vector<DividerFolderDto> folders;
    for (const auto& f : reread(dividerId).allFolders) {
      if (f.parentId == parent) folders.push_back(f);
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.positionInLevel < b.positionInLevel; });
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& f : folders) out.emplace_back(f.name, f.positionInLevel);
    return out;
  }
  std::vector<std::string> artifactNames(const std::vector<DividerArtifactDto>& artifacts) {
    std::vector<std::string> out;
    for (const auto& a : artifacts) out.push_back(a.name);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> artifactsIn(Tsid folderId) {
    auto found = run([&] { return dossier->getFolder(folderId); });
    if (!found) return {"<no folder>"};
    return artifactNames(found->artifacts);
  }
  template <class F>
  TreeHierarchyNodeViolationsTypes violation(F f) {
    try {
      f();
    } catch (const TreeHierarchyNodeViolations& e) {
      return e.type();
    }
    ADD_FAILURE() << "not refused";
    return TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode;
  }
};

TEST_F(Folders, ASiblingWithTheSameNameInAnyCaseSpacingOrAccentIsRefusedButTheTopLevelAllowsIt) {
  auto d = divider("Season");
  auto top = folder(d.id, "Matches");
  folder(d.id, "Análise", top.id);
  for (std::string name : {"analise", " ANÁLISE ", "Analisé"}) {
    EXPECT_EQ(violation([&] { folder(d.id, name, top.id); }),
              TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode)
        << name;
  }
  EXPECT_EQ(count("dossier__folder"), 2);
  auto twin = folder(d.id, "Matches");
  EXPECT_EQ(twin.positionInLevel, 1);
  EXPECT_EQ(level(d.id, std::nullopt), (std::vector<std::pair<std::string, std::int64_t>>{{"Matches", 0}, {"Matches", 1}}));
}

TEST_F(Folders, AFolderIsNeverMovedOrCopiedIntoItselfOrBelowItAndTheRefusalIsWorded) {
  auto d = divider("Season");
  auto a = folder(d.id, "A");
  auto b = folder(d.id, "B", a.id);
  auto c = folder(d.id, "C", b.id);
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  std::vector<Case> cases{
      {"move into itself", [&] { run([&] { return dossier->moveFolder(a.id, a.id, 0); }); }},
      {"move into a grandchild", [&] { run([&] { return dossier->moveFolder(a.id, c.id, 0); }); }},
      {"copy into itself", [&] { run([&] { return dossier->copyFolder(d.id, b.id, b.id, std::nullopt); }); }},
      {"copy into a child", [&] { run([&] { return dossier->copyFolder(d.id, b.id, c.id, std::nullopt); }); }},
      {"drop a move into a child",
       [&] {
         run([&] {
           return dossier->reorderFolder(d.id, a.id, b.id, ReorderItemsInHierarchyActions::move,
                                         std::vector<Tsid>{c.id, a.id});
         });
       }},
      {"drop a copy into a grandchild",
       [&] {
         run([&] {
           return dossier->reorderFolder(d.id, a.id, c.id, ReorderItemsInHierarchyActions::copy,
                                         std::vector<Tsid>{a.id});
         });
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(violation(c.act), TreeHierarchyNodeViolationsTypes::duplicatedNodeDataInSameBranch) << c.what;
  }
  EXPECT_EQ(count("dossier__folder"), 3);
  auto again = reread(d.id);
  EXPECT_EQ(again.folder(a.id)->parentId, std::nullopt);
  EXPECT_EQ(again.folder(b.id)->parentId, std::optional<Tsid>(a.id));
  EXPECT_EQ(again.folder(c.id)->parentId, std::optional<Tsid>(b.id));

  TreeHierarchyNodeViolations refusal(TreeHierarchyNodeViolationsTypes::duplicatedNodeDataInSameBranch);
  EXPECT_EQ(refusal.l10nErrorMessage("en"), "Unable to reorder, because a folder cannot be below itself in the hierarchy.");
  EXPECT_EQ(refusal.l10nErrorMessage("pt"),
            "Não foi possível reordenar, porque uma pasta não pode ficar abaixo de si própria na hierarquia.");
  // Beside itself is fine.
  auto moved = run([&] { return dossier->moveFolder(c.id, a.id, 1); });
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->parentId, std::optional<Tsid>(a.id));
}

TEST_F(Folders, AMoveReturnsTheFolderWithItsArtifactsAndKeepsTheSiblingNameRule) {
  auto d = divider("Season");
  auto a = folder(d.id, "A");
  auto b = folder(d.id, "B");
  auto moving = folder(d.id, "Clips", a.id);
  folder(d.id, "clips ", b.id);
  auto c = folder(d.id, "C");
  Tsid one = document(81, "One"), two = document(82, "Two");
  run([&] { return dossier->addArtifactToDivider(one, d.id, moving.id); });
  run([&] { return dossier->addArtifactToDivider(two, d.id, moving.id); });

  // A child of the target with the same normalised name, and the parent it has already, are both clashes.
  for (Tsid target : {b.id, a.id}) {
    EXPECT_EQ(violation([&] { run([&] { return dossier->moveFolder(moving.id, target, 0); }); }),
              TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode);
  }
  EXPECT_EQ(reread(d.id).folder(moving.id)->parentId, std::optional<Tsid>(a.id));

  auto moved = run([&] { return dossier->moveFolder(moving.id, c.id, 3); });
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->parentId, std::optional<Tsid>(c.id));
  EXPECT_EQ(moved->positionInLevel, 3);
  EXPECT_EQ(artifactNames(moved->artifacts), (std::vector<std::string>{"One", "Two"}));
  // To the top level: no sibling rule there.
  auto top = run([&] { return dossier->moveFolder(moving.id, std::nullopt, 0); });
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->parentId, std::nullopt);
  EXPECT_EQ(artifactsIn(moving.id), (std::vector<std::string>{"One", "Two"}));
}

// The move and the read of the folder's artifacts go to different connections outside a transaction; inside one,
// an artifact filed earlier in it is not committed yet and must still come back with the moved folder.
TEST_F(Folders, AMoveInsideATransactionReturnsWhatTheTransactionFiledInTheFolder) {
  auto d = divider("Season");
  auto a = folder(d.id, "A");
  auto b = folder(d.id, "B");
  auto moving = folder(d.id, "Clips", a.id);
  Tsid one = document(91, "One"), two = document(92, "Two");
  run([&] { return dossier->addArtifactToDivider(one, d.id, moving.id); });
  auto service = dossier;
  const Tsid folderId = moving.id, target = b.id, dividerId = d.id;
  std::function<Future<std::optional<DividerFolderDto>>()> body =
      [service, folderId, target, dividerId, two]() -> Future<std::optional<DividerFolderDto>> {
    co_await service->addArtifactToDivider(two, dividerId, folderId);
    co_return co_await service->moveFolder(folderId, target, 0);
  };
  auto moved = run([&] { return dossierRepository->inTransaction<std::optional<DividerFolderDto>>(body); });
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->parentId, std::optional<Tsid>(b.id));
  EXPECT_EQ(artifactNames(moved->artifacts), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(artifactsIn(moving.id), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(Folders, ARefusedMoveLeavesNoChangeLogAndTellsNoScreenWhileADoneOneDoesBoth) {
  auto d = divider("Season");
  auto a = folder(d.id, "A");
  auto b = folder(d.id, "B", a.id);
  auto c = folder(d.id, "C");
  folder(d.id, "b", c.id);
  auto target = folder(d.id, "D");
  std::vector<std::string> told;
  platform::async::StreamSubscription heard;
  {
    platform::async::Loop::Scope scope(host.loop);
    heard = host.broker->subscribe("test", "folder moves", core::eventTypes<persistence::TableUpdateEvent>(), false)
                .listen([&told](core::EventPtr e) {
                  if (auto* u = dynamic_cast<const persistence::TableUpdateEvent*>(e.get())) told.push_back(u->payload->tableName);
                });
  }
  auto folderNotices = [&] { return std::count(told.begin(), told.end(), std::string("dossier__folder")); };
  const auto logsBefore = changeLogs("dossier__folder").size();
  struct Case {
    const char* what;
    Tsid folder;
    Tsid target;
  };
  for (const auto& refused : {Case{"below itself", a.id, b.id}, Case{"beside a same-named sibling", b.id, c.id}}) {
    EXPECT_THROW(run([&] { return dossier->moveFolder(refused.folder, refused.target, 0); }), TreeHierarchyNodeViolations)
        << refused.what;
    EXPECT_EQ(changeLogs("dossier__folder").size(), logsBefore) << refused.what;
    EXPECT_EQ(folderNotices(), 0) << refused.what;
  }
  EXPECT_EQ(reread(d.id).folder(b.id)->parentId, std::optional<Tsid>(a.id));

  auto moved = run([&] { return dossier->moveFolder(b.id, target.id, 2); });
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->parentId, std::optional<Tsid>(target.id));
  EXPECT_EQ(changeLogs("dossier__folder").size(), logsBefore + 1);
  EXPECT_EQ(folderNotices(), 1);
  auto stored = reread(d.id);
  ASSERT_NE(stored.folder(b.id), nullptr);
  EXPECT_EQ(stored.folder(b.id)->parentId, std::optional<Tsid>(target.id));
  EXPECT_EQ(stored.folder(b.id)->positionInLevel, 2);
  platform::async::Loop::Scope scope(host.loop);
  heard.cancel().ignore();
}

TEST_F(Folders, ACopyTakesItsSubFoldersAndTheirArtifactsWithoutNewReferencesOrDividerLinks) {
  auto d = divider("Season");
  auto top = folder(d.id, "Top");
  auto left = folder(d.id, "Left", top.id);
  auto right = folder(d.id, "Right", top.id);
  auto target = folder(d.id, "Archive");
  Tsid one = document(71, "One"), two = document(72, "Two"), three = document(73, "Three");
  run([&] { return dossier->addArtifactToDivider(one, d.id, top.id); });
  run([&] { return dossier->addArtifactToDivider(two, d.id, left.id); });
  run([&] { return dossier->addArtifactToDivider(three, d.id, right.id); });
  auto references = count("references_manager__artifact_references");
  auto dividerLinks = count("dossier__divider_to_artifacts");

  auto copies = run([&] { return dossier->copyFolder(d.id, top.id, target.id, std::nullopt); });
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(count("dossier__folder"), 7);
  EXPECT_EQ(count("dossier__folder_to_artifacts"), 6);
  EXPECT_EQ(count("references_manager__artifact_references"), references);
  EXPECT_EQ(count("dossier__divider_to_artifacts"), dividerLinks);
  std::map<std::string, std::vector<std::string>> byName;
  for (const auto& f : copies) byName[f.name] = artifactNames(f.artifacts);
  EXPECT_EQ(byName, (std::map<std::string, std::vector<std::string>>{
                        {"Top", {"One"}}, {"Left", {"Two"}}, {"Right", {"Three"}}}));
  EXPECT_EQ(level(d.id, copies.front().id), (std::vector<std::pair<std::string, std::int64_t>>{{"Left", 0}, {"Right", 1}}));
  // The copy sits under the target; the source is unchanged.
  EXPECT_EQ(copies.front().parentId, std::optional<Tsid>(target.id));
  EXPECT_EQ(artifactsIn(top.id), std::vector<std::string>{"One"});
}

TEST_F(Folders, ADropReordersItsOwnLevelOrMovesBetweenLevelsKeepingBothInOrder) {
  auto d = divider("Season");
  auto a = folder(d.id, "A"), b = folder(d.id, "B"), c = folder(d.id, "C"), e = folder(d.id, "E");
  auto x = folder(d.id, "X", a.id), y = folder(d.id, "Y", a.id), z = folder(d.id, "Z", a.id);
  // Its own level: only reordered, also for a copy.
  run([&] {
    return dossier->reorderFolder(d.id, c.id, std::nullopt, ReorderItemsInHierarchyActions::copy,
                                  std::vector<Tsid>{c.id, a.id, b.id, e.id});
  });
  EXPECT_EQ(count("dossier__folder"), 7);
  EXPECT_EQ(level(d.id, std::nullopt),
            (std::vector<std::pair<std::string, std::int64_t>>{{"C", 0}, {"A", 1}, {"B", 2}, {"E", 3}}));
  // B (position 2) moves to index 2 of A's level.
  auto after = run([&] {
    return dossier->reorderFolder(d.id, b.id, a.id, ReorderItemsInHierarchyActions::move,
                                  std::vector<Tsid>{x.id, y.id, b.id, z.id});
  });
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(level(d.id, std::nullopt), (std::vector<std::pair<std::string, std::int64_t>>{{"C", 0}, {"A", 1}, {"E", 2}}));
  EXPECT_EQ(level(d.id, a.id),
            (std::vector<std::pair<std::string, std::int64_t>>{{"X", 0}, {"Y", 1}, {"B", 2}, {"Z", 3}}));
  // A name clash in the target level rolls the shifted positions back.
  auto clash = folder(d.id, "x");
  EXPECT_EQ(violation([&] {
              run([&] {
                return dossier->reorderFolder(d.id, clash.id, a.id, ReorderItemsInHierarchyActions::move,
                                              std::vector<Tsid>{clash.id, x.id, y.id, b.id, z.id});
              });
            }),
            TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode);
  EXPECT_EQ(level(d.id, a.id),
            (std::vector<std::pair<std::string, std::int64_t>>{{"X", 0}, {"Y", 1}, {"B", 2}, {"Z", 3}}));
}

// Two devices each move one folder into the other: both moves are accepted, and the synced rows name each other as
// parent. The divider still shows both, with what they hold, and reading the loop ends.
TEST_F(Folders, FoldersWhoseParentsFormALoopStayInTheirDividerAndAreReadOnce) {
  auto d = divider("Season");
  auto older = folder(d.id, "Older");
  auto newer = folder(d.id, "Newer", older.id);
  Tsid doc = document(72, "Plan");
  run([&] { return dossier->addArtifactToDivider(doc, d.id, newer.id); });
  sql("UPDATE dossier__folder SET parent_id = ? WHERE id = ?", persistence::sqlArgs(newer.id.toLong(), older.id.toLong()));

  auto shown = reread(d.id);
  ASSERT_EQ(shown.folders.size(), 1u);
  std::vector<std::string> names;
  for (const auto& f : foldersOf(shown.folders.front().second)) names.push_back(f.name);
  const std::string top = older.id < newer.id ? "Older" : "Newer";
  EXPECT_EQ(names.front(), top);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(artifactNames(shown.allArtifacts()), std::vector<std::string>{"Plan"});

  auto read = run([&] { return dossier->getFolderAndSubfolders(older.id); });
  std::vector<std::string> once;
  for (const auto& f : read) once.push_back(f.name);
  std::sort(once.begin(), once.end());
  EXPECT_EQ(once, (std::vector<std::string>{"Newer", "Older"}));
}

// Our own moves never leave a divider, but another user's device can send a folder row whose parent is a folder of
// another divider. Every divider still opens, each folder in its own divider, the stray one at its top with what it
// holds, and one move puts it in place.
TEST_F(Folders, ASyncedFolderWhoseParentIsInAnotherDividerStaysAtItsOwnDividersTop) {
  auto season = divider("Season");
  auto matches = folder(season.id, "Matches");
  folder(season.id, "Clips", matches.id);
  auto training = divider("Training");
  auto drills = folder(training.id, "Drills");
  Tsid doc = document(73, "Warm-up");
  const Tsid stray(90001);
  transaction<persistence::DossierDao>(
      [&](auto dao) { return dao->insertFolderToDivider(training.id, stray, "Stray", matches.id, 0); }, &secondary);
  run([&] { return dossier->addArtifactToDivider(doc, training.id, stray); });

  auto listed = run([&] { return dossier->getAllDividers(); });
  std::map<Tsid, const DividerDto*> byId;
  for (const auto& d : listed) byId[d.id] = &d;
  ASSERT_TRUE(byId.count(season.id) && byId.count(training.id));
  auto shape = [](const DividerDto& d) {
    std::vector<std::vector<std::string>> out;  // each root tree in pre-order
    for (const auto& tree : sortedRoots(d.folders)) {
      out.emplace_back();
      for (const auto& f : foldersOf(tree)) out.back().push_back(f.name);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  using Shape = std::vector<std::vector<std::string>>;
  EXPECT_EQ(shape(*byId[season.id]), (Shape{{"Matches", "Clips"}}));
  EXPECT_EQ(shape(*byId[training.id]), (Shape{{"Drills"}, {"Stray"}}));
  EXPECT_EQ(artifactsIn(stray), std::vector<std::string>{"Warm-up"});
  EXPECT_EQ(byId[training.id]->folder(stray)->parentId, std::optional<Tsid>(matches.id)) << "the row is left as sent";

  // Reading a folder with what lies below it keeps to its divider.
  std::vector<std::string> below;
  for (const auto& f : run([&] { return dossier->getFolderAndSubfolders(matches.id); })) below.push_back(f.name);
  std::sort(below.begin(), below.end());
  EXPECT_EQ(below, (std::vector<std::string>{"Clips", "Matches"}));

  auto moved = run([&] { return dossier->moveFolder(stray, drills.id, 0); });
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(shape(reread(training.id)), (Shape{{"Drills", "Stray"}}));
  EXPECT_EQ(shape(reread(season.id)), (Shape{{"Matches", "Clips"}}));
}

TEST_F(Folders, RemovingATopLevelFolderLeavesItsArtifactsInTheDividerAndLiftsItsChildrenInOrder) {
  auto d = divider("Season");
  auto first = folder(d.id, "First");
  auto gone = folder(d.id, "Gone");
  folder(d.id, "Last");
  folder(d.id, "Kid 1", gone.id);
  folder(d.id, "Kid 2", gone.id);
  Tsid doc = document(71, "Report");
  run([&] { return dossier->addArtifactToDivider(doc, d.id, gone.id); });
  EXPECT_TRUE(reread(d.id).notAssociatedArtifacts.empty());

  auto removed = run([&] { return dossier->removeFolder(gone.id); });
  EXPECT_EQ(removed.name, "Gone");
  EXPECT_EQ(artifactNames(removed.artifacts), std::vector<std::string>{"Report"});
  EXPECT_EQ(level(d.id, std::nullopt), (std::vector<std::pair<std::string, std::int64_t>>{
                                           {"First", 0}, {"Kid 1", 1}, {"Kid 2", 2}, {"Last", 3}}));
  auto after = reread(d.id);
  EXPECT_EQ(artifactNames(after.notAssociatedArtifacts), std::vector<std::string>{"Report"});
  EXPECT_EQ(count("dossier__folder_to_artifacts"), 0);
  // The only folder of a level goes without trouble; an unknown one is refused.
  auto only = folder(d.id, "Only", first.id);
  run([&] { return dossier->removeFolder(only.id); });
  EXPECT_TRUE(level(d.id, first.id).empty());
  EXPECT_THROW(run([&] { return dossier->removeFolder(only.id); }), std::runtime_error);
}

TEST_F(Folders, RemovingAFolderMergesSameNamedFoldersIntoTheOlderAndFilesEachArtifactOnce) {
  auto d = divider("Season");
  auto parent = folder(d.id, "Parent");
  auto keeper = folder(d.id, "Video", parent.id);
  folder(d.id, "Old clip", keeper.id);
  auto gone = folder(d.id, "Gone", parent.id);
  auto twin = folder(d.id, " video ", gone.id);
  folder(d.id, "New clip", twin.id);
  Tsid both = document(71, "Both"), onlyTwin = document(72, "Twin only"), inGone = document(73, "In gone");
  run([&] { return dossier->addArtifactToDivider(both, d.id, keeper.id); });
  run([&] { return dossier->addArtifactToDivider(both, d.id, twin.id); });
  run([&] { return dossier->addArtifactToDivider(onlyTwin, d.id, twin.id); });
  run([&] { return dossier->addArtifactToDivider(inGone, d.id, gone.id); });
  run([&] { return dossier->addArtifactToDivider(both, d.id, parent.id); });

  run([&] { return dossier->removeFolder(gone.id); });
  EXPECT_FALSE(run([&] { return dossier->getFolder(twin.id); }).has_value());
  EXPECT_EQ(level(d.id, parent.id), (std::vector<std::pair<std::string, std::int64_t>>{{"Video", 0}}));
  EXPECT_EQ(level(d.id, keeper.id),
            (std::vector<std::pair<std::string, std::int64_t>>{{"Old clip", 0}, {"New clip", 1}}));
  EXPECT_EQ(artifactsIn(keeper.id), (std::vector<std::string>{"Both", "Twin only"}));
  // The removed folder's own artifact went to the parent, which already held "Both" once.
  EXPECT_EQ(artifactsIn(parent.id), (std::vector<std::string>{"Both", "In gone"}));
}

TEST_F(Folders, AnArtifactIsFiledOnceInAFolderAndLeavesTheDividerWithItsLastFolderUnlessKept) {
  auto d = divider("Season");
  auto f = folder(d.id, "Clips");
  auto g = folder(d.id, "Best");
  Tsid doc = document(71, "Report");
  for (int i = 0; i < 2; ++i) run([&] { return dossier->addArtifactToDivider(doc, d.id, f.id); });
  run([&] { return dossier->addArtifactToDivider(doc, d.id, std::nullopt); });
  EXPECT_EQ(count("dossier__folder_to_artifacts"), 1);
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 1);
  EXPECT_EQ(artifactsIn(f.id), std::vector<std::string>{"Report"});
  EXPECT_TRUE(reread(d.id).notAssociatedArtifacts.empty());

  // Moved between folders of the divider: out of one, into the other, still in the divider.
  run([&] { return dossier->moveArtifact(doc, d.id, g.id, d.id, f.id); });
  EXPECT_EQ(artifactsIn(f.id), std::vector<std::string>{});
  EXPECT_EQ(artifactsIn(g.id), std::vector<std::string>{"Report"});
  // Taken out of its last folder but kept: it stays outside folders.
  run([&] { return dossier->removeArtifactFromDivider(doc, d.id, g.id, true); });
  EXPECT_EQ(artifactNames(reread(d.id).notAssociatedArtifacts), std::vector<std::string>{"Report"});
  run([&] { return dossier->addArtifactToDivider(doc, d.id, g.id); });
  run([&] { return dossier->removeArtifactFromDivider(doc, d.id, g.id, false); });
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 0);
  EXPECT_TRUE(reread(d.id).notAssociatedArtifacts.empty());
  EXPECT_FALSE(run([&] { return dossier->getDividerToArtifactReference(doc, d.id); }).has_value());
  // Removing what is not there is refused with its text.
  try {
    run([&] { return dossier->removeArtifactFromDivider(doc, d.id, std::nullopt, false); });
    ADD_FAILURE() << "removed twice";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Reference between divider with id " + d.id.toDecimal() +
                                         " and artifact with coordinate id " + doc.toDecimal() + " not found");
  }
}

TEST_F(Folders, ArtifactsCarryTheirTagsAndAModuleDividerShowsWhatNoneOfItsFoldersHolds) {
  moduleDivider(501, "documents", user);
  Tsid report = document(71, "Report"), plan = document(72, "Plan");
  auto f = folder(Tsid(501), "Filed");
  run([&] { return dossier->addArtifactToDivider(report, Tsid(501), f.id); });
  auto tag = newTag("Urgent");
  auto other = newTag("Later");
  run([&] {
    return dossier->changeArtifactTags(report, std::set<Tsid>{},
                                       std::set<Tsid>{tag.artifactCoordinateId, other.artifactCoordinateId});
  });
  // Toggling one of the initial tags removes it.
  run([&] {
    return dossier->changeArtifactTags(report, std::set<Tsid>{tag.artifactCoordinateId, other.artifactCoordinateId},
                                       std::set<Tsid>{other.artifactCoordinateId});
  });
  auto module = reread(Tsid(501));
  ASSERT_EQ(module.folder(f.id)->artifacts.size(), 1u);
  const auto& filed = module.folder(f.id)->artifacts.front();
  EXPECT_EQ(filed.name, "Report");
  ASSERT_EQ(filed.tags.size(), 1u);
  EXPECT_EQ(filed.tags.front().displayName, "Urgent");
  EXPECT_TRUE(filed.dateAddedToDivider.has_value());
  EXPECT_EQ(artifactNames(module.notAssociatedArtifacts), std::vector<std::string>{"Plan"});
  // Removing a tag the artifact does not carry fails the whole change.
  EXPECT_THROW(run([&] {
                 return dossier->changeArtifactTags(report, std::set<Tsid>{other.artifactCoordinateId},
                                                    std::set<Tsid>{other.artifactCoordinateId, tag.artifactCoordinateId});
               }),
               std::runtime_error);
  EXPECT_EQ(reread(Tsid(501)).folder(f.id)->artifacts.front().tags.size(), 1u);

  // The bulk operations answer by tag; a removal of one the artifact does not carry takes back the others too.
  const std::vector<Tsid> both{tag.artifactCoordinateId, other.artifactCoordinateId};
  auto made = run([&] { return dossier->createReferencesBetweenArtifactAndTags(plan, both); });
  ASSERT_EQ(made.size(), 2u);
  for (Tsid t : both) {
    ASSERT_TRUE(made.count(t)) << t.toDecimal();
    EXPECT_EQ(made.at(t).sourceArtifactCoordinateId, plan);
    EXPECT_EQ(made.at(t).destinationArtifactCoordinateId, t);
  }
  auto third = newTag("Someday");
  try {
    run([&] {
      return dossier->deleteReferencesBetweenArtifactAndTags(plan, {tag.artifactCoordinateId, third.artifactCoordinateId});
    });
    ADD_FAILURE() << "a tag the artifact does not carry was removed";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "An error occurred while performing bulk operation to artifact tags (Operation: "
              "deleteReferenceBetweenArtifactAndTag)");
  }
  auto tagsOfPlan = run([&] { return dossier->getTagDtosForArtifactCoordinateIds({plan}); });
  ASSERT_EQ(tagsOfPlan[plan].size(), 2u) << "both associations kept";
}

TEST_F(Folders, AModuleThatOffersNothingToOthersLeavesItsDividerEmptyAndSaysWhichModule) {
  moduleDivider(502, "calendar", user);
  document(71, "Report");
  std::vector<std::string> severe;
  auto& hub = platform::logging::LogHub::instance();
  auto listener = hub.addListener([&](const platform::logging::LogRecord& r) {
    if (r.level == platform::logging::Level::SEVERE) severe.push_back(r.message);
  });
  auto calendar = reread(Tsid(502));
  auto offered = run([&] { return dossier->getAllAvailableArtifactsForExternalModule("calendar"); });
  auto documents = run([&] { return dossier->getAllAvailableArtifactsForExternalModule("documents"); });
  hub.removeListener(listener);
  EXPECT_TRUE(calendar.notAssociatedArtifacts.empty());
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ(documents.size(), 1u);
  EXPECT_EQ(std::count(severe.begin(), severe.end(), "Service with public artifacts not found for module calendar"), 2);
  // The dossier's own section still has the document: no divider holds it.
  auto outside = run([&] { return dossier->getAvailableArtifactsForExternalModulesNotInDividers({calendar}); });
  EXPECT_EQ(artifactNames(outside), std::vector<std::string>{"Report"});
}

}  // namespace
}  // namespace veltra::dossier

namespace veltra::dossier {
namespace {

class ManyArtifacts : public DossierTestWindow {};

TEST_F(ManyArtifacts, AFolderWithMoreArtifactsThanOneStatementTakesShowsThemAll) {
  auto d = divider("Archive");
  auto f = folder(d.id, "Everything");
  constexpr std::int64_t n = 1234;
  std::string count = "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < " +
                      std::to_string(n - 1) + ") ";
  sql(count +
      "INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, module_artifact_type, "
      "type, artifact_id) SELECT 3000000 + k, 1, '/', 'documents', 'document', 'MODULE', 5000000 + k FROM n");
  sql(count +
      "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
      "destination_artifact_coordinate_id, type) SELECT 4000000 + k, 1, " + d.artifactCoordinateId.toDecimal() +
      ", 3000000 + k, 'MODULE_INTERNAL_USAGE' FROM n");
  sql(count +
      "INSERT INTO dossier__divider_to_artifacts (id, divider_id, artifact_reference_id, creation_date) "
      "SELECT 6000000 + k, " + d.id.toDecimal() + ", 4000000 + k, 1 FROM n");
  sql(count +
      "INSERT INTO dossier__folder_to_artifacts (id, folder_id, divider_to_artifact_id, creation_date) "
      "SELECT 7000000 + k, " + f.id.toDecimal() + ", 6000000 + k, 1 FROM n WHERE k % 2 = 0");
  for (std::int64_t k = 0; k < n; ++k) documents->names[Tsid(3000000 + k)] = "Doc " + std::to_string(k);

  auto again = reread(d.id);
  EXPECT_EQ(again.folder(f.id)->artifacts.size(), static_cast<std::size_t>(n / 2));
  EXPECT_EQ(again.notAssociatedArtifacts.size(), static_cast<std::size_t>(n / 2));
  EXPECT_EQ(again.allArtifacts().size(), static_cast<std::size_t>(n));
  std::set<Tsid> seen;
  for (const auto& a : again.allArtifacts()) seen.insert(a.artifactCoordinateId);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(n));
  EXPECT_TRUE(seen.count(Tsid(3000000 + n - 1)));
}

// More artifacts than one statement takes, some filed in two folders or through two dividers, some tagged, some no
// longer described by their module: every read of a folder describes each artifact once, with its own tags and the
// date of its newest divider link, in every folder that holds it.
TEST_F(ManyArtifacts, EachFiledArtifactKeepsItsTagsAndNewestDateInEveryFolderAcrossSlices) {
  auto d = divider("Archive");
  auto e = divider("Season");
  auto all = folder(d.id, "All");
  auto some = folder(d.id, "Some");
  auto other = folder(e.id, "Other");
  constexpr std::int64_t n = 5300;
  const std::int64_t early = 1000, late = 9000;
  auto coordinate = [](std::int64_t k) { return Tsid(3000000 + k); };
  const std::set<std::int64_t> inOther{2, 4999, 5000};
  // Both in the second slice of the load, one of them in the moved folder; the first slice is all described.
  const std::set<std::int64_t> undescribed{5001, 5005};
  auto tag = newTag("Urgent");
  auto later = newTag("Later");
  const std::map<std::int64_t, std::vector<Tsid>> tagged{{0, {tag.artifactCoordinateId}},
                                                         {7, {later.artifactCoordinateId}},
                                                         {4999, {tag.artifactCoordinateId, later.artifactCoordinateId}},
                                                         {5000, {later.artifactCoordinateId}},
                                                         {5001, {tag.artifactCoordinateId}},
                                                         {5299, {tag.artifactCoordinateId}}};
  std::string upTo = "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < " +
                     std::to_string(n - 1) + ") ";
  sql(upTo +
      "INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, module_artifact_type, "
      "type, artifact_id) SELECT 3000000 + k, 1, '/', 'documents', 'document', 'MODULE', 5000000 + k FROM n");
  sql(upTo +
      "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
      "destination_artifact_coordinate_id, type) SELECT 4000000 + k, 1, " + d.artifactCoordinateId.toDecimal() +
      ", 3000000 + k, 'MODULE_INTERNAL_USAGE' FROM n");
  sql(upTo +
      "INSERT INTO dossier__divider_to_artifacts (id, divider_id, artifact_reference_id, creation_date) "
      "SELECT 6000000 + k, " + d.id.toDecimal() + ", 4000000 + k, " + std::to_string(early) + " FROM n");
  sql(upTo +
      "INSERT INTO dossier__folder_to_artifacts (id, folder_id, divider_to_artifact_id, creation_date) "
      "SELECT 7000000 + k, " + all.id.toDecimal() + ", 6000000 + k, 1 FROM n");
  sql(upTo +
      "INSERT INTO dossier__folder_to_artifacts (id, folder_id, divider_to_artifact_id, creation_date) "
      "SELECT 7100000 + k, " + some.id.toDecimal() + ", 6000000 + k, 1 FROM n WHERE k % 7 = 0");
  // The second divider's links are newer (larger ids) and dated later.
  for (std::int64_t k : inOther) {
    sql("INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
        "destination_artifact_coordinate_id, type) VALUES (?, 1, ?, ?, 'MODULE_INTERNAL_USAGE')",
        persistence::sqlArgs(4100000 + k, e.artifactCoordinateId.toLong(), coordinate(k).toLong()));
    sql("INSERT INTO dossier__divider_to_artifacts (id, divider_id, artifact_reference_id, creation_date) "
        "VALUES (?, ?, ?, ?)",
        persistence::sqlArgs(6100000 + k, e.id.toLong(), 4100000 + k, late));
    sql("INSERT INTO dossier__folder_to_artifacts (id, folder_id, divider_to_artifact_id, creation_date) "
        "VALUES (?, ?, ?, 1)",
        persistence::sqlArgs(7200000 + k, other.id.toLong(), 6100000 + k));
  }
  std::int64_t association = 8000000;
  for (const auto& [k, tags] : tagged) {
    for (Tsid t : tags) {
      sql("INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
          "destination_artifact_coordinate_id, type) VALUES (?, 1, ?, ?, 'ASSOCIATION')",
          persistence::sqlArgs(association++, coordinate(k).toLong(), t.toLong()));
    }
  }
  for (std::int64_t k = 0; k < n; ++k) {
    if (!undescribed.count(k)) documents->names[coordinate(k)] = "Doc " + std::to_string(k);
  }
  const std::map<Tsid, std::string> tagNames{{tag.artifactCoordinateId, "Urgent"}, {later.artifactCoordinateId, "Later"}};

  // What a folder must show: the described artifacts it files, each with its name, tags and newest date.
  auto expectHolds = [&](const std::string& how, const std::vector<DividerArtifactDto>& artifacts, auto files) {
    std::map<std::int64_t, const DividerArtifactDto*> shown;
    for (const auto& a : artifacts) {
      EXPECT_TRUE(shown.emplace(a.artifactCoordinateId.toLong() - 3000000, &a).second) << how << ": twice";
    }
    std::size_t expected = 0;
    for (std::int64_t k = 0; k < n; ++k) {
      if (!files(k) || undescribed.count(k)) continue;
      ++expected;
      auto at = shown.find(k);
      if (at == shown.end()) {
        ADD_FAILURE() << how << ": artifact " << k << " missing";
        continue;
      }
      const auto& a = *at->second;
      EXPECT_EQ(a.name, "Doc " + std::to_string(k)) << how;
      EXPECT_EQ(a.dateAddedToDivider,
                std::optional<core::DateTime>(core::DateTime(std::chrono::microseconds(inOther.count(k) ? late : early))))
          << how << ": artifact " << k;
      std::set<std::string> names, wanted;
      for (const auto& t : a.tags) names.insert(t.displayName);
      if (auto t = tagged.find(k); t != tagged.end()) {
        for (Tsid id : t->second) wanted.insert(tagNames.at(id));
      }
      EXPECT_EQ(names, wanted) << how << ": artifact " << k;
    }
    EXPECT_EQ(shown.size(), expected) << how;
  };
  auto inAll = [](std::int64_t) { return true; };
  auto inSome = [](std::int64_t k) { return k % 7 == 0; };
  auto inOtherFolder = [&](std::int64_t k) { return inOther.count(k) > 0; };

  auto both = run([&] { return dossier->getDividerFoldersByDividerIds({d.id, e.id}); });
  ASSERT_EQ(both[d.id].size(), 2u);
  ASSERT_EQ(both[e.id].size(), 1u);
  for (const auto& f : both[d.id]) {
    if (f.id == all.id) expectHolds("load, all", f.artifacts, inAll);
    if (f.id == some.id) expectHolds("load, some", f.artifacts, inSome);
  }
  expectHolds("load, other", both[e.id].front().artifacts, inOtherFolder);

  // Read alone, a folder knows only its own divider's links.
  auto alone = run([&] { return dossier->getFolder(other.id); });
  ASSERT_TRUE(alone.has_value());
  expectHolds("folder", alone->artifacts, inOtherFolder);

  auto moved = run([&] { return dossier->moveFolder(some.id, all.id, 0); });
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->parentId, std::optional<Tsid>(all.id));
  // None of the moved folder's artifacts has a link in the second divider.
  expectHolds("move", moved->artifacts, inSome);
  // A move of a folder whose artifacts are all described and tagged across the first slice's end.
  auto top = run([&] { return dossier->moveFolder(other.id, std::nullopt, 1); });
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->positionInLevel, 1);
  expectHolds("move, other", top->artifacts, inOtherFolder);
}

}  // namespace
}  // namespace veltra::dossier
