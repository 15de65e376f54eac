#include "veltra/dossier/dossier_drag.h"

#include <algorithm>
#include <stdexcept>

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
  std::string name = divider ? divider->displayName() : "";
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

namespace {
using platform::async::Future;

// Not a capturing lambda: the frame outlives the menu entry that started it.
Future<void> runModuleAction(core::ActionModel action, Tsid coordinateId, std::string name, Gtk::Widget* context,
                             std::function<void()> afterAction) {
  // An action made for another artifact is not run on this one.
  if (action.artifactCoordinateId && *action.artifactCoordinateId != coordinateId) {
    throw std::runtime_error("Coordinate ids do not match");
  }
  co_await action.callback(action.artifactCoordinateId.value_or(coordinateId), name, context, coordinateId,
                           std::nullopt);
  if (afterAction) afterAction();
}
std::function<void()> on(const std::function<void(const DividerDto&)>& action, const DividerDto& divider) {
  if (!action) return {};
  return [action, divider] { action(divider); };
}
}  // namespace

std::vector<DossierMenuOption> dividerMenuEntries(const DividerDto& divider, bool isAdmin,
                                                  const DossierLocalizations& texts, DividerMenuActions actions,
                                                  bool mayShare) {
  std::vector<DossierMenuOption> entries(4);
  entries[0] = {"dossier_divider_menu_edit", texts.edit(), icons::kEdit, true, !editingIsBlocked(divider, isAdmin),
                menuStep(on(actions.edit, divider)), {}};
  // Offered to who may give the divider's rights on: the backend refuses anyone else's permission rows.
  bool shareable = actions.share && !divider.isModuleDivider() && (isAdmin || mayShare);
  entries[1] = {"dossier_divider_menu_share", texts.share(), icons::kShare, true, shareable,
                shareable ? menuStep(on(actions.share, divider)) : decltype(entries[1].action){}, {}};
  entries[2] = {"dossier_divider_menu_manage_folders", texts.manageFolders(), icons::kFolder, true, true,
                menuStep(on(actions.manageFolders, divider)), {}};
  entries[3] = {"dossier_divider_menu_delete", texts.deleteLabel(), icons::kDelete, true, !divider.isModuleDivider(),
                menuStep(on(actions.remove, divider)), {}};
  return entries;
}

std::vector<DossierMenuOption> folderMenuEntries(const DossierEditorTexts& texts, std::function<void()> createSubFolder) {
  return {{"dossier_folder_menu_create_subfolder", texts.createSubFolder, icons::kNewFolder, true, true,
           menuStep(std::move(createSubFolder)), {}}};
}

std::vector<DossierMenuOption> artifactMenuEntries(const DividerArtifactDto& artifact, const ArtifactRowPlace& place,
                                                   const DossierLocalizations& texts,
                                                   std::vector<DossierMenuOption> extra, std::function<void()> remove,
                                                   std::function<void()> afterAction) {
  std::vector<DossierMenuOption> entries;
  const core::Locale locale(texts.localeName());
  for (auto type : {core::ArtifactActionType::primaryAction, core::ArtifactActionType::menuAnchor}) {
    auto actions = artifact.actions.find(type);
    if (actions == artifact.actions.end()) continue;
    for (const auto& action : actions->second) {
      DossierMenuOption entry;
      if (action.actionIdentifier == "open" || action.actionIdentifier == "delete") {
        entry.key = "dossier_artifact_menu_" + action.actionIdentifier;
      }
      entry.label = action.getName(locale);
      if (action.icon.codePoint) entry.icon = action.icon.codePoint;
      Tsid coordinateId = artifact.artifactCoordinateId;
      std::string name = artifact.name;
      entry.action = [action, coordinateId, name, afterAction](Gtk::Widget* context) {
        return runModuleAction(action, coordinateId, name, context, afterAction);
      };
      entries.push_back(std::move(entry));
    }
  }
  for (auto& entry : extra) entries.push_back(std::move(entry));
  DossierMenuOption out;
  out.key = place.folderId ? "dossier_artifact_menu_remove_from_folder" : "dossier_artifact_menu_remove_from_divider";
  out.label = place.folderId ? texts.removeFromFolder() : texts.removeFromDivider();
  out.icon = icons::kRemoveFrom;
  out.shown = artifactCanBeRemoved(place.dividerId, place.folderId, place.inModuleDivider);
  out.action = menuStep(std::move(remove));
  entries.push_back(std::move(out));
  return entries;
}

std::function<Future<void>(Gtk::Widget*)> artifactTapAction(const DividerArtifactDto& artifact,
                                                            std::function<void()> afterAction) {
  auto actions = artifact.actions.find(core::ArtifactActionType::primaryAction);
  if (actions == artifact.actions.end() || actions->second.empty()) return {};
  core::ActionModel action = actions->second.front();
  Tsid coordinateId = artifact.artifactCoordinateId;
  std::string name = artifact.name;
  return [action, coordinateId, name, afterAction](Gtk::Widget* context) {
    return runModuleAction(action, coordinateId, name, context, afterAction);
  };
}

bool artifactCanBeRemoved(std::optional<Tsid> dividerId, std::optional<Tsid> folderId, bool inModuleDivider) {
  return dividerId && (folderId || !inModuleDivider);
}

double autoScrollOffset(double offset, double minimum, double maximum, double y, double windowHeight) {
  constexpr double kZone = 250;
  double next = offset;
  if (y < kZone) {
    if (offset > minimum) next = offset - ((kZone - y) / kZone * 19 + 1);
  } else if (y > windowHeight - kZone) {
    if (offset < maximum) next = offset + ((y - (windowHeight - kZone)) / kZone * 19 + 1);
  }
  return std::clamp(next, minimum, maximum);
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
