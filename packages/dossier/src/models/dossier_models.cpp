#include <algorithm>
#include <functional>
#include <set>

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/dossier/models.h"

namespace veltra::dossier {

using persistence::TreeNode;
using persistence::TreeNodePtr;

DividerSettings DividerSettings::fromJson(const nlohmann::json& json) {
  auto required = [&](const char* key) -> const nlohmann::json& {
    if (!json.is_object() || !json.contains(key)) {
      throw std::invalid_argument(std::string("DividerSettings: key \"") + key + "\" is missing");
    }
    return json.at(key);
  };
  const auto& name = required("name");
  if (!name.is_string()) throw std::invalid_argument("DividerSettings: key \"name\" is not a string");
  const auto& force = required("force_name");
  if (!force.is_boolean()) throw std::invalid_argument("DividerSettings: key \"force_name\" is not a boolean");
  return DividerSettings{name.get<std::string>(), force.get<bool>()};
}

DividerArtifactDto DividerArtifactDto::fromArtifactMetadata(core::ActionsByType actions,
                                                            const core::ArtifactMetadata& metadata,
                                                            std::optional<core::DateTime> dateAddedToDivider,
                                                            std::vector<tags::TagDto> tags) {
  return DividerArtifactDto{metadata.artifactCoordinateId(), metadata.name(), metadata.module(), metadata.icon(),
                            std::move(tags), metadata.ownerId(), std::move(actions), dateAddedToDivider};
}

bool sameShownActions(const std::vector<core::ActionModel>& a, const std::vector<core::ActionModel>& b) {
  if (a != b) return false;
  const auto& locales = core::LocaleProvider::instance().supportedLocales();
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (const auto& locale : locales) {
      if (a[i].getName(locale) != b[i].getName(locale)) return false;
    }
  }
  return true;
}

bool operator==(const DividerArtifactDto& a, const DividerArtifactDto& b) {
  if (!(a.artifactCoordinateId == b.artifactCoordinateId && a.name == b.name && a.moduleName == b.moduleName &&
        a.icon == b.icon && a.tags == b.tags && a.ownerId == b.ownerId &&
        a.dateAddedToDivider == b.dateAddedToDivider && a.actions.size() == b.actions.size())) {
    return false;
  }
  for (auto i = a.actions.begin(), j = b.actions.begin(); i != a.actions.end(); ++i, ++j) {
    if (i->first != j->first || !sameShownActions(i->second, j->second)) return false;
  }
  return true;
}

bool operator==(const DividerDto& a, const DividerDto& b) {
  return a.id == b.id && a.artifactCoordinateId == b.artifactCoordinateId && a.storedName == b.storedName &&
         a.status == b.status && a.moduleName == b.moduleName && a.allFolders == b.allFolders &&
         a.notAssociatedArtifacts == b.notAssociatedArtifacts && a.creationDate == b.creationDate &&
         a.ownerId == b.ownerId && sameShownActions(a.dividerActions, b.dividerActions) && a.settings == b.settings;
}

DividerFolderDto DividerFolderDto::fromFolderData(const persistence::FolderData& row,
                                                  std::vector<DividerArtifactDto> artifacts) {
  return DividerFolderDto{row.id, row.dividerId, row.name, row.parentId, row.positionInLevel, row.creationDate,
                          std::move(artifacts)};
}

std::set<Tsid> foldersShownAtTheTop(const std::vector<DividerFolderDto>& folders) {
  std::map<Tsid, Tsid> dividerOf;
  for (const auto& f : folders) dividerOf[f.id] = f.dividerId;
  std::set<Tsid> top;
  // Only a parent of the folder's own divider holds it; a parent elsewhere (or gone) leaves the folder at the top.
  std::map<Tsid, std::optional<Tsid>> parents;
  for (const auto& f : folders) {
    std::optional<Tsid> parent = f.parentId;
    if (parent) {
      auto at = dividerOf.find(*parent);
      if (at == dividerOf.end() || at->second != f.dividerId) {
        top.insert(f.id);
        parent.reset();
      }
    }
    parents[f.id] = parent;
  }
  std::set<Tsid> done;
  for (const auto& f : folders) {
    std::vector<Tsid> path;
    std::map<Tsid, std::size_t> onPath;
    std::optional<Tsid> at = f.id;
    while (at && !done.count(*at)) {
      if (auto seen = onPath.find(*at); seen != onPath.end()) {
        top.insert(*std::min_element(path.begin() + static_cast<std::ptrdiff_t>(seen->second), path.end()));
        break;
      }
      onPath.emplace(*at, path.size());
      path.push_back(*at);
      auto up = parents.find(*at);
      at = up == parents.end() ? std::nullopt : up->second;
    }
    done.insert(path.begin(), path.end());
  }
  return top;
}

std::vector<std::pair<Tsid, FolderTree>> generateTreeFromFoldersList(const std::vector<DividerFolderDto>& folders) {
  std::map<Tsid, TreeNodePtr<DividerFolderDto>> nodes;
  for (const auto& f : folders) nodes[f.id] = TreeNode<DividerFolderDto>::init(f);
  const std::set<Tsid> top = foldersShownAtTheTop(folders);
  std::vector<std::pair<Tsid, FolderTree>> roots;
  for (const auto& f : folders) {
    auto node = nodes.at(f.id);
    if (!f.parentId || top.count(f.id)) {
      roots.emplace_back(f.id, FolderTree(node));
      continue;
    }
    nodes.at(*f.parentId)->children.push_back(node);
  }
  return roots;
}

std::vector<FolderTree> sortedRoots(const std::vector<std::pair<Tsid, FolderTree>>& trees) {
  std::vector<FolderTree> out;
  for (const auto& [id, tree] : trees) out.push_back(tree);
  std::stable_sort(out.begin(), out.end(), [](const FolderTree& a, const FolderTree& b) {
    return a.root()->data.positionInLevel < b.root()->data.positionInLevel;
  });
  return out;
}

std::vector<DividerFolderDto> foldersOf(const FolderTree& tree) {
  std::vector<DividerFolderDto> out;
  std::function<void(const TreeNodePtr<DividerFolderDto>&)> walk = [&](const TreeNodePtr<DividerFolderDto>& n) {
    out.push_back(n->data);
    for (const auto& c : n->children) walk(c);
  };
  walk(tree.root());
  return out;
}

std::vector<DividerArtifactDto> allArtifactsInFolders(const FolderTree& tree) {
  std::vector<DividerArtifactDto> out;
  for (const auto& f : foldersOf(tree)) out.insert(out.end(), f.artifacts.begin(), f.artifacts.end());
  return out;
}

DividerDto::DividerDto(std::vector<DividerFolderDto> allFoldersIn, Tsid artifactCoordinateIdIn,
                       core::DateTime creationDateIn, std::vector<core::ActionModel> dividerActionsIn, Tsid idIn,
                       std::optional<std::string> moduleNameIn, std::optional<std::string> storedNameIn,
                       std::vector<DividerArtifactDto> notAssociatedArtifactsIn, Tsid ownerIdIn,
                       std::optional<DividerSettings> settingsIn, std::optional<std::string> statusIn)
    : id(idIn),
      artifactCoordinateId(artifactCoordinateIdIn),
      storedName(std::move(storedNameIn)),
      status(statusIn.value_or("ACTIVE")),
      moduleName(std::move(moduleNameIn)),
      notAssociatedArtifacts(std::move(notAssociatedArtifactsIn)),
      creationDate(creationDateIn),
      ownerId(ownerIdIn),
      dividerActions(std::move(dividerActionsIn)),
      settings(std::move(settingsIn)) {
  folders = generateTreeFromFoldersList(allFoldersIn);
  // A repeated id keeps its first place and the later folder.
  std::map<Tsid, std::size_t> at;
  for (auto& f : allFoldersIn) {
    if (auto it = at.find(f.id); it != at.end()) {
      allFolders[it->second] = std::move(f);
      continue;
    }
    at.emplace(f.id, allFolders.size());
    allFolders.push_back(std::move(f));
  }
  if (moduleName && !settings) throw std::invalid_argument("Settings are mandatory for module dividers");
  if (!moduleName && !storedName) {
    throw std::invalid_argument("Name is required for adhoc dividers or module dividers without settings.dividerName");
  }
}

DividerDto DividerDto::fromDividerData(const persistence::DividerData& row, Tsid coordinateId,
                                       std::vector<DividerFolderDto> folders,
                                       std::vector<DividerArtifactDto> notAssociatedArtifacts,
                                       std::vector<core::ActionModel> actions, std::optional<DividerSettings> settings) {
  return DividerDto(std::move(folders), coordinateId, row.creationDate, std::move(actions), row.id, row.moduleName,
                    row.name, std::move(notAssociatedArtifacts), row.ownerId, std::move(settings), row.status);
}

std::optional<DividerDto> DividerDto::removeArtifact(Tsid artifactCoordinateId, std::optional<Tsid> folderId) const {
  auto isIt = [&](const DividerArtifactDto& a) { return a.artifactCoordinateId == artifactCoordinateId; };
  std::vector<DividerFolderDto> folders = allFolders;
  std::vector<DividerArtifactDto> outside = notAssociatedArtifacts;
  if (folderId) {
    auto folder = std::find_if(folders.begin(), folders.end(), [&](const DividerFolderDto& f) { return f.id == *folderId; });
    if (folder == folders.end()) return std::nullopt;
    auto found = std::find_if(folder->artifacts.begin(), folder->artifacts.end(), isIt);
    if (found == folder->artifacts.end()) return std::nullopt;
    DividerArtifactDto artifact = *found;
    folder->artifacts.erase(found);
    bool elsewhere = std::any_of(folders.begin(), folders.end(), [&](const DividerFolderDto& f) {
      return std::any_of(f.artifacts.begin(), f.artifacts.end(), isIt);
    });
    if (!elsewhere && std::none_of(outside.begin(), outside.end(), isIt)) outside.push_back(artifact);
  } else {
    // Outside folders nothing can be missing: an artifact already gone (a refresh got there first) still gives the
    // divider without it.
    std::erase_if(outside, isIt);
  }
  return DividerDto(std::move(folders), this->artifactCoordinateId, creationDate, dividerActions, id, moduleName,
                    storedName, std::move(outside), ownerId, settings, status);
}

DividerDto DividerDto::copyWith(std::optional<std::vector<DividerFolderDto>> allFoldersIn,
                                std::optional<std::vector<std::pair<Tsid, FolderTree>>> foldersIn,
                                std::optional<std::vector<DividerArtifactDto>> notAssociatedArtifactsIn) const {
  std::vector<DividerFolderDto> list;
  if (foldersIn) {
    for (const auto& [rootId, tree] : *foldersIn) {
      for (auto& f : foldersOf(tree)) list.push_back(std::move(f));
    }
  } else {
    list = allFoldersIn ? std::move(*allFoldersIn) : allFolders;
  }
  return DividerDto(std::move(list), artifactCoordinateId, creationDate, dividerActions, id, moduleName, storedName,
                    notAssociatedArtifactsIn ? std::move(*notAssociatedArtifactsIn) : notAssociatedArtifacts, ownerId,
                    settings, status);
}

std::string DividerDto::displayName() const {
  if (settings && (settings->forceName || !storedName)) return settings->dividerName;
  return storedName.value_or("");
}

std::vector<core::ActionModel> DividerDto::moduleActions() const {
  std::vector<core::ActionModel> out;
  auto add = [&out](const core::ActionModel& action) {
    if (std::find(out.begin(), out.end(), action) == out.end()) out.push_back(action);
  };
  for (const auto& action : dividerActions) add(action);
  auto artifacts = allArtifacts();
  std::stable_sort(artifacts.begin(), artifacts.end(), [](const DividerArtifactDto& a, const DividerArtifactDto& b) {
    if (!a.dateAddedToDivider || !b.dateAddedToDivider) return a.dateAddedToDivider && !b.dateAddedToDivider;
    return *a.dateAddedToDivider < *b.dateAddedToDivider;
  });
  for (const auto& artifact : artifacts) {
    auto global = artifact.actions.find(core::ArtifactActionType::global);
    if (global == artifact.actions.end()) continue;
    for (const auto& action : global->second) add(action);
  }
  return out;
}

std::vector<DividerArtifactDto> DividerDto::allArtifacts() const {
  std::vector<DividerArtifactDto> ordered;
  std::map<Tsid, std::size_t> at;
  auto add = [&](const DividerArtifactDto& a) {
    auto it = at.find(a.artifactCoordinateId);
    if (it == at.end()) {
      at[a.artifactCoordinateId] = ordered.size();
      ordered.push_back(a);
    } else {
      ordered[it->second] = a;
    }
  };
  for (const auto& [rootId, tree] : folders) {
    for (const auto& a : allArtifactsInFolders(tree)) add(a);
  }
  for (const auto& a : notAssociatedArtifacts) add(a);
  return ordered;
}

const DividerFolderDto* DividerDto::folder(Tsid folderId) const {
  for (const auto& f : allFolders) {
    if (f.id == folderId) return &f;
  }
  return nullptr;
}

namespace {

struct ArtifactFilter {
  std::optional<std::string> text;  // normalised, active when not empty
  std::optional<std::set<std::string>> tags;

  bool active() const { return text.has_value() || tags.has_value(); }
  bool passes(const DividerArtifactDto& a) const {
    if (text && core::normalize(a.name).find(*text) == std::string::npos) return false;
    if (tags) {
      bool any = std::any_of(a.tags.begin(), a.tags.end(),
                             [&](const tags::TagDto& t) { return tags->count(core::normalize(t.displayName)) > 0; });
      if (!any) return false;
    }
    return true;
  }
};

ArtifactFilter filterOf(const std::string& searchText, const std::optional<std::vector<std::string>>& tagNames) {
  ArtifactFilter f;
  // A text of spaces only is active and matches everything.
  if (!searchText.empty()) f.text = core::normalize(searchText);
  if (tagNames && !tagNames->empty()) {
    f.tags.emplace();
    for (const auto& n : *tagNames) f.tags->insert(core::normalize(n));
  }
  return f;
}

// Prunes the copied node in place; true when it stays.
bool pruneNode(const TreeNodePtr<DividerFolderDto>& node, const ArtifactFilter& filter) {
  std::vector<TreeNodePtr<DividerFolderDto>> kept;
  for (const auto& child : node->children) {
    if (pruneNode(child, filter)) kept.push_back(child);
  }
  node->children = std::move(kept);
  if (!filter.active()) return true;
  auto& artifacts = node->data.artifacts;
  artifacts.erase(std::remove_if(artifacts.begin(), artifacts.end(), [&](const auto& a) { return !filter.passes(a); }),
                  artifacts.end());
  return !artifacts.empty() || !node->children.empty();
}

TreeNodePtr<DividerFolderDto> copyNode(const TreeNodePtr<DividerFolderDto>& node) {
  std::vector<TreeNodePtr<DividerFolderDto>> children;
  for (const auto& c : node->children) children.push_back(copyNode(c));
  return std::make_shared<TreeNode<DividerFolderDto>>(node->data, std::move(children));
}

}  // namespace

DividerDto DividerDto::pruneDividerTree(const std::string& searchText,
                                        const std::optional<std::vector<std::string>>& tagNames) const {
  auto filter = filterOf(searchText, tagNames);
  std::vector<std::pair<Tsid, FolderTree>> kept;
  for (const auto& [rootId, tree] : folders) {
    auto copy = copyNode(tree.root());
    if (pruneNode(copy, filter)) kept.emplace_back(rootId, FolderTree(copy));
  }
  std::vector<DividerArtifactDto> outside;
  for (const auto& a : notAssociatedArtifacts) {
    if (!filter.active() || filter.passes(a)) outside.push_back(a);
  }
  return copyWith(std::nullopt, std::move(kept), std::move(outside));
}

std::vector<DividerDto> filterDividers(const std::vector<DividerDto>& dividers, const std::string& searchText,
                                       const std::optional<std::vector<std::string>>& tagNames) {
  bool filtering = !searchText.empty() || tagNames.has_value();
  std::vector<DividerDto> out;
  for (const auto& d : dividers) {
    auto pruned = d.pruneDividerTree(searchText, tagNames);
    if (filtering && pruned.folders.empty() && pruned.notAssociatedArtifacts.empty()) continue;
    out.push_back(std::move(pruned));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const DividerDto& a, const DividerDto& b) { return a.creationDate < b.creationDate; });
  return out;
}

std::vector<DividerArtifactDto> filterArtifactList(const std::vector<DividerArtifactDto>& artifacts,
                                                   const std::string& searchText,
                                                   const std::optional<std::vector<std::string>>& tagNames) {
  auto filter = filterOf(searchText, tagNames);
  std::vector<DividerArtifactDto> out;
  for (const auto& a : artifacts) {
    if (filter.passes(a)) out.push_back(a);
  }
  return out;
}

}  // namespace veltra::dossier
