#include "veltra/authentication_controller/idle_detector.h"
#include "veltra/platform/ui/signal_handlers.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace veltra::authentication_controller {

using platform::ui::connectHandler;

namespace {
void onScroll(GtkEventController*, double, double, gpointer timer) {
  static_cast<IdleTimer*>(timer)->handleUserInteraction();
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
  scrolls_ = gtk_event_controller_scroll_new(GTK_WIDGET(gobj()), GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  gtk_event_controller_set_propagation_phase(scrolls_, GTK_PHASE_CAPTURE);
  g_signal_connect(scrolls_, "scroll", G_CALLBACK(onScroll), timer_.get());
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
  g_object_unref(scrolls_);
}

}  // namespace veltra::authentication_controller
