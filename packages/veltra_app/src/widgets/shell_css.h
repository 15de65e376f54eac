#pragma once
// The style rules of the shell's own overlays (the update view, the menu bar, the synchronisation dialogs), from
// the main theme's colour roles; installed once per screen.

namespace Gtk {
class Widget;
}

namespace veltra::app {

void styleShellWidgets(Gtk::Widget& widget);

}  // namespace veltra::app

namespace veltra::app {

// Takes a managed widget out of its parent and destroys it once the current event is over (a removed managed
// widget is not destroyed by the toolkit, and a page may be replaced from inside one of its own handlers).
void discardWidget(Gtk::Widget* widget);

}  // namespace veltra::app
