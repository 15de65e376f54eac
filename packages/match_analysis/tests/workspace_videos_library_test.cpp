// The videos library's decisions without widgets: the name check of a video renamed in place, the search over the
// project's files, the import dates in both languages, and the controller that outlives the panel.

#include <gtest/gtest.h>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/project_management/videos_library.h"

namespace veltra::match_analysis {
namespace {

PlayableVideoFilePtr file(std::int64_t id, const std::string& name) {
  VideoFileDto dto;
  dto.id = Tsid(id);
  dto.overridedFileName = name;
  // 5 March 2024, midday (any time zone keeps the day).
  dto.assetData.importationDate = core::DateTime(std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) +
                                                 std::chrono::hours(12));
  return PlayableVideoFile::make(dto);
}

TEST(VideosLibraryNames, ForbiddenCharactersAndAFinalDotOrSpaceAreRefusedAnEmptyNamePasses) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"Derby 2024", true}, {"", true},        {"a.b", true},      {"%", true},       {"_", true},
      {"Ação final", true}, {"a*b", false},    {"a?b", false},     {"a\"b", false},   {"a>b", false},
      {"a<b", false},       {"a/b", false},    {"a:b", false},     {"a\\b", false},   {"final.", false},
      {"final ", false},    {".", false},      {" ", false},       {std::string(255, 'x'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidVideoName(c.name), c.valid) << "[" << c.name << "]";
}

TEST(VideosLibrarySearch, NamesMatchWithoutCaseOrAccentsInTheModelsOrder) {
  std::vector<PlayableVideoFilePtr> videos{file(1, "Derby Final"), file(2, "Training"), file(3, "Défense 2")};
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    for (const auto& v : filterVideos(videos, query)) out.push_back(v->name());
    return out;
  };
  EXPECT_EQ(names(""), (std::vector<std::string>{"Derby Final", "Training", "Défense 2"}));
  EXPECT_EQ(names("def"), (std::vector<std::string>{"Défense 2"}));
  EXPECT_EQ(names("  DERBY "), (std::vector<std::string>{"Derby Final"}));
  EXPECT_EQ(names("in"), (std::vector<std::string>{"Derby Final", "Training"}));
  EXPECT_TRUE(names("zzz").empty());
}

TEST(VideosLibraryDates, TheImportDateSpelledOutInTheUsersLanguageAndShort) {
  auto v = file(1, "Derby");
  EXPECT_EQ(longImportDate(v->videoFile, "en"), "March 5, 2024");
  EXPECT_EQ(longImportDate(v->videoFile, "pt"), "5 de março de 2024");
  EXPECT_EQ(shortImportDate(v->videoFile, "en"), "05/03/24");
}

TEST(VideosLibraryController, StartsInGridWithAnEmptySearchAndDisposingReleasesTheText) {
  VideosLibraryController controller;
  EXPECT_EQ(controller.viewMode(), VideosLibraryViewMode::grid);
  EXPECT_EQ(controller.search()->text(), "");
  controller.search()->setText("derby");
  controller.setViewMode(VideosLibraryViewMode::list);
  auto kept = controller.search();
  EXPECT_EQ(kept->text(), "derby");
  controller.dispose();
  EXPECT_NE(controller.search(), kept);
  EXPECT_EQ(controller.search()->text(), "");
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en"));
  auto pt = lookupMatchAnalysisLocalizations(core::Locale("pt"));
  EXPECT_EQ(tooltipOf(VideosLibraryViewMode::list, *en), "List view");
  EXPECT_EQ(tooltipOf(VideosLibraryViewMode::grid, *pt), "Vista de grelha");
  EXPECT_EQ(pt->deleteVideoQuestion("Derby"),
            "Tem a certeza que deseja eliminar o vídeo Derby do projecto? Todos os cortes relacionados com este vídeo "
            "serão eliminados.");
}

}  // namespace
}  // namespace veltra::match_analysis
