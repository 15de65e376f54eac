#pragma once
// The idle lock's watch over the signed-in pages: a pointer press, a scroll or a key anywhere over the content
// (seen before the widgets below take it) restarts the time; moving the pointer does not.

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>

#include <chrono>
#include <functional>
#include <memory>

#include "veltra/authentication_controller/idle_and_connectivity.h"

namespace veltra::authentication_controller {

class IdleDetector : public Gtk::EventBox {
 public:
  IdleDetector(std::chrono::milliseconds timeout, Gtk::Widget& child, std::function<void()> onIdle);
  ~IdleDetector() override;
  IdleTimer& timer() { return *timer_; }

 private:
  std::unique_ptr<IdleTimer> timer_;
  Glib::RefPtr<Gtk::GestureMultiPress> presses_;
  sigc::connection keys_;
};

}  // namespace veltra::authentication_controller
