#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/tooltips.h"

namespace veltra::core {
namespace {

TEST(SmartPanelLayoutTest, PlacesThePanelBesideTheAnchorInsideTheMargins) {
  SmartPanelLayoutDelegate d;
  d.areaWidth = 1000;
  d.areaHeight = 800;
  d.gap = 4;
  d.margin = 8;
  d.maxWidth = 444;
  d.anchorWidth = 24;
  d.anchorHeight = 24;

  // Room above: above, left edges aligned.
  d.anchorX = 100;
  d.anchorY = 400;
  EXPECT_EQ(d.windowPosition(300, 100), (std::pair<double, double>{100, 296}));
  // Near the right edge: right-aligned with the anchor, never closer than the margin.
  d.anchorX = 900;
  EXPECT_EQ(d.windowPosition(300, 100).first, 924 - 300);
  d.anchorX = 990;
  d.anchorWidth = 20;
  EXPECT_EQ(d.windowPosition(300, 100).first, 1000 - 300 - 8);
  d.anchorWidth = 24;
  // Near the top with no room above: below, although above is preferred.
  d.anchorX = 100;
  d.anchorY = 20;
  EXPECT_EQ(d.windowPosition(300, 100).second, 48);
  // Lower half with room neither above nor below: above, pushed down to the top margin.
  d.anchorY = 500;
  EXPECT_EQ(d.windowPosition(300, 700).second, 8);
  // Below preferred and fitting there.
  d.preferBelow = true;
  d.anchorY = 400;
  EXPECT_EQ(d.windowPosition(300, 100).second, 428);
  // Attached to the anchor: the same place, in the coordinates of a box around the anchor.
  d.followAnchor = true;
  EXPECT_EQ(d.positionForChild(300, 100), (std::pair<double, double>{100 - 100 + 1000, 428 - 400 + 800}));

  auto limits = d.constraintsForChild();
  EXPECT_EQ(limits.maxWidth, 444);
  EXPECT_EQ(limits.maxHeight, 784);
  d.areaWidth = 10;
  d.areaHeight = 12;
  limits = d.constraintsForChild();
  EXPECT_EQ(limits.maxWidth, 0);
  EXPECT_EQ(limits.maxHeight, 0);

  SmartPanelLayoutDelegate same = d;
  EXPECT_FALSE(d.shouldRelayout(same));
  same.gap = 5;
  EXPECT_TRUE(d.shouldRelayout(same));
}

TEST(InputFormattersTest, WholeEditsAreAcceptedOrRefused) {
  const auto& digits = FilteringTextInputFormatterExtension::digitsOnly();
  const auto& decimals = FilteringTextInputFormatterExtension::decimalDigitsOnly();
  for (const char* ok : {"", "-", "007", "-12"}) EXPECT_EQ(digits("9", ok), ok) << ok;
  for (const char* bad : {"1-2", "+1", "1.5", " 1", "1a", "٣"}) EXPECT_EQ(digits("9", bad), "9") << bad;
  for (const char* ok : {"", ".", "-.", "1.", ".5", "-3.25"}) EXPECT_EQ(decimals("9", ok), ok) << ok;
  for (const char* bad : {"1.2.3", "1,5", "1e5", "--1"}) EXPECT_EQ(decimals("9", bad), "9") << bad;
}

TEST(ControllerValuesNotifierTest, FlipsOnEveryChangeOfAnyControllerBeforeItsListenersRun) {
  auto a = std::make_shared<TextController>();
  auto b = std::make_shared<TextController>("b");
  std::vector<bool> seen;
  {
    ControllerValuesNotifier notifier({a, b});
    notifier.addListener([&] { seen.push_back(notifier.value()); });
    a->setText("x");
    b->setText("y");
    b->setText("y");  // no change, no notification
    a->setText("");
  }
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  a->setText("after");  // the notifier is gone and left the controllers
  EXPECT_EQ(seen.size(), 3u);
}

TEST(SnackBarAndSheetRulesTest, ColoursWidthsAndInputValidity) {
  const ColorScheme& scheme = lightColorScheme();
  EXPECT_EQ(snackBarColors(SnackBarType::info, scheme).text, Color(0xFF2364AA));
  EXPECT_EQ(snackBarColors(SnackBarType::info, scheme).background, Color(0xFFE5EDF9));
  EXPECT_EQ(snackBarColors(SnackBarType::success, scheme).text, Color(0xFF2A5B5B));
  EXPECT_EQ(snackBarColors(SnackBarType::error, scheme).background, Color(0xFFFEE2E2));
  EXPECT_EQ(snackBarColors(SnackBarType::none, scheme).background, scheme.inverseSurface);
  EXPECT_EQ(snackBarColors(SnackBarType::none, scheme).text, scheme.onInverseSurface);
  EXPECT_EQ(toString(SnackBarType::success), "SnackBarType.success");
  EXPECT_EQ(snackBarWidth(800), 500);
  EXPECT_EQ(snackBarWidth(1600), 800);

  EXPECT_EQ(sideSheetWidth(700, 1200, std::nullopt), 400);
  EXPECT_EQ(sideSheetWidth(100, 1200, std::nullopt), 256);
  EXPECT_EQ(sideSheetWidth(300, 1200, std::nullopt), 300);
  EXPECT_EQ(sideSheetWidth(700, 500, std::nullopt), 500);
  EXPECT_EQ(sideSheetWidth(700, 1200, 550), 550);

  auto named = [](std::string text, std::function<std::optional<std::string>(const std::string&)> v = {}) {
    return GenericInputDialogFields{"Name", 255, std::make_shared<TextController>(std::move(text)), std::move(v)};
  };
  auto noDigits = [](const std::string& t) -> std::optional<std::string> {
    if (t.find_first_of("0123456789") != std::string::npos) return "No digits";
    return std::nullopt;
  };
  EXPECT_TRUE(inputFieldsValid({}));
  EXPECT_TRUE(inputFieldsValid({named("   ")}));
  EXPECT_FALSE(inputFieldsValid({named("")}));
  EXPECT_TRUE(inputFieldsValid({named("Squad", noDigits), named("B")}));
  EXPECT_FALSE(inputFieldsValid({named("Squad 2", noDigits), named("B")}));
}

TEST(SearchBarWidthTest, TheBarNeverExceeds720) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(searchBarWidth(1000, std::nullopt, std::nullopt), 720);
  EXPECT_EQ(searchBarWidth(400, std::nullopt, std::nullopt), 400);
  EXPECT_EQ(searchBarWidth(2000, 1000, std::nullopt), 720);
  EXPECT_EQ(searchBarWidth(2000, 500, std::nullopt), 500);
  EXPECT_EQ(searchBarWidth(300, 500, std::nullopt), 300);
  EXPECT_EQ(searchBarWidth(300, std::nullopt, infinity), 720);
  EXPECT_EQ(searchBarWidth(300, std::nullopt, 250), 250);
}

}  // namespace
}  // namespace veltra::core
