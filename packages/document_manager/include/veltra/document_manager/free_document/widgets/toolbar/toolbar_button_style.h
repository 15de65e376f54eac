#pragma once
// The one look of every toolbar button, as a CSS class: the theme's on-surface-variant foreground in every state,
// that colour at 12 % behind a selected or hovered button, no press overlay, corners of 4 px. A toolbar button
// never takes the focus on a click, so a text box being edited keeps it.

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"

namespace veltra::document_manager {

inline constexpr const char* kToolbarButtonStyle = "dm-toolbar-button";
inline constexpr const char* kToolbarButtonSelected = "dm-toolbar-button-selected";

// The rules of the class for a colour scheme.
std::string toolbarButtonCss(const core::ColorScheme& colours);
// Gives the button the class (its rules installed once on the screen) and turns off focus on click.
void toolbarButtonStyle(Gtk::Button& button);
void setToolbarButtonSelected(Gtk::Button& button, bool selected);
bool toolbarButtonSelected(Gtk::Button& button);
// The header row of a toolbar menu: the text in the theme's medium title style and its primary colour.
void showToolbarMenuHeader(Gtk::Label& label, const std::string& text);

// An icon alone for tight rows: a square of `size` with no inner space and no press effect, the click cursor over
// it, `onTap` on a tap.
class CompactIconButton : public Gtk::Button {
 public:
  CompactIconButton(std::function<void()> onTap, const core::IconData& icon, std::optional<core::Color> color,
                    double size);
  core::IconLabel& iconLabel() { return icon_; }

 private:
  // The glyph asks for the square alone, not for the line height of its font.
  class SquareIcon : public core::IconLabel {
   public:
    SquareIcon(const core::IconData& icon, std::optional<core::Color> color, double size, int side)
        : core::IconLabel(icon, size, color), side_(side) {}

   protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = side_; }
    void get_preferred_height_vfunc(int& minimum, int& natural) const override { minimum = natural = side_; }
    void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
      minimum = natural = side_;
    }
    void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override {
      minimum = natural = side_;
    }

   private:
    int side_;
  };
  SquareIcon icon_;
};

}  // namespace veltra::document_manager
