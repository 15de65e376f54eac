#pragma once
// The folder tree of one divider as the folder-hierarchies editor shows it: a flat list of rows in pre-order, with
// search, collapsing and drag-and-drop reordering. The rows change at once; each drop is reported so that the
// stored tree follows, and a refused change is undone by building the rows again from the stored divider.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra/dossier/models.h"

namespace veltra::dossier {

struct ReorderableTreeItem {
  Tsid id;
  std::optional<Tsid> parentObjectId;
  std::string name;
  bool visible = true;
  bool hasVisibleChildren = false;
  int level = 0;
  // Rows have no value equality; this tells the row objects apart (a copied block repeats folder ids).
  std::uint64_t rowKey = 0;
};

// What a drop asks the stored tree to do.
struct FolderReorderReport {
  Tsid folderId;
  std::optional<Tsid> newParentId;
  ReorderItemsInHierarchyActions action = ReorderItemsInHierarchyActions::move;
  // Every folder under the new parent in its new order, the dropped one included.
  std::vector<Tsid> siblings;
  friend bool operator==(const FolderReorderReport&, const FolderReorderReport&) = default;
};

class HierarchiesTreeRows {
 public:
  // Roots and, at every node, children in ascending position in level; every row expanded and shown.
  static HierarchiesTreeRows fromDividerDto(const DividerDto& divider);
  static HierarchiesTreeRows fromFolders(const std::vector<DividerFolderDto>& folders);

  const std::vector<ReorderableTreeItem>& items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  bool canBeExpanded(std::size_t i) const { return canBeExpanded_[i]; }
  bool isExpanded(std::size_t i) const { return isExpanded_[i]; }
  bool showsExpander(std::size_t i) const { return canBeExpanded_[i] && items_[i].hasVisibleChildren; }
  const std::string& searchText() const { return searchText_; }
  // Whether a line continues below the row's own level: the next shown row is not shallower.
  bool continuesBelow(std::size_t i) const;
  // The row's ancestors from the root down, then the row.
  std::vector<std::size_t> pathFor(std::size_t i) const;

  void updateSearchText(const std::string& text);
  void onTapItem(std::size_t i);

  // The dragged row's sub-folders travel hidden with it until the drag ends.
  void onReorderStart(std::size_t i);
  void onReorderEnd();

  // A drop of row `oldIndex` above row `newIndex` (counted before the row is taken out; the row count for the end).
  // Moves the rows at once; `needsChoice` tells whether copy or move must be asked before finishDrop.
  struct PendingDrop {
    bool needsChoice = false;
    std::size_t oldIndex = 0;
    std::size_t target = 0;
    std::size_t blockSize = 0;
    std::vector<ReorderableTreeItem> blockBefore;
    std::vector<bool> blockCanBeExpanded, blockIsExpanded;
    std::vector<ReorderableTreeItem> itemsBefore;
    std::vector<bool> canBeExpandedBefore, isExpandedBefore;
  };
  // None when it is no drop: the same place, or a place inside the dragged folder's own subtree.
  std::optional<PendingDrop> beginDrop(std::size_t oldIndex, std::size_t newIndex);
  // No action (the choice was dismissed) puts every row back and reports nothing.
  std::optional<FolderReorderReport> finishDrop(const PendingDrop& drop,
                                                std::optional<ReorderItemsInHierarchyActions> action);
  // Both steps at once for drops that need no choice, or with the choice already made.
  std::optional<FolderReorderReport> drop(std::size_t oldIndex, std::size_t newIndex,
                                          std::optional<ReorderItemsInHierarchyActions> choice);

  bool isReorderWithinSameLevel(std::size_t newIndex, std::size_t oldIndex) const;

 private:
  std::size_t subtreeEnd(std::size_t i) const;  // one past the last descendant
  bool updateItemVisibility(std::size_t i, bool show, const std::string& search, bool keepVisible = false);
  void updateAllItemsVisibility();
  void resetVisibilityAfterSearch();
  std::string normalizedSearch() const;

  std::vector<ReorderableTreeItem> items_;
  std::vector<bool> canBeExpanded_;
  std::vector<bool> isExpanded_;
  std::string searchText_;
  std::optional<std::size_t> dragIndex_;
  std::map<std::uint64_t, bool> savedVisible_;
  std::uint64_t nextRowKey_ = 1;
};

}  // namespace veltra::dossier
