#pragma once
// What surrounds the workspace's stage: the menu rail, the side panel (a library) and the top panel (the cut
// dashboard), each a small notifier, with the menus manager that moves them together; and the widths the three
// columns get in a window.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace veltra::match_analysis {

// A value that tells its listeners when it changes.
template <class T>
class WorkspaceNotifier {
 public:
  explicit WorkspaceNotifier(T value) : value_(std::move(value)) {}
  const T& value() const { return value_; }
  std::uint64_t addListener(std::function<void()> listener) {
    listeners_.emplace_back(next_, std::move(listener));
    return next_++;
  }
  void removeListener(std::uint64_t id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
  }
  void dispose() { listeners_.clear(); }

 protected:
  void set(T value, bool always = false) {
    if (!always && value == value_) return;
    value_ = std::move(value);
    auto copy = listeners_;
    for (auto& [id, f] : copy) f();
  }

 private:
  T value_;
  std::uint64_t next_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
};

// The rail: created collapsed.
class MAMenuController : public WorkspaceNotifier<bool> {
 public:
  MAMenuController() : WorkspaceNotifier(true) {}
  bool collapsed() const { return value(); }
  void expand() { set(false); }
  void collapse() { set(true); }
};

// The cut dashboard above the stage: created collapsed.
class TopPanelController : public WorkspaceNotifier<bool> {
 public:
  TopPanelController() : WorkspaceNotifier(false) {}
  bool expanded() const { return value(); }
  void expand() { set(true); }
  void collapse() { set(false); }
};

enum class SidePanelItem { videosLibrary, cutsLibrary };

// The side panel: hidden, or showing one library. Showing tells the listeners even for the same library.
class ProjectManagementSidePanelController : public WorkspaceNotifier<std::optional<SidePanelItem>> {
 public:
  ProjectManagementSidePanelController() : WorkspaceNotifier(std::nullopt) {}
  void showVideosLibrary() { set(SidePanelItem::videosLibrary, true); }
  void showVideoCutsLibrary() { set(SidePanelItem::cutsLibrary, true); }
  void hide() { set(std::nullopt); }
  bool isShowing(SidePanelItem item) const { return value() == item; }
  std::optional<SidePanelItem> openItem() const { return value(); }
};

class ProjectManagementMenusManager {
 public:
  ProjectManagementMenusManager(TopPanelController& top, ProjectManagementSidePanelController& side,
                                MAMenuController& menu)
      : top_(top), side_(side), menu_(menu) {}
  void showMenu() { menu_.expand(); }
  void hideMenu() {
    menu_.collapse();
    side_.hide();
  }
  void showCutDashboard() { top_.expand(); }
  void hideTopPanel() { top_.collapse(); }
  void hideSidePanel() { side_.hide(); }
  void hideSideAndTopPanel() {
    hideSidePanel();
    hideTopPanel();
  }
  void showVideosLibrary() {
    side_.showVideosLibrary();
    top_.collapse();
  }
  void showVideoCutsLibrary() {
    side_.showVideoCutsLibrary();
    top_.collapse();
  }
  void toggleVideosLibrary() { toggle(SidePanelItem::videosLibrary); }
  void toggleVideoCutsLibrary() { toggle(SidePanelItem::cutsLibrary); }

  TopPanelController& topPanel() { return top_; }
  ProjectManagementSidePanelController& sidePanel() { return side_; }
  MAMenuController& menu() { return menu_; }

 private:
  void toggle(SidePanelItem item) {
    if (side_.isShowing(item)) {
      side_.hide();
    } else if (item == SidePanelItem::videosLibrary) {
      showVideosLibrary();
    } else {
      showVideoCutsLibrary();
    }
  }
  TopPanelController& top_;
  ProjectManagementSidePanelController& side_;
  MAMenuController& menu_;
};

struct WorkspaceColumnWidths {
  int rail = 0;
  int sidePanel = 0;
  int stage = 0;
  friend bool operator==(const WorkspaceColumnWidths&, const WorkspaceColumnWidths&) = default;
};
// In a window `width` wide: the rail 90 and its divider, the panel up to 400 and its divider (never limited below
// 280, keeping 480 for the stage where the window allows), the stage the rest.
WorkspaceColumnWidths workspaceColumnWidths(int width, bool railShown, bool sidePanelShown);

}  // namespace veltra::match_analysis
