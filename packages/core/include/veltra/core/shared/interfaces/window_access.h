#pragma once
// The desktop window a locator serves: what its services' dialogs are transient for and whose frames they wait
// for. The application's shell registers it in each window's locator; a service asks it at the moment of use,
// since the window comes and goes with the shell's view.

#include <functional>
#include <memory>
#include <utility>

#include "veltra/platform/locator/locator.h"

namespace Gtk {
class Window;
}

namespace veltra::core {

class WindowAccess {
 public:
  explicit WindowAccess(std::function<Gtk::Window*()> window) : window_(std::move(window)) {}
  // None while the window is not there (before the view is shown, after it went).
  Gtk::Window* window() const { return window_ ? window_() : nullptr; }

 private:
  std::function<Gtk::Window*()> window_;
};

// The window of the locator, none when nothing registered it: another window, focused or not, is never taken.
inline Gtk::Window* windowFrom(platform::locator::Locator& locator) {
  if (!locator.isRegistered<WindowAccess>()) return nullptr;
  return locator.get<WindowAccess>()->window();
}

}  // namespace veltra::core
