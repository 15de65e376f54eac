// The module's texts and value helpers: formats, names, search, the ranged number input and the debounce that
// keeps the last change when the input ends.

#include <gtest/gtest.h>

#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;

TEST(MatchAnalysisTexts, BothLanguagesByLanguageOnly) {
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en", "US"));
  auto pt = lookupMatchAnalysisLocalizations(core::Locale("pt", "BR"));
  EXPECT_EQ(en->timelineOverviewCut("0:03", "0:10"), "cut 0:03 \u2013 0:10");
  EXPECT_EQ(pt->timelineEdgeFrozenOn("Start", "0:01", "12:00"), "Start 0:01 \u00b7 congelado em 12:00");
  EXPECT_EQ(en->timelinePauseOff("Pause"), "Pause \u00b7 off");
  EXPECT_EQ(pt->moduleShortName(), "Análise de vídeo");
  EXPECT_THROW(lookupMatchAnalysisLocalizations(core::Locale("iw")), core::UnsupportedLocaleError);
  MatchAnalysisLocalizationsDelegate delegate;
  EXPECT_TRUE(delegate.isSupported(core::Locale("pt")));
  EXPECT_FALSE(delegate.isSupported(core::Locale("de")));
  EXPECT_EQ(mandatoryFieldValidator(std::string("  "), *pt), std::optional<std::string>("Campo obrigatório"));
  EXPECT_EQ(mandatoryFieldValidator(std::nullopt, *en), std::optional<std::string>("Mandatory field"));
  EXPECT_FALSE(mandatoryFieldValidator(std::string(" x "), *en));
}

TEST(MatchAnalysisValues, DurationsNumbersAndNames) {
  struct Case {
    Microseconds d;
    std::string mmss, mss, hhmmss;
  };
  for (const auto& c : std::vector<Case>{{75s, "01:15", "1:15", "00:01:15"},
                                         {3725s, "62:05", "62:05", "01:02:05"},
                                         {-65s, "-1:05", "-1:05", "00:-1:05"},
                                         {90min, "90:00", "90:00", "01:30:00"}}) {
    EXPECT_EQ(toMmss(c.d), c.mmss);
    EXPECT_EQ(toMss(c.d), c.mss);
    if (c.d.count() >= 0) {
      EXPECT_EQ(toHhmmss(c.d), c.hhmmss);
    }
  }
  EXPECT_EQ(inSecondsWithMillisecondsPrecision(1'234'567us), 1.234);
  EXPECT_EQ(inSecondsWithMillisecondsPrecision(999us), 0.0);
  EXPECT_EQ(durationBySecondsWithMillisecondsPrecision(1.2345), 1235ms);
  EXPECT_EQ(durationBySecondsWithMillisecondsPrecision(0.0005), 1ms);
  EXPECT_THROW(durationBySecondsWithMillisecondsPrecision(std::nan("")), std::invalid_argument);
  EXPECT_EQ(toStringWithComma(3.14159), "3,14");
  EXPECT_EQ(toStringWithComma(2), "2,00");
  EXPECT_EQ(toStringWithComma(1234.5), "1234,50");
  EXPECT_EQ(sequentialName("Match", 2), "Match 2");
  EXPECT_EQ(sequentialName("Match", 3, "_"), "Match_3");
  EXPECT_EQ(sequentialName("Match", 0), "Match");
  EXPECT_EQ(replaceSpacesWithUnderscores("  two  words "), "two__words");
  EXPECT_TRUE(searchFilter("Ângelo", "ang"));
  EXPECT_TRUE(searchFilter("anything", ""));
  EXPECT_TRUE(searchFilter("anything", "   "));
  EXPECT_FALSE(searchFilter("Derby", "final"));
}

TEST(MatchAnalysisValues, TheRangedNumberInput) {
  NumericInRange range(0, 600);
  TextValue old{"12", 2};
  struct Case {
    TextValue typed;
    TextValue shown;
  };
  for (const auto& c : std::vector<Case>{{{"0601", 4}, {"600", 3}},
                                         {{"007", 3}, {"7", 1}},
                                         {{"1a2", 2}, old},
                                         {{"", 0}, {"0", 1}},
                                         {{"123", 3}, {"123", 3}},
                                         {{"99999999999999999999999", 23}, {"600", 3}}}) {
    EXPECT_EQ(range.formatEditUpdate(old, c.typed), c.shown) << c.typed.text;
  }
  // The shown 0 of an empty field is replaced by what is typed, with the caret before it or after it.
  TextValue zero{"0", 1};
  for (const auto& c : std::vector<Case>{{{"50", 1}, {"5", 1}},
                                         {{"05", 2}, {"5", 1}},
                                         {{"750", 2}, {"75", 2}},
                                         {{"0a", 2}, zero},
                                         {{"9990", 3}, {"600", 3}}}) {
    EXPECT_EQ(range.formatEditUpdate(zero, c.typed), c.shown) << c.typed.text;
  }
  EXPECT_EQ(range.formatEditUpdate({"10", 2}, {"100", 3}), (TextValue{"100", 3})) << "a typed 0 after a digit stays";
}

class Debounce : public platform::async::testing::LoopFixture {};

TEST_F(Debounce, CloseEventsCollapseAndTheLastOneSurvivesTheEnd) {
  platform::async::StreamController<int> input;
  auto seen = std::make_shared<std::vector<std::pair<int, std::int64_t>>>();
  auto start = loop.now();
  auto sub = debounce<int>(200ms)(input.stream()).listen([&, seen](int v) {
    seen->push_back({v, std::chrono::duration_cast<std::chrono::milliseconds>(loop.now() - start).count()});
  });
  input.add(1);
  loop.advance(100ms);
  input.add(2);
  loop.advance(150ms);
  input.add(3);
  loop.advance(300ms);
  loop.runUntilIdle();
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ(seen->at(0), (std::pair<int, std::int64_t>{3, 450}));
  input.add(4);
  loop.advance(50ms);
  auto closing = input.close();
  loop.runUntilIdle();
  ASSERT_EQ(seen->size(), 2u) << "the pending change is kept when the input ends";
  EXPECT_EQ(seen->at(1).first, 4);
  sub.cancel().ignore();
}

}  // namespace
}  // namespace veltra::match_analysis
