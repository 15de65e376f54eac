#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/theme/app_theme.h"

namespace veltra::core {
namespace {

std::string px(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%gpx", value);
  return buffer;
}

struct Rule {
  std::string selector;  // "" is the scope's own element (every window without a scope)
  std::vector<std::pair<std::string, std::string>> declarations;
  // Scoped, the rule also holds for the scope's own element with this class: a pop-over carries the scope itself.
  std::string onScope = {};
};

void textStyleRule(std::vector<Rule>& rules, const char* cssClass, const TextStyle& style) {
  rules.push_back({std::string(".") + cssClass,
                   {{"font-family", "\"" + style.fontFamily + "\""},
                    {"font-size", px(style.fontSize)},
                    {"font-weight", std::to_string(style.fontWeight)},
                    {"letter-spacing", px(style.letterSpacing)}}});
}

}  // namespace

std::string cssColor(Color c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "rgba(%u, %u, %u, %g)", unsigned{c.red()}, unsigned{c.green()},
                unsigned{c.blue()}, std::round(c.alpha() / 255.0 * 1000.0) / 1000.0);
  return buffer;
}

std::string themeCss(const ThemeData& theme, std::string_view scopeClass) {
  const ColorScheme& scheme = theme.colorScheme;
  std::vector<Rule> rules;
  rules.push_back({"", {{"background-color", cssColor(theme.pageBackground)},
                        {"color", cssColor(scheme.onSurface)},
                        {"font-family", "\"" + theme.fontFamily + "\""}}});
  rules.push_back({"separator", {{"background-color", cssColor(theme.dividerColor)},
                                 {"min-width", px(theme.dividerThickness)},
                                 {"min-height", px(theme.dividerThickness)}}});
  rules.push_back({"dialog", {{"background-color", cssColor(theme.dialogBackground)}}});
  rules.push_back({"entry", {{"border", px(1) + " solid " + cssColor(theme.inputBorderColor)},
                             {"background-image", "none"},
                             {"background-color", "transparent"},
                             // The toolkit's own entry text colour is dark whatever lies behind it.
                             {"color", cssColor(scheme.onSurface)},
                             {"caret-color", cssColor(theme.cursorColor)}}});
  // The toolkit's selected text is white, made for its own saturated highlight: on the theme's pale selection it
  // would not read, so selected text keeps the theme's text colour.
  rules.push_back({"entry selection, textview text selection, label selection",
                   {{"background-color", cssColor(theme.selectionColor)}, {"color", cssColor(scheme.onSurface)}}});
  rules.push_back({"button", {{"min-height", px(theme.buttonHeight)}}});
  // A drop-down is a field on the page, framed as the entries are, not the toolkit's grey button.
  rules.push_back({"combobox button", {{"background-image", "none"},
                                       {"background-color", "transparent"},
                                       {"box-shadow", "none"},
                                       {"border", px(1) + " solid " + cssColor(theme.inputBorderColor)},
                                       {"border-radius", px(4)},
                                       {"color", cssColor(scheme.onSurface)}}});
  rules.push_back({"combobox button:hover",
                   {{"background-color", cssColor(withOpacityExt(scheme.onSurface, 0.08))}}});
  // Disabled, it shows so: text and frame faded.
  rules.push_back({"combobox button:disabled",
                   {{"color", cssColor(withOpacityExt(scheme.onSurface, 0.38))},
                    {"border-color", cssColor(withOpacityExt(theme.inputBorderColor, 0.38))}}});
  // The toolkit paints lists white, made for light pages: on the dark theme's page its rows would stand on a white
  // sheet with dark-theme texts.
  if (theme.brightness == Brightness::dark) {
    rules.push_back({"list", {{"background-color", "transparent"}, {"color", cssColor(scheme.onSurface)}}});
  }
  MenuStyle menu = menuStyle(ThemeContext(theme));
  rules.push_back({"menu, .menu, popover.menu",
                   {{"background-color", cssColor(menu.background)},
                    {"padding", px(menu.padding.top) + " " + px(menu.padding.right)}},
                   ".menu"});
  // The style gives a fill and padding, no frame: the toolkit's frame would ring the fill in its own grey on a light
  // page and in a light line on a dark one.
  rules.push_back({"menu, .menu, popover.menu", {{"border-color", cssColor(menu.background)}}, ".menu"});
  if (theme.brightness == Brightness::dark) {
    // A menu's entries are often flat buttons, which the toolkit writes in its own dark text: unreadable on a dark
    // menu. Disabled ones keep the toolkit's muted colour.
    rules.push_back({".menu button.flat:not(:disabled)", {{"color", cssColor(scheme.onSurface)}},
                     ".menu button.flat:not(:disabled)"});
  }
  // The document module's menus stand on their own fill, otherwise as every menu.
  rules.push_back({".menu.document-menu, popover.menu.document-menu",
                   {{"background-color", cssColor(documentMenuStyle(ThemeContext(theme)).background)},
                    {"border-color", cssColor(documentMenuStyle(ThemeContext(theme)).background)}},
                   ".menu.document-menu"});
  // Menu items as the theme's menu buttons: a full-width row 56 high, room for a trailing mark on the right.
  MenuButtonStyle item = menuButtonStyle(ThemeContext(theme));
  rules.push_back({"menu menuitem, .menu menuitem",
                   {{"padding", px(item.padding.top) + " " + px(item.padding.right) + " " + px(item.padding.bottom) +
                                    " " + px(item.padding.left)},
                    {"min-height", px(item.minHeight)}}});
  // The toolkit theme gives menu items its own dark text, which does not read on the alternative theme's dark menus;
  // disabled items keep the toolkit's muted colour. A combo box's list draws its texts in cell views.
  rules.push_back({"menu menuitem:not(:disabled) label, .menu menuitem:not(:disabled) label, "
                   "menu menuitem:not(:disabled) cellview",
                   {{"color", cssColor(scheme.onSurface)}}});
  // The toolkit's own highlight of the item under the pointer is a saturated blue that the theme's texts do not
  // read on: the theme's hover tint and its text colour instead.
  rules.push_back({"menu menuitem:hover, .menu menuitem:hover, menu menuitem:hover label, .menu menuitem:hover label",
                   {{"background-color", cssColor(toolbarButtonBackground(ThemeContext(theme), true))},
                    {"color", cssColor(scheme.onSurface)}}});
  rules.push_back({".toolbar-button", {{"background-color", "transparent"}}});
  rules.push_back({".toolbar-button:hover, .toolbar-button:checked",
                   {{"background-color", cssColor(toolbarButtonBackground(ThemeContext(theme), true))}}});
  if (theme.scrollbarThumbAlwaysVisible.value_or(false)) {
    rules.push_back({"scrollbar.overlay-indicator:not(.dragging):not(.hovering) slider",
                     {{"min-width", px(6)}, {"min-height", px(6)}, {"opacity", "1"}}});
  }
  const TextTheme& t = theme.textTheme;
  const std::pair<const char*, const TextStyle*> styles[] = {
      {"display-large", &t.displayLarge},   {"display-medium", &t.displayMedium}, {"display-small", &t.displaySmall},
      {"headline-large", &t.headlineLarge}, {"headline-medium", &t.headlineMedium},
      {"headline-small", &t.headlineSmall}, {"title-large", &t.titleLarge},       {"title-medium", &t.titleMedium},
      {"title-small", &t.titleSmall},       {"body-large", &t.bodyLarge},         {"body-medium", &t.bodyMedium},
      {"body-small", &t.bodySmall},         {"label-large", &t.labelLarge},       {"label-medium", &t.labelMedium},
      {"label-small", &t.labelSmall},
  };
  for (const auto& [cssClass, style] : styles) textStyleRule(rules, cssClass, *style);

  std::string scope;
  if (!scopeClass.empty()) {
    scope = '.';
    scope += scopeClass;
  }
  std::string css;
  for (const auto& rule : rules) {
    std::string selector;
    if (rule.selector.empty()) {
      // A dialog is a toplevel of its own whose node is not "window": it takes the theme's text and font too.
      selector = scope.empty() ? "window, dialog, messagedialog" : scope;
    } else if (scope.empty()) {
      selector = rule.selector;
    } else {
      // Every alternative of a selector list is scoped.
      std::size_t from = 0;
      while (from <= rule.selector.size()) {
        auto comma = rule.selector.find(',', from);
        std::string part = rule.selector.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        if (!selector.empty()) selector += ", ";
        selector += scope + " " + part;
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
      if (!rule.onScope.empty()) selector += ", " + scope + rule.onScope;
    }
    css += selector + " {\n";
    for (const auto& [property, value] : rule.declarations) css += "  " + property + ": " + value + ";\n";
    css += "}\n";
  }
  return css;
}

std::string applicationCss() { return themeCss(mainTheme()) + themeCss(altTheme(), kAltThemeCssClass); }

}  // namespace veltra::core
