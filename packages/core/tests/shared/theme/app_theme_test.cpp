#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"

namespace veltra::core {
namespace {

std::vector<double> steps(const Dimensions& d) {
  std::vector<double> out;
  for (const DoubleDimensions* set : {&d.gap, &d.padding, &d.margin, static_cast<const DoubleDimensions*>(&d.radius)}) {
    for (double v : {set->xxs, set->xs, set->s, set->m, set->l, set->xl, set->xxl}) out.push_back(v);
  }
  out.push_back(d.radius.full);
  return out;
}

Dimensions doubled() {
  Dimensions d = appDimensions;
  for (DoubleDimensions* set : {&d.gap, &d.padding, &d.margin, static_cast<DoubleDimensions*>(&d.radius)}) {
    for (double* v : {&set->xxs, &set->xs, &set->s, &set->m, &set->l, &set->xl, &set->xxl}) *v *= 2;
  }
  d.radius.full *= 2;
  return d;
}

TEST(Dimensions, LerpBlendsEveryStep) {
  Dimensions other = doubled();
  EXPECT_EQ(appDimensions.lerp(&other, 0), appDimensions);
  EXPECT_EQ(appDimensions.lerp(&other, 1), other);
  auto half = steps(appDimensions.lerp(&other, 0.5));
  auto base = steps(appDimensions);
  ASSERT_EQ(half.size(), base.size());
  for (std::size_t i = 0; i < base.size(); ++i) EXPECT_DOUBLE_EQ(half[i], base[i] * 1.5) << i;
  for (double t : {-1.0, 0.3, 2.0}) EXPECT_EQ(appDimensions.lerp(&appDimensions, t), appDimensions) << t;
  EXPECT_EQ(appDimensions.lerp(nullptr, 0.7), appDimensions);
  EXPECT_EQ(lightColorExtension.lerp(nullptr, 0.5), lightColorExtension);
  EXPECT_EQ(lightColorExtension.lerp(&darkColorExtension, 0.5), ColorSchemeExtension{});
}

TEST(Themes, FollowTheirColourSchemes) {
  for (const ThemeData* theme : {&mainTheme(), &altTheme()}) {
    const ColorScheme& s = theme->colorScheme;
    EXPECT_EQ(theme->brightness, s.brightness);
    EXPECT_EQ(theme->pageBackground, s.surface);
    EXPECT_EQ(theme->dialogBackground, s.surface);
    EXPECT_EQ(theme->dividerColor, s.outlineVariant);
    EXPECT_EQ(theme->inputBorderColor, s.outline);
    EXPECT_EQ(theme->cursorColor, s.primary);
    EXPECT_EQ(theme->selectionColor, s.primary.withAlpha(38));
    EXPECT_EQ(theme->dimensions, appDimensions);
    EXPECT_EQ(theme->colorExtension, ColorSchemeExtension{});
    EXPECT_EQ(theme->textTheme, defaultTextTheme());
    EXPECT_EQ(theme->buttonHeight, 40);
    EXPECT_FALSE(theme->tooltipPreferBelow);
  }
  EXPECT_EQ(mainTheme().brightness, Brightness::light);
  EXPECT_EQ(altTheme().brightness, Brightness::dark);
  EXPECT_EQ(mainTheme().scrollbarThumbAlwaysVisible, true);
  EXPECT_EQ(altTheme().scrollbarThumbAlwaysVisible, std::nullopt);
  EXPECT_EQ(darkSetLightColorScheme().error, Color(0xFFBA1A1A));
  EXPECT_EQ(darkSetLightColorScheme().primaryContainer, Color(0xFFEBE1D9));
  EXPECT_EQ(darkSetLightColorScheme().brightness, Brightness::light);
}

TEST(Themes, TextStylesAreMontserratAndShrinkWithinEachGroup) {
  TextTheme t = defaultTextTheme();
  const std::vector<std::vector<const TextStyle*>> groups{
      {&t.displayLarge, &t.displayMedium, &t.displaySmall}, {&t.headlineLarge, &t.headlineMedium, &t.headlineSmall},
      {&t.titleLarge, &t.titleMedium, &t.titleSmall},       {&t.bodyLarge, &t.bodyMedium, &t.bodySmall},
      {&t.labelLarge, &t.labelMedium, &t.labelSmall}};
  for (const auto& group : groups) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      EXPECT_EQ(group[i]->fontFamily, "Montserrat");
      EXPECT_GT(group[i]->height, 1.0);
      if (i > 0) {
        EXPECT_LT(group[i]->fontSize, group[i - 1]->fontSize);
      }
    }
  }
  EXPECT_EQ(t.labelSmall, (TextStyle{"Montserrat", 11, 500, 0.5, 1.45}));
}

TEST(ThemeAccessors, AltSubtreeKeepsTheStepsAndMissingExtensionsFail) {
  ThemeContext root;
  ThemeContext alt = altThemeProvider(root);
  EXPECT_EQ(&alt.theme(), &altTheme());
  EXPECT_EQ(dim(alt), dim(root));
  EXPECT_EQ(colorExt(alt), colorExt(root));
  EXPECT_NE(color(alt), color(root));
  EXPECT_EQ(text(alt), text(root));

  ThemeData bare = mainTheme();
  bare.dimensions.reset();
  bare.colorExtension.reset();
  ThemeContext plain(bare);
  EXPECT_THROW(dim(plain), std::logic_error);
  EXPECT_THROW(colorExt(plain), std::logic_error);
  EXPECT_THROW(menuButtonStyle(plain), std::logic_error);
}

TEST(SharedStyles, MenusButtonsAndShadows) {
  ThemeContext root;
  MenuStyle menu = menuStyle(root);
  EXPECT_EQ(menu.background, lightColorScheme().surfaceContainerLow);
  EXPECT_EQ(menu.padding, (EdgeInsets{0, 16, 0, 16}));
  EXPECT_FALSE(menu.surfaceTint);
  EXPECT_EQ(documentMenuStyle(root).background, lightColorScheme().onPrimary);
  EXPECT_EQ(documentMenuStyle(root).padding, menu.padding);

  MenuButtonStyle button = menuButtonStyle(root);
  EXPECT_EQ(button.padding, (EdgeInsets{12, 0, 36, 0}));
  EXPECT_EQ(button.minWidth, std::numeric_limits<double>::infinity());
  EXPECT_EQ(button.minHeight, 56);

  EXPECT_EQ(toolbarButtonBackground(root, false).alpha(), 0);
  EXPECT_EQ(toolbarButtonBackground(root, true), lightColorScheme().onSurfaceVariant->withAlpha(31));
  // Without the variant role the toolbar falls back to onSurface, and menus to surface.
  ThemeData partial = mainTheme();
  partial.colorScheme.onSurfaceVariant.reset();
  partial.colorScheme.surfaceContainerLow.reset();
  ThemeContext fallback(partial);
  EXPECT_EQ(toolbarButtonBackground(fallback, true), partial.colorScheme.onSurface.withAlpha(31));
  EXPECT_EQ(menuStyle(fallback).background, partial.colorScheme.surface);

  EXPECT_EQ(splitViewSplitterActiveShadow(), (BoxShadow{Color(0x1A000000), 0, 2, 4}));
  EXPECT_EQ(tooltipPanelShadow(), (std::vector<BoxShadow>{BoxShadow{Color(0x0D000000), 0, 4, 5}}));
  EXPECT_EQ(withOpacityExt(Color(0xFF003292), 0.15), Color(0x26003292));
  EXPECT_EQ(withOpacityExt(Color(0x80FFFFFF), 2.0), Color(0xFFFFFFFF));
}

TEST(AppTitle, NamesTheFlavourOutsideProduction) {
  EXPECT_EQ(appTitle("prod"), "Veltra - Plan to Achieve");
  EXPECT_EQ(appTitle("qa"), "Veltra - Plan to Achieve - qa");
  EXPECT_EQ(appTitle("dev"), "Veltra - Plan to Achieve - dev");
}

TEST(ThemeCss, ParsesAndScopesTheAlternativeTheme) {
  ThemeProvider theme = makeThemeProvider();
  ASSERT_NE(theme.provider, nullptr);
  EXPECT_TRUE(theme.parseErrors.empty()) << theme.parseErrors.front();

  std::string main = themeCss(mainTheme());
  EXPECT_NE(main.find("window, dialog, messagedialog {\n  background-color: rgba(250, 248, 255, 1);"), std::string::npos) << main;
  EXPECT_NE(main.find("caret-color: rgba(0, 50, 146, 1);"), std::string::npos);
  EXPECT_NE(main.find("rgba(0, 50, 146, 0.149)"), std::string::npos);
  EXPECT_NE(main.find("slider"), std::string::npos);

  std::string alt = themeCss(altTheme(), kAltThemeCssClass);
  EXPECT_EQ(alt.find("slider"), std::string::npos);
  EXPECT_NE(alt.find("caret-color: rgba(255, 166, 0, 1);"), std::string::npos);
  // Every selector of the scoped sheet starts inside the class.
  std::istringstream lines(alt);
  std::string line;
  int rules = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line.back() != '{') continue;
    ++rules;
    std::string selectors = line.substr(0, line.size() - 2);
    std::size_t from = 0;
    while (true) {
      auto comma = selectors.find(", ", from);
      std::string part = selectors.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      EXPECT_EQ(part.rfind(".veltra-alt-theme", 0), 0u) << part;
      if (comma == std::string::npos) break;
      from = comma + 2;
    }
  }
  EXPECT_GT(rules, 15);
  EXPECT_EQ(applicationCss(), main + alt);
}

}  // namespace
}  // namespace veltra::core
