#pragma once
// Key handling that screens share.

#include <gdk/gdk.h>

namespace Gtk {
class Widget;
}

namespace veltra::platform::ui {

// Ctrl with `key` (either case, no Shift) while the focus of within's window is not in a text entry, so that a
// screen's shortcut never takes a letter the user is typing.
bool ctrlShortcutOutsideEntry(Gtk::Widget& within, const GdkEventKey& event, guint key);

}  // namespace veltra::platform::ui
