#include "collection_widgets_css.h"

#include "veltra/core/shared/theme/app_theme.h"

namespace veltra::core {

void addCollectionWidgetsCss(const ColorScheme& c, const std::function<void(const std::string&, const std::string&)>& rule) {
  const std::string flat = "background-image: none; background-color: transparent; border: none; box-shadow: none; "
                           "text-shadow: none; -gtk-icon-shadow: none;";
  rule("list.selectable-list", "background-color: transparent;");
  rule("list.selectable-list row:hover", "background-color: " + cssColor(withOpacityExt(c.onSurface, 0.04)) + ";");
  rule(".reorder-entry.dragging", "opacity: 0.5;");
  rule(".reorderable-list.reorder-vertical .reorder-entry.drop-before",
       "box-shadow: inset 0 2px 0 0 " + cssColor(c.primary) + ";");
  rule(".reorderable-list.reorder-vertical .reorder-entry.drop-after",
       "box-shadow: inset 0 -2px 0 0 " + cssColor(c.primary) + ";");
  rule(".reorderable-list.reorder-horizontal .reorder-entry.drop-before",
       "box-shadow: inset 2px 0 0 0 " + cssColor(c.primary) + ";");
  rule(".reorderable-list.reorder-horizontal .reorder-entry.drop-after",
       "box-shadow: inset -2px 0 0 0 " + cssColor(c.primary) + ";");
  rule(".filter-chip", "border-width: 1px; border-style: solid; border-radius: 8px;");
  rule(".filter-chip.selected", "background-color: " + cssColor(c.secondaryContainer) + ";");
  // The chip's text follows the surface it sits on, not the toolkit's button colour (unreadable on dark pages).
  rule(".filter-chip button", flat + " color: inherit; min-height: 30px; padding: 0 8px; border-radius: 8px;");
  rule(".filter-chip button.filter-chip-remove", "padding: 0 8px 0 0;");
  rule("button.menu-entry", flat + " border-radius: 0; padding: 8px 12px;");
  rule("button.menu-entry:hover", "background-color: " + cssColor(withOpacityExt(c.onSurface, 0.08)) + ";");
  rule(".assistant-banner", "background-color: " + cssColor(c.surfaceContainerLowOrSurface()) + "; border: 1px solid " +
                                cssColor(c.outlineVariant) + "; border-radius: 12px;");
  rule(".bold", "font-weight: 700;");
  rule(".selectable-item", "border: 1px solid " + cssColor(c.outlineVariant) + "; border-radius: 8px;");
  rule(".selectable-item.selected", "border: 2px solid " + cssColor(c.primary) + ";");
  rule(".selectable-item-footer", "background-color: " + cssColor(c.surfaceContainerLowest) +
                                      "; border-radius: 0 0 8px 8px;");
  rule(".selectable-item.selected .selectable-item-footer",
       "background-color: " + cssColor(withOpacityExt(c.primary, 0.06)) + ";");
  rule(".check-circle", "background-color: " + cssColor(c.primary) + "; border-radius: 12px;");
  rule(".circular-badge", "background-color: " + cssColor(c.surfaceContainerHighest) +
                              "; border-radius: 9999px; padding: 8px;");
  rule(".one-option", "background-color: #FFFFFF; border: 1px solid " + cssColor(c.outline) + "; border-radius: 12px;");
  rule(".one-option.selected", "background-color: " + cssColor(withOpacityExt(c.primary, 0.03)) +
                                   "; border-color: " + cssColor(c.primary) + ";");
  rule(".secondary-text", "color: " + cssColor(c.secondary) + ";");
  rule(".light", "font-weight: 300;");
  rule(".connectivity-tile", "border-radius: 24px;");
  rule("button.locale-selector", flat + " border-radius: 16px; padding: 4px 8px 4px 16px;");
  rule("button.locale-selector:hover", "background-color: " + cssColor(withOpacityExt(c.onSurface, 0.08)) + ";");
  rule("button.icon-button.filled", "background-color: " + cssColor(c.primary) + ";");
  rule("button.icon-button.filled label", "color: " + cssColor(c.onPrimary) + ";");
  rule(".custom-container", "background-color: " + cssColor(withOpacityExt(c.surfaceContainerHighest, 0.3)) + ";");
}

}  // namespace veltra::core
