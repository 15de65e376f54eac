#pragma once
// Display-test helpers: real key events through the X server (XTest), for windows whose keys the toolkit reads
// itself (its own file chooser, print dialog). focusForRealKeys gives the window the server's input focus first
// (no window manager runs in tests). Each display program has an X server of its own.

#include <gdk/gdk.h>

#include <string>

namespace Gtk {
class Window;
}

namespace veltra::platform::ui::testing {

void focusForRealKeys(Gtk::Window& window);
void realKey(guint keyval, GdkModifierType modifiers = GdkModifierType(0));
// Latin-1 text, key by key (Shift where the character needs it).
void realType(const std::string& text);

}  // namespace veltra::platform::ui::testing
