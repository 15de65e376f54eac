#include <gtest/gtest.h>

#include "veltra/match_analysis/dashboard_settings/teams/field_configurations.h"
#include "veltra/persistence/tables/match_analysis__template_markings.h"

namespace veltra::match_analysis {
namespace {

namespace p = persistence;
constexpr auto VerticalMark = p::MarkingType::vertical;
constexpr auto HorizontalMark = p::MarkingType::horizontal;

TEST(FieldConfigurations, BuiltInFieldsShareEightFixedLinesAndDifferInWhatIsDrawn) {
  struct Line {
    p::MarkingType type;
    double position;
    std::vector<p::DoubleInterval> halfSpace;
  };
  const std::vector<p::DoubleInterval> wide{{0, 0.276}, {0.724, 1}}, between{{0.1375, 0.8625}};
  const Line lines[] = {{VerticalMark, 0.1375, {}},          {VerticalMark, 0.8625, {}},
                        {VerticalMark, 0.31875, wide},        {VerticalMark, 0.68125, wide},
                        {HorizontalMark, 0.398333, between}, {HorizontalMark, 0.601667, between},
                        {HorizontalMark, 0.276, {}},         {HorizontalMark, 0.724, {}}};
  const auto standard = standardField(), half = halfSpaceField();
  EXPECT_EQ(standard.name, "Standard");
  EXPECT_EQ(half.name, "Half Space");
  for (const auto* field : {&standard, &half}) {
    EXPECT_DOUBLE_EQ(field->depth, 120);
    EXPECT_DOUBLE_EQ(field->width, 90);
    ASSERT_EQ(field->markings.size(), 8u);
  }
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    for (const auto* field : {&standard, &half}) {
      const auto& m = field->markings[i];
      EXPECT_EQ(m.type, lines[i].type);
      EXPECT_NEAR(m.position, lines[i].position, 1e-6);
      EXPECT_DOUBLE_EQ(m.createdFrom, 0.5);
      EXPECT_EQ(m.behaviour, p::MarkingBehaviour::fixed);
      EXPECT_EQ(m.sidesNames, p::MarkingSidesNames{});
    }
    EXPECT_TRUE(standard.markings[i].filledIntervals.intervals.empty()) << "every standard line is drawn whole";
    const auto& drawn = half.markings[i].filledIntervals.intervals;
    ASSERT_EQ(drawn.size(), lines[i].halfSpace.size());
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      EXPECT_NEAR(drawn[k].start, lines[i].halfSpace[k].start, 1e-6);
      EXPECT_NEAR(drawn[k].end, lines[i].halfSpace[k].end, 1e-6);
    }
  }
}

TEST(FieldConfigurations, SavedFieldsAreTheSameByNameSizeAndTemplateWhateverTheirLines) {
  p::TemplateMarking stored;
  stored.position = 0.4;
  stored.createdFrom = 1;
  stored.behaviour = p::MarkingBehaviour::adjustable;
  stored.type = HorizontalMark;
  stored.filledIntervals.intervals = {{0.1, 0.2}};
  stored.sidesNames = {"Ala", "Meio"};
  const auto copied = markingConfigurationFromTemplateMarking(stored);
  EXPECT_DOUBLE_EQ(copied.position, 0.4);
  EXPECT_DOUBLE_EQ(copied.createdFrom, 1);
  EXPECT_EQ(copied.behaviour, p::MarkingBehaviour::adjustable);
  EXPECT_EQ(copied.type, HorizontalMark);
  EXPECT_EQ(copied.filledIntervals, stored.filledIntervals);
  EXPECT_EQ(copied.sidesNames, stored.sidesNames);

  const FieldConfigurationItem a{std::nullopt, CustomFieldConfiguration{"Narrow", 105, 68, Tsid(7), {copied}}};
  const FieldConfigurationItem sameButLines{std::nullopt, CustomFieldConfiguration{"Narrow", 105, 68, Tsid(7), {}}};
  const FieldConfigurationItem otherTemplate{std::nullopt, CustomFieldConfiguration{"Narrow", 105, 68, Tsid(8), {}}};
  const FieldConfigurationItem otherSize{std::nullopt, CustomFieldConfiguration{"Narrow", 105, 70, Tsid(7), {}}};
  EXPECT_EQ(a, sameButLines);
  EXPECT_NE(a, otherTemplate);
  EXPECT_NE(a, otherSize);
  const FieldConfigurationItem standard{standardField(), std::nullopt}, half{halfSpaceField(), std::nullopt};
  EXPECT_NE(standard, half);
  EXPECT_NE(standard, a);
  EXPECT_TRUE(standard.isPredefined());
  EXPECT_FALSE(a.isPredefined());

  EXPECT_EQ(fieldSizeText(120, 90, false), "D 120M \u2022 W 90M");
  EXPECT_EQ(fieldSizeText(105, 68, true), "P 105M \u2022 L 68M");
  EXPECT_EQ(fieldSizeText(104.6, 67.5, false), "D 105M \u2022 W 68M");
}

}  // namespace
}  // namespace veltra::match_analysis
