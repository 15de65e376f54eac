#pragma once
// The navigation rail on the left of every screen inside the shell: the session's menu entries, the one that the
// current route belongs to highlighted, expandable (330 wide, labels) and collapsible (80 wide, icons), hidden
// and shown again by navigation-bar events, with the connection tile, the end-session tile, the expand toggle and
// the version line in its footer.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/platform/async/stream.h"

namespace veltra::core {
class IconLabel;
}
namespace veltra::platform::ui {
class AnimationController;
class FrameClock;
}
namespace veltra::platform::locator {
class Locator;
}

namespace veltra::app {

class VeltraLocalizations;

inline constexpr int kRailExpandedWidth = 330;
inline constexpr int kRailCollapsedWidth = 80;
// The selection indicator behind a collapsed destination's icon.
inline constexpr int kRailCollapsedIndicator = 48;

// Where a destination's tooltip points, in the destination's coordinates: a strip to the right of the rail that
// ends at the destination's middle, so the tooltip (placed below it) sits beside the entry instead of over the
// next one. Only the collapsed rail shows tooltips; the expanded one shows its labels.
struct RailTooltipArea {
  int x = 0, y = 0, width = 1, height = 1;
  friend bool operator==(const RailTooltipArea&, const RailTooltipArea&) = default;
};
RailTooltipArea railTooltipArea(int destinationWidth, int destinationHeight, int textWidth, int textHeight);

// The key of a destination from its module key, empty for modules without one.
std::string destinationKey(const std::string& moduleKey);

struct RailSelectionInput {
  std::vector<core::NavigationRailEntry> menu;
  // The names of the named routes of the current match, the shell's included.
  std::vector<std::string> activeRouteNames;
  // The path of the current location.
  std::string currentPath;
  // The path of a route name, none when this window's router does not know it.
  std::function<std::optional<std::string>(const std::string&)> pathOf;
  // The names of the named routes of the location gone to, when another one is pushed over it and shown.
  std::vector<std::string> baseRouteNames;
};
// The entry whose route is active, else the one with the longest path that the current path lies at or below, else
// the entry of the module an active route belongs to (of the location gone to, when a page is pushed over it); when
// none, the first entry if it is the applications entry; else none.
std::optional<std::size_t> selectedIndexForCurrentRoute(const RailSelectionInput& input);

struct RailContext {
  platform::locator::Locator* locator = nullptr;
  std::shared_ptr<const VeltraLocalizations> texts;
  std::string endSessionLabel;
  // Called with the index of the destination the user chose.
  std::function<void(std::size_t)> onDestinationSelected;
  std::function<void()> onEndSession;
  // Where the window is: the selection input less the menu.
  std::function<RailSelectionInput()> where;
  // The version text, empty when none.
  std::string version;
  // The clock of the expansion's animation; the rail's own frame clock when none.
  std::shared_ptr<platform::ui::FrameClock> clock;
};

class CustomNavigationRail : public Gtk::EventBox {
 public:
  explicit CustomNavigationRail(RailContext context);
  ~CustomNavigationRail() override;

  // Shows these menu entries (in order) and selects the one the current route belongs to.
  void setEntries(std::vector<core::NavigationRailEntry> menu);
  // Re-reads the selection from the window's current route.
  void updateSelection();
  // Toggles without a value.
  void changeExpandedState(std::optional<bool> expanded = std::nullopt);
  void setHidden(bool hidden);
  // Leaves the broker's navigation-bar events now (its subscriber name is one per window), for a rail that is
  // being replaced before it is destroyed.
  void stopListening();

  bool expanded() const { return expanded_; }
  bool hidden() const { return hidden_; }
  std::optional<std::size_t> selectedIndex() const { return selected_; }
  const std::vector<core::NavigationRailEntry>& entries() const { return menu_; }
  Gtk::Button* destination(std::size_t index) const { return index < buttons_.size() ? buttons_[index] : nullptr; }
  // The icon a destination shows (its selected icon while selected), null for an entry without one.
  const core::IconLabel* destinationIcon(std::size_t index) const { return index < icons_.size() ? icons_[index] : nullptr; }
  Gtk::Button& expandToggle() { return toggle_; }
  Gtk::Button& endSessionTile() { return endSession_; }
  Gtk::Label& versionLine() { return version_; }
  int railWidth() const;

 private:
  void rebuildDestinations();
  void applyExpansion();
  // The widths and labels at the extension's eased value t (0 collapsed, 1 expanded).
  void applyExtension(double t);
  // The gaps above the header and the destinations, narrowed while the rail is too short to show every destination.
  void fitGaps(int height);
  void select(std::size_t index);
  // Whether the pointer event reached the rail's own surface rather than a control inside it.
  bool isBlankSurface(GdkEvent* event) const;

  RailContext context_;
  std::vector<core::NavigationRailEntry> menu_;
  std::vector<Gtk::Button*> buttons_;
  std::vector<Gtk::Label*> labels_;
  std::vector<core::IconLabel*> icons_;
  std::vector<Gtk::Box*> iconSlots_;
  std::optional<std::size_t> selected_;
  bool expanded_ = true;
  bool hidden_ = false;
  bool blankPress_ = false;
  bool narrowGaps_ = false;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Widget* wordmark_ = nullptr;
  Gtk::Widget* logoMark_ = nullptr;
  Gtk::Widget* localeSelector_ = nullptr;
  Gtk::ScrolledWindow destinationsScroll_;
  Gtk::Box destinations_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box footer_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* connectivity_ = nullptr;
  Gtk::Button endSession_;
  Gtk::Label endSessionLabel_;
  Gtk::Button toggle_;
  Gtk::Label* toggleIcon_ = nullptr;
  Gtk::Label version_;
  std::unique_ptr<Gtk::Dialog> connectivityDialog_;
  std::optional<platform::async::StreamSubscription> navBarSubscription_;
  std::shared_ptr<platform::ui::AnimationController> extension_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::app
