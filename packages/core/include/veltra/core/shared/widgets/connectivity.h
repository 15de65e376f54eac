#pragma once
// Whether the application works online, at the foot of the navigation rail, and the dialog that shows whether
// the backend is reachable and lets the user stay offline. Both follow the application mode through the
// window's event broker.

#include <gtkmm/eventbox.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/platform/async/stream.h"

namespace Gtk {
class Box;
class Label;
class Switch;
}  // namespace Gtk

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::core {

class ApplicationModes;
class ColoredSvg;
class EventBroker;

inline constexpr const char* kConnectivityOnAsset = "assets/connectivity_on.svg";
inline constexpr const char* kConnectivityOffAsset = "assets/connectivity_off.svg";

class ConnectivityTile : public Gtk::EventBox {
 public:
  static constexpr Color kOnlineColor{0xFF48C865};
  // The window's event broker and mode service come from its locator.
  ConnectivityTile(bool showLabel, std::function<void()> onTap, platform::locator::Locator& locator,
                   std::shared_ptr<const LoadedLocalizations> texts);
  ConnectivityTile(bool showLabel, std::function<void()> onTap, std::shared_ptr<EventBroker> broker,
                   std::shared_ptr<ApplicationModes> modes, std::shared_ptr<const LoadedLocalizations> texts);
  ~ConnectivityTile() override;
  void setShowLabel(bool showLabel);
  bool hasConnectivity() const { return hasConnectivity_; }
  const std::string& brokerSubscribeName() const { return brokerSubscribeName_; }
  // The label's text while shown, else empty.
  std::string labelText() const;

 private:
  void update();
  bool showLabel_;
  std::function<void()> onTap_;
  std::shared_ptr<EventBroker> broker_;
  std::shared_ptr<ApplicationModes> modes_;
  std::shared_ptr<const LoadedLocalizations> texts_;
  std::string brokerSubscribeName_;
  bool hasConnectivity_ = false;
  std::optional<platform::async::StreamSubscription> subscription_;
  ColoredSvg* icon_ = nullptr;
  Gtk::Label* label_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ConnectivityDialog : public DialogWithScaffoldMessager {
 public:
  static constexpr int kContentWidth = 389;
  ConnectivityDialog(platform::locator::Locator& locator, std::shared_ptr<const LoadedLocalizations> texts);
  ConnectivityDialog(std::shared_ptr<EventBroker> broker, std::shared_ptr<ApplicationModes> modes,
                     std::shared_ptr<const LoadedLocalizations> texts);
  ~ConnectivityDialog() override;

  const std::string& brokerSubscribeName() const { return brokerSubscribeName_; }
  std::optional<bool> serverReachable() const { return serverReachable_; }
  bool forcedOffline() const { return forcedOffline_; }
  bool inMaintenance() const { return inMaintenance_; }
  bool subscribed() const { return subscription_.has_value(); }
  Gtk::Switch& offlineSwitch() { return *switch_; }
  Gtk::Widget* serverIcon() const { return serverIcon_; }
  Gtk::Widget* maintenanceRow() const { return maintenance_; }
  Gtk::Button& closeButton() { return *close_; }
  // Reads the mode service again and shows what it says (dropped when the dialog has closed meanwhile).
  void updateCurrentState();

 private:
  void build();
  void apply(bool forced, bool reachable, bool maintenance);
  void onSwitch(bool on);
  std::shared_ptr<EventBroker> broker_;
  std::shared_ptr<ApplicationModes> modes_;
  std::shared_ptr<const LoadedLocalizations> texts_;
  std::string brokerSubscribeName_;
  std::optional<bool> serverReachable_;
  bool forcedOffline_ = false;
  bool inMaintenance_ = false;
  std::optional<platform::async::StreamSubscription> subscription_;
  Gtk::Box* serverSlot_ = nullptr;
  Gtk::Widget* serverIcon_ = nullptr;
  Gtk::Switch* switch_ = nullptr;
  Gtk::Widget* maintenance_ = nullptr;
  Gtk::Button* close_ = nullptr;
  bool syncing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Opens the dialog modal over the window of `context`; it frees itself once closed.
ConnectivityDialog* showConnectivityDialog(Gtk::Widget& context, std::shared_ptr<EventBroker> broker,
                                           std::shared_ptr<ApplicationModes> modes,
                                           std::shared_ptr<const LoadedLocalizations> texts);

}  // namespace veltra::core
