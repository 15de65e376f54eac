#pragma once
// Helpers of the formula views: a colour as CSS, a style sheet added to one widget, the small progress spinner,
// and emptying a container of the views it owns.

#include <gtkmm/container.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace veltra::flows::formula_views {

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

// The text without surrounding blanks.
inline std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The formula module's small progress indicator, spinning.
inline Gtk::Spinner* makeSpinner() {
  auto* spinner = new Gtk::Spinner();
  spinner->set_size_request(16, 16);
  spinner->start();
  return spinner;
}

// Removes and deletes every child (children the container owns, made with new).
inline void deleteChildren(Gtk::Container& container) {
  // A container the toolkit already destroyed (a managed one, deleted from its parent's disposal) holds none.
  if (!container.gobj()) return;
  for (auto* child : container.get_children()) {
    container.remove(*child);
    delete child;
  }
}

}  // namespace veltra::flows::formula_views
