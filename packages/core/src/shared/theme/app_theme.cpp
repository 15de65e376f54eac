#include "veltra/core/shared/theme/app_theme.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace veltra::core {

DoubleDimensions DoubleDimensions::lerp(const DoubleDimensions& a, const DoubleDimensions& b, double t) {
  auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return DoubleDimensions{mix(a.xxs, b.xxs), mix(a.xs, b.xs), mix(a.s, b.s),   mix(a.m, b.m),
                          mix(a.l, b.l),     mix(a.xl, b.xl), mix(a.xxl, b.xxl)};
}

RadiusDoubleDimensions RadiusDoubleDimensions::lerp(const RadiusDoubleDimensions& a, const RadiusDoubleDimensions& b,
                                                    double t) {
  RadiusDoubleDimensions r;
  static_cast<DoubleDimensions&>(r) = DoubleDimensions::lerp(a, b, t);
  r.full = a.full + (b.full - a.full) * t;
  return r;
}

Dimensions Dimensions::lerp(const Dimensions* other, double t) const {
  if (!other) return *this;
  return Dimensions{DoubleDimensions::lerp(gap, other->gap, t), DoubleDimensions::lerp(padding, other->padding, t),
                    DoubleDimensions::lerp(margin, other->margin, t),
                    RadiusDoubleDimensions::lerp(radius, other->radius, t)};
}

TextTheme defaultTextTheme() {
  TextTheme t;
  t.displayLarge = TextStyle{kFontFamily, 57, 400, -0.25, 1.12};
  t.displayMedium = TextStyle{kFontFamily, 45, 400, 0, 1.16};
  t.displaySmall = TextStyle{kFontFamily, 36, 400, 0, 1.22};
  t.headlineLarge = TextStyle{kFontFamily, 32, 400, 0, 1.25};
  t.headlineMedium = TextStyle{kFontFamily, 28, 400, 0, 1.29};
  t.headlineSmall = TextStyle{kFontFamily, 24, 400, 0, 1.33};
  t.titleLarge = TextStyle{kFontFamily, 22, 400, 0, 1.27};
  t.titleMedium = TextStyle{kFontFamily, 16, 500, 0.15, 1.5};
  t.titleSmall = TextStyle{kFontFamily, 14, 500, 0.1, 1.43};
  t.bodyLarge = TextStyle{kFontFamily, 16, 400, 0.5, 1.5};
  t.bodyMedium = TextStyle{kFontFamily, 14, 400, 0.25, 1.43};
  t.bodySmall = TextStyle{kFontFamily, 12, 400, 0, 1.33};
  t.labelLarge = TextStyle{kFontFamily, 14, 500, 0.1, 1.43};
  t.labelMedium = TextStyle{kFontFamily, 12, 500, 0.5, 1.33};
  t.labelSmall = TextStyle{kFontFamily, 11, 500, 0.5, 1.45};
  return t;
}

namespace {

ThemeData baseTheme() {
  ThemeData theme;
  theme.fontFamily = kFontFamily;
  theme.fontPackage = kFontPackage;
  theme.textTheme = defaultTextTheme();
  theme.dimensions = appDimensions;
  theme.colorExtension = lightColorExtension;
  return theme;
}

}  // namespace

const ThemeData& mainTheme() {
  static const ThemeData theme = [] {
    ThemeData t = baseTheme();
    t.brightness = Brightness::light;
    t.colorScheme = lightColorScheme();
    t.pageBackground = Color(0xFFFAF8FF);
    t.dividerColor = Color(0xFFC6C6D0);
    t.dialogBackground = Color(0xFFFAF8FF);
    t.inputBorderColor = Color(0xFF767680);
    t.cursorColor = Color(0xFF003292);
    t.selectionColor = withOpacityExt(Color(0xFF003292), 0.15);
    t.scrollbarThumbAlwaysVisible = true;
    return t;
  }();
  return theme;
}

const ThemeData& altTheme() {
  static const ThemeData theme = [] {
    ThemeData t = baseTheme();
    t.brightness = Brightness::dark;
    t.colorScheme = darkColorScheme();
    t.pageBackground = Color(0xFF1E1E1E);
    t.dividerColor = Color(0xFF565656);
    t.dialogBackground = Color(0xFF1E1E1E);
    t.inputBorderColor = Color(0xFF9A9999);
    t.cursorColor = Color(0xFFFFA600);
    t.selectionColor = withOpacityExt(Color(0xFFFFA600), 0.15);
    return t;
  }();
  return theme;
}

ThemeContext altThemeProvider(const ThemeContext&) { return ThemeContext(altTheme()); }

const ColorScheme& color(const ThemeContext& context) { return context.theme().colorScheme; }
const TextTheme& text(const ThemeContext& context) { return context.theme().textTheme; }

const ColorSchemeExtension& colorExt(const ThemeContext& context) {
  const auto& ext = context.theme().colorExtension;
  if (!ext) throw std::logic_error("The theme has no ColorSchemeExtension");
  return *ext;
}

const Dimensions& dim(const ThemeContext& context) {
  const auto& d = context.theme().dimensions;
  if (!d) throw std::logic_error("The theme has no Dimensions");
  return *d;
}

MenuStyle menuStyle(const ThemeContext& context) {
  double vertical = dim(context).padding.m;
  return MenuStyle{color(context).surfaceContainerLowOrSurface(), false, EdgeInsets{0, vertical, 0, vertical}};
}

MenuStyle documentMenuStyle(const ThemeContext& context) {
  MenuStyle style = menuStyle(context);
  style.background = color(context).onPrimary;
  return style;
}

MenuButtonStyle menuButtonStyle(const ThemeContext& context) {
  double s = dim(context).padding.s;
  return MenuButtonStyle{EdgeInsets{s, 0, s + 24, 0}, std::numeric_limits<double>::infinity(), 56};
}

Color toolbarButtonBackground(const ThemeContext& context, bool selectedOrHovered) {
  if (!selectedOrHovered) return Color(0x00000000);
  return withOpacityExt(color(context).onSurfaceVariantOrOnSurface(), 0.12);
}

BoxShadow splitViewSplitterActiveShadow() { return BoxShadow{withOpacityExt(Color(0xFF000000), 0.10), 0, 2, 4}; }

std::vector<BoxShadow> tooltipPanelShadow() { return {BoxShadow{withOpacityExt(Color(0xFF000000), 0.05), 0, 4, 5}}; }

std::string appTitle(std::string_view flavourName) {
  std::string title = "Veltra - Plan to Achieve";
  if (flavourName != "prod") title += " - " + std::string(flavourName);
  return title;
}

}  // namespace veltra::core
