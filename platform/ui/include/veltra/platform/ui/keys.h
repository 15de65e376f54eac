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

// Key presses that nothing in owner's window took while the focus is outside `owner` (or nowhere, as right
// after a page opens) are offered to owner's own key handlers too, so a screen's shortcuts work before anything
// inside it holds the focus. Only while owner is drawn; it follows owner into another window.
void receiveWindowKeys(Gtk::Widget& owner);

}  // namespace veltra::platform::ui
