// The folder-hierarchies editor's rows: drops with their reports, copies and dismissed choices, search and
// collapsing.

#include <gtest/gtest.h>

#include "veltra/dossier/hierarchies_tree.h"

namespace veltra::dossier {
namespace {

using Action = ReorderItemsInHierarchyActions;

// Folders are named; their ids come from their names.
struct Spec {
  std::string name;
  std::optional<std::string> parent;
  std::int64_t position;
};

Tsid idOf(const std::string& name) {
  std::uint64_t v = 1469598103934665603ull;
  for (char c : name) v = (v ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return Tsid(static_cast<std::int64_t>(v >> 2));
}

std::vector<DividerFolderDto> folders(const std::vector<Spec>& specs) {
  std::vector<DividerFolderDto> out;
  for (const auto& s : specs) {
    DividerFolderDto f;
    f.id = idOf(s.name);
    f.dividerId = Tsid(1);
    f.name = s.name;
    if (s.parent) f.parentId = idOf(*s.parent);
    f.positionInLevel = s.position;
    out.push_back(f);
  }
  return out;
}

// "A0 A1:1 B0" : name and level of every row, in order.
std::string layout(const HierarchiesTreeRows& rows, bool onlyVisible = false) {
  std::string out;
  for (const auto& r : rows.items()) {
    if (onlyVisible && !r.visible) continue;
    if (!out.empty()) out += " ";
    out += r.name + ":" + std::to_string(r.level);
  }
  return out;
}

std::string names(const std::vector<Tsid>& ids, const HierarchiesTreeRows& rows) {
  std::string out;
  for (auto id : ids) {
    for (const auto& r : rows.items()) {
      if (r.id == id) {
        if (!out.empty()) out += ",";
        out += r.name;
        break;
      }
    }
  }
  return out;
}

// A, A1 and A2 under A, B, C; stored positions out of list order so that sorting shows.
const std::vector<Spec> kFive = {{"C", {}, 2}, {"A2", "A", 1}, {"A", {}, 0}, {"A1", "A", 0}, {"B", {}, 1}};
// A with A1, B with B1.
const std::vector<Spec> kTwoPairs = {{"A", {}, 0}, {"A1", "A", 0}, {"B", {}, 1}, {"B1", "B", 0}};
// A with A1, which holds A1a; B.
const std::vector<Spec> kDeep = {{"A", {}, 0}, {"A1", "A", 0}, {"A1a", "A1", 0}, {"B", {}, 1}};

TEST(HierarchiesTreeRows, ALoopOfParentsIsListedFromItsSmallestFolder) {
  // P and Q name each other as parent, R hangs below Q; the dossier shows the loop from its smallest id.
  auto rows = HierarchiesTreeRows::fromFolders(folders({{"P", "Q", 0}, {"Q", "P", 0}, {"R", "Q", 1}, {"S", {}, 1}}));
  const bool pFirst = idOf("P") < idOf("Q");
  EXPECT_EQ(layout(rows), pFirst ? "P:0 Q:1 R:2 S:0" : "Q:0 P:1 R:1 S:0");
}

TEST(HierarchiesTreeRows, AFolderWhoseParentIsNotInItsDividerIsListedAtTheTopWithWhatItHolds) {
  struct Case {
    const char* what;
    std::vector<DividerFolderDto> folders;
    std::string layout;
  };
  // T's stored parent is X: missing from the list, or a folder of divider 2 listed with it.
  auto elsewhere = folders({{"A", {}, 0}, {"X", {}, 0}, {"T", "X", 1}, {"T1", "T", 0}});
  elsewhere[1].dividerId = Tsid(2);
  const std::vector<Case> cases = {
      {"parent missing", folders({{"A", {}, 0}, {"T", "X", 1}, {"T1", "T", 0}}), "A:0 T:0 T1:1"},
      {"parent in another divider", elsewhere, "A:0 X:0 T:0 T1:1"},
  };
  for (const auto& c : cases) {
    auto rows = HierarchiesTreeRows::fromFolders(c.folders);
    EXPECT_EQ(layout(rows), c.layout) << c.what;
  }
}

TEST(HierarchiesTreeRows, BuildsPreOrderByPositionWithExpanders) {
  auto rows = HierarchiesTreeRows::fromFolders(folders(kFive));
  EXPECT_EQ(layout(rows), "A:0 A1:1 A2:1 B:0 C:0");
  EXPECT_TRUE(rows.showsExpander(0));
  EXPECT_FALSE(rows.showsExpander(1));
  EXPECT_TRUE(rows.continuesBelow(1));   // A2 follows at the same level
  EXPECT_FALSE(rows.continuesBelow(2));  // B is shallower
  EXPECT_FALSE(rows.continuesBelow(4));
  EXPECT_EQ(rows.pathFor(2), (std::vector<std::size_t>{0, 2}));
}

struct DropCase {
  const char* label;
  const std::vector<Spec>* tree;
  std::string folder;
  std::size_t oldIndex, newIndex;
  std::optional<Action> choice;  // the answer when a choice is asked
  bool asks;
  std::string rowsAfter;
  std::optional<std::string> parent;  // of the report; "-" when nothing is reported
  std::string siblings;
};

class Drops : public ::testing::TestWithParam<DropCase> {};

TEST_P(Drops, MoveRowsAndReport) {
  const auto& c = GetParam();
  auto rows = HierarchiesTreeRows::fromFolders(folders(*c.tree));
  auto pending = rows.beginDrop(c.oldIndex, c.newIndex);
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->needsChoice, c.asks);
  auto report = rows.finishDrop(*pending, c.choice);
  EXPECT_EQ(layout(rows), c.rowsAfter);
  if (c.parent && *c.parent == "-") {
    EXPECT_FALSE(report.has_value());
    return;
  }
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->folderId, idOf(c.folder));
  EXPECT_EQ(report->action, c.asks ? *c.choice : Action::move);
  EXPECT_EQ(report->newParentId, c.parent ? std::optional<Tsid>(idOf(*c.parent)) : std::nullopt);
  EXPECT_EQ(names(report->siblings, rows), c.siblings);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Drops,
    ::testing::Values(
        DropCase{"SiblingAboveSibling", &kFive, "C", 4, 3, std::nullopt, false, "A:0 A1:1 A2:1 C:0 B:0", std::nullopt,
                 "A,C,B"},
        DropCase{"SubFolderAboveItsSibling", &kFive, "A2", 2, 1, std::nullopt, false, "A:0 A2:1 A1:1 B:0 C:0", "A",
                 "A2,A1"},
        DropCase{"FolderWithChildrenDownAmongRoots", &kFive, "A", 0, 4, std::nullopt, false, "B:0 A:0 A1:1 A2:1 C:0",
                 std::nullopt, "B,A,C"},
        DropCase{"RootToTheEnd", &kFive, "A", 0, 5, std::nullopt, false, "B:0 C:0 A:0 A1:1 A2:1", std::nullopt, "B,C,A"},
        DropCase{"SubFolderBetweenRootsMoved", &kFive, "A2", 2, 4, Action::move, true, "A:0 A1:1 B:0 A2:0 C:0",
                 std::nullopt, "A,B,A2,C"},
        DropCase{"SubFolderToTheEndBecomesRoot", &kFive, "A1", 1, 5, Action::move, true, "A:0 A2:1 B:0 C:0 A1:0",
                 std::nullopt, "A,B,C,A1"},
        DropCase{"IntoOtherFolderMoved", &kTwoPairs, "A1", 1, 3, Action::move, true, "A:0 B:0 A1:1 B1:1", "B", "A1,B1"},
        DropCase{"IntoOtherFolderCopied", &kTwoPairs, "A1", 1, 3, Action::copy, true, "A:0 A1:1 B:0 A1:1 B1:1", "B",
                 "A1,B1"},
        DropCase{"UpIntoOtherFolderCopied", &kTwoPairs, "B1", 3, 1, Action::copy, true, "A:0 B1:1 A1:1 B:0 B1:1", "A",
                 "B1,A1"},
        DropCase{"ChoiceDismissedPutsRowsBack", &kTwoPairs, "A1", 1, 3, std::nullopt, true, "A:0 A1:1 B:0 B1:1", "-", ""},
        DropCase{"SubtreeKeepsItsDepths", &kDeep, "A1", 1, 4, Action::move, true, "A:0 B:0 A1:0 A1a:1", std::nullopt,
                 "A,B,A1"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HierarchiesTreeRows, DropInsideOwnSubtreeOrOnItselfIsNoDrop) {
  auto rows = HierarchiesTreeRows::fromFolders(folders(kDeep));
  const auto before = layout(rows);
  EXPECT_FALSE(rows.beginDrop(0, 2).has_value());  // above A1a, below A itself
  EXPECT_FALSE(rows.beginDrop(1, 1).has_value());
  EXPECT_EQ(layout(rows), before);
}

TEST(HierarchiesTreeRows, DropBelowLastSubFolderTakesTheRowBelow) {
  auto rows2 = HierarchiesTreeRows::fromFolders(folders(kFive));
  // A1 dropped below A2 (above B): a root now, after the question.
  auto pending = rows2.beginDrop(1, 3);
  ASSERT_TRUE(pending.has_value());
  EXPECT_TRUE(pending->needsChoice);
  auto moved = rows2.finishDrop(*pending, Action::move);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(layout(rows2), "A:0 A2:1 A1:0 B:0 C:0");
  EXPECT_EQ(moved->newParentId, std::nullopt);
}

TEST(HierarchiesTreeRows, DraggedSubtreeHiddenDuringDragAndShownAfter) {
  auto rows = HierarchiesTreeRows::fromFolders(folders(kFive));
  rows.onTapItem(0);  // collapse A
  rows.onTapItem(0);  // expand again
  rows.onReorderStart(0);
  EXPECT_EQ(layout(rows, true), "A:0 B:0 C:0");
  rows.onReorderEnd();
  EXPECT_EQ(layout(rows, true), "A:0 A1:1 A2:1 B:0 C:0");
}

TEST(HierarchiesTreeRows, SearchShowsMatchesAndTheirFolders) {
  auto rows = HierarchiesTreeRows::fromFolders(folders({{"Équipe", {}, 0},
                                                        {"Jogos", "Équipe", 0},
                                                        {"Treino", "Équipe", 1},
                                                        {"Vídeos", {}, 1},
                                                        {"Treinos antigos", "Vídeos", 0}}));
  rows.updateSearchText(" TREINO ");
  EXPECT_EQ(layout(rows, true), "Équipe:0 Treino:1 Vídeos:0 Treinos antigos:1");
  EXPECT_TRUE(rows.items()[0].hasVisibleChildren);

  // A tapped row stays shown although it does not match; collapsing hides its matching child.
  rows.onTapItem(3);
  EXPECT_EQ(layout(rows, true), "Équipe:0 Treino:1 Vídeos:0");
  rows.updateSearchText("equipe");
  EXPECT_EQ(layout(rows, true), "Équipe:0");

  // Clearing the search shows the rows of expanded folders only.
  rows.updateSearchText("");
  EXPECT_EQ(layout(rows, true), "Équipe:0 Jogos:1 Treino:1 Vídeos:0");
}

TEST(HierarchiesTreeRows, CollapsedFolderHidesMatchingSubFolderButShowsItself) {
  auto rows = HierarchiesTreeRows::fromFolders(folders(kDeep));
  rows.onTapItem(1);  // collapse A1
  rows.updateSearchText("a1a");
  EXPECT_EQ(layout(rows, true), "A:0 A1:1");
  EXPECT_TRUE(rows.showsExpander(1));
}

}  // namespace
}  // namespace veltra::dossier
