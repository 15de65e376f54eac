#pragma once
// Helpers for display tests: the toolkit set up once with animations off, the main loop turned until a
// condition holds, key presses and pointer clicks delivered through the toolkit's own event dispatch, and PNG
// snapshots of a widget.

#include <gdk/gdk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/platform/async/function_ref.h"

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

// cairo_surface_t, without its header.
struct _cairo_surface;

namespace veltra::platform::async {
class Loop;
}

namespace veltra::platform::ui::testing {

// The waits only call their conditions while they run: a borrowed callable, so a test's lambda compiles to one
// small call instead of a std::function per lambda.
using Condition = async::FunctionRef<bool()>;

// gtk_init, gtkmm's wrappers, animations off (revealers and pop-overs change at once), fonts of data/fonts.
void initToolkit();

// Runs pending main-loop work.
void drain();
// Turns the main loop until `done` holds or `timeoutMs` of real time passed; answers done().
bool iterateUntil(Condition done, int timeoutMs = 5000);
// The same, turning also `turnOnce` (a window's own event loop, answering whether it ran anything).
bool iterateWithUntil(Condition turnOnce, Condition done, int timeoutMs = 10000);
// Turns the main loop and `loop` for at most `maxMs`, as a fixed wait would, but gives up the rest of that time once
// nothing is left that could still happen within it: `quietMs` in a row with no toolkit event or source ready, no
// source of the main context due before the end, and `loop` idle, expecting no reply of a worker and, on a real
// clock, holding no timer. Answers whether it ended early. Waits for replies that nothing announces (a server's,
// another program's) keep the fixed wait.
bool iterateUntilQuiet(async::Loop& loop, int maxMs, int quietMs = 60);
// Turns the main loop until the widget's window has painted `frames` more frames, each one asked for (so that a
// window with nothing to change paints too): what a frame does (layout, styles, ticks, drawing) is then done. False
// when the widget has no frame clock or the frames did not come within `timeoutMs`.
bool iterateFrames(Gtk::Widget& widget, int frames = 2, int timeoutMs = 2000);
// Turns both until the widget stops moving against `reference` (a sheet slides in), so that a click lands where
// it is aimed.
void waitUntilStill(Gtk::Widget& widget, Gtk::Widget& reference, Condition turnOnce);

// Makes the window the active one, as a window manager would when it gets the input focus (keyboard
// navigation only moves between widgets of an active window).
void activate(Gtk::Window& window);

// A key press and release at the window's focused widget, as the windowing system would deliver them.
void pressKey(Gtk::Window& window, guint keyval, GdkModifierType modifiers = GdkModifierType(0));
// Only the press (release: false) or only the release.
void sendKey(Gtk::Window& window, guint keyval, GdkModifierType modifiers, bool press);

// Press and release of the first button at (x, y) in the widget's own coordinates (centre when negative).
void click(Gtk::Widget& widget, double x = -1, double y = -1);
// The same with modifier keys held (Shift, Control) as the press and release report them.
void click(Gtk::Widget& widget, double x, double y, GdkModifierType modifiers);
// A lone press of the first button at (x, y) of the widget's toplevel window, through the toolkit's main dispatch as
// the windowing system hands it on: how a tap outside a dialog that holds the input arrives (no crossing, no release).
void pressToplevel(Gtk::Widget& widget, double x = 5, double y = 5);
// One notch of the mouse wheel over a point of the widget (its centre by default), as the pointer gives it.
void wheel(Gtk::Widget& widget, GdkScrollDirection direction, double x = -1, double y = -1);
// A button press, motion to the target in steps, and release, starting in `from` and ending in `to`.
void drag(Gtk::Widget& from, double fromX, double fromY, Gtk::Widget& to, double toX, double toY);
// The same with the X server's own pointer (press in `from`, move to `to` in steps, release), for widgets that
// track the pointer themselves. It moves the display's one pointer, so a test program that uses it runs alone
// (RUN_SERIAL), not beside other display tests. The target is found again at every step, since what is dragged
// may move what is below it.
void pointerDrag(Gtk::Widget& from, int fromX, int fromY, Gtk::Widget& to, int toX, int toY);
// A press, moves and a release sent one at a time, so that a gesture can be looked at while it runs. Positions
// are in the widget's own coordinates; moves go to the window that got the press, as during an implicit grab.
class PointerGesture {
 public:
  PointerGesture(Gtk::Widget& widget, double x, double y);
  ~PointerGesture();
  PointerGesture(const PointerGesture&) = delete;
  PointerGesture& operator=(const PointerGesture&) = delete;
  void moveTo(double x, double y);
  void release();

 private:
  Gtk::Widget& widget_;
  double x_ = 0, y_ = 0;
  double lastX_ = 0, lastY_ = 0;
  bool released_ = false;
};

// Pointer enters and moves over the widget at (x, y).
void hover(Gtk::Widget& widget, double x = -1, double y = -1);
// Pointer leaves the widget from (x, y).
void leave(Gtk::Widget& widget, double x = -1, double y = -1);

// The texts of the mapped labels under root, in tree order; whether one of them is text.
std::vector<std::string> labelsUnder(Gtk::Widget& root);
bool showsText(Gtk::Widget& root, const std::string& text);
// Every widget under `root` that is on screen (mapped), root first, internal children too (a button's label, a
// scrolled window's bars), which get_children() leaves out.
void eachMapped(Gtk::Widget& root, async::FunctionRef<void(Gtk::Widget&)> visit);

// Draws the widget (and everything inside it) into a PNG file; answers whether it was written.
bool snapshot(Gtk::Widget& widget, const std::string& pngPath);

struct ImageStats {
  int width = 0;
  int height = 0;
  int distinctColours = 0;  // counted up to 4096
  double nonBackgroundShare = 0;  // pixels that differ from the top-left one
};
ImageStats imageStats(const std::string& pngPath);

// The contrast ratio of two 0xRRGGBB colours (1 to 21), by their relative luminance.
double contrastRatio(std::uint32_t rgbA, std::uint32_t rgbB);

// A PNG's pixels, read once; outside the picture (or when it could not be read) a pixel is black.
class PngPixels {
 public:
  explicit PngPixels(const std::string& pngPath);
  ~PngPixels();
  PngPixels(const PngPixels&) = delete;
  PngPixels& operator=(const PngPixels&) = delete;
  bool ok() const;
  std::uint32_t at(int x, int y) const;  // 0xRRGGBB

 private:
  ::_cairo_surface* surface_;
};

}  // namespace veltra::platform::ui::testing
