#include "veltra/core/shared/widgets/widgets_css.h"

#include <string>

#include "veltra/core/shared/theme/app_theme.h"
#include "collection_widgets_css.h"

namespace veltra::core {

std::string sharedWidgetsCss(const ThemeData& theme, std::string_view scopeClass) {
  const ColorScheme& c = theme.colorScheme;
  std::string p = scopeClass.empty() ? std::string() : "." + std::string(scopeClass) + " ";
  std::string css;
  // Every alternative of a selector list is scoped, not only the first.
  auto rule = [&](const std::string& selector, const std::string& body) {
    std::string scoped;
    std::size_t from = 0;
    while (true) {
      auto comma = selector.find(',', from);
      auto part = selector.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      while (!part.empty() && part.front() == ' ') part.erase(part.begin());
      if (!scoped.empty()) scoped += ", ";
      scoped += p + part;
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    css += scoped + " { " + body + " }\n";
  };
  // The toolkit itself marks every button that holds only a label as "text-button"; the text-button look is for
  // the buttons that are neither filled nor outlined, or it would clear their fill.
  // The segments of a segmented choice hold only a label too, and keep their own spacing.
  const std::string textButton = "button.text-button:not(.primary-button):not(.secondary-button):not(.segment)";
  rule(".module-initial-page", "background-color: " + cssColor(c.surface) + "; background-image: none;");
  rule(".generic-message-area", "background-color: " + cssColor(c.onPrimary) + "; background-image: none;");
  rule(".unsupported-screen", "background-color: " + cssColor(c.surface) + "; background-image: none;");
  rule(".module-initial-page .module-side-panel",
       "background-color: " + cssColor(c.surfaceContainerLowOrSurface()) + "; background-image: none;");
  rule(".key-chip", "font-size: 12px; padding: 2px 6px; border: 1px solid " + cssColor(c.outlineVariant) +
                        "; border-radius: 4px; background-color: " + cssColor(c.surfaceContainerHigh) + ";");
  rule("button.primary-button", "background-image: none; background-color: " + cssColor(c.primary) + "; color: " +
                                    cssColor(c.onPrimary) + "; border: none; border-radius: 20px; padding: 0 24px;");
  rule("button.primary-button label", "color: " + cssColor(c.onPrimary) + ";");
  rule("button.primary-button:disabled",
       "background-color: " + cssColor(withOpacityExt(c.onSurface, 0.12)) + ";");
  rule("button.primary-button:disabled label", "color: " + cssColor(withOpacityExt(c.onSurface, 0.38)) + ";");
  rule("button.primary-button.danger", "background-color: " + cssColor(c.error) + ";");
  rule("button.primary-button.danger label", "color: " + cssColor(c.onError) + ";");
  // Keyboard focus shows as a ring inside the button (outside it would be cut by the row it sits in).
  rule("button.primary-button:focus", "outline: 2px solid " + cssColor(c.onPrimary) + "; outline-offset: -5px;");
  rule("button.secondary-button:focus, " + textButton + ":focus, button.icon-button:focus",
       "outline: 2px solid " + cssColor(c.primary) + "; outline-offset: -3px;");
  rule("button.secondary-button", "background-image: none; background-color: transparent; border: 1px solid " +
                                      cssColor(c.outline) + "; border-radius: 20px; padding: 0 24px;");
  rule("button.secondary-button label", "color: " + cssColor(c.primary) + "; font-weight: 500;");
  rule("button.secondary-button.with-icon", "border-color: " + cssColor(c.primary) + ";");
  rule("button.secondary-button:disabled label", "color: " + cssColor(withOpacityExt(c.onSurface, 0.38)) + ";");
  rule(textButton, "background-image: none; background-color: transparent; border: none; "
                             "border-radius: 20px; padding: 0 12px;");
  rule(textButton + " label", "color: " + cssColor(c.primary) + ";");
  // In a menu a label-only entry reads as the menu's other entries, not in a page's primary text-button colour. A
  // pop-over under the alternative theme carries the scope's class itself.
  const std::string menuEntry = ".menu " + textButton + ":not(:disabled) label";
  const std::string menuEntryText = "color: " + cssColor(c.onSurface) + ";";
  rule(menuEntry, menuEntryText);
  if (!scopeClass.empty()) css += "." + std::string(scopeClass) + menuEntry + " { " + menuEntryText + " }\n";
  // An action the user may not take reads as such, as on the other buttons.
  rule(textButton + ":disabled label", "color: " + cssColor(withOpacityExt(c.onSurface, 0.38)) + ";");
  rule("button.icon-button", "background-image: none; background-color: transparent; border: none; "
                             "border-radius: 20px; min-width: 40px; min-height: 40px; padding: 0;");
  rule("button.icon-button.tonal", "background-color: " + cssColor(c.secondaryContainer) + ";");
  rule("button.icon-button.tonal label", "color: " + cssColor(c.onSecondaryContainer) + ";");
  rule("button.icon-button.outlined", "background-color: " + cssColor(c.surface) + "; border: 1px solid " +
                                          cssColor(c.outlineVariant) + ";");
  rule("button.segment", "background-image: none; background-color: transparent; border: none; border-radius: 40px; "
                         "padding: 8px 16px; min-height: 0;");
  rule("button.segment label", "color: " + cssColor(withOpacityExt(c.onSecondaryContainer, 0.5)) +
                                   "; transition: color 200ms ease-in-out; font-weight: 500;");
  rule("button.segment.selected label", "color: " + cssColor(c.onSecondaryContainer) + ";");
  rule(".side-sheet-panel", "background-color: " + cssColor(c.surface) +
                                "; border-radius: 24px 0 0 24px; box-shadow: 0 1px 3px rgba(0, 0, 0, 0.2);");
  rule(".snack-bar", "border-radius: 4px; padding: 6px 8px 6px 16px; box-shadow: 0 3px 6px rgba(0, 0, 0, 0.2);");
  rule(".tooltip-panel", "background-color: " + cssColor(c.surfaceContainerLowest) + "; border: 1px solid " +
                             cssColor(c.outlineVariant) +
                             "; border-radius: 4px; padding: 16px; box-shadow: 0 4px 5px rgba(0, 0, 0, 0.05);");
  rule(".muted", "color: " + cssColor(c.onSurfaceVariantOrOnSurface()) + ";");
  rule(".field-error", "color: " + cssColor(c.error) + "; font-size: 12px;");
  rule("entry.filled", "background-color: " + cssColor(c.surfaceContainerHighest) +
                           "; border: none; border-bottom: 1px solid " + cssColor(c.onSurfaceVariantOrOnSurface()) +
                           "; border-radius: 4px 4px 0 0; min-height: 40px;");
  rule(".search-bar", "background-color: " + cssColor(c.surfaceContainerHigh) +
                         "; border-radius: 28px; padding: 0 8px 0 16px; min-height: 48px;");
  rule(".search-bar entry, .search-field entry",
       "background-color: transparent; border: none; box-shadow: none; min-height: 32px;");
  rule(".search-field", "padding: 0 8px; min-height: 35px;");
  rule(".search-field.filled", "background-color: " + cssColor(c.surfaceContainerHighest) + "; border-radius: 24px;");
  rule(".search-field.outlined", "border: 1px solid " + cssColor(c.outline) + "; border-radius: 4px;");
  rule(".search-field.collapsed", "background-color: " + cssColor(c.surfaceContainerHigh) + "; border-radius: 30px;");
  rule(".search-field.collapsed entry", "caret-color: " + cssColor(c.onSurfaceVariantOrOnSurface()) + ";");
  rule(".search-field label.icon, .search-bar label.icon", "color: " + cssColor(c.onSurfaceVariantOrOnSurface()) + ";");
  // The toolkit theme's raised look (shadows) stays off the flat buttons.
  rule("button.primary-button, button.secondary-button, button.text-button, button.icon-button, button.segment",
       "box-shadow: none; text-shadow: none; -gtk-icon-shadow: none; border-image: none;");
  addCollectionWidgetsCss(c, rule);
  return css;
}

}  // namespace veltra::core
