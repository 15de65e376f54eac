#include "veltra/platform/ui/overlay_host.h"

#include <atkmm/object.h>

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veltra::platform::ui {
namespace {

// Whether the widget lies inside `container`, also through pop-overs anchored inside it.
bool isInside(Gtk::Widget* widget, Gtk::Widget* container) {
  for (Gtk::Widget* w = widget; w;) {
    if (w == container) return true;
    if (auto* popover = dynamic_cast<Gtk::Popover*>(w)) {
      w = popover->get_relative_to();
      continue;
    }
    w = w->get_parent();
  }
  return false;
}

// Holds a side sheet's panel at its width: an overlay gives an end-aligned child its natural width, which a long
// one-line text would otherwise widen past the cap.
class SheetFrame : public Gtk::EventBox {
 public:
  explicit SheetFrame(std::optional<int> width) : width_(width) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::EventBox::get_preferred_width_vfunc(minimum, natural);
    if (width_) natural = std::max(minimum, std::min(natural, *width_));
  }

 private:
  std::optional<int> width_;
};

}  // namespace

void setBackgroundColor(Gtk::Widget& widget, Argb color) {
  char css[128];
  std::snprintf(css, sizeof css, "* { background-color: rgba(%u, %u, %u, %.3f); background-image: none; }",
                (color >> 16) & 0xFFu, (color >> 8) & 0xFFu, color & 0xFFu, ((color >> 24) & 0xFFu) / 255.0);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

struct OverlayHost::Sheet {
  SheetId id = 0;
  SideSheetOptions options;
  Gtk::Revealer* scrimRevealer = nullptr;
  Gtk::EventBox* scrim = nullptr;
  Gtk::Revealer* revealer = nullptr;
  Gtk::EventBox* frame = nullptr;  // holds the panel; catches its keys
  Gtk::Widget* panel = nullptr;
  GtkWidget* previousFocus = nullptr;  // weak
  bool closing = false;
  bool removed = false;
  bool focusWasInside = false;  // when it started to close

  ~Sheet() {
    if (previousFocus) g_object_remove_weak_pointer(G_OBJECT(previousFocus), reinterpret_cast<gpointer*>(&previousFocus));
  }
};

struct OverlayHost::Snack {
  SnackBarId id = 0;
  Gtk::Widget* content = nullptr;
  int durationMs = 0;
  std::function<void()> onGone;
  SnackBarPlace place;
  TimeoutId timeout = 0;
  bool shown = false;
  bool leaving = false;
};

struct OverlayHost::Panel {
  PanelId id = 0;
  Gtk::Widget* widget = nullptr;
  Rect at;
};

struct OverlayHost::Popup {
  std::unique_ptr<Gtk::Popover> popover;
  std::function<void()> onClosed;
  sigc::connection anchorGone;
  ~Popup() { anchorGone.disconnect(); }
};

OverlayHost::OverlayHost(std::shared_ptr<FrameClock> clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = widgetFrameClock(GTK_WIDGET(gobj()));
  get_style_context()->add_class("veltra-overlay-host");
  snackRevealer_ = Gtk::manage(new Gtk::Revealer());
  snackRevealer_->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  snackRevealer_->set_transition_duration(250);
  snackRevealer_->set_halign(Gtk::ALIGN_CENTER);
  snackRevealer_->set_valign(Gtk::ALIGN_END);
  snackRevealer_->set_margin_bottom(snackMargin_);
  snackRevealer_->set_no_show_all(true);
  snackRevealer_->property_child_revealed().signal_changed().connect([this] {
    if (snackRevealer_->get_child_revealed() || snacks_.empty() || !snacks_.front()->leaving) return;
    std::weak_ptr<bool> alive = alive_;
    clock_->addTimeout(0, [this, alive] {
      if (!alive.lock()) return;
      dismissCurrentSnackBar();
    });
  });
  add_overlay(*snackRevealer_);
  signal_unrealize().connect([this] { unrealized_ = true; });
  signal_realize().connect([this, alive = std::weak_ptr<bool>(alive_)] {
    unrealized_ = false;
    auto living = alive.lock();
    if (living && *living) presentNextSnackBar();
  });
  // Also emitted while the toolkit takes the host apart, after the members are gone.
  signal_hierarchy_changed().connect([this, alive = std::weak_ptr<bool>(alive_)](Gtk::Widget*) {
    auto living = alive.lock();
    if (living && *living) watchWindow();
  });
}

OverlayHost::~OverlayHost() {
  *alive_ = false;
  focusConnection_.disconnect();
  for (auto& snack : snacks_) {
    if (snack->timeout) clock_->removeTimeout(snack->timeout);
    if (!snack->shown) delete snack->content;
  }
  for (auto& popup : popups_) popup->popover->popdown();
  popups_.clear();
}

namespace {
// The outermost host inside the widget, breadth first: a window's host need not be its child (a menu bar or an
// embedding view may sit between them).
OverlayHost* outermostHostIn(Gtk::Widget* root) {
  std::vector<Gtk::Widget*> level{root};
  while (!level.empty()) {
    std::vector<Gtk::Widget*> next;
    for (auto* w : level) {
      if (!w) continue;
      if (auto* host = dynamic_cast<OverlayHost*>(w)) return host;
      if (auto* container = dynamic_cast<Gtk::Container*>(w)) {
        for (auto* child : container->get_children()) next.push_back(child);
      }
    }
    level = std::move(next);
  }
  return nullptr;
}
}  // namespace

OverlayHost* OverlayHost::of(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w;) {
    if (auto* host = dynamic_cast<OverlayHost*>(w)) return host;
    if (auto* popover = dynamic_cast<Gtk::Popover*>(w)) {
      w = popover->get_relative_to();
      continue;
    }
    if (auto* window = dynamic_cast<Gtk::Window*>(w)) {
      if (auto* host = outermostHostIn(window->get_child())) return host;
      w = window->get_transient_for();
      continue;
    }
    w = w->get_parent();
  }
  return nullptr;
}

FrameClock& OverlayHost::clock() { return *clock_; }
std::shared_ptr<FrameClock> OverlayHost::sharedClock() { return clock_; }

void OverlayHost::watchWindow() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == watchedWindow_) return;
  focusConnection_.disconnect();
  watchedWindow_ = window;
  if (window) {
    focusConnection_ =
        window->signal_set_focus().connect([this](Gtk::Widget* focus) { onWindowFocusChanged(focus); }, true);
  }
}

OverlayHost::Sheet* OverlayHost::topSheet() {
  for (auto it = sheets_.rbegin(); it != sheets_.rend(); ++it) {
    if (!(*it)->closing) return it->get();
  }
  return nullptr;
}

void OverlayHost::onWindowFocusChanged(Gtk::Widget* focus) {
  Sheet* top = topSheet();
  if (!top || refocusing_ || !focus || isInside(focus, top->frame)) return;
  refocusing_ = true;
  if (!top->frame->child_focus(Gtk::DIR_TAB_FORWARD)) top->frame->grab_focus();
  refocusing_ = false;
}

SheetId OverlayHost::showSideSheet(Gtk::Widget* panel, SideSheetOptions options) {
  watchWindow();
  auto sheet = std::make_unique<Sheet>();
  Sheet* s = sheet.get();
  s->id = nextId_++;
  s->options = std::move(options);
  s->panel = panel;

  s->scrim = Gtk::manage(new Gtk::EventBox());
  s->scrim->get_style_context()->add_class("veltra-scrim");
  setBackgroundColor(*s->scrim, s->options.scrimColor);
  if (!s->options.scrimLabel.empty()) {
    if (auto accessible = s->scrim->get_accessible()) accessible->set_name(s->options.scrimLabel);
  }
  s->scrim->add_events(Gdk::BUTTON_PRESS_MASK);
  s->scrim->signal_button_press_event().connect([this, id = s->id](GdkEventButton*) {
    auto it = std::find_if(sheets_.begin(), sheets_.end(), [&](auto& e) { return e->id == id; });
    if (it != sheets_.end() && (*it)->options.dismissible && topSheet() == it->get()) closeSideSheet(id);
    return true;
  });
  s->scrimRevealer = Gtk::manage(new Gtk::Revealer());
  s->scrimRevealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
  s->scrimRevealer->set_transition_duration(static_cast<guint>(s->options.transitionMs));
  s->scrimRevealer->set_halign(Gtk::ALIGN_FILL);
  s->scrimRevealer->set_valign(Gtk::ALIGN_FILL);
  s->scrimRevealer->add(*s->scrim);

  s->frame = Gtk::manage(new SheetFrame(s->options.width));
  s->frame->get_style_context()->add_class("veltra-side-sheet");
  s->frame->set_visible_window(false);
  s->frame->add(*panel);
  if (s->options.width) panel->set_size_request(*s->options.width, -1);
  s->frame->signal_key_press_event().connect([this, s](GdkEventKey* event) { return onSheetKey(*s, event); }, false);
  s->revealer = Gtk::manage(new Gtk::Revealer());
  s->revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  s->revealer->set_transition_duration(static_cast<guint>(s->options.transitionMs));
  s->revealer->set_halign(Gtk::ALIGN_END);
  s->revealer->set_valign(Gtk::ALIGN_FILL);
  s->revealer->add(*s->frame);
  s->revealer->property_child_revealed().signal_changed().connect([this, s] {
    if (!s->closing || s->revealer->get_child_revealed()) return;
    std::weak_ptr<bool> alive = alive_;
    clock_->addTimeout(0, [this, alive, id = s->id] {
      if (alive.lock()) removeSheet(id);
    });
  });

  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    if (Gtk::Widget* focus = window->get_focus()) {
      s->previousFocus = GTK_WIDGET(focus->gobj());
      g_object_add_weak_pointer(G_OBJECT(s->previousFocus), reinterpret_cast<gpointer*>(&s->previousFocus));
    }
  }

  add_overlay(*s->scrimRevealer);
  add_overlay(*s->revealer);
  // Snack bars stay above sheets.
  reorder_overlay(*snackRevealer_, -1);
  s->scrimRevealer->show_all();
  s->revealer->show_all();
  auto reveal = [s] {
    s->scrimRevealer->set_reveal_child(true);
    s->revealer->set_reveal_child(true);
  };
  if (s->revealer->get_mapped()) {
    reveal();
  } else {
    // Revealed once mapped, so that it slides in instead of appearing.
    auto connection = std::make_shared<sigc::connection>();
    *connection = s->revealer->signal_map().connect(
        [s, reveal, connection] {
          connection->disconnect();
          if (!s->closing) reveal();
        },
        true);
    if (!get_mapped()) reveal();
  }
  sheets_.push_back(std::move(sheet));

  refocusing_ = true;
  s->frame->set_can_focus(false);
  if (!s->frame->child_focus(Gtk::DIR_TAB_FORWARD)) {
    s->frame->set_can_focus(true);
    s->frame->grab_focus();
  }
  refocusing_ = false;
  return s->id;
}

bool OverlayHost::onSheetKey(Sheet& sheet, GdkEventKey* event) {
  if (sheet.closing || topSheet() != &sheet) return false;
  const guint modifiers = event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK);
  if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
    if (!sheet.options.closeOnEscape) return false;
    closeSideSheet(sheet.id);
    return true;
  }
  if (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab) {
    if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return false;
    bool backward = event->keyval == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK);
    auto direction = backward ? Gtk::DIR_TAB_BACKWARD : Gtk::DIR_TAB_FORWARD;
    refocusing_ = true;
    if (!sheet.frame->child_focus(direction)) {
      // Past the last (or first) control: wrap around inside the sheet.
      if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
      sheet.frame->child_focus(direction);
    }
    refocusing_ = false;
    return true;
  }
  return false;
}

void OverlayHost::closeSideSheet(SheetId id) {
  auto it = std::find_if(sheets_.begin(), sheets_.end(), [&](auto& e) { return e->id == id; });
  if (it == sheets_.end() || (*it)->closing) return;
  Sheet* s = it->get();
  s->closing = true;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    s->focusWasInside = !window->get_focus() || isInside(window->get_focus(), s->frame);
  }
  s->scrimRevealer->set_reveal_child(false);
  s->revealer->set_reveal_child(false);
  if (!s->revealer->get_child_revealed()) {
    std::weak_ptr<bool> alive = alive_;
    clock_->addTimeout(0, [this, alive, id] {
      if (alive.lock()) removeSheet(id);
    });
  }
}

void OverlayHost::removeSheet(SheetId id) {
  auto it = std::find_if(sheets_.begin(), sheets_.end(), [&](auto& e) { return e->id == id; });
  if (it == sheets_.end() || (*it)->removed) return;
  std::unique_ptr<Sheet> sheet = std::move(*it);
  sheets_.erase(it);
  sheet->removed = true;
  // Hiding the panel may already have taken the focus away from it.
  bool focusWasInside = sheet->focusWasInside;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    focusWasInside = focusWasInside || !window->get_focus() || isInside(window->get_focus(), sheet->frame);
  }
  Gtk::Container::remove(*sheet->revealer);
  Gtk::Container::remove(*sheet->scrimRevealer);
  if (Sheet* top = topSheet()) {
    if (focusWasInside && !top->frame->child_focus(Gtk::DIR_TAB_FORWARD)) top->frame->grab_focus();
  } else if (sheet->previousFocus && focusWasInside) {
    gtk_widget_grab_focus(sheet->previousFocus);
  }
  if (sheet->options.onClosed) sheet->options.onClosed();
}

std::optional<SheetId> OverlayHost::sheetOf(Gtk::Widget& widget) const {
  for (auto it = sheets_.rbegin(); it != sheets_.rend(); ++it) {
    if (isInside(&widget, (*it)->frame)) return (*it)->id;
  }
  return std::nullopt;
}

std::size_t OverlayHost::openSideSheets() const { return sheets_.size(); }

Gtk::Widget* OverlayHost::sideSheetScrim(SheetId id) const {
  for (auto& s : sheets_) {
    if (s->id == id) return s->scrim;
  }
  return nullptr;
}

Gtk::Widget* OverlayHost::sideSheetPanel(SheetId id) const {
  for (auto& s : sheets_) {
    if (s->id == id) return s->panel;
  }
  return nullptr;
}

SnackBarId OverlayHost::showSnackBar(Gtk::Widget* content, int durationMs, std::function<void()> onGone,
                                     SnackBarPlace place) {
  auto snack = std::make_unique<Snack>();
  snack->id = nextId_++;
  snack->content = content;
  snack->durationMs = durationMs;
  snack->onGone = std::move(onGone);
  snack->place = std::move(place);
  SnackBarId id = snack->id;
  snacks_.push_back(std::move(snack));
  if (snacks_.size() == 1) presentNextSnackBar();
  return id;
}

void OverlayHost::presentNextSnackBar() {
  if (snacks_.empty()) return;
  Snack& snack = *snacks_.front();
  if (snack.shown || unrealized_) return;
  snack.shown = true;
  // At the bottom edge it slides up from it; in a band it fades in where it stands.
  snackRevealer_->set_transition_type(snack.place ? Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE
                                                  : Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  snackRevealer_->add(*snack.content);
  snack.content->show_all();
  snackRevealer_->show();
  snackRevealer_->set_reveal_child(true);
  std::weak_ptr<bool> alive = alive_;
  snack.timeout = clock_->addTimeout(snack.durationMs, [this, alive, id = snack.id] {
    if (!alive.lock()) return;
    if (!snacks_.empty() && snacks_.front()->id == id) {
      snacks_.front()->timeout = 0;
      hideSnackBar(id);
    }
  });
}

void OverlayHost::hideSnackBar(SnackBarId id) {
  auto it = std::find_if(snacks_.begin(), snacks_.end(), [&](auto& e) { return e->id == id; });
  if (it == snacks_.end()) return;
  if (!(*it)->shown) {
    std::unique_ptr<Snack> snack = std::move(*it);
    snacks_.erase(it);
    delete snack->content;
    if (snack->onGone) snack->onGone();
    return;
  }
  Snack& snack = **it;
  if (snack.leaving) return;
  snack.leaving = true;
  if (snack.timeout) {
    clock_->removeTimeout(snack.timeout);
    snack.timeout = 0;
  }
  snackRevealer_->set_reveal_child(false);
  if (!snackRevealer_->get_child_revealed()) {
    std::weak_ptr<bool> alive = alive_;
    clock_->addTimeout(0, [this, alive] {
      if (alive.lock()) dismissCurrentSnackBar();
    });
  }
}

void OverlayHost::dismissCurrentSnackBar() {
  if (snacks_.empty() || !snacks_.front()->leaving) return;
  std::unique_ptr<Snack> snack = std::move(snacks_.front());
  snacks_.erase(snacks_.begin());
  snackRevealer_->remove();
  delete snack->content;
  snackRevealer_->hide();
  if (snack->onGone) snack->onGone();
  presentNextSnackBar();
}

void OverlayHost::clearSnackBars() {
  // Waiting ones go at once; the one on screen leaves as usual.
  std::vector<SnackBarId> ids;
  for (auto& s : snacks_) ids.push_back(s->id);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) hideSnackBar(*it);
}

Gtk::Widget* OverlayHost::currentSnackBar() const {
  if (snacks_.empty() || !snacks_.front()->shown || snacks_.front()->leaving) return nullptr;
  return snacks_.front()->content;
}

std::size_t OverlayHost::queuedSnackBars() const { return snacks_.size(); }

void OverlayHost::setSnackBarMargin(int pixels) {
  snackMargin_ = pixels;
  snackRevealer_->set_margin_bottom(pixels);
}

PanelId OverlayHost::showPanel(Gtk::Widget* widget, Rect at) {
  auto panel = std::make_unique<Panel>();
  panel->id = nextId_++;
  panel->widget = widget;
  panel->at = at;
  add_overlay(*widget);
  set_overlay_pass_through(*widget, true);
  // Snack bars stay above panels too: a panel in a bottom corner (an upload list) would hide the bar's text and
  // its close button.
  reorder_overlay(*snackRevealer_, -1);
  widget->show_all();
  panels_.push_back(std::move(panel));
  return panels_.back()->id;
}

void OverlayHost::movePanel(PanelId id, Rect at) {
  for (auto& p : panels_) {
    if (p->id == id) {
      p->at = at;
      p->widget->queue_resize();
    }
  }
}

void OverlayHost::removePanel(PanelId id) {
  auto it = std::find_if(panels_.begin(), panels_.end(), [&](auto& e) { return e->id == id; });
  if (it == panels_.end()) return;
  Gtk::Container::remove(*(*it)->widget);
  panels_.erase(it);
}

std::size_t OverlayHost::panels() const { return panels_.size(); }

bool OverlayHost::on_get_child_position(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
  for (auto& p : panels_) {
    if (p->widget != widget) continue;
    int minW = 0, natW = 0, minH = 0, natH = 0;
    widget->get_preferred_width(minW, natW);
    widget->get_preferred_height_for_width(std::max(natW, static_cast<int>(p->at.width)), minH, natH);
    allocation.set_x(static_cast<int>(std::lround(p->at.x)));
    allocation.set_y(static_cast<int>(std::lround(p->at.y)));
    allocation.set_width(std::max(natW, static_cast<int>(std::lround(p->at.width))));
    allocation.set_height(std::max(natH, static_cast<int>(std::lround(p->at.height))));
    return true;
  }
  if (widget == snackRevealer_ && !snacks_.empty() && snacks_.front()->shown && snacks_.front()->place) {
    if (std::optional<Rect> band = snacks_.front()->place()) {
      int minW = 0, natW = 0, minH = 0, natH = 0;
      widget->get_preferred_width(minW, natW);
      widget->get_preferred_height_for_width(natW, minH, natH);
      const int hostW = get_allocated_width(), hostH = get_allocated_height();
      // The bar's gap to the bottom edge is part of its height and lies under what it shows.
      const int shownH = natH - widget->get_margin_bottom();
      int x = static_cast<int>(std::lround(band->x + (band->width - natW) / 2));
      int y = static_cast<int>(std::lround(band->y + (band->height - shownH) / 2));
      allocation.set_x(std::clamp(x, 0, std::max(0, hostW - natW)));
      allocation.set_y(std::clamp(y, 0, std::max(0, hostH - natH)));
      allocation.set_width(natW);
      allocation.set_height(natH);
      return true;
    }
  }
  return Gtk::Overlay::on_get_child_position(widget, allocation);
}

namespace {

// A pop-up of a dialog asked above or below its anchor that fits on neither side of it goes beside it, on the side
// with more room, where the toolkit keeps it within the dialog's height; a dialog too narrow for it there grows by
// what is missing while it shows, so that every part of the pop-up stays in reach.
void placeWithRoom(Gtk::Popover& popover, Gtk::Widget& anchor, std::optional<Rect> pointingTo,
                   Gtk::PositionType position) {
  if (position != Gtk::POS_TOP && position != Gtk::POS_BOTTOM) return;
  auto* top = dynamic_cast<Gtk::Window*>(anchor.get_toplevel());
  if (!top || !top->get_transient_for() || !anchor.get_realized()) return;
  // A pop-up not shown yet asks for nothing: its content is measured, with the frame and the tail around it.
  auto* content = popover.get_child();
  if (!content) return;
  constexpr int kFrame = 32;
  int least = 0, width = 0, height = 0;
  content->get_preferred_width(least, width);
  content->get_preferred_height_for_width(width, least, height);
  width += kFrame;
  height += kFrame;
  Rect r = pointingTo.value_or(Rect{0, 0, static_cast<double>(anchor.get_allocated_width()),
                                    static_cast<double>(anchor.get_allocated_height())});
  int x = 0, y = 0;
  if (!anchor.translate_coordinates(*top, static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)), x, y))
    return;
  const int w = top->get_allocated_width(), h = top->get_allocated_height();
  const int rw = static_cast<int>(std::lround(r.width)), rh = static_cast<int>(std::lround(r.height));
  if (h - (y + rh) >= height || y >= height) return;
  const int right = w - (x + rw), left = x;
  if (std::max(right, left) >= width) {
    popover.set_position(right >= left ? Gtk::POS_RIGHT : Gtk::POS_LEFT);
    return;
  }
  popover.set_position(Gtk::POS_RIGHT);
  // At least as wide as the pop-up needs while it shows, then as it was.
  constexpr int kSlack = 24;
  int askedWidth = -1, askedHeight = -1, shownWidth = 0, shownHeight = 0;
  top->get_size_request(askedWidth, askedHeight);
  top->get_size(shownWidth, shownHeight);
  top->set_size_request(w + width - right + kSlack, askedHeight);
  // Nothing is asked of a dialog that went first.
  popover.signal_closed().connect(sigc::track_obj(
      [top, askedWidth, askedHeight, shownWidth, shownHeight] {
        top->set_size_request(askedWidth, askedHeight);
        top->resize(shownWidth, shownHeight);
      },
      *top));
}

}  // namespace

Gtk::Popover* OverlayHost::showPopup(Gtk::Widget& anchor, Gtk::Widget* content, std::optional<Rect> pointingTo,
                                     Gtk::PositionType position, std::function<void()> onClosed) {
  auto popup = std::make_unique<Popup>();
  // Made without its anchor and attached after: made with one, the toolkit's window takes the popover's only
  // reference and drops it when the anchor leaves the window, so this owner's delete then released it a second time.
  popup->popover = std::make_unique<Gtk::Popover>();
  popup->popover->set_relative_to(anchor);
  popup->onClosed = std::move(onClosed);
  Gtk::Popover* popover = popup->popover.get();
  popover->set_position(position);
  if (pointingTo) {
    Gdk::Rectangle r(static_cast<int>(std::lround(pointingTo->x)), static_cast<int>(std::lround(pointingTo->y)),
                     std::max(1, static_cast<int>(std::lround(pointingTo->width))),
                     std::max(1, static_cast<int>(std::lround(pointingTo->height))));
    popover->set_pointing_to(r);
  }
  popover->add(*content);
  std::weak_ptr<bool> alive = alive_;
  popover->signal_closed().connect([this, alive, popover] {
    clock_->addTimeout(0, [this, alive, popover] {
      if (!alive.lock()) return;
      auto it = std::find_if(popups_.begin(), popups_.end(), [&](auto& e) { return e->popover.get() == popover; });
      if (it == popups_.end()) return;
      std::unique_ptr<Popup> closed = std::move(*it);
      popups_.erase(it);
      if (closed->onClosed) closed->onClosed();
    });
  });
  // A pop-up whose anchor goes away (a collapsed panel hides it) closes, so no grab is left behind it.
  popup->anchorGone = anchor.signal_unmap().connect([popover] { popover->popdown(); });
  content->show_all();
  placeWithRoom(*popover, anchor, pointingTo, position);
  popups_.push_back(std::move(popup));
  popover->popup();
  return popover;
}

void OverlayHost::closePopups() {
  for (auto& popup : popups_) popup->popover->popdown();
}

std::size_t OverlayHost::openPopups() const { return popups_.size(); }

}  // namespace veltra::platform::ui
