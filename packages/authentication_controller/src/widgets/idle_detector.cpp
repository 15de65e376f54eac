#include "veltra/authentication_controller/idle_detector.h"

namespace veltra::authentication_controller {

IdleDetector::IdleDetector(std::chrono::milliseconds timeout, Gtk::Widget& child, std::function<void()> onIdle)
    : timer_(std::make_unique<IdleTimer>(timeout, std::move(onIdle))) {
  set_visible_window(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK);
  add(child);
  presses_ = Gtk::GestureMultiPress::create(*this);
  presses_->set_button(0);
  presses_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  presses_->signal_pressed().connect([this](int, double, double) { timer_->handleUserInteraction(); });
  scrolls_ = Gtk::EventControllerScroll::create(*this, Gtk::EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  scrolls_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  scrolls_->signal_scroll().connect([this](double, double) { timer_->handleUserInteraction(); });
  keys_ = Gtk::EventControllerKey::create(*this);
  keys_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  keys_->signal_key_pressed().connect(
      [this](guint, guint, Gdk::ModifierType) {
        timer_->handleUserInteraction();
        return false;
      },
      false);
}

}  // namespace veltra::authentication_controller
