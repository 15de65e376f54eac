#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtkmm/window.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "veltra/platform/ui/real_keys.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::platform::ui::testing {

namespace {

Display* xDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// The server takes each event and the toolkit handles it before the next.
void settleKeys(int rounds) {
  XSync(xDisplay(), False);
  for (int i = 0; i < rounds; ++i) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

KeyCode codeOf(KeySym sym) {
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(xDisplay(), sym);
  if (!code) throw std::invalid_argument("the keyboard has no such key");
  return code;
}

}  // namespace

void focusForRealKeys(Gtk::Window& window) {
  iterateUntil([&] { return window.get_mapped() && window.get_window(); });
  Display* display = xDisplay();
  XRaiseWindow(display, GDK_WINDOW_XID(window.get_window()->gobj()));
  XSetInputFocus(display, GDK_WINDOW_XID(window.get_window()->gobj()), RevertToPointerRoot, CurrentTime);
  settleKeys(4);
  iterateUntil([&] { return window.has_toplevel_focus(); }, 2000);
}

void realKey(guint keyval, GdkModifierType modifiers) {
  Display* display = xDisplay();
  std::vector<KeyCode> held;
  if (modifiers & GDK_CONTROL_MASK) held.push_back(codeOf(XK_Control_L));
  if (modifiers & GDK_SHIFT_MASK) held.push_back(codeOf(XK_Shift_L));
  if (modifiers & GDK_MOD1_MASK) held.push_back(codeOf(XK_Alt_L));
  KeyCode code = codeOf(static_cast<KeySym>(keyval));
  for (KeyCode m : held) XTestFakeKeyEvent(display, m, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  settleKeys(2);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  settleKeys(4);
}

void realType(const std::string& text) {
  Display* display = xDisplay();
  KeyCode shift = codeOf(XK_Shift_L);
  for (unsigned char c : text) {
    // Latin-1 characters are their own key symbols.
    KeySym sym = c == '\n' ? XK_Return : c == '\t' ? XK_Tab : static_cast<KeySym>(c);
    KeyCode code = codeOf(sym);
    bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    settleKeys(2);
  }
  settleKeys(4);
}

}  // namespace veltra::platform::ui::testing
