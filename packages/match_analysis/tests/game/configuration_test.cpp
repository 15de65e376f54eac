#include <gtest/gtest.h>

#include "annotate_video_cut/game/helpers/annotations_configurations.h"
#include "annotate_video_cut/game/helpers/configuration_controls.h"
#include "game_fixture.h"
#include "veltra/core/shared/l10n/localization.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;

struct ConfigurationTest : GameFixture {
  std::shared_ptr<const MatchAnalysisLocalizations> en = lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
  std::shared_ptr<const MatchAnalysisLocalizations> pt = lookupMatchAnalysisLocalizations(core::Locale("pt", "PT"));

  template <class T>
  static T& find(Configurations& list, const std::string& className) {
    for (auto& c : list) {
      if (c->className == className) return dynamic_cast<T&>(*c);
    }
    throw std::runtime_error("no " + className);
  }
};

TEST_F(ConfigurationTest, TheArrowsControlsReadAndWriteItsStyleAndFollowItsShape) {
  auto a = arrow(1, {0, 0}, {100, 0});
  addAndMount(a);
  auto groups = configurationsOf(*a);
  ASSERT_EQ(groups.size(), 1u);  // no chroma key on the cut: no mask switch
  EXPECT_EQ(groups[0]->iconGlyph(), 0xE5D8u);
  auto list = groups[0]->concreteConfigurations(*en);
  std::vector<std::string> labels;
  for (auto& c : list) labels.push_back(c->label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Fill color", "Fill type", "Height", "Curvature", "Direction",
                                               "Fill opacity", "Line width", "Head width", "Head length"}));

  auto& curvature = find<SliderConfiguration>(list, "ArrowCurvatureConfiguration");
  EXPECT_FALSE(curvature.enabled());  // straight arrow
  find<SliderConfiguration>(list, "ArrowHeightConfiguration").setProgress(0.5);
  EXPECT_EQ(a->height(), 0.5);
  EXPECT_TRUE(curvature.enabled());

  auto& fill = find<OptionsConfiguration>(list, "ArrowFillTypeConfiguration");
  EXPECT_TRUE(fill.rebuildsPanel);
  fill.setValue(1);
  EXPECT_EQ(a->fillType(), ArrowFillType::dashed);
  auto& head = find<SliderConfiguration>(list, "ArrowHeadLengthConfiguration");
  EXPECT_FALSE(head.enabled());
  head.setProgress(1);  // refused while disabled
  EXPECT_FALSE(a->headLength());

  a->setHeadLength(95);
  EXPECT_EQ(head.progress(), 1);  // clamped
  auto& line = find<SliderConfiguration>(list, "ArrowLineWidthConfiguration");
  line.setProgress(0);
  EXPECT_EQ(a->lineWidth(), 1);

  auto& opacity = find<SliderConfiguration>(list, "FillColorOpacity");
  a->setFillColor(0xFF123456);
  opacity.setProgress(0);
  EXPECT_EQ(a->fillColor(), 0x00123456u);
  opacity.setProgress(1);
  EXPECT_EQ(a->fillColor(), 0xFF123456u);

  auto& direction = find<OptionsConfiguration>(list, "ArrowDirectionConfiguration");
  EXPECT_EQ(direction.options[0].glyph, 0xE5C4u);
  direction.setValue(0);
  EXPECT_EQ(a->direction(), ArrowDirection::backward);

  // Every change is stored 500 ms after the last one.
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_EQ(reports.metadata.size(), 1u);
  EXPECT_EQ(reports.metadata[0].second["direction"], "backward");
  EXPECT_EQ(reports.metadata[0].second["fill_type"], "dashed");
}

TEST_F(ConfigurationTest, TheQuadrilateralsControlsAndTheChromaKeySwitchWhileTheCutHasAMask) {
  auto q = quad(1, {0, 0, 50, 50});
  addAndMount(q);
  game->setHasMask(true);
  auto groups = configurationsOf(*q);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1]->tooltip(), "Chroma Key");
  auto list = groups[0]->concreteConfigurations(*pt);
  std::vector<std::string> labels;
  for (auto& c : list) labels.push_back(c->label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Tipo de preenchimento", "Cor do preenchimento", "Cor da borda",
                                               "Tamanho (Riscas)", "Largura da borda", "Tipo de borda",
                                               "Opacidade do preenchimento", "Opacidade da borda"}));
  auto& stripes = find<SliderConfiguration>(list, "StripesPatternWidthConfiguration");
  q->style().stripesWidth = 100;
  EXPECT_EQ(stripes.progress(), 1);
  stripes.setProgress(0);
  EXPECT_EQ(q->style().stripesWidth, 10);
  find<OptionsConfiguration>(list, "BorderTypeConfiguration").setValue(1);
  EXPECT_EQ(q->style().borderType, LineFillType::dashed);
  EXPECT_GT(q->dashedOutlinePath().subPathCount(), 1u);  // rebuilt at once

  auto mask = groups[1]->concreteConfigurations(*en);
  auto& flag = dynamic_cast<SwitchConfiguration&>(*mask[0]);
  EXPECT_EQ(flag.label, "Affected by chroma key");
  EXPECT_TRUE(flag.getValue());
  flag.setValue(false);
  EXPECT_FALSE(q->isOccludedByMask());
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_FALSE(reports.metadata.empty());
  EXPECT_EQ(reports.metadata.back().second["occludedByMask"], false);
}

TEST(ColourRowRules, ARecentColourListKeepsSevenAndTakesTheReplacedColourFirst) {
  const std::vector<std::uint32_t> start = ConfigurationsPanel::palette();
  ASSERT_EQ(start, (std::vector<std::uint32_t>{0xFF000000, 0xFF44546A, 0xFF4472C4, 0xFFED7D31, 0xFFA5A5A5, 0xFFFFC000,
                                                0xFF70AD47}));
  struct Case {
    const char* what;
    std::uint32_t old;
    std::vector<std::uint32_t> expected;
  };
  for (const Case& c : {
           Case{"a colour not listed goes first, the oldest goes", 0xFFE53935,
                {0xFFE53935, 0xFF000000, 0xFF44546A, 0xFF4472C4, 0xFFED7D31, 0xFFA5A5A5, 0xFFFFC000}},
           Case{"a listed colour leaves the list as it is", 0xFF4472C4, start},
           Case{"a transparent colour is never listed", 0x00E53935, start},
           Case{"a colour with some opacity is listed as it is", 0x80E53935,
                {0x80E53935, 0xFF000000, 0xFF44546A, 0xFF4472C4, 0xFFED7D31, 0xFFA5A5A5, 0xFFFFC000}},
       }) {
    SCOPED_TRACE(c.what);
    auto recent = start;
    ColourRow::remember(recent, c.old);
    EXPECT_EQ(recent, c.expected);
    EXPECT_EQ(recent.size(), 7u);
  }
}

TEST(ColourRowRules, AChosenColourKeepsTheCurrentOpacityAndTransparentClearsIt) {
  struct Case {
    const char* what;
    std::uint32_t current, chosen, applied;
  };
  for (const Case& c : {Case{"opaque on opaque", 0xFFE53935, 0xFF4472C4, 0xFF4472C4},
                        Case{"the current opacity is kept", 0x3EE53935, 0xFF4472C4, 0x3E4472C4},
                        Case{"transparent clears the colour", 0x3EE53935, 0x00000000, 0x00000000},
                        Case{"a colour on a transparent one shows", 0x00000000, 0xFF4472C4, 0xFF4472C4}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ColourRow::applied(c.current, c.chosen), c.applied);
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
