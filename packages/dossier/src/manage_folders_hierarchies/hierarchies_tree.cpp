#include "veltra/dossier/hierarchies_tree.h"

#include <algorithm>
#include <functional>

#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::dossier {

HierarchiesTreeRows HierarchiesTreeRows::fromDividerDto(const DividerDto& divider) {
  return fromFolders(divider.allFolders);
}

HierarchiesTreeRows HierarchiesTreeRows::fromFolders(const std::vector<DividerFolderDto>& folders) {
  std::map<std::optional<Tsid>, std::vector<const DividerFolderDto*>> byParent;
  // A folder closing a loop of parents, or whose parent is not one of its divider's folders, stands at the top, as
  // the dossier shows it.
  const std::set<Tsid> top = foldersShownAtTheTop(folders);
  for (const auto& f : folders) byParent[top.count(f.id) ? std::nullopt : f.parentId].push_back(&f);
  for (auto& [parent, children] : byParent) {
    std::stable_sort(children.begin(), children.end(),
                     [](const DividerFolderDto* a, const DividerFolderDto* b) { return a->positionInLevel < b->positionInLevel; });
  }
  HierarchiesTreeRows rows;
  std::function<void(const DividerFolderDto&, int)> flatten = [&](const DividerFolderDto& f, int level) {
    auto children = byParent.find(f.id);
    bool hasChildren = children != byParent.end() && !children->second.empty();
    rows.items_.push_back({f.id, f.parentId, f.name, true, hasChildren, level, rows.nextRowKey_++});
    if (hasChildren) {
      for (const auto* c : children->second) flatten(*c, level + 1);
    }
  };
  if (auto roots = byParent.find(std::nullopt); roots != byParent.end()) {
    for (const auto* r : roots->second) flatten(*r, 0);
  }
  const auto n = rows.items_.size();
  rows.canBeExpanded_.resize(n);
  rows.isExpanded_.assign(n, true);
  for (std::size_t i = 0; i < n; ++i) {
    rows.canBeExpanded_[i] = i + 1 < n && rows.items_[i + 1].level > rows.items_[i].level;
  }
  return rows;
}

std::size_t HierarchiesTreeRows::subtreeEnd(std::size_t i) const {
  std::size_t j = i + 1;
  while (j < items_.size() && items_[j].level > items_[i].level) ++j;
  return j;
}

bool HierarchiesTreeRows::continuesBelow(std::size_t i) const {
  for (std::size_t j = i + 1; j < items_.size(); ++j) {
    if (items_[j].visible) return items_[j].level >= items_[i].level;
  }
  return false;
}

std::vector<std::size_t> HierarchiesTreeRows::pathFor(std::size_t i) const {
  std::vector<std::size_t> path{i};
  for (std::size_t j = i; j-- > 0 && items_[path.back()].level > 0;) {
    if (items_[j].level < items_[path.back()].level) path.push_back(j);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

std::string HierarchiesTreeRows::normalizedSearch() const { return core::normalize(searchText_); }

bool HierarchiesTreeRows::updateItemVisibility(std::size_t i, bool show, const std::string& search, bool keepVisible) {
  bool match = core::normalize(items_[i].name).find(search) != std::string::npos;
  bool anyChild = false;
  const int level = items_[i].level;
  const bool expanded = isExpanded_[i];
  for (std::size_t j = i + 1; j < items_.size() && items_[j].level > level; ++j) {
    if (items_[j].level != level + 1) continue;
    if (updateItemVisibility(j, expanded ? show : false, search)) {
      anyChild = true;
      match = true;
    }
  }
  items_[i].visible = keepVisible || (show && match);
  items_[i].hasVisibleChildren = anyChild;
  return match;
}

void HierarchiesTreeRows::updateAllItemsVisibility() {
  const auto search = normalizedSearch();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].level == 0) updateItemVisibility(i, true, search);
  }
}

void HierarchiesTreeRows::resetVisibilityAfterSearch() {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].level == 0) {
      items_[i].visible = true;
      continue;
    }
    std::optional<std::size_t> parent;
    for (std::size_t j = i; j-- > 0;) {
      if (items_[j].level < items_[i].level) {
        parent = j;
        break;
      }
    }
    items_[i].visible = parent && items_[*parent].visible && isExpanded_[*parent];
    items_[i].hasVisibleChildren = true;
  }
}

void HierarchiesTreeRows::updateSearchText(const std::string& text) {
  if (text == searchText_) return;
  searchText_ = text;
  if (!normalizedSearch().empty()) {
    updateAllItemsVisibility();
  } else {
    resetVisibilityAfterSearch();
  }
}

void HierarchiesTreeRows::onTapItem(std::size_t i) {
  isExpanded_[i] = !isExpanded_[i];
  updateItemVisibility(i, isExpanded_[i], normalizedSearch(), true);
}

void HierarchiesTreeRows::onReorderStart(std::size_t i) {
  dragIndex_ = i;
  savedVisible_.clear();
  for (std::size_t j = i + 1; j < subtreeEnd(i); ++j) {
    savedVisible_[items_[j].rowKey] = items_[j].visible;
    items_[j].visible = false;
  }
}

void HierarchiesTreeRows::onReorderEnd() {
  for (auto& row : items_) {
    if (auto saved = savedVisible_.find(row.rowKey); saved != savedVisible_.end()) row.visible = saved->second;
  }
  savedVisible_.clear();
  dragIndex_.reset();
}

bool HierarchiesTreeRows::isReorderWithinSameLevel(std::size_t newIndex, std::size_t oldIndex) const {
  const int level = items_[oldIndex].level;
  if (newIndex >= items_.size()) return level == 0;
  if (items_[newIndex].level != level) return false;
  if (newIndex == oldIndex) return true;
  for (std::size_t j = oldIndex; j-- > 0 && items_[j].level >= level;) {
    if (j == newIndex && items_[j].level == level) return true;
  }
  for (std::size_t j = oldIndex + 1; j < items_.size() && items_[j].level >= level; ++j) {
    if (j == newIndex && items_[j].level == level) return true;
  }
  return false;
}

std::optional<HierarchiesTreeRows::PendingDrop> HierarchiesTreeRows::beginDrop(std::size_t oldIndex,
                                                                               std::size_t newIndex) {
  if (oldIndex >= items_.size() || newIndex == oldIndex) return std::nullopt;
  newIndex = std::min(newIndex, items_.size());
  PendingDrop drop;
  drop.needsChoice = !isReorderWithinSameLevel(newIndex, oldIndex);
  drop.oldIndex = oldIndex;
  drop.itemsBefore = items_;
  drop.canBeExpandedBefore = canBeExpanded_;
  drop.isExpandedBefore = isExpanded_;

  std::size_t t = newIndex;
  while (t < items_.size() && !items_[t].visible) ++t;
  const std::size_t last = subtreeEnd(oldIndex) - 1;
  if (oldIndex < t && t <= last) return std::nullopt;
  drop.target = t;
  drop.blockSize = last - oldIndex + 1;
  const auto from = static_cast<std::ptrdiff_t>(oldIndex);
  const auto to = static_cast<std::ptrdiff_t>(last + 1);
  drop.blockBefore.assign(items_.begin() + from, items_.begin() + to);
  drop.blockCanBeExpanded.assign(canBeExpanded_.begin() + from, canBeExpanded_.begin() + to);
  drop.blockIsExpanded.assign(isExpanded_.begin() + from, isExpanded_.begin() + to);

  // The dragged row lands with the parent and level of the row it lands above; its sub-folders keep their depths.
  auto block = drop.blockBefore;
  const int oldLevel = block.front().level;
  if (t == items_.size()) {
    block.front().parentObjectId.reset();
    block.front().level = 0;
  } else {
    block.front().parentObjectId = items_[t].parentObjectId;
    block.front().level = items_[t].level;
  }
  const int delta = block.front().level - oldLevel;
  for (std::size_t k = 1; k < block.size(); ++k) block[k].level += delta;

  items_.erase(items_.begin() + from, items_.begin() + to);
  canBeExpanded_.erase(canBeExpanded_.begin() + from, canBeExpanded_.begin() + to);
  isExpanded_.erase(isExpanded_.begin() + from, isExpanded_.begin() + to);
  const auto at = static_cast<std::ptrdiff_t>(oldIndex < t ? t - drop.blockSize : t);
  items_.insert(items_.begin() + at, block.begin(), block.end());
  canBeExpanded_.insert(canBeExpanded_.begin() + at, drop.blockCanBeExpanded.begin(), drop.blockCanBeExpanded.end());
  isExpanded_.insert(isExpanded_.begin() + at, drop.blockIsExpanded.begin(), drop.blockIsExpanded.end());
  updateAllItemsVisibility();
  return drop;
}

std::optional<FolderReorderReport> HierarchiesTreeRows::finishDrop(
    const PendingDrop& drop, std::optional<ReorderItemsInHierarchyActions> action) {
  if (!drop.needsChoice) action = ReorderItemsInHierarchyActions::move;
  if (!action) {
    items_ = drop.itemsBefore;
    canBeExpanded_ = drop.canBeExpandedBefore;
    isExpanded_ = drop.isExpandedBefore;
    updateAllItemsVisibility();
    return std::nullopt;
  }
  const std::size_t t = drop.target;
  std::size_t p = t;
  if (*action == ReorderItemsInHierarchyActions::copy) {
    // The originals stay where they were; the moved rows stand for the copy until the rows are built again.
    auto original = drop.blockBefore;
    for (auto& row : original) row.rowKey = nextRowKey_++;
    const auto at = static_cast<std::ptrdiff_t>(t < drop.oldIndex ? drop.oldIndex + drop.blockSize : drop.oldIndex);
    items_.insert(items_.begin() + at, original.begin(), original.end());
    canBeExpanded_.insert(canBeExpanded_.begin() + at, drop.blockCanBeExpanded.begin(), drop.blockCanBeExpanded.end());
    isExpanded_.insert(isExpanded_.begin() + at, drop.blockIsExpanded.begin(), drop.blockIsExpanded.end());
    if (t >= drop.oldIndex) p = t + drop.blockSize;
  }

  FolderReorderReport report;
  report.folderId = drop.blockBefore.front().id;
  report.action = *action;
  std::optional<std::size_t> parent;
  if (p < items_.size() && items_[p].level > 0) {
    for (std::size_t j = p; j-- > 0;) {
      if (items_[j].level < items_[p].level) {
        parent = j;
        break;
      }
    }
  }
  if (parent) report.newParentId = items_[*parent].id;
  const int siblingLevel = parent ? items_[*parent].level + 1 : 0;
  for (const auto& row : items_) {
    if (row.parentObjectId == report.newParentId && row.level == siblingLevel) report.siblings.push_back(row.id);
  }
  updateAllItemsVisibility();
  return report;
}

std::optional<FolderReorderReport> HierarchiesTreeRows::drop(std::size_t oldIndex, std::size_t newIndex,
                                                             std::optional<ReorderItemsInHierarchyActions> choice) {
  auto pending = beginDrop(oldIndex, newIndex);
  if (!pending) return std::nullopt;
  return finishDrop(*pending, choice);
}

}  // namespace veltra::dossier
