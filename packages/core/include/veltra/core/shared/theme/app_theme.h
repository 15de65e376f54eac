#pragma once
// The main (light) theme of the application and the alternative dark theme of the video-analysis screens,
// their shared styles, and the CSS through which the toolkit applies them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/theme/dimensions.h"

namespace veltra::core {

struct TextStyle {
  std::string fontFamily;
  double fontSize = 14;
  int fontWeight = 400;
  double letterSpacing = 0;
  double height = 1;  // line height as a multiple of the size
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
  friend bool operator==(const TextTheme&, const TextTheme&) = default;
};

inline constexpr const char* kFontFamily = "Montserrat";
inline constexpr const char* kFontPackage = "core";

TextTheme defaultTextTheme();

struct ThemeData {
  Brightness brightness = Brightness::light;
  ColorScheme colorScheme;
  std::string fontFamily;
  std::string fontPackage;
  TextTheme textTheme;
  std::optional<Dimensions> dimensions;
  std::optional<ColorSchemeExtension> colorExtension;
  Color pageBackground;
  Color dividerColor;
  double dividerSpace = 1;
  double dividerThickness = 1;
  Color dialogBackground;
  bool dialogSurfaceTint = false;
  Color inputBorderColor;
  bool inputOutlined = true;
  bool inputDense = false;
  bool inputFilled = false;
  double buttonHeight = 40;
  bool tooltipPreferBelow = false;
  Color cursorColor;
  Color selectionColor;
  // Unset: the toolkit's default.
  std::optional<bool> scrollbarThumbAlwaysVisible;
};

const ThemeData& mainTheme();
const ThemeData& altTheme();

// The theme that a view subtree is shown under.
class ThemeContext {
 public:
  explicit ThemeContext(const ThemeData& theme = mainTheme()) : theme_(&theme) {}
  const ThemeData& theme() const { return *theme_; }

 private:
  const ThemeData* theme_;
};

// The subtree shown under the alternative theme; in the toolkit, its widgets carry kAltThemeCssClass.
ThemeContext altThemeProvider(const ThemeContext& parent);
inline constexpr const char* kAltThemeCssClass = "veltra-alt-theme";

// Short accessors of a view context. colorExt and dim throw std::logic_error when the theme lacks them.
const ColorScheme& color(const ThemeContext& context);
const TextTheme& text(const ThemeContext& context);
const ColorSchemeExtension& colorExt(const ThemeContext& context);
const Dimensions& dim(const ThemeContext& context);

struct EdgeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct MenuStyle {
  Color background;
  bool surfaceTint = false;
  EdgeInsets padding;
};

MenuStyle menuStyle(const ThemeContext& context);
// The document module's menus: the same on an onPrimary background.
MenuStyle documentMenuStyle(const ThemeContext& context);

struct MenuButtonStyle {
  EdgeInsets padding;
  double minWidth = 0;  // infinity: the full available width
  double minHeight = 0;
};

MenuButtonStyle menuButtonStyle(const ThemeContext& context);

// Toolbar buttons are tinted while selected or hovered, transparent otherwise.
Color toolbarButtonBackground(const ThemeContext& context, bool selectedOrHovered);

struct BoxShadow {
  Color color;
  double offsetX = 0;
  double offsetY = 0;
  double blurRadius = 0;
  double spreadRadius = 0;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

BoxShadow splitViewSplitterActiveShadow();
std::vector<BoxShadow> tooltipPanelShadow();

// "Veltra - Plan to Achieve", followed by " - " and the flavour's name outside production ("prod").
std::string appTitle(std::string_view flavourName);

// The theme as toolkit CSS. With a scope class, every rule applies only inside widgets carrying that class.
std::string themeCss(const ThemeData& theme, std::string_view scopeClass = {});
// The application's style sheet: the main theme for every window, the alternative theme inside its class.
std::string applicationCss();

// "rgba(r, g, b, a)" with the alpha as a fraction.
std::string cssColor(Color color);

}  // namespace veltra::core
