#pragma once
// How every modal dialog of a window looks and answers the keyboard: transient for the window, modal, centred
// over it, framed by a border, with a backdrop that dims the window while the dialog shows; Enter activates the
// dialog's default button (a focused button keeps Enter for itself), Escape closes the dialog.

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace veltra::platform::ui {

// Call before the dialog is first shown. `context` is any widget of the window it belongs to (none: a dialog of
// its own); `defaultButton`, when given, is what Enter activates.
void presentModalDialog(Gtk::Window& dialog, Gtk::Widget* context, Gtk::Widget* defaultButton = nullptr);

// A modal notice that only tells the user to wait (no buttons; the work it stands for closes it). While a modal
// dialog presented over the same window shows, the notice steps aside, so the two never stack and dim the window
// twice; it comes back when that dialog closes, unless it was closed meanwhile.
void presentModalNotice(Gtk::Window& notice, Gtk::Widget* context);
// Hides the notice for good: a dialog closing later does not bring it back.
void closeModalNotice(Gtk::Window& notice);

// Makes `button` the one that Enter activates in its dialog (for a dialog whose actions change while it shows).
void setDialogDefault(Gtk::Window& dialog, Gtk::Widget& button);

// Keeps `dialog` inside the window it is transient for: whenever it grows or moves out it is moved back inside, and
// with `scrollContent` its content scrolls where it would be taller or wider than that window less a margin on each
// side (for a dialog whose content grows with what the user adds, as a list's). Call before it is first shown;
// presentModalDialog keeps the dialogs it presents inside, without the scroller.
void keepInsideParent(Gtk::Window& dialog, bool scrollContent = false);

// Where a window of `width` by `height` at (x, y) stands once kept inside `area` with `margin` on each side: where it
// is when it fits there, else pushed in from the side it passes, never above or left of the area's own margin.
struct WindowPlace {
  int x = 0;
  int y = 0;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};
WindowPlace placeInside(int x, int y, int width, int height, int areaX, int areaY, int areaWidth, int areaHeight,
                        int margin);

// Whether a backdrop of a modal dialog dims the window that holds `widget`.
bool dimmedByDialog(Gtk::Widget& widget);

}  // namespace veltra::platform::ui
