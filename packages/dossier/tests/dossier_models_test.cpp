// The dossier's values: settings read strictly, folder lists turned into trees, and the pruning of dividers by a
// search text and by tags.

#include <gtest/gtest.h>

#include <functional>

#include "veltra/dossier/models.h"

namespace veltra::dossier {
namespace {

DividerArtifactDto artifact(std::int64_t id, std::string name, std::vector<std::string> tagNames = {}) {
  DividerArtifactDto a;
  a.artifactCoordinateId = Tsid(id);
  a.name = std::move(name);
  a.moduleName = "documents";
  for (const auto& t : tagNames) {
    tags::TagDto tag;
    tag.displayName = t;
    a.tags.push_back(tag);
  }
  return a;
}

DividerFolderDto folder(std::int64_t id, std::optional<std::int64_t> parent, std::int64_t position,
                        std::vector<DividerArtifactDto> artifacts = {}) {
  DividerFolderDto f;
  f.id = Tsid(id);
  f.dividerId = Tsid(1);
  f.name = "f" + std::to_string(id);
  if (parent) f.parentId = Tsid(*parent);
  f.positionInLevel = position;
  f.artifacts = std::move(artifacts);
  return f;
}

DividerDto adHoc(std::vector<DividerFolderDto> folders, std::vector<DividerArtifactDto> outside = {}) {
  return DividerDto(std::move(folders), Tsid(100), core::DateTime{}, {}, Tsid(1), std::nullopt, std::string("D"),
                    std::move(outside), Tsid(7), std::nullopt);
}

std::vector<std::int64_t> folderIds(const DividerDto& d) {
  std::vector<std::int64_t> out;
  for (const auto& f : d.allFolders) out.push_back(f.id.toLong());
  return out;
}

TEST(DividerSettingsJson, BothKeysAreRequiredWithTheirTypes) {
  EXPECT_EQ(DividerSettings::fromJson({{"name", "Docs"}, {"force_name", true}}), (DividerSettings{"Docs", true}));
  EXPECT_EQ(DividerSettings::fromJson(DividerSettings{"X", false}.toJson()), (DividerSettings{"X", false}));
  for (const auto& bad : std::vector<nlohmann::json>{
           {{"name", "Docs"}}, {{"force_name", true}}, {{"name", 5}, {"force_name", true}},
           {{"name", "Docs"}, {"force_name", "yes"}}, nlohmann::json::array(), nlohmann::json()}) {
    EXPECT_THROW(DividerSettings::fromJson(bad), std::invalid_argument) << bad.dump();
  }
}

TEST(FolderTrees, RootsKeepTheirOrderAndChildrenFollowTheList) {
  auto trees = generateTreeFromFoldersList({folder(2, std::nullopt, 1), folder(3, 2, 0), folder(1, std::nullopt, 0),
                                            folder(4, 2, 1), folder(5, 4, 0)});
  ASSERT_EQ(trees.size(), 2u);
  EXPECT_EQ(trees[0].first, Tsid(2));
  EXPECT_EQ(trees[1].first, Tsid(1));
  std::vector<std::int64_t> preorder;
  for (const auto& f : foldersOf(trees[0].second)) preorder.push_back(f.id.toLong());
  EXPECT_EQ(preorder, (std::vector<std::int64_t>{2, 3, 4, 5}));
  auto sorted = sortedRoots(trees);
  EXPECT_EQ(sorted[0].root()->data.id, Tsid(1));
}

DividerFolderDto inDivider(DividerFolderDto f, std::int64_t dividerId) {
  f.dividerId = Tsid(dividerId);
  return f;
}

// Synced parents that do not lead to a top folder of the divider (two devices each moved one folder into the other;
// a parent in another divider; a parent this device never got) still give every folder a place: the smallest id of
// each loop, and a folder whose parent is not one of its divider's folders, stand at the top, and what they hold
// stays in the divider.
TEST(FolderTrees, FoldersWhoseParentsLeadNowhereInTheirDividerAreShownAtTheTop) {
  struct Case {
    const char* what;
    std::vector<DividerFolderDto> folders;
    std::vector<std::int64_t> roots;
    std::vector<std::int64_t> preorder;  // every tree, in the roots' order
  };
  const std::vector<Case> cases = {
      {"two folders moved into each other, one below them, one apart",
       {folder(2, 1, 0), folder(1, 2, 0), folder(3, 2, 1), folder(4, std::nullopt, 1)}, {1, 4}, {1, 2, 3, 4}},
      {"a folder that is its own parent", {folder(5, 5, 0), folder(6, 5, 0)}, {5}, {5, 6}},
      {"a loop of three met from below it",
       {folder(12, 10, 0), folder(11, 9, 0), folder(10, 11, 0), folder(9, 10, 0)}, {9}, {9, 11, 10, 12}},
      {"a parent this device does not hold, with a child of its own",
       {folder(2, std::nullopt, 0), folder(3, 9, 1), folder(4, 3, 0)}, {2, 3}, {2, 3, 4}},
      {"a parent in another divider, listed with it",
       {folder(2, std::nullopt, 0), inDivider(folder(3, std::nullopt, 0), 2), folder(4, 3, 1), folder(5, 4, 0)},
       {2, 3, 4}, {2, 3, 4, 5}},
      {"a loop closed through another divider's folder",
       {folder(6, 7, 0), inDivider(folder(7, 6, 0), 2), folder(8, 6, 0)}, {6, 7}, {6, 8, 7}},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> roots, preorder;
    for (const auto& [id, tree] : generateTreeFromFoldersList(c.folders)) {
      roots.push_back(id.toLong());
      for (const auto& f : foldersOf(tree)) preorder.push_back(f.id.toLong());
    }
    EXPECT_EQ(roots, c.roots) << c.what;
    EXPECT_EQ(preorder, c.preorder) << c.what;
  }
  auto d = adHoc({folder(2, 1, 0, {artifact(10, "inside the loop")}), folder(1, 2, 0)});
  std::vector<std::string> names;
  for (const auto& a : d.allArtifacts()) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"inside the loop"}));
  EXPECT_EQ(d.folder(Tsid(1))->parentId, std::optional<Tsid>(Tsid(2))) << "the stored parent is kept";
  auto stray = adHoc({folder(3, 9, 0, {artifact(11, "under a missing parent")}), folder(4, std::nullopt, 1)});
  EXPECT_EQ(stray.folders.size(), 2u);
  ASSERT_EQ(stray.allArtifacts().size(), 1u);
  EXPECT_EQ(stray.allArtifacts().front().name, "under a missing parent");
  EXPECT_EQ(stray.folder(Tsid(3))->parentId, std::optional<Tsid>(Tsid(9))) << "the stored parent is kept";
}

TEST(FolderTrees, ADividerListsEachArtifactOnceFoldersFirst) {
  auto d = adHoc({folder(2, std::nullopt, 0, {artifact(10, "A")}), folder(3, 2, 0, {artifact(11, "B"), artifact(10, "A")})},
                 {artifact(12, "C"), artifact(11, "B")});
  std::vector<std::string> names;
  for (const auto& a : d.allArtifacts()) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(d.folder(Tsid(3))->parentId, std::optional<Tsid>(Tsid(2)));
  EXPECT_EQ(d.folder(Tsid(9)), nullptr);
}

TEST(FolderTrees, ARepeatedFolderIdKeepsItsFirstPlaceAndTheLaterFolder) {
  auto renamed = folder(2, std::nullopt, 0);
  renamed.name = "later";
  auto d = adHoc({folder(2, std::nullopt, 0), folder(3, std::nullopt, 1), renamed});
  EXPECT_EQ(folderIds(d), (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(d.folder(Tsid(2))->name, "later");
}

std::vector<std::string> namesOf(const std::vector<DividerArtifactDto>& artifacts) {
  std::vector<std::string> out;
  for (const auto& a : artifacts) out.push_back(a.name);
  return out;
}

TEST(FolderTrees, ACopyGivenTreesTakesTheirFoldersInPreOrderAndRebuildsTheTreesFromTheParents) {
  const auto d = adHoc({folder(1, std::nullopt, 0), folder(2, 1, 0), folder(3, 1, 1), folder(4, 2, 0),
                        folder(5, std::nullopt, 1)},
                       {artifact(10, "A")});
  // Trees whose nodes disagree with the folders' parents: 3 hangs under 4 here, under 1 by its parent.
  const std::function<persistence::TreeNodePtr<DividerFolderDto>(const persistence::TreeNodePtr<DividerFolderDto>&)> copyNode =
      [&](const persistence::TreeNodePtr<DividerFolderDto>& node) {
        std::vector<persistence::TreeNodePtr<DividerFolderDto>> children;
        for (const auto& c : node->children) children.push_back(copyNode(c));
        return std::make_shared<persistence::TreeNode<DividerFolderDto>>(node->data, std::move(children));
      };
  auto moved = copyNode(d.folders[0].second.root());
  auto three = moved->children[1];
  moved->children.pop_back();
  moved->children[0]->children[0]->children.push_back(three);
  const auto copy = d.copyWith(std::nullopt, std::vector<std::pair<Tsid, FolderTree>>{
                                                  {Tsid(5), d.folders[1].second}, {Tsid(1), FolderTree(moved)}});
  EXPECT_EQ(folderIds(copy), (std::vector<std::int64_t>{5, 1, 2, 4, 3}));
  ASSERT_EQ(copy.folders.size(), 2u);
  EXPECT_EQ(copy.folders[1].second.root()->children.size(), 2u) << "3 is back under its parent 1";
  EXPECT_EQ(namesOf(copy.notAssociatedArtifacts), (std::vector<std::string>{"A"}));
  EXPECT_EQ(copy.storedName, d.storedName);

  const auto fewer = d.copyWith(std::vector<DividerFolderDto>{folder(5, std::nullopt, 0)}, std::nullopt,
                                std::vector<DividerArtifactDto>{});
  EXPECT_EQ(folderIds(fewer), (std::vector<std::int64_t>{5}));
  EXPECT_TRUE(fewer.notAssociatedArtifacts.empty());
  EXPECT_EQ(folderIds(d.copyWith()), folderIds(d));
}

TEST(DividerArtifactRemoval, OutOfAFolderOrOutOfTheArtifactsOutsideFolders) {
  // Folder 2 holds A and B, folder 3 holds B; C lies outside folders twice.
  auto divider = adHoc({folder(2, std::nullopt, 0, {artifact(10, "A"), artifact(11, "B")}),
                        folder(3, std::nullopt, 1, {artifact(11, "B")})},
                       {artifact(12, "C"), artifact(12, "C")});
  struct Case {
    const char* what;
    std::int64_t artifactId;
    std::optional<std::int64_t> folderId;
    bool gives;
    std::vector<std::string> outside;      // the artifacts outside folders afterwards
    std::vector<std::string> inFolderTwo;  // folder 2's artifacts afterwards
  };
  const std::vector<Case> cases = {
      {"every outside record of the artifact goes", 12, std::nullopt, true, {}, {"A", "B"}},
      {"an artifact already gone from outside still gives the divider", 10, std::nullopt, true, {"C", "C"}, {"A", "B"}},
      {"the only occurrence in a folder moves outside", 10, 2, true, {"C", "C", "A"}, {"B"}},
      {"an artifact another folder holds does not move outside", 11, 2, true, {"C", "C"}, {"A"}},
      {"a folder the divider lacks gives nothing", 10, 9, false, {}, {}},
      {"an artifact the folder lacks gives nothing", 12, 2, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto folderId = c.folderId ? std::optional<Tsid>(Tsid(*c.folderId)) : std::nullopt;
    auto removed = divider.removeArtifact(Tsid(c.artifactId), folderId);
    ASSERT_EQ(removed.has_value(), c.gives);
    if (!removed) continue;
    EXPECT_EQ(namesOf(removed->notAssociatedArtifacts), c.outside);
    EXPECT_EQ(namesOf(removed->folder(Tsid(2))->artifacts), c.inFolderTwo);
    EXPECT_EQ(removed->status, divider.status);
  }
}

TEST(DividerPruning, SearchAndTagsKeepMatchingArtifactsAndTheFoldersThatLeadToThem) {
  auto d = adHoc({folder(2, std::nullopt, 0, {artifact(10, "Match report", {"Urgent"})}),
                  folder(3, 2, 0, {artifact(11, "Training plan", {"Later"})}),
                  folder(4, std::nullopt, 1, {artifact(12, "Budget")}), folder(5, 4, 0)},
                 {artifact(13, "Relatório", {"urgent"}), artifact(14, "Notes")});
  struct Case {
    std::string text;
    std::optional<std::vector<std::string>> tags;
    std::vector<std::int64_t> folders;
    std::vector<std::string> outside;
  };
  for (const Case& c : std::vector<Case>{
           {"", std::nullopt, {2, 3, 4, 5}, {"Relatório", "Notes"}},
           {"PLAN", std::nullopt, {2, 3}, {}},
           {"relatorio", std::nullopt, {}, {"Relatório"}},
           {"", std::vector<std::string>{" URGENT "}, {2}, {"Relatório"}},
           {"training", std::vector<std::string>{"urgent"}, {}, {}},
       }) {
    auto pruned = d.pruneDividerTree(c.text, c.tags);
    EXPECT_EQ(folderIds(pruned), c.folders) << c.text;
    std::vector<std::string> outside;
    for (const auto& a : pruned.notAssociatedArtifacts) outside.push_back(a.name);
    EXPECT_EQ(outside, c.outside) << c.text;
  }
  // The original is untouched.
  EXPECT_EQ(folderIds(d), (std::vector<std::int64_t>{2, 3, 4, 5}));
  EXPECT_EQ(d.folder(Tsid(3))->artifacts.size(), 1u);

  auto empty = adHoc({folder(6, std::nullopt, 0)});
  EXPECT_EQ(filterDividers({d, empty}, "", std::nullopt).size(), 2u);
  auto found = filterDividers({d, empty}, "budget", std::nullopt);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(folderIds(found[0]), (std::vector<std::int64_t>{4}));
}

// The page lists what the filter gives: the dividers oldest first, whether or not anything is searched.
TEST(DividerPruning, FilteredDividersComeOldestFirst) {
  auto made = [](std::int64_t id, int day, std::vector<DividerFolderDto> folders) {
    return DividerDto(std::move(folders), Tsid(100 + id), core::DateTime{} + std::chrono::days(day), {}, Tsid(id),
                      std::nullopt, "D" + std::to_string(id), {}, Tsid(7), std::nullopt);
  };
  std::vector<DividerDto> dividers{made(1, 5, {folder(2, std::nullopt, 0, {artifact(10, "Budget")})}),
                                   made(3, 1, {}),
                                   made(4, 3, {folder(5, std::nullopt, 0, {artifact(11, "Budget 2")})})};
  auto ids = [](const std::vector<DividerDto>& list) {
    std::vector<std::int64_t> out;
    for (const auto& d : list) out.push_back(d.id.toLong());
    return out;
  };
  EXPECT_EQ(ids(filterDividers(dividers, "", std::nullopt)), (std::vector<std::int64_t>{3, 4, 1}));
  EXPECT_EQ(ids(filterDividers(dividers, "budget", std::nullopt)), (std::vector<std::int64_t>{4, 1}));
}

TEST(DividerNames, AModuleDividerNeedsSettingsAndForcedSettingsNameIt) {
  auto module = [](std::optional<std::string> stored, std::optional<DividerSettings> settings) {
    return DividerDto({}, Tsid(100), core::DateTime{}, {}, Tsid(1), std::string("documents"), stored, {}, Tsid(7),
                      settings);
  };
  EXPECT_EQ(module(std::string("Mine"), DividerSettings{"Docs", false}).displayName(), "Mine");
  EXPECT_EQ(module(std::string("Mine"), DividerSettings{"Docs", true}).displayName(), "Docs");
  EXPECT_EQ(module(std::nullopt, DividerSettings{"Docs", false}).displayName(), "Docs");
  EXPECT_THROW(module(std::string("Mine"), std::nullopt), std::invalid_argument);
  EXPECT_THROW(DividerDto({}, Tsid(100), core::DateTime{}, {}, Tsid(1), std::nullopt, std::nullopt, {}, Tsid(7),
                          std::nullopt),
               std::invalid_argument);
}

// Two reads of a divider are the same only when they show the same: an action that kept its identity but shows
// another name (in any language) makes the divider, or the artifact that offers it, a new value.
TEST(DividerEquality, ActionsCountByTheNamesTheyShowInEveryLanguage) {
  auto open = [](std::string english, std::string portuguese) {
    return core::ActionModel(core::IconData{}, core::IconData{}, core::ArtifactActionType::global, "open",
                             [english, portuguese](const core::Locale& locale) {
                               return locale.languageCode == "pt" ? portuguese : english;
                             },
                             [](Tsid, std::optional<std::string>, core::ViewContext*, std::optional<Tsid>,
                                std::optional<core::MetadataMap>) { return platform::async::Future<void>::value(); },
                             Tsid(54));
  };
  auto withAction = [&](core::ActionModel action) {
    return DividerDto({}, Tsid(100), core::DateTime{}, {std::move(action)}, Tsid(1), std::nullopt, std::string("D"),
                      {}, Tsid(7), std::nullopt);
  };
  auto offering = [&](core::ActionModel action) {
    auto a = artifact(3, "Plan");
    a.actions[core::ArtifactActionType::global].push_back(std::move(action));
    return a;
  };
  struct Case {
    const char* what;
    core::ActionModel other;
    bool same;
  };
  const core::ActionModel base = open("Open Plan", "Abrir Plan");
  auto moved = base;
  moved.actionIdentifier = "edit";
  const std::vector<Case> cases = {
      {"the same names", open("Open Plan", "Abrir Plan"), true},
      {"another English name", open("Open Report", "Abrir Plan"), false},
      {"another Portuguese name", open("Open Plan", "Abrir Relatório"), false},
      {"another action", moved, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withAction(base) == withAction(c.other), c.same) << "divider, " << c.what;
    EXPECT_EQ(offering(base) == offering(c.other), c.same) << "artifact, " << c.what;
    auto outside = adHoc({}, {offering(base)});
    EXPECT_EQ(outside == adHoc({}, {offering(c.other)}), c.same) << "divider holding the artifact, " << c.what;
  }
}

}  // namespace
}  // namespace veltra::dossier
