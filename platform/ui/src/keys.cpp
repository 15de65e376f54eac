#include "veltra/platform/ui/keys.h"

#include <gtkmm/entry.h>
#include <gtkmm/window.h>

namespace veltra::platform::ui {

bool ctrlShortcutOutsideEntry(Gtk::Widget& within, const GdkEventKey& event, guint key) {
  bool ctrl = (event.state & GDK_CONTROL_MASK) != 0;
  bool shift = (event.state & GDK_SHIFT_MASK) != 0;
  if (!ctrl || shift || gdk_keyval_to_lower(event.keyval) != gdk_keyval_to_lower(key)) return false;
  auto* top = dynamic_cast<Gtk::Window*>(within.get_toplevel());
  return !(top && dynamic_cast<Gtk::Entry*>(top->get_focus()) != nullptr);
}

}  // namespace veltra::platform::ui
