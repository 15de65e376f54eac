#include "veltra/authentication_controller/idle_detector.h"
#include "veltra/platform/ui/signal_handlers.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <vector>

namespace veltra::authentication_controller {

using platform::ui::connectHandler;

namespace {
// The wheel is seen as the display delivers it, before any widget: a scroll controller on the watch would have to
// take it from the scrolled views of the page, and scrolled views take it before any signal of the widgets below.
std::vector<IdleDetector*>& watches() {
  static std::vector<IdleDetector*> all;
  return all;
}

void seeEvent(GdkEvent* event, gpointer) {
  if (event->type == GDK_SCROLL) {
    GtkWidget* target = gtk_get_event_widget(event);
    for (auto* watch : std::vector<IdleDetector*>(watches())) {
      GtkWidget* self = GTK_WIDGET(watch->gobj());
      if (target && (target == self || gtk_widget_is_ancestor(target, self))) watch->timer().handleUserInteraction();
    }
  }
  gtk_main_do_event(event);
}
}  // namespace

IdleDetector::IdleDetector(std::chrono::milliseconds timeout, Gtk::Widget& child, std::function<void()> onIdle)
    : timer_(std::make_unique<IdleTimer>(timeout, std::move(onIdle))) {
  set_visible_window(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK);
  add(child);
  presses_ = Gtk::GestureMultiPress::create(*this);
  presses_->set_button(0);
  presses_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  connectHandler(presses_->signal_pressed(), [this](int, double, double) { timer_->handleUserInteraction(); });
  if (watches().empty()) gdk_event_handler_set(seeEvent, nullptr, nullptr);
  watches().push_back(this);
  // Keys reach the window first: those whose focus lies inside the watched content count.
  connectHandler(signal_hierarchy_changed(), [this](Gtk::Widget*) {
    keys_.disconnect();
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!window) return;
    keys_ = connectHandler(window->signal_key_press_event(),
        [this, window](GdkEventKey*) {
          auto* focus = window->get_focus();
          if (focus && (focus == this || focus->is_ancestor(*this))) timer_->handleUserInteraction();
          return false;
        },
        false);
  });
}

IdleDetector::~IdleDetector() {
  keys_.disconnect();
  std::erase(watches(), this);
}

}  // namespace veltra::authentication_controller
