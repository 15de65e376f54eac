#pragma once
// The key a tag's shortcut is typed with, drawn as a small keycap: at least as wide as it is high, its bottom edge
// thicker than the others, tighter at the sides for a two-character label. Pressed, it sits one pixel lower with a
// bottom edge one pixel thinner.

#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include <string>

#include "veltra/match_analysis/project_management/tag_colors.h"

namespace veltra::match_analysis {

class TagShortcutKeycap : public Gtk::Label {
 public:
  // At normal text size.
  static constexpr int kHeight = 22;

  TagShortcutKeycap(const std::string& label, const TagKeycapColors& colors, bool pressed = false);
  void setColors(const TagKeycapColors& colors);
  void setPressed(bool pressed);
  const TagKeycapColors& colors() const { return colors_; }
  bool pressed() const { return pressed_; }
  // Side spacing inside the edges: 2 for a two-character label, 5 otherwise.
  int sideSpacing() const;
  // A tooltip shown only when asked for from the keyboard, never on hover (the pointer is there to press the tag).
  void setTooltipOnRequest(const std::string& text);
  const std::string& tooltipOnRequest() const { return tooltip_; }

 private:
  void restyle();

  TagKeycapColors colors_;
  bool pressed_ = false;
  std::string tooltip_;
  Glib::RefPtr<Gtk::CssProvider> css_ = Gtk::CssProvider::create();
};

}  // namespace veltra::match_analysis
