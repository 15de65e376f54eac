#pragma once
// The frame around every screen inside the shell: the navigation rail on the left and the routed screen in the
// rest, inside the idle detector (which locks the session after the configured minutes) and the minimum-width
// guard.

#include <gtkmm/box.h>

#include <chrono>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "widgets/custom_navigation_rail.h"

namespace veltra::authentication_controller {
class IdleDetector;
}
namespace veltra::core {
class ConfigurationsService;
class LoadedLocalizations;
}

namespace veltra::app {

inline constexpr std::int64_t kDefaultLockTimeoutMinutes = 15;

// "pinCode"/"lockTimeoutMinutes" of the configuration; a missing or unreadable value gives the default and one
// warning per service.
std::chrono::minutes lockTimeout(const core::ConfigurationsService* configurations);
// The same over the configuration's values.
std::chrono::minutes lockTimeoutOf(const nlohmann::json& values, const void* warnKey);

class RootWidget : public Gtk::Box {
 public:
  // `idleTimeout` is read again for every page shown and on refreshIdleTimeout(), so a changed configuration
  // applies from the idle timer's next restart.
  RootWidget(RailContext rail, std::function<std::chrono::milliseconds()> idleTimeout, std::function<void()> onIdle,
             std::shared_ptr<const core::LoadedLocalizations> texts);
  ~RootWidget() override;
  // Replaces the routed screen (a managed widget, owned from here on).
  void setPage(Gtk::Widget* page);
  void refreshIdleTimeout();
  Gtk::Widget* page() const { return page_; }
  CustomNavigationRail& rail() { return *rail_; }
  authentication_controller::IdleDetector& idleDetector() { return *idle_; }

 private:
  CustomNavigationRail* rail_ = nullptr;
  Gtk::Box* content_ = nullptr;
  authentication_controller::IdleDetector* idle_ = nullptr;
  std::function<std::chrono::milliseconds()> idleTimeout_;
  std::shared_ptr<const core::LoadedLocalizations> texts_;
  Gtk::Widget* guard_ = nullptr;
  Gtk::Widget* page_ = nullptr;
};

}  // namespace veltra::app
