#include "veltra/apps_builder/navigation_bar/entry_tree.h"

#include <cmath>
#include <functional>

#include "veltra/apps_builder/apps_builder_localizations.h"
#include "veltra/apps_builder/screens/screen_elements.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/platform/locator/locator.h"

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

// ---- document targets ----------------------------------------------------------------------------------------

platform::async::Future<std::vector<NavigationDocument>> loadNavigationDocuments(platform::locator::Locator* locator) {
  auto all = co_await loadExportedArtifacts(locator);
  std::vector<core::ArtifactMetadata> kept;
  for (const auto& a : all) {
    if (a.module() == "document_manager") kept.push_back(a);
  }
  std::vector<NavigationDocument> out;
  if (kept.empty() || !locator->isRegistered<artifacts_references::ReferencesService>()) co_return out;
  std::vector<Tsid> ids;
  for (const auto& a : kept) ids.push_back(a.artifactCoordinateId());
  auto coordinates =
      co_await locator->get<artifacts_references::ReferencesService>()->getArtifactsCoordinatesByIds(ids);
  std::map<Tsid, persistence::ArtifactCoordinateDto> byId;
  for (const auto& c : coordinates) byId.emplace(c.id, c);
  for (const auto& a : kept) {
    auto found = byId.find(a.artifactCoordinateId());
    if (found == byId.end()) continue;
    const auto& type = found->second.moduleArtifactType;
    if (type != "free_instance" && type != "form_instance") continue;
    out.push_back(NavigationDocument{a, found->second});
  }
  co_return out;
}

std::optional<ActionType> tappedKind(std::optional<ActionType> highlighted, ActionType tapped) {
  if (highlighted == tapped) return std::nullopt;
  return tapped;
}

}  // namespace veltra::apps_builder
