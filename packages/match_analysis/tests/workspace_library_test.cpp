// The cuts library's texts that depend on values, in both languages: a row's name with its player, the rename
// dialog's check, the draft card's count and the question before the draft's cuts go.

#include <gtest/gtest.h>

#include "veltra/match_analysis/project_management/cuts_library_items.h"

namespace veltra::match_analysis {
namespace {

const MatchAnalysisLocalizations::CutsLibraryTexts& texts(const char* language) {
  static auto en = lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
  static auto pt = lookupMatchAnalysisLocalizations(core::Locale("pt", "PT"));
  return std::string(language) == "pt" ? pt->cutsLibrary() : en->cutsLibrary();
}

TEST(CutsLibraryTexts, TheRenameCheckLooksAtTheNameWithoutItsSurroundingSpaces) {
  struct Case {
    std::string name;
    std::optional<std::string> en, pt;
  };
  const std::string forbiddenEn = "The name cannot contain any of the following characters \\ / : * ? \" < >";
  const std::string forbiddenPt = "O nome não pode conter nenhum dos seguintes caracteres \\ / : * ? \" < >";
  for (const Case& c : std::vector<Case>{
           {"  ab  ", "Minimum 3 characters", "Mínimo de 3 caracteres"},
           {"  abc  ", std::nullopt, std::nullopt},
           {"ção", std::nullopt, std::nullopt},  // three characters in six bytes
           {"", "Minimum 3 characters", "Mínimo de 3 caracteres"},
           {"Goal.", "The name cannot end with a dot (.)", "O nome não pode terminar com um ponto (.)"},
           {"Goal|1", std::nullopt, std::nullopt},
           {"a/b c", forbiddenEn, forbiddenPt},
           {"say \"hi\"", forbiddenEn, forbiddenPt},
           {"<x>.", forbiddenEn, forbiddenPt}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cutNameValidator(c.name, texts("en")), c.en);
    EXPECT_EQ(cutNameValidator(c.name, texts("pt")), c.pt);
  }
}

TEST(CutsLibraryTexts, CountsNamesAndTheDeleteQuestion) {
  EXPECT_EQ(draftCount(1, texts("en")), "1 video selected");
  EXPECT_EQ(draftCount(2, texts("en")), "2 videos selected");
  EXPECT_EQ(draftCount(1, texts("pt")), "1 vídeo selecionados");
  EXPECT_EQ(draftCount(2, texts("pt")), "2 vídeos selecionados");
  EXPECT_EQ(cutDisplayName("Goal_01", std::string("Ana")), "Goal_01 (Ana)");
  EXPECT_EQ(cutDisplayName("Goal_01", std::nullopt), "Goal_01");

  EXPECT_EQ(deleteCutsQuestion({"Goal_01"}, texts("en")),
            "Are you sure you want to delete the cut Goal_01 from the project?");
  std::vector<std::string> thirteen;
  for (int i = 1; i <= 13; ++i) thirteen.push_back("c" + std::to_string(i));
  EXPECT_EQ(deleteCutsQuestion(thirteen, texts("pt")),
            "Tem a certeza que deseja eliminar o corte c1, c2, c3, c4, c5, c6, c7, c8, c9, c10... +3 do projecto?");
  std::vector<std::string> ten(thirteen.begin(), thirteen.begin() + 10);
  EXPECT_EQ(deleteCutsQuestion(ten, texts("en")),
            "Are you sure you want to delete the cut c1, c2, c3, c4, c5, c6, c7, c8, c9, c10 from the project?");
}

}  // namespace
}  // namespace veltra::match_analysis

#include "veltra/match_analysis/project_management/workspace_chrome.h"

namespace veltra::match_analysis {
namespace {

TEST(WorkspaceChrome, ColumnsShareTheWindowAndTheMenusManagerMovesThePanelsTogether) {
  struct Case {
    int width;
    bool rail, panel;
    WorkspaceColumnWidths widths;
  };
  for (const Case& c : std::vector<Case>{{1000, true, true, {91, 401, 508}},
                                         {1920, true, true, {91, 401, 1428}},
                                         {700, true, true, {91, 281, 328}},
                                         {1000, false, true, {0, 401, 599}},
                                         {1000, true, false, {91, 0, 909}},
                                         {200, true, true, {91, 200, 0}}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(workspaceColumnWidths(c.width, c.rail, c.panel), c.widths);
  }

  TopPanelController top;
  ProjectManagementSidePanelController side;
  MAMenuController menu;
  ProjectManagementMenusManager manager(top, side, menu);
  EXPECT_TRUE(menu.collapsed());
  EXPECT_FALSE(top.expanded());
  EXPECT_EQ(side.openItem(), std::nullopt);
  int sideNotices = 0;
  side.addListener([&] { ++sideNotices; });
  manager.showCutDashboard();
  manager.toggleVideoCutsLibrary();
  EXPECT_TRUE(side.isShowing(SidePanelItem::cutsLibrary));
  EXPECT_FALSE(top.expanded()) << "a library collapses the cut dashboard";
  manager.showVideoCutsLibrary();
  EXPECT_EQ(sideNotices, 2) << "showing the same library again is told too";
  manager.toggleVideosLibrary();
  EXPECT_TRUE(side.isShowing(SidePanelItem::videosLibrary));
  manager.toggleVideosLibrary();
  EXPECT_EQ(side.openItem(), std::nullopt);
  manager.hideSidePanel();
  EXPECT_EQ(sideNotices, 4) << "hiding a hidden panel tells nobody";
  manager.showMenu();
  manager.showVideosLibrary();
  manager.hideMenu();
  EXPECT_TRUE(menu.collapsed());
  EXPECT_EQ(side.openItem(), std::nullopt) << "closing the menu closes the panel";
}

}  // namespace
}  // namespace veltra::match_analysis
