#pragma once
// The dossier's values: a divider with its folder trees, the artifacts of other modules filed in it, its actions,
// and the module-wide settings of a module divider.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/persistence/models/tree/tree.h"
#include "veltra/persistence/tables/dossier__divider.h"
#include "veltra/persistence/tables/dossier__divider_to_actions.h"
#include "veltra/persistence/tables/dossier__folder.h"
#include "veltra/tags/models.h"

namespace veltra::dossier {

using platform::tsid::Tsid;

inline constexpr const char* kModuleName = "dossier";
inline constexpr const char* kDividerArtifactType = "divider";

enum class ReorderItemsInHierarchyActions { copy, move };

struct DividerSettings {
  std::string dividerName;
  bool forceName = false;

  nlohmann::json toJson() const { return {{"name", dividerName}, {"force_name", forceName}}; }
  // Both keys are required with their types; failures name the class and the key.
  static DividerSettings fromJson(const nlohmann::json& json);
  friend bool operator==(const DividerSettings&, const DividerSettings&) = default;
};

struct DividerArtifactDto {
  Tsid artifactCoordinateId;
  std::string name;
  std::string moduleName;
  core::IconData icon;
  std::vector<tags::TagDto> tags;
  std::optional<Tsid> ownerId;
  core::ActionsByType actions;
  std::optional<core::DateTime> dateAddedToDivider;

  static DividerArtifactDto fromArtifactMetadata(core::ActionsByType actions, const core::ArtifactMetadata& metadata,
                                                 std::optional<core::DateTime> dateAddedToDivider,
                                                 std::vector<tags::TagDto> tags);
  // Actions also by the names they show (see sameShownActions).
  friend bool operator==(const DividerArtifactDto& a, const DividerArtifactDto& b);
};

// Equal actions that also show the same names in every supported language. An action's own equality leaves its
// name out, so a divider read again after an action was only renamed would otherwise count as unchanged and the
// page would keep the old label.
bool sameShownActions(const std::vector<core::ActionModel>& a, const std::vector<core::ActionModel>& b);

struct DividerFolderDto {
  Tsid id;
  Tsid dividerId;
  std::string name;
  std::optional<Tsid> parentId;
  std::int64_t positionInLevel = 0;
  core::DateTime creationDate{};
  std::vector<DividerArtifactDto> artifacts;

  static DividerFolderDto fromFolderData(const persistence::FolderData& row, std::vector<DividerArtifactDto> artifacts);
  friend bool operator==(const DividerFolderDto&, const DividerFolderDto&) = default;
};

using FolderTree = persistence::Tree<DividerFolderDto>;

struct DividerActionDto {
  Tsid id;
  Tsid dividerId;
  Tsid artifactReferenceId;
  std::string actionIdentifier;
  core::DateTime creationDate{};
  static DividerActionDto fromDividerToAction(const persistence::DividerToAction& row) {
    return {row.id, row.dividerId, row.artifactReferenceId, row.actionIdentifier, row.creationDate};
  }
  friend bool operator==(const DividerActionDto&, const DividerActionDto&) = default;
};

// The folders with a stored parent that are shown at the top of their divider anyway, so that they and what they hold
// stay in sight until someone moves them (synced rows from another device can hold anything):
// - a folder whose parent is not in the list, or is a folder of another divider;
// - of each chain of parents that comes back to itself (two devices each moved one folder into the other), the folder
//   with the smallest id.
// The stored parents are left as they are.
std::set<Tsid> foldersShownAtTheTop(const std::vector<DividerFolderDto>& folders);
// Root trees, keyed by their root folder's id, in the order the roots are met; children keep the list's order.
// A folder without a parent, or one of foldersShownAtTheTop, is a root.
std::vector<std::pair<Tsid, FolderTree>> generateTreeFromFoldersList(const std::vector<DividerFolderDto>& folders);
// The root trees by their root's position in level.
std::vector<FolderTree> sortedRoots(const std::vector<std::pair<Tsid, FolderTree>>& trees);
// The artifacts of every folder of the tree, pre-order.
std::vector<DividerArtifactDto> allArtifactsInFolders(const FolderTree& tree);
// The folders of a tree in pre-order.
std::vector<DividerFolderDto> foldersOf(const FolderTree& tree);

class DividerDto {
 public:
  DividerDto(std::vector<DividerFolderDto> allFolders, Tsid artifactCoordinateId, core::DateTime creationDate,
             std::vector<core::ActionModel> dividerActions, Tsid id, std::optional<std::string> moduleName,
             std::optional<std::string> storedName, std::vector<DividerArtifactDto> notAssociatedArtifacts,
             Tsid ownerId, std::optional<DividerSettings> settings, std::optional<std::string> status = std::nullopt);

  static DividerDto fromDividerData(const persistence::DividerData& row, Tsid artifactCoordinateId,
                                    std::vector<DividerFolderDto> folders,
                                    std::vector<DividerArtifactDto> notAssociatedArtifacts,
                                    std::vector<core::ActionModel> actions, std::optional<DividerSettings> settings);

  Tsid id;
  Tsid artifactCoordinateId;
  std::optional<std::string> storedName;
  std::string status;
  std::optional<std::string> moduleName;
  std::vector<std::pair<Tsid, FolderTree>> folders;
  // The folders by id: each id once, a repeated id keeping its first place and the later folder; folder(id) finds
  // one. A divider is a value copied with every state change, so no second index of the same folders is kept.
  std::vector<DividerFolderDto> allFolders;
  std::vector<DividerArtifactDto> notAssociatedArtifacts;
  core::DateTime creationDate{};
  Tsid ownerId;
  std::vector<core::ActionModel> dividerActions;
  std::optional<DividerSettings> settings;

  bool isModuleDivider() const { return moduleName.has_value(); }
  // The module's name when its settings force it or nothing is stored, else the stored name.
  std::string displayName() const;
  // Every artifact once, folders (pre-order) first, then those outside folders; a later occurrence keeps the first
  // place.
  std::vector<DividerArtifactDto> allArtifacts() const;
  // The buttons of the divider's actions row: its own actions, then the global actions of its artifacts (earliest
  // filed first, undated last), each action once, at its first place.
  std::vector<core::ActionModel> moduleActions() const;
  const DividerFolderDto* folder(Tsid folderId) const;
  // A copy with other folders and/or other artifacts outside folders; everything else is kept. Given trees, the
  // copy's folder list is their folders in pre-order, tree by tree, and its trees are rebuilt from that list, so they
  // follow the folders' parents, not the given nodes. Without trees, `allFolders` when given, else this one's.
  DividerDto copyWith(std::optional<std::vector<DividerFolderDto>> allFolders = std::nullopt,
                      std::optional<std::vector<std::pair<Tsid, FolderTree>>> folders = std::nullopt,
                      std::optional<std::vector<DividerArtifactDto>> notAssociatedArtifacts = std::nullopt) const;
  // What matches the search text (artifact names) and the tags (by normalised name); folders left without
  // artifacts and sub-folders are dropped.
  DividerDto pruneDividerTree(const std::string& searchText,
                              const std::optional<std::vector<std::string>>& tagNames) const;
  // A copy without the artifact: out of the folder when one is given (it then joins the artifacts outside folders
  // unless another folder holds it; nothing when the folder or the artifact in it is not there), else every one of
  // its records out of the artifacts outside folders.
  std::optional<DividerDto> removeArtifact(Tsid artifactCoordinateId, std::optional<Tsid> folderId) const;

  // The trees follow from the folders, so they take no part; actions count by the names they show too.
  friend bool operator==(const DividerDto& a, const DividerDto& b);
};

// The dividers that match, pruned, oldest first; with a search text or tags, those left empty are dropped.
std::vector<DividerDto> filterDividers(const std::vector<DividerDto>& dividers, const std::string& searchText,
                                       const std::optional<std::vector<std::string>>& tagNames);

// The artifacts whose name holds the search text and, with tag names, that carry one of them.
std::vector<DividerArtifactDto> filterArtifactList(const std::vector<DividerArtifactDto>& artifacts,
                                                   const std::string& searchText,
                                                   const std::optional<std::vector<std::string>>& tagNames);

}  // namespace veltra::dossier
