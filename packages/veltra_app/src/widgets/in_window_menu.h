#pragma once
// The thin menu bar the application draws at the top of every window: the "Window" menu with "Open in new window"
// (Ctrl+Shift+N), and a pin that chooses between a bar that is always visible and one that slides in while the
// pointer is over the window's top edge.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "routes/route_history.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/platform/async/future.h"

namespace Gtk {
class Popover;
}

namespace veltra::app {

inline constexpr int kMenuBarHeight = 28;

// What to pop out: the route history when it holds entries, else the current location alone (none: nothing).
std::vector<RouteHistoryEntry> popOutEntries(const RouteStack& history, const std::optional<std::string>& currentUri);

// The window preference "menu_bar_always_visible", whichever object keeps it and mirrors it to the other windows.
struct MenuBarPreference {
  using ListenerId = std::uint64_t;
  std::function<bool()> alwaysVisible;
  std::function<platform::async::Future<bool>()> load;
  std::function<platform::async::Future<void>(bool)> setAlwaysVisible;
  std::function<ListenerId(std::function<void()>)> addListener;
  std::function<void(ListenerId)> removeListener;
};

class WindowPreferences;

// The window preference that the window service keeps in step across windows.
MenuBarPreference menuBarPreferenceOf(std::shared_ptr<WindowPreferences> preferences);
// A preference kept only in memory, for a window without a preferences store.
MenuBarPreference inMemoryMenuBarPreference(bool alwaysVisible = true);

struct InWindowMenuOptions {
  MenuBarPreference preference;
  // Whether a route can be popped out now (signed in, unlocked, no synchronisation lock).
  std::function<bool()> popOutAvailable;
  // Pops the current route out; asked only while it is available.
  std::function<void()> popOut;
  core::Locale locale{"en", "GB"};
};

class InWindowMenuBar : public Gtk::Overlay {
 public:
  InWindowMenuBar(Gtk::Widget* content, InWindowMenuOptions options);
  ~InWindowMenuBar() override;

  // Runs the pop-out when it is available (the menu option, the shortcut and the native menu action).
  void popOutCurrentRoute();
  // Looks at the availability again (after a sign-in or synchronisation change).
  void refreshAvailability();
  // Shows the bar's texts in another language.
  void setLocale(const core::Locale& locale);

  bool alwaysVisible() const { return alwaysVisible_; }
  bool hovering() const { return hovering_; }
  bool barShown() const;
  Gtk::Widget& content() { return *content_; }
  Gtk::EventBox& strip() { return strip_; }
  Gtk::Button& windowMenuButton() { return *windowMenu_; }
  Gtk::Button& pinButton() { return *pin_; }
  // The open "Window" menu, or null.
  Gtk::Popover* windowMenu() const { return popover_ && popover_->get_visible() ? popover_ : nullptr; }
  Gtk::Button* openInNewWindowEntry() const { return openEntry_; }

 private:
  void apply();
  void setHovering(bool hovering);
  void toggleWindowMenu();
  bool onKey(GdkEventKey* event);
  static platform::async::Future<void> loadPreference(std::weak_ptr<bool> alive, InWindowMenuBar* self,
                                                      platform::async::Future<bool> loading);

  InWindowMenuOptions options_;
  Gtk::Widget* content_ = nullptr;
  Gtk::EventBox strip_;
  Gtk::Revealer revealer_;
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button* windowMenu_ = nullptr;
  Gtk::Button* pin_ = nullptr;
  Gtk::Popover* popover_ = nullptr;
  Gtk::Button* openEntry_ = nullptr;
  Gtk::Label* openLabel_ = nullptr;
  bool alwaysVisible_ = true;
  bool hovering_ = false;
  std::optional<MenuBarPreference::ListenerId> listener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::app
