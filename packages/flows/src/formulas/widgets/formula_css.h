#pragma once
// Styling helpers of the formula views: a colour as CSS and a style sheet added to one widget.

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace veltra::flows::formula_css {

// "#RRGGBB" of an ARGB colour (the alpha is left out).
inline std::string hexColour(std::uint32_t argb) {
  char out[8];
  std::snprintf(out, sizeof out, "#%06X", argb & 0xFFFFFFu);
  return out;
}

inline void applyCss(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace veltra::flows::formula_css
