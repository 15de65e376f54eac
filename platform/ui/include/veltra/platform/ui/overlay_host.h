#pragma once
// The overlay host of a window (or of a dialog): one per window at its root, above the window's content. It
// shows side sheets over a scrim with keyboard focus kept inside them, queues snack bars at the bottom edge and
// shows them one at a time for their time, places floating panels at given rectangles, and opens pop-ups
// anchored at a widget or a rectangle of it.

#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/svg.h"

namespace Gtk {
class Revealer;
class EventBox;
class Window;
}  // namespace Gtk

namespace veltra::platform::ui {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Gives the widget a plain background colour through its own style provider.
void setBackgroundColor(Gtk::Widget& widget, Argb color);

struct SideSheetOptions {
  int transitionMs = 500;
  // The scrim over the content below; a tap on it closes the sheet when dismissible.
  Argb scrimColor = 0x4D000000;
  bool dismissible = true;
  // Escape inside the sheet closes it.
  bool closeOnEscape = true;
  // Exact width of the panel; none: its natural width.
  std::optional<int> width;
  // Runs once, after the sheet has slid out and left the host.
  std::function<void()> onClosed;
  // What assistive technologies call the scrim (it closes the sheet when pressed).
  std::string scrimLabel;
};

using SheetId = std::uint64_t;
using SnackBarId = std::uint64_t;
using PanelId = std::uint64_t;

// Where a page wants its snack bar: a band of the host (host coordinates) that holds nothing the user needs while
// the bar shows, asked anew at every layout; none (or an empty answer) keeps the bar at the bottom edge.
using SnackBarPlace = std::function<std::optional<Rect>()>;

class OverlayHost : public Gtk::Overlay {
 public:
  // Null clock: the host's own frame clock and GLib's timeouts.
  explicit OverlayHost(std::shared_ptr<FrameClock> clock = nullptr);
  ~OverlayHost() override;

  // The nearest host above the widget (through pop-overs to the widget they point at, and through a window to
  // the outermost host inside it); null when there is none.
  static OverlayHost* of(Gtk::Widget& widget);

  FrameClock& clock();
  std::shared_ptr<FrameClock> sharedClock();

  // Side sheets slide in from the right edge over a scrim, full height. The host takes ownership of `panel`.
  // Focus moves into the panel and Tab cycles within it while it is the topmost sheet.
  SheetId showSideSheet(Gtk::Widget* panel, SideSheetOptions options = {});
  // Slides the sheet out; its onClosed runs when it has gone. Unknown or closing sheets are left alone.
  void closeSideSheet(SheetId id);
  // The sheet that holds the widget, if any.
  std::optional<SheetId> sheetOf(Gtk::Widget& widget) const;
  std::size_t openSideSheets() const;
  Gtk::Widget* sideSheetPanel(SheetId id) const;
  Gtk::Widget* sideSheetScrim(SheetId id) const;

  // Queues a snack bar; it shows when those before it have gone, for `durationMs`. The host takes ownership.
  // With a place, it stands centred in that band (kept inside the host) instead of at the bottom edge.
  SnackBarId showSnackBar(Gtk::Widget* content, int durationMs, std::function<void()> onGone = {},
                          SnackBarPlace place = {});
  // Hides the snack bar now (shown) or drops it from the queue (waiting).
  void hideSnackBar(SnackBarId id);
  void clearSnackBars();
  // The content of the snack bar on screen, or null.
  Gtk::Widget* currentSnackBar() const;
  std::size_t queuedSnackBars() const;
  // Gap between the snack bar and the bottom edge.
  void setSnackBarMargin(int pixels);

  // A widget placed at a rectangle in the host's coordinates, above the content, not taking the focus.
  PanelId showPanel(Gtk::Widget* panel, Rect at);
  void movePanel(PanelId id, Rect at);
  void removePanel(PanelId id);
  std::size_t panels() const;

  // A pop-up anchored at the widget, pointing at the rectangle (widget coordinates) or the whole widget. It is
  // destroyed after it closes; `onClosed` runs then.
  Gtk::Popover* showPopup(Gtk::Widget& anchor, Gtk::Widget* content, std::optional<Rect> pointingTo = std::nullopt,
                          Gtk::PositionType position = Gtk::POS_BOTTOM, std::function<void()> onClosed = {});
  // Closes every pop-up of this host.
  void closePopups();
  std::size_t openPopups() const;

 protected:
  bool on_get_child_position(Gtk::Widget* widget, Gdk::Rectangle& allocation) override;

 private:
  struct Sheet;
  struct Snack;
  struct Panel;
  struct Popup;

  void presentNextSnackBar();
  void dismissCurrentSnackBar();
  void removeSheet(SheetId id);
  Sheet* topSheet();
  void onWindowFocusChanged(Gtk::Widget* focus);
  void watchWindow();
  bool onSheetKey(Sheet& sheet, GdkEventKey* event);

  std::shared_ptr<FrameClock> clock_;
  std::uint64_t nextId_ = 1;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::vector<std::unique_ptr<Snack>> snacks_;  // front: the one shown (when revealed)
  std::vector<std::unique_ptr<Panel>> panels_;
  std::vector<std::unique_ptr<Popup>> popups_;
  Gtk::Revealer* snackRevealer_ = nullptr;
  int snackMargin_ = 16;
  Gtk::Window* watchedWindow_ = nullptr;
  sigc::connection focusConnection_;
  bool refocusing_ = false;
  // Taken out of its window: snack bars wait until it is in one again (the toolkit keeps stale windows of an
  // unrealized revealer, and adding to it then corrupts memory).
  bool unrealized_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::platform::ui
