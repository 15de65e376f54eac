#include "veltra/match_analysis/project_management/tag_shortcut_keycap.h"

#include <glibmm/ustring.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/tooltip.h>

#include <cstdio>

namespace veltra::match_analysis {

namespace {

std::string keycapRgba(std::uint32_t argb) {
  char text[48];
  std::snprintf(text, sizeof text, "rgba(%u, %u, %u, %.3f)", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                ((argb >> 24) & 0xFF) / 255.0);
  return text;
}

}  // namespace

TagShortcutKeycap::TagShortcutKeycap(const std::string& label, const TagKeycapColors& colors, bool pressed)
    : Gtk::Label(label), colors_(colors), pressed_(pressed) {
  set_single_line_mode(true);
  set_line_wrap(false);
  set_justify(Gtk::JUSTIFY_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("keycap");
  get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  restyle();
}

void TagShortcutKeycap::setTooltipOnRequest(const std::string& text) {
  const bool first = tooltip_.empty();
  tooltip_ = text;
  atk_object_set_description(gtk_widget_get_accessible(GTK_WIDGET(gobj())), tooltip_.c_str());
  if (!first) return;
  set_has_tooltip(true);
  signal_query_tooltip().connect([this](int, int, bool keyboardMode, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    if (!keyboardMode || tooltip_.empty()) return false;
    tooltip->set_text(tooltip_);
    return true;
  });
}

void TagShortcutKeycap::setColors(const TagKeycapColors& colors) {
  if (colors == colors_) return;
  colors_ = colors;
  restyle();
}

void TagShortcutKeycap::setPressed(bool pressed) {
  if (pressed == pressed_) return;
  pressed_ = pressed;
  restyle();
}

int TagShortcutKeycap::sideSpacing() const { return Glib::ustring(get_text()).length() == 2 ? 2 : 5; }

void TagShortcutKeycap::restyle() {
  // Bottom edge b: 2 at rest, 1 pressed; a press lowers the cap by 2 - b and takes as much off its height.
  const int bottom = pressed_ ? 1 : 2;
  const int lowered = 2 - bottom;
  const int side = sideSpacing();
  const int height = kHeight - lowered;
  // The sizes below are of the text area: the edges (1 at the top and sides, b at the bottom) and the spacing
  // under the text (b) come on top.
  const int minHeight = height - 1 - bottom - bottom;
  const int minWidth = kHeight - 2 * side - 2;
  // Outside the allocation, so that the cap itself is what moves.
  set_margin_top(lowered);
  // Whatever the surrounding theme gives a label (shadows, images, margins) is set aside.
  css_->load_from_data("label { margin: 0; box-shadow: none; background-image: none; text-shadow: none; "
                       "background-color: " + keycapRgba(colors_.fill) + "; color: " +
                       keycapRgba(colors_.label) + "; border: 1px solid " + keycapRgba(colors_.edge) +
                       "; border-bottom: " + std::to_string(bottom) + "px solid " + keycapRgba(colors_.bottomEdge) +
                       "; border-radius: 5px; padding: 0 " + std::to_string(side) + "px " + std::to_string(bottom) +
                       "px; min-width: " + std::to_string(minWidth) +
                       "px; min-height: " + std::to_string(minHeight) +
                       "px; font-size: 13px; font-weight: 600; font-feature-settings: \"tnum\"; }");
}

}  // namespace veltra::match_analysis
