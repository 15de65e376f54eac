#pragma once
// Pickers that sit in scrolled lists: the mouse wheel over one scrolls the list instead of changing the picked
// entry, so scrolling past a column of pickers changes nothing.

namespace Gtk {
class Widget;
}

namespace veltra::platform::ui {

// The widget's own wheel handling is skipped; the wheel goes on to the widgets around it.
void passWheelToParent(Gtk::Widget& widget);

}  // namespace veltra::platform::ui
