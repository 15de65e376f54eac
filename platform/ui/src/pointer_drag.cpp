#include "veltra/platform/ui/testing.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <chrono>
#include <thread>
#include <utility>

namespace veltra::platform::ui::testing {

void pointerDrag(Gtk::Widget& from, int fromX, int fromY, Gtk::Widget& to, int toX, int toY) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  auto root = [](Gtk::Widget& w, int x, int y) {
    int ox = 0, oy = 0, wx = 0, wy = 0;
    auto* top = w.get_toplevel();
    w.translate_coordinates(*top, x, y, wx, wy);
    gdk_window_get_origin(top->get_window()->gobj(), &ox, &oy);
    return std::pair<int, int>{ox + wx, oy + wy};
  };
  // Each event is taken by the server and handled by the toolkit before the next: a busy machine must not
  // reorder a release before the moves that lead to the target.
  auto settle = [&](int rounds) {
    XSync(display, False);
    for (int i = 0; i < rounds; ++i) {
      drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  auto step = [&](int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    settle(10);
  };
  // The pointer goes back where it was: without a window manager the keyboard focus follows it.
  ::Window rootWindow = 0, child = 0;
  int homeX = 0, homeY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &rootWindow, &child, &homeX, &homeY, &winX, &winY, &mask);
  auto [ax, ay] = root(from, fromX, fromY);
  step(ax, ay);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  step(ax, ay);
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    auto [bx, by] = root(to, toX, toY);
    step(ax + (bx - ax) * i / steps, ay + (by - ay) * i / steps);
  }
  auto [bx, by] = root(to, toX, toY);
  step(bx, by);
  settle(20);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  settle(20);
  XTestFakeMotionEvent(display, -1, homeX, homeY, CurrentTime);
  settle(2);
}

}  // namespace veltra::platform::ui::testing
