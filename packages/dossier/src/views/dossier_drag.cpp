#include "veltra/dossier/dossier_drag.h"

#include <algorithm>

namespace veltra::dossier {

namespace {
const DividerDto* targetDivider(const DossierState& state, const ArtifactDropTarget& target) {
  if (!state.isLoaded() || !target.dividerId) return nullptr;
  return state.model.find(*target.dividerId);
}
bool ofAnotherModule(const DividerDto* divider, const DraggableArtifactModel& dragged) {
  return divider && divider->isModuleDivider() && *divider->moduleName != dragged.artifact.moduleName;
}
}  // namespace

bool canAcceptArtifact(const DossierState& state, const ArtifactDropTarget& target,
                       const DraggableArtifactModel& dragged) {
  const DividerDto* divider = targetDivider(state, target);
  bool hasFolders = divider && !divider->allFolders.empty();
  bool isFolder = target.folderId.has_value();
  return (isFolder || (hasFolders && !target.isSection)) && !ofAnotherModule(divider, dragged);
}

DropDecision decideArtifactDrop(const DossierState& state, const ArtifactDropTarget& target,
                                const DraggableArtifactModel& dragged, const DossierLocalizations& texts) {
  using Kind = DropDecision::Kind;
  const DividerDto* divider = targetDivider(state, target);
  std::string name = divider ? divider->name() : "";
  bool isFolder = target.folderId.has_value();
  if (!canAcceptArtifact(state, target, dragged) || !isFolder) {
    std::string message;
    if (ofAnotherModule(divider, dragged)) {
      message = texts.cannotDragToDefaultDivider(name);
    } else if (target.isSection && !target.dividerId) {
      message = texts.cannotDragToDossierUnorganized();
    } else if (target.isSection) {
      message = texts.cannotDragToDividerUnorganized();
    } else if (!divider || divider->allFolders.empty()) {
      message = texts.cannotDragToDividerWithoutFolders(name);
    } else if (isFolder) {
      message = texts.genericError();
    } else {
      message = texts.cannotDragToDividerWithFolders(name);
    }
    return DropDecision{Kind::refuse, message, ReorderItemsInHierarchyActions::move, false};
  }
  DropDecision decision{Kind::ignore, "", ReorderItemsInHierarchyActions::move, true};
  if (dragged.sourceDividerId == target.dividerId && dragged.sourceFolderId == target.folderId) return decision;
  if (!state.isLoaded()) {
    decision.kind = Kind::refuse;
    decision.message = texts.genericError();
    return decision;
  }
  if (!divider) return decision;
  if (const DividerFolderDto* folder = divider->folder(*target.folderId)) {
    bool holds = std::any_of(folder->artifacts.begin(), folder->artifacts.end(), [&](const DividerArtifactDto& a) {
      return a.artifactCoordinateId == dragged.artifact.artifactCoordinateId;
    });
    if (holds) return decision;
  }
  decision.kind = Kind::ask;
  if (!dragged.sourceFolderId) {
    bool adhoc = !divider->isModuleDivider();
    std::optional<ReorderItemsInHierarchyActions> action;
    if (dragged.sourceDividerId == target.dividerId) {
      action = ReorderItemsInHierarchyActions::move;
    } else if (!dragged.sourceDividerId) {
      action = adhoc ? ReorderItemsInHierarchyActions::move : ReorderItemsInHierarchyActions::copy;
    } else if (dragged.fromModuleDivider && adhoc) {
      action = ReorderItemsInHierarchyActions::copy;
    }
    if (action) {
      decision.kind = Kind::send;
      decision.action = *action;
    }
  }
  return decision;
}

bool editingIsBlocked(const DividerDto& divider, bool isAdmin) {
  return divider.isModuleDivider() && divider.settings && divider.settings->forceName && !isAdmin;
}

std::vector<DividerMenuEntry> dividerMenuEntries(const DividerDto& divider, bool isAdmin,
                                                 const DossierLocalizations& texts) {
  return {{"dossier_divider_menu_edit", texts.edit(), !editingIsBlocked(divider, isAdmin)},
          {"dossier_divider_menu_share", texts.share(), false},
          {"dossier_divider_menu_delete", texts.deleteLabel(), !divider.isModuleDivider()}};
}

bool artifactCanBeRemoved(std::optional<Tsid> dividerId, std::optional<Tsid> folderId, bool inModuleDivider) {
  return dividerId && (folderId || !inModuleDivider);
}

TagChipsLayout overflowTagsLayout(const std::vector<int>& chipWidths, int available,
                                  const std::function<int(std::size_t)>& countWidth) {
  TagChipsLayout layout;
  int used = 0;
  std::size_t i = 0;
  for (; i < chipWidths.size(); ++i) {
    if (used + chipWidths[i] > available) break;
    used += chipWidths[i];
  }
  layout.shown = i;
  layout.hidden = chipWidths.size() - i;
  if (layout.hidden == 0) return layout;
  // The count chip takes the place of as many chips as it needs; it stays even when it does not fit.
  while (used + countWidth(layout.hidden) > available && layout.shown > 0) {
    --layout.shown;
    used -= chipWidths[layout.shown];
    ++layout.hidden;
  }
  return layout;
}

std::string hiddenTagsLabel(std::size_t hidden, const DossierLocalizations& texts) {
  return "+" + texts.tagCount(hidden);
}

FolderExpandedState& FolderExpandedState::instance() {
  static FolderExpandedState state;
  return state;
}

std::string FolderExpandedState::getFolderKey(std::optional<Tsid> dividerId, std::optional<Tsid> folderId) {
  return (dividerId ? dividerId->toDecimal() : std::string("dossierDivider")) + "-" +
         (folderId ? folderId->toDecimal() : std::string("withoutFolder"));
}

bool FolderExpandedState::isExpanded(const std::string& key) const {
  auto it = expanded_.find(key);
  return it != expanded_.end() && it->second;
}

}  // namespace veltra::dossier
