#pragma once
// The style rules of the shell's own overlays (the update view, the menu bar, the synchronisation dialogs), from
// the main theme's colour roles; installed once per screen.

namespace Gtk {
class Widget;
}

namespace veltra::app {

void styleShellWidgets(Gtk::Widget& widget);

}  // namespace veltra::app
