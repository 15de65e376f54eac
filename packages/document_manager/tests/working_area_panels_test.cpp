// The free-document frame's panel state (widths, the settings panel, notifications) and the rule by which the
// shared rich-text controller takes the selected element's stored text without overwriting what is being typed.

#include <gtest/gtest.h>

#include "veltra/document_manager/free_document/working_area/panel_state.h"

namespace veltra::document_manager::working_area {
namespace {

TEST(PanelState, TheSettingsShowOnlyWhileFormattingABoundCellOrATable) {
  PanelStateManager panels;
  int told = 0;
  panels.addListener([&] { ++told; });
  EXPECT_EQ(panels.leftPanelWidth(), 300);
  EXPECT_EQ(panels.rightPanelWidth(), 0);

  panels.initialize(true);
  EXPECT_TRUE(panels.isInitialized());
  EXPECT_TRUE(panels.showSettings());
  panels.initialize(false);  // only the first counts
  EXPECT_TRUE(panels.showSettings());
  EXPECT_EQ(told, 1);

  struct Case {
    bool hasSelectedCell, isTable, isFormatting, shown;
  };
  const Case cases[] = {{true, false, true, true},   {false, true, true, true},  {true, true, true, true},
                        {false, false, true, false}, {true, false, false, false}, {false, true, false, false}};
  for (const auto& c : cases) {
    const int before = told;
    panels.updateFromTemplateState(c.hasSelectedCell, c.isTable, c.isFormatting);
    EXPECT_EQ(panels.showSettings(), c.shown) << c.hasSelectedCell << c.isTable << c.isFormatting;
    EXPECT_EQ(panels.rightPanelWidth(), c.shown ? 320 : 0);
    EXPECT_EQ(told, before + 1);  // told also when nothing changed
  }

  panels.toggleCollapsed();
  EXPECT_TRUE(panels.isCollapsed());
  EXPECT_EQ(panels.leftPanelWidth(), 14);
  panels.toggleCollapsed();
  EXPECT_EQ(panels.leftPanelWidth(), 300);
  // A listener that removes itself while told does not stop the others.
  int second = 0;
  std::uint64_t self = 0;
  self = panels.addListener([&] { panels.removeListener(self); });
  panels.addListener([&] { ++second; });
  panels.toggleCollapsed();
  panels.toggleCollapsed();
  EXPECT_EQ(second, 2);
}

TEST(PanelState, TheControllerTakesStoredTextButNeverOverTyping) {
  const std::string plan = R"([{"insert":"Plan\n"}])";
  const std::string boldPlan = R"([{"insert":"Plan","attributes":{"bold":true}},{"insert":"\n"}])";
  const std::string typed = R"([{"insert":"Plan for Sunday\n"}])";
  const std::string other = R"([{"insert":"Squad\n"}])";
  struct Case {
    const char* label;
    bool same;
    std::optional<std::string> stored, last;
    std::string controller;
    std::optional<std::string> loaded;
  };
  const Case cases[] = {
      {"another element: its text", false, other, plan, plan, other},
      {"another element without text: kept", false, std::nullopt, plan, plan, std::nullopt},
      {"same element, same text", true, plan, plan, plan, std::nullopt},
      {"same element, the controller already holds it", true, boldPlan, plan, boldPlan, std::nullopt},
      {"same element, a formatting change", true, boldPlan, plan, plan, boldPlan},
      {"same element while the user types", true, boldPlan, plan, typed, std::nullopt},
      {"same element, nothing remembered", true, boldPlan, std::nullopt, plan, std::nullopt},
      {"same element, the remembered text does not read", true, boldPlan, std::string("not json"), plan,
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(controllerTextToLoad(c.same, c.stored, c.last, c.controller), c.loaded) << c.label;
}

}  // namespace
}  // namespace veltra::document_manager::working_area
