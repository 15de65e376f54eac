#include "veltra/dossier/dossier_service.h"

#include <algorithm>
#include <utility>

#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::dossier {

using artifacts_references::ArtifactReferenceDto;
using core::ArtifactReferenceType;
using persistence::TreeHierarchyNodeViolations;
using persistence::TreeHierarchyNodeViolationsTypes;

namespace {

std::string dividerAndArtifact(Tsid dividerId, Tsid coordinateId) {
  return "divider with id " + dividerId.toDecimal() + " and artifact with coordinate id " + coordinateId.toDecimal();
}

std::vector<FolderData> levelOf(const std::vector<FolderData>& dividerFolders, std::optional<Tsid> parentId) {
  std::vector<FolderData> level;
  for (const auto& f : dividerFolders) {
    if (f.parentId == parentId) level.push_back(f);
  }
  return level;
}

// Id lists go to the store in slices: one statement takes a bounded number of parameters.
constexpr std::size_t kIdsPerStatement = 5000;

std::vector<std::vector<Tsid>> slices(const std::vector<Tsid>& ids) {
  std::vector<std::vector<Tsid>> out;
  for (std::size_t i = 0; i < ids.size(); i += kIdsPerStatement) {
    out.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(i),
                     ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), i + kIdsPerStatement)));
  }
  return out;
}

// One read per slice of the ids, the rows in the order read.
template <class Row>
Future<std::vector<Row>> inSlices(std::vector<Tsid> ids, std::function<Future<std::vector<Row>>(std::vector<Tsid>)> read) {
  std::vector<Row> out;
  for (const auto& slice : slices(ids)) {
    auto part = co_await read(slice);
    out.insert(out.end(), part.begin(), part.end());
  }
  co_return out;
}

Future<std::vector<ArtifactReferenceDto>> referencesOf(std::shared_ptr<artifacts_references::ReferencesService> refs,
                                                       std::vector<Tsid> ids) {
  return inSlices<ArtifactReferenceDto>(std::move(ids), [refs](std::vector<Tsid> slice) { return refs->getReferences(slice); });
}

}  // namespace

DossierServicePrivate::DossierServicePrivate(Dependencies dependencies)
    : SynchronizationEventListenerMixin(dependencies.broker ? dependencies.broker : core::makeEventBroker()),
      deps_(std::move(dependencies)) {}

std::shared_ptr<const DossierLocalizations> DossierServicePrivate::texts() const {
  std::optional<core::Locale> locale;
  if (deps_.configuredLocale) locale = deps_.configuredLocale();
  return lookupDossierLocalizations(locale.value_or(core::Locale{"en"}));
}

// ---- Dividers ----

bool DossierServicePrivate::validateDividerName(const std::string& name) const {
  if (name.empty()) throw DividerNamingException(texts()->dividerNameCannotBeEmpty());
  // A name of no-break or ideographic spaces shows as blank too.
  if (core::unicodeTrimmed(name).empty()) throw DividerNamingException(texts()->dividerNameCannotBeOnlySpaces());
  return true;
}

Future<DividerDto> DossierServicePrivate::createDivider(std::string name) {
  validateDividerName(name);
  auto row = co_await deps_.repository->insertDivider(name);
  auto dto = co_await getDividerDtoFromDividerData(row);
  co_return dto;
}

Future<std::optional<Tsid>> DossierServicePrivate::getDividerCoordinateId(Tsid dividerId) {
  persistence::ArtifactCoordinateIdentity identity{dividerId, kDividerArtifactType, kModuleName};
  auto coordinate = co_await deps_.references->getArtifactCoordinate(identity);
  if (!coordinate) co_return std::nullopt;
  co_return coordinate->id;
}

Future<void> DossierServicePrivate::refuseUnlessMayChange(const DividerData& divider) {
  Tsid user = deps_.repository->currentOwnerId();
  // A module divider is seen only by its owner.
  if (divider.moduleName || divider.ownerId == user) co_return;
  if (!deps_.effectivePermissions) throw DividerChangeNotAllowedException();
  auto coordinate = co_await getDividerCoordinateId(divider.id);
  if (!coordinate) throw DividerChangeNotAllowedException();
  std::vector<Tsid> asked{*coordinate};
  auto granted = co_await deps_.effectivePermissions(asked);
  auto found = granted.find(*coordinate);
  if (found == granted.end() || !found->second.count(persistence::ArtifactPermissionType::edit)) {
    throw DividerChangeNotAllowedException();
  }
}

Future<void> DossierServicePrivate::refuseUnlessMayChangeDivider(Tsid dividerId) {
  auto row = co_await deps_.repository->getDividerByDividerId(dividerId);
  if (row) co_await refuseUnlessMayChange(*row);
}

Future<void> DossierServicePrivate::refuseUnlessMayChangeFolder(std::optional<Tsid> folderId) {
  if (!folderId) co_return;
  auto row = co_await deps_.repository->getFolderById(*folderId);
  if (row) co_await refuseUnlessMayChangeDivider(row->dividerId);
}

Future<std::vector<DividerData>> DossierServicePrivate::visibleOnly(std::vector<DividerData> rows) {
  Tsid user = deps_.repository->currentOwnerId();
  std::vector<persistence::ArtifactCoordinateIdentity> others;
  for (const auto& row : rows) {
    if (!row.moduleName && row.ownerId != user) others.push_back({row.id, kDividerArtifactType, kModuleName});
  }
  if (others.empty()) co_return rows;
  std::set<Tsid> viewable;
  if (deps_.effectivePermissions) {
    auto coordinates = co_await deps_.references->getArtifactCoordinates(others);
    std::map<Tsid, Tsid> dividerOf;
    std::vector<Tsid> asked;
    for (const auto& c : coordinates) {
      dividerOf[c.id] = c.artifactId;
      asked.push_back(c.id);
    }
    auto granted = co_await deps_.effectivePermissions(asked);
    for (const auto& row : others) shareableDividers_.erase(row.artifactId);
    for (const auto& [coordinate, permissions] : granted) {
      auto divider = dividerOf.find(coordinate);
      // Edit counts as view.
      if (divider != dividerOf.end() && (permissions.count(persistence::ArtifactPermissionType::view) ||
                                         permissions.count(persistence::ArtifactPermissionType::edit))) {
        viewable.insert(divider->second);
      }
      if (divider != dividerOf.end() && permissions.count(persistence::ArtifactPermissionType::share)) {
        shareableDividers_.insert(divider->second);
      }
    }
  }
  std::vector<DividerData> kept;
  for (auto& row : rows) {
    if (row.moduleName || row.ownerId == user || viewable.count(row.id)) kept.push_back(std::move(row));
  }
  co_return kept;
}

bool DossierServicePrivate::maySharedDivider(const DividerDto& divider) const {
  if (divider.isModuleDivider()) return false;
  return divider.ownerId == deps_.repository->currentOwnerId() || shareableDividers_.count(divider.id) > 0;
}

Future<bool> DossierServicePrivate::mayViewDivider(Tsid dividerId) {
  auto row = co_await deps_.repository->getDividerByDividerId(dividerId);
  if (!row) co_return false;
  std::vector<DividerData> one{*row};
  auto seen = co_await visibleOnly(std::move(one));
  co_return !seen.empty();
}

Future<std::optional<DividerDto>> DossierServicePrivate::changeDividerName(Tsid dividerId, std::string name,
                                                                           std::optional<bool> forceName) {
  auto row = co_await deps_.repository->getDividerByDividerId(dividerId);
  if (!row) co_return std::nullopt;
  co_await refuseUnlessMayChange(*row);
  auto updated = co_await deps_.repository->updateDividerName(dividerId, name);
  std::optional<bool> admin;
  if (deps_.currentUserIsAdmin) admin = deps_.currentUserIsAdmin();
  if (forceName && updated.moduleName && admin == true) {
    auto current = co_await getDividerSettings(*updated.moduleName);
    DividerSettings next;
    if (current) {
      next = *current;
      next.forceName = *forceName;
      if (*forceName) next.dividerName = name;
    } else {
      next = DividerSettings{name, *forceName};
    }
    if (!current || !(next == *current)) co_await createOrUpdateDividerSettings(*updated.moduleName, next);
  }
  auto dto = co_await getDividerDtoFromDividerData(updated);
  co_return dto;
}

Future<std::optional<DividerDto>> DossierServicePrivate::deleteDivider(Tsid dividerId) {
  auto row = co_await deps_.repository->getDividerByDividerId(dividerId);
  if (!row) co_return std::nullopt;
  co_await refuseUnlessMayChange(*row);
  auto deleted = co_await deps_.repository->deleteDividerByDividerId(dividerId);
  auto dto = co_await getDividerDtoFromDividerData(deleted);
  co_return dto;
}

// The rows are read again rather than taken from the shells the page shows meanwhile: a divider deleted or no
// longer shared since then does not come back with its contents.
Future<std::vector<DividerDto>> DossierServicePrivate::getAllDividers() {
  auto stored = co_await deps_.repository->getDividers();
  auto rows = co_await visibleOnly(std::move(stored));
  auto dividers = co_await buildDividers(rows, true);
  co_return dividers;
}

Future<std::vector<DividerDto>> DossierServicePrivate::getDividerShells(std::optional<std::vector<Tsid>> ids) {
  std::vector<DividerData> rows;
  if (ids) {
    rows = co_await deps_.repository->getDividersByDividerIds(*ids);
  } else {
    rows = co_await deps_.repository->getDividers();
  }
  rows = co_await visibleOnly(std::move(rows));
  auto dividers = co_await buildDividers(rows, false);
  co_return dividers;
}

Future<std::optional<DividerDto>> DossierServicePrivate::getDivider(Tsid dividerId) {
  auto row = co_await deps_.repository->getDividerByDividerId(dividerId);
  if (!row) co_return std::nullopt;
  std::vector<DividerData> one{*row};
  auto seen = co_await visibleOnly(std::move(one));
  if (seen.empty()) co_return std::nullopt;
  auto dto = co_await getDividerDtoFromDividerData(*row);
  co_return dto;
}

Future<DividerDto> DossierServicePrivate::getDividerDtoFromDividerData(DividerData row) {
  std::vector<DividerData> rows;
  rows.push_back(row);
  auto dividers = co_await buildDividers(rows, true);
  co_return dividers.front();
}

Future<std::vector<DividerDto>> DossierServicePrivate::buildDividers(std::vector<DividerData> rows, bool full) {
  std::vector<Tsid> ids;
  std::vector<persistence::ArtifactCoordinateIdentity> identities;
  std::vector<std::string> modules;
  for (const auto& row : rows) {
    ids.push_back(row.id);
    identities.push_back({row.id, kDividerArtifactType, kModuleName});
    if (row.moduleName && std::find(modules.begin(), modules.end(), *row.moduleName) == modules.end()) {
      modules.push_back(*row.moduleName);
    }
  }
  std::map<Tsid, std::vector<DividerFolderDto>> folders;
  std::map<Tsid, std::vector<DividerArtifactDto>> outside;
  std::map<std::string, std::vector<core::ActionModel>> moduleActions;
  std::map<Tsid, std::vector<core::ActionModel>> adHocActions;
  if (full) {
    folders = co_await getDividerFoldersByDividerIds(ids);
    outside = co_await getDividersNotAssociatedArtifacts(rows);
  }
  // The modules' settings are asked for together; every answer is awaited, so that none fails unheard.
  std::map<std::string, DividerSettings> settings;
  {
    std::vector<std::pair<std::string, Future<DividerSettings>>> asked;
    for (const auto& module : modules) asked.emplace_back(module, settingsOrDefault(module));
    std::exception_ptr failure;
    for (auto& [module, answer] : asked) {
      try {
        settings[module] = co_await answer;
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }
  std::map<Tsid, Tsid> coordinateOf;
  if (!identities.empty()) {
    auto coordinates = co_await deps_.references->getArtifactCoordinates(identities);
    for (const auto& c : coordinates) coordinateOf[c.artifactId] = c.id;
  }
  if (full) {
    // The ad-hoc dividers' actions and every module's are asked for together.
    std::vector<Tsid> adHocIds;
    for (const auto& row : rows) {
      if (!row.moduleName) adHocIds.push_back(row.id);
    }
    auto adHocAsked = adHocDividersActions(adHocIds);
    std::vector<std::pair<std::string, Future<std::vector<core::ActionModel>>>> asked;
    for (const auto& module : modules) asked.emplace_back(module, deps_.references->getModuleActions(module));
    std::exception_ptr failure;
    try {
      adHocActions = co_await adHocAsked;
    } catch (...) {
      failure = std::current_exception();
    }
    for (auto& [module, answer] : asked) {
      try {
        moduleActions[module] = co_await answer;
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }
  std::vector<DividerDto> dividers;
  for (const auto& row : rows) {
    auto coordinate = coordinateOf.find(row.id);
    if (coordinate == coordinateOf.end()) {
      throw std::runtime_error("Divider without artifact coordinate (id: " + row.id.toDecimal() + ")");
    }
    std::optional<DividerSettings> own;
    std::vector<core::ActionModel> actions;
    if (row.moduleName) {
      own = settings[*row.moduleName];
      actions = moduleActions[*row.moduleName];
    } else {
      actions = adHocActions[row.id];
    }
    dividers.push_back(
        DividerDto::fromDividerData(row, coordinate->second, folders[row.id], outside[row.id], actions, own));
  }
  co_return dividers;
}

// ---- Divider actions ----

Future<std::map<Tsid, std::vector<core::ActionModel>>> DossierServicePrivate::adHocDividersActions(
    std::vector<Tsid> dividerIds) {
  std::map<Tsid, std::vector<core::ActionModel>> result;
  if (dividerIds.empty()) co_return result;
  for (Tsid id : dividerIds) result[id];
  auto repo = deps_.repository;
  std::function<Future<std::vector<persistence::DividerToAction>>(std::vector<Tsid>)> rowsRead = [repo](std::vector<Tsid> slice) {
    return repo->getDividerActionsByDividerIds(slice);
  };
  auto rows = co_await inSlices<persistence::DividerToAction>(dividerIds, rowsRead);
  std::vector<Tsid> referenceIds;
  for (const auto& r : rows) {
    if (std::find(referenceIds.begin(), referenceIds.end(), r.artifactReferenceId) == referenceIds.end()) {
      referenceIds.push_back(r.artifactReferenceId);
    }
  }
  if (referenceIds.empty()) co_return result;
  auto references = co_await referencesOf(deps_.references, referenceIds);
  std::map<Tsid, Tsid> destinationOf;
  for (const auto& r : references) destinationOf[r.id] = r.destinationArtifactCoordinateId;
  // By action identifier, then by the other module's artifact: the divider-action rows.
  std::vector<std::string> identifiers;
  std::map<std::string, std::map<Tsid, std::vector<persistence::DividerToAction>>> grouped;
  for (const auto& r : rows) {
    auto destination = destinationOf.find(r.artifactReferenceId);
    if (destination == destinationOf.end()) continue;
    if (!grouped.count(r.actionIdentifier)) identifiers.push_back(r.actionIdentifier);
    grouped[r.actionIdentifier][destination->second].push_back(r);
  }
  for (const auto& identifier : identifiers) {
    std::vector<Tsid> coordinates;
    for (const auto& [coordinate, group] : grouped[identifier]) coordinates.push_back(coordinate);
    std::optional<std::string> only = identifier;
    auto offered = co_await deps_.references->getActionsForArtifactCoordinatesIds(coordinates, only);
    for (const auto& [coordinate, byType] : offered.artifacts) {
      auto group = grouped[identifier].find(coordinate);
      auto global = byType.find(core::ArtifactActionType::global);
      if (group == grouped[identifier].end() || global == byType.end()) continue;
      for (const auto& action : global->second) {
        for (const auto& row : group->second) result[row.dividerId].push_back(action);
      }
    }
  }
  co_return result;
}

Future<DividerActionDto> DossierServicePrivate::insertDividerAction(std::string actionIdentifier, Tsid dividerId,
                                                                    Tsid artifactCoordinateId) {
  std::function<Future<DividerActionDto>()> body = [=, this]() -> Future<DividerActionDto> {
    auto divider = co_await deps_.repository->getDividerByDividerId(dividerId);
    if (divider) co_await refuseUnlessMayChange(*divider);
    std::optional<ArtifactReferenceDto> reference;
    if (divider) {
      reference = co_await createActionReferenceBetweenDividerAndExternalModuleArtifact(dividerId, artifactCoordinateId);
    }
    if (!reference) {
      throw std::runtime_error("Error creating reference between " + dividerAndArtifact(dividerId, artifactCoordinateId));
    }
    auto row = co_await deps_.repository->insertDividerAction(actionIdentifier, reference->id, dividerId);
    co_return DividerActionDto::fromDividerToAction(row);
  };
  return deps_.repository->inTransaction<DividerActionDto>(body);
}

Future<std::optional<DividerActionDto>> DossierServicePrivate::deleteDividerActionById(Tsid dividerActionId) {
  auto row = co_await deps_.repository->getDividerActionById(dividerActionId);
  if (!row) co_return std::nullopt;
  auto divider = co_await deps_.repository->getDividerByDividerId(row->dividerId);
  if (divider) co_await refuseUnlessMayChange(*divider);
  std::function<Future<void>()> body = [this, dividerActionId, reference = row->artifactReferenceId,
                                        dividerId = row->dividerId]() -> Future<void> {
    co_await deps_.repository->deleteDividerActionById(dividerActionId);
    co_await dropReferenceUnlessStillUsed(reference, dividerId);
  };
  co_await deps_.repository->inTransaction<void>(body);
  co_return DividerActionDto::fromDividerToAction(*row);
}

Future<std::vector<DividerActionDto>>
DossierServicePrivate::getDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(Tsid artifactCoordinateId,
                                                                                     std::string actionIdentifier) {
  std::vector<DividerActionDto> result;
  auto rows = co_await deps_.repository->getDividerActionsByActionIdentifier(actionIdentifier);
  if (rows.empty()) co_return result;
  std::vector<Tsid> referenceIds;
  for (const auto& r : rows) referenceIds.push_back(r.artifactReferenceId);
  auto references = co_await referencesOf(deps_.references, referenceIds);
  std::set<Tsid> pointing;
  for (const auto& r : references) {
    if (r.destinationArtifactCoordinateId == artifactCoordinateId) pointing.insert(r.id);
  }
  for (const auto& r : rows) {
    if (pointing.count(r.artifactReferenceId)) result.push_back(DividerActionDto::fromDividerToAction(r));
  }
  co_return result;
}

Future<void> DossierServicePrivate::deleteAllDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(
    Tsid artifactCoordinateId, std::string actionIdentifier) {
  auto actions =
      co_await getDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(artifactCoordinateId, actionIdentifier);
  if (actions.empty()) co_return;
  std::function<Future<void>()> body = [this, actions]() -> Future<void> {
    for (const auto& a : actions) {
      co_await deps_.repository->deleteDividerActionById(a.id);
      co_await dropReferenceUnlessStillUsed(a.artifactReferenceId, a.dividerId);
    }
  };
  co_await deps_.repository->inTransaction<void>(body);
}

// ---- Module-divider settings ----

Future<std::optional<DividerSettings>> DossierServicePrivate::getDividerSettings(std::string module) {
  std::optional<settings_manager::ModuleSetting> setting;
  try {
    setting = co_await deps_.settings->getModuleSetting(kModuleName, moduleDividerKey(module));
  } catch (const std::exception& e) {
    logger_.warning("Divider settings of module " + module + " could not be read", e.what());
    co_return std::nullopt;
  }
  if (!setting || !setting->value) co_return std::nullopt;
  try {
    co_return DividerSettings::fromJson(nlohmann::json::parse(setting->value->dump()));
  } catch (const std::exception& e) {
    logger_.warning("Divider settings of module " + module + " could not be read", e.what());
    co_return std::nullopt;
  }
}

Future<DividerSettings> DossierServicePrivate::settingsOrDefault(std::string module) {
  auto found = co_await getDividerSettings(module);
  if (found) co_return *found;
  // One module without readable settings must not keep the whole dossier from showing: it is named after itself.
  logger_.warning("Module divider of " + module + " shown with default settings");
  co_return DividerSettings{module, false};
}

Future<settings_manager::ModuleSetting> DossierServicePrivate::createOrUpdateDividerSettings(std::string module,
                                                                                           DividerSettings settings) {
  auto key = moduleDividerKey(module);
  auto updated = co_await deps_.settings->updateModuleSetting(kModuleName, key, settings.toJson());
  if (updated) co_return *updated;
  auto created = co_await deps_.settings->createModuleSetting(kModuleName, key, settings.toJson());
  co_return created;
}

// ---- Folders ----

Future<std::map<Tsid, std::vector<DividerFolderDto>>> DossierServicePrivate::getDividerFoldersByDividerIds(
    std::vector<Tsid> dividerIds) {
  std::map<Tsid, std::vector<FolderData>> rows;
  std::vector<Tsid> folderIds;
  std::vector<persistence::FolderArtifactLink> links;
  // The folders and their links in one read per slice of the dividers.
  for (const auto& slice : slices(dividerIds)) {
    auto [folders, sliceLinks] = co_await deps_.repository->getFoldersWithArtifactLinksByDividerIds(slice);
    for (auto& f : folders) {
      folderIds.push_back(f.id);
      rows[f.dividerId].push_back(std::move(f));
    }
    links.insert(links.end(), std::make_move_iterator(sliceLinks.begin()), std::make_move_iterator(sliceLinks.end()));
  }
  auto artifacts = co_await artifactsOfFolderLinks(folderIds, std::move(links));
  std::map<Tsid, std::vector<DividerFolderDto>> result;
  for (Tsid id : dividerIds) {
    auto& list = result[id];
    auto& folders = rows[id];
    list.reserve(folders.size());
    // Each folder's artifacts are its own: handed over, not copied.
    for (const auto& f : folders) list.push_back(DividerFolderDto::fromFolderData(f, std::move(artifacts[f.id])));
  }
  co_return result;
}

Future<std::optional<DividerFolderDto>> DossierServicePrivate::getFolder(Tsid folderId) {
  auto row = co_await deps_.repository->getFolderById(folderId);
  if (!row) co_return std::nullopt;
  if (!co_await mayViewDivider(row->dividerId)) co_return std::nullopt;
  auto folder = co_await folderAsStored(folderId);
  co_return folder;
}

Future<std::optional<DividerFolderDto>> DossierServicePrivate::folderAsStored(Tsid folderId) {
  auto row = co_await deps_.repository->getFolderById(folderId);
  if (!row) co_return std::nullopt;
  std::vector<Tsid> ids;
  ids.push_back(folderId);
  auto artifacts = co_await getArtifactDtoForFolders(ids);
  co_return DividerFolderDto::fromFolderData(*row, artifacts[folderId]);
}

Future<std::vector<DividerFolderDto>> DossierServicePrivate::getFolderAndSubfolders(Tsid folderId) {
  auto top = co_await deps_.repository->getFolderById(folderId);
  if (!top) co_return std::vector<DividerFolderDto>{};
  if (!co_await mayViewDivider(top->dividerId)) co_return std::vector<DividerFolderDto>{};
  std::vector<Tsid> ids;
  std::vector<Tsid> pending;
  pending.push_back(folderId);
  // Depth first: each folder, then its children's sub-trees in the store's order. Each folder once: synced parents
  // can form a loop. A synced folder of another divider naming one of these as parent stays in its own divider.
  std::set<Tsid> seen;
  while (!pending.empty()) {
    Tsid next = pending.back();
    pending.pop_back();
    if (!seen.insert(next).second) continue;
    ids.push_back(next);
    std::optional<Tsid> parent = next;
    auto children = co_await deps_.repository->getAllFoldersByParentId(parent);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (it->dividerId == top->dividerId) pending.push_back(it->id);
    }
  }
  auto rows = co_await deps_.repository->getFoldersByIds(ids);
  auto artifacts = co_await getArtifactDtoForFolders(ids);
  std::vector<DividerFolderDto> result;
  for (const auto& row : rows) result.push_back(DividerFolderDto::fromFolderData(row, artifacts[row.id]));
  co_return result;
}

Future<void> DossierServicePrivate::validateFolderHierarchyRules(std::optional<Tsid> parentId,
                                                                 std::optional<Tsid> folderId,
                                                                 std::optional<std::string> folderName) {
  if (!parentId) co_return;
  std::string name = folderName.value_or("");
  if (folderId) {
    auto folder = co_await deps_.repository->getFolderById(*folderId);
    if (!folder) throw std::runtime_error("Folder not found (id: " + folderId->toDecimal() + ")");
    name = folder->name;
  }
  auto siblings = co_await deps_.repository->getAllFoldersByParentId(parentId);
  std::string normalized = core::normalize(name);
  for (const auto& s : siblings) {
    if (core::normalize(s.name) == normalized) throw TreeHierarchyNodeViolations::duplicatedNodeDataWithSameParentNode();
  }
}

Future<DividerFolderDto> DossierServicePrivate::createFolder(Tsid dividerId, std::string name,
                                                             std::optional<Tsid> parentId) {
  co_await refuseUnlessMayChangeDivider(dividerId);
  co_await validateFolderHierarchyRules(parentId, std::nullopt, name);
  auto row = co_await deps_.repository->insertFolder(dividerId, name, parentId);
  co_return DividerFolderDto::fromFolderData(row, {});
}

Future<std::optional<DividerFolderDto>> DossierServicePrivate::renameFolder(Tsid folderId, std::string name) {
  co_await refuseUnlessMayChangeFolder(folderId);
  co_await deps_.repository->updateFolder(folderId, name, std::nullopt, std::nullopt);
  auto folder = co_await getFolder(folderId);
  co_return folder;
}

Future<void> DossierServicePrivate::refuseTargetInsideFolder(Tsid folderId, std::optional<Tsid> targetParentId) {
  std::set<Tsid> seen;
  std::optional<Tsid> current = targetParentId;
  while (current && seen.insert(*current).second) {
    if (*current == folderId) throw TreeHierarchyNodeViolations(TreeHierarchyNodeViolationsTypes::duplicatedNodeDataInSameBranch);
    auto row = co_await deps_.repository->getFolderById(*current);
    if (!row) break;
    current = row->parentId;
  }
}

namespace {
// The hierarchy's rules for a move, from its context: the folder not above its target, and no sibling under the
// target of the same name.
bool inTargetBranch(const persistence::FolderMoveContext& context, Tsid folderId) {
  const auto& branch = context.targetBranch;
  return std::find(branch.begin(), branch.end(), folderId) != branch.end();
}
bool nameTakenUnderTarget(const persistence::FolderMoveContext& context) {
  std::string normalized = core::normalize(context.folder->name);
  for (const auto& name : context.targetChildNames) {
    if (core::normalize(name) == normalized) return true;
  }
  return false;
}
}  // namespace

Future<std::optional<DividerFolderDto>> DossierServicePrivate::moveFolder(Tsid folderId,
                                                                          std::optional<Tsid> targetParentId,
                                                                          std::int64_t position) {
  // A move the rows alone allow (both dividers the user's own or a module's, the rules kept) is checked, written
  // and read back with its links in one job; any other goes through the checks below, which may ask for
  // permissions and say why it is refused.
  Tsid user = deps_.repository->currentOwnerId();
  std::function<bool(const persistence::FolderMoveContext&)> mayMove =
      [folderId, targetParentId, user](const persistence::FolderMoveContext& c) {
        auto own = [user](const std::optional<DividerData>& d) { return !d || d->moduleName || d->ownerId == user; };
        if (!c.folder || !own(c.folderDivider) || !own(c.targetDivider) || inTargetBranch(c, folderId)) return false;
        return !targetParentId || !nameTakenUnderTarget(c);
      };
  std::vector<Tsid> ids;
  ids.push_back(folderId);
  // A move leaves the folder's links and its artifacts' tags as they are: they are read in one job on a reader
  // while the writer checks and moves, rather than after the write. Inside a transaction both go to the writer,
  // in this order.
  auto linksReading = folderLinksWithTagsAhead(ids);
  persistence::FolderMoveAttempt attempt;
  std::exception_ptr failure;
  try {
    attempt = co_await deps_.repository->moveFolderIf(folderId, targetParentId, position, std::move(mayMove));
  } catch (...) {
    failure = std::current_exception();
  }
  // Awaited on every path, so that a read whose move failed is not reported as a lost failure.
  std::pair<std::vector<persistence::FolderArtifactLink>, std::vector<TagAssociationsAhead>> links;
  try {
    links = co_await std::move(linksReading);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  if (attempt.moved) {
    auto artifacts = co_await artifactsOfFolderLinks(ids, std::move(links.first), std::move(links.second));
    co_return DividerFolderDto::fromFolderData(*attempt.moved, std::move(artifacts[folderId]));
  }
  const auto& context = attempt.context;
  // The folder leaves its divider's tree and joins the target's: both must be the user's to change.
  if (context.folderDivider) co_await refuseUnlessMayChange(*context.folderDivider);
  if (context.targetDivider) co_await refuseUnlessMayChange(*context.targetDivider);
  if (inTargetBranch(context, folderId)) {
    throw TreeHierarchyNodeViolations(TreeHierarchyNodeViolationsTypes::duplicatedNodeDataInSameBranch);
  }
  if (targetParentId) {
    if (!context.folder) throw std::runtime_error("Folder not found (id: " + folderId.toDecimal() + ")");
    if (nameTakenUnderTarget(context)) throw TreeHierarchyNodeViolations::duplicatedNodeDataWithSameParentNode();
  }
  std::optional<core::Wrapped<Tsid>> parent = core::Wrapped<Tsid>(targetParentId);
  auto row = co_await deps_.repository->updateFolder(folderId, std::nullopt, parent, position);
  auto artifacts = co_await getArtifactDtoForFolders(ids);
  co_return DividerFolderDto::fromFolderData(row, std::move(artifacts[folderId]));
}

Future<std::pair<std::vector<persistence::FolderArtifactLink>, std::vector<DossierServicePrivate::TagAssociationsAhead>>>
DossierServicePrivate::folderLinksWithTagsAhead(std::vector<Tsid> folderIds) {
  // The associations come with the links, in the same read: one trip to a reader for both.
  auto read = co_await deps_.repository->getFolderArtifactLinksWithReferences(folderIds, ArtifactReferenceType::association);
  // The coordinates as artifactsOfFolderLinks describes them: each once, ascending.
  std::vector<Tsid> coordinates;
  coordinates.reserve(read.links.size());
  for (const auto& l : read.links) coordinates.push_back(l.coordinate.id);
  std::sort(coordinates.begin(), coordinates.end());
  coordinates.erase(std::unique(coordinates.begin(), coordinates.end()), coordinates.end());
  std::vector<TagAssociationsAhead> ahead;
  for (auto& slice : slices(coordinates)) {
    auto linked = artifacts_references::linkedCoordinatesOf(slice, read.references, read.partners, "tags");
    ahead.push_back(TagAssociationsAhead{std::move(slice), Future<Associations>::value(std::move(linked))});
  }
  co_return std::make_pair(std::move(read.links), std::move(ahead));
}

Future<FolderData> DossierServicePrivate::copyRecursively(Tsid sourceId, Tsid dividerId,
                                                          std::optional<Tsid> newParentId,
                                                          std::optional<std::int64_t> position) {
  auto source = co_await deps_.repository->getFolderById(sourceId);
  if (!source) throw std::runtime_error("Folder not found (id: " + sourceId.toDecimal() + ")");
  auto children = co_await deps_.repository->getAllFoldersByParentId(std::optional<Tsid>(sourceId));
  auto links = co_await deps_.repository->getAllFolderToArtifactsByFolderId(sourceId);
  auto created = co_await deps_.repository->insertFolder(dividerId, source->name, newParentId, position);
  for (const auto& link : links) co_await deps_.repository->insertFolderToArtifact(link.dividerToArtifactId, created.id);
  for (const auto& child : children) co_await copyRecursively(child.id, dividerId, created.id, std::nullopt);
  co_return created;
}

Future<std::vector<DividerFolderDto>> DossierServicePrivate::copyFolder(Tsid dividerId, Tsid folderId,
                                                                        std::optional<Tsid> targetParentId,
                                                                        std::optional<std::int64_t> position) {
  std::function<Future<std::vector<DividerFolderDto>>()> body =
      [this, dividerId, folderId, targetParentId, position]() -> Future<std::vector<DividerFolderDto>> {
    co_await refuseUnlessMayChangeDivider(dividerId);
    co_await refuseUnlessMayChangeFolder(targetParentId);
    // A copy reads the source: its divider must be one the user may view.
    auto source = co_await deps_.repository->getFolderById(folderId);
    if (source && !co_await mayViewDivider(source->dividerId)) throw DividerChangeNotAllowedException();
    co_await refuseTargetInsideFolder(folderId, targetParentId);
    co_await validateFolderHierarchyRules(targetParentId, folderId, std::nullopt);
    auto top = co_await copyRecursively(folderId, dividerId, targetParentId, position);
    auto copies = co_await getFolderAndSubfolders(top.id);
    co_return copies;
  };
  return deps_.repository->inTransaction<std::vector<DividerFolderDto>>(body);
}

Future<void> DossierServicePrivate::reorderFoldersWithinSameParent(std::vector<Tsid> orderedIds,
                                                                   std::optional<Tsid>) {
  std::set<Tsid> dividers;
  for (const auto& f : co_await deps_.repository->getFoldersByIds(orderedIds)) dividers.insert(f.dividerId);
  for (Tsid divider : dividers) co_await refuseUnlessMayChangeDivider(divider);
  std::vector<persistence::FolderPosition> positions;
  for (std::size_t i = 0; i < orderedIds.size(); ++i) {
    positions.push_back({orderedIds[i], static_cast<std::int64_t>(i)});
  }
  co_await deps_.repository->updateFolderPositions(positions);
}

Future<std::optional<DividerDto>> DossierServicePrivate::reorderFolder(Tsid dividerId, Tsid folderId,
                                                                       std::optional<Tsid> targetParentId,
                                                                       ReorderItemsInHierarchyActions action,
                                                                       std::vector<Tsid> orderedIds) {
  std::function<Future<std::optional<DividerDto>>()> body =
      [this, dividerId, folderId, targetParentId, action, orderedIds]() -> Future<std::optional<DividerDto>> {
    auto repo = deps_.repository;
    auto folder = co_await repo->getFolderById(folderId);
    if (!folder) throw std::runtime_error("Folder not found (id: " + folderId.toDecimal() + ")");
    co_await refuseUnlessMayChangeDivider(folder->dividerId);
    if (folder->dividerId != dividerId) co_await refuseUnlessMayChangeDivider(dividerId);
    if (folder->parentId == targetParentId && !orderedIds.empty()) {
      co_await reorderFoldersWithinSameParent(orderedIds, targetParentId);
      auto divider = co_await getDivider(dividerId);
      co_return divider;
    }
    co_await refuseTargetInsideFolder(folderId, targetParentId);
    if (action == ReorderItemsInHierarchyActions::move) {
      auto all = co_await repo->getAllFoldersByDividerId(folder->dividerId);
      std::vector<persistence::FolderPosition> closing;
      for (const auto& f : levelOf(all, folder->parentId)) {
        if (f.id != folderId && f.positionInLevel > folder->positionInLevel) closing.push_back({f.id, f.positionInLevel - 1});
      }
      if (!closing.empty()) co_await repo->updateFolderPositions(closing);
    }
    auto at = std::find(orderedIds.begin(), orderedIds.end(), folderId);
    auto target = static_cast<std::int64_t>(at - orderedIds.begin());
    auto all = co_await repo->getAllFoldersByDividerId(dividerId);
    std::vector<persistence::FolderPosition> opening;
    for (const auto& f : levelOf(all, targetParentId)) {
      if (f.id != folderId && f.positionInLevel >= target) opening.push_back({f.id, f.positionInLevel + 1});
    }
    if (!opening.empty()) co_await repo->updateFolderPositions(opening);
    if (action == ReorderItemsInHierarchyActions::move) {
      co_await moveFolder(folderId, targetParentId, target);
    } else {
      co_await copyFolder(dividerId, folderId, targetParentId, target);
    }
    auto divider = co_await getDivider(dividerId);
    co_return divider;
  };
  return deps_.repository->inTransaction<std::optional<DividerDto>>(body);
}

namespace {
// Moves a folder's links into another folder; a link of an artifact the target holds already is dropped, so that an
// artifact is filed at most once per folder. Returns whether every link was moved or dropped.
Future<bool> moveLinks(std::shared_ptr<DossierRepository> repo, Tsid from, Tsid to) {
  auto links = co_await repo->getAllFolderToArtifactsByFolderId(from);
  auto held = co_await repo->getAllFolderToArtifactsByFolderId(to);
  std::set<Tsid> heldArtifacts;
  for (const auto& h : held) heldArtifacts.insert(h.dividerToArtifactId);
  std::size_t dropped = 0;
  for (const auto& link : links) {
    if (heldArtifacts.count(link.dividerToArtifactId) == 0) continue;
    auto deleted = co_await repo->deleteFolderToArtifactById(link.id);
    if (!deleted) co_return false;
    ++dropped;
  }
  auto moved = co_await repo->updateAllFolderToArtifactForSpecificFolderId(from, to);
  co_return moved.size() + dropped == links.size();
}
}  // namespace

Future<void> DossierServicePrivate::mergeSubfolders(Tsid folderId, std::optional<Tsid> excluded) {
  auto repo = deps_.repository;
  auto children = co_await repo->getAllFoldersByParentId(std::optional<Tsid>(folderId));
  std::vector<std::pair<std::string, std::vector<FolderData>>> groups;
  for (const auto& child : children) {
    if (child.id == excluded) continue;
    auto name = core::normalize(child.name);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
    if (group == groups.end()) {
      groups.push_back({name, {child}});
    } else {
      group->second.push_back(child);
    }
  }
  for (const auto& [name, members] : groups) {
    if (members.size() < 2) continue;
    const FolderData& survivor = members.front();
    auto survivorChildren = co_await repo->getAllFoldersByParentId(std::optional<Tsid>(survivor.id));
    std::int64_t next = 0;
    for (const auto& c : survivorChildren) next = std::max(next, c.positionInLevel + 1);
    for (std::size_t i = 1; i < members.size(); ++i) {
      const FolderData& other = members[i];
      bool linksMoved = co_await moveLinks(repo, other.id, survivor.id);
      if (!linksMoved) throw std::runtime_error("Error deleting folder during merge");
      auto movedChildren = co_await repo->updateAllFoldersForSpecificParentId(other.id, survivor.id, next);
      next += static_cast<std::int64_t>(movedChildren.size());
      auto deleted = co_await repo->deleteFolderByFolderId(other.id);
      if (!deleted) throw std::runtime_error("Error deleting folder during merge");
    }
    for (std::size_t i = 1; i < members.size(); ++i) {
      auto level = co_await repo->getAllFoldersByParentId(std::optional<Tsid>(folderId));
      std::vector<persistence::FolderPosition> closing;
      for (const auto& f : level) {
        if (f.positionInLevel > members[i].positionInLevel) closing.push_back({f.id, f.positionInLevel - 1});
      }
      if (!closing.empty()) co_await repo->updateFolderPositions(closing);
    }
    co_await mergeSubfolders(survivor.id);
  }
}

Future<DividerFolderDto> DossierServicePrivate::removeFolder(Tsid folderId) {
  std::function<Future<DividerFolderDto>()> body = [this, folderId]() -> Future<DividerFolderDto> {
    auto repo = deps_.repository;
    auto folder = co_await folderAsStored(folderId);
    if (!folder) throw std::runtime_error("Folder not found (id: " + folderId.toDecimal() + ")");
    co_await refuseUnlessMayChangeDivider(folder->dividerId);
    std::optional<Tsid> parent = folder->parentId;
    // The children take the removed folder's place in order; the folders after it make room for them, so that no
    // two folders of the level share a position.
    auto children = co_await repo->getAllFoldersByParentId(std::optional<Tsid>(folderId));
    if (children.size() > 1) {
      auto room = static_cast<std::int64_t>(children.size()) - 1;
      auto siblings = co_await repo->getAllFoldersByDividerId(folder->dividerId);
      std::vector<persistence::FolderPosition> shifted;
      for (const auto& f : levelOf(siblings, parent)) {
        if (f.id != folderId && f.positionInLevel > folder->positionInLevel) shifted.push_back({f.id, f.positionInLevel + room});
      }
      if (!shifted.empty()) co_await repo->updateFolderPositions(shifted);
    }
    co_await repo->updateAllFoldersForSpecificParentId(folderId, parent, folder->positionInLevel);
    if (parent) {
      // The removed folder is still a child of the parent until it is deleted; its contents move as a whole, so it
      // takes no part in the merge of its former siblings.
      co_await mergeSubfolders(*parent, folderId);
      bool linksMoved = co_await moveLinks(repo, folderId, *parent);
      if (!linksMoved) throw std::runtime_error("Error deleting folder, moving artifacts to parent");
    } else {
      auto links = co_await repo->getAllFolderToArtifactsByFolderId(folderId);
      for (const auto& link : links) {
        auto deleted = co_await repo->deleteFolderToArtifactById(link.id);
        if (!deleted) throw std::runtime_error("Error deleting folder, move artifacts to divider");
      }
    }
    auto deleted = co_await repo->deleteFolderByFolderId(folderId);
    if (!deleted) throw std::runtime_error("Error deleting folder");
    auto all = co_await repo->getAllFoldersByDividerId(folder->dividerId);
    auto level = levelOf(all, parent);
    std::stable_sort(level.begin(), level.end(),
                     [](const FolderData& a, const FolderData& b) { return a.positionInLevel < b.positionInLevel; });
    std::vector<persistence::FolderPosition> renumbered;
    for (std::size_t i = 0; i < level.size(); ++i) {
      if (level[i].positionInLevel != static_cast<std::int64_t>(i)) {
        renumbered.push_back({level[i].id, static_cast<std::int64_t>(i)});
      }
    }
    if (!renumbered.empty()) co_await repo->updateFolderPositions(renumbered);
    co_return *folder;
  };
  return deps_.repository->inTransaction<DividerFolderDto>(body);
}

// ---- Artifacts ----

Future<std::map<Tsid, std::vector<tags::TagDto>>> DossierServicePrivate::getTagDtosForArtifactCoordinateIds(
    std::vector<Tsid> coordinateIds) {
  if (coordinateIds.empty()) co_return std::map<Tsid, std::vector<tags::TagDto>>{};
  auto linked =
      co_await deps_.references->getArtifactsCoordinatesAssociatedWithArtifactCoordinateIds(coordinateIds, "tags");
  co_return co_await tagDtosOfAssociations(std::move(linked));
}

std::vector<DossierServicePrivate::TagAssociationsAhead> DossierServicePrivate::readTagAssociationsAhead(
    const std::vector<Tsid>& coordinateIds) {
  std::vector<TagAssociationsAhead> ahead;
  for (auto& slice : slices(coordinateIds)) {
    auto reading = deps_.references->getArtifactsCoordinatesAssociatedWithArtifactCoordinateIds(slice, "tags");
    // A read that is not taken is dropped with its failure; one that is taken rethrows it when awaited.
    reading.ignore();
    ahead.push_back(TagAssociationsAhead{std::move(slice), std::move(reading)});
  }
  return ahead;
}

Future<std::map<Tsid, std::vector<tags::TagDto>>> DossierServicePrivate::tagDtosOfAssociations(Associations linked) {
  std::map<Tsid, std::vector<tags::TagDto>> result;
  std::vector<Tsid> tagCoordinates;
  for (const auto& [artifact, coordinates] : linked) {
    for (const auto& c : coordinates) {
      if (std::find(tagCoordinates.begin(), tagCoordinates.end(), c.id) == tagCoordinates.end()) {
        tagCoordinates.push_back(c.id);
      }
    }
  }
  if (tagCoordinates.empty() || !deps_.tags || !deps_.tags()) co_return result;
  auto known = co_await getTagsByArtifactCoordinateIds(tagCoordinates);
  for (const auto& [artifact, coordinates] : linked) {
    std::vector<tags::TagDto> found;
    for (const auto& c : coordinates) {
      if (auto tag = known.find(c.id); tag != known.end()) found.push_back(tag->second);
    }
    if (!coordinates.empty()) result[artifact] = found;
  }
  co_return result;
}

namespace {
// One record per described artifact, with its actions, its tags and the date it was filed (when known).
void addDescribed(std::map<Tsid, DividerArtifactDto>& out, const core::ArtifactMetadataById& metadata,
                  artifacts_references::ArtifactsAndModulesActions& actions,
                  std::map<Tsid, std::vector<tags::TagDto>>& tagsOf, const std::map<Tsid, core::DateTime>& dates) {
  for (const auto& [id, m] : metadata) {
    std::optional<core::DateTime> date;
    if (auto d = dates.find(id); d != dates.end()) date = d->second;
    // Each artifact's actions and tags are read for it alone: moved into its record.
    core::ActionsByType own;
    if (auto a = actions.artifacts.find(id); a != actions.artifacts.end()) own = std::move(a->second);
    std::vector<tags::TagDto> tags;
    if (auto t = tagsOf.find(id); t != tagsOf.end()) tags = std::move(t->second);
    out.emplace_hint(out.end(), id, DividerArtifactDto::fromArtifactMetadata(std::move(own), m, date, std::move(tags)));
  }
}
}  // namespace

Future<std::map<Tsid, DividerArtifactDto>> DossierServicePrivate::getDividerArtifactDtosByArtifactCoordinateIds(
    std::vector<Tsid> coordinateIds, std::map<Tsid, core::DateTime> coordinateIdToCreationDate) {
  std::map<Tsid, DividerArtifactDto> result;
  if (coordinateIds.empty()) co_return result;
  if (coordinateIds.size() > kIdsPerStatement) {
    for (const auto& slice : slices(coordinateIds)) {
      auto part = co_await getDividerArtifactDtosByArtifactCoordinateIds(slice, coordinateIdToCreationDate);
      result.insert(part.begin(), part.end());
    }
    co_return result;
  }
  auto metadata = co_await deps_.references->getArtifactMetadataByArtifactCoordinateIds(coordinateIds);
  std::vector<Tsid> described;
  for (const auto& [id, m] : metadata) described.push_back(id);
  if (described.empty()) co_return result;
  auto tagsOf = co_await getTagDtosForArtifactCoordinateIds(described);
  auto actions = co_await deps_.references->getActionsForArtifactCoordinatesIds(described);
  addDescribed(result, metadata, actions, tagsOf, coordinateIdToCreationDate);
  co_return result;
}

Future<std::map<Tsid, std::vector<DividerArtifactDto>>> DossierServicePrivate::getArtifactDtoForFolders(
    std::vector<Tsid> folderIds) {
  std::vector<persistence::FolderArtifactLink> links;
  for (const auto& slice : slices(folderIds)) {
    auto part = co_await deps_.repository->getFolderArtifactLinksByFolderIds(slice);
    links.insert(links.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  co_return co_await artifactsOfFolderLinks(folderIds, std::move(links));
}

Future<std::map<Tsid, std::vector<DividerArtifactDto>>> DossierServicePrivate::artifactsOfFolderLinks(
    std::vector<Tsid> folderIds, std::vector<persistence::FolderArtifactLink> links,
    std::optional<std::vector<TagAssociationsAhead>> ahead) {
  std::map<Tsid, std::vector<DividerArtifactDto>> result;
  for (Tsid folderId : folderIds) result[folderId];
  if (links.empty()) co_return result;
  // Each filed artifact once, in id order; one filed through several divider links shows the date of the newest
  // link. The links are sorted by reference (16-byte entries, where sorting the links would move their texts at
  // every swap), in the order read within one coordinate.
  struct Use {
    Tsid id;
    std::size_t link;
  };
  std::vector<Use> uses;
  uses.reserve(links.size());
  for (std::size_t i = 0; i < links.size(); ++i) uses.push_back(Use{links[i].coordinate.id, i});
  std::sort(uses.begin(), uses.end(),
            [](const Use& a, const Use& b) { return a.id != b.id ? a.id < b.id : a.link < b.link; });
  std::vector<persistence::ArtifactCoordinateDto> coordinates;
  std::vector<core::DateTime> dates;
  // Each link's artifact, and per artifact the links still to be given its record.
  std::vector<std::size_t> artifactOf(links.size());
  std::vector<std::size_t> remaining;
  for (std::size_t at = 0; at < uses.size();) {
    std::size_t newest = uses[at].link;
    std::size_t next = at;
    for (; next < uses.size() && uses[next].id == uses[at].id; ++next) {
      if (links[newest].dividerLinkId < links[uses[next].link].dividerLinkId) newest = uses[next].link;
      artifactOf[uses[next].link] = coordinates.size();
    }
    // The chosen link's coordinate is taken, not copied: the links are read below by folder alone.
    coordinates.push_back(std::move(links[newest].coordinate));
    dates.push_back(links[newest].filedAt);
    remaining.push_back(next - at);
    at = next;
  }
  // The tags' associations are read while the modules describe the artifacts.
  if (!ahead) {
    std::vector<Tsid> ids;
    ids.reserve(coordinates.size());
    for (const auto& c : coordinates) ids.push_back(c.id);
    ahead = readTagAssociationsAhead(ids);
  }
  auto records = co_await describeFiledArtifacts(std::move(coordinates), std::move(dates), std::move(*ahead));
  // A record is copied only for an artifact filed in several folders; its last folder takes it.
  std::map<Tsid, std::vector<DividerArtifactDto>>::iterator folder = result.end();
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::size_t artifact = artifactOf[i];
    auto& record = records[artifact];
    if (!record) continue;
    const Tsid folderId = links[i].folderId;
    if (folder == result.end() || folder->first != folderId) {
      folder = result.try_emplace(folderId).first;
      // Room for the folder's run of links, when it is first met.
      if (folder->second.empty()) {
        std::size_t run = 1;
        while (i + run < links.size() && links[i + run].folderId == folderId) ++run;
        folder->second.reserve(run);
      }
    }
    if (--remaining[artifact] == 0) {
      folder->second.push_back(std::move(*record));
    } else {
      folder->second.push_back(*record);
    }
  }
  co_return result;
}

Future<std::vector<std::optional<DividerArtifactDto>>> DossierServicePrivate::describeFiledArtifacts(
    std::vector<persistence::ArtifactCoordinateDto> coordinates, std::vector<core::DateTime> dates,
    std::vector<TagAssociationsAhead> ahead) {
  std::vector<std::optional<DividerArtifactDto>> records(coordinates.size());
  // The coordinates were read with the links: the modules are asked straight, in slices as the reads by id are.
  for (std::size_t from = 0; from < coordinates.size(); from += kIdsPerStatement) {
    const bool whole = from == 0 && coordinates.size() <= kIdsPerStatement;
    std::vector<persistence::ArtifactCoordinateDto> slice;
    if (whole) {
      slice = std::move(coordinates);
    } else {
      slice.assign(std::make_move_iterator(coordinates.begin() + static_cast<std::ptrdiff_t>(from)),
                   std::make_move_iterator(coordinates.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(coordinates.size(), from + kIdsPerStatement))));
    }
    auto metadata = co_await deps_.references->getArtifactMetadataOfCoordinates(slice);
    // Each coordinate's metadata, at its place in the slice.
    std::vector<const core::ArtifactMetadata*> found(slice.size(), nullptr);
    std::vector<Tsid> described;
    described.reserve(slice.size());
    for (std::size_t j = 0; j < slice.size(); ++j) {
      if (auto m = metadata.find(slice[j].id); m != metadata.end()) {
        found[j] = &m->second;
        described.push_back(slice[j].id);
      }
    }
    if (described.empty()) {
      if (whole) break;
      continue;
    }
    std::map<Tsid, std::vector<tags::TagDto>> tagsOf;
    const std::size_t index = from / kIdsPerStatement;
    if (index < ahead.size() && ahead[index].ids == described) {
      tagsOf = co_await tagDtosOfAssociations(co_await std::move(ahead[index].reading));
    } else {
      tagsOf = co_await getTagDtosForArtifactCoordinateIds(described);
    }
    // The coordinates the modules described; the slice itself when they described all of it.
    std::vector<persistence::ArtifactCoordinateDto> asked;
    if (described.size() == slice.size()) {
      asked = std::move(slice);
    } else {
      for (std::size_t j = 0; j < slice.size(); ++j) {
        if (found[j]) asked.push_back(std::move(slice[j]));
      }
    }
    auto asking = deps_.references->getActionsForArtifactCoordinates(std::move(asked));
    auto actions = co_await std::move(asking);
    for (std::size_t j = 0, k = 0; j < found.size(); ++j) {
      if (!found[j]) continue;
      const Tsid id = described[k++];
      // Each artifact's actions and tags are read for it alone: moved into its record.
      core::ActionsByType own;
      if (auto a = actions.artifacts.find(id); a != actions.artifacts.end()) own = std::move(a->second);
      std::vector<tags::TagDto> tags;
      if (auto t = tagsOf.find(id); t != tagsOf.end()) tags = std::move(t->second);
      records[from + j] = DividerArtifactDto::fromArtifactMetadata(std::move(own), *found[j], dates[from + j],
                                                                   std::move(tags));
    }
    if (whole) break;
  }
  co_return records;
}

Future<std::map<Tsid, std::vector<DividerArtifactDto>>> DossierServicePrivate::getDividersNotAssociatedArtifacts(
    std::vector<DividerData> dividers) {
  auto repo = deps_.repository;
  std::map<Tsid, std::vector<DividerArtifactDto>> result;
  // The links of every divider, and which of them are in a folder, in a few reads.
  std::vector<Tsid> dividerIds;
  for (const auto& d : dividers) dividerIds.push_back(d.id);
  std::function<Future<std::vector<DividerToArtifact>>(std::vector<Tsid>)> allLinksRead = [repo](std::vector<Tsid> slice) {
    return repo->getDividerToArtifactsByDividerIds(slice);
  };
  auto allLinks = co_await inSlices<DividerToArtifact>(dividerIds, allLinksRead);
  std::map<Tsid, std::vector<DividerToArtifact>> linksOf;
  std::vector<Tsid> linkIds;
  for (const auto& l : allLinks) {
    linksOf[l.dividerId].push_back(l);
    linkIds.push_back(l.id);
  }
  auto inAnyFolder = co_await isDividerToArtifactsIdsInAnyFolder(linkIds);
  std::set<Tsid> linksInFolders;
  for (const auto& [id, filed] : inAnyFolder) {
    if (filed) linksInFolders.insert(id);
  }
  for (const auto& divider : dividers) {
    auto& list = result[divider.id];
    const auto& links = linksOf[divider.id];
    std::vector<Tsid> referenceIds;
    std::vector<Tsid> filedInFolderReferenceIds;
    std::map<Tsid, core::DateTime> dateOfReference;
    for (const auto& link : links) {
      if (!linksInFolders.count(link.id)) {
        referenceIds.push_back(link.artifactReferenceId);
        dateOfReference[link.artifactReferenceId] = link.creationDate;
      } else {
        filedInFolderReferenceIds.push_back(link.artifactReferenceId);
      }
    }
    if (divider.moduleName) {
      // Everything the module offers that none of the divider's folders holds.
      auto offered = co_await getAllAvailableArtifactsForExternalModule(*divider.moduleName);
      if (offered.empty()) continue;
      std::set<Tsid> inFolders;
      if (!filedInFolderReferenceIds.empty()) {
        auto references = co_await referencesOf(deps_.references, filedInFolderReferenceIds);
        for (const auto& r : references) inFolders.insert(r.destinationArtifactCoordinateId);
      }
      std::vector<Tsid> coordinates;
      for (const auto& [id, m] : offered) {
        if (inFolders.count(id) == 0) coordinates.push_back(id);
      }
      auto records = co_await getDividerArtifactDtosByArtifactCoordinateIds(coordinates);
      for (Tsid id : coordinates) {
        if (auto r = records.find(id); r != records.end()) list.push_back(r->second);
      }
      continue;
    }
    if (referenceIds.empty()) continue;
    auto references = co_await referencesOf(deps_.references, referenceIds);
    std::vector<Tsid> coordinates;
    std::map<Tsid, core::DateTime> dates;
    std::map<Tsid, Tsid> destinationOf;
    for (const auto& r : references) {
      coordinates.push_back(r.destinationArtifactCoordinateId);
      dates[r.destinationArtifactCoordinateId] = dateOfReference[r.id];
      destinationOf[r.id] = r.destinationArtifactCoordinateId;
    }
    auto records = co_await getDividerArtifactDtosByArtifactCoordinateIds(coordinates, dates);
    for (Tsid referenceId : referenceIds) {
      auto d = destinationOf.find(referenceId);
      if (d == destinationOf.end()) continue;
      if (auto r = records.find(d->second); r != records.end()) list.push_back(r->second);
    }
  }
  co_return result;
}

Future<std::optional<ArtifactReferenceDto>> DossierServicePrivate::getDividerToArtifactReference(
    Tsid artifactCoordinateId, Tsid dividerId) {
  auto dividerCoordinate = co_await getDividerCoordinateId(dividerId);
  if (!dividerCoordinate) co_return std::nullopt;
  auto reference = co_await deps_.references->getArtifactReferenceBySourceAndDestinationCoordinateIds(
      artifactCoordinateId, *dividerCoordinate, ArtifactReferenceType::moduleInternalUsage);
  co_return reference;
}

Future<std::optional<ArtifactReferenceDto>> DossierServicePrivate::createReferenceBetweenDividerAndArtifact(
    Tsid artifactCoordinateId, Tsid dividerId) {
  auto dividerCoordinate = co_await getDividerCoordinateId(dividerId);
  if (!dividerCoordinate) co_return std::nullopt;
  auto existing = co_await deps_.references->getArtifactReferenceBySourceAndDestinationCoordinateIds(
      artifactCoordinateId, *dividerCoordinate, ArtifactReferenceType::moduleInternalUsage);
  if (existing) co_return existing;
  auto made = co_await deps_.references->createReference(artifactCoordinateId, *dividerCoordinate);
  co_return made;
}

Future<std::optional<ArtifactReferenceDto>>
DossierServicePrivate::createActionReferenceBetweenDividerAndExternalModuleArtifact(Tsid dividerId,
                                                                                   Tsid artifactCoordinateId) {
  auto dividerCoordinate = co_await getDividerCoordinateId(dividerId);
  if (!dividerCoordinate) co_return std::nullopt;
  auto made = co_await deps_.references->createReference(artifactCoordinateId, *dividerCoordinate);
  co_return made;
}

Future<std::optional<ArtifactReferenceDto>> DossierServicePrivate::deleteReference(Tsid referenceId) {
  return deps_.references->deleteReferenceById(referenceId);
}

Future<std::optional<ArtifactReferenceDto>> DossierServicePrivate::createReferenceBetweenArtifactAndTag(
    Tsid artifactCoordinateId, Tsid tagCoordinateId) {
  auto made = co_await deps_.references->createReference(tagCoordinateId, artifactCoordinateId,
                                                         ArtifactReferenceType::association);
  co_return made;
}

Future<std::optional<ArtifactReferenceDto>> DossierServicePrivate::deleteReferenceBetweenArtifactAndTag(
    Tsid artifactCoordinateId, Tsid tagCoordinateId) {
  return deps_.references->deleteReferenceByArtifactCoordinateIds(tagCoordinateId, artifactCoordinateId,
                                                                  ArtifactReferenceType::association);
}

namespace {

using TagReferenceStep = std::function<Future<std::optional<ArtifactReferenceDto>>(Tsid)>;

// One step per tag inside the caller's transaction, one after another: the database runs them one at a time
// anyway. A step that gives nothing fails the whole change, which the transaction then takes back.
Future<std::map<Tsid, ArtifactReferenceDto>> onEveryTag(std::vector<Tsid> tagCoordinateIds, TagReferenceStep step,
                                                        std::string operation) {
  std::map<Tsid, ArtifactReferenceDto> done;
  std::size_t given = 0;
  for (Tsid tag : tagCoordinateIds) {
    auto reference = co_await step(tag);
    if (!reference) continue;
    ++given;
    done.insert_or_assign(reference->destinationArtifactCoordinateId, *reference);
  }
  if (given != tagCoordinateIds.size()) {
    throw std::runtime_error("An error occurred while performing bulk operation to artifact tags (Operation: " +
                             operation + ")");
  }
  co_return done;
}

}  // namespace

Future<std::map<Tsid, ArtifactReferenceDto>> DossierServicePrivate::createReferencesBetweenArtifactAndTags(
    Tsid artifactCoordinateId, std::vector<Tsid> tagCoordinateIds) {
  std::function<Future<std::map<Tsid, ArtifactReferenceDto>>()> body = [this, artifactCoordinateId,
                                                                        tagCoordinateIds] {
    TagReferenceStep step = [this, artifactCoordinateId](Tsid tag) {
      return createReferenceBetweenArtifactAndTag(artifactCoordinateId, tag);
    };
    return onEveryTag(tagCoordinateIds, std::move(step), "createReferenceBetweenArtifactAndTag");
  };
  return deps_.repository->inTransaction<std::map<Tsid, ArtifactReferenceDto>>(body);
}

Future<std::map<Tsid, ArtifactReferenceDto>> DossierServicePrivate::deleteReferencesBetweenArtifactAndTags(
    Tsid artifactCoordinateId, std::vector<Tsid> tagCoordinateIds) {
  std::function<Future<std::map<Tsid, ArtifactReferenceDto>>()> body = [this, artifactCoordinateId,
                                                                        tagCoordinateIds] {
    TagReferenceStep step = [this, artifactCoordinateId](Tsid tag) {
      return deleteReferenceBetweenArtifactAndTag(artifactCoordinateId, tag);
    };
    return onEveryTag(tagCoordinateIds, std::move(step), "deleteReferenceBetweenArtifactAndTag");
  };
  return deps_.repository->inTransaction<std::map<Tsid, ArtifactReferenceDto>>(body);
}

namespace {

std::shared_ptr<tags::TagsService> requiredTags(const DossierServicePrivate::Dependencies& deps) {
  auto found = deps.tags ? deps.tags() : nullptr;
  if (!found) throw std::runtime_error("The tags module is not available");
  return found;
}

}  // namespace

Future<std::vector<tags::TagDto>> DossierServicePrivate::getAllTags() {
  auto tagsService = requiredTags(deps_);
  auto all = co_await tagsService->getAllTags();
  co_return all;
}

Future<std::optional<tags::TagDto>> DossierServicePrivate::getOrCreateTag(std::string name) {
  auto tagsService = requiredTags(deps_);
  auto tag = co_await tagsService->getOrCreateByName(std::move(name));
  co_return tag;
}

Future<std::map<Tsid, tags::TagDto>> DossierServicePrivate::getTagsByArtifactCoordinateIds(
    std::vector<Tsid> tagCoordinateIds) {
  std::map<Tsid, tags::TagDto> result;
  std::shared_ptr<tags::TagsService> tagsService;
  if (deps_.tags) tagsService = deps_.tags();
  if (tagCoordinateIds.empty() || !tagsService) co_return result;
  auto known = co_await tagsService->getArtifactsByCoordinatesIds(std::move(tagCoordinateIds));
  for (auto& [id, artifact] : known) {
    if (auto* tag = std::get_if<tags::TagDto>(&artifact)) result.emplace(id, std::move(*tag));
  }
  co_return result;
}

Future<std::map<Tsid, bool>> DossierServicePrivate::isDividerToArtifactsIdsInAnyFolder(
    std::vector<Tsid> dividerToArtifactIds) {
  auto repo = deps_.repository;
  std::function<Future<std::vector<FolderToArtifact>>(std::vector<Tsid>)> read = [repo](std::vector<Tsid> slice) {
    return repo->getAllFolderToArtifactsByDividerToArtifactIds(slice);
  };
  auto filed = co_await inSlices<FolderToArtifact>(dividerToArtifactIds, read);
  std::map<Tsid, bool> result;
  for (Tsid id : dividerToArtifactIds) result[id] = false;
  for (const auto& f : filed) result[f.dividerToArtifactId] = true;
  co_return result;
}

Future<FolderToArtifact> DossierServicePrivate::createFolderToArtifact(Tsid folderId, Tsid dividerToArtifactId) {
  return deps_.repository->insertFolderToArtifact(dividerToArtifactId, folderId);
}

Future<DividerToArtifact> DossierServicePrivate::insertArtifactToDivider(Tsid dividerId, Tsid referenceId) {
  return deps_.repository->insertDividerToArtifact(referenceId, dividerId);
}

Future<void> DossierServicePrivate::copyArtifact(Tsid artifactCoordinateId, Tsid dividerId,
                                                 std::optional<Tsid> folderId) {
  return addArtifactToDivider(artifactCoordinateId, dividerId, folderId);
}

Future<void> DossierServicePrivate::addArtifactToDivider(Tsid artifactCoordinateId, Tsid dividerId,
                                                         std::optional<Tsid> folderId) {
  std::function<Future<void>()> body = [this, artifactCoordinateId, dividerId, folderId]() -> Future<void> {
    co_await refuseUnlessMayChangeDivider(dividerId);
    auto repo = deps_.repository;
    auto reference = co_await createReferenceBetweenDividerAndArtifact(artifactCoordinateId, dividerId);
    if (!reference) {
      throw std::runtime_error("Error creating or getting reference between " +
                               dividerAndArtifact(dividerId, artifactCoordinateId));
    }
    auto link = co_await repo->getDividerToArtifactsByArtifactReferenceId(reference->id);
    if (!folderId) {
      if (!link) co_await insertArtifactToDivider(dividerId, reference->id);
      co_return;
    }
    if (!link) link = co_await insertArtifactToDivider(dividerId, reference->id);
    auto inFolders = co_await repo->getAllFolderToArtifactsByDividerToArtifactId(link->id);
    bool filed = std::any_of(inFolders.begin(), inFolders.end(),
                             [&](const FolderToArtifact& f) { return f.folderId == *folderId; });
    if (!filed) co_await createFolderToArtifact(*folderId, link->id);
  };
  return deps_.repository->inTransaction<void>(body);
}

Future<void> DossierServicePrivate::dropReferenceUnlessStillUsed(Tsid referenceId, Tsid dividerId) {
  // One reference stands for the pair divider and artifact: a filed artifact the divider also offers an action on,
  // or two actions on one artifact, share it, and its deletion would take the other rows with it.
  auto link = co_await deps_.repository->getDividerToArtifactsByArtifactReferenceId(referenceId);
  if (link) co_return;
  auto actions = co_await deps_.repository->getDividerActionsByDividerId(dividerId);
  for (const auto& a : actions) {
    if (a.artifactReferenceId == referenceId) co_return;
  }
  co_await deleteReference(referenceId);
}

Future<void> DossierServicePrivate::onCreateRelatedArtifact(Tsid sourceCoordinateId, Tsid createdCoordinateId) {
  std::function<Future<void>()> body = [this, sourceCoordinateId, createdCoordinateId]() -> Future<void> {
    auto source = co_await deps_.references->getArtifactCoordinateById(sourceCoordinateId);
    if (!source) {
      throw std::runtime_error("Source artifact coordinate with id " + sourceCoordinateId.toDecimal() + " not found");
    }
    if (source->module != kModuleName || source->moduleArtifactType != kDividerArtifactType) {
      logger_.info("Source artifact is not a divider, no action needed");
      co_return;
    }
    const Tsid dividerId = source->artifactId;
    // A divider deleted since its action was offered takes nothing in.
    auto divider = co_await deps_.repository->getDividerByDividerId(dividerId);
    if (!divider) throw std::runtime_error("Divider with id " + dividerId.toDecimal() + " not found");
    co_await refuseUnlessMayChange(*divider);
    auto reference = co_await createReferenceBetweenDividerAndArtifact(createdCoordinateId, dividerId);
    if (!reference) {
      throw std::runtime_error("Error creating reference between " + dividerAndArtifact(dividerId, createdCoordinateId));
    }
    auto link = co_await deps_.repository->getDividerToArtifactsByArtifactReferenceId(reference->id);
    if (link) {
      logger_.info("Artifact already exists in divider, ignoring");
      co_return;
    }
    co_await insertArtifactToDivider(dividerId, reference->id);
  };
  return deps_.repository->inTransaction<void>(body);
}

Future<void> DossierServicePrivate::removeFromFolder(Tsid referenceId, Tsid dividerId, Tsid folderId, bool keepLink) {
  auto repo = deps_.repository;
  auto link = co_await repo->getDividerToArtifactsByArtifactReferenceId(referenceId);
  if (!link) {
    throw std::runtime_error("Association between Divider with id " + dividerId.toDecimal() +
                             " and Artifact Reference with id " + referenceId.toDecimal() + " not found");
  }
  auto inFolders = co_await repo->getAllFolderToArtifactsByDividerToArtifactId(link->id);
  auto here = std::find_if(inFolders.begin(), inFolders.end(),
                           [&](const FolderToArtifact& f) { return f.folderId == folderId; });
  if (here == inFolders.end()) {
    throw std::runtime_error("Association between Folder with id " + folderId.toDecimal() +
                             " and DividerToArtifact with id " + link->id.toDecimal() + " not found");
  }
  co_await repo->deleteFolderToArtifactById(here->id);
  if (inFolders.size() == 1 && !keepLink) {
    co_await repo->deleteDividerToArtifactById(link->id);
    co_await dropReferenceUnlessStillUsed(referenceId, dividerId);
  }
}

Future<void> DossierServicePrivate::removeArtifactFromDivider(Tsid artifactCoordinateId, Tsid dividerId,
                                                              std::optional<Tsid> folderId, bool keepLink) {
  std::function<Future<void>()> body = [this, artifactCoordinateId, dividerId, folderId, keepLink]() -> Future<void> {
    co_await refuseUnlessMayChangeDivider(dividerId);
    auto reference = co_await getDividerToArtifactReference(artifactCoordinateId, dividerId);
    if (!reference) {
      throw std::runtime_error("Reference between " + dividerAndArtifact(dividerId, artifactCoordinateId) +
                               " not found");
    }
    if (folderId) {
      co_await removeFromFolder(reference->id, dividerId, *folderId, keepLink);
      co_return;
    }
    if (keepLink) co_return;
    auto link = co_await deps_.repository->getDividerToArtifactsByArtifactReferenceId(reference->id);
    if (!link) {
      throw std::runtime_error("Association between Divider with id " + dividerId.toDecimal() +
                               " and Artifact Reference with id " + reference->id.toDecimal() + " not found");
    }
    co_await deps_.repository->deleteDividerToArtifactById(link->id);
    co_await dropReferenceUnlessStillUsed(reference->id, dividerId);
  };
  return deps_.repository->inTransaction<void>(body);
}

Future<void> DossierServicePrivate::moveArtifact(Tsid artifactCoordinateId, Tsid targetDividerId,
                                                 std::optional<Tsid> targetFolderId,
                                                 std::optional<Tsid> sourceDividerId,
                                                 std::optional<Tsid> sourceFolderId) {
  std::function<Future<void>()> body = [=, this]() -> Future<void> {
    if (sourceDividerId) {
      auto source = co_await deps_.repository->getDividerByDividerId(*sourceDividerId);
      if (!source) throw std::runtime_error("Could not find initial divider");
      if (!source->moduleName || sourceFolderId) {
        co_await removeArtifactFromDivider(artifactCoordinateId, *sourceDividerId, sourceFolderId,
                                           *sourceDividerId == targetDividerId);
      }
    }
    co_await addArtifactToDivider(artifactCoordinateId, targetDividerId, targetFolderId);
  };
  return deps_.repository->inTransaction<void>(body);
}

Future<void> DossierServicePrivate::changeArtifactTags(Tsid artifactCoordinateId, std::set<Tsid> initialTagCoordinateIds,
                                                       std::set<Tsid> changedTagCoordinateIds) {
  std::function<Future<void>()> body = [=, this]() -> Future<void> {
    std::vector<Tsid> removals;
    std::vector<Tsid> additions;
    for (Tsid tag : changedTagCoordinateIds) {
      if (initialTagCoordinateIds.count(tag)) {
        removals.push_back(tag);
      } else {
        additions.push_back(tag);
      }
    }
    if (!removals.empty()) co_await deleteReferencesBetweenArtifactAndTags(artifactCoordinateId, removals);
    if (!additions.empty()) co_await createReferencesBetweenArtifactAndTags(artifactCoordinateId, additions);
  };
  return deps_.repository->inTransaction<void>(body);
}

}  // namespace veltra::dossier
