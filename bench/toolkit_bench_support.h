#pragma once
// The toolkit for benchmarks that build windows: started once, and run by hand between the timed steps.

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <chrono>
#include <functional>

namespace veltra::bench::toolkit {

inline void start() {
  static const bool ready = [] {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  (void)ready;
}

// The toolkit's pending events, the loop's work among them once the loop is attached.
inline void settle() {
  while (gtk_events_pending()) gtk_main_iteration_do(false);
}

// One source at a time until `done` holds; false once `limit` has passed.
inline bool iterateUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    gtk_main_iteration_do(false);
  }
  return true;
}

}  // namespace veltra::bench::toolkit
