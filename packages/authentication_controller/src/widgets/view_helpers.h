#pragma once
// Small pieces shared by the package's screens.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <string>

namespace veltra::authentication_controller::views {

inline void addClass(Gtk::Widget& w, const char* name) { w.get_style_context()->add_class(name); }

inline void setText(Gtk::Label& label, const std::string& value, const char* cssClass, bool wrap = true) {
  label.set_text(value);
  label.set_line_wrap(wrap);
  label.set_xalign(0);
  if (cssClass) addClass(label, cssClass);
}

// A glyph of the symbolic icon theme before the label, on a flat button.
inline void withIcon(Gtk::Button& button, const char* iconName, const std::string& label) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  auto* l = Gtk::manage(new Gtk::Label(label));
  box->pack_start(*icon, false, false);
  box->pack_start(*l, false, false);
  button.add(*box);
  button.set_relief(Gtk::RELIEF_NONE);
}

}  // namespace veltra::authentication_controller::views
