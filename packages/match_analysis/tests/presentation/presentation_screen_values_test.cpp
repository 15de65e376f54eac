// What the presentation's header shows and where its keys seek, and the texts by language.

#include <gtest/gtest.h>

#include "presentation/widgets/presentation_texts.h"
#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis::presentation {
namespace {

using namespace std::chrono_literals;
using us = std::chrono::microseconds;

TEST(PresentationScreenValues, PositionTextsAndSeekTargets) {
  struct Text {
    us position, total;
    std::string shown;
  };
  for (const auto& c : std::vector<Text>{{65s, 120s, "01:05 / 02:00"},
                                         {61min + 5s, 62min, "61:05 / 62:00"},
                                         {0s, 9s, "00:00 / 00:09"},
                                         {8999ms, 9s, "00:08 / 00:09"},
                                         {-1s, 9s, "00:00 / 00:09"}}) {
    EXPECT_EQ(presentationPositionText(c.position, c.total), c.shown) << c.shown;
  }
  struct Seek {
    us from, by, to;
  };
  for (const auto& c : std::vector<Seek>{{3s, -5s, 0s}, {3s, -1s, 2s}, {3s, 5s, 8s}, {0s, -1s, 0s}, {500ms, 1s, 1500ms}}) {
    EXPECT_EQ(presentationSeekTarget(c.from, c.by), c.to) << c.from.count() << " + " << c.by.count();
  }
}

TEST(PresentationScreenValues, TextsFollowTheModulesLanguage) {
  auto pt = lookupMatchAnalysisLocalizations(core::Locale("pt"));
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en"));
  EXPECT_EQ(PresentationTexts::of(*pt).loadFailed, "Não foi possível carregar a apresentação.");
  EXPECT_EQ(PresentationTexts::of(*en).loadFailed, "Unable to load the presentation.");
  EXPECT_EQ(PresentationTexts::of(*pt).notLocal("jogo"),
            "O vídeo \"jogo\" não está disponível localmente. Por favor, faça o download do vídeo.");
  EXPECT_EQ(PresentationTexts::of(*en).removeCutQuestion("press"),
            "Are you sure you want to remove cut press from presentation?");
}

}  // namespace
}  // namespace veltra::match_analysis::presentation
