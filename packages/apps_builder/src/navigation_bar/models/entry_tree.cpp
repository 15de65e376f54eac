#include "veltra/apps_builder/navigation_bar/entry_tree.h"

#include <cmath>
#include <functional>

#include "veltra/apps_builder/apps_builder_localizations.h"

namespace veltra::apps_builder {

std::vector<NavigationEntry> shownRootEntries(const NavigationContent::Tree& tree, Tsid barId,
                                              const std::string& search) {
  std::vector<NavigationEntry> out;
  auto roots = tree.find(barId);
  if (roots == tree.end()) return out;
  for (const auto& e : roots->second) {
    if (search.empty() || e.title.find(search) != std::string::npos) out.push_back(e);
  }
  return out;
}

std::vector<EntryTreeRow> entryTreeRows(const NavigationContent::Tree& tree, const std::vector<NavigationEntry>& roots,
                                        const std::set<Tsid>& unfolded) {
  std::vector<EntryTreeRow> rows;
  std::set<Tsid> onPath;
  std::function<void(const NavigationEntry&, int)> walk = [&](const NavigationEntry& e, int depth) {
    bool submenu = e.type == NavigationEntryType::submenu;
    bool open = submenu && unfolded.count(e.id) > 0;
    rows.push_back(EntryTreeRow{e, depth, submenu, open});
    if (!open || !onPath.insert(e.id).second) return;
    if (auto kids = tree.find(e.id); kids != tree.end()) {
      for (const auto& child : kids->second) {
        if (onPath.count(child.id)) continue;
        walk(child, depth + 1);
      }
    }
    onPath.erase(e.id);
  };
  for (const auto& root : roots) walk(root, 1);
  return rows;
}

bool hasChildren(const NavigationContent::Tree& tree, Tsid id) {
  auto kids = tree.find(id);
  return kids != tree.end() && !kids->second.empty();
}

std::optional<std::string> entryNameError(const std::string& name, const AppsBuilderLocalizations& texts) {
  auto length = utf16Length(name);
  if (length == 0) return texts.requiredField;
  if (length > kEntryTitleMaxLength) return texts.maximumCharacters;
  return std::nullopt;
}

const std::string& dashboardTitle(NavigationBarType type, const AppsBuilderLocalizations& texts) {
  switch (type) {
    case NavigationBarType::verticalLeft:
      return texts.verticalLeftMenu;
    case NavigationBarType::horizontalTop:
      return texts.horizontalTopMenu;
    case NavigationBarType::verticalRight:
      return texts.verticalRightMenu;
    case NavigationBarType::horizontalBottom:
      return texts.horizontalBottomMenu;
  }
  return texts.verticalLeftMenu;
}

std::optional<std::size_t> iconGridIndexAt(double x, double y, double width, std::size_t count) {
  if (width <= 0 || x < 0 || y < 0 || x >= width) return std::nullopt;
  double cell = width / kIconGridColumns;
  auto column = static_cast<std::size_t>(std::floor(x / cell));
  auto row = static_cast<std::size_t>(std::floor(y / cell));
  if (column >= static_cast<std::size_t>(kIconGridColumns)) return std::nullopt;
  std::size_t index = row * kIconGridColumns + column;
  if (index >= count) return std::nullopt;
  return index;
}

double iconGridContentHeight(double width, std::size_t count) {
  if (width <= 0 || count == 0) return 0;
  auto rows = (count + kIconGridColumns - 1) / kIconGridColumns;
  return static_cast<double>(rows) * width / kIconGridColumns;
}

std::optional<ActionType> tappedKind(std::optional<ActionType> highlighted, ActionType tapped) {
  if (highlighted == tapped) return std::nullopt;
  return tapped;
}

}  // namespace veltra::apps_builder
