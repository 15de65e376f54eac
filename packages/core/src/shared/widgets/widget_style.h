#pragma once
// A widget's own style rules, for looks that belong to one widget rather than to the theme's style sheet.

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include <string>

namespace veltra::core::detail {

// `body` holds declarations for the widget itself ("border-radius: 8px; ...").
inline void styleWidget(Gtk::Widget& widget, const std::string& body) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + body + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

}  // namespace veltra::core::detail
